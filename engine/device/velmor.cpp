/*
 * Affine matrix helpers, a recorded shape that replays its path commands through a canvas under a
 * matrix, and TPDFVelmor, a drawing device over TBRKGraphics with two models. In the GDI+ model
 * (pmGDIPlus), paths use the fill rule, alpha, patterns, pens with dashes and caps, and clipping.
 * In the plain model (pmGDI), fills and strokes are opaque solid colours, there is no clipping,
 * and only DrawImage draws images. A path is built after BeginPath and ended by FillPath,
 * StrokePath, StrokeAndFillPath or NullPath, which apply a clip that SetClippingPath left pending
 * and then release the path. Clip regions are saved and restored through integer handles.
 */
#include "engine/device/velmor.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/round_half_even.h"

namespace kfv {

// ---------------------------------------------------------------- matrices

void MultiplyXForm(TPDFXForm& Dest, const TPDFXForm& A, const TPDFXForm& B) {
  TPDFXForm r;  // formed whole before it is stored: Dest may be A or B
  r.eM11 = A.eM11 * B.eM11 + A.eM12 * B.eM21;
  r.eM12 = A.eM11 * B.eM12 + A.eM12 * B.eM22;
  r.eM21 = A.eM21 * B.eM11 + A.eM22 * B.eM21;
  r.eM22 = A.eM21 * B.eM12 + A.eM22 * B.eM22;
  // Points are row vectors, so A's translation is carried through B's linear part before B's own
  // translation is added: applying the result equals applying A, then B.
  r.eDx = A.eDx * B.eM11 + A.eDy * B.eM21 + B.eDx;
  r.eDy = A.eDx * B.eM12 + A.eDy * B.eM22 + B.eDy;
  Dest = r;
}

void TransformPoint(const TPDFXForm& Form, const TPDFPoint& P, TPDFPoint& Q) {
  TPDFPoint r;
  // Example: with eM11 = 2 and eDx = 10, and the rest identity, the point (3, 4) goes to (16, 4).
  r.X = Form.eM11 * P.X + Form.eM21 * P.Y + Form.eDx;
  r.Y = Form.eM12 * P.X + Form.eM22 * P.Y + Form.eDy;
  Q = r;
}

TPDFPoint TransformPoint(const TPDFXForm& Form, double X, double Y) {
  TPDFPoint q;
  TransformPoint(Form, TPDFPoint{X, Y}, q);
  return q;
}

TPDFXForm IdentityXForm() { return TPDFXForm{}; }

TPDFXForm TranslateXForm(double Dx, double Dy) {
  TPDFXForm f;
  f.eDx = Dx;
  f.eDy = Dy;
  return f;
}

TPDFXForm ScaleXForm(double Sx, double Sy) {
  TPDFXForm f;
  f.eM11 = Sx;
  f.eM22 = Sy;
  return f;
}

bool InvertXForm(const TPDFXForm& F, TPDFXForm& Inv) {
  double det = F.eM11 * F.eM22 - F.eM12 * F.eM21;
  // With a zero or non-finite determinant there is no inverse; Inv is left untouched and false is
  // returned.
  if (!std::isfinite(det) || det == 0.0) return false;
  TPDFXForm r;
  r.eM11 = F.eM22 / det;
  r.eM12 = -F.eM12 / det;
  r.eM21 = -F.eM21 / det;
  r.eM22 = F.eM11 / det;
  // The inverse's translation is the negated original translation carried through the inverted
  // linear part; TranslateXForm(5, 7) inverts to (-5, -7).
  r.eDx = -(F.eDx * r.eM11 + F.eDy * r.eM21);
  r.eDy = -(F.eDx * r.eM12 + F.eDy * r.eM22);
  // Dividing by a tiny determinant can still overflow, so every entry is checked before Inv is
  // written.
  for (double v : {r.eM11, r.eM12, r.eM21, r.eM22, r.eDx, r.eDy})
    if (!std::isfinite(v)) return false;
  Inv = r;
  return true;
}

void QuadraticToCubic(double PX, double PY, double QX, double QY, double EX, double EY, double& C1X, double& C1Y,
                      double& C2X, double& C2Y) {
  // Each cubic control point lies two thirds of the way from an end point toward the quadratic
  // control point. Example: P = (0,0), Q = (3,3), E = (6,0) gives C1 = (2,2) and C2 = (4,2).
  C1X = PX + (QX - PX) * 2.0 / 3.0;
  C1Y = PY + (QY - PY) * 2.0 / 3.0;
  C2X = QX + (EX - QX) / 3.0;
  C2Y = QY + (EY - QY) / 3.0;
}

// ---------------------------------------------------------------- shape

TPDFGenericShape::TPDFGenericShape() { FCommands.resize(size_t(FCommandSize)); }

void TPDFGenericShape::Append(const TPDFGenericShapeCommand& C) {
  // The slot at FCommandCount is written first. The vector grows by 20 slots as soon as the last
  // slot is taken, so the next Append has a slot to write.
  FCommands[size_t(FCommandCount)] = C;
  ++FCommandCount;
  if (FCommandCount == FCommandSize) {
    FCommandSize += 20;
    FCommands.resize(size_t(FCommandSize));
  }
}

// Fields a command does not use stay zero.
void TPDFGenericShape::MoveTo(double NewX, double NewY) { Append({TPDFGenericShapeCommandType::ctMove, NewX, NewY}); }

void TPDFGenericShape::AddLineToPath(double EndX, double EndY) {
  Append({TPDFGenericShapeCommandType::ctLine, EndX, EndY});
}

void TPDFGenericShape::AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) {
  Append({TPDFGenericShapeCommandType::ctBezier, CtAX, CtAY, CtBX, CtBY, EndX, EndY});
}

