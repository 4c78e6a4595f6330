#pragma once
// The drawing device of one render and the small geometric layer it shares
// with the renderer and the glyph producers: matrices, the abstract vector
// canvas, recorded shapes and the drawing-library settings.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/bitmap.h"
#include "engine/platform/graphics.h"

namespace kfv {

// ---------------------------------------------------------------- matrices

// (x, y) -> (eM11 x + eM21 y + eDx, eM12 x + eM22 y + eDy)
struct TPDFXForm {
  double eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

struct TPDFPoint {
  double X = 0, Y = 0;
};

// Dest := A x B, A applied first (PDF cm: new = operand x current). Dest may be A or B.
void MultiplyXForm(TPDFXForm& Dest, const TPDFXForm& A, const TPDFXForm& B);
// Q := P mapped through Form.
void TransformPoint(const TPDFXForm& Form, const TPDFPoint& P, TPDFPoint& Q);
TPDFPoint TransformPoint(const TPDFXForm& Form, double X, double Y);
TPDFXForm IdentityXForm();
TPDFXForm TranslateXForm(double Dx, double Dy);
TPDFXForm ScaleXForm(double Sx, double Sy);
// Inverse of Form; false (and Inv unchanged) when it is singular or not finite.
bool InvertXForm(const TPDFXForm& Form, TPDFXForm& Inv);

// ---------------------------------------------------------------- shapes and canvas

enum class TPDFGenericShapeCommandType {
  ctBegin = 0,
  ctMove,
  ctLine,
  ctBezier,
  ctQBezier,
  ctClose,
  ctStroke,
  ctFill,
  ctStrokeAndFill
};

struct TPDFGenericShapeCommand {
  TPDFGenericShapeCommandType CommandType = TPDFGenericShapeCommandType::ctBegin;
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
};

// A recorded path (glyph outlines): commands in recording order.
class TPDFGenericShape {
 public:
  TPDFGenericShape();
  virtual ~TPDFGenericShape() = default;

  void MoveTo(double NewX, double NewY);
  void AddLineToPath(double EndX, double EndY);
  void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY);
  void AddQBezierToPath(double QX, double QY, double EndX, double EndY);
  void ClosePath();
  void StrokePath();
  void FillPath();
  void StrokeAndFillPath();

  int CommandCount() const { return FCommandCount; }
  int CommandSize() const { return FCommandSize; }
  const TPDFGenericShapeCommand& Command(int Index) const { return FCommands[size_t(Index)]; }

 private:
  void Append(const TPDFGenericShapeCommand& C);
  std::vector<TPDFGenericShapeCommand> FCommands;
  int FCommandSize = 20;
  int FCommandCount = 0;
};

// The abstract vector canvas, device pixels, y down.
class TPDFGenericCanvas {
 public:
  virtual ~TPDFGenericCanvas() = default;
  virtual void BeginPath() = 0;
  virtual void MoveTo(double NewX, double NewY) = 0;
  virtual void AddLineToPath(double EndX, double EndY) = 0;
  virtual void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) = 0;
  virtual void AddQBezierToPath(double QX, double QY, double EndX, double EndY) = 0;
  virtual void ClosePath() = 0;
  virtual void StrokePath() = 0;
  virtual void FillPath() = 0;
  virtual void StrokeAndFillPath() = 0;
  virtual void DrawBitmap(const TBRKBitmap& BM, double& ULX, double& ULY, double& URX, double& URY, double& LLX,
                          double& LLY) = 0;

  // Replays Shape with every point mapped through Mat; quadratics stay quadratic.
  void DrawShape(const TPDFGenericShape& Shape, const TPDFXForm& Mat);
};

// ---------------------------------------------------------------- settings and enums

struct TGDIPlusSettings {
  std::u16string FileName = u"gdiplus.dll";  // carried only: the library is linked
  bool Smoothing = true;
  bool UseGDIPlus = true;
  bool AccurateInterpolation = true;  // carried only
  bool SmoothImages = false;
  bool ProcessNullPath = true;
  int MonoThreshold = 0;  // carried only
};

