#include "engine/platform/surface.h"

#include <gtest/gtest.h>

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

}  // namespace
