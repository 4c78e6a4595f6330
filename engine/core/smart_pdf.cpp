/*
 * Gives direct, on-demand access to a PDF file without loading all of it. TSmartPDFReader reads
 * the header version and every cross-reference section and trailer once. After that it fetches
 * single objects by byte offset or from object streams, and keeps recent ones in a small cache.
 * TSmartPDFCrypt wraps the security core: it decrypts a stream in place, and on the matching
 * encrypt call it puts back the stored bytes instead of encrypting again. TSmartPDFLink builds the
 * reader, then TSmartPDFInfo (Encrypt dictionary, file ID, password), and builds TSmartPDFDocument
 * only after the password check passes.
 */
#include "engine/core/smart_pdf.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/byte_strings.h"
#include "engine/core/file_streams.h"
#include "engine/core/object_access.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/core/xref_reader.h"

namespace kfv {

namespace {

// Blank bytes other than CR and LF, so the end-of-line check after the stream keyword can still
// see the line break itself.
bool IsPadWhite(char c) { return c == 0 || c == 9 || c == 12 || c == 32; }

// Keeps the leading run of digits and dots, such as "1.7" from "1.7\r%", and returns it only when
// it is non-empty and IsDecimalText accepts it; otherwise it returns empty.
std::string LeadingVersion(const std::string &S) {
  size_t n = 0;
  while (n < S.size() && ((S[n] >= '0' && S[n] <= '9') || S[n] == '.')) ++n;
  std::string V = S.substr(0, n);
  return IsDecimalText(V) && !V.empty() ? V : std::string();
}

// Clamps the request to the bytes that exist. With Size 100, Pos 90 and Count 20 it reads 10
// bytes. A short read shrinks the result rather than leaving zero bytes at its end.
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

// Bound on how many page-tree levels FindPageByCount descends before it gives up.
constexpr int kMaxPageTreeDepth = 64;

}  // namespace

// An empty result means no header was found, and ReadHeader treats that as a bad header.
std::string ReadPDFHeaderVersion(const std::string &First1024) {
  std::string Version;
  const size_t p = First1024.find("%PDF-");
  if (p != std::string::npos) Version = LeadingVersion(First1024.substr(p + 5, 10));
  // A PostScript-wrapped file names its PDF version within 20 bytes of this marker; when that
  // yields a version, it overrides the %PDF- one.
  const size_t ps = First1024.find("%!PS-Adobe-");
  if (ps != std::string::npos) {
    const std::string W = First1024.substr(ps + 11, 20);
    const size_t q = W.find("PDF-");
    if (q != std::string::npos) {
      const std::string V = LeadingVersion(W.substr(q + 4, 10));
      if (!V.empty()) Version = V;
    }
  }
  return Version;
}

// Start is returned 0-based and Len is the data length. Len starts from the declared Length and is
// corrected by where the endstream keyword really is. Lenient allows recovery from data that runs
// to the end of Content.
bool LocateStreamData(const std::string &Content, int64_t DictEnd, int64_t Length, bool Lenient, int64_t &Start,
                      int64_t &Len) {
  const int64_t Size = static_cast<int64_t>(Content.size());
  size_t st = Content.find("stream", static_cast<size_t>(std::max<int64_t>(0, DictEnd)));
  if (st == std::string::npos) return false;
  // After the keyword only blanks may come before the line break, and a line break (CR, CRLF or
  // LF) is required.
  size_t q = st + 6;
  while (q < Content.size() && IsPadWhite(Content[q])) ++q;
  if (q < Content.size() && Content[q] == '\r') {
    ++q;
    if (q < Content.size() && Content[q] == '\n') ++q;
  } else if (q < Content.size() && Content[q] == '\n') {
    ++q;
  } else {
    return false;
  }
  // 0-based index of the first data byte.
  const int64_t S0 = static_cast<int64_t>(q);
  // A hostile /Length is clamped to the text.
  if (Length < 0) Length = 0;
  // The value one past the space left pushes E beyond the text, which forces the recovery branch
  // below.
  if (Length > Size - S0) Length = Size - S0 + 1;
  int64_t E = S0 + Length;  // 0-based index of the first byte after the data
  // Data that reaches the end of Content leaves no room for endstream, so E is moved to an actual
  // keyword instead.
  if (Size < E + 1) {
    if (Lenient) {
      // Only a keyword within the last 20 bytes is accepted; otherwise E is put 21 bytes before
      // the end.
      const int64_t From = std::max<int64_t>(0, Size - 20);
      const size_t f = Content.rfind("endstream");
      E = (f != std::string::npos && static_cast<int64_t>(f) >= From) ? static_cast<int64_t>(f) : Size - 21;
      if (E < 0) E = 0;
    } else {
      const size_t f = Content.find("endstream");
      if (f == std::string::npos) return false;
      E = static_cast<int64_t>(f);
    }
  }
  // Out-of-range positions read as byte 1, which matches none of the tests below, so the steps
  // cannot run off the text.
  auto At = [&](int64_t i) -> char { return i >= 0 && i < Size ? Content[static_cast<size_t>(i)] : '\x01'; };
  if (IsPadWhite(At(E)) && E < Size) ++E;
  if (At(E) == 'n') --E;
  if (At(E) == '\r') ++E;
  if (At(E) == '\n') ++E;
  // The gap between the adjusted end and the keyword is added to Length. With Length 10, data at
  // 100 and E 110, one LF at 110 moves E to 111, the keyword is at 111 and Len stays 10. Two extra
  // data bytes before the LF give Len 12.
  const size_t f = Content.find("endstream", static_cast<size_t>(std::max<int64_t>(0, E)));
  if (f != std::string::npos) {
    Len = Length + (static_cast<int64_t>(f) - E);
  } else if (Lenient) {
    // No keyword after E: in lenient mode the keyword may begin 1 to 11 bytes before E, and the
    // declared Length is then kept.
    bool Found = false;
    for (int64_t k = 1; k <= 11 && !Found; ++k)
      if (E - k >= 0 && Content.compare(static_cast<size_t>(E - k), 9, "endstream") == 0) Found = true;
    if (!Found) return false;
    Len = Length;
  } else {
    return false;
  }
  // Whatever the corrections, the data never runs past the end of Content.
  if (Len < 0) Len = 0;
  if (Len > Size - S0) Len = Size - S0;
  Start = S0;
  return true;
}

// ---------------------------------------------------------------- reader

TSmartPDFReader::TSmartPDFReader(TStream *InputStream) : FStream(InputStream) {
  // The size is read once. Parsing runs in the constructor, so ErrorCode() is valid right after
  // construction.
  FStreamSize = FStream ? FStream->Size() : 0;
  ReadStructure();
}

TSmartPDFReader::~TSmartPDFReader() = default;

// A missing header gives ecBadHeader. A failed cross-reference read, or one that produced no
// trailer, gives ecBadTrailer.
void TSmartPDFReader::ReadStructure() {
  FErrorCode = TSmartPDFErrorCode::ecNone;
  if (!ReadHeader()) {
    FErrorCode = TSmartPDFErrorCode::ecBadHeader;
  } else if (ReadXRefData() && !FPreviousTrailers.empty()) {
    // The first trailer delivered belongs to the section that startxref points at, the newest one.
    FTrailerDict = FPreviousTrailers.front();
  } else {
    FErrorCode = TSmartPDFErrorCode::ecBadTrailer;
  }
  // Only the key's presence counts here; TSmartPDFInfo reads what it holds.
  FIsEncrypted = FTrailerDict && FTrailerDict->FindIndexByKeyName("Encrypt") >= 0;
}

bool TSmartPDFReader::ReadHeader() {
  FVersion = ReadPDFHeaderVersion(ReadAt(FStream, 0, 1024, FStreamSize));
  return !FVersion.empty();
}

// Collects every entry from all sections into FDelivered, repairs shifted numbering, and then
// merges the entries into XRefEntries. Returns the reader's own result even when some entries were
// used.
bool TSmartPDFReader::ReadXRefData() {
  TPDFXRefReader R(FStream);
  int64_t Start = 0;
  try {
    Start = R.FindXRefPos();
  } catch (...) {
    Start = 0;
  }
  // Both a thrown search and position 0 mean that no startxref was found.
  if (Start == 0) return false;
  R.OnXRefItem = [this](int32_t O, int64_t N, int32_t G, char T) { XRefItem(O, N, G, T); };
  R.OnXRefTrailer = [this](const std::string &T) { XRefTrailer(T); };
  // Each section read advances FSection, so every entry is tagged with the section it came from.
  R.OnXRefRead = [this](int64_t Pos) {
    if (Pos >= 0) ++FSection;
  };
  // While a hybrid table's /XRefStm is being read, its entries carry that table's section. At
  // other times they carry -1.
  R.OnXRefStm = [this](bool Entering) { FHybridTable = Entering ? FSection : -1; };
  const bool Ok = R.ReadXRef(Start);
  // Numbering repair, per table: a table whose first subsection starts at 1
  // instead of 0 lists the free-list head as entry 1 and object 1 as entry 2.
  std::unordered_map<int32_t, std::pair<const TSmartPDFXRefEntry *, const TSmartPDFXRefEntry *>> Heads;
  // The first entries numbered 1 and 2 in each section are the only ones the repair test needs.
  for (const TSmartPDFXRefEntry &e : FDelivered) {
    auto &h = Heads[e.Section];
    if (e.O == 1 && !h.first) h.first = &e;
    if (e.O == 2 && !h.second) h.second = &e;
  }
  std::unordered_set<int32_t> Shifted;
  for (auto &[Section, h] : Heads)
    if (h.first && h.second && h.first->G == 65535 && h.first->N == 0 &&
        ReadAt(FStream, h.second->N, 7, FStreamSize) == "1 0 obj")
      Shifted.insert(Section);
  // Newest section first: the first definition of a number wins, except that a
  // table's own /XRefStm may fill what that same table marked free.
  for (TSmartPDFXRefEntry e : FDelivered) {
    // In a shifted section, entry 2 becomes object 1, and the free-list head becomes 0, which is
    // dropped below.
    if (Shifted.count(e.Section)) --e.O;
    if (e.O <= 0) continue;
    auto it = XRefEntries.find(e.O);
    if (it != XRefEntries.end()) {
      // For example, a table marks object 12 free and its own /XRefStm lists 12 as compressed: the
      // 'c' entry replaces the free one. Other duplicates are ignored.
      const bool HybridFill = e.HybridOf >= 0 && it->second.Section == e.HybridOf && it->second.T != 'n' &&
                              it->second.T != 'c' && (e.T == 'n' || e.T == 'c');
      if (!HybridFill) continue;
    }
    XRefEntries[e.O] = e;
  }
  // The raw list is only needed for the merge, so its memory is released.
  FDelivered.clear();
  FDelivered.shrink_to_fit();
  // Sorted offsets let GetNextNum find where the next object begins, which bounds each object's
  // text.
  ObjectPosList.Sort();
  return Ok;
}

// Every in-use offset goes into ObjectPosList, superseded ones included, because any of them can
// end the object before it.
void TSmartPDFReader::XRefItem(int32_t O, int64_t N, int32_t G, char T) {
  if (O <= 0) return;
  if (T == 'n') ObjectPosList.Add(N);
  FDelivered.push_back(TSmartPDFXRefEntry{O, N, G, T, FSection, FHybridTable});
}

void TSmartPDFReader::XRefTrailer(const std::string &Trailer) {
  // Trailers are decoded into FStructure so they live as long as the reader; anything that is not
  // a dictionary is dropped.
  if (TPDFDictionary *D = PDFCast<TPDFDictionary>(FStructure.Decode(Trailer))) FPreviousTrailers.push_back(D);
}

const TSmartPDFXRefEntry *TSmartPDFReader::Entry(int32_t ObjNum) const {
  auto it = XRefEntries.find(ObjNum);
  return it == XRefEntries.end() ? nullptr : &it->second;
}

// Objects inside object streams are decrypted with their stream, so callers use this to skip
// per-object decryption.
bool TSmartPDFReader::IsCompact(int32_t ObjNum) const {
  const TSmartPDFXRefEntry *e = Entry(ObjNum);
  return e && e->T == 'c';
}

// Returns the object's text after its "obj" keyword, or empty when the number has no usable entry.
std::string TSmartPDFReader::GetObjectSource(int32_t ObjectNumber) {
  if (ObjectNumber <= 0) return std::string();
  const TSmartPDFXRefEntry *e = Entry(ObjectNumber);
  if (!e) return std::string();
  // For a 'c' entry, N holds the object stream's number and G the index within it.
  if (e->T == 'c') {
    if (e->N > INT32_MAX || e->N <= 0) return std::string();
    return GetObjectSourceFromStream(static_cast<int32_t>(e->N), ObjectNumber, e->G);
  }
  // Free and unknown kinds have no object.
  if (e->T != 'n' || e->N < 0 || e->N >= FStreamSize) return std::string();
  // The text runs to the next known object offset, or to the end of the file. An object at 500
  // followed by one at 620 yields 120 bytes.
  int64_t End = ObjectPosList.GetNextNum(e->N);
  if (End <= e->N) End = FStreamSize;
  std::string S = ReadAt(FStream, e->N, End - e->N, FStreamSize);
  // Everything up to and including the first "obj" is cut; what remains still ends with endobj.
  const size_t p = S.find("obj");
  if (p == std::string::npos) return std::string();
  S.erase(0, p + 3);
  return S;
}

// Returns the bytes of object ObjNum, stored at position Index in object stream StreamObjectNum.
// The decoded stream and its parsed header are both cached per stream number.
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
    // The stream must be decrypted before it is decoded; the hook is set by TSmartPDFInfo.
    if (FIsEncrypted && OnObjStreamDecrypt) OnObjStreamDecrypt(StreamObjectNum, St);
    const std::string Data = St->GetDecodedStream();
    St->SetStream(Data);
    // The stream now holds decoded bytes, so the filter is removed and nothing decodes them a
    // second time.
    St->Dictionary()->DeleteEntryByKeyName("Filter");
  }
  TPDFDictionary *D = St->Dictionary();
  if (DictName(D, "Type") != "ObjStm") return std::string();
  bool NNum = false, FNum = false;
  const int64_t N = DictDirectInt(D, "N", &NNum);
  const int64_t First = DictDirectInt(D, "First", &FNum);
  // Index must be below N, and N and First must be direct integers.
  if (!NNum || !FNum || N <= Index || Index < 0 || First < 0) return std::string();
  const std::string &Data = St->Stream();
  auto ix = FObjectStreamIndex.find(StreamObjectNum);
  if (ix == FObjectStreamIndex.end()) {
    std::vector<int64_t> Ints;
    TPDFTempParse P;
    // The first First bytes hold N pairs of object number and offset; they are parsed as one array
    // in a throwaway structure.
    TPDFArray *A = PDFCast<TPDFArray>(P.S.Decode("[ " + Data.substr(0, static_cast<size_t>(First)) + " ]"));
    if (A && A->GetCount() >= 2 * N) {
      Ints.reserve(static_cast<size_t>(2 * N));
      for (int64_t i = 0; i < 2 * N; ++i) Ints.push_back(ArrayInt(A, static_cast<int32_t>(i)));
    }
    // A header that fails to parse is cached as an empty list, so every later request to this
    // stream returns empty.
    ix = FObjectStreamIndex.emplace(StreamObjectNum, std::move(Ints)).first;
  }
  const std::vector<int64_t> &Ints = ix->second;
  // The pair must name the requested object, which guards against an index that does not match the
  // stream.
  if (Ints.empty() || Ints[2 * static_cast<size_t>(Index)] != ObjNum) return std::string();
  // Offsets count from First. With First 30 and pairs (7 0) and (9 45), index 0 covers bytes 30 to
  // 75.
  const int64_t Begin = First + Ints[2 * static_cast<size_t>(Index) + 1];
  int64_t End = static_cast<int64_t>(Data.size());
  // The last object runs to the end of the data.
  if (Index < N - 1) End = First + Ints[2 * static_cast<size_t>(Index) + 3];
  if (Begin < 0 || Begin >= static_cast<int64_t>(Data.size()) || End <= Begin) return std::string();
  End = std::min<int64_t>(End, static_cast<int64_t>(Data.size()));
  return Data.substr(static_cast<size_t>(Begin), static_cast<size_t>(End - Begin));
}

