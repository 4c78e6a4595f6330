/*
 * Implements the PDF object model: writing each kind back as PDF text, handing objects to their
 * owning structure's RemoveObject when purged, and copying or comparing objects through their
 * text. Recursive walks (Output, Purge, ShiftIndRef) share one per-thread depth counter, so
 * objects that nest without bound or contain themselves stop instead of overflowing the stack.
 * Dictionaries look keys up linearly when small and through a lazily built hash index when large;
 * the index is rebuilt when the owner's name epoch moves. A stream's data can stay in its source
 * until Stream() first needs it, and the stream reports each load and drop back to that source.
 */
#include "engine/core/pdf_objects.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/byte_strings.h"
#include "engine/core/engine_errors.h"
#include "engine/core/stream_filters.h"
#include "engine/core/text_strings.h"

namespace kfv {

namespace {

// Objects built in code can nest without bound or even hold themselves;
// recursive walks stop at this depth instead of overflowing the stack.
constexpr int32_t kMaxWalkDepth = 4 * PDFMaxObjectNesting;

// One counter per thread, shared by arrays and dictionaries, so a walk alternating between the two
// kinds is measured as a whole.
thread_local int32_t tWalkDepth = 0;

// Each guard counts one level while it lives; the destructor undoes the count even when Output
// throws.
class TWalkDepth {
 public:
  TWalkDepth() { ++tWalkDepth; }
  ~TWalkDepth() { --tWalkDepth; }
  bool TooDeep() const { return tWalkDepth > kMaxWalkDepth; }
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

// 24 bytes hold any int64 value: at most 19 digits plus a sign.
void AppendInt(std::string& Result, int64_t Value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, Value);
  Result.append(buf, res.ptr);
}

// Control bytes, space, non-ASCII and delimiters are written as #xx; a space becomes #20.
bool NeedsNameEscape(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
  }
}

}  // namespace

