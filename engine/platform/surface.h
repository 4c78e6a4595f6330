#pragma once
// Pictures ready for the drawing layer: cairo image surfaces that are drawn
// as they are, so that a picture drawn many times is converted once. A
// surface is shared by its copies and never changes once made.
//
// Kinds:
//   Opaque   : cairo RGB24, 4 bytes a pixel B, G, R, unused
//   Alpha    : cairo ARGB32, 4 bytes a pixel B, G, R, A, colours premultiplied by A
//   Coverage : cairo A8, 1 byte a pixel: how much of the pixel a stencil paints
//              (drawn in a colour given at drawing time)

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/platform/bitmap.h"

namespace kfv {

enum class TBRKSurfaceKind : uint8_t { Opaque, Alpha, Coverage };

class TBRKSurface;
TBRKSurface SurfaceFromBitmap(TBRKBitmap&& Picture, const TBRKBitmap* Mask = nullptr, bool InvertMask = false);

class TBRKSurface {
 public:
  TBRKSurface() = default;
  // A new surface of the kind, every pixel 0 (transparent, or black for
  // Opaque). Empty when the size is not positive or memory cannot be had.
  TBRKSurface(int Width, int Height, TBRKSurfaceKind Kind);

  bool Empty() const { return !FImpl; }
  int Width() const;
  int Height() const;
  TBRKSurfaceKind Kind() const;
  int Stride() const;
  // Bytes the pixels take.
  size_t Bytes() const;
  // Rows for readers (tests, reduction); a writer may fill a surface only
  // before it is first drawn or shared.
  const uint8_t* Row(int Y) const;
  uint8_t* MutableRow(int Y);
  // For the drawing layer: the cairo surface (owned by this object).
  cairo_surface_t* Handle() const;

  struct Impl;

 private:
  friend TBRKSurface SurfaceFromBitmap(TBRKBitmap&& Picture, const TBRKBitmap* Mask, bool InvertMask);
  friend class TBRKScratchCanvas;
  std::shared_ptr<Impl> FImpl;
};

// The one conversion of a decoded picture into a surface. Picture: 24-bit
// (Opaque), 32-bit (Alpha when it has alpha, else Opaque), or a palette
// format through its palette (Opaque). With Mask (any format, Picture's size)
// the surface gets the mask's blue channel as alpha, reversed when InvertMask.
// A 24-bit picture without mask is moved into the surface without a copy.
// Empty when the picture is empty or memory cannot be had.
TBRKSurface SurfaceFromBitmap(const TBRKBitmap& Picture, const TBRKBitmap* Mask = nullptr, bool InvertMask = false);

// A stencil's coverage: 255 where a pixel of a palette picture is entry
// PaintedIndex, or, for 24- and 32-bit pictures, where its alpha times its
// blue channel says so (a picture whose painted samples are white).
TBRKSurface CoverageFromBitmap(const TBRKBitmap& Stencil, int PaintedIndex);

// The picture of a surface as a 32-bit bitmap with alpha (colours no longer
// premultiplied; Opaque gives alpha 255, Coverage gives Color under its
// coverage). For reduction and tests.
TBRKBitmap BitmapFromSurface(const TBRKSurface& Surface, TColor Color = 0);

// A canvas over a surface of its own (Alpha, starting transparent): what is
// drawn on it keeps its coverage, so that one rendering gives colour and
// transparency at once (tiling cells).
class TBRKSurfaceCanvas : public TBRKCanvas {
 public:
  TBRKSurfaceCanvas(int Width, int Height);
  int Width() const override { return FSurface.Width(); }
  int Height() const override { return FSurface.Height(); }
  cairo_surface_t* AcquireSurface() override;
  void ReleaseSurface() override;
  // What was drawn (shared; the canvas should not be drawn on afterwards).
  const TBRKSurface& Surface() const { return FSurface; }

 private:
  TBRKSurface FSurface;
};

// A canvas for one picture after another (tiling cells) on pixels it keeps:
// each picture starts transparent without fresh memory, and only the rows the
// last one painted are cleared for it. What a picture leaves is copied out.
class TBRKScratchCanvas : public TBRKCanvas {
 public:
  TBRKScratchCanvas() = default;
  TBRKScratchCanvas(const TBRKScratchCanvas&) = delete;
  TBRKScratchCanvas& operator=(const TBRKScratchCanvas&) = delete;
  ~TBRKScratchCanvas() override;

  // Makes the canvas Width x Height, every pixel transparent (Alpha); false
  // when the size is not positive or memory cannot be had.
  bool Start(int Width, int Height);
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Whatever is drawn from here on may lie anywhere until the box is found.
  cairo_surface_t* AcquireSurface() override;
  void ReleaseSurface() override;
  // The smallest box (left, top, width, height) of the pixels drawn since
  // Start (the canvas released), a pixel counting when any of its bytes is not 0; false when there
  // is none. Visible tells whether any of them has alpha.
  bool PaintedBox(int& X, int& Y, int& W, int& H, bool& Visible);
  // A surface of its own with the pixels of the box (Alpha).
  TBRKSurface Copy(int X, int Y, int W, int H) const;
  // Bytes the canvas holds.
  size_t Capacity() const { return FCapacity; }

 private:
  struct TFree {
    void operator()(uint8_t* P) const;
  };
  std::unique_ptr<uint8_t, TFree> FPixels;
  size_t FCapacity = 0;
  // The bytes that may not be 0.
  size_t FDirtyFrom = 0, FDirtyTo = 0;
  cairo_surface_t* FSurface = nullptr;
  int FWidth = 0, FHeight = 0, FStride = 0;
};

}  // namespace kfv
