#include "engine/platform/graphics.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kfv;

namespace {

struct Surface {
  TBRKBitmap Bitmap;
  explicit Surface(int W = 40, int H = 10) : Bitmap(W, H, TBRKPixelFormat::pf24bit) {
    Bitmap.Canvas().BrushColor = 0xFFFFFF;
    Bitmap.Canvas().FillRect(0, 0, W, H);
  }
};

void Rect(TBRKGraphics& g, double L, double T, double R, double B) {
  g.NewPath();
  g.MoveTo(L, T);
  g.LineTo(R, T);
  g.LineTo(R, B);
  g.LineTo(L, B);
  g.ClosePath();
}

int RedAt(const TBRKBitmap& b, int x) { return ColorRed(b.GetPixel(x, 5)); }

// After an extreme brush the context needed no recovery and still paints a plain fill.
void ExpectStillPaints(TBRKGraphics& g, Surface& s) {
  EXPECT_EQ(g.RecoveryCountForTesting(), 0);
  Rect(g, 30, 0, 40, 10);
  g.FillPath(TBRKBrush::Solid(0xFF00FF00), false);
  EXPECT_EQ(s.Bitmap.GetPixel(35, 5), 0x00FF00u);
}

}  // namespace

TEST(Graphics, LinearGradientExtendModes) {
  // Black (x=10) to red (x=30) over a 40-pixel strip.
  std::vector<TBRKGradientStop> stops = {{0, 0xFF000000}, {1, 0xFFFF0000}};
  struct Case {
    bool Repeat, Start, End;
    bool PaintedBefore, PaintedAfter;
  } cases[] = {
      {false, true, true, true, true},
      {false, false, false, false, false},
      {false, true, false, true, false},
      {false, false, true, false, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << c.End);
    Surface s;
    TBRKGraphics g(s.Bitmap.Canvas(), false, true);
    Rect(g, 0, 0, 40, 10);
    g.FillPath(TBRKBrush::LinearGradient(10, 0, 30, 0, stops, c.Repeat, c.Start, c.End), false);
    EXPECT_NEAR(RedAt(s.Bitmap, 20), 128, 8);
    EXPECT_EQ(s.Bitmap.GetPixel(2, 5), c.PaintedBefore ? 0u : 0xFFFFFFu);
    EXPECT_EQ(s.Bitmap.GetPixel(37, 5), c.PaintedAfter ? 0x0000FFu : 0xFFFFFFu);
  }
  Surface s;
  TBRKGraphics g(s.Bitmap.Canvas(), false, true);
  Rect(g, 0, 0, 40, 10);
  g.FillPath(TBRKBrush::LinearGradient(10, 0, 30, 0, stops, true, false, false), false);
  EXPECT_NEAR(RedAt(s.Bitmap, 35), 64, 8);  // repeats: a quarter into the next cycle
  EXPECT_FALSE(TBRKBrush::LinearGradient(5, 5, 5, 5, stops, false, true, true).Valid());
  EXPECT_FALSE(TBRKBrush::LinearGradient(0, 0, 1, 0, {}, false, true, true).Valid());
}

TEST(Graphics, TextureBrushTilesUnderItsMatrix) {
  TBRKBitmap tile(2, 1, TBRKPixelFormat::pf24bit);
  tile.SetPixel(0, 0, 0x0000FF);
  tile.SetPixel(1, 0, 0xFF0000);
  Surface s;
  TBRKGraphics g(s.Bitmap.Canvas(), false, true);
  Rect(g, 0, 0, 40, 10);
  TBRKMatrix m{5, 0, 0, 5, 0, 0};  // each tile pixel covers 5 x 5
  g.FillPath(TBRKBrush::Texture(tile, m, false), false);
  EXPECT_EQ(s.Bitmap.GetPixel(2, 2), 0x0000FFu);
  EXPECT_EQ(s.Bitmap.GetPixel(7, 2), 0xFF0000u);
  EXPECT_EQ(s.Bitmap.GetPixel(12, 7), 0x0000FFu);
  EXPECT_FALSE(TBRKBrush::Texture(tile, TBRKMatrix{1, 2, 2, 4, 0, 0}).Valid());
  EXPECT_FALSE(TBRKBrush::Texture(TBRKBitmap(), m).Valid());
  // An invalid brush paints nothing and breaks nothing.
  g.FillPath(TBRKBrush(), false);
  EXPECT_EQ(g.RecoveryCountForTesting(), 0);
}

