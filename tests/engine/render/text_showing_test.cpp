// Text showing with a font of the test's own and a producer that records
// where it is asked to draw. Page 612 x 792 at 72 dpi: a text-space point
// (x, y) at the origin of a BT is the device point (x, 792 - y).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>

#include "engine/platform/surface.h"
#include "engine/render/content_interpreter.h"
#include "engine/render/text_font_access.h"
#include "tests/engine/render/render_fixture.h"

namespace kfv {
namespace {

using ::testing::ElementsAre;

// Logs "name RX RY @dx,dy" (dx, dy: the device origin of the glyph matrix)
// and draws a unit-less square of 100 glyph units at the glyph origin.
class TRecordingProducer : public TPDFFontRasterizer {
 public:
  bool RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas, const TPDFXForm& Mat,
                      const std::string& Name) override {
    Calls.push_back(Name + " " + TRecordingDevice::N(RX) + " " + TRecordingDevice::N(RY) + " @" +
                    TRecordingDevice::N(Mat.eDx) + "," + TRecordingDevice::N(Mat.eDy));
    TPDFXForm m;
    MultiplyXForm(m, TranslateXForm(RX, RY), Mat);
    const TPDFPoint a = TransformPoint(m, 0, 0), b = TransformPoint(m, 100, 0), c = TransformPoint(m, 100, 100);
    Canvas.MoveTo(a.X, a.Y);
    Canvas.AddLineToPath(b.X, b.Y);
    Canvas.AddLineToPath(c.X, c.Y);
    Canvas.ClosePath();
    return true;
  }
  double FontMatrixScaling() override { return T; }
  double T = 1;
  std::vector<std::string> Calls;
};

struct TFakeFont {
  int ObjNum = 0;
  std::map<int, double> Widths;  // others 0
  bool Composite = false;
  std::map<int, int> CIDWidths;
  std::optional<int> DefaultWidth;
  std::string Map, Encoding = "Identity-H";
  int DW2v = 880, DW2w1 = -1000;
  bool Type3 = false;
  TPDFXForm Matrix{0.001, 0, 0, 0.001, 0, 0};
  std::map<std::string, std::string> Procs;
  TPDFDictionary* Dict = nullptr;
  bool HasProducer = true;
  bool OneByteCodes = false;
  // A Type 3 font's own producer, else the shared one: a producer keeps its
  // procedures' text for its life, so procedures given anew come with a new one.
  std::shared_ptr<TRecordingProducer> Own;
};

class TFakeFonts : public TPDFTextFontAccess {
 public:
  std::map<int, TFakeFont> ByObj;  // fonts by object number
  int Current = -1;
  std::vector<std::string> Selections;
  TRecordingProducer Producer;
  TColor Type3Fill = 0;

  const TFakeFont& F() const { return ByObj.at(Current); }
  void SelectByRef(TPDFIndRef* Ref) override {
    Selections.push_back("ref " + std::to_string(Ref->ObjNum));
    if (ByObj.count(Ref->ObjNum)) Current = Ref->ObjNum;
  }
  // A font given directly in the resources is the one under key 0, if any.
  void SelectByDict(TPDFDictionary*) override {
    Selections.push_back("dict");
    if (ByObj.count(0)) Current = 0;
  }
  void SelectByObjNum(int N) override {
    Selections.push_back("fast " + std::to_string(N));
    // A font given directly has no number to be found again by.
    if (N > 0 && ByObj.count(N)) Current = N;
  }
  const void* CurrentMark() const override { return Current >= 0 ? &ByObj.at(Current) : nullptr; }
  void SelectMark(const void* Mark) override {
    Current = -1;
    for (const auto& [n, f] : ByObj)
      if (&f == Mark) Current = n;
  }
  bool HasCurrent() const override { return Current >= 0; }
  int ObjNum() const override { return F().ObjNum; }
  double Width(int Code) const override { return F().Widths.count(Code) ? F().Widths.at(Code) : 0; }
  std::string GlyphName(int Code) const override { return std::string(1, char(Code)); }
  bool IsComposite() const override { return F().Composite; }
  std::optional<int> CIDWidth(int CID) const override {
    if (F().CIDWidths.count(CID)) return F().CIDWidths.at(CID);
    return F().DefaultWidth;
  }
  const std::string& CIDToGIDMap() const override { return F().Map; }
  std::string CIDEncoding() const override { return F().Encoding; }
  int DW2_v() const override { return F().DW2v; }
  int DW2_w1() const override { return F().DW2w1; }
  // Two-byte codes, or single bytes when the font says so.
  std::vector<int> CodeList(const std::string& B, std::vector<bool>& WordSpaces) override {
    std::vector<int> out;
    WordSpaces.clear();
    if (F().OneByteCodes) {
      for (unsigned char c : B) {
        out.push_back(c);
        WordSpaces.push_back(c == 32);
      }
      return out;
    }
    for (size_t i = 0; i + 1 < B.size(); i += 2) out.push_back((uint8_t(B[i]) << 8) | uint8_t(B[i + 1]));
    WordSpaces.assign(out.size(), false);
    return out;
  }
  TPDFFontRasterizer* Rasterizer() const override {
    if (!F().HasProducer) return nullptr;
    return F().Own ? F().Own.get() : const_cast<TRecordingProducer*>(&Producer);
  }
  bool IsType3() const override { return F().Type3; }
  TPDFXForm FontMatrix() const override { return F().Matrix; }
  const std::string& CharProc(const std::string& Name) const override {
    static const std::string None;
    return F().Procs.count(Name) ? F().Procs.at(Name) : None;
  }
  TPDFDictionary* Type3FontDict() const override { return F().Dict; }
  void SetType3FillColor(TColor C) override { Type3Fill = C; }
  TPDFGlyphCache* GlyphCache() const override { return Cache; }
  TPDFGlyphCache* Cache = nullptr;  // the document's, when set
};

class TextTest : public RenderFixture {
 protected:
  void SetUp() override {
    TFakeFont simple;
    simple.ObjNum = 9;
    simple.Widths = {{'A', 500}, {'B', 500}, {' ', 250}};
    Fonts.ByObj[9] = simple;
    R.FontAccess = &Fonts;
  }
  const std::string kRes = "<< /Font << /F1 9 0 R /F2 << /Type /Font >> >> >>";
  // The device x of each glyph's origin (the glyph matrix's translation).
  std::vector<std::string> Glyphs(const std::string& Content, const std::string& Res = "") {
    Fonts.Producer.Calls.clear();
    Run(Content, Res.empty() ? kRes : Res);
    return Fonts.Producer.Calls;
  }
  // Content drawn on a page of Width x Height points at 72 dpi, onto the bitmap.
  void DrawPage(const std::string& Content, int Width, int Height) {
    DefineStream(2, "<< >>", Content);
    Define(1, "<< /MediaBox [0 0 " + std::to_string(Width) + " " + std::to_string(Height) +
                  "] /Contents 2 0 R /Resources " + kRes + " >>");
    R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
    R.OnFindObject = Find();
    R.DPI = 72;
    R.GDIPlusSettings.UseGDIPlus = true;
    R.Render();
  }
  TFakeFonts Fonts;
};

TEST_F(TextTest, TilingCellsShowTextWithThePagesFonts) {
  DefineStream(7,
               "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
               "/Resources << /Font << /F1 9 0 R >> >> >>",
               "BT /F1 10 Tf (A) Tj ET");
  R.PageDict = Page("/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 7 0 R >> >>");
  R.OnFindObject = Find();
  R.DPI = 72;
  R.DeviceOverride = nullptr;
  R.GDIPlusSettings.UseGDIPlus = true;
  R.Render();
  EXPECT_FALSE(Fonts.Producer.Calls.empty());
  EXPECT_TRUE(R.ErrorDesc().empty()) << R.ErrorDesc();
}

TEST_F(TextTest, FontsAreSelectedByTheirResource) {
  Run("BT /F1 12 Tf /F2 12 Tf /F9 12 Tf ET", kRes);
  EXPECT_THAT(Fonts.Selections, ElementsAre("ref 9", "dict"));
  // A name written with #xx escapes is the key it spells (#20 a space, #23 '#').
  Fonts.Selections.clear();
  Run("BT /Body#20Text#231 12 Tf /F#31 12 Tf /Body#2 12 Tf ET", "<< /Font << /Body#20Text#231 9 0 R /F1 9 0 R >> >>");
  EXPECT_THAT(Fonts.Selections, ElementsAre("ref 9", "ref 9"));
}

TEST_F(TextTest, TJAdjustmentsMoveGlyphsCloser) {
  // [(A) 120 (B)] at size 10: B starts 1.2 units closer (500 - 120 glyph units).
  EXPECT_THAT(Glyphs("BT /F1 10 Tf [(A) 120 (B)] TJ ET"), ElementsAre("A 0 0 @0,792", "B 380 0 @0,792"));
}

TEST_F(TextTest, HorizontalScalingActsOnce) {
  // Tz 50, size 10: width 500 moves the pen 2.5, the adjustment 1000 moves it back 5.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 50 Tz (A) Tj (B) Tj ET"), ElementsAre("A 0 0 @0,792", "B 0 0 @2.5,792"));
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 50 Tz [1000] TJ (B) Tj ET"), ElementsAre("B 0 0 @-5,792"));
  // With t = 0.5 (a font matrix of twice the usual scale) the width is W / t,
  // and the advance still comes out as W / 1000 x size x scaling.
  Fonts.Producer.T = 0.5;
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 80 Tz (A) Tj (B) Tj ET"), ElementsAre("A 0 0 @0,792", "B 0 0 @4,792"));
}

TEST_F(TextTest, SpacingAndRise) {
  // Tc and Tw in text space units: Tw only on byte 32 of a simple font.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 1 Tc 2 Tw (A B) Tj ET"),
              ElementsAre("A 0 0 @0,792", "  600 0 @0,792", "B 1150 0 @0,792"));
  // Rise in glyph units: 2 units at size 10 are 200; with t = 0.5, 400.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 2 Ts (A) Tj ET"), ElementsAre("A 0 200 @0,792"));
  Fonts.Producer.T = 0.5;
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 2 Ts (A) Tj ET"), ElementsAre("A 0 400 @0,792"));
}

