#include "engine/images/image_reduction.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/platform/round_half_even.h"

namespace kfv {

namespace {

// The largest sample count whose means are kept as a table.
constexpr int kMaxTabledMeans = 1024;

// Each bit of a byte as a byte of a word, the most significant bit in the
// word's first byte in memory: adding the word to eight byte counters counts
// the byte's pixels at once (no counter may pass 255).
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    std::array<uint8_t, 8> bytes{};
    for (int k = 0; k < 8; ++k) bytes[size_t(k)] = uint8_t((v >> (7 - k)) & 1);
    t[size_t(v)] = std::bit_cast<uint64_t>(bytes);
  }
  return t;
}();

// 0 or 1 when the first Width bits of a row all are that bit, else -1.
int UniformBits(const uint8_t* Row, int Width) {
  const int full = Width / 8, rem = Width % 8;
  const uint8_t v = Row[0] & 0x80 ? 0xFF : 0x00;
  int i = 0;
  for (uint64_t w = 0, all = v ? ~uint64_t(0) : 0; i + 8 <= full; i += 8) {
    std::memcpy(&w, Row + i, 8);
    if (w != all) return -1;
  }
  for (; i < full; ++i)
    if (Row[i] != v) return -1;
  if (rem) {
    const uint8_t mask = uint8_t(0xFF00 >> rem);
    if ((Row[full] & mask) != (v & mask)) return -1;
  }
  return v ? 1 : 0;
}

}  // namespace

void FitImageSize(int64_t Width, int64_t Height, int64_t MaxPixels, int& OutWidth, int& OutHeight) {
  const int64_t side = TBRKBitmap::MaxDimension;
  Width = std::max<int64_t>(Width, 1);
  Height = std::max<int64_t>(Height, 1);
  MaxPixels = std::max<int64_t>(MaxPixels, 1);
  double f = std::max({1.0, double(Width) / double(side), double(Height) / double(side),
                       std::sqrt(double(Width) * double(Height) / double(MaxPixels))});
  for (;;) {
    const int64_t w = std::clamp<int64_t>(int64_t(std::floor(double(Width) / f)), 1, side);
    const int64_t h = std::clamp<int64_t>(int64_t(std::floor(double(Height) / f)), 1, side);
    if (w * h <= MaxPixels || (w == 1 && h == 1)) {
      OutWidth = int(w);
      OutHeight = int(h);
      return;
    }
    f *= 1.001;
  }
}

TReductionSpans EvenSpans(int Source, int Out) {
  Source = std::max(Source, 0);
  Out = std::max(Out, 1);
  TReductionSpans spans(size_t(Out) + 1);
  for (int o = 0; o <= Out; ++o) spans[size_t(o)] = int((int64_t(o) * Source + Out - 1) / Out);
  return spans;
}

TReductionSpans AlignedSpans(int Source, double Phase, double Step) {
  TReductionSpans spans{0};
  const double first = std::floor(Phase + 0.5 * Step);
  int64_t pixel = 0;
  for (int i = 0; i < Source; ++i) {
    const int64_t p = int64_t(std::floor(Phase + (i + 0.5) * Step) - first);
    for (; pixel < p; ++pixel) spans.push_back(i);  // a new pixel starts at sample i
  }
  spans.push_back(std::max(Source, 0));
  return spans;
}

int AlignedSpanCount(int Source, double Phase, double Step) {
  // The pixel of a sample's centre never goes back as the samples go on
  // (each step of the sum is rounded the same way), so the last sample's is
  // the last pixel opened.
  if (Source <= 0) return 1;
  const double first = std::floor(Phase + 0.5 * Step);
  return int(int64_t(std::floor(Phase + (Source - 1 + 0.5) * Step) - first)) + 1;
}

namespace {

// The output index of each source index.
std::vector<int> IndexOf(const TReductionSpans& Spans) {
  std::vector<int> of(size_t(std::max(Spans.back(), 0)));
  for (size_t o = 0; o + 1 < Spans.size(); ++o)
    for (int i = Spans[o]; i < Spans[o + 1]; ++i) of[size_t(i)] = int(o);
  return of;
}

int OutOf(const TReductionSpans& Spans) { return int(Spans.size()) - 1; }

}  // namespace

