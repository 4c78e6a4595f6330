// Raw samples into pictures, and the colour conversions the codec paths share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/stream_filters.h"
#include "engine/device/png_encoder.h"
#include "engine/device/png_stream.h"
#include "engine/images/image_decoder.h"
#include "engine/images/image_reduction.h"
#include "engine/platform/color_profile.h"
#include "engine/platform/round_half_even.h"

namespace kfv {

namespace {

// DeviceN spaces name at most 32 colorants.
constexpr int kMaxComponents = 32;
// Distinct DeviceN colours remembered per image; past that each pixel asks the space.
constexpr size_t kDeviceNCacheLimit = 1 << 16;

inline void PutBGR(uint8_t* P, uint8_t R, uint8_t G, uint8_t B) {
  P[0] = B;
  P[1] = G;
  P[2] = R;
  P[3] = 0xFF;
}
inline void PutColor(uint8_t* P, TColor C) { PutBGR(P, ColorRed(C), ColorGreen(C), ColorBlue(C)); }

// The rows of the sample data, each RowLength bytes; rows the data does not
// reach (wholly or in part) read as zero bytes, without the data being grown.
class TSampleRows {
 public:
  TSampleRows(const std::string& Data, uint64_t RowLength) : FData(Data), FRowLength(size_t(RowLength)) {}
  const uint8_t* Row(int Y) {
    const size_t start = size_t(Y) * FRowLength;
    if (start + FRowLength <= FData.size()) return reinterpret_cast<const uint8_t*>(FData.data()) + start;
    FPadded.assign(FRowLength, 0);
    if (start < FData.size()) std::memcpy(FPadded.data(), FData.data() + start, FData.size() - start);
    return FPadded.data();
  }

