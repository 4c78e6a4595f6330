// The font analysis without glyph producers: widths, metrics, encodings and
// Differences, the standard 14 fonts' data, composite fonts, code lists,
// Unicode tables, the index of analysed fonts and the crypt callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/embedded_cmap.h"
#include "engine/fonts/font_collection.h"
#include "tests/engine/fonts/font_collection_objects.h"

namespace kfv {
namespace {

using font_test::TTestDocument;

// Analyses the font dictionary Text (object 1) and returns its entry.
const TPDFFontCollectionData& Analyse(TPDFFontCollection& C, TTestDocument& D, const std::string& Text) {
  // The font is always object 1, and Attach must precede GetFontData so that references inside the
  // dictionary, such as 2 0 R, resolve through the test document.
  D.Add(1, Text);
  D.Attach(C);
  C.GetFontData(D.Ref(1));
  return *C.FoundFontData();
}

// MissingWidth is 500 through two references (descriptor 2, then 5 0 R); with FirstChar -2 the
// third array item (3) lands on code 0, and with FirstChar 254 only two items fit below 256.
TEST(FontCollectionTest, WidthsOfSimpleFonts) {
  struct {
    const char* Name;
    std::string Font;
    std::vector<std::pair<int, double>> Expected;
  } Cases[] = {
      {"the Part's example",
       "<< /Subtype /TrueType /FirstChar 32 /LastChar 34 /Widths [250 333] /FontDescriptor 2 0 R >>",
       {{32, 250}, {33, 333}, {34, 500}, {0, 500}, {255, 500}}},
      {"FirstChar below 0",
       "<< /Subtype /TrueType /FirstChar -2 /LastChar 2 /Widths [1 2 3 4 5] /FontDescriptor 2 0 R >>",
       {{0, 3}, {1, 4}, {2, 5}, {3, 500}}},
      {"LastChar above 255",
       "<< /Subtype /TrueType /FirstChar 254 /LastChar 300 /Widths [1 2 3 4] /FontDescriptor 2 0 R >>",
       {{253, 500}, {254, 1}, {255, 2}, {0, 500}}},
      {"LastChar cuts the array",
       "<< /Subtype /TrueType /FirstChar 65 /LastChar 66 /Widths [1 2 3] /FontDescriptor 2 0 R >>",
       {{65, 1}, {66, 2}, {67, 500}}},
      {"items that are no numbers give 0; references are resolved",
       "<< /Subtype /TrueType /FirstChar 10 /LastChar 13 /Widths [100 /x (s) 3 0 R] /FontDescriptor 2 0 R >>",
       {{10, 100}, {11, 0}, {12, 0}, {13, 400}}},
      {"an indirect Widths array",
       "<< /Subtype /TrueType /FirstChar 0 /LastChar 0 /Widths 4 0 R /FontDescriptor 2 0 R >>",
       {{0, 123}, {1, 500}}},
      {"no FirstChar: MissingWidth throughout",
       "<< /Subtype /TrueType /LastChar 2 /Widths [1 2 3] /FontDescriptor 2 0 R >>",
       {{0, 500}, {1, 500}}},
      {"Widths no array",
       "<< /Subtype /TrueType /FirstChar 0 /LastChar 2 /Widths 7 /FontDescriptor 2 0 R >>",
       {{0, 500}, {2, 500}}},
      {"huge FirstChar",
       "<< /Subtype /TrueType /FirstChar 2147483647 /LastChar 255 /Widths [1 2] /FontDescriptor 2 0 R >>",
       {{0, 500}, {255, 500}}},
      {"huge negative FirstChar",
       "<< /Subtype /TrueType /FirstChar -2147483648 /LastChar 5 /Widths [1 2] /FontDescriptor 2 0 R >>",
       {{0, 500}, {1, 500}}},
      {"no descriptor: widths 0 but the array's",
       "<< /Subtype /TrueType /FirstChar 1 /LastChar 1 /Widths [9] >>",
       {{0, 0}, {1, 9}, {2, 0}}},
  };
  // The huge FirstChar cases must not wrap around into the table: every code keeps MissingWidth,
  // so neither 1 nor 2 shows up anywhere.
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TTestDocument D;
    // MissingWidth is given indirectly on purpose, so the default width is read only after the
    // reference is resolved.
    D.Add(2, "<< /Type /FontDescriptor /MissingWidth 5 0 R >>");
    D.Add(3, "400");
    D.Add(4, "[123]");
    D.Add(5, "500");
    TPDFFontCollection C;
    const TPDFFontCollectionData& F = Analyse(C, D, K.Font);
    for (const auto& [Code, Width] : K.Expected) {
      SCOPED_TRACE(Code);
      EXPECT_EQ(F.Widths[size_t(Code)], Width);
    }
    // Without glyph producers no rasterizer is attached, whatever the widths.
    EXPECT_EQ(F.Rasterizer, nullptr);
  }
}

// LastChar 400 is clamped to 255, the last code of a simple font, while FirstChar stays as given.
TEST(FontCollectionTest, FirstAndLastChar) {
  TTestDocument D;
  TPDFFontCollection C;
  const auto& F = Analyse(C, D, "<< /Subtype /TrueType /FirstChar 32 /LastChar 400 /Widths [] >>");
  EXPECT_EQ(F.FirstChar, 32);
  EXPECT_EQ(F.LastChar, 255);
}

TEST(FontCollectionTest, DescriptorMetricsInEmUnits) {
  struct {
    const char* Font;
    double Ascent, Descent;
    TPDFFontBound Bound;
  } Cases[] = {
      {"<< /Subtype /Type1 /FontDescriptor << /Ascent 0.9 /Descent -0.2 >> >>", 900, -200, {}},
      {"<< /Subtype /Type1 /FontDescriptor << /Ascent 1.4 /Descent -1.5 >> >>", 1400, -2, {}},
      {"<< /Subtype /Type1 /FontDescriptor << /Ascent 2 /Descent 0.5 >> >>", 2, 500, {}},
      {"<< /Subtype /Type1 /FontDescriptor << /Ascent 718 /Descent -207 /FontBBox [-166.5 -225 1000 931.5] >> >>",
       718,
       -207,
       {-166, 932, 1000, -225}},
      // A TrueType descriptor with Ascent below Descent.
      {"<< /Subtype /TrueType /FontDescriptor << /Ascent -200 /Descent 800 /CapHeight 700 >> >>", 900, -800, {}},
      // CapHeight in em units too; a TrueType descriptor's FontBBox is not read.
      {"<< /Subtype /TrueType /FontDescriptor << /Ascent -0.2 /Descent 0.8 /CapHeight 0.7 /FontBBox [1 2 3 4] >> >>",
       900,
       -800,
       {}},
      // The font dictionary's own FontBBox (Type 3 fonts carry one).
      {"<< /Subtype /Type3 /FontBBox [0 -10.4 20.6 30] >>", 0, 0, {0, 30, 21, -10}},
      {"<< /Subtype /Type3 /FontBBox [0 -10 20] >>", 0, 0, {}},
  };
  // A FontBBox of only three numbers, as in the last Type 3 case, leaves the bound all zero.
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Font);
    TTestDocument D;
    TPDFFontCollection C;
    const auto& F = Analyse(C, D, K.Font);
    EXPECT_EQ(F.Ascent, K.Ascent);
    EXPECT_EQ(F.Descent, K.Descent);
    EXPECT_EQ(F.Bound.Left, K.Bound.Left);
    EXPECT_EQ(F.Bound.Top, K.Bound.Top);
    EXPECT_EQ(F.Bound.Right, K.Bound.Right);
    EXPECT_EQ(F.Bound.Bottom, K.Bound.Bottom);
  }
}

