// JBIG2 bitmaps, the factory that holds them, and the three region
// procedures of ITU-T T.88 (6.2 generic, 6.3 refinement, 6.4 text).
#include "engine/images/jbig2_bitmap.h"

#include <algorithm>
#include <cstring>

namespace kfv {

// ---------------------------------------------------------------- factory

void TJBIG2BitmapFactory::CheckSize(int64_t Width, int64_t Height) const {
  if (Width < 0 || Height < 0 || Width > INT32_MAX || Height > INT32_MAX)
    throw EJBIG2Error("JBIG2 bitmap size out of range");
  // A side alone is held to the budget too: an empty bitmap of a huge width
  // would still size the row buffers of its decoding.
  if (Width * Height > budget.MaxPixels || Width > budget.MaxPixels || Height > budget.MaxPixels)
    throw EJBIG2BudgetError("JBIG2 bitmap over the pixel budget", true);
}

void TJBIG2BitmapFactory::CheckRoom(int64_t Bytes) const {
  if (Bytes < 0 || Bytes > budget.MaxBytes - live) throw EJBIG2BudgetError("JBIG2 stream over its memory budget", true);
}

void TJBIG2BitmapFactory::Grow(int64_t Bytes) {
  CheckRoom(Bytes);
  live += Bytes;
  Charge(Bytes);
}

TJBIG2Bitmap* TJBIG2BitmapFactory::CreateBitmap(int64_t Width, int64_t Height) {
  BitmapList.push_back(MakeTemporary(Width, Height));
  return BitmapList.back().get();
}

std::unique_ptr<TJBIG2Bitmap> TJBIG2BitmapFactory::MakeTemporary(int64_t Width, int64_t Height) {
  CheckSize(Width, Height);
  Charge(kJBIG2ItemCost);
  return std::make_unique<TJBIG2Bitmap>(int32_t(Width), int32_t(Height), this);
}

// ---------------------------------------------------------------- bitmap

TJBIG2Bitmap::TJBIG2Bitmap(int32_t Width, int32_t Height, TJBIG2BitmapFactory* Factory)
    : width(Width), height(Height), stride(size_t(RowBytes(Width))), FFactory(Factory) {
  if (FFactory) FFactory->Grow(bytes());
  pixels.assign(stride * size_t(Height), '\0');
}

TJBIG2Bitmap::~TJBIG2Bitmap() {
  if (FFactory) FFactory->Release(bytes());
}

void TJBIG2Bitmap::clearPadding() {
  if (!(width & 7)) return;
  const uint8_t keep = uint8_t(0xFF00 >> (width & 7));
  for (int32_t y = 0; y < height; ++y) row(y)[stride - 1] &= keep;
}

void TJBIG2Bitmap::clear(uint8_t DefPixel) {
  std::fill(pixels.begin(), pixels.end(), DefPixel & 1 ? '\xFF' : '\0');
  if (DefPixel & 1) clearPadding();
}

void TJBIG2Bitmap::combine(const TJBIG2Bitmap& Bitmap, int64_t X, int64_t Y, int CombOp) {
  if (CombOp < 0 || CombOp > 4) throw EJBIG2Error("undefined JBIG2 combination operator");
  const int64_t x0 = std::max<int64_t>(X, 0), y0 = std::max<int64_t>(Y, 0);
  const int64_t x1 = std::min<int64_t>(X + Bitmap.width, width), y1 = std::min<int64_t>(Y + Bitmap.height, height);
  if (x1 <= x0 || y1 <= y0) return;
  // Target bytes d0 to d1 of each row; the source's 8 pixels that meet
  // target byte d start at bit R of its byte d + Q (a source byte past
  // either end reads white).
  const int64_t d0 = x0 >> 3, d1 = (x1 - 1) >> 3;
  if (FFactory) FFactory->Charge((y1 - y0) * (d1 - d0 + 5));
  const int64_t q = (-X) >> 3;
  const int r = int((-X) & 7);
  const int64_t sBytes = int64_t(Bitmap.stride);
  const uint8_t firstMask = uint8_t(0xFF >> (x0 & 7));
  const uint8_t lastMask = uint8_t(0xFF00 >> (((x1 - 1) & 7) + 1));
  // Target bytes whose two source bytes both lie inside the source row,
  // the first and last target bytes (masked) aside.
  const int64_t inner0 = std::max(d0 + 1, -q), inner1 = std::min(d1 - 1, sBytes - 2 - q);
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* s = Bitmap.row(int32_t(y - Y));
    uint8_t* t = row(int32_t(y));
    auto source = [&](int64_t D) -> uint32_t {
      const int64_t b = D + q;
      const uint32_t hi = b >= 0 && b < sBytes ? s[b] : 0;
      const uint32_t lo = b + 1 >= 0 && b + 1 < sBytes ? s[b + 1] : 0;
      return ((hi << 8 | lo) << r >> 8) & 0xFF;
    };
    auto apply = [&](int64_t D, uint32_t V, uint8_t M) {
      uint8_t& b = t[D];
      switch (CombOp) {
        case 0: b = uint8_t(b | (V & M)); break;
        case 1: b = uint8_t(b & (V | ~M)); break;
        case 2: b = uint8_t(b ^ (V & M)); break;
        case 3: b = uint8_t(b ^ (~V & M)); break;
        default: b = uint8_t((b & ~M) | (V & M)); break;
      }
    };
    for (int64_t d = d0; d <= d1; ++d) {
      if (d == inner0) {
        // The whole bytes in the middle: no masks, no bounds.
        const int64_t last = inner1;
        const uint8_t* sp = s + d + q;
        uint8_t* tp = t + d;
        const int64_t n = last - d + 1;
        if (n > 0) {
          for (int64_t i = 0; i < n; ++i) {
            const uint8_t v = uint8_t(((uint32_t(sp[i]) << 8 | sp[i + 1]) << r) >> 8);
            switch (CombOp) {
              case 0: tp[i] |= v; break;
              case 1: tp[i] &= v; break;
              case 2: tp[i] ^= v; break;
              case 3: tp[i] = uint8_t(~(tp[i] ^ v)); break;
              default: tp[i] = v; break;
            }
          }
          d = last;
          continue;
        }
      }
      uint8_t m = 0xFF;
      if (d == d0) m &= firstMask;
      if (d == d1) m &= lastMask;
      apply(d, source(d), m);
    }
  }
}

