#pragma once
// The PDF object model: null, boolean, number, string, name, array,
// dictionary, stream and indirect reference. Objects are made and owned by a
// TPDFStructure (pdf_structure.h); containers refer to their items without
// owning them, and freeing an object never frees anything it refers to.
//
// Class tests: obj->Kind(), or PDFCast<TPDFDictionary>(obj), which gives
// nullptr for nullptr and for any other class.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/pdf_structure.h"

namespace kfv {

enum class TPDFObjectKind : uint8_t {
  Null,
  Boolean,
  Numeric,
  String,
  Name,
  Array,
  Dictionary,
  Stream,
  IndRef,
};

class TPDFObject {
 public:
  virtual ~TPDFObject() = default;
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;

  // Appends the object's PDF text to Result (byte for byte as the engine
  // compares and copies objects).
  virtual void Output(std::string& Result) const = 0;
  // Asks the owner to remove this object (RemoveObject).
  virtual void Purge();
  virtual void ShiftIndRef(int32_t Offset);
  // True when AObject is one of this object's direct children (identity).
  virtual bool HasChild(const TPDFObject* AObject) const;

  // The object's text on its own.
  std::string OutputText() const;

  // Marks the object as the top object of indirect object ObjNum GenNum.
  void Own(int32_t ObjNum, int32_t GenNum);

  TPDFObjectKind Kind() const { return FKind; }
  TPDFStructure* Owner() const { return FOwner; }
  bool IsIndirect() const { return FIsIndirect; }
  int32_t IndObjNum() const { return FIndObjNum; }
  int32_t IndGenNum() const { return FIndGenNum; }

 protected:
  TPDFObject(TPDFStructure* AOwner, TPDFObjectKind AKind) : FOwner(AOwner), FKind(AKind) {}

 private:
  TPDFStructure* FOwner;
  TPDFObjectKind FKind;
  bool FIsIndirect = false;
  int32_t FIndObjNum = 0;
  int32_t FIndGenNum = 0;
};

class TPDFNull final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::Null;
  void Output(std::string& Result) const override;

 private:
  friend class TPDFStructure;
  explicit TPDFNull(TPDFStructure* AOwner) : TPDFObject(AOwner, ClassKind) {}
};

class TPDFBoolean final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::Boolean;
  void Output(std::string& Result) const override;
  bool AsBoolean() const { return FValue; }
  void SetTo(bool Value) { FValue = Value; }

 private:
  friend class TPDFStructure;
  TPDFBoolean(TPDFStructure* AOwner, bool Value) : TPDFObject(AOwner, ClassKind), FValue(Value) {}
  bool FValue;
};

class TPDFNumeric final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::Numeric;
  void Output(std::string& Result) const override;
  double AsDouble() const { return FValue; }
  // Nearest integer, halves to even; saturated to the 32-bit range, NaN gives 0.
  int32_t AsInteger() const;
  void SetTo(double Value) { FValue = Value; }

 private:
  friend class TPDFStructure;
  TPDFNumeric(TPDFStructure* AOwner, double Value) : TPDFObject(AOwner, ClassKind), FValue(Value) {}
  double FValue;
};

class TPDFString final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::String;
  void Output(std::string& Result) const override;
  // The decoded bytes (escapes resolved).
  const std::string& AsString() const { return FValue; }
  // The bytes as a PDF text string (UTF-16BE, UTF-16LE or PDFDocEncoding).
  std::u16string AsTextString() const;
  void SetTo(std::string_view Value) { FValue.assign(Value.data(), Value.size()); }
  // Takes Value's bytes over without copying (never raises).
  void SetToMoved(std::string&& Value) noexcept { FValue = std::move(Value); }
  // Stores Text as a PDF text string, written in the literal form.
  void SetToTextString(std::u16string_view Text);

  TPDFStringMode StringMode;  // the form Output writes

 private:
  friend class TPDFStructure;
  TPDFString(TPDFStructure* AOwner, std::string_view Value, TPDFStringMode Mode)
      : TPDFObject(AOwner, ClassKind), StringMode(Mode), FValue(Value) {}
  std::string FValue;
};

class TPDFName final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::Name;
  void Output(std::string& Result) const override;
  // The name without "/", #xx resolved.
  const std::string& Value() const { return *FValue; }
  void SetTo(std::string_view Value);
  // A shared common name: never freed before its structure.
  bool Common() const { return FCommon; }

 private:
  friend class TPDFStructure;
  TPDFName(TPDFStructure* AOwner, const std::string* Value) : TPDFObject(AOwner, ClassKind), FValue(Value) {}
  // Small members first: they fill the room the base leaves at its end.
  bool FCommon = false;
  // Stored once per value by the owner (TPDFStructure::InternName).
  const std::string* FValue;
};