// In the base-encoding case 32 and 33 take a and b, 34 keeps MacRoman's quotedbl and 40 takes c;
// with 2147483647 and 300 their names are skipped, 255 takes d and e would fall on 256 and is
// dropped; -1 puts a out of range and b on 0.
TEST(FontCollectionTest, EncodingsAndDifferences) {
  struct {
    const char* Name;
    std::string Encoding;
    std::vector<std::pair<int, const char*>> Expected;
  } Cases[] = {
      {"none: StandardEncoding", "", {{39, "quoteright"}, {65, "A"}, {128, ".notdef"}}},
      {"WinAnsiEncoding",
       "/Encoding /WinAnsiEncoding",
       {{128, "Euro"}, {160, "space"}, {173, "hyphen"}, {127, "bullet"}, {31, ".notdef"}, {39, "quotesingle"}}},
      {"MacRomanEncoding", "/Encoding /MacRomanEncoding", {{202, "space"}, {219, "currency"}, {240, ".notdef"}}},
      {"an unknown name: StandardEncoding", "/Encoding /Foo", {{39, "quoteright"}}},
      {"Differences over a base encoding",
       "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [32 /a /b 40 /c] >>",
       {{32, "a"}, {33, "b"}, {34, "quotedbl"}, {40, "c"}, {65, "A"}, {202, "space"}}},
      {"Differences without a code start at 0", "/Encoding << /Differences [/x] >>", {{0, "x"}, {1, ".notdef"}}},
      {"a code beyond 255 and its following names are skipped",
       "/Encoding << /Differences [2147483647 /a /b 300 /c 255 /d /e] >>",
       {{255, "d"}, {0, ".notdef"}}},
      {"a negative code", "/Encoding << /Differences [-1 /a /b] >>", {{0, "b"}}},
      {"an indirect Differences array and encoding", "/Encoding 6 0 R", {{65, "Z"}, {66, "B"}}},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TTestDocument D;
    // Object 6 supplies both an indirect encoding dictionary and, through 7 0 R, an indirect
    // Differences array, so the last case needs two lookups: 65 becomes Z over WinAnsi and 66
    // keeps B.
    D.Add(6, "<< /BaseEncoding /WinAnsiEncoding /Differences 7 0 R >>");
    D.Add(7, "[65 /Z]");
    TPDFFontCollection C;
    // An empty FontDescriptor is given so that the widths and metrics of a standard font are not
    // filled in and only the encoding is under test.
    const auto& F = Analyse(C, D, "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << >> " + K.Encoding + " >>");
    for (const auto& [Code, Name] : K.Expected) {
      SCOPED_TRACE(Code);
      EXPECT_EQ(F.Encoding[size_t(Code)], Name);
    }
    EXPECT_EQ(F.FontName, "Foo");
  }
}

