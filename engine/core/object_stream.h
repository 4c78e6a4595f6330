// One object stream, read once: its decoded data and where each object's text
// lies in it. Both document roads read objects inside object streams through
// this unit; the few points where their rules differ are TPDFObjectStreamRules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/pdf_diagnostics.h"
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

  // The text of object ObjNum, which the cross-reference data places at
  // Index. When the stream lists another number there, ObjNum is looked up in
  // the stream's own number list (the first place that lists it): writers that
  // keep the index in a two-byte field wrap it past 65,535. nullopt when the
  // stream does not list ObjNum at all. At, when given, gets the index used.
  // The view lives as long as this index; it is empty when the object's span is.
  std::optional<std::string_view> ObjectText(int32_t ObjNum, int32_t Index, int32_t *At = nullptr) const;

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
  // Object number -> its first index, made when a lookup by number is first needed.
  mutable std::unordered_map<int64_t, int32_t> FByNumber;
  mutable bool FByNumberMade = false;
};

// The text of object ObjNum, which the cross-reference data places at Index
// of object stream StreamNum (Stream, nullptr when that is no usable object
// stream), with what was amiss recorded in Sink: the stream lists the object
// at another index, or not at all.
std::optional<std::string_view> PDFCompactObjectText(const TPDFObjectStreamIndex *Stream, int32_t StreamNum,
                                                     int32_t ObjNum, int32_t Index, TPDFDiagnostics &Sink);

}  // namespace kfv
