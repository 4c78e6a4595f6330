#include "engine/platform/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/platform/coverage_accumulator.h"
#include "engine/platform/round_half_even.h"

namespace kfv {

// ---------------------------------------------------------------- binding

namespace {
std::mutex gBindLock;
std::atomic<TGDIPlusLoadState> gLoadState{TGDIPlusLoadState::lsNotTried};

// Dashes are drawn solid when a stroke would be cut into more pieces than
// this: a hostile dash pattern must not stall the render.
constexpr double kMaxDashCount = 1.0e6;
// Round caps of a wide pen on many short figures or dashes overlap by the
// thousand, and cairo's stroker then takes time that grows with the square of
// their number. Past these counts (and caps times pen width in pixels) a
// stroke of many figures goes in batches; dashes whose gaps the round caps
// close go as one solid line.
constexpr double kManyCaps = 1000;
constexpr double kManyCapPixels = 2.0e5;
constexpr size_t kFiguresPerBatch = 64;
constexpr double kMaxLineWidth = 1.0e6;
// Widest stroke, in device pixels, filled as its outline; and cairo's default
// flattening tolerance, in device pixels, which this context never changes.
constexpr double kThinStroke = 2.0;
constexpr double kCairoTolerance = 0.1;
// Outlines of at most this many pixels, within this distance of the
// surface's origin, are filled by their exact area instead of by cairo.
constexpr int64_t kSmallOutlinePixels = 4096;
constexpr double kSmallOutlineReach = 1.0e6;
// Coordinates are kept up to this size and cut at the guard box when drawn.
constexpr double kFarLimit = 1.0e15;

bool Finite(double v) { return std::isfinite(v); }

double Clamp(double v, double lim) {
  if (!Finite(v)) return 0.0;
  return std::clamp(v, -lim, lim);
}

void SetSourceARGB(cairo_t* cr, uint32_t argb, bool opaque) {
  double a = opaque ? 1.0 : double((argb >> 24) & 0xFF) / 255.0;
  cairo_set_source_rgba(cr, double((argb >> 16) & 0xFF) / 255.0, double((argb >> 8) & 0xFF) / 255.0,
                        double(argb & 0xFF) / 255.0, a);
}

bool MatrixUsable(const cairo_matrix_t& m) {
  return Finite(m.xx) && Finite(m.yx) && Finite(m.xy) && Finite(m.yy) && Finite(m.x0) && Finite(m.y0);
}

// Inverse of toDevice usable as a cairo pattern matrix. cairo hands pattern
// matrices to pixman in 16.16 fixed point and fails the whole context when
// one does not fit, so nearly singular matrices (a picture squeezed below a
// pixel's width) are refused like singular ones.
bool PatternMatrixFrom(const cairo_matrix_t& toDevice, cairo_matrix_t& out) {
  if (!MatrixUsable(toDevice)) return false;
  const double scale = std::fabs(toDevice.xx * toDevice.yy) + std::fabs(toDevice.yx * toDevice.xy);
  const double det = toDevice.xx * toDevice.yy - toDevice.yx * toDevice.xy;
  if (!(scale > 0) || !Finite(det) || std::fabs(det) <= scale * 1e-9) return false;
  cairo_matrix_t inv = toDevice;
  if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS || !MatrixUsable(inv)) return false;
  constexpr double kMaxPatternScale = 8192.0;
  if (std::fabs(inv.xx) > kMaxPatternScale || std::fabs(inv.yx) > kMaxPatternScale ||
      std::fabs(inv.xy) > kMaxPatternScale || std::fabs(inv.yy) > kMaxPatternScale)
    return false;
  cairo_matrix_t check = inv;
  if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return false;
  out = inv;
  return true;
}

// Whether pixman can take the device-to-pattern matrix cairo will hand it:
// cairo moves the translation into an integer offset as below and fails
// the context when an entry is then still beyond pixman's 16.16 range. That
// happens for pictures sheared into slivers, which show nothing anyway.
bool PixmanCanTake(cairo_matrix_t m) {
  if (!MatrixUsable(m)) return false;
  if (m.x0 != 0.0 || m.y0 != 0.0) {
    double tx = m.x0, ty = m.y0;
    double norm = std::max(std::fabs(tx), std::fabs(ty));
    for (int i = -1; i < 2; i += 2)
      for (int j = -1; j < 2; j += 2) {
        double den = (m.xx + i) * (m.yy + j) - m.xy * m.yx;
        if (std::fabs(den) < 2.220446049250313e-16) continue;
        double x = (m.y0 * m.xy - m.x0 * (m.yy + j)) / den;
        double y = (m.x0 * m.yx - m.y0 * (m.xx + i)) / den;
        double n = std::max(std::fabs(x), std::fabs(y));
        if (norm > n) norm = n, tx = x, ty = y;
      }
    tx = std::floor(tx), ty = std::floor(ty);
    if (std::fabs(tx) > 1e9 || std::fabs(ty) > 1e9) return false;
    cairo_matrix_translate(&m, tx, ty);
  }
  constexpr double kPixmanMax = 32000.0;
  return std::fabs(m.xx) < kPixmanMax && std::fabs(m.yx) < kPixmanMax && std::fabs(m.xy) < kPixmanMax &&
         std::fabs(m.yy) < kPixmanMax && std::fabs(m.x0) < kPixmanMax && std::fabs(m.y0) < kPixmanMax;
}

// The device-to-pattern matrix of a pattern used as source on cr now.
bool PatternFitsContext(cairo_t* cr, cairo_pattern_t* p) {
  cairo_matrix_t ctm, pm, r;
  cairo_get_matrix(cr, &ctm);
  if (cairo_matrix_invert(&ctm) != CAIRO_STATUS_SUCCESS) return false;
  cairo_pattern_get_matrix(p, &pm);
  cairo_matrix_multiply(&r, &ctm, &pm);
  return PixmanCanTake(r);
}

// The bounds of Segs when they are one rectangle along the device's axes
// (a move, three or four lines, perhaps a close).
bool UprightRectangle(const std::vector<TBRKPathSeg>& Segs, double Box[4]) {
  std::vector<std::array<double, 2>> pts;
  for (size_t i = 0; i < Segs.size(); ++i) {
    const TBRKPathSeg& g = Segs[i];
    if (g.Kind == TBRKPathSegKind::Close) {
      if (i + 1 != Segs.size()) return false;
      break;
    }
    if ((i == 0) != (g.Kind == TBRKPathSegKind::Move) || g.Kind == TBRKPathSegKind::Curve || pts.size() == 5)
      return false;
    pts.push_back({g.X[0], g.Y[0]});
  }
  if (pts.size() == 5 && pts[4] == pts[0]) pts.pop_back();
  if (pts.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % 4];
    const auto& c = pts[(i + 2) % 4];
    // Each side along one axis, the next along the other.
    const bool across = a[1] == b[1] && a[0] != b[0], down = a[0] == b[0] && a[1] != b[1];
    const bool nextDown = b[0] == c[0] && b[1] != c[1];
    if (!(across ? nextDown : down && !nextDown)) return false;
  }
  Box[0] = std::min(pts[0][0], pts[2][0]), Box[1] = std::min(pts[0][1], pts[2][1]);
  Box[2] = std::max(pts[0][0], pts[2][0]), Box[3] = std::max(pts[0][1], pts[2][1]);
  return true;
}

}  // namespace

TGDIPlusLoadState LoadGDIPlus() {
  std::lock_guard<std::mutex> g(gBindLock);
  if (gLoadState.load() == TGDIPlusLoadState::lsNotTried) {
    // cairo is linked; what we need (all operators, clip extents) is there from 1.10 on.
    gLoadState.store(cairo_version() >= CAIRO_VERSION_ENCODE(1, 10, 0) ? TGDIPlusLoadState::lsBound
                                                                       : TGDIPlusLoadState::lsIncomplete);
  }
  return gLoadState.load();
}

TGDIPlusLoadState GDIPlusLoadState() { return gLoadState.load(); }

void UnloadGDIPlus() {
  std::lock_guard<std::mutex> g(gBindLock);
  gLoadState.store(TGDIPlusLoadState::lsNotTried);
}

void ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState State) {
  if (State == TGDIPlusLoadState::lsBound) {
    UnloadGDIPlus();
    LoadGDIPlus();
    return;
  }
  std::lock_guard<std::mutex> g(gBindLock);
  gLoadState.store(State);
}

int CairoLineCapFor(int PdfCap, bool Dashed) {
  switch (PdfCap) {
    case 1: return CAIRO_LINE_CAP_ROUND;
    case 2: return Dashed ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_BUTT;
  }
}

int CairoLineJoinFor(int PdfJoin) {
  switch (PdfJoin) {
    case 1: return CAIRO_LINE_JOIN_ROUND;
    case 2: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_MITER;
  }
}

// ---------------------------------------------------------------- brushes

struct TBRKBrush::Impl {
  enum class TKind : uint8_t { Solid, LinearGradient, Texture };
  TKind Kind = TKind::Solid;
  uint32_t ARGB = 0;
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Repeat = false, ExtendStart = true, ExtendEnd = true;
  bool Limited = false;
  std::array<double, 8> Quad{};
  cairo_pattern_t* Pattern = nullptr;
  ~Impl() {
    if (Pattern) cairo_pattern_destroy(Pattern);
  }
};

TBRKBrush::TBRKBrush() = default;

void TBRKBrush::LimitTo(const std::array<double, 8>& Quad) {
  if (!FImpl) return;
  for (double v : Quad)
    if (!Finite(v)) return;
  // Shared with copies: the limit goes on a copy of the description.
  auto impl = std::make_shared<Impl>(*FImpl);
  if (impl->Pattern) cairo_pattern_reference(impl->Pattern);
  impl->Limited = true;
  for (size_t i = 0; i < 8; ++i) impl->Quad[i] = Clamp(Quad[i], kCoordLimit);
  FImpl = std::move(impl);
}