TPDFImageReducer::TPDFImageReducer(int SourceWidth, int SourceHeight, int OutWidth, int OutHeight, bool WithAlpha)
    : TPDFImageReducer(EvenSpans(SourceWidth, OutWidth), EvenSpans(SourceHeight, OutHeight), WithAlpha) {}

TPDFImageReducer::TPDFImageReducer(const TReductionSpans& Columns, const TReductionSpans& Rows, bool WithAlpha)
    : FSourceWidth(Columns.back()),
      FSourceHeight(Rows.back()),
      FOut(OutOf(Columns), OutOf(Rows), WithAlpha ? TBRKPixelFormat::pf32bit : TBRKPixelFormat::pf24bit),
      FAlpha(WithAlpha),
      FColumn(IndexOf(Columns)),
      FRowOf(IndexOf(Rows)) {
  FOut.SetHasAlpha(WithAlpha);
  FSums.assign(size_t(OutOf(Columns)) * 4, 0);
  FCounts.assign(size_t(OutOf(Columns)), 0);
}

namespace {

// Sum / N rounded half to even for a mean of bytes (Sum <= 255 N, N < 2^40),
// by one reciprocal instead of a division per channel. T = Sum + N / 2 gives
// the mean rounded half up as floor(T / N), exactly: a quotient that is not
// whole lies at least 1/N >= 2^-40 from a whole number, more than the
// reciprocal's error (under 2^-43 for quotients below 256) and the nudge
// (2^-42) that keeps whole quotients whole. A half is a whole T / N with N
// even; it goes down when that quotient is odd.
struct TMeanOf {
  double Inv;
  explicit TMeanOf(uint64_t N) : Inv(N ? 1.0 / double(N) : 0.0) {}
  uint8_t operator()(uint64_t Sum, uint64_t N) const {
    constexpr double kNudge = 1.0 / double(uint64_t(1) << 42);
    const uint64_t t = Sum + N / 2;
    const uint64_t q = uint64_t(double(t) * Inv + kNudge);
    const bool half = (N & 1) == 0 && q * N == t;
    return uint8_t(half && (q & 1) ? q - 1 : q);
  }
};

}  // namespace

void TPDFImageReducer::Flush() {
  if (FOutRow >= FOut.Height()) return;
  uint8_t* out = FOut.ScanLine(FOutRow);
  for (size_t x = 0; x < FCounts.size(); ++x, out += 4) {
    const uint64_t* s = &FSums[4 * x];
    const uint64_t n = FCounts[x];
    if (FAlpha) {
      // Colours are summed weighted by alpha: transparent samples add no colour.
      const uint64_t a = s[3];
      const TMeanOf byAlpha(a);
      for (int c = 0; c < 3; ++c) out[c] = a ? byAlpha(s[c], a) : 0;
      out[3] = n ? TMeanOf(n)(a, n) : 0;
    } else {
      const TMeanOf mean(n);
      for (int c = 0; c < 3; ++c) out[c] = n ? mean(s[c], n) : 0;
      out[3] = 0xFF;
    }
  }
  std::fill(FSums.begin(), FSums.end(), 0);
  std::fill(FCounts.begin(), FCounts.end(), 0);
}

void TPDFImageReducer::AddRow(const uint8_t* Row) {
  if (FRow >= FSourceHeight) return;
  const int outRow = FRowOf[size_t(FRow)];
  if (outRow != FOutRow) {
    Flush();
    FOutRow = outRow;
  }
  for (int x = 0; x < FSourceWidth; ++x, Row += 4) {
    const size_t o = size_t(FColumn[size_t(x)]);
    uint64_t* s = &FSums[4 * o];
    if (FAlpha) {
      const uint64_t a = Row[3];
      s[0] += Row[0] * a, s[1] += Row[1] * a, s[2] += Row[2] * a, s[3] += a;
    } else {
      s[0] += Row[0], s[1] += Row[1], s[2] += Row[2];
    }
    ++FCounts[o];
  }
  ++FRow;
}

TBRKBitmap TPDFImageReducer::Take() {
  Flush();
  FOutRow = FOut.Height();
  return std::move(FOut);
}

TPDFBilevelReducer::TPDFBilevelReducer(int SourceWidth, int SourceHeight, int OutWidth, int OutHeight, TColor Zero,
                                       TColor One)
    : TPDFBilevelReducer(EvenSpans(SourceWidth, OutWidth), EvenSpans(SourceHeight, OutHeight), Zero, One) {}

