// Uncoloured Type 3 glyphs drawn once and painted many times. A d1 glyph
// ignores the colour operators of its procedure and paints in the text's fill
// colour (ISO 32000-1, 9.6.5): when its procedure only draws paths (and image
// masks) it is run once per size and place within a pixel, off the page, in
// black on white; what it inked is kept as a coverage and painted in the
// colour of the moment through the page's clip, as the glyphs of other fonts
// are. Painting a coverage once equals painting the procedure's shapes one
// after another when they are opaque and blend normally, and so only then
// (or when there is one shape) is the coverage used.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_strings.h"
#include "engine/device/glyph_cache.h"
#include "engine/images/inline_image.h"
#include "engine/render/content_interpreter.h"

namespace kfv {

namespace {

// Steps of a pixel the origin is placed to, and of a pixel the glyph's size
// is kept to across its reach, as for the glyphs of other fonts.
constexpr int kSubpixelSteps = TPDFGlyphCache::kSubpixelSteps;
constexpr double kSizeSteps = 64;

double Norm(const TPDFXForm& M) { return std::sqrt(M.eM11 * M.eM11 + M.eM12 * M.eM12 + M.eM21 * M.eM21 + M.eM22 * M.eM22); }

// Reads a glyph procedure: does it begin with d1 and then only draw paths,
// clip, set line state, ignored colours, q, Q, cm and inline image masks?
// Where do its points lie, and how wide are its strokes?
void ReadType3MaskPlan(TPDFRenderer::TType3MaskPlan& Plan, const TPDFFindObjectEvent& OnFindObject) {
  const std::string_view data = Plan.Proc;
  TPDFContentTokenizer tok(data);
  struct TState {
    TPDFXForm M;
    double Width = 0;
    bool WidthSet = false;
  };
  TState st;
  std::vector<TState> saved;
  std::vector<double> numbers;
  int names = 0;
  bool array = false, begun = false;
  int shapes = 0;  // paths painted (a lone image mask keeps its own road)
  double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  auto point = [&](double X, double Y) {
    const TPDFPoint p = TransformPoint(st.M, X, Y);
    box[0] = std::min(box[0], p.X), box[1] = std::min(box[1], p.Y);
    box[2] = std::max(box[2], p.X), box[3] = std::max(box[3], p.Y);
  };
  for (;;) {
    const std::string_view t = tok.Next();
    if (t.empty()) break;
    ++Plan.Tokens;
    const char c = t[0];
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      double v = 0;
      ParseDecimalText(t, v);
      if (!std::isfinite(v)) return;
      numbers.push_back(v);
      continue;
    }
    if (c == '/') {
      ++names;
      continue;
    }
    if (t == "[" || t == "]") {
      array = true;
      continue;
    }
    const size_t n = numbers.size();
    const auto exactly = [&](size_t Count) { return n == Count && names == 0 && !array; };
    if (!begun) {
      if (t != "d1" || !exactly(6)) return;
      begun = true;
    } else if (t == "q") {
      if (!exactly(0)) return;
      saved.push_back(st);
    } else if (t == "Q") {
      if (!exactly(0) || saved.empty()) return;
      st = saved.back();
      saved.pop_back();
    } else if (t == "cm") {
      if (!exactly(6)) return;
      MultiplyXForm(st.M, TPDFXForm{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]}, st.M);
    } else if (t == "m" || t == "l") {
      if (!exactly(2)) return;
      point(numbers[0], numbers[1]);
    } else if (t == "c" || t == "v" || t == "y") {
      if (!exactly(t == "c" ? 6 : 4)) return;
      for (size_t i = 0; i < n; i += 2) point(numbers[i], numbers[i + 1]);
    } else if (t == "re") {
      if (!exactly(4)) return;
      point(numbers[0], numbers[1]);
      point(numbers[0] + numbers[2], numbers[1]);
      point(numbers[0], numbers[1] + numbers[3]);
      point(numbers[0] + numbers[2], numbers[1] + numbers[3]);
    } else if (t == "h" || t == "n" || t == "W" || t == "W*") {
      if (!exactly(0)) return;
    } else if (t == "f" || t == "F" || t == "f*") {
      if (!exactly(0)) return;
      ++Plan.Paints;
      ++shapes;
    } else if (t == "S" || t == "s" || t == "B" || t == "B*" || t == "b" || t == "b*") {
      if (!exactly(0)) return;
      ++Plan.Paints;
      ++shapes;
      Plan.Strokes = true;
      const double scale = Norm(st.M);
      if (st.WidthSet)
        Plan.Reach = std::max(Plan.Reach, 0.5 * std::fabs(st.Width) * scale);
      else
        Plan.InheritedReach = std::max(Plan.InheritedReach, scale);
    } else if (t == "w") {
      if (!exactly(1)) return;
      st.Width = numbers[0];
      st.WidthSet = true;
    } else if (t == "M") {
      if (!exactly(1)) return;
      Plan.Miter = std::max(Plan.Miter, numbers[0]);
    } else if (t == "J" || t == "j" || t == "i") {
      if (!exactly(1)) return;
    } else if (t == "d") {
      if (!array || n < 1 || names != 0) return;
    } else if (t == "ri") {
      if (n != 0 || names != 1 || array) return;
    } else if (t == "g" || t == "G" || t == "rg" || t == "RG" || t == "k" || t == "K" || t == "sc" || t == "SC" ||
               t == "scn" || t == "SCN" || t == "cs" || t == "CS") {
      // Colours are ignored after d1.
      if (array) return;
    } else if (t == "BI") {
      if (!exactly(0)) return;
      const size_t after = tok.Position();
      if (after >= size_t(INT32_MAX)) return;
      int32_t pos = int32_t(after + 1);
      TPDFInlineImage img;
      if (!ParseInlineImage(data, pos, img, OnFindObject, nullptr) || !img.ImageMask) return;
      tok.SetPosition(size_t(std::max(pos, 1) - 1));
      point(0, 0), point(1, 0), point(0, 1), point(1, 1);
      ++Plan.Paints;
    } else {
      return;
    }
    numbers.clear();
    names = 0;
    array = false;
  }
  if (!numbers.empty() || names != 0 || array || !(box[2] >= box[0]) || !(box[3] >= box[1])) return;
  std::copy(box, box + 4, Plan.Box);
  Plan.Masks = shapes > 0;
}