TEST(Graphics, PlainModelRoundsAndIgnoresClips) {
  Surface s;
  TBRKGraphics g(s.Bitmap.Canvas(), true, true);
  Rect(g, 0, 0, 5, 5);
  g.ClipPath(false);
  EXPECT_EQ(g.SaveClipRegion(), 0);
  Rect(g, 9.6, 0, 20.4, 10);  // rounds to 10..20
  g.FillPath(TBRKBrush::Solid(0x80FF0000), false);
  EXPECT_EQ(s.Bitmap.GetPixel(10, 5), 0x0000FFu);
  EXPECT_EQ(s.Bitmap.GetPixel(19, 5), 0x0000FFu);
  EXPECT_EQ(s.Bitmap.GetPixel(9, 5), 0xFFFFFFu);
  EXPECT_EQ(s.Bitmap.GetPixel(20, 5), 0xFFFFFFu);
  double x, y, w, h;
  g.ClipBounds(x, y, w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 10);
}

// The plain model's pen is a whole number of pixels, at least one: a
// horizontal line paints that many rows (counted by hand).
TEST(Graphics, PlainModelPenIsWholePixels) {
  const struct {
    double Width;
    int Rows;
  } cases[] = {{5, 5}, {4.4, 4}, {4.6, 5}, {2, 2}, {0.3, 1}, {0, 1}};
  for (const auto& c : cases) {
    Surface s(40, 20);
    TBRKGraphics g(s.Bitmap.Canvas(), true, false);
    g.NewPath();
    g.MoveTo(2, 10);
    g.LineTo(30, 10);
    TBRKPen pen;
    pen.Width = c.Width;
    g.StrokePath(pen);
    int rows = 0;
    for (int y = 0; y < 20; ++y) rows += s.Bitmap.GetPixel(15, y) != 0xFFFFFFu;
    EXPECT_EQ(rows, c.Rows) << "width " << c.Width;
  }
}

TEST(Graphics, PointCountOfFigures) {
  Surface s;
  TBRKGraphics g(s.Bitmap.Canvas(), false, true);
  g.NewPath();
  g.MoveTo(0, 0);
  EXPECT_EQ(g.PointCount(), 0);
  g.LineTo(5, 5);
  EXPECT_EQ(g.PointCount(), 2);
  g.CurveTo(1, 1, 2, 2, 3, 3);
  EXPECT_EQ(g.PointCount(), 5);
}

TEST(Graphics, PrinterScaleCanvasKeepsDevicePixels) {
  // A target whose unit is two device pixels: drawing stays in device pixels.
  class HalfCanvas : public TBRKCanvas {
   public:
    TBRKBitmap Store{20, 20, TBRKPixelFormat::pf24bit};
    int Width() const override { return 40; }
    int Height() const override { return 40; }
    double PixelScale() const override { return 0.5; }
    cairo_surface_t* AcquireSurface() override { return Store.Canvas().AcquireSurface(); }
    void ReleaseSurface() override { Store.Canvas().ReleaseSurface(); }
  } c;
  {
    TBRKGraphics g(c, false, false);
    Rect(g, 0, 0, 20, 20);  // device pixels 0..20 = target 0..10
    g.FillPath(TBRKBrush::Solid(0xFFFFFFFF), false);
  }
  EXPECT_EQ(c.Store.GetPixel(9, 9), 0xFFFFFFu);
  EXPECT_EQ(c.Store.GetPixel(10, 10), 0u);
}

TEST(Graphics, ExtremeGradientsLeaveTheContextUsable) {
  std::vector<TBRKGradientStop> stops = {{0, 0xFF000000}, {1, 0xFFFF0000}};
  struct Case {
    double X0, Y0, X1, Y1;
  } cases[] = {{0, 0, 1e-7, 0},
               {0, 0, 0, 1e-12},
               {-4e6, -4e6, 4e6, 4e6},
               {1e9, 5, -1e9, 5},
               {3.9e6, 0, 3.9e6 + 1e-3, 0},
               {20, 5, 20.00001, 5},
               {0, 0, 1e300, 1e-300}};
  for (auto c : cases)
    for (int ext = 0; ext < 4; ++ext) {
      SCOPED_TRACE(testing::Message() << c.X0 << " " << c.X1 << " " << ext);
      Surface s;
      TBRKGraphics g(s.Bitmap.Canvas(), false, true);
      Rect(g, 0, 0, 40, 10);
      g.FillPath(TBRKBrush::LinearGradient(c.X0, c.Y0, c.X1, c.Y1, stops, ext == 3, ext & 1, ext & 2), false);
      ExpectStillPaints(g, s);
    }
}

