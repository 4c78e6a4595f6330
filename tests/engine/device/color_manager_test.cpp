/*
 * Checks the simple colour manager's conversions down to packed TColor values: the CMYK polynomial
 * at the pure inks and a mid mix, clamping and rounding of RGB records, and Lab with its clamping
 * and white point. The 0x008000FF case shows the packing: red sits in the lowest byte.
 */
#include "engine/device/color_manager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kfv {
namespace {

TColor RGB(int R, int G, int B) { return MakeColor(uint8_t(R), uint8_t(G), uint8_t(B)); }

TEST(SimpleColorManager, CMYKPolynomial) {
  TPDFSimpleColorManager cm;
  struct Case {
    TPDFCMYKColor in;
    TColor out;
  } cases[] = {
      {{0, 0, 0, 0}, 0xFFFFFF},
      {{1, 0, 0, 0}, RGB(0, 173, 239)},
      {{0, 1, 0, 0}, RGB(236, 0, 140)},
      {{0, 0, 1, 0}, RGB(255, 242, 0)},
      {{0, 0, 0, 1}, RGB(35, 31, 32)},
      {{1, 1, 1, 1}, 0},
      {{0.5, 0.5, 0.5, 0}, RGB(135, 121, 119)},
  };
  // Each case goes from CMYK to an RGB record to a packed colour, so a failure can lie in either
  // step; the message prints the four inks.
  for (auto c : cases) {
    TPDFRGBColor rgb = cm.CMYK2RGB(c.in);
    EXPECT_EQ(cm.RGB2Color(rgb), c.out) << c.in.Cyan << " " << c.in.Magenta << " " << c.in.Yellow << " " << c.in.Black;
  }
}

TEST(SimpleColorManager, RGBClampsTheRecordAndRoundsHalfToEven) {
  TPDFSimpleColorManager cm;
  // Red 1.2 clamps to 1 (0xFF in the low byte) and green -0.1 to 0, both written back into c. Blue
  // 0.5 gives 127.5, which rounds half to even to 128 (0x80).
  TPDFRGBColor c{1.2, -0.1, 0.5};
  EXPECT_EQ(cm.RGB2Color(c), 0x008000FFu);
  EXPECT_EQ(c.Red, 1);
  EXPECT_EQ(c.Green, 0);
  // A NaN channel comes out as 0 rather than spreading into the packed value.
  TPDFRGBColor nan{std::nan(""), 1, 0};
  EXPECT_EQ(cm.RGB2Color(nan), RGB(0, 255, 0));
}

TEST(SimpleColorManager, LabAndWhitePoint) {
  TPDFSimpleColorManager cm;
  struct Case {
    TPDFLabColor in;
    TColor out;
  } cases[] = {
      {{100, 0, 0}, 0xFFFFFF},
      {{50, 0, 0}, 0x777777},
      {{150, 0, 0}, 0xFFFFFF},
      {{0, 0, 0}, 0},
  };
  for (auto c : cases) {
    TPDFLabColor lab = c.in;
    TPDFRGBColor rgb = cm.Lab2RGB(lab);
    EXPECT_EQ(cm.RGB2Color(rgb), c.out) << c.in.L;
  }
  // Lab2XYZ clamps the record it is given: L to 0..100, and a and b to -128..127.
  TPDFLabColor clamp{150, 500, -500};
  cm.Lab2XYZ(clamp);
  EXPECT_EQ(clamp.L, 100);
  EXPECT_EQ(clamp.a, 127);
  EXPECT_EQ(clamp.b, -128);
  EXPECT_TRUE(cm.SetWhitePoint(0.9642, 1, 0.8249));
  EXPECT_EQ(cm.WhitePoint[2], 0.8249);
  // A white point whose Y is not 1 is rejected, and the manager falls back to D65 rather than
  // keeping the previous point.
  EXPECT_FALSE(cm.SetWhitePoint(0.9642, 0.5, 0.8249));
  EXPECT_EQ(cm.WhitePoint[0], 0.9505);
  EXPECT_EQ(cm.WhitePoint[2], 1.089);
}

}  // namespace
}  // namespace kfv
