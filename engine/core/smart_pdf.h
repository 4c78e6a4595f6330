// Direct-access reader: opens a PDF file for viewing without loading it,
// reads the cross-reference data once and parses single objects on demand,
// keeping the last 100 in a cache. Every object handed out stays valid until
// the file is closed.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/number_lists.h"
#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/security_handler.h"
#include "engine/core/streams.h"

namespace kfv {

// One cross-reference entry as the direct-access reader keeps it.
struct TSmartPDFXRefEntry {
  int32_t O = 0;  // 0 while undefined
  int64_t N = 0;  // offset for 'n', object stream number for 'c'
  int32_t G = 0;  // generation for 'n', index for 'c'
  char T = 0;
  int32_t Section = 0;    // which section delivered it
  int32_t HybridOf = -1;  // the table section whose /XRefStm delivered it
};

enum class TSmartPDFErrorCode { ecNone = 0, ecBadHeader = 1, ecBadTrailer = 2 };
enum class TSmartPDFEncrypted { spDecrypted, spEncrypted, spUnknownEncryption };

using TObjStreamDecryptEvent = std::function<void(int32_t ObjNum, TPDFStream *Stream)>;

class TSmartPDFReader {
 public:
  explicit TSmartPDFReader(TStream *InputStream);
  ~TSmartPDFReader();

  TSmartPDFErrorCode ErrorCode() const { return FErrorCode; }
  const std::string &Version() const { return FVersion; }
  TPDFStructure &ReaderStructure() { return FStructure; }
  TPDFDictionary *TrailerDict() const { return FTrailerDict; }
  const std::vector<TPDFDictionary *> &PreviousTrailers() const { return FPreviousTrailers; }
  bool IsEncrypted() const { return FIsEncrypted; }

  // With a structure: a fresh parse into it; without: the cached object.
  TPDFObject *GetObject(int32_t ObjectNumber, TPDFStructure *Structure = nullptr);
  TPDFObject *GetCachedObject(int32_t ObjectNumber);
  TPDFObject *GetRawObject(int32_t ObjectNumber, TPDFStructure *Structure);
  std::string GetObjectSource(int32_t ObjectNumber);
  std::string GetObjectSourceFromStream(int32_t StreamObjectNum, int32_t ObjNum, int32_t Index);
  // Finds stream data in an object's text: SStart 1-based, SLen bytes.
  bool IsStream(const std::string &Content, int64_t &SStart, int64_t &SLen);
  bool IsCompact(int32_t ObjNum) const;
  const TSmartPDFXRefEntry *Entry(int32_t ObjNum) const;
  TPDFDictionary *FindDict(std::string_view Name);
  TPDFIndRef *FindDictRef(std::string_view Name);

  TObjStreamDecryptEvent OnObjStreamDecrypt;

  static constexpr int32_t FObjectCacheSize = 100;
  // Parses counted since the reader was made (tests watch the cache with it).
  int64_t ParseCount() const { return FParseCount; }

 private:
  void ReadStructure();
  bool ReadHeader();
  bool ReadXRefData();
  void XRefItem(int32_t O, int64_t N, int32_t G, char T);
  void XRefTrailer(const std::string &Trailer);
  TPDFObject *Resolve(TPDFObject *Obj);

  std::string FVersion;
  TStream *FStream;
  int64_t FStreamSize = 0;
  TPDFStructure FStructure;
  TPDFDictionary *FTrailerDict = nullptr;
  TSmartPDFErrorCode FErrorCode = TSmartPDFErrorCode::ecNone;
  std::unordered_map<int32_t, TPDFStream *> FObjectStreams;
  std::unordered_map<int32_t, std::vector<int64_t>> FObjectStreamIndex;
  bool FIsEncrypted = false;
  std::unordered_map<int32_t, TSmartPDFXRefEntry> XRefEntries;
  TBRKSortedInt64List ObjectPosList;
  std::vector<TPDFDictionary *> FPreviousTrailers;
  std::deque<std::pair<int32_t, TPDFObject *>> FObjectCache;
  std::unordered_set<int32_t> FParsing;  // objects being parsed (reference cycles)
  std::vector<TSmartPDFXRefEntry> FDelivered;  // every entry, in delivery order
  int32_t FSection = 0;
  int32_t FHybridTable = -1;
  int64_t FParseCount = 0;
};

// The direct-access security handler: the shared core with this road's rules,
// plus the bookkeeping that returns a decrypted stream to its stored bytes.
class TSmartPDFCrypt {
 public:
  TSmartPDFCrypt(const TPDFSecurityCore &Core, TSmartPDFEncrypted Encrypted);
  bool IsUserPassword(const std::u16string &Password);
  bool IsOwnerPassword(const std::u16string &Password);
  void SetPassword(const std::u16string &Password);
  std::string ObjectKey(int32_t ObjNum, int32_t GenNum) const { return FCore.ObjectKey(ObjNum, GenNum); }
  // Decrypts in place; a stream decrypted already is left as it is.
  void DecryptItem(const std::string &Key, TPDFObject *Obj);
  // Returns a stream to its stored bytes; other objects are encrypted again.
  void EncryptItem(const std::string &Key, TPDFObject *Obj);
  std::string DecryptBytes(const std::string &Key, const std::string &Data) const {
    return FCore.DecryptBytes(Key, Data);
  }
  const TPDFSecurityCore &Core() const { return FCore; }
  const std::string &Password() const { return FPassword; }
  TSmartPDFEncrypted Encrypted() const { return FEncrypted; }

