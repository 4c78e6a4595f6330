// Device colours of mixed inks, chromatic Lab colours and tint spaces with
// ICCBased alternates, against values computed outside the engine from the
// colour formulas (data/make_color_values.py).
#include <gtest/gtest.h>

#include <string>

#include "engine/device/color_manager.h"
#include "engine/device/color_spaces.h"
#include "tests/engine/device/object_table_fixture.h"

namespace kfv {
namespace {

TColor RGB(int R, int G, int B) { return MakeColor(uint8_t(R), uint8_t(G), uint8_t(B)); }

TEST(ColorValues, MixedInksWhereEveryCoefficientMatters) {
  // Moving any one of the 48 coefficients by 0.005 either way changes a byte
  // of at least two of these samples.
  struct Case {
    TPDFCMYKColor In;
    TColor Out;
  } Cases[] = {
      {{0.3, 0.6, 0.2, 0.1}, RGB(164, 93, 139)}, {{0.7, 0.1, 0.5, 0.2}, RGB(65, 146, 128)},
      {{0.1, 0.2, 0.9, 0.4}, RGB(147, 125, 21)}, {{0.5, 0.5, 0.5, 0.5}, RGB(76, 66, 64)},
      {{0.8, 0.9, 0.8, 1.0}, RGB(7, 2, 1)},      {{0.8, 0.9, 1.0, 0.9}, RGB(15, 8, 5)},
  };
  TPDFSimpleColorManager CM;
  for (const Case &c : Cases) {
    TPDFCMYKColor In = c.In;
    TPDFRGBColor Rgb = CM.CMYK2RGB(In);
    EXPECT_EQ(CM.RGB2Color(Rgb), c.Out) << In.Cyan << " " << In.Magenta << " " << In.Yellow << " " << In.Black;
  }
}

TEST(ColorValues, ChromaticLabWithTheManagersDefaults) {
  // D65 and a, b within -128..127; (5, 30, 0) takes the linear branch below
  // 6/29, and (60, 200, -300) is clamped to (60, 127, -128).
  struct Case {
    TPDFLabColor In;
    TColor Out;
  } Cases[] = {
      {{50, 40, -30}, RGB(146, 93, 168)},   {{70, -60, 45}, RGB(119, 196, 92)}, {{30, 20, 60}, RGB(100, 56, 0)},
      {{85, -10, -35}, RGB(168, 221, 255)}, {{5, 30, 0}, RGB(41, 0, 17)},       {{60, 200, -300}, RGB(185, 0, 255)},
  };
  TPDFSimpleColorManager CM;
  for (const Case &c : Cases) {
    TPDFLabColor In = c.In;
    TPDFRGBColor Rgb = CM.Lab2RGB(In);
    EXPECT_EQ(CM.RGB2Color(Rgb), c.Out) << c.In.L << " " << c.In.a << " " << c.In.b;
  }
}

class TintValues : public ObjectTableFixture {
 protected:
  TPDFArray *Array(const std::string &Text) { return PDFCast<TPDFArray>(Parse(Text)); }
  TColor Separation(const std::string &Text, double Tint) {
    TPDFSeparationColorSpace Sep(&CM);
    Sep.FOnFindObject = Find();
    Sep.LoadFromArray(Array(Text), "CS0");
    Sep.GetColor(Tint, false);
    LastCMYK = Sep.FCMYKColor;
    return Sep.FResultColor;
  }
  TColor DeviceN(const std::string &Text, const TPDFDeviceNColor &Tints) {
    TPDFDeviceNColorSpace Space(&CM);
    Space.FOnFindObject = Find();
    Space.LoadFromArray(Array(Text), "CS0");
    Space.GetColor(Tints, false);
    return Space.FResultColor;
  }
  TPDFSimpleColorManager CM;
  TPDFCMYKColor LastCMYK;
};

TEST_F(TintValues, ChromaticLabInASpaceWithItsWhitePointAndRange) {
  // D50 and /Range [-50 50 -60 60]: (70, -60, 45) is clamped to a = -50.
  const std::string Lab = "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-50 50 -60 60] >>]";
  TPDFLabColorSpace Space;
  Space.LoadFromArray(Array(Lab));
  struct Case {
    TPDFLabColor In;
    TColor Out;
  } Cases[] = {
      {{50, 40, -30}, RGB(155, 90, 147)},
      {{70, -60, 45}, RGB(137, 191, 75)},
      {{40, 10, 80}, RGB(119, 86, 0)},
  };
  for (const Case &c : Cases) {
    TPDFLabColor In = c.In;
    EXPECT_EQ(Space.GetColor(In, CM), c.Out) << c.In.L << " " << c.In.a << " " << c.In.b;
  }
  // The same through a Separation space whose alternate is that Lab space.
  EXPECT_EQ(
      Separation("[/Separation /Spot " + Lab + " << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [50 40 -30] >>]", 1),
      RGB(155, 90, 147));
}

TEST_F(TintValues, ICCBasedAlternates) {
  DefineStream(5, "<< /N 1 >>", "");
  DefineStream(6, "<< /N 4 /Alternate /DeviceCMYK >>", "");
  DefineStream(7, "<< /N 4 >>", "");
  const std::string Gray = " << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>]";
  const std::string Rgb = " << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] >>]";
  const std::string Cmyk = " << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.2 0.7 0.1 0.3] >>]";
  // /N 1 stands for DeviceGray: one output is grey, three are black.
  EXPECT_EQ(Separation("[/Separation /Spot [/ICCBased 5 0 R]" + Gray, 0.25), RGB(64, 64, 64));
  EXPECT_EQ(Separation("[/Separation /Spot [/ICCBased 5 0 R]" + Rgb, 1), 0u);
  // A CMYK alternate, named or by /N 4: four outputs through the polynomial.
  EXPECT_EQ(Separation("[/Separation /Spot [/ICCBased 6 0 R]" + Cmyk, 1), RGB(148, 58, 114));
  EXPECT_DOUBLE_EQ(LastCMYK.Magenta, 0.7);
  EXPECT_EQ(Separation("[/Separation /Spot [/ICCBased 7 0 R]" + Cmyk, 1), RGB(148, 58, 114));
  EXPECT_EQ(Separation("[/Separation /Spot [/ICCBased 6 0 R]" + Gray, 1), 0u);
  EXPECT_EQ(DeviceN("[/DeviceN [/A] [/ICCBased 6 0 R]" + Cmyk, {1}), RGB(148, 58, 114));
}

TEST_F(TintValues, WrongInputCountIsBlackThoughTheTransformWouldPaint) {
  // A transform that gives mid grey for any input: with one colorant it paints.
  const std::string Grey = " /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] >>]";
  EXPECT_EQ(DeviceN("[/DeviceN [/A]" + Grey, {0.3}), RGB(128, 128, 128));
  EXPECT_EQ(DeviceN("[/DeviceN [/A /B]" + Grey, {0.3, 0.7}), 0u);
  EXPECT_EQ(DeviceN("[/DeviceN [/A]" + Grey, {}), 0u);
  // A two-input transform under one Separation tint.
  DefineStream(8, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", "{ add 2 div 0.5 add }");
  EXPECT_EQ(DeviceN("[/DeviceN [/A /B] /DeviceGray 8 0 R]", {0.2, 0.4}), RGB(204, 204, 204));
  EXPECT_EQ(Separation("[/Separation /Spot /DeviceGray 8 0 R]", 0.5), 0u);
}

}  // namespace
}  // namespace kfv
