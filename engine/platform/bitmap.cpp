/*
 * Implements an in-memory bitmap in four layouts: 1-bit and 8-bit palette indices, and 24-bit and
 * 32-bit as four bytes a pixel (blue, green, red, fourth). It also writes and reads BMP files and
 * provides a canvas that lends the pixels to cairo. Allocate sets size, stride and palette, and
 * reuses storage when it fits; the pixel accessors go through ScanLine and the palette. The canvas
 * keeps at most one cairo surface per bitmap: for 24-bit and 32-bit it points straight at the
 * pixels, and for palette formats at a 32-bit scratch copy that ReleaseSurface maps back to the
 * nearest palette entries. Operations that replace or move the pixel storage drop the surface
 * first, because it points into that storage.
 */
#include "engine/platform/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

#include "engine/core/large_pages.h"

namespace kfv {

namespace {

// Black and white for 1-bit, a 256-step grey ramp for 8-bit, and an empty palette for the direct
// formats.
std::vector<TColor> DefaultPalette(TBRKPixelFormat f) {
  std::vector<TColor> p;
  if (f == TBRKPixelFormat::pf1bit) {
    p = {0x000000, 0xFFFFFF};
  } else if (f == TBRKPixelFormat::pf8bit) {
    p.resize(256);
    for (int i = 0; i < 256; ++i) p[i] = MakeColor(uint8_t(i), uint8_t(i), uint8_t(i));
  }
  return p;
}

// Squared RGB distance; the largest, black against white, is 3 * 255^2 = 195075, well inside int.
int ColorDistance(TColor a, TColor b) {
  int dr = int(ColorRed(a)) - ColorRed(b);
  int dg = int(ColorGreen(a)) - ColorGreen(b);
  int db = int(ColorBlue(a)) - ColorBlue(b);
  return dr * dr + dg * dg + db * db;
}

// Linear search that keeps the first of several equal distances and stops early on an exact match;
// an empty palette yields index 0.
int NearestEntry(const std::vector<TColor>& pal, TColor c) {
  int best = 0, bestDist = std::numeric_limits<int>::max();
  for (size_t i = 0; i < pal.size(); ++i) {
    int d = ColorDistance(pal[i], c);
    if (d < bestDist) {
      bestDist = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return best;
}

// Nearest palette entry with a small cache: pages have few distinct colours.
class TNearestCache {
 public:
  // Holds a reference, so the palette must outlive the cache and must not change while the cache
  // is in use.
  explicit TNearestCache(const std::vector<TColor>& pal) : FPal(pal) {}
  int Index(TColor c) {
    auto it = FMap.find(c);
    if (it != FMap.end()) return it->second;
    int i = NearestEntry(FPal, c);
    // The map stops growing at 65536 colours; after that, new colours are searched afresh each
    // time but still get an answer.
    if (FMap.size() < 65536) FMap.emplace(c, i);
    return i;
  }

 private:
  const std::vector<TColor>& FPal;
  std::unordered_map<TColor, int> FMap;
};

void PutLE16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void PutLE32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
uint32_t GetLE16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Position and width of a channel mask, for BI_BITFIELDS.
struct TMaskShift {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;
  // Shift is the position of the lowest set bit and Bits the length of the run of set bits above
  // it; for example 0x03E0 gives Shift 5, Bits 5.
  explicit TMaskShift(uint32_t m = 0) : Mask(m) {
    if (!m) return;
    while (!((m >> Shift) & 1)) ++Shift;
    while (Shift + Bits < 32 && ((m >> (Shift + Bits)) & 1)) ++Bits;
  }
  // Scales the field to 0..255 with rounding: for 5 bits, 31 gives (31*255+15)/31 = 255 and 16
  // gives (4080+15)/31 = 132.
  uint8_t Extract(uint32_t v) const {
    if (!Mask || Bits == 0) return 0;
    uint32_t x = (v & Mask) >> Shift;
    uint32_t maxv = Bits >= 32 ? 0xFFFFFFFFu : ((1u << Bits) - 1);
    return uint8_t((uint64_t(x) * 255 + maxv / 2) / maxv);
  }
};

bool Fail(std::string* err, const char* msg) {
  if (err) *err = msg;
  return false;
}

// One opaque pixel in the blue, green, red, unused order of a 32-bit row.
void PutOpaque(uint8_t* d, TColor c) {
  d[0] = ColorBlue(c);
  d[1] = ColorGreen(c);
  d[2] = ColorRed(c);
  d[3] = 0xFF;
}

}  // namespace

// ---------------------------------------------------------------- bitmap

size_t TBRKBitmap::RowBytes(int Width, TBRKPixelFormat Format) {
  // Row bytes before the 4-byte padding Allocate adds. 24-bit rows take four bytes a pixel, as
  // 32-bit rows do, so both layouts share the same pixel addressing.
  size_t w = size_t(std::max(Width, 0));
  switch (Format) {
    case TBRKPixelFormat::pf1bit: return (w + 7) / 8;
    case TBRKPixelFormat::pf8bit: return w;
    case TBRKPixelFormat::pf24bit:
    case TBRKPixelFormat::pf32bit: return w * 4;
    default: return 0;
  }
}

// Every bitmap owns a canvas that refers back to it. The copy and move constructors build a new
// canvas for the new object rather than taking the other's, so that back-reference never points at
// the source.
TBRKBitmap::TBRKBitmap() : FCanvas(std::make_unique<TBRKBitmapCanvas>(*this)) {}

TBRKBitmap::TBRKBitmap(int Width, int Height, TBRKPixelFormat Format)
    : FCanvas(std::make_unique<TBRKBitmapCanvas>(*this)) {
  Allocate(Width, Height, Format);
}

TBRKBitmap::TBRKBitmap(const TBRKBitmap& Other) : FCanvas(std::make_unique<TBRKBitmapCanvas>(*this)) { *this = Other; }

// The target's surface is dropped first, because FPixels is replaced underneath it.
TBRKBitmap& TBRKBitmap::operator=(const TBRKBitmap& Other) {
  if (this == &Other) return *this;
  FCanvas->DropSurface();
  FWidth = Other.FWidth;
  FHeight = Other.FHeight;
  FFormat = Other.FFormat;
  FStride = Other.FStride;
  FHasAlpha = Other.FHasAlpha;
  FPixels = Other.FPixels;
  FPalette = Other.FPalette;
  return *this;
}

TBRKBitmap::TBRKBitmap(TBRKBitmap&& Other) noexcept : FCanvas(std::make_unique<TBRKBitmapCanvas>(*this)) {
  *this = std::move(Other);
}

// Hands the pixel storage to the caller and leaves the bitmap empty. When a larger set-aside
// buffer within KeptStorageBytes exists, that buffer is handed over instead, and its contents are
// then not this picture's pixels; the other buffer is released.
std::vector<uint8_t> TBRKBitmap::TakePixels() {
  FCanvas->DropSurface();
  FWidth = FHeight = FStride = 0;
  FHasAlpha = false;
  FAdopted = false;
  if (FSetAside.capacity() > FPixels.capacity() && FSetAside.capacity() <= KeptStorageBytes) FPixels.swap(FSetAside);
  FSetAside = {};
  return std::exchange(FPixels, {});
}

// Only an empty bitmap takes the storage; otherwise the argument is left as it is. The vector is
// emptied but keeps its capacity, so a later Allocate no more than four times smaller reuses it,
// and a larger buffer is set aside rather than freed.
void TBRKBitmap::AdoptStorage(std::vector<uint8_t>&& Storage) {
  if (!Empty()) return;
  FCanvas->DropSurface();
  FPixels = std::move(Storage);
  FPixels.clear();
  FAdopted = true;
}

// Both surfaces are dropped, since the source's surface pointed at the storage that now moves
// here. The source is left empty but keeps its format and palette.
TBRKBitmap& TBRKBitmap::operator=(TBRKBitmap&& Other) noexcept {
  if (this == &Other) return *this;
  FCanvas->DropSurface();
  Other.FCanvas->DropSurface();
  FWidth = std::exchange(Other.FWidth, 0);
  FHeight = std::exchange(Other.FHeight, 0);
  FFormat = Other.FFormat;
  FStride = std::exchange(Other.FStride, 0);
  FHasAlpha = std::exchange(Other.FHasAlpha, false);
  FPixels = std::move(Other.FPixels);
  // A moved-from vector is only in a valid but unspecified state, so it is cleared to make the
  // source's emptiness definite.
  Other.FPixels.clear();
  FSetAside = std::move(Other.FSetAside);
  Other.FSetAside = {};
  FAdopted = std::exchange(Other.FAdopted, false);
  FPalette = Other.FPalette;
  return *this;
}

TBRKBitmap::~TBRKBitmap() { FCanvas->DropSurface(); }

// Negative sides give -1. Example: 1000 x 10 at 8 bits is 1000 bytes a row, already a multiple of
// 4, so 10000 bytes; at 24 bits it is 4000 x 10 = 40000.
int64_t TBRKBitmap::SizeInBytes(int64_t Width, int64_t Height, TBRKPixelFormat Format) {
  if (Width < 0 || Height < 0) return -1;
  // Sides far beyond the bitmap's limit are counted as 2^30, where the
  // product still fits 64 bits and is over any budget.
  Width = std::min<int64_t>(Width, int64_t(1) << 30);
  // With both sides capped, a row is at most 2^32 bytes, and times 2^30 rows that is 2^62.
  Height = std::min<int64_t>(Height, int64_t(1) << 30);
  // Other formats are allocated as 24-bit, four bytes a pixel.
  if (Format != TBRKPixelFormat::pf1bit && Format != TBRKPixelFormat::pf8bit) Format = TBRKPixelFormat::pf32bit;
  const int64_t row = int64_t(RowBytes(int(Width), Format));
  return ((row + 3) & ~int64_t(3)) * Height;
}

// Size checks run before the surface is dropped, so a rejected size leaves everything untouched. A
// failed allocation drops the surface but keeps the old pixels, size and format. Any unknown
// format becomes 24-bit.
void TBRKBitmap::Allocate(int Width, int Height, TBRKPixelFormat Format, uint8_t FillByte) {
  if (Width < 0 || Height < 0) throw EBRKBitmapError("Bitmap size is negative");
  if (Width > MaxDimension || Height > MaxDimension)
    throw EBRKBitmapError("Bitmap too large: " + std::to_string(Width) + " x " + std::to_string(Height) +
                          " pixels exceeds " + std::to_string(MaxDimension) + " per side");
  if (Format != TBRKPixelFormat::pf1bit && Format != TBRKPixelFormat::pf8bit && Format != TBRKPixelFormat::pf24bit &&
      Format != TBRKPixelFormat::pf32bit)
    Format = TBRKPixelFormat::pf24bit;
  FCanvas->DropSurface();
  // Rows are padded to 4 bytes; a 1-bit row of 10 pixels needs 2 bytes and is stored in 4.
  size_t stride = (RowBytes(Width, Format) + 3) & ~size_t(3);
  const size_t bytes = stride * size_t(Height);
  // Example: a capacity of 4000 is reused for any size from 1000 to 4000 bytes, but not for 999.
  if (FPixels.capacity() >= bytes && FPixels.capacity() / 4 <= bytes) {
    // Storage already held (and not far larger than needed): no allocation.
    FPixels.assign(bytes, FillByte);
  } else {
    std::vector<uint8_t> pixels;
    try {
      pixels.reserve(bytes);
      AdviseLargePages(pixels.data(), bytes);
      pixels.assign(bytes, FillByte);
    } catch (const std::bad_alloc&) {
      throw EBRKBitmapError("Not enough memory for a bitmap of " + std::to_string(Width) + " x " +
                            std::to_string(Height) + " pixels");
    }
    // Adopted storage too large for this size is set aside, not released.
    if (FAdopted && FPixels.capacity() > bytes) FSetAside.swap(FPixels);
    // After the set-aside swap, pixels holds the buffer that was set aside before, and it is freed
    // when this block ends.
    FPixels.swap(pixels);
  }
  FAdopted = false;
  // The palette is reconsidered only when the format changes or the palette is empty. An 8-bit
  // palette of 1 to 256 entries and a 1-bit palette of exactly 2 survive; callers rely on this by
  // setting FPalette before they allocate. Any other palette gets the default, and direct formats
  // lose theirs.
  if (Format != FFormat || FPalette.empty()) {
    if (Format == TBRKPixelFormat::pf1bit || Format == TBRKPixelFormat::pf8bit) {
      if (!(Format == TBRKPixelFormat::pf8bit && !FPalette.empty() && FPalette.size() <= 256) &&
          !(Format == TBRKPixelFormat::pf1bit && FPalette.size() == 2))
        FPalette = DefaultPalette(Format);
    } else {
      FPalette.clear();
    }
  }
  FWidth = Width;
  FHeight = Height;
  FFormat = Format;
  FStride = int(stride);
  // FHasAlpha survives only a reallocation to 32 bits.
  if (Format != TBRKPixelFormat::pf32bit) FHasAlpha = false;
}

// The pixels are not preserved; Allocate refills the whole storage.
void TBRKBitmap::SetSize(int Width, int Height) { Allocate(Width, Height, FFormat); }

// Palette formats fill through the canvas, so each pixel takes the palette entry nearest to white.
void TBRKBitmap::SetSizeWhite(int Width, int Height) {
  if (FFormat != TBRKPixelFormat::pf24bit && FFormat != TBRKPixelFormat::pf32bit) {
    SetSize(Width, Height);
    FCanvas->BrushColor = 0xFFFFFF;
    FCanvas->FillRect(0, 0, Width, Height);
    return;
  }
  // Every byte 0xFF is white, opaque where there is an alpha byte.
  Allocate(Width, Height, FFormat, 0xFF);
}

uint8_t* TBRKBitmap::ScanLine(int Row) {
  if (Row < 0 || Row >= FHeight) return nullptr;
  return FPixels.data() + size_t(Row) * size_t(FStride);
}
const uint8_t* TBRKBitmap::ScanLine(int Row) const {
  if (Row < 0 || Row >= FHeight) return nullptr;
  return FPixels.data() + size_t(Row) * size_t(FStride);
}

// Keeps at most 256 entries and clears the bits above the 24 colour bits. A 1-bit palette is cut
// or padded with white to exactly 2 entries, and an 8-bit palette gets at least one black entry.
void TBRKBitmap::SetPalette(const std::vector<TColor>& Entries) {
  FPalette = Entries;
  if (FPalette.size() > 256) FPalette.resize(256);
  for (auto& c : FPalette) c &= 0xFFFFFF;
  if (FFormat == TBRKPixelFormat::pf1bit) FPalette.resize(2, 0xFFFFFF);
  if (FFormat == TBRKPixelFormat::pf8bit && FPalette.empty()) FPalette.push_back(0);
}

int TBRKBitmap::GetPixelIndex(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return -1;
  const uint8_t* row = ScanLine(Y);
  // Bit 7 of each byte is the leftmost pixel; X = 10 reads byte 1, bit 5.
  if (FFormat == TBRKPixelFormat::pf1bit) return (row[X >> 3] >> (7 - (X & 7))) & 1;
  if (FFormat == TBRKPixelFormat::pf8bit) return row[X];
  return -1;
}

// Out-of-range positions and negative indices are ignored; 1-bit takes the index's low bit and
// 8-bit caps the index at 255.
void TBRKBitmap::SetPixelIndex(int X, int Y, int Index) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight || Index < 0) return;
  uint8_t* row = ScanLine(Y);
  if (FFormat == TBRKPixelFormat::pf1bit) {
    uint8_t bit = uint8_t(0x80 >> (X & 7));
    if (Index & 1)
      row[X >> 3] |= bit;
    else
      row[X >> 3] &= uint8_t(~bit);
  } else if (FFormat == TBRKPixelFormat::pf8bit) {
    row[X] = uint8_t(std::min(Index, 255));
  }
}

TColor TBRKBitmap::GetPixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  if (FFormat == TBRKPixelFormat::pf1bit || FFormat == TBRKPixelFormat::pf8bit) {
    int i = GetPixelIndex(X, Y);
    // An index past the palette's end reads as black (0).
    return size_t(i) < FPalette.size() ? FPalette[size_t(i)] : 0;
  }
  const uint8_t* p = ScanLine(Y) + size_t(X) * 4;
  return MakeColor(p[2], p[1], p[0]);
}