 private:
  const std::string& FData;
  size_t FRowLength;
  std::vector<uint8_t> FPadded;
};

// Count samples of Bits bits from Row into Out as their values (16-bit
// samples give their high byte), most significant bits first.
void UnpackSamples(const uint8_t* Row, int Bits, size_t Count, uint8_t* Out) {
  switch (Bits) {
    case 8: std::memcpy(Out, Row, Count); return;
    case 16:
      for (size_t i = 0; i < Count; ++i) Out[i] = Row[2 * i];
      return;
    default: {
      const unsigned mask = (1u << Bits) - 1;
      const int perByte = 8 / Bits;
      for (size_t i = 0; i < Count; ++i) {
        const int shift = 8 - Bits * (1 + int(i % size_t(perByte)));
        Out[i] = uint8_t((Row[i / size_t(perByte)] >> shift) & mask);
      }
    }
  }
}

// One sample at its full precision, for colour keys.
inline unsigned SampleAt(const uint8_t* Row, int Bits, size_t Index) {
  switch (Bits) {
    case 8: return Row[Index];
    case 16: return unsigned(Row[2 * Index]) << 8 | Row[2 * Index + 1];
    default: {
      const int perByte = 8 / Bits;
      const int shift = 8 - Bits * (1 + int(Index % size_t(perByte)));
      return (Row[Index / size_t(perByte)] >> shift) & ((1u << Bits) - 1);
    }
  }
}

// Sample values scaled to 0..255: v*255, v*255 div 3, v*255 div 15, v, high byte.
std::array<uint8_t, 256> ScaleTable(int Bits) {
  std::array<uint8_t, 256> t{};
  const unsigned maxv = Bits < 8 ? (1u << Bits) - 1 : 255;
  for (unsigned v = 0; v < 256; ++v) t[v] = uint8_t(v <= maxv ? v * 255 / maxv : 0);
  return t;
}

bool IsGrayFamily(const std::string& Space) { return Space == "DeviceGray"; }

}  // namespace

int TPDFImageDecoder::ComponentsPerPixel() const {
  if (FMaskType == TPDFMaskType::mtStencil) return 1;  // a stencil has one sample a pixel, whatever it names
  if (FColorSpace == "Separation") return 1;
  if (FColorSpace == "Lab") return 3;
  if (FColorSpace == "DeviceCMYK") return 4;
  if (FColorSpace == "DeviceRGB") return 3;
  if (FColorSpace == "DeviceN") return FDeviceNColorSpace ? FDeviceNColorSpace->FComponentCount : 0;
  return 1;
}

bool TPDFImageDecoder::CheckRawGeometry(uint64_t& RowLength) {
  if (FWidth <= 0 || FHeight <= 0) {
    Fail(TPDFImageFailure::BadSize, false);
    return false;
  }
  if (FWidth > kMaxImageSide || FHeight > kMaxImageSide) {
    Fail(TPDFImageFailure::OverBudget, true);
    return false;
  }
  const int b = FBitsPerComponent;
  const int n = ComponentsPerPixel();
  if ((b != 1 && b != 2 && b != 4 && b != 8 && b != 16) || n < 1 || n > kMaxComponents) {
    Fail(TPDFImageFailure::BadSampleFormat, false);
    return false;
  }
  const uint64_t bits = uint64_t(n) * uint64_t(FWidth) * uint64_t(b);  // < 2^30: a side is at most 2^20
  RowLength = (bits + 7) / 8;
  // The samples are held whole (over the pixel budget, while their rows are
  // averaged down), so they must fit the byte budget: the filters may
  // produce that much for them (TPDFDecodeAllowance), no more; rows past what
  // they produce would read as zeros.
  if (uint64_t(FHeight) * RowLength > uint64_t(std::max<int64_t>(MaxBytes, 0))) {
    Fail(TPDFImageFailure::OverBudget, true);
    return false;
  }
  return true;
}

bool TPDFImageDecoder::ImageSizeAllowed() const {
  return FWidth > 0 && FHeight > 0 && FWidth <= kMaxImageSide && FHeight <= kMaxImageSide &&
         int64_t(FWidth) * FHeight <= std::min<int64_t>(MaxPixels, kMaxImagePixels);
}

std::array<TColor, 256> TPDFImageDecoder::IndexedPalette(bool AllBases) {
  std::array<TColor, 256> pal{};
  if (FIndexedHival < 0) return pal;
  const std::string& base = FIndexedBaseColorSpace;
  const auto* l = reinterpret_cast<const uint8_t*>(FIndexedData.data());
  const uint64_t len = FIndexedData.size();
  for (uint64_t k = 0; k < 256; ++k) {
    const uint64_t i = std::min<uint64_t>(k, uint64_t(FIndexedHival));
    if (base == "DeviceRGB" || base == "Lab") {
      if (3 * i + 3 <= len) pal[k] = MakeColor(l[3 * i], l[3 * i + 1], l[3 * i + 2]);
    } else if (base == "DeviceGray") {
      if (i + 1 <= len) pal[k] = MakeColor(l[i], l[i], l[i]);
    } else if (base == "DeviceCMYK") {
      if (4 * i + 4 <= len) {
        TPDFCMYKColor c{l[4 * i] / 255.0, l[4 * i + 1] / 255.0, l[4 * i + 2] / 255.0, l[4 * i + 3] / 255.0};
        const TPDFRGBColor rgb = ColorManager().CMYK2RGB(c);
        pal[k] = MakeColor(UnitToByte(rgb.Red), UnitToByte(rgb.Green), UnitToByte(rgb.Blue));
      }
    } else if (AllBases && base == "DeviceN" && FDeviceNColorSpace) {
      const uint64_t n = uint64_t(std::max(FDeviceNColorSpace->FComponentCount, 0));
      if (n > 0 && n * (i + 1) <= len) {
        TPDFDeviceNColor c(n);
        for (uint64_t j = 0; j < n; ++j) c[j] = l[n * i + j] / 255.0;
        FDeviceNColorSpace->GetColor(c, true);
        pal[k] = FDeviceNColorSpace->FResultColor;
      }
    } else if (AllBases && base == "Separation" && FSeparationColorSpace) {
      // A tint lookup: the rule of the other bases carried over, where the
      // table would otherwise leave the picture black.
      if (i + 1 <= len) {
        FSeparationColorSpace->GetColor(l[i] / 255.0, true);
        pal[k] = FSeparationColorSpace->FResultColor;
      }
    }
  }
  return pal;
}

namespace {

// The numbers of a /Decode text, empty unless it is an array of numbers.
std::vector<double> DecodeNumbers(const std::string& Text) {
  std::vector<double> out;
  if (Text.empty()) return out;
  TPDFStructure local;
  auto* a = PDFCast<TPDFArray>(local.Decode(Text));
  if (!a) return out;
  for (int32_t i = 0; i < a->Count(); ++i) {
    const std::optional<double> v = PDFNumberOf(a->GetItem(i));
    if (!v || !std::isfinite(*v)) return {};
    out.push_back(*v);
  }
  return out;
}

}  // namespace

std::vector<std::array<uint8_t, 256>> TPDFImageDecoder::DecodeTables(int Components) const {
  const std::vector<double> d = DecodeNumbers(FDecode);
  if (Components < 1 || d.size() < size_t(2 * Components)) return {};
  bool identity = true;
  for (int c = 0; c < Components; ++c) identity = identity && d[size_t(2 * c)] == 0 && d[size_t(2 * c + 1)] == 1;
  if (identity) return {};
  std::vector<std::array<uint8_t, 256>> tables(static_cast<size_t>(Components));
  for (int c = 0; c < Components; ++c) {
    const double lo = d[size_t(2 * c)], hi = d[size_t(2 * c + 1)];
    for (int v = 0; v < 256; ++v) tables[size_t(c)][size_t(v)] = UnitToByte(lo + v / 255.0 * (hi - lo));
  }
  return tables;
}

std::array<uint8_t, 256> TPDFImageDecoder::IndexDecodeTable(int Bits) const {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[size_t(v)] = uint8_t(v);
  const std::vector<double> d = DecodeNumbers(FDecode);
  if (d.size() < 2 || Bits < 1 || Bits > 8) return t;
  const double maxv = double((1 << Bits) - 1);
  for (int v = 0; v <= int(maxv); ++v)
    t[size_t(v)] = uint8_t(std::clamp<int64_t>(RoundHalfEven(d[0] + v * (d[1] - d[0]) / maxv), 0, 255));
  return t;
}

void TPDFImageDecoder::ApplyDecodeToPicture(TBRKBitmap& Bitmap, int Components) const {
  const auto tables = DecodeTables(Components);
  if (tables.empty()) return;
  if (Bitmap.PixelFormat() != TBRKPixelFormat::pf24bit && Bitmap.PixelFormat() != TBRKPixelFormat::pf32bit) return;
  // Channels blue, green, red take the components red, green, blue; one
  // component is every channel.
  const auto& r = tables[0];
  const auto& g = tables[Components == 3 ? 1 : 0];
  const auto& b = tables[Components == 3 ? 2 : 0];
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x, p += 4) {
      p[0] = b[p[0]];
      p[1] = g[p[1]];
      p[2] = r[p[2]];
    }
  }
}

