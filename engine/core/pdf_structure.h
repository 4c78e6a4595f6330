#pragma once
// Owner, factory and parser of PDF objects. Every object made here or by the
// parser is registered in the structure's table and dies with the structure
// (or earlier, through RemoveObject, when no container holds it).
//
// A structure and its objects belong to one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kfv {

class TPDFObject;
class TPDFNull;
class TPDFBoolean;
class TPDFNumeric;
class TPDFString;
class TPDFName;
class TPDFArray;
class TPDFDictionary;
class TPDFStream;
class TPDFIndRef;

enum class TPDFStringMode : uint8_t { smLiteral, smHex };

// Resolves a reference: Sender is the reference being resolved; the handler
// sets Obj or leaves it nullptr.
using TIndObjLookupEvent = std::function<void(TPDFIndRef* Sender, int32_t ObjNum, int32_t GenNum, TPDFObject*& Obj)>;
// Registers Obj as a new indirect object of the owning document and gives back
// the number and generation it got. Sender is whoever asks (page-tree code).
using TNewIndObjEvent = std::function<void(void* Sender, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj)>;

// Deepest nesting of arrays and dictionaries the parser reads; deeper text is
// unreadable (a null object), so hostile input cannot exhaust the stack.
inline constexpr int32_t PDFMaxObjectNesting = 256;

class TPDFStructure {
 public:
  TPDFStructure();
  ~TPDFStructure();
  TPDFStructure(const TPDFStructure&) = delete;
  TPDFStructure& operator=(const TPDFStructure&) = delete;

  // Settings (reset by Clear).
  bool OldFormat = true;  // dictionaries one entry per line
  std::string PDFPrecision = "0.0000";
  int32_t PDFPrecNum = 4;  // decimals written for numbers

  // Handlers, set by the document that owns the structure.
  TIndObjLookupEvent OnIndObjLookup;
  TNewIndObjEvent OnNewIndObj;

  // Frees every registered object in table order and resets the settings.
  void Clear();

  // Used slots of the table; free slots at its end.
  int32_t ObjectCount() const { return static_cast<int32_t>(FCount); }
  int32_t Reserved() const { return static_cast<int32_t>(FChunks.size() * kTableChunk - FCount); }
  // The registered object at a 0-based table index; nullptr outside the range.
  TPDFObject* GetObject(int32_t Index) const;

  // Makes sure at least Count slots are free.
  void ReserveObjects(int32_t Count);
  // Frees Obj unless it is a common name or a registered object still holds it;
  // returns true when it was freed.
  bool RemoveObject(TPDFObject* Obj);
  // True when Obj is registered here.
  bool IsRegistered(const TPDFObject* Obj) const;

  // The first name in table order whose value is Name (byte-exact).
  TPDFName* FindName(std::string_view Name);
  TPDFName* NewCommonName(std::string_view Value);
  TPDFName* NewName(std::string_view Value);
  TPDFNull* NewNull();
  TPDFBoolean* NewBoolean(bool Value);
  TPDFNumeric* NewNumeric(double Value);
  TPDFString* NewString(std::string_view Value, TPDFStringMode Mode = TPDFStringMode::smLiteral);
  TPDFDictionary* NewDictionary();
  TPDFIndRef* NewIndirectRef(int32_t ObjNum, int32_t GenNum);
  TPDFArray* NewArray();
  TPDFArray* NewArray(const std::vector<TPDFObject*>& Items);
  TPDFArray* NewIntArray(const std::vector<int32_t>& Values);
  TPDFArray* NewDoubleArray(const std::vector<double>& Values);
  // A stream with a fresh dictionary, then SetTo(Value, Compress).
  TPDFStream* NewStream(std::string_view Value, bool Compress = false);
  // A stream over StreamDict (a fresh dictionary when nullptr) with the data
  // Value; /Length is not touched.
  TPDFStream* NewStreamWithDict(std::string_view Value, TPDFDictionary* StreamDict);

  // The object parser (object_parser.cpp). Never raises: unreadable text gives
  // a new null object. ObjectLength counts the bytes consumed, leading white
  // space and comments included; it is 0 when reading failed with an error.
  TPDFObject* DecodeWithLength(std::string_view Source, int32_t& ObjectLength);
  TPDFObject* Decode(std::string_view Source);
  // Content-stream string operands, brackets included.
  static std::string DecodeString(std::string_view Source);
  static std::string DecodeHex(std::string_view Source);

  // Bumped whenever a name changes its value, so that lookup indexes over
  // names know to rebuild.
  uint64_t NameEpoch() const { return FNameEpoch; }

 private:
  friend class TPDFName;
  template <class T, class... Args>
  T* Make(Args&&... args);
  // Registers Obj; the table grows a chunk at a time.
  void AddObject(TPDFObject* Obj);
  TPDFObject*& Slot(size_t Index) const { return FChunks[Index / kTableChunk][Index % kTableChunk]; }
  // The one stored copy of a name's value: the many names of a parsed file
  // have few distinct values.
  const std::string* InternName(std::string_view Value);
  void* Allocate(size_t Size);
  void FreeAll();
  void NameChanged(TPDFName* Name);
  void RebuildNameIndex();

  // Registered objects, in table order, in chunks of fixed size, so that a
  // growing table is never copied (files can have millions of objects).
  // Their memory comes from blocks owned by the structure (one allocation per
  // block rather than per object); an object removed early is destroyed and
  // its bytes wait for the structure.
  static constexpr size_t kTableChunk = 1024;
  std::vector<std::unique_ptr<TPDFObject*[]>> FChunks;
  size_t FCount = 0;
  std::vector<std::unique_ptr<unsigned char[]>> FBlocks;
  size_t FBlockUsed = 0;
  size_t FBlockSize = 0;
  // First registered name per value, for FindName.
  std::unordered_map<std::string, TPDFName*> FNameIndex;
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view Value) const { return std::hash<std::string_view>()(Value); }
  };
  std::unordered_set<std::string, TNameHash, std::equal_to<>> FNameValues;
  // The parser's stack of items read for containers not yet made.
  std::vector<TPDFObject*> FParsePending;
  bool FNameIndexValid = false;
  uint64_t FNameEpoch = 0;
};

}  // namespace kfv
