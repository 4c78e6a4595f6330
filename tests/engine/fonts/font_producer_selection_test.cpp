// The choice of glyph producer during font analysis: embedded programs of every
// kind, Type 3 fonts, the standard 14 fonts, CJK fonts drawn with installed
// fonts, and installed stand-ins for fonts that embed nothing. Installed fonts
// come from a stand-in layer serving font files of Debian packages by family,
// and, for the mapping itself, from the pinned font set.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/fonts/font_collection.h"
#include "engine/fonts/simple_truetype_rasterizer.h"
#include "engine/fonts/truetype_rasterizer.h"
#include "engine/fonts/type1_decoder.h"
#include "engine/fonts/type3_rasterizer.h"
#include "tests/engine/fonts/font_collection_objects.h"
#include "tests/engine/fonts/font_outline_oracle.h"
#include "tests/pinned_fonts.h"

namespace kfv {
namespace {

using font_test::TTestDocument;

const char* const LiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const LiberationSansBoldItalic = "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf";
const char* const LiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const LiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
const char* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const NimbusSansType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const NimbusSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::string ReadFile(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

#define REQUIRE_FILES(...)            \
  for (const char* P : {__VA_ARGS__}) \
    if (!std::filesystem::exists(P)) GTEST_SKIP() << P << " is not installed";

// The 'CFF ' table of an OpenType font (read here from the table directory).
std::string CFFTableOf(const std::string& OTF) {
  auto U16 = [&](size_t P) { return uint32_t(uint8_t(OTF[P])) << 8 | uint8_t(OTF[P + 1]); };
  auto U32 = [&](size_t P) { return U16(P) << 16 | U16(P + 2); };
  for (uint32_t I = 0, N = U16(4); I < N; ++I) {
    const size_t R = 12 + 16 * size_t(I);
    if (OTF.compare(R, 4, "CFF ") == 0) return OTF.substr(U32(R + 8), U32(R + 12));
  }
  return {};
}

// The advance of a character in thousandths of an em, as FreeType reads the font.
int32_t FreeTypeWidth(const char* Path, uint32_t Char) {
  FT_Library Lib;
  FT_Face Face;
  if (FT_Init_FreeType(&Lib)) return -1;
  int32_t W = -1;
  if (FT_New_Face(Lib, Path, 0, &Face) == 0) {
    if (FT_Load_Glyph(Face, FT_Get_Char_Index(Face, Char), FT_LOAD_NO_SCALE) == 0)
      W = int32_t(Face->glyph->metrics.horiAdvance * 1000 / Face->units_per_EM);
    FT_Done_Face(Face);
  }
  FT_Done_FreeType(Lib);
  return W;
}

int32_t FreeTypeGlyphCount(const char* Path) {
  FT_Library Lib;
  FT_Face Face;
  if (FT_Init_FreeType(&Lib)) return -1;
  int32_t N = -1;
  if (FT_New_Face(Lib, Path, 0, &Face) == 0) {
    N = int32_t(Face->num_glyphs);
    FT_Done_Face(Face);
  }
  FT_Done_FreeType(Lib);
  return N;
}

// Installed fonts: files by family and style, family lists by character set.
class TFileFonts : public TInstalledFonts {
 public:
  std::map<std::string, const char*> Files;  // "Family" or "Family,Bold", ",Italic", ",BoldItalic"
  std::map<int, std::vector<std::string>> Lists;
  std::vector<std::string> Requests;

  std::vector<std::string> Families(int CharSet) override { return Lists[CharSet]; }
  uint32_t GetFontData(const TFontRequest& R, uint32_t Table, std::string* Data) override {
    const std::string Key = R.Family + (R.Bold && R.Italic ? ",BoldItalic"
                                        : R.Bold           ? ",Bold"
                                        : R.Italic         ? ",Italic"
                                                           : "");
    if (Table == 0 && Data) Requests.push_back(Key);
    const auto It = Files.find(Key);
    if (Table != 0 || It == Files.end()) return GDI_ERROR;
    std::string Bytes = ReadFile(It->second);
    if (Data) *Data = Bytes;
    return uint32_t(Bytes.size());
  }
  std::unique_ptr<TInstalledFontFace> OpenFace(const TFontRequest&) override { return nullptr; }
};

struct TSetup {
  TTestDocument D;
  TFileFonts Fonts;
  TPDFFontCollection C{&Fonts};
  TSetup() {
    C.InstallFonts = true;
    Fonts.Lists[1] = {"Arial", "Courier", "Courier New", "Symbol", "Times New Roman"};
    Fonts.Lists[128] = {"IPAGothic", "MS Mincho", "MS UI Gothic"};
    Fonts.Lists[129] = {"WenQuanYi Micro Hei"};
    Fonts.Lists[134] = {"MS Mincho", "WenQuanYi Micro Hei"};
    Fonts.Files["Arial"] = LiberationSans;
    Fonts.Files["Arial,BoldItalic"] = LiberationSansBoldItalic;
    Fonts.Files["Times New Roman"] = LiberationSerif;
    Fonts.Files["Courier New"] = LiberationMono;
    Fonts.Files["Courier New,Bold"] = LiberationMono;
    Fonts.Files["Symbol"] = DejaVuSans;
  }
  const TPDFFontCollectionData& Font(const std::string& Text) {
    D.Add(1, Text);
    D.Attach(C);
    C.GetFontData(D.Ref(1));
    return *C.FoundFontData();
  }
};

template <class T>
T* ProducerOf(const TPDFFontCollectionData& F) {
  return dynamic_cast<T*>(F.Rasterizer.get());
}

TEST(FontProducerSelectionTest, StandardFontsWithoutDescriptor) {
  REQUIRE_FILES(LiberationSans, LiberationMono);
  {
    TSetup S;
    const auto& F = S.Font("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    auto* P = ProducerOf<TPDFTrueTypeRasterizer2>(F);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(F.FontName, "Arial");
    EXPECT_EQ(P->Font().Family, "Arial");
    EXPECT_FALSE(P->Font().Bold);
    EXPECT_EQ(P->Parser().GlyphCount(), FreeTypeGlyphCount(LiberationSans));
    EXPECT_EQ(F.Widths['A'], 667);  // the standard widths, not the installed font's
    EXPECT_EQ(F.Ascent, 718);
  }
  {
    TSetup S;
    const auto& F = S.Font("<< /Subtype /Type1 /BaseFont /Courier-Bold >>");
    auto* P = ProducerOf<TPDFTrueTypeRasterizer2>(F);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(F.FontName, "CourierNew,Bold");
    EXPECT_EQ(P->Font().Family, "Courier New");
    EXPECT_TRUE(P->Font().Bold);
    EXPECT_EQ(S.Fonts.Requests, std::vector<std::string>{"Courier New,Bold"});
  }
  {
    TSetup S;
    const auto& F = S.Font("<< /Subtype /Type1 /BaseFont /Symbol >>");
    auto* P = ProducerOf<TPDFTrueTypeRasterizer2>(F);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Font().Family, "Symbol");
    EXPECT_EQ(F.Encoding['a'], "U+03B1");
    EXPECT_EQ(F.Widths['a'], 631);
  }
  {
    TSetup S;
    const auto& F = S.Font("<< /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    auto* P = ProducerOf<TPDFTrueTypeRasterizer2>(F);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(F.FontName, "TRVDingbats");
    EXPECT_TRUE(S.Fonts.Requests.empty());
    // Every dingbat of the built-in encoding reaches a glyph of its own.
    std::map<int32_t, int> Glyphs;
    for (int Code = 32; Code <= 254; ++Code)
      if (F.Encoding[size_t(Code)] != ".notdef") ++Glyphs[P->GlyphIndexOfName(F.Encoding[size_t(Code)])];
    EXPECT_EQ(Glyphs.count(0), 0u);
    EXPECT_EQ(Glyphs.size(), 202u);
  }
}

// An sfnt font with another unitsPerEm written into its head table.
std::string WithUnitsPerEm(std::string Font, uint16_t Upem) {
  auto U16 = [&](size_t P) { return uint32_t(uint8_t(Font[P])) << 8 | uint8_t(Font[P + 1]); };
  for (uint32_t I = 0, N = U16(4); I < N; ++I) {
    const size_t R = 12 + 16 * size_t(I);
    if (Font.compare(R, 4, "head") != 0) continue;
    const size_t At = (U16(R + 8) << 16 | U16(R + 10)) + 18;  // unitsPerEm
    Font[At] = char(Upem >> 8);
    Font[At + 1] = char(Upem & 0xFF);
  }
  return Font;
}

// Whether FreeType opens a font program at all.
bool FreeTypeOpens(const std::string& Data) {
  FT_Library Lib;
  FT_Face Face;
  if (FT_Init_FreeType(&Lib)) return false;
  const bool Opens =
      FT_New_Memory_Face(Lib, reinterpret_cast<const FT_Byte*>(Data.data()), FT_Long(Data.size()), 0, &Face) == 0;
  if (Opens) FT_Done_Face(Face);
  FT_Done_FreeType(Lib);
  return Opens;
}

TEST(FontProducerSelectionTest, EmbeddedPrograms) {
  REQUIRE_FILES(DejaVuSans, NimbusSansType1, NimbusSansOTF);
  const std::string TrueType = ReadFile(DejaVuSans);
  // Units per em outside 16 to 16384: FreeType, as the OpenType format, refuses the program.
  const std::string NoUnits = WithUnitsPerEm(TrueType, 0), TooMany = WithUnitsPerEm(TrueType, 16385);
  const std::string Sixteen = WithUnitsPerEm(TrueType, 16);
  ASSERT_FALSE(FreeTypeOpens(NoUnits));
  ASSERT_FALSE(FreeTypeOpens(TooMany));
  ASSERT_TRUE(FreeTypeOpens(Sixteen));
  const std::string Type1 = ReadFile(NimbusSansType1);
  const std::string OTF = ReadFile(NimbusSansOTF);
  const std::string CFF = CFFTableOf(OTF);
  ASSERT_FALSE(CFF.empty());
  struct {
    const char* Name;
    std::string Font;
    std::string Program;  // object 2
    std::string ProgramDict;
    bool InstallFonts;
    const char* Kind;  // "TrueType", "Type1" (the Type 1 family decoder) or "" for none
    std::vector<std::pair<int, const char*>> Names;
    const char* Request = nullptr;  // the installed font asked for
  } Cases[] = {
      {"FontFile2",
       "<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>",
       TrueType,
       "",
       true,
       "TrueType",
       {{65, "A"}}},
      {"FontFile2 whose head gives 0 units per em: an installed stand-in",
       "<< /Subtype /TrueType /BaseFont /ABCDEF+TimesNewRoman /FontDescriptor << /Flags 34 /FontFile2 2 0 R >> >>",
       NoUnits,
       "",
       true,
       "TrueType",
       {{65, "A"}},
       "Times New Roman"},
      {"FontFile2 whose head gives 16385 units per em",
       "<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>",
       TooMany,
       "",
       true,
       "TrueType",
       {},
       "Arial"},
      {"FontFile2 of 16 units per em is drawn",
       "<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>",
       Sixteen,
       "",
       true,
       "TrueType",
       {}},
      {"FontFile2 without InstallFonts",
       "<< /Subtype /TrueType /FontDescriptor << /FontFile2 2 0 R >> >>",
       TrueType,
       "",
       false,
       "",
       {}},
      {"symbolic FontFile2: glyphs by code",
       "<< /Subtype /TrueType /Encoding << /Differences [65 /alpha] >> /FontDescriptor << /Flags 4 /FontFile2 2 0 R >> "
       ">>",
       TrueType,
       "",
       true,
       "TrueType",
       {{65, "CID:65"}, {0, "CID:0"}}},
      {"FontFile2 holding OpenType CFF",
       "<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>",
       OTF,
       "",
       true,
       "Type1",
       {}},
      {"FontFile2 holding a Type 1 program",
       "<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>",
       Type1,
       "",
       true,
       "Type1",
       {{39, "quoteright"}}},
      {"FontFile",
       "<< /Subtype /Type1 /FontDescriptor << /Flags 32 /FontFile 2 0 R >> >>",
       Type1,
       "/Length1 896 /Length2 102573 /Length3 532",
       true,
       "Type1",
       {{65, "A"}}},
      {"FontFile whose Length1 ends inside eexec",
       "<< /Subtype /Type1 /FontDescriptor << /Flags 32 /FontFile 2 0 R >> >>",
       Type1,
       "/Length1 893 /Length2 102576 /Length3 532",
       true,
       "Type1",
       {{65, "A"}}},
      {"FontFile without InstallFonts",
       "<< /Subtype /Type1 /FontDescriptor << /FontFile 2 0 R >> >>",
       Type1,
       "/Length1 896 /Length2 102573 /Length3 532",
       false,
       "",
       {}},
      {"FontFile without its private part: an installed stand-in",
       "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontFile 2 0 R >> >>",
       Type1.substr(0, 896),
       "/Length1 896 /Length2 0",
       true,
       "TrueType",
       {},
       "Arial"},
      {"FontFile3 Type1C, also without InstallFonts",
       "<< /Subtype /Type1 /FontDescriptor << /FontFile3 2 0 R >> >>",
       CFF,
       "/Subtype /Type1C",
       false,
       "Type1",
       {{65, "A"}}},
      {"FontFile3 keeps the font's own encoding",
       "<< /Subtype /Type1 /Encoding /WinAnsiEncoding /FontDescriptor << /FontFile3 2 0 R >> >>",
       CFF,
       "/Subtype /Type1C",
       false,
       "Type1",
       {{128, "Euro"}}},
      {"FontFile3 OpenType with CFF outlines",
       "<< /Subtype /Type1 /FontDescriptor << /FontFile3 2 0 R >> >>",
       OTF,
       "/Subtype /OpenType",
       false,
       "Type1",
       {}},
      {"FontFile3 OpenType with TrueType outlines",
       "<< /Subtype /Type1 /FontDescriptor << /FontFile3 2 0 R >> >>",
       TrueType,
       "/Subtype /OpenType",
       false,
       "TrueType",
       {{65, "A"}}},
      {"FontFile3 CFF of a TrueType font",
       "<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile3 2 0 R >> >>",
       CFF,
       "/Subtype /Type1C",
       true,
       "Type1",
       {{65, "A"}}},
      {"FontFile3 of a TrueType font labelled Type1C but holding TrueType",
       "<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile3 2 0 R >> >>",
       TrueType,
       "/Subtype /Type1C",
       true,
       "TrueType",
       {}},
      {"FontFile2 holding bare CFF",
       "<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>",
       CFF,
       "",
       true,
       "Type1",
       {}},
      {"FontFile3 OpenType of a TrueType font",
       "<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile3 2 0 R >> >>",
       TrueType,
       "/Subtype /OpenType",
       true,
       "TrueType",
       {}},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TSetup S;
    S.C.InstallFonts = K.InstallFonts;
    S.D.AddStream(2, K.ProgramDict, K.Program, true);
    const auto& F = S.Font(K.Font);
    const std::string Kind = ProducerOf<TPDFTrueTypeRasterizer2>(F) ? "TrueType"
                             : ProducerOf<TPDFType1Decoder>(F)      ? "Type1"
                                                                    : "";
    EXPECT_EQ(Kind, K.Kind);
    for (const auto& [Code, Name] : K.Names) EXPECT_EQ(F.Encoding[size_t(Code)], Name);
    if (K.Request) {
      EXPECT_EQ(S.Fonts.Requests, std::vector<std::string>{K.Request});
      continue;
    }
    EXPECT_TRUE(S.Fonts.Requests.empty());
    if (auto* D = ProducerOf<TPDFType1Decoder>(F)) {
      EXPECT_GT(D->CharStringCount(), 100);
    }
    if (auto* T = ProducerOf<TPDFTrueTypeRasterizer2>(F)) {
      EXPECT_EQ(T->Parser().GlyphCount(), FreeTypeGlyphCount(DejaVuSans));
    }
  }
}

TEST(FontProducerSelectionTest, FontCollectionInFontFile2) {
  const char* const Collection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  REQUIRE_FILES(Collection);
  const std::string Data = ReadFile(Collection);
  auto FaceOffset = [&](int Face) {
    const size_t At = 12 + 4 * size_t(Face);
    return int32_t(uint8_t(Data[At])) << 24 | int32_t(uint8_t(Data[At + 1])) << 16 |
           int32_t(uint8_t(Data[At + 2])) << 8 | int32_t(uint8_t(Data[At + 3]));
  };
  // The face the font names (its PostScript name), else the first.
  for (const auto& [BaseFont, Face] : std::vector<std::pair<std::string, int>>{
           {"ABCDEF+WenQuanYiMicroHeiMono", 1}, {"WenQuanYiMicroHei", 0}, {"Other", 0}}) {
    SCOPED_TRACE(BaseFont);
    TSetup S;
    S.D.AddStream(2, "", Data, true);
    const auto& F =
        S.Font("<< /Subtype /TrueType /BaseFont /" + BaseFont + " /FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>");
    auto* P = ProducerOf<TPDFTrueTypeRasterizer2>(F);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Parser().TableOffset, FaceOffset(Face));
    EXPECT_GT(P->Parser().GlyphCount(), 1000);
  }
}

// A font collection of one face at offset 16: the OpenType font's tables,
// their offsets counted from the collection's start.
std::string CollectionOf(const std::string& Font) {
  std::string Face = Font;
  const uint32_t Tables = uint32_t(uint8_t(Face[4])) << 8 | uint8_t(Face[5]);
  for (uint32_t I = 0; I < Tables; ++I) {
    const size_t At = 12 + 16 * size_t(I) + 8;
    uint32_t Offset = 0;
    for (size_t B = 0; B < 4; ++B) Offset = Offset << 8 | uint8_t(Face[At + B]);
    Offset += 16;
    for (size_t B = 0; B < 4; ++B) Face[At + B] = char(Offset >> (24 - 8 * B));
  }
  return std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\x10", 16) + Face;
}

// Installed fonts whose "Arial" is a face of a collection, as GDI hands it out:
// the collection's size for 'ttcf', the bytes from the face on for table 0.
class TCollectionFonts : public TFileFonts {
 public:
  std::string Collection;
  uint32_t GetFontData(const TFontRequest& R, uint32_t Table, std::string* Data) override {
    if (R.Family != "Arial") return TFileFonts::GetFontData(R, Table, Data);
    if (Table == FontDataCollectionTag) return uint32_t(Collection.size());
    if (Data) *Data = Collection.substr(16);
    return uint32_t(Collection.size() - 16);
  }
};

TEST(FontProducerSelectionTest, OpenTypeCollectionsWithCFFOutlines) {
  REQUIRE_FILES(NimbusSansOTF);
  const std::string Collection = CollectionOf(ReadFile(NimbusSansOTF));
  // Embedded: the face's 'CFF ' table is found from the collection's start.
  for (const char* Font : {"<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>",
                           "<< /Subtype /Type1 /FontDescriptor << /Flags 32 /FontFile3 2 0 R >> >>"}) {
    SCOPED_TRACE(Font);
    TSetup S;
    S.D.AddStream(2, "", Collection, true);
    auto* D = ProducerOf<TPDFType1Decoder>(S.Font(Font));
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->CharStringCount(), FreeTypeGlyphCount(NimbusSansOTF));
  }
  // Installed: likewise for a stand-in that is a face of a collection.
  TTestDocument D;
  TCollectionFonts Fonts;
  Fonts.Lists[1] = {"Arial"};
  Fonts.Collection = Collection;
  TPDFFontCollection C(&Fonts);
  C.InstallFonts = true;
  D.Add(1, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
  D.Attach(C);
  C.GetFontData(D.Ref(1));
  auto* P = ProducerOf<TPDFType1Decoder>(*C.FoundFontData());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->CharStringCount(), FreeTypeGlyphCount(NimbusSansOTF));
}

TEST(FontProducerSelectionTest, SymbolicTrueTypeDifferencesFeedOnlyTheUnicodeTable) {
  REQUIRE_FILES(DejaVuSans);
  TSetup S;
  S.D.AddStream(2, "", ReadFile(DejaVuSans), true);
  const auto& F = S.Font(
      "<< /Subtype /TrueType /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /alpha] >> "
      "/FontDescriptor << /Flags 4 /FontFile2 2 0 R >> >>");
  auto* P = ProducerOf<TPDFTrueTypeRasterizer2>(F);
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(P->Symbolic());
  EXPECT_EQ(F.Encoding[65], "CID:65");
  EXPECT_EQ(F.DisplayCSW[65], u"\u03B1");
  EXPECT_EQ(F.DisplayCSW[66], u"B");
  EXPECT_EQ(F.DisplayCSW[128], u"\u20AC");
}

TEST(FontProducerSelectionTest, Type3Fonts) {
  TSetup S;
  S.D.AddStream(5, "", "0 0 m 1 1 l f");
  S.D.Add(2, "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 5 0 R >> >>");
  S.D.Attach(S.C);
  S.C.GetFontData(S.D.Ref(2));
  auto* P = ProducerOf<TPDFType3Rasterizer>(*S.C.FoundFontData());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Type3FontObjNum(), 2);
  EXPECT_EQ(P->GetCharProc("a"), "0 0 m 1 1 l f");
  S.C.GetFontDataFromDict(PDFCast<TPDFDictionary>(S.D.Parse("<< /Subtype /Type3 /CharProcs << /b 5 0 R >> >>")));
  P = ProducerOf<TPDFType3Rasterizer>(*S.C.FoundFontData());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Type3FontObjNum(), 0);
  EXPECT_EQ(P->GetCharProc("b"), "0 0 m 1 1 l f");
}

