// The TrueType glyph producer on hand-written fonts: name resolution, contour
// recording, composites, units per em, widths and reading installed fonts
// through a fake font layer.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "engine/fonts/truetype_rasterizer.h"
#include "tests/engine/fonts/recording_canvas.h"
#include "tests/engine/fonts/sfnt_builder.h"

namespace kfv {
namespace {

using namespace sfnt;
using testing_canvas::TRecordingCanvas;

// Glyph k is a 10-unit square whose first point is (100 k, 0).
std::string Square(int K) {
  return SimpleGlyph({{{100 * K, 0, true}, {100 * K, 10, true}, {100 * K + 10, 10, true}, {100 * K + 10, 0, true}}});
}

TBuilder SquaresFont(int Count, uint16_t Upem = 1000) {
  std::vector<std::string> Glyphs;
  for (int K = 0; K < Count; ++K) Glyphs.push_back(Square(K));
  TBuilder B;
  const auto [Glyf, Loca] = GlyfLoca(Glyphs);
  B.Tables["head"] = Head(Upem, 1);
  B.Tables["maxp"] = Maxp(uint16_t(Count));
  B.Tables["glyf"] = Glyf;
  B.Tables["loca"] = Loca;
  std::vector<uint16_t> Widths;
  for (int K = 0; K < Count; ++K) Widths.push_back(uint16_t(500 + K));
  B.Tables["hhea"] = Hhea(uint16_t(Count));
  B.Tables["hmtx"] = Hmtx(Widths);
  return B;
}

std::vector<std::string> Names(int Count, std::map<int, std::string> Named) {
  std::vector<std::string> Out(size_t(Count), "#0");
  for (auto& [K, N] : Named) Out[size_t(K)] = N;
  return Out;
}

// The glyph a name draws (-1 when nothing is drawn).
int Drawn(TPDFTrueTypeRasterizer2& R, const std::string& Name) {
  TRecordingCanvas C;
  double X = 0, Y = 0;
  R.RenderToCanvas(X, Y, C, IdentityXForm(), Name);
  if (C.Commands.empty()) return -1;
  return std::stoi(C.Commands[0].substr(2)) / 100;
}

std::unique_ptr<TPDFTrueTypeRasterizer2> Producer(const TBuilder& B, int32_t Flags = 0) {
  auto R = std::make_unique<TPDFTrueTypeRasterizer2>();
  R->SetFlags(Flags);
  R->Parser().LoadFromString(B.Build());
  return R;
}

TEST(TrueTypeRasterizerTest, NamesResolveToGlyphs) {
  TBuilder B = SquaresFont(40);
  B.Tables["cmap"] = Cmap({{3, 1, CmapFormat4({{0x41, 0x41, -29, 0}, {0x20, 0x20, int16_t(3 - 0x20), 0}})},
                           {1, 0, CmapFormat0(std::vector<uint8_t>{1})}});
  B.Tables["post"] = Post2(Names(40, {{7, "a20"}, {8, "alpha"}, {36, "A"}, {12, "uni2010"}}));
  auto ROwner = Producer(B);
  TPDFTrueTypeRasterizer2& R = *ROwner;
  const std::pair<const char*, int> Cases[] = {
      {"GID:36", 36},
      {"GID:x", 0},
      {"GID:12", 12},
      {"U+0041", 36},
      {"A", 36},
      {"space", 3},
      {"a20", 7},
      {"uni2010", 12},
      {"PS:alpha", 8},
      {"PS:none", 0},
      {"nothing", 0},
      {"U+00G1", 0},
      {"CID:65", 0},
      {"GID:400", -1},
      {"", 0},
      // Names that write their Unicode value (found in the (3,1) cmap).
      {"uni0041", 36},
      {"u0041", 36},
      {"uni0041.sc", 36},
      {"uni00410020", 36},
      {"uni0020", 3},
      {"uni004a", 0},
      {"uni041", 0},
      {"u41", 0},
  };
  for (auto& [Name, Glyph] : Cases) EXPECT_EQ(Drawn(R, Name), Glyph) << Name;
  // A name is resolved once: drawn again it is the same glyph.
  EXPECT_EQ(Drawn(R, "nothing"), 0);
  EXPECT_EQ(Drawn(R, "a20"), 7);
}

TEST(TrueTypeRasterizerTest, MacintoshCmapAndPostNamesWithoutAUnicodeCmap) {
  TBuilder B = SquaresFont(20);
  std::vector<uint8_t> Mac(256, 0);
  Mac[65] = 9;    // 'A'
  Mac[0xCA] = 4;  // MacRoman 202: no Latin glyph takes it ("space" is 32)
  Mac[32] = 3;
  B.Tables["cmap"] = Cmap({{1, 0, CmapFormat0(Mac)}});
  B.Tables["post"] = Post2(Names(20, {{12, "A"}, {13, "Alpha"}}));
  auto ROwner = Producer(B);
  TPDFTrueTypeRasterizer2& R = *ROwner;
  EXPECT_EQ(Drawn(R, "A"), 9);
  EXPECT_EQ(Drawn(R, "space"), 3);
  EXPECT_EQ(Drawn(R, "U+0041"), 12);  // no (3,1): the post name of U+0041
  EXPECT_EQ(Drawn(R, "U+0391"), 13);  // U+0391 is "Alpha" by the Symbol table
  EXPECT_EQ(Drawn(R, "Euro"), 0);     // a Latin name without a MacRoman code
  // A (1,0) cmap of other than 256 entries is not used.
  B.Tables["cmap"] = Cmap({{1, 0, CmapFormat6(0, std::vector<uint16_t>(100, 9))}});
  auto ShortOwner = Producer(B);
  TPDFTrueTypeRasterizer2& Short = *ShortOwner;
  EXPECT_EQ(Drawn(Short, "A"), 12);
}

TEST(TrueTypeRasterizerTest, SymbolicFontsMatchTheLowByteOfTheCode) {
  TBuilder B = SquaresFont(20);
  std::vector<uint8_t> Mac(256, 0);
  Mac[0x41] = 3;
  Mac[0x43] = 9;
  Mac[0x44] = 10;
  B.Tables["cmap"] =
      Cmap({{3, 0, CmapFormat4({{0x41, 0x41, int16_t(2 - 0x41), 0}, {0xF041, 0xF042, int16_t(5 - 0xF041), 0}})},
            {1, 0, CmapFormat0(Mac)},
            {3, 1, CmapFormat4({{0x43, 0x45, int16_t(11 - 0x43), 0}})}});
  auto SymOwner = Producer(B, 4 + 32);
  TPDFTrueTypeRasterizer2& Sym = *SymOwner;
  EXPECT_TRUE(Sym.Symbolic());
  // (3,0) first, then (1,0), then (3,1); in each the last entry whose code's low byte is the number.
  EXPECT_EQ(Drawn(Sym, "CID:65"), 5);  // (3,0): 0xF041 after 0x41
  EXPECT_EQ(Drawn(Sym, "CID:66"), 6);
  EXPECT_EQ(Drawn(Sym, "CID:67"), 9);  // (1,0) before (3,1)
  EXPECT_EQ(Drawn(Sym, "CID:68"), 10);
  EXPECT_EQ(Drawn(Sym, "CID:69"), 13);  // (1,0) maps 0x45 to glyph 0: on to (3,1)
  EXPECT_EQ(Drawn(Sym, "CID:321"), 0);  // no low byte is 321
  EXPECT_EQ(Drawn(Sym, "CID:-191"), 0);
  EXPECT_EQ(Drawn(Sym, "CID:x"), 0);
  auto PlainOwner = Producer(B, 32);
  TPDFTrueTypeRasterizer2& Plain = *PlainOwner;
  EXPECT_EQ(Drawn(Plain, "CID:65"), 0);
}

// A PostScript name: the (3,1) entry of its Unicode value, else the (1,0)
// entry of its MacRoman code, else its post name; a glyph 0 found on the way
// does not stop the search.
TEST(TrueTypeRasterizerTest, UnicodeThenMacintoshThenPostNames) {
  TBuilder B = SquaresFont(20);
  std::vector<uint8_t> Mac(256, 0);
  Mac[0x41] = 9;
  Mac[0x42] = 10;
  B.Tables["cmap"] = Cmap({{3, 1, CmapFormat4({{0x41, 0x41, int16_t(4 - 0x41), 0}, {0x43, 0x43, int16_t(-0x43), 0}})},
                           {1, 0, CmapFormat0(Mac)}});
  B.Tables["post"] = Post2(Names(20, {{12, "A"}, {13, "B"}, {14, "C"}}));
  auto ROwner = Producer(B);
  TPDFTrueTypeRasterizer2& R = *ROwner;
  EXPECT_EQ(Drawn(R, "A"), 4);
  EXPECT_EQ(Drawn(R, "B"), 10);
  EXPECT_EQ(Drawn(R, "C"), 14);
  EXPECT_EQ(Drawn(R, "PS:A"), 12);  // "PS:" names only the post name
}

// The Unicode platform (0) maps Unicode values as (3,1) does: a font with
// only such a subtable and a Macintosh one draws names through the former.
TEST(TrueTypeRasterizerTest, AUnicodePlatformCmapStandsForAMissingWindowsOne) {
  TBuilder B = SquaresFont(20);
  std::vector<uint8_t> Mac(256, 0);
  Mac[0xBE] = 9;  // MacRoman's "ae" (0xBE) on another glyph
  B.Tables["cmap"] =
      Cmap({{0, 3, CmapFormat4({{0x41, 0x41, int16_t(7 - 0x41), 0}, {0xE6, 0xE6, int16_t(4 - 0xE6), 0}})},
            {1, 0, CmapFormat0(Mac)}});
  B.Tables["post"] = Post2(Names(20, {{12, "ae"}}));
  auto R = Producer(B);
  EXPECT_EQ(Drawn(*R, "ae"), 4);  // U+00E6
  EXPECT_EQ(Drawn(*R, "U+0041"), 7);
  EXPECT_EQ(Drawn(*R, "B"), 0);  // in neither cmap nor post
  // With a (3,1) subtable as well, that one decides.
  B.Tables["cmap"] = Cmap({{0, 3, CmapFormat4({{0xE6, 0xE6, int16_t(4 - 0xE6), 0}})},
                           {3, 1, CmapFormat4({{0xE6, 0xE6, int16_t(5 - 0xE6), 0}})}});
  R = Producer(B);
  EXPECT_EQ(Drawn(*R, "ae"), 5);
}

// Beside the BMP subtable (0,3), a full-repertoire one (0,4) of format 12 or
// variation sequences (0,5) of format 14 map nothing for names: "A" still
// draws glyph 7 through (0,3). mutool draws glyph 7 for both fonts, pdftoppm
// for the first (glyph 0 for the second).
TEST(TrueTypeRasterizerTest, TheUnicodePlatformsBMPSubtableBesideOthers) {
  const std::string BMP = CmapFormat4({{0x41, 0x41, int16_t(7 - 0x41), 0}});
  // Another decoded Unicode subtable mapping A to glyph 5, and one mapping it to 0.
  const std::string Older = CmapFormat4({{0x41, 0x41, int16_t(5 - 0x41), 0}});
  const std::string Empty = CmapFormat4({{0x41, 0x41, int16_t(-0x41), 0}});
  const struct {
    const char* Name;
    std::string Cmap;
    int Want = 7;
  } Cases[] = {
      {"(0,4) format 12 last", Cmap({{0, 3, BMP}, {0, 4, CmapFormat12({{0x41, 0x41, 7}, {0x1F600, 0x1F600, 9}})}})},
      {"(0,5) format 14 last", Cmap({{0, 3, BMP}, {0, 5, CmapFormat14(0xFE00, 0x41, 11)}})},
      {"(0,5) format 14 first", Cmap({{0, 5, CmapFormat14(0xFE00, 0x41, 11)}, {0, 3, BMP}})},
      // The BMP encoding (3) wins over the older one (1) in either order.
      {"(0,1) before (0,3)", Cmap({{0, 1, Older}, {0, 3, BMP}})},
      {"(0,3) before (0,1)", Cmap({{0, 3, BMP}, {0, 1, Older}})},
      // A subtable that maps nothing to a glyph gives way.
      {"(0,3) mapping only to glyph 0", Cmap({{0, 1, Older}, {0, 3, Empty}}), 5},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBuilder B = SquaresFont(20);
    B.Tables["cmap"] = C.Cmap;
    auto R = Producer(B);
    EXPECT_EQ(Drawn(*R, "A"), C.Want);
    EXPECT_EQ(Drawn(*R, "U+0041"), C.Want);
  }
}

TEST(TrueTypeRasterizerTest, ContoursAndComposites) {
  std::vector<std::string> Glyphs = {
      Square(0),
      SimpleGlyph({{{0, 0, true}, {0, 100, true}, {100, 100, true}}}),
      // Component 1 at half size, moved by (1000, 0).
      CompositeGlyph({{ARGS_ARE_XY_VALUES | WE_HAVE_A_SCALE, 1, 1000, 0, {0x2000}}}),
      // Point-matching arguments: no offset.
      CompositeGlyph({{0, 1, 5, 7, {}}}),
      // Glyph 2 again, moved up: two levels deep.
      CompositeGlyph({{ARGS_ARE_XY_VALUES, 2, 0, 2000, {}}}),
      // A composite that contains itself.
      CompositeGlyph({{ARGS_ARE_XY_VALUES, 5, 1, 0, {}}}),
      // Only off-curve points.
      SimpleGlyph({{{0, 0, false}, {0, 100, false}, {100, 100, false}, {100, 0, false}}}),
      // Starts off-curve, ends on-curve.
      SimpleGlyph({{{0, 50, false}, {50, 100, true}, {100, 50, false}, {50, 0, true}}}),
      // Two-by-two: x and y swapped, then moved by (10, 20).
      CompositeGlyph({{ARGS_ARE_XY_VALUES | WE_HAVE_A_TWO_BY_TWO, 1, 10, 20, {0, 0x4000, 0x4000, 0}}}),
      // x scaled by 0.5 and y by 1.5.
      CompositeGlyph({{ARGS_ARE_XY_VALUES | WE_HAVE_AN_X_AND_Y_SCALE, 1, 0, 0, {0x2000, 0x6000}}}),
      // Two-by-two (xscale, scale01, scale10, yscale) = (0, 1, -1, 0): x' = -y, y' = x; then moved by (10, 20).
      CompositeGlyph({{ARGS_ARE_XY_VALUES | WE_HAVE_A_TWO_BY_TWO, 1, 10, 20, {0, 0x4000, int16_t(0xC000), 0}}}),
  };
  TBuilder B;
  const auto [Glyf, Loca] = GlyfLoca(Glyphs);
  B.Tables["head"] = Head(1000, 1);
  B.Tables["maxp"] = Maxp(uint16_t(Glyphs.size()));
  B.Tables["glyf"] = Glyf;
  B.Tables["loca"] = Loca;
  auto ROwner = Producer(B);
  TPDFTrueTypeRasterizer2& R = *ROwner;
  auto Text = [&](const char* Name, const TPDFXForm& M = IdentityXForm(), double X = 0, double Y = 0) {
    TRecordingCanvas C;
    R.RenderToCanvas(X, Y, C, M, Name);
    return C.Text();
  };
  EXPECT_EQ(Text("GID:1"), "M 0 0|L 0 100|L 100 100|Z");
  EXPECT_EQ(Text("GID:2"), "M 1000 0|L 1000 50|L 1050 50|Z");
  EXPECT_EQ(Text("GID:3"), "M 0 0|L 0 100|L 100 100|Z");
  EXPECT_EQ(Text("GID:4"), "M 1000 2000|L 1000 2050|L 1050 2050|Z");
  EXPECT_EQ(Text("GID:5"), "");
  EXPECT_EQ(Text("GID:6"), "M 50 0|Q 0 0 0 50|Q 0 100 50 100|Q 100 100 100 50|Q 100 0 50 0|Z");
  EXPECT_EQ(Text("GID:7"), "M 50 0|Q 0 50 50 100|Q 100 50 50 0|Z");
  EXPECT_EQ(Text("GID:8"), "M 10 20|L 110 20|L 110 120|Z");
  EXPECT_EQ(Text("GID:9"), "M 0 0|L 0 150|L 50 150|Z");
  EXPECT_EQ(Text("GID:10"), "M 10 20|L -90 20|L -90 120|Z");
  // The drawing matrix is translate(RX, RY) x Mat.
  EXPECT_EQ(Text("GID:1", ScaleXForm(2, -1), 5, 0), "M 10 0|L 10 -100|L 210 -100|Z");
}

TEST(TrueTypeRasterizerTest, TheOriginLiesTheSideBearingLeftOfXMin) {
  // The glyf table's phantom point: the origin is at xMin - lsb, so a glyph
  // whose box starts at 80 with a side bearing of 0 is drawn from x = 0.
  // Glyphs 1 and 2 say xMin 80, glyph 3 says 0; all three have their points
  // from x = 80 to 920. The damaged tables are placed as FreeType 2.12
  // places them (its unhinted outline in font units).
  const TContour Box = {{80, 0, true}, {80, 720, true}, {920, 720, true}, {920, 0, true}};
  TBuilder B;
  const auto [Glyf, Loca] = GlyfLoca(
      {Square(0), SimpleGlyph({Box}, {80, 0, 920, 720}), SimpleGlyph({Box}, {80, 0, 920, 720}), SimpleGlyph({Box})});
  B.Tables["head"] = Head(1000, 1);
  B.Tables["maxp"] = Maxp(4);
  B.Tables["glyf"] = Glyf;
  B.Tables["loca"] = Loca;
  const struct {
    const char* Name;
    uint16_t Pairs;  // numberOfHMetrics
    std::vector<int> Hmtx;
    uint32_t HheaVersion;
    std::array<int, 3> Left;  // the drawn left edge of glyphs 1, 2 and 3
  } Cases[] = {
      // Two (advance, lsb) pairs, then the side bearings of glyphs 2 and 3
      // alone; glyph 3's box says xMin 0 with a bearing of -20: 20 units left.
      {"intact", 2, {1000, 0, 1000, 0, 30, -20}, 0x00010000, {0, 30, 60}},
      // Widths need a version 1.0 hhea; the bearings are read all the same.
      {"hhea version 1.5", 2, {1000, 0, 1000, 0, 30, -20}, 0x00018000, {0, 30, 60}},
      // A bearing the table lacks is 0: glyph 2 starts at 0, glyph 3 stays.
      {"hmtx too short", 2, {1000, 0, 1000, 0}, 0x00010000, {0, 0, 80}},
      // Four pairs said, three there: glyph 2's pair is (30, -20).
      {"too many pairs", 4, {1000, 0, 1000, 0, 30, -20}, 0x00010000, {0, -20, 80}},
      {"no pairs", 0, {1000, 0, 1000, 0, 30, -20}, 0x00010000, {0, 0, 80}},
      // Without metrics (FreeType refuses such a font) the outline stays
      // where its points are.
      {"empty hmtx", 2, {}, 0x00010000, {80, 80, 80}},
  };
  auto Outline = [](int Left) {
    return "M " + std::to_string(Left) + " 0|L " + std::to_string(Left) + " 720|L " + std::to_string(Left + 840) +
           " 720|L " + std::to_string(Left + 840) + " 0|Z";
  };
  auto Text = [](TPDFTrueTypeRasterizer2& R, int Glyph) {
    TRecordingCanvas Canvas;
    double X = 0, Y = 0;
    R.RenderToCanvas(X, Y, Canvas, IdentityXForm(), "GID:" + std::to_string(Glyph));
    return Canvas.Text();
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    B.Tables["hhea"] = Hhea(C.Pairs, C.HheaVersion);
    std::string Hmtx;
    for (int V : C.Hmtx) BE16(Hmtx, uint16_t(V));
    B.Tables["hmtx"] = Hmtx;
    auto R = Producer(B);
    for (int G = 1; G <= 3; ++G) EXPECT_EQ(Text(*R, G), Outline(C.Left[size_t(G - 1)])) << "glyph " << G;
  }
  // No hmtx table at all: no metrics either.
  B.Tables.erase("hmtx");
  EXPECT_EQ(Text(*Producer(B), 1), Outline(80));
}

TEST(TrueTypeRasterizerTest, UnitsPerEmAndEmptyFonts) {
  auto ROwner = Producer(SquaresFont(4, 2000));
  TPDFTrueTypeRasterizer2& R = *ROwner;
  TRecordingCanvas C;
  double X = 0, Y = 0;
  EXPECT_TRUE(R.RenderToCanvas(X, Y, C, IdentityXForm(), "GID:1"));
  EXPECT_EQ(C.Commands[0], "M 50 0");  // 100 units of 2000 per em
  for (uint16_t Upem : {uint16_t(0), uint16_t(8), uint16_t(20000)}) {
    auto OddOwner = Producer(SquaresFont(4, Upem));
    TPDFTrueTypeRasterizer2& Odd = *OddOwner;
    EXPECT_EQ(Odd.UnitsPerEm(), 2048);
    TRecordingCanvas D;
    Odd.RenderToCanvas(X, Y, D, IdentityXForm(), "GID:2");
    EXPECT_EQ(D.Commands[0], "M " + TRecordingCanvas::Num(200 * 1000.0 / 2048) + " 0");
  }
  TPDFTrueTypeRasterizer2 Empty;
  EXPECT_FALSE(Empty.RenderToCanvas(X, Y, C, IdentityXForm(), "A"));
}

TEST(TrueTypeRasterizerTest, WidthsOfPostNames) {
  TBuilder B = SquaresFont(10);
  B.Tables["post"] = Post2(Names(10, {{4, "A"}, {5, "B"}}));
  auto ROwner = Producer(B);
  TPDFTrueTypeRasterizer2& R = *ROwner;
  TPDFCharsetNames Names;
  Names[65] = "A";
  Names[66] = "B";
  Names[67] = "C";
  TPDFCharsetWidths W;
  W.fill(-1);
  R.GetWidths(Names, W);
  EXPECT_EQ(W[65], 504);
  EXPECT_EQ(W[66], 505);
  EXPECT_EQ(W[67], -1);
  EXPECT_EQ(W[0], -1);
}

// Installed fonts served from memory, logging what was asked.
class TFakeFonts : public TInstalledFonts {
 public:
  std::map<std::string, std::string> Files;  // family -> file bytes
  std::map<std::string, uint32_t> Offsets;   // family -> face offset inside a collection
  std::map<std::string, uint32_t> Sizes;     // family -> reported size instead of the real one
  std::vector<std::string> Asked;