TEST_F(TextTest, NegativeSizesRunLeftConsistently) {
  // Tf -12: the glyphs and the pen both run left; Tc keeps its direction in
  // text space (each glyph advances 0.5 x -12 + 1 = -5).
  EXPECT_THAT(Glyphs("BT /F1 -12 Tf 1 Tc (AB) Tj (A) Tj ET"),
              ElementsAre("A 0 0 @0,792", "B 416.67 0 @0,792", "A 0 0 @-10,792"));
}

TEST_F(TextTest, CompositeFonts) {
  TFakeFont cid;
  cid.ObjNum = 9;
  cid.Composite = true;
  cid.CIDWidths = {{1, 600}};
  cid.DefaultWidth = 400;
  cid.Map = std::string("\0\0\0\x07\0\x08", 6);  // CID 1 -> 7, 2 -> 8
  Fonts.ByObj[9] = cid;
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 3 Tw <000100020003> Tj ET"),
              ElementsAre("GID:7 0 0 @0,792", "GID:8 600 0 @0,792", "GID:3 1000 0 @0,792"));
  // Without widths every glyph is 1000; the two-byte code 0x0020 gets no word spacing.
  Fonts.ByObj[9].CIDWidths.clear();
  Fonts.ByObj[9].DefaultWidth.reset();
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 3 Tw <00200020> Tj (A) Tj ET"),
              ElementsAre("GID:32 0 0 @0,792", "GID:32 1000 0 @0,792"));
  // One-byte codes: the code 32 gets Tw (3 at size 10: 300 units), 33 does not.
  Fonts.ByObj[9].OneByteCodes = true;
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 3 Tw ( !A) Tj ET"),
              ElementsAre("GID:32 0 0 @0,792", "GID:33 1300 0 @0,792", "GID:65 2300 0 @0,792"));
}

TEST_F(TextTest, VerticalWriting) {
  TFakeFont v;
  v.ObjNum = 9;
  v.Composite = true;
  v.Encoding = "Identity-V";
  v.DefaultWidth = 1000;
  Fonts.ByObj[9] = v;
  // Origins 880 below and half a width left of the pen; the pen goes down
  // 1000 per glyph, and TM by the total afterwards.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf <00010002> Tj <0003> Tj ET"),
              ElementsAre("GID:1 -500 -880 @0,792", "GID:2 -500 -1880 @0,792", "GID:3 -500 -880 @0,812"));
  // Character spacing runs along the vertical advance (1 unit at size 10 is
  // 100 glyph units up), never sideways; the rise moves the glyphs up too.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 1 Tc 2 Ts <00010002> Tj <0003> Tj ET"),
              ElementsAre("GID:1 -500 -680 @0,792", "GID:2 -500 -1580 @0,792", "GID:3 -500 -680 @0,810"));
  // TJ adjustments move the pen down the column.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf [<0001> 500 <0002>] TJ ET"),
              ElementsAre("GID:1 -500 -880 @0,792", "GID:2 -500 -2380 @0,792"));
}

TEST_F(TextTest, CompositeMetricsFollowTheFontMatrixScale) {
  // With t = 0.5 a producer doubles what it is given, so widths and the
  // vertical metrics are halved in glyph units: the pen still moves 6 at size 10.
  TFakeFont cid;
  cid.ObjNum = 9;
  cid.Composite = true;
  cid.CIDWidths = {{1, 600}};
  Fonts.ByObj[9] = cid;
  Fonts.Producer.T = 0.5;
  EXPECT_THAT(Glyphs("BT /F1 10 Tf <0001> Tj <0001> Tj ET"), ElementsAre("GID:1 0 0 @0,792", "GID:1 0 0 @6,792"));
  Fonts.ByObj[9].Encoding = "Identity-V";
  EXPECT_THAT(Glyphs("BT /F1 10 Tf <00010001> Tj ET"),
              ElementsAre("GID:1 -600 -1760 @0,792", "GID:1 -600 -3760 @0,792"));
}

