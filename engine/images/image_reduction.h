#pragma once
// Pictures made smaller by averaging: an image larger than a bitmap can hold
// is reduced while its rows are decoded, and an image drawn smaller than its
// pixels is reduced to the size it is drawn at, so that every pixel of the
// page shows the mean of the samples under it rather than one of them.

#include <cstdint>
#include <vector>

#include "engine/platform/bitmap.h"
#include "engine/platform/surface.h"

namespace kfv {

// The size of Width x Height's proportions that a bitmap holds within
// MaxPixels and the bitmap's side limit: the size itself when it fits,
// else the largest that does (sides at least 1).
void FitImageSize(int64_t Width, int64_t Height, int64_t MaxPixels, int& OutWidth, int& OutHeight);

// Where the samples of one side of a picture fall when it is reduced:
// Spans[o] is the first sample of output pixel o and Spans[Out] the end
// (Out = Spans.size() - 1); every sample counts in exactly one output pixel.
using TReductionSpans = std::vector<int>;
// Source samples spread evenly over Out pixels: sample i in pixel i * Out / Source.
TReductionSpans EvenSpans(int Source, int Out);
// Samples laid Step device pixels apart (0 < Step < 1) from a device
// position whose fraction is Phase (0 <= Phase < 1), each in the device
// pixel its centre falls in, counted from the pixel of the first sample's
// centre: the picture averaged on the page's own pixel grid.
TReductionSpans AlignedSpans(int Source, double Phase, double Step);
// The pixels AlignedSpans gives (its size less one), without making them.
int AlignedSpanCount(int Source, double Phase, double Step);

// Rows of a SourceWidth x SourceHeight picture (4 bytes a pixel: blue,
// green, red and a fourth byte, alpha when WithAlpha) averaged into a
// bitmap of OutWidth x OutHeight, each no larger than the source's side:
// every source pixel counts once, in the output pixel that covers it.
class TPDFImageReducer {
 public:
  TPDFImageReducer(int SourceWidth, int SourceHeight, int OutWidth, int OutHeight, bool WithAlpha);
  // The same into the pixels the spans of each side give.
  TPDFImageReducer(const TReductionSpans& Columns, const TReductionSpans& Rows, bool WithAlpha);
  // Rows in order from the top. Throws EBRKBitmapError when the output cannot be made.
  void AddRow(const uint8_t* Row);
  // The output: 24 bits, or 32 with alpha. Rows not given count as absent.
  TBRKBitmap Take();

 private:
  void Flush();

  int FSourceWidth, FSourceHeight;
  TBRKBitmap FOut;
  bool FAlpha;
  int FRow = 0;      // next source row
  int FOutRow = 0;   // output row being summed
  std::vector<uint64_t> FSums;  // per output pixel: blue, green, red, alpha (colours weighted by alpha)
  std::vector<uint32_t> FCounts;
  std::vector<int> FColumn;  // output column of each source column
  std::vector<int> FRowOf;   // output row of each source row
};

// Rows of a 1-bit picture (SourceWidth x SourceHeight, rows of
// (SourceWidth + 7) / 8 bytes, the first pixel in the most significant bit)
// counted into OutWidth x OutHeight as they come, so that a decoder yielding
// rows (fax, JBIG2) never holds the picture at its full size. Every source
// pixel counts once, in the output pixel that covers it (source x goes to
// x * OutWidth / SourceWidth, y likewise); each output pixel is the mean of
// its samples' colours, rounded half to even.
class TPDFBilevelReducer {
 public:
  // A picture: bits 0 and 1 have the colours Zero and One; 24 bits out.
  TPDFBilevelReducer(int SourceWidth, int SourceHeight, int OutWidth, int OutHeight, TColor Zero, TColor One);
  // A stencil: bit 1 paints Color, bit 0 is transparent; 32 bits with alpha
  // out, alpha the share of painting samples.
  TPDFBilevelReducer(int SourceWidth, int SourceHeight, int OutWidth, int OutHeight, TColor Color);
  // The same into the pixels the spans of each side give.
  TPDFBilevelReducer(const TReductionSpans& Columns, const TReductionSpans& Rows, TColor Zero, TColor One);
  TPDFBilevelReducer(const TReductionSpans& Columns, const TReductionSpans& Rows, TColor Color);
  // A black and white picture (Zero and One black and white, either way
  // round) or a stencil counted into grey levels, one byte a pixel: the
  // byte every channel of the 24-bit output would have. Zero and One as
  // in the first form; TakeGrey gives them as a coverage surface, a
  // quarter of the 24-bit picture.
  static bool GreyColors(TColor Zero, TColor One);
  struct TGrey {};
  TPDFBilevelReducer(int SourceWidth, int SourceHeight, int OutWidth, int OutHeight, TColor Zero, TColor One, TGrey);
  // Rows in order from the top; bits past SourceWidth are not read. Rows
  // past SourceHeight are ignored.
  void AddRow(const uint8_t* Row);
  // Count rows of 0 bits (a decode that stopped early leaves white rows).
  void AddZeroRows(int Count);
  int RowsAdded() const { return FRow; }
  // The output; rows not given count as 0 bits.
  TBRKBitmap Take();
  // The output of the grey form.
  TBRKSurface TakeGrey();
  bool Grey() const { return !FGrey.Empty(); }