bool TSmartPDFReader::IsStream(const std::string &Content, int64_t &SStart, int64_t &SLen) {
  // SStart is 1-based, so 0 means no stream was found.
  SStart = 0;
  SLen = 0;
  if (Content.find("stream") == std::string::npos) return false;
  TPDFTempParse P;
  int32_t L = 0;
  TPDFDictionary *D = P.DecodeDictWithLength(Content, L);
  // Stream data needs more than 12 bytes after the dictionary, enough for the keywords.
  if (!D || static_cast<int64_t>(Content.size()) - (L + 1) <= 12) return false;
  // /Length may be direct or indirect; any other kind rejects the stream.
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
  // Strict search: the object's own text has to contain the endstream keyword.
  if (!LocateStreamData(Content, L, PDFRoundToInt32(Length), false, Start, Len)) return false;
  // Converted to 1-based; GetRawObject subtracts 1 again.
  SStart = Start + 1;
  SLen = Len;
  return true;
}

// Parses one object into Structure, or into FStructure when none is given. The object is owned by
// that structure and does not go into the cache.
TPDFObject *TSmartPDFReader::GetRawObject(int32_t ObjectNumber, TPDFStructure *Structure) {
  if (!Structure) Structure = &FStructure;
  // Re-entry for a number already being parsed, such as a /Length or object stream that points
  // back, returns null instead of recursing.
  if (FParsing.count(ObjectNumber)) return nullptr;
  // The guard erases the number on every exit, including exceptions.
  FParsing.insert(ObjectNumber);
  struct Guard {
    std::unordered_set<int32_t> &S;
    int32_t N;
    ~Guard() { S.erase(N); }
  } G{FParsing, ObjectNumber};
  // Stream bytes are kept exactly as stored, with no decoding or decryption.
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
  // Only an 'n' entry has a real generation; for a 'c' entry G is an index, so 0 is used.
  if (Obj) Obj->Own(ObjectNumber, e && e->T == 'n' ? e->G : 0);
  return Obj;
}