TPDFBilevelReducer::TPDFBilevelReducer(int SourceWidth, int SourceHeight, int OutWidth, int OutHeight, TColor Color)
    : TPDFBilevelReducer(EvenSpans(SourceWidth, OutWidth), EvenSpans(SourceHeight, OutHeight), Color) {}

TPDFBilevelReducer::TPDFBilevelReducer(const TReductionSpans& Columns, const TReductionSpans& Rows, TColor Zero,
                                       TColor One)
    : FSourceWidth(Columns.back()),
      FSourceHeight(Rows.back()),
      FOut(OutOf(Columns), OutOf(Rows), TBRKPixelFormat::pf24bit),
      FZero{ColorBlue(Zero), ColorGreen(Zero), ColorRed(Zero)},
      FOne{ColorBlue(One), ColorGreen(One), ColorRed(One)} {
  Start(Columns, Rows);
}

TPDFBilevelReducer::TPDFBilevelReducer(const TReductionSpans& Columns, const TReductionSpans& Rows, TColor Color)
    : FSourceWidth(Columns.back()),
      FSourceHeight(Rows.back()),
      FOut(OutOf(Columns), OutOf(Rows), TBRKPixelFormat::pf32bit),
      FStencil(true),
      FOne{ColorBlue(Color), ColorGreen(Color), ColorRed(Color)} {
  FOut.SetHasAlpha(true);
  Start(Columns, Rows);
}

bool TPDFBilevelReducer::GreyColors(TColor Zero, TColor One) {
  Zero &= 0xFFFFFF, One &= 0xFFFFFF;
  return (Zero == 0 && One == 0xFFFFFF) || (Zero == 0xFFFFFF && One == 0);
}

TPDFBilevelReducer::TPDFBilevelReducer(int SourceWidth, int SourceHeight, int OutWidth, int OutHeight, TColor Zero,
                                       TColor One, TGrey)
    : FSourceWidth(SourceWidth),
      FSourceHeight(SourceHeight),
      FGrey(OutWidth, OutHeight, TBRKSurfaceKind::Coverage),
      FZero{ColorBlue(Zero), ColorGreen(Zero), ColorRed(Zero)},
      FOne{ColorBlue(One), ColorGreen(One), ColorRed(One)} {
  if (FGrey.Empty()) throw EBRKBitmapError("The reduced picture cannot be made");
  Start(EvenSpans(SourceWidth, OutWidth), EvenSpans(SourceHeight, OutHeight));
}

uint8_t* TPDFBilevelReducer::OutRow() { return FGrey.Empty() ? FOut.ScanLine(FOutRow) : FGrey.MutableRow(FOutRow); }

void TPDFBilevelReducer::Start(const TReductionSpans& Columns, const TReductionSpans& Rows) {
  FStart = Columns;
  FRowOf = IndexOf(Rows);
  FOnes.assign(size_t(OutOf(Columns)), 0);
  // Eight counters for each byte of a row, the last one's too.
  FColumnOnes.assign(TBRKBitmap::RowBytes(std::max(FSourceWidth, 0), TBRKPixelFormat::pf1bit) * 8, 0);
  FWidest = 0;
  FNarrowest = Columns.size() > 1 ? INT32_MAX : 0;
  for (size_t o = 0; o + 1 < Columns.size(); ++o) {
    FWidest = std::max(FWidest, Columns[o + 1] - Columns[o]);
    FNarrowest = std::min(FNarrowest, Columns[o + 1] - Columns[o]);
  }
  FMeansOfWidth.assign(size_t(std::min(FWidest, kMaxTabledMeans)) + 1, nullptr);
}

void TPDFBilevelReducer::Pixel(uint64_t N, uint64_t Ones, uint8_t* Out) const {
  const uint64_t zeros = N - Ones;
  if (FStencil) {
    // Only painting samples add colour (alpha-weighted), so it is the colour itself.
    const uint64_t a = Ones * 255;
    Out[0] = Out[1] = Out[2] = 0;
    if (a) Out[0] = uint8_t(FOne[0]), Out[1] = uint8_t(FOne[1]), Out[2] = uint8_t(FOne[2]);
    Out[3] = N ? uint8_t(DivideRoundHalfEven(a, N)) : 0;
    return;
  }
  for (int c = 0; c < 3; ++c) Out[c] = N ? uint8_t(DivideRoundHalfEven(Ones * FOne[c] + zeros * FZero[c], N)) : 0;
  Out[3] = 0xFF;
}

