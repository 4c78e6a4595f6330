#include "engine/platform/surface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/platform/graphics.h"

using namespace kfv;

namespace {

// A white 4 x 1 page with the surface drawn onto it pixel for pixel.
TBRKBitmap DrawnOnWhite(const TBRKSurface& S, uint32_t CoverageARGB = 0xFF000000) {
  TBRKBitmap page(S.Width(), S.Height(), TBRKPixelFormat::pf24bit);
  page.Canvas().BrushColor = 0xFFFFFF;
  page.Canvas().FillRect(0, 0, S.Width(), S.Height());
  {
    TBRKGraphics g(page.Canvas(), false, true);
    g.DrawSurface(S, 0, 0, S.Width(), 0, 0, S.Height(), false, CoverageARGB);
  }
  return page;
}

// A picture's pixels in the surface: copies as they are, a mask's blue
// channel as alpha (reversed on request), colours premultiplied by it, as
// cairo takes them (by hand: c x a / 255 rounded).
TEST(Surface, PicturesWithAndWithoutMask) {
  TBRKBitmap pic(4, 1, TBRKPixelFormat::pf24bit);
  const TColor colours[4] = {MakeColor(255, 0, 0), MakeColor(0, 255, 0), MakeColor(0, 0, 255), MakeColor(200, 100, 50)};
  for (int x = 0; x < 4; ++x) pic.SetPixel(x, 0, colours[x]);
  TBRKBitmap mask(4, 1, TBRKPixelFormat::pf24bit);
  const uint8_t alpha[4] = {255, 128, 0, 51};
  for (int x = 0; x < 4; ++x) mask.SetPixel(x, 0, MakeColor(alpha[x], alpha[x], alpha[x]));

  const TBRKSurface opaque = SurfaceFromBitmap(pic);
  ASSERT_EQ(opaque.Kind(), TBRKSurfaceKind::Opaque);
  EXPECT_EQ(opaque.Bytes(), 16u);
  EXPECT_EQ(opaque.Row(0)[12], 50);  // blue of the fourth pixel
  EXPECT_EQ(opaque.Row(0)[14], 200);

  const TBRKSurface masked = SurfaceFromBitmap(pic, &mask, false);
  ASSERT_EQ(masked.Kind(), TBRKSurfaceKind::Alpha);
  const uint8_t* p = masked.Row(0);
  EXPECT_EQ(p[4 + 1], 128) << "green 255 under alpha 128";
  EXPECT_EQ(p[4 + 3], 128);
  EXPECT_EQ(p[8 + 0], 0) << "alpha 0 leaves nothing";
  EXPECT_EQ(p[12 + 2], 40) << "200 x 51 / 255";
  EXPECT_EQ(p[12 + 1], 20) << "100 x 51 / 255";
  const TBRKSurface reversed = SurfaceFromBitmap(pic, &mask, true);
  EXPECT_EQ(reversed.Row(0)[3], 0);
  EXPECT_EQ(reversed.Row(0)[8 + 3], 255);

  // Drawn on white: colour over white by alpha.
  const TBRKBitmap page = DrawnOnWhite(masked);
  EXPECT_EQ(page.GetPixel(0, 0), MakeColor(255, 0, 0));
  EXPECT_EQ(page.GetPixel(2, 0), MakeColor(255, 255, 255));
  EXPECT_EQ(page.GetPixel(3, 0), MakeColor(244, 224, 214));  // c a + 255 (1 - a), a = 0.2

  // A 24-bit picture moved in leaves its bitmap empty and keeps its pixels.
  TBRKBitmap moved = pic;
  const TBRKSurface taken = SurfaceFromBitmap(std::move(moved));
  EXPECT_TRUE(moved.Empty());
  ASSERT_EQ(taken.Width(), 4);
  EXPECT_EQ(DrawnOnWhite(taken).GetPixel(3, 0), MakeColor(200, 100, 50));
}

// A stencil's coverage paints the colour given at drawing where the painted
// palette entry is, whatever the palette's colours.
TEST(Surface, StencilCoverageTakesItsColourWhenDrawn) {
  TBRKBitmap st(4, 1, TBRKPixelFormat::pf1bit);
  st.SetPalette({0x000000, 0xFFFFFF});
  st.ScanLine(0)[0] = 0x50;  // 0101
  for (const int painted : {0, 1}) {
    SCOPED_TRACE(painted);
    const TBRKSurface cov = CoverageFromBitmap(st, painted);
    ASSERT_EQ(cov.Kind(), TBRKSurfaceKind::Coverage);
    EXPECT_EQ(cov.Bytes(), size_t(cov.Stride()));
    for (const uint32_t argb : {0xFFFF0000u, 0xFF0000FFu}) {
      const TBRKBitmap page = DrawnOnWhite(cov, argb);
      const TColor colour = MakeColor(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
      for (int x = 0; x < 4; ++x) {
        const bool bit = (0x50 >> (7 - x)) & 1;
        EXPECT_EQ(page.GetPixel(x, 0), bit == bool(painted) ? colour : 0xFFFFFFu) << x;
      }
    }
  }
}

// A surface canvas starts transparent and keeps what is drawn with its coverage.
TEST(Surface, CanvasKeepsTransparency) {
  TBRKSurfaceCanvas canvas(4, 2);
  {
    TBRKGraphics g(canvas, false, true);
    g.NewPath();
    g.MoveTo(0, 0), g.LineTo(2, 0), g.LineTo(2, 2), g.LineTo(0, 2), g.ClosePath();
    g.FillPath(TBRKBrush::Solid(0xFF00FF00), false);
  }
  const TBRKSurface& s = canvas.Surface();
  EXPECT_EQ(s.Row(1)[4 + 1], 255);
  EXPECT_EQ(s.Row(1)[4 + 3], 255);
  EXPECT_EQ(s.Row(1)[8 + 3], 0) << "unpainted stays transparent";
  const TBRKBitmap back = BitmapFromSurface(s);
  EXPECT_EQ(back.GetAlpha(3, 0), 0);
  EXPECT_EQ(back.GetPixel(0, 0), MakeColor(0, 255, 0));
}

// Whether every byte of a scratch canvas's picture is 0.
bool AllClear(TBRKScratchCanvas& C) {
  cairo_surface_t* s = C.AcquireSurface();
  cairo_surface_flush(s);
  const uint8_t* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  bool clear = true;
  for (int y = 0; y < C.Height(); ++y)
    for (int x = 0; x < 4 * C.Width(); ++x) clear = clear && d[size_t(y) * size_t(stride) + size_t(x)] == 0;
  C.ReleaseSurface();
  return clear;
}

void FillBox(TBRKCanvas& C, double X, double Y, double W, double H, uint32_t ARGB) {
  TBRKGraphics g(C, false, true);
  g.NewPath();
  g.MoveTo(X, Y), g.LineTo(X + W, Y), g.LineTo(X + W, Y + H), g.LineTo(X, Y + H), g.ClosePath();
  g.FillPath(TBRKBrush::Solid(ARGB), false);
}

// Pictures drawn in turn on one scratch canvas: each starts transparent in
// every byte, whatever the size and shape of the one before and whether its
// painted box was asked for (a drawing cut short never asks); the box is the
// painted pixels' (by hand), and its copy holds them.
TEST(Surface, ScratchCanvasStartsEachPictureClear) {
  TBRKScratchCanvas c;
  int x = 0, y = 0, w = 0, h = 0;
  bool visible = false;
  ASSERT_TRUE(c.Start(8, 4));
  EXPECT_TRUE(AllClear(c));
  FillBox(c, 2, 1, 3, 2, 0xFF00FF00);
  ASSERT_TRUE(c.PaintedBox(x, y, w, h, visible));
  EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{2, 1, 3, 2}));
  EXPECT_TRUE(visible);
  const TBRKSurface part = c.Copy(x, y, w, h);
  ASSERT_EQ(part.Width(), 3);
  ASSERT_EQ(part.Height(), 2);
  for (int py = 0; py < 2; ++py)
    for (int px = 0; px < 3; ++px) EXPECT_EQ(BitmapFromSurface(part).GetPixel(px, py), MakeColor(0, 255, 0));
  const size_t capacity = c.Capacity();
  const struct {
    int W, H;
    bool AskBox;
  } turns[] = {{4, 8, true}, {8, 4, false}, {5, 5, true}, {3, 2, true}, {16, 16, true}, {8, 4, true}};
  for (const auto& t : turns) {
    SCOPED_TRACE(std::to_string(t.W) + " x " + std::to_string(t.H));
    ASSERT_TRUE(c.Start(t.W, t.H));
    EXPECT_TRUE(AllClear(c));
    EXPECT_FALSE(c.PaintedBox(x, y, w, h, visible));
    // Painted all over, then the next turn must clear it.
    FillBox(c, 0, 0, t.W, t.H, 0x80FF0000);
    if (t.AskBox) {
      ASSERT_TRUE(c.PaintedBox(x, y, w, h, visible));
      EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{0, 0, t.W, t.H}));
    }
  }
  // Pictures that fit reuse the pixels; a larger one took more.
  EXPECT_EQ(capacity, size_t(8 * 4 * 4));
  EXPECT_EQ(c.Capacity(), size_t(16 * 16 * 4));
  EXPECT_FALSE(c.Start(0, 4));
}

// A pixel whose colour bytes are set but whose alpha is 0 counts for the
// painted box (it changes what the picture adds), not as visible.
TEST(Surface, ScratchCanvasBoxCountsEveryByte) {
  TBRKScratchCanvas c;
  ASSERT_TRUE(c.Start(6, 3));
  cairo_surface_t* s = c.AcquireSurface();
  cairo_surface_flush(s);
  uint8_t* d = cairo_image_surface_get_data(s);
  d[size_t(cairo_image_surface_get_stride(s)) * 2 + 4 * 4] = 7;  // pixel (4, 2), blue only
  cairo_surface_mark_dirty(s);
  c.ReleaseSurface();
  int x = 0, y = 0, w = 0, h = 0;
  bool visible = true;
  ASSERT_TRUE(c.PaintedBox(x, y, w, h, visible));
  EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{4, 2, 1, 1}));
  EXPECT_FALSE(visible);
  ASSERT_TRUE(c.Start(6, 3));
  EXPECT_TRUE(AllClear(c));
}

}  // namespace
