#pragma once
// The fixed knowledge about fonts the engine carries: built-in single-byte
// encodings as glyph-name arrays, glyph names and their Unicode values, the
// standard 14 fonts' widths, metrics, alias names and installed stand-ins,
// and the replacement TrueType programs for ZapfDingbats and Symbol.
// Everything here is process-wide, filled once and then only read; glyph
// names are byte strings compared case-sensitively.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/pdf_object_events.h"

namespace kfv {

class TPDFArray;
class TBrakaPDFStringList;

enum class TPDFEncodingVector {
  peStandard,
  peMacRoman,
  peWinAnsi,
  pePDFDoc,
  peMacExpertEncoding,
  peSymbol,
  peIdentityH
};

// Per-code arrays of a simple font.
using TPDFCharsetNames = std::array<std::string, 256>;
using TPDFCharsetWide = std::array<std::u16string, 256>;
using TPDFCharsetWidths = std::array<double, 256>;  // 1/1000 em

// Rows of the generated tables (standard_font_tables.inc).
struct TLatinGlyphRow {
  const char* Name;
  uint16_t Unicode;
  int16_t StdCode, MacCode, WinCode, PDFCode;  // -1: not in that encoding
};
struct TCodedGlyphRow {
  const char* Name;
  int16_t Code;
};
struct TSymbolGlyphRow {
  const char* Name;
  int16_t Width;
  int16_t Code;
  uint16_t Unicode;
};
struct TStandardFontMetrics {
  int32_t FontBBox[4];
  int32_t Ascender, Descender;
};

inline constexpr int LatinGlyphCount = 229;
inline constexpr int MacExpertGlyphCount = 165;
inline constexpr int SymbolGlyphCount = 189;

// Table rows, in ascending byte order of the name.
const TLatinGlyphRow& LatinGlyph(int Row);      // 0-based
const TCodedGlyphRow& MacExpertGlyph(int Row);  // 0-based
const TSymbolGlyphRow& SymbolGlyph(int Row);    // 0-based
// The 258 standard Macintosh glyph names of the TrueType 'post' table.
const char* MacintoshGlyphName(int Index);

// The standard 14 fonts, numbered 1..14: Courier, Courier-Bold,
// Courier-BoldOblique, Courier-Oblique, Helvetica, Helvetica-Bold,
// Helvetica-BoldOblique, Helvetica-Oblique, Times-Roman, Times-Bold,
// Times-Italic, Times-BoldItalic, Symbol, ZapfDingbats. Index 0 is unused.
extern const std::array<TStandardFontMetrics, 15> StandardFontMetrics;
extern const std::array<const char*, 15> StandardFontAliases;
extern const std::array<const char*, 15> StandardFontSubstitutes;
// The width of standard font FontNumber (1..12) for Latin glyph table row Row (0-based).
int StandardLatinWidth(int FontNumber, int Row);
// ZapfDingbats width of a code; 0 outside 32..254 or without a glyph.
int ZapfDingbatsWidth(int Code);
// The glyph name of a code in the ZapfDingbats font's built-in encoding; empty
// when the code has no glyph.
std::string_view ZapfDingbatsGlyphName(int Code);

// The glyph names of an encoding; TPDFEncodingVector::peSymbol leaves codes without a glyph empty.
TPDFCharsetNames FillEncodingNames(TPDFEncodingVector Encoding);
// TPDFEncodingVector::peSymbol: "U+XXXX" for every Symbol glyph's code; otherwise all empty.
TPDFCharsetNames FillSymbolUnicodeNames(TPDFEncodingVector Encoding);
// The ZapfDingbats built-in encoding: glyph names by code, ".notdef" where none.
TPDFCharsetNames FillZapfDingbatsNames();
// Walks a /Differences array: a number sets the current code, a name is stored
// at it and advances it; names outside 0..255 are skipped, other items ignored.
void ApplyDifferences(TPDFCharsetNames& Names, const TPDFArray* Differences, const TPDFFindObjectEvent& Find = {});
// Per code the one-character string of the name's Unicode value (U+0000 when unknown).
TPDFCharsetWide GlyphNamesToUnicode(const TPDFCharsetNames& Names);
// Standard widths for font 1..14 by name (750 when unknown); font 14 by code 32..254.
void GetStandardFontWidths(int FontNumber, const TPDFCharsetNames& Names, TPDFCharsetWidths& Widths);
// 1-based row of Name in the Latin glyph table, 0 when absent.
int StandardGlyphIndex(std::string_view Name);
// The glyph list's 16-bit value for Name, 0 when unknown.
uint16_t GlyphNameToUnicode(std::string_view Name);
// The value a name of the forms uniXXXX and uXXXX to uXXXXXX writes (upper-case
// hexadecimal, a suffix after a period ignored; the first of several uni
// groups): 0 for any other name and for values outside the 16-bit plane or
// among the surrogates.
uint16_t UnicodeOfGlyphNameForm(std::string_view Name);
// The glyph name of a Unicode value (Latin table first, then Symbol); Name is
// left unchanged and the result False when there is none.
bool UnicodeToGlyphName(uint16_t Unicode, std::string& Name);

// The installed font families of a character set (1: any, 128: Japanese,
// 129: Korean, 134: Simplified Chinese), sorted case-insensitively; filled
// on first use and kept until the process ends.
const TBrakaPDFStringList& GetInstalledFontFamilies(int CharSet);

// The inflated replacement TrueType program for ZapfDingbats; each call
// returns its own copy.
std::string LoadBuiltInDingbatsFont();

}  // namespace kfv
