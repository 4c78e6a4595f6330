#include "engine/images/codec_pictures.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/images/image_reduction.h"
#include "engine/images/jpeg_image.h"
#include "engine/images/jpx_image.h"
#include "engine/platform/color_profile.h"
#include "engine/platform/image_codec.h"
#include "engine/platform/round_half_even.h"
#include "engine/device/velmor.h"

namespace kfv {

namespace {

bool StartsWith(std::string_view S, std::string_view P) { return S.substr(0, P.size()) == P; }

// The picture drawn onto a bitmap of the dictionary's size, as a device of
// the image decoder's own draws it.
// The size is within the pixel budget.
void ScaleTo(TBRKBitmap& Picture, int Width, int Height) {
  if (Width <= 0 || Height <= 0 || (Width == Picture.Width() && Height == Picture.Height())) return;
  TBRKBitmap out(Width, Height, TBRKPixelFormat::pf24bit);
  {
    TPDFVelmor d;
    d.UseGDIPlusModel(out.Canvas(), ImageDecoderDefaultGDIPlusSettings());
    d.DrawImage(Picture, 0, 0, Width, Height);
  }
  Picture = std::move(out);
}

}  // namespace

TPDFCodecPicture DecodeDCTPicture(const TPDFCodecInput& Input) {
  TPDFCodecPicture r;
  std::string_view data = Input.Data;
  if (data.size() >= 3 && data[0] == '\n' && uint8_t(data[1]) == 0xFF && uint8_t(data[2]) == 0xD8)
    data.remove_prefix(1);
  // The picture's bitmap has the dictionary's size, reduced to fit a bitmap
  // and the pixel budget: one over the budget is decoded at the codec's
  // reduced scale and averaged down to the size that fits.
  int width = Input.Width, height = Input.Height;
  const bool overBudget = width > 0 && height > 0 && int64_t(width) * height > Input.MaxPixels;
  if (width > 0 && height > 0) FitImageSize(width, height, Input.MaxPixels, width, height);
  const bool inverting = StartsWith(Input.Decode, "[ 1 0");
  // The route libjpeg had on its own: a failure there is a load failure.
  const bool cmykRoute =
      Input.ColorSpace == "DeviceCMYK" && (Input.Decode.empty() || Input.Decode == "[ 0 1 0 1 0 1 0 1 ]");
  try {
    TPDFJPEGImage jpeg;
    jpeg.SetColorManager(Input.ColorManager);
    jpeg.LoadFromStream(data);
    // A JPEG larger than a bitmap holds is decoded at a reduction of the
    // codec (1/2, 1/4, 1/8) that fits, or that keeps at least the size the
    // picture is reduced to, whichever is smaller; then resampled.
    int denom = 1;
    auto side = [](int Full, int Denom) { return (int64_t(Full) + Denom - 1) / Denom; };
    while (denom < 8 && !(side(jpeg.Width(), denom) <= TBRKBitmap::MaxDimension &&
                          side(jpeg.Height(), denom) <= TBRKBitmap::MaxDimension &&
                          side(jpeg.Width(), denom) * side(jpeg.Height(), denom) <= Input.MaxPixels))
      denom *= 2;
    if (width > 0 && height > 0 && (width != Input.Width || height != Input.Height))
      while (denom < 8 && jpeg.Width() / (2 * denom) >= width && jpeg.Height() / (2 * denom) >= height) denom *= 2;
    // Drawn smaller than its samples: decoded at the smallest scale that
    // keeps at least the pixels drawn (averaged down to them when drawn).
    const bool asIs = width == Input.Width && height == Input.Height && jpeg.Width() == width &&
                      jpeg.Height() == height && denom == 1;
    if (asIs && Input.DrawnWidth > 0 && Input.DrawnHeight > 0) {
      const double dw = std::ceil(Input.DrawnWidth - 0.01), dh = std::ceil(Input.DrawnHeight - 0.01);
      auto fits = [&](int Denom) {
        if (Input.Masked && (width % Denom != 0 || height % Denom != 0)) return false;
        return double(side(width, Denom)) >= dw && double(side(height, Denom)) >= dh;
      };
      while (denom < 8 && fits(2 * denom)) denom *= 2;
      r.Subsampled = denom > 1;
    }
    jpeg.SetDecodeChoices(Input.ColorTransform, denom);
    if (jpeg.Components() == 4 && !inverting) jpeg.InvertCMYK();
    TBRKBitmap picture = jpeg.TakeBitmap();
    if (jpeg.Components() != 4 && !jpeg.ICCProfile().empty())
      ApplyICCProfile(picture, jpeg.ICCProfile(), jpeg.Grayscale());
    if (r.Subsampled) {
      // Kept at the codec's scale: drawn to the image's place.
    } else if (width == Input.Width && height == Input.Height) {
      ScaleTo(picture, width, height);
    } else if (picture.Width() > width || picture.Height() > height) {
      // Reduced to fit: averaged down to the fitted size; a picture the codec
      // made smaller already stays as it is (it is drawn to the image's place).
      picture = ReducePicture(picture, std::min(width, picture.Width()), std::min(height, picture.Height()));
    }
    r.Bitmap = std::move(picture);
    r.Valid = true;
  } catch (const EPDFJPEGError& e) {
    r.Error = e.what();
    // Over the budget, data that cannot be decoded fails the image as it did
    // before anything was decoded.
    r.LoadException = cmykRoute || overBudget;
  } catch (const EBRKBitmapError& e) {
    r.Error = e.what();
    r.LoadException = true;
  }
  return r;
}

TPDFCodecPicture DecodeJPXPicture(const TPDFCodecInput& Input) {
  TPDFCodecPicture r;
  TPDFJPXImage jpx;
  jpx.SetCMYK(Input.ColorSpace == "DeviceCMYK");
  jpx.SetIndexed(Input.ColorSpace == "Indexed");
  if (Input.IndexColors) jpx.SetIndexColors(*Input.IndexColors);
  // A picture over the pixel budget is decoded at the codec's reduced
  // resolution that fits it (the memory is that of the reduced picture); one
  // with a side longer than a bitmap holds is then averaged down to fit.
  // Drawn at page resolution it loses nothing.
  TBRKJPXLimits limits;
  limits.MaxPixels = Input.MaxPixels;
  limits.FitPixels = Input.MaxPixels;
  try {
    jpx.LoadFromStream(Input.Data, limits);
  } catch (const EPDFJPXError& e) {
    r.Error = e.what();
    return r;
  }
  TBRKBitmap& bm = jpx.Bitmap();
  if (jpx.PlacedAsCMYK()) {
    std::unique_ptr<TPDFColorManager> own;
    TPDFColorManager* cm = Input.ColorManager;
    if (!cm) {
      own = std::make_unique<TPDFSimpleColorManager>();
      cm = own.get();
    }
    for (int y = 0; y < bm.Height(); ++y) {
      uint8_t* p = bm.ScanLine(y);
      for (int x = 0; x < bm.Width(); ++x, p += 4) {
        TPDFCMYKColor c{p[3] / 255.0, p[2] / 255.0, p[1] / 255.0, p[0] / 255.0};
        const TPDFRGBColor rgb = cm->CMYK2RGB(c);
        p[0] = UnitToByte(rgb.Blue), p[1] = UnitToByte(rgb.Green), p[2] = UnitToByte(rgb.Red), p[3] = 255;
      }
    }
    try {
      bm.SetPixelFormat(TBRKPixelFormat::pf24bit);
    } catch (const EBRKBitmapError& e) {
      r.Error = e.what();
      r.LoadException = true;
      return r;
    }
  }
  r.Bitmap = std::move(bm);
  r.Valid = true;
  return r;
}

}  // namespace kfv
