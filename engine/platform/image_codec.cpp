/*
 * Sniffs an in-memory picture's format from its leading bytes and decodes it into a
 * TBRKDecodedImage. PNG and TIFF go to their own decoders. JPEG goes through a sink that writes
 * rows into a 24-bit bitmap. BMP goes through the bitmap's loader once its header size passes the
 * pixel budget. The JPEG and BMP paths build a local result and move it into Image only on
 * success. FlattenPaletteAlpha is a separate pass over an already decoded image.
 */
#include "engine/platform/image_codec.h"

#include <cstring>

#include "engine/platform/jpeg_codec.h"
#include "engine/platform/jpx_codec.h"
#include "engine/platform/png_decoder.h"
#include "engine/platform/tiff_codec.h"

namespace kfv {

namespace {

// Stores the reason only when the caller passed somewhere to put it, so each failure path is one
// return.
bool Fail(std::string* Error, const std::string& Why) {
  if (Error) *Error = Why;
  return false;
}

// JPEG rows straight into a 24-bit bitmap; CMYK rows through a scratch row.
class TBitmapJPEGSink : public TBRKJPEGSink {
 public:
  explicit TBitmapJPEGSink(TBRKBitmap& Bitmap) : FBitmap(Bitmap) {}
  bool Begin(const TBRKJPEGHeader& H, bool CMYK) override {
    // The budget is checked before the bitmap is allocated. A throwing bitmap constructor also
    // ends in false rather than an exception.
    if (!ImageSizeWithinBudget(H.Width, H.Height)) return false;
    try {
      FBitmap = TBRKBitmap(H.Width, H.Height, TBRKPixelFormat::pf24bit);
    } catch (const EBRKBitmapError&) {
      return false;
    }
    FCMYK = CMYK;
    FAdobe = H.AdobeMarker;
    // One CMYK row at four bytes a pixel: a 100-pixel-wide picture needs 400 bytes.
    if (CMYK) FScratch.assign(size_t(H.Width) * 4, 0);
    return true;
  }
  // Every CMYK row is decoded into the same scratch row, so RowDone must convert it before the
  // next row is written there.
  uint8_t* Row(int Y) override { return FCMYK ? FScratch.data() : FBitmap.ScanLine(Y); }
  void RowDone(int Y) override {
    if (!FCMYK) return;
    // Without a colour manager at this level: ink multiplied out. Adobe files
    // store the samples inverted.
    uint8_t* d = FBitmap.ScanLine(Y);
    const uint8_t* s = FScratch.data();
    for (int x = 0; x < FBitmap.Width(); ++x, s += 4, d += 4) {
      unsigned c = s[0], m = s[1], y = s[2], k = s[3];
      // Worked case: a non-Adobe pixel (0,0,255,0) inverts to c=255, m=255, y=0, k=255. That gives
      // blue 0, green 255 and red 255, which is yellow; the +127 rounds to nearest.
      if (!FAdobe) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      d[0] = uint8_t((y * k + 127) / 255);
      d[1] = uint8_t((m * k + 127) / 255);
      d[2] = uint8_t((c * k + 127) / 255);
    }
  }