// Each case is a Type 1 font with no descriptor; the standard widths fill the codes by glyph name,
// so a Differences name Courier lacks ("foo" at 65) gets 750 rather than 600.
TEST(FontCollectionTest, StandardFontsWithoutDescriptor) {
  // Widths from the standard fonts' published metrics (the AFM files).
  struct {
    const char* Font;
    int Code;
    double Width;
    double Ascent, Descent;
    const char* Name;
  } Cases[] = {
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 'A', 667, 718, -207, "A"},
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 'W', 944, 718, -207, "W"},
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 128, 556, 718, -207, "Euro"},
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 1, 750, 718, -207, ".notdef"},
      {"/BaseFont /Arial,Bold", 'A', 722, 718, -207, "A"},
      {"/BaseFont /Times-Roman", 'a', 444, 683, -217, "a"},
      {"/BaseFont /Courier /Encoding << /Differences [65 /foo] >>", 'A', 750, 629, -157, "foo"},
      {"/BaseFont /Courier", 'B', 600, 629, -157, "B"},
      // No BaseFont: the working name "Arial" is Helvetica.
      {"", ' ', 278, 718, -207, "space"},
      // Symbol: widths by the Symbol glyph names, "U+" names for the glyphs.
      {"/BaseFont /Symbol", 'a', 631, 699, -205, "U+03B1"},
      {"/BaseFont /Symbol", 160, 750, 699, -205, "U+20AC"},
      {"/BaseFont /Symbol /Encoding << /Differences [97 /beta] >>", 'a', 549, 699, -205, "beta"},
      // ZapfDingbats: its built-in names and its widths by code.
      {"/BaseFont /ZapfDingbats", '!', 974, 699, -205, "a1"},
      {"/BaseFont /ZapfDingbats", 254, 918, 699, -205, "a191"},
      {"/BaseFont /ZapfDingbats /Encoding /WinAnsiEncoding", '!', 974, 699, -205, "exclam"},
      // The Widths array wins over the standard widths.
      {"/BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths [100]", 'A', 100, 718, -207, "A"},
      {"/BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths [100]", 'B', 0, 718, -207, "B"},
      // Parts of alias names are no standard font.
      {"/BaseFont /Bold", 'A', 0, 0, 0, "A"},
      {"/BaseFont /ABCDEF+Helvetica", 'A', 0, 0, 0, "A"},
  };
  // The last two cases show that a bare style word and a subset-tagged name get no standard data
  // at all: width, ascent and descent stay 0.
  for (const auto& K : Cases) {
    SCOPED_TRACE(std::string(K.Font) + " code " + std::to_string(K.Code));
    TTestDocument D;
    TPDFFontCollection C;
    const auto& F = Analyse(C, D, std::string("<< /Subtype /Type1 ") + K.Font + " >>");
    EXPECT_EQ(F.Widths[size_t(K.Code)], K.Width);
    EXPECT_EQ(F.Ascent, K.Ascent);
    EXPECT_EQ(F.Descent, K.Descent);
    EXPECT_EQ(F.Encoding[size_t(K.Code)], K.Name);
  }
}