TEST(Graphics, ExtremeTexturesLeaveTheContextUsable) {
  TBRKBitmap tile(3, 2, TBRKPixelFormat::pf24bit);
  tile.SetPixel(1, 1, 0x0000FF);
  TBRKMatrix cases[] = {{1, 0, 0, 1, 3.9e6, -3.9e6}, {1e-3, 5, 0, 1, 0, 0},    {0.01, 300, -0.01, 0.02, 17, -4e6},
                        {8000, 0, 0, 8000, 0, 0},    {1e-4, 0, 0, 1e-4, 0, 0}, {0, 1, 1, 0, 1e5, 1e5}};
  for (const auto& m : cases) {
    SCOPED_TRACE(testing::Message() << m.M11 << " " << m.M12 << " " << m.Dx);
    Surface s;
    TBRKGraphics g(s.Bitmap.Canvas(), false, true);
    Rect(g, 0, 0, 40, 10);
    g.FillPath(TBRKBrush::Texture(tile, m, false), false);
    ExpectStillPaints(g, s);
  }
}

TEST(Graphics, ManyWideRoundCappedFiguresStrokeAsOne) {
  // 6000 dots in a row under a pen 40 pixels wide with round caps: their union
  // is one band 40 pixels high with round ends, whether stroked at once or in
  // batches.
  struct Case {
    uint32_t ARGB;
    uint32_t Inside;
  } cases[] = {
      {0xFFFF0000, 0x0000FFu},
      // Half-transparent: the band is painted once, not once per batch.
      {0x80FF0000, 0x7F7FFFu},
  };
  for (const Case& c : cases) {
    Surface s(200, 60);
    TBRKGraphics g(s.Bitmap.Canvas(), false, true);
    g.NewPath();
    for (int i = 0; i < 6000; ++i) {
      g.MoveTo(40 + i * 0.02, 30);
      g.LineTo(40 + i * 0.02 + 0.01, 30);
    }
    TBRKPen pen;
    pen.ARGB = c.ARGB;
    pen.Width = 40;
    pen.LineCap = 1;
    g.StrokePath(pen);
    EXPECT_EQ(s.Bitmap.GetPixel(30, 30), c.Inside);
    EXPECT_EQ(s.Bitmap.GetPixel(100, 15), c.Inside);
    EXPECT_EQ(s.Bitmap.GetPixel(170, 40), c.Inside);
    EXPECT_EQ(s.Bitmap.GetPixel(100, 5), 0xFFFFFFu);
    EXPECT_EQ(s.Bitmap.GetPixel(5, 30), 0xFFFFFFu);
    EXPECT_EQ(s.Bitmap.GetPixel(195, 30), 0xFFFFFFu);
  }
  // Dots made by a dash of length 0 every 0.02 pixel close into the same band.
  Surface s(200, 60);
  TBRKGraphics g(s.Bitmap.Canvas(), false, true);
  g.NewPath();
  g.MoveTo(40, 30);
  g.LineTo(160, 30);
  TBRKPen pen;
  pen.ARGB = 0xFFFF0000;
  pen.Width = 40;
  pen.LineCap = 1;
  pen.DashArray = {0.0f, 0.0005f};
  g.StrokePath(pen);
  EXPECT_EQ(s.Bitmap.GetPixel(30, 30), 0x0000FFu);
  EXPECT_EQ(s.Bitmap.GetPixel(100, 15), 0x0000FFu);
  EXPECT_EQ(s.Bitmap.GetPixel(100, 5), 0xFFFFFFu);
}