TBRKBrush TBRKBrush::Solid(uint32_t ARGB) {
  TBRKBrush b;
  b.FImpl = std::make_shared<Impl>();
  b.FImpl->ARGB = ARGB;
  return b;
}

namespace {

// The stops that matter: a stop whose colour lies within half a level of the
// straight line between the stops kept around it is left out, since cairo
// draws that line between them anyway (a shading sampled densely along a
// straight ramp needs its two ends only). cairo inserts each stop by a walk
// over those before it, so hundreds of stops cost it dearly on every fill.
std::vector<TBRKGradientStop> NeededStops(const std::vector<TBRKGradientStop>& Stops) {
  const size_t n = Stops.size();
  if (n <= 2) return Stops;
  auto channel = [](uint32_t argb, int c) { return double((argb >> (8 * c)) & 0xFF); };
  // From the last stop kept, the slopes per channel that pass within half a
  // level of every stop since: a stop can end the line when its own slope
  // lies within them. One pass.
  std::vector<TBRKGradientStop> kept{Stops[0]};
  size_t from = 0;
  double lo[4], hi[4];
  auto reset = [&] {
    for (int c = 0; c < 4; ++c) lo[c] = -HUGE_VAL, hi[c] = HUGE_VAL;
  };
  auto fits = [&](size_t To) {
    const double span = Stops[To].Offset - Stops[from].Offset;
    if (!(span > 0)) return false;
    for (int c = 0; c < 4; ++c) {
      const double slope = (channel(Stops[To].ARGB, c) - channel(Stops[from].ARGB, c)) / span;
      if (!(slope >= lo[c] && slope <= hi[c])) return false;
    }
    return true;
  };
  reset();
  for (size_t to = 1; to < n; ++to) {
    if (!fits(to)) {
      if (to - 1 > from) {
        kept.push_back(Stops[to - 1]);
        from = to - 1;
        reset();
      }
      if (!fits(to)) {  // a step (two stops at one offset): both kept
        kept.push_back(Stops[to]);
        from = to;
        reset();
        continue;
      }
    }
    const double span = Stops[to].Offset - Stops[from].Offset;
    for (int c = 0; c < 4; ++c) {
      const double d = channel(Stops[to].ARGB, c) - channel(Stops[from].ARGB, c);
      lo[c] = std::max(lo[c], (d - 0.5) / span);
      hi[c] = std::min(hi[c], (d + 0.5) / span);
    }
  }
  if (from != n - 1) kept.push_back(Stops[n - 1]);
  return kept;
}

}  // namespace

TBRKBrush TBRKBrush::LinearGradient(double X0, double Y0, double X1, double Y1, std::vector<TBRKGradientStop> Stops,
                                    bool Repeat, bool ExtendStart, bool ExtendEnd) {
  TBRKBrush b;
  if (Stops.empty() || !Finite(X0) || !Finite(Y0) || !Finite(X1) || !Finite(Y1)) return b;
  X0 = Clamp(X0, kCoordLimit), Y0 = Clamp(Y0, kCoordLimit), X1 = Clamp(X1, kCoordLimit), Y1 = Clamp(Y1, kCoordLimit);
  if (X0 == X1 && Y0 == Y1) return b;
  auto impl = std::make_shared<Impl>();
  impl->Kind = Impl::TKind::LinearGradient;
  impl->X0 = X0, impl->Y0 = Y0, impl->X1 = X1, impl->Y1 = Y1;
  impl->Repeat = Repeat, impl->ExtendStart = ExtendStart, impl->ExtendEnd = ExtendEnd;
  cairo_pattern_t* p = cairo_pattern_create_linear(X0, Y0, X1, Y1);
  for (const auto& s : NeededStops(Stops)) {
    double off = Finite(s.Offset) ? std::clamp(s.Offset, 0.0, 1.0) : 0.0;
    cairo_pattern_add_color_stop_rgba(p, off, double((s.ARGB >> 16) & 0xFF) / 255.0,
                                      double((s.ARGB >> 8) & 0xFF) / 255.0, double(s.ARGB & 0xFF) / 255.0,
                                      double((s.ARGB >> 24) & 0xFF) / 255.0);
  }
  cairo_extend_t ext = Repeat ? CAIRO_EXTEND_REPEAT : (ExtendStart || ExtendEnd) ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE;
  cairo_pattern_set_extend(p, ext);
  if (cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(p);
    return b;
  }
  impl->Pattern = p;
  b.FImpl = impl;
  return b;
}

TBRKBrush TBRKBrush::Texture(const TBRKBitmap& Tile, const TBRKMatrix& TextureToDevice, bool Smooth) {
  return Texture(SurfaceFromBitmap(Tile), TextureToDevice, Smooth);
}