// W [1 [600 700] 10 12 800] gives CIDs 1 and 2 their own widths and 10 through 12 all 800; every
// other CID, such as 3, takes DW 500.
TEST(FontCollectionTest, CompositeFont) {
  TTestDocument D;
  D.Add(10, "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [11 0 R] >>");
  D.Add(11,
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /DW 500 /W [1 [600 700] 10 12 800] "
        "/DW2 [900 -1100] /CIDToGIDMap 12 0 R /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
        ">> >>");
  // The CIDToGIDMap stream is stored Flate-compressed and must come back decompressed, six bytes
  // of three big-endian glyph ids.
  D.AddStream(12, "", std::string("\0\5\0\7\0\011", 6), true);
  TPDFFontCollection C;
  D.Attach(C);
  C.GetFontData(D.Ref(10));
  ASSERT_EQ(C.Count(), 1);
  const TPDFFontCollectionData& F = *C.FoundFontData();
  EXPECT_EQ(F.ObjNum, 10);
  EXPECT_TRUE(F.IsComposite);
  EXPECT_EQ(F.CIDEncoding, "Identity-H");
  EXPECT_FALSE(F.SingleByteCMap);
  EXPECT_EQ(F.CIDSystemInfo, "Adobe-Identity-0");
  EXPECT_EQ(F.CIDToGIDMap, std::string("\0\5\0\7\0\011", 6));
  EXPECT_EQ(F.DW2_v, 900);
  EXPECT_EQ(F.DW2_w1, -1100);
  ASSERT_NE(F.CIDWidths, nullptr);
  EXPECT_EQ(F.CIDWidths->Default(), 500);
  EXPECT_EQ(F.CIDWidths->Width(1), 600);
  EXPECT_EQ(F.CIDWidths->Width(2), 700);
  EXPECT_EQ(F.CIDWidths->Width(3), 500);
  EXPECT_EQ(F.CIDWidths->Width(11), 800);
  EXPECT_EQ(F.Rasterizer, nullptr);
  // Selecting it again analyses nothing.
  C.GetFontData(D.Ref(10));
  EXPECT_EQ(C.Count(), 1);
}

// Shift-JIS and GBK codes of a font without a program (an installed font
// draws them by code) are shown as codes, not CIDs, yet W gives widths by CID: each code takes its CID's width. The
// CIDs are those of Adobe's 90msp-RKSJ-H (<20> <7e> 1, <829f> <82f1> 842) and GBK-EUC-H (<21> <7e> 814, <b0a1> <b0fe>
// 940) CMaps.
TEST(FontCollectionTest, CodesShownAsCodesAdvanceByTheirCIDsWidths) {
  struct {
    const char* Name;
    const char* Type0;
    const char* CIDFont;
    std::vector<std::pair<int32_t, int32_t>> Widths;  // code (or CID), width
  } Cases[] = {
      {"90msp-RKSJ-H without a program",
       "/Encoding /90msp-RKSJ-H",
       "/FontDescriptor << >>",
       {{0x41, 611}, {0x82A0, 900}, {34, 1000}, {843, 1000}, {0x42, 1000}}},
      {"GBK-EUC-H without a program",
       "/Encoding /GBK-EUC-H",
       "/FontDescriptor << >>",
       {{0x41, 1}, {0x42, 2}, {0xB0A2, 900}, {0x22, 1000}}},
      // An embedded program is reached by CID: the widths stay keyed by CID.
      {"90msp-RKSJ-H with an embedded program",
       "/Encoding /90msp-RKSJ-H",
       "/FontDescriptor << /FontFile2 9 0 R >>",
       {{34, 611}, {843, 900}, {0x41, 1000}}},
      {"Identity-H keeps CIDs", "/Encoding /Identity-H", "/FontDescriptor << >>", {{34, 611}, {843, 900}}},
  };
  // In the program-less cases CID numbers used as codes (34, 843) fall back to DW 1000, since the
  // table is keyed by code there.
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TTestDocument D;
    D.AddStream(9, "", "not really a font program");
    TPDFFontCollection C;
    const auto& F = Analyse(C, D,
                            std::string("<< /Subtype /Type0 ") + K.Type0 +
                                " /DescendantFonts [<< /Subtype /CIDFontType2 /DW 1000 /W [34 [611] 843 [900] "
                                "846 [1 2 3] 941 [900]] " +
                                K.CIDFont + " >>] >>");
    ASSERT_NE(F.CIDWidths, nullptr);
    EXPECT_EQ(F.CIDWidths->Default(), 1000);
    for (const auto& [Code, Width] : K.Widths) {
      SCOPED_TRACE(Code);
      EXPECT_EQ(F.CIDWidths->Width(Code), Width);
    }
  }
}