// The control point goes into X1/Y1 and the end into X2/Y2; DrawShape reads them back in that
// order.
void TPDFGenericShape::AddQBezierToPath(double QX, double QY, double EndX, double EndY) {
  Append({TPDFGenericShapeCommandType::ctQBezier, QX, QY, EndX, EndY});
}

void TPDFGenericShape::ClosePath() { Append({TPDFGenericShapeCommandType::ctClose}); }

void TPDFGenericShape::StrokePath() { Append({TPDFGenericShapeCommandType::ctStroke}); }

void TPDFGenericShape::FillPath() { Append({TPDFGenericShapeCommandType::ctFill}); }

void TPDFGenericShape::StrokeAndFillPath() { Append({TPDFGenericShapeCommandType::ctStrokeAndFill}); }

void TPDFGenericCanvas::DrawShape(const TPDFGenericShape& Shape, const TPDFXForm& Mat) {
  const TPDFXForm m = Mat;  // Mat may live in the shape's owner and change under replay
  for (int i = 0; i < Shape.CommandCount(); ++i) {
    const TPDFGenericShapeCommand& c = Shape.Command(i);
    // Every command's first point is transformed, even for commands that carry none (their fields
    // are zero); only the commands that need it use it.
    TPDFPoint a = TransformPoint(m, c.X1, c.Y1);
    switch (c.CommandType) {
      case TPDFGenericShapeCommandType::ctBegin: BeginPath(); break;
      case TPDFGenericShapeCommandType::ctMove: MoveTo(a.X, a.Y); break;
      case TPDFGenericShapeCommandType::ctLine: AddLineToPath(a.X, a.Y); break;
      case TPDFGenericShapeCommandType::ctBezier: {
        TPDFPoint b = TransformPoint(m, c.X2, c.Y2), e = TransformPoint(m, c.X3, c.Y3);
        AddBezierToPath(a.X, a.Y, b.X, b.Y, e.X, e.Y);
        break;
      }
      case TPDFGenericShapeCommandType::ctQBezier: {
        // The canvas completes the quadratic from its own current point, which is the transformed
        // end of the previous command.
        TPDFPoint e = TransformPoint(m, c.X2, c.Y2);
        AddQBezierToPath(a.X, a.Y, e.X, e.Y);
        break;
      }
      case TPDFGenericShapeCommandType::ctClose: ClosePath(); break;
      case TPDFGenericShapeCommandType::ctStroke: StrokePath(); break;
      case TPDFGenericShapeCommandType::ctFill: FillPath(); break;
      case TPDFGenericShapeCommandType::ctStrokeAndFill: StrokeAndFillPath(); break;
    }
  }
}