TEST_F(TextTest, EmptyArraysAndZeroSizesShowNothing) {
  EXPECT_THAT(Glyphs("BT /F1 10 Tf [] TJ (A) Tj ET"), ElementsAre("A 0 0 @0,792"));
  EXPECT_THAT(Glyphs("BT /F1 0 Tf (A) Tj /F1 10 Tf (B) Tj ET"), ElementsAre("B 0 0 @0,792"));
  // A font without a producer still advances.
  Fonts.ByObj[9].HasProducer = false;
  Fonts.ByObj[10] = Fonts.ByObj[9];
  Fonts.ByObj[10].HasProducer = true;
  Fonts.ByObj[10].ObjNum = 10;
  EXPECT_THAT(Glyphs("BT /F1 10 Tf (A) Tj /F3 10 Tf (B) Tj ET", "<< /Font << /F1 9 0 R /F3 10 0 R >> >>"),
              ElementsAre("B 0 0 @5,792"));
}

TEST_F(TextTest, RenderingModesPaintAndClip) {
  struct Case {
    int Mode;
    const char* Paint;
  } cases[] = {{0, "FillPath"}, {1, "StrokePath"}, {2, "StrokeAndFillPath"}, {3, "NullPath"},
               {4, "FillPath"}, {5, "StrokePath"}, {6, "StrokeAndFillPath"}, {7, "NullPath"},
               {9, "NullPath"}, {-1, "NullPath"}};
  for (const Case& c : cases) {
    const auto log = Run("BT /F1 10 Tf " + std::to_string(c.Mode) + " Tr (A) Tj ET", kRes);
    auto paths = Paths(log);
    // The paint right after the glyph's outline.
    auto it = std::find(paths.begin(), paths.end(), "ClosePath");
    ASSERT_NE(it, paths.end()) << c.Mode;
    EXPECT_EQ(*(it + 1), c.Paint) << c.Mode;
    const auto clips = Only(log, "SetClippingPath");
    EXPECT_EQ(clips.size(), c.Mode >= 4 && c.Mode <= 7 ? 1u : 0u) << c.Mode;
  }
}

TEST_F(TextTest, ClipTextIsOneUnionAppliedAtTheEndOfTheTextObject) {
  const auto log = Run("BT /F1 10 Tf 7 Tr (A) Tj (B) Tj ET 0 0 m 9 9 l S", kRes);
  const auto paths = Paths(log);
  // Two glyphs painted as nothing, then at ET one clip of both outlines.
  const auto at = std::find(paths.begin(), paths.end(), "SetClippingPath nonzero");
  ASSERT_NE(at, paths.end());
  EXPECT_EQ(std::count(paths.begin(), at, "MoveTo 0 792") + std::count(paths.begin(), at, "MoveTo 5 792"), 4);
  EXPECT_EQ(Only(log, "SetClippingPath").size(), 1u);
  EXPECT_EQ(*(at + 1), "NullPath");
}

TEST_F(TextTest, ExtGStateFontActsLikeTf) {
  Fonts.ByObj[11] = Fonts.ByObj[9];
  Fonts.ByObj[11].ObjNum = 11;
  Fonts.ByObj[11].Widths[int('A')] = 1000;
  const std::string res = "<< /Font << /F1 9 0 R >> /ExtGState << /G0 << /Font [11 0 R 20] >> >> >>";
  // ISO 32000-1 8.4.5: the entry is the operands of Tf, so after gs the font
  // is object 11 at size 20: A (1000 units) advances 20 and B starts there.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf q /G0 gs (A) Tj (B) Tj ET", res), ElementsAre("A 0 0 @0,792", "B 0 0 @20,792"));
  // Q brings back the saved state's font.
  Fonts.Selections.clear();
  Glyphs("BT /F1 10 Tf q /G0 gs Q (A) Tj ET", res);
  EXPECT_THAT(Fonts.Selections, ElementsAre("ref 9", "ref 11", "ref 9"));
}

// Filled upright text sits on whole pixel rows, as pdftoppm and mutool place
// it (checked with baselines at 0.2 to 0.8 of a pixel: both put a fraction
// below one half on the row above, mutool one of a half or more on the row
// below). At 72 dpi a page point is a pixel; the origin is the matrix's
// translation after the glyph offset.
TEST_F(TextTest, FilledUprightTextSitsOnWholePixelRows) {
  const struct {
    const char* Content;
    const char* Want;
  } cases[] = {
      {"0 0.3 Td", "A 0 0 @0,792"},       // 791.7 up to row 792
      {"0 0.7 Td", "A 0 0 @0,791"},       // 791.3 down to 791
      {"0.3 0.3 Td", "A 0 0 @0.3,792"},   // across, the pen stays where it is
      {"3.6 Ts", "A 0 360 @0,791.6"},     // the raised origin 788.4 goes to 788
      {"0 0.3 Td 1 Tr", "A 0 0 @0,791.7"},  // stroked outlines are not moved
      {"0 0.3 Td 4 Tr", "A 0 0 @0,791.7"},  // nor clipping ones
      {"0 1 -1 0 0 0.3 Tm", "A 0 0 @0,791.7"},  // nor turned text
  };
  for (const auto& c : cases)
    EXPECT_THAT(Glyphs(std::string("BT /F1 10 Tf ") + c.Content + " (A) Tj ET"), ElementsAre(c.Want)) << c.Content;
}

// Glyphs of an em of 48 pixels or more also start on the nearest whole
// pixel column, as mutool puts them (checked with origins 0.1 to 0.9 of a
// pixel past a column at ems of 48 to 80 pixels; pdftoppm takes the column
// the origin falls in, the same below one half); smaller ones keep their
// sub-pixel origin. At 72 dpi the em is the size.
TEST_F(TextTest, LargeFilledGlyphsStartOnWholePixelColumns) {
  const struct {
    const char* Content;
    const char* Want;
  } cases[] = {
      {"/F1 60 Tf 0.3 0 Td", "A 0 0 @0,792"},
      {"/F1 60 Tf 1.4 0 Td", "A 0 0 @1,792"},
      {"/F1 60 Tf 0.6 0 Td", "A 0 0 @1,792"},
      {"/F1 48 Tf 0.3 0 Td", "A 0 0 @0,792"},
      {"/F1 47 Tf 0.3 0 Td", "A 0 0 @0.3,792"},         // smaller: as placed
      {"/F1 60 Tf 0.3 0 Td 2 Tr", "A 0 0 @0.3,792"},    // stroked outlines are not moved
      {"/F1 60 Tf 0 1 -1 0 0.3 0 Tm", "A 0 0 @0.3,792"},  // nor turned text
  };
  for (const auto& c : cases)
    EXPECT_THAT(Glyphs(std::string("BT ") + c.Content + " (A) Tj ET"), ElementsAre(c.Want)) << c.Content;
}

// A glyph outline is stroked at its own width even under a pixel (both
// references draw such outlines faint); a path of that width gets the
// one-pixel hairline (width 0 on the device), and 0 w is one device pixel.
TEST_F(TextTest, StrokedTextKeepsWidthsUnderAPixel) {
  const struct {
    const char* Content;
    const char* Width;
  } cases[] = {
      {"0.4 w BT /F1 10 Tf 1 Tr (A) Tj ET", "LineWidth 0.4"},
      {"0.4 w BT /F1 10 Tf 2 Tr (A) Tj ET", "LineWidth 0.4"},
      {"0 w BT /F1 10 Tf 1 Tr (A) Tj ET", "LineWidth 1"},
      {"2 w BT /F1 10 Tf 1 Tr (A) Tj ET", "LineWidth 2"},
      {"0.4 w 0 0 m 9 9 l S", "LineWidth 0"},
  };
  for (const auto& c : cases) {
    const auto log = Run(c.Content, kRes);
    // The width in force when the outline (or the path) is painted.
    const auto paint = std::find_if(log.begin(), log.end(), [](const std::string& s) {
      return s == "StrokePath" || s == "StrokeAndFillPath";
    });
    ASSERT_NE(paint, log.end()) << c.Content;
    const auto width = std::find_if(std::make_reverse_iterator(paint), log.rend(),
                                    [](const std::string& s) { return s.rfind("LineWidth", 0) == 0; });
    ASSERT_NE(width, log.rend()) << c.Content;
    EXPECT_EQ(*width, c.Width) << c.Content;
  }
}

