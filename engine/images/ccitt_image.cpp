// Fax images: our decoder first; when it fails, the data wrapped in a TIFF
// and decoded by libtiff. Both give the same 1-bit rows (1 for black runs),
// which go into the raster of the picture, or into a reduction of it when the
// picture is over the pixel budget.
#include <algorithm>
#include <cstring>

#include "engine/core/byte_strings.h"
#include "engine/images/ccitt_decoder.h"
#include "engine/images/image_decoder.h"
#include "engine/images/image_reduction.h"
#include "engine/images/tiff_maker.h"
#include "engine/device/png_encoder.h"
#include "engine/platform/tiff_codec.h"

namespace kfv {

namespace {

int32_t IntParam(const TBrakaPDFStringList& List, std::string_view Key, int32_t Default) {
  if (List.IndexOfName(Key) < 0) return Default;
  return StrToIntDefA(List.GetValue(Key), Default);
}

}  // namespace

void TPDFImageDecoder::DecodeCCITT(const TBrakaPDFStringList& Params) {
  const int32_t k = IntParam(Params, "K", 0);
  const bool align = Params.GetValue("EncodedByteAlign") == "true";
  const bool blackIs1 = Params.GetValue("BlackIs1") == "true";
  const int32_t columns = IntParam(Params, "Columns", 1728);
  const bool stencil = FMaskType == TPDFMaskType::mtStencil && !FChildMask;
  // A mask decoder's Decode array is carried into the mask's own reversal.
  const bool swap = FChildMask ? blackIs1 : blackIs1 != StartsWithA(FDecode, "[ 1 0");

  if (FWidth <= 0 || FHeight <= 0 || columns <= 0 || columns > TBRKCCITTDecoder::kMaxColumns) {
    FFailureMessage = "The fax image has no valid size.";
    Fail(TPDFImageFailure::BadSize, false);
    return;
  }
  const int w = std::min(FWidth, columns);  // the picture is cut to /Width
  const size_t rowBytes = (size_t(columns) + 7) / 8;
  // A picture over the pixel budget, or with a side longer than a bitmap
  // holds, is averaged down while its rows are decoded: the raster at its
  // full size never exists.
  const bool reduce = BilevelOverBudget(w, FHeight) || int64_t(columns) * int64_t(FHeight) > MaxPixels;
  TColor zero = 0, one = 0;
  FaxColors(swap, zero, one);
  std::vector<uint8_t> raster;
  std::unique_ptr<TPDFBilevelReducer> reducer;
  int outW = 0, outH = 0;
  // A black and white picture is reduced into grey levels, a byte a pixel.
  const bool grey = GreyReduction(zero, one);
  if (reduce) {
    if (int64_t(columns) * int64_t(FHeight) > kMaxReducedBilevelPixels || FHeight > kMaxImageSide) {
      FFailureMessage = "The fax image is larger than the pixel budget.";
      Fail(TPDFImageFailure::OverBudget, true);
      return;
    }
    if (!BilevelReductionSize(w, FHeight, 2 * int64_t(rowBytes), outW, outH, grey)) {
      FFailureMessage = "The fax image is larger than the byte budget.";
      Fail(TPDFImageFailure::OverBudget, true);
      return;
    }
  } else if (!ReserveBytes(int64_t(rowBytes) * FHeight +
                           TBRKBitmap::SizeInBytes(w, FHeight, TBRKPixelFormat::pf1bit))) {
    // The raster and the 1-bit picture made from it are held at once;
    // nothing wider than a bit a pixel is made on the way.
    FFailureMessage = "The fax image is larger than the byte budget.";
    Fail(TPDFImageFailure::OverBudget, true);
    return;
  }
  // Each decode starts on a cleared raster (or a new reduction): one that
  // fails leaves nothing of a half-decoded image.
  size_t rows = 0;
  auto restart = [&] {
    rows = 0;
    reducer.reset();
    if (reduce && grey)
      reducer = std::make_unique<TPDFBilevelReducer>(w, FHeight, outW, outH, zero, one, TPDFBilevelReducer::TGrey{});
    else if (reduce)
      reducer = std::make_unique<TPDFBilevelReducer>(w, FHeight, outW, outH, zero, one);
    else
      raster.assign(rowBytes * size_t(FHeight), 0);
  };
  const TBRKCCITTDecoder::TRowSink sink = [&](const uint8_t* Row) {
    if (rows >= size_t(FHeight)) return;
    if (reducer)
      reducer->AddRow(Row);
    else
      std::memcpy(raster.data() + rows * rowBytes, Row, rowBytes);
    ++rows;
  };
  restart();

  bool decoded = false;
  std::string why;
  if (!FaxFallbackOnly) {
    try {
      TBRKCCITTDecoder decoder(columns, FHeight, 1, align, false);
      if (k < 0) {
        decoded = decoder.DecodeG4(FImageData, sink);
        why = decoder.LastError();
        if (decoded && !decoder.Diagnostic().empty()) FFailureMessage = decoder.Diagnostic();
      } else if (k == 0) {
        decoded = decoder.DecodeG31D(FImageData, sink);
        why = decoder.LastError();
      } else {
        // Faults of two-dimensional T.4 data fail this decode like the others.
        decoder.DecodeG32D(FImageData, sink);
        decoded = true;
      }
    } catch (const ECCITTError& e) {
      why = e.what();
    }
  }

  if (!decoded) {
    // Kept as a diagnostic also when libtiff then decodes the image.
    if (!FaxFallbackOnly) FFailureMessage = "Fax data our decoder rejects: " + why;
    // The wrap as the platform's TIFF decoder reads it: byte-aligned T.6 has
    // no TIFF form, so it becomes an all-white image.
    TPDFTIFFMaker maker;
    maker.FWidth = columns;
    maker.FHeight = FHeight;
    maker.FCompression = k < 0    ? TTIFFCompression::ttCCITT4
                         : k == 0 ? TTIFFCompression::ttCCITT31d
                                  : TTIFFCompression::ttCCITT32d;
    maker.FEncodedByteAlign = align;
    maker.FSource = k < 0 && align ? BlankG4Data(FHeight, columns) : FImageData;
    // Black is 1 in the picture exactly when the palette is swapped (for a
    // stencil, when it is not: its PNG swaps once more).
    maker.FReversed = swap != stencil;
    maker.FHorizontalDPI = maker.FVerticalDPI = 0;
    FImageData.clear();
    FImageData.shrink_to_fit();
    std::string tiff;
    maker.WriteTIFFToStream(tiff);
    maker.FSource.clear();
    restart();
    // libtiff's fax samples are 1 for black runs whatever the photometric
    // reading, as our raster is.
    std::string error;
    int tw = 0, th = 0;
    if (DecodeTIFFBilevelRows(tiff, reduce ? kMaxReducedBilevelPixels : MaxPixels, tw, th, sink, &error) &&
        tw == columns && th == FHeight && rows == size_t(FHeight)) {
      decoded = true;
    } else {
      why = (why.empty() ? std::string() : why + " ") + "libtiff: " + error;
    }
  }
  FImageData.clear();
  FImageData.shrink_to_fit();
  if (!decoded) {
    // A damaged image fails alone; the renderer notes it and the page goes on.
    FFailureMessage = "Fax image cannot be decoded: " + why;
    Fail(TPDFImageFailure::CodecFailed, true);
    return;
  }
  if (reducer) {
    FinishBilevelReduction(*reducer);
    return;
  }
  FinishFaxPicture(raster, columns, swap);
}

void TPDFImageDecoder::FaxColors(bool Swap, TColor& Zero, TColor& One) {
  const TColor white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);
  TColor entry0 = black, entry1 = white;
  const bool stencil = FMaskType == TPDFMaskType::mtStencil && !FChildMask;
  if (FColorSpace == "DeviceGray" || stencil) {
    entry0 = white, entry1 = black;
  } else if (FColorSpace == "Indexed" && FIndexedHival > 0 &&
             (FIndexedBaseColorSpace == "DeviceCMYK" || FIndexedBaseColorSpace == "DeviceRGB")) {
    const std::array<TColor, 256> palette = IndexedPalette(false);
    entry1 = palette[0], entry0 = palette[1];
  }
  if (Swap) std::swap(entry0, entry1);
  // A stencil paints where its picture is white: the bits of black runs,
  // or of white ones when the palette is swapped.
  if (stencil) entry0 = Swap ? white : black, entry1 = Swap ? black : white;
  Zero = entry0, One = entry1;
}