// ---------------------------------------------------------------- device

namespace {
uint32_t PackARGB(double Alpha, TColor Color) {
  // Alpha runs from 0 to 1 and is scaled to a byte, rounded half to even and clamped: 0.5 gives
  // 127.5, which becomes 128, and 1.2 clamps to 255. The byte goes on top, followed by red, green
  // and blue.
  uint32_t a = uint32_t(std::clamp<int64_t>(RoundHalfEven(Alpha * 255.0), 0, 255));
  return (a << 24) | (uint32_t(ColorRed(Color)) << 16) | (uint32_t(ColorGreen(Color)) << 8) | ColorBlue(Color);
}

// The plain model strokes opaque with colour and width only.
TBRKPen PlainPen(TColor Color, double Width) {
  TBRKPen pen;
  pen.ARGB = PackARGB(1, Color);
  pen.Width = Width;
  return pen;
}
}  // namespace

// The handle table starts with 100 zero slots; GetCurrentClipRegion grows it.
TPDFVelmor::TPDFVelmor() { FClipRegions.assign(100, 0); }

TPDFVelmor::~TPDFVelmor() {
  // Regions, the path and the cairo context go with the graphics object.
  FGraphics.reset();
}

void TPDFVelmor::UseGDIPlusModel(TBRKCanvas& Canvas, const TGDIPlusSettings& Settings) {
  FSettings = Settings;
  FCanvas = &Canvas;
  FModel = TPDFVelmorModel::pmGDIPlus;
  FGraphics.reset();
  FPath = false;
  // The library is loaded only when no load has been tried yet. If it is not bound, or the
  // graphics object is not valid, the code falls through to the plain model on the same canvas.
  TGDIPlusLoadState state = GDIPlusLoadState();
  if (state == TGDIPlusLoadState::lsNotTried) state = LoadGDIPlus();
  if (state == TGDIPlusLoadState::lsBound) {
    FBMPEncoderGUID = TBRKImageEncoder::BMP;
    FPNGEncoderGUID = TBRKImageEncoder::PNG;
    FGraphics = std::make_unique<TBRKGraphics>(Canvas, false, FSettings.Smoothing);
    if (FGraphics->Valid()) return;
    FGraphics.reset();
  }
  // Fall back: the canvas stays bound and every later call takes the plain branch.
  FModel = TPDFVelmorModel::pmGDI;
  FGraphics = std::make_unique<TBRKGraphics>(Canvas, true, false);
}

void TPDFVelmor::UseGDIModel(TBRKCanvas& Canvas) {
  FCanvas = &Canvas;
  FModel = TPDFVelmorModel::pmGDI;
  FPath = false;
  FGraphics = std::make_unique<TBRKGraphics>(Canvas, true, false);
}

void TPDFVelmor::SetFillColor(TColor Color) {
  // The top byte of the TColor is dropped. Setting a colour clears the pattern, while
  // SetFillPattern keeps the colour, which paints again once the pattern is set to nullptr.
  FFillColor = Color & 0xFFFFFF;
  FFillPattern = nullptr;
}

void TPDFVelmor::SetStrokeColor(TColor Color) {
  FStrokeColor = Color & 0xFFFFFF;
  FStrokePattern = nullptr;
}

