#include "engine/platform/color_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/icc_test_profiles.h"

namespace kfv {
namespace {

using icc_test::SaveProfile;
using icc_test::SwappedProfile;

TBRKBitmap Colors() {
  TBRKBitmap b(3, 1, TBRKPixelFormat::pf24bit);
  b.SetPixel(0, 0, MakeColor(255, 0, 0));
  b.SetPixel(1, 0, MakeColor(0, 0, 255));
  b.SetPixel(2, 0, MakeColor(128, 128, 128));
  return b;
}

TEST(ColorProfile, RGBProfilesApplyOthersAreSkipped) {
  // sRGB to sRGB leaves the pixels as they are (within rounding).
  TBRKBitmap b = Colors();
  ASSERT_TRUE(ApplyICCProfile(b, SaveProfile(cmsCreate_sRGBProfile())));
  for (int x = 0; x < 3; ++x) {
    const TColor want = Colors().GetPixel(x, 0), got = b.GetPixel(x, 0);
    EXPECT_NEAR(ColorRed(got), ColorRed(want), 1);
    EXPECT_NEAR(ColorGreen(got), ColorGreen(want), 1);
    EXPECT_NEAR(ColorBlue(got), ColorBlue(want), 1);
  }

  // Swapped primaries: the picture's red is sRGB's blue and its blue sRGB's red.
  b = Colors();
  ASSERT_TRUE(ApplyICCProfile(b, SwappedProfile()));
  EXPECT_GT(ColorBlue(b.GetPixel(0, 0)), 200);
  EXPECT_LT(ColorRed(b.GetPixel(0, 0)), 60);
  EXPECT_GT(ColorRed(b.GetPixel(1, 0)), 200);
  EXPECT_LT(ColorBlue(b.GetPixel(1, 0)), 60);

  // A grey or Lab profile on an RGB picture, or garbage: skipped, pixels unchanged.
  const std::string grey = icc_test::LinearGreyProfile();
  for (const std::string& p :
       {grey, SaveProfile(cmsCreateLab4Profile(nullptr)), std::string(300, 'x'), std::string()}) {
    b = Colors();
    EXPECT_FALSE(ApplyICCProfile(b, p));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.GetPixel(x, 0), Colors().GetPixel(x, 0));
  }
}

TEST(ColorProfile, GreyProfileOnGreyPictureAndAlphaKept) {
  // A grey profile with gamma 1 brightens a mid grey on its way to sRGB.
  const std::string grey = icc_test::LinearGreyProfile();
  TBRKBitmap b(2, 1, TBRKPixelFormat::pf32bit);
  b.SetHasAlpha(true);
  for (int x = 0; x < 2; ++x) {
    uint8_t* p = b.ScanLine(0) + 4 * x;
    p[0] = p[1] = p[2] = 64;
    p[3] = uint8_t(100 + x);
  }
  ASSERT_TRUE(ApplyICCProfile(b, grey, true));
  const uint8_t* p = b.ScanLine(0);
  EXPECT_GT(p[1], 120);  // linear 0.25 is about 137 in sRGB
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[2], p[1]);
  EXPECT_EQ(p[3], 100);
  EXPECT_EQ(p[7], 101);
}