void TBRKBitmap::SetPixel(int X, int Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  if (FFormat == TBRKPixelFormat::pf1bit || FFormat == TBRKPixelFormat::pf8bit) {
    // The nearest entry by squared distance; each call searches the whole palette.
    SetPixelIndex(X, Y, NearestEntry(FPalette, Color & 0xFFFFFF));
    return;
  }
  uint8_t* p = ScanLine(Y) + size_t(X) * 4;
  p[0] = ColorBlue(Color);
  p[1] = ColorGreen(Color);
  p[2] = ColorRed(Color);
  // A 32-bit write is always opaque, while a 24-bit write leaves the fourth byte as it was.
  if (FFormat == TBRKPixelFormat::pf32bit) p[3] = 255;
}

// Without alpha, or outside the picture, the result is 255 (opaque).
uint8_t TBRKBitmap::GetAlpha(int X, int Y) const {
  if (FFormat != TBRKPixelFormat::pf32bit || !FHasAlpha || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 255;
  return ScanLine(Y)[size_t(X) * 4 + 3];
}

// Dest needs 3 * Width bytes. Direct rows are copied without their fourth byte; palette rows are
// looked up pixel by pixel.
void TBRKBitmap::GetRowBGR(int Row, uint8_t* Dest) const {
  if (Row < 0 || Row >= FHeight) return;
  if (FFormat == TBRKPixelFormat::pf24bit || FFormat == TBRKPixelFormat::pf32bit) {
    const uint8_t* p = ScanLine(Row);
    for (int x = 0; x < FWidth; ++x, p += 4, Dest += 3) {
      Dest[0] = p[0];
      Dest[1] = p[1];
      Dest[2] = p[2];
    }
    return;
  }
  for (int x = 0; x < FWidth; ++x, Dest += 3) {
    TColor c = GetPixel(x, Row);
    Dest[0] = ColorBlue(c);
    Dest[1] = ColorGreen(c);
    Dest[2] = ColorRed(c);
  }
}

// Converts in place through a full copy (src), which is read after Allocate has replaced the
// pixels. An unknown format, or the current one, is ignored.
void TBRKBitmap::SetPixelFormat(TBRKPixelFormat Format) {
  if (Format == FFormat) return;
  if (Format != TBRKPixelFormat::pf1bit && Format != TBRKPixelFormat::pf8bit && Format != TBRKPixelFormat::pf24bit &&
      Format != TBRKPixelFormat::pf32bit)
    return;
  TBRKBitmap src(*this);
  std::vector<TColor> pal;
  if (Format == TBRKPixelFormat::pf1bit) {
    // An 8-bit picture with exactly two palette entries keeps them; any other source is mapped
    // onto black and white.
    pal = (FFormat == TBRKPixelFormat::pf8bit && FPalette.size() == 2) ? FPalette
                                                                       : DefaultPalette(TBRKPixelFormat::pf1bit);
  } else if (Format == TBRKPixelFormat::pf8bit) {
    if (FFormat == TBRKPixelFormat::pf1bit) {
      pal = FPalette;
    } else {
      // Exact palette when the picture has at most 256 colours, else grey.
      std::unordered_map<TColor, int> seen;
      bool fits = true;
      for (int y = 0; y < FHeight && fits; ++y)
        for (int x = 0; x < FWidth; ++x) {
          TColor c = GetPixel(x, y);
          // A colour is added the first time it is seen; the 257th distinct colour ends both
          // loops, and the grey ramp is used, each pixel then taking its nearest grey.
          if (seen.emplace(c, int(pal.size())).second) {
            if (pal.size() == 256) {
              fits = false;
              break;
            }
            pal.push_back(c);
          }
        }
      // pal is empty only for a picture with no pixels.
      if (!fits || pal.empty()) pal = DefaultPalette(TBRKPixelFormat::pf8bit);
    }
  }
  // Set before Allocate so that its keep rule retains this palette instead of a default, and set
  // again afterwards as the final value.
  FPalette = pal;
  Allocate(src.FWidth, src.FHeight, Format);
  FPalette = pal;
  if (Format == TBRKPixelFormat::pf24bit || Format == TBRKPixelFormat::pf32bit) {
    for (int y = 0; y < FHeight; ++y) {
      uint8_t* d = ScanLine(y);
      for (int x = 0; x < FWidth; ++x, d += 4) {
        TColor c = src.GetPixel(x, y);
        d[0] = ColorBlue(c);
        d[1] = ColorGreen(c);
        d[2] = ColorRed(c);
        // 24-bit targets get 0 in the fourth byte; 32-bit targets get the source's alpha, which is
        // 255 where the source has none.
        d[3] = Format == TBRKPixelFormat::pf32bit ? src.GetAlpha(x, y) : 0;
      }
    }
    FHasAlpha = Format == TBRKPixelFormat::pf32bit && src.FFormat == TBRKPixelFormat::pf32bit && src.FHasAlpha;
  } else if (src.FFormat == TBRKPixelFormat::pf1bit && Format == TBRKPixelFormat::pf8bit) {
    // 1-bit to 8-bit copies the indices unchanged, because the palette was carried over.
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x) SetPixelIndex(x, y, src.GetPixelIndex(x, y));
  } else {
    // All other pairs map each colour to its nearest entry; the cache saves a full search per
    // pixel.
    TNearestCache cache(FPalette);
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x) SetPixelIndex(x, y, cache.Index(src.GetPixel(x, y)));
  }
}