TJBIG2Bitmap* TJBIG2Bitmap::getSlice(int64_t X, int64_t Y, int64_t Width, int64_t Height) const {
  TJBIG2Bitmap* out = FFactory->CreateBitmap(Width, Height);
  out->combine(*this, -X, -Y, 4);
  return out;
}

void TJBIG2Bitmap::expand(int64_t NewHeight, uint8_t DefaultPixel) {
  if (NewHeight <= height) return;
  if (FFactory) {
    FFactory->CheckSize(width, NewHeight);
    FFactory->Grow(int64_t(stride) * (NewHeight - height));
  }
  const int32_t old = height;
  pixels.resize(stride * size_t(NewHeight), DefaultPixel & 1 ? '\xFF' : '\0');
  height = int32_t(NewHeight);
  if ((DefaultPixel & 1) && (width & 7)) {
    const uint8_t keep = uint8_t(0xFF00 >> (width & 7));
    for (int32_t y = old; y < height; ++y) row(y)[stride - 1] &= keep;
  }
}

void TJBIG2Bitmap::getRow(int32_t Row, std::vector<uint8_t>& Data) const {
  Data.assign(stride, 0);
  if (Row >= 0 && Row < height && stride) std::memcpy(Data.data(), row(Row), stride);
}

// ---------------------------------------------------------------- generic region

