// Predefined CMaps: the binary loader on hand-made streams, and the built-in
// CMaps against values of Adobe's published CMaps and the GBK code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/streams.h"
#include "engine/fonts/predefined_cmaps.h"
#include "resources/builtin_resources.h"

namespace kfv {
namespace {

// Little-endian helpers for hand-made streams.
void U32(std::string& S, uint32_t V) {
  for (int I = 0; I < 4; ++I) S.push_back(char(V >> (8 * I)));
}
void U16(std::string& S, uint16_t V) {
  S.push_back(char(V & 0xFF));
  S.push_back(char(V >> 8));
}

uint16_t TableValue(const std::string& Table, uint32_t Index) {
  return uint16_t(uint8_t(Table[Index * 2]) << 8 | uint8_t(Table[Index * 2 + 1]));
}

TEST(PredefinedCMapsTest, BinaryLoaderDecodesDeltasAndSkipsBadSections) {
  std::string S;
  U32(S, 6);
  // InputSize 1: codes 5, 7 -> targets 1 byte.
  U32(S, 1);
  U32(S, 1);
  U32(S, 2);
  S += "\x05\x02";
  S += "\xAA\xBB";
  // InputSize 5: out of range, nothing more read.
  U32(S, 5);
  U32(S, 2);
  U32(S, 1);
  // Count 65536: out of range.
  U32(S, 2);
  U32(S, 2);
  U32(S, 65536);
  // InputSize 2: codes 0x8140, 0x8141, 0x9000 -> 3-byte targets.
  U32(S, 2);
  U32(S, 3);
  U32(S, 3);
  U16(S, 0x8140);
  U16(S, 1);
  U16(S, 0x9000 - 0x8141);
  S += std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
  // InputSize 4: code 0x01020304 -> 2-byte target.
  U32(S, 4);
  U32(S, 2);
  U32(S, 1);
  U32(S, 0x01020304);
  S += std::string("\x4E\x00", 2);
  // InputSize 2, TargetSize 2: code 0x8140 again, shadowed by the first 2-byte section.
  U32(S, 2);
  U32(S, 2);
  U32(S, 1);
  U16(S, 0x8140);
  S += "\x12\x34";

  TMemoryStream Stream(S);
  TToravelPDFLibraryCMap CMap;
  CMap.LoadFromStream(Stream);
  ASSERT_EQ(CMap.SectionCount(), 6);
  EXPECT_TRUE(CMap.Section(1).Inputs.empty());
  EXPECT_TRUE(CMap.Section(2).Inputs.empty());
  EXPECT_TRUE(CMap.ContainsCode(1, 7));
  EXPECT_FALSE(CMap.ContainsCode(1, 6));
  EXPECT_FALSE(CMap.ContainsCode(2, 7));
  EXPECT_EQ(CMap.GetMappingToWord(1, 7), 0xBB);
  EXPECT_EQ(CMap.GetMappingToWord(0, 5), 0xAA);
  EXPECT_TRUE(CMap.ContainsCode(2, 0x9000));
  EXPECT_EQ(CMap.GetMappingToWord(2, 0x8141), 0);  // TargetSize 3
  EXPECT_EQ(CMap.GetMappingToWord(2, 0x8140), 0);  // first section with the code decides
  EXPECT_EQ(CMap.GetMappingToWideString(2, 0x8141), std::u16string({char16_t(0x0405), char16_t(0x0600)}));
  EXPECT_EQ(CMap.GetMappingToWord(4, 0x01020304), 0x4E00);
  EXPECT_EQ(CMap.GetMappingToWideString(4, 0x01020304), u"\u4E00");
  EXPECT_EQ(CMap.GetMappingToWideString(1, 5), std::u16string(1, char16_t(0xAA)));
  EXPECT_EQ(CMap.GetMappingToWideString(3, 5), u"");
}

TEST(PredefinedCMapsTest, BinaryLoaderStopsAtTheEndOfData) {
  std::string S;
  U32(S, 0xFFFFFFFF);
  U32(S, 2);
  U32(S, 2);
  U32(S, 60000);
  U16(S, 1);
  TMemoryStream Stream(S);
  TToravelPDFLibraryCMap CMap;
  CMap.LoadFromStream(Stream);
  EXPECT_LE(CMap.SectionCount(), 1);
  EXPECT_FALSE(CMap.ContainsCode(2, 1));

  TMemoryStream Empty{std::string()};
  CMap.LoadFromStream(Empty);
  EXPECT_EQ(CMap.SectionCount(), 0);
  EXPECT_TRUE(LoadPredefinedCMap(99999)->SectionCount() == 0);
}

TEST(PredefinedCMapsTest, BuiltInCMapsMapKnownCodes) {
  EXPECT_EQ(PredefinedCMap(Res90msRKSJH).GetMappingToWord(0, 0x82A0), 843);
  EXPECT_EQ(PredefinedCMap(Res90msRKSJH).GetMappingToWord(0, 0x41), 264);
  EXPECT_EQ(PredefinedCMap(Res90mspRKSJH).GetMappingToWord(0, 0x41), 34);
  EXPECT_EQ(PredefinedCMap(ResAdobeJapan1ToUnicode).GetMappingToWideString(2, 34), u"A");
  EXPECT_EQ(PredefinedCMap(ResAdobeJapan1ToUnicode).GetMappingToWideString(2, 1), u" ");
  EXPECT_EQ(PredefinedCMap(ResAdobeJapan1ToUnicode).GetMappingToWideString(2, 843), u"\u3042");
  EXPECT_EQ(PredefinedCMap(ResGBKEUCH).GetMappingToWord(0, 0xB0A1), 940);
}

TEST(PredefinedCMapsTest, CodeLists) {
  TBrakaPDFCodeList Codes;
  EXPECT_TRUE(PredefinedCMapCodeList("Identity-H", "\x01\x02\x03", Codes));
  EXPECT_EQ(Codes, TBrakaPDFCodeList({0x0102}));
  EXPECT_TRUE(PredefinedCMapCodeList("UniKS-UCS2-H", std::string("\xAC\x00\xAC\x01", 4), Codes));
  EXPECT_EQ(Codes, TBrakaPDFCodeList({0xAC00, 0xAC01}));
  EXPECT_TRUE(PredefinedCMapCodeList("90ms-RKSJ-H", "\x41\x82\xA0", Codes));
  EXPECT_EQ(Codes, TBrakaPDFCodeList({0x41, 0x82A0}));
  EXPECT_TRUE(PredefinedCMapCodeList("90msp-RKSJ-H", "\xB1\x82\xA0\x20", Codes));
  EXPECT_EQ(Codes, TBrakaPDFCodeList({0xB1, 0x82A0, 0x20}));
  EXPECT_TRUE(PredefinedCMapCodeList("GBK-EUC-H", "a\xB0\xA1", Codes));
  EXPECT_EQ(Codes, TBrakaPDFCodeList({0x61, 0xB0A1}));
  // 0xFF is no one-byte code and 0xFFFF no two-byte one: two bytes are skipped
  // and the splitter stays at two bytes, so the lone last byte is dropped too.
  EXPECT_TRUE(PredefinedCMapCodeList("90ms-RKSJ-H", "\xFF\xFF\x41", Codes));
  EXPECT_TRUE(Codes.empty());
  EXPECT_FALSE(PredefinedCMapCodeList("B5pc-H", "\x41", Codes));
  EXPECT_TRUE(Codes.empty());
}

TEST(PredefinedCMapsTest, ToUnicode) {
  EXPECT_EQ(PredefinedCMapToUnicode("Identity-H", "Adobe-Identity-0", 0x4E00), u"\u4E00");
  EXPECT_EQ(PredefinedCMapToUnicode("Identity-H", "Adobe-Japan1-4", 34), u"A");
  EXPECT_EQ(PredefinedCMapToUnicode("90ms-RKSJ-H", "Adobe-Japan1-2", 0x82A0), u"\u3042");
  EXPECT_EQ(PredefinedCMapToUnicode("90msp-RKSJ-H", "Adobe-Japan1-2", 0x41), u"A");
  EXPECT_EQ(PredefinedCMapToUnicode("UniJIS-UCS2-H", "Adobe-Japan1-4", 0x3042), u"\u3042");
  EXPECT_EQ(PredefinedCMapToUnicode("UniJIS-UCS2-H", "Adobe-Japan1-4", 0x41), u"A");
  EXPECT_EQ(PredefinedCMapToUnicode("Identity-H", "Adobe-GB1-2", 34), u"");
  EXPECT_EQ(PredefinedCMapToUnicode("GBK-EUC-H", "Adobe-GB1-2", 0xB0A1), u"");
}

// EUC-H and H give their JIS X 0208 codes as the Shift-JIS twins, so that
// the 90ms map reaches the CIDs Adobe's EUC-H and H CMaps give (poppler-data:
// EUC <20> 231, <8EB1> 343, <A4A2> 843, <B0A1> 1125; H <2422> 843).
TEST(PredefinedCMapsTest, JISAndEUCCodesReachTheirCIDs) {
  struct Case {
    const char* CMap;
    std::string Text;
    TBrakaPDFCodeList Codes;
    std::vector<int> CIDs;
  } Cases[] = {
      {"EUC-H", std::string("\x20\x8E\xB1\xA4\xA2\xB0\xA1", 7), {0x20, 0xB1, 0x82A0, 0x889F}, {231, 343, 843, 1125}},
      {"EUC-V", std::string("\xA4\xA2", 2), {0x82A0}, {843}},
      {"H", std::string("\x24\x22\x30\x21", 4), {0x82A0, 0x889F}, {843, 1125}},
      {"V", std::string("\x24\x22", 2), {0x82A0}, {843}},
      // A lone lead byte and a byte outside every code space start no code.
      {"EUC-H", std::string("\xFF\xA4", 2), {}, {}},
      {"90ms-RKSJ-V", std::string("\x82\xA0", 2), {0x82A0}, {843}},
  };
  for (const Case& C : Cases) {
    TBrakaPDFCodeList Codes;
    EXPECT_TRUE(PredefinedCMapCodeList(C.CMap, C.Text, Codes)) << C.CMap;
    EXPECT_EQ(Codes, C.Codes) << C.CMap;
    for (size_t I = 0; I < Codes.size() && I < C.CIDs.size(); ++I)
      EXPECT_EQ(PredefinedCMap(Res90msRKSJH).GetMappingToWord(0, uint32_t(Codes[I])), C.CIDs[I]) << C.CMap;
  }
  EXPECT_EQ(PredefinedCMapToUnicode("EUC-H", "Adobe-Japan1-6", 0x82A0), u"\u3042");
  // JIS rows past 0x5E move the Shift-JIS lead byte past the half-width kana.
  EXPECT_EQ(JISToShiftJIS(0x2121), 0x8140u);
  EXPECT_EQ(JISToShiftJIS(0x5F21), 0xE040u);
  EXPECT_EQ(JISToShiftJIS(0x2160), 0x8180u);
  EXPECT_EQ(JISToShiftJIS(0x7F21), 0u);
}

// UTF-16 CMaps: a surrogate pair is one code, the character's scalar value
// (poppler-data's UniJIS-UTF16-H maps <D842DFB7> as one code).
TEST(PredefinedCMapsTest, UnicodeCMaps) {
  TBrakaPDFCodeList Codes;
  EXPECT_TRUE(PredefinedCMapCodeList("UniJIS-UTF16-H", std::string("\x30\x42\xD8\x42\xDF\xB7\x00\x41", 8), Codes));
  EXPECT_EQ(Codes, TBrakaPDFCodeList({0x3042, 0x20BB7, 0x41}));
  EXPECT_TRUE(PredefinedCMapCodeList("UniGB-UTF16-V", std::string("\x55\x4A\xD8\x42", 4), Codes));
  EXPECT_EQ(Codes, TBrakaPDFCodeList({0x554A, 0xD842}));
  EXPECT_EQ(PredefinedCMapToUnicode("UniJIS-UTF16-H", "Adobe-Japan1-6", 0x20BB7), u"\U00020BB7");
  EXPECT_EQ(PredefinedCMapToUnicode("UniGB-UCS2-H", "Adobe-GB1-5", 0x554A), u"\u554A");
  for (const char* Name : {"UniJIS-UCS2-HW-V", "UniKS-UTF16-H", "UniCNS-UCS2-V"}) EXPECT_TRUE(IsUnicodeCMap(Name));
  EXPECT_FALSE(IsUnicodeCMap("Identity-H"));
  // Widths of Unicode codes go by the collection's CIDs (UniJIS-UCS2-H:
  // <0020> <005b> 1, <3041> <3093> 842; UniGB-UCS2-H: <554a> 940).
  EXPECT_EQ(UnicodeToCollectionCID("Adobe-Japan1-6", 0x41), 34);
  EXPECT_EQ(UnicodeToCollectionCID("Adobe-Japan1-6", 0x3042), 843);
  EXPECT_EQ(UnicodeToCollectionCID("Adobe-GB1-5", 0x554A), 940);
  EXPECT_EQ(UnicodeToCollectionCID("Adobe-Korea1-2", 0xAC00), -1);
}

TEST(PredefinedCMapsTest, UnicodeTables) {
  const std::string Japan1 = BuildJapan1UnicodeTable();
  ASSERT_EQ(Japan1.size(), 131072u);
  EXPECT_EQ(TableValue(Japan1, 34), 0x0041);
  EXPECT_EQ(TableValue(Japan1, 843), 0x3042);
  EXPECT_EQ(TableValue(Japan1, 7651), 0x559D);  // a variation sequence with its selector removed
  EXPECT_EQ(TableValue(Japan1, 8960), 0);
  const std::string RKSJ = BuildRKSJUnicodeTable();
  EXPECT_EQ(TableValue(RKSJ, 0x82A0), 0x3042);
  EXPECT_EQ(TableValue(RKSJ, 0x41), 0x0041);
  EXPECT_EQ(TableValue(RKSJ, 0xB1), 0xFF71);
  EXPECT_EQ(TableValue(RKSJ, 0x889F), 0x4E9C);
  const std::string GBK = BuildGBKUnicodeTable();
  EXPECT_EQ(TableValue(GBK, 0xB0A1), 0x554A);
  EXPECT_EQ(TableValue(GBK, 0x41), 0x0041);
  EXPECT_EQ(TableValue(GBK, 0x80), 0x20AC);
  EXPECT_EQ(TableValue(GBK, 0x1F), 0);
  const std::string GB1 = BuildGB1UnicodeTable();
  EXPECT_EQ(TableValue(GB1, 34), 0x0041);
  EXPECT_EQ(TableValue(GB1, 1), 0x0020);
  EXPECT_EQ(TableValue(GB1, 940), 0x554A);
}

}  // namespace
}  // namespace kfv