// DW2 absent gives 880 and -1000, and a W that is no array gives no entries, so CID 7 takes the
// default 1000 and Count is 0.
TEST(FontCollectionTest, CIDFontDefaults) {
  TTestDocument D;
  TPDFFontCollection C;
  D.Add(10, "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /Subtype /CIDFontType0 /W 5 >>] >>");
  D.Attach(C);
  C.GetFontData(D.Ref(10));
  const TPDFFontCollectionData& F = *C.FoundFontData();
  EXPECT_EQ(F.CIDEncoding, "Identity-V");
  EXPECT_EQ(F.DW2_v, 880);
  EXPECT_EQ(F.DW2_w1, -1000);
  ASSERT_NE(F.CIDWidths, nullptr);
  EXPECT_EQ(F.CIDWidths->Width(7), 1000);
  EXPECT_EQ(F.CIDWidths->Count(), 0);
  EXPECT_EQ(F.CIDSystemInfo, "");
}

// Each case embeds its CMap as stream 12; /Type /CMap marks it, and K.Dict adds the optional
// /WMode entry of the stream dictionary.
TEST(FontCollectionTest, EmbeddedCMapsKeepTheirWritingMode) {
  // ISO 32000-1, 9.7.5.3: /WMode in the CMap program or in its stream
  // dictionary; a usecmap of Identity-V writes vertically too.
  const std::string Space = "1 begincodespacerange <0000> <FFFF> endcodespacerange ";
  struct TCase {
    const char* Name;
    std::string Dict, Program;
    int WMode;
  } Cases[] = {
      {"none", "", Space, 0},
      {"in the program", "", "/WMode 1 def " + Space, 1},
      {"in the stream dictionary", "/WMode 1", Space, 1},
      {"usecmap Identity-V", "", "/Identity-V usecmap", 1},
      {"horizontal dictionary", "/WMode 0", Space, 0},
  };
  for (const TCase& K : Cases) {
    TTestDocument D;
    D.Add(10, "<< /Subtype /Type0 /Encoding 12 0 R /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>");
    D.AddStream(12, "/Type /CMap " + K.Dict, K.Program);
    TPDFFontCollection C;
    D.Attach(C);
    C.GetFontData(D.Ref(10));
    const TPDFFontCollectionData& F = *C.FoundFontData();
    ASSERT_NE(F.EmbeddedCMap, nullptr) << K.Name;
    EXPECT_EQ(F.EmbeddedCMap->WMode(), K.WMode) << K.Name;
  }
}

