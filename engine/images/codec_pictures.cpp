#include "engine/images/codec_pictures.h"

#include <memory>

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
  // The picture's bitmap has the dictionary's size: one that cannot be made
  // fails the image before anything is decoded.
  if (Input.Width > 0 && Input.Height > 0 && !ImageSizeWithinBudget(Input.Width, Input.Height)) {
    r.Error = "picture size outside the pixel budget";
    r.LoadException = true;
    return r;
  }
  const bool inverting = StartsWith(Input.Decode, "[ 1 0");
  // The route libjpeg had on its own: a failure there is a load failure.
  const bool cmykRoute =
      Input.ColorSpace == "DeviceCMYK" && (Input.Decode.empty() || Input.Decode == "[ 0 1 0 1 0 1 0 1 ]");
  try {
    TPDFJPEGImage jpeg;
    jpeg.SetColorManager(Input.ColorManager);
    jpeg.LoadFromStream(data);
    if (jpeg.Components() == 4 && !inverting) jpeg.InvertCMYK();
    TBRKBitmap picture = jpeg.TakeBitmap();
    if (jpeg.Components() != 4 && !jpeg.ICCProfile().empty())
      ApplyICCProfile(picture, jpeg.ICCProfile(), jpeg.Grayscale());
    ScaleTo(picture, Input.Width, Input.Height);
    r.Bitmap = std::move(picture);
    r.Valid = true;
  } catch (const EPDFJPEGError& e) {
    r.Error = e.what();
    r.LoadException = cmykRoute;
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
  try {
    jpx.LoadFromStream(Input.Data);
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
