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
    throw EJBIG2BudgetError("JBIG2 bitmap over the pixel budget");
}

void TJBIG2BitmapFactory::CheckRoom(int64_t Bytes) const {
  if (Bytes < 0 || Bytes > budget.MaxTotalPixels - live) throw EJBIG2BudgetError("JBIG2 stream over its memory budget");
}

void TJBIG2BitmapFactory::Grow(int64_t Pixels) {
  CheckRoom(Pixels);
  live += Pixels;
  Charge(Pixels);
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
    : width(Width), height(Height), FFactory(Factory) {
  const int64_t n = int64_t(Width) * Height;
  if (FFactory) FFactory->Grow(n + kJBIG2BitmapOverhead);
  pixels.assign(size_t(n), 0);
}

TJBIG2Bitmap::~TJBIG2Bitmap() {
  if (FFactory) FFactory->Release(int64_t(width) * height + kJBIG2BitmapOverhead);
}

void TJBIG2Bitmap::clear(uint8_t DefPixel) { std::fill(pixels.begin(), pixels.end(), uint8_t(DefPixel & 1)); }

void TJBIG2Bitmap::combine(const TJBIG2Bitmap& Bitmap, int64_t X, int64_t Y, int CombOp) {
  if (CombOp < 0 || CombOp > 4) throw EJBIG2Error("undefined JBIG2 combination operator");
  const int64_t x0 = std::max<int64_t>(X, 0), y0 = std::max<int64_t>(Y, 0);
  const int64_t x1 = std::min<int64_t>(X + Bitmap.width, width), y1 = std::min<int64_t>(Y + Bitmap.height, height);
  if (x1 <= x0 || y1 <= y0) return;
  if (FFactory) FFactory->Charge((x1 - x0) * (y1 - y0));
  const size_t n = size_t(x1 - x0);
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* s = Bitmap.row(int32_t(y - Y)) + (x0 - X);
    uint8_t* t = row(int32_t(y)) + x0;
    switch (CombOp) {
      case 0:
        for (size_t i = 0; i < n; ++i) t[i] |= s[i];
        break;
      case 1:
        for (size_t i = 0; i < n; ++i) t[i] &= s[i];
        break;
      case 2:
        for (size_t i = 0; i < n; ++i) t[i] ^= s[i];
        break;
      case 3:
        for (size_t i = 0; i < n; ++i) t[i] = uint8_t(1 ^ (t[i] ^ s[i]));
        break;
      default: std::memcpy(t, s, n); break;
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
    FFactory->Grow(int64_t(width) * (NewHeight - height));
  }
  pixels.resize(size_t(width) * size_t(NewHeight), uint8_t(DefaultPixel & 1));
  height = int32_t(NewHeight);
}

void TJBIG2Bitmap::getRow(int32_t Row, std::vector<uint8_t>& Data) const {
  Data.assign(size_t(width), 0);
  if (Row >= 0 && Row < height) std::memcpy(Data.data(), row(Row), size_t(width));
}

// ---------------------------------------------------------------- generic region

namespace {

// The two rows above the one being decoded and the one being decoded, with
// white pixels on each side as far as any context (adaptive pixels included)
// reaches, so the context windows read no bounds. The pads are never written.
class TPaddedRows {
 public:
  static constexpr int kPad = 132;
  explicit TPaddedRows(int32_t Width)
      : w(Width), r0(size_t(Width) + 2 * kPad), r1(size_t(Width) + 2 * kPad), r2(size_t(Width) + 2 * kPad) {}
  // Rows y-1 and y-2 from the bitmap; row y white.
  void load(const TJBIG2Bitmap& B, int32_t Y) {
    fill(B, Y - 1, r1);
    fill(B, Y - 2, r2);
    std::memset(r0.data() + kPad, 0, size_t(w));
  }
  // Pixel at column X (from -kPad to Width + kPad - 1) of row y-1 or y-2.
  uint32_t p1(int64_t X) const { return r1[size_t(X + kPad)]; }
  uint32_t p2(int64_t X) const { return r2[size_t(X + kPad)]; }
  // Column 0 of row y (written while decoding), y-1 or y-2 (Row 0, 1, 2).
  uint8_t* at(int Row) { return (Row == 0 ? r0 : Row == 1 ? r1 : r2).data() + kPad; }

 private:
  void fill(const TJBIG2Bitmap& B, int32_t Y, std::vector<uint8_t>& R) {
    if (w <= 0) return;
    if (Y >= 0 && Y < B.getHeight())
      std::memcpy(R.data() + kPad, B.row(Y), size_t(w));
    else
      std::memset(R.data() + kPad, 0, size_t(w));
  }
  int32_t w;
  std::vector<uint8_t> r0, r1, r2;
};

// One row of a generic region by template T (T.88 6.2.5.3, figures 3-6):
// the fixed pixels from rolling windows over the padded rows, the adaptive
// pixels AT[k][x] read through pointers into them. Decoded pixels go to
// Out (the padded current row).
template <int T>
void DecodeGenericRow(TArithmeticDecoder& AD, TJBIG2ContextStats& Stats, const TPaddedRows& Rows,
                      const uint8_t* const AT[4], uint8_t* Out, int32_t Width, const TJBIG2Bitmap* Skip, int32_t Y) {
  constexpr int kW2Shift = T == 0 ? 13 : T == 1 ? 9 : 7;  // unused for template 3
  constexpr int kW1Shift = T == 0 ? 8 : T == 1 ? 4 : T == 2 ? 3 : 5;
  constexpr int kW0Shift = T == 0 ? 4 : 1;
  constexpr uint32_t kW2Mask = T == 1 ? 15 : 7, kW1Mask = T == 2 ? 15 : 31, kW0Mask = T == 1 ? 7 : T == 2 ? 3 : 15;
  constexpr int kW2Lead = T == 1 ? 3 : 2, kW1Lead = T == 0 || T == 1 ? 3 : 2;
  uint32_t w2 = 0, w1 = 0, w0 = 0;
  if constexpr (T == 0 || T == 2) w2 = (Rows.p2(0) << 1) | Rows.p2(1);
  if constexpr (T == 1) w2 = (Rows.p2(0) << 2) | (Rows.p2(1) << 1) | Rows.p2(2);
  if constexpr (T == 0 || T == 1) w1 = (Rows.p1(0) << 2) | (Rows.p1(1) << 1) | Rows.p1(2);
  if constexpr (T == 2 || T == 3) w1 = (Rows.p1(0) << 1) | Rows.p1(1);
  for (int32_t x = 0; x < Width; ++x) {
    uint32_t pix = 0;
    if (!(Skip && Skip->getPixel(x, Y))) {
      uint32_t cx;
      if constexpr (T == 0)
        cx = (w2 << kW2Shift) | (w1 << kW1Shift) | (w0 << kW0Shift) | (uint32_t(AT[0][x]) << 3) |
             (uint32_t(AT[1][x]) << 2) | (uint32_t(AT[2][x]) << 1) | AT[3][x];
      else if constexpr (T == 3)
        cx = (w1 << kW1Shift) | (w0 << kW0Shift) | AT[0][x];
      else
        cx = (w2 << kW2Shift) | (w1 << kW1Shift) | (w0 << kW0Shift) | AT[0][x];
      pix = uint32_t(AD.decodeBit(Stats, cx));
      Out[x] = uint8_t(pix);
    }
    if constexpr (T != 3) w2 = ((w2 << 1) | Rows.p2(x + kW2Lead)) & kW2Mask;
    w1 = ((w1 << 1) | Rows.p1(x + kW1Lead)) & kW1Mask;
    w0 = ((w0 << 1) | pix) & kW0Mask;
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
    mmr.decodeRows(pixels.data(), width, height, size_t(width));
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
  const int nAT = Template == 0 ? 4 : 1;
  int64_t atx[4] = {0, 0, 0, 0}, aty[4] = {0, 0, 0, 0};
  for (int k = 0; k < nAT; ++k) atx[k] = AdaptiveTemplateX[k], aty[k] = AdaptiveTemplateY[k];
  // Adaptive pixels on the rows the padded rows hold (y, y-1, y-2) are read
  // from them; the current row's at or right of x is not decoded yet and
  // reads white, as in the fresh bitmap. Others (rarely used) are read from
  // the bitmap into a row of their own, bounds checked.
  int atRow[4] = {0, 0, 0, 0};
  for (int k = 0; k < nAT; ++k) {
    const bool padded = atx[k] >= -TPaddedRows::kPad + 4 && atx[k] <= TPaddedRows::kPad - 4;
    atRow[k] = !padded ? 3 : aty[k] == 0 ? 0 : aty[k] == -1 ? 1 : aty[k] == -2 ? 2 : 3;
  }
  int nFar = 0;
  for (int k = 0; k < nAT; ++k) nFar += atRow[k] == 3;
  const TJBIG2Held rowBuffers(FFactory, (3 + nFar) * (int64_t(width) + 2 * TPaddedRows::kPad));
  TPaddedRows rows(width);
  std::vector<uint8_t> far[4];
  for (int k = 0; k < nAT; ++k)
    if (atRow[k] == 3) far[k].resize(size_t(width));
  const uint8_t* at[4] = {nullptr, nullptr, nullptr, nullptr};
  const TJBIG2Bitmap* skip = UseSkip ? SkipBitmap : nullptr;
  int ltp = 0;
  const uint32_t tpContext = kJBIG2TPGDONContexts[Template];
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* cur = row(y);
    if (TypicalPredictionGenericDecodingOn) {
      ltp ^= ad.decodeBit(stats, tpContext);
      if (ltp) {
        // A typical row repeats the one above; the first row stays white.
        if (y > 0) std::memcpy(cur, row(y - 1), size_t(width));
        continue;
      }
    }
    rows.load(*this, y);
    for (int k = 0; k < nAT; ++k) {
      if (atRow[k] != 3) {
        at[k] = rows.at(atRow[k]) + atx[k];
        continue;
      }
      for (int32_t x = 0; x < width; ++x) far[k][size_t(x)] = getPixel(x + atx[k], y + aty[k]);
      at[k] = far[k].data();
    }
    uint8_t* out = rows.at(0);
    switch (Template) {
      case 0: DecodeGenericRow<0>(ad, stats, rows, at, out, width, skip, y); break;
      case 1: DecodeGenericRow<1>(ad, stats, rows, at, out, width, skip, y); break;
      case 2: DecodeGenericRow<2>(ad, stats, rows, at, out, width, skip, y); break;
      default: DecodeGenericRow<3>(ad, stats, rows, at, out, width, skip, y); break;
    }
    std::memcpy(cur, out, size_t(width));
  }
}

// ---------------------------------------------------------------- refinement

void TJBIG2Bitmap::DecodeRefinementRegion(const TJBIG2Decoders& Decoders, int Template,
                                          bool TypicalPredictionGenericRefinementOn, const int16_t* AdaptiveTemplateX,
                                          const int16_t* AdaptiveTemplateY, int64_t ReferenceDX, int64_t ReferenceDY,
                                          const TJBIG2Bitmap& ReferredToBitmap) {
  if (FFactory) FFactory->Charge(int64_t(width) * height);
  TArithmeticDecoder& ad = *Decoders.arithmeticDecoder;
  TJBIG2ContextStats& stats = ad.refinementRegionStats;
  Template &= 1;
  if (stats.getContextSize() < (Template ? 1u << 10 : 1u << 13)) throw EJBIG2Error("refinement statistics not set up");
  const TJBIG2Bitmap& ref = ReferredToBitmap;
  const int64_t a1x = AdaptiveTemplateX[0], a1y = AdaptiveTemplateY[0];
  const int64_t a2x = AdaptiveTemplateX[1], a2y = AdaptiveTemplateY[1];
  int ltp = 0;
  const uint32_t tpContext = kJBIG2TPGRONContexts[Template];
  for (int32_t y = 0; y < height; ++y) {
    if (TypicalPredictionGenericRefinementOn) ltp ^= ad.decodeBit(stats, tpContext);
    const int64_t ry = y - ReferenceDY;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t rx = x - ReferenceDX;
      auto f = [&](int64_t i, int64_t j) -> uint32_t { return ref.getPixel(rx + i, ry + j); };
      if (ltp) {
        // Typical prediction: a reference pixel with a uniform 3 x 3
        // neighbourhood is copied without decoding.
        const uint32_t c = f(-1, -1) + f(0, -1) + f(1, -1) + f(-1, 0) + f(0, 0) + f(1, 0) + f(-1, 1) + f(0, 1) + f(1, 1);
        if (c == 0 || c == 9) {
          setPixel(x, y, uint8_t(c ? 1 : 0));
          continue;
        }
      }
      uint32_t cx;
      if (Template == 0) {
        // b(x,y-1) b(x+1,y-1) b(x-1,y) | f(x,y-1) f(x+1,y-1) | f row 0 x-1..x+1 | f row +1 x-1..x+1 | b A1 | f A2
        cx = (uint32_t(getPixel(x, y - 1)) << 12) | (uint32_t(getPixel(x + 1, y - 1)) << 11) |
             (uint32_t(getPixel(x - 1, y)) << 10) | (f(0, -1) << 9) | (f(1, -1) << 8) | (f(-1, 0) << 7) |
             (f(0, 0) << 6) | (f(1, 0) << 5) | (f(-1, 1) << 4) | (f(0, 1) << 3) | (f(1, 1) << 2) |
             (uint32_t(getPixel(x + a1x, y + a1y)) << 1) | f(a2x, a2y);
      } else {
        // b row y-1 x-1..x+1 | b(x-1,y) | f(x,y-1) | f row 0 x-1..x+1 | f row +1 x..x+1
        cx = (uint32_t(getPixel(x - 1, y - 1)) << 9) | (uint32_t(getPixel(x, y - 1)) << 8) |
             (uint32_t(getPixel(x + 1, y - 1)) << 7) | (uint32_t(getPixel(x - 1, y)) << 6) | (f(0, -1) << 5) |
             (f(-1, 0) << 4) | (f(0, 0) << 3) | (f(1, 0) << 2) | (f(0, 1) << 1) | f(1, 1);
      }
      setPixel(x, y, uint8_t(ad.decodeBit(stats, cx)));
    }
  }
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
