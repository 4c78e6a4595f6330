// The glyph coverage cache on a real device: coverage painted from the cache
// against the glyph's outline filled as a path, and against pixels worked
// out by hand; places within a pixel, sizes and turns; the budget; the fill
// colour, alpha, patterns and the clip.
#include "engine/device/glyph_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pdf_structure.h"
#include "engine/device/patterns.h"
#include "tests/engine/device/device_paths.h"
#include "tests/engine/device/object_table_fixture.h"

namespace kfv {
namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

struct Page {
  TBRKBitmap Bitmap;
  TPDFVelmor Device;
  explicit Page(int W = 64, int H = 64) : Bitmap(W, H, TBRKPixelFormat::pf24bit) {
    Bitmap.Canvas().BrushColor = kWhite;
    Bitmap.Canvas().FillRect(0, 0, W, H);
    Device.UseGDIPlusModel(Bitmap.Canvas(), TGDIPlusSettings{});
    Device.SetFillColor(kBlack);
    Device.SetFillMode(TPDFFillMode::pfWinding);
  }
  TColor At(int X, int Y) const { return Bitmap.GetPixel(X, Y); }
};

// Glyph "square": the em square, 0 to 1000 both ways. Glyph "ring": a disc of
// radius 400 about (500, 500) with a square hole, drawn with curves, so
// that its edges cross pixels at every slope. Glyph "quad": a triangle given
// with a quadratic. Anything else: a small square at (100, 100) whose
// corner moves with the name's length (many distinct glyphs).
class TShapes : public TPDFGlyphOutline {
 public:
  std::string Name = "square";
  int Calls = 0;
  void DrawOutline(TPDFGenericCanvas& C, const TPDFXForm& M) override {
    ++Calls;
    Draw(C, M);
  }
  void Draw(TPDFGenericCanvas& C, const TPDFXForm& M) const {
    auto move = [&](double X, double Y) {
      const TPDFPoint p = TransformPoint(M, X, Y);
      C.MoveTo(p.X, p.Y);
    };
    auto line = [&](double X, double Y) {
      const TPDFPoint p = TransformPoint(M, X, Y);
      C.AddLineToPath(p.X, p.Y);
    };
    if (Name == "square") {
      move(0, 0), line(1000, 0), line(1000, 1000), line(0, 1000);
      C.ClosePath();
    } else if (Name == "ring") {
      const double k = 0.5522847498 * 400, cx = 500, cy = 500, r = 400;
      auto curve = [&](double AX, double AY, double BX, double BY, double EX, double EY) {
        const TPDFPoint a = TransformPoint(M, AX, AY), b = TransformPoint(M, BX, BY), e = TransformPoint(M, EX, EY);
        C.AddBezierToPath(a.X, a.Y, b.X, b.Y, e.X, e.Y);
      };
      move(cx + r, cy);
      curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
      curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
      curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
      curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
      C.ClosePath();
      // The hole runs the other way (non-zero winding leaves it empty).
      move(400, 400), line(400, 600), line(600, 600), line(600, 400);
      C.ClosePath();
    } else if (Name == "quad") {
      move(0, 0);
      const TPDFPoint q = TransformPoint(M, 500, 1400), e = TransformPoint(M, 1000, 0);
      C.AddQBezierToPath(q.X, q.Y, e.X, e.Y);
      C.ClosePath();
    } else {
      const double d = double(Name.size());
      move(100 + d, 100), line(300 + d, 100), line(300 + d, 300), line(100 + d, 300);
      C.ClosePath();
    }
  }
};

TPDFXForm Glyph(double Size, double Degrees, double Skew = 0) {
  const double a = Degrees * M_PI / 180, c = std::cos(a) * Size / 1000, s = std::sin(a) * Size / 1000;
  // Glyph space y up onto device y down, turned anticlockwise as seen.
  TPDFXForm m{c, -s, Skew * Size / 1000 + s, -c, 0, 0};
  return m;
}

TPDFXForm At(TPDFXForm M, double X, double Y) {
  M.eDx = X, M.eDy = Y;
  return M;
}

// The glyph filled as a path, the way text was drawn before the cache.
void FillOutline(Page& P, const TShapes& S, const TPDFXForm& M) {
  P.Device.BeginPath();
  S.Draw(P.Device, M);
  P.Device.FillPath();
}

struct TDiff {
  int Max = 0;
  double Mean = 0;
};

TDiff Compare(const Page& A, const Page& B) {
  TDiff d;
  long sum = 0;
  const int w = A.Bitmap.Width(), h = A.Bitmap.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor a = A.At(x, y), b = B.At(x, y);
      for (int k = 0; k < 3; ++k) {
        const int v = std::abs(int((a >> (8 * k)) & 0xFF) - int((b >> (8 * k)) & 0xFF));
        d.Max = std::max(d.Max, v);
        sum += v;
      }
    }
  d.Mean = double(sum) / (3.0 * w * h);
  return d;
}

