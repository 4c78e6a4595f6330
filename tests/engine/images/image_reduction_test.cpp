// Pictures averaged down: every output pixel is the mean of the samples it
// covers, rounded half to even, worked out here by hand.
#include "engine/images/image_reduction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kfv {
namespace {

// One row of grey samples (as blue = green = red) averaged into Out pixels.
std::vector<int> MeansOf(const std::vector<int>& Samples, int Out) {
  const int w = int(Samples.size());
  TPDFImageReducer r(w, 1, Out, 1, false);
  std::vector<uint8_t> row;
  for (int v : Samples) row.insert(row.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 0xFF});
  r.AddRow(row.data());
  const TBRKBitmap b = r.Take();
  std::vector<int> out;
  for (int x = 0; x < Out; ++x) out.push_back(b.ScanLine(0)[4 * x + 1]);
  return out;
}

TEST(ImageReduction, MeansAreRoundedHalfToEvenExactly) {
  // Three samples a pixel: 1/3 -> 0, 2/3 -> 1, 765/3 = 255, 764/3 -> 255, 763/3 -> 254.
  EXPECT_EQ(MeansOf({0, 0, 1, 0, 1, 1, 255, 255, 255, 255, 255, 254, 254, 254, 255}, 5),
            (std::vector<int>{0, 1, 255, 255, 254}));
  // Two samples: a half goes to the even neighbour, 0.5 -> 0, 1.5 -> 2,
  // 254.5 -> 254, 127.5 -> 128.
  EXPECT_EQ(MeansOf({0, 1, 1, 2, 254, 255, 127, 128, 100, 100}, 5), (std::vector<int>{0, 2, 254, 128, 100}));
  // Four samples: 6/4 = 1.5 -> 2, 10/4 = 2.5 -> 2, 3/4 -> 1, 5/4 -> 1.
  EXPECT_EQ(MeansOf({1, 1, 2, 2, 2, 2, 3, 3, 0, 1, 1, 1, 1, 1, 1, 2}, 4), (std::vector<int>{2, 2, 1, 1}));
  // Many samples whose mean is whole stay whole: 70000 of 255, and of 37.
  EXPECT_EQ(MeansOf(std::vector<int>(70000, 255), 1), std::vector<int>{255});
  EXPECT_EQ(MeansOf(std::vector<int>(70000, 37), 1), std::vector<int>{37});
  // 69999 of 255 and one 0: 255 x 69999 / 70000 = 254.996 -> 255; 35001 of 1
  // and 34999 of 0: 0.500014 -> 1; 34999 of 1: 0.49999 -> 0.
  std::vector<int> v(70000, 255);
  v[0] = 0;
  EXPECT_EQ(MeansOf(v, 1), std::vector<int>{255});
  std::vector<int> half(70000, 0);
  for (int i = 0; i < 35001; ++i) half[size_t(i)] = 1;
  EXPECT_EQ(MeansOf(half, 1), std::vector<int>{1});
  half[0] = half[1] = 0;
  EXPECT_EQ(MeansOf(half, 1), std::vector<int>{0});
  // Halves of many samples: 35000 of 1 and 35000 of 0 give 0.5 -> 0; of 3
  // and 4, 3.5 -> 4; of 254 and 255, 254.5 -> 254.
  for (const auto& [lo, want] : {std::pair{0, 0}, std::pair{3, 4}, std::pair{254, 254}}) {
    std::vector<int> two(70000, lo);
    for (int i = 0; i < 35000; ++i) two[size_t(i)] = lo + 1;
    EXPECT_EQ(MeansOf(two, 1), std::vector<int>{want}) << lo;
  }
  // 25 of 49 samples 1: (25 + 24) / 49 is exactly 1, where 49 x (1 / 49)
  // in floating point is just below it.
  std::vector<int> ones(49, 0);
  for (int i = 0; i < 25; ++i) ones[size_t(i)] = 1;
  EXPECT_EQ(MeansOf(ones, 1), std::vector<int>{1});
}

