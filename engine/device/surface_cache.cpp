/*
 * Keeps pictures in a list ordered by use, with a hash index from key to list node. Find moves a
 * hit to the front, Add replaces any old entry and puts the new one at the front, and Evict drops
 * entries from the back until FBytes fits FBudget; each step adjusts FBytes by the entry's
 * BytesOf.
 */
#include "engine/device/surface_cache.h"

namespace kfv {

namespace {
size_t BytesOf(const TBRKCachedPicture& P) {
  return (P.Surface ? P.Surface->Bytes() : 0) + (P.Reduced ? P.Reduced->Bytes() : 0);
}
}  // namespace

const TBRKCachedPicture* TBRKSurfaceCache::Find(const TKey& Key) {
  auto it = FIndex.find(Key);
  if (it == FIndex.end()) return nullptr;
  // splice moves the node to the front without invalidating the iterator that FIndex holds for it.
  FOrder.splice(FOrder.begin(), FOrder, it->second);
  return &it->second->second;
}

void TBRKSurfaceCache::Add(const TKey& Key, TBRKCachedPicture Picture) {
  if (auto it = FIndex.find(Key); it != FIndex.end()) {
    FBytes -= BytesOf(it->second->second);
    FOrder.erase(it->second);
    FIndex.erase(it);
  }
  const size_t bytes = BytesOf(Picture);
  // The old entry under Key is already gone at this point, so a picture with neither surface, or
  // one larger than the whole budget, leaves no entry under Key at all.
  if ((!Picture.Surface && !Picture.Reduced) || bytes > FBudget) return;
  FOrder.emplace_front(Key, std::move(Picture));
  FIndex[Key] = FOrder.begin();
  FBytes += bytes;
  Evict();
}

void TBRKSurfaceCache::Clear() {
  FOrder.clear();
  FIndex.clear();
  FBytes = 0;
}

void TBRKSurfaceCache::SetBudget(size_t Budget) {
  FBudget = Budget;
  Evict();
}

void TBRKSurfaceCache::Evict() {
  while (FBytes > FBudget && !FOrder.empty()) {
    FBytes -= BytesOf(FOrder.back().second);
    FIndex.erase(FOrder.back().first);
    FOrder.pop_back();
  }
}

}  // namespace kfv
