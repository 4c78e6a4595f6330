#include "engine/core/smart_pdf_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "engine/core/dict_access.h"
#include "engine/core/engine_errors.h"
#include "engine/core/pdf_file_syntax.h"
#include "engine/core/xref_numbering.h"
#include "engine/core/xref_reader.h"

namespace kfv {

namespace {

// Object texts up to this size are read in one piece; a longer one is most
// often a stream, and only its head is read to parse the dictionary.
constexpr int64_t kHead = 65536;
// Entries checked for a header at their offset when bytes precede "%PDF-".
constexpr int kOffsetSamples = 8;

bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// The keyword "stream" stands right after the dictionary, white space between.
bool StreamKeywordFollows(const TPDFTextSpan &Content, int64_t DictEnd) {
  int64_t q = std::max<int64_t>(0, DictEnd);
  while (q < Content.Size() && IsWhite(Content.At(q))) ++q;
  return Content.StartsAt(q, "stream");
}

// The bytes of another stream from Offset on, as a stream of their own.
class TTailStream final : public TStream {
 public:
  TTailStream(TStream *Inner, int64_t Offset) : FInner(Inner), FOffset(Offset) {}
  int64_t Read(void *Buffer, int64_t Count) override {
    FInner->SetPosition(FOffset + FPos);
    const int64_t Got = FInner->Read(Buffer, Count);
    if (Got > 0) FPos += Got;
    return Got;
  }
  int64_t Write(const void *, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    int64_t P = Offset;
    if (Origin == TSeekOrigin::soCurrent) P += FPos;
    if (Origin == TSeekOrigin::soEnd) P += FInner->Size() - FOffset;
    if (P < 0) return -1;
    FPos = P;
    return FPos;
  }
  bool SetSize(int64_t) override { return false; }