template <typename T>
void AppendBytes(std::string& Key, const T& Value) {
  Key.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

}  // namespace

bool TPDFContentInterpreter::PaintType3MaskGlyph(const std::string& Proc, TPDFDictionary* FontDict, double RX,
                                                 double RY, const TPDFXForm& Glyph) {
  // Only plain filled text on a page image, in a colour.
  if (GS.TextRenderingMode != 0 || R.Destination == rdPrinter || Device.Model() != TPDFVelmorModel::pmGDIPlus ||
      !Device.PaintsGlyphMasks() || GS.FillPattern)
    return false;
  auto it = R.FType3MaskPlans.find(&Proc);
  if (it == R.FType3MaskPlans.end() || it->second.Proc != Proc) {
    constexpr uint64_t kPlanBytes = 4'000'000;
    if (R.FType3MaskPlanBytes + Proc.size() > kPlanBytes) {
      R.FType3MaskPlans.clear();
      R.FType3MaskPlanBytes = 0;
    }
    if (it != R.FType3MaskPlans.end()) {
      R.FType3MaskPlanBytes -= it->second.Proc.size();
      R.FType3MaskPlans.erase(it);
    }
    TPDFRenderer::TType3MaskPlan plan;
    plan.Proc = Proc;
    plan.Serial = ++R.FType3MaskSerial;
    ReadType3MaskPlan(plan, R.OnFindObject);
    R.FType3MaskPlanBytes += Proc.size();
    it = R.FType3MaskPlans.emplace(&Proc, std::move(plan)).first;
  }
  const TPDFRenderer::TType3MaskPlan& plan = it->second;
  if (!plan.Masks) return false;
  // Strokes in the fill's colour and alpha only; several shapes only opaque
  // and blended normally (then one painting of their union is the same).
  if (plan.Strokes && (GS.StrokePattern || GS.StrokeColor != GS.FillColor || GS.StrokeAlpha != GS.FillAlpha))
    return false;
  if (plan.Paints > 1 && (GS.FillAlpha != 1 || GS.BlendMode != TPDFBlendMode::bmNormal ||
                          Device.BlendMode() != TPDFBlendMode::bmNormal))
    return false;
  // Limits the procedure would run into are met by running it.
  TPDFRenderGuard& guard = *R.Guard;
  if (guard.Depth >= kMaxContentNesting || guard.Operators + plan.Tokens > kMaxRenderOperators ||
      (guard.Stop && guard.Stop->load(std::memory_order_relaxed)))
    return false;

  // The glyph's size to a 64th of a pixel across its reach, its origin to a
  // quarter of a pixel.
  const double reach = std::max({std::fabs(plan.Box[0]), std::fabs(plan.Box[1]), std::fabs(plan.Box[2]),
                                 std::fabs(plan.Box[3]), 1e-9});
  const double m[4] = {Glyph.eM11, Glyph.eM12, Glyph.eM21, Glyph.eM22};
  int32_t q[4];
  for (int i = 0; i < 4; ++i) {
    const double s = std::nearbyint(m[i] * reach * kSizeSteps);
    if (!(std::fabs(s) < 1e9)) return false;
    q[i] = int32_t(s);
  }
  const TPDFPoint o = TransformPoint(Glyph, RX, RY);
  const double ox = std::floor(o.X * kSubpixelSteps + 0.5), oy = std::floor(o.Y * kSubpixelSteps + 0.5);
  if (!(std::fabs(ox) < 1e6 * kSubpixelSteps) || !(std::fabs(oy) < 1e6 * kSubpixelSteps)) return false;
  const int px = int(std::floor(ox / kSubpixelSteps)), py = int(std::floor(oy / kSubpixelSteps));
  const uint8_t subX = uint8_t(int(ox) - px * kSubpixelSteps), subY = uint8_t(int(oy) - py * kSubpixelSteps);

  std::string key;
  key.reserve(64);
  AppendBytes(key, plan.Serial);
  AppendBytes(key, q);
  key += char(subX);
  key += char(subY);
  if (plan.Strokes) {
    AppendBytes(key, GS.LineWidth);
    AppendBytes(key, GS.LineCap);
    AppendBytes(key, GS.LineJoin);
    AppendBytes(key, GS.MiterLimit);
    AppendBytes(key, GS.DashPhase);
    for (double d : GS.DashArray) AppendBytes(key, d);
  }

  TPDFGlyphImageCache& kept = R.FGlyphImages;
  const TBRKCoverageMask* mask = kept.FindMask(key);
  if (!mask) {
    // Its box on the device about the whole pixel of its origin, with the
    // reach of its strokes and a pixel to spare for smoothing.
    const double scale = kSizeSteps * reach;
    const TPDFXForm size{q[0] / scale, q[1] / scale, q[2] / scale, q[3] / scale, double(subX) / kSubpixelSteps,
                         double(subY) / kSubpixelSteps};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : {std::pair{plan.Box[0], plan.Box[1]}, {plan.Box[0], plan.Box[3]},
                               {plan.Box[2], plan.Box[1]}, {plan.Box[2], plan.Box[3]}}) {
      const TPDFPoint p = TransformPoint(size, x, y);
      x0 = std::min(x0, p.X), x1 = std::max(x1, p.X), y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    double stroke = 0;
    if (plan.Strokes) {
      const double half = std::max(plan.Reach, 0.5 * std::fabs(GS.LineWidth) * plan.InheritedReach);
      stroke = half * std::max({1.5, plan.Miter, GS.MiterLimit}) * Norm(size);
    }
    const double margin = stroke + 2;
    const double left = std::floor(x0 - margin), top = std::floor(y0 - margin);
    const double right = std::ceil(x1 + margin), bottom = std::ceil(y1 + margin);
    constexpr int kMaxSide = TPDFGlyphCache::kMaxGlyphPixels;
    if (!(right - left <= kMaxSide) || !(bottom - top <= kMaxSide)) return false;
    const int w = int(right - left), h = int(bottom - top);

    // Run once, off the page: black on white, nothing of the page's state
    // but the line's.
    TBRKBitmap ink;
    ink.SetSizeWhite(w, h);
    {
      TPDFVelmor off;
      off.SetPageHeight(Device.PageHeight());
      off.UseGDIPlusModel(ink.Canvas(), R.GDIPlusSettings);
      TPDFGraphicsState st = GS;
      st.FillColor = st.StrokeColor = 0;
      st.FillColorSpace = st.StrokeColorSpace = "DeviceGray";
      st.FillPattern = st.StrokePattern = nullptr;
      st.FillAlpha = st.StrokeAlpha = 1;
      st.BlendMode = TPDFBlendMode::bmNormal;
      st.ClipRegion = 0;
      TPDFDictionary* const savedParent = R.ParentResources;
      R.ParentResources = Resources;
      R.CanvasMat = size;
      R.CanvasMat.eDx -= left;
      R.CanvasMat.eDy -= top;
      R.FUseInitialState = true;
      R.FInitialState = std::move(st);
      ++kept.MaskRuns;
      {
        struct TInGlyph {
          int& Depth;
          ~TInGlyph() { --Depth; }
        } inGlyph{++R.Type3GlyphDepth};
        R.RenderContent(off, FontDict, &Proc, nullptr);
      }
      R.ParentResources = savedParent;
    }
    auto made = TBRKCoverageMask::FromInk(ink, int(left), int(top));
    if (!made) return false;
    mask = kept.AddMask(std::move(key), std::move(made));
  } else {
    guard.Operators += plan.Tokens;
  }
  SelectFillState(TPDFFillMode::pfWinding);
  if (!mask->Empty()) Device.FillGlyphMask(*mask, px, py);
  return true;
}

}  // namespace kfv
