#include "engine/device/velmor.h"
#include "tests/engine/device/device_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kfv;

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

struct Page {
  TBRKBitmap Bitmap;
  explicit Page(int W = 40, int H = 40) : Bitmap(W, H, TBRKPixelFormat::pf24bit) {
    Bitmap.Canvas().BrushColor = kWhite;
    Bitmap.Canvas().FillRect(0, 0, W, H);
  }
  TColor At(int X, int Y) const { return Bitmap.GetPixel(X, Y); }
};

void FillRect(TPDFVelmor& d, double L, double T, double R, double B, TColor C) {
  d.SetFillColor(C);
  d.BeginPath();
  Rect(d, L, T, R, B);
  d.FillPath();
}

// Binds a device in the full or the plain model.
void Bind(TPDFVelmor& d, Page& p, bool Full, bool ProcessNullPath = true) {
  if (Full) {
    TGDIPlusSettings s;
    s.ProcessNullPath = ProcessNullPath;
    d.UseGDIPlusModel(p.Bitmap.Canvas(), s);
  } else {
    d.UseGDIModel(p.Bitmap.Canvas());
  }
}

class BothModels : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound); }
  bool Full() const { return GetParam(); }
};

}  // namespace

// ---------------------------------------------------------------- matrices and shapes

TEST(XForm, MultiplyAppliesFirstOperandFirstAndAllowsAliasing) {
  TPDFXForm a{2, 0, 0, 3, 10, 20}, b{0, 1, -1, 0, 5, 7};
  TPDFXForm sep;
  MultiplyXForm(sep, a, b);
  // A point through A then B equals the point through the product.
  TPDFPoint p{1.5, -2}, viaA, viaAB, direct;
  TransformPoint(a, p, viaA);
  TransformPoint(b, viaA, viaAB);
  TransformPoint(sep, p, direct);
  EXPECT_DOUBLE_EQ(direct.X, viaAB.X);
  EXPECT_DOUBLE_EQ(direct.Y, viaAB.Y);
  struct Case {
    bool DestIsA;
  } cases[] = {{true}, {false}};
  for (auto c : cases) {
    TPDFXForm x = a, y = b;
    if (c.DestIsA)
      MultiplyXForm(x, x, y);
    else
      MultiplyXForm(y, x, y);
    const TPDFXForm& r = c.DestIsA ? x : y;
    EXPECT_DOUBLE_EQ(r.eM11, sep.eM11);
    EXPECT_DOUBLE_EQ(r.eM12, sep.eM12);
    EXPECT_DOUBLE_EQ(r.eM21, sep.eM21);
    EXPECT_DOUBLE_EQ(r.eM22, sep.eM22);
    EXPECT_DOUBLE_EQ(r.eDx, sep.eDx);
    EXPECT_DOUBLE_EQ(r.eDy, sep.eDy);
  }
  TPDFXForm inv;
  ASSERT_TRUE(InvertXForm(sep, inv));
  TPDFPoint back;
  TransformPoint(inv, direct, back);
  EXPECT_NEAR(back.X, p.X, 1e-12);
  EXPECT_NEAR(back.Y, p.Y, 1e-12);
  EXPECT_FALSE(InvertXForm(TPDFXForm{1, 2, 2, 4, 0, 0}, inv));
}

TEST(XForm, QuadraticBecomesCubicWithTwoThirdsRule) {
  double c1x, c1y, c2x, c2y;
  QuadraticToCubic(0, 0, 3, 3, 6, 0, c1x, c1y, c2x, c2y);
  EXPECT_DOUBLE_EQ(c1x, 2);
  EXPECT_DOUBLE_EQ(c1y, 2);
  EXPECT_DOUBLE_EQ(c2x, 4);
  EXPECT_DOUBLE_EQ(c2y, 2);
}

namespace {
class RecordingCanvas : public TPDFGenericCanvas {
 public:
  std::vector<std::string> Calls;
  void Log(const std::string& s) { Calls.push_back(s); }
  static std::string N(double v) { return std::to_string(int(std::lround(v))); }
  void BeginPath() override { Log("begin"); }
  void MoveTo(double x, double y) override { Log("move " + N(x) + " " + N(y)); }
  void AddLineToPath(double x, double y) override { Log("line " + N(x) + " " + N(y)); }
  void AddBezierToPath(double a, double b, double c, double d, double e, double f) override {
    Log("bezier " + N(a) + " " + N(b) + " " + N(c) + " " + N(d) + " " + N(e) + " " + N(f));
  }
  void AddQBezierToPath(double a, double b, double c, double d) override {
    Log("qbezier " + N(a) + " " + N(b) + " " + N(c) + " " + N(d));
  }
  void ClosePath() override { Log("close"); }
  void StrokePath() override { Log("stroke"); }
  void FillPath() override { Log("fill"); }
  void StrokeAndFillPath() override { Log("strokefill"); }
  void DrawBitmap(const TBRKBitmap&, double&, double&, double&, double&, double&, double&) override { Log("bitmap"); }
};
}  // namespace

TEST(GenericShape, ReplaysInOrderUnderMatrixKeepingQuadratics) {
  TPDFGenericShape s;
  s.MoveTo(1, 2);
  s.AddLineToPath(3, 4);
  s.AddBezierToPath(1, 1, 2, 2, 3, 3);
  s.AddQBezierToPath(5, 6, 7, 8);
  s.ClosePath();
  s.FillPath();
  s.StrokePath();
  s.StrokeAndFillPath();
  RecordingCanvas c;
  TPDFXForm m{2, 0, 0, 2, 10, 100};
  c.DrawShape(s, m);
  std::vector<std::string> want = {
      "move 12 104", "line 16 108", "bezier 12 102 14 104 16 106", "qbezier 20 112 24 116", "close", "fill",
      "stroke",      "strokefill"};
  EXPECT_EQ(c.Calls, want);

  RecordingCanvas empty;
  empty.DrawShape(TPDFGenericShape(), m);
  EXPECT_TRUE(empty.Calls.empty());
}

TEST(GenericShape, CapacityStartsAtTwentyAndGrowsByTwenty) {
  TPDFGenericShape s;
  EXPECT_EQ(s.CommandSize(), 20);
  for (int i = 0; i < 19; ++i) s.AddLineToPath(i, i);
  EXPECT_EQ(s.CommandSize(), 20);
  s.AddLineToPath(0, 0);  // the 20th command fills it
  EXPECT_EQ(s.CommandCount(), 20);
  EXPECT_EQ(s.CommandSize(), 40);
  EXPECT_DOUBLE_EQ(s.Command(18).X1, 18);
}