class GlyphCacheTest : public ObjectTableFixture {
 protected:
  void SetUp() override { ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound); }
};

// A 10-pixel em square, its origin at whole and quarter pixels: worked out by
// hand, the covered share of each edge pixel is the part of it inside.
TEST_F(GlyphCacheTest, SquareCoverageMatchesTheShareOfEachPixel) {
  const struct {
    double X, Y;
    int Left;         // first column touched
    int LeftInk;      // its grey (255 - 255 x share)
    int RightInk;     // the grey of the column after the full ones
    int FullColumns;  // columns wholly inside
  } cases[] = {
      {5.0, 20.0, 5, 0, 255, 10},
      {5.25, 20.0, 5, 64, 191, 9},
      {5.5, 20.0, 5, 128, 128, 9},
      {5.75, 20.0, 5, 191, 64, 9},
  };
  TPDFGlyphCache cache;
  TShapes square;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.X);
    Page p;
    ASSERT_TRUE(cache.Fill(p.Device, 1, "square", Glyph(10, 0), {c.X, c.Y}, square));
    // Rows 10 to 19 (the em rises from the baseline at row 20).
    for (int y : {9, 10, 19, 20}) {
      const bool inside = y >= 10 && y <= 19;
      EXPECT_NEAR(ColorRed(p.At(c.Left, y)), inside ? c.LeftInk : 255, 1) << y;
      EXPECT_NEAR(ColorRed(p.At(c.Left + 1, y)), inside ? 0 : 255, 1) << y;
      EXPECT_NEAR(ColorRed(p.At(c.Left + c.FullColumns + (c.LeftInk ? 1 : 0), y)), inside ? c.RightInk : 255, 1)
          << y;
    }
    EXPECT_EQ(p.At(c.Left - 1, 15), kWhite);
  }
  // The four places are four glyphs; each was drawn from its outline once.
  EXPECT_EQ(cache.Misses(), 4u);
  EXPECT_EQ(square.Calls, 4);
}