// Linear search in insertion order. When full, the oldest entry is dropped first.
TPDFObject *TSmartPDFReader::GetCachedObject(int32_t ObjectNumber) {
  for (auto &[num, obj] : FObjectCache)
    if (num == ObjectNumber && obj) return obj;
  // A null result is stored but never matched as a hit, so a failing number is parsed again on the
  // next request.
  TPDFObject *Obj = GetRawObject(ObjectNumber, &FStructure);
  if (static_cast<int32_t>(FObjectCache.size()) >= FObjectCacheSize) FObjectCache.pop_front();
  FObjectCache.emplace_back(ObjectNumber, Obj);
  return Obj;
}

// Giving a structure bypasses the cache, and the caller's structure owns the result.
TPDFObject *TSmartPDFReader::GetObject(int32_t ObjectNumber, TPDFStructure *Structure) {
  return Structure ? GetRawObject(ObjectNumber, Structure) : GetCachedObject(ObjectNumber);
}

TPDFObject *TSmartPDFReader::Resolve(TPDFObject *Obj) {
  if (TPDFIndRef *R = PDFCast<TPDFIndRef>(Obj)) return GetCachedObject(R->ObjNum);
  return Obj;
}

// The newest trailer is checked first, then each trailer in delivery order. The first one that has
// the key decides; if its value is not a dictionary after one resolve, the result is null.
TPDFDictionary *TSmartPDFReader::FindDict(std::string_view Name) {
  TPDFObject *Found = FTrailerDict ? Resolve(FTrailerDict->FindValueByKeyName(Name, false)) : nullptr;
  for (size_t i = 0; !Found && i < FPreviousTrailers.size(); ++i)
    Found = Resolve(FPreviousTrailers[i]->FindValueByKeyName(Name, false));
  return PDFCast<TPDFDictionary>(Found);
}