// ---------------------------------------------------------------- BMP

void TBRKBitmap::SaveToStream(std::string& Out) const {
  // Writes a BMP with a 40-byte info header, bottom row first.
  int bpp = FFormat == TBRKPixelFormat::pf1bit    ? 1
            : FFormat == TBRKPixelFormat::pf8bit  ? 8
            : FFormat == TBRKPixelFormat::pf24bit ? 24
                                                  : 32;
  // Rows are padded to 4 bytes: a 24-bit picture 5 wide gives (120+31)/32*4 = 16 bytes, 15 of
  // pixels and 1 of padding.
  uint32_t rowSize = uint32_t(((uint64_t(FWidth) * bpp + 31) / 32) * 4);
  std::vector<TColor> pal = FPalette;
  if (bpp == 1) pal.resize(2, 0xFFFFFF);
  if (bpp == 8 && pal.empty()) pal = DefaultPalette(TBRKPixelFormat::pf8bit);
  if (bpp > 8) pal.clear();
  // Pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per palette entry;
  // an 8-bit file with 256 entries starts its pixels at 1078.
  uint32_t offBits = 14 + 40 + uint32_t(pal.size()) * 4;
  uint32_t imageSize = rowSize * uint32_t(FHeight);
  Out.reserve(Out.size() + offBits + imageSize);
  Out += "BM";
  PutLE32(Out, offBits + imageSize);
  PutLE32(Out, 0);
  PutLE32(Out, offBits);
  PutLE32(Out, 40);
  PutLE32(Out, uint32_t(FWidth));
  PutLE32(Out, uint32_t(FHeight));
  PutLE16(Out, 1);
  PutLE16(Out, uint32_t(bpp));
  PutLE32(Out, 0);  // BI_RGB
  PutLE32(Out, imageSize);
  PutLE32(Out, 0);
  PutLE32(Out, 0);
  PutLE32(Out, uint32_t(pal.size()));
  PutLE32(Out, 0);
  for (TColor c : pal) {
    Out.push_back(char(ColorBlue(c)));
    Out.push_back(char(ColorGreen(c)));
    Out.push_back(char(ColorRed(c)));
    Out.push_back(0);
  }
  std::string row(rowSize, '\0');
  for (int y = FHeight - 1; y >= 0; --y) {
    const uint8_t* s = ScanLine(y);
    std::fill(row.begin(), row.end(), '\0');
    if (bpp == 1) {
      std::memcpy(row.data(), s, (size_t(FWidth) + 7) / 8);
    } else if (bpp == 8) {
      std::memcpy(row.data(), s, size_t(FWidth));
    } else if (bpp == 24) {
      // 24-bit pixels take four bytes in memory but three in the file.
      GetRowBGR(y, reinterpret_cast<uint8_t*>(row.data()));
    } else {
      std::memcpy(row.data(), s, size_t(FWidth) * 4);
      // Without alpha the fourth byte is written as 0, which LoadFromStream reads back as a
      // picture without alpha.
      if (!FHasAlpha)
        for (int x = 0; x < FWidth; ++x) row[size_t(x) * 4 + 3] = 0;
    }
    Out += row;
  }
}

