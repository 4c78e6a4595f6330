// The font fixtures (data/pdf, written by data/make_font_fixtures.py) read as
// the viewing road reads them: each page's fonts analysed with producers under
// the pinned font set, and a glyph of each font drawn.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/core/dict_access.h"
#include "engine/core/smart_pdf_link.h"
#include "engine/fonts/font_collection.h"
#include "engine/fonts/simple_truetype_rasterizer.h"
#include "engine/fonts/truetype_rasterizer.h"
#include "engine/fonts/type1_decoder.h"
#include "engine/fonts/type3_rasterizer.h"
#include "tests/engine/fonts/recording_canvas.h"
#include "tests/pinned_fonts.h"

namespace kfv {
namespace {

// One fixture open for viewing, its fonts analysed through per-read objects.
struct TFixture {
  std::unique_ptr<TSmartPDFLink> Link;
  TPDFStructure Temp;
  TPDFFontCollection Fonts;
  std::map<std::string, TPDFFontCollectionData*> ByName;

  explicit TFixture(const std::string& Name) {
    const std::filesystem::path Path = std::filesystem::path(KFV_TEST_DATA_DIR) / "pdf" / Name;
    Link = std::make_unique<TSmartPDFLink>(Path.u16string(), u"", true);
    if (!Link->Okay()) return;
    TSmartPDFDocument* D = Link->Doc();
    Fonts.InstallFonts = true;
    Fonts.SetOnFindObject([this, D](TPDFIndRef* Ref) { return D->GetObject(Ref->ObjNum, &Temp); });
    Fonts.SetOnDecrypt(D->DecryptEvent());
    Fonts.SetOnEncrypt(D->EncryptEvent());
    Fonts.SetOnDecryptString(D->DecryptStringEvent());
    const TPDFFindObjectEvent Find = D->FindObjectEvent();
    TPDFDictionary* Page = PDFCast<TPDFDictionary>(D->FindObject(D->FindPage(1)));
    TPDFDictionary* Res = PDFEntryDictionary(Page, "Resources", Find);
    TPDFDictionary* FontRes = PDFEntryDictionary(Res, "Font", Find);
    if (!FontRes) return;
    for (const TPDFEntry& E : FontRes->Entries()) {
      if (TPDFIndRef* R = PDFCast<TPDFIndRef>(E.Value))
        Fonts.GetFontData(R);
      else
        Fonts.GetFontDataFromDict(PDFCast<TPDFDictionary>(E.Value));
      ByName[E.Key->Value()] = Fonts.FoundFontData();
    }
  }

