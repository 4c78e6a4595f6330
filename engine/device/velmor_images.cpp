// Encoded pictures drawn by the device, the colour key, and transcoding.
#include <algorithm>

#include "engine/platform/color_profile.h"
#include "engine/platform/image_codec.h"
#include "engine/device/png_encoder.h"
#include "engine/device/png_stream.h"
#include "engine/device/velmor.h"

namespace kfv {

namespace {

// The picture ready for the drawing layer: palette transparency folded in.
bool DecodeForDrawing(std::string_view Stream, int Frame, TBRKDecodedImage& Image) {
  // Decoding fails, or leaves an empty bitmap, and the caller draws nothing; palette transparency
  // is folded in before the emptiness test.
  if (!DecodeImage(Stream, Frame, Image)) return false;
  FlattenPaletteAlpha(Image);
  return !Image.Bitmap.Empty();
}

}  // namespace

// Pixels whose channels all lie in the key range become transparent.
void ApplyColorKey(TBRKBitmap& Bitmap, uint32_t Min, uint32_t Max) {
  // A bitmap of another format is converted to 32-bit and marked as having alpha. A 32-bit bitmap
  // without alpha first gets every alpha byte set to 255, so that only keyed pixels end up
  // transparent.
  if (Bitmap.PixelFormat() != TBRKPixelFormat::pf32bit) {
    Bitmap.SetPixelFormat(TBRKPixelFormat::pf32bit);
    Bitmap.SetHasAlpha(true);
  } else if (!Bitmap.HasAlpha()) {
    for (int y = 0; y < Bitmap.Height(); ++y) {
      uint8_t* p = Bitmap.ScanLine(y);
      for (int x = 0; x < Bitmap.Width(); ++x) p[4 * size_t(x) + 3] = 255;
    }
    Bitmap.SetHasAlpha(true);
  }
  // Bytes are taken from 0xAARRGGBB and alpha is ignored. For example, Min 0x00F0F0F0 and Max
  // 0x00FFFFFF give lows of 0xF0 and highs of 0xFF, so a pixel with blue 0xF8, green 0xFF and red
  // 0xF0 gets alpha 0.
  const uint8_t rLo = uint8_t(Min >> 16), gLo = uint8_t(Min >> 8), bLo = uint8_t(Min);
  const uint8_t rHi = uint8_t(Max >> 16), gHi = uint8_t(Max >> 8), bHi = uint8_t(Max);
  // Pixel bytes lie in the order blue, green, red, alpha, so p[0] is compared with blue and p[2]
  // with red. The bounds are inclusive, and a channel whose low exceeds its high matches nothing.
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x, p += 4)
      if (p[0] >= bLo && p[0] <= bHi && p[1] >= gLo && p[1] <= gHi && p[2] >= rLo && p[2] <= rHi) p[3] = 0;
  }
}

namespace {

// The source rectangle (0, 0, Width, Height) of the picture: a part of it, or
// the picture with transparent space beyond its edges.
bool SourceRectangle(TBRKBitmap& Bitmap, int Width, int Height) {
  // When the sizes match, the bitmap is left as it is and keeps its format.
  if (Width == Bitmap.Width() && Height == Bitmap.Height()) return true;
  // The size is checked before the new bitmap is allocated.
  if (!ImageSizeWithinBudget(Width, Height)) return false;
  TBRKBitmap out(Width, Height, TBRKPixelFormat::pf32bit);
  out.SetHasAlpha(true);  // zero alpha where the picture does not reach
  // Only the overlapping top-left block is copied. For example, a 100x50 picture with Width 80 and
  // Height 60 copies 80x50, and rows 50 to 59 stay transparent.
  const int w = std::min(Width, Bitmap.Width()), h = std::min(Height, Bitmap.Height());
  for (int y = 0; y < h; ++y) std::copy_n(Bitmap.ScanLine(y), size_t(w) * 4, out.ScanLine(y));
  Bitmap = std::move(out);
  return true;
}

}  // namespace

