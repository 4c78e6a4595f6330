#pragma once
// The engine's raster bitmap: 1 and 8 bits per pixel with a palette, 24 and
// 32 bits per pixel, format conversion, BMP read and write, and a canvas with
// a lock that the drawing layer draws on through cairo.
//
// Row layout (ScanLine):
//   TBRKPixelFormat::pf1bit  : one bit per pixel, most significant bit first, 1 = palette entry 1
//   TBRKPixelFormat::pf8bit  : one palette index per byte
//   TBRKPixelFormat::pf24bit : 4 bytes per pixel B, G, R, unused (cairo's RGB24 on little-endian),
//             so that a drawing device paints straight into the pixels
//   TBRKPixelFormat::pf32bit : 4 bytes per pixel B, G, R, A (A not premultiplied)
// Rows are Stride() bytes apart, top row first.
//
// Colours in this interface are TColor values 0x00BBGGRR (red in the low byte).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace kfv {

using TColor = uint32_t;  // 0x00BBGGRR

inline constexpr TColor MakeColor(uint8_t r, uint8_t g, uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
inline constexpr uint8_t ColorRed(TColor c) { return uint8_t(c & 0xFF); }
inline constexpr uint8_t ColorGreen(TColor c) { return uint8_t((c >> 8) & 0xFF); }
inline constexpr uint8_t ColorBlue(TColor c) { return uint8_t((c >> 16) & 0xFF); }

enum class TBRKPixelFormat { pfNone = 0, pf1bit = 1, pf8bit = 8, pf24bit = 24, pf32bit = 32 };

// Raised for a bitmap that cannot be made (too large, bad size): the one
// failure of this layer that is an exception, since the page cannot be drawn.
class EBRKBitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBRKBitmap;

// A surface the drawing layer can paint on (a bitmap's canvas, a printer page).
// Coordinates handed to the drawing layer are device pixels of the target.
class TBRKCanvas {
 public:
  virtual ~TBRKCanvas() = default;

  // Held by a renderer for the whole of a render; recursive like a VCL canvas lock.
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  bool TryLock() { return FLock.try_lock(); }

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Size of one device pixel in the target's own units (1 for bitmaps, 72/dpi
  // for a PDF printer surface); the drawing layer scales by it.
  virtual double PixelScale() const { return 1.0; }

  // The cairo surface to paint on, valid until ReleaseSurface; null when the
  // target cannot be drawn on. Pairs may nest (counted).
  virtual cairo_surface_t* AcquireSurface() = 0;
  virtual void ReleaseSurface() = 0;

 private:
  std::recursive_mutex FLock;
};

// RAII holder of a canvas lock.
class TBRKCanvasLock {
 public:
  explicit TBRKCanvasLock(TBRKCanvas& c) : FCanvas(c) { FCanvas.Lock(); }
  ~TBRKCanvasLock() { FCanvas.Unlock(); }
  TBRKCanvasLock(const TBRKCanvasLock&) = delete;
  TBRKCanvasLock& operator=(const TBRKCanvasLock&) = delete;

 private:
  TBRKCanvas& FCanvas;
};

// The canvas of a bitmap. Drawing on a 1- or 8-bit bitmap goes through a 24-bit
// scratch copy that is mapped back to the nearest palette entry on release.
class TBRKBitmapCanvas : public TBRKCanvas {
 public:
  explicit TBRKBitmapCanvas(TBRKBitmap& owner) : FBitmap(owner) {}
  ~TBRKBitmapCanvas() override;

  int Width() const override;
  int Height() const override;
  cairo_surface_t* AcquireSurface() override;
  void ReleaseSurface() override;

  TBRKBitmap& Bitmap() { return FBitmap; }

  // Solid brush of FillRect.
  TColor BrushColor = 0xFFFFFF;
  // Fills [Left, Right) x [Top, Bottom) with BrushColor, clipped to the bitmap.
  void FillRect(int Left, int Top, int Right, int Bottom);
  // Stretches the Src rectangle of Source onto the Dest rectangle of this
  // bitmap, nearest neighbour; rectangles are [l, r) x [t, b); a mirrored
  // destination (r < l) flips.
  void CopyRect(int DLeft, int DTop, int DRight, int DBottom, const TBRKBitmap& Source, int SLeft, int STop, int SRight,
                int SBottom);

 private:
  friend class TBRKBitmap;
  void DropSurface();

  TBRKBitmap& FBitmap;
  cairo_surface_t* FSurface = nullptr;
  int FAcquired = 0;
  std::vector<uint8_t> FScratch;  // 24-bit view of a palette bitmap while drawn on
};

class TBRKBitmap {
 public:
  // cairo cannot hold a surface with a larger side.
  static constexpr int MaxDimension = 32767;

  TBRKBitmap();
  // Throws EBRKBitmapError when the size is negative or beyond MaxDimension.
  TBRKBitmap(int Width, int Height, TBRKPixelFormat Format = TBRKPixelFormat::pf24bit);
  TBRKBitmap(const TBRKBitmap& Other);
  TBRKBitmap& operator=(const TBRKBitmap& Other);
  // Moves take the pixels without a copy; the source is left empty (0 x 0).
  TBRKBitmap(TBRKBitmap&& Other) noexcept;
  TBRKBitmap& operator=(TBRKBitmap&& Other) noexcept;
  ~TBRKBitmap();

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TBRKPixelFormat PixelFormat() const { return FFormat; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  // New size; the pixels become 0 (black, or palette entry 0). Not while a
  // drawing layer is bound to the canvas: its surface ends then. Throws
  // EBRKBitmapError beyond MaxDimension or when memory cannot be had.
  void SetSize(int Width, int Height);
  // As SetSize, the pixels white (opaque): written once, not cleared first.
  void SetSizeWhite(int Width, int Height);
  // Converts the pixels: to 1 bit by the nearest of the two palette entries
  // (black and white unless a palette was set), to 8 bits by an exact palette
  // entry or else the nearest of a 256-entry grey palette; from palette formats
  // through their palette; to 32 bits with alpha 255.
  void SetPixelFormat(TBRKPixelFormat Format);

  uint8_t* ScanLine(int Row);
  const uint8_t* ScanLine(int Row) const;
  int Stride() const { return FStride; }
  uint8_t* Bits() { return FPixels.data(); }
  const uint8_t* Bits() const { return FPixels.data(); }
  // Hands the pixel rows (Stride() bytes each) to the caller and leaves the
  // bitmap empty (0 x 0): a picture becomes a surface without a copy.
  std::vector<uint8_t> TakePixels();
  // Storage for an empty bitmap to fill at its next SetSize: a renderer that
  // draws page after page reuses its last page's memory instead of having
  // fresh pages of memory mapped and cleared by the system each time.
  // Storage far larger than the next size needs is not filled but set aside
  // unreleased, and TakePixels hands back the larger of the two (up to
  // KeptStorageBytes): a small page between large ones neither unmaps the
  // large storage nor has it mapped and faulted in again.
  void AdoptStorage(std::vector<uint8_t>&& Storage);
  static constexpr size_t KeptStorageBytes = size_t(64) << 20;

  // Palette of TBRKPixelFormat::pf1bit (2 entries) and TBRKPixelFormat::pf8bit (up to 256 entries).
  const std::vector<TColor>& Palette() const { return FPalette; }
  void SetPalette(const std::vector<TColor>& Entries);

  // TBRKPixelFormat::pf32bit only: the fourth byte is an alpha channel (else it is ignored).
  bool HasAlpha() const { return FHasAlpha; }
  void SetHasAlpha(bool Value) { FHasAlpha = Value; }

  // Pixel access; coordinates outside give 0 / do nothing.
  TColor GetPixel(int X, int Y) const;          // palette formats resolved through the palette
  void SetPixel(int X, int Y, TColor Color);    // palette formats: nearest palette entry
  int GetPixelIndex(int X, int Y) const;        // palette formats only, else -1
  void SetPixelIndex(int X, int Y, int Index);  // palette formats only
  uint8_t GetAlpha(int X, int Y) const;         // 255 unless TBRKPixelFormat::pf32bit with alpha
  // One row as packed B, G, R bytes (Width*3), whatever the format.
  void GetRowBGR(int Row, uint8_t* Dest) const;

  // BMP file (BITMAPFILEHEADER + BITMAPINFOHEADER, bottom-up, uncompressed) in
  // the bitmap's own format; appends to Out.
  void SaveToStream(std::string& Out) const;
  // Reads a BMP file: 1, 4 (widened to 8), 8, 24 and 32 bits, BI_RGB and
  // BI_BITFIELDS, RLE8 and RLE4, top-down or bottom-up. False with a reason in
  // Error and the bitmap unchanged on bad or truncated data.
  bool LoadFromStream(std::string_view Data, std::string* Error = nullptr);

  TBRKBitmapCanvas& Canvas() { return *FCanvas; }

  // Bytes of a row in each format, for callers that size buffers.
  static size_t RowBytes(int Width, TBRKPixelFormat Format);
  // Bytes the pixels of a bitmap of that size and format take (rows padded
  // as the bitmap pads them), in 64 bits so that a budget can be checked
  // before anything is allocated; -1 for a negative size.
  static int64_t SizeInBytes(int64_t Width, int64_t Height, TBRKPixelFormat Format);

 private:
  friend class TBRKBitmapCanvas;
  void Allocate(int Width, int Height, TBRKPixelFormat Format, uint8_t FillByte = 0);

  int FWidth = 0;
  int FHeight = 0;
  TBRKPixelFormat FFormat = TBRKPixelFormat::pf24bit;
  int FStride = 0;
  bool FHasAlpha = false;
  std::vector<uint8_t> FPixels;
  std::vector<uint8_t> FSetAside;  // adopted storage too large for the size taken
  bool FAdopted = false;           // FPixels is adopted storage not yet sized
  std::vector<TColor> FPalette;
  std::unique_ptr<TBRKBitmapCanvas> FCanvas;
};

}  // namespace kfv
