#pragma once
// Pictures of one open document kept ready for drawing across its renders:
// decoded image XObjects (a logo on every page) and rendered tiling cells.
// Held within a budget of bytes; the least recently used go first, and all
// go with the cache (with the document).

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "engine/platform/surface.h"

namespace kfv {

// A picture as it is drawn, and what drawing it needs besides its pixels.
struct TBRKCachedPicture {
  std::shared_ptr<const TBRKSurface> Surface;
  int Width = 0, Height = 0;          // the image's own size in samples (a cell: its pixels)
  int Left = 0, Top = 0;              // a cell kept as its painting part: where the part lies in it
  uint32_t Flags = 0;                 // the owner's (image kind, interpolation)
  std::array<double, 2> Scale{1, 1};  // a cell's units per pixel
  // An image drawn smaller than its pixels: the picture averaged down to the
  // size it was last drawn at, and the size of the picture it was averaged
  // from. A bilevel image keeps only this (its full picture is never widened).
  std::shared_ptr<const TBRKSurface> Reduced;
  int PictureWidth = 0, PictureHeight = 0;
  std::array<double, 4> ReducedAt{};  // the owner's placement of the reduced picture on the page's grid
};

class TBRKSurfaceCache {
 public:
  static constexpr size_t kDefaultBudget = size_t(64) << 20;

  // What a picture is: the object it comes from (generation in the high 32
  // bits, number below) and what else it depends on (0 for an image).
  struct TKey {
    uint64_t Object = 0;
    uint64_t Variant = 0;
    bool operator==(const TKey&) const = default;
  };

  explicit TBRKSurfaceCache(size_t Budget = kDefaultBudget) : FBudget(Budget) {}
  TBRKSurfaceCache(const TBRKSurfaceCache&) = delete;
  TBRKSurfaceCache& operator=(const TBRKSurfaceCache&) = delete;

  // The picture kept under Key (now the most recently used); nullptr when none.
  const TBRKCachedPicture* Find(const TKey& Key);
  // Keeps Picture (its surface, its reduced surface or both) under Key,
  // replacing what was there, and lets the least recently used go until the
  // bytes are within the budget. A picture larger than the whole budget is
  // not kept.
  void Add(const TKey& Key, TBRKCachedPicture Picture);
  void Clear();

  size_t Bytes() const { return FBytes; }
  size_t Count() const { return FIndex.size(); }
  size_t Budget() const { return FBudget; }
  void SetBudget(size_t Budget);

 private:
  struct THash {
    size_t operator()(const TKey& K) const {
      return std::hash<uint64_t>()(K.Object * 0x9E3779B97F4A7C15ull ^ K.Variant);
    }
  };
  using TList = std::list<std::pair<TKey, TBRKCachedPicture>>;
  void Evict();

  size_t FBudget;
  size_t FBytes = 0;
  TList FOrder;  // most recently used first
  std::unordered_map<TKey, TList::iterator, THash> FIndex;
};

}  // namespace kfv
