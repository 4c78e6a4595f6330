// The installed-font layer under the pinned font set (FONTCONFIG_FILE names
// a configuration holding only DejaVu, Liberation, IPAGothic, WenQuanYi
// Micro Hei and URW's OpenType fonts): family lists, the alias table, the font files' bytes and
// outlines of installed faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/stream_filters.h"
#include "engine/platform/installed_fonts.h"
#include "resources/builtin_resources.h"
#include "tests/pinned_fonts.h"

namespace kfv {
namespace {

std::string FileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

bool Has(const std::vector<std::string>& List, const std::string& Name) {
  return std::find(List.begin(), List.end(), Name) != List.end();
}

const std::string Liberation = "/usr/share/fonts/truetype/liberation2/";
const std::string DejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string URW = "/usr/share/fonts/opentype/urw-base35/";
const std::string IPA = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const std::string WQY = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

TEST(InstalledFontsTest, FamiliesPerCharacterSetWithAliases) {
  TInstalledFonts& Fonts = SystemInstalledFonts();
  const std::vector<std::string> All = Fonts.Families(1);
  for (const char* Name : {"DejaVu Sans", "Liberation Sans", "Liberation Serif", "Liberation Mono", "IPAGothic",
                           "WenQuanYi Micro Hei", "Arial", "Times New Roman", "Courier New", "Courier", "Symbol",
                           "MS UI Gothic", "MS Mincho", "Dotum", "HYGoThic-Medium"})
    EXPECT_TRUE(Has(All, Name)) << Name;
  EXPECT_EQ(std::count(All.begin(), All.end(), "Liberation Sans"), 1);
  const std::vector<std::string> Japanese = Fonts.Families(128);
  EXPECT_TRUE(Has(Japanese, "IPAGothic"));
  EXPECT_TRUE(Has(Japanese, "MS UI Gothic"));
  EXPECT_FALSE(Has(Japanese, "Liberation Sans"));
  EXPECT_FALSE(Has(Japanese, "Arial"));
  EXPECT_FALSE(Has(Japanese, "Dotum"));
  const std::vector<std::string> Korean = Fonts.Families(129);
  EXPECT_TRUE(Has(Korean, "WenQuanYi Micro Hei"));
  EXPECT_TRUE(Has(Korean, "Dotum"));
  EXPECT_FALSE(Has(Korean, "IPAGothic"));
  EXPECT_TRUE(Has(Fonts.Families(134), "WenQuanYi Micro Hei"));
}

TEST(InstalledFontsTest, RequestsMapToFontFiles) {
  struct {
    const char* Family;
    bool Bold, Italic;
    int CharSet;
    std::string File;
  } Cases[] = {
      // The Windows families go to URW's clones of Helvetica, Times and Courier.
      {"Arial", false, false, 1, URW + "NimbusSans-Regular.otf"},
      {"Arial", true, true, 1, URW + "NimbusSans-BoldItalic.otf"},
      {"arial", true, false, 1, URW + "NimbusSans-Bold.otf"},
      {"Times New Roman", true, false, 1, URW + "NimbusRoman-Bold.otf"},
      {"Times New Roman", false, true, 1, URW + "NimbusRoman-Italic.otf"},
      {"Courier New", false, false, 1, URW + "NimbusMonoPS-Regular.otf"},
      {"Courier", true, false, 1, URW + "NimbusMonoPS-Bold.otf"},
      {"Liberation Serif", false, true, 1, Liberation + "LiberationSerif-Italic.ttf"},
      {"DejaVu Sans", true, false, 1, DejaVu + "DejaVuSans-Bold.ttf"},
      // A family name fontconfig gives besides the one listed for the face.
      {"DejaVu Sans Condensed", false, false, 1, DejaVu + "DejaVuSansCondensed.ttf"},
      {"MS Mincho", false, false, 128, IPA},
      {"MS UI Gothic", true, false, 128, IPA},
      {"IPAGothic", false, false, 128, IPA},
      {"No Such Font", false, false, 1, Liberation + "LiberationSans-Regular.ttf"},
      // Family names compare ignoring case, but not blanks.
      {"dejavu sans", true, false, 1, DejaVu + "DejaVuSans-Bold.ttf"},
      {"LIBERATION SERIF", false, true, 1, Liberation + "LiberationSerif-Italic.ttf"},
      {"dejavu sans condensed", false, false, 1, DejaVu + "DejaVuSansCondensed.ttf"},
      {"DejaVuSans", false, false, 1, Liberation + "LiberationSans-Regular.ttf"},
      {"Liberation  Serif", false, false, 1, Liberation + "LiberationSans-Regular.ttf"},
      // A name is a family value, never pattern text.
      {"Arial:file=/etc/passwd", false, false, 1, Liberation + "LiberationSans-Regular.ttf"},
      {"DejaVu Sans:bold", false, false, 1, Liberation + "LiberationSans-Regular.ttf"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Family);
    const TFontRequest R{C.Family, C.Bold, C.Italic, C.CharSet};
    std::string Data;
    const uint32_t Size = SystemInstalledFonts().GetFontData(R, 0, &Data);
    const std::string Expected = FileBytes(C.File);
    ASSERT_FALSE(Expected.empty());
    EXPECT_EQ(Size, Expected.size());
    EXPECT_TRUE(Data == Expected);
    EXPECT_EQ(SystemInstalledFonts().GetFontData(R, FontDataCollectionTag, nullptr), GDI_ERROR);
  }
}

// Matches are remembered per family and style: asked again, in another
// order, every style still gets its own file; however many names a document
// brings, no more than the limit are remembered, and each still answers.
TEST(InstalledFontsTest, RememberedMatchesKeepTheirStyleAndStayBounded) {
  struct {
    bool Bold, Italic;
    std::string File;
  } Styles[] = {{false, false, Liberation + "LiberationSans-Regular.ttf"},
                {true, false, Liberation + "LiberationSans-Bold.ttf"},
                {false, true, Liberation + "LiberationSans-Italic.ttf"},
                {true, true, Liberation + "LiberationSans-BoldItalic.ttf"}};
  for (int Pass = 0; Pass < 2; ++Pass)
    for (int I = 0; I < 4; ++I) {
      const auto& C = Styles[Pass == 0 ? I : 3 - I];
      SCOPED_TRACE(C.File);
      std::string Data;
      SystemInstalledFonts().GetFontData(TFontRequest{"Liberation Sans", C.Bold, C.Italic, 1}, 0, &Data);
      EXPECT_TRUE(Data == FileBytes(C.File));
    }
  const uint32_t Regular = uint32_t(FileBytes(Styles[0].File).size());
  for (size_t I = 0; I < 2 * InstalledFontMatchCacheLimit + 3; ++I) {
    const TFontRequest R{"No Such Font " + std::to_string(I), false, false, 1};
    ASSERT_EQ(SystemInstalledFonts().GetFontData(R, 0, nullptr), Regular) << I;
    ASSERT_LE(InstalledFontMatchCacheSize(), InstalledFontMatchCacheLimit) << I;
  }
  EXPECT_GT(InstalledFontMatchCacheSize(), 0u);
}

TEST(InstalledFontsTest, SymbolIsTheEnginesOwnFont) {
  std::string Data;
  const TFontRequest R{"Symbol"};
  const uint32_t Size = SystemInstalledFonts().GetFontData(R, 0, &Data);
  EXPECT_EQ(Size, Data.size());
  EXPECT_TRUE(Data == FlateDecompress(BuiltInResource(ResSymbolFont)));
  EXPECT_EQ(SystemInstalledFonts().GetFontData(R, FontDataCollectionTag, nullptr), GDI_ERROR);
  auto Face = SystemInstalledFonts().OpenFace(R);
  ASSERT_NE(Face, nullptr);
}

// Korean names take the first face of the WenQuanYi collection: its data from
// the face's offset to the end of the file, and the whole file as the collection.
TEST(InstalledFontsTest, AFaceOfACollection) {
  const std::string File = FileBytes(WQY);
  ASSERT_GT(File.size(), 16u);
  ASSERT_EQ(File.substr(0, 4), "ttcf");
  const uint32_t Offset = uint32_t(uint8_t(File[12])) << 24 | uint32_t(uint8_t(File[13])) << 16 |
                          uint32_t(uint8_t(File[14])) << 8 | uint8_t(File[15]);
  for (const char* Name : {"Dotum", "HYGoThic-Medium", "WenQuanYi Micro Hei"}) {
    SCOPED_TRACE(Name);
    const TFontRequest R{Name, false, false, 129};
    std::string Data, Whole;
    EXPECT_EQ(SystemInstalledFonts().GetFontData(R, FontDataCollectionTag, &Whole), File.size());
    EXPECT_TRUE(Whole == File);
    EXPECT_EQ(SystemInstalledFonts().GetFontData(R, 0, &Data), File.size() - Offset);
    EXPECT_TRUE(Data == File.substr(Offset));
  }
}

// Records an outline's commands and its control box.
class TRecordingSink : public TGlyphOutlineSink {
 public:
  void NewPart(double X, double Y) override { Add('M', X, Y); }
  void AddLine(double X, double Y) override { Add('L', X, Y); }
  void AddQuadratic(double CX, double CY, double X, double Y) override {
    Add('Q', CX, CY);
    Add('q', X, Y);
  }
  void AddCubic(double AX, double AY, double BX, double BY, double X, double Y) override {
    Add('C', AX, AY);
    Add('c', BX, BY);
    Add('c', X, Y);
  }
  std::string Kinds;
  double MinX = 1e9, MaxX = -1e9, MinY = 1e9, MaxY = -1e9;