  const TPDFFontCollectionData& Font(const std::string& Res) { return *ByName.at(Res); }
};

// The advance of a character in thousandths of an em, as FreeType reads the font.
int32_t FreeTypeWidth(const std::string& Path, uint32_t Char) {
  FT_Library Lib;
  FT_Face Face;
  if (FT_Init_FreeType(&Lib)) return -1;
  int32_t W = -1;
  if (FT_New_Face(Lib, Path.c_str(), 0, &Face) == 0) {
    if (FT_Load_Glyph(Face, FT_Get_Char_Index(Face, Char), FT_LOAD_NO_SCALE) == 0)
      W = int32_t(Face->glyph->metrics.horiAdvance * 1000 / Face->units_per_EM);
    FT_Done_Face(Face);
  }
  FT_Done_FreeType(Lib);
  return W;
}

template <class T>
T* ProducerOf(const TPDFFontCollectionData& F) {
  return dynamic_cast<T*>(F.Rasterizer.get());
}

int PointsOf(const TPDFFontCollectionData& F, const std::string& Glyph) {
  testing_canvas::TRecordingCanvas C;
  double X = 0, Y = 0;
  F.Rasterizer->RenderToCanvas(X, Y, C, TPDFXForm{1, 0, 0, 1, 0, 0}, Glyph);
  return int(C.Commands.size());
}

// The "GID:" name text showing gives the glyph of a composite font's code.
std::string GIDName(const TPDFFontCollectionData& F, int32_t Code) {
  int32_t Glyph = Code;
  if (F.CIDToGIDMap.size() >= size_t(2 * Code + 2))
    Glyph = uint8_t(F.CIDToGIDMap[2 * Code]) << 8 | uint8_t(F.CIDToGIDMap[2 * Code + 1]);
  return "GID:" + std::to_string(Glyph);
}

TEST(FontFixturesTest, EmbeddedPrograms) {
  struct {
    const char* File;
    const char* Kind;
    bool Composite;
    const char* Glyph;  // a glyph drawn by name, or by the code of a composite font's first shown byte pair
  } Cases[] = {
      {"font-truetype.pdf", "TrueType", false, "H"},
      {"font-truetype-symbolic.pdf", "TrueType", false, "CID:65"},
      {"font-type1.pdf", "Type1", false, "D"},
      {"font-cff.pdf", "Type1", false, "H"},
      {"font-opentype-cff.pdf", "Type1", false, "W"},
      {"font-cidfonttype0c.pdf", "Type1", true, nullptr},
      {"font-type0-identity-h.pdf", "TrueType", true, nullptr},
      {"font-type0-identity-v.pdf", "TrueType", true, nullptr},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.File);
    TFixture X(K.File);
    ASSERT_TRUE(X.Link->Okay());
    const TPDFFontCollectionData& F = X.Font("F1");
    const std::string Kind = ProducerOf<TPDFTrueTypeRasterizer2>(F) ? "TrueType"
                             : ProducerOf<TPDFType1Decoder>(F)      ? "Type1"
                                                                    : "";
    EXPECT_EQ(Kind, K.Kind);
    EXPECT_EQ(F.IsComposite, K.Composite);
    if (!F.Rasterizer) continue;
    if (K.Glyph) {
      EXPECT_GT(PointsOf(F, K.Glyph), 0);
    } else {
      // The composite fixtures show "Hello ..." first; ToUnicode gives the code of "H".
      int32_t Code = -1;
      for (int32_t C = 0; C < 0x200 && Code < 0; ++C)
        if (X.Fonts.FoundFontData() == &F && X.Fonts.GetWideMap(C) == u"H") Code = C;
      ASSERT_GE(Code, 0);
      EXPECT_GT(PointsOf(F, GIDName(F, Code)), 0);
    }
  }
}

TEST(FontFixturesTest, ProtectedFileStreamsAndStringsAreDecrypted) {
  TFixture Plain("font-cidfonttype0c.pdf");
  TFixture X("font-encrypted-aes128.pdf");
  ASSERT_TRUE(X.Link->Okay() && Plain.Link->Okay());
  ASSERT_TRUE(X.Link->Doc()->Encrypted());
  const TPDFFontCollectionData& F = X.Font("F1");
  const TPDFFontCollectionData& P = Plain.Font("F1");
  // The CIDSystemInfo strings, the ToUnicode map and the font program read as in the plain copy.
  EXPECT_EQ(F.CIDSystemInfo, "Adobe-Identity-0");
  EXPECT_EQ(F.DisplayCS2.size(), P.DisplayCS2.size());
  auto* D = ProducerOf<TPDFType1Decoder>(F);
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->CharStringCount(), ProducerOf<TPDFType1Decoder>(P)->CharStringCount());
  EXPECT_EQ(PointsOf(F, "GID:3"), PointsOf(P, "GID:3"));
  EXPECT_GT(PointsOf(F, "GID:3"), 0);
}

TEST(FontFixturesTest, SymbolicTrueTypeNamesGlyphsByCode) {
  TFixture X("font-truetype-symbolic.pdf");
  ASSERT_TRUE(X.Link->Okay());
  const TPDFFontCollectionData& F = X.Font("F1");
  EXPECT_EQ(F.Encoding[0x41], "CID:65");
  EXPECT_EQ(F.DisplayCSW[0x41], u"\u03B1");
  // Each code reaches its own glyph.
  EXPECT_NE(PointsOf(F, "CID:65"), PointsOf(F, "CID:69"));
}

TEST(FontFixturesTest, Type3) {
  TFixture X("font-type3.pdf");
  ASSERT_TRUE(X.Link->Okay());
  auto* P = ProducerOf<TPDFType3Rasterizer>(X.Font("F1"));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->GetCharProc("b"), "900 0 d0 0 g 100 100 m 700 100 l 400 700 l f");
  EXPECT_EQ(X.Font("F1").Widths['c'], 800);
}