bool TPDFImageDecoder::ColorKeyUsable() {
  // Keys compare samples in their own units; a key array that does not give
  // a range per component keys out nothing.
  if (FMaskColor.size() >= size_t(2 * ComponentsPerPixel())) return true;
  FMaskType = TPDFMaskType::mtNone;
  FMaskColor.clear();
  return false;
}

bool TPDFImageDecoder::ColorKeyed(const uint8_t* Row, int X) const {
  const int n = ComponentsPerPixel();
  for (int c = 0; c < n; ++c) {
    const double v = SampleAt(Row, FBitsPerComponent, size_t(X) * size_t(n) + size_t(c));
    if (!(v >= FMaskColor[size_t(2 * c)] && v <= FMaskColor[size_t(2 * c + 1)])) return false;
  }
  return true;
}

void TPDFImageDecoder::BuildColorKeyMask(uint64_t RowLength) {
  auto mask =
      std::make_unique<TBRKBitmap>(FWidth, FHeight, TBRKPixelFormat::pf8bit);  // throws beyond the bitmap's limits
  mask->SetPalette({0x000000, 0xFFFFFF});
  TSampleRows rows(FImageData, RowLength);
  for (int y = 0; y < FHeight; ++y) {
    const uint8_t* row = rows.Row(y);
    uint8_t* out = mask->ScanLine(y);
    for (int x = 0; x < FWidth; ++x) out[x] = ColorKeyed(row, x) ? 0 : 1;
  }
  mask->SetPixelFormat(TBRKPixelFormat::pf24bit);
  FMaskBitmap = std::move(mask);
  FMaskDecode.clear();
  FMaskType = TPDFMaskType::mtExplicit;
}

void TPDFImageDecoder::SplitKeyedPicture() {
  // The averaged opacity becomes the mask, as a colour-key mask of the
  // picture's own size would be (white opaque).
  auto mask = std::make_unique<TBRKBitmap>(FBitmap->Width(), FBitmap->Height(), TBRKPixelFormat::pf24bit);
  for (int y = 0; y < FBitmap->Height(); ++y) {
    const uint8_t* p = FBitmap->ScanLine(y);
    uint8_t* m = mask->ScanLine(y);
    for (int x = 0; x < FBitmap->Width(); ++x, p += 4, m += 4) m[0] = m[1] = m[2] = p[3], m[3] = 0xFF;
  }
  FBitmap->SetHasAlpha(false);
  FBitmap->SetPixelFormat(TBRKPixelFormat::pf24bit);
  FMaskBitmap = std::move(mask);
  FMaskDecode.clear();
  FMaskType = TPDFMaskType::mtExplicit;
}

