// Built-in encodings, glyph names and standard-14 data. Expected values are
// the published encodings and metrics (ISO 32000-1 Annex D, the standard
// fonts' AFM widths) and Unicode, written here by hand.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/text_strings.h"
#include "engine/fonts/font_data.h"

namespace kfv {
namespace {

TEST(FontDataTest, LatinTableHasTheStandardCountsAndOrder) {
  int Counts[4] = {0, 0, 0, 0};
  for (int R = 0; R < LatinGlyphCount; ++R) {
    const TLatinGlyphRow& Row = LatinGlyph(R);
    Counts[0] += Row.StdCode >= 0;
    Counts[1] += Row.MacCode >= 0;
    Counts[2] += Row.WinCode >= 0;
    Counts[3] += Row.PDFCode >= 0;
    if (R > 0) {
      // Strict less-than on std::string compares bytes, so names must be unique and in byte order,
      // with every capitalised name ahead of every lowercase one. That is why the first row is "A"
      // and the last is "zero".
      EXPECT_LT(std::string(LatinGlyph(R - 1).Name), std::string(Row.Name));
    }
  }
  EXPECT_EQ(Counts[0], 149);
  EXPECT_EQ(Counts[1], 207);
  EXPECT_EQ(Counts[2], 216);
  // 229 is the whole table: "zero", the last row, has StandardGlyphIndex 229. So every row has a
  // PDFDoc code, while the Standard, Mac and Win columns leave some rows without a code.
  EXPECT_EQ(Counts[3], 229);
  EXPECT_STREQ(LatinGlyph(0).Name, "A");
  EXPECT_STREQ(LatinGlyph(LatinGlyphCount - 1).Name, "zero");
}

// Every row must have a PDFDoc code of at least 24, and that code must map back to the row's own
// Unicode value through PDFDocToUnicode.
TEST(FontDataTest, LatinPDFDocColumnAgreesWithThePDFDocEncodingTable) {
  for (int R = 0; R < LatinGlyphCount; ++R) {
    const TLatinGlyphRow& Row = LatinGlyph(R);
    SCOPED_TRACE(Row.Name);
    ASSERT_GE(Row.PDFCode, 24);
    // Minus is the one exception. Its row keeps U+002D (checked below), while PDFDocEncoding gives
    // it U+2212.
    const char16_t Expected = std::string(Row.Name) == "minus" ? u'\u2212' : char16_t(Row.Unicode);
    EXPECT_EQ(PDFDocToUnicode[size_t(Row.PDFCode)], Expected);
  }
  // StandardGlyphIndex is 1-based, so subtract one to get the row.
  EXPECT_EQ(LatinGlyph(StandardGlyphIndex("minus") - 1).Unicode, 0x002D);
}

// One expected glyph name at one code under one built-in encoding.
struct TEncodingCase {
  TPDFEncodingVector Encoding;
  int Code;
  const char* Name;
};

TEST(FontDataTest, EncodingNamesAndDefaults) {
  // WinAnsi fills its unassigned codes 127, 129 and 157 with "bullet", and repeats "space" at 160
  // and "hyphen" at 173. The Symbol encoding leaves uncoded slots as the empty string rather than
  // ".notdef". Identity-H names nothing.
  const TEncodingCase Cases[] = {
      {TPDFEncodingVector::peWinAnsi, 128, "Euro"},
      {TPDFEncodingVector::peWinAnsi, 160, "space"},
      {TPDFEncodingVector::peWinAnsi, 173, "hyphen"},
      {TPDFEncodingVector::peWinAnsi, 127, "bullet"},
      {TPDFEncodingVector::peWinAnsi, 129, "bullet"},
      {TPDFEncodingVector::peWinAnsi, 157, "bullet"},
      {TPDFEncodingVector::peWinAnsi, 31, ".notdef"},
      {TPDFEncodingVector::peWinAnsi, 32, "space"},
      {TPDFEncodingVector::peWinAnsi, 0x8C, "OE"},
      {TPDFEncodingVector::peWinAnsi, 0x9F, "Ydieresis"},
      {TPDFEncodingVector::peWinAnsi, 0xB5, "mu"},
      {TPDFEncodingVector::peWinAnsi, 0x27, "quotesingle"},
      {TPDFEncodingVector::peWinAnsi, 0x60, "grave"},
      {TPDFEncodingVector::peWinAnsi, 0xA6, "brokenbar"},
      {TPDFEncodingVector::peMacRoman, 202, "space"},
      {TPDFEncodingVector::peMacRoman, 219, "currency"},
      {TPDFEncodingVector::peMacRoman, 240, ".notdef"},
      {TPDFEncodingVector::peMacRoman, 0x80, "Adieresis"},
      {TPDFEncodingVector::peMacRoman, 0xDE, "fi"},
      {TPDFEncodingVector::peMacRoman, 0xF5, "dotlessi"},
      {TPDFEncodingVector::peMacRoman, 0xC6, ".notdef"},
      {TPDFEncodingVector::peMacRoman, 0xDA, "fraction"},
      {TPDFEncodingVector::peStandard, 0x27, "quoteright"},
      {TPDFEncodingVector::peStandard, 0x60, "quoteleft"},
      {TPDFEncodingVector::peStandard, 0xA4, "fraction"},
      {TPDFEncodingVector::peStandard, 0xE1, "AE"},
      {TPDFEncodingVector::peStandard, 0xF5, "dotlessi"},
      {TPDFEncodingVector::peStandard, 0xC1, "grave"},
      {TPDFEncodingVector::peStandard, 0x80, ".notdef"},
      {TPDFEncodingVector::pePDFDoc, 24, "breve"},
      {TPDFEncodingVector::pePDFDoc, 0x8A, "minus"},
      {TPDFEncodingVector::pePDFDoc, 0xA0, "Euro"},
      {TPDFEncodingVector::pePDFDoc, 173, ".notdef"},
      {TPDFEncodingVector::pePDFDoc, 0x93, "fi"},
      {TPDFEncodingVector::peMacExpertEncoding, 190, "AEsmall"},
      {TPDFEncodingVector::peMacExpertEncoding, 135, "Aacutesmall"},
      {TPDFEncodingVector::peMacExpertEncoding, 32, "space"},
      {TPDFEncodingVector::peMacExpertEncoding, 226, "zerosuperior"},
      {TPDFEncodingVector::peMacExpertEncoding, 36, "dollaroldstyle"},
      {TPDFEncodingVector::peMacExpertEncoding, 0x57, "fi"},
      {TPDFEncodingVector::peMacExpertEncoding, 0x61, "Asmall"},
      {TPDFEncodingVector::peMacExpertEncoding, 0x7A, "Zsmall"},
      {TPDFEncodingVector::peMacExpertEncoding, 0x3C, ".notdef"},
      {TPDFEncodingVector::peSymbol, 160, "Euro"},
      {TPDFEncodingVector::peSymbol, 0x41, "Alpha"},
      {TPDFEncodingVector::peSymbol, 0x2D, "minus"},
      {TPDFEncodingVector::peSymbol, 0x44, "Delta"},
      {TPDFEncodingVector::peSymbol, 128, ""},
      {TPDFEncodingVector::peSymbol, 0, ""},
      {TPDFEncodingVector::peIdentityH, 65, ".notdef"},
  };
  for (const TEncodingCase& C : Cases) {
    // The enum's numeric value goes into the trace, so a failure shows which encoding it came
    // from.
    SCOPED_TRACE(std::to_string(int(C.Encoding)) + " code " + std::to_string(C.Code));
    EXPECT_EQ(FillEncodingNames(C.Encoding)[size_t(C.Code)], C.Name);
  }
  // Under Identity-H every entry is ".notdef", whatever its code.
  const TPDFCharsetNames Identity = FillEncodingNames(TPDFEncodingVector::peIdentityH);
  for (const std::string& N : Identity) EXPECT_EQ(N, ".notdef");
}

TEST(FontDataTest, MacExpertIsTheWholeEncoding) {
  std::set<std::string> Names;
  for (int R = 0; R < MacExpertGlyphCount; ++R) Names.insert(MacExpertGlyph(R).Name);
  // The set counts distinct names only, so the 165 says nothing about repeated rows.
  EXPECT_EQ(Names.size(), 165u);
  for (const char* N : {"comma", "period", "hyphen", "ff", "ffl", "onehalf", "Zcaronsmall", "rupiah"})
    EXPECT_TRUE(Names.count(N)) << N;
}

TEST(FontDataTest, SymbolUnicodeNames) {
  // Names take the form "U+" plus four uppercase hex digits. Symbol 0x44 gives U+2206, not the
  // Greek Delta U+0394, and 0x2D gives U+2212. Any encoding other than Symbol yields only empty
  // names.
  const TPDFCharsetNames Names = FillSymbolUnicodeNames(TPDFEncodingVector::peSymbol);
  EXPECT_EQ(Names[0x41], "U+0391");
  EXPECT_EQ(Names[0x44], "U+2206");
  EXPECT_EQ(Names[0x2D], "U+2212");
  EXPECT_EQ(Names[160], "U+20AC");
  EXPECT_EQ(Names[128], "");
  for (const std::string& N : FillSymbolUnicodeNames(TPDFEncodingVector::peWinAnsi)) EXPECT_EQ(N, "");
}

TEST(FontDataTest, ZapfDingbatsBuiltInNames) {
  // The built-in ZapfDingbats encoding uses the font's "aN" names. It has 202 coded slots, the
  // same count the FreeType oracle reads from the URW program.
  const TPDFCharsetNames Names = FillZapfDingbatsNames();
  EXPECT_EQ(Names[32], "space");
  EXPECT_EQ(Names[33], "a1");
  EXPECT_EQ(Names[0x34], "a20");
  EXPECT_EQ(Names[128], "a89");
  EXPECT_EQ(Names[254], "a191");
  EXPECT_EQ(Names[127], ".notdef");
  EXPECT_EQ(Names[240], ".notdef");
  int Coded = 0;
  for (const std::string& N : Names) Coded += N != ".notdef";
  EXPECT_EQ(Coded, 202);
}

TEST(FontDataTest, ApplyDifferences) {
  TPDFStructure S;
  struct {
    const char* Text;
    std::vector<std::pair<int, const char*>> Expected;
  } Cases[] = {
      {"[32 /a /b 40 /c]", {{32, "a"}, {33, "b"}, {40, "c"}, {34, ".notdef"}}},
      {"[/x]", {{0, "x"}, {1, ".notdef"}}},
      {"[2147483647 /p /q 65 /r]", {{65, "r"}, {0, ".notdef"}, {255, ".notdef"}}},
      {"[-1 /m /n 255 /o /p]", {{0, "n"}, {255, "o"}}},
      {"[10 (str) /s 12.6 /t true /u]", {{10, "s"}, {13, "t"}, {14, "u"}}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    // Starting from Identity-H means any code the array does not reach keeps ".notdef".
    TPDFCharsetNames Names = FillEncodingNames(TPDFEncodingVector::peIdentityH);
    ApplyDifferences(Names, PDFCast<TPDFArray>(S.Decode(C.Text)));
    for (auto& [Code, Name] : C.Expected) EXPECT_EQ(Names[size_t(Code)], Name) << Code;
  }
}

TEST(FontDataTest, GlyphNameToUnicode) {
  // The function only looks names up in the glyph list. "uniXXXX" forms give 0 here, as do dingbat
  // names like "a20". "union" and "universal" begin with "uni" but are list names.
  const std::pair<const char*, uint16_t> Cases[] = {{"A", 65},
                                                    {"Euro", 8364},
                                                    {"uni20AC", 0},
                                                    {"g123", 0},
                                                    {"", 0},
                                                    {"{brace", 0},
                                                    {"union", 0x222A},
                                                    {"universal", 0x2200},
                                                    {"zero", 0x30},
                                                    {"a20", 0},
                                                    {"dalethatafpatah", 0x05D3},
                                                    {"minus", 0x2212},
                                                    {"Alpha", 0x0391},
                                                    {"a", 0x61},
                                                    {"Aacute", 0xC1},
                                                    {"AAAA", 0}};
  for (auto& [Name, Value] : Cases) EXPECT_EQ(GlyphNameToUnicode(Name), Value) << Name;
  const TPDFCharsetWide Wide = GlyphNamesToUnicode(FillEncodingNames(TPDFEncodingVector::peWinAnsi));
  EXPECT_EQ(Wide[65], u"A");
  EXPECT_EQ(Wide[128], u"\u20AC");
  // Code 0 (".notdef") gives a one-character string holding U+0000, not an empty string.
  EXPECT_EQ(Wide[0], std::u16string(1, u'\0'));
}

TEST(FontDataTest, UnicodeOfGlyphNameForm) {
  // "uni" must be followed by uppercase hex in whole groups of four, and only the first group
  // counts. A ".suffix" is ignored. "u" takes hex too, but the result is 16-bit, so u1F600 fails.
  // The surrogate D800 is rejected. Lowercase hex, three or five digits, and the underscore
  // ligature form all give 0.
  const std::pair<const char*, uint16_t> Cases[] = {{"uni20AC", 0x20AC},
                                                    {"uni0041.sc", 0x41},
                                                    {"uni00410042", 0x41},
                                                    {"u20AC", 0x20AC},
                                                    {"u1F600", 0},
                                                    {"uniD800", 0},
                                                    {"uni20ac", 0},
                                                    {"uni20A", 0},
                                                    {"uni20AC0", 0},
                                                    {"union", 0},
                                                    {"u", 0},
                                                    {"A", 0},
                                                    {"", 0},
                                                    {"u0041_u0042", 0}};
  for (auto& [Name, Value] : Cases) EXPECT_EQ(UnicodeOfGlyphNameForm(Name), Value) << Name;
}

TEST(FontDataTest, UnicodeToGlyphNameAndStandardGlyphIndex) {
  std::string Name = "keep";
  // 0x2D maps to "hyphen", never "minus". Each success overwrites Name.
  EXPECT_TRUE(UnicodeToGlyphName(0x2D, Name));
  EXPECT_EQ(Name, "hyphen");
  EXPECT_TRUE(UnicodeToGlyphName(0x2212, Name));
  EXPECT_EQ(Name, "minus");
  EXPECT_TRUE(UnicodeToGlyphName(0x391, Name));
  EXPECT_EQ(Name, "Alpha");
  Name = "keep";
  // On failure Name is left as it was.
  EXPECT_FALSE(UnicodeToGlyphName(0x4E00, Name));
  EXPECT_EQ(Name, "keep");
  // StandardGlyphIndex is 1-based over the Latin table and gives 0 for names outside it, such as
  // the Symbol-only "Alpha".
  EXPECT_EQ(StandardGlyphIndex("A"), 1);
  EXPECT_EQ(StandardGlyphIndex("zero"), 229);
  EXPECT_EQ(StandardGlyphIndex("Alpha"), 0);
  // This agrees with the MacRoman case above, where code 219 is "currency".
  EXPECT_EQ(LatinGlyph(StandardGlyphIndex("currency") - 1).MacCode, 219);
}

TEST(FontDataTest, StandardWidths) {
  // Font numbers follow the face order of the oracle test: 1–4 Courier, 5–8 Helvetica, 9–12 Times,
  // 13 Symbol, 14 ZapfDingbats. Widths are looked up through the glyph names of the given
  // encoding, and W is reused across calls.
  const TPDFCharsetNames Win = FillEncodingNames(TPDFEncodingVector::peWinAnsi);
  TPDFCharsetWidths W{};
  struct {
    int Font;
    int Code;
    double Width;
  } Cases[] = {
      {1, 'A', 600}, {2, 'W', 600}, {5, 'A', 667}, {5, 'a', 556}, {5, ' ', 278},   {5, 'W', 944},
      {6, 'A', 722}, {9, 'A', 722}, {9, 'a', 444}, {9, ' ', 250}, {10, 'W', 1000}, {11, 'A', 611},
      {1, 128, 600}, {5, 128, 556}, {9, 128, 500}, {5, 31, 750},  {5, 127, 350},
  };
  for (auto& C : Cases) {
    GetStandardFontWidths(C.Font, Win, W);
    EXPECT_EQ(W[size_t(C.Code)], C.Width) << C.Font << " " << C.Code;
  }
  for (int R = 0; R < LatinGlyphCount; ++R)
    for (int F = 1; F <= 4; ++F) EXPECT_EQ(StandardLatinWidth(F, R), 600);
  TPDFCharsetNames Names = FillEncodingNames(TPDFEncodingVector::peIdentityH);
  Names[65] = "Alpha";
  Names[66] = "Euro";
  GetStandardFontWidths(13, Names, W);
  // Symbol looks widths up by name: "Alpha" is 722, while "Euro" and the ".notdef" at 67 are both
  // 750.
  EXPECT_EQ(W[65], 722);
  EXPECT_EQ(W[66], 750);
  EXPECT_EQ(W[67], 750);

  TPDFCharsetWidths Z;
  Z.fill(-1);
  // ZapfDingbats ignores the names passed in and uses its own codes (65 holds "Alpha" yet 33 gets
  // a1's 974). Uncoded codes inside the range get 0, while codes 31 and 255 keep their -1.
  GetStandardFontWidths(14, Names, Z);
  EXPECT_EQ(Z[32], 278);
  EXPECT_EQ(Z[33], 974);
  EXPECT_EQ(Z[254], 918);
  for (int C : {127, 142, 150, 160, 240}) EXPECT_EQ(Z[size_t(C)], 0) << C;
  EXPECT_EQ(Z[31], -1);
  EXPECT_EQ(Z[255], -1);
  TPDFCharsetWidths Same;
  Same.fill(-2);
  // Font numbers outside 1–14 leave the array untouched.
  GetStandardFontWidths(15, Names, Same);
  GetStandardFontWidths(0, Names, Same);
  for (double V : Same) EXPECT_EQ(V, -2);
}

TEST(FontDataTest, StandardFontRecords) {
  // These tables are indexed by font number: 5 is Helvetica and 12 is Times-BoldItalic. Alias
  // lists are '*'-separated with a trailing '*'.
  EXPECT_EQ(StandardFontMetrics[5].Ascender, 718);
  EXPECT_EQ(StandardFontMetrics[5].Descender, -207);
  EXPECT_EQ(StandardFontMetrics[12].FontBBox[0], -200);
  EXPECT_STREQ(StandardFontAliases[9], "Times-Roman*TimesNewRoman*TimesNewRomanPS*TimesNewRomanPSMT*");
  EXPECT_STREQ(StandardFontSubstitutes[7], "Arial,BoldItalic");
  EXPECT_STREQ(StandardFontSubstitutes[14], "ZapfDingbats");
  // MacintoshGlyphName indexes the Macintosh standard glyph order, in which 0 is ".notdef" and 3
  // is "space".
  EXPECT_STREQ(MacintoshGlyphName(0), ".notdef");
  EXPECT_STREQ(MacintoshGlyphName(3), "space");
  EXPECT_STREQ(MacintoshGlyphName(257), "dcroat");
}

}  // namespace
}  // namespace kfv
