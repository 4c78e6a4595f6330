// Glyph producers over installed fonts and the engine's own TrueType
// programs, under the pinned font set.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/string_lists.h"
#include "engine/fonts/font_data.h"
#include "engine/fonts/simple_truetype_rasterizer.h"
#include "engine/fonts/truetype_rasterizer.h"
#include "engine/fonts/ttf_vector_converter.h"
#include "tests/engine/fonts/recording_canvas.h"
#include "tests/pinned_fonts.h"

namespace kfv {
namespace {

using testing_canvas::TRecordingCanvas;

// A face whose every glyph is one contour: a line, a quadratic and a cubic.
class TFakeFace : public TInstalledFontFace {
 public:
  std::vector<uint32_t>* Codes;
  std::vector<double>* Ems;
  bool GetGlyphOutline(uint32_t CharCode, double EmSize, TGlyphOutlineSink& Sink, int& CellIncX) override {
    Codes->push_back(CharCode);
    Ems->push_back(EmSize);
    if (CharCode == 99) return false;
    Sink.NewPart(0, 0);
    Sink.AddLine(30, 0);
    Sink.AddQuadratic(60, 0, 60, 30);
    Sink.AddCubic(60, 40, 50, 50, 40, 50);
    CellIncX = 70;
    return true;
  }
};

class TFakeFonts : public TInstalledFonts {
 public:
  std::vector<uint32_t> Codes;
  std::vector<double> Ems;
  std::vector<std::string> Opened;
  std::vector<std::string> Families(int) override { return {}; }
  uint32_t GetFontData(const TFontRequest&, uint32_t, std::string*) override { return GDI_ERROR; }
  std::unique_ptr<TInstalledFontFace> OpenFace(const TFontRequest& R) override {
    Opened.push_back(R.Family + (R.Bold ? ",Bold" : ""));
    auto F = std::make_unique<TFakeFace>();
    F->Codes = &Codes;
    F->Ems = &Ems;
    return F;
  }
};

TEST(SimpleTrueTypeRasterizerTest, DrawsOutlinesByCharacterCode) {
  TFakeFonts Fonts;
  TPDFSimpleTrueTypeRasterizer R(&Fonts);
  R.Font().Family = "Anything";
  TRecordingCanvas C;
  double X = 10, Y = 0;
  EXPECT_TRUE(R.RenderToCanvas(X, Y, C, ScaleXForm(1, -1), "CID:65"));
  // Quadratic (30,0) (60,0) (60,30) becomes the cubic with controls (S + 2Q) / 3 and (2Q + E) / 3.
  EXPECT_EQ(C.Text(), "M 10 0|L 40 0|C 60 0 70 -10 70 -30|C 70 -40 60 -50 50 -50|Z");
  EXPECT_TRUE(R.RenderToCanvas(X, Y, C, IdentityXForm(), "GID:66"));
  EXPECT_EQ(Fonts.Codes, std::vector<uint32_t>({65, 66}));
  EXPECT_EQ(Fonts.Ems, std::vector<double>({1000, 1000}));
  EXPECT_EQ(Fonts.Opened.size(), 1u);  // the face stays open
  R.Font().Bold = true;
  TRecordingCanvas D;
  EXPECT_TRUE(R.RenderToCanvas(X, Y, D, IdentityXForm(), "CID:99"));  // a code without an outline
  EXPECT_TRUE(D.Commands.empty());
  EXPECT_EQ(Fonts.Opened.back(), "Anything,Bold");
  for (const char* Name : {"A", "CID:0", "CID:x", "GID:", "U+0041"}) {
    EXPECT_FALSE(R.RenderToCanvas(X, Y, D, IdentityXForm(), Name)) << Name;
    EXPECT_TRUE(D.Commands.empty());
  }
}

TEST(SimpleTrueTypeRasterizerTest, FontSizeMakesAnEmOfAThousandPixels) {
  TFakeFonts Fonts;
  for (auto [Dpi, Points] : {std::pair{96, 750}, {120, 600}, {72, 1000}, {0, 750}}) {
    TPDFSimpleTrueTypeRasterizer R(&Fonts, Dpi);
    EXPECT_EQ(R.FontSizePoints(), Points) << Dpi;
    TRecordingCanvas C;
    double X = 0, Y = 0;
    Fonts.Ems.clear();
    R.RenderToCanvas(X, Y, C, IdentityXForm(), "CID:65");
    EXPECT_NEAR(Fonts.Ems.at(0), 1000, 1e-9) << Dpi;
  }
  TTTFToVectorConverter V;
  EXPECT_EQ(V.Font().Family, "Arial");
  EXPECT_EQ(V.Size(), 28);
  V.GetCharacterGlyphs(65);  // no face: nothing
  EXPECT_TRUE(V.CurveCollection().Parts.empty());
}

// The installed-font producer (FreeType) and the TrueType producer (our sfnt
// reader) draw the same 'A' of Liberation Sans, the first with cubics.
TEST(SimpleTrueTypeRasterizerTest, InstalledOutlineMatchesTheTrueTypeProducer) {
  TPDFSimpleTrueTypeRasterizer Installed;
  Installed.Font().Family = "Liberation Sans";
  TRecordingCanvas A;
  double X = 0, Y = 0;
  ASSERT_TRUE(Installed.RenderToCanvas(X, Y, A, IdentityXForm(), "CID:65"));
  TPDFTrueTypeRasterizer2 TrueType;
  TrueType.Font().Family = "Liberation Sans";
  TrueType.LoadFromFont();
  TRecordingCanvas B;
  ASSERT_TRUE(TrueType.RenderToCanvas(X, Y, B, IdentityXForm(), "A"));
  ASSERT_FALSE(A.Commands.empty());
  // Same starts and lines: compare the move and line commands (FreeType also
  // draws the closing line back to the start, which the close draws anyway).
  std::vector<std::string> MovesA, MovesB;
  std::string Start;
  for (const std::string& S : A.Commands) {
    if (S[0] == 'M') Start = S.substr(1);
    if (S[0] == 'M' || (S[0] == 'L' && S.substr(1) != Start)) MovesA.push_back(S);
  }
  for (const std::string& S : B.Commands)
    if (S[0] == 'M' || S[0] == 'L') MovesB.push_back(S);
  EXPECT_EQ(MovesA, MovesB);
  EXPECT_EQ(std::count(A.Commands.begin(), A.Commands.end(), "Z"), 2);
}

// ZapfDingbats: every one of the 202 dingbats is reachable by its built-in
// name (through the post names) and by its code (the (1,0) cmap by code).
TEST(BuiltInFontProgramsTest, DingbatsReachEveryGlyph) {
  TPDFTrueTypeRasterizer2 R;
  R.Parser().LoadFromString(LoadBuiltInDingbatsFont());
  ASSERT_EQ(R.Parser().GlyphCount(), 205);
  EXPECT_EQ(R.Parser().GetHeadTable().unitsPerEm, 2048);
  const int Mac = R.Parser().Findcmap(1, 0);
  ASSERT_GE(Mac, 0);
  const TPDFTTEncodingRecord& E = R.Parser().cmapRecord(Mac);
  ASSERT_EQ(E.Codes.size(), 256u);
  EXPECT_EQ(E.GlyfID[0], 0);
  std::set<int32_t> Glyphs;
  for (int Code = 32; Code <= 254; ++Code) {
    const std::string_view Name = ZapfDingbatsGlyphName(Code);
    if (Name.empty()) continue;
    const int32_t G = R.GlyphIndexOfName(std::string(Name));
    EXPECT_GT(G, 0) << Name;
    EXPECT_EQ(E.GlyfID[size_t(Code)], G) << Code;
    const int Units = int(std::lround(ZapfDingbatsWidth(Code) * 2.048));  // the program has 2048 units per em
    EXPECT_EQ(R.Parser().GetWidth(G), Units * 1000 / 2048) << Code;
    Glyphs.insert(G);
  }
  EXPECT_EQ(Glyphs.size(), 202u);
  // A StandardEncoding name finds the dingbat of the same code through the (1,0) cmap.
  EXPECT_EQ(R.GlyphIndexOfName("A"), E.GlyfID[65]);
  EXPECT_EQ(R.GlyphIndexOfName("space"), E.GlyfID[32]);
}

// A face inside a collection file: the producer's data starts at the face's
// offset, the directory's offsets are taken from there, and the face's glyphs
// are FreeType's glyphs of the same face.
TEST(TrueTypeProducerOverInstalledFontsTest, AFaceOfACollectionLoadsWhole) {
  const std::string Path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  FT_Library Lib;
  ASSERT_EQ(FT_Init_FreeType(&Lib), 0);
  FT_Face Face = nullptr;
  ASSERT_EQ(FT_New_Face(Lib, Path.c_str(), 0, &Face), 0);
  TPDFTrueTypeRasterizer2 R;
  R.Font() = {"Dotum", false, false, 129};
  R.LoadFromFont();
  EXPECT_GT(R.Parser().TableOffset, 0);
  EXPECT_EQ(R.Parser().GlyphCount(), Face->num_glyphs);
  EXPECT_EQ(R.Parser().GetHeadTable().unitsPerEm, Face->units_per_EM);
  FT_Select_Charmap(Face, FT_ENCODING_UNICODE);
  const int32_t Glyph = R.GlyphIndexOfName("U+4E00");
  EXPECT_GT(Glyph, 0);
  EXPECT_EQ(uint32_t(Glyph), FT_Get_Char_Index(Face, 0x4E00));
  ASSERT_EQ(FT_Load_Glyph(Face, FT_UInt(Glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
  EXPECT_EQ(R.Parser().GetGlyphData(Glyph).Points.size(), size_t(Face->glyph->outline.n_points));
  FT_Done_Face(Face);
  FT_Done_FreeType(Lib);
}

TEST(BuiltInFontProgramsTest, SymbolStandInDrawsUnicodeNames) {
  TPDFTrueTypeRasterizer2 R;
  R.Font().Family = "Symbol";
  R.LoadFromFont();
  ASSERT_GT(R.Parser().GlyphCount(), 189);
  const TPDFCharsetNames Names = FillSymbolUnicodeNames(TPDFEncodingVector::peSymbol);
  std::set<int32_t> Glyphs;
  for (const std::string& Name : Names) {
    if (Name.empty()) continue;
    const int32_t G = R.GlyphIndexOfName(Name);
    EXPECT_GT(G, 0) << Name;
    Glyphs.insert(G);
  }
  EXPECT_EQ(Glyphs.size(), 189u);
  EXPECT_EQ(R.Parser().PostName(R.GlyphIndexOfName("U+0391")), "Alpha");
  EXPECT_EQ(R.Parser().PostName(R.GlyphIndexOfName("U+20AC")), "Euro");
}

TEST(InstalledFamiliesTest, SortedListsPerCharacterSet) {
  const TBrakaPDFStringList& All = GetInstalledFontFamilies(1);
  ASSERT_GT(All.Count(), 5);
  for (int32_t I = 1; I < All.Count(); ++I) EXPECT_LT(All.CompareStrings(All[I - 1], All[I]), 0) << All[I];
  int32_t Index;
  for (const char* Name : {"Arial", "Times New Roman", "Courier New", "Courier", "Symbol", "MS Mincho", "IPAGothic",
                           "Liberation Sans", "Dotum"})
    EXPECT_TRUE(All.Find(Name, Index)) << Name;
  const TBrakaPDFStringList& Japanese = GetInstalledFontFamilies(128);
  EXPECT_TRUE(Japanese.Find("MS UI Gothic", Index));
  EXPECT_FALSE(Japanese.Find("Arial", Index));
  EXPECT_EQ(&GetInstalledFontFamilies(128), &Japanese);
}

}  // namespace
}  // namespace kfv
