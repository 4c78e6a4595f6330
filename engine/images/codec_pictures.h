#pragma once
// The picture the image decoder gets from DCT (JPEG) and JPX (JPEG 2000)
// data, before its own colour conversions (Lab, Separation, DeviceN, Indexed,
// ICC-based) run on it. Nothing here throws.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/platform/bitmap.h"
#include "engine/device/color_manager.h"

namespace kfv {

struct TPDFCodecInput {
  std::string_view Data;                     // the data after the filters before the codec
  std::string_view ColorSpace;               // the resolved family ("DeviceCMYK", ...)
  std::string_view Decode;                   // the /Decode entry as object text
  int Width = 0, Height = 0;                 // the dictionary's size
  TPDFColorManager* ColorManager = nullptr;  // converts CMYK; a private one when null
  int ColorTransform = -1;                   // the DCT filter's /ColorTransform, -1 when absent
  int64_t MaxPixels = int64_t(1) << 28;      // budget of the picture made
  // The size the picture is drawn at (device pixels along its own axes), 0
  // when unknown: a JPEG drawn smaller is decoded at the codec's reduced
  // scale (1/2, 1/4, 1/8) that still has at least those pixels.
  double DrawnWidth = 0, DrawnHeight = 0;
  // The picture has a mask stream of its own, which keeps its samples: a
  // reduced scale is taken only when it divides both sides, so that each
  // sample stands for a whole block of the mask's.
  bool Masked = false;
  // JPEG 2000 under an Indexed space: the colours of the indices, for a
  // picture averaged down while it is placed; null when the space's base has
  // none here.
  const std::array<TColor, 256>* IndexColors = nullptr;
};

struct TPDFCodecPicture {
  TBRKBitmap Bitmap;
  bool Valid = false;          // a picture was made; otherwise nothing is drawn
  bool LoadException = false;  // a failure the renderer reports
  std::string Error;           // why there is no picture
  bool Subsampled = false;     // decoded smaller for the size it is drawn at
};

// Every JPEG through one libjpeg path: a line feed before the start marker is
// skipped; grey and colour pictures become RGB with an embedded RGB (or, for
// grey pictures, grey) profile applied; four-component pictures are CMYK
// taken as v/255, or 1 - v/255 when Decode begins "[ 1 0", converted by the
// colour manager. The picture is drawn to the dictionary's size when that
// differs (smoothly); a size with a side longer than a bitmap holds is
// reduced to fit, decoded at a reduced scale where the codec can; so is a
// picture of the dictionary's size drawn smaller (DrawnWidth). Data that
// cannot be decoded gives no picture; for a DeviceCMYK image without an
// inverting Decode that is a load failure too, and so is a dictionary size
// outside the pixel budget (nothing is decoded).
TPDFCodecPicture DecodeDCTPicture(const TPDFCodecInput& Input);

// A JPEG 2000 picture: 8-bit grey, 24-bit RGB or 32-bit RGB with alpha; CMYK
// pictures (DeviceCMYK, or CMYK by the file's own colour box) converted to
// 24-bit RGB by the colour manager. A picture over the pixel budget is
// decoded at the codec's reduced resolution that fits; one with a side longer
// than a bitmap holds is averaged down to fit. Data that cannot be decoded
// (or not reduced enough) gives no picture and no load failure.
TPDFCodecPicture DecodeJPXPicture(const TPDFCodecInput& Input);

}  // namespace kfv