TEST(FontProducerSelectionTest, InstalledStandInsAndTheirWidths) {
  REQUIRE_FILES(LiberationSans, LiberationSansBoldItalic, LiberationSerif, NimbusSansOTF);
  struct {
    const char* Name;
    std::string Font;
    const char* Request;
    int Code;
    double Width;
  } Cases[] = {
      // A subset tag keeps the name from the standard fonts; the installed mapping removes it.
      {"tagged Helvetica", "<< /Subtype /Type1 /BaseFont /ABCDEF+Helvetica-BoldOblique >>", "Arial,BoldItalic", 'A',
       double(FreeTypeWidth(LiberationSansBoldItalic, 'A'))},
      {"a serif font no family matches",
       "<< /Subtype /TrueType /BaseFont /Verdana /FontDescriptor << /Flags 34 >> /Encoding /WinAnsiEncoding >>",
       "Times New Roman", 0xE9, 444},  // without /Widths: Times-Roman's published eacute, not the stand-in's
      {"the standard widths follow the Differences",
       "<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Flags 32 /MissingWidth 5 >> "
       "/Encoding << /Differences [66 /W] >> >>",
       "Arial", 'B', 944},  // Helvetica's W
      {"names the installed font lacks keep MissingWidth",
       "<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /MissingWidth 5 >> "
       "/Encoding << /Differences [66 /nosuchglyph] >> >>",
       "Arial", 'B', 5},
      {"the Widths array wins over the installed widths",
       "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 65 /Widths [123] /FontDescriptor << >> >>",
       "Arial", 'A', 123},
      {"a Type 1 font with a descriptor but no program",
       "<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /Flags 32 >> >>", "Arial", 'A', 667},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TSetup S;
    const auto& F = S.Font(K.Font);
    ASSERT_NE(ProducerOf<TPDFTrueTypeRasterizer2>(F), nullptr);
    EXPECT_EQ(S.Fonts.Requests, std::vector<std::string>{K.Request});
    EXPECT_EQ(F.Widths[size_t(K.Code)], K.Width);
  }
  // An installed stand-in with CFF outlines is drawn by the CFF decoder; a
  // font without Widths advances by Helvetica's widths (Nimbus Sans has
  // them), the Differences followed, and names Helvetica lacks keep
  // MissingWidth.
  for (const char* Font :
       {"<< /Subtype /Type1 /BaseFont /Helvetica >>", "<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor << >> >>",
        "<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /MissingWidth 5 >> "
        "/Encoding << /Differences [66 /W 67 /nosuchglyph] >> >>"}) {
    SCOPED_TRACE(Font);
    TSetup S;
    S.Fonts.Files["Arial"] = NimbusSansOTF;
    const auto& F = S.Font(Font);
    EXPECT_NE(ProducerOf<TPDFType1Decoder>(F), nullptr);
    EXPECT_EQ(F.Widths['A'], FreeTypeWidth(NimbusSansOTF, 'A'));
    EXPECT_EQ(F.Widths['r'], FreeTypeWidth(NimbusSansOTF, 'r'));
    if (std::string(Font).find("Differences") != std::string::npos) {
      EXPECT_EQ(F.Widths['B'], FreeTypeWidth(NimbusSansOTF, 'W'));
      EXPECT_EQ(F.Widths['C'], 5);
    }
  }
  // ZapfDingbats with a descriptor and no program: the built-in program.
  TSetup S;
  const auto& F = S.Font("<< /Subtype /Type1 /BaseFont /ZapfDingbats /FontDescriptor << /Flags 4 >> >>");
  EXPECT_EQ(F.FontName, "TRVDingbats");
  EXPECT_EQ(F.Encoding['!'], "a1");
  EXPECT_NE(ProducerOf<TPDFTrueTypeRasterizer2>(F), nullptr);
  EXPECT_TRUE(S.Fonts.Requests.empty());
}