namespace {

// The 8 pixels of a packed row of Bytes bytes from pixel column X on, the
// first in the most significant bit; pixels outside the row read white.
inline uint32_t Window8(const uint8_t* Row, int64_t Bytes, int64_t X) {
  if (!Row) return 0;
  const int64_t b = X >> 3;
  const uint32_t hi = b >= 0 && b < Bytes ? Row[b] : 0;
  const uint32_t lo = b + 1 >= 0 && b + 1 < Bytes ? Row[b + 1] : 0;
  return ((hi << 8 | lo) << (X & 7) >> 8) & 0xFF;
}

// The adaptive pixels of a region, and whether they lie where T.88 puts
// them by default (then the context windows hold them).
struct TAdaptivePixels {
  int count = 0;
  int dx[4] = {0, 0, 0, 0}, dy[4] = {0, 0, 0, 0};
  bool nominal = false;
};

// What one row of a generic region is decoded from: the two rows above and
// the row itself as padded copies (byte 0 white, then the row's bytes, then
// white bytes), the bitmap (for adaptive pixels further away) and the skip
// bitmap's row (or none).
struct TGenericRow {
  const uint8_t* up2;
  const uint8_t* up1;
  uint8_t* out;
  int32_t width;
  int64_t bytes;
  const TJBIG2Bitmap* bitmap;
  int32_t y;
  const uint8_t* skip;
  const TAdaptivePixels* at;
};

// One row by template T (T.88 6.2.5.3, figures 3 to 6). The context is three
// groups of neighbouring pixels, each a window of one row, most significant
// first:
//   template 0: r(-2) x-2..x+2 | r(-1) x-3..x+3 | r(0) x-4..x-1   (5 + 7 + 4 bits)
//   template 1: r(-2) x-1..x+2 | r(-1) x-2..x+3 | r(0) x-3..x-1   (4 + 6 + 3)
//   template 2: r(-2) x-1..x+1 | r(-1) x-2..x+2 | r(0) x-2..x-1   (3 + 5 + 2)
//   template 3:                  r(-1) x-3..x+2 | r(0) x-4..x-1   (6 + 4)
// where the ends of the windows are the adaptive pixels' default places
// (template 0: A4 and A3 around r(-2), A2 and A1 around r(-1); the others:
// A1 at the right end of r(-1)). Adaptive pixels elsewhere take those bits
// in their stead. Rows above are read 24 bits at a time: the byte of x with
// one byte on either side, x at bit 15 - (x mod 8).
template <int T, bool Nominal>
void DecodeGenericRow(TMQDecoder& MQ, uint8_t* Stats, const TGenericRow& R) {
  const uint8_t* p1 = R.up1;
  const uint8_t* p2 = R.up2;
  uint32_t l1 = uint32_t(p1[0]) << 16 | uint32_t(p1[1]) << 8 | p1[2];
  uint32_t l2 = uint32_t(p2[0]) << 16 | uint32_t(p2[1]) << 8 | p2[2];
  uint64_t hist = 0;  // the row's pixels decoded so far, the last in bit 0
  const TAdaptivePixels& at = *R.at;
  for (int64_t k = 0; k < R.bytes; ++k) {
    const int n = int(std::min<int64_t>(8, int64_t(R.width) - 8 * k));
    // Adaptive pixels off their default places: 8 of them for this byte,
    // from the rows above, or from the row itself when left of the pixel.
    // Elsewhere (right on the row, rows below) the region is not decoded
    // yet: white.
    uint32_t aw[4] = {0, 0, 0, 0};
    int ah[4] = {-1, -1, -1, -1};  // read from hist at this shift instead
    if constexpr (!Nominal) {
      for (int i = 0; i < at.count; ++i) {
        if (at.dy[i] < 0) {
          const int64_t ry = int64_t(R.y) + at.dy[i];
          aw[i] = ry >= 0 ? Window8(R.bitmap->row(int32_t(ry)), R.bytes, 8 * k + at.dx[i]) : 0;
        } else if (at.dy[i] == 0 && at.dx[i] < 0 && at.dx[i] >= -63) {
          ah[i] = -at.dx[i] - 1;
        } else if (at.dy[i] == 0 && at.dx[i] < 0) {
          aw[i] = Window8(R.out + 1, R.bytes, 8 * k + at.dx[i]);
        }
      }
    }
    const uint8_t* skip = R.skip;
    uint32_t outByte = 0;
    auto pixel = [&](int j) [[gnu::always_inline]] {
      uint32_t cx;
      if constexpr (Nominal) {
        if constexpr (T == 0)
          cx = ((l2 >> (13 - j)) & 0x1F) << 11 | ((l1 >> (12 - j)) & 0x7F) << 4 | uint32_t(hist & 0xF);
        else if constexpr (T == 1)
          cx = ((l2 >> (13 - j)) & 0xF) << 9 | ((l1 >> (12 - j)) & 0x3F) << 3 | uint32_t(hist & 0x7);
        else if constexpr (T == 2)
          cx = ((l2 >> (14 - j)) & 0x7) << 7 | ((l1 >> (13 - j)) & 0x1F) << 2 | uint32_t(hist & 0x3);
        else
          cx = ((l1 >> (13 - j)) & 0x3F) << 4 | uint32_t(hist & 0xF);
      } else {
        uint32_t a[4];
        for (int i = 0; i < 4; ++i) a[i] = ah[i] >= 0 ? uint32_t(hist >> ah[i]) & 1 : (aw[i] >> (7 - j)) & 1;
        if constexpr (T == 0)
          cx = (a[3] << 4 | ((l2 >> (14 - j)) & 0x7) << 1 | a[2]) << 11 |
               (a[1] << 6 | ((l1 >> (13 - j)) & 0x1F) << 1 | a[0]) << 4 | uint32_t(hist & 0xF);
        else if constexpr (T == 1)
          cx = ((l2 >> (13 - j)) & 0xF) << 9 | (((l1 >> (13 - j)) & 0x1F) << 1 | a[0]) << 3 | uint32_t(hist & 0x7);
        else if constexpr (T == 2)
          cx = ((l2 >> (14 - j)) & 0x7) << 7 | (((l1 >> (14 - j)) & 0xF) << 1 | a[0]) << 2 | uint32_t(hist & 0x3);
        else
          cx = (((l1 >> (14 - j)) & 0x1F) << 1 | a[0]) << 4 | uint32_t(hist & 0xF);
      }
      uint32_t bit = 0;
      if (!skip || !((skip[k] >> (7 - j)) & 1)) bit = uint32_t(MQ.decode(Stats, cx));
      hist = hist << 1 | bit;
      outByte |= bit << (7 - j);
    };
    if (n == 8) {
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) pixel(j);
    } else {
      for (int j = 0; j < n; ++j) pixel(j);
    }
    R.out[k + 1] = uint8_t(outByte);
    l1 = (l1 << 8 | p1[k + 3]) & 0xFFFFFF;
    l2 = (l2 << 8 | p2[k + 3]) & 0xFFFFFF;
  }
}

}  // namespace