void TPDFVelmor::SetFillPattern(TBRKPattern* Pattern) { FFillPattern = Pattern; }
void TPDFVelmor::SetStrokePattern(TBRKPattern* Pattern) { FStrokePattern = Pattern; }
void TPDFVelmor::SetFillAlpha(double NewFillAlpha) { FFillAlpha = NewFillAlpha; }
void TPDFVelmor::SetStrokeAlpha(double NewStrokeAlpha) { FStrokeAlpha = NewStrokeAlpha; }
void TPDFVelmor::SetLineWidth(double NewWidth) { FLineWidth = NewWidth; }
void TPDFVelmor::SetLineCapStyle(int Style) { FLineCapStyle = Style; }
void TPDFVelmor::SetLineJoinStyle(int Style) { FLineJoinStyle = Style; }
void TPDFVelmor::SetMiterLimit(double Limit) { FMiterLimit = Limit; }

void TPDFVelmor::SetLineDash(const TGPDashArray& DashArray, double Phase) {
  FLineDashArray = DashArray;
  FLineDashPhase = Phase;
}

void TPDFVelmor::SetBlendMode(TPDFBlendMode NewBlendMode) { FBlendMode = NewBlendMode; }

void TPDFVelmor::SetFillMode(TPDFFillMode NewMode) {
  FFillMode = NewMode;
  // Inside a path, a known fill mode also changes the open path's rule at once, and pfUnknown
  // leaves it as it is. Outside a path, only FFillMode changes, and the next BeginPath reads it.
  if (FPath && NewMode != TPDFFillMode::pfUnknown) FPathEvenOdd = NewMode == TPDFFillMode::pfAlternate;
}

void TPDFVelmor::SetClippingPath(TPDFFillMode FillMode) {
  SetFillMode(FillMode);
  if (FModel != TPDFVelmorModel::pmGDIPlus) return;  // the plain model does not clip
  // The clip keeps its own rule: a later fill rule must not change it.
  FClipFillMode = FillMode;
  // FIsClippingPath makes the next painting call clip to its path. FNeedClipRegion makes the next
  // GetCurrentClipRegion save a fresh handle.
  FIsClippingPath = true;
  FNeedClipRegion = true;
}

void TPDFVelmor::SetCurrentXForm(const TPDFXForm& NewCurrentXForm) { FCurrentXForm = NewCurrentXForm; }

uint32_t TPDFVelmor::FillARGB() const { return PackARGB(FFillAlpha, FFillColor); }
uint32_t TPDFVelmor::StrokeARGB() const { return PackARGB(FStrokeAlpha, FStrokeColor); }

int TPDFVelmor::PathPointCount() const { return FGraphics ? FGraphics->PointCount() : 0; }

void TPDFVelmor::BeginPath() {
  if (!FGraphics) return;
  // An open path is discarded; a pending clip stays pending for the new one.
  FGraphics->NewPath();
  FPath = true;
  // pfUnknown and pfAlternate both start the path as even-odd; only pfWinding gives the nonzero
  // rule.
  FPathEvenOdd = FFillMode != TPDFFillMode::pfWinding;
}

void TPDFVelmor::MoveTo(double NewX, double NewY) {
  FX = NewX;
  FY = NewY;
  // Outside a path, only the current point moves; StartFigureAtCurrentPoint later opens a figure
  // there.
  if (FPath) FGraphics->MoveTo(NewX, NewY);
}

void TPDFVelmor::StartFigureAtCurrentPoint() {
  // A segment that opens the path starts at the device's current point, which
  // a MoveTo outside a path or a shading fill may have moved without the layer.
  if (!FGraphics->HasPoints()) FGraphics->MoveTo(FX, FY);
}

void TPDFVelmor::AddLineToPath(double EndX, double EndY) {
  if (FPath) {
    StartFigureAtCurrentPoint();
    FGraphics->LineTo(EndX, EndY);
  }
  FX = EndX;
  FY = EndY;
}

