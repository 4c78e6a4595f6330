#pragma once
// Our vector drawing layer over cairo: the full model (anti-aliased paths with
// alpha, pens with dashes, caps and joins, gradient and texture brushes, clip
// paths and saved clip regions, image drawing) and the plain model (aliased,
// opaque, solid pens, even-odd fills, no clipping, rounded coordinates).
//
// Every input is sanitised so that cairo never reaches its sticky error state,
// in which everything drawn later would silently vanish: coordinates are kept
// finite and inside +-kCoordLimit, dash patterns are mended, singular matrices
// skip the operation, width 0 strokes a one-pixel hairline.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/bitmap.h"
#include "engine/platform/clip_geometry.h"
#include "engine/platform/surface.h"

typedef struct _cairo cairo_t;

namespace kfv {

// ---------------------------------------------------------------- binding

// Process-wide state of the drawing library. Only lsBound lets devices use
// the full model. cairo is linked, so binding always reaches lsBound unless a
// test forces another state.
enum class TGDIPlusLoadState : uint8_t {
  lsNotTried = 0,
  lsNotLoaded = 1,   // the library could not be loaded
  lsIncomplete = 2,  // loaded, but something it needs is missing
  lsBound = 3,
};
TGDIPlusLoadState LoadGDIPlus();       // binds once (thread-safe) and returns the state
TGDIPlusLoadState GDIPlusLoadState();  // current state without binding
void UnloadGDIPlus();                  // back to lsNotTried (kept for symmetry; nothing to free)
// Forces the state: lsNotLoaded or lsIncomplete make every later device fall
// back to the plain model; lsNotTried re-arms binding; lsBound binds.
void ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState State);

// ---------------------------------------------------------------- geometry

// Affine matrix in the GDI+ element order: (x, y) -> (M11 x + M21 y + Dx, M12 x + M22 y + Dy).
struct TBRKMatrix {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
};

// Caps and joins: PDF values in, cairo enum values out. Values above 2 give
// the defaults (butt, miter). A dashed stroke with the projecting-square cap
// uses butt ends: the dash ends are flat and cairo has one cap for both.
int CairoLineCapFor(int PdfCap, bool Dashed);
int CairoLineJoinFor(int PdfJoin);

// ---------------------------------------------------------------- brushes and pens

struct TBRKGradientStop {
  double Offset = 0;  // 0..1
  uint32_t ARGB = 0;  // 0xAARRGGBB
};

// A fill brush: solid colour, linear gradient or texture. Copies share the
// prepared cairo pattern. An invalid brush paints nothing.
class TBRKBrush {
 public:
  TBRKBrush();  // invalid: paints nothing
  static TBRKBrush Solid(uint32_t ARGB);
  // Gradient from (X0, Y0) to (X1, Y1) in device pixels. Repeat tiles the
  // stops beyond both ends; otherwise each end is padded when its Extend flag
  // is set and left unpainted when not. Fewer than one stop, non-finite
  // points or start == end give an invalid brush.
  static TBRKBrush LinearGradient(double X0, double Y0, double X1, double Y1, std::vector<TBRKGradientStop> Stops,
                                  bool Repeat, bool ExtendStart, bool ExtendEnd);
  // Tile repeated in both directions (painted once, nothing around it, when
  // not Repeat); TextureToDevice maps tile pixels to device pixels. A
  // singular or non-finite matrix or an empty tile gives an invalid brush.
  static TBRKBrush Texture(const TBRKBitmap& Tile, const TBRKMatrix& TextureToDevice, bool Smooth = true);
  // The same from a ready surface (Opaque or Alpha), shared, not copied.
  static TBRKBrush Texture(const TBRKSurface& Tile, const TBRKMatrix& TextureToDevice, bool Smooth = true,
                           bool Repeat = true);

  // Limits where the brush paints to the quadrilateral of four device
  // points (x, y pairs in order); a non-finite point leaves it unlimited.
  void LimitTo(const std::array<double, 8>& Quad);