// Same search as FindDict, but the value is returned only when it is a reference.
TPDFIndRef *TSmartPDFReader::FindDictRef(std::string_view Name) {
  TPDFObject *Found = FTrailerDict ? FTrailerDict->FindValueByKeyName(Name, false) : nullptr;
  for (size_t i = 0; !Found && i < FPreviousTrailers.size(); ++i)
    Found = FPreviousTrailers[i]->FindValueByKeyName(Name, false);
  return PDFCast<TPDFIndRef>(Found);
}

// ---------------------------------------------------------------- crypt

TSmartPDFCrypt::TSmartPDFCrypt(const TPDFSecurityCore &Core, TSmartPDFEncrypted Encrypted)
    : FCore(Core), FEncrypted(Encrypted) {
  // The direct-access road never touches cross-reference streams, or metadata that the Encrypt
  // dictionary leaves in the clear.
  FPolicy.SkipXRefStreams = true;
  FPolicy.SkipClearMetadata = true;
}

bool TSmartPDFCrypt::IsUserPassword(const std::u16string &Password) {
  // An unencrypted file accepts only the empty password.
  if (FEncrypted == TSmartPDFEncrypted::spDecrypted) return Password.empty();
  return FCore.CheckUserPassword(PasswordBytesForRevision(Password, FCore.Encryption().R));
}

