/*
 * Exercises the Lab, Separation and DeviceN colour spaces and the colour-space cache, loading each
 * from a parsed array while the fixture's object table resolves references. A Lab space reads
 * /WhitePoint and /Range and pushes them into the shared colour manager when it converts a colour.
 * Tint spaces run their tint transform, convert the outputs through the alternate space and write
 * FResultColor. The cases cover every kind of alternate, missing or mismatched transforms, clamped
 * tints and the cache's keying by array.
 */
#include "engine/device/color_spaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/core/pdf_structure.h"
#include "tests/engine/device/object_table_fixture.h"

namespace kfv {
namespace {

TColor RGB(int R, int G, int B) { return MakeColor(uint8_t(R), uint8_t(G), uint8_t(B)); }

// Adds an array parser and one colour manager shared by every space a test builds, so the state a
// space leaves in the manager can be checked.
class ObjectFixture : public ObjectTableFixture {
 protected:
  TPDFArray* Array(const std::string& Text) { return PDFCast<TPDFArray>(Parse(Text)); }
  TPDFSimpleColorManager CM;
};

using LabSpace = ObjectFixture;

TEST_F(LabSpace, RangeDefaultsAndManagerState) {
  TPDFLabColorSpace lab;
  lab.FOnFindObject = Find();
  Define(5, "<< /WhitePoint [0.9642 1 0.8249] >>");
  // 5 0 R resolves through Find to the dictionary defined just above; it has no /Range, so the a
  // and b range defaults to -100..100.
  lab.LoadFromArray(Array("[/Lab 5 0 R]"));
  EXPECT_EQ(lab.FWhitePoint[0], 0.9642);
  EXPECT_EQ(lab.FLabRange[0], -100);
  EXPECT_EQ(lab.FLabRange[3], 100);
  TPDFLabColor c{50, 300, 0};
  lab.GetColor(c, CM);
  EXPECT_EQ(c.a, 300);             // the caller's record is left alone
  EXPECT_EQ(CM.LabRange[1], 100);  // and the space's range stays in the manager
  EXPECT_EQ(CM.WhitePoint[0], 0.9642);
  // ScaleA maps a sample of 0..max onto the a range, so 255 of 255 is the top, 100; ScaleB maps 0
  // to the bottom, -100.
  EXPECT_DOUBLE_EQ(lab.ScaleA(255, 255), 100);
  EXPECT_DOUBLE_EQ(lab.ScaleB(0, 255), -100);

  TPDFLabColorSpace ranged;
  ranged.LoadFromArray(Array("[/Lab << /WhitePoint [1 1] /Range [-50 50 -20 20] >>]"));
  EXPECT_EQ(ranged.FWhitePoint[0], 0);  // not three numbers: never read
  EXPECT_EQ(ranged.FLabRange[2], -20);
  TPDFLabColor white{100, 0, 0};
  // The white point left at zero reaches the manager, which rejects it because Y is not 1 and uses
  // D65; L 100 is still white.
  EXPECT_EQ(ranged.GetColor(white, CM), 0xFFFFFFu);  // white point rejected: D65
  EXPECT_EQ(CM.WhitePoint[0], 0.9505);
}

using TintSpaces = ObjectFixture;

// The expected colour follows from the alternate and the transform's output count. Three outputs
// into DeviceGray give black, and so do an undefined 9 0 R and an Indexed alternate. DeviceRGB
// with C1 [1 0 0.5] packs as 0x8000FF.
TEST_F(TintSpaces, SeparationByOutputsAndAlternate) {
  struct Case {
    const char* array;
    double tint;
    TColor out;
  } cases[] = {
      {"[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]", 0.5, 0x808080},
      {"[/Separation /Spot /CalGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]", 1, 0xFFFFFF},
      {"[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>]", 1, 0},
      {"[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0.5] /N 1 >>]", 1,
       0x8000FF},
      {"[/Separation /Spot [/ICCBased 7 0 R] << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 1 0] >>]", 1,
       0x00FF00},
      {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] >>]", 1,
       RGB(0, 173, 239)},
      {"[/Separation /Spot [/Lab << /WhitePoint [0.9505 1 1.089] >>] << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 "
       "[100 0 0] >>]",
       0.5, 0x777777},
      {"[/Separation /Spot /DeviceCMYK 9 0 R]", 1, 0},  // tint transform missing
      {"[/Separation /Spot /Indexed << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>]", 1, 0},
  };
  // With /N 3 the ICCBased alternate takes three outputs as RGB, so C1 [0 1 0] gives pure green.
  DefineStream(7, "<< /N 3 >>", "");
  for (const auto& c : cases) {
    TPDFSeparationColorSpace sep(&CM);
    sep.FOnFindObject = Find();
    sep.LoadFromArray(Array(c.array), "CS0");
    EXPECT_EQ(sep.FResName, "CS0");
    // A sentinel value, so every case must write FResultColor itself rather than leave a stale
    // result behind.
    sep.FResultColor = 0x123456;
    sep.GetColor(c.tint, false);
    EXPECT_EQ(sep.FResultColor, c.out) << c.array;
  }
  TPDFSeparationColorSpace cmyk(&CM);
  cmyk.LoadFromArray(
      Array("[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.2 0.4 0.6 0.8] >>]"),
      "");
  cmyk.GetColor(0.5, true);
  // Tint 0.5 on the linear transform halves C1's Black of 0.8 to 0.4.
  EXPECT_DOUBLE_EQ(cmyk.FCMYKColor.Black, 0.4);
}

