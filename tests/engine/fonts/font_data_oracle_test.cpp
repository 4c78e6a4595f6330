// The built-in font tables against data read by other programs from other
// files: FreeType's own StandardEncoding and the encodings and advance widths
// of the URW Type 1 programs (the metric clones of the standard 14 fonts, whose
// AFM files the tables were made from), and Adobe's glyph list as published.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/fonts/font_data.h"

namespace kfv {
namespace {

const std::string kUrw = "/usr/share/fonts/type1/urw-base35/";

class TType1Face {
 public:
  explicit TType1Face(const std::string& Path) {
    FT_Init_FreeType(&FLib);
    if (FT_New_Face(FLib, Path.c_str(), 0, &FFace) != 0) FFace = nullptr;
  }
  ~TType1Face() {
    if (FFace) FT_Done_Face(FFace);
    FT_Done_FreeType(FLib);
  }
  FT_Face Get() const { return FFace; }

  // Code -> glyph name under one of the font's charmaps.
  std::map<int, std::string> Encoding(FT_Encoding Which) const {
    std::map<int, std::string> Out;
    if (FT_Select_Charmap(FFace, Which) != 0) return Out;
    for (int Code = 0; Code < 256; ++Code) {
      const FT_UInt Glyph = FT_Get_Char_Index(FFace, FT_ULong(Code));
      char Name[64] = "";
      if (Glyph != 0 && FT_Get_Glyph_Name(FFace, Glyph, Name, sizeof Name) == 0) Out[Code] = Name;
    }
    return Out;
  }
  // The advance of a named glyph in font units, -1 when the font lacks it.
  long Advance(const std::string& Name) const {
    const FT_UInt Glyph = FT_Get_Name_Index(FFace, Name.c_str());
    FT_Fixed A = 0;
    if (Glyph == 0 || FT_Get_Advance(FFace, Glyph, FT_LOAD_NO_SCALE, &A) != 0) return -1;
    return long(A);
  }

 private:
  FT_Library FLib = nullptr;
  FT_Face FFace = nullptr;
};

TEST(FontDataOracleTest, StandardEncodingIsFreeTypesStandardEncoding) {
  TType1Face Face(kUrw + "NimbusSans-Regular.t1");
  ASSERT_NE(Face.Get(), nullptr);
  const std::map<int, std::string> Theirs = Face.Encoding(FT_ENCODING_ADOBE_STANDARD);
  ASSERT_EQ(Theirs.size(), 149u);
  const TPDFCharsetNames Ours = FillEncodingNames(TPDFEncodingVector::peStandard);
  for (int Code = 0; Code < 256; ++Code) {
    const auto It = Theirs.find(Code);
    EXPECT_EQ(Ours[size_t(Code)], It == Theirs.end() ? ".notdef" : It->second) << Code;
  }
}

TEST(FontDataOracleTest, SymbolAndDingbatsCodesAreThoseOfTheFontPrograms) {
  TType1Face Symbol(kUrw + "StandardSymbolsPS.t1");
  ASSERT_NE(Symbol.Get(), nullptr);
  std::map<int, std::string> Theirs = Symbol.Encoding(FT_ENCODING_ADOBE_CUSTOM);
  // URW's program adds an apple glyph that the Symbol encoding does not have.
  for (auto It = Theirs.begin(); It != Theirs.end();) It = It->second == "apple" ? Theirs.erase(It) : std::next(It);
  ASSERT_EQ(Theirs.size(), size_t(SymbolGlyphCount));
  for (int Row = 0; Row < SymbolGlyphCount; ++Row) {
    const TSymbolGlyphRow& R = SymbolGlyph(Row);
    EXPECT_EQ(Theirs[R.Code], R.Name) << R.Code;
    EXPECT_EQ(Symbol.Advance(R.Name), R.Width) << R.Name;
  }

  TType1Face Dingbats(kUrw + "D050000L.t1");
  ASSERT_NE(Dingbats.Get(), nullptr);
  const std::map<int, std::string> Zapf = Dingbats.Encoding(FT_ENCODING_ADOBE_CUSTOM);
  ASSERT_EQ(Zapf.size(), 202u);
  for (int Code = 0; Code < 256; ++Code) {
    const auto It = Zapf.find(Code);
    EXPECT_EQ(std::string(ZapfDingbatsGlyphName(Code)), It == Zapf.end() ? "" : It->second) << Code;
    EXPECT_EQ(ZapfDingbatsWidth(Code), It == Zapf.end() ? 0 : Dingbats.Advance(It->second)) << Code;
  }
}

TEST(FontDataOracleTest, StandardWidthsAreTheCloneFontsAdvances) {
  const char* Faces[12] = {"NimbusMonoPS-Regular",  "NimbusMonoPS-Bold",  "NimbusMonoPS-BoldItalic",
                           "NimbusMonoPS-Italic",   "NimbusSans-Regular", "NimbusSans-Bold",
                           "NimbusSans-BoldItalic", "NimbusSans-Italic",  "NimbusRoman-Regular",
                           "NimbusRoman-Bold",      "NimbusRoman-Italic", "NimbusRoman-BoldItalic"};
  for (int Font = 1; Font <= 12; ++Font) {
    SCOPED_TRACE(Faces[Font - 1]);
    TType1Face Face(kUrw + Faces[Font - 1] + ".t1");
    ASSERT_NE(Face.Get(), nullptr);
    int Bad = 0;
    for (int Row = 0; Row < LatinGlyphCount; ++Row)
      if (Face.Advance(LatinGlyph(Row).Name) != StandardLatinWidth(Font, Row) && ++Bad <= 5)
        ADD_FAILURE() << LatinGlyph(Row).Name;
  }
}

// Every name of the published glyph list has the first of its code points;
// names of the list's own forms that it does not hold have none.
TEST(FontDataOracleTest, GlyphListIsAdobesGlyphList) {
  std::ifstream In("/usr/share/aglfn/glyphlist.txt");
  ASSERT_TRUE(In) << "the aglfn package must be installed";
  int Names = 0, Bad = 0;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.empty() || Line[0] == '#') continue;
    const size_t Semi = Line.find(';');
    const std::string Name = Line.substr(0, Semi);
    const uint16_t First = uint16_t(std::stoul(Line.substr(Semi + 1, 4), nullptr, 16));
    ++Names;
    if (GlyphNameToUnicode(Name) != First && ++Bad <= 5) ADD_FAILURE() << Name;
  }
  EXPECT_EQ(Names, 4281);
  for (const char* Name : {"uni0041", "u0041", "A.sc", "a1", "Aacute.cap", "zz"})
    EXPECT_EQ(GlyphNameToUnicode(Name), 0) << Name;
}

}  // namespace
}  // namespace kfv