bool TSmartPDFCrypt::IsOwnerPassword(const std::u16string &Password) {
  if (FEncrypted == TSmartPDFEncrypted::spDecrypted) return Password.empty();
  return FCore.CheckOwnerPassword(PasswordBytesForRevision(Password, FCore.Encryption().R));
}

// Leaves the password untouched for an unencrypted file.
void TSmartPDFCrypt::SetPassword(const std::u16string &Password) {
  if (FEncrypted == TSmartPDFEncrypted::spDecrypted) return;
  if (FCore.ApplyPassword(Password) != 0) {
    // On a match, the password bytes the core accepted are kept behind a "!" prefix.
    FPassword = "!" + FCore.MatchedPassword();
  } else {
    FPassword.clear();
  }
}

// Records every string in a stream's dictionary with its current bytes, so EncryptItem can restore
// them exactly after the core's walk has changed them.
void TSmartPDFCrypt::SaveStrings(TPDFObject *Obj, TSaved &Saved, int Depth) {
  if (!Obj || Depth > PDFMaxObjectNesting) return;
  if (TPDFString *S = PDFCast<TPDFString>(Obj)) {
    Saved.Strings.emplace_back(S, S->AsString());
  } else if (TPDFArray *A = PDFCast<TPDFArray>(Obj)) {
    for (int32_t i = 0; i < A->GetCount(); ++i) SaveStrings(A->GetItem(i), Saved, Depth + 1);
  } else if (TPDFDictionary *D = PDFCast<TPDFDictionary>(Obj)) {
    for (int32_t i = 0; i < D->GetCount(); ++i) SaveStrings(D->GetEntry(i).Value, Saved, Depth + 1);
  }
}

// Only encrypted files with a key are touched.
void TSmartPDFCrypt::DecryptItem(const std::string &Key, TPDFObject *Obj) {
  if (!Obj || FEncrypted != TSmartPDFEncrypted::spEncrypted || Key.empty()) return;
  // A stream is decrypted once; later calls on the same object only count uses.
  if (TPDFStream *St = PDFCast<TPDFStream>(Obj)) {
    auto it = FSaved.find(St);
    if (it != FSaved.end()) {
      ++it->second.Depth;  // decrypted already: a nested use
      return;
    }
    // Before the walk, the stored stream bytes and dictionary strings are kept.
    TSaved Saved;
    Saved.Data = St->Stream();
    SaveStrings(St->Dictionary(), Saved, 0);
    Saved.Depth = 1;
    FSaved.emplace(St, std::move(Saved));
  }
  // Non-stream objects are decrypted directly and keep no record.
  FCore.DecryptItem(Key, Obj, FPolicy);
}

// Reverses DecryptItem. After two decrypts and one encrypt the stream stays decrypted; the second
// encrypt restores it.
void TSmartPDFCrypt::EncryptItem(const std::string &Key, TPDFObject *Obj) {
  if (!Obj || FEncrypted != TSmartPDFEncrypted::spEncrypted || Key.empty()) return;
  if (TPDFStream *St = PDFCast<TPDFStream>(Obj)) {
    auto it = FSaved.find(St);
    if (it == FSaved.end()) return;  // never decrypted: already in its stored form
    // Restoring the saved form, not encrypting again, returns the stream to exactly its stored
    // bytes.
    if (--it->second.Depth > 0) return;
    St->SetStream(it->second.Data);
    for (auto &[S, V] : it->second.Strings) S->SetTo(V);
    FSaved.erase(it);
    return;
  }
  // Non-stream objects are encrypted by the core walk.
  FCore.EncryptItem(Key, Obj, FPolicy);
}

// ---------------------------------------------------------------- info

TSmartPDFInfo::TSmartPDFInfo(TSmartPDFReader *Reader, const std::u16string &InitialPassword, bool NoBasic)
    : FReader(Reader) {
  (void)NoBasic;
  // Until FCrypt exists, ReaderObjStreamDecrypt does nothing.
  FReader->OnObjStreamDecrypt = [this](int32_t ObjNum, TPDFStream *S) { ReaderObjStreamDecrypt(ObjNum, S); };
  FVersion = FReader->Version();
  // The Encrypt dictionary and file ID must be read before the crypt object is built from FCore.
  ReadEncryptDict();
  FCore.SetFileID(GetFileID());
  // The crypt's own core is the one the password is applied to; later checks and keys go through
  // it.
  FCrypt = std::make_unique<TSmartPDFCrypt>(FCore, FEncrypted);
  FCrypt->SetPassword(InitialPassword);
}

// No dictionary means decrypted. A V entry of 0, or none, means an encryption that cannot be
// handled.
void TSmartPDFInfo::ReadEncryptDict() {
  FEncryptDict = FReader->FindDict("Encrypt");
  FCore.ReadEncryptDict(FEncryptDict, 0);
  // The dictionary's object number is not tracked here, so 0 is passed.
  if (!FEncryptDict)
    FEncrypted = TSmartPDFEncrypted::spDecrypted;
  else if (FCore.Encryption().RawV != 0)
    FEncrypted = TSmartPDFEncrypted::spEncrypted;
  else
    FEncrypted = TSmartPDFEncrypted::spUnknownEncryption;
}

