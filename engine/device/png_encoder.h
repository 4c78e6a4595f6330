#pragma once
// PNG of a decoded picture as it is: palette pictures stay palette PNGs
// (colour type 3, their palette in order, 1 bit a pixel for two-colour
// pictures) with their transparency table; other pictures become RGB or RGBA.

#include <string>

#include "engine/platform/image_codec.h"
#include "engine/device/png_stream.h"

namespace kfv {

// Appends the PNG to Out: signature, IHDR, PLTE and tRNS for palette
// pictures, iCCP when there is a profile, one IDAT (filter 0), IEND. Throws
// EPNGError when compression fails; Out is then unchanged. Compression picks
// zlib's level (rows are never filtered here).
void EncodePNG(const TBRKDecodedImage& Image, std::string& Out,
               TPNGCompression Compression = TPNGCompression::pcDefault);

}  // namespace kfv
