#include "engine/core/pdf_structure.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "engine/core/pdf_objects.h"

namespace kfv {

namespace {

// Names every structure shares one object for; a value is in the list when
// "[" + value + "]" occurs in it.
constexpr std::string_view kCommonNames =
    "[MediaBox][Length][CropBox][Type][Subtype][Name][Pages][Page][Parent][Font][Contents]"
    "[BaseFont][PDF][Text][ImageB][ImageC][ImageI][Resources][ProcSet][ExtGState][Type1]"
    "[TrueType][WinAnsiEncoding][Filter][FlateDecode][Annot][URI][Goto][XYZ][zRFK][BrakaPDF]";

bool InCommonNameList(std::string_view Value) {
  // Search for "[" Value "]" without building the pattern.
  size_t from = 0;
  while (true) {
    const size_t open = kCommonNames.find('[', from);
    if (open == std::string_view::npos) return false;
    // Every "[" in the list starts a candidate; Value may itself contain "]["
    // so compare at every opening bracket, not only at entry starts.
    const size_t after = open + 1;
    if (kCommonNames.size() >= after + Value.size() + 1 && kCommonNames.compare(after, Value.size(), Value) == 0 &&
        kCommonNames[after + Value.size()] == ']')
      return true;
    from = after;
  }
}

}  // namespace

TPDFStructure::TPDFStructure() { Clear(); }

TPDFStructure::~TPDFStructure() { FreeAll(); }

void TPDFStructure::FreeAll() {
  // Table order; object destructors never touch other objects.
  for (size_t i = 0; i < FCount; ++i) Slot(i)->~TPDFObject();
  FCount = 0;
  FChunks.clear();
  FBlocks.clear();
  FBlockUsed = 0;
  FBlockSize = 0;
  FNameIndex.clear();
  FNameValues.clear();
  // Built on the first FindName: structures that are only parsed never need it.
  FNameIndexValid = false;
}

void* TPDFStructure::Allocate(size_t Size) {
  // Objects hold nothing aligned wider than a pointer (Make checks).
  constexpr size_t kAlign = alignof(void*);
  Size = (Size + kAlign - 1) / kAlign * kAlign;
  if (FBlocks.empty() || FBlockSize - FBlockUsed < Size) {
    // Blocks double from 4 KiB up to 1 MiB, so small structures stay small.
    size_t next = FBlocks.empty() ? 4096 : std::min<size_t>(FBlockSize * 2, 1 << 20);
    if (next < Size) next = Size;
    FBlocks.emplace_back(new unsigned char[next]);
    FBlockSize = next;
    FBlockUsed = 0;
  }
  void* p = FBlocks.back().get() + FBlockUsed;
  FBlockUsed += Size;
  return p;
}

void TPDFStructure::Clear() {
  PDFPrecision = "0.0000";
  PDFPrecNum = 4;
  OldFormat = true;
  FreeAll();
}

TPDFObject* TPDFStructure::GetObject(int32_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= FCount) return nullptr;
  return Slot(static_cast<size_t>(Index));
}

void TPDFStructure::ReserveObjects(int32_t Count) {
  if (Count <= 0) return;
  while (Reserved() < Count) FChunks.emplace_back(new TPDFObject*[kTableChunk]);
}

void TPDFStructure::AddObject(TPDFObject* Obj) {
  if (!Obj) return;
  if (FCount == FChunks.size() * kTableChunk) FChunks.emplace_back(new TPDFObject*[kTableChunk]);
  Slot(FCount++) = Obj;
  if (Obj->Kind() == TPDFObjectKind::Name && FNameIndexValid) {
    auto* name = static_cast<TPDFName*>(Obj);
    // An earlier name with this value stays the one found.
    if (FNameIndex.find(name->Value()) == FNameIndex.end()) FNameIndex.emplace(name->Value(), name);
  }
}

template <class T, class... Args>
T* TPDFStructure::Make(Args&&... args) {
  static_assert(alignof(T) <= alignof(void*));
  T* obj = new (Allocate(sizeof(T))) T(this, std::forward<Args>(args)...);
  try {
    AddObject(obj);
  } catch (...) {
    obj->~T();
    throw;
  }
  return obj;
}

bool TPDFStructure::IsRegistered(const TPDFObject* Obj) const {
  if (!Obj) return false;
  for (size_t i = FCount; i-- > 0;)
    if (Slot(i) == Obj) return true;
  return false;
}

