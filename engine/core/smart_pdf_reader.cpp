#include "engine/core/smart_pdf_reader.h"

#include <algorithm>

#include "engine/core/dict_access.h"
#include "engine/core/engine_errors.h"
#include "engine/core/pdf_file_syntax.h"
#include "engine/core/xref_reader.h"

namespace kfv {

namespace {

std::string ReadAt(TStream *S, int64_t Pos, int64_t Count, int64_t Size) {
  std::string R;
  if (Pos < 0) Pos = 0;
  if (Count > Size - Pos) Count = Size - Pos;
  if (Count <= 0) return R;
  S->SetPosition(Pos);
  R.resize(static_cast<size_t>(Count));
  const int64_t Got = S->Read(R.data(), Count);
  R.resize(static_cast<size_t>(std::max<int64_t>(0, Got)));
  return R;
}

}  // namespace

TSmartPDFReader::TSmartPDFReader(TStream *InputStream, TPDFDiagnostics *Diagnostics)
    : FDiagnostics(Diagnostics ? Diagnostics : &FOwnDiagnostics), FStream(InputStream) {
  FStreamSize = FStream ? FStream->Size() : 0;
  ReadStructure();
}

TSmartPDFReader::~TSmartPDFReader() = default;

void TSmartPDFReader::ReadStructure() {
  FErrorCode = TSmartPDFErrorCode::ecNone;
  if (!ReadHeader()) {
    FErrorCode = TSmartPDFErrorCode::ecBadHeader;
  } else if (ReadXRefData() && !FPreviousTrailers.empty()) {
    FTrailerDict = FPreviousTrailers.front();
  } else {
    FErrorCode = TSmartPDFErrorCode::ecBadTrailer;
  }
  FIsEncrypted = FTrailerDict && FTrailerDict->FindIndexByKeyName("Encrypt") >= 0;
}

bool TSmartPDFReader::ReadHeader() {
  const std::optional<std::string> V = ReadPDFHeaderVersion(ReadAt(FStream, 0, 1024, FStreamSize));
  FVersion = V.value_or(std::string());
  return V.has_value();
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
    if (Pos >= 0) ++FSection;
  };
  R.OnXRefStm = [this](bool Entering) { FHybridTable = Entering ? FSection : -1; };
  R.Diagnostics = FDiagnostics;
  const bool Ok = R.ReadXRef(Start);
  // Numbering repair, per table: a table whose first subsection starts at 1
  // instead of 0 lists the free-list head as entry 1 and object 1 as entry 2.
  std::unordered_map<int32_t, std::pair<const TSmartPDFXRefEntry *, const TSmartPDFXRefEntry *>> Heads;
  for (const TSmartPDFXRefEntry &e : FDelivered) {
    auto &h = Heads[e.Section];
    if (e.O == 1 && !h.first) h.first = &e;
    if (e.O == 2 && !h.second) h.second = &e;
  }
  std::unordered_set<int32_t> Shifted;
  for (auto &[Section, h] : Heads)
    if (h.first && h.second && h.first->G == 65535 && h.first->N == 0 &&
        ReadAt(FStream, h.second->N, 7, FStreamSize) == "1 0 obj") {
      Shifted.insert(Section);
      FDiagnostics->Add(TPDFDiagnosticKind::NumberingShifted, 0, h.second->N, "table starts at 1: renumbered");
    }
  // Newest section first: the first definition of a number wins, except that a
  // table's own /XRefStm may fill what that same table marked free.
  for (TSmartPDFXRefEntry e : FDelivered) {
    if (Shifted.count(e.Section)) --e.O;
    if (e.O <= 0) continue;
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

const TSmartPDFXRefEntry *TSmartPDFReader::Entry(int32_t ObjNum) const {
  auto it = XRefEntries.find(ObjNum);
  return it == XRefEntries.end() ? nullptr : &it->second;
}

bool TSmartPDFReader::IsCompact(int32_t ObjNum) const {
  const TSmartPDFXRefEntry *e = Entry(ObjNum);
  return e && e->T == 'c';
}

std::string TSmartPDFReader::GetObjectSource(int32_t ObjectNumber) {
  if (ObjectNumber <= 0) return std::string();
  const TSmartPDFXRefEntry *e = Entry(ObjectNumber);
  if (!e) return std::string();
  if (e->T == 'c') {
    if (e->N > INT32_MAX || e->N <= 0) return std::string();
    return GetObjectSourceFromStream(static_cast<int32_t>(e->N), ObjectNumber, e->G);
  }
  // Free and unknown kinds have no object.
  if (e->T != 'n' || e->N < 0 || e->N >= FStreamSize) return std::string();
  int64_t End = ObjectPosList.GetNextNum(e->N);
  if (End <= e->N) End = FStreamSize;
  std::string S = ReadAt(FStream, e->N, End - e->N, FStreamSize);
  const size_t p = S.find("obj");
  if (p == std::string::npos) return std::string();
  S.erase(0, p + 3);
  return S;
}

std::string TSmartPDFReader::GetObjectSourceFromStream(int32_t StreamObjectNum, int32_t ObjNum, int32_t Index) {
  TPDFStream *St = nullptr;
  auto it = FObjectStreams.find(StreamObjectNum);
  if (it != FObjectStreams.end()) {
    St = it->second;
  } else {
    // An object stream must be an ordinary object: no nesting, no cycles.
    const TSmartPDFXRefEntry *se = Entry(StreamObjectNum);
    if (!se || se->T != 'n' || FParsing.count(StreamObjectNum)) return std::string();
    St = PDFCast<TPDFStream>(GetCachedObject(StreamObjectNum));
    if (!St) return std::string();
    FObjectStreams[StreamObjectNum] = St;
    if (FIsEncrypted && OnObjStreamDecrypt) OnObjStreamDecrypt(StreamObjectNum, St);
    const std::string Data = St->GetDecodedStream();
    St->SetStream(Data);
    St->Dictionary()->DeleteEntryByKeyName("Filter");
  }
  TPDFDictionary *D = St->Dictionary();
  if (PDFEntryName(D, "Type") != "ObjStm") return std::string();
  const std::optional<int32_t> NNum = PDFIntegerOf(PDFEntry(D, "N"));
  const std::optional<int32_t> FNum = PDFIntegerOf(PDFEntry(D, "First"));
  if (!NNum || !FNum) return std::string();
  const int64_t N = *NNum, First = *FNum;
  if (N <= Index || Index < 0 || First < 0) return std::string();
  const std::string &Data = St->Stream();
  auto ix = FObjectStreamIndex.find(StreamObjectNum);
  if (ix == FObjectStreamIndex.end()) {
    std::vector<int64_t> Ints;
    TPDFStructure P;
    TPDFArray *A = PDFCast<TPDFArray>(P.Decode("[ " + Data.substr(0, static_cast<size_t>(First)) + " ]"));
    if (A && A->GetCount() >= 2 * N) {
      Ints.reserve(static_cast<size_t>(2 * N));
      for (int64_t i = 0; i < 2 * N; ++i) Ints.push_back(PDFItemInteger(A, static_cast<int32_t>(i), 0));
    }
    ix = FObjectStreamIndex.emplace(StreamObjectNum, std::move(Ints)).first;
  }
  const std::vector<int64_t> &Ints = ix->second;
  if (Ints.empty() || Ints[2 * static_cast<size_t>(Index)] != ObjNum) return std::string();
  const int64_t Begin = First + Ints[2 * static_cast<size_t>(Index) + 1];
  int64_t End = static_cast<int64_t>(Data.size());
  if (Index < N - 1) End = First + Ints[2 * static_cast<size_t>(Index) + 3];
  if (Begin < 0 || Begin >= static_cast<int64_t>(Data.size()) || End <= Begin) return std::string();
  End = std::min<int64_t>(End, static_cast<int64_t>(Data.size()));
  return Data.substr(static_cast<size_t>(Begin), static_cast<size_t>(End - Begin));
}

bool TSmartPDFReader::IsStream(const std::string &Content, int64_t &SStart, int64_t &SLen) {
  SStart = 0;
  SLen = 0;
  if (Content.find("stream") == std::string::npos) return false;
  TPDFStructure P;
  int32_t L = 0;
  TPDFDictionary *D = PDFCast<TPDFDictionary>(P.DecodeWithLength(Content, L));
  if (!D || static_cast<int64_t>(Content.size()) - (L + 1) <= 12) return false;
  TPDFObject *LenObj = D->FindValueByKeyName("Length", false);
  double Length = 0;
  if (TPDFNumeric *N = PDFCast<TPDFNumeric>(LenObj)) {
    Length = N->AsDouble();
  } else if (TPDFIndRef *R = PDFCast<TPDFIndRef>(LenObj)) {
    if (FParsing.count(R->ObjNum)) return false;  // /Length refers back into this parse
    TPDFNumeric *N2 = PDFCast<TPDFNumeric>(GetCachedObject(R->ObjNum));
    if (!N2) return false;
    Length = N2->AsDouble();
  } else {
    return false;
  }
  int64_t Start = 0, Len = 0;
  if (!LocateStreamData(Content, L, PDFRoundToInt32(Length), false, Start, Len)) return false;
  SStart = Start + 1;
  SLen = Len;
  return true;
}

TPDFObject *TSmartPDFReader::GetRawObject(int32_t ObjectNumber, TPDFStructure *Structure) {
  if (!Structure) Structure = &FStructure;
  if (FParsing.count(ObjectNumber)) return nullptr;
  FParsing.insert(ObjectNumber);
  struct Guard {
    std::unordered_set<int32_t> &S;
    int32_t N;
    ~Guard() { S.erase(N); }
  } G{FParsing, ObjectNumber};
  const std::string Source = GetObjectSource(ObjectNumber);
  if (Source.empty()) return nullptr;
  ++FParseCount;
  TPDFObject *Obj = Structure->Decode(Source);
  if (TPDFDictionary *D = PDFCast<TPDFDictionary>(Obj)) {
    int64_t SStart = 0, SLen = 0;
    if (IsStream(Source, SStart, SLen))
      Obj = Structure->NewStreamWithDict(std::string_view(Source).substr(static_cast<size_t>(SStart - 1),
                                                                          static_cast<size_t>(SLen)),
                                         D);
  }
  const TSmartPDFXRefEntry *e = Entry(ObjectNumber);
  if (Obj) Obj->Own(ObjectNumber, e && e->T == 'n' ? e->G : 0);
  return Obj;
}

TPDFObject *TSmartPDFReader::GetCachedObject(int32_t ObjectNumber) {
  for (auto &[num, obj] : FObjectCache)
    if (num == ObjectNumber && obj) return obj;
  TPDFObject *Obj = GetRawObject(ObjectNumber, &FStructure);
  if (static_cast<int32_t>(FObjectCache.size()) >= FObjectCacheSize) FObjectCache.pop_front();
  FObjectCache.emplace_back(ObjectNumber, Obj);
  return Obj;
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

}  // namespace kfv
