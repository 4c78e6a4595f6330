/*
 * Converts CMYK and CIE L*a*b* to RGB and RGB to a device colour for the simple manager. Lab goes
 * through XYZ, scaled by WhitePoint after a and b are clamped to LabRange. Both settings persist
 * between calls, so a caller sets them before converting.
 */
#include "engine/device/color_manager.h"

#include <cmath>

#include "engine/platform/round_half_even.h"

namespace kfv {

namespace {

// Clamp with NaN going to the lower end.
double Clamp(double V, double Lo, double Hi) {
  // Negated so that NaN, which fails every comparison, returns Lo: Clamp(NaN, 0, 1) is 0.
  if (!(V >= Lo)) return Lo;
  if (V > Hi) return Hi;
  return V;
}

}  // namespace

// ---------------------------------------------------------------- simple manager

TPDFRGBColor TPDFSimpleColorManager::CMYK2RGB(TPDFCMYKColor& C) {
  return CMYKPolynomial(C.Cyan, C.Magenta, C.Yellow, C.Black);
}

TColor TPDFSimpleColorManager::RGB2Color(TPDFRGBColor& C) {
  C.Red = Clamp(C.Red, 0, 1);
  C.Green = Clamp(C.Green, 0, 1);
  C.Blue = Clamp(C.Blue, 0, 1);
  return MakeColor(UnitToByte(C.Red), UnitToByte(C.Green), UnitToByte(C.Blue));
}

bool TPDFSimpleColorManager::SetWhitePoint(double WX, double WY, double WZ) {
  // WY must be exactly 1 and WX, WZ positive and finite, and NaN fails WX > 0; a rejected point
  // also overwrites an earlier accepted one.
  if (WX > 0 && WY == 1 && WZ > 0 && std::isfinite(WX) && std::isfinite(WZ)) {
    WhitePoint[0] = WX;
    WhitePoint[1] = WY;
    WhitePoint[2] = WZ;
    return true;
  }
  WhitePoint[0] = 0.9505;
  WhitePoint[1] = 1.0;
  WhitePoint[2] = 1.089;
  return false;
}

void TPDFSimpleColorManager::SetLabRange(double aMin, double aMax, double bMin, double bMax) {
  LabRange[0] = aMin;
  LabRange[1] = aMax;
  LabRange[2] = bMin;
  LabRange[3] = bMax;
}

TPDFXYZColor TPDFSimpleColorManager::Lab2XYZ(TPDFLabColor& C) {
  C.L = Clamp(C.L, 0, 100);
  C.a = Clamp(C.a, LabRange[0], LabRange[1]);
  C.b = Clamp(C.b, LabRange[2], LabRange[3]);
  const double fy = (C.L + 16) / 116, fx = fy + C.a / 500, fz = fy - C.b / 200;
  // Below 6/29 a line replaces the cube; it reaches zero at 4/29, which equals fy for L = 0, so L
  // = 0 gives Y = 0.
  auto g = [](double t) { return t >= 6.0 / 29 ? t * t * t : (t - 4.0 / 29) * 108.0 / 841; };
  return {g(fx) * WhitePoint[0], g(fy) * WhitePoint[1], g(fz) * WhitePoint[2]};
}

TPDFRGBColor TPDFSimpleColorManager::XYZ2RGB(TPDFXYZColor& C) {
  auto compand = [](double v) {
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return Clamp(v, 0, 1);
  };
  return {compand(2.0416 * C.X - 0.565 * C.Y - 0.3447 * C.Z), compand(-0.9692 * C.X + 1.876 * C.Y + 0.0416 * C.Z),
          compand(0.0134 * C.X - 0.1184 * C.Y + 1.0152 * C.Z)};
}

TPDFRGBColor TPDFSimpleColorManager::Lab2RGB(TPDFLabColor& C) {
  TPDFXYZColor xyz = Lab2XYZ(C);
  return XYZ2RGB(xyz);
}

}  // namespace kfv