void TPDFImageDecoder::FinishFaxPicture(const std::vector<uint8_t>& Raster, int Columns, bool Swap) {
  TColor entry0 = 0, entry1 = 0;
  FaxColors(Swap, entry0, entry1);
  // A stencil's samples are turned so that 1 paints: the fill colour goes to
  // the entry that was white (the same pixels as the palette swapped).
  const bool stencil = FMaskType == TPDFMaskType::mtStencil && !FChildMask;
  const bool flip = stencil && Swap;
  if (stencil) entry0 = MakeColor(0, 0, 0), entry1 = MakeColor(255, 255, 255);

  const int w = std::min(FWidth, Columns);  // cut to /Width
  const size_t srcBytes = (size_t(Columns) + 7) / 8;
  const size_t rowBytes = (size_t(w) + 7) / 8;
  const uint8_t tail = uint8_t(0xFF00 >> ((w - 1) % 8 + 1));  // the last byte's bits that are pixels
  auto bitmap = std::make_unique<TBRKBitmap>(w, FHeight, TBRKPixelFormat::pf1bit);
  bitmap->SetPalette({entry0, entry1});
  for (int y = 0; y < FHeight; ++y) {
    uint8_t* dst = bitmap->ScanLine(y);
    std::memcpy(dst, Raster.data() + size_t(y) * srcBytes, rowBytes);
    if (flip)
      for (size_t i = 0; i < rowBytes; ++i) dst[i] = uint8_t(~dst[i]);
    dst[rowBytes - 1] &= tail;
  }
  FValidImage = true;
  FBitmap = std::move(bitmap);
  if (stencil) KeepEncodedStencil(*FBitmap);
}

}  // namespace kfv