// A Type 3 font of object 9 (FontMatrix 0.001) whose glyph a is 500 wide.
void UseType3(TFakeFonts& Fonts, std::map<std::string, std::string> Procs) {
  TFakeFont t3;
  t3.ObjNum = 9;
  t3.Type3 = true;
  t3.Widths = {{'a', 500}};
  t3.Procs = std::move(Procs);
  t3.Own = std::make_shared<TRecordingProducer>();
  Fonts.ByObj[9] = t3;
}

TEST_F(TextTest, Type3GlyphsAreContent) {
  UseType3(Fonts, {{"a", "500 0 d0 0 0 m 1000 0 l 1000 1000 l h f"},
                   {"b", "500 0 0 0 1000 1000 d1 0 0 1 rg 0 0 m 1000 0 l 1000 1000 l h f"}});
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  const auto log = Run("BT 1 0 0 rg /F1 10 Tf (aab) Tj ET", kRes);
  // FontMatrix 0.001 at size 10: the unit square of 1000 glyph units is 10
  // points; width 500 advances 5.
  EXPECT_THAT(Paths(log), ::testing::IsSupersetOf({"MoveTo 0 792", "LineTo 10 782", "MoveTo 5 792", "LineTo 15 782"}));
  EXPECT_EQ(Fonts.Type3Fill, 0x0000FFu);
  // d0 paints in the text's colour; d1 locks it (the blue in the procedure is ignored).
  EXPECT_THAT(Only(log, "FillColor"), ::testing::Not(::testing::Contains("FillColor FF0000")));
  // After each glyph the font is made current again.
  EXPECT_THAT(Fonts.Selections, ::testing::Contains("fast 9"));
}

