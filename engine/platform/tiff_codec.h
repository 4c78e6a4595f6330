#pragma once
// Our layer over libtiff: TIFF pictures read from memory, frame by frame.

#include <string>
#include <string_view>

#include "engine/platform/image_codec.h"

namespace kfv {

// Directories (frames) of the TIFF in Data; 0 when it cannot be opened.
int TIFFFrameCount(std::string_view Data);

// Frame Frame (0 for the first) as TBRKPixelFormat::pf24bit, or TBRKPixelFormat::pf32bit with alpha when the
// picture has transparent pixels. False, with a reason and Image unchanged,
// on bad data, a missing frame or a picture over the pixel budget.
bool DecodeTIFF(std::string_view Data, int Frame, TBRKDecodedImage& Image, std::string* Error = nullptr);

}  // namespace kfv