 private:
  void Add(char K, double X, double Y) {
    Kinds += K;
    MinX = std::min(MinX, X);
    MaxX = std::max(MaxX, X);
    MinY = std::min(MinY, Y);
    MaxY = std::max(MaxY, Y);
  }
};

TEST(InstalledFontsTest, OutlinesOfInstalledFaces) {
  auto Face = SystemInstalledFonts().OpenFace({"Arial"});
  ASSERT_NE(Face, nullptr);
  TRecordingSink A;
  int Advance = 0;
  ASSERT_TRUE(Face->GetGlyphOutline('A', 1000, A, Advance));
  EXPECT_EQ(Advance, 667);  // Nimbus Sans keeps Helvetica's (and Arial's) metrics
  EXPECT_EQ(A.Kinds.substr(0, 1), "M");
  EXPECT_EQ(std::count(A.Kinds.begin(), A.Kinds.end(), 'M'), 2);  // outer and inner contour
  EXPECT_NEAR(A.MinY, 0, 1e-9);
  EXPECT_GT(A.MaxY, 600);
  EXPECT_LT(A.MaxY, 800);
  TRecordingSink None;
  EXPECT_FALSE(Face->GetGlyphOutline(0x4E00, 1000, None, Advance));
  EXPECT_TRUE(None.Kinds.empty());

  // A family with a bold face draws that face as it is, never emboldened
  // again: 'A' of Nimbus Sans Bold spans x 26 to 703 (its AFM's bounding box).
  auto BoldFace = SystemInstalledFonts().OpenFace({"Arial", true, false, 1});
  ASSERT_NE(BoldFace, nullptr);
  TRecordingSink BA;
  ASSERT_TRUE(BoldFace->GetGlyphOutline('A', 1000, BA, Advance));
  EXPECT_EQ(Advance, 722);
  EXPECT_NEAR(BA.MinX, 26, 1);
  EXPECT_NEAR(BA.MaxX, 703, 1);
  EXPECT_NEAR(BA.MaxY, 729, 1);

  // IPAGothic has no bold face: the outline is made bolder, and wider.
  auto Regular = SystemInstalledFonts().OpenFace({"MS UI Gothic", false, false, 128});
  auto Bold = SystemInstalledFonts().OpenFace({"MS UI Gothic", true, false, 128});
  ASSERT_NE(Regular, nullptr);
  ASSERT_NE(Bold, nullptr);
  TRecordingSink R, B;
  ASSERT_TRUE(Regular->GetGlyphOutline(0x3042, 1000, R, Advance));
  ASSERT_TRUE(Bold->GetGlyphOutline(0x3042, 1000, B, Advance));
  EXPECT_GT(B.MaxX - B.MinX, R.MaxX - R.MinX + 10);
  // And slanted for an italic request.
  auto Italic = SystemInstalledFonts().OpenFace({"IPAGothic", false, true, 128});
  TRecordingSink I;
  ASSERT_TRUE(Italic->GetGlyphOutline(0x3042, 1000, I, Advance));
  EXPECT_GT(I.MaxX, R.MaxX + 50);
  // Symbol codes reach the engine's symbol font through its symbol cmap.
  auto Symbol = SystemInstalledFonts().OpenFace({"Symbol"});
  TRecordingSink S;
  EXPECT_TRUE(Symbol->GetGlyphOutline(0x391, 1000, S, Advance));  // Alpha by Unicode
  EXPECT_TRUE(Symbol->GetGlyphOutline(0x41, 1000, S, Advance));   // Alpha by Symbol code
}

// Vertical writing takes the GSUB 'vert' form: IPAGothic's U+3001 (glyph
// aj634, x 90..567, y -131..387 of 2048 units) becomes aj7887 (x 1462..1939,
// y 1196..1714), as fontTools reads the font.
TEST(InstalledFontsTest, VerticalFormsOfAnInstalledFace) {
  TFontRequest Request{"IPAGothic", false, false, 128};
  auto Horizontal = SystemInstalledFonts().OpenFace(Request);
  Request.Vertical = true;
  auto Vertical = SystemInstalledFonts().OpenFace(Request);
  ASSERT_NE(Horizontal, nullptr);
  ASSERT_NE(Vertical, nullptr);
  TRecordingSink H, V, A;
  int Advance = 0;
  ASSERT_TRUE(Horizontal->GetGlyphOutline(0x3001, 2048, H, Advance));
  ASSERT_TRUE(Vertical->GetGlyphOutline(0x3001, 2048, V, Advance));
  EXPECT_NEAR(H.MinX, 90, 1);
  EXPECT_NEAR(H.MaxY, 387, 1);
  EXPECT_NEAR(V.MinX, 1462, 1);
  EXPECT_NEAR(V.MaxX, 1939, 1);
  EXPECT_NEAR(V.MinY, 1196, 1);
  EXPECT_NEAR(V.MaxY, 1714, 1);
  // A glyph without a vertical form stays as it is.
  TRecordingSink AH;
  ASSERT_TRUE(Horizontal->GetGlyphOutline(0x3042, 2048, AH, Advance));
  ASSERT_TRUE(Vertical->GetGlyphOutline(0x3042, 2048, A, Advance));
  EXPECT_EQ(A.MinX, AH.MinX);
  EXPECT_EQ(A.MaxY, AH.MaxY);
}

TEST(InstalledFontsTest, AliasTable) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(FontAliasTargets("Arial"), (V{"Nimbus Sans", "Liberation Sans"}));
  EXPECT_EQ(FontAliasTargets("Times New Roman"), (V{"Nimbus Roman", "Liberation Serif"}));
  EXPECT_EQ(FontAliasTargets("COURIER"), (V{"Nimbus Mono PS", "Liberation Mono"}));
  EXPECT_EQ(FontAliasTargets("MS Mincho"), V{"IPAGothic"});
  EXPECT_EQ(FontAliasTargets("HYGoThic-Medium"), V{"WenQuanYi Micro Hei"});
  EXPECT_EQ(FontAliasTargets("Symbol"), V{BuiltInSymbolFamily});
  EXPECT_EQ(FontAliasTargets("Garamond"), V{});
}

}  // namespace
}  // namespace kfv