TEST(GDIPlusSettings, DefaultsOfTheFacade) {
  TGDIPlusSettings s;
  EXPECT_EQ(s.FileName, u"gdiplus.dll");
  EXPECT_TRUE(s.Smoothing && s.UseGDIPlus && s.AccurateInterpolation && s.ProcessNullPath);
  EXPECT_FALSE(s.SmoothImages);
  EXPECT_EQ(s.MonoThreshold, 0);
  TGDIPlusSettings r = RendererDefaultGDIPlusSettings();
  EXPECT_TRUE(r.Smoothing);
  EXPECT_FALSE(r.UseGDIPlus || r.AccurateInterpolation || r.SmoothImages || r.ProcessNullPath);
  TGDIPlusSettings i = ImageDecoderDefaultGDIPlusSettings();
  EXPECT_TRUE(i.Smoothing && i.UseGDIPlus && i.AccurateInterpolation && i.SmoothImages && i.ProcessNullPath);
}

// ---------------------------------------------------------------- device state

TEST(Velmor, NewDeviceState) {
  TPDFVelmor d;
  EXPECT_EQ(d.Model(), TPDFVelmorModel::pmUnknown);
  EXPECT_EQ(d.FillAlpha(), 1.0);
  EXPECT_EQ(d.StrokeAlpha(), 1.0);
  EXPECT_EQ(d.BlendMode(), TPDFBlendMode::bmNormal);
  EXPECT_EQ(d.FillMode(), TPDFFillMode::pfUnknown);
  EXPECT_EQ(d.LineWidth(), 0.0);
  EXPECT_EQ(d.LastClipRegion(), 0);
  EXPECT_EQ(d.ClipRegionCapacity(), 100);
  EXPECT_EQ(d.PageHeight(), 0.0);
  // Unbound devices ignore drawing.
  d.BeginPath();
  d.MoveTo(1, 1);
  d.AddLineToPath(2, 2);
  d.FillPath();
  EXPECT_EQ(d.GetCurrentClipRegion(), 0);
}

TEST(Velmor, AlphaBytesRoundHalfToEven) {
  TPDFVelmor d;
  d.SetFillColor(MakeColor(0x11, 0x22, 0x33));
  d.SetFillAlpha(0.5);
  EXPECT_EQ(d.FillARGB(), 0x80112233u);
  d.SetFillAlpha(1);
  EXPECT_EQ(d.FillARGB(), 0xFF112233u);
  d.SetStrokeColor(kRed);
  d.SetStrokeAlpha(2.5 / 255.0);
  EXPECT_EQ(d.StrokeARGB() >> 24, 2u);
  d.SetStrokeAlpha(std::nan(""));
  EXPECT_EQ(d.StrokeARGB(), 0x00FF0000u);
}

TEST(Velmor, BlendModesAreRecordedInOrder) {
  TPDFVelmor d;
  d.SetBlendMode(TPDFBlendMode::bmLuminosity);
  EXPECT_EQ(d.BlendMode(), TPDFBlendMode::bmLuminosity);
  EXPECT_EQ(int(TPDFBlendMode::bmLuminosity), 15);
  EXPECT_EQ(int(TPDFBlendMode::bmSoftLight), 9);
}

TEST(Velmor, LineCapAndJoinMapping) {
  // cairo: BUTT 0, ROUND 1, SQUARE 2; joins MITER 0, ROUND 1, BEVEL 2.
  struct {
    int Pdf;
    bool Dashed;
    int Cap;
  } caps[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {2, true, 0}, {1, true, 1}, {3, false, 0}, {-1, false, 0}};
  for (auto c : caps) EXPECT_EQ(CairoLineCapFor(c.Pdf, c.Dashed), c.Cap) << c.Pdf << c.Dashed;
  struct {
    int Pdf, Join;
  } joins[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {99, 0}};
  for (auto j : joins) EXPECT_EQ(CairoLineJoinFor(j.Pdf), j.Join) << j.Pdf;
}

// ---------------------------------------------------------------- painting, both models

TEST_P(BothModels, RectangleFillEdges) {
  Page p;
  TPDFVelmor d;
  Bind(d, p, Full());
  EXPECT_EQ(d.Model(), Full() ? TPDFVelmorModel::pmGDIPlus : TPDFVelmorModel::pmGDI);
  FillRect(d, 10, 10, 30, 30, kRed);
  EXPECT_EQ(p.At(10, 10), kRed);
  EXPECT_EQ(p.At(29, 29), kRed);
  EXPECT_EQ(p.At(20, 20), kRed);
  EXPECT_EQ(p.At(9, 20), kWhite);
  EXPECT_EQ(p.At(30, 20), kWhite);
  EXPECT_EQ(p.At(20, 9), kWhite);
  EXPECT_EQ(p.At(20, 30), kWhite);
  EXPECT_FALSE(d.HasPath());
}

TEST_P(BothModels, EvenOddAgainstWinding) {
  for (TPDFFillMode mode : {TPDFFillMode::pfWinding, TPDFFillMode::pfAlternate}) {
    Page p;
    TPDFVelmor d;
    Bind(d, p, Full());
    d.SetFillColor(kRed);
    d.SetFillMode(mode);
    d.BeginPath();
    Rect(d, 5, 5, 25, 25);
    Rect(d, 15, 15, 35, 35);
    d.FillPath();
    EXPECT_EQ(p.At(10, 10), kRed);
    EXPECT_EQ(p.At(30, 30), kRed);
    // The plain model always fills even-odd.
    bool hole = mode == TPDFFillMode::pfAlternate || !Full();
    EXPECT_EQ(p.At(20, 20), hole ? kWhite : kRed) << int(mode);
  }
}

TEST_P(BothModels, DashesOnAxisAlignedLine) {
  Page p;
  TPDFVelmor d;
  Bind(d, p, Full());
  d.SetStrokeColor(kBlue);
  d.SetLineWidth(2);
  d.SetLineDash({2, 2}, 0);  // in pen widths: 4 px on, 4 px off
  d.BeginPath();
  d.MoveTo(0, 10);
  d.AddLineToPath(40, 10);
  d.StrokePath();
  for (int x = 0; x < 32; ++x) {
    bool on = !Full() || (x / 4) % 2 == 0;
    EXPECT_EQ(p.At(x, 10), on ? kBlue : kWhite) << x;
    EXPECT_EQ(p.At(x, 12), kWhite) << x;
  }
  if (Full()) {
    EXPECT_EQ(p.At(1, 9), kBlue);
    EXPECT_EQ(p.At(1, 11), kWhite);
  }
}

TEST_P(BothModels, ZeroWidthStrokeIsAHairline) {
  Page p;
  TPDFVelmor d;
  Bind(d, p, Full());
  d.SetStrokeColor(kBlue);
  d.SetLineWidth(0);
  d.BeginPath();
  d.MoveTo(0, 20.5);
  d.AddLineToPath(40, 20.5);
  d.StrokePath();
  EXPECT_EQ(p.At(15, 20), kBlue);
}