void TPDFVelmor::AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) {
  if (FPath) {
    StartFigureAtCurrentPoint();
    FGraphics->CurveTo(CtAX, CtAY, CtBX, CtBY, EndX, EndY);
  }
  FX = EndX;
  FY = EndY;
}

void TPDFVelmor::AddQBezierToPath(double QX, double QY, double EndX, double EndY) {
  double c1x, c1y, c2x, c2y;
  // The quadratic starts at the current point FX, FY, so it is turned into a cubic here.
  // AddBezierToPath then also moves FX, FY to the end.
  QuadraticToCubic(FX, FY, QX, QY, EndX, EndY, c1x, c1y, c2x, c2y);
  AddBezierToPath(c1x, c1y, c2x, c2y, EndX, EndY);
}

void TPDFVelmor::ClosePath() {
  // Closing a path without points does nothing, and FX, FY stay where they are.
  if (!FPath || !FGraphics->HasPoints()) return;
  FGraphics->ClosePath();
  // A segment after the close starts at the figure's start, as in PDF.
  FGraphics->CurrentPoint(FX, FY);
}

void TPDFVelmor::FixTwoPointPath() {
  // Only inside an open figure: after a close or a trailing move the zero-length
  // line would be a figure of its own, which round caps paint as a stray dot.
  if (GDIPlus() && FPath && FGraphics->PointCount() == 2 && FGraphics->FigureOpen()) FGraphics->LineTo(FX, FY);
}

void TPDFVelmor::ApplyPendingClip(bool Apply) {
  if (!FIsClippingPath) return;
  // Without a path there is nothing to clip to: the clip stays as it is.
  if (Apply && GDIPlus() && FPath) {
    // The clip's own rule is used when it is known; otherwise the path's current rule is used.
    bool evenOdd = FClipFillMode == TPDFFillMode::pfUnknown ? FPathEvenOdd : FClipFillMode == TPDFFillMode::pfAlternate;
    FGraphics->ClipPath(evenOdd);
    FNeedClipRegion = true;
  }
  // Zeroing the handle means SetClippingRegion no longer skips restoring the handle that was
  // current before this clip. When Apply is false, the pending clip is dropped without being
  // applied.
  FLastClipRegion = 0;
  FIsClippingPath = false;
}

void TPDFVelmor::ReleasePath() {
  // Each painting call ends here: the device path is discarded and FPath is cleared, so later
  // segments only move FX, FY until the next BeginPath.
  if (FGraphics) FGraphics->NewPath();
  FPath = false;
}

bool TPDFVelmor::FillBrush(TBRKBrush& Brush) const {
  if (FFillPattern) return CreatePatternBrush(FFillPattern, Brush);  // an unprepared pattern paints nothing
  Brush = TBRKBrush::Solid(FillARGB());
  return true;
}

TBRKPen TPDFVelmor::MakePen() const {
  TBRKPen pen;
  pen.ARGB = StrokeARGB();  // a stroke pattern paints through this pen's shape and alpha
  pen.Width = FLineWidth;
  pen.LineCap = FLineCapStyle;
  pen.LineJoin = FLineJoinStyle;
  pen.MiterLimit = FMiterLimit;
  pen.DashArray = FLineDashArray;
  pen.DashPhase = FLineDashPhase;
  return pen;
}

void TPDFVelmor::StrokeWithPen(const TBRKPen& Pen) const {
  if (!FStrokePattern) {
    FGraphics->StrokePath(Pen);
    return;
  }
  // A pattern stroke paints the pattern where the pen reaches (ISO 32000-1
  // 8.7.3); an unprepared pattern paints nothing, as for fills.
  TBRKBrush brush;
  if (CreatePatternBrush(FStrokePattern, brush)) FGraphics->StrokePath(Pen, brush);
}

