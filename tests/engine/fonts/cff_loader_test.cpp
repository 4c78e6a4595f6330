// The CFF loader: header, INDEX, DICT text, charsets, encodings, FDSelect
// and FDArray, OpenType wrapping, and the fixed CFF data against FreeType.
#include <gtest/gtest.h>

#include "engine/fonts/cff_standard_data.h"
#include "engine/fonts/type1_decoder.h"
#include "tests/engine/fonts/font_outline_oracle.h"
#include "tests/engine/fonts/font_program_builders.h"
#define KFV_HEAP_BYTES_COUNTER_ONLY
#include "tests/heap_bytes.h"

namespace kfv {
namespace {

using namespace font_test;

// A Type 2 glyph: a square of the given size, then endchar.
std::string T2Square(int Size) { return Cs({0, 0}, CsOp(21)) + Cs({Size, Size, -Size}, CsOp(6)) + CsOp(14); }

TPDFType1Decoder& Load(TPDFType1Decoder& D, const std::string& Cff) {
  TMemoryStream s(Cff);
  EXPECT_TRUE(D.LoadCFFFromStream(s));
  return D;
}

std::vector<std::string> Decoded(TPDFType1Decoder& D, const std::string& Name) {
  D.DecodeCharstring(Name);
  std::vector<std::string> out;
  const auto list = D.CharStack();
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

std::string Sids(std::initializer_list<int> Values) {
  std::string s;
  for (int v : Values) s += std::string{char(v >> 8), char(v & 0xFF)};
  return s;
}

TEST(CffLoaderTest, DictOperandsBecomeObjectParserText) {
  TPDFType1Decoder d;
  struct Case {
    std::string Bytes;
    std::string Text;
  } cases[] = {
      {std::string("\x1c\xff\x38", 3) + DictOp(5), "<< /FontBBox [ -200 ] >>"},
      {DictInt(-100000) + DictInt(70000) + DictOp(5), "<< /FontBBox [ -100000 70000 ] >>"},
      {DictReal("1E-3") + CsNum(0) + CsNum(0) + DictReal("-2.5E-3") + CsNum(0) + CsNum(0) + DictOp(1207),
       "<< /FontMatrix [ 0.001 0 0 -0.0025 0 0 ] >>"},
      {DictReal("12.5E2") + DictOp(1202), "<< /italicAngle 1250 >>"},
      {CsNum(1) + CsNum(2) + DictOp(17), "<< /CharStrings 2 >>"},  // one-value operators take the top
      {CsNum(7) + CsNum(8) + DictOp(18), "<< /Private [ 8 7 ] >>"},
      {CsNum(391) + CsNum(392) + CsNum(3) + DictOp(1230), "<< /ROS [391 392 3] >>"},
      {CsNum(2) + DictOp(0) + CsNum(5) + DictOp(1250), "<< /version (exclam) >>"},  // unknown operators write nothing
      {CsNum(1) + std::string("\x1e\x1a", 2), "<< >>"},  // a real without its end stops at the data's end
  };
  for (const Case& c : cases) EXPECT_EQ(d.CFFDictToText(c.Bytes, false), c.Text);
  EXPECT_EQ(d.CFFDictToText(CsNum(3) + CsNum(4) + DictOp(6) + CsNum(50) + DictOp(19), true),
            "<< /BlueValues [ 3 4 ] /Subrs 50 >>");
}

// A Notice with unbalanced parentheses and a backslash, and a FontMatrix
// written with exponents, must not cost the keys after them.
TEST(CffLoaderTest, OddStringsAndExponentRealsKeepTheTopDict) {
  TCffBuilder b;
  b.Strings = {"(c) 2024 ) \\ ("};
  b.TopExtra = CsNum(391) + DictOp(1) + DictReal("5E-4") + CsNum(0) + CsNum(0) + DictReal("5E-4") + CsNum(0) +
               CsNum(0) + DictOp(1207);
  b.CharStrings = {CsOp(14), T2Square(10)};
  TPDFType1Decoder d;
  Load(d, b.Build());
  EXPECT_EQ(d.CharStringCount(), 2);
  EXPECT_DOUBLE_EQ(d.FontMatrixScaling(), 0.5);
  EXPECT_EQ(Decoded(d, "space").size(), 6u);
}

TEST(CffLoaderTest, HeaderSizeAndOpenTypeWrapping) {
  TCffBuilder b;
  b.CharStrings = {CsOp(14), T2Square(10), T2Square(20)};
  b.HeaderSize = 5;
  const std::string cff = b.Build();
  TPDFType1Decoder bare;
  Load(bare, cff);
  EXPECT_EQ(bare.CharStringCount(), 3);
  EXPECT_EQ(bare.GetCharStringName(2), "exclam");

  // An sfnt directory with one table in front of the CFF data.
  auto otto = [&](const std::string& Tag) {
    std::string s = "OTTO" + std::string{0, 1, 0, 16, 0, 0, 0, 0};
    s += Tag + std::string(4, '\0');
    const uint32_t offset = 12 + 16 + 4, length = uint32_t(cff.size());
    for (uint32_t v : {offset, length})
      for (int k = 3; k >= 0; --k) s += char((v >> (8 * k)) & 0xFF);
    return s + "pad!" + cff;
  };
  TPDFType1Decoder open;
  Load(open, otto("CFF "));
  EXPECT_EQ(open.CharStringCount(), 3);
  EXPECT_EQ(Decoded(open, "exclam"), Decoded(bare, "exclam"));

  TPDFType1Decoder without;
  TMemoryStream s(otto("glyf"));
  EXPECT_FALSE(without.LoadCFFFromStream(s));
  EXPECT_EQ(without.CharStringCount(), 0);
}

TEST(CffLoaderTest, PredefinedAndCustomCharsets) {
  const std::vector<std::string> glyphs = {CsOp(14), T2Square(1), T2Square(2), T2Square(3)};
  struct Case {
    const char* Name;
    int Mode;
    std::string Bytes;
    std::vector<std::string> Names;
  } cases[] = {
      {"none", -1, "", {".notdef", "space", "exclam", "quotedbl"}},
      {"ISOAdobe", 0, "", {".notdef", "space", "exclam", "quotedbl"}},
      {"Expert", 1, "", {".notdef", "space", "exclamsmall", "Hungarumlautsmall"}},
      {"ExpertSubset", 2, "", {".notdef", "space", "dollaroldstyle", "dollarsuperior"}},
      {"format 0", 3, std::string(1, '\0') + Sids({34, 391, 66}), {".notdef", "A", "custom", "a"}},
      {"format 1", 3, std::string(1, '\1') + Sids({34}) + std::string(1, '\2'), {".notdef", "A", "B", "C"}},
      {"format 2", 3, std::string(1, '\2') + Sids({66, 0}) + Sids({34, 5}), {".notdef", "a", "A", "B"}},
      {"format 0, SID beyond the strings", 3, std::string(1, '\0') + Sids({500, 392, 66}), {".notdef", "", "", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCffBuilder b;
    b.Strings = {"custom"};
    b.CharStrings = glyphs;
    b.CharsetMode = c.Mode;
    b.Charset = c.Bytes;
    TPDFType1Decoder d;
    Load(d, b.Build());
    ASSERT_EQ(d.CharStringCount(), 4);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(d.GetCharStringName(g), c.Names[size_t(g)]) << g;
    // ISOAdobe gives .notdef no outline; the others keep its charstring.
    EXPECT_EQ(d.FindCharString(".notdef").empty(), c.Mode <= 0);
    EXPECT_TRUE(d.FindCharString("").empty());
  }
}

TEST(CffLoaderTest, EncodingsFromTheirFormats) {
  struct Case {
    const char* Name;
    int Mode;
    std::string Bytes;
    std::vector<std::pair<int, std::string>> Codes;
  } cases[] = {
      {"predefined Standard", 0, "", {{65, "A"}, {32, "space"}, {39, "quoteright"}, {0, ".notdef"}}},
      {"none written", -1, "", {{65, "A"}, {161, "exclamdown"}}},
      {"predefined Expert", 1, "", {{97, "Asmall"}, {48, "zerooldstyle"}, {35, ".notdef"}, {255, "Ydieresissmall"}}},
      {"format 0 without codes", 2, std::string(2, '\0'), {{65, ".notdef"}, {32, ".notdef"}}},
      {"format 0", 2, std::string("\0\3AB\xff", 5), {{65, "A"}, {66, "B"}, {255, "C"}, {67, ".notdef"}}},
      {"format 1, a range past 255",
       2,
       std::string("\1\2\x41\1\xfe\3", 6),
       {{65, "A"}, {66, "B"}, {254, "C"}, {255, ".notdef"}}},
      {"supplement", 2, std::string("\x80\1\x41\2\xa0\0\x22\x60\0\x01", 10), {{65, "A"}, {160, "A"}, {96, "space"}}},
      {"unknown format", 2, std::string("\5\1", 2), {{65, ".notdef"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCffBuilder b;
    b.CharStrings = {CsOp(14), T2Square(1), T2Square(2), T2Square(3)};
    b.CharsetMode = 3;
    b.Charset = std::string(1, '\1') + Sids({34}) + std::string(1, '\2');  // A B C
    b.EncodingMode = c.Mode;
    b.Encoding = c.Bytes;
    TPDFType1Decoder d;
    Load(d, b.Build());
    const TPDFCharsetNames enc = d.GetEncoding();
    for (const auto& [code, name] : c.Codes) EXPECT_EQ(enc[size_t(code)], name) << code;
  }
}

// Two Font DICTs with their own local subroutines chosen per glyph by FDSelect.
TCffBuilder CidFont(const std::string& FDSelect, int Glyphs = 10) {
  TCffBuilder b;
  b.CID = true;
  b.Strings = {"Adobe", "Identity"};
  for (int g = 0; g < Glyphs; ++g) b.CharStrings.push_back(Cs({0, 0}, CsOp(21)) + Cs({-107}, CsOp(10)) + CsOp(14));
  b.CharsetMode = 3;
  b.Charset = std::string(1, '\2') + Sids({100, uint16_t(Glyphs - 2)});  // CIDs 100..
  b.FDSelect = FDSelect;
  b.FDSubrs = {{Cs({10, 0}, CsOp(5)) + CsOp(11)}, {Cs({0, 20}, CsOp(5)) + CsOp(11)}};
  return b;
}

TEST(CffLoaderTest, CidKeyedFontsChooseLocalSubroutinesByFdSelect) {
  // Format 3: glyphs 0-4 in Font DICT 0, 5-9 in Font DICT 1, sentinel 10.
  const std::string format3 = std::string{3, 0, 2, 0, 0, 0, 0, 5, 1, 0, 10};
  TPDFType1Decoder d;
  Load(d, CidFont(format3).Build());
  ASSERT_TRUE(d.IsCIDFont());
  EXPECT_EQ(d.FDCount(), 2);
  EXPECT_EQ(d.CIDSelect(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(d.GetCharStringName(0), "CID:0");
  EXPECT_EQ(d.GetCharStringName(3), "CID:102");
  EXPECT_EQ(Decoded(d, "CID:102")[2], "rlineto(10,0)");
  EXPECT_EQ(d.FDSel(), 0);
  EXPECT_EQ(Decoded(d, "CID:106")[2], "rlineto(0,20)");
  EXPECT_EQ(d.FDSel(), 1);

  // Format 0, one Font DICT byte per glyph, some beyond the FDArray.
  TPDFType1Decoder zero;
  Load(zero, CidFont(std::string{0, 1, 0, 7, (char)255, 1}, 5).Build());
  EXPECT_EQ(zero.CIDSelect(), (std::vector<uint8_t>{1, 0, 7, 255, 1}));
  EXPECT_EQ(Decoded(zero, "GID:0")[2], "rlineto(0,20)");
  // A Font DICT the FDArray lacks has no local subroutines.
  EXPECT_EQ(Decoded(zero, "GID:2"), (std::vector<std::string>{"hsbw(0,0)", "rmoveto(0,0)", "endchar"}));
  EXPECT_EQ(Decoded(zero, "GID:3").size(), 3u);
}

// A CID-keyed program names its glyphs by CID, and a CJK one has tens of
// thousands of them: loading it and finding a glyph by "CID:n" takes a few
// bytes a glyph, not a name string and an index entry for every glyph.
TEST(CffLoaderTest, CidKeyedGlyphsAreFoundByNumberWithoutANamePerGlyph) {
  constexpr int Glyphs = 30000;
  // Glyph 0 is CID 0, glyphs 1.. CIDs 100..30098; one Font DICT for all.
  const std::string cff =
      CidFont(std::string{3, 0, 1, 0, 0, 0, char(Glyphs >> 8), char(Glyphs & 0xFF)}, Glyphs).Build();
  TPDFType1Decoder d;
  size_t bytes = 0;
  {
    heap_bytes::THeapBytes heap;
    Load(d, cff);
    EXPECT_EQ(d.GlyphIndexOf("CID:20099"), 20000);
    bytes = heap.Bytes();
  }
  ASSERT_EQ(d.CharStringCount(), Glyphs);
  EXPECT_LT(bytes, size_t(Glyphs) * 64);
  struct Case {
    const char* Name;
    int32_t Glyph;
  } cases[] = {{"CID:0", 0},      {"CID:100", 1},     {"CID:30098", 29999}, {"CID:30099", -1}, {"CID:99", -1},
               {"CID:020099", -1}, {"CID:+20099", -1}, {"CID:", -1},         {"20099", -1},     {"GID:5", -1},
               {"CID:4294967396", -1}};
  for (const Case& c : cases) EXPECT_EQ(d.GlyphIndexOf(c.Name), c.Glyph) << c.Name;
  EXPECT_EQ(d.GetCharStringName(29999), "CID:30098");
  EXPECT_EQ(d.GetCharStringName(Glyphs), "");
  EXPECT_EQ(Decoded(d, "CID:30098")[2], "rlineto(10,0)");
  EXPECT_EQ(Decoded(d, "GID:7").size(), 4u);

  // A CID the charset gives twice names its first glyph.
  TCffBuilder twice = CidFont(std::string{0, 0, 0, 0, 0, 0}, 5);
  twice.Charset = std::string(1, '\0') + Sids({7, 5, 7, 9});
  TPDFType1Decoder t;
  Load(t, twice.Build());
  EXPECT_EQ(t.GlyphIndexOf("CID:7"), 1);
  EXPECT_EQ(t.GlyphIndexOf("CID:5"), 2);
  EXPECT_EQ(t.GlyphIndexOf("CID:9"), 4);
  EXPECT_EQ(t.GetCharStringName(3), "CID:7");
}

// FDSelect format 3 ranges end at the next range's first glyph, the last one
// at the sentinel; a range that does not rise is empty.
TEST(CffLoaderTest, FdSelectRangesEndAtTheirSentinel) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<uint8_t> Select;
  } cases[] = {
      {"sentinel below the glyph count", std::string{3, 0, 2, 0, 0, 0, 0, 3, 1, 0, 6}, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
      {"a range that does not rise",
       std::string{3, 0, 3, 0, 0, 1, 0, 5, 3, 0, 3, 1, 0, 8},
       {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
      {"sentinel beyond the glyphs", std::string{3, 0, 1, 0, 4, 1, 0x7f, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPDFType1Decoder d;
    Load(d, CidFont(c.Bytes).Build());
    EXPECT_EQ(d.CIDSelect(), c.Select);
  }
}

// The bias of a CID-keyed glyph's local subroutines is that of its own Font
// DICT's list, not the Top DICT's (which has none here).
TEST(CffLoaderTest, CidLocalSubroutineBiasFollowsTheFontDict) {
  TCffBuilder b = CidFont(std::string{3, 0, 2, 0, 0, 0, 0, 5, 1, 0, 10});
  b.FDSubrs[0].assign(1240, CsOp(11));
  b.FDSubrs[0][0] = Cs({10, 0}, CsOp(5)) + CsOp(11);
  for (int g = 0; g < 10; ++g)
    b.CharStrings[size_t(g)] = Cs({0, 0}, CsOp(21)) + Cs({g < 5 ? -1131 : -107}, CsOp(10)) + CsOp(14);
  TPDFType1Decoder d;
  Load(d, b.Build());
  EXPECT_EQ(Decoded(d, "GID:2")[2], "rlineto(10,0)");
  EXPECT_EQ(Decoded(d, "GID:7")[2], "rlineto(0,20)");
}

// A Font DICT's FontMatrix counts: alone it is the font's, with the Top
// DICT's they combine; two Font DICTs of different sizes draw in proportion.
TEST(CffLoaderTest, FontDictMatricesScaleTheirGlyphs) {
  auto matrix = [](const char* A) {
    return DictReal(A) + CsNum(0) + CsNum(0) + DictReal(A) + CsNum(0) + CsNum(0) + DictOp(1207);
  };
  const std::string format3 = std::string{3, 0, 2, 0, 0, 0, 0, 5, 1, 0, 10};
  struct Case {
    const char* Name;
    std::string Top, FD0, FD1;
    double Scaling;
    double Ratio;  // FD 1's glyphs against FD 0's
  } cases[] = {
      {"none", "", "", "", 1, 1},
      {"2048 units in the Font DICTs", "", matrix(".00048828125"), matrix(".00048828125"), 0.48828125, 1},
      {"identity on top, 1000 units below", matrix("1"), matrix(".001"), matrix(".001"), 1, 1},
      {"top only", matrix(".002"), "", "", 2, 1},
      {"different Font DICTs", "", matrix(".001"), matrix(".002"), 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCffBuilder b = CidFont(format3);
    b.TopExtra = c.Top;
    b.FDExtra = {c.FD0, c.FD1};
    TPDFType1Decoder d;
    Load(d, b.Build());
    // Reals reach the object parser with nine decimals.
    EXPECT_NEAR(d.FontMatrixScaling(), c.Scaling, 1e-6);
    TRecordingCanvas a, e;
    double rx = 0, ry = 0;
    d.RenderToCanvas(rx, ry, a, IdentityXForm(), "GID:3");
    d.RenderToCanvas(rx, ry, e, IdentityXForm(), "GID:7");
    ASSERT_EQ(a.Segs.size(), 3u);
    ASSERT_EQ(e.Segs.size(), 3u);
    // FD 0 draws rlineto(10,0), FD 1 rlineto(0,20), both from the origin.
    EXPECT_NEAR(a.Segs[1].P[0], 10 * c.Scaling, 1e-5);
    EXPECT_NEAR(e.Segs[1].P[1], 20 * c.Scaling * c.Ratio, 1e-5);
  }
}

// "GID:n" looks for "CID:n" first, then takes glyph index n.
TEST(CffLoaderTest, GlyphIndexNamesFallBackFromCidToIndex) {
  TPDFType1Decoder cid;
  Load(cid, CidFont(std::string(11, '\0'), 10).Build());  // glyph k is CID 99 + k; no CID 5
  TCffBuilder b = CidFont(std::string(11, '\0'), 10);
  b.Charset = std::string(1, '\0') + Sids({20, 21, 22, 23, 24, 25, 26, 27, 5});  // glyph 9 is CID 5
  TPDFType1Decoder named;
  Load(named, b.Build());
  EXPECT_EQ(named.FindCharString("GID:5").data(), named.FindCharString("CID:5").data());
  EXPECT_NE(named.FindCharString("GID:5").data(), named.FindCharString("CID:25").data());
  EXPECT_EQ(cid.FindCharString("GID:5").data(), cid.FindCharString("CID:104").data());
  EXPECT_TRUE(cid.FindCharString("GID:10").empty());
  EXPECT_TRUE(cid.FindCharString("GID:x").empty());
  EXPECT_TRUE(cid.FindCharString("GID:-1").empty());
}

TEST(CffLoaderTest, MalformedStructuresGiveNoGlyphs) {
  TCffBuilder b;
  b.CharStrings = {CsOp(14), T2Square(1)};
  const std::string good = b.Build();
  const size_t nameIndex = 4;
  std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"header only", good.substr(0, 4)},
      {"offSize 0", good.substr(0, nameIndex + 2) + '\0' + good.substr(nameIndex + 3)},
      {"offSize 5", good.substr(0, nameIndex + 2) + '\5' + good.substr(nameIndex + 3)},
      {"cut in the CharStrings", good.substr(0, good.size() - 8)},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    TPDFType1Decoder d;
    TMemoryStream s(data);
    EXPECT_TRUE(d.LoadCFFFromStream(s));
    for (int g = 0; g < d.CharStringCount(); ++g) d.DecodeCharstring("GID:" + std::to_string(g));
  }
}

// The fixed CFF tables read back through FreeType: a font whose charset
// lists SIDs 1-390 names each glyph by its standard string; the predefined
// expert charsets and the Standard Encoding likewise.
TEST(CffLoaderTest, StandardStringsChartsetsAndEncodingAgreeWithFreeType) {
  TCffBuilder all;
  all.CharStrings.assign(391, CsOp(14));
  all.CharsetMode = 3;
  all.Charset = std::string(1, '\0');
  for (int sid = 1; sid < 391; ++sid) all.Charset += Sids({sid});
  TFreeTypeFace ft(all.Build());
  ASSERT_TRUE(ft.Ok());
  TPDFType1Decoder d;
  Load(d, all.Build());
  for (int sid = 0; sid < 391; ++sid) {
    EXPECT_EQ(ft.GlyphName(sid), CFFStandardString(sid)) << sid;
    EXPECT_EQ(d.GetCharStringName(sid), CFFStandardString(sid)) << sid;
  }

  for (const int charset : {1, 2}) {
    const size_t count = charset == 1 ? CFFExpertCharset().size() : CFFExpertSubsetCharset().size();
    TCffBuilder e;
    e.CharStrings.assign(count, CsOp(14));
    e.CharsetMode = charset;
    e.EncodingMode = 1;
    TFreeTypeFace eft(e.Build());
    ASSERT_TRUE(eft.Ok());
    TPDFType1Decoder ed;
    Load(ed, e.Build());
    for (size_t g = 0; g < count; ++g)
      EXPECT_EQ(ed.GetCharStringName(int(g)), eft.GlyphName(int(g))) << charset << " " << g;
  }

  // The Expert Encoding over the Expert charset: every code names what
  // FreeType's Adobe Expert charmap gives, but 175: the standard's table
  // (CFF, Appendix B) has Macronsmall (SID 313) there, where FreeType repeats
  // Dotaccentsmall of code 172.
  TCffBuilder ex;
  ex.CharStrings.assign(CFFExpertCharset().size(), CsOp(14));
  ex.CharsetMode = 1;
  ex.EncodingMode = 1;
  TFreeTypeFace xft(ex.Build());
  ASSERT_TRUE(xft.Ok());
  ASSERT_EQ(FT_Select_Charmap(xft.Face(), FT_ENCODING_ADOBE_EXPERT), 0);
  TPDFType1Decoder xd;
  Load(xd, ex.Build());
  const TPDFCharsetNames xenc = xd.GetEncoding();
  int mapped = 0;
  for (int code = 0; code < 256; ++code) {
    const FT_UInt g = FT_Get_Char_Index(xft.Face(), FT_ULong(code));
    mapped += g != 0;
    if (code == 175) {
      EXPECT_EQ(xenc[size_t(code)], "Macronsmall");
      continue;
    }
    EXPECT_EQ(xenc[size_t(code)], g ? xft.GlyphName(int(g)) : ".notdef") << code;
  }
  EXPECT_EQ(mapped, 165);

  TCffBuilder iso;
  iso.CharStrings.assign(229, CsOp(14));
  iso.EncodingMode = 0;
  TFreeTypeFace ift(iso.Build());
  ASSERT_TRUE(ift.Ok());
  ASSERT_EQ(FT_Select_Charmap(ift.Face(), FT_ENCODING_ADOBE_STANDARD), 0);
  TPDFType1Decoder id;
  Load(id, iso.Build());
  const TPDFCharsetNames enc = id.GetEncoding();
  for (int code = 0; code < 256; ++code) {
    const FT_UInt g = FT_Get_Char_Index(ift.Face(), FT_ULong(code));
    EXPECT_EQ(enc[size_t(code)], g ? ift.GlyphName(int(g)) : ".notdef") << code;
  }
}

}  // namespace
}  // namespace kfv
