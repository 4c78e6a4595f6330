// Embedded encoding CMaps: code spaces of one to four bytes, cid and notdef
// mappings, bf entries read as CIDs, usecmap of the identity CMaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/embedded_cmap.h"

namespace kfv {
namespace {

// Wraps Body in a full CMap resource (ProcSet prologue, CIDSystemInfo, CMapName, closing
// defineresource) so each case gives only its code spaces and mappings; anything a caller puts
// before the result, such as usecmap or /WMode, comes ahead of that prologue.
std::string CMap(const std::string& Body) {
  return "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Test) /Supplement 0 >> def\n/CMapName /Test-H def\n" +
         Body + "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Each case loads Text and splits Shown into CIDs; in the side-by-side case the bytes 20 | 00 21 |
// 20 | 01 05 give 1, 5, 1 and 300 + 5 = 305, and in the UTF-8 case C3 A9 gives 192 + (A9 - 80) =
// 233.
TEST(EmbeddedCMapTest, CodeSpacesAndMappings) {
  struct {
    const char* Name;
    std::string Text;
    std::string Shown;
    std::vector<int32_t> CIDs;
  } Cases[] = {
      {"a one-byte identity",
       CMap("1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <FF> 0 endcidrange"),
       std::string("\x41\x00\xFF", 3),
       {0x41, 0, 0xFF}},
      {"one-byte and two-byte codes side by side",
       CMap("2 begincodespacerange <20> <20> <0000> <19FF> endcodespacerange\n"
            "2 begincidchar <20> 1 <0021> 5 endcidchar 1 begincidrange <0100> <01FF> 300 endcidrange"),
       std::string("\x20\x00\x21\x20\x01\x05", 6),
       {1, 5, 1, 305}},
      {"UTF-8 code spaces of one to three bytes",
       CMap("4 begincodespacerange <00> <7F> <C280> <DFBF> <E0A080> <E0BFBF> <E18080> <EFBFBF> endcodespacerange\n"
            "3 begincidrange <00> <7F> 0 <C380> <C3BF> 192 <E38180> <E381BF> 12352 endcidrange"),
       "A\xC3\xA9\xE3\x81\x82",
       {65, 233, 12354}},
      {"bf entries of an encoding CMap give CIDs",
       CMap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n2 beginbfchar <0020> <0003> <0021> <0004> "
            "endbfchar\n"
            "1 beginbfrange <0030> <0032> [<0010> <0020> <0030>] endbfrange 1 beginbfrange <0040> <0041> <0100> "
            "endbfrange"),
       std::string("\x00\x20\x00\x21\x00\x31\x00\x41\x00\x22", 10),
       {3, 4, 0x20, 0x101, 0}},
      {"notdef ranges serve codes nothing else maps",
       CMap("1 begincodespacerange <00> <FF> endcodespacerange 1 beginnotdefrange <00> <1F> 1 endnotdefrange\n"
            "1 begincidrange <20> <7E> 100 endcidrange"),
       "\x05\x41\x80",
       {1, 133, 0}},
      {"a later mapping of a code wins",
       CMap("1 begincodespacerange <0000> <FFFF> endcodespacerange 2 begincidrange <0000> <00FF> 10 <0005> <0006> 500 "
            "endcidrange 1 begincidchar <0006> 900 endcidchar"),
       std::string("\x00\x04\x00\x05\x00\x06", 6),
       {14, 500, 900}},
      {"usecmap of Identity-H",
       "/Identity-H usecmap\n" + CMap("1 begincidchar <0041> 7 endcidchar"),
       std::string("\x00\x41\x12\x34", 4),
       {7, 0x1234}},
      {"bytes no code space holds take the length of the space their first byte fits",
       CMap("2 begincodespacerange <00> <7F> <8140> <9FFC> endcodespacerange 1 begincidrange <8140> <8140> 9 "
            "endcidrange"),
       "\x81\x30\x81\x40\xFF",
       {0, 9, 0}},
      {"a last code cut short", CMap("1 begincodespacerange <0000> <FFFF> endcodespacerange"), "\x01\x02\x03", {0, 0}},
      {"comments and strings are skipped",
       CMap("% begincidrange <00> <FF> 5 endcidrange\n1 begincodespacerange <00> <FF> endcodespacerange\n"
            "/Note (begincidrange <00> <FF> 9) def 1 begincidrange <00> <FF> 1 endcidrange"),
       "\x02",
       {3}},
  };
  // The bf case shows bfrange arrays are indexed (<0031> takes the second item, 0x20) and plain bf
  // ranges count up (<0041> gives 0x100 + 1), while the unmapped <0022> gives 0; in the notdef
  // case <41> gives 100 + (41 - 20) = 133 and <80>, in no range, gives 0.
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TPDFEmbeddedCMap M;
    ASSERT_TRUE(M.Load(K.Text));
    // The list starts with a stray 99, so an exact match shows CIDs() replaces the list's contents
    // rather than appending to them.
    TBrakaPDFCodeList CIDs = {99};
    M.CIDs(K.Shown, CIDs);
    // In the odd-bytes case 81 30 fits the two-byte space by its first byte, so it is read as one
    // unmapped code (0) before 81 40 gives 9; a lone trailing byte of a two-byte space yields a
    // single 0.
    EXPECT_EQ(CIDs, K.CIDs);
  }
}

// Bytes 20 | 00 20 | 21 | 20 give CIDs 1, 1000 + 0x20 = 1032, 1 + (21 - 20) = 2 and 1; the
// five-entry Spaces vector comes back with one flag per code, four in all.
TEST(EmbeddedCMapTest, OnlyTheSingleByte32IsAWordSpace) {
  // Codes <20> (one byte) and <0020> (two bytes) side by side: only the first
  // takes word spacing (ISO 32000-1, 9.3.3), whatever CIDs they map to.
  TPDFEmbeddedCMap M;
  ASSERT_TRUE(M.Load(CMap("2 begincodespacerange <20> <7F> <0000> <1FFF> endcodespacerange\n"
                          "2 begincidrange <20> <7F> 1 <0000> <1FFF> 1000 endcidrange")));
  TBrakaPDFCodeList CIDs;
  std::vector<bool> Spaces = {true, true, true, true, true};
  M.CIDs(std::string("\x20\x00\x20\x21\x20", 5), CIDs, &Spaces);
  EXPECT_EQ(CIDs, TBrakaPDFCodeList({1, 1032, 2, 1}));
  EXPECT_EQ(Spaces, std::vector<bool>({true, false, false, true}));
}

// A CMap without a code space fails to load and leaves the object empty; the same object is then
// loaded again, and each load replaces what the previous one held.
TEST(EmbeddedCMapTest, WritingModeAndMissingCodeSpace) {
  TPDFEmbeddedCMap M;
  EXPECT_FALSE(M.Load(CMap("1 begincidrange <0000> <FFFF> 0 endcidrange")));
  EXPECT_TRUE(M.Empty());
  ASSERT_TRUE(M.Load("/WMode 1 def " + CMap("1 begincodespacerange <00> <FF> endcodespacerange")));
  EXPECT_EQ(M.WMode(), 1);
  // No /WMode here: the writing mode comes from the Identity-V usecmap alone.
  ASSERT_TRUE(M.Load(CMap("/Identity-V usecmap")));
  EXPECT_EQ(M.WMode(), 1);
}

// Every range starts its CIDs at I, so the last kept range is I = MaxMappings - 1, giving code
// <0000> that CID and <FFFF> that CID + 0xFFFF.
TEST(EmbeddedCMapTest, HostileRangesStayBounded) {
  // 200,000 ranges over every two-byte code cost no more than one: each code takes a CID once.
  std::string Body = "1 begincodespacerange <0000> <FFFF> endcodespacerange 100 begincidrange\n";
  for (int I = 0; I < 200000; ++I) Body += "<0000> <FFFF> " + std::to_string(I) + "\n";
  Body += "endcidrange";
  TPDFEmbeddedCMap M;
  ASSERT_TRUE(M.Load(CMap(Body)));
  TBrakaPDFCodeList CIDs;
  M.CIDs(std::string("\x00\x00\xFF\xFF", 4), CIDs);
  // Mappings beyond the limit are dropped; the last kept one wins.
  const int32_t Last = int32_t(TPDFEmbeddedCMap::MaxMappings) - 1;
  EXPECT_EQ(CIDs, (TBrakaPDFCodeList{Last, Last + 0xFFFF}));

  // 300,000 mappings of three-byte codes: those beyond the limit are dropped
  // without looking at the ones kept (counting them each time took a minute).
  Body = "1 begincodespacerange <000000> <FFFFFF> endcodespacerange 100 begincidchar\n";
  for (int I = 0; I < 300000; ++I) Body += "<0A0B0C> " + std::to_string(I + 5) + "\n";
  Body += "endcidchar";
  // Reloading the same object drops the earlier ranges; all 300,000 lines map one code, and 4100
  // is I + 5 for the last line kept.
  ASSERT_TRUE(M.Load(CMap(Body)));
  M.CIDs("\x0A\x0B\x0C", CIDs);
  EXPECT_EQ(CIDs, (TBrakaPDFCodeList{4100}));
}

}  // namespace
}  // namespace kfv