// Defaults by owner: the facade's are the record's own; a renderer on its own
// and an image decoder start from these.
inline TGDIPlusSettings RendererDefaultGDIPlusSettings() {
  TGDIPlusSettings s;
  s.UseGDIPlus = false;
  s.AccurateInterpolation = false;
  s.SmoothImages = false;
  s.ProcessNullPath = false;
  return s;
}
inline TGDIPlusSettings ImageDecoderDefaultGDIPlusSettings() {
  TGDIPlusSettings s;
  s.SmoothImages = true;
  return s;
}

using TGPDashArray = std::vector<float>;

enum class TPDFVelmorModel { pmUnknown = 0, pmGDI = 1, pmGDIPlus = 2 };
enum class TPDFFillMode { pfUnknown = 0, pfWinding = 1, pfAlternate = 2 };
enum class TPDFBlendMode {
  bmNormal,
  bmMultiply,
  bmScreen,
  bmOverlay,
  bmDarken,
  bmLighten,
  bmColorDodge,
  bmColorBurn,
  bmHardLight,
  bmSoftLight,
  bmDifference,
  bmExclusion,
  bmHue,
  bmSaturation,
  bmColor,
  bmLuminosity
};

// Prepared tiling pattern or shading (defined with the colour spaces).
class TBRKPattern;

// Encoders of ConvertStream: built in, so there is nothing to look up.
enum class TBRKImageEncoder { None, BMP, PNG };

// Pixels whose red, green and blue each lie between those of Min and Max
// (0xAARRGGBB, alpha not compared) become transparent; the picture becomes
// 32-bit with alpha.
void ApplyColorKey(TBRKBitmap& Picture, uint32_t Min, uint32_t Max);
// The source rectangle (0, 0, Width, Height) of the picture (a part of it, or
// transparent beyond its edges) with the key applied; false when that
// rectangle cannot be had.
bool ColorKeyPicture(TBRKBitmap& Picture, int Width, int Height, uint32_t Min, uint32_t Max);

// Frame Page - 1 of the encoded picture, or -1 when Page is 0 or beyond the
// picture's frames (or the data holds no picture).
int SelectImageFrame(std::string_view Data, int Page);

// ---------------------------------------------------------------- the device

class TPDFVelmor : public TPDFGenericCanvas {
 public:
  TPDFVelmor();
  ~TPDFVelmor() override;
  TPDFVelmor(const TPDFVelmor&) = delete;
  TPDFVelmor& operator=(const TPDFVelmor&) = delete;

  // Binding, once per device. The canvas is not owned and must outlive the device.
  void UseGDIPlusModel(TBRKCanvas& Canvas, const TGDIPlusSettings& Settings);
  void UseGDIModel(TBRKCanvas& Canvas);

  // State setters. The operations the renderer calls are virtual, so that a
  // recording device can stand in for the real one in tests.
  virtual void SetFillColor(TColor Color);    // clears the fill pattern
  virtual void SetStrokeColor(TColor Color);  // clears the stroke pattern
  virtual void SetFillPattern(TBRKPattern* Pattern);
  virtual void SetStrokePattern(TBRKPattern* Pattern);
  virtual void SetFillAlpha(double NewFillAlpha);
  virtual void SetStrokeAlpha(double NewStrokeAlpha);
  virtual void SetLineWidth(double NewWidth);
  virtual void SetLineCapStyle(int Style);
  virtual void SetLineJoinStyle(int Style);
  virtual void SetMiterLimit(double Limit);
  virtual void SetLineDash(const TGPDashArray& DashArray, double Phase);
  virtual void SetBlendMode(TPDFBlendMode NewBlendMode);
  virtual void SetFillMode(TPDFFillMode NewMode);
  virtual void SetClippingPath(TPDFFillMode FillMode);
  virtual void SetCurrentXForm(const TPDFXForm& NewCurrentXForm);