// Coverage from the cache against the outline filled as a path by cairo,
// for sizes, turns, a skew, curves and quadratics, at several places in a
// pixel. At a quarter pixel the cache draws the glyph where the path is, its
// matrix kept to 1/64 pixel per em (points move by up to 1/128 pixel: a few
// levels). The cache's masks hold each pixel's exact share (checked against
// sampled shapes in the accumulator's test); cairo finds a share from 15
// sample rows a pixel, up to 1/15 of a pixel (17 levels) off. At other
// places the cache moves the glyph to the nearest quarter: by (dx, dy) a
// pixel's coverage changes by at most |dx| + |dy| of its range.
TEST_F(GlyphCacheTest, CachedGlyphsMatchTheirOutlinesFilledAsPaths) {
  const struct {
    const char* Name;
    double Size, Degrees, Skew;
  } glyphs[] = {
      {"ring", 7, 0, 0},  {"ring", 12, 0, 0},  {"ring", 23.5, 0, 0}, {"ring", 40, 0, 0},
      {"ring", 17, 30, 0}, {"ring", 17, 90, 0}, {"ring", 17, 200, 0}, {"ring", 17, 0, 0.3},
      {"quad", 15, 0, 0},  {"quad", 15, 45, 0},
  };
  const struct {
    double Dx, Dy;
    int MaxDiff;
  } places[] = {{0.25, 0.5, 4 + 17}, {0.75, 0.0, 4 + 17}, {0.1, 0.0, 4 + 17 + 26}, {0.37, 0.62, 4 + 17 + 62}};
  TPDFGlyphCache cache;
  for (const auto& g : glyphs) {
    TShapes shape;
    shape.Name = g.Name;
    for (const auto& pl : places) {
      SCOPED_TRACE(std::string(g.Name) + " size " + std::to_string(g.Size) + " turned " +
                   std::to_string(g.Degrees) + " at +" + std::to_string(pl.Dx) + ",+" + std::to_string(pl.Dy));
      const double x = 22 + pl.Dx, y = 40 + pl.Dy;
      Page cached, path;
      const TPDFXForm m = Glyph(g.Size, g.Degrees, g.Skew);
      ASSERT_TRUE(cache.Fill(cached.Device, 7, g.Name, m, {x, y}, shape));
      FillOutline(path, shape, At(m, x, y));
      const TDiff d = Compare(cached, path);
      EXPECT_LE(d.Max, pl.MaxDiff);
      EXPECT_LT(d.Mean, 1.0);
      // Drawn again from the cache: the same pixels.
      Page again;
      const int calls = shape.Calls;
      ASSERT_TRUE(cache.Fill(again.Device, 7, g.Name, m, {x, y}, shape));
      EXPECT_EQ(shape.Calls, calls);
      EXPECT_EQ(Compare(again, cached).Max, 0);
    }
  }
  EXPECT_GT(cache.Hits(), 0u);
}

// Glyphs of other fonts, names, sizes and places are other entries; nearly
// equal matrices (within 1/64 pixel per em) share one.
TEST_F(GlyphCacheTest, KeyTellsFontsGlyphsSizesAndPlacesApart) {
  TPDFGlyphCache cache;
  TShapes shape;
  Page p;
  auto fill = [&](uint64_t Font, const char* Name, double Size, double X) {
    shape.Name = Name;
    return cache.Fill(p.Device, Font, Name, Glyph(Size, 0), {X, 30}, shape);
  };
  ASSERT_TRUE(fill(1, "square", 10, 5));
  ASSERT_TRUE(fill(2, "square", 10, 5));
  ASSERT_TRUE(fill(1, "ring", 10, 5));
  ASSERT_TRUE(fill(1, "square", 11, 5));
  ASSERT_TRUE(fill(1, "square", 10, 5.5));
  EXPECT_EQ(cache.Misses(), 5u);
  ASSERT_TRUE(fill(1, "square", 10 + 1e-9, 5 + 1e-9));
  ASSERT_TRUE(fill(1, "square", 10, 7));  // another whole pixel, the same coverage
  EXPECT_EQ(cache.Hits(), 2u);
  EXPECT_EQ(cache.Count(), 5u);
}

// Filled past its budget the cache stays within it, dropping the glyphs used
// longest ago; a glyph in use stays.
TEST_F(GlyphCacheTest, StaysWithinItsBudget) {
  constexpr size_t kBudget = 64 * 1024;
  TPDFGlyphCache cache(kBudget);
  TShapes shape;
  Page p;
  for (int i = 0; i < 2000; ++i) {
    shape.Name = "g" + std::to_string(i);
    ASSERT_TRUE(cache.Fill(p.Device, 3, shape.Name, Glyph(20, 0), {20, 40}, shape));
    shape.Name = "square";
    ASSERT_TRUE(cache.Fill(p.Device, 3, "square", Glyph(20, 0), {20, 40}, shape));
    ASSERT_LE(cache.Bytes(), kBudget);
  }
  EXPECT_LE(cache.PeakBytes(), kBudget);
  EXPECT_GT(cache.Evictions(), 1000u);
  EXPECT_GT(cache.Count(), 10u);
  // The square, used all along, was drawn from its outline once.
  EXPECT_EQ(cache.Hits(), 1999u);
  // A glyph larger than the whole budget is painted but not kept.
  TPDFGlyphCache tiny(100);
  shape.Name = "square";
  Page q;
  ASSERT_TRUE(tiny.Fill(q.Device, 3, "square", Glyph(20, 0), {20, 40}, shape));
  EXPECT_EQ(q.At(25, 30), kBlack);
  EXPECT_EQ(tiny.Count(), 0u);
  EXPECT_EQ(tiny.Bytes(), 0u);
}