  bool Valid() const;
  bool IsSolid() const;
  uint32_t SolidARGB() const;  // the colour of a solid brush (0 otherwise)

  struct Impl;

 private:
  std::shared_ptr<Impl> FImpl;
  friend class TBRKGraphics;
};

struct TBRKPen {
  uint32_t ARGB = 0xFF000000;
  double Width = 1;              // device pixels; 0 strokes a one-pixel hairline
  int LineCap = 0;               // PDF cap 0..2, others default
  int LineJoin = 0;              // PDF join 0..2, others default
  double MiterLimit = 10;        // PDF miter limit (values below 1 act as 1)
  std::vector<float> DashArray;  // dash, gap, ... in pen widths; empty = solid
  double DashPhase = 0;          // in pen widths
};

// ---------------------------------------------------------------- coverage masks

// The 8-bit coverage of a filled path (a glyph), drawn once and painted many
// times: pixel (0, 0) of the mask lies at (Left, Top) from the whole pixel the
// path was drawn about.
class TBRKCoverageMask {
 public:
  // Fills Segs (device pixels about the origin, y down) moved by the
  // fraction (Dx, Dy), anti-aliased as paths are. Null when a side would
  // exceed MaxSide pixels or the path is not finite; an empty mask (no
  // pixels) when it covers nothing.
  static std::shared_ptr<const TBRKCoverageMask> Fill(const std::vector<TBRKPathSeg>& Segs, bool EvenOdd, double Dx,
                                                      double Dy, int MaxSide);
  // The coverage of black ink on white in a 24- or 32-bit picture (255
  // less its green), cut down to the pixels inked: picture pixel (0, 0) lies
  // at (Left, Top). Null when the picture has another format.
  static std::shared_ptr<const TBRKCoverageMask> FromInk(const TBRKBitmap& Picture, int Left, int Top);
  ~TBRKCoverageMask();
  TBRKCoverageMask(const TBRKCoverageMask&) = delete;
  TBRKCoverageMask& operator=(const TBRKCoverageMask&) = delete;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FSurface == nullptr; }
  // Coverage of mask pixel (X, Y), 0 outside.
  uint8_t Coverage(int X, int Y) const;
  // Memory held, the object included.
  size_t Bytes() const;

 private:
  TBRKCoverageMask() = default;
  friend class TBRKGraphics;
  cairo_surface_t* FSurface = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};

// ---------------------------------------------------------------- graphics

class TBRKGraphics {
 public:
  // Binds to the canvas (its surface is acquired until destruction). Plain
  // selects the fallback model. Smoothing: anti-aliasing in the full model.
  TBRKGraphics(TBRKCanvas& Canvas, bool Plain, bool Smoothing);
  ~TBRKGraphics();
  TBRKGraphics(const TBRKGraphics&) = delete;
  TBRKGraphics& operator=(const TBRKGraphics&) = delete;

  bool Valid() const { return FCr != nullptr; }
  bool Plain() const { return FPlain; }
  bool Smoothing() const { return FSmoothing; }
  void SetSmoothing(bool On);
  TBRKCanvas& Canvas() { return FCanvas; }

  // Path under construction, device pixels. MoveTo starts a figure; segments
  // start at the current point. ClosePath moves the current point back to the
  // figure's start.
  void NewPath();
  void MoveTo(double X, double Y);
  void LineTo(double X, double Y);
  void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  void ClosePath();
  bool HasPoints() const { return !FSegs.empty(); }
  int PointCount() const { return FPointCount; }
  // The last figure has segments and is not closed.
  bool FigureOpen() const {
    return !FSegs.empty() &&
           (FSegs.back().Kind == TBRKPathSegKind::Line || FSegs.back().Kind == TBRKPathSegKind::Curve);
  }
  void CurrentPoint(double& X, double& Y) const { X = FCurX, Y = FCurY; }

