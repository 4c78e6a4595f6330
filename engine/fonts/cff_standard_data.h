#pragma once
// Fixed data of the CFF format (Adobe Technical Note 5176, appendices A to C):
// the standard strings, the Standard Encoding and the two predefined expert
// charsets.

#include <cstdint>
#include <span>
#include <string_view>

namespace kfv {

// SIDs 0 (".notdef") to 390 ("Semibold") name standard strings; higher SIDs
// index a font's own String INDEX.
inline constexpr int32_t CFFStandardStringCount = 391;

// The standard string of SID; "" outside 0..390.
std::string_view CFFStandardString(int32_t SID);

// The SID the Standard Encoding gives a code (0, ".notdef", where it has none).
uint16_t CFFStandardEncodingSID(uint8_t Code);

// Predefined charsets 1 (Expert, 166 glyphs) and 2 (Expert Subset, 87 glyphs):
// the SID of each glyph in glyph order, glyph 0 being ".notdef".
std::span<const uint16_t> CFFExpertCharset();
std::span<const uint16_t> CFFExpertSubsetCharset();

}  // namespace kfv
