// Entry points of the codec fuzz targets, shared with the regression tests
// that replay their findings. Budgets are smaller than the engine's, so that
// a run stays within the fuzzer's memory limit; the code paths are the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_structure.h"
#include "engine/images/ccitt_decoder.h"
#include "engine/images/image_decoder.h"
#include "engine/images/jbig2_decoder.h"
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

// Fax data: the first five bytes choose the scheme (K below, at or above 0),
// Columns (1 to 2048), the rows (1 to 256), alignment, fill order, padded
// end-of-line codes, BlackIs1 and whether the image decoder (with its libtiff
// fallback) runs too; the rest is the data.
inline int CCITTOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 5) return 0;
  const int k = int(Data[0] % 3) - 1;
  const int columns = 1 + ((Data[1] | Data[2] << 8) % 2048);
  const int rows = 1 + Data[3];
  const bool align = Data[4] & 1, reversed = Data[4] & 2, padded = Data[4] & 4, blackIs1 = Data[4] & 8;
  const bool image = Data[4] & 16;
  const std::string_view data = AsView(Data + 5, Size - 5);
  TBRKCCITTDecoder d(columns, rows, reversed ? 2 : 1, align, padded);
  d.MaxWork = int64_t(1) << 24;
  std::vector<uint8_t> raster(d.RasterBytes(), 0);
  if (k < 0) {
    if (!d.DecodeG4(raster, data))
      for (uint8_t b : raster)
        if (b) std::abort();  // a failed decode leaves a cleared raster
  } else if (k == 0) {
    d.DecodeG31D(raster, data);
  } else {
    try {
      d.DecodeG32D(raster, data);
    } catch (const ECCITTError&) {
    }
  }
  if (!image) return 0;
  TPDFStructure s;
  const std::string dict = "<< /Width " + std::to_string(columns) + " /Height " + std::to_string(rows) +
                           " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K " +
                           std::to_string(k) + " /Columns " + std::to_string(columns) +
                           (align ? " /EncodedByteAlign true" : "") + (blackIs1 ? " /BlackIs1 true" : "") + " >> >>";
  auto* stream = s.NewStreamWithDict(data, PDFCast<TPDFDictionary>(s.Decode(dict)));
  TPDFImageDecoder decoder;
  decoder.MaxPixels = int64_t(1) << 20;
  decoder.FaxFallbackOnly = Data[4] & 32;
  decoder.LoadFromPDFStream(stream);
  return 0;
}

// A JBIG2 stream with or without globals: bit 0 of the first byte says
// whether globals come first, their length in the next two bytes.
inline int JBIG2OneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  std::string_view in = AsView(Data + 1, Size - 1);
  std::string_view globals;
  if ((Data[0] & 1) && in.size() >= 2) {
    const size_t n = std::min<size_t>(size_t(uint8_t(in[0])) << 8 | uint8_t(in[1]), in.size() - 2);
    globals = in.substr(2, n);
    in.remove_prefix(2 + n);
  }
  TBRKJBIG2Decoder d;
  d.Budget.MaxPixels = int64_t(1) << 22;
  d.Budget.MaxBytes = int64_t(1) << 23;
  d.Budget.Work = int64_t(1) << 24;
  if (d.LoadFromByteArray(in, globals) && d.Height() > 0) {
    // The last row is read, so a page short of its rows shows.
    volatile uint8_t last = d.Scanline(d.Height() - 1)[d.RowBytes() - 1];
    (void)last;
  }
  return 0;
}

}  // namespace kfv::fuzz