// Uses the first string of the newest trailer's /ID; empty when it is absent.
std::string TSmartPDFInfo::GetFileID() const {
  TPDFDictionary *T = FReader->TrailerDict();
  TPDFArray *ID = T ? DictArray(T, "ID") : nullptr;
  const TPDFString *S = ID ? PDFCast<TPDFString>(ID->GetItem(0)) : nullptr;
  return S ? S->AsString() : std::string();
}

// Either password opens the file.
bool TSmartPDFInfo::CheckPassword(const std::u16string &Password) {
  return FCrypt->IsUserPassword(Password) || FCrypt->IsOwnerPassword(Password);
}

// The password is stored even when it matches nothing.
void TSmartPDFInfo::SetPassword(const std::u16string &Value) {
  FPassword = Value;
  FCrypt->SetPassword(Value);
  // The same lookups as the document's set-up; they also warm the cache.
  FRootDict = FReader->FindDict("Root");
  FInfoDict = FReader->FindDict("Info");
  TPDFIndRef *Pages = FRootDict ? PDFCast<TPDFIndRef>(FRootDict->FindValueByKeyName("Pages", false)) : nullptr;
  FPagesDict = Pages ? PDFCast<TPDFDictionary>(FReader->GetCachedObject(Pages->ObjNum)) : nullptr;
}

void TSmartPDFInfo::ReaderObjStreamDecrypt(int32_t ObjNum, TPDFStream *Stream) {
  if (FEncrypted != TSmartPDFEncrypted::spEncrypted || !FCrypt) return;
  // Object streams are keyed with generation 0 and stay decrypted.
  const TPDFSecurityCore &C = FCrypt->Core();
  // The crypt's core is used because it is the one holding the applied password's keys.
  C.DecryptItem(C.ObjectKey(ObjNum, 0), Stream, TPDFSecurityPolicy{true, true});
}

// ---------------------------------------------------------------- document

TSmartPDFDocument::TSmartPDFDocument(TSmartPDFReader *Reader) : FReader(Reader) { ReadRoot(); }

// Pages is followed only when Root refers to it indirectly; a direct Pages leaves FPagesDict null.
void TSmartPDFDocument::ReadRoot() {
  FRootRef = FReader->FindDictRef("Root");
  FRootDict = FReader->FindDict("Root");
  FInfoRef = FReader->FindDictRef("Info");
  FInfoDict = FReader->FindDict("Info");
  if (FRootDict) {
    if (TPDFIndRef *P = PDFCast<TPDFIndRef>(FRootDict->FindValueByKeyName("Pages", false))) {
      FPagesRef = P;
      FPagesDict = PDFCast<TPDFDictionary>(FReader->GetCachedObject(P->ObjNum));
    }
  }
}

// Missing, non-numeric or negative counts give 1; a count of 0 is returned as 0.
int32_t TSmartPDFDocument::PageCount() {
  if (!FPagesDict) return 1;
  TPDFObject *C = FPagesDict->FindValueByKeyName("Count", false);
  if (TPDFIndRef *R = PDFCast<TPDFIndRef>(C)) C = FReader->GetCachedObject(R->ObjNum);
  TPDFNumeric *N = PDFCast<TPDFNumeric>(C);
  if (!N) return 1;
  const int32_t V = N->AsInteger();
  return V < 0 ? 1 : V;
}

TPDFIndRef *TSmartPDFDocument::FindPage(int32_t Page) {
  // Asking for the page after the last one found steps to the next sibling and skips the descent
  // from the root; any other request counts down from the root.
  TPDFIndRef *R = (Page == LastPage + 1 && LastPageRef) ? GetNextPageRef(Page, LastPageRef) : FindPageByCount(Page);
  LastPage = Page;
  LastPageRef = R;
  return R;
}

// Reads the previous page's parent's Kids. It returns the next kid when that kid is a Page, and
// falls back to counting in every other case. The result is a new reference in FLocalStructure.
TPDFIndRef *TSmartPDFDocument::GetNextPageRef(int32_t Page, TPDFIndRef *PrevRef) {
  if (PrevRef) {
    TPDFDictionary *Prev = PDFCast<TPDFDictionary>(FReader->GetCachedObject(PrevRef->ObjNum));
    TPDFIndRef *ParentRef = Prev ? PDFCast<TPDFIndRef>(Prev->FindValueByKeyName("Parent", false)) : nullptr;
    TPDFDictionary *Parent = ParentRef ? PDFCast<TPDFDictionary>(FReader->GetCachedObject(ParentRef->ObjNum)) : nullptr;
    TPDFObject *KidsObj = Parent ? Parent->FindValueByKeyName("Kids", false) : nullptr;
    if (TPDFIndRef *KR = PDFCast<TPDFIndRef>(KidsObj)) KidsObj = FReader->GetCachedObject(KR->ObjNum);
    if (TPDFArray *Kids = PDFCast<TPDFArray>(KidsObj)) {
      // By written form: only a reference with the same numbers writes the same text.
      int32_t i = -1;
      // The first kid with matching numbers is taken.
      for (int32_t k = 0; k < Kids->GetCount() && i < 0; ++k) {
        const TPDFIndRef *R = PDFCast<TPDFIndRef>(Kids->GetItem(k));
        if (R && R->ObjNum == PrevRef->ObjNum && R->GenNum == PrevRef->GenNum) i = k;
      }
      if (i >= 0 && i < Kids->GetCount() - 1) {
        if (TPDFIndRef *Next = PDFCast<TPDFIndRef>(Kids->GetItem(i + 1))) {
          TPDFDictionary *ND = PDFCast<TPDFDictionary>(FReader->GetCachedObject(Next->ObjNum));
          if (ND && DictName(ND, "Type") == "Page") return FLocalStructure.NewIndirectRef(Next->ObjNum, Next->GenNum);
        }
      }
    }
  }
  return FindPageByCount(Page);
}

