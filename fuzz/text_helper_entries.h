// Fuzz entry points of the text helpers (UTF converters, PDF text strings,
// number text), shared by the libFuzzer targets and the regression test that
// replays fuzz/regressions/<target>/ in CI. Each checks the helpers'
// invariants and aborts when one breaks.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/byte_strings.h"
#include "engine/core/engine_errors.h"
#include "engine/core/string_lists.h"
#include "engine/core/text_strings.h"

namespace kfv::fuzz {

// Prints the broken property's text to stderr before aborting, so a crash report names which
// invariant failed.
inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// No lone surrogates and no noncharacters: what the converters emit.
inline bool IsCleanUTF16(std::u16string_view w) {
  for (size_t i = 0; i < w.size(); ++i) {
    const char16_t u = w[i];
    char32_t cp = u;
    // A high surrogate must be followed by a low one; the pair becomes one code point, e.g. D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return false;
      cp = 0x10000 + (char32_t(u & 0x3FF) << 10) + (w[i + 1] & 0x3FF);
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
    // Rejects U+FDD0..U+FDEF and every code point whose low 16 bits are FFFE or FFFF, e.g. 0x1FFFF
    // & 0xFFFE == 0xFFFE.
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
  }
  return true;
}

inline bool StartsWithLengthTag(std::u16string_view w) {
  // Only the high bytes are tested (0xE7 then 0xF8); the low bytes may be anything.
  return w.size() >= 2 && (w[0] >> 8) == 0xE7 && (w[1] >> 8) == 0xF8;
}

inline std::u16string UnitsOf(std::string_view bytes) {
  // Reads the bytes as little-endian units, so 0x41 0x00 gives u'A'; an odd last byte is dropped.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t k = 0; k < units.size(); ++k)
    units[k] = static_cast<char16_t>(uint8_t(bytes[2 * k]) | (uint16_t(uint8_t(bytes[2 * k + 1])) << 8));
  return units;
}

inline void FuzzUTFConverters(const uint8_t* Data, size_t Size) {
  const std::string_view in(reinterpret_cast<const char*>(Data), Size);

  const std::u16string wide = UTF8ToWide(in);
  Require(IsCleanUTF16(wide), "UTF8ToWide emits clean UTF-16");
  // Each code point takes at least as many UTF-8 bytes as UTF-16 units (one byte to one unit, four
  // bytes to two), so the output can never be longer.
  Require(wide.size() <= in.size(), "UTF8ToWide never grows");
  // The round trip is checked only when the text does not begin with U+FEFF or a length tag.
  if (wide.empty() || (wide[0] != 0xFEFF && !StartsWithLengthTag(wide)))
    Require(UTF8ToWide(WideToUTF8(wide)) == wide, "UTF-8 round trip of clean text");

  const std::u16string stopped =
      ConvertUTF8ToUTF16(in, TUTFByteOrder::LittleEndian, TUTFSignature::Keep, TUTFErrorMode::Stop);
  const std::u16string replaced =
      ConvertUTF8ToUTF16(in, TUTFByteOrder::LittleEndian, TUTFSignature::Keep, TUTFErrorMode::Replace);
  // Both modes give the same output up to the first bad sequence, so the Stop result must equal
  // the start of the Replace result.
  Require(replaced.compare(0, stopped.size(), stopped) == 0, "stopping gives a prefix of replacing");

  // The same bytes as UTF-16 units in both orders.
  const std::u16string units = UnitsOf(in);
  // The units may hold lone surrogates, yet going to UTF-8 and back must still give clean text.
  const std::string utf8 = WideToUTF8(units);
  const std::u16string back = UTF8ToWide(utf8);
  Require(IsCleanUTF16(back), "UTF-16 to UTF-8 emits clean text");
  const std::u16string be = ConvertUTF16ToUTF16(units, TUTFByteOrder::LittleEndian, TUTFByteOrder::BigEndian,
                                                TUTFSignature::Keep, TUTFErrorMode::Replace);
  const std::u16string le = ConvertUTF16ToUTF16(be, TUTFByteOrder::BigEndian, TUTFByteOrder::LittleEndian,
                                                TUTFSignature::Keep, TUTFErrorMode::Replace);
  Require(IsCleanUTF16(le), "UTF-16 conversion emits clean text");
  // A second conversion between the same byte orders must change nothing once the text is clean.
  Require(ConvertUTF16ToUTF16(le, TUTFByteOrder::LittleEndian, TUTFByteOrder::LittleEndian, TUTFSignature::Keep,
                              TUTFErrorMode::Replace) == le,
          "clean UTF-16 converts to itself");
  const std::string viaLe =
      ConvertUTF16ToUTF8(le, TUTFByteOrder::LittleEndian, TUTFSignature::Keep, TUTFErrorMode::Replace);
  const std::string direct =
      ConvertUTF16ToUTF8(units, TUTFByteOrder::LittleEndian, TUTFSignature::Keep, TUTFErrorMode::Replace);
  // Converting the cleaned units must give the same UTF-8 as converting the raw units directly.
  Require(viaLe == direct, "byte orders agree");
}

inline void FuzzPDFTextStrings(const uint8_t* Data, size_t Size) {
  const std::string_view in(reinterpret_cast<const char*>(Data), Size);
  const std::u16string wide = PDFTextStringToWide(in);
  const std::string bytes = WideToPDFTextString(wide);
  const std::u16string again = PDFTextStringToWide(bytes);
  // A PDFDocEncoding text cannot begin with the two characters whose bytes
  // form a byte-order mark; a length tag is stripped by design.
  const bool markLike =
      wide.size() >= 2 && ((wide[0] == 0xFE && wide[1] == 0xFF) || (wide[0] == 0xFF && wide[1] == 0xFE));
  // The round trip is required only for clean text that has no length tag and does not begin with
  // the FE FF or FF FE pair.
  if (IsCleanUTF16(wide) && !StartsWithLengthTag(wide) && !markLike)
    Require(again == wide, "PDF text string round trip");
  // Read-back text may be unclean only when the written bytes begin FF FE.
  Require(IsCleanUTF16(again) || (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE),
          "written text strings read back clean");

  // The string list's line splitter on the same bytes.
  TBrakaPDFStringList lines;
  lines.SetText(in);
  size_t total = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) total += lines[i].size();
  // The line separators are not kept in the lines, so their total length cannot exceed the
  // input's.
  Require(total <= in.size(), "lines never hold more than the text");
  Require(lines.Count() <= static_cast<int32_t>(in.size()) + 1, "at most one line per byte");
}