void TPDFVelmor::FillPath() {
  if (!FGraphics) return;
  if (GDIPlus()) {
    FixTwoPointPath();
    TBRKBrush brush;
    if (FPath && FillBrush(brush)) FGraphics->FillPath(brush, FPathEvenOdd);
    // The clip is applied after the fill, so the fill itself is not cut by the new clip.
    ApplyPendingClip(true);
  } else if (FPath) {
    // The plain model always fills opaque and even-odd, whatever the fill rule or alpha.
    FGraphics->FillPath(TBRKBrush::Solid(PackARGB(1, FFillColor)), true);
  }
  ReleasePath();
}

void TPDFVelmor::StrokePath() {
  if (!FGraphics) return;
  if (GDIPlus()) {
    FixTwoPointPath();
    if (FPath) StrokeWithPen(MakePen());
    ApplyPendingClip(true);
  } else if (FPath) {
    FGraphics->StrokePath(PlainPen(FStrokeColor, FLineWidth));
  }
  ReleasePath();
}

void TPDFVelmor::StrokeAndFillPath() {
  if (!FGraphics) return;
  if (GDIPlus()) {
    FixTwoPointPath();
    if (FPath) {
      TBRKPen pen = MakePen();
      TBRKBrush brush;
      // The fill comes first, so the stroke lies on top of it.
      if (FillBrush(brush)) FGraphics->FillPath(brush, FPathEvenOdd);
      StrokeWithPen(pen);
    }
    ApplyPendingClip(true);
  } else if (FPath) {
    FGraphics->FillPath(TBRKBrush::Solid(PackARGB(1, FFillColor)), true);
    FGraphics->StrokePath(PlainPen(FStrokeColor, FLineWidth));
  }
  ReleasePath();
}

void TPDFVelmor::NullPath() {
  if (GDIPlus() && FPath) {
    FixTwoPointPath();
    // Whether a clipping path with no paint takes effect is up to the settings; the plain model
    // only releases the path.
    ApplyPendingClip(FSettings.ProcessNullPath);
  }
  ReleasePath();
}

void TPDFVelmor::FillClippingPath() {
  if (!FGraphics) return;
  // A rectangle over the current clip bounds is filled with the nonzero rule, which paints the
  // whole clipped area. In the plain model no path is built here, so FillPath paints only a path
  // that is already open.
  if (GDIPlus()) {
    double x, y, w, h;
    FGraphics->ClipBounds(x, y, w, h);
    FGraphics->NewPath();
    FPath = true;
    FPathEvenOdd = false;
    FGraphics->MoveTo(x, y);
    FGraphics->LineTo(x + w, y);
    FGraphics->LineTo(x + w, y + h);
    FGraphics->LineTo(x, y + h);
    FGraphics->ClosePath();
  }
  FillPath();
}

bool TPDFVelmor::PaintsGlyphMasks() const { return GDIPlus() && FGraphics->PaintsMasks(); }

bool TPDFVelmor::VectorClipBounds(double& X, double& Y, double& W, double& H) const {
  // In the GDI+ model, PaintsPixels decides which of the two bounds calls answers; neither answers
  // in the plain model.
  if (!GDIPlus() || FGraphics->PaintsPixels()) return false;
  FGraphics->ClipBounds(X, Y, W, H);
  return true;
}

bool TPDFVelmor::PixelClipBounds(double& X, double& Y, double& W, double& H) const {
  if (!GDIPlus() || !FGraphics->PaintsPixels()) return false;
  FGraphics->ClipBounds(X, Y, W, H);
  return true;
}

void TPDFVelmor::FillGlyphMask(const TBRKCoverageMask& Mask, int X, int Y) {
  if (!GDIPlus()) return;
  TBRKBrush brush;
  if (FillBrush(brush)) FGraphics->FillMask(brush, Mask, X, Y);
}