  // Paths and painting.
  void BeginPath() override;
  void MoveTo(double NewX, double NewY) override;
  void AddLineToPath(double EndX, double EndY) override;
  void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) override;
  void AddQBezierToPath(double QX, double QY, double EndX, double EndY) override;
  void ClosePath() override;
  void StrokePath() override;
  void FillPath() override;
  void StrokeAndFillPath() override;
  virtual void NullPath();
  virtual void FillClippingPath();
  // Glyph coverage: whether a mask paints as filling the glyph's outline
  // would (the full model on a page image), and painting one with the fill
  // (colour or pattern, fill alpha) through the clip, pixel (0, 0) of the
  // mask's box at the whole pixel (X, Y). The path is left as it is.
  virtual bool PaintsGlyphMasks() const;
  // The full model's canvas is a vector one (a printer's), and the part of
  // it the clip leaves, in device pixels; false otherwise.
  bool VectorClipBounds(double& X, double& Y, double& W, double& H) const;
  // The same for the full model on a canvas of pixels.
  bool PixelClipBounds(double& X, double& Y, double& W, double& H) const;
  virtual void FillGlyphMask(const TBRKCoverageMask& Mask, int X, int Y);

  // Clip save stack by handle.
  virtual int GetCurrentClipRegion();
  virtual void SetClippingRegion(int ClipRegion);
  void SaveState() {}
  void RestoreState() {}

  // Images: the bitmap onto the parallelogram UL, UR, LL.
  void DrawBitmap(const TBRKBitmap& BM, double& ULX, double& ULY, double& URX, double& URY, double& LLX,
                  double& LLY) override;
  virtual void DrawImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                               const TBRKBitmap& BM);
  // A ready surface onto the parallelogram UL, UR, LL, between SmoothingOff
  // and SmoothingOn, full model only; a Coverage surface (a stencil) paints
  // Color where it covers. Drawn as it is: nothing is converted.
  virtual void DrawSurfacePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                 const TBRKSurface& Surface, TColor Color = 0);
  // The fill colour or pattern painted through the coverage of Mask (a
  // stencil's Coverage surface, or an Alpha surface's alpha) placed on the
  // parallelogram UL, UR, LL; full model only.
  void FillStencilPoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                         const TBRKSurface& Mask);
  // The bitmap stretched onto the rectangle (both models).
  virtual void DrawImage(const TBRKBitmap& BM, double Left, double Top, double Width, double Height);
  virtual void SmoothingOff();
  virtual void SmoothingOn();

  // Encoded pictures (BMP, PNG, JPEG, TIFF) held whole in Stream; full model
  // only. A picture that cannot be decoded is not drawn. Pictures keep their
  // own alpha; neither the fill alpha nor the blend mode applies to them.
  // Into the upright rectangle; Page counts frames from 1 (0 is the first);
  // UseICM applies an embedded RGB colour profile.
  void DrawAnyImage(double Left, double Top, double Width, double Height, std::string_view Stream, int Page,
                    bool UseICM);
  // Onto the parallelogram UL, UR, LL, between SmoothingOff and SmoothingOn.
  void DrawAnyImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                          std::string_view Stream);
  // Pictures drawn onto points while this is set are smoothed even when
  // SmoothImages is off: the image asked for it (/Interpolate, ISO 32000-1
  // 8.9.5.3). Smoothing off still draws every picture unsmoothed.
  void SetInterpolateImages(bool On) { FInterpolateImages = On; }
  bool InterpolateImages() const { return FInterpolateImages; }
  // The same, the source rectangle (0, 0, Width, Height) of the picture, with
  // pixels whose red, green and blue each lie between those of Min and Max
  // (0xAARRGGBB, alpha not compared) left undrawn.
  void DrawAnyImagePointsChroma(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                std::string_view Stream, int Width, int Height, uint32_t Min, uint32_t Max);
  // Decodes InputStream and appends it to OutputStream in the encoder's form;
  // palette pictures stay palette PNGs. False, OutputStream untouched, when
  // nothing could be decoded or written, or the drawing library is not bound.
  bool ConvertStream(std::string_view InputStream, std::string& OutputStream, TBRKImageEncoder Encoder);
  TBRKImageEncoder BMPEncoder() const { return FBMPEncoderGUID; }
  TBRKImageEncoder PNGEncoder() const { return FPNGEncoderGUID; }

  // Read access for pattern brushes, the renderer and tests.
  TPDFVelmorModel Model() const { return FModel; }
  const TGDIPlusSettings& Settings() const { return FSettings; }
  double PageHeight() const { return FPageHeight; }
  void SetPageHeight(double Value) { FPageHeight = Value; }
  const TPDFXForm& CurrentXForm() const { return FCurrentXForm; }
  TColor FillColor() const { return FFillColor; }
  TColor StrokeColor() const { return FStrokeColor; }
  double FillAlpha() const { return FFillAlpha; }
  double StrokeAlpha() const { return FStrokeAlpha; }
  double LineWidth() const { return FLineWidth; }
  int LineCapStyle() const { return FLineCapStyle; }
  int LineJoinStyle() const { return FLineJoinStyle; }
  double MiterLimit() const { return FMiterLimit; }
  const TGPDashArray& LineDashArray() const { return FLineDashArray; }
  double LineDashPhase() const { return FLineDashPhase; }
  TPDFBlendMode BlendMode() const { return FBlendMode; }
  TPDFFillMode FillMode() const { return FFillMode; }
  TBRKPattern* FillPattern() const { return FFillPattern; }
  TBRKPattern* StrokePattern() const { return FStrokePattern; }
  bool IsClippingPath() const { return FIsClippingPath; }
  int LastClipRegion() const { return FLastClipRegion; }
  int ClipRegionCount() const { return FClipRegionCount; }
  int ClipRegionCapacity() const { return int(FClipRegions.size()); }
  bool HasPath() const { return FPath; }
  int PathPointCount() const;
  double CurrentX() const { return FX; }
  double CurrentY() const { return FY; }
  uint32_t FillARGB() const;
  uint32_t StrokeARGB() const;
  TBRKGraphics* Graphics() { return FGraphics.get(); }

  // The brush of a prepared pattern: false when the pattern gives none (it
  // then paints nothing). Lives beside the pattern code.
  bool CreatePatternBrush(const TBRKPattern* Pattern, TBRKBrush& Brush) const;

 private:
  void FixTwoPointPath();
  void StartFigureAtCurrentPoint();
  void ApplyPendingClip(bool Apply);
  void ReleasePath();
  bool FillBrush(TBRKBrush& Brush) const;
  TBRKPen MakePen() const;
  // Strokes the path with the pen, painted with the stroke pattern when one is set.
  void StrokeWithPen(const TBRKPen& Pen) const;
  bool GDIPlus() const { return FModel == TPDFVelmorModel::pmGDIPlus && FGraphics; }

  double FX = 0, FY = 0;
  TGDIPlusSettings FSettings;
  bool FInterpolateImages = false;
  TColor FFillColor = 0, FStrokeColor = 0;
  double FLineWidth = 0;
  int FLineCapStyle = 0, FLineJoinStyle = 0;
  double FMiterLimit = 0;
  TGPDashArray FLineDashArray;
  double FLineDashPhase = 0;
  TPDFVelmorModel FModel = TPDFVelmorModel::pmUnknown;
  TBRKCanvas* FCanvas = nullptr;
  double FStrokeAlpha = 1, FFillAlpha = 1;
  TPDFBlendMode FBlendMode = TPDFBlendMode::bmNormal;
  TPDFFillMode FFillMode = TPDFFillMode::pfUnknown;
  TPDFFillMode FClipFillMode = TPDFFillMode::pfUnknown;  // rule of the pending clip, kept apart from the fill's
  bool FIsClippingPath = false;
  bool FNeedClipRegion = true;
  int FLastClipRegion = 0;
  TBRKPattern* FFillPattern = nullptr;
  TBRKPattern* FStrokePattern = nullptr;
  double FPageHeight = 0;
  TPDFXForm FCurrentXForm;
  std::unique_ptr<TBRKGraphics> FGraphics;
  bool FPath = false;
  bool FPathEvenOdd = true;  // fill rule of the open path
  std::vector<int> FClipRegions;
  int FClipRegionCount = 0;
  TBRKImageEncoder FBMPEncoderGUID = TBRKImageEncoder::None;
  TBRKImageEncoder FPNGEncoderGUID = TBRKImageEncoder::None;
};

// Quadratic from the current point P through Q to E as the cubic's two control points.
void QuadraticToCubic(double PX, double PY, double QX, double QY, double EX, double EY, double& C1X, double& C1Y,
                      double& C2X, double& C2Y);

}  // namespace kfv
