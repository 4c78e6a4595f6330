// The codec ends of the filter chain: JPEG, JPEG 2000 and JBIG2 data (fax data: ccitt_image.cpp).
#include <algorithm>

#include "engine/images/codec_pictures.h"
#include "engine/images/image_decoder.h"

namespace kfv {

namespace {

TPDFCodecInput CodecInput(const std::string& Data, const std::string& ColorSpace, const std::string& Decode, int Width,
                          int Height, TPDFColorManager* ColorManager) {
  TPDFCodecInput in;
  in.Data = Data;
  in.ColorSpace = ColorSpace;
  in.Decode = Decode;
  in.Width = Width;
  in.Height = Height;
  in.ColorManager = ColorManager;
  return in;
}

}  // namespace

void TPDFImageDecoder::DecodeDCT() {
  if (FDecodeMode == TPDFImageDecodeMode::dmToNative) {
    std::string_view data = FImageData;
    if (data.size() >= 3 && data[0] == '\n' && uint8_t(data[1]) == 0xFF && uint8_t(data[2]) == 0xD8)
      data.remove_prefix(1);
    FNativeType = TPDFImageListItemType::nitJPEG;
    if (!data.empty()) FImageStream = std::string(data);
    FImageData.clear();
    FValidImage = true;
    return;
  }
  TPDFCodecInput in = CodecInput(FImageData, FColorSpace, FDecode, FWidth, FHeight, FColorManager);
  in.ColorTransform = FColorTransform;
  in.MaxPixels = std::min<int64_t>(MaxPixels, kMaxImagePixels);
  TPDFCodecPicture pic = DecodeDCTPicture(in);
  if (pic.LoadException) FLoadException = true;
  if (!pic.Valid) {
    // Data that cannot be decoded paints nothing, never a black box.
    Fail(TPDFImageFailure::CodecFailed, pic.LoadException);
    return;
  }
  FBitmap = std::make_unique<TBRKBitmap>(std::move(pic.Bitmap));
  FValidImage = true;
  // The samples through /Decode, as raw samples go (CMYK pictures took
  // their inversion in the codec; Lab samples map by the space's ranges).
  if (FColorSpace == "DeviceRGB") {
    ApplyDecodeToPicture(*FBitmap, 3);
    FDecode = "[ 0 1 0 1 0 1 ]";
  } else if (FColorSpace == "DeviceGray" || FColorSpace == "Separation") {
    ApplyDecodeToPicture(*FBitmap, 1);
    FDecode = "[ 0 1 ]";  // a soft mask's values are mapped already
  }
  if (FColorSpace == "Lab") ConvertLab(*FBitmap);
  if (FColorSpace == "Separation") ConvertSeparation(*FBitmap);
  if (FColorSpace == "DeviceN") ConvertDeviceN(*FBitmap);
  if (!FICCProfile.empty()) ApplyICCProfile(*FBitmap);
}

void TPDFImageDecoder::DecodeJPX() {
  TPDFCodecPicture pic = DecodeJPXPicture(CodecInput(FImageData, FColorSpace, FDecode, FWidth, FHeight, FColorManager));
  if (pic.LoadException) FLoadException = true;
  if (pic.Valid) {
    FBitmap = std::make_unique<TBRKBitmap>(std::move(pic.Bitmap));
    FValidImage = true;
  } else {
    FBitmap.reset();
    Fail(TPDFImageFailure::CodecFailed, pic.LoadException);
  }
  // Both run on no picture too: they then do nothing.
  if (FColorSpace == "Indexed") ExpandIndexed();
  if (FColorSpace == "Separation" && FBitmap) ConvertSeparation(*FBitmap);
}

// JBIG2 decoding is not part of this build: such images have no picture and
// are not drawn; the page goes on.
void TPDFImageDecoder::DecodeJBIG2(TPDFIndRef* Globals) {
  (void)Globals;
  Fail(TPDFImageFailure::UnsupportedFilter, false);
}

}  // namespace kfv