// Coverages made elsewhere (a Type 3 glyph run off the page) from black ink
// on white: 255 less the ink's green, cut down to the inked pixels (by hand:
// a grey of 0x40 is coverage 0xBF). Kept under their own key (a null one
// marking a glyph seen) beside the outline glyphs, within the budget, a
// second one under a key taking the first's place.
TEST_F(GlyphCacheTest, CoveragesMadeElsewhereAreKeptUnderTheirKey) {
  TBRKBitmap ink(4, 3, TBRKPixelFormat::pf24bit);
  ink.Canvas().BrushColor = kWhite;
  ink.Canvas().FillRect(0, 0, 4, 3);
  ink.SetPixel(1, 1, 0x404040);
  ink.SetPixel(2, 1, kBlack);
  auto mask = TBRKCoverageMask::FromInk(ink, -5, 7);
  ASSERT_TRUE(mask && !mask->Empty());
  EXPECT_EQ(mask->Left(), -4);
  EXPECT_EQ(mask->Top(), 8);
  EXPECT_EQ(mask->Width(), 2);
  EXPECT_EQ(mask->Height(), 1);
  EXPECT_EQ(mask->Coverage(0, 0), 0xBF);
  EXPECT_EQ(mask->Coverage(1, 0), 0xFF);
  TBRKBitmap white(3, 3, TBRKPixelFormat::pf24bit);
  white.Canvas().BrushColor = kWhite;
  white.Canvas().FillRect(0, 0, 3, 3);
  EXPECT_TRUE(TBRKCoverageMask::FromInk(white, 0, 0)->Empty());

  constexpr size_t kBudget = 16 * 1024;
  TPDFGlyphCache cache(kBudget);
  const int32_t m[4] = {10, 0, 0, -10}, other[4] = {10, 0, 0, -11};
  bool known = true;
  EXPECT_EQ(cache.FindMask(7, "a", m, 1, 2, &known), nullptr);
  EXPECT_FALSE(known);
  cache.AddMask(7, "a", m, 1, 2, nullptr);  // seen, nothing kept
  EXPECT_EQ(cache.FindMask(7, "a", m, 1, 2, &known), nullptr);
  EXPECT_TRUE(known);
  cache.AddMask(7, "a", m, 1, 2, mask);
  EXPECT_EQ(cache.FindMask(7, "a", m, 1, 2), mask.get());
  EXPECT_EQ(cache.FindMask(7, "a", m, 2, 2), nullptr);
  EXPECT_EQ(cache.FindMask(7, "a", other, 1, 2), nullptr);
  EXPECT_EQ(cache.FindMask(8, "a", m, 1, 2), nullptr);
  EXPECT_EQ(cache.FindMask(7, "b", m, 1, 2), nullptr);
  auto again = TBRKCoverageMask::FromInk(ink, 0, 0);
  cache.AddMask(7, "a", m, 1, 2, again);
  EXPECT_EQ(cache.FindMask(7, "a", m, 1, 2), again.get());
  EXPECT_EQ(cache.Count(), 1u);
  for (int i = 0; i < 500; ++i) {
    cache.AddMask(7, "g" + std::to_string(i), m, 0, 0, TBRKCoverageMask::FromInk(ink, 0, 0));
    ASSERT_LE(cache.Bytes(), kBudget);
  }
  EXPECT_GT(cache.Evictions(), 0u);
  EXPECT_EQ(cache.FindMask(7, "a", m, 1, 2), nullptr) << "used longest ago";
}

