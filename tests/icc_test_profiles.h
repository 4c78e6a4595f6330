// ICC profiles made at test time by Little CMS, with an effect a test can see.
#pragma once

#include <lcms2.h>

#include <string>

namespace kfv::icc_test {

// The profile's bytes; the handle is closed. Little CMS stamps the header's
// creation time (ICC.1 7.2.1, bytes 24..35) from the clock, so the same
// profile saved a second later would differ: a fixed date is written there
// instead, and every call gives the same bytes.
inline std::string SaveProfile(cmsHPROFILE P) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(P, nullptr, &size);
  std::string out(size, '\0');
  cmsSaveProfileToMem(P, out.data(), &size);
  cmsCloseProfile(P);
  // 2000-01-01 00:00:00, six big-endian 16-bit numbers.
  static const unsigned char kDate[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  if (out.size() >= 36) out.replace(24, 12, reinterpret_cast<const char*>(kDate), 12);
  return out;
}

// An RGB profile with a 2.2 curve whose red and blue primaries trade places:
// a picture's red becomes sRGB's blue and its blue sRGB's red.
inline std::string SwappedProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsCIExyYTRIPLE prim = {{0.15, 0.06, 1.0}, {0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}};
  cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {g, g, g};
  std::string s = SaveProfile(cmsCreateRGBProfile(&white, &prim, curves));
  cmsFreeToneCurve(g);
  return s;
}

// A grey profile with a linear curve: a mid grey is brightened on its way to
// sRGB (linear 0.25 is about 137).
inline std::string LinearGreyProfile() {
  cmsToneCurve* g = cmsBuildGamma(nullptr, 1.0);
  std::string s = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), g));
  cmsFreeToneCurve(g);
  return s;
}

}  // namespace kfv::icc_test