  // Painting keeps the path, so that a clip may follow. The plain model fills
  // even-odd, opaque and solid whatever it is given.
  void FillPath(const TBRKBrush& Brush, bool EvenOdd);
  void StrokePath(const TBRKPen& Pen);
  // Paints the brush through Mask placed at the whole pixel (X, Y) and the
  // clip; the path is left alone. Full model on a pixel surface only.
  void FillMask(const TBRKBrush& Brush, const TBRKCoverageMask& Mask, int X, int Y);
  // Whether coverage masks paint as paths would: the full, smoothed model on
  // a surface of pixels (not a vector surface such as a printer's).
  bool PaintsMasks() const;
  // Whether the surface is one of pixels (not a vector surface such as a printer's).
  bool PaintsPixels() const;
  // Strokes with a brush as the paint (a pattern stroke): the pen gives the
  // shape and its alpha, the brush the colour. A solid brush strokes in its
  // colour; the plain model strokes nothing but solid brushes.
  void StrokePath(const TBRKPen& Pen, const TBRKBrush& Brush);
  // Intersects the clip with the path (plain model: nothing).
  void ClipPath(bool EvenOdd);

  // Whole clip rectangle in device pixels (the surface when unclipped).
  void ClipBounds(double& X, double& Y, double& W, double& H);

  // Saved clip regions: a handle (1, 2, ...) names a region equal to the clip
  // when it was saved; handles live as long as the graphics object. The
  // plain model gives 0 and restores nothing. Handle 0 or an unknown handle
  // restores nothing.
  int SaveClipRegion();
  void RestoreClipRegion(int Handle);
  // Number of times a clip was (re)applied to cairo.
  int ClipApplyCountForTesting() const { return FClipApplyCount; }
  // Long clips on a vector target wait in groups (see PushClip): how many
  // are open now.
  int OpenClipGroupsForTesting() const;
  // Times cairo had to be recovered from an error state (should stay 0).
  int RecoveryCountForTesting() const { return FRecoveries; }
  // Strokes handed to cairo's stroker.
  int StrokerCallsForTesting() const { return FStrokerCalls; }
  // Puts cairo into its error state and recovers as a drawing call would.
  void FailForTesting();

  // Draws the whole bitmap onto the parallelogram with corners UL, UR, LL
  // (device pixels); a flat parallelogram draws nothing, one thinner than a
  // device pixel across a pair of its edges is drawn one pixel thick there.
  // Images keep their own alpha
  // (32-bit with an alpha channel) and are clipped like paths. Nearest
  // neighbour unless Smooth.
  // The plain model draws into the rounded axis-aligned rectangle of UL and
  // the width/height vectors, nearest neighbour.
  void DrawBitmap(const TBRKBitmap& Bitmap, double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                  bool Smooth);
  // The same for a ready surface, drawn as it is. A Coverage surface paints
  // CoverageARGB (0xAARRGGBB) where it covers.
  void DrawSurface(const TBRKSurface& Surface, double ULX, double ULY, double URX, double URY, double LLX,
                   double LLY, bool Smooth, uint32_t CoverageARGB = 0xFF000000);
  // Paints the brush where Mask, placed as DrawSurface places a surface,
  // covers (a Coverage surface's samples, another kind's alpha), in
  // proportion to it: a stencil mask filled with a pattern. The plain model
  // paints nothing.
  void FillSurfaceMask(const TBRKBrush& Brush, const TBRKSurface& Mask, double ULX, double ULY, double URX,
                       double URY, double LLX, double LLY, bool Smooth);

 private:
  using Seg = TBRKPathSeg;
  using Piece = TBRKPathPiece;
  struct ClipNode;

