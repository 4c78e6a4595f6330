#pragma once
// Our layer over libtiff: TIFF pictures read from memory, frame by frame.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/image_codec.h"

namespace kfv {

// Directories (frames) of the TIFF in Data; 0 when it cannot be opened.
int TIFFFrameCount(std::string_view Data);

// Frame Frame (0 for the first) as TBRKPixelFormat::pf24bit, or TBRKPixelFormat::pf32bit with alpha when the
// picture has transparent pixels. False, with a reason and Image unchanged,
// on bad data, a missing frame or a picture over the pixel budget.
bool DecodeTIFF(std::string_view Data, int Frame, TBRKDecodedImage& Image, std::string* Error = nullptr);

// The samples of a one-bit, one-sample picture (a fax page) as libtiff
// decodes them: rows of (Width + 7) / 8 bytes, the first pixel in the most
// significant bit.
struct TBRKBilevelSamples {
  int Width = 0;
  int Height = 0;
  bool MinIsBlack = false;  // PhotometricInterpretation 1
  std::vector<uint8_t> Rows;
};

// The first frame's samples. False, with a reason, when the picture is not
// bilevel, has more than MaxPixels pixels, or a row cannot be decoded.
bool DecodeTIFFBilevel(std::string_view Data, int64_t MaxPixels, TBRKBilevelSamples& Samples,
                       std::string* Error = nullptr);

// The same samples row by row: Row gets each row of (Width + 7) / 8 bytes in
// order, from one row buffer, so that the picture is never held whole; the
// size is checked against MaxPixels before the first row. False, with a
// reason, as above (rows handed on before a bad row stay handed on).
bool DecodeTIFFBilevelRows(std::string_view Data, int64_t MaxPixels, int& Width, int& Height,
                           const std::function<void(const uint8_t* Row)>& Row, std::string* Error = nullptr);

}  // namespace kfv