 private:
  void Start(const TReductionSpans& Columns, const TReductionSpans& Rows);
  void NextRow();
  void Fold();
  void Flush();
  // The four bytes an output pixel of N samples, Ones of them 1, gets.
  void Pixel(uint64_t N, uint64_t Ones, uint8_t* Out) const;
  // Those bytes for Ones = 0..N, 4 each; null when N is too large to keep.
  const uint8_t* Means(uint64_t N);

  // The row of output pixels being summed (4 bytes a pixel, or 1 in the grey form).
  uint8_t* OutRow();
  int OutHeight() const { return FGrey.Empty() ? FOut.Height() : FGrey.Height(); }

  int FSourceWidth, FSourceHeight;
  TBRKBitmap FOut;
  TBRKSurface FGrey;  // the output of the grey form
  bool FStencil = false;
  uint32_t FZero[3] = {0, 0, 0}, FOne[3] = {0, 0, 0};  // blue, green, red
  int FRow = 0;
  int FOutRow = 0;
  int FRowsIn = 0;              // source rows counted in the output row being summed
  int FCounterRows = 0;         // of them, rows with bits in FColumnOnes not yet folded into FOnes
  std::vector<int> FStart;      // first source column of each output column, and the end
  std::vector<int> FRowOf;      // output row of each source row
  std::vector<uint32_t> FOnes;  // per output column: 1 samples of the output row
  // Per source column: 1 bits in the last FCounterRows rows; a row's bits
  // are added eight columns at a time.
  std::vector<uint8_t> FColumnOnes;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> FMeans;  // Means by sample count
  std::vector<const uint8_t*> FMeansOfWidth;                      // Means of span widths with FMeansRows rows, as found
  int FMeansRows = -1;
  int FNarrowest = 0, FWidest = 0;  // span widths of the columns
};

// Picture averaged down to Width x Height (each side at most the picture's);
// 24-bit or 32-bit with alpha in, the same out. Palette pictures come out
// 24-bit; a 1-bit one is counted from its bits, never widened whole.
TBRKBitmap ReducePicture(const TBRKBitmap& Picture, int Width, int Height);
// The same into the pixels the spans give (spans of the picture's sides).
TBRKBitmap ReducePicture(const TBRKBitmap& Picture, const TReductionSpans& Columns, const TReductionSpans& Rows);
// A ready surface averaged down the same way; of the same kind. Empty when
// it cannot be made.
TBRKSurface ReduceSurface(const TBRKSurface& Surface, int Width, int Height);
TBRKSurface ReduceSurface(const TBRKSurface& Surface, const TReductionSpans& Columns, const TReductionSpans& Rows);

// A 1-bit stencil (bit 1 paints) averaged down to Width x Height, 32 bits
// with alpha: Color where anything paints, alpha the share of painting
// samples. The same as the stencil widened to Color and transparent, then
// reduced by ReducePicture.
TBRKBitmap ReduceStencil(const TBRKBitmap& Stencil, int Width, int Height, TColor Color);
TBRKBitmap ReduceStencil(const TBRKBitmap& Stencil, const TReductionSpans& Columns, const TReductionSpans& Rows,
                         TColor Color);

}  // namespace kfv