TEST(ImageReduction, ColoursAreWeightedByTheirOpacity) {
  // Two pixels into one: red at alpha 255 and blue at alpha 85 give
  // red 255 x 255 / 340 = 191.25 -> 191, blue 255 x 85 / 340 = 63.75 -> 64,
  // alpha 340 / 2 = 170; a transparent pair has no colour.
  TPDFImageReducer r(4, 1, 2, 1, true);
  const uint8_t row[] = {0, 0, 255, 255, 255, 0, 0, 85, 9, 9, 9, 0, 9, 9, 9, 0};
  r.AddRow(row);
  const TBRKBitmap b = r.Take();
  const uint8_t* p = b.ScanLine(0);
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{64, 0, 191, 170}));
  EXPECT_EQ((std::vector<int>{p[4], p[5], p[6], p[7]}), (std::vector<int>{0, 0, 0, 0}));
  // Halves: red 1 and 0, both opaque, give 0.5 -> 0; alphas 1 and 0 give
  // 0.5 -> 0 (its colour, 9, is that of the one sample with any alpha);
  // alphas 3 and 4 give 3.5 -> 4.
  TPDFImageReducer h(6, 1, 3, 1, true);
  const uint8_t halves[] = {0, 0, 1, 255, 0, 0, 0, 255, 9, 9, 9, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4};
  h.AddRow(halves);
  const TBRKBitmap hb = h.Take();
  const uint8_t* q = hb.ScanLine(0);
  EXPECT_EQ((std::vector<int>{q[2], q[3], q[4], q[7], q[11]}), (std::vector<int>{0, 255, 9, 0, 4}));
}

// A surface with alpha is averaged from its straight colours: premultiplied
// blue 1 at alpha 6 is 255 / 6 = 42.5 -> 42; beside a transparent pixel the
// mean is blue 42 at alpha 3, premultiplied 42 x 3 / 255 = 0.49 -> 0. (Taken
// out of its alpha half up, 43 gave 0.51 -> 1.)
TEST(ImageReduction, SurfaceColoursTakenOutOfTheirAlphaHalfToEven) {
  TBRKBitmap b(2, 1, TBRKPixelFormat::pf32bit);
  b.SetHasAlpha(true);
  const uint8_t px[] = {42, 0, 0, 6, 0, 0, 0, 0};
  std::memcpy(b.ScanLine(0), px, sizeof px);
  const TBRKSurface s = SurfaceFromBitmap(b);
  ASSERT_EQ(s.Kind(), TBRKSurfaceKind::Alpha);
  ASSERT_EQ(s.Row(0)[0], 1) << "42 at alpha 6 premultiplied";
  ASSERT_EQ(s.Row(0)[3], 6);
  const TBRKSurface r = ReduceSurface(s, 1, 1);
  ASSERT_FALSE(r.Empty());
  EXPECT_EQ((std::vector<int>{r.Row(0)[0], r.Row(0)[3]}), (std::vector<int>{0, 3}));
}

// A 1-bit picture and a stencil over 6 samples a pixel: 1 of 6 white is
// 255 / 6 = 42.5 -> 42, 5 of 6 is 212.5 -> 212, 3 of 6 is 127.5 -> 128; the
// stencil's alpha likewise.
TEST(ImageReduction, BilevelMeansHalfToEven) {
  TBRKBitmap b(18, 1, TBRKPixelFormat::pf1bit);
  b.SetPalette({MakeColor(0, 0, 0), MakeColor(255, 255, 255)});
  // 100000 111110 111000
  const uint8_t row[] = {0x83, 0xEE, 0x00};
  std::memcpy(b.ScanLine(0), row, 3);
  const TBRKBitmap p = ReducePicture(b, 3, 1);
  EXPECT_EQ(
      (std::vector<int>{ColorGreen(p.GetPixel(0, 0)), ColorGreen(p.GetPixel(1, 0)), ColorGreen(p.GetPixel(2, 0))}),
      (std::vector<int>{42, 212, 128}));
  const TBRKBitmap st = ReduceStencil(b, 3, 1, MakeColor(255, 0, 0));
  EXPECT_EQ((std::vector<int>{st.ScanLine(0)[3], st.ScanLine(0)[7], st.ScanLine(0)[11]}),
            (std::vector<int>{42, 212, 128}));
}

