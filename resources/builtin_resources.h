#pragma once
// The engine's built-in data, embedded at build time from resources/: each
// resource is kept as stored (the font data zlib-compressed).

#include <string_view>

namespace kfv {

// Resource numbers.
inline constexpr int ResAdobeJapan1ToUnicode = 11101;  // Adobe-Japan1 CID -> Unicode
inline constexpr int Res90mspRKSJH = 11102;            // 90msp-RKSJ-H code -> CID
inline constexpr int Res90msRKSJH = 11103;             // 90ms-RKSJ-H code -> CID
inline constexpr int ResShiftJISToUnicode = 11104;     // Shift-JIS code -> Unicode
inline constexpr int ResGBKToUnicode = 11105;          // GBK code -> Unicode
inline constexpr int ResGBKEUCH = 11106;               // GBK-EUC-H code -> Adobe-GB1 CID
inline constexpr int ResAdobeGB1ToUnicode = 11107;     // Adobe-GB1 CID -> Unicode
inline constexpr int ResGlyphList = 15902;             // glyph names -> Unicode
inline constexpr int ResDingbatsFont = 15903;          // TrueType stand-in for ZapfDingbats
inline constexpr int ResSymbolFont = 15904;            // TrueType stand-in for Symbol

// The stored bytes of resource Id; empty when there is none.
std::string_view BuiltInResource(int Id);

}  // namespace kfv