// Decodes into a local bitmap and swaps it in only at the end, so a failure returns false, fills
// Error when given, and leaves this bitmap unchanged.
bool TBRKBitmap::LoadFromStream(std::string_view Data, std::string* Error) {
  const uint8_t* d = reinterpret_cast<const uint8_t*>(Data.data());
  const size_t n = Data.size();
  // The data must hold at least the 14-byte file header and a 12-byte core header.
  if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') return Fail(Error, "Not a BMP file");
  uint32_t offBits = GetLE32(d + 10);
  uint32_t hdrSize = GetLE32(d + 14);
  // Accepts 12-byte core headers and info headers of 40 to 124 bytes.
  if (hdrSize != 12 && (hdrSize < 40 || hdrSize > 124)) return Fail(Error, "Unsupported BMP header");
  if (uint64_t(14) + hdrSize > n) return Fail(Error, "Truncated BMP header");
  int64_t width, height;
  uint32_t bpp, compression = 0, clrUsed = 0;
  if (hdrSize == 12) {
    width = GetLE16(d + 18);
    // Core headers hold 16-bit sizes; the height is read as signed, so a negative height means
    // top-down here too.
    height = int16_t(GetLE16(d + 20));
    bpp = GetLE16(d + 24);
  } else {
    width = int32_t(GetLE32(d + 18));
    height = int32_t(GetLE32(d + 22));
    bpp = GetLE16(d + 28);
    compression = GetLE32(d + 30);
    clrUsed = GetLE32(d + 46);
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) return Fail(Error, "BMP has no pixels");
  if (width > MaxDimension || height > MaxDimension) return Fail(Error, "BMP too large");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Fail(Error, "Unsupported BMP bit depth");
  bool rle = compression == 1 || compression == 2;
  if (compression > 3 && compression != 6) return Fail(Error, "Unsupported BMP compression");
  // Run-length type 1 requires 8 bits and type 2 requires 4 bits; neither may be top-down.
  if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4)) return Fail(Error, "Bad BMP compression");
  if (topDown && rle) return Fail(Error, "Bad BMP compression");

  // Channel masks of 16 and 32 bits.
  uint32_t rm = 0, gm = 0, bm = 0, am = 0;
  // The masks used when the file gives none: 5 bits per channel for 16-bit, 8 for 32-bit, with no
  // alpha mask.
  if (bpp == 16) {
    rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
  } else if (bpp == 32) {
    rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
  }
  size_t palPos = 14 + hdrSize;
  if (compression == 3 || compression == 6) {
    if (bpp != 16 && bpp != 32) return Fail(Error, "Bad BMP compression");
    // Masks are read right after a 40-byte info header. With exactly 40 bytes they lie outside the
    // header, so the palette position moves past them; type 6 and headers of 56 bytes or more also
    // supply an alpha mask.
    size_t maskPos = 14 + 40;
    size_t maskCount = compression == 6 ? 4 : 3;
    if (maskPos + maskCount * 4 > n) return Fail(Error, "Truncated BMP header");
    rm = GetLE32(d + maskPos);
    gm = GetLE32(d + maskPos + 4);
    bm = GetLE32(d + maskPos + 8);
    if (maskCount == 4 || hdrSize >= 56) am = GetLE32(d + maskPos + 12);
    if (hdrSize == 40) palPos += maskCount * 4;
  } else if (hdrSize >= 108 && bpp == 32) {
    // A 32-bit file with a header of 108 bytes or more takes its alpha mask from the header even
    // without type 3 or 6.
    am = GetLE32(d + 14 + 52);
  }

  std::vector<TColor> pal;
  if (bpp <= 8) {
    // clrUsed 0 means 2^bpp entries, and larger counts are capped at 2^bpp; core headers use
    // 3-byte entries, others 4.
    size_t count = clrUsed ? clrUsed : (size_t(1) << bpp);
    count = std::min<size_t>(count, size_t(1) << bpp);
    size_t entry = hdrSize == 12 ? 3 : 4;
    if (palPos + count * entry > n) return Fail(Error, "Truncated BMP palette");
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = d + palPos + i * entry;
      pal.push_back(MakeColor(e[2], e[1], e[0]));
    }
  }
  if (offBits > n) return Fail(Error, "Truncated BMP pixel data");
  // Rows stored whole are checked against the data before the picture is
  // allocated: a header may claim far more than follows it.
  const uint64_t rowSize = ((uint64_t(width) * bpp + 31) / 32) * 4;
  // n - offBits cannot wrap, because offBits <= n was checked just above.
  if (!rle && rowSize * uint64_t(height) > n - offBits) return Fail(Error, "Truncated BMP pixel data");

  TBRKPixelFormat fmt = bpp == 1    ? TBRKPixelFormat::pf1bit
                        : bpp <= 8  ? TBRKPixelFormat::pf8bit
                        : bpp == 32 ? TBRKPixelFormat::pf32bit
                                    : TBRKPixelFormat::pf24bit;
  // The palette is set before Allocate so that an 8-bit palette of 1 to 256 entries is kept.
  TBRKBitmap out;
  out.FPalette = pal;
  out.Allocate(int(width), int(height), fmt);
  if (bpp <= 8) {
    if (pal.empty()) pal.push_back(0);
    // A 1-bit palette is padded with white or cut to exactly two entries.
    if (bpp == 1) pal.resize(2, 0xFFFFFF);
    out.FPalette = pal;
  }
  const uint8_t* src = d + offBits;
  const size_t avail = n - offBits;

  // Files are bottom-up unless the height was negative; file row 0 of a 10-row bottom-up file is
  // picture row 9.
  auto rowOf = [&](int64_t fileRow) { return int(topDown ? fileRow : height - 1 - fileRow); };

  // A nonzero count repeats the next byte's index. A zero count starts an escape: 0 ends the line,
  // 1 ends the picture, 2 moves right and down by the next two bytes, and 3 or more gives that
  // many literal indices padded to an even byte count. For 4-bit data each byte holds two indices,
  // high nibble first.
  if (rle) {
    // Run-length data; positions outside the picture are dropped.
    int64_t x = 0, fileRow = 0;
    size_t p = 0;
    auto put = [&](int idx) {
      if (x < width && fileRow < height) out.SetPixelIndex(int(x), rowOf(fileRow), idx);
      ++x;
    };
    // Stops at the end of the data, at the end-of-picture escape, past the last row, or when a
    // move or literal would run past the data; pixels never reached keep Allocate's fill.
    while (p + 1 < avail && fileRow < height) {
      uint8_t a = src[p], b = src[p + 1];
      p += 2;
      if (a > 0) {
        for (int i = 0; i < a; ++i) put(compression == 1 ? b : ((i & 1) ? (b & 0xF) : (b >> 4)));
      } else if (b == 0) {
        x = 0;
        ++fileRow;
      } else if (b == 1) {
        break;
      } else if (b == 2) {
        if (p + 1 >= avail) break;
        x += src[p];
        fileRow += src[p + 1];
        p += 2;
      } else {
        size_t bytes = compression == 1 ? b : (size_t(b) + 1) / 2;
        if (p + bytes > avail) break;
        for (int i = 0; i < b; ++i)
          put(compression == 1 ? src[p + i] : ((i & 1) ? (src[p + i / 2] & 0xF) : (src[p + i / 2] >> 4)));
        p += (bytes + 1) & ~size_t(1);
      }
    }
  } else {
    TMaskShift R(rm), G(gm), B(bm), A(am);
    bool anyAlpha = false;
    const bool plainAlpha = bpp == 32 && compression == 0;
    for (int64_t fr = 0; fr < height; ++fr) {
      const uint8_t* s = src + fr * rowSize;
      int y = rowOf(fr);
      uint8_t* dst = out.ScanLine(y);
      if (bpp == 1) {
        std::memcpy(dst, s, (size_t(width) + 7) / 8);
      } else if (bpp == 4) {
        // In 4-bit data the high nibble is the left pixel.
        for (int64_t x = 0; x < width; ++x) dst[x] = (x & 1) ? (s[x / 2] & 0xF) : (s[x / 2] >> 4);
      } else if (bpp == 8) {
        std::memcpy(dst, s, size_t(width));
      } else if (bpp == 24) {
        for (int64_t x = 0; x < width; ++x) {
          dst[x * 4] = s[x * 3];
          dst[x * 4 + 1] = s[x * 3 + 1];
          dst[x * 4 + 2] = s[x * 3 + 2];
        }
      } else {
        for (int64_t x = 0; x < width; ++x) {
          // 16-bit and 32-bit pixels go through the masks, each channel scaled to 0..255.
          uint32_t v = bpp == 16 ? GetLE16(s + x * 2) : GetLE32(s + x * 4);
          dst[x * 4] = B.Extract(v);
          dst[x * 4 + 1] = G.Extract(v);
          dst[x * 4 + 2] = R.Extract(v);
          // Alpha comes from the mask when there is one, else from the fourth byte of plain 32-bit
          // data, else it is opaque.
          dst[x * 4 + 3] = am ? A.Extract(v) : plainAlpha ? s[x * 4 + 3] : 255;
          if (am || (plainAlpha && s[x * 4 + 3] != 0)) anyAlpha = true;
        }
      }
    }
    // A 32-bit file without an alpha mask carries alpha in its fourth byte
    // when any of them is set; all zero means no alpha.
    out.FHasAlpha = bpp == 32 && anyAlpha;
    // Plain 32-bit data whose fourth bytes are all zero is made opaque, so the bytes agree with
    // FHasAlpha false.
    if (plainAlpha && !anyAlpha)
      for (int y = 0; y < out.FHeight; ++y)
        for (int x = 0; x < out.FWidth; ++x) out.ScanLine(y)[size_t(x) * 4 + 3] = 255;
  }
  // The surface is dropped before the swap, because it may point at the old pixels; out receives
  // those pixels and frees them on return.
  FCanvas->DropSurface();
  FWidth = out.FWidth;
  FHeight = out.FHeight;
  FFormat = out.FFormat;
  FStride = out.FStride;
  FHasAlpha = out.FHasAlpha;
  FPixels.swap(out.FPixels);
  FPalette.swap(out.FPalette);
  return true;
}

