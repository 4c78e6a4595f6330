#pragma once
// Fixed data of the CFF format (Adobe Technical Note 5176, appendices A and
// C): the standard strings and the two predefined expert charsets. The
// Standard Encoding names the same glyphs as StandardEncoding (font_data.h).

#include <cstdint>
#include <span>
#include <string_view>

namespace kfv {

// SIDs 0 (".notdef") to 390 ("Semibold") name standard strings; higher SIDs
// index a font's own String INDEX.
inline constexpr int32_t CFFStandardStringCount = 391;

// The standard string of SID; "" outside 0..390.
std::string_view CFFStandardString(int32_t SID);

// Predefined charsets 1 (Expert, 166 glyphs) and 2 (Expert Subset, 87 glyphs):
// the SID of each glyph in glyph order, glyph 0 being ".notdef".
std::span<const uint16_t> CFFExpertCharset();
std::span<const uint16_t> CFFExpertSubsetCharset();

}  // namespace kfv