  std::vector<std::string> Families(int) override { return {}; }
  uint32_t GetFontData(const TFontRequest& R, uint32_t Table, std::string* Data) override {
    Asked.push_back(R.Family + (Table ? "/ttcf" : ""));
    const auto F = Files.find(R.Family);
    if (F == Files.end()) return GDI_ERROR;
    const auto O = Offsets.find(R.Family);
    if (Table == FontDataCollectionTag) {
      if (O == Offsets.end()) return GDI_ERROR;
      return uint32_t(F->second.size());
    }
    const uint32_t Offset = O == Offsets.end() ? 0 : O->second;
    if (Data) *Data = F->second.substr(Offset);
    const auto S = Sizes.find(R.Family);
    return S != Sizes.end() ? S->second : uint32_t(F->second.size() - Offset);
  }
  std::unique_ptr<TInstalledFontFace> OpenFace(const TFontRequest&) override { return nullptr; }
};

TEST(TrueTypeRasterizerTest, LoadFromFontReadsAFaceOfACollection) {
  TFakeFonts Fonts;
  const uint32_t Offset = 64;
  Fonts.Files["Collected"] = std::string(Offset, 'x') + SquaresFont(5).Build(Offset);
  Fonts.Offsets["Collected"] = Offset;
  TPDFTrueTypeRasterizer2 R(&Fonts);
  R.Font().Family = "Collected";
  R.LoadFromFont();
  EXPECT_EQ(R.Parser().TableOffset, int32_t(Offset));
  EXPECT_EQ(R.Parser().GlyphCount(), 5);
  EXPECT_EQ(Drawn(R, "GID:3"), 3);
  EXPECT_FALSE(R.HasCFFTable());
  EXPECT_TRUE(R.FontData().empty());
}

TEST(TrueTypeRasterizerTest, LoadFromFontRetriesWithArial) {
  TFakeFonts Fonts;
  Fonts.Files["Arial"] = SquaresFont(3).Build();
  Fonts.Files["Huge"] = SquaresFont(7).Build();
  Fonts.Sizes["Huge"] = 0x6400001;
  Fonts.Files["Exact"] = SquaresFont(7).Build();
  Fonts.Sizes["Exact"] = 0x6400000;
  for (const char* Family : {"Huge", "Missing"}) {
    SCOPED_TRACE(Family);
    Fonts.Asked.clear();
    TPDFTrueTypeRasterizer2 R(&Fonts);
    R.Font().Family = Family;
    R.LoadFromFont();
    EXPECT_EQ(R.Font().Family, "Arial");
    EXPECT_EQ(R.Parser().GlyphCount(), 3);
    EXPECT_EQ(Fonts.Asked.back(), "Arial");
  }
  TPDFTrueTypeRasterizer2 Exact(&Fonts);
  Exact.Font().Family = "Exact";
  Exact.LoadFromFont();
  EXPECT_EQ(Exact.Font().Family, "Exact");
  EXPECT_EQ(Exact.Parser().GlyphCount(), 0);  // exactly 100 MiB reads nothing
}

TEST(TrueTypeRasterizerTest, LoadFromFontKeepsTheBytesOfACFFFont) {
  TFakeFonts Fonts;
  TBuilder B;
  B.Version = 0x4F54544F;
  B.Tables["CFF "] = std::string(20, 'c');
  B.Tables["head"] = Head(1000);
  B.Tables["maxp"] = Maxp(2);
  Fonts.Files["OpenType"] = B.Build();
  TPDFTrueTypeRasterizer2 R(&Fonts);
  R.Font().Family = "OpenType";
  R.LoadFromFont();
  EXPECT_TRUE(R.HasCFFTable());
  EXPECT_EQ(R.FontData(), Fonts.Files["OpenType"]);
}

}  // namespace
}  // namespace kfv