 private:
  struct TSaved {
    std::string Data;
    std::vector<std::pair<TPDFString *, std::string>> Strings;
    int Depth = 0;
  };
  void SaveStrings(TPDFObject *Obj, TSaved &Saved, int Depth);
  TPDFSecurityCore FCore;
  TSmartPDFEncrypted FEncrypted;
  std::string FPassword;
  TPDFSecurityPolicy FPolicy;
  std::unordered_map<TPDFStream *, TSaved> FSaved;
};

class TSmartPDFInfo {
 public:
  TSmartPDFInfo(TSmartPDFReader *Reader, const std::u16string &InitialPassword, bool NoBasic);
  bool CheckPassword(const std::u16string &Password);
  void SetPassword(const std::u16string &Value);
  TSmartPDFEncrypted Encrypted() const { return FEncrypted; }
  TSmartPDFCrypt *Crypt() const { return FCrypt.get(); }
  const std::string &Version() const { return FVersion; }
  TPDFDictionary *EncryptDict() const { return FEncryptDict; }

 private:
  void ReadEncryptDict();
  std::string GetFileID() const;
  void ReaderObjStreamDecrypt(int32_t ObjNum, TPDFStream *Stream);

  TSmartPDFReader *FReader;
  std::string FVersion;
  TSmartPDFEncrypted FEncrypted = TSmartPDFEncrypted::spDecrypted;
  TPDFSecurityCore FCore;
  TPDFDictionary *FEncryptDict = nullptr;
  std::u16string FPassword;
  std::unique_ptr<TSmartPDFCrypt> FCrypt;
  TPDFDictionary *FRootDict = nullptr, *FInfoDict = nullptr, *FPagesDict = nullptr;
};

class TSmartPDFDocument {
 public:
  explicit TSmartPDFDocument(TSmartPDFReader *Reader);
  int32_t PageCount();
  TPDFIndRef *FindPage(int32_t Page);
  TPDFIndRef *GetNextPageRef(int32_t Page, TPDFIndRef *PrevRef);
  bool IsPage(TPDFIndRef *Ref);
  std::u16string GetInformation(std::string_view Key);
  TPDFObject *GetObject(int32_t ObjectNumber, TPDFStructure *Structure = nullptr) {
    return FReader->GetObject(ObjectNumber, Structure);
  }
  // The object callbacks of this document.
  TPDFObject *FindObject(TPDFIndRef *Ref);
  void DecryptStream(TPDFStream *Source, TPDFIndRef *Ref);
  void EncryptStream(TPDFStream *Source, TPDFIndRef *Ref);

  TPDFDictionary *RootDict() const { return FRootDict; }
  TPDFDictionary *InfoDict() const { return FInfoDict; }
  TPDFDictionary *PagesDict() const { return FPagesDict; }
  TSmartPDFReader *Reader() const { return FReader; }

  TSmartPDFInfo *FSmartInfo = nullptr;
  int32_t LastPage = 0;
  TPDFIndRef *LastPageRef = nullptr;
  // Nodes parsed by FindPageByCount (tests watch the sibling path with it).
  int64_t DescentCount = 0;

 private:
  void ReadRoot();
  TPDFIndRef *FindPageByCount(int32_t Page);
  bool NeedsCrypt(TPDFIndRef *Ref) const;

  TPDFDictionary *FRootDict = nullptr;
  TPDFIndRef *FRootRef = nullptr;
  TPDFDictionary *FInfoDict = nullptr;
  TPDFIndRef *FInfoRef = nullptr;
  TPDFIndRef *FPagesRef = nullptr;
  TPDFDictionary *FPagesDict = nullptr;
  TSmartPDFReader *FReader;
  TPDFStructure FLocalStructure;
};

class TSmartPDFLink {
 public:
  // Never raises; the outcome is in Okay and OpenProblem.
  TSmartPDFLink(const std::u16string &InputFile, const std::u16string &Password, bool ReadOnly);
  ~TSmartPDFLink();
  TSmartPDFLink(const TSmartPDFLink &) = delete;
  TSmartPDFLink &operator=(const TSmartPDFLink &) = delete;

  bool Okay() const { return FOkay; }
  TSmartPDFInfo *Info() const { return FInfo.get(); }
  TSmartPDFDocument *Doc() const { return FDoc.get(); }
  TSmartPDFReader *Reader() const { return FReader.get(); }
  TStream *Stream() const { return FInputStream.get(); }
  bool ReadOnlyAccess() const { return FReadOnlyAccess; }
  const std::string &OpenProblem() const { return FOpenProblem; }

 private:
  void Open(const std::u16string &Password, bool ReadOnly, const std::u16string &InputFile);
  // Destroyed in the order doc, info, reader, stream.
  std::unique_ptr<TStream> FInputStream;
  std::unique_ptr<TSmartPDFReader> FReader;
  std::unique_ptr<TSmartPDFInfo> FInfo;
  std::unique_ptr<TSmartPDFDocument> FDoc;
  bool FOkay = false;
  bool FReadOnlyAccess = false;
  bool FPasswordChecked = false;
  std::string FOpenProblem;
};

// Reads the PDF version after "%PDF-" or "%!PS-Adobe-...PDF-" within the
// first 1024 bytes; empty when there is none.
std::string ReadPDFHeaderVersion(const std::string &First1024);
// Finds stream data after a dictionary in an object's text (0-based start).
// Length is the declared /Length; Lenient picks the whole-file road's repair.
bool LocateStreamData(const std::string &Content, int64_t DictEnd, int64_t Length, bool Lenient, int64_t &Start,
                      int64_t &Len);

}  // namespace kfv
