#include "engine/platform/color_profile.h"

#include <lcms2.h>

#include <vector>

namespace kfv {

namespace {

void QuietLog(cmsContext, cmsUInt32Number, const char*) {}

struct TLcms {
  cmsContext Context = nullptr;
  cmsHPROFILE Source = nullptr, Target = nullptr;
  cmsHTRANSFORM Transform = nullptr;
  ~TLcms() {
    if (Transform) cmsDeleteTransform(Transform);
    if (Source) cmsCloseProfile(Source);
    if (Target) cmsCloseProfile(Target);
    if (Context) cmsDeleteContext(Context);
  }
};

}  // namespace

bool ApplyICCProfile(TBRKBitmap& Bitmap, std::string_view Profile, bool Gray) {
  if (Profile.empty() || Profile.size() > kMaxICCProfileSize || Bitmap.Empty()) return false;
  if (Bitmap.PixelFormat() != TBRKPixelFormat::pf24bit && Bitmap.PixelFormat() != TBRKPixelFormat::pf32bit)
    return false;
  TLcms l;
  l.Context = cmsCreateContext(nullptr, nullptr);
  if (!l.Context) return false;
  cmsSetLogErrorHandlerTHR(l.Context, QuietLog);
  l.Source = cmsOpenProfileFromMemTHR(l.Context, Profile.data(), cmsUInt32Number(Profile.size()));
  if (!l.Source) return false;
  const cmsColorSpaceSignature space = cmsGetColorSpace(l.Source);
  const bool rgb = space == cmsSigRgbData;
  if (!rgb && !(Gray && space == cmsSigGrayData)) return false;
  l.Target = cmsCreate_sRGBProfileTHR(l.Context);
  if (!l.Target) return false;
  // Rows of a 24- or 32-bit bitmap are B, G, R, X/A: four bytes a pixel.
  l.Transform = cmsCreateTransformTHR(l.Context, l.Source, rgb ? TYPE_BGRA_8 : TYPE_GRAY_8, l.Target, TYPE_BGRA_8,
                                      INTENT_PERCEPTUAL, 0);  // the fourth byte is left as it is
  if (!l.Transform) return false;
  const int w = Bitmap.Width();
  std::vector<uint8_t> grey(Gray ? size_t(w) : 0);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    if (rgb) {
      cmsDoTransform(l.Transform, row, row, cmsUInt32Number(w));
    } else {
      for (int x = 0; x < w; ++x) grey[size_t(x)] = row[size_t(x) * 4 + 1];
      cmsDoTransform(l.Transform, grey.data(), row, cmsUInt32Number(w));
    }
  }
  return true;
}

}  // namespace kfv
