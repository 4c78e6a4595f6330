/*
 * Converts decoded bitmaps into cairo image surfaces and back, and provides two canvases that draw
 * into such surfaces. A TBRKSurface shares one Impl, which holds a cairo surface. Wrap hands the
 * pixel buffer to that cairo surface as user data, so the buffer is freed only when cairo drops
 * its last reference. SurfaceFromBitmap either moves a bitmap's rows in unchanged or converts each
 * pixel, premultiplying by alpha, and BitmapFromSurface undoes that. TBRKScratchCanvas keeps one
 * buffer across Start calls and tracks a dirty byte range: AcquireSurface widens it to the whole
 * surface, PaintedBox narrows it to the painted rows, and Start clears only that range.
 */
#include "engine/platform/surface.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace kfv {

namespace {

// cairo tells user data apart by the address of its key, so only this object's address is used,
// never its contents.
const cairo_user_data_key_t kPixelsKey{};

// Destroys the heap vector that the vector overload of Wrap creates; FreeHeapPixels below releases
// the calloc or malloc buffers from Allocate. Both fit cairo_destroy_func_t so that cairo can call
// them.
void FreePixels(void* P) { delete static_cast<std::vector<uint8_t>*>(P); }
void FreeHeapPixels(void* P) { std::free(P); }

// Opaque gives 4-byte RGB24 pixels, Alpha gives 4-byte ARGB32 pixels and Coverage gives 1-byte A8
// pixels; the line after the switch handles a value outside the enum.
cairo_format_t CairoFormat(TBRKSurfaceKind Kind) {
  switch (Kind) {
    case TBRKSurfaceKind::Opaque: return CAIRO_FORMAT_RGB24;
    case TBRKSurfaceKind::Alpha: return CAIRO_FORMAT_ARGB32;
    case TBRKSurfaceKind::Coverage: return CAIRO_FORMAT_A8;
  }
  return CAIRO_FORMAT_ARGB32;
}

// a x c / 255, rounded as the PNG route rounded it.
inline uint8_t Premultiply(unsigned C, unsigned A) { return uint8_t((C * A + 127) / 255); }

}  // namespace

// Holds one reference to the cairo surface and drops it on destruction; the pixels behind Data
// belong to the surface's user data, not to Impl.
struct TBRKSurface::Impl {
  cairo_surface_t* S = nullptr;
  int W = 0, H = 0, Stride = 0;
  TBRKSurfaceKind Kind = TBRKSurfaceKind::Opaque;
  uint8_t* Data = nullptr;
  ~Impl() {
    if (S) cairo_surface_destroy(S);
  }
};

namespace {

// A surface over Data (rows of Stride bytes), which the cairo surface owns
// from now on through Owner and Free: patterns made from it may outlive every
// TBRKSurface.
std::shared_ptr<TBRKSurface::Impl> Wrap(uint8_t* Data, void* Owner, cairo_destroy_func_t Free, int W, int H,
                                        int Stride, TBRKSurfaceKind Kind) {
  // On failure cairo returns an error surface rather than null, so the status is checked, and that
  // surface still has to be destroyed.
  cairo_surface_t* s = cairo_image_surface_create_for_data(Data, CairoFormat(Kind), W, H, Stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kPixelsKey, Owner, Free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    // The buffer was handed over but never attached, so it is freed here; callers of Wrap never
    // free it themselves.
    Free(Owner);
    return nullptr;
  }
  auto impl = std::make_shared<TBRKSurface::Impl>();
  impl->S = s;
  // The geometry is kept here so that the accessors answer without asking cairo.
  impl->W = W, impl->H = H, impl->Stride = Stride, impl->Kind = Kind;
  impl->Data = Data;
  return impl;
}

// The vector is moved to the heap so that its buffer keeps its address; the cairo surface later
// deletes it through FreePixels.
std::shared_ptr<TBRKSurface::Impl> Wrap(std::vector<uint8_t>&& Pixels, int W, int H, int Stride, TBRKSurfaceKind Kind) {
  auto* owned = new std::vector<uint8_t>(std::move(Pixels));
  return Wrap(owned->data(), owned, FreePixels, W, H, Stride, Kind);
}

// Zeroed pixels come from calloc, which hands out fresh pages of the system
// without writing them: a large surface costs only the pages drawn on. Not
// Zeroed, they are left as they are for a writer of every byte.
std::shared_ptr<TBRKSurface::Impl> Allocate(int W, int H, TBRKSurfaceKind Kind, bool Zeroed = true) {
  if (W <= 0 || H <= 0) return nullptr;
  // cairo rounds the stride up to a multiple of 4 bytes: A8 at width 10 gives 12, ARGB32 at width
  // 10 gives 40. A width too large for the format gives a stride that is not positive, which the
  // next line refuses.
  const int stride = cairo_format_stride_for_width(CairoFormat(Kind), W);
  if (stride <= 0) return nullptr;
  // Multiplied in size_t so that stride times height cannot overflow int.
  const size_t bytes = size_t(stride) * size_t(H);
  void* px = Zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (!px) return nullptr;
  return Wrap(static_cast<uint8_t*>(px), px, FreeHeapPixels, W, H, stride, Kind);
}

}  // namespace