// ---------------------------------------------------------------- canvas

TBRKBitmapCanvas::~TBRKBitmapCanvas() { DropSurface(); }

int TBRKBitmapCanvas::Width() const { return FBitmap.Width(); }
int TBRKBitmapCanvas::Height() const { return FBitmap.Height(); }

// Finishing before destroying makes the surface let go of the pixel data even if another reference
// to it remains. The acquire count and the scratch copy go too, so scratch drawing not yet mapped
// back by ReleaseSurface is lost.
void TBRKBitmapCanvas::DropSurface() {
  if (FSurface) {
    cairo_surface_finish(FSurface);
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
  }
  FAcquired = 0;
  FScratch.clear();
}

// Nested acquires share one surface and count up, so each needs a matching ReleaseSurface; an
// empty bitmap, or a surface cairo refuses, gives null.
cairo_surface_t* TBRKBitmapCanvas::AcquireSurface() {
  TBRKBitmap& b = FBitmap;
  if (b.Empty()) return nullptr;
  if (FAcquired > 0 && FSurface) {
    ++FAcquired;
    return FSurface;
  }
  uint8_t* data;
  int stride;
  // On a little-endian machine, 24-bit and 32-bit rows already match cairo's RGB24 layout (blue,
  // green, red, unused) with a 4-byte-aligned stride, so cairo draws straight into the pixels.
  if (b.FFormat == TBRKPixelFormat::pf24bit || b.FFormat == TBRKPixelFormat::pf32bit) {
    data = b.FPixels.data();
    stride = b.FStride;
  } else {
    // Palette formats draw into an opaque 32-bit scratch copy of width * 4 bytes a row.
    stride = b.FWidth * 4;
    FScratch.assign(size_t(stride) * size_t(b.FHeight), 0);
    for (int y = 0; y < b.FHeight; ++y) {
      uint8_t* d = FScratch.data() + size_t(y) * size_t(stride);
      for (int x = 0; x < b.FWidth; ++x, d += 4) {
        TColor c = b.GetPixel(x, y);
        PutOpaque(d, c);
      }
    }
    data = FScratch.data();
  }
  FSurface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, b.FWidth, b.FHeight, stride);
  if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
    FScratch.clear();
    return nullptr;
  }
  FAcquired = 1;
  return FSurface;
}

