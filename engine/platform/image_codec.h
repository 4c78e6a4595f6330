#pragma once
// Encoded pictures in memory (BMP, PNG, JPEG, TIFF) decoded into the engine's
// bitmap, and the pixel budget every decoded picture is held to.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/bitmap.h"

namespace kfv {

// No picture gets more pixels than this: 2^28, about 1 GiB at four bytes a pixel.
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 28;
// Nor more bytes than this, counted in the picture's own format: a 1-bit
// picture costs an eighth of a byte a pixel, a colour one four.
inline constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

// Both sides positive, within the bitmap's side limit, and the product within
// the pixel budget (64-bit arithmetic, so hostile sizes cannot wrap).
bool ImageSizeWithinBudget(int64_t Width, int64_t Height);

enum class TBRKImageFormat { Unknown, BMP, PNG, JPEG, TIFF, JPX };

// By the leading bytes; a line feed before a JPEG's start marker is allowed.
TBRKImageFormat SniffImageFormat(std::string_view Data);

// A decoded picture: palette pictures keep their palette (TBRKPixelFormat::pf1bit, TBRKPixelFormat::pf8bit) and
// their per-entry alpha, others are TBRKPixelFormat::pf24bit, or TBRKPixelFormat::pf32bit with alpha.
struct TBRKDecodedImage {
  TBRKBitmap Bitmap;
  std::vector<uint8_t> PaletteAlpha;  // alpha of palette entries; missing entries are opaque
  std::string ICCProfile;             // embedded colour profile, raw
};

// Decodes frame Frame (0 for the first) of the picture in Data. False, with a
// reason in Error and Image unchanged, when there is no decodable picture,
// the frame does not exist or the picture is over the pixel budget.
bool DecodeImage(std::string_view Data, int Frame, TBRKDecodedImage& Image, std::string* Error = nullptr);

// Frames of the picture: the directories of a TIFF, 1 for the other formats,
// 0 when the data holds no picture this layer can read.
int ImageFrameCount(std::string_view Data);

// Palette alpha folded into the pixels: a palette picture with transparent
// entries becomes TBRKPixelFormat::pf32bit with alpha, the alpha table is then empty.
void FlattenPaletteAlpha(TBRKDecodedImage& Image);

}  // namespace kfv