// Always zeroed, so the surface starts transparent, or black for Opaque; the surface is empty when
// Allocate fails.
TBRKSurface::TBRKSurface(int Width, int Height, TBRKSurfaceKind Kind) : FImpl(Allocate(Width, Height, Kind)) {}

// Each accessor gives 0, or Opaque for Kind, on an empty surface instead of touching a null FImpl.
int TBRKSurface::Width() const { return FImpl ? FImpl->W : 0; }
int TBRKSurface::Height() const { return FImpl ? FImpl->H : 0; }
TBRKSurfaceKind TBRKSurface::Kind() const { return FImpl ? FImpl->Kind : TBRKSurfaceKind::Opaque; }
int TBRKSurface::Stride() const { return FImpl ? FImpl->Stride : 0; }
size_t TBRKSurface::Bytes() const { return FImpl ? size_t(FImpl->Stride) * size_t(FImpl->H) : 0; }
const uint8_t* TBRKSurface::Row(int Y) const {
  // Row Y starts at Y times the stride, for example Y 2 with stride 40 starts at byte 80; a row
  // outside 0..H-1 or an empty surface gives null.
  return FImpl && Y >= 0 && Y < FImpl->H ? FImpl->Data + size_t(Y) * size_t(FImpl->Stride) : nullptr;
}
uint8_t* TBRKSurface::MutableRow(int Y) {
  return FImpl && Y >= 0 && Y < FImpl->H ? FImpl->Data + size_t(Y) * size_t(FImpl->Stride) : nullptr;
}
cairo_surface_t* TBRKSurface::Handle() const { return FImpl ? FImpl->S : nullptr; }

// Takes the bitmap's pixels only when no mask is given and they already have cairo's RGB24 layout:
// 24-bit, or 32-bit without alpha, with the stride cairo wants. Every other case copies through
// the const overload.
TBRKSurface SurfaceFromBitmap(TBRKBitmap&& Picture, const TBRKBitmap* Mask, bool InvertMask) {
  if (Picture.Empty()) return {};
  const bool opaque24 = Picture.PixelFormat() == TBRKPixelFormat::pf24bit ||
                        (Picture.PixelFormat() == TBRKPixelFormat::pf32bit && !Picture.HasAlpha());
  // The cast selects the copying overload, which leaves Picture untouched.
  if (Mask || !opaque24) return SurfaceFromBitmap(static_cast<const TBRKBitmap&>(Picture), Mask, InvertMask);
  // cairo's RGB24 rows are the bitmap's rows: the pixels move over.
  const int w = Picture.Width(), h = Picture.Height(), stride = Picture.Stride();
  // Rows padded differently from cairo's stride cannot be shared, so they are copied.
  if (stride != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w))
    return SurfaceFromBitmap(static_cast<const TBRKBitmap&>(Picture), Mask, InvertMask);
  TBRKSurface out;
  // A failed wrap leaves the pixels lost: the picture is gone either way.
  out.FImpl = Wrap(Picture.TakePixels(), w, h, stride, TBRKSurfaceKind::Opaque);
  return out;
}