// The range checks come before the cast because converting an out-of-range double to int32 is
// undefined. Example: 3e9 gives INT32_MAX, -2.7 gives -2.
int32_t PDFTruncToInt32(double Value) {
  if (std::isnan(Value)) return 0;
  if (Value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (Value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(Value);
}

int32_t PDFRoundToInt32(double Value) {
  if (std::isnan(Value)) return 0;
  return PDFTruncToInt32(std::nearbyint(Value));
}

// ---------------------------------------------------------------- TPDFObject

void TPDFObject::Purge() {
  // An object without an owner is left alone.
  if (FOwner) FOwner->RemoveObject(this);
}

void TPDFObject::ShiftIndRef(int32_t) {}

bool TPDFObject::HasChild(const TPDFObject*) const { return false; }

std::string TPDFObject::OutputText() const {
  std::string s;
  Output(s);
  return s;
}

void TPDFObject::Own(int32_t ObjNum, int32_t GenNum) {
  FIndObjNum = ObjNum;
  FIndGenNum = GenNum;
  FIsIndirect = true;
}

// ------------------------------------------------------------- simple kinds

void TPDFNull::Output(std::string& Result) const { Result += "null"; }

void TPDFBoolean::Output(std::string& Result) const { Result += FValue ? "true" : "false"; }

void TPDFNumeric::Output(std::string& Result) const {
  // Decimal places come from the owner's PDFPrecNum, or 4 when there is no owner.
  Result += FloatToStrPrec(FValue, Owner() ? Owner()->PDFPrecNum : 4);
}

int32_t TPDFNumeric::AsInteger() const { return PDFRoundToInt32(FValue); }

void TPDFString::Output(std::string& Result) const {
  // Each byte becomes two uppercase hex digits, so bytes 0x0A 0xFF are written as <0AFF>.
  if (StringMode == TPDFStringMode::smHex) {
    Result.reserve(Result.size() + FValue.size() * 2 + 2);
    Result += '<';
    for (unsigned char c : FValue) {
      Result += kHexDigits[c >> 4];
      Result += kHexDigits[c & 15];
    }
    Result += '>';
    return;
  }
  Result.reserve(Result.size() + FValue.size() + 2);
  Result += '(';
  // Bytes other than these, non-ASCII ones included, are copied through unescaped.
  for (char ch : FValue) {
    switch (ch) {
      case '\b': Result += "\\b"; break;
      case '\t': Result += "\\t"; break;
      case '\n': Result += "\\n"; break;
      case '\f': Result += "\\f"; break;
      case '\r': Result += "\\r"; break;
      case '(': Result += "\\("; break;
      case ')': Result += "\\)"; break;
      case '\\': Result += "\\\\"; break;
      default: Result += ch; break;
    }
  }
  Result += ')';
}

std::u16string TPDFString::AsTextString() const { return PDFTextStringToWide(FValue); }

void TPDFString::SetToTextString(std::u16string_view Text) {
  FValue = WideToPDFTextString(Text);
  StringMode = TPDFStringMode::smLiteral;
}

void TPDFName::Output(std::string& Result) const {
  Result += '/';
  for (unsigned char c : *FValue) {
    if (NeedsNameEscape(c)) {
      Result += '#';
      Result += kHexDigits[c >> 4];
      Result += kHexDigits[c & 15];
    } else {
      Result += static_cast<char>(c);
    }
  }
}

// An equal value returns early, so the owner is told only when the interned pointer really
// changes.
void TPDFName::SetTo(std::string_view Value) {
  if (Value == *FValue) return;
  FValue = Owner()->InternName(Value);
  Owner()->NameChanged(this);
}

void TPDFIndRef::Output(std::string& Result) const {
  AppendInt(Result, ObjNum);
  Result += ' ';
  AppendInt(Result, GenNum);
  Result += " R";
}

// Example: ObjNum INT32_MAX with Offset 1 becomes INT32_MIN.
void TPDFIndRef::ShiftIndRef(int32_t Offset) {
  // Wraps like the 32-bit arithmetic it mirrors, without signed overflow.
  ObjNum = static_cast<int32_t>(static_cast<uint32_t>(ObjNum) + static_cast<uint32_t>(Offset));
}

// Stays nullptr when the owner has no lookup handler or the handler leaves it unset.
TPDFObject* TPDFIndRef::Obj() {
  TPDFObject* result = nullptr;
  if (Owner() && Owner()->OnIndObjLookup) Owner()->OnIndObjLookup(this, ObjNum, GenNum, result);
  return result;
}

// ----------------------------------------------------------------- TPDFArray

void TPDFArray::Output(std::string& Result) const {
  // Items are separated by spaces, and a newline is added once the current line passes 80 bytes.
  // No space follows an item that ends in a newline, such as a nested multi-line dictionary.
  TWalkDepth depth;
  if (depth.TooDeep()) throw EPDFNestingTooDeep();
  const size_t start = Result.size();
  Result += "[ ";
  size_t lineStart = start;
  for (const TPDFObject* item : FItems) {
    if (item) item->Output(Result);
    if (Result.back() != '\n') Result += ' ';
    if (Result.size() - lineStart > 80) {
      Result += '\n';
      lineStart = Result.size();
    }
  }
  Result += ']';
}

// The array hands itself to RemoveObject even when the walk was too deep to purge its items.
void TPDFArray::Purge() {
  TWalkDepth depth;
  if (!depth.TooDeep()) {
    // Index loop: a purged item may be this very array.
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i]) FItems[i]->Purge();
  }
  TPDFObject::Purge();
}

void TPDFArray::ShiftIndRef(int32_t Offset) {
  TWalkDepth depth;
  if (depth.TooDeep()) return;
  for (TPDFObject* item : FItems)
    if (item) item->ShiftIndRef(Offset);
}

bool TPDFArray::HasChild(const TPDFObject* AObject) const {
  for (const TPDFObject* item : FItems)
    if (item == AObject) return true;
  return false;
}

void TPDFArray::Add(TPDFObject* Value) { FItems.push_back(Value); }