// Hairlines across whole pixels: pdftoppm at 72 dpi draws 0.1 w lines of a
// 40-point page at y 29.7 and 20.4 (device 10.3 and 19.6) on rows 10 and 20,
// at x 22.3 and 30.6 on columns 22 and 31, each black and one pixel wide.
// A slanted hairline stays as it is drawn.
TEST(Graphics, AxisAlignedHairlinesCoverWholePixels) {
  Surface s(40, 40);
  TBRKGraphics g(s.Bitmap.Canvas(), false, true);
  TBRKPen pen;
  pen.ARGB = 0xFF000000;
  pen.Width = 0;
  auto line = [&](double X0, double Y0, double X1, double Y1) {
    g.NewPath();
    g.MoveTo(X0, Y0);
    g.LineTo(X1, Y1);
    g.StrokePath(pen);
  };
  line(2, 10.3, 18, 10.3);
  line(2, 19.6, 18, 19.6);
  line(22.3, 22, 22.3, 38);
  line(30.6, 22, 30.6, 38);
  for (int y : {9, 11, 19, 21}) EXPECT_EQ(s.Bitmap.GetPixel(10, y), 0xFFFFFFu) << y;
  EXPECT_EQ(s.Bitmap.GetPixel(10, 10), 0u);
  EXPECT_EQ(s.Bitmap.GetPixel(10, 20), 0u);
  for (int x : {21, 23, 30, 32}) EXPECT_EQ(s.Bitmap.GetPixel(x, 30), 0xFFFFFFu) << x;
  EXPECT_EQ(s.Bitmap.GetPixel(22, 30), 0u);
  EXPECT_EQ(s.Bitmap.GetPixel(31, 30), 0u);
  // A rectangle's sides snap alike; a diagonal is not moved.
  Rect(g, 2.3, 24.6, 12.3, 34.6);
  g.StrokePath(pen);
  EXPECT_EQ(s.Bitmap.GetPixel(7, 25), 0u);
  EXPECT_EQ(s.Bitmap.GetPixel(2, 30), 0u);
  EXPECT_EQ(s.Bitmap.GetPixel(7, 24), 0xFFFFFFu);
  Surface d(10, 10);
  TBRKGraphics gd(d.Bitmap.Canvas(), false, true);
  gd.NewPath();
  gd.MoveTo(0, 0);
  gd.LineTo(10, 10);
  gd.StrokePath(pen);
  const uint32_t Mid = d.Bitmap.GetPixel(5, 5);
  EXPECT_NE(Mid, 0xFFFFFFu);
  EXPECT_NE(Mid, 0u);
}

// Coverage masks on a pixel surface are blended without cairo where nothing
// is in the way; the pixels must be cairo's own. The reference is the same
// mask painted by cairo, made to do it by a clip that is not a rectangle but
// holds the whole mask. Colours opaque and half transparent, on a grey ramp;
// then a clip rectangle with a fractional edge through the mask, which only
// cairo draws.
TEST(Graphics, MasksBlendAsCairoPaintsThem) {
  const std::vector<TBRKPathSeg> shape = {{TBRKPathSegKind::Move, {0.4, 0, 0}, {0.2, 0, 0}},
                                          {TBRKPathSegKind::Line, {9.3, 0, 0}, {1.2, 0, 0}},
                                          {TBRKPathSegKind::Curve, {8.0, 5.0, 3.7}, {6.0, 9.0, 8.6}},
                                          {TBRKPathSegKind::Close, {0, 0, 0}, {0, 0, 0}}};
  const auto mask = TBRKCoverageMask::Fill(shape, false, 0.25, 0.5, 64);
  ASSERT_TRUE(mask && !mask->Empty());
  auto page = [] {
    TBRKBitmap b(30, 20, TBRKPixelFormat::pf24bit);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        uint8_t* p = b.ScanLine(y) + 4 * x;
        p[0] = p[1] = p[2] = uint8_t(100 + 5 * x);
      }
    return b;
  };
  auto octagon = [](TBRKGraphics& g) {
    g.NewPath();
    const double pts[8][2] = {{2, -5}, {20, -5}, {28, 3}, {28, 16}, {20, 24}, {2, 24}, {-5, 16}, {-5, 3}};
    g.MoveTo(pts[0][0], pts[0][1]);
    for (int i = 1; i < 8; ++i) g.LineTo(pts[i][0], pts[i][1]);
    g.ClosePath();
    g.ClipPath(false);
  };
  for (const uint32_t argb : {0xFF1060C0u, 0x80C03010u}) {
      SCOPED_TRACE(argb);
      TBRKBitmap fast = page(), slow = page();
      {
        TBRKGraphics g(fast.Canvas(), false, true);
        ASSERT_TRUE(g.PaintsMasks());
        Rect(g, 1, 1, 29, 19);
        g.ClipPath(false);  // a rectangle around the mask: no hindrance
        g.FillMask(TBRKBrush::Solid(argb), *mask, 7, 4);
        g.FillMask(TBRKBrush::Solid(argb), *mask, 12, 6);  // overlapping the first
      }
      {
        TBRKGraphics g(slow.Canvas(), false, true);
        octagon(g);
        g.FillMask(TBRKBrush::Solid(argb), *mask, 7, 4);
        g.FillMask(TBRKBrush::Solid(argb), *mask, 12, 6);
      }
      int inked = 0;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
          const uint8_t* a = fast.ScanLine(y) + 4 * x;
          const uint8_t* b = slow.ScanLine(y) + 4 * x;
          for (int c = 0; c < 3; ++c) ASSERT_NEAR(a[c], b[c], 1) << x << "," << y << " " << c;
          if (a[2] != 100 + 5 * x) ++inked;
        }
      EXPECT_GT(inked, 40);
    }

  // A clip edge at x = 10.5 through the mask: left of it, the page as it was.
  TBRKBitmap cut = page();
  {
    TBRKGraphics g(cut.Canvas(), false, true);
    Rect(g, 10.5, 0, 30, 20);
    g.ClipPath(false);
    g.FillMask(TBRKBrush::Solid(0xFF000000), *mask, 7, 4);
  }
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(cut.ScanLine(y)[4 * x], 100 + 5 * x) << x << "," << y;
  int halves = 0;
  for (int y = 0; y < 20; ++y) {
    const int v = cut.ScanLine(y)[4 * 10], was = 150;
    if (v != was) {
      ++halves;
      EXPECT_GE(v, was / 2 - 2);  // at most half the pixel inked
    }
  }
  EXPECT_GT(halves, 0);

  // A clip of four corners folded onto two sides of its box encloses
  // nothing: the mask is not painted, though it lies inside that box.
  TBRKBitmap folded = page();
  {
    TBRKGraphics g(folded.Canvas(), false, true);
    g.NewPath();
    g.MoveTo(1, 1);
    g.LineTo(29, 1);
    g.LineTo(29, 19);
    g.LineTo(29, 1);
    g.ClosePath();
    g.ClipPath(false);
    g.FillMask(TBRKBrush::Solid(0xFF000000), *mask, 7, 4);
  }
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(folded.ScanLine(y)[4 * x], 100 + 5 * x) << x << "," << y;
}