const uint8_t* TPDFBilevelReducer::Means(uint64_t N) {
  // A picture reduced evenly has a few sample counts (the spans of each side
  // differ by one at most); a table of each saves a division per pixel and
  // channel. Tables are kept for small counts and a few of them.
  constexpr size_t kMaxTables = 16;
  for (const auto& [n, table] : FMeans)
    if (n == N) return table.data();
  if (N > uint64_t(kMaxTabledMeans) || FMeans.size() >= kMaxTables) return nullptr;
  std::vector<uint8_t> table(size_t(N + 1) * 4);
  for (uint64_t k = 0; k <= N; ++k) Pixel(N, k, table.data() + 4 * k);
  FMeans.emplace_back(N, std::move(table));
  return FMeans.back().second.data();
}

void TPDFBilevelReducer::Fold() {
  if (!FCounterRows) return;
  const size_t columns = FOnes.size();
  for (size_t o = 0; o < columns; ++o) {
    uint32_t n = 0;
    for (int i = FStart[o]; i < FStart[o + 1]; ++i) n += FColumnOnes[size_t(i)];
    FOnes[o] += n;
  }
  std::fill(FColumnOnes.begin(), FColumnOnes.end(), 0);
  FCounterRows = 0;
}

void TPDFBilevelReducer::Flush() {
  if (FOutRow < OutHeight()) {
    // The means of each span width for this row's count of rows, found once.
    if (FMeansRows != FRowsIn) {
      std::fill(FMeansOfWidth.begin(), FMeansOfWidth.end(), nullptr);
      FMeansRows = FRowsIn;
    }
    // Locals, since stores through the row's bytes may alias any member.
    uint8_t* p = OutRow();
    // Bytes a pixel: the grey form keeps the first of the four.
    const size_t step = FGrey.Empty() ? 4 : 1;
    const int* start = FStart.data();
    const uint32_t* ones = FOnes.data();
    const uint8_t* counters = FCounterRows ? FColumnOnes.data() : nullptr;
    const uint8_t** byWidth = FMeansOfWidth.data();
    const size_t widths = FMeansOfWidth.size();
    size_t columns = FOnes.size();
    const uint64_t rows = uint64_t(FRowsIn);
    const bool stencil = FStencil;
    // A picture whose span widths all have tables (an even reduction) takes
    // a pixel's bytes straight from them.
    bool tabled = !stencil && FNarrowest <= FWidest && size_t(FWidest) < widths;
    for (int w = FNarrowest; tabled && w <= FWidest; ++w) {
      if (!byWidth[w]) byWidth[w] = Means(uint64_t(w) * rows);
      tabled = byWidth[w] != nullptr;
    }
    if (tabled && step == 1) {
      for (size_t x = 0; x < columns; ++x, ++p) {
        const int from = start[x], width = start[x + 1] - from;
        uint32_t n1 = ones[x];
        if (counters)
          for (int i = 0; i < width; ++i) n1 += counters[size_t(from + i)];
        *p = byWidth[width][4 * size_t(n1)];
      }
      columns = 0;  // done
    } else if (tabled) {
      for (size_t x = 0; x < columns; ++x, p += 4) {
        const int from = start[x], width = start[x + 1] - from;
        uint32_t n1 = ones[x];
        if (counters)
          for (int i = 0; i < width; ++i) n1 += counters[size_t(from + i)];
        std::memcpy(p, byWidth[width] + 4 * size_t(n1), 4);
      }
      columns = 0;  // done
    }
    for (size_t x = 0; x < columns; ++x, p += step) {
      const int from = start[x], width = start[x + 1] - from;
      uint32_t n1 = ones[x];
      if (counters)
        for (int i = 0; i < width; ++i) n1 += counters[size_t(from + i)];
      const uint8_t* means = nullptr;
      if (size_t(width) < widths) {
        means = byWidth[width];
        if (!means) means = byWidth[width] = Means(uint64_t(width) * rows);
      }
      uint8_t px[4];
      if (means)
        std::memcpy(px, means + 4 * size_t(n1), 4);
      else
        Pixel(uint64_t(width) * rows, n1, px);
      // A stencil keeps the bitmap's colour where nothing paints.
      if (!stencil || n1)
        std::memcpy(p, px, step);
      else
        p[3] = px[3];
    }
  }
  if (FCounterRows) std::fill(FColumnOnes.begin(), FColumnOnes.end(), 0);
  FCounterRows = 0;
  std::fill(FOnes.begin(), FOnes.end(), 0);
  FRowsIn = 0;
}