// A standard font without /Widths whose Differences name a code /.notdef
// advances that code by the standard width of the glyph the code has in the
// font's built-in encoding (StandardEncoding; Symbol's own), not by the 750
// of an unknown glyph: code 32 by the space, 65 by A (Symbol: Alpha), 200
// by dieresis (Symbol: union). Codes the built-in encoding leaves empty (128) keep what they had; other
// unknown names keep 750. Widths from the published metrics of the fonts.
TEST(FontProducerSelectionTest, CodesNamedNotdefAdvanceByTheBuiltInEncoding) {
  REQUIRE_FILES(LiberationSans, LiberationSerif);
  const std::string Differences =
      "/Encoding << /Differences [32 /.notdef 65 /.notdef /foo 128 /.notdef 200 /.notdef] >>";
  std::string Zeros;  // the widths of codes 33 to 64
  for (int I = 0; I < 32; ++I) Zeros += "0 ";
  struct {
    const char* Name;
    std::string Font;
    double Space, A, Code200, Unknown, Code128;  // -1: not asked
  } Cases[] = {
      {"Times-Roman", "<< /Subtype /Type1 /BaseFont /Times-Roman " + Differences + " >>", 250, 722, 333, 750, 750},
      {"Helvetica-Bold", "<< /Subtype /Type1 /BaseFont /Helvetica-Bold " + Differences + " >>", 278, 722, 333, 750,
       750},
      {"Symbol, by its own encoding", "<< /Subtype /Type1 /BaseFont /Symbol " + Differences + " >>", 250, 722, 768, 750,
       750},
      {"a BaseEncoding does not change the built-in encoding",
       "<< /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 "
       "/.notdef 65 /.notdef /foo 128 /.notdef 200 /.notdef] >> >>",
       250, 722, 333, 750, 750},
      {"a descriptor without a program",
       "<< /Subtype /TrueType /BaseFont /TimesNewRoman /FontDescriptor << /Flags 34 /MissingWidth 7 >> " + Differences +
           " >>",
       250, 722, 333, 7, -1},
      // Widths given for every code shown are the widths, .notdef or not;
      // codes outside FirstChar..LastChar advance by MissingWidth (0 here).
      {"a Widths array",
       "<< /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 66 /Widths [600 " + Zeros + "610 620] " +
           Differences + " >>",
       600, 610, 0, 620, 0},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TSetup S;
    const auto& F = S.Font(K.Font);
    EXPECT_EQ(F.Widths[32], K.Space);
    EXPECT_EQ(F.Widths[65], K.A);
    EXPECT_EQ(F.Widths[200], K.Code200);
    EXPECT_EQ(F.Widths[66], K.Unknown);
    if (K.Code128 >= 0) {
      EXPECT_EQ(F.Widths[128], K.Code128);
    }
  }
}