// However malformed the dictionary, one entry numbered 1 results, named "Arial" when no BaseFont
// is read, and IsComposite follows the Type 0 subtype alone.
TEST(FontCollectionTest, EveryAnalysisLeavesOneEntry) {
  struct {
    const char* Name;
    const char* Font;
    bool Composite;
  } Cases[] = {
      {"no DescendantFonts", "<< /Subtype /Type0 /Encoding /Identity-H >>", true},
      {"a descendant that is the Type 0 font itself", "<< /Subtype /Type0 /DescendantFonts [1 0 R] >>", true},
      {"a descendant that is another Type 0 font", "<< /Subtype /Type0 /DescendantFonts [2 0 R] >>", true},
      {"a descendant that is a Type 1 font", "<< /Subtype /Type0 /DescendantFonts [3 0 R] >>", true},
      {"two descendants", "<< /Subtype /Type0 /DescendantFonts [4 0 R 4 0 R] >>", true},
      {"a descendant that is no dictionary", "<< /Subtype /Type0 /DescendantFonts [(x)] >>", true},
      {"DescendantFonts no array", "<< /Subtype /Type0 /DescendantFonts 4 0 R >>", true},
      {"no font dictionary at all", "(not a font)", false},
      {"an empty dictionary", "<< >>", false},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TTestDocument D;
    // Objects 2 to 4 serve as bad descendants: a Type 0 font, a simple font, and a CIDFont reached
    // twice or without an array.
    D.Add(2, "<< /Subtype /Type0 /DescendantFonts [1 0 R] >>");
    D.Add(3, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
    D.Add(4, "<< /Subtype /CIDFontType2 /DW 300 >>");
    TPDFFontCollection C;
    const auto& F = Analyse(C, D, K.Font);
    EXPECT_EQ(C.Count(), 1);
    EXPECT_EQ(F.ObjNum, 1);
    EXPECT_EQ(F.IsComposite, K.Composite);
    EXPECT_EQ(F.Rasterizer, nullptr);
    EXPECT_EQ(F.FontName, "Arial");
  }
}

// Stream 2 uses an unknown CMap, 3 borrows 90ms-RKSJ-H's code space, 4 has no code space, 5 maps
// <0304> over a full range, 6 adds 100 to each byte, 7 and 8 are ToUnicode maps, and 9 stands as
// the font program.
TEST(FontCollectionTest, CodeLists) {
  struct {
    const char* Name;
    std::string Type0;    // entries of the Type 0 dictionary besides its descendant
    std::string CIDFont;  // entries of the descendant
    std::string Text;
    std::vector<int32_t> Codes;
  } Cases[] = {
      {"Identity-H, three bytes",
       "/Encoding /Identity-H",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>",
       "\x01\x02\x03",
       {0x0102}},
      {"90ms-RKSJ-H: one and two bytes",
       "/Encoding /90ms-RKSJ-H",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
       "\x41\x82\xA0",
       {0x41, 0x82A0}},
      {"90ms-RKSJ-H with an embedded program: the CIDs",
       "/Encoding /90ms-RKSJ-H",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor << /FontFile2 9 0 R >>",
       "\x41\x82\xA0",
       {264, 843}},
      {"90msp-RKSJ-H with an embedded program",
       "/Encoding /90msp-RKSJ-H",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor << /FontFile2 9 0 R >>",
       "\x41",
       {34}},
      {"GBK-EUC-H with an embedded program",
       "/Encoding /GBK-EUC-H",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor << /FontFile2 9 0 R >>",
       "\xB0\xA1",
       {940}},
      {"Shift-JIS with a two-byte ToUnicode is still split by its CMap",
       "/Encoding /90ms-RKSJ-H /ToUnicode 8 0 R",
       "",
       "\x41\x82\xA0",
       {0x41, 0x82A0}},
      {"a one-byte ToUnicode code space leaves Identity-H in byte pairs",
       "/Encoding /Identity-H /ToUnicode 7 0 R",
       "",
       "\x01\x02\x03",
       {0x0102}},
      {"a one-byte ToUnicode code space: one code per byte where no named CMap splits them",
       "/Encoding 4 0 R /ToUnicode 7 0 R",
       "",
       "\x01\x02\x03",
       {1, 2, 3}},
      {"a two-byte ToUnicode: byte pairs, the odd byte dropped",
       "/Encoding /Identity-H /ToUnicode 8 0 R",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>",
       "\x01\x02\x03",
       {0x0102}},
      // Embedded CMaps give CIDs by their code space and mappings.
      {"an embedded one-byte CMap", "/Encoding 6 0 R", "", "\x01\x02", {101, 102}},
      {"an embedded two-byte CMap without ToUnicode",
       "/Encoding 5 0 R",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
       "\x01\x02\x03\x04",
       {0x0102, 7}},
      {"an embedded two-byte CMap with ToUnicode",
       "/Encoding 5 0 R /ToUnicode 8 0 R",
       "",
       std::string("\x03\x04\x00\x05", 4),
       {7, 5}},
      {"an embedded CMap without a code space is read in byte pairs",
       "/Encoding 4 0 R",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
       "\x01\x02\x03",
       {0x0102}},
      // One that brings its code space from a predefined CMap by usecmap is read as that CMap.
      {"an embedded CMap using 90ms-RKSJ-H",
       "/Encoding 3 0 R",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
       "\x41\x82\xA0",
       {0x41, 0x82A0}},
      {"an embedded CMap using 90ms-RKSJ-H, with an embedded program",
       "/Encoding 3 0 R",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor << /FontFile2 9 0 R >>",
       "\x41\x82\xA0",
       {264, 843}},
      {"an embedded CMap using an unknown CMap", "/Encoding 2 0 R", "", "\x01\x02\x03", {0x0102}},
      {"an unknown CMap name without ToUnicode gives nothing",
       "/Encoding /B5pc-H",
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
       "\x01\x02",
       {}},
      {"no CIDSystemInfo: byte pairs", "/Encoding /B5pc-H", "", "\x01\x02", {0x0102}},
      // UTF-16: a surrogate pair is one code, with or without ToUnicode.
      {"UTF-16 codes", "/Encoding /UniJIS-UTF16-H /ToUnicode 8 0 R", "",
       std::string("\x30\x42\xD8\x42\xDF\xB7", 6), {0x3042, 0x20BB7}},
      {"an empty text", "/Encoding /Identity-H", "", "", {}},
  };
  const std::string OneByte =
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <01> <0041> endbfchar endcmap";
  const std::string TwoByte =
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <0001> <0041> endbfchar endcmap";
  // Codes starts as {77} so that the empty-text and unknown-CMap cases prove the list is cleared,
  // not left alone.
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TTestDocument D;
    D.AddStream(2, "/Type /CMap", "begincmap /Foo-H usecmap endcmap");
    D.AddStream(3, "/Type /CMap",
                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Gaiji-RKSJ-H def "
                "/90ms-RKSJ-H usecmap 1 begincidchar <F040> 8359 endcidchar endcmap CMapName currentdict /CMap "
                "defineresource pop end end");
    D.AddStream(4, "/Type /CMap", "begincmap 1 begincidrange <0000> <FFFF> 0 endcidrange endcmap");
    D.AddStream(5, "/Type /CMap",
                "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 2 begincidrange <0000> <FFFF> 0 "
                "<0304> <0304> 7 endcidrange endcmap");
    D.AddStream(6, "/Type /CMap",
                "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <FF> 100 "
                "endcidrange endcmap");
    D.AddStream(7, "", OneByte);
    D.AddStream(8, "", TwoByte);
    D.AddStream(9, "", "not really a font program");
    TPDFFontCollection C;
    // In the embedded two-byte case <0102> takes 0 + 0x0102 from the full range and <0304> takes
    // the later 7; the UTF-16 pair D842 DFB7 gives 0x10000 + 0x42 * 0x400 + 0x3B7 = 0x20BB7.
    Analyse(C, D,
            "<< /Subtype /Type0 " + K.Type0 + " /DescendantFonts [<< /Subtype /CIDFontType2 " + K.CIDFont + " >>] >>");
    TBrakaPDFCodeList Codes = {77};
    C.GetCodeList(K.Text, Codes);
    EXPECT_EQ(Codes, K.Codes);
  }
}