class TPDFArray final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::Array;
  void Output(std::string& Result) const override;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* AObject) const override;

  void Add(TPDFObject* Value);
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  int32_t Count() const { return GetCount(); }
  // nullptr outside the range.
  TPDFObject* GetItem(int32_t Index) const;
  // Free slots at the end.
  int32_t Reserved() const { return static_cast<int32_t>(FItems.capacity() - FItems.size()); }
  void ReserveItems(int32_t Count);
  // True when every item is a number (also for an empty array).
  bool AllItemsNumeric() const;
  // The item goes to RemoveObject (and stays alive, as this array still held
  // it then); later items move down. Ignored outside the range.
  void Delete(int32_t Index);
  void Replace(int32_t Index, TPDFObject* Obj);
  // First index whose item writes the same text as AObject, -1 when none.
  int32_t ItemIndexMatch(const TPDFObject* AObject) const;
  const std::vector<TPDFObject*>& Items() const { return FItems; }

 private:
  friend class TPDFStructure;
  explicit TPDFArray(TPDFStructure* AOwner) : TPDFObject(AOwner, ClassKind) {}
  std::vector<TPDFObject*> FItems;
};

struct TPDFEntry {
  TPDFName* Key = nullptr;
  TPDFObject* Value = nullptr;
};

class TPDFDictionary final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::Dictionary;
  void Output(std::string& Result) const override;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* AObject) const override;

  // Adds under a common name; ignored when Value is this dictionary.
  void Add(std::string_view KeyName, TPDFObject* Value);
  // An existing equal key has its key object and value replaced in place (the
  // old value is not freed); otherwise the entry is appended.
  void AddEntry(TPDFName* Key, TPDFObject* Value);
  // Room for Count more entries without growing.
  void ReserveEntries(int32_t Count);
  int32_t FindIndexByKeyName(std::string_view Key) const;
  // nullptr when absent; with FollowRef a reference value is resolved one step.
  TPDFObject* FindValueByKeyName(std::string_view Key, bool FollowRef = false) const;
  // The value (one reference followed) as AsInteger when it is a number.
  int32_t IntValue(std::string_view Key, int32_t Default) const;
  // The /Type value when it is a name, else "".
  std::string DictType() const;
  int32_t GetCount() const { return static_cast<int32_t>(FEntries.size()); }
  int32_t Count() const { return GetCount(); }
  // (nullptr, nullptr) outside the range.
  TPDFEntry GetEntry(int32_t Index) const;
  // Removes the entry; frees nothing.
  void DeleteEntryByKeyName(std::string_view Key);
  void PurgeKey(std::string_view Key);
  void Clear();
  // Same owner: the same key and value objects; other owner: a copy made by
  // writing Dict out and parsing it here.
  void Assign(const TPDFDictionary* Dict);
  const std::vector<TPDFEntry>& Entries() const { return FEntries; }

 private:
  friend class TPDFStructure;
  explicit TPDFDictionary(TPDFStructure* AOwner) : TPDFObject(AOwner, ClassKind) {}
  void InvalidateIndex() { FIndexValid = false; }
  void BuildIndex() const;

  // Small members first: they fill the room the base leaves at its end.
  mutable bool FIndexValid = false;
  std::vector<TPDFEntry> FEntries;
  // Key index for large dictionaries (hostile files can have huge ones).
  mutable std::unique_ptr<std::unordered_map<std::string, int32_t>> FIndex;
  mutable uint64_t FIndexEpoch = 0;
};

// Where the stored data of a stream comes from when a reader leaves it in the
// file until it is needed. The source loads it on demand and decides how long
// it stays loaded; the stream tells it when its data is loaded and when it
// lets the data go (or dies).
class TPDFStreamSource {
 public:
  virtual ~TPDFStreamSource() = default;
  // The stored bytes of Stream (from its SourcePosition, SourceLength bytes).
  virtual std::string LoadStreamData(const TPDFStream& Stream) = 0;
  virtual void StreamDataLoaded(const TPDFStream& Stream, size_t Bytes) = 0;
  virtual void StreamDataDropped(const TPDFStream& Stream) noexcept = 0;
};