TEST(FontFixturesTest, StandardFontsDrawnWithStandIns) {
  TFixture X("font-standard14.pdf");
  ASSERT_TRUE(X.Link->Okay());
  struct {
    const char* Res;
    const char* FontName;
    int Code;
    double Width;
  } Cases[] = {
      {"F1", "Arial", 'W', 944},  {"F2", "TimesNewRoman,Bold", 'W', 1000}, {"F3", "CourierNew,Italic", 'W', 600},
      {"F4", "Symbol", 'a', 631}, {"F5", "TRVDingbats", '3', 755},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Res);
    const TPDFFontCollectionData& F = X.Font(K.Res);
    // Helvetica, Times and Courier are drawn with URW's clones (CFF outlines);
    // Symbol and ZapfDingbats with the engine's own TrueType programs.
    if (F.FontName == "Symbol" || F.FontName == "TRVDingbats")
      ASSERT_NE(ProducerOf<TPDFTrueTypeRasterizer2>(F), nullptr);
    else
      ASSERT_NE(ProducerOf<TPDFType1Decoder>(F), nullptr);
    EXPECT_EQ(F.FontName, K.FontName);
    EXPECT_EQ(F.Widths[size_t(K.Code)], K.Width);
    EXPECT_GT(PointsOf(F, F.Encoding[size_t(K.Code)]), 0);
  }
}

TEST(FontFixturesTest, NonEmbeddedFonts) {
  TFixture X("font-non-embedded.pdf");
  ASSERT_TRUE(X.Link->Okay());
  // The stand-ins are URW's OpenType fonts (CFF outlines); the fonts give no
  // Widths, so the advances are the stand-in's own, as FreeType reads them.
  const std::string URW = "/usr/share/fonts/opentype/urw-base35/";
  struct {
    const char* Res;
    std::string File;
  } Cases[] = {
      {"F1", URW + "NimbusSans-Bold.otf"},       // Arial,Bold
      {"F2", URW + "NimbusRoman-Regular.otf"},   // Georgia, serif: Times New Roman
      {"F3", URW + "NimbusMonoPS-Regular.otf"},  // CourierNewPSMT
      {"F4", URW + "NimbusSans-Italic.otf"},     // Helvetica-Oblique: Arial italic
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Res);
    const TPDFFontCollectionData& F = X.Font(K.Res);
    ASSERT_NE(ProducerOf<TPDFType1Decoder>(F), nullptr);
    for (char C : {'H', 'r', 'W', 'i'}) EXPECT_EQ(F.Widths[uint8_t(C)], FreeTypeWidth(K.File, uint8_t(C))) << C;
    EXPECT_GT(PointsOf(F, "H"), 0);
  }
}

TEST(FontFixturesTest, PredefinedCMapsOverInstalledFonts) {
  TFixture X("font-predefined-cmaps.pdf");
  ASSERT_TRUE(X.Link->Okay());
  struct {
    const char* Res;
    const char* Encoding;
    int CharSet;
    std::string Text;
    std::vector<int32_t> Codes;
  } Cases[] = {
      {"F1", "UniJIS-UCS2-H", 128, "\x30\x42\x30\x44", {0x3042, 0x3044}},
      {"F2", "90ms-RKSJ-H", 128, "\x41\x82\xA0", {0x41, 0x82A0}},
      {"F3", "GBK-EUC-H", 134, "\xD6\xD0", {0xD6D0}},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Res);
    TPDFFontCollectionData* F = X.ByName.at(K.Res);
    EXPECT_EQ(F->CIDEncoding, K.Encoding);
    auto* P = ProducerOf<TPDFSimpleTrueTypeRasterizer>(*F);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Font().CharSet, K.CharSet);
    X.Fonts.SetFoundFontData(F);
    TBrakaPDFCodeList Codes;
    X.Fonts.GetCodeList(K.Text, Codes);
    EXPECT_EQ(Codes, K.Codes);
  }
}

}  // namespace
}  // namespace kfv
