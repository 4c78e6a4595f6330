// Small accessors over the object model that the document readers share:
// typed lookups that never follow references unless asked, and a temporary
// structure for one parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"

namespace kfv {

// The number written directly in Dict under Key (no reference followed).
inline int64_t DictDirectInt(const TPDFDictionary *Dict, std::string_view Key, bool *IsNum = nullptr) {
  const TPDFNumeric *N = Dict ? PDFCast<TPDFNumeric>(Dict->FindValueByKeyName(Key, false)) : nullptr;
  if (IsNum) *IsNum = N != nullptr;
  return N ? PDFTruncToInt32(N->AsDouble()) : 0;
}
// As DictDirectInt: temporary structures resolve no references anyway.
inline int64_t DictInt(const TPDFDictionary *Dict, std::string_view Key, bool *IsNum = nullptr) {
  return DictDirectInt(Dict, Key, IsNum);
}
inline std::string DictName(const TPDFDictionary *Dict, std::string_view Key, bool FollowRef = false) {
  const TPDFName *N = Dict ? PDFCast<TPDFName>(Dict->FindValueByKeyName(Key, FollowRef)) : nullptr;
  return N ? N->Value() : std::string();
}
inline TPDFArray *DictArray(const TPDFDictionary *Dict, std::string_view Key, bool FollowRef = false) {
  return Dict ? PDFCast<TPDFArray>(Dict->FindValueByKeyName(Key, FollowRef)) : nullptr;
}
inline TPDFDictionary *DictDict(const TPDFDictionary *Dict, std::string_view Key, bool FollowRef = false) {
  return Dict ? PDFCast<TPDFDictionary>(Dict->FindValueByKeyName(Key, FollowRef)) : nullptr;
}
inline int32_t ArrayCount(const TPDFArray *A) { return A ? A->GetCount() : 0; }
// A numeric item truncated to an integer; 0 for anything else.
inline int64_t ArrayInt(const TPDFArray *A, int32_t Index) {
  const TPDFNumeric *N = A ? PDFCast<TPDFNumeric>(A->GetItem(Index)) : nullptr;
  return N ? PDFTruncToInt32(N->AsDouble()) : 0;
}
inline std::string ObjectText(const TPDFObject *Obj) { return Obj ? Obj->OutputText() : std::string(); }

// One temporary structure for a single parse; freed with this object.
class TPDFTempParse {
 public:
  TPDFDictionary *DecodeDict(std::string_view Text) { return PDFCast<TPDFDictionary>(S.Decode(Text)); }
  TPDFDictionary *DecodeDictWithLength(std::string_view Text, int32_t &Length) {
    return PDFCast<TPDFDictionary>(S.DecodeWithLength(Text, Length));
  }
  // The data decoded through the dictionary's filter chain.
  std::string DecodeStreamData(TPDFDictionary *Dict, std::string_view Raw) {
    return S.NewStreamWithDict(Raw, Dict)->GetDecodedStream();
  }
  TPDFStructure S;
};

}  // namespace kfv
