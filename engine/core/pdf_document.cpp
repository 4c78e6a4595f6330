/*
 * Loads a whole PDF file into memory and serves its indirect objects on demand. LoadFromBytes
 * keeps the bytes and calls ParseSource, which checks the header and runs LoadXRefTable.
 * LoadXRefTable takes the object table and trailers from TSmartPDFReader, then BuildIndObjList
 * creates one TPDFIndObj per entry, each with its byte span, plus a sorted number index for
 * FindObj. Passwords are applied before the page tree is built. TPDFIndObj::GetObj parses an
 * object's span, or its object stream text, on first call and decrypts it once CanDecrypt holds.
 * The structure's lookup and new-object callbacks lead back into FindObj and NewIndObj, so
 * references resolve through the document.
 */
#include "engine/core/pdf_document.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/core/digests.h"
#include "engine/core/engine_errors.h"
#include "engine/core/pdf_file_syntax.h"
#include "engine/core/smart_pdf_reader.h"

namespace kfv {

namespace {

// A read-only stream over bytes that the caller keeps alive.
class TBytesViewStream final : public TStream {
 public:
  explicit TBytesViewStream(std::string_view Bytes) : FBytes(Bytes) {}
  // Copies at most Count bytes from the current position. A non-positive count, or a position at
  // or past the end, reads 0 bytes.
  int64_t Read(void *Buffer, int64_t Count) override {
    if (Count <= 0 || FPos >= static_cast<int64_t>(FBytes.size())) return 0;
    const int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(FBytes.size()) - FPos);
    std::memcpy(Buffer, FBytes.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  // The view is read-only: writes store nothing and resizing fails.
  int64_t Write(const void *, int64_t) override { return 0; }
  // Positions count from the start, the current position or the end. A negative result returns -1
  // and leaves the position unchanged; a position past the end is accepted and then reads nothing.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    int64_t P = Offset;
    if (Origin == TSeekOrigin::soCurrent) P += FPos;
    if (Origin == TSeekOrigin::soEnd) P += static_cast<int64_t>(FBytes.size());
    if (P < 0) return -1;
    FPos = P;
    return FPos;
  }
  bool SetSize(int64_t) override { return false; }