void TPDFBilevelReducer::NextRow() {
  const int r = FRowOf[size_t(FRow)];
  if (r != FOutRow) {
    Flush();
    FOutRow = r;
  }
}

void TPDFBilevelReducer::AddRow(const uint8_t* Row) {
  if (FRow >= FSourceHeight) return;
  NextRow();
  // Rows of one value (margins, white space) add their spans at once.
  const int uniform = UniformBits(Row, FSourceWidth);
  if (uniform == 1) {
    for (size_t o = 0; o < FOnes.size(); ++o) FOnes[o] += uint32_t(FStart[o + 1] - FStart[o]);
  } else if (uniform == -1) {
    // Byte counters: fold them before one could pass 255.
    if (FCounterRows == 255) Fold();
    const int full = FSourceWidth / 8, rem = FSourceWidth % 8;
    uint8_t* counters = FColumnOnes.data();
    auto add = [counters](int Byte, uint8_t Bits) {
      uint64_t w;
      std::memcpy(&w, counters + 8 * size_t(Byte), 8);
      w += kSpread[Bits];
      std::memcpy(counters + 8 * size_t(Byte), &w, 8);
    };
    for (int i = 0; i < full; ++i)
      if (Row[i]) add(i, Row[i]);
    if (rem) add(full, uint8_t(Row[full] & (0xFF00 >> rem)));
    ++FCounterRows;
  }
  ++FRowsIn;
  ++FRow;
}

void TPDFBilevelReducer::AddZeroRows(int Count) {
  for (; Count > 0 && FRow < FSourceHeight; --Count, ++FRow) {
    NextRow();
    ++FRowsIn;
  }
}

TBRKBitmap TPDFBilevelReducer::Take() {
  AddZeroRows(FSourceHeight - FRow);
  Flush();
  FOutRow = OutHeight();
  return std::move(FOut);
}

TBRKSurface TPDFBilevelReducer::TakeGrey() {
  AddZeroRows(FSourceHeight - FRow);
  Flush();
  FOutRow = OutHeight();
  if (!FGrey.Empty()) cairo_surface_mark_dirty(FGrey.Handle());
  return std::move(FGrey);
}

TBRKBitmap ReduceStencil(const TBRKBitmap& Stencil, int Width, int Height, TColor Color) {
  Width = std::clamp(Width, 1, std::max(Stencil.Width(), 1));
  Height = std::clamp(Height, 1, std::max(Stencil.Height(), 1));
  return ReduceStencil(Stencil, EvenSpans(Stencil.Width(), Width), EvenSpans(Stencil.Height(), Height), Color);
}

TBRKBitmap ReduceStencil(const TBRKBitmap& Stencil, const TReductionSpans& Columns, const TReductionSpans& Rows,
                         TColor Color) {
  if (Stencil.Empty() || Stencil.PixelFormat() != TBRKPixelFormat::pf1bit || Columns.back() != Stencil.Width() ||
      Rows.back() != Stencil.Height()) {
    TBRKBitmap out(std::max(OutOf(Columns), 1), std::max(OutOf(Rows), 1), TBRKPixelFormat::pf32bit);
    out.SetHasAlpha(true);
    return out;
  }
  TPDFBilevelReducer r(Columns, Rows, Color);
  for (int y = 0; y < Stencil.Height(); ++y) r.AddRow(Stencil.ScanLine(y));
  return r.Take();
}

TBRKBitmap ReducePicture(const TBRKBitmap& Picture, int Width, int Height) {
  Width = std::clamp(Width, 1, std::max(Picture.Width(), 1));
  Height = std::clamp(Height, 1, std::max(Picture.Height(), 1));
  return ReducePicture(Picture, EvenSpans(Picture.Width(), Width), EvenSpans(Picture.Height(), Height));
}

