// Embedded font programs under a descriptor key that names another format
// (bare CFF under /FontFile, Type 1 under /FontFile2, TrueType under
// /FontFile3 ...): the program is read as what its first bytes say, and its
// own glyphs are drawn, on the viewing road and on the print road, as
// pdftoppm and mutool draw them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "bench/refcompare/ref_compare.h"
#include "tests/engine/fonts/font_program_builders.h"
#include "tests/engine/fonts/sfnt_builder.h"
#include "tests/engine/render/both_roads.h"
#include "tests/engine/render/pdf_files.h"

namespace kfv {
namespace {

using namespace font_test;

// Five glyphs of plain shapes and distinct advances, in glyph order after
// .notdef, named A to E (so StandardEncoding reaches them by their letters).
struct TShape {
  const char* Name;
  int Width;
  std::vector<std::pair<int, int>> Points;
};
const std::vector<TShape>& Shapes() {
  static const std::vector<TShape> S = {{"A", 350, {{100, 0}, {250, 0}, {250, 700}, {100, 700}}},  // a bar
                                        {"B", 700, {{100, 0}, {600, 0}, {600, 500}, {100, 500}}},  // a square
                                        {"C", 800, {{100, 0}, {700, 0}, {400, 700}}},              // a triangle
                                        {"D", 800, {{100, 0}, {700, 0}, {700, 150}, {100, 150}}},  // a low band
                                        {"E", 800, {{100, 550}, {700, 550}, {700, 700}, {100, 700}}}};
  return S;
}

// Raw (the FontFile layout) or as PFB segments; under either header comment.
std::string Type1Program(bool Pfb, bool FontType1Header = false) {
  TType1Builder B;
  if (FontType1Header) B.ClearText.replace(0, B.ClearText.find(':'), "%!FontType1-1.0");
  B.Glyphs.push_back({".notdef", Cs({0, 500}, CsOp(13)) + CsOp(14)});
  for (const TShape& G : Shapes()) {
    std::string cs = Cs({0, G.Width}, CsOp(13)) + Cs({G.Points[0].first, G.Points[0].second}, CsOp(21));
    for (size_t k = 1; k < G.Points.size(); ++k)
      cs += Cs({G.Points[k].first - G.Points[k - 1].first, G.Points[k].second - G.Points[k - 1].second}, CsOp(5));
    B.Glyphs.push_back({G.Name, cs + CsOp(9) + CsOp(14)});
  }
  return Pfb ? B.Pfb() : B.Raw();
}

// CFF: by glyph names A to E (SIDs 34 to 38), or CID-keyed with glyph k
// numbered CID 10k.
std::string CffProgram(bool CID) {
  TCffBuilder B;
  B.CharStrings.push_back(Cs2({500}, CsOp(14)));
  for (const TShape& G : Shapes()) {
    std::string cs = Cs2({G.Width, G.Points[0].first, G.Points[0].second}, CsOp(21));
    std::vector<int> d;
    for (size_t k = 1; k < G.Points.size(); ++k) {
      d.push_back(G.Points[k].first - G.Points[k - 1].first);
      d.push_back(G.Points[k].second - G.Points[k - 1].second);
    }
    for (int v : d) cs += CsNum2(v);
    B.CharStrings.push_back(cs + CsOp(5) + CsOp(14));
  }
  B.CharsetMode = 3;
  B.Charset = std::string(1, '\0');
  for (size_t k = 1; k <= Shapes().size(); ++k) {
    const int v = CID ? int(10 * k) : int(33 + k);
    B.Charset += char(v >> 8);
    B.Charset += char(v & 0xFF);
  }
  if (CID) {
    B.CID = true;
    B.Strings = {"Adobe", "Identity"};
    B.FDSelect = std::string(1 + B.CharStrings.size(), '\0');
    B.FDSubrs = {{}};
  }
  return B.Build();
}

void SfntMetrics(sfnt::TBuilder& B) {
  // Each left side bearing is the glyph's least x (else a TrueType glyph
  // moves by the difference).
  std::string Hmtx;
  sfnt::BE16(Hmtx, 500), sfnt::BE16(Hmtx, 0);
  for (const TShape& G : Shapes()) {
    sfnt::BE16(Hmtx, uint16_t(G.Width));
    int Least = G.Points[0].first;
    for (const auto& P : G.Points) Least = std::min(Least, P.first);
    sfnt::BE16(Hmtx, uint16_t(Least));
  }
  B.Tables["head"] = sfnt::Head(1000);
  B.Tables["hhea"] = sfnt::Hhea(uint16_t(1 + Shapes().size()), 0x00010000, 800);
  B.Tables["hmtx"] = Hmtx;
  // Codes and Unicode values A to E reach glyphs 1 to 5 through either table.
  std::vector<uint8_t> MacRoman(256, 0);
  for (int k = 0; k < 5; ++k) MacRoman[size_t('A' + k)] = uint8_t(1 + k);
  B.Tables["cmap"] =
      sfnt::Cmap({{1, 0, sfnt::CmapFormat0(MacRoman)}, {3, 1, sfnt::CmapFormat4({{'A', 'E', int16_t(1 - 'A'), 0}})}});
}

std::string TrueTypeProgram() {
  sfnt::TBuilder B;
  SfntMetrics(B);
  std::vector<std::string> Glyphs = {""};
  for (const TShape& G : Shapes()) {
    sfnt::TContour C;
    // Clockwise, as TrueType outer contours run.
    for (size_t k = G.Points.size(); k-- > 0;) C.emplace_back(G.Points[k].first, G.Points[k].second, true);
    int16_t Box[4] = {32767, 32767, -32768, -32768};
    for (const auto& [x, y] : G.Points) {
      Box[0] = std::min<int16_t>(Box[0], int16_t(x)), Box[1] = std::min<int16_t>(Box[1], int16_t(y));
      Box[2] = std::max<int16_t>(Box[2], int16_t(x)), Box[3] = std::max<int16_t>(Box[3], int16_t(y));
    }
    Glyphs.push_back(sfnt::SimpleGlyph({C}, {Box[0], Box[1], Box[2], Box[3]}));
  }
  const auto [Glyf, Loca] = sfnt::GlyfLoca(Glyphs);
  B.Tables["glyf"] = Glyf;
  B.Tables["loca"] = Loca;
  std::string Maxp = sfnt::Maxp(uint16_t(Glyphs.size()));
  Maxp[0] = 0, Maxp[1] = 1, Maxp[2] = 0, Maxp[3] = 0;  // version 1.0 with its limits
  for (uint16_t V : {8, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) sfnt::BE16(Maxp, V);
  B.Tables["maxp"] = Maxp;
  B.Tables["post"] = sfnt::Post2({".notdef", "A", "B", "C", "D", "E"});
  return B.Build();
}

// OpenType with CFF outlines (the CFF program by glyph names).
std::string OpenTypeProgram() {
  sfnt::TBuilder B;
  B.Version = 0x4F54544F;  // 'OTTO'
  SfntMetrics(B);
  B.Tables["CFF "] = CffProgram(false);
  B.Tables["maxp"] = sfnt::Maxp(uint16_t(1 + Shapes().size()));
  B.Tables["post"] = sfnt::PostHeader(0x00030000);
  return B.Build();
}

enum class TKind { Type1, TrueType, CIDFontType0, CIDFontType2 };

struct TCase {
  const char* Name;
  TKind Kind;
  std::string Program;
  const char* Key;
  const char* Subtype;  // the stream's /Subtype, or nullptr
  bool CIDKeyed = false;
};
void PrintTo(const TCase& C, std::ostream* Os) { *Os << C.Name; }

// The page: the square, the bar, the triangle, the two bands and the
// square again, at 90 points from (40, 600) of a Letter page.
std::string FontPage(const TCase& C) {
  TestPdfWriter w;
  const bool Composite = C.Kind == TKind::CIDFontType0 || C.Kind == TKind::CIDFontType2;
  std::string Shown;
  for (int k : {2, 1, 3, 4, 5, 2}) {
    if (!Composite) {
      Shown += char('A' + k - 1);
      continue;
    }
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, "%04X", C.CIDKeyed ? 10 * k : k);
    Shown += Hex;
  }
  const std::string Text = Composite ? "<" + Shown + ">" : "(" + Shown + ")";
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Obj(3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        ">> >> >>");
  w.Stream(4, "", "BT /F1 90 Tf 40 600 Td " + Text + " Tj ET");
  std::string Widths;
  for (const TShape& G : Shapes()) Widths += std::to_string(G.Width) + " ";
  // Flags: symbolic, so that a simple font's codes go through the program's
  // own encoding or (TrueType) its (1,0) cmap.
  const std::string Descriptor =
      "<< /Type /FontDescriptor /FontName /KfvShapes /Flags 4 /FontBBox [0 0 800 700] "
      "/ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /" +
      std::string(C.Key) + " 8 0 R >>";
  switch (C.Kind) {
    case TKind::Type1:
    case TKind::TrueType:
      w.Obj(5, std::string("<< /Type /Font /Subtype /") + (C.Kind == TKind::Type1 ? "Type1" : "TrueType") +
                   " /BaseFont /KfvShapes /FirstChar 65 /LastChar 69 /Widths [" + Widths +
                   "] /FontDescriptor 7 0 R >>");
      break;
    case TKind::CIDFontType0:
    case TKind::CIDFontType2: {
      std::string W;
      for (size_t k = 0; k < Shapes().size(); ++k)
        W += std::to_string(C.CIDKeyed ? 10 * (k + 1) : k + 1) + " [" + std::to_string(Shapes()[k].Width) + "] ";
      w.Obj(5, "<< /Type /Font /Subtype /Type0 /BaseFont /KfvShapes /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
      w.Obj(6, std::string("<< /Type /Font /Subtype /") +
                   (C.Kind == TKind::CIDFontType0 ? "CIDFontType0" : "CIDFontType2 /CIDToGIDMap /Identity") +
                   " /BaseFont /KfvShapes /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                   "/FontDescriptor 7 0 R /DW 1000 /W [" +
                   W + "] >>");
      break;
    }
  }
  w.Obj(7, Descriptor);
  std::string Dict = C.Subtype ? std::string("/Subtype /") + C.Subtype : std::string();
  if (std::string(C.Key) == "FontFile2") Dict += " /Length1 " + std::to_string(C.Program.size());
  w.Stream(8, Dict, C.Program);
  w.Table("/Root 1 0 R");
  return w.Out;
}

bool Dark(const kfvref::TRefImage& Img, double X, double Y) {
  const long c = ColourAt(Img, X, Y);
  return c >= 0 && ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 128;
}

std::vector<TCase> Cases() {
  const std::string T1 = Type1Program(false), Pfb = Type1Program(true), T1Header = Type1Program(false, true),
                    Cff = CffProgram(false), CidCff = CffProgram(true), Ttf = TrueTypeProgram(),
                    Otf = OpenTypeProgram();
  return {
      // A CIDFont's bare CFF program where a Type 1 program belongs.
      {"cid0-cff-under-fontfile", TKind::CIDFontType0, CidCff, "FontFile", nullptr, true},
      {"cid0-cff-under-fontfile2", TKind::CIDFontType0, CidCff, "FontFile2", nullptr, true},
      {"cid0-cff-by-name-under-fontfile", TKind::CIDFontType0, Cff, "FontFile", nullptr},
      {"cid0-opentype-under-fontfile", TKind::CIDFontType0, Otf, "FontFile", nullptr},
      {"cid0-truetype-under-fontfile", TKind::CIDFontType0, Ttf, "FontFile", nullptr},
      {"cid2-opentype-under-fontfile", TKind::CIDFontType2, Otf, "FontFile", nullptr},
      {"cid2-truetype-under-fontfile", TKind::CIDFontType2, Ttf, "FontFile", nullptr},
      {"type1-cff-under-fontfile", TKind::Type1, Cff, "FontFile", nullptr},
      {"type1-cff-under-fontfile2", TKind::Type1, Cff, "FontFile2", nullptr},
      {"type1-opentype-under-fontfile", TKind::Type1, Otf, "FontFile", nullptr},
      {"type1-truetype-under-fontfile", TKind::Type1, Ttf, "FontFile", nullptr},
      {"type1-truetype-under-fontfile2", TKind::Type1, Ttf, "FontFile2", nullptr},
      {"type1-type1-under-fontfile2", TKind::Type1, T1, "FontFile2", nullptr},
      {"type1-type1-under-fontfile3", TKind::Type1, T1, "FontFile3", "Type1C"},
      {"type1-pfb-under-fontfile3", TKind::Type1, Pfb, "FontFile3", "Type1C"},
      {"truetype-truetype-under-fontfile", TKind::TrueType, Ttf, "FontFile", nullptr},
      {"truetype-opentype-under-fontfile", TKind::TrueType, Otf, "FontFile", nullptr},
      {"truetype-fonttype1-under-fontfile2", TKind::TrueType, T1Header, "FontFile2", nullptr},
      // Read by their bytes before as well.
      {"truetype-cff-under-fontfile2", TKind::TrueType, Cff, "FontFile2", nullptr},
      {"truetype-pfb-under-fontfile2", TKind::TrueType, Pfb, "FontFile2", nullptr},
      {"cid2-cff-under-fontfile2", TKind::CIDFontType2, Cff, "FontFile2", nullptr},
      {"cid2-truetype-under-fontfile3", TKind::CIDFontType2, Ttf, "FontFile3", "CIDFontType0C"},
  };
}

class FontProgramFormats : public ::testing::TestWithParam<TCase> {};

TEST_P(FontProgramFormats, DrawnByTheProgramsOwnFormatOnBothRoads) {
  if (!kfvref::HaveProgram("pdftoppm") || !kfvref::HaveProgram("mutool")) GTEST_SKIP() << "references missing";
  const TCase& C = GetParam();
  TempFolder Dir;
  const std::string Path = Dir.Write(std::string(C.Name) + ".pdf", FontPage(C));
  kfvref::TRefImage Poppler, MuPDF;
  ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::Poppler, Path, 1, 96, Dir.File("ref"), Poppler));
  ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::MuPDF, Path, 1, 96, Dir.File("ref"), MuPDF));
  const TBothRoads R = DrawBothRoads(Dir, Path);
  ASSERT_EQ(R.Viewed.size(), 1u);
  ASSERT_EQ(R.PrintedPages.size(), 1u);
  const std::pair<const char*, const kfvref::TRefImage*> Pictures[] = {
      {"pdftoppm", &Poppler}, {"mutool", &MuPDF}, {"viewing road", &R.Viewed[0]}, {"print road", &R.PrintedPages[0]}};
  // By hand, at 90/1000 points a unit from the pen at (40, 600): the pen
  // moves on by 63, 31.5, 72, 72 and 72 points; ink where each glyph is, and
  // none above the square and below the high band.
  const struct {
    double X, Y;
    bool Ink;
    const char* What;
  } Points[] = {{71.5, 622.5, true, "first square"},
                {71.5, 652, false, "above the first square"},
                {119, 631, true, "bar"},
                {170.5, 615, true, "triangle"},
                {242.5, 606, true, "low band"},
                {314.5, 656, true, "high band"},
                {314.5, 620, false, "below the high band"},
                {382, 622.5, true, "last square"}};
  for (const auto& [Who, Img] : Pictures)
    for (const auto& P : Points) EXPECT_EQ(Dark(*Img, P.X, P.Y), P.Ink) << Who << ": " << P.What;
  for (const auto& [Road, Img] : {Pictures[2], Pictures[3]}) {
    const kfvref::TPageVerdict V = kfvref::JudgePage(*Img, &Poppler, &MuPDF);
    EXPECT_TRUE(V.Decidable && V.Pass) << Road << ": " << V.Summary();
  }
}

INSTANTIATE_TEST_SUITE_P(Misplaced, FontProgramFormats, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase>& I) {
                           std::string N;
                           for (const char* c = I.param.Name; *c; ++c) N += *c == '-' ? '_' : *c;
                           return N;
                         });

}  // namespace
}  // namespace kfv
