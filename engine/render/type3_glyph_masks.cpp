// Uncoloured Type 3 glyphs drawn once and painted many times. A d1 glyph
// ignores the colour operators of its procedure and paints in the text's fill
// colour (ISO 32000-1, 9.6.5): when its procedure only draws paths (and image
// masks) and it is shown again at a size and place within a pixel, it is run
// once more off the page, in black on white; what it inked is kept for the
// document as a coverage and painted in the colour of the moment through the
// page's clip, as the glyphs of other fonts are. Painting a coverage once equals painting the procedure's shapes one
// after another when they are opaque and blend normally, and so only then
// (or when there is one shape) is the coverage used.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/device/glyph_cache.h"
#include "engine/images/inline_image.h"
#include "engine/render/content_interpreter.h"
#include "engine/render/text_font_access.h"

namespace kfv {

namespace {

// Steps of a pixel the origin is placed to, as for the glyphs of other
// fonts; steps of a device pixel per glyph unit the glyph's size is told
// apart by: a 64th of a pixel across 65536 units.
constexpr int kSubpixelSteps = TPDFGlyphCache::kSubpixelSteps;
constexpr double kSizeSteps = 1 << 22;

double Norm(const TPDFXForm& M) {
  return std::sqrt(M.eM11 * M.eM11 + M.eM12 * M.eM12 + M.eM21 * M.eM21 + M.eM22 * M.eM22);
}

// An ExtGState whose entries the renderer draws nothing differently for (a
// soft mask, overprint, a transfer function) changes nothing a coverage
// would show; one that sets line state, alpha, a blend mode or a font does.
bool InertExtGState(TPDFDictionary* Resources, std::string_view Name, const TPDFFindObjectEvent& Find) {
  if (!Resources || Name.size() < 2 || Name[0] != '/' || Name.find('#') != std::string_view::npos) return false;
  Name.remove_prefix(1);
  auto* all = PDFCast<TPDFDictionary>(PDFEntry(Resources, "ExtGState", Find));
  auto* d = all ? PDFCast<TPDFDictionary>(PDFEntry(all, Name, Find)) : nullptr;
  if (!d) return true;  // nothing to set
  for (const char* key : {"LW", "LC", "LJ", "ML", "Font", "D", "CA", "ca", "BM"})
    if (d->FindValueByKeyName(key)) return false;
  return true;
}

// Reads a glyph procedure: does it begin with d1 and then only draw paths,
// clip, set line state, ignored colours, q, Q, cm and inline image masks
// (and is more than the lone image mask the bitmap glyphs' road takes)?
// Where do its points lie, how wide are its strokes, in what order does it
// fill and stroke?
void ReadType3MaskPlan(TPDFType3MaskPlan& Plan, std::string_view Proc, TPDFDictionary* FontDict,
                       const TPDFFindObjectEvent& OnFindObject) {
  const std::string_view data = Proc;
  TPDFContentTokenizer tok(data);
  struct TState {
    TPDFXForm M;
    double Width = 0;
    bool WidthSet = false;
  };
  TState st;
  std::vector<TState> saved;
  std::vector<double> numbers;
  std::string_view name;
  int names = 0;
  bool array = false, begun = false, stroked = false;
  int images = 0, others = 0;  // image masks, and operators besides q, Q, cm and BI
  // Resources of its own: without them it would name the caller's.
  auto* resources = FontDict ? PDFCast<TPDFDictionary>(PDFEntry(FontDict, "Resources", OnFindObject)) : nullptr;
  double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  auto point = [&](double X, double Y) {
    const TPDFPoint p = TransformPoint(st.M, X, Y);
    box[0] = std::min(box[0], p.X), box[1] = std::min(box[1], p.Y);
    box[2] = std::max(box[2], p.X), box[3] = std::max(box[3], p.Y);
  };
  auto fill = [&] {
    ++Plan.Fills;
    if (stroked) Plan.FillAfterStroke = true;
  };
  for (;;) {
    const std::string_view t = tok.Next();
    if (t.empty()) break;
    ++Plan.Tokens;
    const char c = t[0];
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      double v = 0;
      ParseDecimalText(t, v);
      // d1's operands are not read: whatever they are.
      if (!std::isfinite(v) && begun) return;
      numbers.push_back(v);
      continue;
    }
    if (c == '/') {
      ++names;
      name = t;
      continue;
    }
    if (t == "[" || t == "]") {
      array = true;
      continue;
    }
    const size_t n = numbers.size();
    const auto exactly = [&](size_t Count) { return n == Count && names == 0 && !array; };
    if (!begun) {
      if (t == "inf" || t == "nan") continue;  // unreadable numbers before d1
      if (t != "d1" || names != 0 || array) return;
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
    } else if (t == "BI") {
      if (!exactly(0)) return;
      TPDFInlineImage img;
      if (!tok.ReadInlineImage(img, OnFindObject, nullptr) || !img.ImageMask) return;
      point(0, 0), point(1, 0), point(0, 1), point(1, 1);
      ++images;
      fill();
      Plan.Images = true;
    } else {
      ++others;
      if (t == "m" || t == "l") {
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
        fill();
      } else if (t == "S" || t == "s" || t == "B" || t == "B*" || t == "b" || t == "b*") {
        if (!exactly(0)) return;
        if (t[0] == 'B' || t[0] == 'b') fill();
        ++Plan.StrokeCount;
        stroked = Plan.Strokes = true;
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
      } else if (t == "gs") {
        if (n != 0 || names != 1 || array || !InertExtGState(resources, name, OnFindObject)) return;
      } else if (t == "g" || t == "G" || t == "rg" || t == "RG" || t == "k" || t == "K" || t == "sc" || t == "SC" ||
                 t == "scn" || t == "SCN" || t == "cs" || t == "CS") {
        // Colours are ignored after d1.
        if (array) return;
      } else {
        return;
      }
    }
    numbers.clear();
    names = 0;
    array = false;
  }
  if (!begun || !numbers.empty() || names != 0 || array) return;
  // A lone image mask goes the bitmap glyphs' way.
  if (images == 1 && others == 0) return;
  if (Plan.Fills + Plan.StrokeCount == 0 || !(box[2] >= box[0]) || !(box[3] >= box[1])) {
    // Painting without a point paints nothing.
    Plan.Empty = true;
  } else {
    std::copy(box, box + 4, Plan.Box);
  }
  Plan.Masks = true;
}

template <typename T>
void AppendBytes(std::string& Key, const T& Value) {
  Key.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

}  // namespace

bool TPDFContentInterpreter::PaintType3MaskGlyph(const std::string& Proc, const std::string& Name,
                                                 TPDFDictionary* FontDict, double RX, double RY,
                                                 const TPDFXForm& Glyph) {
  // Only plain filled text on a page image, in colours.
  TPDFTextFontAccess* fonts = R.FontAccess;
  TPDFFontRasterizer* producer = fonts ? fonts->Rasterizer() : nullptr;
  if (!producer || GS.TextRenderingMode != 0 || R.Destination == rdPrinter ||
      Device.Model() != TPDFVelmorModel::pmGDIPlus || !Device.PaintsGlyphMasks() || GS.FillPattern || GS.StrokePattern)
    return false;
  TPDFRenderGuard& guard = *R.Guard;
  if (guard.Depth >= kMaxContentNesting || (guard.Stop && guard.Stop->load(std::memory_order_relaxed))) return false;

  // The glyph's size in steps, its origin to a quarter of a pixel.
  const double m[4] = {Glyph.eM11, Glyph.eM12, Glyph.eM21, Glyph.eM22};
  int32_t q[4];
  for (int i = 0; i < 4; ++i) {
    const double s = std::nearbyint(m[i] * kSizeSteps);
    if (!(std::fabs(s) < 2e9)) return false;
    q[i] = int32_t(s);
  }
  const TPDFPoint o = TransformPoint(Glyph, RX, RY);
  const double ox = std::floor(o.X * kSubpixelSteps + 0.5), oy = std::floor(o.Y * kSubpixelSteps + 0.5);
  if (!(std::fabs(ox) < 1e6 * kSubpixelSteps) || !(std::fabs(oy) < 1e6 * kSubpixelSteps)) return false;
  const int px = int(std::floor(ox / kSubpixelSteps)), py = int(std::floor(oy / kSubpixelSteps));
  const int subX = int(ox) - px * kSubpixelSteps, subY = int(oy) - py * kSubpixelSteps;

  // Strokes in another colour or alpha than the fill are kept apart from the
  // fills and painted after them.
  const bool apart = GS.StrokeColor != GS.FillColor || GS.StrokeAlpha != GS.FillAlpha;
  const bool normal = GS.BlendMode == TPDFBlendMode::bmNormal && Device.BlendMode() == TPDFBlendMode::bmNormal;
  // The glyph under its font's name (the procedure is the font's), with all
  // the state its coverage, and whether it may be used, depend on: a glyph
  // found was found fit under the same.
  std::string key;
  key.reserve(Name.size() + 64);
  key += '\1';  // apart from the outline glyphs of any font
  AppendBytes(key, uint32_t(Name.size()));
  key += Name;
  key += char((apart ? 1 : 0) | (normal ? 2 : 0) | (GS.FillAlpha == 1 ? 4 : 0) | (GS.StrokeAlpha == 1 ? 8 : 0) |
              (R.GDIPlusSettings.SmoothImages ? 16 : 0));
  AppendBytes(key, GS.LineWidth);
  AppendBytes(key, GS.LineCap);
  AppendBytes(key, GS.LineJoin);
  AppendBytes(key, GS.MiterLimit);
  AppendBytes(key, GS.DashPhase);
  for (double d : GS.DashArray) AppendBytes(key, d);
  TPDFGlyphCache* cache = fonts->GlyphCache();
  if (!cache) cache = &R.FType3Masks;
  const uint64_t font = producer->GlyphCacheId();
  const std::string strokeKey = apart ? key + 'S' : std::string();
  bool known = false;
  const TBRKCoverageMask* mask = cache->FindMask(font, key, q, subX, subY, &known);
  // A glyph first shown (at this size and place within a pixel) is painted
  // by its procedure, as a glyph shown once is best; shown again it is worth
  // its coverage.
  if (!known) {
    cache->AddMask(font, key, q, subX, subY, nullptr);
    return false;
  }
  const TBRKCoverageMask* strokeMask = apart && mask ? cache->FindMask(font, strokeKey, q, subX, subY) : nullptr;
  std::shared_ptr<const TBRKCoverageMask> made, madeStroke;  // kept alive for the painting
  if (mask && (!apart || strokeMask)) {
    // What painting it costs, as for an image of its pixels.
    guard.Operators += 1 + (int64_t(mask->Width()) * mask->Height() +
                            (strokeMask ? int64_t(strokeMask->Width()) * strokeMask->Height() : 0)) /
                               16;
  } else {
    const TPDFType3MaskPlan& plan = R.Type3().MaskPlans.Find(
        font, Proc, [&](TPDFType3MaskPlan& Plan) { ReadType3MaskPlan(Plan, Proc, FontDict, R.OnFindObject); });
    if (!plan.Masks) return false;
    // Limits the procedure would run into are met by running it.
    if (guard.Operators + plan.Tokens > kMaxRenderOperators) return false;
    const bool fills = plan.Fills > 0, strokes = plan.StrokeCount > 0;
    // Fills and strokes of other colours in their own coverages, the strokes'
    // painted last: as the procedure paints them when no fill follows a stroke.
    if (apart && fills && strokes && plan.FillAfterStroke) return false;
    // Several shapes painted as one: the same only when opaque and blending normally.
    if (apart) {
      if ((plan.Fills > 1 && (GS.FillAlpha != 1 || !normal)) ||
          (plan.StrokeCount > 1 && (GS.StrokeAlpha != 1 || !normal)))
        return false;
    } else if (plan.Fills + plan.StrokeCount > 1 && (GS.FillAlpha != 1 || !normal)) {
      return false;
    }
    auto none = TBRKCoverageMask::FromInk(TBRKBitmap(), 0, 0);  // the coverage of no painting
    if (plan.Empty) {
      guard.Operators += plan.Tokens;
      made = madeStroke = none;
    } else {
      // Its box on the device about the whole pixel of its origin, with the
      // reach of its strokes and a pixel to spare for smoothing.
      // Drawn at the size of this showing (a line of a pixel's width stays
      // one, not a hairline), at its origin's step within the pixel.
      const TPDFXForm size{
          Glyph.eM11, Glyph.eM12, Glyph.eM21, Glyph.eM22, double(subX) / kSubpixelSteps, double(subY) / kSubpixelSteps};
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (const auto& [x, y] : {std::pair{plan.Box[0], plan.Box[1]},
                                 {plan.Box[0], plan.Box[3]},
                                 {plan.Box[2], plan.Box[1]},
                                 {plan.Box[2], plan.Box[3]}}) {
        const TPDFPoint p = TransformPoint(size, x, y);
        x0 = std::min(x0, p.X), x1 = std::max(x1, p.X), y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
      }
      double stroke = 0;
      if (strokes) {
        const double half = std::max(plan.Reach, 0.5 * std::fabs(GS.LineWidth) * plan.InheritedReach);
        stroke = half * std::max({1.5, plan.Miter, GS.MiterLimit}) * Norm(size);
      }
      const double margin = stroke + 2;
      const double left = std::floor(x0 - margin), top = std::floor(y0 - margin);
      const double right = std::ceil(x1 + margin), bottom = std::ceil(y1 + margin);
      constexpr int kMaxSide = TPDFGlyphCache::kMaxGlyphPixels;
      if (!(right - left <= kMaxSide) || !(bottom - top <= kMaxSide)) return false;
      const int w = int(right - left), h = int(bottom - top);

      // Run off the page in black on white, nothing of the page's state but
      // the line's; a pass of its own for strokes kept apart, the fills made
      // invisible, and the other way round.
      auto run = [&](double FillAlpha, double StrokeAlpha) {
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
          st.FillAlpha = FillAlpha;
          st.StrokeAlpha = StrokeAlpha;
          st.BlendMode = TPDFBlendMode::bmNormal;
          st.ClipRegion = 0;
          TPDFDictionary* const savedParent = R.ParentResources;
          R.ParentResources = Resources;
          R.CanvasMat = size;
          R.CanvasMat.eDx -= left;
          R.CanvasMat.eDy -= top;
          R.FUseInitialState = true;
          R.FInitialState = std::move(st);
          ++R.Type3MaskRuns;
          {
            struct TInGlyph {
              int& Depth;
              ~TInGlyph() { --Depth; }
            } inGlyph{++R.Type3GlyphDepth};
            R.RenderContent(off, FontDict, &Proc, nullptr);
          }
          R.ParentResources = savedParent;
        }
        return TBRKCoverageMask::FromInk(ink, int(left), int(top));
      };
      if (!apart) {
        made = run(1, 1);
      } else {
        made = fills ? run(1, 0) : none;
        madeStroke = strokes ? run(0, 1) : none;
      }
    }
    if (!made || (apart && !madeStroke)) return false;
    cache->AddMask(font, key, q, subX, subY, made);
    mask = made.get();
    if (apart) {
      cache->AddMask(font, strokeKey, q, subX, subY, madeStroke);
      strokeMask = madeStroke.get();
    }
  }
  SelectFillState(TPDFFillMode::pfWinding);
  if (!mask->Empty()) Device.FillGlyphMask(*mask, px, py);
  if (strokeMask && !strokeMask->Empty()) {
    // In the stroke's colour and alpha, as the fill is painted.
    Device.SetFillAlpha(GS.StrokeAlpha);
    Device.SetFillColor(GS.StrokeColor);
    Device.FillGlyphMask(*strokeMask, px, py);
  }
  return true;
}

}  // namespace kfv