// URW's OpenType fonts name fewer glyphs in their CFF charset than their
// cmap maps: Omega, uni2212, nbspace, u20AC are not charset names of Nimbus
// Sans, but its cmap maps their Unicode values (the glyph list's, or the
// value the name writes). Such names reach that glyph when drawn and for the
// widths, as they reach it in a TrueType stand-in. Expected glyphs and
// advances are FreeType's, by character code.
TEST(FontProducerSelectionTest, ACFFStandInReachesGlyphsItsCharsetDoesNotName) {
  REQUIRE_FILES(NimbusSansOTF);
  font_test::TFreeTypeFace FT{std::filesystem::path(NimbusSansOTF)};
  ASSERT_TRUE(FT.Ok());
  struct {
    int Code;
    uint32_t Unicode;
  } Names[] = {{'A', 0x2126}, {'B', 0x2212}, {'C', 0x00A0}, {'D', 0x20AC}, {'E', 0x00AD}, {'F', 'W'}};
  const char* const Differences = "/Differences [65 /Omega /uni2212 /nbspace /u20AC /sfthyphen /W 71 /uni2010]";
  for (const std::string& Font :
       {std::string("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << ") + Differences + " >> >>",
        std::string("<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Flags 32 /MissingWidth 5 >> "
                    "/Encoding << ") +
            Differences + " >> >>"}) {
    SCOPED_TRACE(Font);
    TSetup S;
    S.Fonts.Files["Arial"] = NimbusSansOTF;
    const auto& F = S.Font(Font);
    auto* D = ProducerOf<TPDFType1Decoder>(F);
    ASSERT_NE(D, nullptr);
    const bool Standard = Font.find("Helvetica") != std::string::npos;
    for (const auto& K : Names) {
      SCOPED_TRACE(F.Encoding[size_t(K.Code)]);
      const FT_UInt Glyph = FT_Get_Char_Index(FT.Face(), K.Unicode);
      ASSERT_GT(Glyph, 0u);
      EXPECT_EQ(D->GlyphIndexOf(F.Encoding[size_t(K.Code)]), int32_t(Glyph));
      font_test::TOutline Expected;
      long Advance = 0;
      ASSERT_TRUE(FT.Outline(int(Glyph), Expected, &Advance));
      font_test::TRecordingCanvas Canvas;
      double X = 0, Y = 0;
      F.Rasterizer->RenderToCanvas(X, Y, Canvas, TPDFXForm{1, 0, 0, 1, 0, 0}, F.Encoding[size_t(K.Code)]);
      EXPECT_EQ(font_test::CompareOutlines(font_test::Normalize(Canvas.Segs), font_test::Normalize(Expected), 1e-6),
                "");
      // Helvetica's widths are the standard ones; the other font has none
      // and takes the stand-in's advances (1000 units per em).
      if (!Standard) {
        EXPECT_EQ(F.Widths[size_t(K.Code)], double(Advance));
      }
    }
    // A name whose value the font does not map keeps the missing width and draws nothing.
    EXPECT_EQ(D->GlyphIndexOf("uni2010"), -1);
    if (!Standard) {
      EXPECT_EQ(F.Widths['G'], 5);
    }
  }
}