// Builds a new surface and fills it pixel by pixel, reading palette formats through their colours
// and 32-bit formats byte by byte.
TBRKSurface SurfaceFromBitmap(const TBRKBitmap& Picture, const TBRKBitmap* Mask, bool InvertMask) {
  if (Picture.Empty()) return {};
  const int w = Picture.Width(), h = Picture.Height();
  // A mask of the wrong size, or an empty one, is dropped and the picture is converted without it;
  // this is not a failure.
  if (Mask && (Mask->Width() != w || Mask->Height() != h || Mask->Empty())) Mask = nullptr;
  const TBRKPixelFormat f = Picture.PixelFormat();
  const bool ownAlpha = f == TBRKPixelFormat::pf32bit && Picture.HasAlpha();
  const TBRKSurfaceKind kind = Mask || ownAlpha ? TBRKSurfaceKind::Alpha : TBRKSurfaceKind::Opaque;
  TBRKSurface out(w, h, kind);
  if (out.Empty()) return out;
  // GetRowBGR writes 3 bytes a pixel; only the blue byte of each mask pixel is used, as alpha.
  std::vector<uint8_t> maskRow(Mask ? size_t(w) * 3 : 0);
  // Palette formats: their colours (a 1-bit picture could be expanded here
  // straight from its bits).
  std::vector<uint8_t> bgr(f == TBRKPixelFormat::pf1bit || f == TBRKPixelFormat::pf8bit ? size_t(w) * 3 : 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* d = out.MutableRow(y);
    const uint8_t* s = Picture.ScanLine(y);
    // Palette rows are expanded once per row, before the pixel loop.
    if (!bgr.empty()) Picture.GetRowBGR(y, bgr.data());
    if (Mask) Mask->GetRowBGR(y, maskRow.data());
    for (int x = 0; x < w; ++x, d += 4) {
      uint8_t b, g, r, a = 255;
      if (!bgr.empty()) {
        b = bgr[3 * size_t(x)], g = bgr[3 * size_t(x) + 1], r = bgr[3 * size_t(x) + 2];
      } else {
        b = s[4 * size_t(x)], g = s[4 * size_t(x) + 1], r = s[4 * size_t(x) + 2];
        if (ownAlpha) a = s[4 * size_t(x) + 3];
      }
      if (Mask) {
        // A mask replaces any alpha the picture carries.
        a = maskRow[3 * size_t(x)];
        if (InvertMask) a = uint8_t(255 - a);
      }
      if (kind == TBRKSurfaceKind::Alpha) {
        // With premultiplication, b 200 at a 128 is stored as (200*128+127)/255 = 100.
        d[0] = Premultiply(b, a), d[1] = Premultiply(g, a), d[2] = Premultiply(r, a), d[3] = a;
      } else {
        // RGB24 ignores the fourth byte; 0xFF is written there all the same.
        d[0] = b, d[1] = g, d[2] = r, d[3] = 0xFF;
      }
    }
  }
  // The pixels were written outside cairo, so cairo must be told before it draws from them.
  cairo_surface_mark_dirty(out.Handle());
  return out;
}

// Writes one byte per pixel into an A8 surface: 255 or 0 for palette formats, a sampled level for
// the others.
TBRKSurface CoverageFromBitmap(const TBRKBitmap& Stencil, int PaintedIndex) {
  if (Stencil.Empty()) return {};
  const int w = Stencil.Width(), h = Stencil.Height();
  TBRKSurface out(w, h, TBRKSurfaceKind::Coverage);
  if (out.Empty()) return out;
  const TBRKPixelFormat f = Stencil.PixelFormat();
  for (int y = 0; y < h; ++y) {
    uint8_t* d = out.MutableRow(y);
    const uint8_t* s = Stencil.ScanLine(y);
    if (f == TBRKPixelFormat::pf1bit) {
      for (int x = 0; x < w; ++x) {
        // The first pixel is the most significant bit; x 10 reads byte 1 and shifts by 7-2 = 5.
        const int bit = (s[x >> 3] >> (7 - (x & 7))) & 1;
        d[x] = bit == PaintedIndex ? 255 : 0;
      }
    } else if (f == TBRKPixelFormat::pf8bit) {
      for (int x = 0; x < w; ++x) d[x] = s[x] == PaintedIndex ? 255 : 0;
    } else {
      const bool alpha = f == TBRKPixelFormat::pf32bit && Stencil.HasAlpha();
      // The blue byte gives the level, scaled by the pixel's alpha when the picture has alpha.
      for (int x = 0; x < w; ++x) d[x] = alpha ? Premultiply(s[4 * size_t(x)], s[4 * size_t(x) + 3]) : s[4 * size_t(x)];
    }
  }
  cairo_surface_mark_dirty(out.Handle());
  return out;
}