void TPDFImageDecoder::DecodeRawSamples() {
  uint64_t rowLength = 0;
  if (!CheckRawGeometry(rowLength)) return;
  FValidImage = true;
  bool invert = StartsWithA(FDecode, "[ 1 0");
  if (FMaskType == TPDFMaskType::mtStencil) invert = !invert;  // a stencil paints its 0 samples by default
  const uint64_t needed = uint64_t(FHeight) * rowLength;
  if (FImageData.size() > needed) FImageData.resize(size_t(needed));
  const int b = FBitsPerComponent;
  const int n = ComponentsPerPixel();
  const int w = FWidth;

  // A picture over the pixel budget, or with a side longer than a bitmap
  // holds, is averaged down while its rows are converted, within the bytes
  // its samples leave of the budget: drawn at page resolution it loses nothing.
  int outW = w, outH = FHeight;
  const int64_t left = std::max<int64_t>(MaxBytes - GetImageDataSize(), 0) / 4;
  FitImageSize(w, FHeight,
               ImageSizeAllowed() ? MaxPixels : std::min({MaxPixels, kMaxImagePixels, std::max<int64_t>(left, 1)}),
               outW, outH);
  bool reduce = outW != w || outH != FHeight;
  // A 1-bit picture longer on a side than a bitmap holds (a banner-wide
  // soft mask) is counted from its bits into a picture of the size it is
  // drawn at, or the largest a bitmap holds: never widened to four bytes a
  // pixel at nearly its full size.
  const bool tints = b == 1 && TwoTints();
  const bool oneBit = b == 1 && (FColorSpace == "DeviceGray" || FMaskType == TPDFMaskType::mtStencil ||
                                 FColorSpace == "Indexed" || tints);
  if (oneBit && reduce && FMaskType != TPDFMaskType::mtColorKey) {
    TColor zero = 0, one = 0;
    BilevelSampleColors(zero, one);
    std::unique_ptr<TPDFBilevelReducer> rowsInto = BeginBilevelReduction(w, FHeight, zero, one);
    if (!rowsInto) return;
    TSampleRows rows(FImageData, rowLength);
    for (int y = 0; y < FHeight; ++y) rowsInto->AddRow(rows.Row(y));
    FinishBilevelReduction(*rowsInto);
    FDecode = "[ 0 1 ]";
    if (FMaskType == TPDFMaskType::mtNone && !FChildMask) {
      FImageData.clear();
      FImageData.shrink_to_fit();
    }
    return;
  }

  // One-bit grey, Indexed and stencil samples stay a bit a pixel; others
  // become four bytes a pixel, averaged down when that is over the bytes
  // left in the budget.
  const bool stencil = FMaskType == TPDFMaskType::mtStencil;
  const bool bilevel = oneBit && !reduce;
  if (bilevel) {
    if (!ReserveBytes(TBRKBitmap::SizeInBytes(w, FHeight, TBRKPixelFormat::pf1bit))) {
      Fail(TPDFImageFailure::OverBudget, true);
      return;
    }
  } else {
    const int64_t room = MaxBytes - GetImageDataSize();
    if (!reduce && !ReserveBytes(TBRKBitmap::SizeInBytes(w, FHeight, TBRKPixelFormat::pf24bit))) {
      FitImageSize(w, FHeight, std::max<int64_t>(room / 4, 1), outW, outH);
      reduce = true;
    }
    if (reduce) ReserveBytes(TBRKBitmap::SizeInBytes(outW, outH, TBRKPixelFormat::pf24bit));
  }

  // Keys compare samples: a picture that is reduced takes them as opacity
  // before its rows are averaged, so keyed parts stay transparent.
  bool keyReduced = false;
  if (FMaskType == TPDFMaskType::mtColorKey && ColorKeyUsable()) {
    if (reduce)
      keyReduced = true;
    else
      BuildColorKeyMask(rowLength);
  }

  // 1-bit grey pictures stay 1-bit: the rows are the picture.
  if (FColorSpace == "DeviceGray" && b == 1 && FMaskType != TPDFMaskType::mtStencil && !reduce) {
    FBitmap = std::make_unique<TBRKBitmap>(w, FHeight, TBRKPixelFormat::pf1bit);
    FBitmap->SetPalette({0x000000, 0xFFFFFF});
    TSampleRows rows(FImageData, rowLength);
    for (int y = 0; y < FHeight; ++y) {
      const uint8_t* src = rows.Row(y);
      uint8_t* dst = FBitmap->ScanLine(y);
      if (invert)
        for (uint64_t i = 0; i < rowLength; ++i) dst[i] = uint8_t(~src[i]);
      else
        std::memcpy(dst, src, size_t(rowLength));
    }
    FDecode = "[ 0 1 ]";
    return;
  }

  // A one-bit stencil is its own 1-bit picture: painted samples are 1 after
  // the inversion. It keeps that picture beside the PNG drawn at its size.
  if (stencil && bilevel) {
    TBRKBitmap picture(w, FHeight, TBRKPixelFormat::pf1bit);
    picture.SetPalette({0x000000, 0xFFFFFF});
    TSampleRows rows(FImageData, rowLength);
    const uint8_t tail = uint8_t(0xFF00 >> ((w - 1) % 8 + 1));  // the last byte's bits that are pixels
    for (int y = 0; y < FHeight; ++y) {
      const uint8_t* src = rows.Row(y);
      uint8_t* dst = picture.ScanLine(y);
      if (invert)
        for (uint64_t i = 0; i < rowLength; ++i) dst[i] = uint8_t(~src[i]);
      else
        std::memcpy(dst, src, size_t(rowLength));
      dst[rowLength - 1] &= tail;
    }
    FDecode = "[ 0 1 ]";
    KeepEncodedStencil(picture);
    FBitmap = std::make_unique<TBRKBitmap>(std::move(picture));
    return;
  }

  // A one-bit Indexed picture is a 1-bit bitmap with the two colours its
  // samples look up, converted as a picture of those two pixels would be;
  // so is a one-bit picture of one tint, with its two colours.
  if ((FColorSpace == "Indexed" || tints) && bilevel) {
    TColor zero = 0, one = 0;
    BilevelSampleColors(zero, one);
    FBitmap = std::make_unique<TBRKBitmap>(w, FHeight, TBRKPixelFormat::pf1bit);
    FBitmap->SetPalette({zero, one});
    TSampleRows rows(FImageData, rowLength);
    for (int y = 0; y < FHeight; ++y) std::memcpy(FBitmap->ScanLine(y), rows.Row(y), size_t(rowLength));
    if (FColorSpace == "Separation") FDecode = "[ 0 1 ]";  // mapped into the colours, as grey samples are
    return;
  }

  std::unique_ptr<TPDFImageReducer> reducer;
  std::vector<uint8_t> fullRow;
  if (reduce) {
    reducer = std::make_unique<TPDFImageReducer>(w, FHeight, outW, outH, keyReduced);
    fullRow.assign(size_t(w) * 4, 0);
  } else {
    FBitmap = std::make_unique<TBRKBitmap>(w, FHeight, TBRKPixelFormat::pf24bit);
  }
  try {
    TSampleRows rows(FImageData, rowLength);
    std::vector<uint8_t> samples(b == 8 ? 0 : size_t(n) * size_t(w));
    const std::array<uint8_t, 256> scale = ScaleTable(b);
    const bool gray =
        FMaskType == TPDFMaskType::mtStencil || FColorSpace == "DeviceGray" || FColorSpace == "Separation";
    const bool rgb = FColorSpace == "DeviceRGB" || FColorSpace == "Lab";
    const bool cmyk = FColorSpace == "DeviceCMYK";
    const bool deviceN = FColorSpace == "DeviceN";
    const bool indexed = FColorSpace == "Indexed";
    std::array<TColor, 256> palette{};
    if (indexed) palette = IndexedPalette(true);
    // /Decode maps each component's samples (the inversion [1 0] is one
    // case); a stencil's Decode only says which samples paint.
    const std::vector<std::array<uint8_t, 256>> decode =
        FMaskType == TPDFMaskType::mtStencil || indexed || FColorSpace == "Lab"
            ? std::vector<std::array<uint8_t, 256>>()
            : DecodeTables(n);
    // Scaled samples through the decode table of each component.
    std::vector<std::array<uint8_t, 256>> tables(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
      for (int v = 0; v < 256; ++v)
        tables[size_t(c)][size_t(v)] = decode.empty() ? scale[size_t(v)] : decode[size_t(c)][scale[size_t(v)]];
    const std::array<uint8_t, 256> indexTable = IndexDecodeTable(b);
    std::unordered_map<std::string, TColor> deviceNCache;
    std::string key(size_t(n), '\0');
    TPDFDeviceNColor tints(static_cast<size_t>(n));
    // Recently converted CMYK values, by a hash of the four bytes.
    struct TCMYKSlot {
      uint32_t Key = 0xFFFFFFFF;
      uint8_t R = 0, G = 0, B = 0;
    };
    // A large picture of many inks remembers more of them: each slot is cheap
    // beside a conversion.
    std::vector<TCMYKSlot> cmykCache(!cmyk ? 0 : int64_t(w) * FHeight >= (int64_t(1) << 20) ? 65536 : 4096);
    const int cmykShift = cmykCache.size() == 65536 ? 16 : 20;
    // The simple manager's polynomial is called inline, on the same values.
    auto* simple = dynamic_cast<TPDFSimpleColorManager*>(&ColorManager());
    if (gray || rgb || cmyk || deviceN || indexed) {
      for (int y = 0; y < FHeight; ++y) {
        // 8-bit samples are read where they are, without a copy of the row.
        const uint8_t* s = rows.Row(y);
        if (b != 8) {
          UnpackSamples(s, b, samples.size(), samples.data());
          s = samples.data();
        }
        uint8_t* out = reducer ? fullRow.data() : FBitmap->ScanLine(y);
        if (gray && FMaskType == TPDFMaskType::mtStencil) {
          for (int x = 0; x < w; ++x, out += 4) {
            const uint8_t v = invert ? uint8_t(255 - scale[s[x]]) : scale[s[x]];
            PutBGR(out, v, v, v);
          }
        } else if (gray) {
          const auto& t = tables[0];
          for (int x = 0; x < w; ++x, out += 4) PutBGR(out, t[s[x]], t[s[x]], t[s[x]]);
        } else if (rgb) {
          const auto &tr = tables[0], &tg = tables[1], &tb = tables[2];
          for (int x = 0; x < w; ++x, out += 4, s += 3) PutBGR(out, tr[s[0]], tg[s[1]], tb[s[2]]);
        } else if (cmyk) {
          for (int x = 0; x < w; ++x, out += 4, s += 4) {
            const uint8_t c = tables[0][s[0]], m = tables[1][s[1]], ye = tables[2][s[2]], k = tables[3][s[3]];
            const uint32_t packed = uint32_t(c) << 24 | uint32_t(m) << 16 | uint32_t(ye) << 8 | k;
            TCMYKSlot& slot = cmykCache[(packed * 2654435761u) >> cmykShift];
            if (slot.Key != packed) {
              TPDFCMYKColor cc{c / 255.0, m / 255.0, ye / 255.0, k / 255.0};
              const TPDFRGBColor r = simple ? CMYKPolynomial(cc.Cyan, cc.Magenta, cc.Yellow, cc.Black)
                                            : ColorManager().CMYK2RGB(cc);
              slot = {packed, UnitToByte(r.Red), UnitToByte(r.Green), UnitToByte(r.Blue)};
            }
            PutBGR(out, slot.R, slot.G, slot.B);
          }
        } else if (deviceN) {
          for (int x = 0; x < w; ++x, out += 4, s += n) {
            for (int c = 0; c < n; ++c) key[size_t(c)] = char(tables[size_t(c)][s[c]]);
            auto hit = deviceNCache.find(key);
            TColor col;
            if (hit != deviceNCache.end()) {
              col = hit->second;
            } else {
              for (int c = 0; c < n; ++c) tints[size_t(c)] = uint8_t(key[size_t(c)]) / 255.0;
              FDeviceNColorSpace->GetColor(tints, true);
              col = FDeviceNColorSpace->FResultColor;
              if (deviceNCache.size() < kDeviceNCacheLimit) deviceNCache.emplace(key, col);
            }
            PutColor(out, col);
          }
        } else {
          for (int x = 0; x < w; ++x, out += 4) PutColor(out, palette[indexTable[s[x]]]);
        }
        if (keyReduced) {
          const uint8_t* row = rows.Row(y);
          for (int x = 0; x < w; ++x) fullRow[4 * size_t(x) + 3] = ColorKeyed(row, x) ? 0 : 0xFF;
        }
        if (reducer) reducer->AddRow(fullRow.data());
      }
    }
    if (reducer) FBitmap = std::make_unique<TBRKBitmap>(reducer->Take());
    if (keyReduced) SplitKeyedPicture();
    if (gray) FDecode = "[ 0 1 ]";
    if (rgb) FDecode = "[ 0 1 0 1 0 1 ]";
    if (FMaskType == TPDFMaskType::mtStencil) {
      EncodeStencil();
      return;
    }
    if (!FICCProfile.empty()) ApplyICCProfile(*FBitmap);
    if (FColorSpace == "Lab" || (indexed && FIndexedBaseColorSpace == "Lab")) ConvertLab(*FBitmap);
    if (FColorSpace == "Separation") ConvertSeparation(*FBitmap);
  } catch (const EBRKBitmapError&) {
    throw;  // a bitmap that cannot be made fails the image
  } catch (const std::exception&) {
    // The rows converted so far stay; the picture is still encoded below.
    if (!FBitmap && reducer) {
      FBitmap = std::make_unique<TBRKBitmap>(reducer->Take());
      if (keyReduced) SplitKeyedPicture();
    }
  }
  if (FMaskType == TPDFMaskType::mtStencil) {
    if (!FImageStream && !BilevelPicture()) EncodeStencil();
    return;
  }
  // The picture stays a bitmap until its first draw makes it a surface: the
  // samples it came from are not needed again.
  if (FMaskType == TPDFMaskType::mtNone && !FChildMask && FDecodeMode != TPDFImageDecodeMode::dmToNative) {
    FImageData.clear();
    FImageData.shrink_to_fit();
  }
}

bool TPDFImageDecoder::BilevelOverBudget(int64_t Width, int64_t Height) const {
  return Width * Height > MaxPixels || !ImageSizeWithinBudget(Width, Height);
}

bool TPDFImageDecoder::GreyReduction(TColor Zero, TColor One) const {
  return !FChildMask && (FMaskType == TPDFMaskType::mtNone || FMaskType == TPDFMaskType::mtStencil) &&
         TPDFBilevelReducer::GreyColors(Zero, One);
}

bool TPDFImageDecoder::BilevelReductionSize(int Width, int Height, int64_t Beside, int& OutWidth, int& OutHeight,
                                            bool Grey) {
  // Four bytes a pixel out, within what is left of the byte budget; grey
  // levels, a byte a pixel, are made the same size.
  const int64_t room = std::max<int64_t>(MaxBytes - GetImageDataSize() - Beside, 0) / 4;
  FitImageSize(Width, Height, std::min({MaxPixels, kMaxImagePixels, std::max<int64_t>(room, 1)}), OutWidth, OutHeight);
  // Drawn smaller on a bitmap: reduced to the size drawn, as a JPEG is
  // decoded at a reduced scale (a mask takes its image's drawn size).
  // Colour keys take the full size.
  if (FMaskType != TPDFMaskType::mtColorKey && DrawnWidth > 0 && DrawnHeight > 0) {
    const int dw = int(std::clamp(std::ceil(DrawnWidth - 0.01), 1.0, double(OutWidth)));
    const int dh = int(std::clamp(std::ceil(DrawnHeight - 0.01), 1.0, double(OutHeight)));
    if (dw < OutWidth || dh < OutHeight) {
      OutWidth = dw, OutHeight = dh;
      FSubsampled = true;
    }
  }
  return ReserveBytes(
      TBRKBitmap::SizeInBytes(OutWidth, OutHeight, Grey ? TBRKPixelFormat::pf8bit : TBRKPixelFormat::pf24bit) + Beside);
}

std::unique_ptr<TPDFBilevelReducer> TPDFImageDecoder::BeginBilevelReduction(int Width, int Height, TColor Zero,
                                                                            TColor One, int64_t Beside) {
  int w = 0, h = 0;
  if (Width <= 0 || Height <= 0 || Width > kMaxImageSide || Height > kMaxImageSide ||
      int64_t(Width) * Height > kMaxReducedBilevelPixels || !BilevelReductionSize(Width, Height, Beside, w, h)) {
    Fail(TPDFImageFailure::OverBudget, true);
    return nullptr;
  }
  return std::make_unique<TPDFBilevelReducer>(Width, Height, w, h, Zero, One);
}

void TPDFImageDecoder::FinishBilevelReduction(TPDFBilevelReducer& Reducer) {
  if (Reducer.Grey()) {
    // Drawn from its grey levels as they are: never widened to four bytes a pixel.
    TBRKSurface grey = Reducer.TakeGrey();
    if (grey.Empty()) throw EBRKBitmapError("The reduced picture cannot be made");
    FSurface = std::make_shared<const TBRKSurface>(std::move(grey));
    FGrey = FMaskType != TPDFMaskType::mtStencil;
    FBitmap = std::make_unique<TBRKBitmap>();
    FImageStream.reset();
    FNativeType = TPDFImageListItemType::nitUnknown;
    FValidImage = true;
    return;
  }
  FBitmap = std::make_unique<TBRKBitmap>(Reducer.Take());
  FImageStream.reset();
  FNativeType = TPDFImageListItemType::nitUnknown;
  FValidImage = true;
}

void TPDFImageDecoder::BilevelSampleColors(TColor& Zero, TColor& One) {
  const TColor black = MakeColor(0, 0, 0), white = MakeColor(255, 255, 255);
  const bool inverted = StartsWithA(FDecode, "[ 1 0");
  if (FMaskType == TPDFMaskType::mtStencil) {
    // Samples 0 paint, or samples 1 with Decode [1 0].
    Zero = inverted ? black : white, One = inverted ? white : black;
  } else if (FColorSpace == "Indexed") {
    const std::array<TColor, 256> palette = IndexedPalette(true);
    const std::array<uint8_t, 256> index = IndexDecodeTable(1);
    TBRKBitmap two(2, 1, TBRKPixelFormat::pf24bit);
    PutColor(two.ScanLine(0), palette[index[0]]);
    PutColor(two.ScanLine(0) + 4, palette[index[1]]);
    if (!FICCProfile.empty()) ApplyICCProfile(two);
    if (FIndexedBaseColorSpace == "Lab") ConvertLab(two);
    Zero = two.GetPixel(0, 0), One = two.GetPixel(1, 0);
  } else if (TwoTints()) {
    // Samples 0 and 1 through /Decode to tints, converted as the rows of a
    // picture of those two pixels would be.
    const std::vector<std::array<uint8_t, 256>> decode = DecodeTables(1);
    const std::array<uint8_t, 256> scale = ScaleTable(1);
    uint8_t t[2];
    for (int v = 0; v < 2; ++v) t[v] = decode.empty() ? scale[size_t(v)] : decode[0][scale[size_t(v)]];
    TBRKBitmap two(2, 1, TBRKPixelFormat::pf24bit);
    for (int v = 0; v < 2; ++v) {
      uint8_t* out = two.ScanLine(0) + 4 * v;
      if (FColorSpace == "DeviceN") {
        TPDFDeviceNColor tint(1, t[v] / 255.0);
        FDeviceNColorSpace->GetColor(tint, true);
        PutColor(out, FDeviceNColorSpace->FResultColor);
      } else {
        PutBGR(out, t[v], t[v], t[v]);
      }
    }
    if (!FICCProfile.empty()) ApplyICCProfile(two);
    if (FColorSpace == "Separation") ConvertSeparation(two);
    Zero = two.GetPixel(0, 0), One = two.GetPixel(1, 0);
  } else {
    Zero = inverted ? white : black, One = inverted ? black : white;
  }
}

bool TPDFImageDecoder::TwoTints() const {
  return FMaskType != TPDFMaskType::mtStencil &&
         ((FColorSpace == "Separation" && FSeparationColorSpace) ||
          (FColorSpace == "DeviceN" && FDeviceNColorSpace && FDeviceNColorSpace->FComponentCount == 1));
}

void TPDFImageDecoder::EncodeStencil() {
  // Painted samples (white after the grey conversion) become palette entry 1.
  // The picture's own size: a reduced stencil is smaller than the image.
  const int w = FBitmap->Width(), h = FBitmap->Height();
  TBRKBitmap stencil(w, h, TBRKPixelFormat::pf1bit);
  stencil.SetPalette({0x000000, 0xFFFFFF});
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = FBitmap->ScanLine(y);
    uint8_t* dst = stencil.ScanLine(y);
    std::memset(dst, 0, TBRKBitmap::RowBytes(w, TBRKPixelFormat::pf1bit));
    for (int x = 0; x < w; ++x)
      if (src[4 * size_t(x)] >= 128) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
  KeepEncodedStencil(stencil);
  // The 1-bit stencil is what a smaller drawing is averaged from.
  FBitmap = std::make_unique<TBRKBitmap>(std::move(stencil));
}

void TPDFImageDecoder::KeepEncodedStencil(TBRKBitmap& Stencil) {
  if (!KeepsEncodedStencil) return;
  // A stencil drawn at its size comes from a PNG whose palette the fill
  // colour patches; drawn smaller it is averaged from the bitmap.
  TBRKDecodedImage picture;
  picture.Bitmap = std::move(Stencil);  // lent to the encoder, not copied
  std::string png;
  EncodePNG(picture, png, TPNGCompression::pcFast);
  Stencil = std::move(picture.Bitmap);
  FImageStream = std::move(png);
  FNativeType = TPDFImageListItemType::nitPNG;
}

// ---------------------------------------------------------------- conversions

void TPDFImageDecoder::ApplyICCProfile(TBRKBitmap& Bitmap) {
  const bool gray = IsGrayFamily(FColorSpace) || (FColorSpace == "Indexed" && IsGrayFamily(FIndexedBaseColorSpace));
  if (Bitmap.PixelFormat() == TBRKPixelFormat::pf24bit || Bitmap.PixelFormat() == TBRKPixelFormat::pf32bit)
    kfv::ApplyICCProfile(Bitmap, FICCProfile, gray);  // a profile of another kind is skipped there
  FICCProfile.clear();
}

void TPDFImageDecoder::ConvertLab(TBRKBitmap& Bitmap) {
  if (!FLabColorSpace) return;
  double L[256], A[256], B[256];
  for (int k = 0; k < 256; ++k) {
    L[k] = k * 100.0 / 255.0;
    A[k] = FLabColorSpace->ScaleA(k, 255);
    B[k] = FLabColorSpace->ScaleB(k, 255);
  }
  TPDFLabColor zero;
  FLabColorSpace->GetColor(zero, ColorManager());  // hands the space's white point and range to the manager
  try {
    Bitmap.SetPixelFormat(TBRKPixelFormat::pf24bit);
  } catch (const EBRKBitmapError&) {
    FLoadException = true;
    return;
  }
  uint32_t last = 0xFFFFFFFF;
  uint8_t rgb[3] = {0, 0, 0};
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x, p += 4) {
      const uint32_t in = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      if (in != last) {
        last = in;
        TPDFLabColor c{L[p[2]], A[p[1]], B[p[0]]};
        const TPDFRGBColor r = ColorManager().Lab2RGB(c);
        rgb[0] = UnitToByte(r.Red), rgb[1] = UnitToByte(r.Green), rgb[2] = UnitToByte(r.Blue);
      }
      PutBGR(p, rgb[0], rgb[1], rgb[2]);
    }
  }
}

