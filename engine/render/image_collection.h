// Decoded images kept by the renderer for its whole life (every page of a
// print job, the one page of a view), so an image used again is decoded once.
// Bounded by the bytes the decoders hold: above the limit the whole cache is
// emptied before the next image enters.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/images/image_decoder.h"

namespace kfv {

struct TPDFDecodedImage {
  int64_t Hash = 0;           // the reference's generation in the high 32 bits, its object number below
  TPDFIndRef* Ref = nullptr;  // not owned
  std::unique_ptr<TPDFImageDecoder> ID;
};

class TPDFImageCollection {
 public:
  static constexpr uint64_t kDefaultLimit = 100'000'000;

  static int64_t HashOf(const TPDFIndRef* Ref);

  // The cached decoder of Hash; nullptr when none.
  TPDFImageDecoder* Find(int64_t Hash) const;
  // Recounts the bytes held; above Limit every decoder is freed.
  void TrimImageCache();
  // Appends a loaded decoder and counts its bytes; gives it back.
  TPDFImageDecoder* Add(int64_t Hash, TPDFIndRef* Ref, std::unique_ptr<TPDFImageDecoder> Decoder);
  // Images that failed to load are not tried again by this renderer.
  bool HasFailed(int64_t Hash) const { return FFailed.count(Hash) != 0; }
  void MarkFailed(int64_t Hash) { FFailed.insert(Hash); }

  size_t Count() const { return FImages.size(); }
  uint64_t TotalSize() const { return FTotalImageCollectionSize; }

  uint64_t Limit = kDefaultLimit;  // tests lower it
  int64_t Loads = 0;               // decoders made for image XObjects (tests)

 private:
  std::vector<TPDFDecodedImage> FImages;
  std::unordered_map<int64_t, size_t> FIndex;
  std::unordered_set<int64_t> FFailed;
  uint64_t FTotalImageCollectionSize = 0;
};

}  // namespace kfv
