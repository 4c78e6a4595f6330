// One object stream, read once: its decoded data and where each object's text
// lies in it. Both document roads read objects inside object streams through
// this unit; the few points where their rules differ are TPDFObjectStreamRules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_objects.h"

namespace kfv {

struct TPDFObjectStreamRules {
  // /First 0 is read (direct access); otherwise the stream holds nothing.
  bool FirstMayBeZero = false;
  // An object whose following offset is no number runs to the end of the
  // data (whole file); otherwise its text is empty.
  bool OpenEndAfterNonNumber = false;
};

class TPDFObjectStreamIndex {
 public:
  // Dict is the object stream's dictionary (its /Type must be /ObjStm), Data
  // its decoded data.
  TPDFObjectStreamIndex(const TPDFDictionary *Dict, std::string Data, const TPDFObjectStreamRules &Rules);

  // The text of the object at Index when the stream lists ObjNum there;
  // nullopt when the stream does not hold it there. The view lives as long as
  // this index; it is empty when the object's span is.
  std::optional<std::string_view> ObjectText(int32_t ObjNum, int32_t Index) const;

  bool Valid() const { return FValid; }
  int32_t N() const { return FN; }
  int32_t First() const { return FFirst; }
  const std::string &Data() const { return FData; }

 private:
  TPDFObjectStreamRules FRules;
  std::string FData;
  bool FValid = false;
  int32_t FN = 0, FFirst = 0;
  // 2 × N items of the header: object number, offset; nullopt for no number.
  std::vector<std::optional<int64_t>> FItems;
};

}  // namespace kfv