TEST(ImageReduction, OneBitRowsOfOneValueCountWithoutTheirPadding) {
  // 11 x 4, bit 1 white, averaged to 2 x 2: columns of 6 and 5 samples, two
  // rows each. The padding bits after the eleventh say the opposite of the row.
  TBRKBitmap b(11, 4, TBRKPixelFormat::pf1bit);
  const uint8_t rows[4][2] = {{0xFF, 0xE0}, {0x00, 0x1F}, {0xFC, 0x1F}, {0xFF, 0xE0}};
  for (int y = 0; y < 4; ++y) std::memcpy(b.ScanLine(y), rows[y], 2);
  const TBRKBitmap r = ReducePicture(b, 2, 2);
  auto grey = [&](int X, int Y) { return int(ColorGreen(r.GetPixel(X, Y))); };
  // Top: 6 of 12 and 5 of 10 white; bottom: 12 of 12, then 5 of 10.
  EXPECT_EQ((std::vector<int>{grey(0, 0), grey(1, 0), grey(0, 1), grey(1, 1)}), (std::vector<int>{128, 128, 255, 128}));
}

TEST(ImageReduction, SpansOfEachSide) {
  // Evenly: sample i in pixel i * Out / Source.
  EXPECT_EQ(EvenSpans(10, 4), (TReductionSpans{0, 3, 5, 8, 10}));
  EXPECT_EQ(EvenSpans(7, 7), (TReductionSpans{0, 1, 2, 3, 4, 5, 6, 7}));
  // On the page's grid: ten samples 0.3125 pixels apart from x = 0.43 have
  // their centres at 0.586, 0.898 | 1.211, 1.523, 1.836 | 2.148, 2.461,
  // 2.773 | 3.086, 3.398 (by hand).
  EXPECT_EQ(AlignedSpans(10, 0.43, 0.3125), (TReductionSpans{0, 2, 5, 8, 10}));
  // From x = 0.9 the first centre (1.056) opens the first pixel.
  EXPECT_EQ(AlignedSpans(4, 0.9, 0.5), (TReductionSpans{0, 2, 4}));
  // Their count alone, as a plan asks for it: the same pixels.
  EXPECT_EQ(AlignedSpanCount(10, 0.43, 0.3125), 4);
  EXPECT_EQ(AlignedSpanCount(4, 0.9, 0.5), 2);
  // Steps that are no binary fraction, from phases on and off a pixel, as a
  // glyph's 300 dpi samples land at 72 to 150 dpi.
  for (const int source : {1, 2, 7, 14, 23, 37, 250})
    for (const double step : {0.24, 0.32, 1.0 / 3, 0.5, 0.6667, 0.999})
      for (const double phase : {0.0, 0.1, 0.5, 0.75, 0.999})
        EXPECT_EQ(AlignedSpanCount(source, phase, step), int(AlignedSpans(source, phase, step).size()) - 1)
            << source << " " << step << " " << phase;
}

