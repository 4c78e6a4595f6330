// The codec ends of the filter chain: JPEG, JPEG 2000 and JBIG2 data (fax data: ccitt_image.cpp).
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/images/codec_pictures.h"
#include "engine/images/image_decoder.h"
#include "engine/images/image_reduction.h"

#include "engine/core/stream_filters.h"
#include "engine/images/jbig2_decoder.h"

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
  // Four bytes a pixel within the bytes left of the budget.
  const int64_t room = std::max<int64_t>(MaxBytes - GetImageDataSize(), 0) / 4;
  in.MaxPixels = std::min<int64_t>({MaxPixels, kMaxImagePixels, room});
  // A picture drawn on its own, or over a mask stream that keeps its own
  // samples, is decoded smaller; a mask itself, and a picture whose colour
  // key works on its samples, are decoded whole.
  const bool masked = FMaskType == TPDFMaskType::mtSoft || FMaskType == TPDFMaskType::mtExplicit;
  if ((FMaskType == TPDFMaskType::mtNone || masked) && !FChildMask && !DrawnSizeOverBudgetOnly) {
    in.DrawnWidth = DrawnWidth;
    in.DrawnHeight = DrawnHeight;
    in.Masked = masked;
  }
  TPDFCodecPicture pic = DecodeDCTPicture(in);
  // A mask reduced for the size drawn keeps the image subsampled too.
  if (pic.Subsampled) FSubsampled = true;
  FCodecReduced = pic.Subsampled && masked;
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
  TPDFCodecInput in = CodecInput(FImageData, FColorSpace, FDecode, FWidth, FHeight, FColorManager);
  in.MaxPixels = std::min<int64_t>(MaxPixels, kMaxImagePixels);
  // The colours ExpandIndexed would give the indices, for a picture that is
  // averaged down while it is placed.
  std::array<TColor, 256> indexColors{};
  if (FColorSpace == "Indexed" && IndexColorsKnown(true)) {
    indexColors = IndexedPalette(true);
    in.IndexColors = &indexColors;
  }
  TPDFCodecPicture pic = DecodeJPXPicture(in);
  if (pic.LoadException) FLoadException = true;
  if (pic.Valid) {
    FBitmap = std::make_unique<TBRKBitmap>(std::move(pic.Bitmap));
    FValidImage = true;
  } else {
    FBitmap.reset();
    Fail(TPDFImageFailure::CodecFailed, pic.LoadException);
  }
  // The codestream, not /BitsPerComponent (ISO 32000-1 8.9.5, table 89: a
  // JPXDecode image's entry is ignored), gives the bit depth; an Indexed
  // picture holds its indices a byte each.
  if (FColorSpace == "Indexed" && FBitmap && FBitmap->PixelFormat() == TBRKPixelFormat::pf8bit) FBitsPerComponent = 8;
  // Both run on no picture too: they then do nothing.
  if (FColorSpace == "Indexed") ExpandIndexed();
  if (FColorSpace == "Separation" && FBitmap) ConvertSeparation(*FBitmap);
}

