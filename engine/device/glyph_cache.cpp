#include "engine/device/glyph_cache.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace kfv {

namespace {

// Matrix entries are kept to this many steps per glyph unit: with 1000 units
// to the em, 1/64 of a pixel per em.
constexpr double kMatrixSteps = 64000.0;
// Beyond this a glyph is not looked at as a mask at all (pixels per em).
constexpr double kMaxEmPixels = 4.0 * TPDFGlyphCache::kMaxGlyphPixels;
// Glyph origins beyond this many pixels times the steps go as paths.
constexpr double kMaxOrigin = 1.0e6 * TPDFGlyphCache::kSubpixelSteps;
// What an entry costs beside its mask and its name (held twice): list and
// index nodes, the key.
constexpr size_t kEntryOverhead = 128;

// Takes down a glyph's outline as device path segments. Anything but a plain
// path (painting, pictures, a segment without a figure) spoils it: such a
// glyph is drawn as it always was.
class TOutlineRecorder : public TPDFGenericCanvas {
 public:
  explicit TOutlineRecorder(std::vector<TBRKPathSeg>& Storage) : Segs(Storage) { Segs.clear(); }
  std::vector<TBRKPathSeg>& Segs;
  bool Spoilt = false;

  void BeginPath() override { Spoilt = true; }
  void MoveTo(double X, double Y) override {
    Segs.push_back({TBRKPathSegKind::Move, {X, 0, 0}, {Y, 0, 0}});
    FX = FStartX = X, FY = FStartY = Y;
    FOpen = true;
  }
  void AddLineToPath(double X, double Y) override {
    if (!FOpen) Spoilt = true;
    Segs.push_back({TBRKPathSegKind::Line, {X, 0, 0}, {Y, 0, 0}});
    FX = X, FY = Y;
  }
  void AddBezierToPath(double AX, double AY, double BX, double BY, double EX, double EY) override {
    if (!FOpen) Spoilt = true;
    Segs.push_back({TBRKPathSegKind::Curve, {AX, BX, EX}, {AY, BY, EY}});
    FX = EX, FY = EY;
  }
  void AddQBezierToPath(double QX, double QY, double EX, double EY) override {
    double ax, ay, bx, by;
    QuadraticToCubic(FX, FY, QX, QY, EX, EY, ax, ay, bx, by);
    AddBezierToPath(ax, ay, bx, by, EX, EY);
  }
  void ClosePath() override {
    if (!FOpen) return;
    Segs.push_back({TBRKPathSegKind::Close, {0, 0, 0}, {0, 0, 0}});
    FX = FStartX, FY = FStartY;  // a segment after the close starts there, as in PDF
  }
  void StrokePath() override { Spoilt = true; }
  void FillPath() override { Spoilt = true; }
  void StrokeAndFillPath() override { Spoilt = true; }
  void DrawBitmap(const TBRKBitmap&, double&, double&, double&, double&, double&, double&) override { Spoilt = true; }

 private:
  double FX = 0, FY = 0, FStartX = 0, FStartY = 0;
  bool FOpen = false;
};

// V to whole steps of 1/Steps; false when V is not finite or too far.
bool ToSteps(double V, double Steps, double Limit, int64_t& Out) {
  const double s = std::floor(V * Steps + 0.5);
  if (!std::isfinite(s) || std::fabs(s) > Limit) return false;
  Out = int64_t(s);
  return true;
}

}  // namespace