TBRKBitmap BitmapFromSurface(const TBRKSurface& Surface, TColor Color) {
  if (Surface.Empty()) return {};
  // Flushing pushes any drawing cairo still holds into pixel memory before the rows are read.
  cairo_surface_flush(Surface.Handle());
  TBRKBitmap out(Surface.Width(), Surface.Height(), TBRKPixelFormat::pf32bit);
  out.SetHasAlpha(true);
  for (int y = 0; y < Surface.Height(); ++y) {
    const uint8_t* s = Surface.Row(y);
    uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < Surface.Width(); ++x, d += 4) {
      switch (Surface.Kind()) {
        case TBRKSurfaceKind::Opaque:
          d[0] = s[4 * size_t(x)], d[1] = s[4 * size_t(x) + 1], d[2] = s[4 * size_t(x) + 2], d[3] = 255;
          break;
        case TBRKSurfaceKind::Alpha: {
          const unsigned a = s[4 * size_t(x) + 3];
          for (int c = 0; c < 3; ++c)
            d[c] = a ? uint8_t(std::min(255u, (s[4 * size_t(x) + size_t(c)] * 255u + a / 2) / a)) : 0;
          d[3] = uint8_t(a);
          break;
        }
        case TBRKSurfaceKind::Coverage:
          // Every pixel gets Color, and the coverage byte becomes its alpha.
          d[0] = ColorBlue(Color), d[1] = ColorGreen(Color), d[2] = ColorRed(Color), d[3] = s[x];
          break;
      }
    }
  }
  return out;
}

// The surface constructor zeroes the pixels, so the canvas starts fully transparent.
TBRKSurfaceCanvas::TBRKSurfaceCanvas(int Width, int Height) : FSurface(Width, Height, TBRKSurfaceKind::Alpha) {}

cairo_surface_t* TBRKSurfaceCanvas::AcquireSurface() { return FSurface.Handle(); }

// Flushing after drawing makes the results visible to Surface().Row.
void TBRKSurfaceCanvas::ReleaseSurface() {
  if (FSurface.Handle()) cairo_surface_flush(FSurface.Handle());
}

// FPixels comes from calloc, so it is released with free.
void TBRKScratchCanvas::TFree::operator()(uint8_t* P) const { std::free(P); }

TBRKScratchCanvas::~TBRKScratchCanvas() {
  // The cairo surface points into FPixels, so it is destroyed in the body, before the member
  // destructors free the buffer.
  if (FSurface) cairo_surface_destroy(FSurface);
}

bool TBRKScratchCanvas::Start(int Width, int Height) {
  // The old surface points into FPixels, which may be replaced below, so it goes first.
  if (FSurface) cairo_surface_destroy(FSurface);
  FSurface = nullptr;
  FWidth = FHeight = FStride = 0;
  if (Width <= 0 || Height <= 0) return false;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, Width);
  if (stride <= 0) return false;
  const size_t bytes = size_t(stride) * size_t(Height);
  // The buffer only grows; a smaller picture reuses it, and the bytes past the new size were left
  // at zero.
  if (bytes > FCapacity) {
    // Fresh zeroed memory: nothing to clear.
    FPixels.reset();
    FCapacity = FDirtyFrom = FDirtyTo = 0;
    FPixels.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!FPixels) return false;
    FCapacity = bytes;
  } else if (FDirtyTo > FDirtyFrom) {
    // Only the dirty range can hold non-zero bytes; if the last PaintedBox found rows 5 to 9 at
    // stride 40, bytes 200 to 400 are cleared.
    std::memset(FPixels.get() + FDirtyFrom, 0, std::min(FDirtyTo, FCapacity) - FDirtyFrom);
  }
  FDirtyFrom = FDirtyTo = 0;
  // The surface uses the start of the buffer with the new stride; every byte is zero at this
  // point.
  cairo_surface_t* s = cairo_image_surface_create_for_data(FPixels.get(), CAIRO_FORMAT_ARGB32, Width, Height, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  FSurface = s;
  FWidth = Width, FHeight = Height, FStride = stride;
  return true;
}