// The plain model's pen is a whole number of pixels, at least one: a line
// 5 wide paints 5 rows, 4.4 wide 4 rows (round half to even), 0.3 wide one.
TEST(VelmorPlainPen, WidthIsWholePixelsAtLeastOne) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  struct Case {
    double Width;
    int Rows;
  } cases[] = {{5, 5}, {4.4, 4}, {4.6, 5}, {2.5, 2}, {0.3, 1}};
  for (const Case& c : cases) {
    Page p;
    TPDFVelmor d;
    d.UseGDIModel(p.Bitmap.Canvas());
    d.SetStrokeColor(kBlue);
    d.SetLineWidth(c.Width);
    d.BeginPath();
    d.MoveTo(5, 20);
    d.AddLineToPath(35, 20);
    d.StrokePath();
    int rows = 0;
    for (int y = 0; y < 40; ++y) rows += p.At(20, y) == kBlue;
    EXPECT_EQ(rows, c.Rows) << c.Width;
  }
}

TEST_P(BothModels, AlphaFillOverWhite) {
  Page p;
  TPDFVelmor d;
  Bind(d, p, Full());
  d.SetFillAlpha(0.5);
  FillRect(d, 0, 0, 40, 40, kRed);
  TColor c = p.At(20, 20);
  EXPECT_EQ(ColorRed(c), 255);
  if (Full()) {
    EXPECT_NEAR(ColorGreen(c), 127, 1);
    EXPECT_NEAR(ColorBlue(c), 127, 1);
  } else {
    EXPECT_EQ(c, kRed);  // the plain model is opaque
  }
}

TEST_P(BothModels, ClipWithNullPathThenSaveAndRestore) {
  Page p;
  TPDFVelmor d;
  Bind(d, p, Full());
  int before = d.GetCurrentClipRegion();
  d.BeginPath();
  Rect(d, 10, 10, 20, 20);
  d.SetClippingPath(TPDFFillMode::pfWinding);
  d.NullPath();
  FillRect(d, 0, 0, 40, 20, kRed);
  EXPECT_EQ(p.At(15, 15), kRed);
  EXPECT_EQ(p.At(5, 15), Full() ? kWhite : kRed);
  EXPECT_EQ(p.At(10, 10), kRed);
  EXPECT_EQ(p.At(9, 10), Full() ? kWhite : kRed);
  EXPECT_EQ(p.At(20, 15), Full() ? kWhite : kRed);
  d.SetClippingRegion(before);
  FillRect(d, 0, 20, 40, 40, kBlue);
  EXPECT_EQ(p.At(5, 30), kBlue);
  EXPECT_EQ(p.At(35, 39), kBlue);
}

TEST_P(BothModels, DiagonalEdgeSmoothingOnlyInFullModel) {
  Page p;
  TPDFVelmor d;
  Bind(d, p, Full());
  d.SetFillColor(0);
  d.BeginPath();
  d.MoveTo(0, 0);
  d.AddLineToPath(40, 13);
  d.AddLineToPath(0, 40);
  d.ClosePath();
  d.FillPath();
  int grey = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      TColor c = p.At(x, y);
      if (c != 0 && c != kWhite) ++grey;
    }
  if (Full())
    EXPECT_GT(grey, 0);
  else
    EXPECT_EQ(grey, 0);
}

TEST_P(BothModels, FirstSegmentOfAPathStartsAtTheCurrentPoint) {
  // The current point set outside a path, or left by a shading fill, is where
  // a path opened by a segment begins.
  struct Case {
    const char* Name;
    void (*Segment)(TPDFVelmor&);
  } cases[] = {
      {"line", [](TPDFVelmor& d) { d.AddLineToPath(40, 20); }},
      {"bezier", [](TPDFVelmor& d) { d.AddBezierToPath(10, 20, 30, 20, 40, 20); }},
      {"quadratic", [](TPDFVelmor& d) { d.AddQBezierToPath(20, 20, 40, 20); }},
  };
  for (const auto& c : cases) {
    for (bool afterShading : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (afterShading ? " after a shading fill" : ""));
      Page p;
      TPDFVelmor d;
      Bind(d, p, Full());
      d.MoveTo(0, 20);
      if (afterShading) {
        d.SetFillColor(kWhite);
        d.FillClippingPath();
      }
      d.SetStrokeColor(kBlue);
      d.SetLineWidth(2);
      d.BeginPath();
      d.ClosePath();  // closes nothing and leaves the current point
      c.Segment(d);
      d.StrokePath();
      EXPECT_EQ(p.At(2, 20), kBlue);
      EXPECT_EQ(p.At(20, 20), kBlue);
      EXPECT_EQ(p.At(2, 5), kWhite);
      EXPECT_EQ(p.At(20, 10), kWhite);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, BothModels, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Full" : "Plain"; });

// ---------------------------------------------------------------- clipping, full model

namespace {
// Intersects the device's clip with a rectangle.
void ClipTo(TPDFVelmor& d, double L, double T, double R, double B) {
  d.BeginPath();
  Rect(d, L, T, R, B);
  d.SetClippingPath(TPDFFillMode::pfWinding);
  d.NullPath();
}

// Clears the page, fills it whole in red and tells which quarters took the
// fill: left-top, right-top, left-bottom, right-bottom.
std::string FilledQuarters(TPDFVelmor& d, Page& p) {
  p.Bitmap.Canvas().BrushColor = kWhite;
  p.Bitmap.Canvas().FillRect(0, 0, 40, 40);
  FillRect(d, 0, 0, 40, 40, kRed);
  std::string r;
  for (auto [x, y] : {std::pair{5, 5}, {35, 5}, {5, 35}, {35, 35}}) r += p.At(x, y) == kRed ? '1' : '0';
  return r;
}
}  // namespace

class VelmorClip : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
    Bind(D, P, true);
  }
  Page P;
  TPDFVelmor D;
};

TEST_F(VelmorClip, NullPathClipDroppedWhenProcessNullPathOff) {
  Page p;
  TPDFVelmor d;
  Bind(d, p, true, false);
  d.BeginPath();
  Rect(d, 10, 10, 20, 20);
  d.SetClippingPath(TPDFFillMode::pfWinding);
  d.NullPath();
  EXPECT_FALSE(d.IsClippingPath());
  EXPECT_EQ(d.LastClipRegion(), 0);
  FillRect(d, 0, 0, 40, 40, kRed);
  EXPECT_EQ(p.At(2, 2), kRed);
}

TEST_F(VelmorClip, ClipAppliedAfterPaintingTheClippingPath) {
  // W S: the whole stroke shows, also outside the path; later fills are clipped.
  D.SetStrokeColor(kBlue);
  D.SetLineWidth(4);
  D.BeginPath();
  Rect(D, 10, 10, 30, 30);
  D.SetClippingPath(TPDFFillMode::pfWinding);
  D.StrokePath();
  EXPECT_EQ(P.At(8, 20), kBlue);
  EXPECT_EQ(P.At(11, 20), kBlue);
  FillRect(D, 0, 0, 40, 40, kRed);
  EXPECT_EQ(P.At(8, 20), kBlue);
  EXPECT_EQ(P.At(20, 20), kRed);
  EXPECT_EQ(P.At(2, 2), kWhite);
}

