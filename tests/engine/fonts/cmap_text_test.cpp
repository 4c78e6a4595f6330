// Reading CMap texts (ToUnicode maps and embedded CMaps) into code ranges, and
// the Unicode texts of codes taken from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/cmap_text.h"

namespace kfv {
namespace {

struct TRange {
  uint16_t Start, End;
  std::vector<int32_t> Units;
  bool operator==(const TRange& O) const { return Start == O.Start && End == O.End && Units == O.Units; }
};

std::vector<TRange> Ranges(const TPDFCMap& Map) {
  std::vector<TRange> Out;
  for (const TPDFCMapEntry& E : Map) Out.push_back({E.StartCode, E.EndCode, E.ResultCodes});
  return Out;
}

std::string WithSpace(const std::string& Blocks, const std::string& Space = "<0000> <FFFF>") {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange\n" + Space +
         "\nendcodespacerange\n" + Blocks + "\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

TEST(CMapTextTest, BlocksAndTargets) {
  struct {
    const char* Name;
    std::string Text;
    std::vector<TRange> Expected;
  } Cases[] = {
      {"bfrange with a plain target",
       WithSpace("1 beginbfrange <0041> <0043> <0061> endbfrange"),
       {{0x41, 0x43, {0x61}}}},
      {"bfrange with an array target: one entry per code",
       WithSpace("1 beginbfrange <0001> <0003> [<0061> <00660069> <0063>] endbfrange"),
       {{1, 1, {0x61}}, {2, 2, {0x66, 0x69}}, {3, 3, {0x63}}}},
      {"an array longer than the range gives only the range's codes",
       WithSpace("1 beginbfrange <0001> <0002> [<0061> <0062> <0063>] <0010> <0010> <0078> endbfrange"),
       {{1, 1, {0x61}}, {2, 2, {0x62}}, {0x10, 0x10, {0x78}}}},
      {"bfchar with a multi-unit target",
       WithSpace("2 beginbfchar <0003> <0020> <0004> <D835DC00> endbfchar"),
       {{3, 3, {0x20}}, {4, 4, {0xD835, 0xDC00}}}},
      {"one-byte codes", WithSpace("1 beginbfchar <41> <0042> endbfchar", "<00> <FF>"), {{0x41, 0x41, {0x42}}}},
      {"all bf blocks in text order, then the cid blocks",
       WithSpace("1 begincidchar <0009> <0001> endcidchar 1 beginbfchar <0001> <0061> endbfchar "
                 "1 beginbfrange <0002> <0003> <0062> endbfrange 1 beginbfchar <0005> <0065> endbfchar"),
       {{1, 1, {0x61}}, {2, 3, {0x62}}, {5, 5, {0x65}}, {9, 9, {1}}}},
      {"a cidchar block without its end keyword ends at endcmap",
       WithSpace("1 begincidchar <0007> <0001>"),
       {{7, 7, {1}}}},
      {"a block ends at its first missing token",
       WithSpace("1 beginbfrange <0010> <0011> endbfrange 1 beginbfchar <0020> <0041> <0021> endbfchar"),
       {{0x20, 0x20, {0x41}}}},
      {"codes above 65535 are left out; codes of more than 8 digits end the block",
       WithSpace("3 beginbfchar <010000> <0041> <0042> <0043> <123456789> <0044> <0045> <0046> endbfchar"),
       {{0x42, 0x42, {0x43}}}},
      {"bf blocks before the code space are not read",
       "1 beginbfchar <0001> <0061> endbfchar " + WithSpace("1 beginbfchar <0002> <0062> endbfchar"),
       {{2, 2, {0x62}}}},
      {"a bfrange without its end keyword is not read",
       WithSpace("1 beginbfchar <0002> <0062> endbfchar 1 beginbfrange <0003> <0004> <0063>"),
       {{2, 2, {0x62}}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPDFCMap Map;
    bool OneByte = true;
    ParseCMapText(C.Text, Map, OneByte);
    EXPECT_EQ(Ranges(Map), C.Expected);
  }
}

TEST(CMapTextTest, CodeSpaceDecidesTheOneByteFlagAndWhetherBlocksAreRead) {
  struct {
    const char* Name;
    std::string Text;
    bool OneByte;
    size_t Entries;
  } Cases[] = {
      {"two-byte code space", WithSpace("1 beginbfchar <0001> <0061> endbfchar"), false, 1},
      {"<00> <FF>", WithSpace("1 beginbfchar <01> <0061> endbfchar", "<00> <FF>"), true, 1},
      {"only the first token counts", WithSpace("1 beginbfchar <01> <0061> endbfchar", "<0000> <FF>"), false, 1},
      {"a missing endcodespacerange reads nothing",
       "1 begincodespacerange <00> <FF> 1 beginbfchar <01> <0061> endbfchar", false, 0},
      {"no code space at all", "1 beginbfchar <01> <0061> endbfchar", false, 0},
      {"a code space of one token sets the flag but reads no block",
       WithSpace("1 beginbfchar <01> <0061> endbfchar", "<00>"), true, 0},
      {"an array in the code space reads no block", WithSpace("1 beginbfchar <01> <0061> endbfchar", "[<00> <FF>]"),
       false, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPDFCMap Map;
    bool OneByte = !C.OneByte;
    ParseCMapText(C.Text, Map, OneByte);
    EXPECT_EQ(OneByte, C.OneByte);
    EXPECT_EQ(Map.size(), C.Entries);
  }
}

TEST(CMapTextTest, TargetsOverFiveHundredTwelveBytesAreIgnored) {
  const std::string Long(1028, '4');  // 514 bytes
  const std::string Max(1024, '4');   // 512 bytes
  TPDFCMap Map;
  bool OneByte;
  ParseCMapText(WithSpace("3 beginbfchar <0001> <" + Long + "> <0002> <" + Max + "> <0003> <0063> endbfchar"), Map,
                OneByte);
  ASSERT_EQ(Map.size(), 2u);
  EXPECT_EQ(Map[0].StartCode, 2);
  EXPECT_EQ(Map[0].ResultCodes.size(), 256u);
  EXPECT_EQ(Map[1].StartCode, 3);
}

TEST(CMapTextTest, ManySmallBlocksAreReadInOnePass) {
  // A text of 200,000 blocks: reading it block by block with the text copied
  // each time would not finish.
  std::string Blocks;
  Blocks.reserve(200000 * 48);
  for (int I = 0; I < 200000; ++I) {
    char Line[64];
    std::snprintf(Line, sizeof Line, "1 beginbfchar <%04X> <%04X> endbfchar\n", I & 0xFFFF, (I + 1) & 0xFFFF);
    Blocks += Line;
  }
  Blocks += "1 beginbfrange <0000> <0001> <0041> endbfrange\n";
  TPDFCMap Map;
  bool OneByte;
  ParseCMapText(WithSpace(Blocks), Map, OneByte);
  ASSERT_EQ(Map.size(), 200001u);
  EXPECT_EQ(Map[199999].StartCode, 199999 & 0xFFFF);
  EXPECT_EQ(Map.back().StartCode, 0);
  EXPECT_EQ(Map.back().EndCode, 1);
}

TEST(CMapTextTest, UnicodeTextsOfCodes) {
  TPDFCMap Map;
  bool OneByte;
  ParseCMapText(WithSpace("2 beginbfrange <0041> <0043> <0061> <0020> <0021> <D835DC00> endbfrange "
                          "1 beginbfchar <0042> <0078> endbfchar"),
                Map, OneByte);
  TPDFCharsetWide Wide;
  for (auto& W : Wide) W = u"?";
  ApplyToUnicodeToCharset(Map, Wide);
  // The last range holding a code decides; a range steps in its last unit.
  EXPECT_EQ(Wide[0x41], u"a");
  EXPECT_EQ(Wide[0x42], u"x");
  EXPECT_EQ(Wide[0x43], u"c");
  EXPECT_EQ(Wide[0x20], std::u16string(u"\xD835\xDC00"));
  EXPECT_EQ(Wide[0x21], std::u16string(u"\xD835\xDC01"));
  EXPECT_EQ(Wide[0x44], u"?");
  // The first range holding a code decides.
  std::u16string Text;
  ASSERT_TRUE(CMapTargetText(Map, 0x42, Text));
  EXPECT_EQ(Text, u"b");
  EXPECT_FALSE(CMapTargetText(Map, 0x44, Text));
}

// The first character of each code's text: the first range holding the code
// decides, a range steps in its last unit, an array gives each code its own
// text, a surrogate pair is one character, and a code without a range (or
// with an empty text) gets -1.
TEST(CMapTextTest, FirstCharactersOfCodes) {
  TPDFCMap Map;
  bool OneByte;
  ParseCMapText(WithSpace("4 beginbfrange <0041> <0043> <0061> <0020> <0021> <D835DC00> "
                          "<0005> <0006> <00660069> <0010> <0012> [<0041> <00660066> <D835DC02>] endbfrange "
                          "1 beginbfchar <0042> <0078> endbfchar"),
                Map, OneByte);
  Map.push_back({0x50, 0x50, {}});
  Map.push_back({0x4F, 0x51, {0x30}});
  const std::vector<int32_t> Chars = CMapFirstCharacters(Map);
  ASSERT_EQ(Chars.size(), 0x52u);
  const std::pair<uint32_t, int32_t> Expected[] = {
      {0x41, 'a'}, {0x42, 'b'}, {0x43, 'c'}, {0x44, -1},  {0x20, 0x1D400}, {0x21, 0x1D401}, {0x05, 'f'},    {0x06, 'f'},
      {0x00, -1},  {0x50, -1},  {0x4F, '0'}, {0x51, '2'}, {0x10, 'A'},     {0x11, 'f'},     {0x12, 0x1D402}};
  for (const auto& [Code, Char] : Expected) EXPECT_EQ(Chars[Code], Char) << Code;
  EXPECT_TRUE(CMapFirstCharacters({}).empty());
  // Ranges covering every code many times over are read once per code.
  TPDFCMap Wide(100000, TPDFCMapEntry{0, 0xFFFF, {0x41}});
  Wide.insert(Wide.begin(), TPDFCMapEntry{0x10, 0x10, {0x7A}});
  const std::vector<int32_t> All = CMapFirstCharacters(Wide);
  ASSERT_EQ(All.size(), 0x10000u);
  EXPECT_EQ(All[0x10], 'z');
  EXPECT_EQ(All[0x11], 0x41 + 0x11);
}

// A ToUnicode map says a code's text in bf blocks; cid blocks map codes to
// CIDs, so a "ToUnicode" stream written as an encoding CMap gives no text.
TEST(CMapTextTest, ToUnicodeTextIsReadFromBfBlocksOnly) {
  const std::string Text =
      WithSpace("1 begincidrange <0000> <00FF> 0 endcidrange 1 beginbfchar <0041> <0061> endbfchar");
  TPDFCMap Map;
  ParseToUnicodeText(Text, Map);
  EXPECT_EQ(Ranges(Map), (std::vector<TRange>{{0x41, 0x41, {0x61}}}));
  ParseToUnicodeText(WithSpace("2 begincidrange <0000> <00ff> 0 <0100> <01ff> 256 endcidrange"), Map);
  EXPECT_TRUE(Map.empty());
  // Without a code space range the bf blocks still say the codes' texts, as
  // pdftoppm and mutool read them (an encoding CMap gives nothing without one).
  const std::string Bare =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 beginbfchar <0041> <0061> "
      "endbfchar 1 beginbfrange <0050> <0051> <0070> endbfrange endcmap end end";
  ParseToUnicodeText(Bare, Map);
  EXPECT_EQ(Ranges(Map), (std::vector<TRange>{{0x41, 0x41, {0x61}}, {0x50, 0x51, {0x70}}}));
  bool OneByte;
  ParseCMapText(Bare, Map, OneByte);
  EXPECT_TRUE(Map.empty());
}

}  // namespace
}  // namespace kfv
