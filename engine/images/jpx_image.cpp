#include "engine/images/jpx_image.h"

#include <algorithm>
#include <vector>

#include "engine/images/image_reduction.h"
#include "engine/platform/image_codec.h"
#include "engine/platform/jpx_codec.h"
#include "engine/platform/round_half_even.h"

namespace kfv {

namespace {

// A sample as a byte: precision 8 keeps its value, others scale to 0..255
// (a palette index keeps its value whatever the precision, up to 255).
// Signed samples are moved up by half their range first. 64-bit throughout:
// precisions up to 31 bits.
inline uint8_t SampleByte(int32_t Sample, int64_t Offset, int64_t Max, bool AsItStands) {
  const int64_t v = std::clamp<int64_t>(int64_t(Sample) + Offset, 0, Max);
  return AsItStands ? uint8_t(std::min<int64_t>(v, 255)) : uint8_t(v * 255 / Max);
}

uint8_t ClampByte(double V) { return uint8_t(std::clamp<int64_t>(RoundHalfEven(V), 0, 255)); }

}  // namespace

void TPDFJPXImage::LoadFromStream(std::string_view Data, const TBRKJPXLimits& Limits) {
  FBitmap = TBRKBitmap();
  FPlacedAsCMYK = false;
  TBRKJPXImage jpx;
  // An Indexed space of the document looks its indices up itself: a JP2
  // palette of the file's own is not applied, as pdftoppm and mutool draw it.
  jpx.SetKeepPaletteIndices(FIndexed);
  try {
    jpx.Decode(Data, Limits);
  } catch (const EBRKJPXError& e) {
    throw EPDFJPXError(e.Kind() == EBRKJPXError::TKind::NotJPEG2000 ? kJPXNotJPEG2000 : kJPXCannotDecode);
  }
  const auto& comps = jpx.Components();
  const int n = int(comps.size());
  const int w = jpx.Width(), h = jpx.Height();
  if (n < 1 || w < 1 || h < 1 || int64_t(w) * h > Limits.MaxPixels) throw EPDFJPXError(kJPXCannotDecode);

  // Target byte of each used component (byte 0 blue, 1 green, 2 red, 3 the fourth).
  std::vector<int> target(size_t(n), -1);
  TBRKPixelFormat format;
  bool cmyk = false;
  if (n == 3 || n == 4) {
    format = n == 3 ? TBRKPixelFormat::pf24bit : TBRKPixelFormat::pf32bit;
    cmyk = n == 4 && (FUseCMYK || jpx.ColorSpace() == TBRKJPXColorSpace::CMYK);
    if (cmyk) {
      for (int i = 0; i < 4; ++i) target[size_t(i)] = 3 - i;  // C, M, Y, K in bytes 3, 2, 1, 0
    } else {
      // Colour components in their (channel-definition) order as red, green,
      // blue; an opacity component, or else the fourth, in byte 3.
      int next = 2;
      for (int i = 0; i < n; ++i)
        if (comps[size_t(i)].Alpha == 0 && next >= 0) target[size_t(i)] = next--;
      for (int i = 0; i < n; ++i)
        if (target[size_t(i)] < 0 && n == 4) {
          target[size_t(i)] = 3;
          break;
        }
    }
  } else {
    format = TBRKPixelFormat::pf8bit;  // grey from the first component
    target[0] = 0;
  }

  // Each used component's sample row and column for a pixel: subsampled
  // components repeat each sample over their step, every index inside the
  // component's own rows and columns.
  struct TPlace {
    const TBRKJPXComponent* C = nullptr;
    int Target = 0;
    int64_t Max = 0, Offset = 0;
    bool AsItStands = false;
    std::vector<int> Column;
  };
  std::vector<TPlace> places;
  for (int i = 0; i < n; ++i) {
    if (target[size_t(i)] < 0) continue;
    const TBRKJPXComponent& c = comps[size_t(i)];
    TPlace p;
    p.C = &c;
    p.Target = target[size_t(i)];
    p.Max = (int64_t(1) << c.Precision) - 1;
    p.Offset = c.Signed ? int64_t(1) << (c.Precision - 1) : 0;
    p.AsItStands = c.Precision == 8 || (FIndexed && format == TBRKPixelFormat::pf8bit);
    p.Column.resize(size_t(w));
    for (int x = 0; x < w; ++x) p.Column[size_t(x)] = std::min(x / c.Dx, c.Width - 1);
    places.push_back(std::move(p));
  }
  const int bytes = format == TBRKPixelFormat::pf8bit ? 1 : 4;
  auto placeRow = [&](int Y, uint8_t* Row, int Step) {
    for (const TPlace& p : places) {
      const int32_t* src = p.C->Data + size_t(std::min(Y / p.C->Dy, p.C->Height - 1)) * size_t(p.C->Width);
      uint8_t* d = Row + p.Target;
      for (int x = 0; x < w; ++x, d += Step) *d = SampleByte(src[p.Column[size_t(x)]], p.Offset, p.Max, p.AsItStands);
    }
  };

  TBRKBitmap bm;
  if (ImageSizeWithinBudget(w, h)) {
    try {
      bm = TBRKBitmap(w, h, format);
    } catch (const EBRKBitmapError&) {
      throw EPDFJPXError(kJPXCannotDecode);
    }
    for (int y = 0; y < h; ++y) placeRow(y, bm.ScanLine(y), bytes);
  } else {
    // A side longer than a bitmap holds (the codec reduced what it could):
    // the rows are averaged down to the largest size that fits. The four
    // inks of CMYK are not averaged that way.
    if (cmyk) throw EPDFJPXError(kJPXCannotDecode);
    int ow = 0, oh = 0;
    FitImageSize(w, h, kMaxImagePixels, ow, oh);
    const bool alpha = format == TBRKPixelFormat::pf32bit;
    const bool lookUp = FIndexed && FHasIndexColors && format == TBRKPixelFormat::pf8bit;
    std::vector<uint8_t> row(size_t(w) * 4, 0xFF);
    try {
      TPDFImageReducer reducer(w, h, ow, oh, alpha);
      for (int y = 0; y < h; ++y) {
        placeRow(y, row.data(), 4);
        if (lookUp) {
          for (size_t x = 0; x < size_t(w); ++x) {
            const TColor c = FIndexColors[row[4 * x]];
            row[4 * x] = ColorBlue(c), row[4 * x + 1] = ColorGreen(c), row[4 * x + 2] = ColorRed(c);
          }
        } else if (format == TBRKPixelFormat::pf8bit) {
          for (size_t x = 0; x < size_t(w); ++x) row[4 * x + 1] = row[4 * x + 2] = row[4 * x];
        }
        reducer.AddRow(row.data());
      }
      TBRKBitmap reduced = reducer.Take();
      if (lookUp) {
        bm = std::move(reduced);
        format = TBRKPixelFormat::pf24bit;
      } else if (format == TBRKPixelFormat::pf8bit) {
        bm = TBRKBitmap(ow, oh, format);
        for (int y = 0; y < oh; ++y) {
          const uint8_t* p = reduced.ScanLine(y);
          uint8_t* d = bm.ScanLine(y);
          for (int x = 0; x < ow; ++x) d[x] = p[4 * size_t(x)];
        }
      } else {
        bm = std::move(reduced);
      }
    } catch (const EBRKBitmapError&) {
      throw EPDFJPXError(kJPXCannotDecode);
    }
  }
  const int outW = bm.Width(), outH = bm.Height();
  if (format == TBRKPixelFormat::pf8bit) {
    std::vector<TColor> grey(256);
    for (int i = 0; i < 256; ++i) grey[size_t(i)] = MakeColor(uint8_t(i), uint8_t(i), uint8_t(i));
    bm.SetPalette(grey);
  }
  // sYCC to RGB: Y, Cb, Cr in bytes 2, 1, 0.
  if (jpx.ColorSpace() == TBRKJPXColorSpace::SYCC && !cmyk && (n == 3 || n == 4)) {
    for (int y = 0; y < outH; ++y) {
      uint8_t* p = bm.ScanLine(y);
      for (int x = 0; x < outW; ++x, p += 4) {
        const double Y = p[2], cb = p[1] - 128.0, cr = p[0] - 128.0;
        p[2] = ClampByte(Y + 1.402 * cr);
        p[1] = ClampByte(Y - 0.34414 * cb - 0.71414 * cr);
        p[0] = ClampByte(Y + 1.772 * cb);
      }
    }
  }
  if (format == TBRKPixelFormat::pf32bit && !cmyk) bm.SetHasAlpha(true);
  FPlacedAsCMYK = cmyk;
  FBitmap = std::move(bm);
}

}  // namespace kfv