size_t TPDFGlyphCache::TKeyHash::operator()(const TKey& K) const {
  size_t h = std::hash<std::string>()(K.Glyph);
  auto mix = [&h](uint64_t v) { h ^= size_t(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(K.Font);
  for (int32_t m : K.M) mix(uint32_t(m));
  mix(uint64_t(K.SubX) << 8 | K.SubY);
  return h;
}

bool TPDFGlyphCache::Fill(TPDFVelmor& Device, uint64_t Font, const std::string& Glyph, const TPDFXForm& Mat,
                          TPDFPoint Origin, TPDFGlyphOutline& Outline) {
  if (!Device.PaintsGlyphMasks()) return false;
  const double em = 1000.0 * std::max(std::hypot(Mat.eM11, Mat.eM12), std::hypot(Mat.eM21, Mat.eM22));
  if (!(em <= kMaxEmPixels)) return false;
  TKey key;
  key.Font = Font;
  const double m[4] = {Mat.eM11, Mat.eM12, Mat.eM21, Mat.eM22};
  for (int i = 0; i < 4; ++i) {
    int64_t q = 0;
    if (!ToSteps(m[i], kMatrixSteps, 1e9, q)) return false;
    key.M[i] = int32_t(q);
  }
  // The origin to a quarter pixel: the whole pixel and the step within it.
  int64_t sx = 0, sy = 0;
  // Far off the page the path's guard is wanted; the mask's place would not fit cairo.
  if (!ToSteps(Origin.X, kSubpixelSteps, kMaxOrigin, sx) || !ToSteps(Origin.Y, kSubpixelSteps, kMaxOrigin, sy))
    return false;
  const int64_t px = sx >= 0 ? sx / kSubpixelSteps : -((-sx + kSubpixelSteps - 1) / kSubpixelSteps);
  const int64_t py = sy >= 0 ? sy / kSubpixelSteps : -((-sy + kSubpixelSteps - 1) / kSubpixelSteps);
  key.SubX = uint8_t(sx - px * kSubpixelSteps);
  key.SubY = uint8_t(sy - py * kSubpixelSteps);
  key.Glyph = Glyph;

  const TBRKCoverageMask* mask = nullptr;
  std::shared_ptr<const TBRKCoverageMask> made;  // a new mask, kept until painted
  if (auto it = FIndex.find(key); it != FIndex.end()) {
    ++FHits;
    FEntries.splice(FEntries.begin(), FEntries, it->second);
    mask = it->second->Mask.get();
  } else {
    ++FMisses;
    // Drawn under the matrix the key stands for, so that a glyph looks the
    // same whichever of its nearly equal uses came first.
    const TPDFXForm keyMat{key.M[0] / kMatrixSteps, key.M[1] / kMatrixSteps, key.M[2] / kMatrixSteps,
                           key.M[3] / kMatrixSteps, 0, 0};
    TOutlineRecorder rec(FSegs);
    Outline.DrawOutline(rec, keyMat);
    if (!rec.Spoilt)
      made = TBRKCoverageMask::Fill(rec.Segs, false, double(key.SubX) / kSubpixelSteps,
                                    double(key.SubY) / kSubpixelSteps, kMaxGlyphPixels);
    mask = made.get();
    Insert(std::move(key), made);
  }
  if (!mask) return false;
  if (!mask->Empty()) Device.FillGlyphMask(*mask, int(px), int(py));
  return true;
}

const TBRKCoverageMask* TPDFGlyphCache::FindMask(uint64_t Font, const std::string& Glyph, const int32_t (&M)[4],
                                                 int SubX, int SubY, bool* Known) {
  TKey key;
  key.Font = Font;
  std::copy(M, M + 4, key.M);
  key.SubX = uint8_t(SubX), key.SubY = uint8_t(SubY);
  key.Glyph = Glyph;
  auto it = FIndex.find(key);
  if (Known) *Known = it != FIndex.end();
  if (it == FIndex.end()) {
    ++FMisses;
    return nullptr;
  }
  FEntries.splice(FEntries.begin(), FEntries, it->second);
  if (!it->second->Mask) {
    ++FMisses;
    return nullptr;
  }
  ++FHits;
  return it->second->Mask.get();
}

void TPDFGlyphCache::AddMask(uint64_t Font, const std::string& Glyph, const int32_t (&M)[4], int SubX, int SubY,
                             std::shared_ptr<const TBRKCoverageMask> Mask) {
  TKey key;
  key.Font = Font;
  std::copy(M, M + 4, key.M);
  key.SubX = uint8_t(SubX), key.SubY = uint8_t(SubY);
  key.Glyph = Glyph;
  if (auto it = FIndex.find(key); it != FIndex.end()) {
    FBytes -= it->second->Bytes;
    FEntries.erase(it->second);
    FIndex.erase(it);
  }
  Insert(std::move(key), std::move(Mask));
}

void TPDFGlyphCache::Insert(TKey Key, std::shared_ptr<const TBRKCoverageMask> Mask) {
  const size_t bytes = kEntryOverhead + 2 * Key.Glyph.capacity() + (Mask ? Mask->Bytes() : 0);
  if (bytes > FBudget) return;  // larger than the whole budget: used once, not kept
  while (!FEntries.empty() && FBytes + bytes > FBudget) {
    FBytes -= FEntries.back().Bytes;
    FIndex.erase(FEntries.back().Key);
    FEntries.pop_back();
    ++FEvictions;
  }
  FEntries.push_front(TEntry{std::move(Key), std::move(Mask), bytes});
  FIndex.emplace(FEntries.front().Key, FEntries.begin());
  FBytes += bytes;
  FPeakBytes = std::max(FPeakBytes, FBytes);
}

void TPDFGlyphCache::Clear() {
  FIndex.clear();
  FEntries.clear();
  FBytes = 0;
}

}  // namespace kfv