 private:
  TBRKBitmap& FBitmap;
  bool FCMYK = false, FAdobe = false;
  std::vector<uint8_t> FScratch;
};

bool DecodeJPEGImage(std::string_view Data, TBRKDecodedImage& Image, std::string* Error) {
  // The sink writes into out's bitmap, so a thrown decode error leaves the caller's Image
  // untouched.
  TBRKDecodedImage out;
  TBitmapJPEGSink sink(out.Bitmap);
  try {
    TBRKJPEGResult r = DecodeJPEG(Data, sink);
    out.ICCProfile = std::move(r.ICCProfile);
  } catch (const EBRKJPEGError& e) {
    return Fail(Error, e.what());
  }
  Image = std::move(out);
  return true;
}

// The size a BMP header claims, checked before the reader allocates for it.
bool BMPWithinBudget(std::string_view Data) {
  // Short data passes here and is refused by LoadFromStream.
  if (Data.size() < 26) return true;  // the reader refuses it
  auto u16 = [&](size_t At) { return uint32_t(uint8_t(Data[At])) | (uint32_t(uint8_t(Data[At + 1])) << 8); };
  auto u32 = [&](size_t At) { return u16(At) | (u16(At + 2) << 16); };
  int64_t w, h;
  // A 12-byte info header holds 16-bit sides; larger ones hold signed 32-bit sides. A negative
  // height only flips row order, so its magnitude is budgeted, e.g. a stored 0xFF38 reads as -200
  // and is checked as 200.
  if (u32(14) == 12) {
    w = u16(18), h = int16_t(u16(20));
  } else {
    if (Data.size() < 30) return true;
    w = int32_t(u32(18)), h = int32_t(u32(22));
  }
  return ImageSizeWithinBudget(w, h < 0 ? -h : h);
}

}  // namespace

bool ImageSizeWithinBudget(int64_t Width, int64_t Height) {
  // Sides of 20000 by 20000 give 400,000,000 pixels, past the 268,435,456 budget, whatever the
  // side limit allows.
  return Width > 0 && Height > 0 && Width <= TBRKBitmap::MaxDimension && Height <= TBRKBitmap::MaxDimension &&
         Width * Height <= kMaxImagePixels;
}

TBRKImageFormat SniffImageFormat(std::string_view Data) {
  auto starts = [&](const char* Sig, size_t N) { return Data.size() >= N && std::memcmp(Data.data(), Sig, N) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return TBRKImageFormat::PNG;
  if (starts("BM", 2)) return TBRKImageFormat::BMP;
  // The line feed form is stripped again in DecodeImage before decoding.
  if (starts("\xFF\xD8", 2) || starts("\n\xFF\xD8", 3)) return TBRKImageFormat::JPEG;
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return TBRKImageFormat::TIFF;
  if (SniffJPXFormat(Data) != TBRKJPXFormat::Unknown) return TBRKImageFormat::JPX;
  return TBRKImageFormat::Unknown;
}

bool DecodeImage(std::string_view Data, int Frame, TBRKDecodedImage& Image, std::string* Error) {
  const TBRKImageFormat f = SniffImageFormat(Data);
  // JPX is sniffed but reaches the default branch below, so it is refused here and counted as 0
  // frames.
  if (Frame != 0 && f != TBRKImageFormat::TIFF) return Fail(Error, "the picture has one frame");
  switch (f) {
    case TBRKImageFormat::PNG: return DecodePNG(Data, Image, Error);
    case TBRKImageFormat::TIFF: return DecodeTIFF(Data, Frame, Image, Error);
    case TBRKImageFormat::JPEG:
      // Safe to index: the JPEG sniff guarantees at least two bytes.
      if (Data[0] == '\n') Data.remove_prefix(1);
      return DecodeJPEGImage(Data, Image, Error);
    case TBRKImageFormat::BMP: {
      if (!BMPWithinBudget(Data)) return Fail(Error, "BMP size outside the pixel budget");
      TBRKDecodedImage out;
      std::string why;
      try {
        if (!out.Bitmap.LoadFromStream(Data, &why)) return Fail(Error, why);
      } catch (const EBRKBitmapError& e) {
        return Fail(Error, e.what());
      }
      Image = std::move(out);
      return true;
    }
    default: return Fail(Error, "no picture this layer can read");
  }
}

int ImageFrameCount(std::string_view Data) {
  switch (SniffImageFormat(Data)) {
    case TBRKImageFormat::TIFF: return TIFFFrameCount(Data);
    case TBRKImageFormat::PNG:
    case TBRKImageFormat::BMP:
    case TBRKImageFormat::JPEG: return 1;
    default: return 0;
  }
}

void FlattenPaletteAlpha(TBRKDecodedImage& Image) {
  TBRKBitmap& b = Image.Bitmap;
  const bool palette = b.PixelFormat() == TBRKPixelFormat::pf1bit || b.PixelFormat() == TBRKPixelFormat::pf8bit;
  bool transparent = false;
  // An empty table counts as fully opaque, so it is simply cleared.
  for (uint8_t a : Image.PaletteAlpha) transparent |= a != 255;
  if (!palette || !transparent) {
    Image.PaletteAlpha.clear();
    return;
  }
  TBRKBitmap out(b.Width(), b.Height(), TBRKPixelFormat::pf32bit);
  out.SetHasAlpha(true);
  const std::vector<TColor>& pal = b.Palette();
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x, d += 4) {
      const size_t i = size_t(b.GetPixelIndex(x, y));
      // Indices past the palette come out black, and past the alpha table opaque.
      const TColor c = i < pal.size() ? pal[i] : 0;
      d[0] = ColorBlue(c), d[1] = ColorGreen(c), d[2] = ColorRed(c);
      d[3] = i < Image.PaletteAlpha.size() ? Image.PaletteAlpha[i] : 255;
    }
  }
  // The result is pf32bit, not a palette format, so calling this again only clears the already
  // empty table.
  b = std::move(out);
  Image.PaletteAlpha.clear();
}

}  // namespace kfv
