/*
 * Four integer containers: a plain list, a list with a hash set for membership, a 64-bit list
 * sorted once and then asked for the next larger value, and a bitmap set paged by the high 16
 * bits. Index reads outside the range return 0.
 */
#include "engine/core/number_lists.h"

#include <algorithm>
#include <cstring>

namespace kfv {

int32_t TBrakaPDFIntegerList::Add(int32_t Value) {
  FItems.push_back(Value);
  return Count() - 1;
}

int32_t TBrakaPDFIntegerList::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return 0;
  return FItems[static_cast<size_t>(Index)];
}

int32_t TBrakaPDFIntegerList::IndexOf(int32_t Value) const {
  const auto it = std::find(FItems.begin(), FItems.end(), Value);
  return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

void TBrakaPDFIntegerList2::Add(int32_t Value) {
  FValues.push_back(Value);
  // Duplicates stay in FValues but appear once in the set, so Count includes them and Contains is
  // unaffected.
  FContains.insert(Value);
}

bool TBrakaPDFIntegerList2::Contains(int32_t Value) const { return FContains.count(Value) != 0; }

int32_t TBrakaPDFIntegerList2::GetValue(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return 0;
  return FValues[static_cast<size_t>(Index)];
}

TBRKSortedInt64List::TBRKSortedInt64List() { FValues.reserve(1000); }

void TBRKSortedInt64List::Add(int64_t Value) { FValues.push_back(Value); }

void TBRKSortedInt64List::Sort() { std::sort(FValues.begin(), FValues.end()); }

int64_t TBRKSortedInt64List::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return 0;
  return FValues[static_cast<size_t>(Index)];
}

int64_t TBRKSortedInt64List::GetNextNum(int64_t Value) const {
  if (FValues.empty()) return Value;
  const size_t count = FValues.size();
  // Example on {10, 20, 20, 30}: 20 skips both 20s and gives 30, 15 gives 20, and 25 or anything
  // from 30 up lands on the last index and gives 30.
  size_t i = static_cast<size_t>(std::lower_bound(FValues.begin(), FValues.end(), Value) - FValues.begin());
  if (i + 1 >= count) return FValues.back();
  if (FValues[i] != Value) return FValues[i];
  while (i < count && FValues[i] == Value) ++i;
  return i < count ? FValues[i] : FValues.back();
}

namespace {
constexpr size_t kPageBits = 65536;
constexpr size_t kPageBytes = kPageBits / 8;
}  // namespace

TBRKSortedUniqueIntegerList::TBRKSortedUniqueIntegerList() = default;
TBRKSortedUniqueIntegerList::~TBRKSortedUniqueIntegerList() = default;

bool TBRKSortedUniqueIntegerList::AddUnique(int32_t New) {
  const uint32_t v = static_cast<uint32_t>(New);
  // Example: 70000 is page 1, bit 4464 of it, which is byte 558, bit 0. A negative value maps to
  // page 32768 or above, so FList grows past 32768 slots.
  const size_t high = v >> 16, low = v & 0xFFFF;
  if (FList.size() <= high) FList.resize(high + 1);
  auto& page = FList[high];
  if (!page) {
    page = std::make_unique<uint8_t[]>(kPageBytes);
    std::memset(page.get(), 0, kPageBytes);
  }
  const uint8_t mask = static_cast<uint8_t>(1u << (low & 7));
  if (page[low >> 3] & mask) return false;
  page[low >> 3] |= mask;
  return true;
}

bool TBRKSortedUniqueIntegerList::Contains(int32_t Number) const {
  const uint32_t v = static_cast<uint32_t>(Number);
  const size_t high = v >> 16, low = v & 0xFFFF;
  // Absent pages answer false without allocating.
  if (high >= FList.size() || !FList[high]) return false;
  return (FList[high][low >> 3] >> (low & 7)) & 1;
}

void TBRKSortedUniqueIntegerList::Clear() {
  FList.clear();
  // shrink_to_fit asks to drop the pointer vector's own storage as well.
  FList.shrink_to_fit();
}

}  // namespace kfv