TPDFObject* TPDFArray::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) return nullptr;
  return FItems[static_cast<size_t>(Index)];
}

void TPDFArray::ReserveItems(int32_t Count) {
  // Grows only when fewer than Count slots are free, then makes room for Count beyond the current
  // size.
  if (Count > 0 && Reserved() < Count) FItems.reserve(FItems.size() + static_cast<size_t>(Count));
}

bool TPDFArray::AllItemsNumeric() const {
  for (const TPDFObject* item : FItems)
    if (!item || item->Kind() != TPDFObjectKind::Numeric) return false;
  return true;
}

void TPDFArray::Delete(int32_t Index) {
  if (Index < 0 || Index >= GetCount()) return;
  if (TPDFObject* item = FItems[static_cast<size_t>(Index)]; item && Owner()) Owner()->RemoveObject(item);
  FItems.erase(FItems.begin() + Index);
}

void TPDFArray::Replace(int32_t Index, TPDFObject* Obj) {
  if (Index < 0 || Index >= GetCount()) return;
  if (TPDFObject* item = FItems[static_cast<size_t>(Index)]; item && Owner()) Owner()->RemoveObject(item);
  FItems[static_cast<size_t>(Index)] = Obj;
}

// Matches by written text, not by identity, so a distinct but equal object is found. A null slot
// writes as empty text.
int32_t TPDFArray::ItemIndexMatch(const TPDFObject* AObject) const {
  if (!AObject) return -1;
  const std::string wanted = AObject->OutputText();
  std::string text;
  for (size_t i = 0; i < FItems.size(); ++i) {
    text.clear();
    if (FItems[i]) FItems[i]->Output(text);
    if (text == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

// ------------------------------------------------------------ TPDFDictionary

namespace {
// Below this many entries a linear scan is cheaper than the hash index.
constexpr size_t kDictIndexThreshold = 32;
}  // namespace

// emplace keeps the first index of a duplicate key, which matches the first hit returned by the
// linear scan.
void TPDFDictionary::BuildIndex() const {
  if (!FIndex) FIndex = std::make_unique<std::unordered_map<std::string, int32_t>>();
  FIndex->clear();
  FIndex->reserve(FEntries.size());
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Key) FIndex->emplace(FEntries[i].Key->Value(), static_cast<int32_t>(i));
  FIndexValid = true;
  FIndexEpoch = Owner() ? Owner()->NameEpoch() : 0;
}

int32_t TPDFDictionary::FindIndexByKeyName(std::string_view Key) const {
  if (FEntries.size() < kDictIndexThreshold) {
    for (size_t i = 0; i < FEntries.size(); ++i)
      if (FEntries[i].Key && FEntries[i].Key->Value() == Key) return static_cast<int32_t>(i);
    return -1;
  }
  // The index is rebuilt after any invalidation and whenever the owner's name epoch differs from
  // the one recorded at the last build.
  if (!FIndexValid || FIndexEpoch != (Owner() ? Owner()->NameEpoch() : 0)) BuildIndex();
  auto it = FIndex->find(std::string(Key));
  return it == FIndex->end() ? -1 : it->second;
}

void TPDFDictionary::Add(std::string_view KeyName, TPDFObject* Value) {
  // Ownerless dictionaries accept nothing, because the key name has to come from the owner.
  if (Value == this || !Owner()) return;
  AddEntry(Owner()->NewCommonName(KeyName), Value);
}

void TPDFDictionary::AddEntry(TPDFName* Key, TPDFObject* Value) {
  // Equal keys replace in place, so a dictionary never gains two entries with the same key through
  // this path.
  const int32_t index = Key ? FindIndexByKeyName(Key->Value()) : -1;
  if (index >= 0) {
    FEntries[static_cast<size_t>(index)] = TPDFEntry{Key, Value};
    // The index stays right: the new key has the same value.
    return;
  }
  FEntries.push_back(TPDFEntry{Key, Value});
  // An invalid index is not patched; the next large lookup rebuilds it.
  if (FIndexValid && Key) FIndex->emplace(Key->Value(), static_cast<int32_t>(FEntries.size() - 1));
}

void TPDFDictionary::ReserveEntries(int32_t Count) {
  if (Count > 0) FEntries.reserve(FEntries.size() + static_cast<size_t>(Count));
}

TPDFObject* TPDFDictionary::FindValueByKeyName(std::string_view Key, bool FollowRef) const {
  const int32_t index = FindIndexByKeyName(Key);
  if (index < 0) return nullptr;
  TPDFObject* value = FEntries[static_cast<size_t>(index)].Value;
  if (FollowRef) {
    if (auto* ref = PDFCast<TPDFIndRef>(value)) return ref->Obj();
  }
  return value;
}

int32_t TPDFDictionary::IntValue(std::string_view Key, int32_t Default) const {
  if (auto* number = PDFCast<TPDFNumeric>(FindValueByKeyName(Key, true))) return number->AsInteger();
  return Default;
}

std::string TPDFDictionary::DictType() const {
  if (auto* name = PDFCast<TPDFName>(FindValueByKeyName("Type", false))) return name->Value();
  return std::string();
}

TPDFEntry TPDFDictionary::GetEntry(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) return TPDFEntry{};
  return FEntries[static_cast<size_t>(Index)];
}

// Erasing shifts every later entry down one slot, so the stored indices are stale and the index is
// invalidated.
void TPDFDictionary::DeleteEntryByKeyName(std::string_view Key) {
  const int32_t index = FindIndexByKeyName(Key);
  if (index < 0) return;
  FEntries.erase(FEntries.begin() + index);
  InvalidateIndex();
}

// Only dictionary and array values are purged; other values are just unlinked. The key goes to
// RemoveObject unless it is a shared common name.
void TPDFDictionary::PurgeKey(std::string_view Key) {
  const int32_t index = FindIndexByKeyName(Key);
  if (index < 0 || !Owner()) return;
  const TPDFEntry entry = FEntries[static_cast<size_t>(index)];
  if (entry.Value &&
      (entry.Value->Kind() == TPDFObjectKind::Dictionary || entry.Value->Kind() == TPDFObjectKind::Array))
    entry.Value->Purge();
  // Purging the value may have changed this dictionary (a value can hold its
  // own parent); look the entry up again before removing it.
  const int32_t again = FindIndexByKeyName(Key);
  if (again < 0) return;
  if (entry.Key && !entry.Key->Common()) Owner()->RemoveObject(entry.Key);
  // RemoveObject on the key may touch this dictionary too, so the position is looked up once more
  // before erasing.
  const int32_t last = FindIndexByKeyName(Key);
  if (last < 0) return;
  FEntries.erase(FEntries.begin() + last);
  InvalidateIndex();
}

// Both keys and values go to the owner. Common names are included, unlike in PurgeKey.
void TPDFDictionary::Clear() {
  if (Owner()) {
    for (size_t i = 0; i < FEntries.size(); ++i) {
      const TPDFEntry entry = FEntries[i];
      if (entry.Key) Owner()->RemoveObject(entry.Key);
      if (entry.Value) Owner()->RemoveObject(entry.Value);
    }
  }
  FEntries.clear();
  InvalidateIndex();
}

// Same owner: the entry list is copied and the objects are shared. Other owner: Dict is written
// out and decoded by this owner. Nesting too deep to write leaves this dictionary unchanged.
void TPDFDictionary::Assign(const TPDFDictionary* Dict) {
  if (!Dict || Dict == this || !Owner()) return;
  if (Dict->Owner() == Owner()) {
    FEntries = Dict->FEntries;
    InvalidateIndex();
    return;
  }
  std::string text;
  try {
    Dict->Output(text);
  } catch (const EPDFNestingTooDeep&) {
    return;
  }
  if (auto* copy = PDFCast<TPDFDictionary>(Owner()->Decode(text))) {
    FEntries = copy->FEntries;
    InvalidateIndex();
  }
}

bool TPDFDictionary::HasChild(const TPDFObject* AObject) const {
  for (const TPDFEntry& entry : FEntries)
    if (entry.Key == AObject || entry.Value == AObject) return true;
  return false;
}

void TPDFDictionary::ShiftIndRef(int32_t Offset) {
  TWalkDepth depth;
  if (depth.TooDeep()) return;
  for (const TPDFEntry& entry : FEntries)
    if (entry.Value) entry.Value->ShiftIndRef(Offset);
}

// Keys and values are purged before the dictionary itself goes to RemoveObject.
void TPDFDictionary::Purge() {
  TWalkDepth depth;
  if (!depth.TooDeep()) {
    // Index loop: purging a child never changes this list, but a child may be
    // this dictionary itself.
    for (size_t i = 0; i < FEntries.size(); ++i) {
      const TPDFEntry entry = FEntries[i];
      if (entry.Key) entry.Key->Purge();
      if (entry.Value) entry.Value->Purge();
    }
  }
  TPDFObject::Purge();
}

// One entry without OldFormat stays on one line, e.g. "<< /Type /Page >>\n". Otherwise each entry
// gets its own line. An entry nested too deep is cut back and replaced by a "% bug" comment line.
void TPDFDictionary::Output(std::string& Result) const {
  TWalkDepth depth;
  if (depth.TooDeep()) throw EPDFNestingTooDeep();
  const size_t n = FEntries.size();
  const bool oldFormat = Owner() ? Owner()->OldFormat : true;
  const bool multiLine = n > 1 || oldFormat;
  Result += multiLine ? "<<\n" : "<< ";
  for (const TPDFEntry& entry : FEntries) {
    const size_t entryStart = Result.size();
    try {
      if (entry.Key) entry.Key->Output(Result);
      Result += ' ';
      if (entry.Value) entry.Value->Output(Result);
      if (multiLine && Result.back() != '\n') Result += '\n';
    } catch (const EPDFNestingTooDeep&) {
      Result.resize(entryStart);
      Result += "% bug \n";
    }
  }
  if (n == 1 && !oldFormat) Result += ' ';
  Result += ">>\n";
}

// ---------------------------------------------------------------- TPDFStream

TPDFStream::~TPDFStream() {
  // A source is told of the drop only when its data was loaded, so the load and drop notices stay
  // paired.
  if (FSource && FLoaded) FSource->StreamDataDropped(*this);
}

// !FLoaded implies a source: FLoaded starts true and SetSource sets it false only when the source
// is non-null.
const std::string& TPDFStream::Stream() const {
  if (!FLoaded) {
    FStream = FSource->LoadStreamData(*this);
    FLoaded = true;
    FSource->StreamDataLoaded(*this, FStream.size());
  }
  return FStream;
}

// When the data is not in memory it is read for the caller without being kept or reported as
// loaded.
std::string TPDFStream::StoredData() const {
  if (!FLoaded && FSource) return FSource->LoadStreamData(*this);
  return Stream();
}

// Data that was never loaded is reported as loaded with 0 bytes, so a later drop has a matching
// load.
void TPDFStream::DataChanged() {
  if (!FSource) return;
  if (!FLoaded) {
    FLoaded = true;
    FSource->StreamDataLoaded(*this, 0);
  }
  FHeld = true;
}

void TPDFStream::SetStreamData(std::string&& Value) noexcept {
  FStream = std::move(Value);
  if (FSource) {
    // Telling the source may not raise here: a held stream is simply never
    // dropped, whatever the source counts.
    FLoaded = true;
    FHeld = true;
  }
}

// The old source is told of the drop before being replaced. shrink_to_fit frees the old buffer
// instead of keeping its capacity.
void TPDFStream::SetSource(TPDFStreamSource* Source, int64_t Position, int64_t Length) {
  if (FSource && FLoaded) FSource->StreamDataDropped(*this);
  FSource = Source;
  FSourcePos = Position;
  FSourceLen = Length;
  FStream.clear();
  FStream.shrink_to_fit();
  FLoaded = FSource == nullptr;
  FHeld = false;
}

// With no source, or with data already loaded, the bytes are stored but no new load notice is
// sent.
void TPDFStream::SetLoadedData(std::string&& Value) {
  FStream = std::move(Value);
  if (!FSource || FLoaded) return;
  FLoaded = true;
  FSource->StreamDataLoaded(*this, FStream.size());
}

void TPDFStream::DropData() noexcept {
  if (!FSource || !FLoaded) return;
  FSource->StreamDataDropped(*this);
  // Swapping with an empty string releases the buffer's capacity, which clear() would keep.
  std::string().swap(FStream);
  FLoaded = false;
  FHeld = false;
}

// A pinned stream reloads in place so holders' references stay valid. An unpinned one, or a failed
// read, falls through to DropData.
void TPDFStream::RestoreStoredData() noexcept {
  if (!FSource) return;
  if (FPins > 0) {
    try {
      std::string Stored = FSource->LoadStreamData(*this);
      FStream.swap(Stored);
      FHeld = false;
      if (!FLoaded) {
        FLoaded = true;
        FSource->StreamDataLoaded(*this, FStream.size());
      }
      return;
    } catch (...) {
      // Unreadable now: let it go; the next Stream() tries again.
    }
  }
  DropData();
}

void TPDFStream::Output(std::string& Result) const {
  if (FDictionary) FDictionary->Output(Result);
  Result += "stream\n";
  Result += Stream();
  Result += "\nendstream";
}

// The dictionary is purged first. RemoveObject on the dictionary follows only if RemoveObject
// reports the stream itself as removed.
void TPDFStream::Purge() {
  TPDFStructure* owner = Owner();
  TPDFDictionary* dict = FDictionary;
  // The dictionary stays while this stream lives (RemoveObject keeps a
  // stream's dictionary); once the stream is freed it may go too.
  if (dict) dict->Purge();
  if (!owner) return;
  if (owner->RemoveObject(this) && dict) owner->RemoveObject(dict);
}

void TPDFStream::ShiftIndRef(int32_t Offset) {
  if (FDictionary) FDictionary->ShiftIndRef(Offset);
}

bool TPDFStream::HasChild(const TPDFObject* AObject) const { return FDictionary && FDictionary->HasChild(AObject); }

// An existing numeric /Length is updated in place; otherwise a new one is added.
void TPDFStream::SetStream(std::string_view Value) {
  FStream.assign(Value.data(), Value.size());
  DataChanged();
  if (!FDictionary || !Owner()) return;
  const double length = static_cast<double>(FStream.size());
  if (auto* number = PDFCast<TPDFNumeric>(FDictionary->FindValueByKeyName("Length", false)))
    number->SetTo(length);
  else
    FDictionary->Add("Length", Owner()->NewNumeric(length));
}

// Without compression any /Filter is purged, so readers do not try to decode the plain bytes.
void TPDFStream::SetTo(std::string_view NewStream, bool Compress) {
  if (Compress) {
    SetStream(FlateCompress(NewStream));
    if (FDictionary && Owner()) {
      FDictionary->PurgeKey("Filter");
      FDictionary->Add("Filter", Owner()->NewName("FlateDecode"));
    }
  } else {
    SetStream(NewStream);
    if (FDictionary) FDictionary->PurgeKey("Filter");
  }
}

// Swapping the pointer first means RemoveObject no longer sees the old dictionary as belonging to
// this stream. Setting the same dictionary again removes nothing.
void TPDFStream::SetDict(TPDFDictionary* NewDictionary) {
  TPDFDictionary* old = FDictionary;
  // The new dictionary is in place first, so that RemoveObject no longer
  // counts the old one as this stream's.
  FDictionary = NewDictionary;
  if (old && old != NewDictionary && Owner()) Owner()->RemoveObject(old);
}

}  // namespace kfv
