/*
 * Caches image decoders by key. TPDFImageCollection keys decoded images by a hash of their
 * reference and keeps a vector of entries with a map from hash to position. TPDFGlyphImageCache
 * keys decoders by a string. Both count bytes and empty themselves entirely rather than evicting
 * one entry at a time.
 */
#include "engine/render/image_collection.h"

#include <algorithm>

namespace kfv {

int64_t TPDFImageCollection::HashOf(const TPDFIndRef* Ref) {
  if (!Ref) return 0;
  // With object 12, generation 0 gives 12 and generation 1 gives 2^32+12; a null reference gives
  // 0.
  return int64_t(uint64_t(uint32_t(Ref->GenNum)) << 32 | uint32_t(Ref->ObjNum));
}

TPDFImageDecoder* TPDFImageCollection::Find(int64_t Hash) const {
  auto it = FIndex.find(Hash);
  return it == FIndex.end() ? nullptr : FImages[it->second].ID.get();
}

// The total is recounted from every decoder rather than trusted. Emptying the cache leaves the
// failed set in place, so a failed image is still not retried.
void TPDFImageCollection::TrimImageCache() {
  uint64_t total = 0;
  for (const TPDFDecodedImage& i : FImages) total += uint64_t(std::max<int64_t>(i.ID->ImageDataSize(), 0));
  FTotalImageCollectionSize = total;
  if (FTotalImageCollectionSize <= Limit) return;
  FImages.clear();
  FIndex.clear();
  FTotalImageCollectionSize = 0;
}

TPDFImageDecoder* TPDFImageCollection::Add(int64_t Hash, TPDFIndRef* Ref, std::unique_ptr<TPDFImageDecoder> Decoder) {
  TPDFImageDecoder* d = Decoder.get();
  FTotalImageCollectionSize += uint64_t(std::max<int64_t>(d->ImageDataSize(), 0));
  // A hash added twice points the index at the newer entry; the older one stays in FImages and in
  // the total.
  FIndex[Hash] = FImages.size();
  FImages.push_back(TPDFDecodedImage{Hash, Ref, std::move(Decoder)});
  return d;
}

TPDFImageDecoder* TPDFGlyphImageCache::Find(const std::string& Key) const {
  auto it = FDecoders.find(Key);
  return it == FDecoders.end() ? nullptr : it->second.get();
}

TPDFImageDecoder* TPDFGlyphImageCache::Add(std::string Key, std::unique_ptr<TPDFImageDecoder> Decoder) {
  // The limit is checked before adding, so the bytes held can exceed Limit by one decoder until
  // the next Add. Each entry also counts its key's length.
  if (FBytes > Limit) {
    FDecoders.clear();
    FBytes = 0;
    ++Clears;
  }
  TPDFImageDecoder* d = Decoder.get();
  Grew(std::max<int64_t>(d->ImageDataSize(), 0) + int64_t(Key.size()));
  FDecoders[std::move(Key)] = std::move(Decoder);
  return d;
}

}  // namespace kfv
