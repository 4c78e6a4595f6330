// Text showing of the content interpreter: selecting the font, placing and
// painting glyphs, and the clip of the text rendering modes 4 to 7.
//
// Placement in glyph units (A horizontal, C vertical), e glyph units per em
// (1000; 1 for Type 3), t the producer's font-matrix scale, Th = Tz / 100 and
// the signed font size Tfs. Horizontal scaling applies once, in the glyph
// matrix and the final advance; spacing, rise and TJ adjustments are divided
// by t (and by the Type 3 FontMatrix), so that they come out in text space
// units as ISO 32000-1, 9.4.4 says.
#include <array>
#include <cmath>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/core/object_parser.h"
#include "engine/render/content_interpreter.h"
#include "engine/render/text_font_access.h"

namespace kfv {

using enum TPDFFillMode;

namespace {

// Passes a producer's outline to the device and, for the clip of modes 4 to
// 7, records it too.
class TTeeCanvas : public TPDFGenericCanvas {
 public:
  // ToDevice false: the outline goes to the clip only (a glyph already
  // painted from its coverage).
  TTeeCanvas(TPDFGenericCanvas& Device, TPDFGenericShape* Clip, bool ToDevice = true)
      : FDevice(Device), FClip(Clip), FToDevice(ToDevice) {}
  void BeginPath() override {
    if (FToDevice) FDevice.BeginPath();
  }
  void MoveTo(double X, double Y) override {
    if (FToDevice) FDevice.MoveTo(X, Y);
    if (FClip) FClip->MoveTo(X, Y);
  }
  void AddLineToPath(double X, double Y) override {
    if (FToDevice) FDevice.AddLineToPath(X, Y);
    if (FClip) FClip->AddLineToPath(X, Y);
  }
  void AddBezierToPath(double A, double B, double C, double D, double E, double F) override {
    if (FToDevice) FDevice.AddBezierToPath(A, B, C, D, E, F);
    if (FClip) FClip->AddBezierToPath(A, B, C, D, E, F);
  }
  void AddQBezierToPath(double A, double B, double C, double D) override {
    if (FToDevice) FDevice.AddQBezierToPath(A, B, C, D);
    if (FClip) FClip->AddQBezierToPath(A, B, C, D);
  }
  void ClosePath() override {
    if (FToDevice) FDevice.ClosePath();
    if (FClip) FClip->ClosePath();
  }
  void StrokePath() override { FDevice.StrokePath(); }
  void FillPath() override { FDevice.FillPath(); }
  void StrokeAndFillPath() override { FDevice.StrokeAndFillPath(); }
  void DrawBitmap(const TBRKBitmap& BM, double& A, double& B, double& C, double& D, double& E, double& F) override {
    FDevice.DrawBitmap(BM, A, B, C, D, E, F);
  }

 private:
  TPDFGenericCanvas& FDevice;
  TPDFGenericShape* FClip;
  bool FToDevice;
};

// A glyph of a producer, drawn about the origin for the glyph cache.
class TProducerOutline : public TPDFGlyphOutline {
 public:
  explicit TProducerOutline(TPDFFontRasterizer* Producer) : FProducer(Producer) {}
  void DrawOutline(TPDFGenericCanvas& Canvas, const TPDFXForm& Mat) override {
    double rx = 0, ry = 0;
    if (FProducer && Name) FProducer->RenderToCanvas(rx, ry, Canvas, Mat, *Name);
  }
  const std::string* Name = nullptr;

