#pragma once
// Coverage of glyphs drawn once and painted many times on a page image. A
// glyph's coverage depends on its font program and glyph, the 2 x 2 part of
// its glyph-to-device matrix (size, rotation, skew) and where its origin
// falls inside a pixel; each of those is part of the key, the matrix to
// 1/64 of a pixel per em and the origin to a quarter of a pixel. Filling the
// outline of every shown glyph again was most of a text page's time.
//
// One cache serves the fonts of one open document (it lives in their font
// collection) and is used by one thread at a time. It holds at most its
// budget of bytes, dropping the glyphs used longest ago.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/device/velmor.h"
#include "engine/platform/graphics.h"

namespace kfv {

// Something that draws one glyph's outline onto a canvas under a matrix
// (glyph space to device pixels, the glyph's origin at the matrix's
// translation).
class TPDFGlyphOutline {
 public:
  virtual ~TPDFGlyphOutline() = default;
  virtual void DrawOutline(TPDFGenericCanvas& Canvas, const TPDFXForm& Mat) = 0;
};

class TPDFGlyphCache {
 public:
  static constexpr size_t kDefaultBudget = size_t(32) << 20;
  // Glyphs larger than this many pixels across or down are filled as paths.
  static constexpr int kMaxGlyphPixels = 256;
  // Steps of a pixel the origin is placed to, across and down.
  static constexpr int kSubpixelSteps = 4;

  explicit TPDFGlyphCache(size_t BudgetBytes = kDefaultBudget) : FBudget(BudgetBytes) {}
  TPDFGlyphCache(const TPDFGlyphCache&) = delete;
  TPDFGlyphCache& operator=(const TPDFGlyphCache&) = delete;

  // Paints glyph Glyph of font program Font (an identity never reused while
  // the cache lives) with the device's fill, through its clip: Mat maps glyph
  // space to device pixels and Origin is where the glyph's origin lands.
  // False when the glyph is to be filled as a path instead (the device
  // cannot paint coverage as it fills paths, the glyph is too large or its
  // outline is not a plain path); then nothing was painted.
  bool Fill(TPDFVelmor& Device, uint64_t Font, const std::string& Glyph, const TPDFXForm& Mat, TPDFPoint Origin,
            TPDFGlyphOutline& Outline);

  // Coverage made by the caller (a Type 3 glyph's procedure run off the
  // page), kept under the same budget and key: M the 2 x 2 of its matrix in
  // the caller's own steps, SubX and SubY the steps of its origin within a
  // pixel. FindMask gives nullptr when none is kept; Known tells whether the
  // key was added, with a null mask standing for a glyph seen once.
  const TBRKCoverageMask* FindMask(uint64_t Font, const std::string& Glyph, const int32_t (&M)[4], int SubX, int SubY,
                                   bool* Known = nullptr);
  void AddMask(uint64_t Font, const std::string& Glyph, const int32_t (&M)[4], int SubX, int SubY,
               std::shared_ptr<const TBRKCoverageMask> Mask);

  size_t Budget() const { return FBudget; }
  size_t Bytes() const { return FBytes; }
  size_t PeakBytes() const { return FPeakBytes; }
  size_t Count() const { return FEntries.size(); }
  uint64_t Hits() const { return FHits; }
  uint64_t Misses() const { return FMisses; }
  uint64_t Evictions() const { return FEvictions; }
  void Clear();

 private:
  struct TKey {
    uint64_t Font = 0;
    int32_t M[4] = {0, 0, 0, 0};
    uint8_t SubX = 0, SubY = 0;
    std::string Glyph;
    bool operator==(const TKey& O) const {
      return Font == O.Font && M[0] == O.M[0] && M[1] == O.M[1] && M[2] == O.M[2] && M[3] == O.M[3] &&
             SubX == O.SubX && SubY == O.SubY && Glyph == O.Glyph;
    }
  };
  struct TKeyHash {
    size_t operator()(const TKey& K) const;
  };
  struct TEntry {
    TKey Key;
    // Null: the glyph goes as a path.
    std::shared_ptr<const TBRKCoverageMask> Mask;
    size_t Bytes = 0;
  };
  using TList = std::list<TEntry>;

  // Adds an entry at the front, dropping old ones to stay within the budget.
  void Insert(TKey Key, std::shared_ptr<const TBRKCoverageMask> Mask);

  size_t FBudget;
  size_t FBytes = 0;
  size_t FPeakBytes = 0;
  uint64_t FHits = 0, FMisses = 0, FEvictions = 0;
  TList FEntries;  // most recently used first
  std::unordered_map<TKey, TList::iterator, TKeyHash> FIndex;
  // The outline of the glyph being made, kept for the next: a page of new
  // glyphs grows it once, not once per glyph.
  std::vector<TBRKPathSeg> FSegs;
};

}  // namespace kfv