// Stream 5 maps 41 to 43 onto U+0061 upward and 44 onto two units "fi"; fonts 2 and 6 share it,
// one simple and one composite.
TEST(FontCollectionTest, UnicodeOfCodes) {
  TTestDocument D;
  D.AddStream(5, "",
              "begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
              "1 beginbfrange <41> <43> <0061> endbfrange 1 beginbfchar <44> <00660069> endbfchar endcmap",
              true);
  D.Add(2, "<< /Subtype /TrueType /Encoding /WinAnsiEncoding /ToUnicode 5 0 R >>");
  D.Add(3, "<< /Subtype /TrueType /Encoding /WinAnsiEncoding >>");
  D.Add(4,
        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> >>] >>");
  D.Add(6,
        "<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode 5 0 R /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>");
  TPDFFontCollection C;
  D.Attach(C);
  // A simple font with ToUnicode: its ranges, then the glyph names.
  C.GetFontData(D.Ref(2));
  // 'B' is one past the range start 41, so it takes U+0062; 'E' lies outside the ToUnicode map and
  // falls back to its WinAnsi glyph name.
  EXPECT_EQ(C.FoundFontData()->DisplayCSW['B'], u"b");
  EXPECT_EQ(C.FoundFontData()->DisplayCSW['D'], u"fi");
  EXPECT_EQ(C.FoundFontData()->DisplayCSW['E'], u"E");
  EXPECT_EQ(C.GetWideMap('D'), u"fi");
  // 256 is past the codes of a simple font, so an empty string comes back.
  EXPECT_EQ(C.GetWideMap(256), u"");
  EXPECT_TRUE(C.FoundFontData()->SingleByteCMap);
  // Without ToUnicode: the glyph names' values; an unknown name gives U+0000.
  C.GetFontData(D.Ref(3));
  EXPECT_EQ(C.GetWideMap(0x80), u"\u20AC");
  EXPECT_EQ(C.GetWideMap(0x01), std::u16string(1, u'\0'));
  // A composite font without ToUnicode: its character collection.
  C.GetFontData(D.Ref(4));
  // Identity-H makes codes equal CIDs, and the Japan1 collection maps CID 34 to "A" and CID 1 to a
  // space.
  EXPECT_EQ(C.GetWideMap(34), u"A");
  EXPECT_EQ(C.GetWideMap(1), u" ");
  // With ToUnicode: its ranges only.
  C.GetFontData(D.Ref(6));
  EXPECT_EQ(C.GetWideMap(0x42), u"b");
  // With ToUnicode a composite font does not fall back to its collection: 0x45 is unmapped and
  // gives an empty string.
  EXPECT_EQ(C.GetWideMap(0x45), u"");
}

