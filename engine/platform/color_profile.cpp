#include "engine/platform/color_profile.h"

#include <lcms2.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace kfv {

namespace {

void QuietLog(cmsContext, cmsUInt32Number, const char*) {}

// One profile's transform to sRGB, kept with the context it was made in.
struct TLcms {
  cmsContext Context = nullptr;
  cmsHTRANSFORM Transform = nullptr;  // null: the profile is one we skip
  bool Rgb = false;
  TLcms() = default;
  TLcms(const TLcms&) = delete;
  TLcms& operator=(const TLcms&) = delete;
  ~TLcms() {
    if (Transform) cmsDeleteTransform(Transform);
    if (Context) cmsDeleteContext(Context);
  }
};

std::unique_ptr<TLcms> MakeTransform(std::string_view Profile, bool Gray) {
  auto l = std::make_unique<TLcms>();
  l->Context = cmsCreateContext(nullptr, nullptr);
  if (!l->Context) return l;
  cmsSetLogErrorHandlerTHR(l->Context, QuietLog);
  cmsHPROFILE source = cmsOpenProfileFromMemTHR(l->Context, Profile.data(), cmsUInt32Number(Profile.size()));
  if (!source) return l;
  const cmsColorSpaceSignature space = cmsGetColorSpace(source);
  l->Rgb = space == cmsSigRgbData;
  cmsHPROFILE target = nullptr;
  if (l->Rgb || (Gray && space == cmsSigGrayData)) target = cmsCreate_sRGBProfileTHR(l->Context);
  // Rows of a 24- or 32-bit bitmap are B, G, R, X/A: four bytes a pixel; the
  // fourth byte is left as it is.
  if (target)
    l->Transform = cmsCreateTransformTHR(l->Context, source, l->Rgb ? TYPE_BGRA_8 : TYPE_GRAY_8, target,
                                         TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
  cmsCloseProfile(source);
  if (target) cmsCloseProfile(target);
  return l;
}

// Making a transform costs far more than applying it to a picture (lcms
// builds and optimises its tables), and a file's pictures share a few
// profiles: each thread keeps its last transforms, so none is shared between
// threads. Bounded by count and by the bytes of the profiles kept as keys.
class TTransformCache {
 public:
  const TLcms& Get(std::string_view Profile, bool Gray) {
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
      if (it->Gray == Gray && it->Profile == Profile) {
        FEntries.splice(FEntries.begin(), FEntries, it);
        return *FEntries.front().Lcms;
      }
    }
    std::unique_ptr<TLcms> made = MakeTransform(Profile, Gray);
    if (Profile.size() > kMaxKeyBytes) {
      FUncached = std::move(made);
      return *FUncached;
    }
    FEntries.push_front({std::string(Profile), Gray, std::move(made)});
    FBytes += Profile.size();
    while (FEntries.size() > kMaxEntries || FBytes > kMaxKeyBytes) {
      FBytes -= FEntries.back().Profile.size();
      FEntries.pop_back();
    }
    return *FEntries.front().Lcms;
  }

 private:
  static constexpr size_t kMaxEntries = 16;
  static constexpr size_t kMaxKeyBytes = size_t(2) << 20;
  struct TEntry {
    std::string Profile;
    bool Gray;
    std::unique_ptr<TLcms> Lcms;
  };
  std::list<TEntry> FEntries;
  size_t FBytes = 0;
  std::unique_ptr<TLcms> FUncached;
};

}  // namespace

bool ApplyICCProfile(TBRKBitmap& Bitmap, std::string_view Profile, bool Gray) {
  if (Profile.empty() || Profile.size() > kMaxICCProfileSize || Bitmap.Empty()) return false;
  if (Bitmap.PixelFormat() != TBRKPixelFormat::pf24bit && Bitmap.PixelFormat() != TBRKPixelFormat::pf32bit)
    return false;
  thread_local TTransformCache cache;
  const TLcms& l = cache.Get(Profile, Gray);
  if (!l.Transform) return false;
  const int w = Bitmap.Width();
  std::vector<uint8_t> grey(l.Rgb ? 0 : size_t(w));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    if (l.Rgb) {
      cmsDoTransform(l.Transform, row, row, cmsUInt32Number(w));
    } else {
      for (int x = 0; x < w; ++x) grey[size_t(x)] = row[size_t(x) * 4 + 1];
      cmsDoTransform(l.Transform, grey.data(), row, cmsUInt32Number(w));
    }
  }
  return true;
}

}  // namespace kfv