TEST_F(VelmorClip, ClipKeepsItsOwnRuleWhenTheFillRuleChanges) {
  D.BeginPath();
  Rect(D, 5, 5, 25, 25);
  Rect(D, 15, 15, 35, 35);
  D.SetClippingPath(TPDFFillMode::pfAlternate);  // W*
  D.SetFillMode(TPDFFillMode::pfWinding);        // f
  D.SetFillColor(kRed);
  D.FillPath();
  EXPECT_EQ(P.At(20, 20), kRed);  // the fill used winding
  FillRect(D, 0, 0, 40, 40, kBlue);
  EXPECT_EQ(P.At(10, 10), kBlue);
  EXPECT_EQ(P.At(20, 20), kRed);  // the clip is even-odd: the overlap is outside
}

TEST_F(VelmorClip, NestedSaveAndRestoreByHandle) {
  int none = D.GetCurrentClipRegion();
  EXPECT_NE(none, 0);
  D.BeginPath();
  Rect(D, 0, 0, 20, 40);
  D.SetClippingPath(TPDFFillMode::pfWinding);
  D.NullPath();
  int left = D.GetCurrentClipRegion();
  D.BeginPath();
  Rect(D, 0, 0, 40, 20);
  D.SetClippingPath(TPDFFillMode::pfWinding);
  D.NullPath();
  FillRect(D, 0, 0, 40, 40, kRed);
  EXPECT_EQ(P.At(5, 5), kRed);
  EXPECT_EQ(P.At(25, 5), kWhite);
  EXPECT_EQ(P.At(5, 25), kWhite);
  D.SetClippingRegion(left);
  FillRect(D, 0, 0, 40, 40, kBlue);
  EXPECT_EQ(P.At(5, 25), kBlue);
  EXPECT_EQ(P.At(25, 5), kWhite);
  D.SetClippingRegion(none);
  FillRect(D, 30, 30, 40, 40, kRed);
  EXPECT_EQ(P.At(35, 35), kRed);
}

TEST_F(VelmorClip, HandlesAreReusedAndRestoringTheCurrentOneCallsNothing) {
  int a = D.GetCurrentClipRegion();
  int b = D.GetCurrentClipRegion();
  EXPECT_EQ(a, b);
  EXPECT_EQ(D.ClipRegionCount(), 1);
  int applied = D.Graphics()->ClipApplyCountForTesting();
  D.SetClippingRegion(a);
  EXPECT_EQ(D.Graphics()->ClipApplyCountForTesting(), applied);
  // An unbalanced restore to 0 changes no clip but forgets the handle.
  D.SetClippingRegion(0);
  EXPECT_EQ(D.LastClipRegion(), 0);
  EXPECT_EQ(D.Graphics()->ClipApplyCountForTesting(), applied);
  D.SetClippingRegion(a);
  EXPECT_EQ(D.Graphics()->ClipApplyCountForTesting(), applied + 1);
}

TEST_F(VelmorClip, SaveClipRestoreInALoopKeepsOneRegion) {
  // q 0 0 20 20 re W n ... Q, many times over: the restored region is handed out again.
  for (int i = 0; i < 1000; ++i) {
    const int saved = D.GetCurrentClipRegion();
    D.BeginPath();
    Rect(D, 0, 0, 20, 20);
    D.SetClippingPath(TPDFFillMode::pfWinding);
    D.NullPath();
    D.SetClippingRegion(saved);
  }
  EXPECT_LE(D.ClipRegionCount(), 2);
  FillRect(D, 0, 0, 40, 40, kRed);
  EXPECT_EQ(P.At(30, 30), kRed);
}

TEST_F(VelmorClip, AClipAppliedAfterASaveIsSavedAnew) {
  // W q n q ... Q Q: the clip pending at the first save applies after it; the
  // second save must hold it, so that restoring to it keeps the clip.
  const int none = D.GetCurrentClipRegion();
  D.BeginPath();
  Rect(D, 0, 0, 20, 20);
  D.SetClippingPath(TPDFFillMode::pfWinding);
  const int first = D.GetCurrentClipRegion();
  D.NullPath();
  const int second = D.GetCurrentClipRegion();
  EXPECT_NE(second, 0);
  D.SetClippingRegion(none);
  D.SetClippingRegion(second);
  FillRect(D, 0, 0, 40, 40, kRed);
  EXPECT_EQ(P.At(10, 10), kRed);
  EXPECT_EQ(P.At(30, 30), kWhite);
  (void)first;
}

TEST_F(VelmorClip, RegionArrayGrowsByHundred) {
  for (int i = 0; i < 99; ++i) {
    D.BeginPath();
    Rect(D, 0, 0, 40, 40);
    D.SetClippingPath(TPDFFillMode::pfWinding);
    D.NullPath();
    D.GetCurrentClipRegion();
  }
  EXPECT_EQ(D.ClipRegionCount(), 99);
  EXPECT_EQ(D.ClipRegionCapacity(), 100);
  D.BeginPath();
  Rect(D, 0, 0, 40, 40);
  D.SetClippingPath(TPDFFillMode::pfWinding);
  D.NullPath();
  D.GetCurrentClipRegion();
  EXPECT_EQ(D.ClipRegionCount(), 100);
  EXPECT_EQ(D.ClipRegionCapacity(), 200);
}

TEST_F(VelmorClip, FillClippingPathPaintsTheClipArea) {
  D.SetFillColor(kRed);
  D.FillClippingPath();  // no clip: the whole page
  EXPECT_EQ(P.At(0, 0), kRed);
  EXPECT_EQ(P.At(39, 39), kRed);
  D.BeginPath();
  Rect(D, 10, 10, 20, 20);
  D.SetClippingPath(TPDFFillMode::pfWinding);
  D.NullPath();
  D.SetFillColor(kBlue);
  D.FillClippingPath();
  EXPECT_EQ(P.At(15, 15), kBlue);
  EXPECT_EQ(P.At(25, 25), kRed);
}

TEST_F(VelmorClip, SegmentAfterCloseStartsAtFigureStart) {
  D.SetFillColor(kRed);
  D.BeginPath();
  D.MoveTo(10, 10);
  D.AddLineToPath(30, 10);
  D.AddLineToPath(30, 30);
  D.ClosePath();
  EXPECT_DOUBLE_EQ(D.CurrentX(), 10);
  EXPECT_DOUBLE_EQ(D.CurrentY(), 10);
  D.NullPath();
}

TEST_F(VelmorClip, PendingClipOfAPaintWithoutPathLeavesTheClip) {
  // W f (or S, B) with no path begun: nothing to clip to, the pending clip ends.
  void (TPDFVelmor::*paints[])() = {&TPDFVelmor::FillPath, &TPDFVelmor::StrokePath, &TPDFVelmor::StrokeAndFillPath};
  for (auto paint : paints) {
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.GetCurrentClipRegion();
    d.SetClippingPath(TPDFFillMode::pfWinding);
    (d.*paint)();
    EXPECT_FALSE(d.IsClippingPath());
    EXPECT_EQ(d.LastClipRegion(), 0);
    FillRect(d, 0, 0, 40, 40, kRed);
    EXPECT_EQ(p.At(20, 20), kRed);
    EXPECT_EQ(p.At(0, 0), kRed);
  }
}