uint16_t TableValue(const std::string& Table, uint32_t Index) {
  if (Table.size() < 2 * size_t(Index) + 2) return 0xFFFF;
  return uint16_t(uint8_t(Table[2 * Index]) << 8 | uint8_t(Table[2 * Index + 1]));
}

TEST(FontProducerSelectionTest, CJKFontsDrawnWithInstalledFonts) {
  struct {
    const char* Name;
    const char* Encoding;
    std::string CIDFont;
    bool InstallFonts;
    int CharSet;  // 0: no installed-font producer
    const char* Family;
    bool Bold;
    uint32_t Index;  // an entry of the CIDToGIDMap and its value; an empty map when Value is 0
    uint16_t Value;
    bool Italic = false;
  } Cases[] = {
      {"90ms-RKSJ-H", "90ms-RKSJ-H", "/Subtype /CIDFontType2 /BaseFont /MSGothic", true, 128, "MS UI Gothic", false,
       0x82A0, 0x3042},
      {"90msp-RKSJ-H", "90msp-RKSJ-H", "/Subtype /CIDFontType2", true, 128, "MS UI Gothic", false, 0x41, 0x41},
      {"GBK-EUC-H", "GBK-EUC-H", "/Subtype /CIDFontType2", true, 134, "MS Mincho", false, 0xB0A1, 0x554A},
      {"UniGB-UCS2-H", "UniGB-UCS2-H", "/Subtype /CIDFontType2", true, 134, "MS Mincho", false, 0, 0},
      {"UniJIS-UCS2-H codes are UCS-2", "UniJIS-UCS2-H", "/Subtype /CIDFontType2 /BaseFont /Foo,Bold", true, 128,
       "MS UI Gothic", true, 0, 0},
      {"UniKS-UCS2-H", "UniKS-UCS2-H", "/Subtype /CIDFontType2", true, 129, "WenQuanYi Micro Hei", false, 0, 0},
      {"Identity-H over Adobe-Japan1", "Identity-H",
       "/Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >>", true, 128,
       "MS UI Gothic", false, 843, 0x3042},
      {"a CIDToGIDMap name keeps the Unicode table", "Identity-H",
       "/Subtype /CIDFontType2 /CIDToGIDMap /Identity /BaseFont /Foo,Italic "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >>",
       true, 128, "MS UI Gothic", false, 843, 0x3042, true},
      {"Identity-H over Adobe-GB1 uses its own table", "Identity-H",
       "/Subtype /CIDFontType0 /FontDescriptor << >> /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 5 "
       ">>",
       true, 134, "MS Mincho", false, 4096, 0x708E},
      {"HeiseiKakuGo-W5 with a Shift-JIS CMap takes its table", "90ms-RKSJ-H",
       "/Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 /FontDescriptor << >>", false, 128, "MS UI Gothic", false,
       0x82A0, 0x3042},
      {"HYGoThic-Medium,Bold", "Identity-H",
       "/Subtype /CIDFontType0 /BaseFont /HYGoThic-Medium,Bold /FontDescriptor << >>", false, 129,
       "WenQuanYi Micro Hei", true, 0, 0},
      {"STSongStd-Light-Acro", "UniGB-UCS2-H",
       "/Subtype /CIDFontType0 /BaseFont /STSongStd-Light-Acro /FontDescriptor << >>", false, 134, "MS Mincho", false,
       0, 0},
      {"the descriptor road's encoding rule needs no InstallFonts", "UniJIS-UCS2-H",
       "/Subtype /CIDFontType0 /FontDescriptor << >>", false, 128, "MS UI Gothic", false, 0, 0},
      {"the TrueType road's does", "UniJIS-UCS2-H", "/Subtype /CIDFontType2", false, 0, "", false, 0, 0},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TSetup S;
    S.C.InstallFonts = K.InstallFonts;
    const auto& F = S.Font(std::string("<< /Subtype /Type0 /Encoding /") + K.Encoding + " /DescendantFonts [<< " +
                           K.CIDFont + " >>] >>");
    auto* P = ProducerOf<TPDFSimpleTrueTypeRasterizer>(F);
    if (K.CharSet == 0) {
      EXPECT_EQ(F.Rasterizer, nullptr);
      continue;
    }
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Font().CharSet, K.CharSet);
    EXPECT_EQ(P->Font().Family, K.Family);
    EXPECT_EQ(P->Font().Bold, K.Bold);
    EXPECT_EQ(P->Font().Italic, K.Italic);
    if (K.Value == 0) {
      EXPECT_TRUE(F.CIDToGIDMap.empty());
    } else {
      EXPECT_EQ(F.CIDToGIDMap.size(), 131072u);
      EXPECT_EQ(TableValue(F.CIDToGIDMap, K.Index), K.Value);
    }
  }
}