// Each release flushes cairo's pending drawing. Only the last one maps the scratch copy back, each
// pixel to its nearest palette entry, and drops the surface, so the next acquire builds a new one.
void TBRKBitmapCanvas::ReleaseSurface() {
  if (FAcquired <= 0 || !FSurface) return;
  cairo_surface_flush(FSurface);
  if (--FAcquired > 0) return;
  TBRKBitmap& b = FBitmap;
  if (!FScratch.empty()) {
    TNearestCache cache(b.FPalette);
    for (int y = 0; y < b.FHeight; ++y) {
      const uint8_t* s = FScratch.data() + size_t(y) * size_t(b.FWidth) * 4;
      for (int x = 0; x < b.FWidth; ++x, s += 4) b.SetPixelIndex(x, y, cache.Index(MakeColor(s[2], s[1], s[0])));
    }
  }
  DropSurface();
}

// Takes the corners in either order, right and bottom exclusive, clipped to the bitmap; for
// example Left 5, Right 2 on a 4-wide bitmap fills columns 2 and 3.
void TBRKBitmapCanvas::FillRect(int Left, int Top, int Right, int Bottom) {
  TBRKBitmap& b = FBitmap;
  int l = std::max(0, std::min(Left, Right)), r = std::min(b.FWidth, std::max(Left, Right));
  int t = std::max(0, std::min(Top, Bottom)), bt = std::min(b.FHeight, std::max(Top, Bottom));
  if (l >= r || t >= bt) return;
  // Flushing before direct pixel writes and marking dirty afterwards lets cairo and the bitmap see
  // each other's changes.
  if (FSurface) cairo_surface_flush(FSurface);
  TColor c = BrushColor & 0xFFFFFF;
  // With a scratch copy or a palette format, the nearest index goes to the bitmap and the exact
  // colour to the scratch copy, keeping the two in step.
  if (!FScratch.empty() || b.FFormat == TBRKPixelFormat::pf1bit || b.FFormat == TBRKPixelFormat::pf8bit) {
    int idx = NearestEntry(b.FPalette, c);
    for (int y = t; y < bt; ++y)
      for (int x = l; x < r; ++x) {
        b.SetPixelIndex(x, y, idx);
        if (!FScratch.empty()) {
          uint8_t* d = FScratch.data() + (size_t(y) * size_t(b.FWidth) + size_t(x)) * 4;
          PutOpaque(d, c);
        }
      }
  } else {
    // The first row pixel by pixel, the others copied from it.
    uint8_t* first = b.ScanLine(t) + size_t(l) * 4;
    // Direct formats fill the first clipped row pixel by pixel, then copy it into each row below.
    const size_t span = size_t(r - l) * 4;
    // White is every byte 0xFF, the fourth byte included, so one memset writes it.
    if (ColorRed(c) == 0xFF && ColorGreen(c) == 0xFF && ColorBlue(c) == 0xFF) {
      std::memset(first, 0xFF, span);
    } else {
      uint8_t* d = first;
      for (int x = l; x < r; ++x, d += 4) PutOpaque(d, c);
    }
    for (int y = t + 1; y < bt; ++y) std::memcpy(b.ScanLine(y) + size_t(l) * 4, first, span);
  }
  if (FSurface) cairo_surface_mark_dirty(FSurface);
}

