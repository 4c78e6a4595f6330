// The bytes of small embedded JBIG2 streams (ITU-T T.88 7.2, 7.4), written
// by hand for tests: segment headers, page information and generic regions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfv::jbig2_writer {

inline std::string BE32(uint32_t V) { return {char(V >> 24), char(V >> 16), char(V >> 8), char(V)}; }

// A segment header for Refs referred-to numbers (the long form past four),
// each as wide as the segment's number needs; page 1.
inline std::string Header(uint32_t Number, uint8_t Type, const std::vector<uint32_t>& Refs, uint32_t Length) {
  std::string h = BE32(Number) + char(Type);
  const size_t count = Refs.size();
  if (count <= 4) {
    h += char(count << 5);
  } else {
    h += BE32(uint32_t(0xE0000000u | count));
    h += std::string((count + 8) / 8, '\0');
  }
  const int size = Number <= 256 ? 1 : Number <= 65536 ? 2 : 4;
  for (uint32_t r : Refs)
    for (int k = size - 1; k >= 0; --k) h += char(r >> (8 * k));
  return h + char(1) + BE32(Length);
}

inline std::string Seg(uint32_t Number, uint8_t Type, const std::vector<uint32_t>& Refs, const std::string& Data) {
  return Header(Number, Type, Refs, uint32_t(Data.size())) + Data;
}

// Page information: a Width x Height page, no striping.
inline std::string PageInfo(uint32_t Width, uint32_t Height) {
  return Seg(0, 48, {}, BE32(Width) + BE32(Height) + BE32(0) + BE32(0) + std::string(3, '\0'));
}

// Region segment information: a Width x Height region at (X, Y), combined by OR.
inline std::string RegionInfo(uint32_t Width, uint32_t Height, uint32_t X = 0, uint32_t Y = 0) {
  return BE32(Width) + BE32(Height) + BE32(X) + BE32(Y) + '\0';
}

// The data of an arithmetic generic region of template 0 at (X, Y), its
// adaptive pixels where T.88 puts them by default, coded by Code.
inline std::string GenericRegion(uint32_t Width, uint32_t Height, const std::string& Code, uint32_t X = 0,
                                 uint32_t Y = 0) {
  return RegionInfo(Width, Height, X, Y) + '\0' + std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) + Code;
}

}  // namespace kfv::jbig2_writer