int TPDFVelmor::GetCurrentClipRegion() {
  if (!GDIPlus()) return 0;
  // The last handle is handed out again until a clip change sets FNeedClipRegion. Then a new
  // region is saved and recorded, and the table grows by 100 slots before the count reaches its
  // size.
  if (!FNeedClipRegion) return FLastClipRegion;
  FNeedClipRegion = false;
  FLastClipRegion = FGraphics->SaveClipRegion();
  ++FClipRegionCount;
  if (FClipRegionCount >= int(FClipRegions.size())) FClipRegions.resize(FClipRegions.size() + 100, 0);
  FClipRegions[size_t(FClipRegionCount) - 1] = FLastClipRegion;
  return FLastClipRegion;
}

void TPDFVelmor::SetClippingRegion(int ClipRegion) {
  if (!GDIPlus() || ClipRegion == FLastClipRegion) return;
  // The handle is recorded even when it is 0, so a repeat of the same handle is skipped next time.
  FLastClipRegion = ClipRegion;
  // Handle 0 (an unbalanced restore of the initial state) changes no clip.
  if (ClipRegion == 0) return;
  FGraphics->RestoreClipRegion(ClipRegion);
  // The clip is that region again: the next save hands out its handle rather
  // than a new one (q W n Q in a loop keeps one region, not one per q).
  FNeedClipRegion = false;
}

void TPDFVelmor::SmoothingOff() {
  // Smoothing goes off for an image only when neither the settings nor the image ask for
  // interpolation. SmoothingOn then sets the settings' smoothing back, not whatever state came
  // before.
  if (GDIPlus() && !FSettings.SmoothImages && !FInterpolateImages) FGraphics->SetSmoothing(false);
}

void TPDFVelmor::SmoothingOn() {
  if (GDIPlus()) FGraphics->SetSmoothing(FSettings.Smoothing);
}

void TPDFVelmor::DrawBitmap(const TBRKBitmap& BM, double& ULX, double& ULY, double& URX, double& URY, double& LLX,
                            double& LLY) {
  // The corners are passed on by value; the reference parameters are not changed.
  DrawImagePoints(ULX, ULY, URX, URY, LLX, LLY, BM);
}

void TPDFVelmor::DrawImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                 const TBRKBitmap& BM) {
  if (!GDIPlus()) return;  // the plain model draws images only through DrawImage
  SmoothingOff();
  FGraphics->DrawBitmap(BM, ULX, ULY, URX, URY, LLX, LLY,
                        (FSettings.SmoothImages || FInterpolateImages) && FSettings.Smoothing);
  SmoothingOn();
}

void TPDFVelmor::DrawSurfacePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                   const TBRKSurface& Surface, TColor Color) {
  if (!GDIPlus()) return;
  SmoothingOff();
  // The surface is drawn in Color at full opacity; any top byte of Color is not used.
  const uint32_t argb = 0xFF000000u | uint32_t(ColorRed(Color)) << 16 | uint32_t(ColorGreen(Color)) << 8 |
                        ColorBlue(Color);
  FGraphics->DrawSurface(Surface, ULX, ULY, URX, URY, LLX, LLY,
                         (FSettings.SmoothImages || FInterpolateImages) && FSettings.Smoothing, argb);
  SmoothingOn();
}

void TPDFVelmor::FillStencilPoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                   const TBRKSurface& Mask) {
  if (!GDIPlus()) return;
  TBRKBrush brush;
  if (!FillBrush(brush)) return;
  SmoothingOff();
  FGraphics->FillSurfaceMask(brush, Mask, ULX, ULY, URX, URY, LLX, LLY,
                             (FSettings.SmoothImages || FInterpolateImages) && FSettings.Smoothing);
  SmoothingOn();
}

void TPDFVelmor::DrawImage(const TBRKBitmap& BM, double Left, double Top, double Width, double Height) {
  if (!FGraphics) return;
  // The bitmap is mapped onto an axis-aligned rectangle through its upper-left, upper-right and
  // lower-left corners. This works in both models, with smoothing only in the GDI+ model and only
  // when the settings turn it on.
  FGraphics->DrawBitmap(BM, Left, Top, Left + Width, Top, Left, Top + Height, GDIPlus() && FSettings.Smoothing);
}

}  // namespace kfv