void TPDFImageDecoder::ConvertSeparation(TBRKBitmap& Bitmap) {
  if (!FSeparationColorSpace) return;
  try {
    Bitmap.SetPixelFormat(TBRKPixelFormat::pf24bit);
  } catch (const EBRKBitmapError&) {
    FLoadException = true;
    return;
  }
  TColor table[256];
  for (int k = 0; k < 256; ++k) {
    FSeparationColorSpace->GetColor(k / 255.0, true);
    table[k] = FSeparationColorSpace->FResultColor;
  }
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x, p += 4) PutColor(p, table[p[0]]);
  }
}

void TPDFImageDecoder::ConvertDeviceN(TBRKBitmap& Bitmap) {
  if (!FDeviceNColorSpace) return;
  try {
    Bitmap.SetPixelFormat(TBRKPixelFormat::pf24bit);
  } catch (const EBRKBitmapError&) {
    FLoadException = true;
    return;
  }
  // Only the first component varies (it comes from the blue byte): 256 colours.
  const int n = std::max(FDeviceNColorSpace->FComponentCount, 1);
  TColor table[256];
  TPDFDeviceNColor tints(size_t(n), 0.0);
  for (int k = 0; k < 256; ++k) {
    tints[0] = k / 255.0;
    FDeviceNColorSpace->GetColor(tints, true);
    table[k] = FDeviceNColorSpace->FResultColor;
  }
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x, p += 4) PutColor(p, table[p[0]]);
  }
}