void TJBIG2Bitmap::readBitmap(const TJBIG2Decoders& Decoders, bool UseMMR, int Template,
                              bool TypicalPredictionGenericDecodingOn, bool UseSkip, const TJBIG2Bitmap* SkipBitmap,
                              const int16_t* AdaptiveTemplateX, const int16_t* AdaptiveTemplateY,
                              int64_t MMRDataLength) {
  if (FFactory) FFactory->Charge(int64_t(width) * height);
  if (UseMMR) {
    if (width == 0 || height == 0) return;
    TJBIG2MMRDecoder& mmr = *Decoders.mmrDecoder;
    mmr.reset();
    // The two changing-element lists.
    const TJBIG2Held lists(FFactory, 2 * int64_t(mmr.changeListSize(width)) * int64_t(sizeof(int32_t)));
    mmr.decodeRows(row(0), width, height, stride);
    mmr.finish(MMRDataLength);
    return;
  }
  if (width == 0 || height == 0) return;
  TArithmeticDecoder& ad = *Decoders.arithmeticDecoder;
  TJBIG2ContextStats& stats = ad.genericRegionStats;
  Template &= 3;
  const size_t need = Template == 0 ? 1u << 16 : Template == 1 ? 1u << 13 : 1u << 10;
  if (stats.getContextSize() < need) throw EJBIG2Error("generic statistics not set up");
  if (UseSkip && (!SkipBitmap || SkipBitmap->width < width || SkipBitmap->height < height)) UseSkip = false;
  TAdaptivePixels at;
  at.count = Template == 0 ? 4 : 1;
  for (int k = 0; k < at.count; ++k) at.dx[k] = AdaptiveTemplateX[k], at.dy[k] = AdaptiveTemplateY[k];
  static constexpr int kNominal[4][4][2] = {{{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}, {{3, -1}}, {{2, -1}}, {{2, -1}}};
  at.nominal = true;
  for (int k = 0; k < at.count; ++k)
    at.nominal = at.nominal && at.dx[k] == kNominal[Template][k][0] && at.dy[k] == kNominal[Template][k][1];
  // Three padded rows: the row being decoded and the two above it.
  const int64_t padded = int64_t(stride) + 4;
  const TJBIG2Held rowBuffers(FFactory, 3 * padded);
  std::vector<uint8_t> buffers(size_t(3 * padded), 0);
  uint8_t* cur = buffers.data();
  uint8_t* up1 = cur + padded;
  uint8_t* up2 = up1 + padded;
  TMQDecoder mq = ad.registers();
  uint8_t* st = stats.data();
  int ltp = 0;
  const uint32_t tpContext = kJBIG2TPGDONContexts[Template];
  TGenericRow r{up2, up1, cur, width, int64_t(stride), this, 0, nullptr, &at};
  for (int32_t y = 0; y < height; ++y) {
    if (TypicalPredictionGenericDecodingOn) {
      ltp ^= mq.decode(st, tpContext);
      if (ltp) {
        // A typical row repeats the one above; the first row stays white.
        std::memcpy(cur, up1, size_t(padded));
        std::memcpy(row(y), cur + 1, stride);
        std::swap(up2, up1);
        std::swap(up1, cur);
        continue;
      }
    }
    r.up1 = up1, r.up2 = up2, r.out = cur, r.y = y;
    r.skip = UseSkip ? SkipBitmap->row(y) : nullptr;
    switch (Template * 2 + int(at.nominal)) {
      case 0: DecodeGenericRow<0, false>(mq, st, r); break;
      case 1: DecodeGenericRow<0, true>(mq, st, r); break;
      case 2: DecodeGenericRow<1, false>(mq, st, r); break;
      case 3: DecodeGenericRow<1, true>(mq, st, r); break;
      case 4: DecodeGenericRow<2, false>(mq, st, r); break;
      case 5: DecodeGenericRow<2, true>(mq, st, r); break;
      case 6: DecodeGenericRow<3, false>(mq, st, r); break;
      default: DecodeGenericRow<3, true>(mq, st, r); break;
    }
    std::memcpy(row(y), cur + 1, stride);
    // This row is the one above the next; the oldest buffer takes the next.
    uint8_t* oldest = up2;
    up2 = up1;
    up1 = cur;
    cur = oldest;
  }
  ad.registers() = mq;
}

// ---------------------------------------------------------------- refinement

namespace {

// The 24 pixels of a packed row of Bytes bytes from pixel column X on, the
// first in bit 23; pixels outside the row (or of no row) read white.
inline uint32_t Window24(const uint8_t* Row, int64_t Bytes, int64_t X) {
  if (!Row) return 0;
  const int64_t b = X >> 3;
  uint64_t v = 0;
  if (b >= 0 && b + 3 < Bytes) {
    v = uint64_t(Row[b]) << 24 | uint64_t(Row[b + 1]) << 16 | uint64_t(Row[b + 2]) << 8 | Row[b + 3];
  } else {
    for (int64_t i = 0; i < 4; ++i) v = v << 8 | (b + i >= 0 && b + i < Bytes ? Row[b + i] : 0);
  }
  return uint32_t((v << (X & 7)) >> 8) & 0xFFFFFF;
}

// One row of a refinement region by template T (T.88 6.3.5.3, figures 12
// and 13). Contexts, most significant first:
//   template 0: b(x, y-1) b(x+1, y-1) | b(x-1, y) | f row -1 at x, x+1 | f row 0 at x-1..x+1 |
//               f row +1 at x-1..x+1 | b at A1 | f at A2                       (13 bits)
//   template 1: b row y-1 at x-1..x+1 | b(x-1, y) | f row -1 at x | f row 0 at x-1..x+1 |
//               f row +1 at x, x+1                                           (10 bits)
// with b the region and f the reference shifted by (DX, DY). Each row
// involved is read 24 pixels at a time around the byte of x, x at bit 15 - (x mod 8).
template <int T>
void DecodeRefinementRow(TMQDecoder& MQ, uint8_t* Stats, TJBIG2Bitmap& B, const TJBIG2Bitmap& F, int32_t Y, int64_t DX,
                         int64_t DY, const int64_t* AX, const int64_t* AY, bool Typical) {
  const int64_t bBytes = int64_t(B.rowBytes()), fBytes = int64_t(F.rowBytes());
  auto bRow = [&](int64_t Row) -> const uint8_t* {
    return Row >= 0 && Row < B.getHeight() ? B.row(int32_t(Row)) : nullptr;
  };
  auto fRow = [&](int64_t Row) -> const uint8_t* {
    return Row >= 0 && Row < F.getHeight() ? F.row(int32_t(Row)) : nullptr;
  };
  const int64_t ry = int64_t(Y) - DY;
  const uint8_t* up = bRow(Y - 1);
  const uint8_t* f0 = fRow(ry - 1);
  const uint8_t* f1 = fRow(ry);
  const uint8_t* f2 = fRow(ry + 1);
  // A1 lies above, or left of x on the row itself (the pixels just decoded,
  // or further left the bytes already written); elsewhere it is not decoded yet.
  const bool a1Above = AY[0] < 0, a1Near = AY[0] == 0 && AX[0] < 0 && AX[0] >= -63;
  const uint8_t* a1 = T == 0 && (a1Above || (AY[0] == 0 && AX[0] < -63)) ? bRow(Y + AY[0]) : nullptr;
  const uint8_t* a2 = T == 0 ? fRow(ry + AY[1]) : nullptr;
  uint8_t* out = B.row(Y);
  uint64_t hist = 0;  // the row's pixels decoded so far, the last in bit 0
  for (int64_t k = 0; k < bBytes; ++k) {
    const int n = int(std::min<int64_t>(8, int64_t(B.getWidth()) - 8 * k));
    const int64_t x0 = 8 * k;
    const uint32_t w = Window24(up, bBytes, x0 - 8);
    const uint32_t w0 = Window24(f0, fBytes, x0 - DX - 8);
    const uint32_t w1 = Window24(f1, fBytes, x0 - DX - 8);
    const uint32_t w2 = Window24(f2, fBytes, x0 - DX - 8);
    uint32_t wa1 = 0, wa2 = 0;
    if constexpr (T == 0) {
      wa1 = Window24(a1, bBytes, x0 + AX[0] - 8);
      wa2 = Window24(a2, fBytes, x0 - DX + AX[1] - 8);
    }
    uint32_t outByte = 0;
    for (int j = 0; j < n; ++j) {
      const int s = 14 - j;  // x + 1 at bit s, x at s + 1, x - 1 at s + 2
      uint32_t bit;
      if (Typical) {
        // A reference pixel with a uniform 3 x 3 neighbourhood is copied.
        const uint32_t u = ((w0 >> s) & 7) << 6 | ((w1 >> s) & 7) << 3 | ((w2 >> s) & 7);
        if (u == 0 || u == 0x1FF) {
          bit = u & 1;
          hist = hist << 1 | bit;
          outByte |= bit << (7 - j);
          continue;
        }
      }
      uint32_t cx;
      if constexpr (T == 0) {
        const uint32_t p1 = a1Near ? uint32_t(hist >> (-AX[0] - 1)) & 1 : (wa1 >> (15 - j)) & 1;
        cx = ((w >> s) & 3) << 11 | uint32_t(hist & 1) << 10 | ((w0 >> s) & 3) << 8 | ((w1 >> s) & 7) << 5 |
             ((w2 >> s) & 7) << 2 | p1 << 1 | ((wa2 >> (15 - j)) & 1);
      } else {
        cx = ((w >> s) & 7) << 7 | uint32_t(hist & 1) << 6 | ((w0 >> (s + 1)) & 1) << 5 | ((w1 >> s) & 7) << 2 |
             ((w2 >> s) & 3);
      }
      bit = uint32_t(MQ.decode(Stats, cx));
      hist = hist << 1 | bit;
      outByte |= bit << (7 - j);
    }
    out[k] = uint8_t(outByte);
  }
}

}  // namespace

void TJBIG2Bitmap::DecodeRefinementRegion(const TJBIG2Decoders& Decoders, int Template,
                                          bool TypicalPredictionGenericRefinementOn, const int16_t* AdaptiveTemplateX,
                                          const int16_t* AdaptiveTemplateY, int64_t ReferenceDX, int64_t ReferenceDY,
                                          const TJBIG2Bitmap& ReferredToBitmap) {
  if (FFactory) FFactory->Charge(int64_t(width) * height);
  TArithmeticDecoder& ad = *Decoders.arithmeticDecoder;
  TJBIG2ContextStats& stats = ad.refinementRegionStats;
  Template &= 1;
  if (stats.getContextSize() < (Template ? 1u << 10 : 1u << 13)) throw EJBIG2Error("refinement statistics not set up");
  // Offsets past any bitmap read white, as far ones do.
  const int64_t limit = int64_t(1) << 40;
  const int64_t dx = std::clamp<int64_t>(ReferenceDX, -limit, limit),
                dy = std::clamp<int64_t>(ReferenceDY, -limit, limit);
  const int64_t ax[2] = {AdaptiveTemplateX[0], AdaptiveTemplateX[1]},
                ay[2] = {AdaptiveTemplateY[0], AdaptiveTemplateY[1]};
  TMQDecoder mq = ad.registers();
  uint8_t* st = stats.data();
  int ltp = 0;
  const uint32_t tpContext = kJBIG2TPGRONContexts[Template];
  for (int32_t y = 0; y < height; ++y) {
    if (TypicalPredictionGenericRefinementOn) ltp ^= mq.decode(st, tpContext);
    if (Template == 0)
      DecodeRefinementRow<0>(mq, st, *this, ReferredToBitmap, y, dx, dy, ax, ay, ltp);
    else
      DecodeRefinementRow<1>(mq, st, *this, ReferredToBitmap, y, dx, dy, ax, ay, ltp);
  }
  ad.registers() = mq;
}

// ---------------------------------------------------------------- text region

namespace {

int64_t Checked(int64_t V) {
  // Positions far outside any bitmap say the data is broken.
  if (V > (int64_t(1) << 40) || V < -(int64_t(1) << 40)) throw EJBIG2Error("JBIG2 text position out of range");
  return V;
}

}  // namespace

void TJBIG2Bitmap::readTextRegion(const TJBIG2Decoders& Decoders, const TJBIG2TextRegionParams& P) {
  TArithmeticDecoder& ad = *Decoders.arithmeticDecoder;
  THuffmanDecoder& hd = *Decoders.huffmanDecoder;
  TJBIG2BitmapFactory& factory = *FFactory;
  auto need = [](const TJBIG2HuffmanTableArray* T) -> const TJBIG2HuffmanTableArray& {
    if (!T || T->empty()) throw EJBIG2Error("JBIG2 text region without a Huffman table");
    return *T;
  };
  TJBIG2IntResult r;
  // A value that must be there: OOB where none is allowed breaks the region.
  auto value = [&](TJBIG2ContextStats& Stats, const TJBIG2HuffmanTableArray* Table) -> int64_t {
    if (P.huffman)
      hd.decodeInt(need(Table), r);
    else
      ad.decodeInt(Stats, r);
    if (!r.IsValid) throw EJBIG2Error("JBIG2 text region value missing");
    return r.IntValue;
  };
  clear(P.defaultPixel);
  const int64_t strips = int64_t(1) << P.logStrips;
  int64_t stript = Checked(-value(ad.iadtStats, P.DT) * strips);
  int64_t firsts = 0;
  uint64_t instances = 0;
  const std::vector<TJBIG2Bitmap*>& symbols = *P.symbols;
  while (instances < P.numInstances) {
    factory.Charge(kJBIG2ItemCost);
    stript = Checked(stript + value(ad.iadtStats, P.DT) * strips);
    firsts = Checked(firsts + value(ad.iafsStats, P.FS));
    int64_t curs = firsts;
    bool first = true;
    for (;;) {
      if (!first) {
        // IDS: OOB ends the strip.
        if (P.huffman)
          hd.decodeInt(need(P.DS), r);
        else
          ad.decodeInt(ad.iadsStats, r);
        if (!r.IsValid) break;
        curs = Checked(curs + r.IntValue + P.sbdsOffset);
      }
      first = false;
      if (instances >= P.numInstances) break;
      factory.Charge(kJBIG2ItemCost);
      int64_t curt = 0;
      if (strips != 1) curt = P.huffman ? int64_t(hd.readBits(P.logStrips)) : value(ad.iaitStats, nullptr);
      const int64_t t = Checked(stript + curt);
      uint64_t id;
      if (!P.huffman) {
        id = ad.decodeIAID(P.symbolCodeLength, ad.iaidStats);
      } else if (P.symbolCodeTable) {
        hd.decodeInt(*P.symbolCodeTable, r);
        if (!r.IsValid) throw EJBIG2Error("JBIG2 symbol ID missing");
        id = uint64_t(r.IntValue);
      } else {
        id = hd.readBits(P.symbolCodeLength);
      }
      ++instances;
      // An ID beyond the symbols places nothing; the next IDS still moves on.
      if (id >= P.numSymbols || id >= symbols.size() || !symbols[size_t(id)]) {
        if (P.refine) {
          // The refinement bit is still coded for the instance.
          if (P.huffman ? hd.readBit() : value(ad.iariStats, nullptr)) throw EJBIG2Error("refining a missing symbol");
        }
        continue;
      }
      const TJBIG2Bitmap* ib = symbols[size_t(id)];
      std::unique_ptr<TJBIG2Bitmap> refined;
      int64_t ri = 0;
      if (P.refine) ri = P.huffman ? int64_t(hd.readBit()) : value(ad.iariStats, nullptr);
      if (ri) {
        const int64_t rdw = value(ad.iardwStats, P.RDW);
        const int64_t rdh = value(ad.iardhStats, P.RDH);
        const int64_t rdx = value(ad.iardxStats, P.RDX);
        const int64_t rdy = value(ad.iardyStats, P.RDY);
        int64_t resumeAt = -1;
        if (P.huffman) {
          // The refinement data is arithmetic coded: BMSIZE bytes from the
          // next byte boundary, after which the Huffman data goes on.
          const int64_t bmsize = value(ad.iardyStats, P.RSIZE);
          if (bmsize < 0) throw EJBIG2Error("JBIG2 refinement size negative");
          Decoders.reader->consumeRemainingBits();
          resumeAt = int64_t(Decoders.reader->position()) + bmsize;
        }
        const int64_t w = int64_t(ib->width) + rdw, h = int64_t(ib->height) + rdh;
        if (w <= 0 || h <= 0) throw EJBIG2Error("JBIG2 refined symbol without pixels");
        refined = factory.MakeTemporary(w, h);
        if (P.huffman) ad.start();
        // Halves towards minus infinity: an arithmetic shift.
        refined->DecodeRefinementRegion(Decoders, P.refinementTemplate, false, P.refinementATX, P.refinementATY,
                                        (rdw >> 1) + rdx, (rdh >> 1) + rdy, *ib);
        ib = refined.get();
        if (resumeAt >= 0) Decoders.reader->setPosition(resumeAt);
      }
      const int64_t wi = ib->width, hi = ib->height;
      // T.88 6.4.5 steps x to xi: the reference corner, then CURS moves on.
      int64_t sx, sy;
      if (!P.transposed) {
        if (P.refCorner == 2 || P.refCorner == 3) curs += wi - 1;
        const int64_t s = curs;
        sx = (P.refCorner == 2 || P.refCorner == 3) ? s - wi + 1 : s;
        sy = (P.refCorner == 0 || P.refCorner == 2) ? t - hi + 1 : t;
        if (P.refCorner == 0 || P.refCorner == 1) curs += wi - 1;
      } else {
        if (P.refCorner == 0 || P.refCorner == 2) curs += hi - 1;
        const int64_t s = curs;
        sx = (P.refCorner == 2 || P.refCorner == 3) ? t - wi + 1 : t;
        sy = (P.refCorner == 0 || P.refCorner == 2) ? s - hi + 1 : s;
        if (P.refCorner == 1 || P.refCorner == 3) curs += hi - 1;
      }
      curs = Checked(curs);
      combine(*ib, sx, sy, P.combOp);
    }
  }
}

}  // namespace kfv