TEST_F(TextTest, ClipModesClipOnlyWhenAnOutlineWasHandedOver) {
  // A clip mode that met no glyph outline leaves the clip as it was, as
  // pdftoppm does (mutool agrees for the empty string, but clips to Type 3
  // glyphs); a glyph of the producer clips, even one without ink.
  struct Case {
    const char* Name;
    std::string Content;
    bool Clips;
  } cases[] = {
      {"empty string", "BT /F1 10 Tf 7 Tr () Tj ET", false},
      {"space", "BT /F1 10 Tf 7 Tr ( ) Tj ET", true},
      {"no producer", "BT /F1 10 Tf 4 Tr (A) Tj ET", false},
      {"Type 3", "BT /F3 10 Tf 7 Tr (a) Tj ET", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeFont t3;
    t3.ObjNum = 12;
    t3.Type3 = true;
    t3.Widths = {{'a', 500}};
    t3.Procs = {{"a", "0 0 m 1000 0 l 1000 1000 l h f"}};
    Fonts.ByObj[12] = t3;
    Fonts.ByObj[9].HasProducer = std::string(c.Name) != "no producer";
    Define(12, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
    const auto log = Run(c.Content + " 0 0 612 792 re f", "<< /Font << /F1 9 0 R /F3 12 0 R >> >>");
    EXPECT_EQ(Only(log, "SetClippingPath").size(), c.Clips ? 1u : 0u);
  }
}

TEST_F(TextTest, Type3GlyphsNeverPaintAnnotationsOfTheFontDictionary) {
  UseType3(Fonts, {{"a", "0 0 m 1000 0 l 1000 1000 l h f"}});
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> /Annots [11 0 R] >>");
  Define(11, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 10 0 R >> >>");
  DefineStream(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "0 0 7 7 re f");
  const auto log = Run("BT /F1 10 Tf (aa) Tj ET", kRes);
  // The square of the appearance stream is never drawn.
  EXPECT_THAT(Paths(log), ::testing::Not(::testing::Contains("LineTo 7 785")));
  EXPECT_THAT(Paths(log), ::testing::Contains("LineTo 15 782"));
}

TEST_F(TextTest, Type3FontMatrixComesBeforeTheSize) {
  // A FontMatrix translation of 0.1 text-space units at size 10 moves the
  // glyph 1 point; scaled the other way round it would move 0.1.
  UseType3(Fonts, {{"a", "0 0 m 0 1000 l S"}});
  Fonts.ByObj[9].Matrix = TPDFXForm{0.001, 0, 0, 0.001, 0.1, 0};
  Define(9, "<< /Type /Font /Subtype /Type3 >>");
  EXPECT_THAT(Paths(Run("BT /F1 10 Tf (a) Tj ET", kRes)), ::testing::IsSupersetOf({"MoveTo 1 792", "LineTo 1 782"}));
}

// A Type 3 glyph's own strokes keep the one-pixel hairline under a pixel,
// whatever the text rendering mode, so that thin parts of small glyphs stay
// (20 glyph units at size 10 are 0.2 pixel at 72 dpi).
TEST_F(TextTest, Type3ThinStrokesStayHairlines) {
  UseType3(Fonts, {{"a", "1000 0 d0 20 w 0 0 m 0 1000 l S"}});
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  for (const char* mode : {"0", "1", "2"}) {
    const auto log = Run(std::string("BT /F1 10 Tf ") + mode + " Tr (a) Tj ET", kRes);
    const auto paint = std::find(log.begin(), log.end(), "StrokePath");
    ASSERT_NE(paint, log.end()) << mode;
    const auto width = std::find_if(std::make_reverse_iterator(paint), log.rend(),
                                    [](const std::string& s) { return s.rfind("LineWidth", 0) == 0; });
    ASSERT_NE(width, log.rend()) << mode;
    EXPECT_EQ(*width, "LineWidth 0") << mode;
  }
}

TEST_F(TextTest, Type3RiseAndAdvanceInTextSpace) {
  UseType3(Fonts, {{"a", "0 0 m 0 1000 l S"}});
  Define(9, "<< /Type /Font /Subtype /Type3 >>");
  // Ts 2 raises the glyph 2 points whatever the FontMatrix.
  EXPECT_THAT(Paths(Run("BT /F1 10 Tf 2 Ts (aa) Tj ET", kRes)),
              ::testing::IsSupersetOf({"MoveTo 0 790", "LineTo 0 780", "MoveTo 5 790"}));
}

TEST_F(TextTest, Type3GlyphsInTheNoPaintModes) {
  UseType3(Fonts, {{"a", "500 0 d0 0 0 m 1000 0 l 1000 1000 l h f"}});
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  // pdftoppm paints nothing in mode 3; in mode 7 both it and mutool paint
  // the glyphs and leave what follows unclipped. Either way the string in
  // mode 0 starts after the two glyphs (2 x 5 points).
  const struct {
    const char* Mode;
    std::vector<std::string> Glyphs;
  } cases[] = {{"3", {"MoveTo 10 792", "MoveTo 100 692"}},
               {"7", {"MoveTo 0 792", "MoveTo 5 792", "MoveTo 10 792", "MoveTo 100 692"}}};
  for (const auto& c : cases) {
    const auto log = Run(std::string("BT /F1 10 Tf ") + c.Mode + " Tr (aa) Tj 0 Tr (a) Tj ET 100 100 9 9 re f", kRes);
    EXPECT_EQ(Only(Paths(log), "MoveTo"), c.Glyphs) << c.Mode;
    EXPECT_THAT(Only(log, "SetClippingPath"), ElementsAre()) << c.Mode;
  }
}

// Records the pictures painted, bound to a bitmap (which outlives it) as a
// page's device is: their parallelogram, size and colour, and each pixel
// painted (#) or not.
class TGlyphImageDevice : public TRecordingDevice {
 public:
  explicit TGlyphImageDevice(TBRKBitmap& Page) { UseGDIPlusModel(Page.Canvas(), RendererDefaultGDIPlusSettings()); }
  void DrawSurfacePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                         const TBRKSurface& Surface, TColor Color) override {
    const TBRKBitmap bm = BitmapFromSurface(Surface, Color);
    std::string ink;
    for (int y = 0; y < bm.Height(); ++y) {
      for (int x = 0; x < bm.Width(); ++x) ink += bm.ScanLine(y)[4 * size_t(x) + 3] >= 128 ? '#' : '.';
      if (y + 1 < bm.Height()) ink += '/';
    }
    Add("Image " + N(ULX) + " " + N(ULY) + " " + N(URX) + " " + N(URY) + " " + N(LLX) + " " + N(LLY) + " " +
        std::to_string(bm.Width()) + "x" + std::to_string(bm.Height()) + " " + Hex(Color) + " " + ink);
  }
};

// Bitmap fonts: glyphs that are image masks are decoded once per render for
// each size they are drawn at, however often they are shown, and each
// showing paints its own glyph in the colour of the moment. Glyph a's mask
// (4 x 2, samples 0 paint) is 0011 over 1010, b's 1100 over 0101: a paints
// ##.. over .#.#, b ..## over #.#. (by hand, ISO 32000-1 8.9.6.2).
TEST_F(TextTest, Type3ImageMaskGlyphsAreDecodedOncePerSize) {
  const std::string d1 = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm ";
  UseType3(Fonts, {{"a", d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID 30A0> EI Q"},
                   {"b", d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID C050> EI Q"}});
  Fonts.ByObj[9].Widths = {{'a', 1000}, {'b', 1000}};
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  TBRKBitmap page(8, 8, TBRKPixelFormat::pf24bit);
  TGlyphImageDevice dev(page);
  R.PageDict = Page("BT /F1 10 Tf 1 0 0 rg (abab) Tj 0 0 1 rg (ba) Tj /F1 20 Tf (a) Tj ET", kRes);
  R.OnFindObject = Find();
  R.DPI = 72;
  R.DeviceOverride = &dev;
  R.Render();
  const std::string a = "##../.#.#", b = "..##/#.#.";
  EXPECT_THAT(Only(dev.Log, "Image"),
              ElementsAre("Image 0 782 10 782 0 792 4x2 0000FF " + a, "Image 10 782 20 782 10 792 4x2 0000FF " + b,
                          "Image 20 782 30 782 20 792 4x2 0000FF " + a, "Image 30 782 40 782 30 792 4x2 0000FF " + b,
                          "Image 40 782 50 782 40 792 4x2 FF0000 " + b, "Image 50 782 60 782 50 792 4x2 FF0000 " + a,
                          "Image 60 772 80 772 60 792 4x2 FF0000 " + a));
  EXPECT_EQ(R.Type3().GlyphImages.Loads, 3) << "a and b at 10 points, a at 20";
  EXPECT_EQ(R.Type3().GlyphImages.Count(), 3u);
  EXPECT_TRUE(R.ErrorDesc().empty()) << R.ErrorDesc();
}

// Under a lowered limit the kept masks are freed before the next one enters
// once the bytes held are over it: with room for no glyph, a and b shown
// alternately are each decoded at every showing and one mask is held; with
// room for one glyph (its bytes, and one less for the second), the second
// enters beside it and both are then found. Glyph b's text is a's in length,
// so their masks cost the same.
TEST_F(TextTest, Type3ImageMaskGlyphsAreBoundedByTheLimit) {
  const std::string d1 = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm ";
  const std::string a = d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID 30A0> EI Q";
  UseType3(Fonts, {{"a", a}, {"b", d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID C050> EI Q"}});
  Fonts.ByObj[9].Widths = {{'a', 1000}, {'b', 1000}};
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  TBRKBitmap page(8, 8, TBRKPixelFormat::pf24bit);
  const auto render = [&](TPDFRenderer& r, const std::string& text) {
    TGlyphImageDevice dev(page);
    r.FontAccess = &Fonts;
    r.PageDict = Page("BT /F1 10 Tf (" + text + ") Tj ET", kRes);
    r.OnFindObject = Find();
    r.DPI = 72;
    r.DeviceOverride = &dev;
    r.Render();
    EXPECT_TRUE(r.ErrorDesc().empty()) << r.ErrorDesc();
    return Only(dev.Log, "Image").size();
  };
  // One glyph's bytes, by hand: its key (the 46 bytes of the image's text
  // after BI, " /IM true /W 4 /H 2 /BPC 1 /F /AHx ID 30A0> EI", the 32 of the
  // four doubles of its size on the device, 1 of the model), its 1-bit
  // picture (2 rows padded to 4 bytes) and the coverage its first drawing
  // made (2 rows of a byte a pixel, padded to 4).
  const uint64_t one = 79 + 8 + 8;
  {
    TPDFRenderer first{nullptr};
    EXPECT_EQ(render(first, "a"), 1u);
    EXPECT_EQ(first.Type3().GlyphImages.Bytes(), one);
  }
  const struct {
    uint64_t Limit;
    int64_t Loads;
    size_t Count;
  } cases[] = {{0, 4, 1}, {one, 2, 2}, {2 * one - 1, 2, 2}, {one - 1, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Limit);
    TPDFRenderer r{nullptr};
    r.Type3().GlyphImages.Limit = c.Limit;
    EXPECT_EQ(render(r, "abab"), 4u);
    EXPECT_EQ(r.Type3().GlyphImages.Loads, c.Loads);
    EXPECT_EQ(r.Type3().GlyphImages.Count(), c.Count);
    EXPECT_EQ(r.Type3().GlyphImages.Bytes(), c.Count * one);
  }
}

// A glyph found kept at a size is found again there without its key, and
// never once the kept masks were freed: with room for no mask, a (shown
// twice, the second time found), then b entering frees a, and a shown again
// is decoded again and paints its own ink. Glyph a at 10, 20 and 10 points
// again paints at each size. The space (d1 alone, and q Q) paints nothing
// and moves the pen 10 points (by hand).
TEST_F(TextTest, Type3ImageGlyphsFoundAgainOnlyWhileKept) {
  const std::string d1 = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm ";
  UseType3(Fonts, {{"a", d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID 30A0> EI Q"},
                   {"b", d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID C050> EI Q"},
                   {" ", "1000 0 0 0 0 0 d1 q Q"}});
  Fonts.ByObj[9].Widths = {{'a', 1000}, {'b', 1000}, {' ', 1000}};
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  const std::string a = "##../.#.#", b = "..##/#.#.";
  const struct {
    uint64_t Limit;
    const char* Text;
    std::vector<std::string> Images;
    int64_t Loads;
  } cases[] = {
      {0,
       "BT /F1 10 Tf (aa ba) Tj ET",
       {"Image 0 782 10 782 0 792 4x2 000000 " + a, "Image 10 782 20 782 10 792 4x2 000000 " + a,
        "Image 30 782 40 782 30 792 4x2 000000 " + b, "Image 40 782 50 782 40 792 4x2 000000 " + a},
       3},
      {TPDFGlyphImageCache::kDefaultLimit,
       "BT /F1 10 Tf (aa) Tj /F1 20 Tf (aa) Tj /F1 10 Tf ( a) Tj ET",
       {"Image 0 782 10 782 0 792 4x2 000000 " + a, "Image 10 782 20 782 10 792 4x2 000000 " + a,
        "Image 20 772 40 772 20 792 4x2 000000 " + a, "Image 40 772 60 772 40 792 4x2 000000 " + a,
        "Image 70 782 80 782 70 792 4x2 000000 " + a},
       2},
  };
  TBRKBitmap page(8, 8, TBRKPixelFormat::pf24bit);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TGlyphImageDevice dev(page);
    TPDFRenderer r{nullptr};
    r.FontAccess = &Fonts;
    r.Type3().GlyphImages.Limit = c.Limit;
    r.PageDict = Page(c.Text, kRes);
    r.OnFindObject = Find();
    r.DPI = 72;
    r.DeviceOverride = &dev;
    r.Render();
    EXPECT_TRUE(r.ErrorDesc().empty()) << r.ErrorDesc();
    EXPECT_EQ(Only(dev.Log, "Image"), c.Images);
    EXPECT_EQ(r.Type3().GlyphImages.Loads, c.Loads);
  }
}

// The plans of glyph procedures are bounded by their count: five path
// glyphs, each shown twice on a page of its own (the second showing reads its
// coverage's plan), with room for two plans of each kind, never hold more
// than two, and each glyph is run once for its coverage.
TEST_F(TextTest, Type3GlyphPlansAreBoundedByTheirCount) {
  const std::string names = "abcde";
  std::map<std::string, std::string> procs;
  for (char n : names) procs[std::string(1, n)] = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
  UseType3(Fonts, procs);
  for (char n : names) Fonts.ByObj[9].Widths[n] = 1000;
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  R.Type3().Plans.Limit = 2;
  R.Type3().MaskPlans.Limit = 2;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    DrawPage("BT /F1 10 Tf 0 5 Td (" + std::string(2, names[i]) + ") Tj ET", 20, 20);
    ASSERT_TRUE(R.ErrorDesc().empty()) << R.ErrorDesc();
    EXPECT_EQ(R.Bitmap().GetPixel(15, 10), 0x000000u);
    EXPECT_EQ(R.Type3MaskRuns, int64_t(i + 1));
    EXPECT_GE(R.Type3().Plans.Count(), 1u);
    EXPECT_LE(R.Type3().Plans.Count(), 2u);
    EXPECT_GE(R.Type3().MaskPlans.Count(), 1u);
    EXPECT_LE(R.Type3().MaskPlans.Count(), 2u);
  }
}

// What a procedure was found to be belongs to its producer: a font whose
// procedure lies where another font's lay (here the same string given new
// text under a new producer) is read afresh. Glyph a first only paints its
// image mask, and is painted from the kept mask when shown again; then the
// same image followed by a square (5 x 5 points at 10 points) must run, and
// draw the square, though its image is kept.
TEST_F(TextTest, Type3GlyphPlansAreNeverTakenFromAnotherFont) {
  const std::string d1 = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm ";
  UseType3(Fonts, {{"a", d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID 30A0> EI Q"}});
  Fonts.ByObj[9].Widths = {{'a', 1000}};
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  TBRKBitmap page(8, 8, TBRKPixelFormat::pf24bit);
  TGlyphImageDevice dev(page);
  R.OnFindObject = Find();
  R.DPI = 72;
  R.DeviceOverride = &dev;
  R.PageDict = Page("BT /F1 10 Tf (aa) Tj ET", kRes);
  R.Render();
  EXPECT_EQ(Only(dev.Log, "Image").size(), 2u);
  EXPECT_THAT(Only(dev.Log, "MoveTo"), ElementsAre());
  const std::string* proc = &Fonts.ByObj[9].Procs["a"];
  Fonts.ByObj[9].Own = std::make_shared<TRecordingProducer>();
  Fonts.ByObj[9].Procs["a"] += " 0 0 500 500 re f";
  ASSERT_EQ(&Fonts.ByObj[9].Procs["a"], proc);
  dev.Log.clear();
  R.PageDict = Page("BT /F1 10 Tf (a) Tj ET", kRes);
  R.Render();
  EXPECT_EQ(Only(dev.Log, "Image").size(), 1u);
  EXPECT_THAT(Only(dev.Log, "MoveTo"), ElementsAre("MoveTo 0 792"));
  EXPECT_EQ(R.Type3().GlyphImages.Loads, 1) << "the image is the same";
  EXPECT_TRUE(R.ErrorDesc().empty()) << R.ErrorDesc();
}

// A glyph shown again paints its kept mask without running its procedure
// only when the procedure paints nothing else and the mask is kept at the
// size and turn it is shown at: m also fills a square (5 x 5 points at 10
// points) at every showing; g (d0) paints in the green it sets, at every
// showing; a shown in mode 3 paints nothing; a under a quarter-turned text
// matrix, and r (whose procedure turns its image), paint their mask over the
// parallelogram worked out by hand: text point (u, v) under [0 1 -1 0 100 100]
// is (100 - v, 100 + u), on the device (100 - v, 692 - u).
TEST_F(TextTest, Type3ImageGlyphsShownAgainPaintAsTheirProcedures) {
  const std::string d1 = "1000 0 0 0 1000 1000 d1 ";
  const std::string a = "q 1000 0 0 1000 0 0 cm BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID 30A0> EI Q";
  UseType3(Fonts, {{"a", d1 + a},
                   {"m", "1000 0 d0 " + a + " 0 0 500 500 re f"},
                   {"g", "1000 0 d0 0 1 0 rg " + a},
                   {"r", d1 + "0 1000 -1000 0 1000 0 cm BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID 30A0> EI"}});
  Fonts.ByObj[9].Widths = {{'a', 1000}, {'m', 1000}, {'g', 1000}, {'r', 1000}};
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  TBRKBitmap page(8, 8, TBRKPixelFormat::pf24bit);
  TGlyphImageDevice dev(page);
  R.PageDict = Page(
      "BT /F1 10 Tf 1 0 0 rg (aamm) Tj 0 0 1 rg (a) Tj 3 Tr (a) Tj 0 Tr (gg) Tj (rr) Tj "
      "0 1 -1 0 100 100 Tm (aa) Tj ET",
      kRes);
  R.OnFindObject = Find();
  R.DPI = 72;
  R.DeviceOverride = &dev;
  R.Render();
  const std::string ink = "##../.#.#";
  EXPECT_THAT(Only(dev.Log, "Image"),
              ElementsAre("Image 0 782 10 782 0 792 4x2 0000FF " + ink, "Image 10 782 20 782 10 792 4x2 0000FF " + ink,
                          "Image 20 782 30 782 20 792 4x2 0000FF " + ink, "Image 30 782 40 782 30 792 4x2 0000FF " + ink,
                          "Image 40 782 50 782 40 792 4x2 FF0000 " + ink,
                          "Image 60 782 70 782 60 792 4x2 00FF00 " + ink, "Image 70 782 80 782 70 792 4x2 00FF00 " + ink,
                          "Image 80 792 80 782 90 792 4x2 FF0000 " + ink, "Image 90 792 90 782 100 792 4x2 FF0000 " + ink,
                          "Image 90 692 90 682 100 692 4x2 FF0000 " + ink, "Image 90 682 90 672 100 682 4x2 FF0000 " + ink));
  // m's square, drawn at both showings: from (20, 792) and (30, 792).
  EXPECT_THAT(Only(dev.Log, "MoveTo"), ElementsAre("MoveTo 20 792", "MoveTo 30 792"));
  EXPECT_TRUE(R.ErrorDesc().empty()) << R.ErrorDesc();
}

// Uncoloured glyphs of paths (d1) shown again are run once per size and
// place within a pixel, off the page, and painted from what they inked in the
// colour of the moment (the blue their procedure sets is ignored, ISO 32000-1 9.6.5). The
// square of the em at 10 points on a 72 dpi page covers whole pixels: 10 x 10
// up from each glyph's origin, rows 5 to 14 (by hand). Red at x 0 to 19, blue
// at 20 to 29; the 5-point squares blue at x 30 to 39, rows 10 to 14.
TEST_F(TextTest, Type3PathGlyphsRunOncePerSizeAndPaintInTheTextColour) {
  UseType3(Fonts, {{"s", "1000 0 0 0 1000 1000 d1 0 0 1 rg 0 0 1000 1000 re f"}});
  Fonts.ByObj[9].Widths = {{'s', 1000}};
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  DrawPage("BT /F1 10 Tf 1 0 0 rg 0 5 Td (ss) Tj 0 0 1 rg (s) Tj /F1 5 Tf (s) Tj (s) Tj ET", 50, 20);
  ASSERT_TRUE(R.ErrorDesc().empty()) << R.ErrorDesc();
  const TBRKBitmap& b = R.Bitmap();
  ASSERT_EQ(b.Width(), 50);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 50; ++x) {
      TColor want = 0xFFFFFF;
      if (y >= 5 && y <= 14 && x < 20) want = 0x0000FF;
      if (y >= 5 && y <= 14 && x >= 20 && x < 30) want = 0xFF0000;
      if (y >= 10 && y <= 14 && x >= 30 && x < 40) want = 0xFF0000;
      EXPECT_EQ(b.GetPixel(x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(R.Type3MaskRuns, 2) << "once at 10 points, once at 5";
}

// Strokes in another colour than the fill are kept apart and painted after
// the fill, as the procedure paints them: a square from 150 to 850 glyph
// units filled and stroked 100 units wide, at 10 points on a 72 dpi page,
// strokes whole pixel columns 1 and 8 and rows 6 and 13 up from the origin's
// row 15, and fills columns 2 to 7 of rows 7 to 12 (by hand). The second
// glyph is the first moved 10 pixels.
TEST_F(TextTest, Type3PathGlyphsStrokeInTheStrokeColour) {
  UseType3(Fonts, {{"s", "1000 0 0 0 1000 1000 d1 100 w 150 150 700 700 re b"}});
  Fonts.ByObj[9].Widths = {{'s', 1000}};
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  DrawPage("BT /F1 10 Tf 1 0 0 rg 0 1 0 RG 0 5 Td (ss) Tj ET", 30, 20);
  ASSERT_TRUE(R.ErrorDesc().empty()) << R.ErrorDesc();
  const TBRKBitmap& b = R.Bitmap();
  ASSERT_EQ(b.Width(), 30);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      const int u = x % 10;
      TColor want = 0xFFFFFF;
      if (x < 20 && u >= 1 && u <= 8 && y >= 6 && y <= 13) want = 0x00FF00;
      if (x < 20 && u >= 2 && u <= 7 && y >= 7 && y <= 12) want = 0x0000FF;
      EXPECT_EQ(b.GetPixel(x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(R.Type3MaskRuns, 2) << "for the second glyph, a pass for the fill, one for the stroke";
}

// The coverages live in the document's glyph cache when the fonts keep one:
// a second renderer of the same document (the next render of the page) runs
// no procedure.
TEST_F(TextTest, Type3PathGlyphsAreKeptForTheDocument) {
  TPDFGlyphCache document;
  Fonts.Cache = &document;
  UseType3(Fonts, {{"s", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"}});
  Fonts.ByObj[9].Widths = {{'s', 1000}};
  Define(9, "<< /Type /Font /Subtype /Type3 /Resources << >> >>");
  DefineStream(2, "<< >>", "BT /F1 10 Tf 0 5 Td (sss) Tj ET");
  Define(1, "<< /MediaBox [0 0 30 20] /Contents 2 0 R /Resources " + kRes + " >>");
  TPDFRenderer next{nullptr};
  for (TPDFRenderer* r : {&R, &next}) {
    r->FontAccess = &Fonts;
    r->PageDict = PDFCast<TPDFDictionary>(Objects[1]);
    r->OnFindObject = Find();
    r->DPI = 72;
    r->GDIPlusSettings.UseGDIPlus = true;
    r->Render();
    EXPECT_EQ(r->Bitmap().GetPixel(25, 10), 0x000000u);
    EXPECT_EQ(r->FType3Masks.Count(), 0u);
  }
  EXPECT_EQ(R.Type3MaskRuns, 1);
  EXPECT_EQ(next.Type3MaskRuns, 0);
  EXPECT_EQ(document.Count(), 1u);
}

// Records the coverages painted: where their box lands and its size.
class TGlyphMaskDevice : public TGlyphImageDevice {
 public:
  using TGlyphImageDevice::TGlyphImageDevice;
  void FillGlyphMask(const TBRKCoverageMask& Mask, int X, int Y) override {
    Add("GlyphMask " + std::to_string(X + Mask.Left()) + " " + std::to_string(Y + Mask.Top()) + " " +
        std::to_string(Mask.Width()) + "x" + std::to_string(Mask.Height()));
  }
};

// Whatever a coverage painted once in the fill colour would not paint as the
// procedure does runs the procedure at every showing: coloured glyphs, modes
// other than filling, a pattern colour, several shapes that are not opaque or
// blend, a fill after a stroke of another colour, a graphics state that sets
// what the coverage would not follow, procedures that paint more than paths
// and image masks, glyphs over 256 pixels. One shape half opaque, strokes in
// the fill's colour or alone, a soft mask (which is not drawn) still paint
// from a coverage.
TEST_F(TextTest, Type3PathGlyphsRunTheirProcedureWhenACoverageWouldNotDo) {
  const std::string d1 = "1000 0 0 0 1000 1000 d1 ";
  const std::string square = "0 0 1000 1000 re f";
  const struct {
    const char* Name;
    std::string Proc, Before;
    bool Kept;
    int Size = 10;
  } cases[] = {
      {"plain fill", d1 + square, "", true},
      {"one shape half opaque", d1 + square, "/A gs", true},
      {"strokes in the fill colour", d1 + "50 w 0 0 1000 1000 re S", "1 0 0 rg 1 0 0 RG", true},
      {"coloured glyph", "1000 0 d0 " + square, "", false},
      {"stroke mode", d1 + square, "1 Tr", false},
      {"fill and stroke mode", d1 + square, "2 Tr", false},
      {"clip mode", d1 + square, "4 Tr", false},
      {"pattern colour", d1 + square, "/Pattern cs /P0 scn", false},
      {"two shapes half opaque", d1 + square + " 0 0 500 500 re f", "/A gs", false},
      {"two shapes half opaque, strokes too", d1 + square + " 0 0 500 500 re f", "/B gs", false},
      {"two shapes multiplied", d1 + square + " 0 0 500 500 re f", "/M gs", false},
      {"strokes alone in another colour", d1 + "50 w 0 0 1000 1000 re S", "1 0 0 rg 0 1 0 RG", true},
      {"a soft mask (not drawn)", d1 + "/S gs " + square, "", true},
      {"a fill after a stroke in another colour", d1 + "50 w 0 0 1000 1000 re S 0 0 500 500 re f",
       "1 0 0 rg 0 1 0 RG", false},
      {"line width from a graphics state", d1 + "/L gs 0 0 1000 1000 re S", "", false},
      {"an XObject", d1 + square + " /X Do", "", false},
      {"a shading", d1 + square + " /Sh sh", "", false},
      {"text", d1 + square + " BT ET", "", false},
      {"a picture", d1 + square + " BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx ID 00> EI", "", false},
      {"over 256 pixels", d1 + square, "", false, 300},
  };
  DefineStream(7, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 >>",
               "0 0 10 10 re f");
  const std::string res =
      "<< /Font << /F1 9 0 R >> /Pattern << /P0 7 0 R >> "
      "/ExtGState << /A << /ca 0.5 >> /B << /ca 0.5 /CA 0.5 >> /M << /BM /Multiply >> >> >>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    R.FType3Masks.Clear();
    R.Type3MaskRuns = 0;
    UseType3(Fonts, {{"s", c.Proc}});
    Fonts.ByObj[9].Widths = {{'s', 1000}};
    Define(
        9,
        "<< /Type /Font /Subtype /Type3 /Resources << /ExtGState << /L << /LW 300 >> /S << /SMask /None >> >> >> >>");
    TBRKBitmap page(8, 8, TBRKPixelFormat::pf24bit);
    TGlyphMaskDevice dev(page);
    R.PageDict = Page(c.Before + " BT /F1 " + std::to_string(c.Size) + " Tf 0 5 Td (sss) Tj ET", res);
    R.OnFindObject = Find();
    R.DPI = 72;
    R.DeviceOverride = &dev;
    R.Render();
    const std::vector<std::string> ran = {"MoveTo 0 787", "MoveTo " + std::to_string(c.Size) + " 787",
                                          "MoveTo " + std::to_string(2 * c.Size) + " 787"};
    if (c.Kept) {
      // The first showing runs the procedure on the page, the second makes
      // the coverage, the third paints it.
      EXPECT_EQ(R.Type3MaskRuns, 1);
      EXPECT_EQ(Only(dev.Log, "GlyphMask").size(), 2u);
      EXPECT_THAT(Only(dev.Log, "MoveTo"), ElementsAre("MoveTo 0 787"));
    } else {
      EXPECT_EQ(R.Type3MaskRuns, 0);
      EXPECT_THAT(Only(dev.Log, "GlyphMask"), ElementsAre());
      EXPECT_THAT(Only(dev.Log, "MoveTo"), ::testing::IsSupersetOf(ran));
    }
  }
}

TEST_F(TextTest, AFontSelectedInsideAGlyphProcedureEndsWithIt) {
  // F2 is a Type 3 font given directly (no object number); its glyph selects
  // F1. The next glyph, and the text after the string, are F2's again.
  TFakeFont t3;
  t3.ObjNum = 0;
  t3.Type3 = true;
  t3.Widths = {{'a', 1000}};
  t3.Procs = {{"a", "1000 0 d0 /F1 5 Tf 0 0 m 0 1000 l S"}};
  Define(20, "<< /Type /Font /Subtype /Type3 >>");
  t3.Dict = PDFCast<TPDFDictionary>(Objects[20]);
  Fonts.ByObj[0] = t3;
  const auto log = Run("BT /F2 10 Tf (aa) Tj (a) Tj ET", kRes);
  // Three glyphs drawn at 0, 10 and 20.
  EXPECT_THAT(Paths(log), ::testing::IsSupersetOf({"MoveTo 0 792", "MoveTo 10 792", "MoveTo 20 792"}));
  EXPECT_EQ(Only(Paths(log), "MoveTo").size(), 3u);
}

TEST_F(TextTest, EachStateShowsTheFontItSelected) {
  // q /F2 Tf ... Q: after Q the text (and its matrix) is F1's again.
  Fonts.ByObj[10] = Fonts.ByObj[9];
  Fonts.ByObj[10].ObjNum = 10;
  Fonts.ByObj[10].Widths[int('A')] = 1000;
  const std::string res = "<< /Font << /F1 9 0 R /F2 10 0 R >> >>";
  EXPECT_THAT(Glyphs("BT /F1 10 Tf q /F2 10 Tf (A) Tj Q (A) Tj (A) Tj ET", res),
              ElementsAre("A 0 0 @0,792", "A 0 0 @0,792", "A 0 0 @5,792"));
  // Text without any Tf in this content shows nothing.
  EXPECT_THAT(Glyphs("BT (A) Tj ET", res), ElementsAre());
}

TEST_F(TextTest, LineOperatorsMoveInTheScaledTextSpace) {
  // Positions worked by hand (ISO 32000-1, 9.4.2): Td translates the line
  // matrix before it, so under Tm [2 0 0 2 100 100] the offset (10, 5) lands
  // at (120, 110); device y is 792 - y.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 2 0 0 2 100 100 Tm 10 5 Td (A) Tj ET"), ElementsAre("A 0 0 @120,682"));
  // TD sets the leading to -ty, so T* after it moves down again: (100, 86), then (100, 72).
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 100 100 Td 0 -14 TD (A) Tj T* (B) Tj ET"),
              ElementsAre("A 0 0 @100,706", "B 0 0 @100,720"));
  // Both scaled: Td (50, 50) to (100, 100), TD (0, -10) to (100, 80), T* to (100, 60).
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 2 0 0 2 0 0 Tm 50 50 Td 0 -10 TD T* (A) Tj ET"), ElementsAre("A 0 0 @100,732"));
}

TEST_F(TextTest, TextShowingOperatorsTakeTheirItems) {
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 20 TL (A) ' 1 2 (B) \" ET"), ElementsAre("A 0 0 @0,812", "B 0 0 @0,832"));
  // aw sets the word spacing, ac the character spacing: at size 10, Tc 1 and
  // Tw 3 are 100 and 300 glyph units; A is 500 wide, the space 250.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf 3 1 (A A) \" ET"), ElementsAre("A 0 0 @0,792", "  600 0 @0,792", "A 1250 0 @0,792"));
  // An item count beyond the stack reads only what is there.
  EXPECT_THAT(Glyphs("BT /F1 10 Tf [ (A) (B) ] g g TJ (B) Tj ET"), ElementsAre("B 0 0 @0,792"));
}

}  // namespace
}  // namespace kfv