 private:
  // Borrowed bytes: the viewed string must not change or die while the stream exists.
  std::string_view FBytes;
  int64_t FPos = 0;
};

// A minus sign is not a number character, so ReadNumberToken skips it as a leading byte.
bool IsNumChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
// The PDF white-space bytes: NUL, tab, line feed, form feed, carriage return and space.
bool IsWhiteByte(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Drops leading characters that cannot start a number (keeping at least one),
// then takes the run of number characters (never the last character).
std::string ReadNumberToken(std::string &Text) {
  size_t i = 0;
  while (i + 1 < Text.size() && !IsNumChar(Text[i])) ++i;
  size_t j = i;
  while (j + 1 < Text.size() && IsNumChar(Text[j])) ++j;
  // Example: for "12 0 obj<<", the first call returns "12" and leaves " 0 obj<<". The second skips
  // the space, returns "0" and leaves " obj<<". The delimiter at j stays in Text.
  std::string Tok = Text.substr(i, j - i);
  Text.erase(0, j);
  return Tok;
}

// Skips leading white space while keeping at least one byte, returns the word before the next
// white space, and drops the white space after that word.
std::string ReadKeyword(std::string &Text) {
  size_t i = 0;
  while (i + 1 < Text.size() && IsWhiteByte(Text[i])) ++i;
  Text.erase(0, i);
  std::string Kw;
  // "obj" written straight against a delimiter, as in "obj<<", is split off so that Text starts at
  // the object body.
  if (Text.rfind("obj(", 0) == 0 || Text.rfind("obj<<", 0) == 0 || Text.rfind("obj[", 0) == 0 ||
      Text.rfind("obj/", 0) == 0) {
    Kw = "obj";
    Text.erase(0, 3);
    return Kw;
  }
  size_t k = 0;
  while (k < Text.size() && !IsWhiteByte(Text[k])) ++k;
  // A word that runs to the end of Text has no body after it, so no keyword is returned and Text
  // keeps the word.
  if (k == Text.size()) return std::string();
  Kw = Text.substr(0, k);
  while (k < Text.size() && IsWhiteByte(Text[k])) ++k;
  Text.erase(0, k);
  return Kw;
}

// Compares object numbers only; generations are not checked. The result is false when either side
// is not a reference.
bool SameRef(TPDFObject *A, TPDFIndRef *B) {
  TPDFIndRef *R = PDFCast<TPDFIndRef>(A);
  return R && B && R->ObjNum == B->ObjNum;
}

bool ArrayHasRef(TPDFArray *A, TPDFIndRef *Ref) {
  for (int32_t i = 0; A && i < A->GetCount(); ++i)
    if (SameRef(A->GetItem(i), Ref)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- indirect objects

std::string TPDFIndObj::Source() const { return FParent->GetIndObjSource(this); }

// Decodes first, because DecodeObject marks compressed objects as already decrypted. Other objects
// decrypt on the first call made while CanDecrypt holds. An object fetched before a password
// matched is decrypted on a later call.
TPDFObject *TPDFIndObj::GetObj() {
  if (!FDecoded) DecodeObject();
  if (!FDecrypted && FParent->CanDecrypt()) {
    FDecrypted = true;
    Decrypt();
  }
  return FObj;
}

void TPDFIndObj::Decrypt() {
  // Uses the key for this object's number and generation; does nothing when decoding produced no
  // object.
  if (!FObj) return;
  const TPDFSecurityCore &S = FParent->FSecurity;
  S.DecryptItem(S.ObjectKey(FObjNum, FGenNum), FObj, TPDFSecurityPolicy{});
}

void TPDFIndObj::DecodeObject() {
  // Set before parsing. A /Length that refers back to this same object then reaches GetObj with
  // FObj still null, instead of parsing again.
  FDecoded = true;
  FObj = nullptr;
  TPDFStructure &S = *FParent->FStructure;
  if (FCompact) {
    // Parsed straight from the object stream's data, which was decrypted
    // whole; no stream can live there. Missing or empty text is a null object.
    FDecrypted = true;
    const std::optional<std::string_view> Text = FParent->CompactObjectText(this);
    // Missing or empty text yields a null object. Own stamps the parsed object with the entry's
    // number and generation.
    FObj = Text && !Text->empty() ? S.Decode(*Text) : S.NewNull();
    FObj->Own(FObjNum, FGenNum);
    return;
  }
  std::string Text = Source();
  int32_t Num = StrToIntDefA(ReadNumberToken(Text), 0);
  int32_t Gen = StrToIntDefA(ReadNumberToken(Text), 0);
  // The entry's offset holds this object's text, as the viewing road reads
  // it, when the header there names its number with another generation, or
  // names 0, which is no object's number (ISO 32000-1 7.3.10): a damaged
  // header, not another object.
  if ((Num == FObjNum || Num == 0) && FObjNum > 0 && (Num != FObjNum || Gen != FGenNum)) {
    FParent->FDiagnostics.Add(TPDFDiagnosticKind::ObjectHeaderMismatch, FObjNum, FPosition,
                              "object header " + std::to_string(Num) + " " + std::to_string(Gen) +
                                  " read as the entry's object");
    Num = FObjNum;
    Gen = FGenNum;
  }
  // Only a header that matches the entry (after the adjustment above) and is followed by "obj" is
  // parsed. Anything else gives a null object and a diagnostic.
  if (Num == FObjNum && Gen == FGenNum && ReadKeyword(Text) == "obj") {
    int32_t L = 0;
    // DecodeWithLength sets L, which the code below uses as the offset in Text where the parsed
    // object ends.
    TPDFObject *Obj = S.DecodeWithLength(Text, L);
    if (TPDFDictionary *D = PDFCast<TPDFDictionary>(Obj)) {
      // The check needs "stream" somewhere in the text and more than 12 bytes after the object.
      // With L = 100, Text must be at least 114 bytes long.
      if (Text.find("stream") != std::string::npos && static_cast<int64_t>(Text.size()) - (L + 1) > 12) {
        TPDFObject *LenObj = D->FindValueByKeyName("Length", false);
        TPDFNumeric *N = PDFCast<TPDFNumeric>(LenObj);
        // An indirect /Length is resolved through the document. If that object is missing or not a
        // number, N is null and the object stays a plain dictionary.
        if (TPDFIndRef *R = PDFCast<TPDFIndRef>(LenObj)) {
          TPDFIndObj *LO = FParent->FindObj(R->ObjNum);
          N = LO ? PDFCast<TPDFNumeric>(LO->GetObj()) : nullptr;
        }
        int64_t Start = 0, Len = 0;
        const int64_t Declared = N ? PDFRoundToInt32(N->AsDouble()) : 0;
        // When the data found differs in size from the declared length, the found length is used
        // and a StreamLengthRepaired note records it.
        if (N && LocateStreamData(Text, L, Declared, true, Start, Len)) {
          if (Len != Declared)
            FParent->FDiagnostics.Add(TPDFDiagnosticKind::StreamLengthRepaired, FObjNum, FPosition,
                                      "stream data runs to its endstream, not /Length");
          TPDFStream *St = S.NewStreamWithDict(
              std::string_view(Text).substr(static_cast<size_t>(Start), static_cast<size_t>(Len)), D);
          St->SetStream(St->Stream());
          Obj = St;
        }
      }
    }
    FObj = Obj;
  } else {
    FObj = S.NewNull();
    FParent->FDiagnostics.Add(TPDFDiagnosticKind::ObjectHeaderMismatch, FObjNum, FPosition,
                              "no matching object header at the entry's offset: null");
  }
  if (FObj) FObj->Own(Num, Gen);
}

// ---------------------------------------------------------------- document

TPDFDocument::TPDFDocument() : FStructure(std::make_unique<TPDFStructure>()) { ClearDocument(); }

// The page tree, built over dictionaries held by the structure, is released before the structure.
TPDFDocument::~TPDFDocument() {
  FPageTree.reset();
  FStructure.reset();
}

// Empties everything derived from parsing, but keeps FSource, FDiagnostics and FLoadError, so that
// LoadFromBytes can retry on the same bytes. The structure callbacks are installed again after
// Clear.
void TPDFDocument::ResetLoadState() {
  FPageTree.reset();
  XRefTable.clear();
  XRefPosList.clear();
  FObjectStreams.clear();
  FIndObjList.clear();
  FIndObjIndex.clear();
  FIndObjKey.clear();
  FStructure->Clear();
  // References the structure meets are resolved by number through FindObj. Objects the structure
  // registers get their number from NewIndObj.
  FStructure->OnIndObjLookup = [this](TPDFIndRef *Sender, int32_t N, int32_t G, TPDFObject *&Obj) {
    StructureIndObjLookup(Sender, N, G, Obj);
  };
  FStructure->OnNewIndObj = [this](void *Sender, int32_t &N, int32_t &G, TPDFObject *Obj) {
    StructureNewIndObj(Sender, N, G, Obj);
  };
  // An empty trailer. The first trailer that XRefTrailer can decode replaces it.
  FTrailer = FStructure->NewDictionary();
  FTrailerTaken = false;
  FOlderRoots.clear();
  FMaxObjNum = 0;
  FRepaired = false;
  FNoPagesDict = false;
  // A default security core, so no encryption state from an earlier load remains.
  FSecurity = TPDFSecurityCore();
  FPassword.clear();
  FIsUserPassword = FIsOwnerPassword = FUserPasswordBlank = FOwnerPasswordBlank = false;
}

// Also frees the file bytes and their capacity. It leaves a page tree over no pages dictionary
// rather than no page tree.
void TPDFDocument::ClearDocument() {
  ResetLoadState();
  FSource.clear();
  FSource.shrink_to_fit();
  FPageTree = std::make_unique<TPDFPageTree>(nullptr);
}

// Reads from position 0 as many bytes as the stream reports. A short read keeps only the bytes
// received. A null or empty stream gives an empty buffer, which fails the header check.
TBRKLoadResult TPDFDocument::LoadFromStream(TStream *InStream, const std::u16string &Password) {
  std::string Bytes;
  if (InStream) {
    InStream->SetPosition(0);
    const int64_t Size = InStream->Size();
    if (Size > 0) {
      Bytes.resize(static_cast<size_t>(Size));
      const int64_t Got = InStream->Read(Bytes.data(), Size);
      Bytes.resize(static_cast<size_t>(std::max<int64_t>(0, Got)));
    }
  }
  return LoadFromBytes(std::move(Bytes), Password);
}

TBRKLoadResult TPDFDocument::LoadFromBytes(std::string Bytes, const std::u16string &Password) {
  TBRKLoadResult R = TBRKLoadResult::lrError;
  FDiagnostics.Clear();
  FLoadError.clear();
  try {
    ClearDocument();
    FSource = std::move(Bytes);
    R = ParseSource(Password);
    // Example: a header at offset 2000 lies outside the first 1024 bytes, so the first pass fails.
    // The retry erases those 2000 bytes and parses again. A wrong-password result is never
    // retried.
    const size_t p = FSource.find("%PDF-");
    if (R == TBRKLoadResult::lrError && p != std::string::npos && p > 0) {
      // Junk before the header: drop it and start again from a clean state.
      ResetLoadState();
      FDiagnostics.Add(TPDFDiagnosticKind::HeaderOffset, 0, static_cast<int64_t>(p), "bytes before the header dropped");
      FSource.erase(0, p);
      FLoadError.clear();
      R = ParseSource(Password);
    }
  } catch (const EPDFEngineError &e) {
    R = TBRKLoadResult::lrError;
    FLoadError = std::string("The file could not be read: ") + e.what();
  } catch (...) {
    // Not the file's fault (out of memory): the caller hears of it.
    ClearDocument();
    throw;
  }
  // Every result other than lrOkay, including a wrong password, leaves an empty document. The
  // diagnostics and the error text stay for the caller.
  if (R != TBRKLoadResult::lrOkay) {
    ClearDocument();
    if (FLoadError.empty()) FLoadError = "The file could not be read";
  }
  return R;
}

bool TPDFDocument::ReadHeader() {
  // Searches only the first 1024 bytes; FVersion stays empty when no header is found.
  const std::optional<std::string> V = ReadPDFHeaderVersion(FSource.substr(0, 1024));
  FVersion = V.value_or(std::string());
  return V.has_value();
}

TBRKLoadResult TPDFDocument::ParseSource(const std::u16string &Password) {
  if (!ReadHeader()) {
    FLoadError = "The file has no PDF header (%PDF-) in its first 1024 bytes";
    return TBRKLoadResult::lrError;
  }
  LoadXRefTable();
  bool PasswordFailed = false;
  // The empty password is tried first to record whether a blank user or owner password opens the
  // file. PrintAllowed reads the blank-owner flag.
  if (GetEncrypted() != TPDFEncrypted::peDecrypted) {
    ApplyPassword(u"");
    FUserPasswordBlank = FIsUserPassword;
    FOwnerPasswordBlank = FIsOwnerPassword;
    // Strings and streams in clear need no password.
    if (ApplyPassword(Password) == 0 && !FSecurity.NothingEncrypted()) PasswordFailed = true;
  }
  if (PasswordFailed) {
    FNoPagesDict = true;
    FLoadError = FSecurity.Supported() ? "The password is neither the file's user password nor its owner password"
                                       : "The file's encryption is not supported";
    return TBRKLoadResult::lrWrongPassword;
  }
  TakeOlderRoot();
  // Taken before GetPagesDict, because GetRootDict adds an empty catalog when /Root is missing.
  // HasRoot only chooses which error message to give.
  const bool HasRoot = PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root", true)) != nullptr;
  TPDFDictionary *Pages = GetPagesDict();
  if (!Pages) {
    FNoPagesDict = true;
    FLoadError = HasRoot ? "The document catalog has no page tree (/Pages)"
                         : "No document catalog (/Root) was found in the file";
    return TBRKLoadResult::lrError;
  }
  FPageTree = std::make_unique<TPDFPageTree>(Pages, &FDiagnostics);
  return TBRKLoadResult::lrOkay;
}

void TPDFDocument::LoadXRefTable() {
  // The cross-reference data is read, and repaired, by the viewing road's
  // reader, so that what a file shows it also prints: offsets counted from
  // the header when they fit there, objects found by their headers where the
  // data is unreadable, misses them or points elsewhere.
  TPDFDiagnostics Notes;  // the reader counts its own notes
  std::vector<TSmartPDFXRefEntry> Table;
  std::vector<std::string> Trailers;
  int64_t Skip = 0;
  {
    TBytesViewStream View(FSource);
    TSmartPDFReader R(&View, &Notes);
    Table = R.ObjectTable(false);
    XRefPosList = R.TextStarts();
    for (TPDFDictionary *T : R.PreviousTrailers()) Trailers.push_back(T->OutputText());
    if (R.OffsetsFromHeader()) Skip = R.HeaderOffset();
    FRepaired = R.Rebuilt();
  }
  // The reader's notes are copied into the document's diagnostics.
  for (const TPDFDiagnostic &d : Notes.Entries()) FDiagnostics.Add(d.Kind, d.ObjNum, d.Offset, d.Message);
  // Offsets that count from the header: the bytes before it go.
  if (Skip > 0) FSource.erase(0, static_cast<size_t>(Skip));
  // The first trailer that decodes becomes FTrailer. The later ones only fill keys it lacks and
  // record their /Root.
  for (const std::string &T : Trailers) XRefTrailer(T);
  XRefTable.clear();
  XRefTable.reserve(Table.size());
  for (const TSmartPDFXRefEntry &e : Table) {
    TPDFXRefEntry x;
    x.ObjNum = e.O;
    x.InUse = true;
    // Type 'n' entries carry a generation and a byte offset. Every other type is taken as
    // compressed: N is the object stream's number, clamped into int32, and G is the index inside
    // it.
    if (e.T == 'n') {
      x.GenNum = e.G;
      x.ObjPos = e.N;
    } else {
      x.Compact = true;
      x.ObjStrNum = static_cast<int32_t>(std::clamp<int64_t>(e.N, INT32_MIN, INT32_MAX));
      x.ObjStrIndex = e.G;
    }
    XRefTable.push_back(x);
    FMaxObjNum = std::max(FMaxObjNum, e.O);
  }
  BuildIndObjList();
  // A rebuilt table, or a trailer without /Root, takes its keys from the xref streams and catalogs
  // among the objects.
  if (FRepaired || FTrailer->FindIndexByKeyName("Root") < 0) FillTrailerFromObjects();
}

void TPDFDocument::FillTrailerFromObjects() {
  // A scan of a file that keeps its trailer in an xref stream finds no
  // "trailer": take the keys from the newest xref stream, the root from a catalog.
  static const char *const Keys[] = {"Root", "Info", "Encrypt", "ID"};
  bool Missing = false;
  for (const char *K : Keys)
    if (FTrailer->FindIndexByKeyName(K) < 0) Missing = true;
  // Nothing to do when all four keys are present.
  if (!Missing) return;
  std::vector<TPDFIndObj *> ByOffset;
  for (auto &O : FIndObjList) ByOffset.push_back(O.get());
  // Sorted by descending offset, so the object latest in the file fills a key first.
  std::sort(ByOffset.begin(), ByOffset.end(),
            [](const TPDFIndObj *a, const TPDFIndObj *b) { return a->FPosition > b->FPosition; });
  const bool NeedRoot = FTrailer->FindIndexByKeyName("Root") < 0;
  TPDFIndObj *Catalog = nullptr;
  for (TPDFIndObj *O : ByOffset) {
    // Up to 4096 bytes of the object's span are searched for "/XRef" or "/Catalog" before anything
    // is parsed. Compressed objects have position and length 0, so their span is empty and they
    // are skipped.
    const std::string_view Span =
        std::string_view(FSource).substr(static_cast<size_t>(std::min<int64_t>(O->FPosition, FSource.size())),
                                         static_cast<size_t>(std::min<int64_t>(O->FLength, 4096)));
    const bool XRef = Span.find("/XRef") != std::string_view::npos;
    const bool Cat = NeedRoot && !Catalog && Span.find("/Catalog") != std::string_view::npos;
    if (!XRef && !Cat) continue;
    TPDFObject *Obj = O->GetObj();
    TPDFDictionary *D = PDFCast<TPDFDictionary>(Obj);
    if (TPDFStream *S = PDFCast<TPDFStream>(Obj)) D = S->Dictionary();
    if (!D) continue;
    // The text match is only a hint; the parsed /Type decides.
    const std::string Type = PDFEntryName(D, "Type");
    if (Type == "XRef") {
      for (const char *K : Keys)
        if (FTrailer->FindIndexByKeyName(K) < 0)
          if (TPDFObject *V = D->FindValueByKeyName(K, false)) FTrailer->Add(K, FStructure->Decode(V->OutputText()));
    } else if (Type == "Catalog" && !Catalog) {
      Catalog = O;
    }
  }
  // A catalog supplies /Root only when no xref stream did.
  if (FTrailer->FindIndexByKeyName("Root") < 0 && Catalog)
    FTrailer->Add("Root", FStructure->NewIndirectRef(Catalog->FObjNum, Catalog->FGenNum));
}

void TPDFDocument::XRefTrailer(const std::string &Trailer) {
  if (!FTrailerTaken) {
    if (TPDFDictionary *D = PDFCast<TPDFDictionary>(FStructure->Decode(Trailer))) {
      FTrailer = D;
      FTrailerTaken = true;
      // These keys describe an xref stream, not the document, so they are removed and the stream
      // dictionary can serve as the trailer.
      for (const char *K : {"Prev", "Type", "W", "Index", "Length", "Filter"}) FTrailer->DeleteEntryByKeyName(K);
    }
    return;
  }
  // Older trailers only fill keys the newest one lacks.
  TPDFStructure P;
  // Decoded in a throwaway structure; only the wanted values are copied into FStructure, by
  // reserializing them.
  TPDFDictionary *D = PDFCast<TPDFDictionary>(P.Decode(Trailer));
  if (!D) return;
  for (const char *K : {"Root", "Info", "Encrypt", "ID"})
    if (FTrailer->FindIndexByKeyName(K) < 0)
      if (TPDFObject *V = D->FindValueByKeyName(K, false)) FTrailer->Add(K, FStructure->Decode(V->OutputText()));
  // Each older /Root reference is recorded, even when the key was not needed, for TakeOlderRoot.
  if (TPDFIndRef *Root = PDFCast<TPDFIndRef>(D->FindValueByKeyName("Root", false)))
    FOlderRoots.emplace_back(Root->ObjNum, Root->GenNum);
}

void TPDFDocument::TakeOlderRoot() {
  // A newest /Root that names no object of the file gives way to the first
  // older trailer's that does, as the viewing road reads it.
  TPDFIndRef *Root = PDFCast<TPDFIndRef>(FTrailer->FindValueByKeyName("Root", false));
  // Acts only when /Root is a reference that resolves to no object.
  if (!Root || Root->Obj()) return;
  for (const auto &[Num, Gen] : FOlderRoots) {
    // Skips entries that name the same missing number, and numbers with no entry in the file.
    if (Num == Root->ObjNum || !FindObj(Num)) continue;
    FDiagnostics.Add(TPDFDiagnosticKind::OlderRootTaken, Num, -1, "the newest /Root names no object: an older one");
    FTrailer->Add("Root", FStructure->NewIndirectRef(Num, Gen));
    return;
  }
}

void TPDFDocument::BuildIndObjList() {
  // Where each object's text ends: the next section or object start. The
  // starts come sorted; the entries' offsets, mostly so, are merged in.
  std::vector<int64_t> Starts(XRefPosList);
  // Bounds holds the section starts and the entry offsets, merged and without duplicates.
  if (!std::is_sorted(Starts.begin(), Starts.end())) std::sort(Starts.begin(), Starts.end());
  std::vector<int64_t> Offsets;
  Offsets.reserve(XRefTable.size());
  for (const TPDFXRefEntry &e : XRefTable)
    if (e.InUse && !e.Compact) Offsets.push_back(e.ObjPos);
  if (!std::is_sorted(Offsets.begin(), Offsets.end())) std::sort(Offsets.begin(), Offsets.end());
  std::vector<int64_t> Bounds;
  Bounds.reserve(Starts.size() + Offsets.size());
  std::merge(Starts.begin(), Starts.end(), Offsets.begin(), Offsets.end(), std::back_inserter(Bounds));
  Bounds.erase(std::unique(Bounds.begin(), Bounds.end()), Bounds.end());
  FIndObjList.clear();
  FIndObjList.reserve(XRefTable.size());
  const int64_t Size = static_cast<int64_t>(FSource.size());
  for (const TPDFXRefEntry &e : XRefTable) {
    // Entries with a negative generation get no object.
    if (!e.InUse || e.GenNum < 0) continue;
    auto O = std::make_unique<TPDFIndObj>(this);
    O->FObjNum = e.ObjNum;
    O->FGenNum = e.GenNum;
    O->FCompact = e.Compact;
    O->FObjStrNum = e.ObjStrNum;
    O->FObjStrIndex = e.ObjStrIndex;
    if (!e.Compact) {
      O->FPosition = e.ObjPos;
      auto it = std::upper_bound(Bounds.begin(), Bounds.end(), e.ObjPos);
      // Example: with bounds {100, 250, 400} and a file of 600 bytes, the object at 250 ends at
      // 400 (length 150) and the object at 400 ends at 600. An offset of 700 gives length 0.
      const int64_t End = it == Bounds.end() ? Size : std::min(*it, Size);
      O->FLength = std::max<int64_t>(0, End - e.ObjPos);
    }
    FIndObjList.push_back(std::move(O));
  }
  SortIndObjIndex();
}

// FIndObjIndex holds the object numbers in sorted order, and FIndObjKey at the same place holds
// the position in FIndObjList. For list numbers [5, 2, 9], the index is [2, 5, 9] and the keys are
// [1, 0, 2]. The stable sort keeps list order among equal numbers.
void TPDFDocument::SortIndObjIndex() {
  const size_t n = FIndObjList.size();
  std::vector<std::pair<int32_t, int32_t>> Pairs(n);
  for (size_t i = 0; i < n; ++i) Pairs[i] = {FIndObjList[i]->FObjNum, static_cast<int32_t>(i)};
  // Numbers are unique (the first definition wins, a scan keeps the newest header).
  std::stable_sort(Pairs.begin(), Pairs.end(), [](auto &a, auto &b) { return a.first < b.first; });
  FIndObjIndex.resize(n);
  FIndObjKey.resize(n);
  for (size_t i = 0; i < n; ++i) {
    FIndObjIndex[i] = Pairs[i].first;
    FIndObjKey[i] = Pairs[i].second;
  }
}

// Binary search on the number alone; the generation argument is ignored.
TPDFIndObj *TPDFDocument::FindObj(int32_t ObjNum, int32_t) const {
  auto it = std::lower_bound(FIndObjIndex.begin(), FIndObjIndex.end(), ObjNum);
  if (it == FIndObjIndex.end() || *it != ObjNum) return nullptr;
  return FIndObjList[static_cast<size_t>(FIndObjKey[static_cast<size_t>(it - FIndObjIndex.begin())])].get();
}

// The generation is ignored, as in FindObj.
void TPDFDocument::StructureIndObjLookup(TPDFIndRef *, int32_t ObjNum, int32_t, TPDFObject *&Obj) {
  TPDFIndObj *O = FindObj(ObjNum);
  Obj = O ? O->GetObj() : nullptr;
}

// Objects the structure registers always get generation 0.
void TPDFDocument::StructureNewIndObj(void *, int32_t &ObjNum, int32_t &GenNum, TPDFObject *Obj) {
  ObjNum = NewIndObj(Obj);
  GenNum = 0;
}

int32_t TPDFDocument::NewIndObj(TPDFObject *Obj) {
  if (!PDFCast<TPDFNumeric>(FTrailer->FindValueByKeyName("Size", false)))
    FTrailer->Add("Size", FStructure->NewNumeric(1));
  // The new number is one past the highest in use. With the index [1, 2, 3, 7], the new object
  // gets 8 and /Size becomes 9.
  int32_t n = FIndObjIndex.empty() ? 0 : FIndObjIndex.back();
  // At the limit, the lowest gap is used instead. With the index [1, 2, 5], n stops at 2 and the
  // new number is 3. Number 0 is never taken.
  if (n >= INT32_MAX - 2) {
    // Numbers run up to the limit: take the first unused one instead.
    n = 0;
    for (int32_t v : FIndObjIndex) {
      if (v > n + 1) break;
      if (v > 0) n = v;
    }
  }
  auto O = std::make_unique<TPDFIndObj>(this);
  O->FObjNum = n + 1;
  O->FGenNum = 0;
  O->FObj = Obj;
  O->FDecoded = true;
  O->FDecrypted = true;
  if (Obj) Obj->Own(n + 1, 0);
  // Appending keeps the index sorted, except when a gap was filled; then the index is rebuilt.
  const bool InOrder = FIndObjIndex.empty() || FIndObjIndex.back() < n + 1;
  FIndObjList.push_back(std::move(O));
  if (InOrder) {
    FIndObjIndex.push_back(n + 1);
    FIndObjKey.push_back(static_cast<int32_t>(FIndObjList.size() - 1));
  } else {
    SortIndObjIndex();
  }
  // FMaxObjNum and /Size both become one past the new number.
  FMaxObjNum = n + 2;
  FTrailer->Add("Size", FStructure->NewNumeric(n + 2));
  return n + 1;
}

TPDFIndRef *TPDFDocument::NewObjRef(TPDFObject *AObj) {
  const int32_t Num = NewIndObj(AObj);
  return FStructure->NewIndirectRef(Num, 0);
}

std::string TPDFDocument::GetIndObjSource(const TPDFIndObj *Obj) const {
  if (!Obj->FCompact) {
    // An offset of 0, or one beyond the file, gives empty text, which DecodeObject turns into a
    // null object.
    if (Obj->FPosition <= 0 || Obj->FPosition >= static_cast<int64_t>(FSource.size())) return std::string();
    return FSource.substr(static_cast<size_t>(Obj->FPosition), static_cast<size_t>(Obj->FLength));
  }
  // A compressed object as text of its own: its header, then its text in the
  // object stream or "null" when the stream does not hold it.
  const std::string Head = std::to_string(Obj->FObjNum) + " " + std::to_string(Obj->FGenNum) + " obj\r";
  // const_cast, because reading the text may parse the object stream and cache its index.
  const std::optional<std::string_view> Text = const_cast<TPDFDocument *>(this)->CompactObjectText(Obj);
  return Text ? Head + std::string(*Text) : Head + "null\rendobj";
}

std::optional<std::string_view> TPDFDocument::CompactObjectText(const TPDFIndObj *Obj) {
  // An object that names itself as its object stream gives nullopt; otherwise its own GetObj would
  // call back into this lookup.
  if (Obj->FObjStrNum == Obj->FObjNum) return std::nullopt;
  TPDFIndObj *SO = FindObj(Obj->FObjStrNum);
  // The object stream is fetched through GetObj, so it is decoded and decrypted like any other
  // object.
  TPDFStream *St = SO ? PDFCast<TPDFStream>(SO->GetObj()) : nullptr;
  const TPDFObjectStreamIndex *Index = St ? PrepareObjectStream(St) : nullptr;
  // The index is null when the stream object is missing or is not a stream.
  return PDFCompactObjectText(Index, Obj->FObjStrNum, Obj->FObjNum, Obj->FObjStrIndex, FDiagnostics);
}

const TPDFObjectStreamIndex *TPDFDocument::PrepareObjectStream(TPDFStream *Stream) {
  // Each object stream's index is built once from its decoded data and cached by stream pointer.
  auto it = FObjectStreams.find(Stream);
  if (it != FObjectStreams.end()) return it->second.get();
  auto Index = std::make_unique<TPDFObjectStreamIndex>(Stream->Dictionary(), Stream->GetDecodedStream(),
                                                       TPDFObjectStreamRules{false, true});
  return FObjectStreams.emplace(Stream, std::move(Index)).first->second.get();
}

TPDFDictionary *TPDFDocument::GetRootDict() {
  // When /Root does not resolve to a dictionary, an empty catalog is created and registered. The
  // result is never null, but the call may change the trailer and /Size.
  TPDFDictionary *Root = PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root", true));
  if (!Root) {
    Root = FStructure->NewDictionary();
    FTrailer->Add("Root", NewObjRef(Root));
  }
  return Root;
}

TPDFDictionary *TPDFDocument::GetPagesDict() {
  return PDFCast<TPDFDictionary>(GetRootDict()->FindValueByKeyName("Pages", true));
}

void TPDFDocument::CreateBlank() {
  ClearDocument();
  FVersion = "1.4";
  TPDFStructure &S = *FStructure;
  TPDFDictionary *Pages = S.NewDictionary();
  // The page tree node is registered first, so that the page can name its number as /Parent.
  TPDFIndRef *PagesRef = NewObjRef(Pages);
  TPDFDictionary *Page = S.NewDictionary();
  Page->Add("Type", S.NewCommonName("Page"));
  Page->Add("Parent", S.NewIndirectRef(PagesRef->ObjNum, 0));
  // A US Letter page: 612 by 792 points.
  Page->Add("MediaBox", S.NewIntArray({0, 0, 612, 792}));
  Page->Add("CropBox", S.NewIntArray({0, 0, 612, 792}));
  TPDFDictionary *Res = S.NewDictionary();
  TPDFArray *ProcSet = S.NewArray();
  for (const char *N : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) ProcSet->Add(S.NewCommonName(N));
  Res->Add("ProcSet", ProcSet);
  Page->Add("Resources", Res);
  TPDFIndRef *PageRef = NewObjRef(Page);
  Pages->Add("Type", S.NewCommonName("Pages"));
  Pages->Add("Count", S.NewNumeric(1));
  TPDFArray *Kids = S.NewArray();
  Kids->Add(PageRef);
  Pages->Add("Kids", Kids);
  TPDFDictionary *Catalog = S.NewDictionary();
  Catalog->Add("Type", S.NewName("Catalog"));
  Catalog->Add("Pages", S.NewIndirectRef(PagesRef->ObjNum, 0));
  FTrailer->Add("Root", NewObjRef(Catalog));
  FTrailer->Add("Info", NewObjRef(S.NewDictionary()));
  // Gives the new trailer an /ID, since it has none.
  GetID();
  FPageTree = std::make_unique<TPDFPageTree>(Pages, &FDiagnostics);
}

// ---------------------------------------------------------------- security

void TPDFDocument::ReadEncryptDict() {
  TPDFObject *E = FTrailer->FindValueByKeyName("Encrypt", false);
  int32_t Num = 0;
  // The number of the encryption dictionary's object is passed on to the security core.
  if (TPDFIndRef *R = PDFCast<TPDFIndRef>(E)) {
    Num = R->ObjNum;
    E = R->Obj();
  }
  // An /Encrypt that is no dictionary (a number, a name, null, or a reference
  // to one of those) encrypts nothing: the file is read in clear, as the
  // viewing road reads it.
  TPDFDictionary *Dict = PDFCast<TPDFDictionary>(E);
  FSecurity.Encryption().DictionaryPresent = Dict != nullptr;
  FSecurity.ReadEncryptDict(Dict, Num);
  // The password checks use the file's own first ID string, empty without one.
  TPDFArray *ID = PDFEntryArray(FTrailer, "ID");
  // Only the first element of /ID is used, and it must be a string.
  const TPDFString *First = ID ? PDFCast<TPDFString>(ID->GetItem(0)) : nullptr;
  FSecurity.SetFileID(First ? First->AsString() : std::string());
}

TPDFEncrypted TPDFDocument::GetEncrypted() {
  // /Encrypt is read only while the core reports it not yet extracted.
  if (!FSecurity.Encryption().Extracted) ReadEncryptDict();
  return FSecurity.GetEncrypted();
}

bool TPDFDocument::CanDecrypt() {
  // Needs an encrypted file and a matched user or owner password.
  return FSecurity.Encryption().Extracted && FSecurity.GetEncrypted() == TPDFEncrypted::peEncrypted &&
         (FIsUserPassword || FIsOwnerPassword);
}

// Both flags are cleared, then taken from the core. The password is kept only when the result is
// non-zero, that is, when it matched.
int TPDFDocument::ApplyPassword(const std::u16string &Password) {
  GetEncrypted();
  FIsUserPassword = FIsOwnerPassword = false;
  const int R = FSecurity.ApplyPassword(Password);
  FIsUserPassword = FSecurity.IsUserPassword();
  FIsOwnerPassword = FSecurity.IsOwnerPassword();
  if (R != 0)
    FPassword = Password;
  else
    FPassword.clear();
  return R;
}

bool TPDFDocument::PrintAllowed() {
  // Files that are not encrypted always print.
  if (GetEncrypted() != TPDFEncrypted::peEncrypted) return true;
  // An empty owner password makes whoever opens the file its owner.
  if (FIsOwnerPassword || FOwnerPasswordBlank) return true;
  return FSecurity.Permissions().CanPrint;
}

TPDFArray *TPDFDocument::GetID() {
  // An /ID that is not an array is removed and replaced.
  if (TPDFArray *ID = PDFEntryArray(FTrailer, "ID")) return ID;
  FTrailer->DeleteEntryByKeyName("ID");
  // The digest input is the day count and the seconds within that day. Time 86401 gives "1.1".
  const std::string Now = std::to_string(static_cast<long long>(std::time(nullptr) / 86400)) + "." +
                          std::to_string(static_cast<long long>(std::time(nullptr) % 86400));
  const TMD5Digest D = MD5Digest(Now);
  TPDFArray *ID = FStructure->NewArray();
  ID->Add(FStructure->NewString(MD5DigestToBytes(D), TPDFStringMode::smHex));
  FTrailer->Add("ID", ID);
  return ID;
}

// ---------------------------------------------------------------- optional content

TPDFDictionary *TPDFDocument::OCProperties() {
  // Unlike GetRootDict, a missing catalog is not created here.
  TPDFDictionary *Root = PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root", true));
  return Root ? PDFCast<TPDFDictionary>(Root->FindValueByKeyName("OCProperties", true)) : nullptr;
}

int32_t TPDFDocument::OCGCount() {
  TPDFDictionary *P = OCProperties();
  TPDFArray *A = P ? PDFCast<TPDFArray>(P->FindValueByKeyName("OCGs", true)) : nullptr;
  return A ? A->GetCount() : 0;
}

TPDFIndRef *TPDFDocument::OCGRef(int32_t Index) {
  TPDFDictionary *P = OCProperties();
  TPDFArray *A = P ? PDFCast<TPDFArray>(P->FindValueByKeyName("OCGs", true)) : nullptr;
  // Index is 1-based: 1 reads item 0. An item that is not a reference gives null.
  return A ? PDFCast<TPDFIndRef>(A->GetItem(Index - 1)) : nullptr;
}

static bool OCGDefaultShow(TPDFDictionary *OCProperties, TPDFIndRef *Ref, bool Printing,
                           const TPDFFindObjectEvent &Find) {
  // An item that is not a reference never shows.
  if (!Ref) return false;
  TPDFDictionary *D = PDFEntryDictionary(OCProperties, "D", Find);
  // The default configuration (ISO 32000-1 8.11.4.3): /BaseState (ON unless
  // said), then /ON and /OFF.
  bool Show = true;
  if (D) {
    if (PDFEntryName(D, "BaseState", {}, Find) == "OFF") Show = false;
    if (ArrayHasRef(PDFEntryArray(D, "ON", Find), Ref)) Show = true;
    // /OFF is applied after /ON, so a group listed in both is hidden.
    if (ArrayHasRef(PDFEntryArray(D, "OFF", Find), Ref)) Show = false;
  }
  // Viewing ignores the group's usage dictionary.
  if (!Printing) return Show;
  // The group's own print usage, where present, decides for printing.
  TPDFDictionary *Group = PDFCast<TPDFDictionary>(PDFResolve(Ref, Find));
  TPDFDictionary *Print = PDFEntryDictionary(PDFEntryDictionary(Group, "Usage", Find), "Print", Find);
  const std::string State = PDFEntryName(Print, "PrintState", {}, Find);
  // Any /PrintState other than ON or OFF keeps the configuration's state.
  if (State == "ON") Show = true;
  if (State == "OFF") Show = false;
  return Show;
}

TBRKOCGStateList OCGDefaultStates(TPDFDictionary *OCProperties, bool Printing, const TPDFFindObjectEvent &Find) {
  TBRKOCGStateList List;
  TPDFArray *A = PDFEntryArray(OCProperties, "OCGs", Find);
  // One state per /OCGs item, in order. Items that are not references get a null reference and
  // Show false.
  for (int32_t i = 0; A && i < A->GetCount(); ++i) {
    TBRKOCGState S;
    S.OCGIndRef = PDFCast<TPDFIndRef>(A->GetItem(i));
    S.Show = OCGDefaultShow(OCProperties, S.OCGIndRef, Printing, Find);
    List.push_back(S);
  }
  return List;
}

bool TPDFDocument::GetOCGPrintable(TPDFIndRef *Ref) { return OCGDefaultShow(OCProperties(), Ref, true, {}); }

TBRKOCGStateList TPDFDocument::GetPrintOCGList() { return OCGDefaultStates(OCProperties(), true, {}); }

}  // namespace kfv
