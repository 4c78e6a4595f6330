// The direct-access reader's view of a file's structure: header,
// cross-reference entries, trailers, object sources, object streams and the
// object cache.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/number_lists.h"
#include "engine/core/pdf_diagnostics.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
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

using TObjStreamDecryptEvent = std::function<void(int32_t ObjNum, TPDFStream *Stream)>;

class TSmartPDFReader {
 public:
  // Diagnostics: where repairs are recorded; the reader's own sink when nullptr.
  explicit TSmartPDFReader(TStream *InputStream, TPDFDiagnostics *Diagnostics = nullptr);
  ~TSmartPDFReader();
  TSmartPDFReader(const TSmartPDFReader &) = delete;
  TSmartPDFReader &operator=(const TSmartPDFReader &) = delete;

  TSmartPDFErrorCode ErrorCode() const { return FErrorCode; }
  const std::string &Version() const { return FVersion; }
  TPDFStructure &ReaderStructure() { return FStructure; }
  TPDFDictionary *TrailerDict() const { return FTrailerDict; }
  const std::vector<TPDFDictionary *> &PreviousTrailers() const { return FPreviousTrailers; }
  bool IsEncrypted() const { return FIsEncrypted; }
  TPDFDiagnostics &Diagnostics() { return *FDiagnostics; }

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

  TPDFDiagnostics FOwnDiagnostics;
  TPDFDiagnostics *FDiagnostics;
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

}  // namespace kfv
