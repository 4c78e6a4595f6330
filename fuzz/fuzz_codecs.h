// Entry points of the codec fuzz targets, shared with the regression tests
// that replay their findings. Budgets are smaller than the engine's, so that
// a run stays within the fuzzer's memory limit; the code paths are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/images/jpx_image.h"
#include "engine/platform/image_codec.h"
#include "engine/platform/jpeg_codec.h"

namespace kfv::fuzz {

inline std::string_view AsView(const uint8_t* Data, size_t Size) {
  return std::string_view(reinterpret_cast<const char*>(Data), Size);
}

// Rows land in one reused row: the decoding runs whole without a bitmap.
class TRowSink : public TBRKJPEGSink {
 public:
  bool Begin(const TBRKJPEGHeader& H, bool) override {
    FRow.assign(size_t(H.Width) * 4, 0);
    return true;
  }
  uint8_t* Row(int) override { return FRow.data(); }
  void RowDone(int) override { FSum += FRow.empty() ? 0 : FRow[0]; }

 private:
  std::vector<uint8_t> FRow;
  unsigned FSum = 0;
};

inline int JPEGOneInput(const uint8_t* Data, size_t Size) {
  TRowSink sink;
  TBRKJPEGLimits limits;
  limits.MaxPixels = int64_t(1) << 22;
  try {
    DecodeJPEG(AsView(Data, Size), sink, limits);
  } catch (const EBRKJPEGError&) {
  }
  return 0;
}

inline int JPXOneInput(const uint8_t* Data, size_t Size) {
  TBRKJPXLimits limits;
  limits.MaxPixels = int64_t(1) << 20;
  limits.MaxSamples = int64_t(1) << 22;
  TPDFJPXImage img;
  img.SetCMYK(Size > 0 && (Data[Size - 1] & 1));
  try {
    img.LoadFromStream(AsView(Data, Size), limits);
  } catch (const EPDFJPXError&) {
  }
  return 0;
}

// Every encoded picture the device draws (BMP, PNG, JPEG, TIFF), first frame
// and second; the engine's own budget applies.
inline int ImageDecodeOneInput(const uint8_t* Data, size_t Size) {
  for (int frame = 0; frame < 2; ++frame) {
    TBRKDecodedImage img;
    if (DecodeImage(AsView(Data, Size), frame, img)) FlattenPaletteAlpha(img);
  }
  return 0;
}

}  // namespace kfv::fuzz