TEST_F(VelmorClip, VeryLongClipChainIsRestoredAndFreed) {
  // A page of 200000 nested clip paths: re-applying and freeing the chain
  // must not recurse once per clip.
  {
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    for (int i = 0; i < 200000; ++i) {
      d.BeginPath();
      Rect(d, 10, 10, 30, 30);
      d.SetClippingPath(TPDFFillMode::pfWinding);
      d.NullPath();
    }
    int h = d.GetCurrentClipRegion();
    d.BeginPath();
    Rect(d, 0, 0, 12, 12);
    d.SetClippingPath(TPDFFillMode::pfWinding);
    d.NullPath();
    d.SetClippingRegion(h);
    FillRect(d, 0, 0, 40, 40, kRed);
    EXPECT_EQ(p.At(20, 20), kRed);
    EXPECT_EQ(p.At(29, 29), kRed);
    EXPECT_EQ(p.At(5, 20), kWhite);
    EXPECT_EQ(p.At(30, 30), kWhite);
  }
}

TEST_F(VelmorClip, DeepChainsRestoreInAnyOrder) {
  // Clips deeper than the layer keeps in saved states; handles restored out
  // of order and a branch off a restored chain.
  auto clip = [this](double L, double T, double R, double B) { ClipTo(D, L, T, R, B); };
  auto deepen = [&](int n) {
    for (int i = 0; i < n; ++i) clip(0, 0, 40, 40);
  };
  auto quarters = [this]() { return FilledQuarters(D, P); };
  deepen(1050);
  int whole = D.GetCurrentClipRegion();
  deepen(50);
  clip(0, 0, 20, 40);  // left, between two of the sparse saved states
  deepen(9);
  int left = D.GetCurrentClipRegion();
  deepen(300);
  clip(0, 0, 40, 20);  // top
  deepen(77);
  int leftTop = D.GetCurrentClipRegion();
  EXPECT_EQ(quarters(), "1000");
  D.SetClippingRegion(left);
  EXPECT_EQ(quarters(), "1010");
  D.SetClippingRegion(whole);
  EXPECT_EQ(quarters(), "1111");
  D.SetClippingRegion(leftTop);
  EXPECT_EQ(quarters(), "1000");
  D.SetClippingRegion(left);
  EXPECT_EQ(quarters(), "1010");
  deepen(130);
  clip(0, 20, 40, 40);  // bottom, on a branch off the left chain
  int leftBottom = D.GetCurrentClipRegion();
  EXPECT_EQ(quarters(), "0010");
  D.SetClippingRegion(leftTop);
  EXPECT_EQ(quarters(), "1000");
  D.SetClippingRegion(leftBottom);
  EXPECT_EQ(quarters(), "0010");
  D.SetClippingRegion(whole);
  EXPECT_EQ(quarters(), "1111");
}

TEST_F(VelmorClip, TwoPointPathGainsNoStrayFigure) {
  // The third point of a one-segment path stays inside its figure: a closed
  // line or a trailing move shows no round-cap dot of a zero-length figure.
  struct Case {
    const char* Name;
    void (*End)(TPDFVelmor&);
    int X, Y;
    TColor Want;
  } cases[] = {
      {"open line keeps its round cap", [](TPDFVelmor&) {}, 8, 20, kBlue},
      {"closed line has no cap at its start", [](TPDFVelmor& d) { d.ClosePath(); }, 8, 20, kWhite},
      {"closed line has no cap at its end", [](TPDFVelmor& d) { d.ClosePath(); }, 32, 20, kWhite},
      {"trailing move paints nothing", [](TPDFVelmor& d) { d.MoveTo(5, 5); }, 5, 5, kWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.SetStrokeColor(kBlue);
    d.SetLineWidth(6);
    d.SetLineCapStyle(1);
    d.SetLineJoinStyle(0);
    d.SetMiterLimit(10);
    d.BeginPath();
    d.MoveTo(10, 20);
    d.AddLineToPath(30, 20);
    c.End(d);
    d.StrokePath();
    EXPECT_EQ(p.At(c.X, c.Y), c.Want);
    EXPECT_EQ(p.At(20, 20), kBlue);
  }
}

// ---------------------------------------------------------------- cairo traps

namespace {
// After a trap, the device must still paint a plain fill.
void ExpectStillDraws(TPDFVelmor& d, Page& p) {
  d.SetFillAlpha(1);
  FillRect(d, 36, 36, 40, 40, 0x00FF00);
  EXPECT_EQ(p.At(38, 38), 0x00FF00u);
  EXPECT_EQ(d.Graphics()->RecoveryCountForTesting(), 0);
}
}  // namespace

TEST(VelmorTraps, EachTrapLeavesLaterDrawingIntact) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  struct Trap {
    const char* Name;
    void (*Run)(TPDFVelmor&);
  } traps[] = {
      {"negative dash",
       [](TPDFVelmor& d) {
         d.SetStrokeColor(0);
         d.SetLineWidth(3);
         d.SetLineDash({2.0f - 0.99f * 3, 1}, 0);
         d.BeginPath();
         d.MoveTo(0, 5);
         d.AddLineToPath(30, 5);
         d.StrokePath();
       }},
      {"all-zero dash",
       [](TPDFVelmor& d) {
         d.SetStrokeColor(0);
         d.SetLineWidth(2);
         d.SetLineDash({0, 0}, 1);
         d.BeginPath();
         d.MoveTo(0, 5);
         d.AddLineToPath(30, 5);
         d.StrokePath();
       }},
      {"NaN dash and phase",
       [](TPDFVelmor& d) {
         d.SetLineWidth(2);
         d.SetLineDash({std::nanf(""), 1}, std::nan(""));
         d.BeginPath();
         d.MoveTo(0, 5);
         d.AddLineToPath(30, 5);
         d.StrokePath();
       }},
      {"tiny dashes on a long line",
       [](TPDFVelmor& d) {
         d.SetLineWidth(1);
         d.SetLineDash({1e-7f, 1e-7f}, 0);
         d.BeginPath();
         d.MoveTo(-1e6, 5);
         d.AddLineToPath(1e6, 5);
         d.StrokePath();
       }},
      {"NaN and infinite coordinates",
       [](TPDFVelmor& d) {
         d.BeginPath();
         d.MoveTo(std::nan(""), 0);
         d.AddLineToPath(INFINITY, -INFINITY);
         d.AddBezierToPath(1e300, -1e300, std::nan(""), 3, 4, 5);
         d.FillPath();
       }},
      {"NaN width and miter limit",
       [](TPDFVelmor& d) {
         d.SetLineWidth(std::nan(""));
         d.SetMiterLimit(-INFINITY);
         d.BeginPath();
         d.MoveTo(0, 0);
         d.AddLineToPath(10, 10);
         d.StrokePath();
       }},
      {"huge width",
       [](TPDFVelmor& d) {
         d.SetLineWidth(1e30);
         d.SetStrokeColor(0xFFFFFF);
         d.BeginPath();
         d.MoveTo(0, 0);
         d.AddLineToPath(10, 10);
         d.StrokePath();
       }},
      {"degenerate image parallelogram",
       [](TPDFVelmor& d) {
         TBRKBitmap bm(2, 2, TBRKPixelFormat::pf24bit);
         d.DrawImagePoints(0, 0, 10, 10, 20, 20, bm);  // all three on one line
         d.DrawImage(bm, 0, 0, 0, 10);
         d.DrawImage(bm, std::nan(""), 0, 10, 10);
       }},
      {"nearly singular image parallelogram",
       [](TPDFVelmor& d) {
         TBRKBitmap bm(3, 2, TBRKPixelFormat::pf24bit);
         d.DrawImagePoints(2.140625, 33, -20, -20, -20, -20, bm);  // rounding leaves a tiny determinant
         d.DrawImagePoints(0, 0, 1e-9, 0, 0, 1e-9, bm);            // squeezed far below a pixel
         d.SmoothingOff();
         d.DrawImagePoints(57.3, -20, -20, -3e54, 57.3, 57.3, bm);  // device origin far out in image space
         d.SmoothingOn();
       }},
      {"nearly singular texture brush",
       [](TPDFVelmor& d) {
         TBRKBitmap tile(3, 2, TBRKPixelFormat::pf24bit);
         TBRKBrush b =
             TBRKBrush::Texture(tile, TBRKMatrix{-22.140625 / 3, -53.0 / 3, -22.140625 / 2, -53.0 / 2, 2, 33});
         EXPECT_FALSE(b.Valid());
         d.BeginPath();
         d.MoveTo(0, 0);
         d.AddLineToPath(30, 0);
         d.AddLineToPath(30, 30);
         d.Graphics()->FillPath(TBRKBrush::Texture(tile, TBRKMatrix{1e-7, 0, 0, 1e-7, 0, 0}), false);
         d.NullPath();
       }},
      {"clip to nothing, then restore",
       [](TPDFVelmor& d) {
         int h = d.GetCurrentClipRegion();
         d.BeginPath();
         d.MoveTo(5, 5);
         d.AddLineToPath(5, 5);
         d.SetClippingPath(TPDFFillMode::pfWinding);
         d.NullPath();
         d.SetClippingRegion(h);
       }},
      {"restore of an unknown handle",
       [](TPDFVelmor& d) {
         d.SetClippingRegion(12345);
         d.SetClippingRegion(-3);
       }},
  };
  for (const auto& t : traps) {
    SCOPED_TRACE(t.Name);
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    t.Run(d);
    ExpectStillDraws(d, p);
  }
}