// Glyphs come one after another in one colour, and then in another: each
// blended straight into the page as cairo paints the same masks (through a
// clip that is not a rectangle), byte for byte, at every level of coverage.
// A 16 x 16 mask holds the levels 0 to 255; it is painted five times side
// by side on a grey ramp: half-transparent orange twice, opaque blue twice,
// orange again.
TEST(Graphics, MasksOfOneColourAfterAnotherBlendAsCairoPaintsThem) {
  TBRKBitmap ink(16, 16, TBRKPixelFormat::pf24bit);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = ink.ScanLine(y) + 4 * x;
      p[0] = p[1] = p[2] = uint8_t(255 - (16 * y + x));
    }
  const auto mask = TBRKCoverageMask::FromInk(ink, 0, 0);
  ASSERT_TRUE(mask && !mask->Empty());
  auto page = [] {
    TBRKBitmap b(80, 16, TBRKPixelFormat::pf24bit);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 80; ++x) {
        uint8_t* p = b.ScanLine(y) + 4 * x;
        p[0] = uint8_t(3 * x), p[1] = uint8_t(255 - 3 * x), p[2] = uint8_t(16 * y);
      }
    return b;
  };
  const uint32_t orange = 0x80C06010u, blue = 0xFF1060C0u;
  const uint32_t colours[5] = {orange, orange, blue, blue, orange};
  auto paint = [&](TBRKGraphics& g) {
    for (int i = 0; i < 5; ++i) g.FillMask(TBRKBrush::Solid(colours[i]), *mask, 16 * i, 0);
  };
  TBRKBitmap fast = page(), slow = page();
  {
    TBRKGraphics g(fast.Canvas(), false, true);
    paint(g);
  }
  {
    TBRKGraphics g(slow.Canvas(), false, true);
    g.NewPath();
    const double pts[6][2] = {{-5, -5}, {85, -5}, {95, 8}, {85, 21}, {-5, 21}, {-15, 8}};
    g.MoveTo(pts[0][0], pts[0][1]);
    for (int i = 1; i < 6; ++i) g.LineTo(pts[i][0], pts[i][1]);
    g.ClosePath();
    g.ClipPath(false);
    paint(g);
  }
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 80; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(int(fast.ScanLine(y)[4 * x + c]), int(slow.ScanLine(y)[4 * x + c])) << x << "," << y << " " << c;
  // Level 255 of the opaque blue is the blue itself; level 0 leaves the page.
  EXPECT_EQ(fast.GetPixel(47, 15), 0xC06010u);
  EXPECT_EQ(fast.GetPixel(32, 0), page().GetPixel(32, 0));
}