void TPDFImageDecoder::DecodeJBIG2(TPDFIndRef* Globals) {
  FValidImage = false;
  std::string globals;
  if (Globals) {
    // Decrypted for the read and encrypted again after it, like every
    // stream the decoder fetches itself.
    if (auto* st = PDFCast<TPDFStream>(FindObject(Globals))) globals = DecodedStreamData(st, Globals, DefaultDecodedSizeLimit);
  }
  // The stream's bitmaps, lists and buffers are held to what is left of the
  // image's bytes.
  const int64_t room = std::max<int64_t>(MaxBytes - GetImageDataSize() - int64_t(globals.size()), 0);
  TBRKJBIG2Decoder jbig2;
  jbig2.Budget.MaxPixels = std::min<int64_t>(MaxPixels, kMaxImagePixels);
  if (FWidth > 0 && FHeight > 0)
    jbig2.Budget.MaxPixels = std::max(jbig2.Budget.MaxPixels, std::min(int64_t(FWidth) * FHeight, kMaxJBIG2Pixels));
  jbig2.Budget.MaxBytes = room;
  if (!jbig2.LoadFromByteArray(FImageData, globals)) {
    FFailureMessage = jbig2.LastError();
    // A picture that cannot be drawn within the budgets is dropped as any
    // picture over them is: reported. Damaged data fails the image quietly.
    if (jbig2.OverBudget())
      Fail(TPDFImageFailure::OverBudget, true);
    else
      Fail(TPDFImageFailure::CodecFailed, false);
    return;
  }
  globals.clear();
  globals.shrink_to_fit();
  // The filter's output as 1-bit samples of the dictionary's size (the
  // page's when the dictionary gives none): JBIG2 black (1) is sample 0, so
  // grey images, stencils and masks take the raw samples' rules. Without a
  // colour space the values are grey as they stand (0 black, 1 white).
  if (FWidth <= 0 || FHeight <= 0) {
    FWidth = jbig2.Width();
    FHeight = jbig2.Height();
  }
  const bool asGray = FColorSpace.empty() && FMaskType != TPDFMaskType::mtStencil;
  if (asGray) FColorSpace = "DeviceGray";
  if (BilevelOverBudget(FWidth, FHeight)) {
    // Averaged down a row at a time: the rows hold JBIG2 values, so the
    // colours of samples 0 and 1 change places unless the values are grey
    // as they stand; past the page the rows are JBIG2 0.
    FBitsPerComponent = 1;
    TColor zero = 0, one = 0;
    BilevelSampleColors(zero, one);
    if (!asGray) std::swap(zero, one);
    const size_t rowBytes = (size_t(FWidth) + 7) / 8;
    std::unique_ptr<TPDFBilevelReducer> reducer = BeginBilevelReduction(
        FWidth, FHeight, zero, one, int64_t(jbig2.RowBytes()) * jbig2.Height() + int64_t(rowBytes));
    if (!reducer) return;
    std::vector<uint8_t> row(rowBytes, 0);
    const size_t n = std::min(rowBytes, jbig2.RowBytes());
    const int32_t h = std::min(FHeight, jbig2.Height());
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(row.data(), jbig2.Scanline(y), n);
      reducer->AddRow(row.data());
    }
    reducer->AddZeroRows(FHeight - h);
    jbig2 = TBRKJBIG2Decoder();
    FImageData.clear();
    FImageData.shrink_to_fit();
    FinishBilevelReduction(*reducer);
    return;
  }
  // The page's packed rows are the 1-bit samples as they stand (JBIG2 0
  // where the dictionary's size reaches past the page), inverted unless the
  // values are grey as they stand. A page of the dictionary's size is taken
  // over whole, not copied.
  const size_t rowBytes = (size_t(FWidth) + 7) / 8;
  const bool same = FWidth == jbig2.Width() && FHeight == jbig2.Height();
  if (!ReserveBytes(int64_t(rowBytes) * FHeight + (same ? 0 : int64_t(jbig2.RowBytes()) * jbig2.Height()))) {
    Fail(TPDFImageFailure::OverBudget, true);
    return;
  }
  std::string samples;
  if (same) {
    samples = jbig2.TakeRows();
  } else {
    samples.assign(rowBytes * size_t(FHeight), '\0');
    const size_t n = std::min(rowBytes, jbig2.RowBytes());
    const int32_t h = std::min(FHeight, jbig2.Height());
    for (int32_t y = 0; y < h; ++y) std::memcpy(samples.data() + size_t(y) * rowBytes, jbig2.Scanline(y), n);
  }
  if (!asGray)
    for (char& c : samples) c = char(~c);
  jbig2 = TBRKJBIG2Decoder();
  FImageData = std::move(samples);
  FBitsPerComponent = 1;
  DecodeRawSamples();
}

}  // namespace kfv