bool ColorKeyPicture(TBRKBitmap& Picture, int Width, int Height, uint32_t Min, uint32_t Max) {
  // An empty picture, or a rectangle that cannot be built, returns false without keying.
  if (Picture.Empty() || !SourceRectangle(Picture, Width, Height)) return false;
  ApplyColorKey(Picture, Min, Max);
  return true;
}

int SelectImageFrame(std::string_view Data, int Page) {
  // For example, Page 2 of a three-frame picture gives frame 1, and Page 3 of two frames gives -1.
  if (Page <= 0) return -1;
  const int frames = ImageFrameCount(Data);
  if (frames < Page) return -1;
  return Page - 1;
}

void TPDFVelmor::DrawAnyImage(double Left, double Top, double Width, double Height, std::string_view Stream, int Page,
                              bool UseICM) {
  if (!GDIPlus()) return;
  int frame = 0;
  // Page 0 or 1 draws frame 0 without counting frames; a higher page that is missing draws
  // nothing.
  if (Page > 1 && (frame = SelectImageFrame(Stream, Page)) < 0) return;
  TBRKDecodedImage img;
  if (!DecodeImage(Stream, frame, img)) return;
  if (UseICM && !img.ICCProfile.empty()) {
    // Palette pictures are flattened and widened to 24-bit, unless flattening already gave 32-bit,
    // before the profile is applied.
    if (img.Bitmap.PixelFormat() == TBRKPixelFormat::pf1bit || img.Bitmap.PixelFormat() == TBRKPixelFormat::pf8bit) {
      FlattenPaletteAlpha(img);
      if (img.Bitmap.PixelFormat() != TBRKPixelFormat::pf32bit) img.Bitmap.SetPixelFormat(TBRKPixelFormat::pf24bit);
    }
    ApplyICCProfile(img.Bitmap, img.ICCProfile);
  }
  FlattenPaletteAlpha(img);
  if (img.Bitmap.Empty()) return;
  // The rectangle becomes UL (Left, Top), UR (Left + Width, Top) and LL (Left, Top + Height).
  // Smoothing follows the Smoothing setting, not SmoothImages.
  FGraphics->DrawBitmap(img.Bitmap, Left, Top, Left + Width, Top, Left, Top + Height, FSettings.Smoothing);
}

void TPDFVelmor::DrawAnyImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                    std::string_view Stream) {
  if (!GDIPlus()) return;
  TBRKDecodedImage img;
  // Only the first frame is drawn, through DrawImagePoints, so that method's smoothing rules
  // apply.
  if (!DecodeForDrawing(Stream, 0, img)) return;
  DrawImagePoints(ULX, ULY, URX, URY, LLX, LLY, img.Bitmap);
}

void TPDFVelmor::DrawAnyImagePointsChroma(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                          std::string_view Stream, int Width, int Height, uint32_t Min, uint32_t Max) {
  if (!GDIPlus()) return;
  TBRKDecodedImage img;
  if (!DecodeForDrawing(Stream, 0, img)) return;
  if (!ColorKeyPicture(img.Bitmap, Width, Height, Min, Max)) return;
  DrawImagePoints(ULX, ULY, URX, URY, LLX, LLY, img.Bitmap);
}

bool TPDFVelmor::ConvertStream(std::string_view InputStream, std::string& OutputStream, TBRKImageEncoder Encoder) {
  // The library is loaded on first need; any state other than bound returns false.
  TGDIPlusLoadState state = GDIPlusLoadState();
  if (state == TGDIPlusLoadState::lsNotTried) state = LoadGDIPlus();
  if (state != TGDIPlusLoadState::lsBound || Encoder == TBRKImageEncoder::None) return false;
  TBRKDecodedImage img;
  if (!DecodeImage(InputStream, 0, img)) return false;
  // The picture is encoded into a local buffer, so that OutputStream is untouched on EPNGError; on
  // success it is appended to, not replaced.
  std::string out;
  try {
    if (Encoder == TBRKImageEncoder::PNG)
      EncodePNG(img, out);
    else
      img.Bitmap.SaveToStream(out);
  } catch (const EPNGError&) {
    return false;
  }
  OutputStream += out;
  return true;
}

}  // namespace kfv