TEST(VelmorTraps, HugeRectangleFillsItsVisiblePart) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  Page p(100, 40);
  TPDFVelmor d;
  Bind(d, p, true);
  FillRect(d, 0, 0, 50, 1e8, kRed);
  EXPECT_EQ(p.At(25, 20), kRed);
  EXPECT_EQ(p.At(49, 39), kRed);
  EXPECT_EQ(p.At(50, 20), kWhite);
  EXPECT_EQ(p.At(75, 20), kWhite);
  FillRect(d, -1e12, -1e12, 1e12, 1e12, kBlue);
  EXPECT_EQ(p.At(99, 0), kBlue);
  EXPECT_EQ(d.Graphics()->RecoveryCountForTesting(), 0);
}

// ---------------------------------------------------------------- binding fallback

TEST(VelmorBinding, FailedBindingMakesEveryDeviceFallBack) {
  for (TGDIPlusLoadState state : {TGDIPlusLoadState::lsNotLoaded, TGDIPlusLoadState::lsIncomplete}) {
    ForceGDIPlusLoadStateForTesting(state);
    Page p;
    TPDFVelmor d;
    TGDIPlusSettings s;
    d.UseGDIPlusModel(p.Bitmap.Canvas(), s);
    EXPECT_EQ(d.Model(), TPDFVelmorModel::pmGDI);
    EXPECT_EQ(GDIPlusLoadState(), state);
    // Opaque, unclipped.
    d.BeginPath();
    Rect(d, 0, 0, 10, 10);
    d.SetClippingPath(TPDFFillMode::pfWinding);
    d.NullPath();
    d.SetFillAlpha(0.25);
    FillRect(d, 0, 0, 40, 40, kRed);
    EXPECT_EQ(p.At(30, 30), kRed);
  }
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsNotTried);
  EXPECT_EQ(LoadGDIPlus(), TGDIPlusLoadState::lsBound);
}

TEST(VelmorImages, DrawImagePointsAndPlainModelImages) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  TBRKBitmap img(2, 2, TBRKPixelFormat::pf24bit);
  img.SetPixel(0, 0, kRed);
  img.SetPixel(1, 0, kBlue);
  img.SetPixel(0, 1, kBlue);
  img.SetPixel(1, 1, kRed);
  {
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.DrawImagePoints(10, 10, 30, 10, 10, 30, img);
    EXPECT_EQ(p.At(12, 12), kRed);
    EXPECT_EQ(p.At(27, 12), kBlue);
    EXPECT_EQ(p.At(12, 27), kBlue);
    EXPECT_EQ(p.At(27, 27), kRed);
    EXPECT_EQ(p.At(9, 9), kWhite);
    EXPECT_EQ(p.At(30, 30), kWhite);
  }
  {
    Page p;
    TPDFVelmor d;
    Bind(d, p, false);
    d.DrawImagePoints(10, 10, 30, 10, 10, 30, img);  // not drawn in the plain model
    EXPECT_EQ(p.At(12, 12), kWhite);
    d.DrawImage(img, 10.4, 10.4, 20, 20);
    EXPECT_EQ(p.At(10, 10), kRed);
    EXPECT_EQ(p.At(29, 29), kRed);
    EXPECT_EQ(p.At(29, 10), kBlue);
    EXPECT_EQ(p.At(30, 30), kWhite);
  }
}

// An upright picture covers every pixel it touches, part pixels at its edges
// included: pdftoppm and mutool both fill pixels 10 to 30 for a picture from
// 10.2 to 30.2, 50 to 70 for 50.5 to 70.5 and 90 to 110 for 90.8 to 110.8
// (checked at 96 dpi with a 2 x 2 image), turned or not.
TEST(VelmorImages, UprightPicturesCoverThePixelsTheyTouch) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  TBRKBitmap img(2, 2, TBRKPixelFormat::pf24bit);
  for (int y : {0, 1})
    for (int x : {0, 1}) img.SetPixel(x, y, kRed);
  struct Case {
    double From, To;
    int First, Last;
  } cases[] = {{10.2, 30.2, 10, 30}, {50.5, 70.5, 50, 70}, {90.8, 110.8, 90, 110}, {20, 40, 20, 39}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.From);
    for (bool turned : {false, true}) {
      Page p(128, 128);
      TPDFVelmor d;
      Bind(d, p, true);
      if (turned)  // a quarter turn: the top edge runs down the page
        d.DrawImagePoints(c.To, c.From, c.To, c.To, c.From, c.From, img);
      else
        d.DrawImagePoints(c.From, c.From, c.To, c.From, c.From, c.To, img);
      for (int i : {c.First, c.Last}) {
        EXPECT_EQ(p.At(i, c.First), kRed) << turned << " " << i;
        EXPECT_EQ(p.At(c.First, i), kRed) << turned << " " << i;
      }
      EXPECT_EQ(p.At(c.First - 1, c.First), kWhite) << turned;
      EXPECT_EQ(p.At(c.Last + 1, c.First), kWhite) << turned;
      EXPECT_EQ(p.At(c.First, c.Last + 1), kWhite) << turned;
    }
  }
}