// Gradients of hundreds of stops (shadings sampled densely) keep their
// colours: a straight ramp, a curve and a hard step, each pixel against the
// colour its offset gives by hand (cairo samples a pixel at its centre).
TEST(Graphics, DenseGradientsKeepTheirColours) {
  constexpr int kW = 300;
  const struct {
    const char* Name;
    double (*Red)(double);  // 0..1 -> 0..255
  } ramps[] = {
      {"straight", [](double t) { return 255 * t; }},
      {"curve", [](double t) { return 255 * std::pow(t, 2.2); }},
      {"step at 0.4", [](double t) { return t < 0.4 ? 40.0 : 220.0; }},
  };
  for (const auto& r : ramps) {
    SCOPED_TRACE(r.Name);
    const bool step = std::string(r.Name) == "step at 0.4";
    std::vector<TBRKGradientStop> stops;
    auto add = [&](double t, double red) { stops.push_back({t, 0xFF000000u | uint32_t(std::lround(red)) << 16 | 0x40}); };
    for (int i = 0; i <= 256; ++i) {
      const double t = i / 256.0;
      if (step && t > 0.4 && stops.back().Offset < 0.4) {
        add(0.4, 40);  // the step: two stops at one offset
        add(0.4, 220);
      }
      add(t, r.Red(t));
    }
    Surface s(kW, 4);
    TBRKGraphics g(s.Bitmap.Canvas(), false, true);
    Rect(g, 0, 0, kW, 4);
    g.FillPath(TBRKBrush::LinearGradient(0, 0, kW, 0, stops, false, true, true), false);
    for (int x = 0; x < kW; ++x) {
      const double t = (x + 0.5) / kW;
      if (step && std::fabs(t - 0.4) < 2.0 / kW) continue;  // the step's own pixel
      // Between two samples the curve is drawn as their chord: within a level
      // of it at 1/256 steps, plus rounding.
      EXPECT_NEAR(ColorRed(s.Bitmap.GetPixel(x, 2)), r.Red(t), 2.0) << x;
      EXPECT_NEAR(ColorBlue(s.Bitmap.GetPixel(x, 2)), 0x40, 1) << x;
    }
  }
}