TPDFIndRef *TSmartPDFDocument::FindPageByCount(int32_t Page) {
  if (Page < 1 || !FPagesDict) return nullptr;
  TPDFStructure Temp;
  // Parses into Temp without the cache, so the descent never fills or evicts the cache. The result
  // is built in FLocalStructure rather than Temp.
  auto Fresh = [&](TPDFObject *O) -> TPDFObject * {
    if (TPDFIndRef *R = PDFCast<TPDFIndRef>(O)) {
      // Counts reference resolutions made during descents.
      ++DescentCount;
      return FReader->GetRawObject(R->ObjNum, &Temp);
    }
    return O;
  };
  TPDFDictionary *Node = FPagesDict;
  std::unordered_set<int32_t> Visited;
  if (FPagesRef) Visited.insert(FPagesRef->ObjNum);
  int64_t Seen = 0;
  for (int Depth = 0; Depth <= kMaxPageTreeDepth; ++Depth) {
    // Sums kid counts until the page is reached. For page 5 with kids of Count 3 and 4, Seen
    // reaches 7 at the second kid, drops back to 3, and the descent goes into that kid.
    TPDFArray *Kids = PDFCast<TPDFArray>(Fresh(Node->FindValueByKeyName("Kids", false)));
    if (!Kids) return nullptr;
    int64_t LastCount = 0;
    bool Counted = false, LastLeaf = false;
    TPDFIndRef *LastKid = nullptr;
    TPDFDictionary *LastDict = nullptr;
    for (int32_t i = 0; i < Kids->GetCount() && Seen < Page; ++i) {
      TPDFIndRef *KidRef = PDFCast<TPDFIndRef>(Kids->GetItem(i));
      TPDFDictionary *Kid = KidRef ? PDFCast<TPDFDictionary>(Fresh(KidRef)) : nullptr;
      int64_t Count = 0;
      bool Leaf = false;
      if (Kid) {
        const std::string Type = DictName(Kid, "Type");
        if (Type == "Pages") {
          TPDFNumeric *N = PDFCast<TPDFNumeric>(Fresh(Kid->FindValueByKeyName("Count", false)));
          // Pages counts below 0 are treated as 0; kids of any other type count 0.
          Count = N ? std::max(0, N->AsInteger()) : 0;
        } else if (Type == "Page") {
          Count = 1;
          Leaf = true;
        }
      }
      Seen += Count;
      Counted = true;
      LastCount = Count;
      LastLeaf = Leaf;
      LastKid = KidRef;
      LastDict = Kid;
    }
    // The kid that reached the page is an inner node, so its count is removed and the walk
    // continues inside it. Revisiting a node ends the search, which breaks cycles.
    if (Seen >= Page && Counted && !LastLeaf) {
      Seen -= LastCount;
      if (!LastDict || !LastKid || !Visited.insert(LastKid->ObjNum).second) return nullptr;
      Node = LastDict;
      continue;
    }
    // A leaf is returned only when the running count lands exactly on the requested page.
    if (Seen == Page && Counted && LastLeaf && LastKid)
      return FLocalStructure.NewIndirectRef(LastKid->ObjNum, LastKid->GenNum);
    return nullptr;
  }
  return nullptr;
}

// Resolves through the cache and checks only /Type.
bool TSmartPDFDocument::IsPage(TPDFIndRef *Ref) {
  if (!Ref) return false;
  TPDFDictionary *D = PDFCast<TPDFDictionary>(FReader->GetCachedObject(Ref->ObjNum));
  return D && DictName(D, "Type") == "Page";
}

// Decrypts with the key of the object that holds the value. That is the referenced object when the
// entry is indirect, and Info itself when it is direct.
std::u16string TSmartPDFDocument::GetInformation(std::string_view Key) {
  if (!FInfoDict) return std::u16string();
  TPDFObject *Value = FInfoDict->FindValueByKeyName(Key, false);
  int32_t HolderNum = 0, HolderGen = 0;
  if (TPDFIndRef *R = PDFCast<TPDFIndRef>(Value)) {
    HolderNum = R->ObjNum;
    HolderGen = R->GenNum;
    Value = FReader->GetCachedObject(R->ObjNum);
  } else if (FInfoRef) {
    HolderNum = FInfoRef->ObjNum;
    HolderGen = FInfoRef->GenNum;
  }
  // Strings written in the trailer itself (no holder object) are not encrypted.
  TSmartPDFCrypt *Crypt = FSmartInfo ? FSmartInfo->Crypt() : nullptr;
  // Holders inside object streams were decrypted with their stream.
  const bool Decrypt = Crypt && FSmartInfo->Encrypted() == TSmartPDFEncrypted::spEncrypted && HolderNum > 0 &&
                       !FReader->IsCompact(HolderNum);
  const std::string Key2 = Decrypt ? Crypt->ObjectKey(HolderNum, HolderGen) : std::string();
  // Strings are text strings decoded to UTF-16; other kinds give empty.
  if (TPDFString *S = PDFCast<TPDFString>(Value)) {
    // Decrypting a copy leaves the cached object in its stored form.
    return PDFTextStringToWide(Decrypt ? Crypt->DecryptBytes(Key2, S->AsString()) : S->AsString());
  }
  if (TPDFStream *St = PDFCast<TPDFStream>(Value)) {
    // A stream is decrypted in place, read, and then restored, so the cached object is back in its
    // stored form.
    if (Decrypt) Crypt->DecryptItem(Key2, St);
    const std::u16string Text = PDFTextStringToWide(St->GetDecodedStream());
    if (Decrypt) Crypt->EncryptItem(Key2, St);
    return Text;
  }
  return std::u16string();
}