bool TPDFStructure::RemoveObject(TPDFObject* Obj) {
  if (!Obj) return false;
  size_t index = FCount;
  for (size_t i = FCount; i-- > 0;) {
    if (Slot(i) == Obj) {
      index = i;
      break;
    }
  }
  if (index == FCount) return false;
  if (Obj->Kind() == TPDFObjectKind::Name && static_cast<TPDFName*>(Obj)->Common()) return false;
  for (size_t i = 0; i < FCount; ++i) {
    const TPDFObject* holder = Slot(i);
    if (holder->HasChild(Obj)) return false;
    // A stream does not report its dictionary as a child, but freeing the
    // dictionary under a living stream would leave it dangling.
    if (holder->Kind() == TPDFObjectKind::Stream && static_cast<const TPDFStream*>(holder)->Dictionary() == Obj)
      return false;
  }
  if (Obj->Kind() == TPDFObjectKind::Name) {
    auto* name = static_cast<TPDFName*>(Obj);
    auto it = FNameIndex.find(name->Value());
    if (it != FNameIndex.end() && it->second == name) FNameIndexValid = false;
  }
  for (size_t i = index; i + 1 < FCount; ++i) Slot(i) = Slot(i + 1);
  --FCount;
  Obj->~TPDFObject();
  return true;
}

void TPDFStructure::NameChanged(TPDFName*) {
  ++FNameEpoch;
  FNameIndexValid = false;
}

void TPDFStructure::RebuildNameIndex() {
  FNameIndex.clear();
  for (size_t i = 0; i < FCount; ++i)
    if (TPDFObject* obj = Slot(i); obj->Kind() == TPDFObjectKind::Name) {
      auto* name = static_cast<TPDFName*>(obj);
      FNameIndex.emplace(name->Value(), name);
    }
  FNameIndexValid = true;
}

TPDFName* TPDFStructure::FindName(std::string_view Name) {
  if (!FNameIndexValid) RebuildNameIndex();
  auto it = FNameIndex.find(std::string(Name));
  return it == FNameIndex.end() ? nullptr : it->second;
}

const std::string* TPDFStructure::InternName(std::string_view Value) {
  auto it = FNameValues.find(Value);
  if (it == FNameValues.end()) it = FNameValues.emplace(Value).first;
  return &*it;
}

TPDFName* TPDFStructure::NewCommonName(std::string_view Value) {
  TPDFName* name = InCommonNameList(Value) ? FindName(Value) : nullptr;
  if (!name) name = NewName(Value);
  name->FCommon = true;
  return name;
}

TPDFName* TPDFStructure::NewName(std::string_view Value) { return Make<TPDFName>(InternName(Value)); }

TPDFNull* TPDFStructure::NewNull() { return Make<TPDFNull>(); }

TPDFBoolean* TPDFStructure::NewBoolean(bool Value) { return Make<TPDFBoolean>(Value); }

TPDFNumeric* TPDFStructure::NewNumeric(double Value) { return Make<TPDFNumeric>(Value); }

TPDFString* TPDFStructure::NewString(std::string_view Value, TPDFStringMode Mode) {
  return Make<TPDFString>(Value, Mode);
}

TPDFDictionary* TPDFStructure::NewDictionary() { return Make<TPDFDictionary>(); }

TPDFIndRef* TPDFStructure::NewIndirectRef(int32_t ObjNum, int32_t GenNum) { return Make<TPDFIndRef>(ObjNum, GenNum); }

TPDFArray* TPDFStructure::NewArray() { return Make<TPDFArray>(); }

TPDFArray* TPDFStructure::NewArray(const std::vector<TPDFObject*>& Items) {
  TPDFArray* array = NewArray();
  array->FItems.reserve(Items.size());
  for (TPDFObject* item : Items) array->Add(item);
  return array;
}

TPDFArray* TPDFStructure::NewIntArray(const std::vector<int32_t>& Values) {
  TPDFArray* array = NewArray();
  array->FItems.reserve(Values.size());
  for (int32_t v : Values) array->Add(NewNumeric(v));
  return array;
}

TPDFArray* TPDFStructure::NewDoubleArray(const std::vector<double>& Values) {
  TPDFArray* array = NewArray();
  array->FItems.reserve(Values.size());
  for (double v : Values) array->Add(NewNumeric(v));
  return array;
}

TPDFStream* TPDFStructure::NewStream(std::string_view Value, bool Compress) {
  TPDFStream* stream = Make<TPDFStream>(NewDictionary());
  stream->SetTo(Value, Compress);
  return stream;
}

TPDFStream* TPDFStructure::NewStreamWithDict(std::string_view Value, TPDFDictionary* StreamDict) {
  // A stream always has a dictionary; without one it gets a fresh one.
  TPDFStream* stream = Make<TPDFStream>(StreamDict ? StreamDict : NewDictionary());
  stream->FStream.assign(Value.data(), Value.size());
  return stream;
}

}  // namespace kfv
