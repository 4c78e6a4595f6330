// Operator sequences in, device calls out. The page is 612 x 792 points at
// 72 dpi unless a test says otherwise, so a page point (x, y) is the device
// point (x, 792 - y).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render/content_interpreter.h"
#include "tests/engine/render/render_fixture.h"

namespace kfv {
namespace {

using ::testing::ElementsAre;

using InterpreterTest = RenderFixture;

std::vector<std::string> Tokens(const std::string& Content) {
  TPDFContentTokenizer t(Content);
  std::vector<std::string> out;
  for (std::string_view s = t.Next(); !s.empty(); s = t.Next()) out.emplace_back(s);
  return out;
}

TEST(ContentTokenizerTest, SplitsAsTheInterpreterReadsContent) {
  struct Case {
    const char* Content;
    std::vector<std::string> Want;
  } cases[] = {
      {"0 0 m 10 0 l S", {"0", "0", "m", "10", "0", "l", "S"}},
      // A one-byte operator after a delimiter at the very end is a token.
      {"(x)'", {"(x)", "'"}},
      {"(a\\)b(c))Tj", {"(a\\)b(c))", "Tj"}},
      {"/F1 12 Tf/F2 9 Tf", {"/F1", "12", "Tf", "/F2", "9", "Tf"}},
      {"[(A)-120(B)]TJ", {"[", "(A)", "-120", "(B)", "]", "TJ"}},
      {"<414243>Tj", {"<414243>", "Tj"}},
      // ')', '>', '{' and '}' end no token.
      {"a}b{c", {"a}b{c"}},
      // Comments run to the end of the line; a '%' inside a string is text.
      {"q % Q f\nQ (%)Tj", {"q", "Q", "(%)", "Tj"}},
      {"1 0 0 RG%comment\rS", {"1", "0", "0", "RG", "S"}},
      // A dictionary operand is one token, strings inside included.
      {"/P <</MCID 3 /T (>>)>> BDC", {"/P", "<</MCID 3 /T (>>)>>", "BDC"}},
      // A hex string ending right before the dictionary's end.
      {"/Span <</ActualText <FEFF0041>>> BDC EMC", {"/Span", "<</ActualText <FEFF0041>>>", "BDC", "EMC"}},
      {"<</A <</B <41>>> /C 1>> BDC", {"<</A <</B <41>>> /C 1>>", "BDC"}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.Content), c.Want) << c.Content;
}

TEST_F(InterpreterTest, PathsGoToTheDeviceInDevicePoints) {
  EXPECT_THAT(Paths(Run("10 20 30 40 re f")), ElementsAre("BeginPath", "MoveTo 10 772", "LineTo 40 772",
                                                          "LineTo 40 732", "LineTo 10 732", "ClosePath", "FillPath"));
  EXPECT_THAT(Paths(Run("0 0 m 10 10 20 10 30 0 c 40 10 50 0 v 60 10 70 0 y s")),
              ElementsAre("BeginPath", "MoveTo 0 792", "Bezier 10 782 20 782 30 792", "Bezier 30 792 40 782 50 792",
                          "Bezier 60 782 70 792 70 792", "ClosePath", "StrokePath"));
  // A new matrix applies before the current one: the point is scaled, then moved.
  EXPECT_THAT(Paths(Run("1 0 0 1 10 0 cm 2 0 0 2 0 0 cm 1 1 m 0 1 -1 0 0 0 cm 1 0 l S")),
              ElementsAre("BeginPath", "MoveTo 12 790", "LineTo 10 790", "StrokePath"));
  EXPECT_THAT(Paths(Run("0 0 m 5 5 l W* n 1 1 m 2 2 l b*")),
              ElementsAre("BeginPath", "MoveTo 0 792", "LineTo 5 787", "SetClippingPath evenodd", "NullPath",
                          "BeginPath", "MoveTo 1 791", "LineTo 2 790", "ClosePath", "StrokeAndFillPath"));
}

TEST_F(InterpreterTest, ZeroLengthSegmentGetsASmallExtent) {
  EXPECT_THAT(Paths(Run("0 0 m 10 0 l 10 0 l S")),
              ElementsAre("BeginPath", "MoveTo 0 792", "LineTo 10 792", "LineTo 9.99 791.99", "StrokePath"));
}

TEST_F(InterpreterTest, FillRulesAndPaintOrder) {
  const auto log = Run("0 0 m 1 1 l f* 0 0 m 1 1 l B");
  EXPECT_THAT(Only(log, "FillMode"), ElementsAre("FillMode evenodd", "FillMode nonzero"));
  // B selects the stroke state before the fill state.
  auto it = std::find(log.begin(), log.end(), "StrokeAndFillPath");
  ASSERT_NE(it, log.end());
  EXPECT_LT(std::find(log.begin(), log.end(), "LineWidth 1") - log.begin(), it - log.begin());
}

TEST_F(InterpreterTest, LineWidthZeroIsOneDevicePixel) {
  // 0 w is 72/DPI user units: one pixel; thinner widths are hairlines (0).
  EXPECT_THAT(Only(Run("0 w 0 0 m 9 9 l S", "<< >>", 96), "LineWidth"), ElementsAre("LineWidth 1"));
  EXPECT_THAT(Only(Run("3 w 0 0 m 9 9 l S", "<< >>", 96), "LineWidth"), ElementsAre("LineWidth 4"));
  EXPECT_THAT(Only(Run("0.1 0 0 0.1 0 0 cm 2 w 0 0 m 9 9 l S"), "LineWidth"), ElementsAre("LineWidth 0"));
}

TEST_F(InterpreterTest, DashesAreWrittenInPenWidths) {
  struct Case {
    const char* Content;
    const char* Want;
  } cases[] = {
      {"[3] 0 d", "Dash [3 3] 0"},
      {"[2 1] 0 d", "Dash [2 1] 0"},
      {"[] 0 d", "Dash [] 0"},
      {"2 w [6 3] 1 d", "Dash [3 1.5] 0.5"},
      // Short gaps stay as written (no line-width compensation).
      {"4 w [8 1] 0 d", "Dash [2 0.25] 0"},
      // Negative lengths never reach the device.
      {"[3 -1] 0 d", "Dash [3 0] 0"},
      // Under a scale the pattern scales with the width.
      {"2 0 0 2 0 0 cm [3] 0 d", "Dash [3 3] 0"},
  };
  for (const Case& c : cases)
    EXPECT_THAT(Only(Run(std::string(c.Content) + " 0 0 m 9 9 l S"), "Dash"), ElementsAre(c.Want)) << c.Content;
}

TEST_F(InterpreterTest, CapsJoinsAndMiterRoundToNearest) {
  const auto log = Run("1.5 J 2.5 j 3 M 0 0 m 9 9 l S");
  EXPECT_THAT(Only(log, "Cap"), ElementsAre("Cap 2"));
  EXPECT_THAT(Only(log, "Join"), ElementsAre("Join 2"));  // ties to even
  EXPECT_THAT(Only(log, "Miter"), ElementsAre("Miter 3"));
}

TEST_F(InterpreterTest, DeviceColours) {
  struct Case {
    const char* Content;
    const char* Want;
  } cases[] = {
      {"0.5 g", "FillColor 808080"},  // 127.5 to even: 128
      {"2 g", "FillColor FFFFFF"},    // clamped, never above white
      {"-1 g", "FillColor 000000"},
      {"1 0 0 rg", "FillColor 0000FF"},  // 0x00BBGGRR
      {"0 0 1 rg", "FillColor FF0000"},
      {"0 0 0 0 k", "FillColor FFFFFF"},
      // BX and EX stay on the stack without disturbing operators.
      {"BX 0 1 0 rg EX", "FillColor 00FF00"},
      // A missing operand reads 0.
      {"rg", "FillColor 000000"},
  };
  for (const Case& c : cases)
    EXPECT_THAT(Only(Run(std::string(c.Content) + " 0 0 m 1 1 l f"), "FillColor"), ElementsAre(c.Want)) << c.Content;
  EXPECT_THAT(Only(Run("0 1 0 RG 0 0 m 1 1 l S"), "StrokeColor"), ElementsAre("StrokeColor 00FF00"));
}

TEST_F(InterpreterTest, StrokeAndFillColoursAreKeptApart) {
  // One B shows both colours (0x00BBGGRR); each operator of a pair touches its own.
  const std::string res = "<< /ColorSpace << /R /DeviceRGB >> >>";
  struct Case {
    const char* Content;
    const char* Fill;
    const char* Stroke;
  } cases[] = {
      {"1 0 0 rg 0 0 1 RG", "0000FF", "FF0000"},
      {"0 0 1 RG 1 0 0 rg", "0000FF", "FF0000"},
      {"1 g 0.5 G", "FFFFFF", "808080"},
      {"0.5 G 1 g", "FFFFFF", "808080"},
      {"0 0 0 0 k 0 0 1 RG", "FFFFFF", "FF0000"},
      {"0 0 0 0 K 1 0 0 rg", "0000FF", "FFFFFF"},
      {"/R cs /R CS 1 0 0 sc 0 0 1 SC", "0000FF", "FF0000"},
      {"/R CS /R cs 0 0 1 SC 1 0 0 sc", "0000FF", "FF0000"},
      {"/R cs /R CS 1 0 0 scn 0 0 1 SCN", "0000FF", "FF0000"},
      // CS leaves the fill space grey: sc takes one grey operand.
      {"/R CS 0.5 sc", "808080", "000000"},
      {"/R cs 0.5 SC", "000000", "808080"},
  };
  for (const Case& c : cases) {
    const auto log = Run(std::string(c.Content) + " 0 0 m 1 1 l B", res);
    EXPECT_THAT(Only(log, "FillColor"), ElementsAre(std::string("FillColor ") + c.Fill)) << c.Content;
    EXPECT_THAT(Only(log, "StrokeColor"), ElementsAre(std::string("StrokeColor ") + c.Stroke)) << c.Content;
  }
}

TEST_F(InterpreterTest, IndexedColoursGoThroughTheirLookupTable) {
  const std::string res = "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>] >> >>";
  EXPECT_THAT(Only(Run("/CS0 cs 1 sc 0 0 m 1 1 l f", res), "FillColor"), ElementsAre("FillColor 00FF00"));
  // An index beyond hival is clamped to the last entry.
  EXPECT_THAT(Only(Run("/CS0 cs 7 sc 0 0 m 1 1 l f", res), "FillColor"), ElementsAre("FillColor FF0000"));
  DefineStream(7, "<< >>", std::string("\x00\x00\x00\xFF\xFF\xFF", 6));
  EXPECT_THAT(Only(Run("/CS1 cs 1 scn 0 0 m 1 1 l f", "<< /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 7 0 R] >> >>"),
                   "FillColor"),
              ElementsAre("FillColor FFFFFF"));
}

TEST_F(InterpreterTest, ColourSpacesOfResources) {
  Define(5, "[/ICCBased 6 0 R]");
  DefineStream(6, "<< /N 4 >>", "");
  const std::string res =
      "<< /ColorSpace << /Icc 5 0 R /Gray [/CalGray << /WhitePoint [1 1 1] >>] /Rgb /DeviceRGB "
      "/Cal [/CalRGB << /WhitePoint [1 1 1] >>] >> >>";
  // An ICC space of four components is DeviceCMYK.
  EXPECT_EQ(Only(Run("/Icc cs 0.1 0.2 0.3 0.4 sc 0 0 m 1 1 l f", res), "FillColor"),
            Only(Run("0.1 0.2 0.3 0.4 k 0 0 m 1 1 l f", res), "FillColor"));
  EXPECT_THAT(Only(Run("/Gray cs 1 sc 0 0 m 1 1 l f", res), "FillColor"), ElementsAre("FillColor FFFFFF"));
  EXPECT_THAT(Only(Run("/Rgb cs 0 0 1 sc 0 0 m 1 1 l f", res), "FillColor"), ElementsAre("FillColor FF0000"));
  EXPECT_THAT(Only(Run("/Cal CS 1 0 0 SC 0 0 m 1 1 l S", res), "StrokeColor"), ElementsAre("StrokeColor 0000FF"));
}

TEST_F(InterpreterTest, SeparationSpacesAreKeyedByTheSpaceNotItsName) {
  // Two pages of one print job name different spot colours /CS0.
  const char* red =
      "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>] >> >>";
  const char* blue =
      "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 1] /N 1 >>] >> >>";
  EXPECT_THAT(Only(Run("/CS0 cs 1 sc 0 0 m 1 1 l f", red), "FillColor"), ElementsAre("FillColor 0000FF"));
  EXPECT_THAT(Only(Run("/CS0 cs 1 sc 0 0 m 1 1 l f", blue), "FillColor"), ElementsAre("FillColor FF0000"));
}

TEST_F(InterpreterTest, ColoursAreLockedAfterD1) {
  EXPECT_THAT(Only(Run("1 0 0 rg 0 0 0 0 10 10 d1 0 1 0 rg 0 0 m 1 1 l f"), "FillColor"),
              ElementsAre("FillColor 0000FF"));
}

TEST_F(InterpreterTest, SaveAndRestore) {
  // Two saves with no clip between give one region; the third Q keeps the
  // state and resets the clip to the state's saved region. A Q before any q
  // restores the initial state's region 0.
  const auto log = Run("Q q q Q Q Q");
  EXPECT_THAT(Only(log, "GetClip"), ElementsAre("GetClip 1", "GetClip 1"));
  EXPECT_THAT(Only(log, "SetClip"), ElementsAre("SetClip 0", "SetClip 1", "SetClip 1", "SetClip 1"));
  // After cm q cm Q the matrix is the one after the first cm.
  EXPECT_THAT(Paths(Run("1 0 0 1 10 0 cm q 2 0 0 2 0 0 cm Q 0 0 m 1 1 l f")),
              ElementsAre("BeginPath", "MoveTo 10 792", "LineTo 11 791", "FillPath"));
  // q restores colours and widths.
  EXPECT_THAT(Only(Run("q 1 0 0 rg 5 w Q 0 0 m 1 1 l B"), "FillColor"), ElementsAre("FillColor 000000"));
}

TEST_F(InterpreterTest, StacksAreBoundedAndStayBalanced) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "q 1 0 0 rg ";
  for (int i = 0; i < 5000; ++i) deep += "Q ";
  EXPECT_THAT(Only(Run(deep + "0 0 m 1 1 l f"), "FillColor"), ElementsAre("FillColor 000000"));
  std::string many;
  for (int i = 0; i < 70000; ++i) many += "7 ";
  EXPECT_THAT(Only(Run(many + "0 1 0 rg 0 0 m 1 1 l f"), "FillColor"), ElementsAre("FillColor 00FF00"));
  EXPECT_TRUE(R.ErrorDesc().empty());
}

TEST_F(InterpreterTest, SavedStatesAreBoundedInBytes) {
  // A font operand of 1 MB, then 200 q: the saved copies stop at the bound,
  // and q and Q stay balanced.
  std::string content = "/" + std::string(1 << 20, 'F') + " 1 Tf ";
  for (int i = 0; i < 200; ++i) content += "q ";
  content += "1 0 0 rg 0 0 m ";
  for (int i = 0; i < 200; ++i) content += "Q ";
  int64_t peak = 0;
  Dev.OnMoveTo = [&] { peak = std::max(peak, R.Guard->SavedStateBytes); };
  EXPECT_THAT(Only(Run(content + "0 0 m 1 1 l f"), "FillColor"), ElementsAre("FillColor 000000"));
  Dev.OnMoveTo = nullptr;
  EXPECT_GT(peak, kMaxSavedStateBytes / 2);
  EXPECT_LE(peak, kMaxSavedStateBytes);
  EXPECT_EQ(R.Guard->SavedStateBytes, 0);
}

TEST_F(InterpreterTest, ShadingLeavesTheFillColour) {
  const std::string res =
      "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >> >>";
  const auto log = Run("1 0 0 rg /Sh0 sh 0 0 10 10 re f", res);
  EXPECT_THAT(Paths(log), ::testing::Contains("FillClippingPath"));
  EXPECT_THAT(Only(log, "FillColor"), ElementsAre("FillColor 0000FF"));
  // The shading lies in the space of the sh operator, not the page's.
  Run("1 0 0 1 50 20 cm /Sh0 sh", res);
  ASSERT_NE(Dev.FillPattern(), nullptr);
  ASSERT_TRUE(Dev.FillPattern()->HasBaseXForm());
  EXPECT_EQ(Dev.FillPattern()->BaseXForm().eDx, 50);
  EXPECT_EQ(Dev.FillPattern()->BaseXForm().eDy, 772);
  // A shading pattern named by scn lies in the content's space, whatever the matrix.
  const std::string pat =
      "<< /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >> >> >>";
  Run("/Pattern cs /P0 scn 1 0 0 1 50 20 cm 0 0 9 9 re f", pat);
  ASSERT_NE(Dev.FillPattern(), nullptr);
  EXPECT_EQ(Dev.FillPattern()->BaseXForm().eDx, 0);
  EXPECT_EQ(Dev.FillPattern()->BaseXForm().eDy, 792);
  // A shading that is not there paints nothing.
  EXPECT_THAT(Paths(Run("/Nope sh")), ElementsAre());
}

TEST_F(InterpreterTest, PatternNamesSelectTheirPattern) {
  const std::string res =
      "<< /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >> "
      "/P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 2 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >> >> >>";
  Run("/Pattern cs /P0 scn /P1 scn 0 0 m 1 1 l f", res);
  ASSERT_NE(Dev.FillPattern(), nullptr);
  auto* pats = PDFCast<TPDFDictionary>(PDFCast<TPDFDictionary>(Objects[1])->FindValueByKeyName("Resources"));
  auto* p1 =
      PDFCast<TPDFDictionary>(PDFCast<TPDFDictionary>(pats->FindValueByKeyName("Pattern"))->FindValueByKeyName("P1"));
  EXPECT_EQ(Dev.FillPattern()->FSource, p1);
  // A pattern name that is not there fills white.
  EXPECT_THAT(Only(Run("/Pattern cs /Missing scn 0 0 m 1 1 l f", res), "FillColor"), ElementsAre("FillColor FFFFFF"));
}

TEST_F(InterpreterTest, ExtGStateSetsItsKeys) {
  const std::string res =
      "<< /ExtGState << /G0 << /LW 3 /LC 1 /LJ 2 /ML 4 /CA 0.5 /ca 0.25 /BM /Multiply >> "
      "/G1 << /Type /Pattern /LW 9 >> /G2 << /LW 0 >> >> >>";
  const auto log = Run("/G0 gs 0 0 m 1 1 l B", res);
  EXPECT_THAT(Only(log, "LineWidth"), ElementsAre("LineWidth 3"));
  EXPECT_THAT(Only(log, "Cap"), ElementsAre("Cap 1"));
  EXPECT_THAT(Only(log, "Join"), ElementsAre("Join 2"));
  EXPECT_THAT(Only(log, "Miter"), ElementsAre("Miter 4"));
  EXPECT_THAT(Only(log, "StrokeAlpha"), ElementsAre("StrokeAlpha 0.5"));
  EXPECT_THAT(Only(log, "FillAlpha"), ElementsAre("FillAlpha 0.25"));
  // The blend mode reaches the device with the next fill colour.
  EXPECT_THAT(Only(Run("/G0 gs 1 g", res), "Blend"), ElementsAre("Blend 1"));
  // A dictionary of another type is no graphics state; LW 0 is a hairline.
  EXPECT_THAT(Only(Run("/G1 gs 0 0 m 1 1 l S", res), "LineWidth"), ElementsAre("LineWidth 1"));
  EXPECT_THAT(Only(Run("/G2 gs 0 0 m 1 1 l S", res), "LineWidth"), ElementsAre("LineWidth 0"));
}

TEST_F(InterpreterTest, ExtGStateDashIsTheOperandsOfD) {
  // ISO 32000-1 8.4.5: D is [dashArray dashPhase], the operands of d; lengths
  // reach the device in pen widths as d's do.
  const std::string res =
      "<< /ExtGState << /G0 << /D [[6 3] 1] >> /G1 << /D [[3] 0] >> /G2 << /D [[] 0] >> "
      "/G3 << /D [[6 /x] 1] >> /G4 << /D [6 3] >> >> >>";
  const struct {
    const char* Content;
    const char* Want;
  } cases[] = {
      {"/G0 gs", "Dash [6 3] 1"},
      {"2 w /G0 gs", "Dash [3 1.5] 0.5"},
      {"/G1 gs", "Dash [3 3] 0"},
      {"[4 4] 0 d /G2 gs", "Dash [] 0"},
      // Malformed entries leave the dash as it was.
      {"[4 4] 0 d /G3 gs", "Dash [4 4] 0"},
      {"[4 4] 0 d /G4 gs", "Dash [4 4] 0"},
      // q / Q restores the dash the ExtGState replaced.
      {"[4 4] 0 d q /G0 gs Q", "Dash [4 4] 0"},
  };
  for (const auto& c : cases)
    EXPECT_THAT(Only(Run(std::string(c.Content) + " 0 0 m 9 9 l S", res), "Dash"), ElementsAre(c.Want)) << c.Content;
}

TEST_F(InterpreterTest, ContentErrorKeepsWhatWasDrawnAndTellsWhere) {
  Dev.ThrowAt = 3;  // the third MoveTo/LineTo fails
  const std::string content = "0 0 m 10 0 l 20 0 l S";
  const auto log = Run(content);
  EXPECT_THAT(Paths(log), ElementsAre("BeginPath", "MoveTo 0 792", "LineTo 10 792"));
  // The 1-based position of the byte after the failing operator "l".
  EXPECT_EQ(R.ErrorDesc(),
            "Rendering exception: device failure\r\nToken position " + std::to_string(content.find("l S") + 2));
  // The next render starts clean.
  Dev.ThrowAt = 0;
  Run("0 0 m 1 1 l S");
  EXPECT_TRUE(R.ErrorDesc().empty());
}

TEST_F(InterpreterTest, PageContentArraysAreJoined) {
  DefineStream(3, "<< >>", "0 0 m");
  DefineStream(4, "<< >>", "10 10 l");
  DefineStream(5, "<< >>", "S");
  Define(1, "<< /Type /Page /Contents [3 0 R 4 0 R 9 0 R 5 0 R] >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  EXPECT_THAT(Paths(RunPage()), ElementsAre("BeginPath", "MoveTo 0 792", "LineTo 10 782", "StrokePath"));
}

TEST_F(InterpreterTest, FlateContentIsDecoded) {
  TPDFStream* s = S.NewStream("0 0 m 5 5 l S", true);
  Objects[2] = s;
  Define(1, "<< /Type /Page /Contents 2 0 R >>");
  R.PageDict = PDFCast<TPDFDictionary>(Objects[1]);
  EXPECT_THAT(Paths(RunPage()), ElementsAre("BeginPath", "MoveTo 0 792", "LineTo 5 787", "StrokePath"));
}

TEST_F(InterpreterTest, InlineImageDataIsSteppedOver) {
  const std::string content = std::string("BI /W 2 /H 1 /CS /G /BPC 8 ID \x00Q\xFF EI 0 0 m 1 1 l S", 50);
  EXPECT_THAT(Paths(Run(content)), ElementsAre("BeginPath", "MoveTo 0 792", "LineTo 1 791", "StrokePath"));
  EXPECT_THAT(Only(Dev.Log, "SetClip"), ElementsAre());
}

}  // namespace
}  // namespace kfv
