#pragma once
// Integer containers of the engine.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kfv {

// A plain list of 32-bit integers.
class TBrakaPDFIntegerList {
 public:
  int32_t Add(int32_t Value);
  // 0 outside 0..Count-1.
  int32_t Get(int32_t Index) const;
  // First index of Value, -1 when absent.
  int32_t IndexOf(int32_t Value) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<int32_t> FItems;
};

// A list of integers with a membership test.
class TBrakaPDFIntegerList2 {
 public:
  void Add(int32_t Value);
  bool Contains(int32_t Value) const;
  // 0 outside 0..Count-1.
  int32_t GetValue(int32_t Index) const;
  int32_t Count() const { return static_cast<int32_t>(FValues.size()); }

 private:
  std::vector<int32_t> FValues;
  std::unordered_set<int32_t> FContains;
};

// Signed 64-bit values (file offsets): filled unsorted, sorted once, then
// asked for the value that follows a given one.
class TBRKSortedInt64List {
 public:
  TBRKSortedInt64List();
  // Appends without sorting.
  void Add(int64_t Value);
  // Ascending; equal offsets need no particular order, so any sort serves.
  void Sort();
  // After Sort: the first value larger than Value when Value is held, else the
  // first value >= Value; the last value when the search runs off the end;
  // Value itself on an empty list.
  int64_t GetNextNum(int64_t Value) const;
  int64_t Get(int32_t Index) const;
  int32_t Count() const { return static_cast<int32_t>(FValues.size()); }
  void Clear() { FValues.clear(); }

 private:
  std::vector<int64_t> FValues;
};

// A set of non-negative 32-bit integers (object numbers) answering membership
// with one array access. Pages of 65,536 flags are created by AddUnique only,
// so asking about scattered numbers costs nothing.
class TBRKSortedUniqueIntegerList {
 public:
  TBRKSortedUniqueIntegerList();
  ~TBRKSortedUniqueIntegerList();
  // True when New was not in the set; it is then added. Negative values are
  // taken as their unsigned 32-bit pattern.
  bool AddUnique(int32_t New);
  bool Contains(int32_t Number) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<uint8_t[]>> FList;
};

}  // namespace kfv
