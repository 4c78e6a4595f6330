// The direct-access reader's view of a file's structure: header,
// cross-reference entries, trailers, object sources, object streams and the
// objects parsed so far.
//
// Memory stays bounded while a file is read object after object: each object
// is parsed once and that one copy serves every caller until the file is
// closed; a stream's data stays in the file (its offset and length are
// recorded when it is parsed) and is read when it is needed. Only the data of
// the last FObjectCacheSize streams loaded (and no more than
// kStreamDataBudget bytes of it) stays in memory; older data is read again
// when it is needed once more.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/block_cache_stream.h"
#include "engine/core/number_lists.h"
#include "engine/core/object_stream.h"
#include "engine/core/pdf_diagnostics.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/pdf_text_span.h"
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

// The stored bytes of object stream ObjNum made plain (decrypted); the stream
// object itself stays in its stored form.
using TObjStreamDecryptEvent = std::function<std::string(int32_t ObjNum, const TPDFStream *Stream)>;

class TSmartPDFReader final : private TPDFStreamSource {
 public:
  // Diagnostics: where repairs are recorded; the reader's own sink when nullptr.
  explicit TSmartPDFReader(TStream *InputStream, TPDFDiagnostics *Diagnostics = nullptr);
  ~TSmartPDFReader() override;
  TSmartPDFReader(const TSmartPDFReader &) = delete;
  TSmartPDFReader &operator=(const TSmartPDFReader &) = delete;

  TSmartPDFErrorCode ErrorCode() const { return FErrorCode; }
  const std::string &Version() const { return FVersion; }
  TPDFStructure &ReaderStructure() { return FStructure; }
  TPDFDictionary *TrailerDict() const { return FTrailerDict; }
  const std::vector<TPDFDictionary *> &PreviousTrailers() const { return FPreviousTrailers; }
  bool IsEncrypted() const { return FIsEncrypted; }
  TPDFDiagnostics &Diagnostics() { return *FDiagnostics; }
  // Bytes before "%PDF-" that every offset of the file skips (0 for most files).
  int64_t HeaderOffset() const { return FHeaderOffset; }

  // With a structure: a fresh parse into it, stream data read at once; without:
  // the one copy this reader keeps of the object.
  TPDFObject *GetObject(int32_t ObjectNumber, TPDFStructure *Structure = nullptr);
  // The reader's copy of an object, parsed on the first request and then the
  // same object until the file is closed; nullptr when the file has none.
  TPDFObject *GetCachedObject(int32_t ObjectNumber);
  // That copy when the object was already parsed, else nullptr (nothing is read).
  TPDFObject *ParsedObject(int32_t ObjectNumber) const;
  // A fresh parse into Structure (the reader's own when nullptr).
  TPDFObject *GetRawObject(int32_t ObjectNumber, TPDFStructure *Structure);
  // The object's text after "obj", or its text inside its object stream.
  std::string GetObjectSource(int32_t ObjectNumber);
  // Finds stream data in an object's text: SStart 1-based, SLen bytes.
  bool IsStream(const std::string &Content, int64_t &SStart, int64_t &SLen);
  bool IsCompact(int32_t ObjNum) const;
  const TSmartPDFXRefEntry *Entry(int32_t ObjNum) const;
  TPDFDictionary *FindDict(std::string_view Name);
  TPDFIndRef *FindDictRef(std::string_view Name);

  // The whole-file road reads a file's structure through this reader, so
  // that both roads make the same repairs (the offsets counted from the
  // header, the scan for object headers). ObjectTable gives every object the
  // reader can find, in number order, with the entry it reads the object by:
  // the cross-reference entries in use (with FreeHides, a newer free entry
  // hides an older definition, as viewing reads them; without, the first
  // definition in use counts), an entry whose offset holds no header of its
  // object replaced by the header the scan found, and the objects only the
  // scan finds where the cross-reference data is damaged or misses numbers
  // below /Size.
  std::vector<TSmartPDFXRefEntry> ObjectTable(bool FreeHides);
  // Where object texts and cross-reference sections begin, ascending; an
  // object's text runs to the next one.
  std::vector<int64_t> TextStarts() const;
  // The offsets count from "%PDF-", not from the file's first byte.
  bool OffsetsFromHeader() const { return FFromHeader != nullptr; }
  // The cross-reference data was rebuilt by scanning.
  bool Rebuilt() const { return FRebuilt; }

  // Keeps a direct object (a page held in /Kids) as one of its own: Text is
  // parsed here and answers to the number returned, counted down from the
  // largest 32-bit number, far above the numbers files use (ISO 32000-1 C.2
  // bounds them to 8,388,607).
  int32_t AddDirectObject(std::string_view Text);

  TObjStreamDecryptEvent OnObjStreamDecrypt;

  // Streams whose data stays loaded, and the bytes that data may take.
  static constexpr int32_t FObjectCacheSize = 100;
  static constexpr size_t kStreamDataBudget = size_t{64} << 20;

