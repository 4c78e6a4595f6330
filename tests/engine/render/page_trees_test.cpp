// Page trees that qpdf reads, counted and drawn on both roads: pages held in
// /Kids themselves, pages without /Type, a tree deeper than any bound a walk
// might set, a node whose /Count belies its kids, and kids that loop.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/render/both_roads.h"

namespace kfv {
namespace {

// Page i (1-based) of every fixture draws a blue square at x = 100 i.
std::string Square(int I) { return "0 0 1 rg " + std::to_string(100 * I) + " 100 80 80 re f"; }

// A page dictionary drawing content object Content.
std::string PageDict(int Content, const std::string& Extra = "/Type /Page") {
  return "<< " + Extra + " /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(Content) +
         " 0 R /Resources << >> >>";
}

struct TTreeCase {
  std::string Name;
  std::string Pdf;
  int Pages;  // qpdf --show-npages and --show-pages agree on it
};

// Ends a fixture whose tree is written: the catalog, the squares of its
// Pages pages and the table.
TTreeCase Finish(TestPdfWriter& W, const std::string& Name, int Pages) {
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (int i = 1; i <= Pages; ++i) W.Stream(10 + i, "", Square(i));
  W.Table("/Root 1 0 R");
  return {Name, W.Out, Pages};
}

std::vector<TTreeCase> Cases() {
  std::vector<TTreeCase> Out;
  {
    TestPdfWriter w;
    w.Obj(2, "<< /Type /Pages /Kids [" + PageDict(11) + " " + PageDict(12) + " " + PageDict(13) + "] /Count 3 >>");
    Out.push_back(Finish(w, "pages held in /Kids", 3));
  }
  {
    TestPdfWriter w;
    w.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    w.Obj(3, PageDict(11, ""));
    w.Obj(4, PageDict(12, ""));
    Out.push_back(Finish(w, "pages without /Type", 2));
  }
  {
    // Nodes 100..1099 in a chain, page 1 at its end; page 2 beside the chain.
    constexpr int kDepth = 1000;
    TestPdfWriter w;
    w.Obj(2, "<< /Type /Pages /Kids [100 0 R 4 0 R] /Count 2 >>");
    for (int d = 0; d < kDepth; ++d)
      w.Obj(100 + d, "<< /Type /Pages /Parent " + std::to_string(d ? 99 + d : 2) + " 0 R /Kids [" +
                         std::to_string(d + 1 < kDepth ? 101 + d : 3) + " 0 R] /Count 1 >>");
    w.Obj(3, "<< /Type /Page /Parent " + std::to_string(99 + kDepth) +
                 " 0 R /MediaBox [0 0 612 792] /Contents 11 0 R /Resources << >> >>");
    w.Obj(4, PageDict(12));
    Out.push_back(Finish(w, "a tree 1000 nodes deep", 2));
  }
  {
    // Node 5 holds page 1 and the root again; node 6 holds itself and page 2.
    TestPdfWriter w;
    w.Obj(2, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>");
    w.Obj(5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 2 0 R] /Count 1 >>");
    w.Obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 4 0 R] /Count 1 >>");
    w.Obj(3, PageDict(11));
    w.Obj(4, PageDict(12));
    Out.push_back(Finish(w, "kids that loop back to the root and to their own node", 2));
  }
  {
    // Node 5 claims five pages and holds one.
    TestPdfWriter w;
    w.Obj(2, "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 >>");
    w.Obj(5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 5 >>");
    w.Obj(3, PageDict(11));
    w.Obj(4, PageDict(12));
    Out.push_back(Finish(w, "a node whose /Count belies its kids", 2));
  }
  return Out;
}

TEST(PageTrees, CountedAndDrawnOnBothRoads) {
  if (!kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  TempFolder Dir;
  // Each case on its own: a failed assertion ends only its case.
  auto Check = [&Dir](const TTreeCase& c) {
    SCOPED_TRACE(c.Name);
    const std::string Path = Dir.Write("tree.pdf", c.Pdf);
    const TBothRoads R = DrawBothRoads(Dir, Path);
    EXPECT_EQ(R.ViewPages, c.Pages);
    ASSERT_EQ(R.Loaded, 1);
    EXPECT_EQ(R.PrintPages, c.Pages);
    ASSERT_EQ(R.Viewed.size(), size_t(c.Pages));
    ASSERT_EQ(R.PrintedPages.size(), size_t(c.Pages));
    for (int i = 1; i <= c.Pages; ++i) {
      SCOPED_TRACE("page " + std::to_string(i));
      // By hand: page i has its square at x = 100 i, and no other.
      for (const kfvref::TRefImage* Img : {&R.Viewed[size_t(i - 1)], &R.PrintedPages[size_t(i - 1)]})
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(ColourAt(*Img, 100 * j + 40, 140), j == i ? 0x0000FF : 0xFFFFFF);
    }
  };
  for (const TTreeCase& c : Cases()) Check(c);
}

TEST(PageTrees, APageDeepInTheTreeInheritsFromTheRoot) {
  // A chain of 300 nodes with the page at its end; the media box (200 by
  // 300 points) and the resources stand on the root alone. pdftoppm draws
  // the page at that size, filled red, 267 by 400 pixels at 96 dpi (mutool
  // gives up at this depth); so do both roads, the print road centring it
  // on the Letter sheet.
  if (!kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  constexpr int kDepth = 300;
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [100 0 R] /Count 1 /MediaBox [0 0 200 300] /Resources << >> >>");
  for (int d = 0; d < kDepth; ++d)
    w.Obj(100 + d, "<< /Type /Pages /Parent " + std::to_string(d ? 99 + d : 2) + " 0 R /Kids [" +
                       std::to_string(d + 1 < kDepth ? 101 + d : 3) + " 0 R] /Count 1 >>");
  w.Obj(3, "<< /Type /Page /Parent 399 0 R /Contents 11 0 R >>");
  w.Stream(11, "", "1 0 0 rg 0 0 200 300 re f");
  w.Table("/Root 1 0 R");
  TempFolder Dir;
  const TBothRoads R = DrawBothRoads(Dir, Dir.Write("deep.pdf", w.Out));
  ASSERT_EQ(R.ViewPages, 1);
  ASSERT_EQ(R.Viewed.size(), 1u);
  EXPECT_EQ(R.Viewed[0].Width, 267);
  EXPECT_EQ(R.Viewed[0].Height, 400);
  ASSERT_EQ(R.PrintedPages.size(), 1u);
  // By hand: the box lies at 206..406 by 246..546 on the sheet.
  EXPECT_EQ(ColourAt(R.PrintedPages[0], 306, 396), 0xFF0000);
  EXPECT_EQ(ColourAt(R.PrintedPages[0], 100, 396), 0xFFFFFF);
  EXPECT_EQ(ColourAt(R.PrintedPages[0], 306, 100), 0xFFFFFF);
}

}  // namespace
}  // namespace kfv