// A picture thinner than a pixel (a rule drawn as a 1 x 1 image) shows one
// pixel thick about its middle, with smoothing on or off; a flat one shows
// nothing. The widened bands below fall on whole pixels, so that smoothing
// leaves the edge pixels nearly untouched.
TEST(VelmorImages, PicturesThinnerThanAPixelShowOnePixelThick) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  TBRKBitmap dot(1, 1, TBRKPixelFormat::pf24bit);
  dot.SetPixel(0, 0, kRed);
  // Red or white, within a few levels of coverage at smoothed edges.
  auto near = [](TColor C, TColor Want) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((C >> shift) & 0xFF) - int((Want >> shift) & 0xFF)) > 8) return false;
    return true;
  };
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth);
    TGDIPlusSettings s;
    s.SmoothImages = smooth;
    auto page = [&](auto Draw) {
      auto p = std::make_unique<Page>();
      TPDFVelmor d;
      d.UseGDIPlusModel(p->Bitmap.Canvas(), s);
      Draw(d);
      return p;
    };
    // Rows 10.18 to 10.82: widened about 10.5 to rows 10 to 11, row 10 alone.
    auto p = page([&](TPDFVelmor& d) { d.DrawImagePoints(5, 10.18, 30, 10.18, 5, 10.82, dot); });
    for (int x : {5, 17, 29}) EXPECT_TRUE(near(p->At(x, 10), kRed)) << x;
    for (int x : {4, 30}) EXPECT_TRUE(near(p->At(x, 10), kWhite)) << x;
    EXPECT_TRUE(near(p->At(17, 9), kWhite));
    EXPECT_TRUE(near(p->At(17, 11), kWhite));
    // Upside down and 0.3 wide, columns 20.35 to 20.65: column 20 from row 5 to row 24.
    p = page([&](TPDFVelmor& d) { d.DrawImagePoints(20.65, 25, 20.35, 25, 20.65, 5, dot); });
    for (int y : {5, 15, 24}) EXPECT_TRUE(near(p->At(20, y), kRed)) << y;
    for (auto [x, y] : {std::pair{19, 15}, {21, 15}, {20, 25}, {20, 4}})
      EXPECT_TRUE(near(p->At(x, y), kWhite)) << x << "," << y;
    // Sheared into a sliver 0.01 thick about row 20.5: widened across, not
    // lengthened (it still ends near x = 30).
    p = page([&](TPDFVelmor& d) { d.DrawImagePoints(10, 20.495, 30, 20.495, 10.5, 20.505, dot); });
    EXPECT_TRUE(near(p->At(20, 20), kRed));
    for (auto [x, y] : {std::pair{32, 20}, {9, 20}, {20, 19}, {20, 21}})
      EXPECT_TRUE(near(p->At(x, y), kWhite)) << x << "," << y;
    // A rule 0.5 thick about 10.55 (rows 10.3 to 10.8) and one about column
    // 30.55: row 10 and column 30 alone, as pdftoppm and mutool draw them,
    // not the two pixels the widened band straddles.
    p = page([&](TPDFVelmor& d) { d.DrawImagePoints(5, 10.3, 25, 10.3, 5, 10.8, dot); });
    EXPECT_TRUE(near(p->At(15, 10), kRed));
    for (int y : {9, 11}) EXPECT_TRUE(near(p->At(15, y), kWhite)) << y;
    p = page([&](TPDFVelmor& d) { d.DrawImagePoints(30.3, 5, 30.8, 5, 30.3, 25, dot); });
    EXPECT_TRUE(near(p->At(30, 15), kRed));
    for (int x : {29, 31}) EXPECT_TRUE(near(p->At(x, 15), kWhite)) << x;
    // Flat: nothing.
    p = page([&](TPDFVelmor& d) { d.DrawImagePoints(5, 10, 30, 10, 5, 10, dot); });
    for (int y : {9, 10}) EXPECT_EQ(p->At(17, y), kWhite) << y;
  }
}

TEST(VelmorStroke, SquareCapsExtendUndashedLinesOnlyAndPhaseShiftsDashes) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  struct Case {
    TGPDashArray Dash;
    double Phase;
    std::vector<int> On, Off;
  } cases[] = {
      {{}, 0, {8, 9, 10, 29, 30, 31}, {7, 32}},                // square caps: half the width beyond each end
      {{2, 1}, 0, {10, 17, 22, 29}, {9, 18, 21, 30}},          // 8 on, 4 off, flat dash ends
      {{2, 1}, 1, {10, 13, 18, 25}, {9, 14, 17, 26, 29, 30}},  // phase of one pen width: 4 on first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dash.size() + c.Phase);
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.SetStrokeColor(kBlue);
    d.SetLineWidth(4);
    d.SetLineCapStyle(2);
    d.SetLineDash(c.Dash, c.Phase);
    d.BeginPath();
    d.MoveTo(10, 20);
    d.AddLineToPath(30, 20);
    d.StrokePath();
    for (int x : c.On) EXPECT_EQ(p.At(x, 20), kBlue) << x;
    for (int x : c.Off) EXPECT_EQ(p.At(x, 20), kWhite) << x;
  }
}

TEST(VelmorStroke, AllZeroDashesWithButtCapsStrokeNothing) {
  // pdftoppm and mutool draw nothing for [0 0] 0 d and [0] 0 d with butt caps;
  // a pattern with one length above zero still dashes.
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  struct Case {
    TGPDashArray Dash;
    bool Drawn;
  } cases[] = {{{0, 0}, false}, {{0}, false}, {{0, 2}, false}, {{2, 0}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dash.size() * 10 + c.Dash[0]);
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.SetStrokeColor(kBlue);
    d.SetLineWidth(4);
    d.SetLineCapStyle(0);
    d.SetLineDash(c.Dash, 0);
    d.BeginPath();
    d.MoveTo(10, 20);
    d.AddLineToPath(30, 20);
    d.StrokePath();
    EXPECT_EQ(p.At(20, 20) == kBlue, c.Drawn);
  }
}

