// One-bit pictures stay a bit a pixel from the decoder until they are drawn,
// within the image's byte budget, and drawn smaller they are averaged from
// their bits with the pixels a widened picture gave.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>

#include "engine/images/image_reduction.h"
#include "tests/engine/images/fax_oracle.h"
#include "tests/engine/images/image_test_util.h"

namespace kfv::image_test {
namespace {

// A W x H page of text-like black runs coded by libtiff as T.6 (G4),
// photometric min-is-white: 1 bits are black.
fax_oracle::TFaxTiff LargeG4(int W, int H) {
  const size_t rb = (size_t(W) + 7) / 8;
  std::vector<uint8_t> raster(rb * size_t(H));
  uint32_t seed = 7;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int y = 0; y < H; ++y) {
    uint8_t* row = raster.data() + rb * size_t(y);
    if (y % 48 < 30)  // lines of "words", blank leading between them
      for (int x = int(rnd(24)); x < W - 16; x += 3 + int(rnd(12))) {
        const int len = 1 + int(rnd(9));
        for (int i = 0; i < len; ++i) row[size_t(x + i) / 8] |= uint8_t(0x80 >> ((x + i) % 8));
        x += len;
      }
  }
  return fax_oracle::EncodeWithLibtiff(raster, W, H, COMPRESSION_CCITTFAX4);
}

std::string G4Dict(int W, int H) {
  return "<< /Width " + std::to_string(W) + " /Height " + std::to_string(H) +
         " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
         std::to_string(W) + " /Rows " + std::to_string(H) + " >> >>";
}

class BilevelPicture : public ImageFixture {};

// A 4096 x 6144 G4 image (25 million pixels: 3 MB a bit a pixel, 100 MB at
// four bytes) decodes and is drawn at an eighth of its size within a budget
// of its data, its raster and its picture at a bit a pixel, and the reduced
// picture. Every page pixel is the mean of the 8 x 8 samples under it, taken
// from libtiff's decoding. Half that budget fails the image before anything
// is decoded.
TEST_F(BilevelPicture, LargeFaxWithinByteBudget) {
  constexpr int W = 4096, H = 6144, F = 8;
  const fax_oracle::TFaxTiff tiff = LargeG4(W, H);
  ASSERT_TRUE(tiff.Ok);
  const int64_t oneBit = TBRKBitmap::SizeInBytes(W, H, TBRKPixelFormat::pf1bit);
  const int64_t reduced = TBRKBitmap::SizeInBytes(W / F, H / F, TBRKPixelFormat::pf32bit);
  const int64_t budget = int64_t(tiff.Raw.size()) + 2 * oneBit + reduced;
  ASSERT_LT(budget, TBRKBitmap::SizeInBytes(W, H, TBRKPixelFormat::pf32bit) / 4);

  auto d = NewDecoder();
  d->MaxBytes = budget;
  d->LoadFromPDFStream(Stream(G4Dict(W, H), tiff.Raw));
  ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
  ASSERT_TRUE(d->Bitmap());
  EXPECT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
  EXPECT_LE(d->PeakBytes(), budget);
  EXPECT_GE(d->PeakBytes(), 2 * oneBit) << "the raster and the picture are counted";

  TPage page(W / F, H / F, 0x00FF00);
  d->Draw(page.Device, page.Full(), 0);
  EXPECT_LE(d->PeakBytes(), budget);
  EXPECT_FALSE(d->ImageStream()) << "no full-size stream is made for a smaller drawing";
  EXPECT_EQ(d->Surface(), nullptr) << "nor a full-size surface, four bytes a pixel";
  const size_t rb = (size_t(W) + 7) / 8;
  int wrong = 0;
  for (int oy = 0; oy < H / F; ++oy)
    for (int ox = 0; ox < W / F; ++ox) {
      int black = 0;
      for (int y = oy * F; y < oy * F + F; ++y)
        for (int x = ox * F; x < ox * F + F; ++x) black += (tiff.Raster[size_t(y) * rb + size_t(x) / 8] >> (7 - x % 8)) & 1;
      const int white = F * F - black;
      const int want = int(std::nearbyint(white * 255.0 / (F * F)));  // halves to even
      if (page.At(ox, oy) != TRGB{want, want, want} && ++wrong < 5)
        ADD_FAILURE() << ox << "," << oy << ": " << page.At(ox, oy)[0] << " want " << want;
    }
  EXPECT_EQ(wrong, 0);

  auto tight = NewDecoder();
  tight->MaxBytes = int64_t(tiff.Raw.size()) + oneBit;
  tight->LoadFromPDFStream(Stream(G4Dict(W, H), tiff.Raw));
  EXPECT_FALSE(tight->ValidImage());
  EXPECT_EQ(tight->Failure(), TPDFImageFailure::OverBudget);
}

// A fax image over the pixel budget is averaged down while its rows are
// decoded, by our decoder and by libtiff's alike, within a byte budget far
// below its raster: to the largest size the budget holds, or to the size it
// is drawn at when the renderer gave that. Every pixel is the mean of the
// samples under it, taken from libtiff's decoding of the data.
TEST_F(BilevelPicture, FaxOverPixelBudgetReducedWhileDecoded) {
  constexpr int W = 4096, H = 6144;
  const fax_oracle::TFaxTiff tiff = LargeG4(W, H);
  ASSERT_TRUE(tiff.Ok);
  const size_t rb = (size_t(W) + 7) / 8;
  // The mean grey of the samples [X0, X1) x [Y0, Y1), white where 0 (min-is-white).
  auto mean = [&](int X0, int X1, int Y0, int Y1) {
    int black = 0;
    for (int y = Y0; y < Y1; ++y)
      for (int x = X0; x < X1; ++x) black += (tiff.Raster[size_t(y) * rb + size_t(x) / 8] >> (7 - x % 8)) & 1;
    const int n = (X1 - X0) * (Y1 - Y0);
    return int(std::nearbyint((n - black) * 255.0 / n));  // halves to even
  };
  const int64_t raster = TBRKBitmap::SizeInBytes(W, H, TBRKPixelFormat::pf1bit);
  struct TCase {
    bool Fallback;
    double DrawnW, DrawnH;
    int OutW, OutH;
  };
  // A budget of W x H / 64 pixels: 512 x 768. Drawn at 300 x 450.3: 300 x 451.
  for (const TCase& c : {TCase{false, 0, 0, 512, 768}, TCase{true, 0, 0, 512, 768}, TCase{false, 300, 450.3, 300, 451},
                         TCase{true, 300, 450.3, 300, 451}}) {
    SCOPED_TRACE(std::to_string(c.Fallback) + " " + std::to_string(c.OutW));
    auto d = NewDecoder();
    d->MaxPixels = int64_t(W) * H / 64;
    d->MaxBytes =
        int64_t(tiff.Raw.size()) + TBRKBitmap::SizeInBytes(512, 768, TBRKPixelFormat::pf24bit) + 4 * int64_t(rb);
    ASSERT_LT(d->MaxBytes, int64_t(tiff.Raw.size()) + raster) << "the raster cannot be held";
    d->FaxFallbackOnly = c.Fallback;
    d->DrawnWidth = c.DrawnW;
    d->DrawnHeight = c.DrawnH;
    d->LoadFromPDFStream(Stream(G4Dict(W, H), tiff.Raw));
    ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
    // Black and white: held as its grey levels, a byte a pixel, and never
    // as a picture of four bytes a pixel, let alone of its full size.
    const std::shared_ptr<const TBRKSurface> grey = d->Surface();
    ASSERT_TRUE(grey);
    ASSERT_EQ(grey->Kind(), TBRKSurfaceKind::Coverage);
    ASSERT_EQ(grey->Width(), c.OutW);
    ASSERT_EQ(grey->Height(), c.OutH);
    EXPECT_LE(d->PeakBytes(), d->MaxBytes);
    EXPECT_LE(d->PeakBytes(), int64_t(tiff.Raw.size()) +
                                  TBRKBitmap::SizeInBytes(c.OutW, c.OutH, TBRKPixelFormat::pf8bit) + 4 * int64_t(rb));
    EXPECT_EQ(d->Subsampled(), c.DrawnW > 0) << "a larger draw loads the image again";
    int wrong = 0;
    for (int oy = 0; oy < c.OutH; ++oy) {
      // Source row y counts in output row y * OutH / H: the rows of [Y0, Y1).
      const int y0 = int((int64_t(oy) * H + c.OutH - 1) / c.OutH),
                y1 = int((int64_t(oy + 1) * H + c.OutH - 1) / c.OutH);
      for (int ox = 0; ox < c.OutW; ++ox) {
        const int x0 = int((int64_t(ox) * W + c.OutW - 1) / c.OutW),
                  x1 = int((int64_t(ox + 1) * W + c.OutW - 1) / c.OutW);
        const int want = mean(x0, x1, y0, y1);
        if (grey->Row(oy)[ox] != want && ++wrong < 5)
          ADD_FAILURE() << ox << "," << oy << ": " << int(grey->Row(oy)[ox]) << " want " << want;
      }
    }
    EXPECT_EQ(wrong, 0);
    // Drawn at its own size the page shows it as it is.
    TPage page(c.OutW, c.OutH, 0x00FF00);
    d->Draw(page.Device, page.Full(), 0);
    for (int y = 0; y < c.OutH; y += 37)
      for (int x = 0; x < c.OutW; x += 23) {
        const int v = grey->Row(y)[x];
        ASSERT_EQ(page.At(x, y), (TRGB{v, v, v})) << x << "," << y;
      }
  }

  // A stencil: painted where the coded runs are black, its coverage the share of them.
  auto stencil = NewDecoder();
  stencil->MaxPixels = int64_t(W) * H / 64;
  stencil->LoadFromPDFStream(
      Stream("<< /Width 4096 /Height 6144 /ImageMask true /Filter /CCITTFaxDecode /DecodeParms "
             "<< /K -1 /Columns 4096 /BlackIs1 true >> >>",
             tiff.Raw));
  ASSERT_TRUE(stencil->ValidImage()) << stencil->FailureMessage();
  TPage page(512, 768, 0xFFFFFF);
  stencil->Draw(page.Device, page.Full(), MakeColor(255, 0, 0));
  int wrong = 0;
  for (int oy = 0; oy < 768; oy += 7)
    for (int ox = 0; ox < 512; ox += 5) {
      // BlackIs1: the black runs are samples 1, and a stencil paints its 0 samples: the white runs.
      const int white = mean(ox * 8, ox * 8 + 8, oy * 8, oy * 8 + 8);
      const TRGB want{255, 255 - white, 255 - white};
      const TRGB got = page.At(ox, oy);
      if ((std::abs(got[1] - want[1]) > 1 || got[0] != 255) && ++wrong < 5)
        ADD_FAILURE() << ox << "," << oy << ": " << got[1] << " want " << want[1];
    }
  EXPECT_EQ(wrong, 0);
}

// A 1-bit picture drawn at a third of its samples from a fractional origin
// (a scan drawn at 96 dpi, its page a few pixels off the paper's edge)
// lands where pdftoppm and mutool put its samples: stretched over the whole
// pixels its rectangle touches, from the floor of its left edge to the
// ceiling of its right one. Every bar's darkest pixel is one the bar covers
// most there (give or take a sample), and each pixel is within a sample of
// the share of it the bars cover. Averaged to the drawn size and then
// placed at the fraction, bars landed a pixel off.
TEST_F(BilevelPicture, ReducedOnThePagesGrid) {
  constexpr int W = 100, H = 8;
  const std::pair<int, int> bars[] = {{20, 30}, {40, 43}, {61, 62}, {80, 84}};
  std::string rows;
  for (int y = 0; y < H; ++y) {
    std::vector<unsigned> samples(W, 1);  // white
    for (const auto& [a, b] : bars)
      for (int x = a; x < b; ++x) samples[size_t(x)] = 0;
    rows += Pack(samples, 1, W);
  }
  for (const double origin : {0.1, 0.43, 0.57, 0.9, -3.43}) {
    SCOPED_TRACE(origin);
    auto d = Load("<< /Width 100 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", rows);
    constexpr double kStep = 0.3125;  // 100 samples over 31.25 pixels
    TPage page(36, 6, 0x00FF00);
    TPDFXForm m;
    m.eM11 = W * kStep, m.eM22 = -H * kStep, m.eDx = origin, m.eDy = 1.5 + H * kStep;
    d->Draw(page.Device, m, 0);
    // The picture as the references lay it: over whole pixels left to right.
    const double left = std::floor(origin), right = std::ceil(origin + W * kStep), step = (right - left) / W;
    // The share of page pixel X the bars cover, by the overlap of intervals.
    auto covered = [&](int X) {
      double c = 0;
      for (const auto& [a, b] : bars)
        c += std::max(0.0, std::min(X + 1.0, left + b * step) - std::max(double(X), left + a * step));
      return c;
    };
    for (const auto& [a, b] : bars) {
      auto share = [&](int X) {
        return std::max(0.0, std::min(X + 1.0, left + b * step) - std::max(double(X), left + a * step));
      };
      int most = -1, darkest = -1;
      for (int x = 0; x < 36; ++x) {
        if (share(x) > 0 && (most < 0 || share(x) > share(most))) most = x;
        if (left + a * step < x + 1 && x < left + b * step &&
            (darkest < 0 || page.At(x, 3)[0] < page.At(darkest, 3)[0]))
          darkest = x;
      }
      // Samples fall whole into pixels: the darkest may be one covered a sample less.
      ASSERT_GE(darkest, 0);
      EXPECT_GE(share(darkest), share(most) - step) << "bar at " << a << ": darkest " << darkest << ", most " << most;
    }
    // Every pixel the picture's rectangle touches shows it: none keeps the page's green.
    for (int x = 0; x < 36; ++x) {
      if (x < left || x >= right) continue;
      EXPECT_NEAR(page.At(x, 3)[0], 255 * (1 - std::min(covered(x), 1.0)), 255 * step + 1) << x;
      EXPECT_EQ(page.At(x, 3)[0], page.At(x, 3)[1]) << x;
    }
  }
}

// The page's grid by hand: ten samples 1 0 0 1 1 0 0 0 1 0 (1 white) drawn
// 3.125 pixels wide, over the whole pixels that touches as pdftoppm and
// mutool lay it (floor of the left edge to ceiling of the right). From a
// fraction .43 (edges 2.43 and 5.555) that is four pixels, 0.4 a sample:
// centres .2 .6 | 1.0 1.4 1.8 | 2.2 2.6 | 3.0 3.4 3.8 (a centre on a pixel's
// edge in the pixel it opens) fall 2 | 3 | 2 | 3: 1/2 -> 128 (halves to
// even), 2/3 -> 170, 0, 1/3 -> 85. From a fraction .9 (edges 1.9 and 5.025)
// it is five pixels, 0.5 a sample, two samples each: 128 128 128 0 128.
// Each is drawn whole, pixel for pixel; the pixels around keep the page's
// green, also where the picture begins off the page. One decoder draws them
// all, in an order that leaves its kept reduction for another place each
// time.
TEST_F(BilevelPicture, ReducedOnThePagesGridByHand) {
  auto d = Load("<< /Width 10 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", Bytes("\x98\x80"));
  const TRGB g{0, 255, 0};
  auto grey = [](int V) { return TRGB{V, V, V}; };
  struct TCase {
    double Origin;
    std::vector<TRGB> Want;  // page pixels 0 to 6
  };
  const TCase cases[] = {
      {2.43, {g, g, grey(128), grey(170), grey(0), grey(85), g}},
      {-0.57, {grey(170), grey(0), grey(85), g, g, g, g}},
      {1.9, {g, grey(128), grey(128), grey(128), grey(0), grey(128), g}},
      {2.43, {g, g, grey(128), grey(170), grey(0), grey(85), g}},
      {-1.1, {grey(128), grey(0), grey(128), g, g, g, g}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Origin);
    TPage page(7, 1, 0x00FF00);
    TPDFXForm m;
    m.eM11 = 3.125, m.eM22 = -1, m.eDx = c.Origin, m.eDy = 1;
    d->Draw(page.Device, m, 0);
    EXPECT_FALSE(d->DrawException());
    for (int x = 0; x < 7; ++x) EXPECT_EQ(page.At(x, 0), c.Want[size_t(x)]) << x;
  }
}

// A fax stencil over the pixel budget is averaged while decoded, as the
// share of its painting samples: 16 x 2 with a black run over columns 0 to
// 3 (libtiff's T.6), within 8 pixels, is 8 x 1 of 2 x 2 samples each, by
// our decoder and by libtiff's. The black run paints (samples 0) unless BlackIs1 makes it sample 1; in red
// on white, pixels 0 and 1 are red and the rest white, or the other way.
TEST_F(BilevelPicture, FaxStencilOverThePixelBudget) {
  const fax_oracle::TFaxTiff f = fax_oracle::EncodeWithLibtiff({0xF0, 0x00, 0xF0, 0x00}, 16, 2, COMPRESSION_CCITTFAX4);
  ASSERT_TRUE(f.Ok);
  for (const bool blackIs1 : {false, true})
    for (const bool fallback : {false, true}) {
      SCOPED_TRACE(std::to_string(blackIs1) + (fallback ? " libtiff" : " ours"));
      auto d = NewDecoder();
      d->MaxPixels = 8;
      d->FaxFallbackOnly = fallback;
      d->LoadFromPDFStream(Stream(std::string("<< /Width 16 /Height 2 /ImageMask true /Filter /CCITTFaxDecode "
                                              "/DecodeParms << /K -1 /Columns 16 /BlackIs1 ") +
                                      (blackIs1 ? "true" : "false") + " >> >>",
                                  f.Raw));
      ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
      // Its coverage, a byte a pixel.
      ASSERT_TRUE(d->Surface());
      ASSERT_EQ(d->Surface()->Kind(), TBRKSurfaceKind::Coverage);
      ASSERT_EQ(d->Surface()->Width(), 8);
      ASSERT_EQ(d->Surface()->Height(), 1);
      for (const TColor fill : {MakeColor(255, 0, 0), MakeColor(0, 0, 255)}) {
        TPage page(8, 1, 0xFFFFFF);
        d->Draw(page.Device, page.Full(), fill);
        for (int x = 0; x < 8; ++x)
          EXPECT_EQ(page.At(x, 0), (x < 2) != blackIs1 ? RGBOf(fill) : (TRGB{255, 255, 255})) << x;
      }
    }
}

// A 1-bit picture reduced from its bits has the pixels of the same picture
// widened to four bytes a pixel and then reduced (the road before), at sizes
// that divide evenly and that do not, with bits set in the row padding.
TEST_F(BilevelPicture, ReducedFromBitsAsFromWidenedPicture) {
  struct TCase {
    int W, H, ToW, ToH;
  };
  const TCase cases[] = {{64, 64, 16, 16}, {37, 23, 5, 7}, {100, 3, 33, 1}, {9, 50, 9, 12}, {13, 13, 1, 1}};
  uint32_t seed = 3;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    TBRKBitmap bits(c.W, c.H, TBRKPixelFormat::pf1bit);
    bits.SetPalette({MakeColor(10, 200, 30), MakeColor(250, 5, 128)});
    for (int y = 0; y < c.H; ++y)
      for (int i = 0; i < bits.Stride(); ++i) bits.ScanLine(y)[i] = uint8_t((seed = seed * 69069u + 1) >> 24);
    TBRKBitmap wide = bits;
    wide.SetPixelFormat(TBRKPixelFormat::pf24bit);
    const TBRKBitmap a = ReducePicture(bits, c.ToW, c.ToH), b = ReducePicture(wide, c.ToW, c.ToH);
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;

    // As a stencil: bit 1 paints the colour, bit 0 is transparent.
    const TColor fill = MakeColor(0, 90, 255);
    TBRKBitmap painted(c.W, c.H, TBRKPixelFormat::pf32bit);
    painted.SetHasAlpha(true);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        uint8_t* p = painted.ScanLine(y) + 4 * size_t(x);
        const bool on = bits.GetPixelIndex(x, y) == 1;
        p[0] = on ? ColorBlue(fill) : 0, p[1] = on ? ColorGreen(fill) : 0, p[2] = on ? ColorRed(fill) : 0;
        p[3] = on ? 255 : 0;
      }
    const TBRKBitmap s = ReduceStencil(bits, c.ToW, c.ToH, fill), t = ReducePicture(painted, c.ToW, c.ToH);
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) {
        ASSERT_EQ(s.GetAlpha(x, y), t.GetAlpha(x, y)) << x << "," << y;
        ASSERT_EQ(s.GetPixel(x, y), t.GetPixel(x, y)) << x << "," << y;
      }
  }
}