 private:
  TStream *FInner;
  int64_t FOffset;
  int64_t FPos = 0;
};

}  // namespace

TSmartPDFReader::TSmartPDFReader(TStream *InputStream, TPDFDiagnostics *Diagnostics)
    : FDiagnostics(Diagnostics ? Diagnostics : &FOwnDiagnostics),
      FCache(std::make_unique<TPDFBlockCacheStream>(InputStream)),
      FStream(FCache.get()) {
  FStreamSize = InputStream ? FStream->Size() : 0;
  ReadStructure();
}

TSmartPDFReader::~TSmartPDFReader() = default;

std::string TSmartPDFReader::ReadAt(int64_t Pos, int64_t Count) const {
  std::string R;
  if (Pos < 0) Pos = 0;
  if (Count > FStreamSize - Pos) Count = FStreamSize - Pos;
  if (Count <= 0) return R;
  FStream->SetPosition(Pos);
  R.resize(static_cast<size_t>(Count));
  const int64_t Got = FStream->Read(R.data(), Count);
  R.resize(static_cast<size_t>(std::max<int64_t>(0, Got)));
  return R;
}

void TSmartPDFReader::ReadStructure() {
  FErrorCode = TSmartPDFErrorCode::ecNone;
  if (!ReadHeader()) {
    FErrorCode = TSmartPDFErrorCode::ecBadHeader;
    return;
  }
  bool Ok = ReadXRefData();
  if (FHeaderOffset > 0 && (!Ok || !OffsetsLineUp())) {
    // Bytes before the header: the offsets may count from the header, as the
    // whole-file road finds by dropping those bytes. Read again that way; when
    // the offsets do not line up either, the file fails rather than open with
    // a wrong page count.
    const bool WasOk = Ok;
    ResetXRefData();
    FFromHeader = std::make_unique<TTailStream>(FCache.get(), FHeaderOffset);
    FStream = FFromHeader.get();
    FStreamSize = std::max<int64_t>(0, FStreamSize - FHeaderOffset);
    Ok = ReadXRefData() && OffsetsLineUp();
    if (Ok)
      FDiagnostics->Add(TPDFDiagnosticKind::HeaderOffset, 0, FHeaderOffset,
                        "bytes before the header: offsets count from the header");
    else if (WasOk)
      FDiagnostics->Add(TPDFDiagnosticKind::HeaderOffset, 0, FHeaderOffset,
                        "bytes before the header: offsets fit neither the file nor the header");
  }
  if (!Ok || !OffsetsLineUp()) {
    // Cross-reference data that cannot be read or whose offsets miss their
    // objects: find the objects by their headers, as pdftoppm and mutool do.
    RebuildByScan();
    Ok = true;
  }
  FDamaged = FDamaged || FDiagnostics->Count(TPDFDiagnosticKind::XRefSectionUnreadable) > 0;
  // Entries of a type no writer makes are damaged data (a table line that is
  // no entry, and the lines read after it): the objects they stand for are
  // found by scanning, and so are their headers' positions now, before any
  // object is read, so that no object's text runs on past its "endobj" into
  // objects the table lost.
  for (const auto &[Num, e] : XRefEntries)
    if (e.T != 'n' && e.T != 'c' && e.T != 'f') {
      FDamaged = true;
      ScannedEntry(0);
      break;
    }
  if (Ok && !FPreviousTrailers.empty())
    FTrailerDict = FPreviousTrailers.front();
  else
    FErrorCode = TSmartPDFErrorCode::ecBadTrailer;
  FIsEncrypted = FTrailerDict && FTrailerDict->FindIndexByKeyName("Encrypt") >= 0;
  FTrailerSize = FTrailerDict ? PDFEntryInteger(FTrailerDict, "Size", 0) : 0;
}

bool TSmartPDFReader::ReadHeader() {
  const std::string First = ReadAt(0, 1024);
  const std::optional<std::string> V = ReadPDFHeaderVersion(First);
  FVersion = V.value_or(std::string());
  const size_t p = First.find("%PDF-");
  FHeaderOffset = p == std::string::npos ? 0 : static_cast<int64_t>(p);
  return V.has_value();
}

void TSmartPDFReader::ResetXRefData() {
  XRefEntries.clear();
  FInUse.clear();
  FSectionStarts.clear();
  ObjectPosList.Clear();
  FPreviousTrailers.clear();
  FDelivered.clear();
  FObjects.clear();
  FObjectStreams.clear();
  FStructure.Clear();
  FSection = 0;
  FHybridTable = -1;
  FScanned = false;
  FScanEntries.clear();
  FScanTrailer.clear();
}

bool TSmartPDFReader::OffsetsLineUp() {
  // A few entries in use, in number order: does an object header stand at
  // each offset? One that does is enough.
  std::vector<const TSmartPDFXRefEntry *> Used;
  for (const auto &[Num, e] : XRefEntries)
    if (e.T == 'n') Used.push_back(&e);
  if (Used.empty()) return true;
  std::sort(Used.begin(), Used.end(), [](auto *a, auto *b) { return a->O < b->O; });
  for (size_t i = 0; i < Used.size() && i < kOffsetSamples; ++i) {
    const std::string S = ReadAt(Used[i]->N, 40);
    size_t k = 0;
    while (k < S.size() && IsWhite(S[k])) ++k;
    const std::string Num = std::to_string(Used[i]->O);
    if (S.compare(k, Num.size(), Num) == 0 && k + Num.size() < S.size() && IsWhite(S[k + Num.size()])) return true;
  }
  return false;
}

bool TSmartPDFReader::HeaderNamesAnother(int64_t Pos, int32_t ObjectNumber) const {
  // Anything but "N G obj" with this N at Pos (after white space). The whole
  // file's load asks this of every entry: nothing is allocated.
  char Buf[32];
  if (Pos < 0) Pos = 0;
  const int64_t Count = std::min<int64_t>(sizeof Buf, FStreamSize - Pos);
  int64_t Got = 0;
  if (Count > 0) {
    FStream->SetPosition(Pos);
    Got = std::max<int64_t>(0, FStream->Read(Buf, Count));
  }
  const std::string_view S(Buf, static_cast<size_t>(Got));
  size_t k = 0;
  while (k < S.size() && IsWhite(S[k])) ++k;
  char Digits[16];
  const std::string_view Num(
      Digits, static_cast<size_t>(std::to_chars(Digits, Digits + sizeof Digits, ObjectNumber).ptr - Digits));
  if (S.substr(k).substr(0, Num.size()) != Num || k + Num.size() >= S.size() || !IsWhite(S[k + Num.size()]))
    return true;
  return S.find("obj", k + Num.size()) == std::string_view::npos;
}

const TSmartPDFXRefEntry *TSmartPDFReader::ScannedEntry(int32_t ObjectNumber) {
  if (!FScanned) {
    FScanned = true;
    TBRKRawAnalyser A;
    A.LoadFromStream(FStream);
    for (int32_t i = 0; i < A.ObjectCount(); ++i) {
      const int32_t Num = A.GetObjNum(i);
      const int64_t At = A.GetLocation(i);
      if (Num <= 0 || At < 0) continue;
      // Each header also ends the span of the object before it.
      ObjectPosList.Add(At);
      // The header with the largest offset is the newest definition.
      TSmartPDFXRefEntry &e = FScanEntries[Num];
      if (e.O == 0 || e.N < At) e = TSmartPDFXRefEntry{Num, At, A.GetGenNum(i), 'n', 0, -1};
    }
    ObjectPosList.Sort();
    FScanTrailer = A.Trailer();
  }
  auto it = FScanEntries.find(ObjectNumber);
  return it == FScanEntries.end() ? nullptr : &it->second;
}

void TSmartPDFReader::RebuildByScan() {
  FDamaged = true;
  // Kept from what was read: the trailers, and the entries of objects inside
  // object streams (they have no header of their own to find).
  std::vector<std::string> Trailers;
  for (TPDFDictionary *T : FPreviousTrailers) Trailers.push_back(T->OutputText());
  std::vector<TSmartPDFXRefEntry> Compact;
  for (const auto &[Num, e] : XRefEntries)
    if (e.T == 'c') Compact.push_back(e);
  ResetXRefData();
  ScannedEntry(0);
  XRefEntries = FScanEntries;
  for (const TSmartPDFXRefEntry &e : Compact) XRefEntries.emplace(e.O, e);
  FInUse = XRefEntries;
  FRebuilt = true;
  if (Trailers.empty() && !FScanTrailer.empty()) Trailers.push_back(FScanTrailer);
  for (const std::string &T : Trailers) XRefTrailer(T);
  bool HasRoot = false;
  for (TPDFDictionary *T : FPreviousTrailers) HasRoot = HasRoot || T->FindIndexByKeyName("Root") >= 0;
  if (!HasRoot) {
    // No trailer names the catalog: the newest object that is one.
    std::vector<const TSmartPDFXRefEntry *> ByOffset;
    for (const auto &[Num, e] : XRefEntries)
      if (e.T == 'n') ByOffset.push_back(&e);
    std::sort(ByOffset.begin(), ByOffset.end(), [](auto *a, auto *b) { return a->N > b->N; });
    for (const TSmartPDFXRefEntry *e : ByOffset) {
      if (ReadAt(e->N, 4096).find("/Catalog") == std::string::npos) continue;
      TPDFStructure Temp;
      if (PDFEntryName(PDFCast<TPDFDictionary>(GetRawObject(e->O, &Temp)), "Type") != "Catalog") continue;
      XRefTrailer("<< /Root " + std::to_string(e->O) + " " + std::to_string(e->G) + " R >>");
      break;
    }
  }
  FDiagnostics->Add(
      TPDFDiagnosticKind::TableRebuilt, 0, -1,
      "cross-reference data unreadable or off: " + std::to_string(XRefEntries.size()) + " objects found by scanning");
}

bool TSmartPDFReader::ReadXRefData() {
  TPDFXRefReader R(FStream);
  int64_t Start = 0;
  try {
    Start = R.FindXRefPos();
  } catch (const EPDFEngineError &) {
    Start = 0;
  }
  if (Start == 0) return false;
  R.OnXRefItem = [this](int32_t O, int64_t N, int32_t G, char T) { XRefItem(O, N, G, T); };
  R.OnXRefTrailer = [this](const std::string &T) { XRefTrailer(T); };
  R.OnXRefRead = [this](int64_t Pos) {
    if (Pos < 0) {
      // No section stands there (an offset into an object, say): it ends no
      // object's text.
      std::erase(FSectionStarts, -Pos);
      return;
    }
    ++FSection;
    FSectionStarts.push_back(Pos);
  };
  R.OnXRefStm = [this](bool Entering) { FHybridTable = Entering ? FSection : -1; };
  R.Diagnostics = FDiagnostics;
  const bool Ok = R.ReadXRef(Start);
  std::vector<TPDFNumberingEntry> Numbering;
  Numbering.reserve(FDelivered.size());
  for (const TSmartPDFXRefEntry &e : FDelivered) Numbering.push_back(TPDFNumberingEntry{e.O, e.N, e.G, e.T, e.Section});
  const int64_t Size = FPreviousTrailers.empty() ? 0 : PDFEntryInteger(FPreviousTrailers.front(), "Size", 0);
  const std::unordered_set<int32_t> Shifted =
      FindTablesNumberedFromOne(Numbering, Size, [this](int64_t Offset) { return ReadAt(Offset, 7) == "1 0 obj"; });
  for (size_t i = 0; i < Shifted.size(); ++i)
    FDiagnostics->Add(TPDFDiagnosticKind::NumberingShifted, 0, -1, "table starts at 1: renumbered");
  XRefEntries.reserve(FDelivered.size());
  FInUse.reserve(FDelivered.size());
  // Newest section first: the first definition of a number wins, except that a
  // table's own /XRefStm may fill what that same table marked free.
  for (TSmartPDFXRefEntry e : FDelivered) {
    if (Shifted.count(e.Section)) --e.O;
    if (e.O <= 0) continue;
    if (e.T == 'n' || e.T == 'c') FInUse.emplace(e.O, e);
    auto it = XRefEntries.find(e.O);
    if (it != XRefEntries.end()) {
      const bool HybridFill = e.HybridOf >= 0 && it->second.Section == e.HybridOf && it->second.T != 'n' &&
                              it->second.T != 'c' && (e.T == 'n' || e.T == 'c');
      if (!HybridFill) continue;
      FDiagnostics->Add(TPDFDiagnosticKind::HybridEntryFilled, e.O, -1, "free in the table, defined by its /XRefStm");
    }
    XRefEntries[e.O] = e;
  }
  FDelivered.clear();
  FDelivered.shrink_to_fit();
  ObjectPosList.Sort();
  return Ok;
}

void TSmartPDFReader::XRefItem(int32_t O, int64_t N, int32_t G, char T) {
  if (O <= 0) return;
  if (T == 'n') ObjectPosList.Add(N);
  FDelivered.push_back(TSmartPDFXRefEntry{O, N, G, T, FSection, FHybridTable});
}

void TSmartPDFReader::XRefTrailer(const std::string &Trailer) {
  if (TPDFDictionary *D = PDFCast<TPDFDictionary>(FStructure.Decode(Trailer))) FPreviousTrailers.push_back(D);
}

std::vector<TSmartPDFXRefEntry> TSmartPDFReader::ObjectTable(bool FreeHides) {
  const auto &Defined = FreeHides ? XRefEntries : FInUse;
  // Below the trailer's /Size every number has an entry, free or not: one
  // missing means the data was cut short, and the scan may find the object.
  int64_t Listed = 0;
  for (const auto &[Num, e] : XRefEntries)
    if (Num < FTrailerSize) ++Listed;
  const bool Scan = FDamaged || Listed < static_cast<int64_t>(FTrailerSize) - 1;
  if (Scan) ScannedEntry(0);
  std::vector<TSmartPDFXRefEntry> Table;
  Table.reserve(Defined.size() + (Scan ? FScanEntries.size() : 0));
  for (const auto &[Num, e] : Defined)
    if (e.T == 'n' || e.T == 'c') Table.push_back(e);
  if (Scan)
    for (const auto &[Num, e] : FScanEntries) {
      const TSmartPDFXRefEntry *Known = Entry(Num);
      // As GetRawObject: a number without an entry, or with an entry of a
      // type no writer makes, is read by its header.
      if (!Defined.count(Num) && (!Known || (Known->T != 'f' && Known->T != 'n' && Known->T != 'c')) &&
          (FDamaged || Num < FTrailerSize))
        Table.push_back(e);
    }
  for (TSmartPDFXRefEntry &e : Table) {
    if (e.T != 'n' || !HeaderNamesAnother(e.N, e.O)) continue;
    // The entry's offset holds no header of its object: the object's own
    // header, found by scanning, may stand elsewhere.
    const TSmartPDFXRefEntry *S = ScannedEntry(e.O);
    if (S && S->N != e.N) {
      FDiagnostics->Add(TPDFDiagnosticKind::XRefPointerAdjusted, e.O, S->N, "object found by scanning");
      e = *S;
    }
  }
  std::sort(Table.begin(), Table.end(), [](const auto &a, const auto &b) { return a.O < b.O; });
  return Table;
}

std::vector<int64_t> TSmartPDFReader::TextStarts() const {
  std::vector<int64_t> Starts(FSectionStarts);
  for (int32_t i = 0; i < ObjectPosList.Count(); ++i) Starts.push_back(ObjectPosList.Get(i));
  std::sort(Starts.begin(), Starts.end());
  Starts.erase(std::unique(Starts.begin(), Starts.end()), Starts.end());
  return Starts;
}

const TSmartPDFXRefEntry *TSmartPDFReader::Entry(int32_t ObjNum) const {
  auto it = XRefEntries.find(ObjNum);
  return it == XRefEntries.end() ? nullptr : &it->second;
}

bool TSmartPDFReader::IsCompact(int32_t ObjNum) const {
  const TSmartPDFXRefEntry *e = Entry(ObjNum);
  return e && e->T == 'c';
}

std::string TSmartPDFReader::GetObjectSource(int32_t ObjectNumber) {
  const TSmartPDFXRefEntry *e = ObjectNumber > 0 ? Entry(ObjectNumber) : nullptr;
  if (!e) return std::string();
  if (e->T == 'c') {
    const TPDFObjectStreamIndex *Index =
        e->N > 0 && e->N <= INT32_MAX ? ObjectStream(static_cast<int32_t>(e->N)) : nullptr;
    const std::optional<std::string_view> Text = Index ? Index->ObjectText(ObjectNumber, e->G) : std::nullopt;
    return Text ? std::string(*Text) : std::string();
  }
  // Free and unknown kinds have no object.
  if (e->T != 'n' || e->N < 0 || e->N >= FStreamSize) return std::string();
  int64_t End = ObjectPosList.GetNextNum(e->N);
  if (End <= e->N) End = FStreamSize;
  std::string S = ReadAt(e->N, End - e->N);
  const size_t p = S.find("obj");
  if (p == std::string::npos) return std::string();
  S.erase(0, p + 3);
  return S;
}

const TPDFObjectStreamIndex *TSmartPDFReader::ObjectStream(int32_t StreamObjectNum) {
  auto it = FObjectStreams.find(StreamObjectNum);
  if (it != FObjectStreams.end()) return it->second.get();
  // An object stream must be an ordinary object: no nesting, no cycles.
  const TSmartPDFXRefEntry *se = Entry(StreamObjectNum);
  if (!se || se->T != 'n') return nullptr;
  if (FParsing.count(StreamObjectNum)) {
    FDiagnostics->Add(TPDFDiagnosticKind::ReferenceCycle, StreamObjectNum, se->N, "object stream needed while read");
    return nullptr;
  }
  TPDFStream *St = PDFCast<TPDFStream>(GetCachedObject(StreamObjectNum));
  if (!St) return nullptr;
  std::string Data = FIsEncrypted && OnObjStreamDecrypt
                         ? PDFDecodeStreamData(St->Dictionary(), OnObjStreamDecrypt(StreamObjectNum, St))
                         : St->GetDecodedStream();
  auto Index =
      std::make_unique<TPDFObjectStreamIndex>(St->Dictionary(), std::move(Data), TPDFObjectStreamRules{true, false});
  return FObjectStreams.emplace(StreamObjectNum, std::move(Index)).first->second.get();
}

bool TSmartPDFReader::FindStreamData(const TPDFTextSpan &Content, int64_t DictEnd, TPDFDictionary *D, int32_t ObjNum,
                                     int64_t &Start, int64_t &Len) {
  if (!D || Content.Find("stream", 0) < 0 || Content.Size() - (DictEnd + 1) <= 12) return false;
  TPDFObject *LenObj = D->FindValueByKeyName("Length", false);
  double Length = 0;
  bool HaveLength = false;
  if (TPDFNumeric *N = PDFCast<TPDFNumeric>(LenObj)) {
    Length = N->AsDouble();
    HaveLength = true;
  } else if (TPDFIndRef *R = PDFCast<TPDFIndRef>(LenObj)) {
    // A /Length that refers back into this parse is no length.
    if (TPDFNumeric *N2 = FParsing.count(R->ObjNum) ? nullptr : PDFCast<TPDFNumeric>(GetCachedObject(R->ObjNum))) {
      Length = N2->AsDouble();
      HaveLength = true;
    }
  }
  const int64_t Declared = PDFRoundToInt32(Length);
  if (HaveLength && LocateStreamData(Content, DictEnd, Declared, false, Start, Len)) {
    if (Len != Declared)
      FDiagnostics->Add(TPDFDiagnosticKind::StreamLengthRepaired, ObjNum, -1,
                        "stream data runs to its endstream, not /Length");
    return true;
  }
  // Without a usable /Length the data runs to the first "endstream", as
  // readers recover such streams, but only when "stream" follows the
  // dictionary itself: an object's text may run on past its "endobj" (an
  // offset the cross-reference data lost), and the "stream" of a later
  // object must not turn a plain dictionary into a stream.
  if (!HaveLength && StreamKeywordFollows(Content, DictEnd) &&
      LocateStreamData(Content, DictEnd, 0, false, Start, Len)) {
    FDiagnostics->Add(TPDFDiagnosticKind::StreamLengthRepaired, ObjNum, -1,
                      "stream data runs to its endstream: no /Length");
    return true;
  }
  if (Content.Find("stream", DictEnd) >= 0)
    FDiagnostics->Add(TPDFDiagnosticKind::StreamDataMissing, ObjNum, -1, "stream data not found: a dictionary");
  return false;
}

bool TSmartPDFReader::IsStream(const std::string &Content, int64_t &SStart, int64_t &SLen) {
  SStart = 0;
  SLen = 0;
  TPDFStructure P;
  int32_t L = 0;
  TPDFDictionary *D = PDFCast<TPDFDictionary>(P.DecodeWithLength(Content, L));
  int64_t Start = 0, Len = 0;
  if (!FindStreamData(TPDFStringSpan(Content), L, D, 0, Start, Len)) return false;
  SStart = Start + 1;
  SLen = Len;
  return true;
}

TPDFObject *TSmartPDFReader::ParseFileObject(const TSmartPDFXRefEntry &E, int32_t ObjectNumber,
                                             TPDFStructure *Structure) {
  if (E.N < 0 || E.N >= FStreamSize) return nullptr;
  int64_t End = ObjectPosList.GetNextNum(E.N);
  if (End <= E.N) End = FStreamSize;
  // The object's text begins after the first "obj" of its span.
  const TPDFFileSpan Span(FStream, E.N, End - E.N);
  std::string Head = Span.Read(0, kHead);
  size_t p = Head.find("obj");
  int64_t ObjAt = p == std::string::npos ? -1 : static_cast<int64_t>(p);
  if (ObjAt < 0 && Span.Size() > static_cast<int64_t>(Head.size())) ObjAt = Span.Find("obj", 0);
  if (ObjAt < 0) return nullptr;
  const int64_t TextPos = E.N + ObjAt + 3;
  const TPDFFileSpan Text(FStream, TextPos, End - TextPos);
  if (ObjAt + 3 <= static_cast<int64_t>(Head.size()))
    Head.erase(0, static_cast<size_t>(ObjAt + 3));
  else
    Head = Text.Read(0, kHead);
  bool Whole = static_cast<int64_t>(Head.size()) >= Text.Size();
  if (!Whole) {
    // Only the head is at hand: it must hold a whole dictionary followed by
    // "stream" and its line end; anything else is read whole.
    TPDFStructure Probe;
    int32_t L = 0;
    const bool Dict = PDFCast<TPDFDictionary>(Probe.DecodeWithLength(Head, L)) != nullptr;
    const size_t st = Dict ? Head.find("stream", static_cast<size_t>(L)) : std::string::npos;
    if (st == std::string::npos || st + 8 > Head.size()) {
      Head = Text.Read(0, Text.Size());
      Whole = true;
    }
  }
  ++FParseCount;
  int32_t L = 0;
  TPDFObject *Obj = Structure->DecodeWithLength(Head, L);
  TPDFDictionary *D = PDFCast<TPDFDictionary>(Obj);
  if (!D) return Obj;
  int64_t Start = 0, Len = 0;
  const bool Found = Whole ? FindStreamData(TPDFStringSpan(Head), L, D, ObjectNumber, Start, Len)
                           : FindStreamData(Text, L, D, ObjectNumber, Start, Len);
  if (!Found) return Obj;
  MakeFilterEntriesDirect(D, Structure);
  const bool InHead = Start + Len <= static_cast<int64_t>(Head.size());
  if (Structure != &FStructure) {
    // A caller's structure owns its objects whole: the data is read now.
    std::string Data =
        InHead ? Head.substr(static_cast<size_t>(Start), static_cast<size_t>(Len)) : ReadAt(TextPos + Start, Len);
    // The bytes move into the stream: a font program is not copied once more.
    TPDFStream *Read = Structure->NewStreamWithDict(std::string_view(), D);
    Read->SetStreamData(std::move(Data));
    return Read;
  }
  TPDFStream *St = FStructure.NewStreamWithDict(std::string_view(), D);
  St->SetSource(this, TextPos + Start, Len);
  // Data read with the dictionary anyway is kept when it is small.
  if (InHead && Len <= kHead) St->SetLoadedData(Head.substr(static_cast<size_t>(Start), static_cast<size_t>(Len)));
  return St;
}

TPDFObject *TSmartPDFReader::DirectCopy(TPDFObject *Value, TPDFStructure *Structure) {
  if (!PDFCast<TPDFIndRef>(Value)) return Value;
  // A chain of references is followed as the whole-file road follows it
  // (a loop or a missing object gives nothing).
  TPDFObject *Obj = PDFResolve(Value, [this](TPDFIndRef *R) { return GetCachedObject(R->ObjNum); });
  // Names, arrays and dictionaries only: a filter entry is nothing else.
  if (!PDFCast<TPDFName>(Obj) && !PDFCast<TPDFArray>(Obj) && !PDFCast<TPDFDictionary>(Obj)) return nullptr;
  return Structure->Decode(Obj->OutputText());
}

void TSmartPDFReader::MakeFilterEntriesDirect(TPDFDictionary *D, TPDFStructure *Structure) {
  // References here resolve nowhere else: a consumer decodes a stream with
  // its dictionary alone, and the image decoder writes these entries out as
  // text. So /Filter and /DecodeParms, and each item of their arrays, are
  // made direct when the stream is read.
  for (const char *Key : {"Filter", "DecodeParms", "DP"}) {
    TPDFObject *Value = D->FindValueByKeyName(Key, false);
    if (!Value) continue;
    TPDFObject *Direct = DirectCopy(Value, Structure);
    if (!Direct) continue;
    TPDFArray *A = PDFCast<TPDFArray>(Direct);
    if (A && std::any_of(A->Items().begin(), A->Items().end(), [](TPDFObject *I) { return PDFCast<TPDFIndRef>(I); })) {
      TPDFArray *Items = Structure->NewArray();
      for (TPDFObject *I : A->Items()) {
        TPDFObject *Item = DirectCopy(I, Structure);
        Items->Add(Item ? Item : I);
      }
      Direct = Items;
    }
    if (Direct != Value) D->Add(Key, Direct);
  }
}

TPDFObject *TSmartPDFReader::ParseCompactObject(const TSmartPDFXRefEntry &E, int32_t ObjectNumber,
                                                TPDFStructure *Structure) {
  if (E.N <= 0 || E.N > INT32_MAX) return nullptr;
  const std::optional<std::string_view> Text = PDFCompactObjectText(
      ObjectStream(static_cast<int32_t>(E.N)), static_cast<int32_t>(E.N), ObjectNumber, E.G, *FDiagnostics);
  if (!Text || Text->empty()) return nullptr;
  ++FParseCount;
  // Parsed straight from the object stream's data; no stream can live there.
  return Structure->Decode(*Text);
}

TPDFObject *TSmartPDFReader::GetRawObject(int32_t ObjectNumber, TPDFStructure *Structure) {
  if (!Structure) Structure = &FStructure;
  const TSmartPDFXRefEntry *e = ObjectNumber > 0 ? Entry(ObjectNumber) : nullptr;
  // An object the cross-reference data lacks, in a file whose data is
  // damaged (a table rebuilt, a section unreadable or cut short), may still
  // stand in it.
  // Below the trailer's /Size every number has an entry, free or not: none
  // means the data was cut short.
  // An entry of a type no writer makes comes of damaged data likewise.
  if ((!e && ObjectNumber > 0 && (FDamaged || ObjectNumber < FTrailerSize)) ||
      (e && e->T != 'n' && e->T != 'c' && e->T != 'f')) {
    e = ScannedEntry(ObjectNumber);
    if (e) FDiagnostics->Add(TPDFDiagnosticKind::XRefPointerAdjusted, ObjectNumber, e->N, "object found by scanning");
  }
  if (!e) return nullptr;
  if (FParsing.count(ObjectNumber)) {
    FDiagnostics->Add(TPDFDiagnosticKind::ReferenceCycle, ObjectNumber, -1, "object needed itself while read");
    return nullptr;
  }
  FParsing.insert(ObjectNumber);
  struct Guard {
    std::unordered_set<int32_t> &S;
    int32_t N;
    ~Guard() { S.erase(N); }
  } G{FParsing, ObjectNumber};
  // Free and unknown kinds have no object.
  const TSmartPDFXRefEntry E = *e;
  TPDFObject *Obj = E.T == 'c'   ? ParseCompactObject(E, ObjectNumber, Structure)
                    : E.T == 'n' ? ParseFileObject(E, ObjectNumber, Structure)
                                 : nullptr;
  if (E.T == 'n' && (!Obj || HeaderNamesAnother(E.N, ObjectNumber))) {
    // The entry's offset holds no object (outside the file, no header there)
    // or another object's header: the object's own header, found by
    // scanning, may stand elsewhere.
    const TSmartPDFXRefEntry *S = ScannedEntry(ObjectNumber);
    if (S && S->N != E.N) {
      FDiagnostics->Add(TPDFDiagnosticKind::XRefPointerAdjusted, ObjectNumber, S->N, "object found by scanning");
      if (TPDFObject *Found = ParseFileObject(*S, ObjectNumber, Structure)) Obj = Found;
    }
  }
  if (Obj) Obj->Own(ObjectNumber, E.T == 'n' ? E.G : 0);
  return Obj;
}

TPDFObject *TSmartPDFReader::GetCachedObject(int32_t ObjectNumber) {
  auto it = FObjects.find(ObjectNumber);
  if (it != FObjects.end()) return it->second;
  TPDFObject *Obj = GetRawObject(ObjectNumber, &FStructure);
  // A miss is not kept: it costs no memory, and one met inside a reference
  // cycle answers differently once the cycle is left.
  if (Obj) FObjects.emplace(ObjectNumber, Obj);
  return Obj;
}

TPDFObject *TSmartPDFReader::ParsedObject(int32_t ObjectNumber) const {
  auto it = FObjects.find(ObjectNumber);
  return it == FObjects.end() ? nullptr : it->second;
}

int32_t TSmartPDFReader::AddDirectObject(std::string_view Text) {
  const int32_t Num = FNextDirectNumber--;
  FObjects[Num] = FStructure.Decode(Text);
  return Num;
}

TPDFObject *TSmartPDFReader::GetObject(int32_t ObjectNumber, TPDFStructure *Structure) {
  return Structure ? GetRawObject(ObjectNumber, Structure) : GetCachedObject(ObjectNumber);
}

TPDFObject *TSmartPDFReader::Resolve(TPDFObject *Obj) {
  if (TPDFIndRef *R = PDFCast<TPDFIndRef>(Obj)) return GetCachedObject(R->ObjNum);
  return Obj;
}

TPDFDictionary *TSmartPDFReader::FindDict(std::string_view Name) {
  TPDFObject *Found = FTrailerDict ? Resolve(FTrailerDict->FindValueByKeyName(Name, false)) : nullptr;
  for (size_t i = 0; !Found && i < FPreviousTrailers.size(); ++i)
    Found = Resolve(FPreviousTrailers[i]->FindValueByKeyName(Name, false));
  return PDFCast<TPDFDictionary>(Found);
}

TPDFIndRef *TSmartPDFReader::FindDictRef(std::string_view Name) {
  TPDFObject *Found = FTrailerDict ? FTrailerDict->FindValueByKeyName(Name, false) : nullptr;
  for (size_t i = 0; !Found && i < FPreviousTrailers.size(); ++i)
    Found = FPreviousTrailers[i]->FindValueByKeyName(Name, false);
  return PDFCast<TPDFIndRef>(Found);
}

// ---------------------------------------------------------------- stream data

std::string TSmartPDFReader::LoadStreamData(const TPDFStream &Stream) {
  ++FStreamLoadCount;
  return ReadAt(Stream.SourcePosition(), Stream.SourceLength());
}

void TSmartPDFReader::StreamDataLoaded(const TPDFStream &Stream, size_t Bytes) {
  StreamDataDropped(Stream);
  FLoadOrder.push_back(&Stream);
  FLoaded.emplace(&Stream, TLoaded{std::prev(FLoadOrder.end()), Bytes});
  FLoadedBytes += Bytes;
  TrimLoaded(&Stream);
}

void TSmartPDFReader::StreamDataDropped(const TPDFStream &Stream) noexcept {
  auto it = FLoaded.find(&Stream);
  if (it == FLoaded.end()) return;
  FLoadedBytes -= it->second.Bytes;
  FLoadOrder.erase(it->second.Pos);
  FLoaded.erase(it);
}

void TSmartPDFReader::TrimLoaded(const TPDFStream *Keep) {
  // Oldest first; data that differs from the file (a stream decrypted for a
  // reader right now), data pinned by a reader and the stream just loaded stay.
  auto p = FLoadOrder.begin();
  while ((FLoadOrder.size() > static_cast<size_t>(FObjectCacheSize) || FLoadedBytes > kStreamDataBudget) &&
         p != FLoadOrder.end()) {
    const TPDFStream *S = *p++;
    if (S == Keep || S->DataHeld() || S->Pinned()) continue;
    // Our own object; dropping it removes it from the list behind p.
    const_cast<TPDFStream *>(S)->DropData();
  }
}

}  // namespace kfv