TEST(VelmorTraps, FarGeometryIsCutNotBent) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  // A wedge whose far edge comes back to (0, 10) with a slope of about 0.1.
  auto farWedge = [](TPDFVelmor& d) {
    d.BeginPath();
    d.MoveTo(0, 0);
    d.AddLineToPath(1e8, 0);
    d.AddLineToPath(1e8, 1e7);
    d.AddLineToPath(0, 10);
    d.ClosePath();
  };
  {
    // A line towards (1e8, 2e7) keeps its slope of 0.2 on the page.
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.SetStrokeColor(kBlue);
    d.SetLineWidth(2);
    d.BeginPath();
    d.MoveTo(0, 0);
    d.AddLineToPath(1e8, 2e7);
    d.StrokePath();
    EXPECT_EQ(p.At(20, 4), kBlue);
    EXPECT_EQ(p.At(20, 20), kWhite);
  }
  {
    // A fill of the far wedge.
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.SetFillColor(kRed);
    farWedge(d);
    d.FillPath();
    EXPECT_EQ(p.At(20, 5), kRed);
    EXPECT_EQ(p.At(20, 20), kWhite);
    EXPECT_EQ(d.Graphics()->RecoveryCountForTesting(), 0);
  }
  {
    // Dashes keep their phase across the cut: 1e7 + 2 pixels before x = 0.
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.SetStrokeColor(kBlue);
    d.SetLineWidth(2);
    d.SetLineDash({2, 2}, 0);
    d.BeginPath();
    d.MoveTo(-1e7 - 2, 10);
    d.AddLineToPath(40, 10);
    d.StrokePath();
    for (int x : {0, 1, 6, 9, 14}) EXPECT_EQ(p.At(x, 10), kBlue) << x;
    for (int x : {2, 5, 10, 13}) EXPECT_EQ(p.At(x, 10), kWhite) << x;
  }
  {
    // A picture reaching far beyond the box keeps its mapping: its pixels
    // are 312.5 device pixels wide, the first ends at x = 20.
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    TBRKBitmap img(32000, 1, TBRKPixelFormat::pf24bit);
    for (int x = 0; x < 32000; ++x) img.SetPixel(x, 0, x == 0 ? kRed : kBlue);
    d.DrawImagePoints(20 - 312.5, 0, 20 - 312.5 + 1e7, 0, 20 - 312.5, 40, img);
    EXPECT_EQ(p.At(10, 20), kRed);
    EXPECT_EQ(p.At(30, 20), kBlue);
    EXPECT_EQ(d.Graphics()->RecoveryCountForTesting(), 0);
  }
  {
    // A far clip keeps the slope of its edge too.
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    farWedge(d);
    d.SetClippingPath(TPDFFillMode::pfWinding);
    d.NullPath();
    FillRect(d, 0, 0, 40, 40, kRed);
    EXPECT_EQ(p.At(20, 5), kRed);
    EXPECT_EQ(p.At(20, 20), kWhite);
  }
}

// ---------------------------------------------------------------- transparency, joins, deep clips, recovery

TEST_F(VelmorClip, HalfTransparentStrokeOverWhiteAndOverItsOpaqueFill) {
  // Stroke alpha 0.5 is the alpha byte 128: a channel the red pen lacks keeps
  // 255 x 127/255 = 127 of white, and over blue red gets 128 and blue 127.
  D.SetFillColor(kBlue);
  D.SetFillAlpha(1);
  D.SetStrokeColor(kRed);
  D.SetStrokeAlpha(0.5);
  D.SetLineWidth(4);
  D.BeginPath();
  Rect(D, 10, 10, 30, 30);
  D.StrokeAndFillPath();
  EXPECT_EQ(P.At(20, 20), kBlue);                             // the fill, away from the stroke, is opaque
  const TColor Outside = P.At(8, 20), Inside = P.At(10, 20);  // the two halves of the stroke
  EXPECT_EQ(ColorRed(Outside), 255);
  EXPECT_NEAR(ColorGreen(Outside), 127, 1);
  EXPECT_NEAR(ColorBlue(Outside), 127, 1);
  EXPECT_NEAR(ColorRed(Inside), 128, 1);
  EXPECT_EQ(ColorGreen(Inside), 0);
  EXPECT_NEAR(ColorBlue(Inside), 127, 1);
}

TEST(VelmorStroke, SharpMiterJoinUnderLimitsOneAndTen) {
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  // Two segments meet at (20, 12) at 53.13 degrees under a 6-pixel pen: the
  // miter is 1/sin(26.57) = 2.24 pen widths long. Limit 10 keeps its tip at
  // y 12 - 6.71 = 5.29; limit 1 bevels it at y 12 - 3 sin(26.57) = 10.66.
  for (double Limit : {1.0, 10.0}) {
    SCOPED_TRACE(Limit);
    Page p;
    TPDFVelmor d;
    Bind(d, p, true);
    d.SetStrokeColor(kBlue);
    d.SetLineWidth(6);
    d.SetLineJoinStyle(0);
    d.SetMiterLimit(Limit);
    d.BeginPath();
    d.MoveTo(5, 42);
    d.AddLineToPath(20, 12);
    d.AddLineToPath(35, 42);
    d.StrokePath();
    EXPECT_EQ(p.At(20, 8), Limit == 10 ? kBlue : kWhite);  // inside the miter's tip, above the bevel
    EXPECT_EQ(p.At(19, 8), Limit == 10 ? kBlue : kWhite);
    EXPECT_EQ(p.At(20, 14), kBlue);  // inside the second segment
    EXPECT_EQ(p.At(20, 4), kWhite);  // above the tip
  }
}

TEST_F(VelmorClip, DeepRestoreReappliesItsFirstLevel) {
  // Past its first 1024 clips the layer keeps a saved state only every 64:
  // going back to depth 1030 restores the state saved at 1024 and applies
  // clips 1025 to 1030 again. Only the first of them clips (the left half).
  for (int i = 0; i < 1024; ++i) ClipTo(D, 0, 0, 40, 40);
  ClipTo(D, 0, 0, 20, 40);
  for (int i = 0; i < 5; ++i) ClipTo(D, 0, 0, 40, 40);
  const int Left = D.GetCurrentClipRegion();
  for (int i = 0; i < 100; ++i) ClipTo(D, 0, 0, 40, 40);  // past the state saved at 1088
  ClipTo(D, 0, 0, 40, 20);
  EXPECT_EQ(FilledQuarters(D, P), "1000");
  D.SetClippingRegion(Left);
  EXPECT_EQ(FilledQuarters(D, P), "1010");
}

TEST_F(VelmorClip, RecoveryFromACairoErrorKeepsTheClip) {
  // Two clips, the first of them the left half: after cairo fails and is
  // rebuilt, both clip again, and saved regions still restore.
  const int Whole = D.GetCurrentClipRegion();
  ClipTo(D, 0, 0, 20, 40);
  const int Left = D.GetCurrentClipRegion();
  ClipTo(D, 0, 0, 40, 20);
  D.Graphics()->FailForTesting();
  EXPECT_EQ(D.Graphics()->RecoveryCountForTesting(), 1);
  EXPECT_EQ(FilledQuarters(D, P), "1000");
  D.SetClippingRegion(Left);
  EXPECT_EQ(FilledQuarters(D, P), "1010");
  D.SetClippingRegion(Whole);
  EXPECT_EQ(FilledQuarters(D, P), "1111");
}