// The fill's colour and alpha, a tiling pattern and the clip apply to cached
// glyphs as they do to paths.
TEST_F(GlyphCacheTest, FillColourAlphaPatternAndClip) {
  TPDFGlyphCache cache;
  TShapes square;
  {
    Page p;
    p.Device.SetFillColor(kRed);
    p.Device.SetFillAlpha(0.5);
    ASSERT_TRUE(cache.Fill(p.Device, 1, "square", Glyph(10, 0), {5, 20}, square));
    // Half red over white: (255, 127 or 128, 127 or 128).
    const TColor c = p.At(8, 15);
    EXPECT_EQ(ColorRed(c), 255);
    EXPECT_NEAR(ColorGreen(c), 128, 1);
    EXPECT_NEAR(ColorBlue(c), 128, 1);
  }
  {
    // A 2 x 2 tile of a red and a blue column at its own size from (0, 0).
    TPDFSimpleColorManager cm;
    TBRKPattern tile(&cm);
    tile.FOnFindObject = Find();
    tile.Populate(Dict("<< /PatternType 1 /TilingType 1 /BBox [0 0 2 2] >>"), nullptr);
    ASSERT_EQ(tile.FPatternType, TBRKPatternType::ptColorTile);
    TBRKBitmap cell(2, 2, TBRKPixelFormat::pf24bit);
    for (int y = 0; y < 2; ++y) cell.SetPixel(0, y, kRed), cell.SetPixel(1, y, kBlue);
    tile.FTile = std::make_shared<const TBRKSurface>(SurfaceFromBitmap(cell));
    Page p;
    p.Device.SetFillPattern(&tile);
    ASSERT_TRUE(cache.Fill(p.Device, 1, "square", Glyph(10, 0), {5, 20}, square));
    for (int x = 5; x < 15; ++x) EXPECT_EQ(p.At(x, 12), x % 2 ? kBlue : kRed) << x;
    EXPECT_EQ(p.At(4, 12), kWhite);
    EXPECT_EQ(p.At(5, 9), kWhite);
  }
  {
    // Clipped to the rectangle (8, 0) to (12, 64): only columns 8 to 11 show.
    Page p;
    p.Device.BeginPath();
    Rect(p.Device, 8, 0, 12, 64);
    p.Device.SetClippingPath(TPDFFillMode::pfWinding);
    p.Device.NullPath();
    ASSERT_TRUE(cache.Fill(p.Device, 1, "square", Glyph(10, 0), {5, 20}, square));
    for (int x = 4; x < 16; ++x) EXPECT_EQ(p.At(x, 15), x >= 8 && x < 12 ? kBlack : kWhite) << x;
  }
}

// What goes as a path: glyphs over the size limit, outlines that paint or
// hold pictures, devices that cannot paint coverage as they fill paths (the
// plain model, a recording device).
TEST_F(GlyphCacheTest, LargeGlyphsOddOutlinesAndPlainDevicesGoAsPaths) {
  TPDFGlyphCache cache;
  TShapes square;
  Page p(300, 300);
  EXPECT_FALSE(cache.Fill(p.Device, 1, "square", Glyph(300, 0), {5, 290}, square));
  EXPECT_FALSE(cache.Fill(p.Device, 1, "square", Glyph(250, 45), {150, 290}, square));  // 354 across
  EXPECT_TRUE(cache.Fill(p.Device, 1, "square", Glyph(250, 0), {5, 290}, square));
  struct TPainting : TPDFGlyphOutline {
    void DrawOutline(TPDFGenericCanvas& C, const TPDFXForm&) override {
      C.MoveTo(0, 0), C.AddLineToPath(5, 0), C.AddLineToPath(5, 5);
      C.FillPath();
    }
  } painting;
  Page q;
  EXPECT_FALSE(cache.Fill(q.Device, 1, "paints", Glyph(10, 0), {5, 20}, painting));
  EXPECT_FALSE(cache.Fill(q.Device, 1, "paints", Glyph(10, 0), {5, 20}, painting));
  for (int x = 0; x < 20; ++x) EXPECT_EQ(q.At(x, 18), kWhite);
  Page plain;
  plain.Device.UseGDIModel(plain.Bitmap.Canvas());
  EXPECT_FALSE(plain.Device.PaintsGlyphMasks());
  EXPECT_FALSE(cache.Fill(plain.Device, 1, "square", Glyph(10, 0), {5, 20}, square));
  TPDFVelmor unbound;
  EXPECT_FALSE(cache.Fill(unbound, 1, "square", Glyph(10, 0), {5, 20}, square));
}

}  // namespace
}  // namespace kfv
