#include "engine/platform/color_profile.h"

#include <lcms2.h>

#include <array>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace kfv {

namespace {

void QuietLog(cmsContext, cmsUInt32Number, const char*) {}

// Colours a large RGB picture's conversion remembers.
constexpr int kRememberedColorBits = 16;
constexpr int64_t kRememberedColors = int64_t(1) << kRememberedColorBits;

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
  const int w = Bitmap.Width(), h = Bitmap.Height();
  // The transform gives each pixel the same colour wherever it stands and
  // whatever its fourth byte (which it leaves alone), and pictures repeat
  // their colours: scans, drawings and covers hold a few thousand at most.
  // So each colour is converted once and looked up after that, to the same
  // bytes as converting every pixel.
  if (!l.Rgb) {
    // 256 grey levels, all converted at once.
    std::array<uint8_t, 256> levels;
    for (size_t v = 0; v < levels.size(); ++v) levels[v] = uint8_t(v);
    std::array<uint8_t, 256 * 4> table{};
    cmsDoTransform(l.Transform, levels.data(), table.data(), cmsUInt32Number(levels.size()));
    for (int y = 0; y < h; ++y) {
      uint8_t* p = Bitmap.ScanLine(y);
      for (int x = 0; x < w; ++x, p += 4) std::memcpy(p, &table[size_t(p[1]) * 4], 3);
    }
    return true;
  }
  // Small pictures are converted as they are.
  if (int64_t(w) * h < kRememberedColors) {
    for (int y = 0; y < h; ++y) cmsDoTransform(l.Transform, Bitmap.ScanLine(y), Bitmap.ScanLine(y), cmsUInt32Number(w));
    return true;
  }
  // Colours met before, by a hash of their three bytes (a key never has its
  // top byte set, so the empty mark matches none); a row's new colours are
  // converted together, in one call.
  std::vector<uint32_t> keys(kRememberedColors, 0xFFFFFFFFu), values(kRememberedColors);
  std::vector<uint8_t> pending(size_t(w) * 4);
  std::vector<int> missedAt(static_cast<size_t>(w));
  auto keyOf = [](const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16; };
  auto slotOf = [](uint32_t Key) { return size_t((Key * 2654435761u) >> (32 - kRememberedColorBits)); };
  for (int y = 0; y < h; ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    size_t missed = 0;
    for (int x = 0; x < w; ++x) {
      uint8_t* p = row + size_t(x) * 4;
      const uint32_t key = keyOf(p);
      const size_t slot = slotOf(key);
      if (keys[slot] == key) {
        const uint32_t v = values[slot];
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
      } else {
        std::memcpy(&pending[missed * 4], p, 4);
        missedAt[missed++] = x;
      }
    }
    if (missed == 0) continue;
    cmsDoTransform(l.Transform, pending.data(), pending.data(), cmsUInt32Number(missed));
    for (size_t k = 0; k < missed; ++k) {
      uint8_t* p = row + size_t(missedAt[k]) * 4;  // still the colour as it came
      const uint32_t key = keyOf(p);
      const size_t slot = slotOf(key);
      keys[slot] = key;
      values[slot] = keyOf(&pending[k * 4]);
      std::memcpy(p, &pending[k * 4], 3);
    }
  }
  return true;
}

}  // namespace kfv