// A large picture's colours are each converted once and then looked up:
// every pixel must still get the colour Little CMS gives it alone, wherever
// it stands and whatever was converted before it, with its fourth byte kept;
// a grey picture likewise at every level.
TEST(ColorProfile, LargePicturesGiveEveryPixelItsOwnConversion) {
  constexpr int W = 300, H = 240;  // 72000 pixels
  const std::string swapped = SwappedProfile();
  TBRKBitmap b(W, H, TBRKPixelFormat::pf32bit);
  b.SetHasAlpha(true);
  const uint8_t few[4][3] = {{0, 0, 255}, {10, 200, 30}, {128, 128, 128}, {255, 255, 255}};
  uint32_t seed = 12345;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = b.ScanLine(y) + 4 * x;
      if ((x + y) % 3 == 0) {
        std::memcpy(p, few[(x / 3 + y) % 4], 3);
      } else {
        seed = seed * 1664525u + 1013904223u;  // many colours met once, more than are remembered
        p[0] = uint8_t(seed >> 24), p[1] = uint8_t(seed >> 16), p[2] = uint8_t(seed >> 8);
      }
      p[3] = uint8_t(x * 7 + y);
    }
  const TBRKBitmap before = b;
  ASSERT_TRUE(ApplyICCProfile(b, swapped));

  cmsHPROFILE in = cmsOpenProfileFromMem(swapped.data(), cmsUInt32Number(swapped.size()));
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  cmsHTRANSFORM one = cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(one, nullptr);
  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t want[4];
      std::memcpy(want, before.ScanLine(y) + 4 * x, 4);
      cmsDoTransform(one, want, want, 1);
      if (std::memcmp(want, b.ScanLine(y) + 4 * x, 4) != 0) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(b.ScanLine(H - 1)[4 * (W - 1) + 3], uint8_t((W - 1) * 7 + H - 1));
  cmsDeleteTransform(one);
  cmsCloseProfile(in);
  cmsCloseProfile(out);

  const std::string grey = icc_test::LinearGreyProfile();
  TBRKBitmap g(256, 1, TBRKPixelFormat::pf32bit);
  for (int v = 0; v < 256; ++v) {
    uint8_t* p = g.ScanLine(0) + 4 * v;
    p[0] = p[2] = uint8_t(255 - v), p[1] = uint8_t(v), p[3] = uint8_t(v / 2);
  }
  ASSERT_TRUE(ApplyICCProfile(g, grey, true));
  in = cmsOpenProfileFromMem(grey.data(), cmsUInt32Number(grey.size()));
  out = cmsCreate_sRGBProfile();
  one = cmsCreateTransform(in, TYPE_GRAY_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(one, nullptr);
  for (int v = 0; v < 256; ++v) {
    const uint8_t level = uint8_t(v);
    uint8_t want[4] = {0, 0, 0, 0};
    cmsDoTransform(one, &level, want, 1);
    const uint8_t* p = g.ScanLine(0) + 4 * v;
    EXPECT_EQ(std::memcmp(p, want, 3), 0) << v;
    EXPECT_EQ(p[3], uint8_t(v / 2)) << v;
  }
  cmsDeleteTransform(one);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
}

// Transforms are kept per profile and per thread: profiles taken in turn
// (and again, from what is kept) each give their own colours; a grey profile
// kept for a grey picture still does not apply to an RGB one; another thread
// gets the same colours.
TEST(ColorProfile, KeptTransformsAnswerTheirOwnProfile) {
  const std::string srgb = SaveProfile(cmsCreate_sRGBProfile()), swapped = SwappedProfile();
  const std::string grey = icc_test::LinearGreyProfile();
  auto redOf = [](const std::string& profile) {
    TBRKBitmap b = Colors();
    EXPECT_TRUE(ApplyICCProfile(b, profile));
    return b.GetPixel(0, 0);
  };
  for (int round = 0; round < 3; ++round) {
    EXPECT_GT(ColorRed(redOf(srgb)), 250);
    EXPECT_GT(ColorBlue(redOf(swapped)), 200);
    TBRKBitmap g(1, 1, TBRKPixelFormat::pf24bit);
    g.SetPixel(0, 0, MakeColor(64, 64, 64));
    EXPECT_TRUE(ApplyICCProfile(g, grey, true));
    TBRKBitmap c = Colors();
    EXPECT_FALSE(ApplyICCProfile(c, grey));
    EXPECT_EQ(c.GetPixel(0, 0), Colors().GetPixel(0, 0));
  }
  TColor other = 0;
  std::thread([&] { other = redOf(swapped); }).join();
  EXPECT_EQ(other, redOf(swapped));
}

}  // namespace
}  // namespace kfv