// Returns the cached object, still in stored (encrypted) form.
TPDFObject *TSmartPDFDocument::FindObject(TPDFIndRef *Ref) {
  return Ref ? FReader->GetCachedObject(Ref->ObjNum) : nullptr;
}

// Compact objects were already decrypted with their object stream, so they are excluded.
bool TSmartPDFDocument::NeedsCrypt(TPDFIndRef *Ref) const {
  return Ref && FSmartInfo && FSmartInfo->Crypt() && FSmartInfo->Encrypted() == TSmartPDFEncrypted::spEncrypted &&
         !FReader->IsCompact(Ref->ObjNum);
}

// Must be paired with EncryptStream on the same object and reference, so that the saved bytes are
// put back.
void TSmartPDFDocument::DecryptStream(TPDFStream *Source, TPDFIndRef *Ref) {
  if (!Source || !NeedsCrypt(Ref)) return;
  TSmartPDFCrypt *C = FSmartInfo->Crypt();
  C->DecryptItem(C->ObjectKey(Ref->ObjNum, Ref->GenNum), Source);
}

void TSmartPDFDocument::EncryptStream(TPDFStream *Source, TPDFIndRef *Ref) {
  if (!Source || !NeedsCrypt(Ref)) return;
  TSmartPDFCrypt *C = FSmartInfo->Crypt();
  C->EncryptItem(C->ObjectKey(Ref->ObjNum, Ref->GenNum), Source);
}

// ---------------------------------------------------------------- link

TSmartPDFLink::TSmartPDFLink(const std::u16string &InputFile, const std::u16string &Password, bool ReadOnly) {
  // A missing file leaves every member empty.
  if (!FileExistsWide(InputFile)) {
    FOpenProblem = "FileNotFound";
    return;
  }
  try {
    Open(Password, ReadOnly, InputFile);
  } catch (...) {
    // A failed set-up after the password check leaves no usable document.
    if (FPasswordChecked && !FOkay && FOpenProblem.empty()) FOpenProblem = "BadStructure";
    // Partially built objects are dropped, so a failed link holds no document, info or reader.
    if (!FOkay) {
      FDoc.reset();
      FInfo.reset();
      FReader.reset();
    }
  }
}

// Releases in reverse order of building, because each object holds a raw pointer to the one
// released after it.
TSmartPDFLink::~TSmartPDFLink() {
  FDoc.reset();
  FInfo.reset();
  FReader.reset();
  FInputStream.reset();
}

void TSmartPDFLink::Open(const std::u16string &Password, bool ReadOnly, const std::u16string &InputFile) {
  // Read-write is tried first unless ReadOnly is set; both modes deny other writers.
  constexpr uint32_t Mode32 = fmOpenRead | fmShareDenyWrite;
  constexpr uint32_t Mode34 = fmOpenReadWrite | fmShareDenyWrite;
  if (!ReadOnly && CanOpenFileWide(InputFile, Mode34)) {
    FInputStream.reset(OpenWideFileStream(InputFile, Mode34));
  } else if (CanOpenFileWide(InputFile, Mode32)) {
    FInputStream.reset(OpenWideFileStream(InputFile, Mode32));
    // Records that write access was wanted but only read access was granted.
    FReadOnlyAccess = !ReadOnly;
  }
  if (!FInputStream) {
    FOpenProblem = "CouldNotOpen";
    return;
  }
  FReader = std::make_unique<TSmartPDFReader>(FInputStream.get());
  if (FReader->ErrorCode() != TSmartPDFErrorCode::ecNone) {
    FOpenProblem = "BadStructure";
    FReader.reset();
    return;
  }
  // The info object already applies the given password during construction.
  FInfo = std::make_unique<TSmartPDFInfo>(FReader.get(), Password, false);
  bool Ok = false;
  // An unsupported encryption is neither accepted nor reported as a bad password.
  switch (FInfo->Encrypted()) {
    case TSmartPDFEncrypted::spEncrypted:
      Ok = FInfo->CheckPassword(Password);
      if (!Ok) FOpenProblem = "BadPassword";
      break;
    case TSmartPDFEncrypted::spDecrypted:
      Ok = true;
      break;
    default:
      break;
  }
  if (Ok) {
    FPasswordChecked = true;
    // Applying the password before the document exists means its first lookups run with the keys
    // in place.
    FInfo->SetPassword(Password);
    FDoc = std::make_unique<TSmartPDFDocument>(FReader.get());
    FDoc->FSmartInfo = FInfo.get();
    FOkay = true;
  } else {
    FInfo.reset();
    FReader.reset();
  }
}

}  // namespace kfv