TBRKBrush TBRKBrush::Texture(const TBRKSurface& Tile, const TBRKMatrix& TextureToDevice, bool Smooth,
                             bool Repeat) {
  TBRKBrush b;
  if (Tile.Empty() || Tile.Kind() == TBRKSurfaceKind::Coverage) return b;
  cairo_matrix_t m;
  cairo_matrix_init(&m, TextureToDevice.M11, TextureToDevice.M12, TextureToDevice.M21, TextureToDevice.M22,
                    TextureToDevice.Dx, TextureToDevice.Dy);
  cairo_matrix_t pm;
  if (!PatternMatrixFrom(m, pm)) return b;
  // The tile repeats, so its offset only matters modulo its size; a small
  // offset keeps pixman's fixed-point transform in range.
  if (Repeat) {
    pm.x0 = std::fmod(pm.x0, double(Tile.Width()));
    pm.y0 = std::fmod(pm.y0, double(Tile.Height()));
  }
  cairo_pattern_t* p = cairo_pattern_create_for_surface(Tile.Handle());
  cairo_pattern_set_extend(p, Repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
  cairo_pattern_set_filter(p, Smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_matrix(p, &pm);
  if (cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(p);
    return b;
  }
  auto impl = std::make_shared<Impl>();
  impl->Kind = Impl::TKind::Texture;
  impl->Pattern = p;
  b.FImpl = impl;
  return b;
}

bool TBRKBrush::Valid() const { return FImpl != nullptr; }
bool TBRKBrush::IsSolid() const { return FImpl && FImpl->Kind == Impl::TKind::Solid; }
uint32_t TBRKBrush::SolidARGB() const { return IsSolid() ? FImpl->ARGB : 0; }

// ---------------------------------------------------------------- graphics

struct TBRKGraphics::ClipNode : std::enable_shared_from_this<TBRKGraphics::ClipNode> {
  std::shared_ptr<ClipNode> Parent;
  size_t Depth = 1;  // clips in the chain up to and with this one
  std::vector<Seg> Segs;
  bool EvenOdd = false;
  cairo_antialias_t Antialias = CAIRO_ANTIALIAS_DEFAULT;
  // The whole pixels inside every clip of the chain up to this one, when all
  // of them are axis-aligned rectangles (found when first asked).
  enum class TInner : uint8_t { Unknown, Rect, None } Inner = TInner::Unknown;
  int InnerL = 0, InnerT = 0, InnerR = 0, InnerB = 0;  // right and bottom exclusive
  // Chains can be as long as a page has clip paths: freed in a loop, not by
  // one nested destructor per node.
  ~ClipNode() {
    std::shared_ptr<ClipNode> p = std::move(Parent);
    while (p && p.use_count() == 1) {
      std::shared_ptr<ClipNode> next = std::move(p->Parent);
      p = std::move(next);
    }
  }
};

TBRKGraphics::TBRKGraphics(TBRKCanvas& Canvas, bool Plain, bool Smoothing)
    : FCanvas(Canvas), FPlain(Plain), FSmoothing(Smoothing) {
  double s = Canvas.PixelScale();
  FScale = (Finite(s) && s > 0) ? s : 1.0;
  cairo_surface_t* surface = Canvas.AcquireSurface();
  if (!surface) return;
  FCr = cairo_create(surface);
  if (cairo_status(FCr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(FCr);
    FCr = nullptr;
    Canvas.ReleaseSurface();
    return;
  }
  FSurface = surface;
  FVector = cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE;
  Recover();  // sets up scale and antialias on the fresh context
  FRecoveries = 0;
}

TBRKGraphics::~TBRKGraphics() {
  if (FCr) {
    UnwindClips(0, nullptr);  // open clip groups are painted
    cairo_destroy(FCr);
    FCr = nullptr;
    FCanvas.ReleaseSurface();
  }
}

void TBRKGraphics::SetSmoothing(bool On) {
  FSmoothing = On;
  if (FCr) cairo_set_antialias(FCr, (FPlain || !FSmoothing) ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
}

void TBRKGraphics::Recover() {
  if (!FCr) return;
  if (cairo_status(FCr) != CAIRO_STATUS_SUCCESS) {
    // A context in error answers an error surface for its target: start
    // again on the canvas's own surface.
    cairo_destroy(FCr);
    FCr = cairo_create(FSurface);
    ++FRecoveries;
    FSaves.clear();
    FAppliedDepth = 0;
    if (cairo_status(FCr) != CAIRO_STATUS_SUCCESS) return;
  }
  UnwindClips(0, nullptr);
  cairo_identity_matrix(FCr);
  if (FScale != 1.0) cairo_scale(FCr, FScale, FScale);
  SetSmoothing(FSmoothing);
  cairo_reset_clip(FCr);
  FAppliedDepth = 0;
  if (FClip) ApplyChain(FClip, 0);
}

void TBRKGraphics::FailForTesting() {
  if (!FCr) return;
  const double Negative = -1;
  cairo_set_dash(FCr, &Negative, 1, 0);  // an invalid dash is one of cairo's sticky errors
  CheckStatus();
}

void TBRKGraphics::CheckStatus() {
  if (FCr && cairo_status(FCr) != CAIRO_STATUS_SUCCESS) Recover();
}

double TBRKGraphics::Coord(double V) const {
  V = Clamp(V, kFarLimit);
  if (FPlain) V = double(RoundHalfEven(V));
  return V;
}

void TBRKGraphics::NewPath() {
  FSegs.clear();
  FPointCount = 0;
}

void TBRKGraphics::MoveTo(double X, double Y) {
  X = Coord(X), Y = Coord(Y);
  FSegs.push_back({TBRKPathSegKind::Move, {X, 0, 0}, {Y, 0, 0}});
  FCurX = FStartX = X;
  FCurY = FStartY = Y;
}

void TBRKGraphics::BeginSegment() {
  if (FSegs.empty() || FSegs.back().Kind == TBRKPathSegKind::Close) {
    // A figure begun by a segment starts at the current point.
    FSegs.push_back({TBRKPathSegKind::Move, {FCurX, 0, 0}, {FCurY, 0, 0}});
    FStartX = FCurX, FStartY = FCurY;
  }
  if (FSegs.back().Kind == TBRKPathSegKind::Move) ++FPointCount;
}

void TBRKGraphics::LineTo(double X, double Y) {
  X = Coord(X), Y = Coord(Y);
  BeginSegment();
  FSegs.push_back({TBRKPathSegKind::Line, {X, 0, 0}, {Y, 0, 0}});
  ++FPointCount;
  FCurX = X, FCurY = Y;
}

void TBRKGraphics::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  X1 = Coord(X1), Y1 = Coord(Y1), X2 = Coord(X2), Y2 = Coord(Y2), X3 = Coord(X3), Y3 = Coord(Y3);
  BeginSegment();
  FSegs.push_back({TBRKPathSegKind::Curve, {X1, X2, X3}, {Y1, Y2, Y3}});
  FPointCount += 3;
  FCurX = X3, FCurY = Y3;
}

void TBRKGraphics::ClosePath() {
  if (FSegs.empty() || FSegs.back().Kind == TBRKPathSegKind::Close) return;
  FSegs.push_back({TBRKPathSegKind::Close, {0, 0, 0}, {0, 0, 0}});
  FCurX = FStartX, FCurY = FStartY;
}

void TBRKGraphics::EmitSegs(const std::vector<Seg>& Segs, double Dx, double Dy) {
  for (const Seg& s : Segs) {
    switch (s.Kind) {
      case TBRKPathSegKind::Move: cairo_move_to(FCr, s.X[0] + Dx, s.Y[0] + Dy); break;
      case TBRKPathSegKind::Line: cairo_line_to(FCr, s.X[0] + Dx, s.Y[0] + Dy); break;
      case TBRKPathSegKind::Curve:
        cairo_curve_to(FCr, s.X[0] + Dx, s.Y[0] + Dy, s.X[1] + Dx, s.Y[1] + Dy, s.X[2] + Dx, s.Y[2] + Dy);
        break;
      case TBRKPathSegKind::Close: cairo_close_path(FCr); break;
    }
  }
}

void TBRKGraphics::EmitPath(const std::vector<Seg>& Segs, double Offset, bool ForStroke, double Dx, double Dy) {
  cairo_new_path(FCr);
  if (!PathNeedsGuard(Segs)) {
    EmitSegs(Segs, Offset + Dx, Offset + Dy);
    return;
  }
  for (const Piece& p : GuardPathPieces(Segs, ForStroke)) EmitSegs(p.Segs, Offset + Dx, Offset + Dy);
}

bool TBRKGraphics::UseBrush(const TBRKBrush& Brush) {
  if (!Brush.Valid()) return false;
  const auto& impl = *Brush.FImpl;
  if (impl.Kind == TBRKBrush::Impl::TKind::Solid) {
    SetSourceARGB(FCr, impl.ARGB, false);
    return true;
  }
  if (!impl.Pattern || cairo_pattern_status(impl.Pattern) != CAIRO_STATUS_SUCCESS) return false;
  if (impl.Kind == TBRKBrush::Impl::TKind::Texture && !PatternFitsContext(FCr, impl.Pattern)) return false;
  cairo_set_source(FCr, impl.Pattern);
  return true;
}

void TBRKGraphics::FillPath(const TBRKBrush& Brush, bool EvenOdd) {
  if (!FCr || FSegs.empty()) return;
  if (FPlain) {
    // Plain model: solid, opaque, even-odd (the only polygon mode it has).
    if (!Brush.IsSolid()) return;
    SetSourceARGB(FCr, Brush.SolidARGB(), true);
    cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_EVEN_ODD);
    EmitPath(FSegs, 0);
    cairo_fill(FCr);
    CheckStatus();
    return;
  }
  if (!Brush.Valid()) return;
  const int saves = LimitToBrush(Brush);
  // A shading filling a rectangle along the device's axes covers each pixel
  // the rectangle touches, as the reference renderers paint it: the part
  // pixel at the end of a page-sized background is painted whole.
  double box[4];
  const bool snap = Brush.FImpl->Kind == TBRKBrush::Impl::TKind::LinearGradient && UprightRectangle(FSegs, box) &&
                    std::all_of(box, box + 4, [](double v) { return std::fabs(v) < kCoordLimit; });
  if (UseBrush(Brush)) {
    cairo_set_fill_rule(FCr, EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    if (snap) {
      const double x0 = std::floor(box[0] * FScale) / FScale, y0 = std::floor(box[1] * FScale) / FScale;
      const double x1 = std::ceil(box[2] * FScale) / FScale, y1 = std::ceil(box[3] * FScale) / FScale;
      cairo_new_path(FCr);
      cairo_rectangle(FCr, x0, y0, x1 - x0, y1 - y0);
    } else {
      EmitPath(FSegs, 0);
    }
    cairo_fill(FCr);
  }
  for (int i = 0; i < saves; ++i) cairo_restore(FCr);
  CheckStatus();
}

void TBRKGraphics::ClipToPolygon(std::vector<std::array<double, 2>> Poly) {
  // Cut to the canvas and a margin first (Sutherland-Hodgman, the polygon is
  // convex): cairo clips long slanted edges wrongly far inside its fixed
  // point's range, and only the canvas shows.
  const double m = 64.0 / FScale;
  const double box[4] = {-m, -m, double(FCanvas.Width()) / FScale + m, double(FCanvas.Height()) / FScale + m};
  for (int edge = 0; edge < 4 && !Poly.empty(); ++edge) {
    const int axis = edge % 2;          // 0: x, 1: y
    const bool low = edge < 2;          // keep v >= box[edge] or v <= box[edge]
    const double limit = box[edge];
    auto inside = [&](const std::array<double, 2>& P) { return low ? P[axis] >= limit : P[axis] <= limit; };
    std::vector<std::array<double, 2>> out;
    for (size_t i = 0; i < Poly.size(); ++i) {
      const auto& a = Poly[i];
      const auto& b = Poly[(i + 1) % Poly.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) {
        const double t = (limit - a[axis]) / (b[axis] - a[axis]);
        std::array<double, 2> c{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
        c[axis] = limit;
        out.push_back(c);
      }
    }
    Poly = std::move(out);
  }
  cairo_new_path(FCr);
  if (Poly.size() < 3) {
    cairo_rectangle(FCr, 0, 0, 0, 0);  // nothing of it on the canvas
  } else {
    cairo_move_to(FCr, Poly[0][0], Poly[0][1]);
    for (size_t i = 1; i < Poly.size(); ++i) cairo_line_to(FCr, Poly[i][0], Poly[i][1]);
    cairo_close_path(FCr);
  }
  cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(FCr);
}

int TBRKGraphics::LimitToBrush(const TBRKBrush& Brush) {
  const auto& impl = *Brush.FImpl;
  int saves = 0;
  if (impl.Limited) {
    // Paints only inside its quadrilateral (a shading's /BBox).
    cairo_save(FCr);
    ++saves;
    const auto& q = impl.Quad;
    ClipToPolygon({{q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}, {q[6], q[7]}});
  }
  bool halfPlane =
      impl.Kind == TBRKBrush::Impl::TKind::LinearGradient && !impl.Repeat && impl.ExtendStart != impl.ExtendEnd;
  if (halfPlane) {
    // One end padded, the other not painted: pad and cut at the open end.
    cairo_save(FCr);
    ++saves;
    double dx = impl.X1 - impl.X0, dy = impl.Y1 - impl.Y0;
    double len = std::hypot(dx, dy);
    double ux = dx / len, uy = dy / len;
    double px = impl.ExtendStart ? impl.X1 : impl.X0, py = impl.ExtendStart ? impl.Y1 : impl.Y0;
    double dir = impl.ExtendStart ? -1.0 : 1.0;  // towards the painted side
    const double R = 2.0 * kCoordLimit;
    double nx = -uy, ny = ux;
    ClipToPolygon({{px + nx * R, py + ny * R},
                   {px + nx * R + dir * ux * R, py + ny * R + dir * uy * R},
                   {px - nx * R + dir * ux * R, py - ny * R + dir * uy * R},
                   {px - nx * R, py - ny * R}});
  }
  return saves;
}

namespace {

// Snapped copy of a path of horizontal and vertical lines (in units of 1 /
// Scale device pixels): every coordinate across a line moves to the middle
// of the pixel after the pixel edge nearest it. False for a path with curves
// or slanted lines, which is drawn as it is.
bool SnapHairline(const std::vector<TBRKPathSeg>& Segs, double Scale, std::vector<TBRKPathSeg>& Out) {
  if (Segs.empty() || !(Scale > 0)) return false;
  const size_t n = Segs.size();
  std::vector<uint8_t> across(n, 0);  // 1: snap x, 2: snap y
  size_t start = 0, last = 0;
  bool haveLast = false;
  // A line of no length has no direction: its two ends, one point, are
  // snapped alike, as the lines on either side want.
  std::vector<std::pair<size_t, size_t>> same;
  auto mark = [&](size_t a, size_t b) {
    const double dx = Segs[b].X[0] - Segs[a].X[0], dy = Segs[b].Y[0] - Segs[a].Y[0];
    if (dx == 0 && dy == 0) {
      same.emplace_back(a, b);
    } else if (dy == 0) {
      across[a] |= 2, across[b] |= 2;
    } else if (dx == 0) {
      across[a] |= 1, across[b] |= 1;
    } else {
      return false;
    }
    return true;
  };
  for (size_t i = 0; i < n; ++i) {
    const TBRKPathSeg& s = Segs[i];
    if (s.Kind == TBRKPathSegKind::Curve) return false;
    if (s.Kind == TBRKPathSegKind::Move) {
      start = last = i;
      haveLast = true;
    } else if (s.Kind == TBRKPathSegKind::Line) {
      if (!haveLast || !mark(last, i)) return false;
      last = i;
    } else if (haveLast) {
      if (!mark(last, start)) return false;
      last = start;
    }
  }
  // Forwards and back, so that a run of repeated points shares one set.
  for (const auto& [a, b] : same) across[a] = across[b] = across[a] | across[b];
  for (auto it = same.rbegin(); it != same.rend(); ++it)
    across[it->first] = across[it->second] = across[it->first] | across[it->second];
  for (const auto& [a, b] : same)
    if (!across[a]) across[a] = across[b] = 2;  // a dot alone: as a line along x
  auto snap = [Scale](double v) {
    const double p = v * Scale;
    return Finite(p) && std::fabs(p) < 1.0e9 ? (std::nearbyint(p) + 0.5) / Scale : v;
  };
  Out = Segs;
  for (size_t i = 0; i < n; ++i) {
    if (across[i] & 1) Out[i].X[0] = snap(Segs[i].X[0]);
    if (across[i] & 2) Out[i].Y[0] = snap(Segs[i].Y[0]);
  }
  return true;
}

// Outline of one straight stroke of width 2 R from (X0,Y0) to (X1,Y1), as a
// polygon: the sides, and at each end nothing (butt), a half square (square)
// or a half circle of the vertices a round pen of radius R has at that end
// (ISO 32000-2 8.4.3.3). The pen has N vertices at fixed angles, the fewest
// whose chords stray at most Tolerance from the circle, so every stroke of
// one width has the same cap shape whatever its direction.
void ThinStrokeOutline(double X0, double Y0, double X1, double Y1, double R, int Cap, double Tolerance,
                       std::vector<std::pair<double, double>>& Out) {
  Out.clear();
  const double len = std::hypot(X1 - X0, Y1 - Y0);
  const double ux = (X1 - X0) / len, uy = (Y1 - Y0) / len;
  const double nx = -uy * R, ny = ux * R;
  double ex = 0, ey = 0;
  if (Cap == 2) ex = ux * R, ey = uy * R;
  // The pen of the last radius and tolerance is kept: strokes come in runs of one width.
  thread_local double tR = 0, tTolerance = 0;
  thread_local std::vector<std::pair<double, double>> tPen;
  if (Cap == 1 && (R != tR || Tolerance != tTolerance || tPen.empty())) {
    int n = 4;
    if (Tolerance < R) {
      const double step = 2 * std::acos(1 - Tolerance / R);
      n = std::max(4, int(std::ceil(2 * M_PI / step)));
      n += n % 2;
    }
    tPen.clear();
    for (int k = 0; k < n; ++k) tPen.emplace_back(R * std::cos(2 * M_PI * k / n), R * std::sin(2 * M_PI * k / n));
    tR = R, tTolerance = Tolerance;
  }
  // One end: from its side at Sign * n round to the other, bulging along Sign * u.
  auto end = [&](double X, double Y, double Sign) {
    Out.emplace_back(X + Sign * nx + Sign * ex, Y + Sign * ny + Sign * ey);
    if (Cap == 1) {
      // Pen vertices strictly ahead of the end, from the side it starts at
      // (the left side turned a quarter back from the way ahead) round to
      // the other: downwards in angle, from the last one ahead.
      const size_t n = tPen.size();
      auto ahead = [&](size_t k) { return (tPen[k].first * ux + tPen[k].second * uy) * Sign > 0; };
      size_t first = n;
      for (size_t k = 0; k < n && first == n; ++k)
        if (ahead(k) && !ahead((k + 1) % n)) first = k;
      for (size_t i = 0; first < n && i < n && ahead((first + n - i) % n); ++i) {
        const auto& [px, py] = tPen[(first + n - i) % n];
        Out.emplace_back(X + px, Y + py);
      }
    }
    Out.emplace_back(X - Sign * nx + Sign * ex, Y - Sign * ny + Sign * ey);
  };
  end(X1, Y1, 1);
  end(X0, Y0, -1);
}

}  // namespace

bool TBRKGraphics::FillSmallOutline(uint32_t ARGB, const std::vector<std::pair<double, double>>& Outline) {
  // Only where a glyph's coverage would be blended straight in too; then the
  // outline's exact area is its pixels' coverage.
  if (FPlain || !FSmoothing || Outline.empty() || !CanBlendCoverage()) return false;
  double l = Outline[0].first, r = l, t = Outline[0].second, b = t;
  for (const auto& [x, y] : Outline) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  if (!(l > -kSmallOutlineReach && t > -kSmallOutlineReach && r < kSmallOutlineReach && b < kSmallOutlineReach))
    return false;
  const int left = int(std::floor(l)), top = int(std::floor(t));
  const int width = int(std::ceil(r)) - left, height = int(std::ceil(b)) - top;
  if (width <= 0 || height <= 0) return true;  // no area: nothing painted
  if (int64_t(width) * height > kSmallOutlinePixels) return false;
  thread_local std::vector<float> tCells;
  thread_local std::vector<uint8_t> tCoverage;
  TBRKCoverageAccumulator acc(width, height, tCells);
  acc.MoveTo(Outline[0].first - left, Outline[0].second - top);
  for (size_t i = 1; i < Outline.size(); ++i) acc.LineTo(Outline[i].first - left, Outline[i].second - top);
  acc.Close();
  tCoverage.resize(size_t(width) * size_t(height));
  acc.Write(tCoverage.data(), width);
  return BlendCoverage(ARGB, tCoverage.data(), width, width, height, left, top);
}

void TBRKGraphics::StrokePath(const TBRKPen& Pen) {
  if (!FCr || FSegs.empty()) return;
  double w = Finite(Pen.Width) ? std::fabs(Pen.Width) : 0.0;
  if (FPlain) {
    // Plain model: a solid, opaque, round pen of whole pixels.
    double pw = std::max<double>(1.0, double(RoundHalfEven(std::min(w, kMaxLineWidth))));
    SetSourceARGB(FCr, Pen.ARGB, true);
    cairo_set_line_width(FCr, pw);
    cairo_set_line_cap(FCr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(FCr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_dash(FCr, nullptr, 0, 0);
    bool odd = (int64_t(pw) % 2) == 1;
    EmitPath(FSegs, odd ? 0.5 : 0.0, true);
    cairo_stroke(FCr);
    CheckStatus();
    return;
  }
  // A hairline of one device pixel. Made of horizontal and vertical lines
  // only, it covers whole pixel rows and columns, as pdftoppm's stroke
  // adjustment draws it: the pixel after the pixel edge nearest its middle,
  // at full strength, not two rows of half strength. (Hairlines of tables
  // and rules, laid at any fraction of a pixel.)
  std::vector<Seg> snapped;
  if (w == 0 && SnapHairline(FSegs, FScale, snapped)) std::swap(FSegs, snapped);
  struct TRestoreSegs {
    std::vector<Seg>& Segs;
    std::vector<Seg>& Kept;
    ~TRestoreSegs() {
      if (!Kept.empty()) std::swap(Segs, Kept);
    }
  } restoreSegs{FSegs, snapped};
  if (w == 0) w = 1.0 / FScale;
  w = std::min(w, kMaxLineWidth);
  SetSourceARGB(FCr, Pen.ARGB, false);
  cairo_set_line_width(FCr, w);

  // Dashes arrive in pen widths; cairo wants user units and rejects negative
  // or all-zero patterns for good.
  std::vector<double> dashes;
  double period = 0;
  for (float f : Pen.DashArray) {
    double d = Finite(f) && f > 0 ? double(f) * w : 0.0;
    d = std::min(d, 2 * kCoordLimit);
    dashes.push_back(d);
    period += d;
  }
  if (dashes.size() % 2 == 1) period *= 2;
  bool dashed = !dashes.empty() && period > 0;
  // Dashes of length zero with butt caps have no area: pdftoppm and mutool
  // stroke nothing for an all-zero pattern (the standard forbids one).
  if (!dashes.empty() && Pen.LineCap == 0 &&
      std::all_of(Pen.DashArray.begin(), Pen.DashArray.end(), [](float f) { return f == 0; }))
    return;
  // Far geometry is cut at the guard box first; the dash count is judged on what remains.
  const bool guard = PathNeedsGuard(FSegs);
  std::vector<Piece> pieces;
  if (guard) pieces = GuardPathPieces(FSegs, true);
  if (dashed) {
    double length = 0;
    auto measure = [&length](const std::vector<Seg>& segs) {
      double cx = 0, cy = 0, sx = 0, sy = 0;
      for (const Seg& s : segs) {
        if (s.Kind == TBRKPathSegKind::Move) {
          cx = sx = s.X[0], cy = sy = s.Y[0];
        } else if (s.Kind == TBRKPathSegKind::Line) {
          length += std::hypot(s.X[0] - cx, s.Y[0] - cy), cx = s.X[0], cy = s.Y[0];
        } else if (s.Kind == TBRKPathSegKind::Curve) {
          length += std::hypot(s.X[0] - cx, s.Y[0] - cy) + std::hypot(s.X[1] - s.X[0], s.Y[1] - s.Y[0]) +
                    std::hypot(s.X[2] - s.X[1], s.Y[2] - s.Y[1]);
          cx = s.X[2], cy = s.Y[2];
        } else {
          length += std::hypot(sx - cx, sy - cy), cx = sx, cy = sy;
        }
      }
    };
    if (guard)
      for (const Piece& p : pieces) measure(p.Segs);
    else
      measure(FSegs);
    if (!Finite(length) || length / period > kMaxDashCount) dashed = false;
    const double caps = length / period;
    if (dashed && Pen.LineCap == 1 && caps > kManyCaps && caps * w > kManyCapPixels) {
      double gap = 0;  // with an odd count every entry is a gap in turn
      for (size_t i = dashes.size() % 2 ? 0 : 1; i < dashes.size(); i += dashes.size() % 2 ? 1 : 2)
        gap = std::max(gap, dashes[i]);
      if (gap <= w / 4) dashed = false;
    }
  }
  double phase = 0;
  if (dashed) {
    phase = Finite(Pen.DashPhase) ? Pen.DashPhase * w : 0.0;
    phase = std::fmod(phase, period);
    if (!Finite(phase)) phase = 0;
    cairo_set_dash(FCr, dashes.data(), int(dashes.size()), phase);
  } else {
    cairo_set_dash(FCr, nullptr, 0, 0);
  }
  cairo_set_line_cap(FCr, cairo_line_cap_t(CairoLineCapFor(Pen.LineCap, dashed)));
  cairo_set_line_join(FCr, cairo_line_join_t(CairoLineJoinFor(Pen.LineJoin)));
  double ml = Finite(Pen.MiterLimit) ? Pen.MiterLimit : 10.0;
  cairo_set_miter_limit(FCr, std::clamp(ml, 1.0, 1.0e6));
  // A thin stroke of one straight segment is filled as its outline: cairo's
  // stroker costs several times the fill for a stroke this small, and a
  // chart may draw its curves as tens of thousands of such strokes. The
  // outline is the stroker's but for the round cap's vertices, and its area
  // is exact where cairo samples it. Vector targets keep the stroke.
  // (A two-point path arrives with its end repeated: a line of no length,
  // which draws nothing inside a figure.)
  auto oneSegment = [this] {
    if (FSegs.size() < 2 || FSegs.size() > 3 || FSegs[0].Kind != TBRKPathSegKind::Move) return false;
    for (size_t i = 1; i < FSegs.size(); ++i)
      if (FSegs[i].Kind != TBRKPathSegKind::Line) return false;
    return FSegs.size() == 2 || (FSegs[2].X[0] == FSegs[1].X[0] && FSegs[2].Y[0] == FSegs[1].Y[0]);
  };
  if (!dashed && !guard && w * FScale <= kThinStroke && oneSegment() &&
      cairo_surface_get_type(FSurface) == CAIRO_SURFACE_TYPE_IMAGE) {
    const double x0 = FSegs[0].X[0], y0 = FSegs[0].Y[0], x1 = FSegs[1].X[0], y1 = FSegs[1].Y[0];
    if ((x0 != x1 || y0 != y1) && Finite(x1 - x0) && Finite(y1 - y0)) {
      thread_local std::vector<std::pair<double, double>> tOutline;
      ThinStrokeOutline(x0, y0, x1, y1, w / 2, Pen.LineCap, kCairoTolerance / FScale, tOutline);
      if (FillSmallOutline(Pen.ARGB, tOutline)) return;
      cairo_new_path(FCr);
      for (const auto& [x, y] : tOutline) cairo_line_to(FCr, x, y);
      cairo_close_path(FCr);
      const cairo_fill_rule_t rule = cairo_get_fill_rule(FCr);
      cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_WINDING);
      cairo_fill(FCr);
      cairo_set_fill_rule(FCr, rule);
      CheckStatus();
      return;
    }
  }
  ++FStrokerCalls;
  size_t figures = 0;
  if (!dashed && Pen.LineCap != 0)
    for (const Seg& s : FSegs) figures += s.Kind == TBRKPathSegKind::Move;
  if (figures > kManyCaps && double(figures) * w > kManyCapPixels) {
    // In batches of figures; a translucent pen paints them opaque into a group
    // first, so that where batches overlap nothing is painted twice.
    const uint32_t alpha = (Pen.ARGB >> 24) & 0xFF;
    if (alpha < 255) {
      cairo_push_group(FCr);
      SetSourceARGB(FCr, Pen.ARGB, true);
    }
    std::vector<Seg> all;
    if (guard)
      for (const Piece& p : pieces) all.insert(all.end(), p.Segs.begin(), p.Segs.end());
    const std::vector<Seg>& segs = guard ? all : FSegs;
    std::vector<Seg> batch;
    size_t inBatch = 0;
    for (const Seg& s : segs) {
      if (s.Kind == TBRKPathSegKind::Move && inBatch++ == kFiguresPerBatch) {
        cairo_new_path(FCr);
        EmitSegs(batch, 0, 0);
        cairo_stroke(FCr);
        batch.clear();
        inBatch = 1;
      }
      batch.push_back(s);
    }
    cairo_new_path(FCr);
    EmitSegs(batch, 0, 0);
    cairo_stroke(FCr);
    if (alpha < 255) {
      cairo_pop_group_to_source(FCr);
      cairo_paint_with_alpha(FCr, alpha / 255.0);
    }
  } else if (!guard) {
    EmitPath(FSegs, 0);
    cairo_stroke(FCr);
  } else if (!dashed) {
    cairo_new_path(FCr);
    for (const Piece& p : pieces) EmitSegs(p.Segs, 0, 0);
    cairo_stroke(FCr);
  } else {
    // Each cut piece keeps the dash phase it had along its figure.
    for (const Piece& p : pieces) {
      double off = std::fmod(phase + p.StartDistance, period);
      if (!Finite(off)) off = 0;
      cairo_set_dash(FCr, dashes.data(), int(dashes.size()), off);
      cairo_new_path(FCr);
      EmitSegs(p.Segs, 0, 0);
      cairo_stroke(FCr);
    }
  }
  cairo_set_dash(FCr, nullptr, 0, 0);
  CheckStatus();
}

void TBRKGraphics::StrokePath(const TBRKPen& Pen, const TBRKBrush& Brush) {
  if (!FCr || FSegs.empty() || !Brush.Valid()) return;
  if (Brush.IsSolid()) {
    TBRKPen pen = Pen;
    pen.ARGB = (Brush.SolidARGB() & 0x00FFFFFFu) | (Pen.ARGB & 0xFF000000u);
    StrokePath(pen);
    return;
  }
  if (FPlain) return;
  // Only the stroke's neighbourhood is painted: the path's points widened by
  // what joins and caps may add.
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const Seg& s : FSegs) {
    const int n = SegPoints(s.Kind);
    for (int i = 0; i < n; ++i) {
      x0 = std::min(x0, s.X[i]), x1 = std::max(x1, s.X[i]);
      y0 = std::min(y0, s.Y[i]), y1 = std::max(y1, s.Y[i]);
    }
  }
  if (!(x0 <= x1 && y0 <= y1)) return;
  const double w = Finite(Pen.Width) ? std::min(std::fabs(Pen.Width), kMaxLineWidth) : 0.0;
  const double ml = Finite(Pen.MiterLimit) ? std::clamp(Pen.MiterLimit, 1.0, 1.0e6) : 10.0;
  const double pad = std::min(w / 2 * std::max(ml, 1.5) + 2 / FScale, kFarLimit);
  const int recoveries = FRecoveries;
  cairo_save(FCr);
  cairo_new_path(FCr);
  cairo_rectangle(FCr, x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad);
  cairo_clip(FCr);
  // The pen's coverage, with its alpha, masks the brush.
  cairo_push_group_with_content(FCr, CAIRO_CONTENT_ALPHA);
  StrokePath(Pen);
  if (FRecoveries != recoveries) return;  // the context and its group were replaced
  cairo_pattern_t* mask = cairo_pop_group(FCr);
  cairo_push_group(FCr);
  std::vector<Seg> segs;
  segs.swap(FSegs);
  FSegs = {{TBRKPathSegKind::Move, {x0 - pad, 0, 0}, {y0 - pad, 0, 0}},
           {TBRKPathSegKind::Line, {x1 + pad, 0, 0}, {y0 - pad, 0, 0}},
           {TBRKPathSegKind::Line, {x1 + pad, 0, 0}, {y1 + pad, 0, 0}},
           {TBRKPathSegKind::Line, {x0 - pad, 0, 0}, {y1 + pad, 0, 0}},
           {TBRKPathSegKind::Close, {0, 0, 0}, {0, 0, 0}}};
  FillPath(Brush, false);
  FSegs.swap(segs);
  if (FRecoveries != recoveries) {
    cairo_pattern_destroy(mask);
    return;
  }
  cairo_pop_group_to_source(FCr);
  cairo_mask(FCr, mask);
  cairo_pattern_destroy(mask);
  cairo_restore(FCr);
  CheckStatus();
}

void TBRKGraphics::ClipPath(bool EvenOdd) {
  if (!FCr || FPlain) return;
  auto node = std::make_shared<ClipNode>();
  node->Parent = FClip;
  node->Depth = FClip ? FClip->Depth + 1 : 1;
  node->Segs = FSegs;
  node->EvenOdd = EvenOdd;
  node->Antialias = cairo_get_antialias(FCr);
  FClip = node;
  PushClip(node.get());
  ++FClipApplyCount;
  CheckStatus();
}

// Applied clips sit in saved cairo states (each of the first ones, then every
// so many), so that going back to a shorter chain is a cairo restore and a
// short re-application rather than re-applying the whole chain: a restore
// costs about the distance between the two chains.
//
// On a vector target cairo writes the clip again with every operation drawn
// inside it: a clip of tens of thousands of segments around thousands of
// fills makes a job of hundreds of megabytes. There a long clip opens a group
// instead; what is drawn inside goes into the group, which is painted through
// the clip once when the clip goes (ISO 32000-1, 8.5.4: the clip only limits
// what later operators paint, so painting the result through it is the same
// picture).
void TBRKGraphics::PushClip(const ClipNode* Node) {
  constexpr size_t kDenseSaves = 1024, kSparseSaveStep = 64, kLongClipSegs = 256;
  const bool group = FVector && Node->Segs.size() >= kLongClipSegs;
  // The clip after a group keeps a save of its own, so that unwinding to it
  // never pops the group.
  const bool afterGroup = !FSaves.empty() && FSaves.back().Group && FSaves.back().Depth + 1 == FAppliedDepth;
  if (group) {
    ClipSave save;
    save.Depth = FAppliedDepth;
    save.Group = Node->shared_from_this();
    bool first = true;
    for (const Seg& s : Node->Segs) {
      const int points = SegPoints(s.Kind);
      for (int i = 0; i < points; ++i) {
        const double x = Clamp(s.X[i], kFarLimit), y = Clamp(s.Y[i], kFarLimit);
        save.X1 = first ? x : std::min(save.X1, x), save.X2 = first ? x : std::max(save.X2, x);
        save.Y1 = first ? y : std::min(save.Y1, y), save.Y2 = first ? y : std::max(save.Y2, y);
        first = false;
      }
    }
    cairo_push_group(FCr);
    FSaves.push_back(std::move(save));
    ++FAppliedDepth;
    return;
  }
  if (afterGroup || FAppliedDepth < kDenseSaves || FAppliedDepth % kSparseSaveStep == 0) {
    cairo_save(FCr);
    FSaves.push_back({FAppliedDepth, nullptr});
  }
  cairo_antialias_t keep = cairo_get_antialias(FCr);
  cairo_set_antialias(FCr, Node->Antialias);
  cairo_set_fill_rule(FCr, Node->EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  EmitPath(Node->Segs, 0);
  cairo_clip(FCr);
  cairo_set_antialias(FCr, keep);
  ++FAppliedDepth;
}

void TBRKGraphics::PaintClipGroup(const ClipNode& Node) {
  cairo_pop_group_to_source(FCr);
  cairo_save(FCr);
  cairo_set_antialias(FCr, Node.Antialias);
  cairo_set_fill_rule(FCr, Node.EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  EmitPath(Node.Segs, 0);
  cairo_clip(FCr);
  cairo_paint(FCr);
  cairo_restore(FCr);
  cairo_set_source_rgb(FCr, 0, 0, 0);  // the group goes with its last use
}

int TBRKGraphics::OpenClipGroupsForTesting() const {
  return int(std::count_if(FSaves.begin(), FSaves.end(), [](const ClipSave& s) { return s.Group != nullptr; }));
}

// Leaves the first Keep clips of the applied chain, whose clip at depth Keep
// is Node.
void TBRKGraphics::UnwindClips(size_t Keep, const std::shared_ptr<ClipNode>& Node) {
  if (FAppliedDepth <= Keep) return;
  size_t depth = 0;
  bool restored = false;
  while (!FSaves.empty()) {
    ClipSave save = std::move(FSaves.back());
    FSaves.pop_back();
    depth = save.Depth;
    if (save.Group)
      PaintClipGroup(*save.Group);
    else
      cairo_restore(FCr);
    restored = true;
    if (depth <= Keep) break;
  }
  if (!restored || depth > Keep) {
    cairo_reset_clip(FCr);
    depth = 0;
  }
  FAppliedDepth = depth;
  SetSmoothing(FSmoothing);  // a restored state may hold an older mode
  ApplyChain(Node, depth);
}

void TBRKGraphics::ApplyChain(const std::shared_ptr<ClipNode>& Node, size_t FromDepth) {
  // Oldest clip first; walked in a loop, since a chain may be very long.
  std::vector<const ClipNode*> chain;
  for (const ClipNode* n = Node.get(); n && n->Depth > FromDepth; n = n->Parent.get()) chain.push_back(n);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) PushClip(*it);
}

void TBRKGraphics::ClipBounds(double& X, double& Y, double& W, double& H) {
  X = Y = W = H = 0;
  if (!FCr) return;
  double x1, y1, x2, y2;
  if (FPlain) {
    x1 = 0, y1 = 0, x2 = FCanvas.Width(), y2 = FCanvas.Height();
  } else {
    cairo_clip_extents(FCr, &x1, &y1, &x2, &y2);
    // Long clips waiting in groups are not in cairo's clip.
    for (const ClipSave& s : FSaves)
      if (s.Group) {
        x1 = std::max(x1, s.X1), y1 = std::max(y1, s.Y1);
        x2 = std::max(x1, std::min(x2, s.X2)), y2 = std::max(y1, std::min(y2, s.Y2));
      }
  }
  X = x1, Y = y1, W = x2 - x1, H = y2 - y1;
}

int TBRKGraphics::SaveClipRegion() {
  if (!FCr || FPlain) return 0;
  FRegions.push_back(FClip);
  return int(FRegions.size());
}

void TBRKGraphics::RestoreClipRegion(int Handle) {
  if (!FCr || FPlain || Handle <= 0 || size_t(Handle) > FRegions.size()) return;
  std::shared_ptr<ClipNode> target = FRegions[size_t(Handle) - 1];
  // The clips both chains share stay applied.
  const ClipNode* a = FClip.get();
  const ClipNode* b = target.get();
  auto depth = [](const ClipNode* n) { return n ? n->Depth : size_t(0); };
  while (depth(a) > depth(b)) a = a->Parent.get();
  while (depth(b) > depth(a)) b = b->Parent.get();
  while (a != b) a = a->Parent.get(), b = b->Parent.get();
  const size_t keep = depth(a);
  std::shared_ptr<ClipNode> common = target;
  while (common && common->Depth > keep) common = common->Parent;
  UnwindClips(keep, common);
  FClip = target;
  ApplyChain(FClip, keep);
  ++FClipApplyCount;
  CheckStatus();
}

namespace {

// Widens a picture's parallelogram that is thinner than Min across either
// pair of its edges to Min, about its middle and at right angles to those
// edges (so a sheared sliver gets no longer). A rule drawn as a picture a
// fraction of a pixel thick would otherwise fall between pixel centres and
// vanish; it shows one pixel thick, as a zero-width line does. A flat
// parallelogram stays flat: it has no side to widen towards.
void WidenThinParallelogram(double& ULX, double& ULY, double& URX, double& URY, double& LLX, double& LLY, double Min) {
  double ax = URX - ULX, ay = URY - ULY, bx = LLX - ULX, by = LLY - ULY;
  const double cross = ax * by - ay * bx;
  if (!Finite(cross) || cross == 0) return;
  // Edge E moves the opposite edge pair apart along the normal of E, on the
  // side the other edge vector O points to.
  auto widen = [&](double Ex, double Ey, double& Ox, double& Oy, double& ShiftX, double& ShiftY) {
    const double len = std::hypot(Ex, Ey);
    if (!(len > 0) || !Finite(len)) return;
    const double thick = std::fabs(Ex * Oy - Ey * Ox) / len;
    if (!(thick < Min)) return;
    double nx = -Ey / len, ny = Ex / len;
    if (nx * Ox + ny * Oy < 0) nx = -nx, ny = -ny;
    const double grow = Min - thick;
    Ox += nx * grow, Oy += ny * grow;
    ShiftX = -nx * grow / 2, ShiftY = -ny * grow / 2;
  };
  double sx = 0, sy = 0;
  widen(ax, ay, bx, by, sx, sy);  // thickness across the top and bottom edges
  ULX += sx, ULY += sy;
  sx = sy = 0;
  widen(bx, by, ax, ay, sx, sy);  // across the left and right edges
  ULX += sx, ULY += sy;
  URX = ULX + ax, URY = ULY + ay;
  LLX = ULX + bx, LLY = ULY + by;
}

// An upright picture (edges along the pixel rows and columns, turned by a
// multiple of 90 degrees or not at all) covers every pixel it touches, as
// pdftoppm and mutool draw it: its box grows out to whole pixels and the
// picture's edge samples fill the part pixels. Drawn by pixel centres, a
// picture ending a third into a pixel left that row and column blank.
void GridFitUpright(std::vector<TBRKPathSeg>& Quad, double Scale) {
  const double x0 = Quad[0].X[0], y0 = Quad[0].Y[0], x2 = Quad[2].X[0], y2 = Quad[2].Y[0];
  const double x1 = Quad[1].X[0], y1 = Quad[1].Y[0], x3 = Quad[3].X[0], y3 = Quad[3].Y[0];
  const double span = std::fabs(x2 - x0) + std::fabs(y2 - y0);
  const double eps = 1e-9 * (span + 1);
  const bool upright = (std::fabs(y1 - y0) <= eps && std::fabs(x3 - x0) <= eps) ||
                       (std::fabs(x1 - x0) <= eps && std::fabs(y3 - y0) <= eps);
  if (!upright || !(Scale > 0)) return;
  // A part pixel of less than a thousandth is no pixel the picture touches.
  constexpr double kSlack = 1e-3;
  // A side of at most one pixel (a rule, or a sliver widened to one pixel
  // about its middle) keeps the one pixel that holds its middle, as the
  // references draw it, not the two it straddles.
  auto fit = [&](double A, double B, double& Lo, double& Hi) {
    const double lo = std::min(A, B) * Scale, hi = std::max(A, B) * Scale;
    if (hi - lo <= 1 + 1e-6) {
      Lo = std::floor((lo + hi) / 2) / Scale;
      Hi = Lo + 1 / Scale;
    } else {
      Lo = std::floor(lo + kSlack) / Scale;
      Hi = std::ceil(hi - kSlack) / Scale;
    }
  };
  double left, right, top, bottom;
  fit(x0, x2, left, right);
  fit(y0, y2, top, bottom);
  if (!(right > left) || !(bottom > top)) return;
  const double xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) Quad[size_t(i)].X[0] = xs[i], Quad[size_t(i)].Y[0] = ys[i];
}

}  // namespace

void TBRKGraphics::DrawBitmap(const TBRKBitmap& Bitmap, double ULX, double ULY, double URX, double URY, double LLX,
                              double LLY, bool Smooth) {
  if (!FCr || Bitmap.Empty()) return;
  DrawSurface(SurfaceFromBitmap(Bitmap), ULX, ULY, URX, URY, LLX, LLY, Smooth);
}

void TBRKGraphics::DrawSurface(const TBRKSurface& Surface, double ULX, double ULY, double URX, double URY, double LLX,
                               double LLY, bool Smooth, uint32_t CoverageARGB) {
  PaintSurface(Surface, ULX, ULY, URX, URY, LLX, LLY, Smooth, CoverageARGB, nullptr);
}

void TBRKGraphics::FillSurfaceMask(const TBRKBrush& Brush, const TBRKSurface& Mask, double ULX, double ULY,
                                   double URX, double URY, double LLX, double LLY, bool Smooth) {
  if (FPlain || !Brush.Valid()) return;
  PaintSurface(Mask, ULX, ULY, URX, URY, LLX, LLY, Smooth, 0, &Brush);
}

void TBRKGraphics::PaintSurface(const TBRKSurface& Surface, double ULX, double ULY, double URX, double URY,
                                double LLX, double LLY, bool Smooth, uint32_t CoverageARGB, const TBRKBrush* Through) {
  if (!FCr || Surface.Empty()) return;
  ULX = Clamp(ULX, kFarLimit), ULY = Clamp(ULY, kFarLimit), URX = Clamp(URX, kFarLimit);
  URY = Clamp(URY, kFarLimit), LLX = Clamp(LLX, kFarLimit), LLY = Clamp(LLY, kFarLimit);
  const double w = Surface.Width(), h = Surface.Height();
  if (FPlain) {
    // Stretched into the rounded axis-aligned rectangle.
    double l = double(RoundHalfEven(ULX)), t = double(RoundHalfEven(ULY));
    double r = double(RoundHalfEven(ULX + (URX - ULX))), b = double(RoundHalfEven(ULY + (LLY - ULY)));
    URX = r, URY = t, LLX = l, LLY = b, ULX = l, ULY = t;
    Smooth = false;
  } else {
    // A coverage drawn pixel for pixel on whole pixels (a bitmap glyph
    // averaged to the size it is drawn at) is blended as a glyph's mask is.
    if (!Through && Surface.Kind() == TBRKSurfaceKind::Coverage && URY == ULY && LLX == ULX && URX - ULX == w &&
        LLY - ULY == h && ULX == std::floor(ULX) && ULY == std::floor(ULY) && std::fabs(ULX) < 1e9 &&
        std::fabs(ULY) < 1e9 && BlendCoverage(CoverageARGB, Surface.Handle(), int(ULX), int(ULY)))
      return;
    WidenThinParallelogram(ULX, ULY, URX, URY, LLX, LLY, 1.0 / FScale);
  }
  // Drawn from a whole-pixel origin at the picture's corner, or the nearest
  // point of the canvas, so that pixman's 16.16 fixed point is exact where
  // the picture shows.
  const double tx = std::floor(std::clamp(ULX, 0.0, double(FCanvas.Width()) / FScale));
  const double ty = std::floor(std::clamp(ULY, 0.0, double(FCanvas.Height()) / FScale));
  cairo_matrix_t m;
  cairo_matrix_init(&m, (URX - ULX) / w, (URY - ULY) / w, (LLX - ULX) / h, (LLY - ULY) / h, ULX - tx, ULY - ty);
  cairo_matrix_t pm;
  if (!PatternMatrixFrom(m, pm)) return;  // degenerate parallelogram: nothing to draw
  cairo_pattern_t* p = cairo_pattern_create_for_surface(Surface.Handle());
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p, Smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_matrix(p, &pm);
  cairo_save(FCr);
  // A brush painted through the picture's alpha is set in device pixels,
  // before the move to the picture's origin.
  const int saves = Through ? LimitToBrush(*Through) : 0;
  const bool source = !Through || UseBrush(*Through);
  cairo_translate(FCr, tx, ty);
  // Through a brush, the surface is a mask: its coverage (or alpha) says how
  // much of the brush each pixel takes.
  const bool masked = Through || Surface.Kind() == TBRKSurfaceKind::Coverage;
  if (source && cairo_pattern_status(p) == CAIRO_STATUS_SUCCESS && PatternFitsContext(FCr, p)) {
    if (!masked)
      cairo_set_source(FCr, p);
    else if (!Through)
      SetSourceARGB(FCr, CoverageARGB, FPlain);
    // The parallelogram in device pixels, cut at the guard box, drawn relative to the origin.
    std::vector<Seg> quad = {{TBRKPathSegKind::Move, {ULX, 0, 0}, {ULY, 0, 0}},
                             {TBRKPathSegKind::Line, {URX, 0, 0}, {URY, 0, 0}},
                             {TBRKPathSegKind::Line, {URX + LLX - ULX, 0, 0}, {URY + LLY - ULY, 0, 0}},
                             {TBRKPathSegKind::Line, {LLX, 0, 0}, {LLY, 0, 0}},
                             {TBRKPathSegKind::Close, {0, 0, 0}, {0, 0, 0}}};
    if (!FPlain) GridFitUpright(quad, FScale);
    EmitPath(quad, 0, false, -tx, -ty);
    cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_WINDING);
    if (masked) {
      // The stencil's coverage inside the parallelogram, in the colour or brush.
      cairo_clip(FCr);
      cairo_mask(FCr, p);
    } else {
      cairo_fill(FCr);
    }
  }
  for (int i = 0; i < saves; ++i) cairo_restore(FCr);
  cairo_restore(FCr);
  cairo_pattern_destroy(p);
  CheckStatus();
}

// ---------------------------------------------------------------- coverage masks

namespace {
// What cairo and pixman keep beside a surface's pixels, roughly.
constexpr size_t kSurfaceOverhead = 512;
// Masks are for glyphs: a path reaching further from its origin goes as a path.
constexpr double kMaskReach = 1.0e5;
}  // namespace

std::shared_ptr<const TBRKCoverageMask> TBRKCoverageMask::Fill(const std::vector<TBRKPathSeg>& Segs, bool EvenOdd,
                                                               double Dx, double Dy, int MaxSide) {
  if (!Finite(Dx) || !Finite(Dy) || std::fabs(Dx) > kMaskReach || std::fabs(Dy) > kMaskReach) return nullptr;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const TBRKPathSeg& seg : Segs) {
    const int points = SegPoints(seg.Kind);
    for (int i = 0; i < points; ++i) {
      const double x = seg.X[i], y = seg.Y[i];
      if (!Finite(x) || !Finite(y) || std::fabs(x) > kMaskReach || std::fabs(y) > kMaskReach) return nullptr;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  std::shared_ptr<TBRKCoverageMask> mask(new TBRKCoverageMask());
  if (!(x1 > x0) || !(y1 > y0)) return mask;  // no area: nothing to paint
  // A curve stays inside its control points; a pixel of margin on each side.
  const int left = int(std::floor(x0 + Dx)) - 1, top = int(std::floor(y0 + Dy)) - 1;
  const int right = int(std::ceil(x1 + Dx)) + 1, bottom = int(std::ceil(y1 + Dy)) + 1;
  if (right - left > MaxSide || bottom - top > MaxSide) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const double ox = Dx - left, oy = Dy - top;
  if (!EvenOdd) {
    // The non-zero rule (every glyph): our accumulator, without a context.
    thread_local std::vector<float> tCells;  // one glyph's cells, kept for the next
    TBRKCoverageAccumulator acc(right - left, bottom - top, tCells);
    for (const TBRKPathSeg& seg : Segs) {
      switch (seg.Kind) {
        case TBRKPathSegKind::Move: acc.MoveTo(seg.X[0] + ox, seg.Y[0] + oy); break;
        case TBRKPathSegKind::Line: acc.LineTo(seg.X[0] + ox, seg.Y[0] + oy); break;
        case TBRKPathSegKind::Curve:
          acc.CurveTo(seg.X[0] + ox, seg.Y[0] + oy, seg.X[1] + ox, seg.Y[1] + oy, seg.X[2] + ox, seg.Y[2] + oy);
          break;
        case TBRKPathSegKind::Close: acc.Close(); break;
      }
    }
    cairo_surface_flush(surface);
    acc.Write(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    cairo_surface_mark_dirty(surface);
    mask->FSurface = surface;
    mask->FLeft = left, mask->FTop = top, mask->FWidth = right - left, mask->FHeight = bottom - top;
    return mask;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_fill_rule(cr, EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  for (const TBRKPathSeg& seg : Segs) {
    switch (seg.Kind) {
      case TBRKPathSegKind::Move: cairo_move_to(cr, seg.X[0] + ox, seg.Y[0] + oy); break;
      case TBRKPathSegKind::Line: cairo_line_to(cr, seg.X[0] + ox, seg.Y[0] + oy); break;
      case TBRKPathSegKind::Curve:
        cairo_curve_to(cr, seg.X[0] + ox, seg.Y[0] + oy, seg.X[1] + ox, seg.Y[1] + oy, seg.X[2] + ox,
                       seg.Y[2] + oy);
        break;
      case TBRKPathSegKind::Close: cairo_close_path(cr); break;
    }
  }
  cairo_fill(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (!ok) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  mask->FSurface = surface;
  mask->FLeft = left, mask->FTop = top, mask->FWidth = right - left, mask->FHeight = bottom - top;
  return mask;
}

std::shared_ptr<const TBRKCoverageMask> TBRKCoverageMask::FromInk(const TBRKBitmap& Picture, int Left, int Top) {
  if (Picture.PixelFormat() != TBRKPixelFormat::pf24bit && Picture.PixelFormat() != TBRKPixelFormat::pf32bit)
    return nullptr;
  std::shared_ptr<TBRKCoverageMask> mask(new TBRKCoverageMask());
  const int w = Picture.Width(), h = Picture.Height();
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = Picture.ScanLine(y);
    for (int x = 0; x < w; ++x)
      if (p[size_t(x) * 4 + 1] != 255) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = y;
  }
  if (x1 < 0) return mask;  // no ink: nothing to paint
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0 + 1, y1 - y0 + 1);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const size_t stride = size_t(cairo_image_surface_get_stride(surface));
  for (int y = y0; y <= y1; ++y) {
    const uint8_t* p = Picture.ScanLine(y);
    uint8_t* row = data + size_t(y - y0) * stride;
    for (int x = x0; x <= x1; ++x) row[x - x0] = uint8_t(255 - p[size_t(x) * 4 + 1]);
  }
  cairo_surface_mark_dirty(surface);
  mask->FSurface = surface;
  mask->FLeft = Left + x0, mask->FTop = Top + y0, mask->FWidth = x1 - x0 + 1, mask->FHeight = y1 - y0 + 1;
  return mask;
}

TBRKCoverageMask::~TBRKCoverageMask() {
  if (FSurface) cairo_surface_destroy(FSurface);
}

uint8_t TBRKCoverageMask::Coverage(int X, int Y) const {
  if (!FSurface || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  const uint8_t* data = cairo_image_surface_get_data(FSurface);
  return data[size_t(Y) * size_t(cairo_image_surface_get_stride(FSurface)) + size_t(X)];
}

size_t TBRKCoverageMask::Bytes() const {
  size_t bytes = sizeof(*this);
  if (FSurface) bytes += size_t(cairo_image_surface_get_stride(FSurface)) * size_t(FHeight) + kSurfaceOverhead;
  return bytes;
}

bool TBRKGraphics::PaintsPixels() const { return FCr && cairo_surface_get_type(FSurface) == CAIRO_SURFACE_TYPE_IMAGE; }

bool TBRKGraphics::PaintsMasks() const {
  return FCr && !FPlain && FSmoothing && FScale == 1.0 && cairo_surface_get_type(FSurface) == CAIRO_SURFACE_TYPE_IMAGE;
}

namespace {

// a x b / 255, rounded as pixman rounds it.
inline uint32_t Mul255(uint32_t A, uint32_t B) {
  const uint32_t t = A * B + 0x80;
  return (t + (t >> 8)) >> 8;
}

// Each byte of X times A / 255, two bytes at a time, rounded as Mul255.
inline uint32_t MulPixel(uint32_t X, uint32_t A) {
  uint32_t rb = (X & 0xFF00FF) * A + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  uint32_t ag = ((X >> 8) & 0xFF00FF) * A + 0x800080;
  ag = (ag + ((ag >> 8) & 0xFF00FF)) & 0xFF00FF00;
  return rb | ag;
}

}  // namespace

bool TBRKGraphics::InnerClip(ClipNode& Node) {
  if (Node.Inner != ClipNode::TInner::Unknown) return Node.Inner == ClipNode::TInner::Rect;
  Node.Inner = ClipNode::TInner::None;
  double box[4];
  if (!UprightRectangle(Node.Segs, box) || !std::all_of(box, box + 4, [](double v) { return Finite(v); }))
    return false;
  const double x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
  constexpr double kReach = 1 << 30;
  int l = int(std::ceil(std::clamp(x0, -kReach, kReach))), t = int(std::ceil(std::clamp(y0, -kReach, kReach)));
  int r = int(std::floor(std::clamp(x1, -kReach, kReach))), b = int(std::floor(std::clamp(y1, -kReach, kReach)));
  if (Node.Parent) {
    if (!InnerClip(*Node.Parent)) return false;
    l = std::max(l, Node.Parent->InnerL), t = std::max(t, Node.Parent->InnerT);
    r = std::min(r, Node.Parent->InnerR), b = std::min(b, Node.Parent->InnerB);
  }
  Node.InnerL = l, Node.InnerT = t, Node.InnerR = r, Node.InnerB = b;
  Node.Inner = ClipNode::TInner::Rect;
  return true;
}

// A glyph is a few dozen pixels: cairo's compositing set-up costs more than
// the blend. A solid colour blended straight into the page's pixels where
// nothing else is in the way (no group, the usual operator, no clip or a
// rectangular one the mask lies wholly inside), as pixman blends it.
bool TBRKGraphics::BlendMask(const TBRKBrush& Brush, const TBRKCoverageMask& Mask, int Left, int Top) {
  const auto& impl = *Brush.FImpl;
  if (impl.Kind != TBRKBrush::Impl::TKind::Solid || impl.Limited) return false;
  return BlendCoverage(impl.ARGB, Mask.FSurface, Left, Top);
}

bool TBRKGraphics::BlendCoverage(uint32_t ARGB, cairo_surface_t* Coverage, int Left, int Top) {
  if (cairo_image_surface_get_format(Coverage) != CAIRO_FORMAT_A8) return false;
  cairo_surface_flush(Coverage);
  return BlendCoverage(ARGB, cairo_image_surface_get_data(Coverage), cairo_image_surface_get_stride(Coverage),
                       cairo_image_surface_get_width(Coverage), cairo_image_surface_get_height(Coverage), Left, Top);
}

bool TBRKGraphics::CanBlendCoverage() const {
  if (FScale != 1.0 || cairo_get_operator(FCr) != CAIRO_OPERATOR_OVER || cairo_get_group_target(FCr) != FSurface)
    return false;
  // The page's pixels: no alpha to keep.
  if (cairo_image_surface_get_format(FSurface) != CAIRO_FORMAT_RGB24) return false;
  cairo_matrix_t m;
  cairo_get_matrix(FCr, &m);
  return m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == 0 && m.y0 == 0;
}

bool TBRKGraphics::BlendCoverage(uint32_t ARGB, const uint8_t* mdata, int mstride, int mw, int mh, int Left,
                                 int Top) {
  if (!CanBlendCoverage()) return false;
  const int w = cairo_image_surface_get_width(FSurface), h = cairo_image_surface_get_height(FSurface);
  int l = std::max(Left, 0), t = std::max(Top, 0);
  int r = std::min<int64_t>(int64_t(Left) + mw, w), b = std::min<int64_t>(int64_t(Top) + mh, h);
  if (FClip) {
    if (!InnerClip(*FClip)) return false;
    if (Left < FClip->InnerL || Top < FClip->InnerT || int64_t(Left) + mw > FClip->InnerR ||
        int64_t(Top) + mh > FClip->InnerB)
      return false;
  }
  if (l >= r || t >= b) return true;  // nothing on the surface
  const uint32_t alpha = ARGB >> 24;
  if (alpha == 0) return true;
  // The colour premultiplied by its alpha, as cairo hands it to pixman.
  const uint32_t src = alpha << 24 | Mul255((ARGB >> 16) & 0xFF, alpha) << 16 | Mul255((ARGB >> 8) & 0xFF, alpha) << 8 |
                       Mul255(ARGB & 0xFF, alpha);
  cairo_surface_flush(FSurface);
  uint8_t* data = cairo_image_surface_get_data(FSurface);
  const int stride = cairo_image_surface_get_stride(FSurface);
  // Text comes glyph after glyph in one colour: its levels are worked out
  // once for them all.
  if (src != FBlendSource && src == FBlendLast) {
    for (uint32_t c = 0; c < 256; ++c) FBlendLevels[c] = MulPixel(src, c);
    FBlendSource = src;
  }
  FBlendLast = src;
  // Every covered pixel of the clip's part, through Pixel(page, coverage).
  auto blend = [&](auto Pixel) {
    for (int y = t; y < b; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
      const uint8_t* mrow = mdata + size_t(y - Top) * size_t(mstride);
      for (int x = l; x < r; ++x)
        if (const uint32_t c = mrow[x - Left]) row[x] = Pixel(row[x], c);
    }
  };
  if (src == FBlendSource) {
    const uint32_t* levels = FBlendLevels.data();
    blend([levels](uint32_t d, uint32_t c) {
      const uint32_t s = levels[c], rest = 255 - (s >> 24);
      // Opaque: the colour itself (what the blend below gives too).
      return ((rest == 0 ? s : s + MulPixel(d, rest)) & 0xFFFFFF) | (d & 0xFF000000u);
    });
  } else {
    blend([src, alpha](uint32_t d, uint32_t c) {
      if (c == 255 && alpha == 255) return (src & 0xFFFFFF) | (d & 0xFF000000u);
      // Source in the mask, then over the page; the page's fourth byte kept.
      const uint32_t s = MulPixel(src, c);
      return ((s + MulPixel(d, 255 - (s >> 24))) & 0xFFFFFF) | (d & 0xFF000000u);
    });
  }
  cairo_surface_mark_dirty_rectangle(FSurface, l, t, r - l, b - t);
  return true;
}

void TBRKGraphics::FillMask(const TBRKBrush& Brush, const TBRKCoverageMask& Mask, int X, int Y) {
  if (!FCr || FPlain || Mask.Empty() || !Brush.Valid()) return;
  const double left = double(X) + Mask.FLeft, top = double(Y) + Mask.FTop;
  // Off the surface (text beside a page's visible part): nothing to paint.
  if (left >= FCanvas.Width() / FScale || top >= FCanvas.Height() / FScale || left + Mask.FWidth <= 0 ||
      top + Mask.FHeight <= 0)
    return;
  if (BlendMask(Brush, Mask, X + Mask.FLeft, Y + Mask.FTop)) return;
  const int saves = LimitToBrush(Brush);
  if (UseBrush(Brush)) cairo_mask_surface(FCr, Mask.FSurface, left, top);
  for (int i = 0; i < saves; ++i) cairo_restore(FCr);
  CheckStatus();
}

}  // namespace kfv