cairo_surface_t* TBRKScratchCanvas::AcquireSurface() {
  // Drawing may touch any pixel, so the whole surface counts as dirty until PaintedBox looks.
  if (FSurface) FDirtyFrom = 0, FDirtyTo = size_t(FStride) * size_t(FHeight);
  return FSurface;
}

void TBRKScratchCanvas::ReleaseSurface() {
  if (FSurface) cairo_surface_flush(FSurface);
}

// Scans every row as 32-bit words: a zero OR marks a clear row, and the first and last non-zero
// words give the row's extent.
bool TBRKScratchCanvas::PaintedBox(int& X, int& Y, int& W, int& H, bool& Visible) {
  X = Y = W = H = 0;
  Visible = false;
  if (!FSurface) return false;
  // The scan reads the buffer directly, so cairo's pending drawing must land first.
  cairo_surface_flush(FSurface);
  // top stays -1 while no painted row has been found; left and right start past the opposite edges
  // so that the first painted row sets them.
  int top = -1, bottom = -1, left = FWidth, right = -1;
  uint32_t alpha = 0;
  for (int y = 0; y < FHeight; ++y) {
    // A cairo ARGB32 pixel is a native 32-bit word, alpha in its top byte;
    // rows start on 4-byte boundaries.
    const auto* row = reinterpret_cast<const uint32_t*>(FPixels.get() + size_t(y) * size_t(FStride));
    uint32_t any = 0;
    for (int x = 0; x < FWidth; ++x) any |= row[x];
    if (!any) continue;
    // The top bytes of all painted pixels are ORed, so Visible is set by any pixel whose alpha is
    // non-zero.
    alpha |= any >> 24;
    int first = 0, last = FWidth - 1;
    while (!row[first]) ++first;
    while (!row[last]) --last;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first), right = std::max(right, last);
  }
  // Rows outside the painted ones are clear already.
  FDirtyFrom = top < 0 ? 0 : size_t(top) * size_t(FStride);
  // For rows 5 to 9 at stride 40 the dirty range becomes bytes 200 to 400; with nothing painted it
  // is empty.
  FDirtyTo = top < 0 ? 0 : size_t(bottom + 1) * size_t(FStride);
  if (top < 0) return false;
  // left 3 and right 7 give W 5; a pixel with colour bytes but alpha 0 widens the box without
  // making it Visible.
  X = left, Y = top, W = right - left + 1, H = bottom - top + 1;
  Visible = alpha != 0;
  return true;
}

TBRKSurface TBRKScratchCanvas::Copy(int X, int Y, int W, int H) const {
  TBRKSurface out;
  // The box must lie wholly inside the canvas; otherwise the result is empty.
  if (!FSurface || X < 0 || Y < 0 || W <= 0 || H <= 0 || X + W > FWidth || Y + H > FHeight) return out;
  cairo_surface_flush(FSurface);
  // Not zeroed: at ARGB32 the new stride is exactly 4*W, so the copy below writes every byte.
  out.FImpl = Allocate(W, H, TBRKSurfaceKind::Alpha, false);
  if (!out.FImpl) return out;
  for (int y = 0; y < H; ++y)
    std::memcpy(out.MutableRow(y), FPixels.get() + size_t(Y + y) * size_t(FStride) + 4 * size_t(X), 4 * size_t(W));
  cairo_surface_mark_dirty(out.Handle());
  return out;
}

}  // namespace kfv