TEST(FontProducerSelectionTest, ShiftJISTextDrawnByAnInstalledFontStaysInCodes) {
  // The embedded program cannot be read, so the installed font draws the
  // text through the Shift-JIS Unicode table, which is indexed by code (the
  // RKSJ code 0x82A0 is U+3042).
  for (const char* Descendant : {"/Subtype /CIDFontType2 /FontDescriptor << /FontFile2 2 0 R >>",
                                 "/Subtype /CIDFontType0 /FontDescriptor << /FontFile 2 0 R >>"}) {
    SCOPED_TRACE(Descendant);
    TSetup S;
    S.D.AddStream(2, "", "", true);
    const auto& F =
        S.Font(std::string("<< /Subtype /Type0 /Encoding /90ms-RKSJ-H /DescendantFonts [<< ") + Descendant + " >>] >>");
    ASSERT_NE(ProducerOf<TPDFSimpleTrueTypeRasterizer>(F), nullptr);
    EXPECT_EQ(TableValue(F.CIDToGIDMap, 0x82A0), 0x3042);
    TBrakaPDFCodeList Codes;
    S.C.GetCodeList("\x41\x82\xA0", Codes);
    EXPECT_EQ(Codes, (TBrakaPDFCodeList{0x41, 0x82A0}));
  }
}