// Fax stencils of both polarities, and a 1-bit Indexed picture, keep a 1-bit
// picture, and drawn at half size are averaged from it: a stencil painting
// alternate columns covers each pixel half (pdftoppm and mutool draw it so).
TEST_F(BilevelPicture, StencilsAndIndexedStayOneBit) {
  // 16 x 2 alternate columns, G4-coded by libtiff: black, white, black, ...
  for (const bool blackIs1 : {false, true}) {
    SCOPED_TRACE(blackIs1);
    const fax_oracle::TFaxTiff f =
        fax_oracle::EncodeWithLibtiff({0xAA, 0xAA, 0xAA, 0xAA}, 16, 2, COMPRESSION_CCITTFAX4);
    ASSERT_TRUE(f.Ok);
    auto d = Load(std::string("<< /Width 16 /Height 2 /ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
                              "/Columns 16 /BlackIs1 ") +
                      (blackIs1 ? "true" : "false") + " >> >>",
                  f.Raw);
    ASSERT_TRUE(d->ValidImage());
    ASSERT_TRUE(d->Bitmap());
    EXPECT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
    // Drawn at half size first, before any full-size surface exists: each
    // pixel is half covered, in the fill colour of each drawing.
    for (const auto& [fill, want] : {std::pair{MakeColor(255, 0, 0), TRGB{255, 127, 127}},
                                     std::pair{MakeColor(0, 0, 255), TRGB{127, 127, 255}}}) {
      TPage half(8, 1, 0xFFFFFF);
      d->Draw(half.Device, half.Full(), fill);
      for (int x = 0; x < 8; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(half.At(x, 0)[size_t(c)], want[size_t(c)], 1) << x;
    }
    EXPECT_EQ(d->Surface(), nullptr);
    // Full size: the stencil paints the samples that are 0 in PDF terms.
    TPage full(16, 2, 0x00FF00);
    d->Draw(full.Device, full.Full(), MakeColor(255, 0, 0));
    const bool firstPaints = !blackIs1;  // the coded black run is sample 1 with BlackIs1, else 0
    EXPECT_EQ(full.At(0, 0), firstPaints ? (TRGB{255, 0, 0}) : (TRGB{0, 255, 0}));
    EXPECT_EQ(full.At(1, 0), firstPaints ? (TRGB{0, 255, 0}) : (TRGB{255, 0, 0}));
  }

  auto indexed = Load("<< /Width 8 /Height 1 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] >>",
                      Bytes("\x0F"));
  ASSERT_TRUE(indexed->Bitmap());
  EXPECT_EQ(indexed->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
  TPage page(8, 1, 0xFFFFFF);
  indexed->Draw(page.Device, page.Full(), 0);
  EXPECT_EQ(page.At(0, 0), (TRGB{255, 0, 0}));
  EXPECT_EQ(page.At(7, 0), (TRGB{0, 255, 0}));
  TPage small(2, 1, 0xFFFFFF);
  indexed->Draw(small.Device, small.Full(), 0);
  EXPECT_EQ(small.At(0, 0), (TRGB{255, 0, 0}));
  EXPECT_EQ(small.At(1, 0), (TRGB{0, 255, 0}));
}

// Fax rows over the pixel budget go into the reduction as the raster road
// would hold them, also from data that does not fill the image, on our
// decoder's road and libtiff's: a T.6 block ending (EOFB) before /Height, a
// /Height short of the rows coded (T.6 and T.4), a row our decoder decodes
// before it rejects the data (nothing of it stays: the fallback's picture
// alone), and data cut off in the middle. Each pixel is the mean of the
// samples under it (source x in pixel x * out / in, y likewise, halves to
// even), from libtiff's decoding of the data coded, white where no row was
// coded; for the cut data, from the picture of the raster road.
TEST_F(BilevelPicture, FaxRowsFromDataThatDoesNotFillTheImage) {
  constexpr int W = 64, H = 48;
  const size_t rb = (size_t(W) + 7) / 8;
  std::vector<uint8_t> raster(rb * H, 0);
  uint32_t seed = 11;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; x += 1 + int((seed = seed * 1664525u + 1013904223u) >> 29))
      if ((seed >> 20) & 1) raster[size_t(y) * rb + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
  const fax_oracle::TFaxTiff g4 = fax_oracle::EncodeWithLibtiff(raster, W, H, COMPRESSION_CCITTFAX4);
  const fax_oracle::TFaxTiff g3 = fax_oracle::EncodeWithLibtiff(raster, W, H, COMPRESSION_CCITTFAX3);
  ASSERT_TRUE(g4.Ok && g3.Ok);
  ASSERT_EQ(g4.Raster, raster);
  ASSERT_EQ(g3.Raster, raster);
  struct TCase {
    const char* Name;
    std::string Data;
    int K, Height;
    int CodedRows;  // rows of the raster that hold coded samples; the rest are white
  };
  const TCase cases[] = {
      {"EOFB before /Height", g4.Raw, -1, H + 16, H},
      {"/Height short of the rows", g4.Raw, -1, H - 16, H - 16},
      {"T.4 /Height short of the rows", g3.Raw, 0, H - 16, H - 16},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dict = "<< /Width " + std::to_string(W) + " /Height " + std::to_string(c.Height) +
                             " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode" +
                             " /DecodeParms << /K " + std::to_string(c.K) + " /Columns " + std::to_string(W) + " >> >>";
    for (const bool fallback : {false, true}) {
      SCOPED_TRACE(fallback ? "libtiff" : "ours");
      auto d = NewDecoder();
      d->MaxPixels = int64_t(W) * c.Height / 16;
      d->FaxFallbackOnly = fallback;
      d->LoadFromPDFStream(Stream(dict, c.Data));
      ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
      ASSERT_TRUE(d->Bitmap());
      const int ow = d->Bitmap()->Width(), oh = d->Bitmap()->Height();
      ASSERT_LT(ow, W);
      ASSERT_LE(int64_t(ow) * oh, d->MaxPixels);
      for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox) {
          // Sample x counts in pixel x * ow / W, y likewise.
          int n = 0, white = 0;
          for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < W; ++x) {
              if (x * ow / W != ox || y * oh / c.Height != oy) continue;
              ++n;
              const bool black = y < c.CodedRows && (raster[size_t(y) * rb + size_t(x) / 8] >> (7 - x % 8)) & 1;
              white += black ? 0 : 1;
            }
          const int want = int(std::nearbyint(white * 255.0 / n));
          ASSERT_EQ(RGBOf(d->Bitmap()->GetPixel(ox, oy)), (TRGB{want, want, want})) << ox << "," << oy;
        }
    }
  }
  // Byte-aligned T.6 whose first row decodes (black from 2 to 5) and whose
  // second our decoder rejects: the fallback's all-white picture, with
  // nothing of the row handed on before the fault.
  {
    SCOPED_TRACE("aligned T.6 rejected after a row");
    auto d = NewDecoder();
    d->MaxPixels = 8;
    d->LoadFromPDFStream(
        Stream("<< /Width 16 /Height 4 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter "
               "/CCITTFaxDecode /DecodeParms << /K -1 /Columns 16 /EncodedByteAlign true >> >>",
               fax_oracle::BitString("001 0111 011 1 00000 0000001 010 0000")));
    ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
    EXPECT_EQ(d->FailureMessage(), "Fax data our decoder rejects: Unknown extension code in Group 4 data.");
    ASSERT_LT(d->Bitmap()->Width(), 16);
    for (int y = 0; y < d->Bitmap()->Height(); ++y)
      for (int x = 0; x < d->Bitmap()->Width(); ++x)
        EXPECT_EQ(RGBOf(d->Bitmap()->GetPixel(x, y)), (TRGB{255, 255, 255})) << x << "," << y;
  }
  // Data cut off in the middle: what our decoder makes of it (the rows it
  // reached, the rest white) is the picture of the raster road; averaged
  // while decoded it must be the mean of that picture's samples.
  for (const auto& [k, coded] : {std::pair{-1, &g4}, std::pair{0, &g3}}) {
    SCOPED_TRACE(k);
    const std::string cut = coded->Raw.substr(0, coded->Raw.size() / 2);
    const std::string dict =
        "<< /Width 64 /Height 48 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter "
        "/CCITTFaxDecode /DecodeParms << /K " +
        std::to_string(k) + " /Columns 64 >> >>";
    auto whole = NewDecoder();
    whole->LoadFromPDFStream(Stream(dict, cut));
    auto d = NewDecoder();
    d->MaxPixels = int64_t(W) * H / 16;
    d->LoadFromPDFStream(Stream(dict, cut));
    // T.4 rows cut off are rejected by both decoders: the image fails on both roads.
    ASSERT_EQ(d->ValidImage(), whole->ValidImage()) << d->FailureMessage();
    EXPECT_EQ(whole->ValidImage(), k < 0);
    if (!whole->ValidImage()) continue;
    ASSERT_TRUE(whole->Bitmap());
    ASSERT_EQ(whole->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
    const int ow = d->Bitmap()->Width(), oh = d->Bitmap()->Height();
    ASSERT_LT(ow, W);
    for (int oy = 0; oy < oh; ++oy)
      for (int ox = 0; ox < ow; ++ox) {
        int n = 0, white = 0;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            if (x * ow / W == ox && y * oh / H == oy)
              ++n, white += ColorRed(whole->Bitmap()->GetPixel(x, y)) == 255 ? 1 : 0;
        const int want = int(std::nearbyint(white * 255.0 / n));
        ASSERT_EQ(RGBOf(d->Bitmap()->GetPixel(ox, oy)), (TRGB{want, want, want})) << ox << "," << oy;
      }
  }
}

}  // namespace
}  // namespace kfv::image_test