inline void FuzzNumberText(const uint8_t* Data, size_t Size) {
  const std::string_view in(reinterpret_cast<const char*>(Data), Size);

  double parsed = 0;
  ParseDecimalText(in, parsed);
  // Whatever the input, the parsed value must be finite, and text that is not decimal must leave
  // it at 0.
  Require(std::isfinite(parsed), "decimal text is finite");
  if (!IsDecimalText(in)) Require(parsed == 0, "non-decimal text reads as 0");

  // Two different defaults tell success from fallback: "5" gives 5 and 5, while "x" gives 0 and 1.
  const int32_t a = StrToIntDefA(in, 0), b = StrToIntDefA(in, 1);
  bool raised = false;
  int32_t strict = 0;
  try {
    strict = StrToIntA(in);
  } catch (const EConvertError&) {
    raised = true;
  }
  Require(raised == (a != b), "StrToIntA raises exactly when the default is taken");
  if (!raised) Require(strict == a, "StrToIntA and StrToIntDefA agree");
  const int64_t wide = StrToInt64DefA(in, 7);
  // Inputs holding '$' are left out of the 32-bit and 64-bit comparison.
  if (!raised && (in.find('$') == std::string_view::npos)) Require(wide == a, "32- and 64-bit parsers agree");

  // A double and a decimal count from the first bytes.
  if (Size >= 9) {
    double value;
    std::memcpy(&value, Data, sizeof value);
    // Byte 8 modulo 14, minus 1: byte 0 gives -1, byte 13 gives 12.
    const int32_t decimals = static_cast<int32_t>(Data[8] % 14) - 1;  // -1 .. 12
    const std::string text = FloatToStrPrec(value, decimals);
    Require(!text.empty(), "number text is never empty");
    Require(IsDecimalText(text), "number text is decimal text");
    Require(text != "-0", "no negative zero");
    // When there is a decimal point, text such as "2.50" or "3." fails this check.
    if (text.find('.') != std::string::npos) Require(text.back() != '0' && text.back() != '.', "trailing zeros cut");
    // Read-back is checked only for finite values below 1e15 with at most 9 decimals.
    if (std::isfinite(value) && std::fabs(value) < 1e15 && decimals <= 9) {
      const double back = DecimalTextToFloat(text);
      // With 2 decimals the step is 0.01, so the read-back value must lie within 0.005 of the
      // original, plus a 1e-15 relative slack; with -1 or 0 decimals the step is 1.
      const double step = decimals <= 0 ? 1.0 : std::pow(10.0, -decimals);
      Require(std::fabs(back - value) <= step / 2 + std::fabs(value) * 1e-15 + 1e-300, "number text reads back");
    }
    (void)FormatFloatA(in.substr(9, 64), value);
  }
}

}  // namespace kfv::fuzz