namespace {

// The segment stroked by cairo itself on a white surface of the same size,
// inside the polygon Clip when there is one.
void CairoStroke(TBRKBitmap& Bitmap, double X0, double Y0, double X1, double Y1, double Width, int Cap,
                 uint32_t ARGB, const std::vector<std::pair<double, double>>& Clip = {}) {
  cairo_surface_t* surface = Bitmap.Canvas().AcquireSurface();
  cairo_t* cr = cairo_create(surface);
  if (!Clip.empty()) {
    for (const auto& [x, y] : Clip) cairo_line_to(cr, x, y);
    cairo_close_path(cr);
    cairo_clip(cr);
  }
  cairo_set_source_rgba(cr, ((ARGB >> 16) & 0xFF) / 255.0, ((ARGB >> 8) & 0xFF) / 255.0, (ARGB & 0xFF) / 255.0,
                        (ARGB >> 24) / 255.0);
  cairo_set_line_width(cr, Width);
  cairo_set_line_cap(cr, Cap == 1 ? CAIRO_LINE_CAP_ROUND : Cap == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, X0, Y0);
  cairo_line_to(cr, X1, Y1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  Bitmap.Canvas().ReleaseSurface();
}

}  // namespace

// A chart may draw its curves as tens of thousands of strokes of one short
// segment each; a thin one is filled by its outline's exact area without
// cairo's stroker, whose set-up costs several times the filling. Its pixels
// must stay cairo's: each case against cairo stroking the same segment, for
// every cap, in every direction, from a stroke shorter than a pixel to one
// across the surface, opaque and half transparent.
TEST(Graphics, ThinStrokesOfOneSegmentPaintAsCairoStrokesThem) {
  struct Segment {
    double X0, Y0, X1, Y1;
  } segments[] = {
      {3.2, 5.7, 21.9, 5.7},    {20.1, 4.4, 4.6, 4.4},     {6.5, 2.3, 6.5, 17.8},     {11.3, 18.6, 11.3, 1.2},
      {2.1, 2.9, 17.6, 16.2},   {18.4, 3.3, 2.7, 15.1},    {5.05, 9.35, 5.23, 9.33},  {9.8, 9.1, 9.6, 9.9},
      {1.5, 12.25, 38.5, 13.1}, {14.0, 19.5, 14.3, 0.25},  {-3.0, 7.6, 8.4, 11.2},    {30.2, 14.4, 44.0, 19.7},
  };
  const double widths[] = {0.3, 0.7, 1.0, 1.6, 2.0};
  const uint32_t colours[] = {0xFF000000, 0x80C03010};
  for (int cap = 0; cap <= 2; ++cap)
    for (double width : widths)
      for (uint32_t argb : colours)
        for (const Segment& sg : segments) {
          SCOPED_TRACE(testing::Message() << "cap " << cap << " width " << width << " colour " << std::hex << argb
                                          << std::dec << " from " << sg.X0 << "," << sg.Y0 << " to " << sg.X1 << ","
                                          << sg.Y1);
          Surface ours(40, 20), theirs(40, 20);
          TBRKGraphics g(ours.Bitmap.Canvas(), false, true);
          g.NewPath();
          g.MoveTo(sg.X0, sg.Y0);
          g.LineTo(sg.X1, sg.Y1);
          TBRKPen pen;
          pen.ARGB = argb;
          pen.Width = width;
          pen.LineCap = cap;
          g.StrokePath(pen);
          EXPECT_EQ(g.StrokerCallsForTesting(), 0);
          CairoStroke(theirs.Bitmap, sg.X0, sg.Y0, sg.X1, sg.Y1, width, cap, argb);
          // Cairo samples coverage where the outline's is exact: a pixel on
          // a slanted edge may differ by up to 17 levels (measured), a thin
          // line's row by more in sum.
          int worst = 0;
          double ink = 0;
          for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
              for (int shift : {0, 8, 16}) {
                const int a = int(ours.Bitmap.GetPixel(x, y) >> shift & 0xFF);
                const int b = int(theirs.Bitmap.GetPixel(x, y) >> shift & 0xFF);
                worst = std::max(worst, std::abs(a - b));
                ink += 255 - a;
              }
          EXPECT_LE(worst, 20);
          // In black, inside the surface, the ink is the stroke's area: the
          // side times the width, and a square or a circle of the width for
          // the two caps (a polygon within 0.1 pixel of the circle).
          const bool inside = std::min({sg.X0, sg.X1, sg.Y0, sg.Y1}) > 1 && std::max(sg.X0, sg.X1) < 39 &&
                              std::max(sg.Y0, sg.Y1) < 19;
          if (argb == 0xFF000000 && inside) {
            const double side = std::hypot(sg.X1 - sg.X0, sg.Y1 - sg.Y0);
            const double area = side * width + (cap == 2 ? width * width : cap == 1 ? M_PI * width * width / 4 : 0);
            EXPECT_NEAR(ink / (3 * 255), area, 0.01 * area + (cap == 1 ? 0.35 : 0.02));
          }
        }
}

// What is not one thin straight segment still goes to cairo's stroker; a thin
// one under a clip that is no whole-pixel rectangle is filled by cairo, and
// keeps to the clip.
TEST(Graphics, OtherStrokesStayWithCairosStroker) {
  struct Case {
    const char* Name;
    std::vector<TBRKPathSeg> Path;
    double Width;
    std::vector<float> Dashes;
    bool Stroker;
  } cases[] = {
      {"thin segment", {{TBRKPathSegKind::Move, {2, 0, 0}, {3, 0, 0}}, {TBRKPathSegKind::Line, {30, 0, 0}, {7, 0, 0}}},
       1.5, {}, false},
      {"wider than two pixels",
       {{TBRKPathSegKind::Move, {2, 0, 0}, {3, 0, 0}}, {TBRKPathSegKind::Line, {30, 0, 0}, {7, 0, 0}}}, 2.5, {}, true},
      {"dashed", {{TBRKPathSegKind::Move, {2, 0, 0}, {3, 0, 0}}, {TBRKPathSegKind::Line, {30, 0, 0}, {7, 0, 0}}}, 1,
       {3, 2}, true},
      {"two segments",
       {{TBRKPathSegKind::Move, {2, 0, 0}, {3, 0, 0}},
        {TBRKPathSegKind::Line, {20, 0, 0}, {7, 0, 0}},
        {TBRKPathSegKind::Line, {30, 0, 0}, {3, 0, 0}}},
       1, {}, true},
      {"closed",
       {{TBRKPathSegKind::Move, {2, 0, 0}, {3, 0, 0}},
        {TBRKPathSegKind::Line, {30, 0, 0}, {7, 0, 0}},
        {TBRKPathSegKind::Close, {0, 0, 0}, {0, 0, 0}}},
       1, {}, true},
      {"curve",
       {{TBRKPathSegKind::Move, {2, 0, 0}, {3, 0, 0}},
        {TBRKPathSegKind::Curve, {10, 20, 30}, {9, 9, 7}}},
       1, {}, true},
      {"two figures",
       {{TBRKPathSegKind::Move, {2, 0, 0}, {3, 0, 0}},
        {TBRKPathSegKind::Line, {30, 0, 0}, {7, 0, 0}},
        {TBRKPathSegKind::Move, {2, 0, 0}, {12, 0, 0}},
        {TBRKPathSegKind::Line, {30, 0, 0}, {15, 0, 0}}},
       1, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Surface s(40, 20);
    TBRKGraphics g(s.Bitmap.Canvas(), false, true);
    g.NewPath();
    for (const TBRKPathSeg& sg : c.Path) {
      if (sg.Kind == TBRKPathSegKind::Move) g.MoveTo(sg.X[0], sg.Y[0]);
      if (sg.Kind == TBRKPathSegKind::Line) g.LineTo(sg.X[0], sg.Y[0]);
      if (sg.Kind == TBRKPathSegKind::Curve) g.CurveTo(sg.X[0], sg.Y[0], sg.X[1], sg.Y[1], sg.X[2], sg.Y[2]);
      if (sg.Kind == TBRKPathSegKind::Close) g.ClosePath();
    }
    TBRKPen pen;
    pen.Width = c.Width;
    pen.LineCap = 1;
    pen.DashArray = c.Dashes;
    g.StrokePath(pen);
    EXPECT_EQ(g.StrokerCallsForTesting(), c.Stroker ? 1 : 0);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) inked += s.Bitmap.GetPixel(x, y) != 0xFFFFFFu;
    EXPECT_GT(inked, 20);
  }
  // Under a triangle and under a rectangle whose edges cut pixels: cairo's
  // stroke under the same clip, within the levels of sampling.
  const std::vector<std::vector<std::pair<double, double>>> clips = {
      {{0, 0}, {40, 0}, {0, 20}}, {{5.5, 2.25}, {25.5, 2.25}, {25.5, 17.75}, {5.5, 17.75}}};
  for (const auto& clip : clips) {
    Surface ours(40, 20), theirs(40, 20);
    TBRKGraphics g(ours.Bitmap.Canvas(), false, true);
    g.NewPath();
    g.MoveTo(clip[0].first, clip[0].second);
    for (size_t i = 1; i < clip.size(); ++i) g.LineTo(clip[i].first, clip[i].second);
    g.ClosePath();
    g.ClipPath(false);
    g.NewPath();
    g.MoveTo(2.3, 3.6);
    g.LineTo(33.1, 16.2);
    TBRKPen pen;
    pen.Width = 1.2;
    pen.LineCap = 1;
    g.StrokePath(pen);
    EXPECT_EQ(g.StrokerCallsForTesting(), 0);
    CairoStroke(theirs.Bitmap, 2.3, 3.6, 33.1, 16.2, 1.2, 1, 0xFF000000, clip);
    int worst = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        worst = std::max(worst, std::abs(int(ours.Bitmap.GetPixel(x, y) & 0xFF) - int(theirs.Bitmap.GetPixel(x, y) & 0xFF)));
    EXPECT_LE(worst, 20);
    EXPECT_EQ(ours.Bitmap.GetPixel(30, 14), 0xFFFFFFu);  // outside both clips
  }
}

// A hairline arrives from a page as two points with the end repeated. Only
// its coordinate across moves, to the middle of a pixel: the end stays where
// it is, no stub sticks out at it, and the stroke is still one segment.
TEST(Graphics, HairlineOfTwoPointsKeepsItsEnds) {
  struct Case {
    double X0, Y0, X1, Y1;
  } cases[] = {{10.9, 2.2, 10.9, 15.6}, {10.9, 15.6, 10.9, 2.2}, {2.2, 10.9, 15.6, 10.9}, {15.6, 10.9, 2.2, 10.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X0 << "," << c.Y0 << " to " << c.X1 << "," << c.Y1);
    Surface s(20, 20);
    TBRKGraphics g(s.Bitmap.Canvas(), false, true);
    g.NewPath();
    g.MoveTo(c.X0, c.Y0);
    g.LineTo(c.X1, c.Y1);
    g.LineTo(c.X1, c.Y1);
    TBRKPen pen;
    pen.Width = 0;
    g.StrokePath(pen);
    EXPECT_EQ(g.StrokerCallsForTesting(), 0);
    const bool vertical = c.X0 == c.X1;
    // Along the line, pixel i: 2.2 to 15.6 covers 0.8 of pixel 2, all of 3
    // to 14 and 0.6 of 15; across it, pixel 11 (the middle 11.5) alone.
    auto at = [&](int Along, int Across) {
      return int(s.Bitmap.GetPixel(vertical ? Across : Along, vertical ? Along : Across) & 0xFF);
    };
    for (int i = 0; i < 20; ++i) {
      const double cover = i == 2 ? 0.8 : i == 15 ? 0.6 : i > 2 && i < 15 ? 1 : 0;
      EXPECT_NEAR(at(i, 11), 255 * (1 - cover), 2) << i;
      EXPECT_EQ(at(i, 10), 255) << i;
      EXPECT_EQ(at(i, 12), 255) << i;
    }
  }
}
