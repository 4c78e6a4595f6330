/*
 * A list of strings, each paired with an untyped object pointer. Case sensitivity comes from
 * FCaseSensitive through CompareStrings. When FSorted is set, AddObject and IndexOf use Find's
 * binary search, which only gives correct results if the list is already in order. Text and
 * SetText turn the list into line-broken text and back, and SaveToStream writes Text to a TStream.
 */
#include "engine/core/string_lists.h"

#include <algorithm>

#include "engine/core/byte_strings.h"
#include "engine/core/streams.h"

namespace kfv {

namespace {
// Get returns this for a bad index, so the reference it hands out is always valid.
const std::string kEmpty;
}

int32_t TBrakaPDFStringList::CompareStrings(std::string_view A, std::string_view B) const {
  return FCaseSensitive ? CompareStrA(A, B) : CompareTextA(A, B);
}

int32_t TBrakaPDFStringList::Add(std::string_view S) { return AddObject(S, nullptr); }

int32_t TBrakaPDFStringList::AddObject(std::string_view S, void* AObject) {
  int32_t index = Count();
  if (FSorted) {
    // Find leaves index at the insertion point. With dupIgnore an equal string returns the index
    // of the existing entry. With any other duplicate mode the string is inserted at index.
    if (Find(S, index) && FDuplicates == TDuplicates::dupIgnore) return index;
  }
  InsertItem(index, S, AObject);
  return index;
}

void TBrakaPDFStringList::AddStrings(const TBrakaPDFStringList& Strings) {
  // A copy first, so that adding a list to itself is well defined.
  const TBrakaPDFStringItemList items = Strings.FList;
  for (const auto& item : items) AddObject(item.FString, item.FObject);
}

void TBrakaPDFStringList::Insert(int32_t Index, std::string_view S) { InsertObject(Index, S, nullptr); }

void TBrakaPDFStringList::InsertObject(int32_t Index, std::string_view S, void* AObject) {
  // An Index equal to Count appends. The sort order is not checked here.
  if (Index < 0 || Index > Count()) return;
  InsertItem(Index, S, AObject);
}

void TBrakaPDFStringList::InsertItem(int32_t Index, std::string_view S, void* AObject) {
  if (FList.size() == FList.capacity()) {
    // Growth steps of the list: small lists grow slowly, large ones by a quarter.
    const size_t cap = FList.capacity();
    // Capacity grows 0 to 4, 4 to 8, 8 to 12, 12 to 28, and so on. Past 64 it grows by a quarter,
    // so 100 becomes 125.
    const size_t delta = cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4);
    FList.reserve(cap + delta);
  }
  FList.insert(FList.begin() + Index, TBrakaPDFStringItem{std::string(S), AObject});
}

void TBrakaPDFStringList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  FList.erase(FList.begin() + Index);
}

void TBrakaPDFStringList::Clear() {
  FList.clear();
  FList.shrink_to_fit();
}

const std::string& TBrakaPDFStringList::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return kEmpty;
  return FList[static_cast<size_t>(Index)].FString;
}

void TBrakaPDFStringList::Put(int32_t Index, std::string_view S) {
  if (Index < 0 || Index >= Count()) return;
  FList[static_cast<size_t>(Index)].FString.assign(S);
}

void* TBrakaPDFStringList::GetObject(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FList[static_cast<size_t>(Index)].FObject;
}

void TBrakaPDFStringList::PutObject(int32_t Index, void* AObject) {
  if (Index < 0 || Index >= Count()) return;
  FList[static_cast<size_t>(Index)].FObject = AObject;
}

int32_t TBrakaPDFStringList::IndexOf(std::string_view S) const {
  if (FSorted) {
    int32_t index = 0;
    return Find(S, index) ? index : -1;
  }
  const int32_t n = Count();
  if (FCaseSensitive) {
    for (int32_t i = 0; i < n; ++i)
      if (FList[static_cast<size_t>(i)].FString == S) return i;
    return -1;
  }
  for (int32_t i = 0; i < n; ++i)
    if (SameTextA(FList[static_cast<size_t>(i)].FString, S)) return i;
  return -1;
}

int32_t TBrakaPDFStringList::IndexOfObject(const void* AObject) const {
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i)
    if (FList[static_cast<size_t>(i)].FObject == AObject) return i;
  return -1;
}

