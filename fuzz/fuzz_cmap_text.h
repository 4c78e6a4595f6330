// Entry of the CMap-text fuzz target, shared with the regression test that
// replays saved inputs. The input is read as a ToUnicode CMap: the ranges must
// be in bounds, and the Unicode texts of every one-byte code and of a sample
// of two-byte codes are taken from them. It is also read as an embedded
// encoding CMap, which splits the input's first bytes into CIDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/fonts/cmap_text.h"
#include "engine/fonts/embedded_cmap.h"

namespace kfv::fuzz {

inline void RequireCMap(bool ok) {
  if (!ok) std::abort();
}

inline int CMapTextOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TPDFCMap Map;
  bool OneByte = false;
  ParseCMapText(Text, Map, OneByte);
  RequireCMap(Map.size() <= CMapMaxEntries);
  for (const TPDFCMapEntry& E : Map) {
    RequireCMap(!E.ResultCodes.empty() && E.ResultCodes.size() <= CMapMaxTargetBytes / 2 + 1);
    for (int32_t U : E.ResultCodes) RequireCMap(U >= 0 && U <= 0xFFFF);
  }
  TPDFCharsetWide Wide;
  ApplyToUnicodeToCharset(Map, Wide);
  std::u16string Text16;
  for (uint32_t Code = 0; Code < 0x10000; Code += 251) CMapTargetText(Map, Code, Text16);
  TPDFEmbeddedCMap Embedded;
  Embedded.Load(Text);
  TBrakaPDFCodeList CIDs;
  const std::string_view Shown = Text.substr(0, 256);
  Embedded.CIDs(Shown, CIDs);
  RequireCMap(CIDs.size() <= Shown.size());
  for (int32_t CID : CIDs) RequireCMap(CID >= 0);
  return 0;
}

}  // namespace kfv::fuzz
