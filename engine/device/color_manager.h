// Colour records and the colour manager: CMYK and CIE L*a*b* to RGB, RGB to
// device colours.
#pragma once

#include <vector>

#include "engine/platform/bitmap.h"

namespace kfv {

// Colour records: doubles, RGB, CMYK and tints from 0 to 1.
struct TPDFRGBColor {
  double Red = 0, Green = 0, Blue = 0;
};
struct TPDFCMYKColor {
  double Cyan = 0, Magenta = 0, Yellow = 0, Black = 0;
};
struct TPDFLabColor {
  double L = 0, a = 0, b = 0;  // L from 0 to 100
};
struct TPDFXYZColor {
  double X = 0, Y = 0, Z = 0;
};
using TPDFDeviceNColor = std::vector<double>;

// The simple manager's CMYK to RGB polynomial, unclamped; inline so that a
// picture's rows convert without a call per colour, to the same values.
inline TPDFRGBColor CMYKPolynomial(double c, double m, double y, double k) {
  // Terms: 1, c, m, y, k, cm, cy, ck, my, mk, yk, cmy, cmk, cyk, myk, cmyk.
  const double t[16] = {1,     c,     m,     y,         k,         c * m,     c * y,     c * k,
                        m * y, m * k, y * k, c * m * y, c * m * k, c * y * k, m * y * k, c * m * y * k};
  static constexpr double kR[16] = {1,      -1,     -0.0745, 0,      -0.8627, 0.2549, 0,      0.8627,
                                    0.0039, 0.0784, -0.0275, 0.0275, -0.2588, 0.0275, 0.0157, -0.0471};
  static constexpr double kG[16] = {1,      -0.3216, -1,     -0.051,  -0.8784, 0.5138, 0.0236,  0.2588,
                                    0.1608, 0.8784,  0.0314, -0.1137, -0.451,  0.0117, -0.1412, 0.0784};
  static constexpr double kB[16] = {1,     -0.0627, -0.451, -1,      -0.8745, 0.0862,  0.5176,  0.0784,
                                    0.451, 0.3255,  0.8745, -0.3176, -0.0941, -0.5333, -0.3255, 0.3255};
  TPDFRGBColor rgb;
  for (int i = 0; i < 16; ++i) {
    rgb.Red += kR[i] * t[i];
    rgb.Green += kG[i] * t[i];
    rgb.Blue += kB[i] * t[i];
  }
  return rgb;
}

// Each operation may clamp its argument in place.
class TPDFColorManager {
 public:
  virtual ~TPDFColorManager() = default;
  virtual TPDFRGBColor CMYK2RGB(TPDFCMYKColor& C) = 0;
  virtual TColor RGB2Color(TPDFRGBColor& C) = 0;
  virtual TPDFRGBColor Lab2RGB(TPDFLabColor& C) = 0;
};

class TPDFSimpleColorManager : public TPDFColorManager {
 public:
  TPDFSimpleColorManager() = default;

  // Polynomial in c, m, y, k; the result is not clamped. Final: picture
  // conversion calls the polynomial itself for this manager.
  TPDFRGBColor CMYK2RGB(TPDFCMYKColor& C) final;
  // Clamps the record to [0, 1] (NaN reads 0), then 0x00BBGGRR.
  TColor RGB2Color(TPDFRGBColor& C) override;
  TPDFRGBColor Lab2RGB(TPDFLabColor& C) override;

  // Accepts a point with WX > 0, WY = 1, WZ > 0; otherwise D65 is restored
  // and the result is false.
  bool SetWhitePoint(double WX, double WY, double WZ);
  void SetLabRange(double aMin, double aMax, double bMin, double bMax);
  // Clamps L to [0, 100] and a, b to the Lab range in place.
  TPDFXYZColor Lab2XYZ(TPDFLabColor& C);
  TPDFRGBColor XYZ2RGB(TPDFXYZColor& C);

  double WhitePoint[3] = {0.9505, 1.0, 1.089};
  double LabRange[4] = {-128, 127, -128, 127};
  bool FixedGamma = true;
};

}  // namespace kfv