 private:
  TPDFFontRasterizer* FProducer;
};

// A name operand as the resource dictionary keys it: without the slash, with
// #xx escapes resolved (ISO 32000-1, 7.3.5).
std::string ResourceKey(std::string_view Token) {
  Token.remove_prefix(1);
  std::string key;
  key.reserve(Token.size());
  for (size_t i = 0; i < Token.size(); ++i) {
    const auto hex = [&](size_t k) { return k < Token.size() && IsHexDigit(static_cast<unsigned char>(Token[k])); };
    if (Token[i] == '#' && hex(i + 1) && hex(i + 2)) {
      key += HexTextToBytes(std::string{'<', Token[i + 1], Token[i + 2], '>'});
      i += 2;
    } else {
      key += Token[i];
    }
  }
  return key;
}

}  // namespace

void TPDFContentInterpreter::LoadTextFont() {
  TPDFTextFontAccess* fonts = R.FontAccess;
  if (!fonts) return;
  const std::string& f = GS.TextFont;
  if (f.size() > 2 && f.compare(f.size() - 2, 2, " R") == 0) {
    if (!R.FStructure) return;
    if (auto* ref = PDFCast<TPDFIndRef>(R.FStructure->Decode(f))) {
      fonts->SelectByRef(ref);
      GS.FontMark = fonts->CurrentMark();
    }
    return;
  }
  if (f.empty() || f[0] != '/') return;
  const std::string key = ResourceKey(f);
  TPDFDictionary* all = ResourceDict("Font");
  TPDFObject* raw = all ? all->FindValueByKeyName(key) : nullptr;
  // An appearance names fonts of the form's default resources (/DR, ISO
  // 32000-1 12.7.2) without holding them itself.
  if (!raw && R.AppearanceDepth > 0 && R.FormResources)
    if (auto* dr = PDFCast<TPDFDictionary>(PDFEntry(R.FormResources, "Font", R.OnFindObject)))
      raw = dr->FindValueByKeyName(key);
  if (auto* ref = PDFCast<TPDFIndRef>(raw)) {
    fonts->SelectByRef(ref);
    GS.FontMark = fonts->CurrentMark();
  } else if (auto* d = PDFCast<TPDFDictionary>(raw)) {
    fonts->SelectByDict(d);
    GS.FontMark = fonts->CurrentMark();
  }
}

void TPDFContentInterpreter::PaintText() {
  TPDFTextFontAccess* fonts = R.FontAccess;
  const double Tfs = GS.TextSize;
  if (!fonts) return;
  // The font of this state: content drawn in between (a form, a pattern
  // cell, a glyph procedure) may have made another one current.
  const void* mark = GS.FontMark;
  if (fonts->CurrentMark() != mark) fonts->SelectMark(mark);
  if (!fonts->HasCurrent() || Tfs == 0 || !std::isfinite(Tfs)) return;
  const bool type3 = fonts->IsType3();
  const bool vertical = fonts->IsComposite() && fonts->VerticalWriting();
  TPDFFontRasterizer* producer = fonts->Rasterizer();
  const double e = type3 ? 1.0 : 1000.0;
  const double Th = GS.TextScaling / 100.0;
  // Modes outside 0 to 7 paint nothing and clip nothing.
  int mode = GS.TextRenderingMode;
  if (mode < 0 || mode > 7) mode = 3;
  double t = 1.0;
  if (producer) {
    producer->RenderingMode = mode;
    t = producer->FontMatrixScaling();
    if (!std::isfinite(t)) t = 1.0;
  }
  const double tdiv = t != 0 ? t : 1.0;
  Device.BeginPath();
  SelectFillState(pfUnknown);
  SelectStrokeState();

  const TPDFXForm saved = R.CanvasMat;
  struct TRestore {
    TPDFRenderer& R;
    TPDFXForm M;
    ~TRestore() { R.CanvasMat = M; }
  } restore{R, saved};
  TPDFXForm fm;  // the Type 3 FontMatrix
  if (type3) {
    fm = fonts->FontMatrix();
    fonts->SetType3FillColor(GS.FillColor);
  }
  const double fa = type3 && fm.eM11 != 0 ? fm.eM11 : 1.0;
  const double fd = type3 && fm.eM22 != 0 ? fm.eM22 : 1.0;
  // Glyph space to device: (FontMatrix) x size and scaling x TM x CanvasMat.
  TPDFXForm glyph = type3 ? fm : IdentityXForm();
  MultiplyXForm(glyph, glyph, TPDFXForm{Tfs / e * Th, 0, 0, Tfs / e, 0, 0});
  MultiplyXForm(glyph, glyph, GS.TM);
  MultiplyXForm(glyph, glyph, saved);

  const bool clip = mode >= 4;
  TTeeCanvas canvas(Device, clip ? &TextClip : nullptr);
  TTeeCanvas clipOnly(Device, &TextClip, false);
  const int fontObj = fonts->ObjNum();
  // A Type 3 font's dictionary (its /Resources) as this render has it: by
  // number through the renderer's own lookup, never one kept from another
  // render; a font given directly is the dictionary of this content.
  TPDFDictionary* type3Dict = nullptr;
  if (type3) {
    if (fontObj > 0) type3Dict = PDFCast<TPDFDictionary>(R.ResolveRef(R.RefTo(fontObj)));
    if (!type3Dict) type3Dict = fonts->Type3FontDict();
  }
  double A = 0, C = 0;

  // Filled upright text on a page image sits on whole pixel rows, as the
  // glyph caches of pdftoppm and mutool place it: each glyph's baseline moves
  // to the nearest row (less than half a pixel), so that horizontal stems and
  // baselines are crisp rather than split between two rows.
  const bool snapBaseline = R.Destination != rdPrinter && mode == 0 && !vertical && glyph.eM12 == 0 &&
                            glyph.eM21 == 0 && std::isfinite(glyph.eDy);
  // Large glyphs (an em of kWholePixelEm pixels or more) also start on the
  // nearest whole pixel column, as the glyph caches of both references place
  // them (pdftoppm takes the column left of the origin, so the two agree on
  // origins less than half a pixel past a column); smaller ones keep their
  // sub-pixel position, which the references quantise each its own way.
  constexpr double kWholePixelEm = 48;
  const bool snapOrigin = snapBaseline && std::abs(glyph.eM22) * e >= kWholePixelEm && std::isfinite(glyph.eDx);
  // Filled glyphs on a page image are painted from their coverage, drawn
  // once per glyph, size and place within a pixel and kept while the
  // document is open; text that is filled and then clips (mode 4) too, its
  // outline going to the clip alone. Stroked text and text that only clips,
  // Type 3 glyphs and printing (which keeps text as vector outlines) fill
  // outlines as before; so do glyphs too large for the cache.
  TPDFGlyphCache* masks = nullptr;
  if ((mode == 0 || mode == 2 || mode == 4) && !type3 && producer && R.Destination != rdPrinter &&
      Device.PaintsGlyphMasks())
    masks = fonts->GlyphCache();
  TProducerOutline outline(producer);
  // Mode 2 glyphs whose fill went as a path: the whole path is filled then.
  bool fillPath = !masks;
  // The procedure may have selected fonts of its own.
  auto reselect = [&] {
    if (fontObj > 0)
      fonts->SelectByObjNum(fontObj);
    else
      fonts->SelectMark(mark);
  };
  auto drawGlyph = [&](double RX, double RY, const std::string& Name, const std::string* Proc = nullptr) {
    if (!Visible || !producer) return;
    if (!type3) {
      // Only an outline handed over arms the clip: Type 3 glyphs, hidden
      // text and an empty string leave the clip as it was (as pdftoppm does
      // for all three and mutool for an empty string); a glyph without ink
      // (a space) still clips to nothing.
      if (clip) TextClipPending = true;
      double rx = RX, ry = RY;
      TPDFXForm m = glyph;
      if (snapBaseline) {
        // The producer draws with its origin at (t RX, t RY) under the matrix.
        const TPDFPoint o = TransformPoint(glyph, t * RX, t * RY);
        if (std::isfinite(o.Y)) m.eDy += std::nearbyint(o.Y) - o.Y;
        if (snapOrigin && std::isfinite(o.X)) m.eDx += std::nearbyint(o.X) - o.X;
      }
      if (masks) {
        outline.Name = &Name;
        if (masks->Fill(Device, producer->GlyphCacheId(), Name, m, TransformPoint(m, t * RX, t * RY), outline)) {
          if (mode == 2) producer->RenderToCanvas(rx, ry, canvas, m, Name);  // for the stroke
          if (mode == 4) producer->RenderToCanvas(rx, ry, clipOnly, m, Name);  // for the clip
          return;
        }
        fillPath = true;
      }
      producer->RenderToCanvas(rx, ry, canvas, m, Name);
      return;
    }
    // Mode 3 is invisible text: the procedure, which can only paint, is not
    // run; the pen still moves. In mode 7 the glyph is painted, as pdftoppm
    // paints it (mutool paints coloured d0 glyphs but clips to d1 ones), and
    // it adds nothing to the text clip (only an outline handed to a producer
    // does).
    if (mode == 3) return;
    const std::string& proc = Proc ? *Proc : fonts->CharProc(Name);
    if (proc.empty() || !type3Dict) return;
    // A bitmap font's glyph shown again at a size it was drawn at: its kept
    // mask is painted without running the procedure.
    const bool drawn = PaintType3ImageGlyph(proc, RX, RY, glyph);
    R.CanvasMat = saved;
    if (drawn) return;
    // An uncoloured glyph of paths: painted from its coverage, made the
    // first time by running the procedure off the page.
    const bool painted = PaintType3MaskGlyph(proc, Name, type3Dict, RX, RY, glyph);
    R.CanvasMat = saved;
    if (painted) {
      if (fonts->CurrentMark() != mark) reselect();
      return;
    }
    PushGraphicsState();
    R.ParentResources = Resources;
    MultiplyXForm(R.CanvasMat, TranslateXForm(RX, RY), glyph);
    R.FUseInitialState = true;
    R.FInitialState = GS;
    {
      // Its image masks are kept for the glyph's next showing.
      struct TInGlyph {
        int& Depth;
        ~TInGlyph() { --Depth; }
      } inGlyph{++R.Type3GlyphDepth};
      R.RenderContent(Device, type3Dict, &proc, nullptr);
    }
    PopGraphicsState(false);
    R.CanvasMat = saved;
    reselect();
  };

  const size_t n = std::min<size_t>(size_t(std::max(ItemCount, 0)), FOperands.size());
  for (size_t k = n; k-- > 0;) {
    const std::string_view item = Operand(k);
    if (item.empty()) continue;
    if (item[0] != '(' && item[0] != '<') {
      if (t == 0) continue;
      double num = 0;
      ParseDecimalText(item, num);
      const double d = std::isfinite(num) ? num * e / 1000.0 / tdiv / fa : 0.0;
      if (vertical)
        C -= d;
      else
        A -= d;
      continue;
    }
    const std::string bytes = item[0] == '(' ? TPDFStructure::DecodeString(item) : TPDFStructure::DecodeHex(item);
    if (fonts->IsComposite()) {
      const std::string& map = fonts->CIDToGIDMap();
      std::vector<bool> wordSpaces;
      const std::vector<int> codes = fonts->CodeList(bytes, wordSpaces);
      for (size_t i = 0; i < codes.size(); ++i) {
        const int K = codes[i];
        int gid = K;
        if (K >= 0 && map.size() >= size_t(2 * K) + 2)
          gid = (static_cast<unsigned char>(map[size_t(2 * K)]) << 8) |
                static_cast<unsigned char>(map[size_t(2 * K) + 1]);
        const std::optional<int> w = fonts->CIDWidth(K);
        // Widths and vertical metrics are thousandths of text space, like the
        // spacing: in the producer's glyph units they are divided by t.
        const double W = (w ? double(*w) : e) / tdiv;
        // Word spacing applies to the single-byte code 32 of any font, in
        // composite fonts too (ISO 32000-1, 9.3.3), never to longer codes.
        double spacing = GS.CharSpacing * e / Tfs / tdiv;
        if (i < wordSpaces.size() && wordSpaces[i]) spacing += GS.WordSpacing * e / Tfs / tdiv;
        const std::string name = "GID:" + std::to_string(gid);
        if (vertical) {
          // The origin half the width left of the pen and DW2_v below it;
          // the pen moves by DW2_w1, character spacing along it.
          drawGlyph(A - W / 2, C + (GS.TextRise * e / Tfs - fonts->DW2_v()) / tdiv, name);
          C += fonts->DW2_w1() / tdiv + spacing;
        } else {
          drawGlyph(A, GS.TextRise * e / Tfs / tdiv, name);
          A += W + spacing;
        }
      }
    } else {
      // A Type 3 font's procedure of each code, looked up by its name once
      // in the string (a bitmap font's text repeats few codes).
      std::array<const std::string*, 256> procs;
      std::array<uint64_t, 4> found{};
      for (unsigned char c : bytes) {
        double E = fonts->Width(c);
        if (producer && t != 0 && t != 1) E /= t;
        double spacing = GS.CharSpacing * e / Tfs;
        if (c == 32) spacing += GS.WordSpacing * e / Tfs;
        E += spacing / tdiv / fa;
        const std::string name = fonts->GlyphName(c);
        const std::string* proc = nullptr;
        if (type3 && Visible && producer && mode != 3) {
          uint64_t& bits = found[c / 64];
          const uint64_t bit = uint64_t(1) << (c % 64);
          if (!(bits & bit)) {
            procs[c] = &fonts->CharProc(name);
            bits |= bit;
          }
          proc = procs[c];
        }
        drawGlyph(A, GS.TextRise * e / Tfs / tdiv / fd, name, proc);
        A += E;
      }
    }
  }
  // The text position moves by what was shown.
  const double tm = t != 0 ? t : 1.0;
  double X = Tfs * A * tm / e * Th * (type3 ? fa : 1.0);
  double Y = vertical ? Tfs * C * tm / e : 0.0;
  if (!std::isfinite(X)) X = 0;
  if (!std::isfinite(Y)) Y = 0;
  MultiplyXForm(GS.TM, TranslateXForm(X, Y), GS.TM);
  R.CanvasMat = saved;
  ItemCount = 0;

  // Glyph outlines are stroked at their width even when it is under a pixel
  // (a faint outline, as both references draw it); a one-pixel hairline
  // around every glyph made such text far heavier.
  switch (mode) {
    case 1:
    case 5:
      SelectStrokeState(true);
      Device.StrokePath();
      break;
    case 2:
      SelectStrokeState(true);
      SelectFillState(pfWinding);
      if (fillPath)
        Device.StrokeAndFillPath();
      else
        Device.StrokePath();
      break;
    case 6:
      SelectStrokeState(true);
      SelectFillState(pfWinding);
      Device.StrokeAndFillPath();
      break;
    case 0:
    case 4:
      SelectFillState(pfWinding);
      Device.FillPath();
      break;
    default: Device.NullPath(); break;
  }
  PathOpen = false;
}

void TPDFContentInterpreter::EndTextObject() {
  if (!TextClipPending) return;
  TextClipPending = false;
  // The union of the glyph outlines of modes 4 to 7 becomes the clip.
  Device.BeginPath();
  Device.DrawShape(TextClip, IdentityXForm());
  Device.SetClippingPath(pfWinding);
  Device.NullPath();
  PathOpen = false;
  TextClip = TPDFGenericShape();
}

}  // namespace kfv
