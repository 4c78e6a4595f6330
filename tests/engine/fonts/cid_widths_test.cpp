// Widths of composite fonts by CID from DW and W.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/fonts/cid_widths.h"
#include "tests/heap_bytes.h"

namespace kfv {
namespace {

TEST(CIDWidthsTest, WalkingTheWArray) {
  TPDFStructure S;
  std::map<int32_t, TPDFObject*> Objects = {{7, S.Decode("[700 800]")}, {8, S.Decode("900")}};
  const TPDFFindObjectEvent Find = [&](TPDFIndRef* Ref) -> TPDFObject* {
    auto It = Objects.find(Ref->ObjNum);
    return It == Objects.end() ? nullptr : It->second;
  };
  struct {
    const char* W;
    std::vector<std::pair<int32_t, std::optional<int32_t>>> Expected;
    int32_t Count;
  } Cases[] = {
      // The Part's example: an array, then a range.
      {"[1 [500 600] 10 20 1000]", {{1, 500}, {2, 600}, {9, {}}, {10, 1000}, {20, 1000}, {21, {}}}, 13},
      // Non-numbers inside an array are skipped but take their CID.
      {"[5 [100 /x 300]]", {{5, 100}, {6, {}}, {7, 300}}, 2},
      // Widths to the nearest integer, halves to even.
      {"[3 [2.5 3.5 4.4]]", {{3, 2}, {4, 4}, {5, 4}}, 3},
      // A reversed range gives nothing and the walk goes on.
      {"[20 10 500 30 [1]]", {{10, {}}, {20, {}}, {30, 1}}, 1},
      // A missing or non-number width ends the walk.
      {"[1 2 /w 5 [9]]", {{1, {}}, {5, {}}}, 0},
      {"[1 2]", {{1, {}}}, 0},
      // A first element that is no number ends the walk; so does any other second element.
      {"[/a [1] 5 [9]]", {{5, {}}}, 0},
      {"[1 (s) 5 [9]]", {{5, {}}}, 0},
      // References are resolved, also inside the inner array.
      {"[1 7 0 R 10 10 8 0 R]", {{1, 700}, {2, 800}, {10, 900}}, 3},
      {"[1 [8 0 R]]", {{1, 900}}, 1},
      // Overlapping entries as pdftoppm and mutool read them: a CID takes the
      // entry that starts last at or before it, and its width only inside it.
      {"[1 [10 20] 0 5 99]", {{0, 99}, {1, 10}, {2, 20}, {3, {}}, {5, {}}}, 3},
      {"[32 [719] 0 180 719 181 [878] 182 65534 719]",
       {{1, 719}, {26, 719}, {32, 719}, {33, {}}, {42, {}}, {181, 878}, {182, 719}, {65534, 719}},
       33 + 1 + 65353},
      // Of entries that start at one CID, the first given counts.
      {"[4 [7] 4 9 8]", {{4, 7}, {5, {}}}, 1},
      // CIDs outside 0..65535 are dropped; a range is clamped.
      {"[-2 [1 2 3 4] 65534 70000 7 65535 [8 9]]", {{0, 3}, {1, 4}, {65534, 7}, {65535, 8}}, 4},
      {"[0 4294967295 5]", {{0, 5}, {65535, 5}}, 65536},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.W);
    TPDFCIDWidths W;
    W.SetDefault(1000);
    W.ParseW(PDFCast<TPDFArray>(S.Decode(C.W)), Find);
    for (const auto& [CID, Width] : C.Expected) {
      SCOPED_TRACE(CID);
      EXPECT_EQ(W.Find(CID), Width);
      EXPECT_EQ(W.Width(CID), Width.value_or(1000));
    }
    EXPECT_EQ(W.Count(), C.Count);
  }
}

TEST(CIDWidthsTest, DefaultOnlyAndNone) {
  TPDFCIDWidths W;
  EXPECT_EQ(W.Width(3), std::nullopt);
  W.SetDefault(500);
  W.SetDefault(700);  // the first "Default" is the one found
  EXPECT_EQ(W.Width(3), 500);
  EXPECT_EQ(W.Find(3), std::nullopt);
  EXPECT_EQ(W.Width(-1), 500);
}

TEST(CIDWidthsTest, HugeAndRepeatedRangesStayBounded) {
  // 100,000 ranges over every CID: each CID takes a width once, so this costs
  // about as much as one range.
  std::string Text = "[";
  for (int I = 0; I < 100000; ++I) Text += "0 2147483647 " + std::to_string(I % 7) + " ";
  Text += "]";
  TPDFStructure S;
  TPDFCIDWidths W;
  W.ParseW(PDFCast<TPDFArray>(S.Decode(Text)));
  EXPECT_EQ(W.Count(), 65536);
  EXPECT_EQ(W.Find(0), 0);
  EXPECT_EQ(W.Find(65535), 0);
}

// Keyed by code, each code a map holds takes its CID's own width; codes whose
// CID has none, and codes the map lacks, take the default. The list of the
// map's pairs and a function over every code give the same widths.
TEST(CIDWidthsTest, KeyingByCode) {
  const std::vector<std::pair<uint32_t, int32_t>> Pairs = {
      {0x41, 10}, {0x42, 11}, {0x43, 12}, {0x44, 20}, {0x45, 21}, {0x8140, 30}, {70000, 10}};
  const std::vector<std::pair<int32_t, std::optional<int32_t>>> Expected = {
      {0x41, 100}, {0x42, 200}, {0x43, {}}, {0x44, 500}, {0x45, 500}, {0x8140, 500}, {0x8141, {}}, {10, {}}, {20, {}}};
  TPDFStructure S;
  for (const bool AsList : {true, false}) {
    SCOPED_TRACE(AsList ? "pairs" : "function");
    TPDFCIDWidths W;
    W.SetDefault(1000);
    W.ParseW(PDFCast<TPDFArray>(S.Decode("[10 [100 200] 20 30 500]")));
    if (AsList) {
      W.KeyByCode(Pairs);
    } else {
      W.KeyByCode([&](uint32_t Code) {
        for (const auto& [C, CID] : Pairs)
          if (C == Code) return CID;
        return -1;
      });
    }
    for (const auto& [Code, Width] : Expected) {
      SCOPED_TRACE(Code);
      EXPECT_EQ(W.Find(Code), Width);
      EXPECT_EQ(W.Width(Code), Width.value_or(1000));
    }
    EXPECT_EQ(W.Count(), 5);
  }
}

// Parsing again adds to what is there and earlier widths win, the new
// entries filling only the CIDs left without one; equal widths that meet
// read as one (Count counts CIDs either way).
TEST(CIDWidthsTest, ParsingAgainFillsOnlyTheGaps) {
  struct {
    const char* First;
    const char* Second;
    std::vector<std::pair<int32_t, std::optional<int32_t>>> Expected;
    int32_t Count;
  } Cases[] = {
      // A range over runs already there: only the CIDs between them change.
      {"[10 12 100 20 22 200]", "[5 30 7]",
       {{4, {}}, {5, 7}, {9, 7}, {10, 100}, {12, 100}, {13, 7}, {19, 7}, {20, 200}, {22, 200}, {23, 7}, {30, 7}, {31, {}}},
       26},
      // An entry that starts inside a run and ends inside the next one.
      {"[10 12 100 20 22 200]", "[11 21 9]", {{10, 100}, {12, 100}, {13, 9}, {19, 9}, {20, 200}, {23, {}}}, 13},
      // Entries that only touch a run of their width; the range over every
      // CID governs only those before the next entry's start, and the last
      // entry none past its end.
      {"[10 12 100]", "[8 9 100 13 [100 5] 0 65535 1]",
       {{0, 1}, {7, 1}, {8, 100}, {12, 100}, {13, 100}, {14, 5}, {15, {}}, {65535, {}}}, 15},
      // A run already there reaching past one new span into the next: that
      // span starts after the run, not at its own first CID.
      {"[5 20 1]", "[0 10 2 15 30 3]", {{4, 2}, {5, 1}, {15, 1}, {20, 1}, {21, 3}, {30, 3}, {31, {}}}, 31},
      // Nothing there before: as a single parse.
      {"[]", "[3 [4 4] 5 6 4]", {{2, {}}, {3, 4}, {6, 4}, {7, {}}}, 4},
  };
  TPDFStructure S;
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.First) + " then " + C.Second);
    TPDFCIDWidths W;
    W.ParseW(PDFCast<TPDFArray>(S.Decode(C.First)));
    W.ParseW(PDFCast<TPDFArray>(S.Decode(C.Second)));
    for (const auto& [CID, Width] : C.Expected) {
      SCOPED_TRACE(CID);
      EXPECT_EQ(W.Find(CID), Width);
    }
    EXPECT_EQ(W.Count(), C.Count);
  }
}

// A W array of a few entries is read without a table of every CID, which
// would be made and cleared (a quarter of a megabyte and more) for each font.
TEST(CIDWidthsTest, ASmallArrayTakesLittleMemory) {
  TPDFStructure S;
  TPDFArray* A = PDFCast<TPDFArray>(S.Decode("[1 [500 600] 10 20 1000 40000 40010 300]"));
  TPDFCIDWidths W;
  size_t Bytes = 0;
  {
    heap_bytes::THeapBytes Heap;
    W.ParseW(A);
    Bytes = Heap.Bytes();
  }
  EXPECT_EQ(W.Count(), 24);
  EXPECT_EQ(W.Find(40005), 300);
  EXPECT_LT(Bytes, size_t(16384));
}

}  // namespace
}  // namespace kfv
