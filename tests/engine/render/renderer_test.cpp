// Page boxes, rotation, bitmap sizes, the page-to-device matrices (screen and
// printer placement), pattern cells and the bounds a file cannot exceed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "tests/engine/render/render_fixture.h"

namespace kfv {
namespace {

class RendererTest : public RenderFixture {
 protected:
  // Renders page object 1 on the renderer's own bitmap at 72 dpi.
  void RenderOnBitmap(bool ProcessNullPath = false) {
    R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
    R.OnFindObject = Find();
    R.DPI = 72;
    R.DeviceOverride = nullptr;
    R.GDIPlusSettings.UseGDIPlus = true;
    R.GDIPlusSettings.ProcessNullPath = ProcessNullPath;
    R.Render();
  }
};

TEST_F(RendererTest, BitmapSizeFollowsBoxRotationAndResolution) {
  struct Case {
    const char* Page;    // entries of the page dictionary
    const char* Parent;  // entries of its parent node
    double Dpi;
    int W, H;
  } cases[] = {
      {"/MediaBox [0 0 612 792]", "", 96, 816, 1056},
      {"/MediaBox [0 0 612 792]", "", 72, 612, 792},
      {"/MediaBox [0 0 595.3 841.9]", "", 100, 827, 1170},
      {"/MediaBox [0 0 612 792] /Rotate 90", "", 96, 1056, 816},
      {"/MediaBox [0 0 612 792]", "/Rotate 90", 96, 1056, 816},
      {"/MediaBox [0 0 612 792] /Rotate -90", "", 96, 1056, 816},
      {"/MediaBox [0 0 612 792] /Rotate 45", "", 96, 816, 1056},
      {"/MediaBox [0 0 612 792] /Rotate 180", "", 96, 816, 1056},
      {"", "/MediaBox [0 0 300 400]", 72, 300, 400},
      {"/MediaBox [0 0 300 400] /CropBox [-50 -50 1000 1000]", "", 72, 300, 400},
      {"/MediaBox [0 0 612 792] /CropBox [612 792 0 0]", "", 72, 612, 792},
      {"/MediaBox [0 0 612 792] /CropBox [100 100 200 300]", "", 72, 100, 200},
      // Short or malformed boxes, or a box outside the MediaBox, are no box.
      {"/MediaBox [0 0 300]", "", 72, 612, 792},
      {"/MediaBox [0 0 300 /x]", "", 72, 612, 792},
      {"/MediaBox [0 0 300 400] /CropBox [500 500 600 600]", "", 72, 300, 400},
      // A malformed CropBox is no CropBox: the MediaBox stands in.
      {"/MediaBox [0 0 1000 500] /CropBox [0 0 300]", "", 72, 1000, 500},
      {"/MediaBox [0 0 1000 500] /CropBox /Full", "", 72, 1000, 500},
      {"/MediaBox [0 0 612 792]", "", 0, 9, 11},
      // A box without area is missing: Letter, as pdftoppm and mutool draw it.
      {"/MediaBox [0 0 0 0]", "", 72, 612, 792},
      {"/MediaBox [0 0 300 400] /CropBox [10 10 10 300]", "", 72, 300, 400},
  };
  for (const Case& c : cases) {
    Define(3, std::string("<< /Type /Pages ") + c.Parent + " >>");
    Define(1, std::string("<< /Type /Page /Parent 3 0 R ") + c.Page + " >>");
    R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
    RunPage(c.Dpi);
    EXPECT_EQ(R.Bitmap().Width(), c.W) << c.Page << " " << c.Parent << " @" << c.Dpi;
    EXPECT_EQ(R.Bitmap().Height(), c.H) << c.Page << " " << c.Parent << " @" << c.Dpi;
  }
}

TEST_F(RendererTest, NoRotateAppearancesStayUprightOnATurnedPage) {
  // A 200 x 100 page turned 90 degrees: the page point (x, y) is the device
  // point (y, x). The appearance's diagonal runs from its lower-left to its
  // upper-right corner; with NoRotate (flag 16) it is turned back about the
  // rectangle's upper-left corner (20, 80), device (80, 20), and so still runs
  // up and to the right on the device: by hand (80, 40) to (90, 20).
  // Turned 180 degrees the page point (x, y) is the device point (200 - x, y),
  // turned 270 it is (100 - y, 200 - x); each time the upright diagonal runs
  // 10 right and 20 up from the corner below the fixed upper-left corner.
  struct Case {
    int Rotate, Flags;
    const char* From;
    const char* To;
  } cases[] = {{90, 0, "MoveTo 60 20", "LineTo 80 30"},
               {90, 16, "MoveTo 80 40", "LineTo 90 20"},
               {180, 16, "MoveTo 180 100", "LineTo 190 80"},
               {270, 16, "MoveTo 20 200", "LineTo 30 180"}};
  for (const Case& c : cases) {
    DefineStream(2, "<< >>", "");
    DefineStream(4, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 20] >>", "0 0 m 10 20 l S");
    Define(3, "<< /Type /Annot /Subtype /Text /Rect [20 60 30 80] /F " + std::to_string(c.Flags) +
                  " /AP << /N 4 0 R >> >>");
    Define(1, "<< /MediaBox [0 0 200 100] /Rotate " + std::to_string(c.Rotate) + " /Contents 2 0 R /Annots [3 0 R] >>");
    R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
    const auto paths = Paths(RunPage());
    EXPECT_THAT(paths, ::testing::IsSupersetOf({c.From, c.To})) << c.Rotate << " " << c.Flags;
  }
}

TEST_F(RendererTest, PageCornersLandWhereTheTurnPutsThem) {
  // A 200 x 100 page; the page's origin goes to the device corner below.
  struct Case {
    int Rotate;
    const char* Origin;
    const char* TopRight;  // page point (200, 100)
  } cases[] = {
      {0, "MoveTo 0 100", "LineTo 200 0"},
      {90, "MoveTo 0 0", "LineTo 100 200"},
      {180, "MoveTo 200 0", "LineTo 0 100"},
      {270, "MoveTo 100 200", "LineTo 0 0"},
  };
  for (const Case& c : cases) {
    DefineStream(2, "<< >>", "0 0 m 200 100 l S");
    Define(1, "<< /MediaBox [0 0 200 100] /Rotate " + std::to_string(c.Rotate) + " /Contents 2 0 R >>");
    R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
    const auto paths = Paths(RunPage());
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[1], c.Origin) << c.Rotate;
    EXPECT_EQ(paths[2], c.TopRight) << c.Rotate;
  }
  // The CropBox, not the MediaBox, is placed: its corner is the device's.
  DefineStream(2, "<< >>", "100 50 m 200 250 l S");
  Define(1, "<< /MediaBox [0 0 300 300] /CropBox [100 50 200 250] /Contents 2 0 R >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  EXPECT_THAT(Paths(RunPage()), ::testing::ElementsAre("BeginPath", "MoveTo 0 200", "LineTo 100 0", "StrokePath"));
  // A box not at the origin is moved there first.
  DefineStream(2, "<< >>", "50 60 m S");
  Define(1, "<< /MediaBox [50 60 250 160] /Contents 2 0 R >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  EXPECT_EQ(Paths(RunPage())[1], "MoveTo 0 100");
}

TEST_F(RendererTest, ThePageTopIsTheBitmapsFirstRow) {
  // 50 points at 96 dpi are 66 2/3 pixels in a 67-row bitmap: the top edge is
  // row 0 (as pdftoppm and mutool place it) and the part pixel is at the bottom.
  DefineStream(2, "<< >>", "0 50 m 0 0 l S");
  Define(1, "<< /MediaBox [0 0 200 50] /Contents 2 0 R >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  const auto paths = Paths(RunPage(96));
  EXPECT_EQ(R.Bitmap().Height(), 67);
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths[1], "MoveTo 0 0");
  EXPECT_EQ(paths[2], "LineTo 0 66.67");
}

TEST_F(RendererTest, ParentChainsThatLoopEnd) {
  Define(3, "<< /Type /Pages /Parent 4 0 R >>");
  Define(4, "<< /Type /Pages /Parent 3 0 R >>");
  Define(1, "<< /Type /Page /Parent 3 0 R >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  RunPage();
  EXPECT_EQ(R.Bitmap().Width(), 612);
}

TEST_F(RendererTest, OversizedPagesFailCleanlyAndTheNextPageRenders) {
  Define(1, "<< /MediaBox [0 0 14400 14400] >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  R.DPI = 192;
  R.DeviceOverride = &Dev;
  EXPECT_THROW(R.Render(), ERenderError);
  Define(1, "<< /MediaBox [0 0 612 792] >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  RunPage(96);
  EXPECT_EQ(R.Bitmap().Width(), 816);
}

TEST_F(RendererTest, AMissingPageDrawsABlankDefaultPage) {
  R.PageDict = nullptr;
  RunPage();
  EXPECT_EQ(R.Bitmap().Width(), 612);
  EXPECT_EQ(R.Bitmap().Height(), 792);
  EXPECT_EQ(R.Bitmap().GetPixel(300, 300), 0xFFFFFFu);
}

// The appendix's worked example: Letter at 600 dpi with margins of 1/4 inch
// left and right and 1/2 inch top and bottom.
// A Letter sheet at 600 dpi (5100 x 6600 pixels) with its printable area.
TPrinterGeometry Letter600(int OffsetX = 150, int OffsetY = 300, int PageWidth = 4800, int PageHeight = 6000) {
  TPrinterGeometry g;
  g.Dpi = 600;
  g.PhysicalWidth = 5100;
  g.PhysicalHeight = 6600;
  g.PhysicalOffsetX = OffsetX;
  g.PhysicalOffsetY = OffsetY;
  g.PageWidth = PageWidth;
  g.PageHeight = PageHeight;
  return g;
}

TPDFPageGeometry PageOf(double W, double H) {
  TPDFPageGeometry g;
  g.X2 = W;
  g.Y2 = H;
  g.W = W;
  g.H = H;
  return g;
}

TEST(PrinterPlacementTest, PlacesPagesOnTheSheetAsTheOptionsSay) {
  struct Case {
    double W, H;
    TPDFPageScaling Scaling;
    bool Auto;
    double Px, Py;  // a page point
    double Dx, Dy;  // where it lands, printable-area pixels
  } cases[] = {
      // Landscape on portrait paper, turned and centred on the sheet (U = 1).
      {792, 612, psNone, true, 0, 0, 4950, 6300},
      {792, 612, psNone, true, 792, 612, -150, -300},
      // Portrait fitted to the printable area without turning: U = 720/792.
      {612, 792, psFitToPaper, false, 0, 0, (18 + (576 - 612 * 720.0 / 792) / 2) * 600 / 72 - 150, 6000},
      // No scaling, no auto-rotation: the page's top-left meets the sheet's.
      {300, 400, psNone, false, 0, 400, -150, -300},
      // Centred on the sheet when it fits and nothing scales.
      {306, 396, psNone, true, 0, 0, (612 - 306) / 2.0 * 600 / 72 - 150, 6300 - (792 - 396) / 2.0 * 600 / 72},
      // Shrinking never enlarges; U comes out exactly 1 and centres on the sheet.
      {306, 396, psShrinkLargePages, true, 0, 0, (612 - 306) / 2.0 * 600 / 72 - 150,
       6300 - (792 - 396) / 2.0 * 600 / 72},
      // Fitting enlarges a small page into the printable area: U = 720/396.
      {306, 396, psFitToPaper, true, 0, 0, (18 + (576 - 306 * 720.0 / 396) / 2) * 600 / 72 - 150, 6000},
  };
  for (const Case& c : cases) {
    TPDFPrintOptions o;
    o.PageScaling = c.Scaling;
    o.AutoRotateCenter = c.Auto;
    const TPDFXForm m = PrinterPageMatrix(PageOf(c.W, c.H), 600, Letter600(), o);
    const TPDFPoint p = TransformPoint(m, c.Px, c.Py);
    EXPECT_NEAR(p.X, c.Dx, 1e-6) << c.W << "x" << c.H << " " << c.Scaling << " " << c.Auto;
    EXPECT_NEAR(p.Y, c.Dy, 1e-6) << c.W << "x" << c.H << " " << c.Scaling << " " << c.Auto;
  }
}

// Letter at 600 dpi whose margins differ on every side: left 1/2 inch, right
// 1/4, top 1/5, bottom 4/5. In points: left margin 36, printable 558 x 720,
// bottom margin 57.6.
TPrinterGeometry Uneven600() { return Letter600(300, 120, 4650, 6000); }

TEST(PrinterPlacementTest, MarginsOfEachSideAndTheTurnedFit) {
  // Printable-area pixels of a point in sheet points: x * 600/72 - 300, 6480 - y * 600/72.
  auto px = [](double X) { return X * 600 / 72 - 300; };
  auto py = [](double Y) { return 6480 - Y * 600 / 72; };
  struct Case {
    double W, H;
    TPDFPageScaling Scaling;
    bool Auto;
    double Px, Py;
    double Dx, Dy;
  } cases[] = {
      // Fitted without turning: U = 720/792, centred in the printable area
      // (36 + (558 - 556.36)/2, 57.6): the page's foot on the printable foot.
      {612, 792, psFitToPaper, false, 0, 0, px(36 + (558 - 612 * 720.0 / 792) / 2), 6000},
      {612, 792, psFitToPaper, true, 0, 0, px(36 + (558 - 612 * 720.0 / 792) / 2), 6000},
      // Nothing scaled, turned to fit the sheet: centred on the sheet, not in the printable area.
      {306, 396, psNone, true, 0, 0, px((612 - 306) / 2.0), py((792 - 396) / 2.0)},
      // Shrinking a page that fits, without auto-rotation: U = 1, yet centred
      // in the printable area.
      {306, 396, psShrinkLargePages, false, 0, 0, px(36 + (558 - 306) / 2.0), py(57.6 + (720 - 396) / 2.0)},
      // A large landscape page shrunk and turned: the turned extents decide
      // U = min(558/1224, 720/1584) = 5/11; W = 720, H = 556.36; the origin
      // goes to (OffX + H, OffY) with OffX = 36 + (558 - H)/2, OffY = 57.6.
      {1584, 1224, psShrinkLargePages, true, 0, 0, px(36 + (558 - 1224 * 5.0 / 11) / 2 + 1224 * 5.0 / 11), py(57.6)},
      // Its far corner lands at (OffX, OffY + W).
      {1584, 1224, psShrinkLargePages, true, 1584, 1224, px(36 + (558 - 1224 * 5.0 / 11) / 2), py(57.6 + 720)},
      // No scaling, no auto-rotation: top-left of the page at top-left of the sheet.
      {612, 792, psNone, false, 0, 792, -300, -120},
  };
  for (const Case& c : cases) {
    TPDFPrintOptions o;
    o.PageScaling = c.Scaling;
    o.AutoRotateCenter = c.Auto;
    const TPDFXForm m = PrinterPageMatrix(PageOf(c.W, c.H), 600, Uneven600(), o);
    const TPDFPoint p = TransformPoint(m, c.Px, c.Py);
    EXPECT_NEAR(p.X, c.Dx, 1e-6) << c.W << "x" << c.H << " " << c.Scaling << " " << c.Auto;
    EXPECT_NEAR(p.Y, c.Dy, 1e-6) << c.W << "x" << c.H << " " << c.Scaling << " " << c.Auto;
  }
}

// Alpha of a rendered cell's pixel.
int AlphaAt(const TBRKSurface& S, int X, int Y) { return S.Row(Y)[4 * size_t(X) + 3]; }

TEST_F(RendererTest, SmallPatternCellsRenderAtTenTimesTheResolution) {
  DefineStream(7, "<< /PatternType 1 >>", "0 0 5 5 re f");
  R.DPI = 96;
  std::shared_ptr<const TBRKSurface> cell;
  std::array<double, 2> scale{};
  auto* ref = PDFCast<TPDFIndRef>(Parse("7 0 R"));
  R.OnFindObject = Find();
  R.RenderPatternCell(Objects[7], ref, cell, 0, 0, 5, 5, 1, scale);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->Width(), 67);  // 5 pt at 960 dpi is 66.7 pixels
  // A tile pixel spans 5/67 of a unit, at 96/72 device pixels a unit.
  EXPECT_DOUBLE_EQ(scale[0], 5.0 / 67 * 96 / 72);
  EXPECT_EQ(BitmapFromSurface(*cell).GetPixel(30, 30), 0u);
  EXPECT_EQ(AlphaAt(*cell, 30, 30), 255);
  // What the cell leaves unpainted is transparent.
  R.RenderPatternCell(Objects[7], ref, cell, 0, 0, 9, 9, 1, scale);
  ASSERT_TRUE(cell);
  EXPECT_EQ(AlphaAt(*cell, 2, cell->Height() - 2), 255);
  EXPECT_EQ(AlphaAt(*cell, cell->Width() - 2, 2), 0);
  // A larger cell keeps the resolution.
  R.RenderPatternCell(Objects[7], ref, cell, 0, 0, 54, 54, 1, scale);
  EXPECT_EQ(cell->Width(), 72);
  EXPECT_DOUBLE_EQ(scale[1], 1.0);
  // An enormous cell is drawn at a lower resolution, within the bounds.
  DefineStream(8, "<< /PatternType 1 >>", "0 0 1000000 1000000 re f");
  R.RenderPatternCell(Objects[8], PDFCast<TPDFIndRef>(Parse("8 0 R")), cell, 0, 0, 1e6, 1e6, 1, scale);
  ASSERT_TRUE(cell);
  EXPECT_LE(cell->Width(), 2048);
  EXPECT_GT(scale[0], 1.0);
}

TEST_F(RendererTest, PatternCellsGetThePixelsTheMatrixGivesThem) {
  // A cell a million units wide that the pattern matrix shrinks to 8 points:
  // at 96 dpi it covers 10.7 device pixels, and gets 11, not thousands.
  DefineStream(8, "<< /PatternType 1 >>", "0 0 500000 1000000 re f");
  auto* ref = PDFCast<TPDFIndRef>(Parse("8 0 R"));
  R.OnFindObject = Find();
  std::shared_ptr<const TBRKSurface> cell;
  std::array<double, 2> scale{};
  const struct {
    double Dpi, UnitScale;
    int Side;  // by hand: 1e6 * UnitScale * Dpi / 72, rounded up
  } cases[] = {{96, 8e-6, 11}, {600, 8e-6, 67}, {72, 2e-5, 20}};
  for (const auto& c : cases) {
    R.DPI = c.Dpi;
    R.Guard->PatternCellPixels = 0;
    R.RenderPatternCell(Objects[8], ref, cell, 0, 0, 1e6, 1e6, c.UnitScale, scale);
    ASSERT_TRUE(cell) << c.Dpi << " " << c.UnitScale;
    EXPECT_EQ(cell->Width(), c.Side) << c.Dpi << " " << c.UnitScale;
    EXPECT_EQ(R.Guard->PatternCellPixels, int64_t(c.Side) * c.Side);
    // The tile still spans the cell on the device: Side pixels of 1e6/Side
    // units at UnitScale each.
    EXPECT_NEAR(scale[0] * c.Side * c.UnitScale, 1e6 * c.UnitScale * c.Dpi / 72, 1e-6);
    EXPECT_EQ(AlphaAt(*cell, 1, c.Side / 2), 255);
    EXPECT_EQ(AlphaAt(*cell, c.Side - 1, c.Side / 2), 0);
  }
}

TEST_F(RendererTest, SmallTiledCellsKeepTheirPeriodAcrossThePage) {
  // Cells of a million units that the matrix makes 8 pt wide, the left half
  // painted: at 96 dpi a period is 10.667 pixels and the tile 11. Period 16
  // starts at 170.67: painted to 176, clear to 181.33 (by hand). A tile taken
  // as 11 pixels wide would have drifted half a period there.
  DefineStream(7,
               "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1000000 1000000] /XStep 1000000 "
               "/YStep 1000000 /Matrix [0.000008 0 0 0.000008 0 0] >>",
               "0 0 500000 1000000 re f");
  DefineStream(2, "<< >>", "/Pattern cs /P0 scn 0 0 300 100 re f");
  Define(1, "<< /MediaBox [0 0 300 100] /Contents 2 0 R /Resources << /Pattern << /P0 7 0 R >> >> >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  R.OnFindObject = Find();
  R.DPI = 96;
  R.GDIPlusSettings.UseGDIPlus = true;
  R.Render();
  const TBRKBitmap& b = R.Bitmap();
  ASSERT_EQ(b.Width(), 400);
  EXPECT_LE(R.Guard->PatternCellPixels, 11 * 11);
  for (int x : {2, 13, 173}) EXPECT_LT(ColorRed(b.GetPixel(x, 50)), 64) << x;
  for (int x : {8, 19, 178}) EXPECT_GT(ColorRed(b.GetPixel(x, 50)), 192) << x;
}

// The pattern matrix maps to the default space of the content that names the
// pattern: a form drawn at a tenth shows a 200-unit cell 20 pixels wide at 72
// dpi, and the cell gets those pixels, not the 200 a page-level use needs.
// Cells paint their left half red: by hand, red from 0 to 10 and from 80 to
// 90 in the form, white from 10 to 20 and from 90 to 100. The same pattern on
// the page as well gets a cell of its own at 200 pixels.
TEST_F(RendererTest, PatternCellsInScaledContentGetThePixelsTheyAreShownAt) {
  DefineStream(7,
               "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] /XStep 200 /YStep 200 >>",
               "1 0 0 rg 0 0 100 200 re f");
  DefineStream(5,
               "<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Matrix [0.1 0 0 0.1 0 0] "
               "/Resources << /Pattern << /P0 7 0 R >> >> >>",
               "/Pattern cs /P0 scn 0 0 1000 1000 re f");
  const struct {
    const char* Content;
    int Cells;
    int64_t Pixels;
  } cases[] = {
      {"/Fm Do", 1, 20 * 20},
      {"/Fm Do /Pattern cs /P0 scn 0 100 200 100 re f", 2, 20 * 20 + 200 * 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Content);
    DefineStream(2, "<< >>", c.Content);
    Define(1,
           "<< /MediaBox [0 0 200 200] /Contents 2 0 R /Resources << /XObject << /Fm 5 0 R >> "
           "/Pattern << /P0 7 0 R >> >> >>");
    R.ClearCachedResources();
    RenderOnBitmap();
    const TBRKBitmap& b = R.Bitmap();
    ASSERT_EQ(b.Width(), 200);
    EXPECT_EQ(R.Guard->PatternCells, c.Cells);
    EXPECT_EQ(R.Guard->PatternCellPixels, c.Pixels);
    for (int x : {5, 85}) EXPECT_EQ(b.GetPixel(x, 150), 0x0000FFu) << x;
    for (int x : {15, 95}) EXPECT_EQ(b.GetPixel(x, 150), 0xFFFFFFu) << x;
  }
}

// A cell as large as the page (red left of x = 30, blue right of it) that
// repeats only every 1000 units, filled through a 40-unit clip: the one copy
// the clip meets is drawn for the clip's box (and a pixel around it), not the
// whole 200 x 200 cell. A second clip inside the first takes the same tile;
// one elsewhere gets a window of its own. A cell that repeats every 100 units
// meets two copies in a clip across x = 100 and is drawn whole. By hand at 72
// dpi (device y = 200 - y): red at x = 20, blue at 40, white outside the clip.
TEST_F(RendererTest, ALargeCellIsDrawnForTheClipItIsChosenIn) {
  const char* cell = "1 0 0 rg 0 0 30 200 re f 0 0 1 rg 30 0 170 200 re f";
  DefineStream(7, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] /XStep 1000 /YStep 1000 >>",
               cell);
  DefineStream(8, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] /XStep 100 /YStep 1000 >>",
               cell);
  const std::string fill = " re W n /Pattern cs /P0 scn 0 0 200 200 re f Q";
  const struct {
    std::string Content;
    int Cells;
    int64_t MaxPixels;
  } cases[] = {
      {"q 10 10 40 40" + fill, 1, 44 * 44},
      {"q 10 10 40 40" + fill + " q 20 20 10 10" + fill, 1, 44 * 44},
      {"q 10 10 40 40" + fill + " q 150 150 40 40" + fill, 2, 2 * 44 * 44},
      {"q 10 10 40 40" + fill + " q 90 150 20 20 re W n /Pattern cs /P1 scn 0 0 200 200 re f Q", 2,
       44 * 44 + 100 * 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Content);
    DefineStream(2, "<< >>", c.Content);
    Define(1,
           "<< /MediaBox [0 0 200 200] /Contents 2 0 R /Resources << /Pattern << /P0 7 0 R /P1 8 0 R >> >> >>");
    R.ClearCachedResources();
    RenderOnBitmap(true);
    const TBRKBitmap& b = R.Bitmap();
    ASSERT_EQ(b.Width(), 200);
    EXPECT_EQ(R.Guard->PatternCells, c.Cells);
    EXPECT_LE(R.Guard->PatternCellPixels, c.MaxPixels);
    EXPECT_EQ(b.GetPixel(20, 170), 0x0000FFu);
    EXPECT_EQ(b.GetPixel(40, 170), 0xFF0000u);
    for (int x : {5, 60}) EXPECT_EQ(b.GetPixel(x, 170), 0xFFFFFFu) << x;
  }
  // The last clip shows x = 95 of the first copy (blue) and x = 5 of the second (red).
  EXPECT_EQ(R.Bitmap().GetPixel(95, 40), 0xFF0000u);
  EXPECT_EQ(R.Bitmap().GetPixel(105, 40), 0x0000FFu);
  // Chosen in twelve clips apart, the cell gets eight windows and is then
  // drawn whole once, which the rest share.
  std::string many;
  for (int i = 0; i < 12; ++i) many += "q " + std::to_string(10 + 15 * i) + " 100 10 10" + fill + " ";
  DefineStream(2, "<< >>", many);
  R.ClearCachedResources();
  RenderOnBitmap(true);
  EXPECT_EQ(R.Guard->PatternCells, 9);
  EXPECT_EQ(R.Bitmap().GetPixel(175, 95), 0xFF0000u);
}

// A cell painted once, for the clip it is chosen in, is kept as the pixels
// that paint: a red 10 x 20 square at (30, 40) of a page-sized cell filled
// through a 60-unit clip keeps 10 x 20 pixels of 4 bytes (at 72 dpi), not the
// clip's 62 x 62, and lands where the cell puts it: red from x = 30 to 40 and
// from device row 200 - 60 to 200 - 40 (by hand). Cells of three patterns of
// one render are drawn on one canvas in turn, and each starts clear.
TEST_F(RendererTest, ACellPaintedOnceKeepsThePixelsThatPaint) {
  for (int n : {7, 8, 9})
    DefineStream(n,
                 "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] /XStep 1000 /YStep 1000 >>",
                 n == 7 ? "1 0 0 rg 30 40 10 20 re f" : n == 8 ? "0 0 1 rg 60 60 10 10 re f" : "0 1 0 rg 0 0 200 5 re f");
  DefineStream(2, "<< >>", "q 10 10 60 60 re W n /Pattern cs /P0 scn 0 0 200 200 re f Q");
  Define(1, "<< /MediaBox [0 0 200 200] /Contents 2 0 R /Resources << /Pattern << /P0 7 0 R >> >> >>");
  TBRKSurfaceCache pictures;
  R.SurfaceCache = &pictures;
  R.ClearCachedResources();
  RenderOnBitmap(true);
  EXPECT_EQ(R.Guard->PatternCells, 1);
  EXPECT_EQ(pictures.Count(), 1u);
  EXPECT_EQ(pictures.Bytes(), size_t(10 * 20 * 4));
  const TBRKBitmap& b = R.Bitmap();
  for (auto [x, y] : {std::pair{30, 140}, std::pair{39, 140}, std::pair{30, 159}, std::pair{39, 159}})
    EXPECT_EQ(b.GetPixel(x, y), 0x0000FFu) << x << " " << y;
  for (auto [x, y] : {std::pair{29, 150}, std::pair{40, 150}, std::pair{35, 139}, std::pair{35, 160}})
    EXPECT_EQ(b.GetPixel(x, y), 0xFFFFFFu) << x << " " << y;
  // Three patterns through clips of their own, their windows 10 units apart:
  // the first cell's square must not show in the second's window (10 units
  // right and up, x 40..50, rows 130..150), drawn after it on the same
  // pixels. The third paints nothing inside its clip.
  DefineStream(2, "<< >>",
               "q 10 10 60 60 re W n /Pattern cs /P0 scn 0 0 200 200 re f Q "
               "q 20 20 60 60 re W n /Pattern cs /P1 scn 0 0 200 200 re f Q "
               "q 120 120 60 60 re W n /Pattern cs /P2 scn 0 0 200 200 re f Q");
  Define(1,
         "<< /MediaBox [0 0 200 200] /Contents 2 0 R /Resources << /Pattern << /P0 7 0 R /P1 8 0 R /P2 9 0 R >> >> "
         ">>");
  pictures.Clear();
  R.ClearCachedResources();
  RenderOnBitmap(true);
  EXPECT_EQ(R.Guard->PatternCells, 3);
  EXPECT_EQ(R.Guard->CellCanvases.size(), 1u);
  EXPECT_EQ(pictures.Count(), 2u);
  EXPECT_EQ(b.GetPixel(35, 150), 0x0000FFu);
  EXPECT_EQ(b.GetPixel(65, 135), 0xFF0000u);
  for (auto [x, y] : {std::pair{45, 140}, std::pair{75, 130}, std::pair{150, 70}, std::pair{150, 197}})
    EXPECT_EQ(b.GetPixel(x, y), 0xFFFFFFu) << x << " " << y;
  R.SurfaceCache = nullptr;
}

// A tiny cell painted once is drawn at ten times its resolution and averaged
// down to the pixels it is shown at, from the pixels of its whole window: a
// red 2 x 2 square at (2, 2) of an 8-unit cell under a 3-unit clip at (1, 1)
// shows in device pixels 2 and 3 across, rows 196 and 197 (by hand, 72 dpi).
TEST_F(RendererTest, ATinyCellPaintedOnceIsAveragedFromItsWindow) {
  DefineStream(7, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 100 /YStep 100 >>",
               "1 0 0 rg 2 2 2 2 re f");
  DefineStream(2, "<< >>", "q 1 1 3 3 re W n /Pattern cs /P0 scn 0 0 200 200 re f Q");
  Define(1, "<< /MediaBox [0 0 200 200] /Contents 2 0 R /Resources << /Pattern << /P0 7 0 R >> >> >>");
  R.ClearCachedResources();
  RenderOnBitmap(true);
  EXPECT_EQ(R.Guard->PatternCells, 1);
  EXPECT_EQ(R.Guard->PatternCellPixels, 50 * 50);  // the 5-unit window at 720 dpi
  const TBRKBitmap& b = R.Bitmap();
  for (auto [x, y] : {std::pair{2, 196}, std::pair{3, 196}, std::pair{2, 197}, std::pair{3, 197}})
    EXPECT_EQ(b.GetPixel(x, y), 0x0000FFu) << x << " " << y;
  for (auto [x, y] : {std::pair{1, 196}, std::pair{4, 196}, std::pair{2, 195}, std::pair{2, 198}})
    EXPECT_EQ(b.GetPixel(x, y), 0xFFFFFFu) << x << " " << y;
}

// A cell that paints a quarter of its area: the rest shows the blue under
// the pattern fill (by hand: red in each cell's lower left 10 x 10, blue
// elsewhere). A second page of the same document takes the cell from the
// document's pictures: no cell is drawn for it.
TEST_F(RendererTest, TransparentCellShowsWhatIsUnderIt) {
  DefineStream(7, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 >>",
               "1 0 0 rg 0 0 10 10 re f");
  DefineStream(2, "<< >>", "0 0 1 rg 0 0 40 20 re f /Pattern cs /P0 scn 0 0 40 20 re f");
  Define(1, "<< /MediaBox [0 0 40 20] /Contents 2 0 R /Resources << /Pattern << /P0 7 0 R >> >> >>");
  TBRKSurfaceCache pictures;
  R.SurfaceCache = &pictures;
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  R.OnFindObject = Find();
  R.DPI = 72;
  R.GDIPlusSettings.UseGDIPlus = true;
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    R.ClearCachedResources();
    R.Render();
    const TBRKBitmap& b = R.Bitmap();
    for (int x : {5, 25}) {
      EXPECT_EQ(b.GetPixel(x, 15), 0x0000FFu) << x;
      EXPECT_EQ(b.GetPixel(x, 5), 0xFF0000u) << x;
      EXPECT_EQ(b.GetPixel(x + 10, 15), 0xFF0000u) << x;
    }
    EXPECT_EQ(R.Guard->PatternCells, page == 0 ? 1 : 0);
  }
  EXPECT_EQ(pictures.Count(), 1u);
}

// A render stopped while a tiling cell is drawn (a page drawn ahead that is
// no longer wanted) keeps no part of the cell for the document: the next
// render of the open file draws the whole cell. By hand: red in each cell's
// lower left 10 x 10, blue in its upper right; the stop comes as the cell's
// gs looks up its state, between the two.
TEST_F(RendererTest, ACellCutShortByAStopIsNotKept) {
  DefineStream(7,
               "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
               "/Resources << /ExtGState << /G 9 0 R >> >> >>",
               "1 0 0 rg 0 0 10 10 re f /G gs 0 0 1 rg 10 10 10 10 re f");
  Define(9, "<< /Type /ExtGState /LW 1 >>");
  DefineStream(2, "<< >>", "/Pattern cs /P0 scn 0 0 40 20 re f");
  Define(1, "<< /MediaBox [0 0 40 20] /Contents 2 0 R /Resources << /Pattern << /P0 7 0 R >> >> >>");
  TBRKSurfaceCache pictures;
  R.SurfaceCache = &pictures;
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  R.DPI = 72;
  R.GDIPlusSettings.UseGDIPlus = true;
  std::atomic<bool> stop{false};
  const TPDFFindObjectEvent find = Find();
  R.OnFindObject = [&](TPDFIndRef* Ref) {
    if (Ref->ObjNum == 9) stop = true;
    return find(Ref);
  };
  R.Guard->Stop = &stop;
  R.Render();
  ASSERT_TRUE(stop.load());
  // Drawn again, nothing stopping it.
  stop = false;
  R.OnFindObject = find;
  R.ClearCachedResources();
  R.Render();
  EXPECT_EQ(R.ErrorDesc(), "");
  const TBRKBitmap& b = R.Bitmap();
  for (int x : {5, 25}) {
    EXPECT_EQ(b.GetPixel(x, 15), 0x0000FFu) << x;
    EXPECT_EQ(b.GetPixel(x + 10, 5), 0xFF0000u) << x;
  }
  R.Guard->Stop = nullptr;
  R.SurfaceCache = nullptr;
}

TEST_F(RendererTest, PatternsThatPaintWithThemselvesEnd) {
  // The cell fills with its own pattern: the nesting stops, the page still draws.
  DefineStream(7,
               "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
               "/Resources << /Pattern << /P0 7 0 R >> >> >>",
               "/Pattern cs /P0 scn 0 0 10 10 re f");
  DefineStream(2, "<< >>", "/Pattern cs /P0 scn 0 0 100 100 re f 0 0 1 rg 200 200 10 10 re f");
  Define(1, "<< /MediaBox [0 0 300 300] /Contents 2 0 R /Resources << /Pattern << /P0 7 0 R >> >> >>");
  RenderOnBitmap();
  EXPECT_EQ(R.Bitmap().GetPixel(205, 95), 0xFF0000u);  // the blue square after the pattern
}

TEST_F(RendererTest, AnnotationsAreNotCutByAClipThePageLeftOpen) {
  // The content clips to its bottom strip without q/Q; the annotation's blue
  // square lies above it and still draws (as pdftoppm and mutool draw it).
  DefineStream(2, "<< >>", "0 0 300 20 re W n 1 0 0 rg 0 0 300 300 re f");
  DefineStream(5, "<< /Subtype /Form /BBox [0 0 10 10] >>", "0 0 1 rg 0 0 10 10 re f");
  Define(6, "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /AP << /N 5 0 R >> >>");
  Define(1, "<< /MediaBox [0 0 300 300] /Contents 2 0 R /Annots [6 0 R] >>");
  RenderOnBitmap(true);                                 // W n clips, as the facade renders
  EXPECT_EQ(R.Bitmap().GetPixel(150, 290), 0x0000FFu);  // red fill inside the content's clip
  EXPECT_EQ(R.Bitmap().GetPixel(20, 150), 0xFFFFFFu);   // and nowhere else
  EXPECT_EQ(R.Bitmap().GetPixel(150, 150), 0xFF0000u);  // the annotation
  EXPECT_EQ(R.Bitmap().GetPixel(250, 150), 0xFFFFFFu);  // which keeps to its own rectangle
}

TEST_F(RendererTest, PatternCellsThatBranchAreBounded) {
  // Two patterns per level, each cell filling with both of the next level's:
  // 2^16 cells, every child renderer with caches of its own. The render stops
  // rendering cells at its bound, says so, and draws the rest of the page.
  const int levels = 16;
  for (int i = 0; i < levels; ++i) {
    const std::string res = i + 1 < levels ? "/Resources << /Pattern << /A " + std::to_string(10 + 2 * (i + 1)) +
                                                 " 0 R /B " + std::to_string(11 + 2 * (i + 1)) + " 0 R >> >>"
                                           : "/Resources << >>";
    const std::string content =
        i + 1 < levels ? "/Pattern cs /A scn 0 0 5 5 re f /B scn 5 5 5 5 re f" : "1 0 0 rg 0 0 5 5 re f";
    for (int n : {10 + 2 * i, 11 + 2 * i})
      DefineStream(n,
                   "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 " + res + " >>",
                   content);
  }
  DefineStream(2, "<< >>", "/Pattern cs /A scn 0 0 100 100 re f 0 0 1 rg 200 200 10 10 re f");
  Define(1, "<< /MediaBox [0 0 300 300] /Contents 2 0 R /Resources << /Pattern << /A 10 0 R >> >> >>");
  RenderOnBitmap();
  EXPECT_EQ(R.Guard->PatternCells, kMaxPatternCells);
  EXPECT_EQ(R.Bitmap().GetPixel(205, 95), 0xFF0000u);
  EXPECT_EQ(R.ErrorDesc().rfind("Rendering exception: Too many pattern cells", 0), 0u) << R.ErrorDesc();
}

TEST_F(RendererTest, EachPageOfARendererHasItsOwnBounds) {
  // A print job renders every page on one renderer: the operator count (and
  // the pattern cells) of one page do not carry over to the next.
  R.PageDict = Page("0 0 m 1 1 l S");
  RunPage();
  const int64_t one = R.Guard->Operators;
  EXPECT_EQ(one, 7);
  RunPage();
  EXPECT_EQ(R.Guard->Operators, one);
}

TEST_F(RendererTest, ColourSpaceHandlesNameTheirKind) {
  int a = 0, b = 0;
  const int h = R.IntCastHandle(TPDFRenderer::THandleKind::Lab, &a);
  EXPECT_EQ(h, 0x58000000);
  EXPECT_EQ(R.IntCastHandle(TPDFRenderer::THandleKind::Lab, &a), h);
  EXPECT_EQ(R.IntCastHandle(TPDFRenderer::THandleKind::Separation, &b), 0x58000001);
  EXPECT_EQ(R.IntCastObject(TPDFRenderer::THandleKind::Lab, h), &a);
  EXPECT_EQ(R.IntCastObject(TPDFRenderer::THandleKind::Separation, h), nullptr);
  EXPECT_EQ(R.IntCastObject(TPDFRenderer::THandleKind::Lab, 0x58000009), nullptr);
  EXPECT_EQ(R.IntCastObject(TPDFRenderer::THandleKind::Lab, 5), nullptr);
}

}  // namespace
}  // namespace kfv