int32_t TBrakaPDFStringList::IndexOfName(std::string_view Name) const {
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    const std::string& s = FList[static_cast<size_t>(i)].FString;
    const size_t eq = s.find('=');
    if (eq == std::string::npos) continue;
    // Only the part before the first '=' is the name. It is compared with the list's case rule,
    // and a string without '=' never matches.
    if (CompareStrings(std::string_view(s).substr(0, eq), Name) == 0) return i;
  }
  return -1;
}

std::string TBrakaPDFStringList::GetValue(std::string_view Name) const {
  const int32_t i = IndexOfName(Name);
  if (i < 0) return {};
  const std::string& s = FList[static_cast<size_t>(i)].FString;
  // The value is everything after the first '=', so "a=b=c" gives "b=c".
  return s.substr(s.find('=') + 1);
}

bool TBrakaPDFStringList::Find(std::string_view S, int32_t& Index) const {
  int32_t lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = CompareStrings(FList[static_cast<size_t>(mid)].FString, S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Setting lo to mid ends the search at the equal entry it hit. With dupAccept the search
        // keeps going left instead. For a, b, b, b, c searching for b, the first case gives 2 and
        // dupAccept gives 1.
        if (FDuplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

void TBrakaPDFStringList::Sort() {
  if (Count() <= 1) return;
  // std::sort is not stable, so equal strings may change their relative order.
  std::sort(FList.begin(), FList.end(), [this](const TBrakaPDFStringItem& a, const TBrakaPDFStringItem& b) {
    return CompareStrings(a.FString, b.FString) < 0;
  });
}

void TBrakaPDFStringList::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < Count()) return;
  // A capacity below Count is ignored. A smaller capacity rebuilds the vector so that the spare
  // room is dropped.
  if (static_cast<size_t>(NewCapacity) > FList.capacity()) {
    FList.reserve(static_cast<size_t>(NewCapacity));
  } else {
    TBrakaPDFStringItemList copy;
    copy.reserve(static_cast<size_t>(NewCapacity));
    for (auto& item : FList) copy.push_back(std::move(item));
    FList.swap(copy);
  }
}

void TBrakaPDFStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  // Turning Sorted off keeps the current order.
  if (Value) Sort();
  FSorted = Value;
}

std::string TBrakaPDFStringList::Text() const {
  size_t total = 0;
  for (const auto& item : FList) total += item.FString.size() + 2;
  std::string out;
  out.reserve(total);
  for (const auto& item : FList) {
    out += item.FString;
    // Every string ends with CRLF, the last one included.
    out += "\r\n";
  }
  return out;
}

void TBrakaPDFStringList::SetText(std::string_view Value) {
  Clear();
  const size_t n = Value.size();
  if (n == 0) {
    // Empty text gives one empty string. A one-byte text gives no strings at all, because the loop
    // below never runs.
    Add("");
    return;
  }
  auto isBreak = [&](size_t k) { return Value[k] == '\0' || Value[k] == '\n' || Value[k] == '\r'; };
  // 0-based form of the splitter: a line is cut at NUL, CR or LF; when the
  // scan reaches the last byte, that byte belongs to the line whatever it is;
  // a one-byte remainder after a break is not a line.
  size_t p = 0;
  // For example, "ab\r\ncd" gives "ab" and "cd". "ab\nc" gives only "ab", since the single
  // remaining byte is not a line. "ab\n" gives the single entry "ab\n", because the last byte is
  // kept whatever it is.
  while (p < n - 1) {
    const size_t start = p;
    while (!isBreak(p) && p < n - 1) ++p;
    if (p == n - 1) {
      Add(Value.substr(start, p - start + 1));
    } else {
      Add(Value.substr(start, p - start));
    }
    // A NUL is a one-byte break; stepping over it keeps the scan moving.
    if (p < n && Value[p] == '\0' && p != n - 1) {
      ++p;
      continue;
    }
    if (p < n && Value[p] == '\r') ++p;
    if (p < n && Value[p] == '\n') ++p;
  }
}

// The result of WriteString is ignored, so a short write is not reported.
void TBrakaPDFStringList::SaveToStream(TStream& Stream) const { Stream.WriteString(Text()); }

}  // namespace kfv