TEST_F(TintSpaces, DeviceNCountsInputsAndCalculatorTransforms) {
  const std::string program = "{ 4 copy pop pop pop 4 1 roll pop pop pop }";  // keeps the first tint
  DefineStream(3, "<< /FunctionType 4 /Domain [0 1 0 1 0 1 0 1] /Range [0 1] >>", program);
  TPDFDeviceNColorSpace dn(&CM);
  dn.FOnFindObject = Find();
  dn.LoadFromArray(Array("[/DeviceN [/C /M /Y /Spot] /DeviceGray 3 0 R]"), "");
  EXPECT_EQ(dn.FComponentCount, 4);
  // The first tint, 0.25, gives a grey of 63.75, which rounds to 64 (0x40) in each channel.
  dn.GetColor({0.25, 0.5, 0.75, 1}, false);
  EXPECT_EQ(dn.FResultColor, 0x404040u);
  dn.FResultColor = 0x999999;
  // The result is replaced by black, not left at its earlier value.
  dn.GetColor({0.25, 0.5, 0.75}, false);  // 3 tints for 4 inputs
  EXPECT_EQ(dn.FResultColor, 0u);
}

// Tints outside 0..1 are clamped before the tint transform runs (ISO
// 32000-1 8.6.3): 7 is the full tint (0, 0.4, 0), not an exponential run
// far past it whose channels all clamp to black; -3 is no ink (white).
TEST_F(TintSpaces, TintsOutsideTheirRangeAreClamped) {
  TPDFSeparationColorSpace sep(&CM);
  sep.FOnFindObject = Find();
  sep.LoadFromArray(
      Array("[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.4 0] /N 1 >>]"), "");
  sep.GetColor(7, false);
  EXPECT_EQ(sep.FResultColor, RGB(0, 102, 0));
  sep.GetColor(-3, false);
  EXPECT_EQ(sep.FResultColor, RGB(255, 255, 255));
  TPDFDeviceNColorSpace dn(&CM);
  dn.FOnFindObject = Find();
  // The domain -9..9 would accept 5 and -5, yet the tints are clamped to 0..1 first, so the
  // program sees 1 and 0.
  DefineStream(4, "<< /FunctionType 4 /Domain [-9 9 -9 9] /Range [-9 9] >>", "{ add 2 div }");
  dn.LoadFromArray(Array("[/DeviceN [/A /B] /DeviceGray 4 0 R]"), "");
  dn.GetColor({5, -5}, false);  // (1 + 0) / 2
  // A result of 0.5 times 255 is 127.5, which rounds to 128.
  EXPECT_EQ(dn.FResultColor, RGB(128, 128, 128));
}

// Spaces are looked up by their array, so two arrays under one resource name get two spaces, and
// the same array under another name gets the first one back.
TEST_F(TintSpaces, CacheKeysByTheArrayNotTheName) {
  TPDFColorSpaceCache cache(&CM);
  TPDFArray* a = Array("[/Separation /A /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>]");
  TPDFArray* b = Array("[/Separation /B /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] >>]");
  auto* sa = cache.Separation(a, "CS0", Find());
  auto* sb = cache.Separation(b, "CS0", Find());
  EXPECT_NE(sa, sb);
  EXPECT_EQ(cache.Separation(a, "CS9", Find()), sa);
  // Tint 1 through a's transform (C1 [1]) is white and through b's (C1 [0]) is black, showing that
  // each entry kept its own transform.
  sa->GetColor(1, false);
  sb->GetColor(1, false);
  EXPECT_EQ(sa->FResultColor, 0xFFFFFFu);
  EXPECT_EQ(sb->FResultColor, 0u);
}

}  // namespace
}  // namespace kfv