TEST(ImageReduction, BilevelRowsAsTheyCome) {
  // 16 x 4 into 2 x 2, bits 1 white: rows given one by one, the last one
  // left out (it counts as 0 bits), a row past the end ignored.
  TPDFBilevelReducer r(16, 4, 2, 2, MakeColor(0, 0, 0), MakeColor(255, 255, 255));
  const uint8_t full[2] = {0xFF, 0xFF}, left[2] = {0xFF, 0x00};
  r.AddRow(full);
  r.AddRow(left);
  r.AddRow(left);
  EXPECT_EQ(r.RowsAdded(), 3);
  const TBRKBitmap b = r.Take();
  auto grey = [&](int X, int Y) { return int(ColorGreen(b.GetPixel(X, Y))); };
  // Top: 16 of 16 and 8 of 16 white; bottom: 8 of 16, then 0 of 16.
  EXPECT_EQ((std::vector<int>{grey(0, 0), grey(1, 0), grey(0, 1), grey(1, 1)}), (std::vector<int>{255, 128, 128, 0}));
}

// Counts past what a byte holds and spans past what a table keeps: an output
// pixel of 600 rows, one of 1050 columns, and stencil spans of 20 widths.
TEST(ImageReduction, BilevelLongSpansAndManyRows) {
  {
    // 4 x 600 into 4 x 1, bit 1 white: column 0 always, column 1 every other
    // row, column 2 every third, column 3 never; the padding bits set.
    TPDFBilevelReducer r(4, 600, 4, 1, MakeColor(0, 0, 0), MakeColor(255, 255, 255));
    for (int y = 0; y < 600; ++y) {
      const uint8_t row = uint8_t(0x80 | (y % 2 ? 0 : 0x40) | (y % 3 ? 0 : 0x20) | 0x0F);
      r.AddRow(&row);
    }
    const TBRKBitmap b = r.Take();
    // 600, 300, 200 and 0 of 600: 255, 127.5 -> 128, 85, 0.
    EXPECT_EQ((std::vector<int>{ColorGreen(b.GetPixel(0, 0)), ColorGreen(b.GetPixel(1, 0)),
                                ColorGreen(b.GetPixel(2, 0)), ColorGreen(b.GetPixel(3, 0))}),
              (std::vector<int>{255, 128, 85, 0}));
  }
  {
    // 2100 x 1 into 2 x 1: 525 of 1050 white (127.5 -> 128), then 1047 of
    // 1050 (254.27 -> 254).
    std::vector<uint8_t> row(263, 0);
    for (int x = 0; x < 2100; ++x)
      if (x < 525 || (x >= 1053)) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    TPDFBilevelReducer r(2100, 1, 2, 1, MakeColor(0, 0, 0), MakeColor(255, 255, 255));
    r.AddRow(row.data());
    const TBRKBitmap b = r.Take();
    EXPECT_EQ((std::vector<int>{ColorGreen(b.GetPixel(0, 0)), ColorGreen(b.GetPixel(1, 0))}),
              (std::vector<int>{128, 254}));
  }
  {
    // A stencil row of 210 samples in spans 1, 2, ..., 20 wide, the first
    // sample of each painting: alpha 255 / width, colour everywhere.
    TReductionSpans columns{0};
    for (int w = 1; w <= 20; ++w) columns.push_back(columns.back() + w);
    std::vector<uint8_t> row(27, 0);
    for (size_t o = 0; o + 1 < columns.size(); ++o) row[size_t(columns[o]) / 8] |= uint8_t(0x80 >> (columns[o] % 8));
    TPDFBilevelReducer r(columns, TReductionSpans{0, 1}, MakeColor(10, 20, 30));
    r.AddRow(row.data());
    const TBRKBitmap b = r.Take();
    for (int w = 1; w <= 20; ++w) {
      const uint8_t* p = b.ScanLine(0) + 4 * (w - 1);
      // 255 / w rounded half to even, by hand: 127.5 -> 128, 63.75 -> 64, 42.5 -> 42 ...
      const int q = 255 / w, rem = 255 % w;
      const int alpha = q + (2 * rem > w || (2 * rem == w && q % 2) ? 1 : 0);
      EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{30, 20, 10, alpha})) << "width " << w;
    }
  }
}

}  // namespace
}  // namespace kfv