// The family lists the mapping searches: sorted without regard to letter
// case, each name once, whatever order and repeats the platform gives.
TEST(FontProducerSelectionTest, FamilyListsAreSortedWithEachNameOnce) {
  TSetup S;
  S.Fonts.Lists[1] = {"Verdana", "arial", "Courier", "Arial", "verdana", "ARIAL"};
  EXPECT_EQ(S.C.Families(1), (std::vector<std::string>{"arial", "Courier", "Verdana"}));
}

// CIDs of collections without a Unicode table are not drawn as glyph numbers
// of an installed Latin font; Identity CIDs still are.
TEST(FontProducerSelectionTest, CIDsWithoutAUnicodeTableAreNotDrawnWithALatinFont) {
  REQUIRE_FILES(LiberationSans);
  struct {
    const char* Ordering;
    bool Drawn;
  } Cases[] = {{"Korea1", false}, {"KR", false}, {"CNS1", false}, {"Identity", true}};
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Ordering);
    TSetup S;
    const auto& F = S.Font(std::string("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype "
                                       "/CIDFontType0 /BaseFont /Foo /FontDescriptor << >> /CIDSystemInfo << "
                                       "/Registry (Adobe) /Ordering (") +
                           K.Ordering + ") /Supplement 2 >> >>] >>");
    EXPECT_EQ(ProducerOf<TPDFTrueTypeRasterizer2>(F) != nullptr, K.Drawn);
    if (!K.Drawn) {
      EXPECT_EQ(F.Rasterizer, nullptr);
    }
  }
}

