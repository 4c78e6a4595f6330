#pragma once
// The JPEG graphic: a JPEG held in memory, decoded once when first needed
// into a 24-bit bitmap; four-component (CMYK) pictures are turned into RGB
// through a colour manager.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/platform/bitmap.h"
#include "engine/device/color_manager.h"

namespace kfv {

// A JPEG that cannot be read or decoded.
class EPDFJPEGError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPDFJPEGImage {
 public:
  TPDFJPEGImage();
  ~TPDFJPEGImage();
  TPDFJPEGImage(const TPDFJPEGImage&) = delete;
  TPDFJPEGImage& operator=(const TPDFJPEGImage&) = delete;

  // From now on Value converts CMYK (not owned); the graphic's own manager
  // goes. A missing Value is ignored.
  void SetColorManager(TPDFColorManager* Value);
  // The filter's /ColorTransform (-1 when absent) and a reduction of the
  // output to 1/ScaleDenom (1, 2, 4 or 8) decoded by the library; the bitmap
  // is dropped.
  void SetDecodeChoices(int ColorTransform, int ScaleDenom);
  // Keeps a copy of the bytes and reads the header; the bitmap is dropped.
  // Throws EPDFJPEGError.
  void LoadFromStream(std::string_view Data);
  // CMYK samples are taken as they are (v/255) from now on; the picture is
  // decoded again at once. Throws EPDFJPEGError.
  void InvertCMYK();
  // The decoded picture as a BMP file, appended. Throws EPDFJPEGError.
  void SaveBitmapToStream(std::string& Stream);
  // The decoded picture, 24 bits a pixel. Throws EPDFJPEGError.
  const TBRKBitmap& Bitmap();
  // The decoded picture handed over without a copy; asked for again, the
  // picture is decoded again. Throws EPDFJPEGError.
  TBRKBitmap TakeBitmap();

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Components() const { return FComponents; }
  bool Grayscale() const { return FGrayscale; }
  bool ProgressiveEncoding() const { return FProgressiveEncoding; }
  bool Inverted() const { return FInverted; }
  // The embedded colour profile, known once the picture is decoded.
  const std::string& ICCProfile() const { return FICCProfile; }

 private:
  void Decode();

  std::string FData;
  int FWidth = 0, FHeight = 0, FComponents = 0;
  bool FGrayscale = false;
  bool FProgressiveEncoding = false;
  std::unique_ptr<TBRKBitmap> FBitmap;  // made when first needed
  bool FInverted = false;
  int FColorTransform = -1;
  int FScaleDenom = 1;
  std::string FICCProfile;
  std::unique_ptr<TPDFColorManager> FOwnColorManager;
  TPDFColorManager* FColorManager = nullptr;
};

}  // namespace kfv
