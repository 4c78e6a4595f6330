/*
 * Keeps JPEG data and decodes it into a bitmap only when asked. LoadFromStream stores the bytes
 * and reads just the header. Bitmap and TakeBitmap call Decode when no bitmap is cached, and
 * Decode streams rows through TSink. TSink converts CMYK rows to RGB with the colour manager.
 * SetDecodeChoices, InvertCMYK and TakeBitmap drop the cached bitmap, so the next access decodes
 * again.
 */
#include "engine/images/jpeg_image.h"

#include <vector>

#include "engine/platform/image_codec.h"
#include "engine/platform/jpeg_codec.h"
#include "engine/platform/round_half_even.h"

namespace kfv {

namespace {

// Rows of grey and colour pictures go straight into the bitmap; CMYK rows go
// through a scratch row and the colour manager.
class TSink : public TBRKJPEGSink {
 public:
  TSink(TBRKBitmap& Bitmap, TPDFColorManager& Manager, bool Inverted)
      : FBitmap(Bitmap), FManager(Manager), FInverted(Inverted) {}

  // Returning false refuses the image when its size is over budget or its bitmap cannot be made;
  // CMYK gets a scratch row of four bytes per pixel.
  bool Begin(const TBRKJPEGHeader& H, bool CMYK) override {
    if (!ImageSizeWithinBudget(H.Width, H.Height)) return false;
    try {
      FBitmap = TBRKBitmap(H.Width, H.Height, TBRKPixelFormat::pf24bit);
    } catch (const EBRKBitmapError&) {
      return false;
    }
    FCMYK = CMYK;
    if (CMYK) FScratch.assign(size_t(H.Width) * 4, 0);
    return true;
  }

  // CMYK rows land in the scratch row and are converted into the bitmap row by RowDone.
  uint8_t* Row(int Y) override { return FCMYK ? FScratch.data() : FBitmap.ScanLine(Y); }

  void RowDone(int Y) override {
    if (!FCMYK) return;
    uint8_t* d = FBitmap.ScanLine(Y);
    const uint8_t* s = FScratch.data();
    for (int x = 0; x < FBitmap.Width(); ++x, s += 4, d += 4) {
      // The four CMYK bytes packed as one key let a run of equal pixels reuse the last conversion;
      // FHaveLast forces a conversion at the first pixel, whatever its key.
      const uint32_t key = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24);
      if (!FHaveLast || key != FLastKey) {  // flat areas repeat one colour
        // Without inversion, byte 0 gives 1.0 and 255 gives 0.0; inverted, 255 gives 1.0.
        auto unit = [&](uint8_t v) { return FInverted ? v / 255.0 : 1.0 - v / 255.0; };
        TPDFCMYKColor c{unit(s[0]), unit(s[1]), unit(s[2]), unit(s[3])};
        const TPDFRGBColor rgb = FManager.CMYK2RGB(c);
        // Channels go into the row blue first, then green, then red.
        FLast[0] = UnitToByte(rgb.Blue);
        FLast[1] = UnitToByte(rgb.Green);
        FLast[2] = UnitToByte(rgb.Red);
        FLastKey = key;
        FHaveLast = true;
      }
      d[0] = FLast[0], d[1] = FLast[1], d[2] = FLast[2], d[3] = 0;
    }
  }

 private:
  TBRKBitmap& FBitmap;
  TPDFColorManager& FManager;
  bool FInverted;
  bool FCMYK = false;
  std::vector<uint8_t> FScratch;
  bool FHaveLast = false;
  uint32_t FLastKey = 0;
  uint8_t FLast[3] = {0, 0, 0};
};

}  // namespace

TPDFJPEGImage::TPDFJPEGImage()
    : FOwnColorManager(std::make_unique<TPDFSimpleColorManager>()), FColorManager(FOwnColorManager.get()) {}

TPDFJPEGImage::~TPDFJPEGImage() = default;

// A null manager is ignored; any other replaces and frees the owned one.
void TPDFJPEGImage::SetColorManager(TPDFColorManager* Value) {
  if (!Value) return;
  FColorManager = Value;
  FOwnColorManager.reset();
}

void TPDFJPEGImage::SetDecodeChoices(int ColorTransform, int ScaleDenom) {
  FColorTransform = ColorTransform;
  FScaleDenom = ScaleDenom;
  FBitmap.reset();
}

// Header errors come back as EPDFJPEGError.
void TPDFJPEGImage::LoadFromStream(std::string_view Data) {
  FBitmap.reset();
  FICCProfile.clear();
  FData.assign(Data);
  FWidth = FHeight = FComponents = 0;
  FGrayscale = FProgressiveEncoding = false;
  try {
    const TBRKJPEGHeader h = ReadJPEGHeader(FData);
    FWidth = h.Width;
    FHeight = h.Height;
    FComponents = h.Components;
    FGrayscale = h.Grayscale;
    FProgressiveEncoding = h.Progressive;
  } catch (const EBRKJPEGError& e) {
    throw EPDFJPEGError(e.what());
  }
}

void TPDFJPEGImage::Decode() {
  auto bm = std::make_unique<TBRKBitmap>();
  // The new bitmap replaces FBitmap only after a successful decode, so a failure leaves no bitmap
  // cached.
  TSink sink(*bm, *FColorManager, FInverted);
  try {
    TBRKJPEGLimits choices;
    choices.ColorTransform = FColorTransform;
    choices.ScaleDenom = FScaleDenom;
    TBRKJPEGResult r = DecodeJPEG(FData, sink, choices);
    FICCProfile = std::move(r.ICCProfile);
  } catch (const EBRKJPEGError& e) {
    throw EPDFJPEGError(e.what());
  }
  FBitmap = std::move(bm);
}

// Inversion is applied once and decodes again at once.
void TPDFJPEGImage::InvertCMYK() {
  if (FInverted) return;
  FBitmap.reset();
  FInverted = true;
  Decode();
}

const TBRKBitmap& TPDFJPEGImage::Bitmap() {
  if (!FBitmap) Decode();
  return *FBitmap;
}

TBRKBitmap TPDFJPEGImage::TakeBitmap() {
  if (!FBitmap) Decode();
  TBRKBitmap out = std::move(*FBitmap);
  FBitmap.reset();
  return out;
}

void TPDFJPEGImage::SaveBitmapToStream(std::string& Stream) { Bitmap().SaveToStream(Stream); }

}  // namespace kfv