  void EmitSegs(const std::vector<Seg>& Segs, double Dx, double Dy);
  // Segs in device pixels, cut at the guard box when needed, then moved by
  // (Offset + Dx, Offset + Dy).
  void EmitPath(const std::vector<Seg>& Segs, double Offset, bool ForStroke = false, double Dx = 0, double Dy = 0);
  bool UseBrush(const TBRKBrush& Brush);
  // FillMask without cairo where it can be done so; false when cairo must.
  bool BlendMask(const TBRKBrush& Brush, const TBRKCoverageMask& Mask, int Left, int Top);
  // Coverage (cairo A8) painted in colour ARGB with its top-left pixel at
  // (Left, Top), as cairo_mask_surface paints it, without cairo; false when
  // cairo must.
  bool BlendCoverage(uint32_t ARGB, cairo_surface_t* Coverage, int Left, int Top);
  // The same for coverage bytes Width x Height, Stride apart.
  bool BlendCoverage(uint32_t ARGB, const uint8_t* Coverage, int Stride, int Width, int Height, int Left, int Top);
  // Whether coverage can be blended straight into the surface at all.
  bool CanBlendCoverage() const;
  // Fills a small closed polygon in device pixels (a thin stroke's outline)
  // in colour ARGB by its exact coverage, without cairo; false when cairo must.
  bool FillSmallOutline(uint32_t ARGB, const std::vector<std::pair<double, double>>& Outline);
  // Whether Node's chain is rectangles only; then its whole pixels are set in it.
  static bool InnerClip(ClipNode& Node);
  // Clips to where a brush paints (a shading's box, the side of a gradient
  // padded at one end only); returns the cairo states saved, for
  // cairo_restore.
  int LimitToBrush(const TBRKBrush& Brush);
  // Intersects cairo's clip with a convex polygon (no save).
  void ClipToPolygon(std::vector<std::array<double, 2>> Poly);
  // DrawSurface, or with Through the brush painted through the surface's
  // coverage (FillSurfaceMask).
  void PaintSurface(const TBRKSurface& Surface, double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                    bool Smooth, uint32_t CoverageARGB, const TBRKBrush* Through);
  // Before a line or curve: opens a figure at the current point where none is
  // open and counts the figure's start point with its first segment.
  void BeginSegment();
  // Applies the clips of Node's chain deeper than FromDepth.
  void ApplyChain(const std::shared_ptr<ClipNode>& Node, size_t FromDepth);
  void PushClip(const ClipNode* Node);
  // Paints the group of a long clip through that clip.
  void PaintClipGroup(const ClipNode& Node);
  void UnwindClips(size_t Keep, const std::shared_ptr<ClipNode>& Node);
  void Recover();
  void CheckStatus();
  double Coord(double V) const;

  TBRKCanvas& FCanvas;
  cairo_surface_t* FSurface = nullptr;  // the canvas's, acquired for the object's life
  cairo_t* FCr = nullptr;
  bool FPlain;
  bool FSmoothing;
  double FScale = 1;
  std::vector<Seg> FSegs;
  int FPointCount = 0;
  double FCurX = 0, FCurY = 0, FStartX = 0, FStartY = 0;
  std::shared_ptr<ClipNode> FClip;                  // current clip chain, null = none
  size_t FAppliedDepth = 0;                         // clips of FClip's chain applied to cairo
  // A cairo save of the clips (or a group of a long clip on a vector target):
  // the applied depth before it.
  struct ClipSave {
    size_t Depth = 0;
    std::shared_ptr<const ClipNode> Group;  // the clip the group is painted through
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // that clip's bounds
  };
  std::vector<ClipSave> FSaves;
  bool FVector = false;  // the target keeps vectors (a printer's PDF or PostScript)
  std::vector<std::shared_ptr<ClipNode>> FRegions;  // saved regions by handle - 1
  int FClipApplyCount = 0;
  int FRecoveries = 0;
  int FStrokerCalls = 0;
  // BlendCoverage's colour in each level of coverage, for the premultiplied
  // colour FBlendSource (0: none), made when a colour comes twice running.
  uint32_t FBlendSource = 0, FBlendLast = 0;
  std::array<uint32_t, 256> FBlendLevels{};
};

}  // namespace kfv