class TPDFStream final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::Stream;
  ~TPDFStream() override;
  void Output(std::string& Result) const override;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* AObject) const override;

  TPDFDictionary* Dictionary() const { return FDictionary; }
  // The data as stored in the file (still encoded). A stream whose data stays
  // in the file until needed reads it here, and its reader may let it go again
  // when it loads the data of other streams. The reference stays good while
  // the stream is pinned: inside a TPDFStreamPin or a TPDFCryptGuard over it
  // (crypt_guard.h), and while GetDecodedStream runs. Unpinned, it is good
  // only until the next object of the same file is fetched.
  const std::string& Stream() const;
  // The same bytes as a string of the caller's own: read from the source
  // and not kept when they are not in memory (a picture decoded once needs
  // neither a kept copy nor a second one), else copied.
  std::string StoredData() const;
  // Pins nest; a reader never lets a pinned stream's data go.
  void Pin() const noexcept { ++FPins; }
  void Unpin() const noexcept {
    if (FPins > 0) --FPins;
  }
  bool Pinned() const { return FPins > 0; }
  // Any object a document reader attaches; not owned.
  TPDFObject* LinkedObject() const { return FLinkedObject; }
  void SetLinkedObject(TPDFObject* Obj) { FLinkedObject = Obj; }

  // Stores Value and sets /Length to its byte length.
  void SetStream(std::string_view Value);
  // Takes Value over as the data without copying; /Length is left alone.
  void SetStreamData(std::string&& Value) noexcept;

  // Data left in the file: Source reads Length bytes at Position when they
  // are first needed. Data set afterwards (SetStream and the like) is held
  // until DropData.
  void SetSource(TPDFStreamSource* Source, int64_t Position, int64_t Length);
  // The stored bytes, already at hand, of a stream with a source.
  void SetLoadedData(std::string&& Value);
  bool HasSource() const { return FSource != nullptr; }
  int64_t SourcePosition() const { return FSourcePos; }
  int64_t SourceLength() const { return FSourceLen; }
  // The data is in memory (always so without a source).
  bool DataLoaded() const { return FLoaded; }
  // Data that differs from the file's bytes (set, not loaded): never dropped.
  bool DataHeld() const { return FHeld; }
  // Lets the data go when it can be read again from the source; the next
  // Stream() reads the stored bytes anew. Nothing happens without a source.
  void DropData() noexcept;
  // Returns data a reader set (DataHeld) to the stored bytes: a pinned stream
  // reads them at once, so the reference its holders have stays good; any
  // other lets its data go. Nothing happens without a source.
  void RestoreStoredData() noexcept;
  // Compress: Flate-compressed with /Filter /FlateDecode; else stored as it is
  // without /Filter.
  void SetTo(std::string_view NewStream, bool Compress);
  // The old dictionary goes to RemoveObject.
  void SetDict(TPDFDictionary* NewDictionary);

  // The data run through the /Filter chain; defined with the filters
  // (stream_decode.cpp). DecodedSize, when not 0, is the size the data is
  // expected to decode to (a font program's /Length1): room for it is made
  // at once. Only a hint: data of another size decodes the same.
  std::string GetDecodedStream(size_t DecodedSize = 0) const;
  // PDFTextStringToWide of the decoded data.
  std::u16string GetDecodedTextStream() const;

 private:
  friend class TPDFStructure;
  TPDFStream(TPDFStructure* AOwner, TPDFDictionary* Dict) : TPDFObject(AOwner, ClassKind), FDictionary(Dict) {}
  void DataChanged();
  TPDFDictionary* FDictionary;
  mutable std::string FStream;
  TPDFObject* FLinkedObject = nullptr;
  TPDFStreamSource* FSource = nullptr;
  int64_t FSourcePos = 0;
  int64_t FSourceLen = 0;
  mutable bool FLoaded = true;
  bool FHeld = false;
  mutable int32_t FPins = 0;
};

// Pins a stream's data for the length of a scope (nullptr pins nothing).
class TPDFStreamPin {
 public:
  explicit TPDFStreamPin(const TPDFStream* Stream) noexcept : FStream(Stream) {
    if (FStream) FStream->Pin();
  }
  ~TPDFStreamPin() {
    if (FStream) FStream->Unpin();
  }
  TPDFStreamPin(const TPDFStreamPin&) = delete;
  TPDFStreamPin& operator=(const TPDFStreamPin&) = delete;

 private:
  const TPDFStream* FStream;
};

class TPDFIndRef final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind ClassKind = TPDFObjectKind::IndRef;
  void Output(std::string& Result) const override;
  void ShiftIndRef(int32_t Offset) override;

  // Resolved through the owner's OnIndObjLookup; nullptr without a handler.
  TPDFObject* Obj();

  int32_t GenNum;
  int32_t ObjNum;

 private:
  friend class TPDFStructure;
  TPDFIndRef(TPDFStructure* AOwner, int32_t AObjNum, int32_t AGenNum)
      : TPDFObject(AOwner, ClassKind), GenNum(AGenNum), ObjNum(AObjNum) {}
};

// Class test: Obj as T, or nullptr when Obj is nullptr or of another class.
template <class T>
inline T* PDFCast(TPDFObject* Obj) {
  return (Obj && Obj->Kind() == T::ClassKind) ? static_cast<T*>(Obj) : nullptr;
}
template <class T>
inline const T* PDFCast(const TPDFObject* Obj) {
  return (Obj && Obj->Kind() == T::ClassKind) ? static_cast<const T*>(Obj) : nullptr;
}

// Raw run through the /Filter chain of Dict, as GetDecodedStream does for a
// stream with that dictionary (stream_decode.cpp).
std::string PDFDecodeStreamData(const TPDFDictionary* Dict, const std::string& Raw, size_t DecodedSize = 0);

// A double saturated to the 32-bit range after truncation toward zero (NaN
// gives 0), for object numbers and other integers read from files.
int32_t PDFTruncToInt32(double Value);
// Nearest integer with halves to even, saturated likewise.
int32_t PDFRoundToInt32(double Value);

}  // namespace kfv