TBRKBitmap ReducePicture(const TBRKBitmap& Picture, const TReductionSpans& Columns, const TReductionSpans& Rows) {
  if (Picture.PixelFormat() == TBRKPixelFormat::pf1bit && !Picture.Empty()) {
    const std::vector<TColor>& pal = Picture.Palette();
    TPDFBilevelReducer r(Columns, Rows, pal.size() > 0 ? pal[0] : 0, pal.size() > 1 ? pal[1] : 0xFFFFFF);
    for (int y = 0; y < Picture.Height(); ++y) r.AddRow(Picture.ScanLine(y));
    return r.Take();
  }
  const bool alpha = Picture.PixelFormat() == TBRKPixelFormat::pf32bit && Picture.HasAlpha();
  TPDFImageReducer r(Columns, Rows, alpha);
  const bool direct =
      Picture.PixelFormat() == TBRKPixelFormat::pf24bit || Picture.PixelFormat() == TBRKPixelFormat::pf32bit;
  std::vector<uint8_t> row(direct ? 0 : size_t(Picture.Width()) * 4);
  std::vector<uint8_t> bgr(direct ? 0 : size_t(Picture.Width()) * 3);
  for (int y = 0; y < Picture.Height(); ++y) {
    if (direct) {
      r.AddRow(Picture.ScanLine(y));
      continue;
    }
    Picture.GetRowBGR(y, bgr.data());
    for (int x = 0; x < Picture.Width(); ++x) {
      row[4 * size_t(x)] = bgr[3 * size_t(x)];
      row[4 * size_t(x) + 1] = bgr[3 * size_t(x) + 1];
      row[4 * size_t(x) + 2] = bgr[3 * size_t(x) + 2];
      row[4 * size_t(x) + 3] = 0xFF;
    }
    r.AddRow(row.data());
  }
  return r.Take();
}

TBRKSurface ReduceSurface(const TBRKSurface& Surface, int Width, int Height) {
  if (Surface.Empty()) return {};
  Width = std::clamp(Width, 1, Surface.Width());
  Height = std::clamp(Height, 1, Surface.Height());
  return ReduceSurface(Surface, EvenSpans(Surface.Width(), Width), EvenSpans(Surface.Height(), Height));
}

TBRKSurface ReduceSurface(const TBRKSurface& Surface, const TReductionSpans& Columns, const TReductionSpans& Rows) {
  if (Surface.Empty()) return {};
  const int sw = Surface.Width(), sh = Surface.Height();
  if (Columns.back() != sw || Rows.back() != sh || OutOf(Columns) < 1 || OutOf(Rows) < 1) return {};
  const TBRKSurfaceKind kind = Surface.Kind();
  try {
    TPDFImageReducer r(Columns, Rows, kind != TBRKSurfaceKind::Opaque);
    std::vector<uint8_t> row(kind == TBRKSurfaceKind::Opaque ? 0 : size_t(sw) * 4);
    for (int y = 0; y < sh; ++y) {
      const uint8_t* s = Surface.Row(y);
      if (kind == TBRKSurfaceKind::Opaque) {
        r.AddRow(s);
        continue;
      }
      for (int x = 0; x < sw; ++x) {
        uint8_t* d = row.data() + 4 * size_t(x);
        if (kind == TBRKSurfaceKind::Coverage) {
          d[0] = d[1] = d[2] = 255, d[3] = s[x];
          continue;
        }
        // The reducer weighs straight colours by their alpha.
        const unsigned a = s[4 * size_t(x) + 3];
        for (int c = 0; c < 3; ++c)
          d[c] = a ? uint8_t(std::min<uint64_t>(255, DivideRoundHalfEven(s[4 * size_t(x) + size_t(c)] * 255u, a))) : 0;
        d[3] = uint8_t(a);
      }
      r.AddRow(row.data());
    }
    TBRKBitmap out = r.Take();
    if (kind == TBRKSurfaceKind::Coverage) return CoverageFromBitmap(out, 1);
    return SurfaceFromBitmap(std::move(out));
  } catch (const EBRKBitmapError&) {
    return {};
  }
}

}  // namespace kfv
