#pragma once
// The engine's string list: byte strings, each with an object slot the list
// never owns (callers also keep small integers there, see IntToObject).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kfv {

class TStream;

enum class TDuplicates { dupIgnore, dupAccept, dupError };

struct TBrakaPDFStringItem {
  std::string FString;
  void* FObject = nullptr;
};
using TBrakaPDFStringItemList = std::vector<TBrakaPDFStringItem>;

// Small integers carried in an object slot.
inline void* IntToObject(intptr_t Value) { return reinterpret_cast<void*>(Value); }
inline intptr_t ObjectToInt(void* Object) { return reinterpret_cast<intptr_t>(Object); }

class TBrakaPDFStringList {
 public:
  TBrakaPDFStringList() = default;
  virtual ~TBrakaPDFStringList() = default;
  TBrakaPDFStringList(const TBrakaPDFStringList&) = default;
  TBrakaPDFStringList& operator=(const TBrakaPDFStringList&) = default;

  // Unsorted: appended. Sorted: inserted where Find says; an equal string
  // with TDuplicates::dupIgnore inserts nothing and returns the existing index.
  int32_t Add(std::string_view S);
  int32_t AddObject(std::string_view S, void* AObject);
  void AddStrings(const TBrakaPDFStringList& Strings);
  // Index 0..Count; any other index is ignored. No re-sorting.
  void Insert(int32_t Index, std::string_view S);
  void InsertObject(int32_t Index, std::string_view S, void* AObject);
  // Ignored outside 0..Count-1; the object is not freed.
  void Delete(int32_t Index);
  // Removes every item and releases the storage.
  void Clear();

  // Index must lie within 0..Count-1 (outside it gives "" in release builds).
  const std::string& Get(int32_t Index) const;
  const std::string& operator[](int32_t Index) const { return Get(Index); }
  const std::string& Strings(int32_t Index) const { return Get(Index); }
  // Ignored outside the range; no re-sorting.
  void Put(int32_t Index, std::string_view S);
  // nullptr (get) or ignored (put) outside the range.
  void* GetObject(int32_t Index) const;
  void PutObject(int32_t Index, void* AObject);
  void* Objects(int32_t Index) const { return GetObject(Index); }

  int32_t IndexOf(std::string_view S) const;
  int32_t IndexOfObject(const void* AObject) const;
  // First item with "=" whose part before the first "=" compares equal to Name.
  int32_t IndexOfName(std::string_view Name) const;
  // The text after "Name=" of the item IndexOfName finds; "" when none.
  std::string GetValue(std::string_view Name) const;
  std::string Values(std::string_view Name) const { return GetValue(Name); }

  // Binary search; True when an equal string was found. Index is the place
  // (with TDuplicates::dupAccept the first of a run of equal strings).
  bool Find(std::string_view S, int32_t& Index) const;
  void Sort();

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  int32_t Capacity() const { return static_cast<int32_t>(FList.capacity()); }
  void SetCapacity(int32_t NewCapacity);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }

  // Every string followed by CR LF.
  std::string Text() const;
  // Splits at NUL, CR, LF and CR LF (see the .cpp for the exact rule).
  void SetText(std::string_view Value);
  void SaveToStream(TStream& Stream) const;

  // The list's comparison: CompareStrA or CompareTextA.
  int32_t CompareStrings(std::string_view A, std::string_view B) const;

 protected:
  explicit TBrakaPDFStringList(bool CaseSensitive) : FCaseSensitive(CaseSensitive) {}

 private:
  void InsertItem(int32_t Index, std::string_view S, void* AObject);
  void QuickSort(int32_t L, int32_t R);

  TBrakaPDFStringItemList FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
};

class TBrakaPDFCaseSensitiveStringList : public TBrakaPDFStringList {
 public:
  TBrakaPDFCaseSensitiveStringList() : TBrakaPDFStringList(true) {}
};

}  // namespace kfv