void TPDFImageDecoder::ExpandIndexed() {
  if (!FBitmap || FBitmap->PixelFormat() != TBRKPixelFormat::pf8bit || FColorSpace != "Indexed" ||
      FBitsPerComponent != 8)
    return;
  // Every base the raw samples' palette knows: a picture of indices left as
  // it is would show them as greys.
  if (!IndexColorsKnown(false)) return;
  const std::array<TColor, 256> palette = IndexedPalette(true);
  std::unique_ptr<TBRKBitmap> out;
  try {
    // The picture's own size: the indices are its pixels.
    out = std::make_unique<TBRKBitmap>(FBitmap->Width(), FBitmap->Height(), TBRKPixelFormat::pf24bit);
  } catch (const EBRKBitmapError&) {
    FLoadException = true;
    return;
  }
  for (int y = 0; y < out->Height(); ++y) {
    const uint8_t* src = FBitmap->ScanLine(y);
    uint8_t* dst = out->ScanLine(y);
    for (int x = 0; x < out->Width(); ++x, dst += 4) PutColor(dst, palette[src[x]]);
  }
  FBitmap = std::move(out);
  // A Lab base's entries are L*, a*, b* bytes until converted, as raw samples' are.
  if (FIndexedBaseColorSpace == "Lab") ConvertLab(*FBitmap);
}

bool TPDFImageDecoder::IndexColorsKnown(bool Final) const {
  const std::string& base = FIndexedBaseColorSpace;
  return base == "DeviceGray" || base == "DeviceRGB" || base == "DeviceCMYK" ||
         (base == "DeviceN" && FDeviceNColorSpace) || (base == "Separation" && FSeparationColorSpace) ||
         (!Final && base == "Lab" && FLabColorSpace);
}

}  // namespace kfv
