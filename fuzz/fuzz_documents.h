// Entries of the document fuzz targets, shared with the regression test that
// replays saved inputs: the cross-reference reader, the damaged-file scan and
// a whole-file open from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/object_access.h"
#include "engine/core/pdf_document.h"
#include "engine/core/streams.h"
#include "engine/core/xref_reader.h"

namespace kfv::fuzz {

inline int XRefReaderOneInput(const std::uint8_t *Data, std::size_t Size) {
  TMemoryStream S(std::string(reinterpret_cast<const char *>(Data), Size));
  TPDFXRefReader R(&S);
  std::size_t Items = 0;
  R.OnXRefItem = [&](int32_t, int64_t, int32_t, char) { ++Items; };
  R.OnXRefTrailer = [&](const std::string &) {};
  R.OnXRefRead = [&](int64_t) {};
  const int64_t Start = R.FindXRefPos();
  R.ReadXRef(Start);
  // Also read from every small offset: broken startxref values are common.
  for (int64_t p = 0; p < 64 && p < static_cast<int64_t>(Size); p += 9) R.ReadXRef(p);
  return 0;
}

inline int RawAnalyserOneInput(const std::uint8_t *Data, std::size_t Size) {
  TMemoryStream S(std::string(reinterpret_cast<const char *>(Data), Size));
  TBRKRawAnalyser A;
  A.LoadFromStream(&S);
  for (int32_t i = 0; i < A.ObjectCount(); ++i)
    if (A.GetLocation(i) < 0 || A.GetLocation(i) >= static_cast<int64_t>(Size)) std::abort();
  return 0;
}

inline int DocumentOpenOneInput(const std::uint8_t *Data, std::size_t Size) {
  TPDFDocument D;
  if (D.LoadFromBytes(std::string(reinterpret_cast<const char *>(Data), Size), u"") != TBRKLoadResult::lrOkay)
    return 0;
  const int32_t N = D.PageCount();
  for (int32_t i = 1; i <= N && i <= 8; ++i) D.PageTree()->GetPage(i);
  D.GetPrintOCGList();
  return 0;
}

}  // namespace kfv::fuzz