// GetFontData on a font already analysed only reselects it, so three calls leave two entries;
// FastGetFontData selects by object number alone.
TEST(FontCollectionTest, SelectingAnalysedFonts) {
  TTestDocument D;
  D.Add(5, "<< /Subtype /TrueType /BaseFont /Five >>");
  D.Add(3, "<< /Subtype /TrueType /BaseFont /Three >>");
  TPDFFontCollection C;
  D.Attach(C);
  C.GetFontData(D.Ref(5));
  C.GetFontData(D.Ref(3));
  C.GetFontData(D.Ref(5));
  EXPECT_EQ(C.Count(), 2);
  EXPECT_EQ(C.FoundFontData()->FontName, "Five");
  C.FastGetFontData(3);
  EXPECT_EQ(C.FoundFontData()->FontName, "Three");
  C.FastGetFontData(4);  // not analysed: nothing changes
  EXPECT_EQ(C.FoundFontData()->FontName, "Three");

  // Direct dictionaries: the same text is the same font.
  TPDFDictionary* A = PDFCast<TPDFDictionary>(D.Parse("<< /Subtype /TrueType /BaseFont /Direct >>"));
  TPDFDictionary* A2 = PDFCast<TPDFDictionary>(D.Parse("<< /Subtype /TrueType /BaseFont /Direct >>"));
  TPDFDictionary* B = PDFCast<TPDFDictionary>(D.Parse("<< /Subtype /TrueType /BaseFont /Other >>"));
  // A direct dictionary has object number 0, so it is matched by its contents: A2 with the same
  // text finds A's entry while B adds a fourth.
  C.GetFontDataFromDict(A);
  TPDFFontCollectionData* First = C.FoundFontData();
  EXPECT_EQ(First->ObjNum, 0);
  EXPECT_EQ(First->FontName, "Direct");
  C.FastGetFontData(5);
  C.GetFontDataFromDict(A2);
  EXPECT_EQ(C.FoundFontData(), First);
  C.GetFontDataFromDict(B);
  EXPECT_EQ(C.FoundFontData()->FontName, "Other");
  EXPECT_EQ(C.Count(), 4);
  // A later index rebuild takes direct entries in under number 0.
  D.Add(9, "<< /Subtype /TrueType /BaseFont /Nine >>");
  // Adding font 9 rebuilds the index, after which number 0 still finds a direct entry.
  C.GetFontData(D.Ref(9));
  C.FastGetFontData(0);
  EXPECT_EQ(C.FoundFontData()->ObjNum, 0);
  // An entry made current again by pointer.
  C.SetFoundFontData(First);
  EXPECT_EQ(C.FoundFontData()->FontName, "Direct");
}

// Streams are stored XOR-encrypted and strings encrypted; stream 21 has a one-byte code space,
// hence SingleByteCMap, and stream 20 maps <0005> to U+263A.
TEST(FontCollectionTest, EncryptedFileStreamsAndStrings) {
  TTestDocument D;
  D.Encrypted = true;
  const std::string ToUnicode =
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <0005> <263A> endbfchar endcmap";
  D.AddStream(20, "", ToUnicode, true);
  D.AddStream(21, "/Type /CMap", "begincmap 1 begincodespacerange <00> <FF> endcodespacerange endcmap", true);
  D.AddStream(22, "", std::string("\0\1\0\2", 4), true);
  D.Add(10, "<< /Subtype /Type0 /Encoding 21 0 R /ToUnicode 20 0 R /DescendantFonts [11 0 R] >>");
  D.Add(11,
        "<< /Subtype /CIDFontType2 /CIDToGIDMap 22 0 R /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering 12 0 R /Supplement 4 >> >>");
  D.Add(12, "(Japan1)");
  D.Add(30,
        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType0 /CIDSystemInfo 31 0 R "
        ">>] >>");
  // CIDSystemInfo of font 30 sits in its own object, so both its strings are decrypted under 31.
  D.Add(31, "<< /Registry (Adobe) /Ordering (GB1) /Supplement 2 >>");
  TPDFFontCollection C;
  D.Attach(C);
  C.GetFontData(D.Ref(10));
  const TPDFFontCollectionData& F = *C.FoundFontData();
  EXPECT_TRUE(F.SingleByteCMap);
  ASSERT_EQ(F.DisplayCS2.size(), 1u);
  EXPECT_EQ(F.DisplayCS2[0].ResultCodes, std::vector<int32_t>{0x263A});
  EXPECT_EQ(F.CIDToGIDMap, std::string("\0\1\0\2", 4));
  EXPECT_EQ(F.CIDSystemInfo, "Adobe-Japan1-4");
  // Strings are decrypted under their holders: the CIDFont's own object, or the string's.
  EXPECT_EQ(D.StringHolders, (std::vector<int32_t>{11, 12}));
  // A CIDSystemInfo object of its own holds its strings.
  D.StringHolders.clear();
  C.GetFontData(D.Ref(30));
  EXPECT_EQ(C.FoundFontData()->CIDSystemInfo, "Adobe-GB1-2");
  EXPECT_EQ(D.StringHolders, (std::vector<int32_t>{31, 31}));
  // Each of the three streams is decrypted exactly once, and every decryption is matched by an
  // encryption, as AllStreamsStored checks.
  EXPECT_EQ(D.Decrypts, (std::map<int32_t, int>{{20, 1}, {21, 1}, {22, 1}}));
  EXPECT_TRUE(D.AllStreamsStored());
}

}  // namespace
}  // namespace kfv
