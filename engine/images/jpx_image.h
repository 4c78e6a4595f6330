#pragma once
// A JPEG 2000 picture (JP2 file or raw codestream) placed into a bitmap:
// three components give 24 bits a pixel, four give 32 (CMYK, or colour with
// opacity), any other count an 8-bit grey picture of the first component.
// A picture with a side longer than a bitmap holds is averaged down to the
// largest size that fits (CMYK pictures are refused then; indices are
// averaged as the colours they look up, when those are given).

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/platform/bitmap.h"
#include "engine/platform/jpx_codec.h"

namespace kfv {

class EPDFJPXError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kJPXNotJPEG2000 = "Not a JPEG 2000 file or codestream";
inline constexpr const char* kJPXCannotDecode = "The JPEG 2000 image cannot be decoded";

class TPDFJPXImage {
 public:
  // Four components are C, M, Y, K rather than colour and opacity.
  void SetCMYK(bool UseCMYK) { FUseCMYK = UseCMYK; }
  // The picture's one component holds indices into a palette (an Indexed
  // colour space): its samples are placed as they stand, not scaled to 0..255.
  // A palette of its own in a JP2 file is then not applied.
  void SetIndexed(bool Indexed) { FIndexed = Indexed; }
  // The colours of the indices, when known: a picture of indices averaged
  // down to fit a bitmap is averaged in these colours (an average of indices
  // would pick unrelated entries) and comes out as 24-bit colour.
  void SetIndexColors(const std::array<TColor, 256>& Colors) {
    FIndexColors = Colors;
    FHasIndexColors = true;
  }
  // Throws EPDFJPXError with kJPXNotJPEG2000 or kJPXCannotDecode; the bitmap
  // is then empty. Limits bound the decoding (the pixel budget by default).
  void LoadFromStream(std::string_view Data, const TBRKJPXLimits& Limits = {});

  const TBRKBitmap& Bitmap() const { return FBitmap; }
  TBRKBitmap& Bitmap() { return FBitmap; }
  // The four components were placed as C, M, Y, K in bytes 3, 2, 1, 0: asked
  // for with SetCMYK, or said by the file's own colour box.
  bool PlacedAsCMYK() const { return FPlacedAsCMYK; }

  // Encoding settings; this system does not encode.
  bool FLossless = false;
  int FQuality = 80;

 private:
  bool FUseCMYK = false;
  bool FIndexed = false;
  bool FHasIndexColors = false;
  std::array<TColor, 256> FIndexColors{};
  bool FPlacedAsCMYK = false;
  TBRKBitmap FBitmap;
};

}  // namespace kfv