// Nearest-neighbour scaling from the source rectangle to the destination rectangle. Giving one
// rectangle reversed mirrors the copy, because the scale factor then becomes negative.
void TBRKBitmapCanvas::CopyRect(int DLeft, int DTop, int DRight, int DBottom, const TBRKBitmap& Source, int SLeft,
                                int STop, int SRight, int SBottom) {
  TBRKBitmap& b = FBitmap;
  if (DLeft == DRight || DTop == DBottom || SLeft == SRight || STop == SBottom || Source.Empty()) return;
  if (FSurface) cairo_surface_flush(FSurface);
  const double sx = double(SRight - SLeft) / double(DRight - DLeft);
  const double sy = double(SBottom - STop) / double(DBottom - DTop);
  int x0 = std::max(0, std::min(DLeft, DRight)), x1 = std::min(b.FWidth, std::max(DLeft, DRight));
  int y0 = std::max(0, std::min(DTop, DBottom)), y1 = std::min(b.FHeight, std::max(DTop, DBottom));
  bool direct = FScratch.empty() && (b.FFormat == TBRKPixelFormat::pf24bit || b.FFormat == TBRKPixelFormat::pf32bit);
  for (int y = y0; y < y1; ++y) {
    // Pixel centres map to source pixel centres.
    int srcY = int(std::floor(STop + (y + 0.5 - DTop) * sy));
    // Example of halving, destination rows 0..2 from source rows 0..4 (sy = 2): row 0 samples
    // floor(0.5*2) = 1 and row 1 samples 3. The clamp keeps edge rounding inside the source
    // rectangle.
    srcY = std::clamp(srcY, std::min(STop, SBottom), std::max(STop, SBottom) - 1);
    for (int x = x0; x < x1; ++x) {
      int srcX = int(std::floor(SLeft + (x + 0.5 - DLeft) * sx));
      srcX = std::clamp(srcX, std::min(SLeft, SRight), std::max(SLeft, SRight) - 1);
      // Positions outside Source read as black (0).
      TColor c = Source.GetPixel(srcX, srcY);
      // Direct writes skip SetPixel's checks, which is possible because x and y are already
      // clipped to the bitmap.
      if (direct) {
        uint8_t* d = b.ScanLine(y) + size_t(x) * 4;
        PutOpaque(d, c);
      } else {
        b.SetPixel(x, y, c);
        if (!FScratch.empty()) {
          uint8_t* d = FScratch.data() + (size_t(y) * size_t(b.FWidth) + size_t(x)) * 4;
          PutOpaque(d, c);
        }
      }
    }
  }
  if (FSurface) cairo_surface_mark_dirty(FSurface);
}

}  // namespace kfv