  // Counters for tests: object parses, stream data read from the file, and
  // streams whose data is in memory now.
  int64_t ParseCountForTesting() const { return FParseCount; }
  int64_t StreamLoadCountForTesting() const { return FStreamLoadCount; }
  size_t LoadedStreamCountForTesting() const { return FLoaded.size(); }

 private:
  struct TLoaded {
    std::list<const TPDFStream *>::iterator Pos;
    size_t Bytes = 0;
  };

  void ReadStructure();
  bool ReadHeader();
  bool ReadXRefData();
  void ResetXRefData();
  bool OffsetsLineUp();
  void RebuildByScan();
  // The newest header of an object in the file, from one scan made when first asked.
  const TSmartPDFXRefEntry *ScannedEntry(int32_t ObjectNumber);
  bool HeaderNamesAnother(int64_t Pos, int32_t ObjectNumber) const;
  void XRefItem(int32_t O, int64_t N, int32_t G, char T);
  void XRefTrailer(const std::string &Trailer);
  TPDFObject *Resolve(TPDFObject *Obj);
  std::string ReadAt(int64_t Pos, int64_t Count) const;
  TPDFObject *ParseFileObject(const TSmartPDFXRefEntry &E, int32_t ObjectNumber, TPDFStructure *Structure);
  // Value with a reference (a chain of them too) resolved, as a copy in
  // Structure; nullptr when it resolves to no name, array or dictionary.
  TPDFObject *DirectCopy(TPDFObject *Value, TPDFStructure *Structure);
  void MakeFilterEntriesDirect(TPDFDictionary *D, TPDFStructure *Structure);
  TPDFObject *ParseCompactObject(const TSmartPDFXRefEntry &E, int32_t ObjectNumber, TPDFStructure *Structure);
  const TPDFObjectStreamIndex *ObjectStream(int32_t StreamObjectNum);
  // Where the data of a stream lies in Content after its dictionary D (which
  // ends at DictEnd): 0-based Start, Len bytes.
  bool FindStreamData(const TPDFTextSpan &Content, int64_t DictEnd, TPDFDictionary *D, int32_t ObjNum, int64_t &Start,
                      int64_t &Len);

  // TPDFStreamSource: stream data read on demand, and which of it stays.
  std::string LoadStreamData(const TPDFStream &Stream) override;
  void StreamDataLoaded(const TPDFStream &Stream, size_t Bytes) override;
  void StreamDataDropped(const TPDFStream &Stream) noexcept override;
  void TrimLoaded(const TPDFStream *Keep);

  TPDFDiagnostics FOwnDiagnostics;
  TPDFDiagnostics *FDiagnostics;
  std::string FVersion;
  std::unique_ptr<TStream> FCache;       // the file read through a few cached blocks
  std::unique_ptr<TStream> FFromHeader;  // the file from its header on, when offsets count from there
  TStream *FStream;                      // what every offset counts in
  int64_t FStreamSize = 0;
  int64_t FHeaderOffset = 0;
  // Loaded stream data, oldest first; declared before the structure, whose
  // streams report to it while they are freed.
  std::list<const TPDFStream *> FLoadOrder;
  std::unordered_map<const TPDFStream *, TLoaded> FLoaded;
  size_t FLoadedBytes = 0;
  TPDFStructure FStructure;
  TPDFDictionary *FTrailerDict = nullptr;
  TSmartPDFErrorCode FErrorCode = TSmartPDFErrorCode::ecNone;
  std::unordered_map<int32_t, std::unique_ptr<TPDFObjectStreamIndex>> FObjectStreams;
  bool FIsEncrypted = false;
  std::unordered_map<int32_t, TSmartPDFXRefEntry> XRefEntries;
  TBRKSortedInt64List ObjectPosList;
  std::vector<TPDFDictionary *> FPreviousTrailers;
  std::unordered_map<int32_t, TPDFObject *> FObjects;  // every object parsed for the cache
  std::unordered_set<int32_t> FParsing;                // objects being parsed (reference cycles)
  std::vector<TSmartPDFXRefEntry> FDelivered;          // every entry, in delivery order
  int32_t FSection = 0;
  int32_t FHybridTable = -1;
  int64_t FParseCount = 0;
  bool FScanned = false;
  int32_t FTrailerSize = 0;
  bool FDamaged = false;  // the cross-reference data was rebuilt or partly unreadable
  std::unordered_map<int32_t, TSmartPDFXRefEntry> FScanEntries;
  std::string FScanTrailer;
  int64_t FStreamLoadCount = 0;
  int32_t FNextDirectNumber = INT32_MAX;
  // The first definition in use of each number (newest section first).
  std::unordered_map<int32_t, TSmartPDFXRefEntry> FInUse;
  std::vector<int64_t> FSectionStarts;
  bool FRebuilt = false;
};

}  // namespace kfv
