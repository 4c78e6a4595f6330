// Decoded images kept by the renderer for its whole life (every page of a
// print job, the one page of a view), so an image used again is decoded once.
// Bounded by the bytes the decoders hold: above the limit the whole cache is
// emptied before the next image enters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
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

// The image masks of Type 3 glyph procedures (the glyphs of bitmap fonts),
// kept by the renderer for its whole life (or by the caller for every render
// of a document) under the image's text in the procedure and the device size
// it is drawn at: a glyph shown again draws
// from the samples made ready the first time, in the fill colour of the
// moment, and is never decoded again. Bounded by the bytes the decoders hold:
// above the limit all are freed before the next one enters.
class TPDFGlyphImageCache {
 public:
  static constexpr uint64_t kDefaultLimit = 32'000'000;

  // The decoder kept under Key; nullptr when none.
  TPDFImageDecoder* Find(const std::string& Key) const;
  // Keeps a loaded decoder under Key (freeing all first when the bytes held
  // are over Limit); gives it back.
  TPDFImageDecoder* Add(std::string Key, std::unique_ptr<TPDFImageDecoder> Decoder);
  // A kept decoder that drawing made Bytes larger (or smaller).
  void Grew(int64_t Bytes) { FBytes = uint64_t(std::max<int64_t>(int64_t(FBytes) + Bytes, 0)); }

  size_t Count() const { return FDecoders.size(); }
  uint64_t Bytes() const { return FBytes; }

  uint64_t Limit = kDefaultLimit;  // tests lower it
  int64_t Loads = 0;               // decoders made for glyph images (tests)
  uint64_t Clears = 0;             // times all were freed: a decoder found before is gone after

 private:
  std::unordered_map<std::string, std::unique_ptr<TPDFImageDecoder>> FDecoders;
  uint64_t FBytes = 0;
};

}  // namespace kfv