// A CIDFont that embeds nothing, under an identity CMap, with a ToUnicode map
// in its Type 0 parent (spreadsheet exports): its codes are glyph numbers of
// a font this machine lacks. A code the map gives a text draws the
// stand-in's glyph of the text's first character (0 when the stand-in lacks
// it); any other code keeps the glyph it had: its own number, or that of a
// /CIDToGIDMap stream. Expected glyphs are FreeType's, by character code.
TEST(FontProducerSelectionTest, CodesOfAStandInGoThroughToUnicode) {
  REQUIRE_FILES(LiberationSans, NimbusSansOTF);
  const std::string ToUnicode =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0024> <0048> <0030> <00660069> "
      "endbfchar 2 beginbfrange <0040> <0042> <0061> <0050> <0051> <4E00> endbfrange";
  struct {
    const char* Name;
    std::string Type0;  // after /Subtype /Type0
    std::string CIDFont;
    const char* Program;  // the stand-in of Arial
    bool Mapped;
  } Cases[] = {
      {"TrueType CIDFont, Identity-H", "/Encoding /Identity-H /ToUnicode 3 0 R",
       "/Subtype /CIDFontType2 /BaseFont /Arial /FontDescriptor << /Flags 32 >> /CIDToGIDMap /Identity", LiberationSans,
       true},
      {"Type 1 CIDFont, Identity-V", "/Encoding /Identity-V /ToUnicode 3 0 R",
       "/Subtype /CIDFontType0 /BaseFont /Arial /FontDescriptor << /Flags 32 >>", LiberationSans, true},
      {"Type 1 CIDFont with a standard name and no descriptor", "/Encoding /Identity-H /ToUnicode 3 0 R",
       "/Subtype /CIDFontType0 /BaseFont /Arial", LiberationSans, true},
      {"TrueType CIDFont without a descriptor", "/Encoding /Identity-H /ToUnicode 3 0 R",
       "/Subtype /CIDFontType2 /BaseFont /Arial", LiberationSans, true},
      {"a stand-in with CFF outlines", "/Encoding /Identity-H /ToUnicode 3 0 R",
       "/Subtype /CIDFontType2 /BaseFont /Arial /FontDescriptor << /Flags 32 >>", NimbusSansOTF, true},
      {"a CIDToGIDMap stream", "/Encoding /Identity-H /ToUnicode 3 0 R",
       "/Subtype /CIDFontType2 /BaseFont /Arial /FontDescriptor << /Flags 32 >> /CIDToGIDMap 4 0 R", LiberationSans,
       true},
      {"without ToUnicode", "/Encoding /Identity-H",
       "/Subtype /CIDFontType2 /BaseFont /Arial /FontDescriptor << /Flags 32 >>", LiberationSans, false},
      {"a ToUnicode map without a code space range", "/Encoding /Identity-H /ToUnicode 7 0 R",
       "/Subtype /CIDFontType2 /BaseFont /Arial /FontDescriptor << /Flags 32 >>", LiberationSans, true},
      {"a \"ToUnicode\" map that is an encoding CMap (cid blocks)", "/Encoding /Identity-H /ToUnicode 6 0 R",
       "/Subtype /CIDFontType2 /BaseFont /Arial /FontDescriptor << /Flags 32 >>", LiberationSans, false},
      {"an embedded CMap: codes are not CIDs", "/Encoding 5 0 R /ToUnicode 3 0 R",
       "/Subtype /CIDFontType2 /BaseFont /Arial /FontDescriptor << /Flags 32 >>", LiberationSans, false},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TSetup S;
    S.Fonts.Files["Arial"] = K.Program;
    font_test::TFreeTypeFace FT{std::filesystem::path(K.Program)};
    ASSERT_TRUE(FT.Ok());
    S.D.AddStream(3, "", ToUnicode);
    S.D.AddStream(7, "", ToUnicode.substr(ToUnicode.find("endcodespacerange") + 17));
    // The stream sends every CID c to glyph c + 1000 of the missing font.
    std::string Stream;
    for (uint32_t C = 0; C < 0x60; ++C) Stream += {char((C + 1000) >> 8), char((C + 1000) & 0xFF)};
    S.D.AddStream(4, "", Stream);
    S.D.AddStream(5, "/Type /CMap",
                  "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 7 "
                  "endcidrange endcmap");
    S.D.AddStream(6, "",
                  "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 2 begincidrange <0000> <00ff> 0 "
                  "<0100> <01ff> 256 endcidrange endcmap");
    const auto& F = S.Font("<< /Subtype /Type0 " + K.Type0 + " /DescendantFonts [<< " + K.CIDFont + " >>] >>");
    ASSERT_NE(F.Rasterizer, nullptr);
    const bool ByStream = K.CIDFont.find("4 0 R") != std::string::npos;
    if (!K.Mapped) {
      if (!ByStream) {
        EXPECT_TRUE(F.CIDToGIDMap.empty());
      }
      continue;
    }
    auto Glyph = [&](uint32_t Char) { return uint16_t(FT_Get_Char_Index(FT.Face(), Char)); };
    ASSERT_GT(Glyph('H'), 0);
    EXPECT_EQ(TableValue(F.CIDToGIDMap, 0x24), Glyph('H'));
    EXPECT_EQ(TableValue(F.CIDToGIDMap, 0x30), Glyph('f'));  // a ligature: its first character
    EXPECT_EQ(TableValue(F.CIDToGIDMap, 0x40), Glyph('a'));
    EXPECT_EQ(TableValue(F.CIDToGIDMap, 0x42), Glyph('c'));
    EXPECT_EQ(TableValue(F.CIDToGIDMap, 0x51), 0);  // U+4E01: not in the stand-in
    for (uint32_t Unmapped : {0x00u, 0x25u, 0x43u, 0x4Fu})
      EXPECT_EQ(TableValue(F.CIDToGIDMap, Unmapped), ByStream ? Unmapped + 1000 : Unmapped);
    if (ByStream) {
      EXPECT_EQ(TableValue(F.CIDToGIDMap, 0x5F), 0x5F + 1000);
    }
  }
}

// An embedded CMap that only adds to 90ms-RKSJ-H, whose code space it uses,
// is drawn as 90ms-RKSJ-H is: Shift-JIS 0x82A0 is U+3042.
TEST(FontProducerSelectionTest, AnEmbeddedCMapUsingAPredefinedOne) {
  TSetup S;
  S.D.AddStream(3, "/Type /CMap", "begincmap /90ms-RKSJ-H usecmap 1 begincidchar <F040> 8359 endcidchar endcmap");
  const auto& F = S.Font("<< /Subtype /Type0 /Encoding 3 0 R /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>");
  EXPECT_EQ(F.CIDEncoding, "90ms-RKSJ-H");
  auto* P = ProducerOf<TPDFSimpleTrueTypeRasterizer>(F);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Font().CharSet, 128);
  EXPECT_EQ(TableValue(F.CIDToGIDMap, 0x82A0), 0x3042);
}

// The stand-ins of the pinned font set (the packages the project installs):
// URW's clones of Helvetica and Courier, with CFF outlines.
TEST(FontProducerSelectionTest, PinnedFontSet) {
  const char* const NimbusMonoOTF = "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf";
  REQUIRE_FILES(NimbusSansOTF, NimbusMonoOTF);
  TTestDocument D;
  TPDFFontCollection C;
  C.InstallFonts = true;
  D.Add(1, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
  D.Add(2, "<< /Subtype /TrueType /BaseFont /CourierNewPSMT /FontDescriptor << /Flags 33 >> >>");
  D.Add(3, "<< /Subtype /Type0 /Encoding /UniJIS-UCS2-H /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>");
  D.Attach(C);
  C.GetFontData(D.Ref(1));
  auto* P = ProducerOf<TPDFType1Decoder>(*C.FoundFontData());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->CharStringCount(), FreeTypeGlyphCount(NimbusSansOTF));
  C.GetFontData(D.Ref(2));
  P = ProducerOf<TPDFType1Decoder>(*C.FoundFontData());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->CharStringCount(), FreeTypeGlyphCount(NimbusMonoOTF));
  EXPECT_EQ(C.FoundFontData()->Widths['A'], FreeTypeWidth(NimbusMonoOTF, 'A'));
  C.GetFontData(D.Ref(3));
  auto* Q = ProducerOf<TPDFSimpleTrueTypeRasterizer>(*C.FoundFontData());
  ASSERT_NE(Q, nullptr);
  EXPECT_EQ(Q->Font().Family, "MS UI Gothic");
}

}  // namespace
}  // namespace kfv
