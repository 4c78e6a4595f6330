// The sfnt parser against FreeType, run here only as an independent reader:
// for every glyph of real TrueType fonts from Debian packages, the points,
// on-curve flags, contour ends, components, advance widths, post names and
// Unicode cmap entries agree with FreeType's unhinted, unscaled view.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/fonts/truetype_parser.h"
#include "engine/fonts/truetype_rasterizer.h"
#include "tests/engine/fonts/oracle_fonts.h"
#include "tests/engine/fonts/sfnt_builder.h"

namespace kfv {
namespace {

class TFreeTypeFace {
 public:
  explicit TFreeTypeFace(const std::string& Data) {
    FT_Init_FreeType(&FLib);
    FT_New_Memory_Face(FLib, reinterpret_cast<const FT_Byte*>(Data.data()), FT_Long(Data.size()), 0, &FFace);
  }
  ~TFreeTypeFace() {
    if (FFace) FT_Done_Face(FFace);
    FT_Done_FreeType(FLib);
  }
  FT_Face operator->() const { return FFace; }
  FT_Face Get() const { return FFace; }

 private:
  FT_Library FLib = nullptr;
  FT_Face FFace = nullptr;
};

// The left side bearing of a glyph in font units, read from the hmtx table by hand.
int LeftSideBearing(const std::string& Font, int NumberOfHMetrics, int Glyph) {
  auto U16 = [&](size_t At) { return At + 1 < Font.size() ? uint8_t(Font[At]) << 8 | uint8_t(Font[At + 1]) : 0; };
  auto U32 = [&](size_t At) { return uint32_t(U16(At)) << 16 | U16(At + 2); };
  for (int T = 0; T < U16(4); ++T) {
    const size_t Entry = 12 + 16 * size_t(T);
    if (Font.compare(Entry, 4, "hmtx") != 0) continue;
    const size_t Hmtx = U32(Entry + 8);
    const size_t At = Glyph < NumberOfHMetrics
                          ? Hmtx + 4 * size_t(Glyph) + 2
                          : Hmtx + 4 * size_t(NumberOfHMetrics) + 2 * size_t(Glyph - NumberOfHMetrics);
    return int16_t(U16(At));
  }
  return 0;
}

// Reports at most a few mismatches per font, counts all of them.
struct TMismatches {
  int Count = 0;
  void Add(const std::string& Font, int Glyph, const std::string& What) {
    if (++Count <= 5) ADD_FAILURE() << Font << " glyph " << Glyph << ": " << What;
  }
};

TEST(TrueTypeOracleTest, EveryGlyphAgreesWithFreeType) {
  const std::vector<std::string> Fonts = oracle::TrueTypeFonts();
  ASSERT_GE(Fonts.size(), 18u) << "the DejaVu, Liberation and IPAGothic packages must be installed";
  int Macintosh = 0;  // (1,0) entries compared, over all fonts
  for (const std::string& Path : Fonts) {
    SCOPED_TRACE(Path);
    const std::string Data = oracle::ReadFile(Path);
    TPDFTrueTypeParser P;
    P.LoadFromString(Data);
    TFreeTypeFace Face(Data);
    ASSERT_NE(Face.Get(), nullptr);
    ASSERT_EQ(P.GlyphCount(), Face->num_glyphs);
    ASSERT_EQ(P.GetHeadTable().unitsPerEm, Face->units_per_EM);
    const int Upem = Face->units_per_EM;
    TMismatches Bad;
    int Shifted = 0;
    TPDFTTglyfTable G;
    for (int Gid = 0; Gid < P.GlyphCount(); ++Gid) {
      ASSERT_EQ(FT_Load_Glyph(Face.Get(), FT_UInt(Gid),
                              FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_NO_RECURSE),
                0);
      const FT_GlyphSlot Slot = Face->glyph;
      P.ReadGlyph(Gid, G);
      if (Slot->format == FT_GLYPH_FORMAT_COMPOSITE) {
        if (G.Composites.size() != Slot->num_subglyphs) {
          Bad.Add(Path, Gid, "component count");
          continue;
        }
        for (FT_UInt K = 0; K < Slot->num_subglyphs; ++K) {
          FT_Int Index, Arg1, Arg2;
          FT_UInt Flags;
          FT_Matrix M;
          FT_Get_SubGlyph_Info(Slot, K, &Index, &Flags, &Arg1, &Arg2, &M);
          const TPDFTTComposite& C = G.Composites[K];
          const int Bits = ARGS_ARE_XY_VALUES | WE_HAVE_A_SCALE | WE_HAVE_AN_X_AND_Y_SCALE | WE_HAVE_A_TWO_BY_TWO;
          if (C.glyphIndex != Index || (C.flags & Bits) != int(Flags & Bits) ||
              ((C.flags & ARGS_ARE_XY_VALUES) && (C.argument1 != Arg1 || C.argument2 != Arg2)) ||
              C.xscale * 65536 != M.xx || C.scale10 * 65536 != M.xy || C.scale01 * 65536 != M.yx ||
              C.yscale * 65536 != M.yy)
            Bad.Add(Path, Gid, "component " + std::to_string(K));
        }
        continue;
      }
      // FreeType puts the glyph's left edge at the hmtx left side bearing; where a
      // font's stored xMin disagrees with it (by one unit in some DejaVu glyphs)
      // the whole outline moves by the difference. The points are otherwise the same.
      const FT_Outline& O = Slot->outline;
      const int Shift = O.n_points ? LeftSideBearing(Data, P.hheaTable().numberOfHMetrics, Gid) - G.xMin : 0;
      Shifted += Shift != 0;
      bool Same = G.Points.size() == size_t(O.n_points) && G.endPtsOfContours.size() == size_t(O.n_contours);
      for (int K = 0; Same && K < O.n_points; ++K)
        Same = G.Points[size_t(K)].X + Shift == O.points[K].x && G.Points[size_t(K)].Y == O.points[K].y &&
               (G.Flags[size_t(K)] & 1) == (FT_CURVE_TAG(O.tags[K]) == FT_CURVE_TAG_ON);
      for (int K = 0; Same && K < O.n_contours; ++K) Same = G.endPtsOfContours[size_t(K)] == O.contours[K];
      if (!Same) Bad.Add(Path, Gid, "outline");
      FT_Fixed Advance = 0;
      FT_Get_Advance(Face.Get(), FT_UInt(Gid), FT_LOAD_NO_SCALE, &Advance);
      if (P.GetWidth(Gid) != int(Advance * 1000 / Upem)) Bad.Add(Path, Gid, "advance width");
      if (FT_HAS_GLYPH_NAMES(Face.Get())) {
        char Name[128] = "";
        FT_Get_Glyph_Name(Face.Get(), FT_UInt(Gid), Name, sizeof Name);
        if (P.PostName(Gid) != Name) Bad.Add(Path, Gid, std::string("post name ") + Name);
      }
    }
    ASSERT_GE(P.Findcmap(3, 1), 0);
    // Every subtable of formats 0, 4 and 6 (the (3,1) and (1,0) ones among
    // them) maps each code as FreeType does, and holds every code below
    // 0xFFFF that FreeType maps to a glyph.
    ASSERT_EQ(P.cmapCount(), Face->num_charmaps);
    int Compared = 0;
    for (int Record = 0; Record < Face->num_charmaps; ++Record) {
      const FT_CharMap Map = Face->charmaps[Record];
      const TPDFTTEncodingRecord& E = P.cmapRecord(Record);
      ASSERT_EQ(E.platformID, Map->platform_id);
      ASSERT_EQ(E.encodingID, Map->encoding_id);
      const long Format = FT_Get_CMap_Format(Map);
      if (Format != 0 && Format != 4 && Format != 6) continue;
      ASSERT_EQ(E.format, Format);
      ASSERT_EQ(FT_Set_Charmap(Face.Get(), Map), 0);
      const std::string Which = "cmap (" + std::to_string(E.platformID) + "," + std::to_string(E.encodingID) + ")";
      std::set<uint32_t> Codes(E.Codes.begin(), E.Codes.end());
      for (size_t K = 0; K < E.Codes.size(); ++K)
        if (FT_Get_Char_Index(Face.Get(), E.Codes[K]) != E.GlyfID[K]) Bad.Add(Path, E.Codes[K], Which);
      FT_UInt Glyph = 0;
      for (FT_ULong Code = FT_Get_First_Char(Face.Get(), &Glyph); Glyph != 0;
           Code = FT_Get_Next_Char(Face.Get(), Code, &Glyph))
        if (Code < 0xFFFF && !Codes.count(uint32_t(Code))) Bad.Add(Path, int(Code), Which + " lacks a code");
      Compared += int(E.Codes.size());
      Macintosh += E.platformID == 1 ? int(E.Codes.size()) : 0;
    }
    EXPECT_GT(Compared, 400);
    EXPECT_EQ(Bad.Count, 0);
  }
  EXPECT_GT(Macintosh, 256 * 10);
}

// An outline as a list of contours, each its start point and segments: 'L'
// (end point), 'Q' (control, end point). Coordinates in font units.
struct TContourPath {
  double X = 0, Y = 0;
  std::vector<std::pair<char, std::vector<double>>> Segments;
};
using TPath = std::vector<TContourPath>;

TPath PathOfShape(const TPDFGenericShape& S, double Scale) {
  TPath Out;
  for (int I = 0; I < S.CommandCount(); ++I) {
    const TPDFGenericShapeCommand& C = S.Command(I);
    if (C.CommandType == TPDFGenericShapeCommandType::ctMove) Out.push_back({C.X1 * Scale, C.Y1 * Scale, {}});
    if (Out.empty()) continue;
    if (C.CommandType == TPDFGenericShapeCommandType::ctLine)
      Out.back().Segments.push_back({'L', {C.X1 * Scale, C.Y1 * Scale}});
    if (C.CommandType == TPDFGenericShapeCommandType::ctQBezier)
      Out.back().Segments.push_back({'Q', {C.X1 * Scale, C.Y1 * Scale, C.X2 * Scale, C.Y2 * Scale}});
  }
  return Out;
}

// FreeType's outline; its closing line back to a contour's start is left out,
// as a closed path draws it anyway.
TPath PathOfFreeType(FT_Outline& O, double ShiftX) {
  TPath Out;
  FT_Outline_Funcs F{};
  F.move_to = [](const FT_Vector* To, void* U) {
    static_cast<TPath*>(U)->push_back({double(To->x), double(To->y), {}});
    return 0;
  };
  F.line_to = [](const FT_Vector* To, void* U) {
    static_cast<TPath*>(U)->back().Segments.push_back({'L', {double(To->x), double(To->y)}});
    return 0;
  };
  F.conic_to = [](const FT_Vector* C, const FT_Vector* To, void* U) {
    static_cast<TPath*>(U)->back().Segments.push_back(
        {'Q', {double(C->x), double(C->y), double(To->x), double(To->y)}});
    return 0;
  };
  F.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void* U) { return 1; };
  FT_Outline_Decompose(&O, &F, &Out);
  for (TContourPath& C : Out) {
    if (!C.Segments.empty() && C.Segments.back().first == 'L' && C.Segments.back().second[0] == C.X &&
        C.Segments.back().second[1] == C.Y)
      C.Segments.pop_back();
    C.X -= ShiftX;
    for (auto& [Kind, P] : C.Segments)
      for (size_t K = 0; K < P.size(); K += 2) P[K] -= ShiftX;
  }
  return Out;
}

// FreeType computes the implied on-curve point between two off-curve points
// in integer font units (the half dropped); the producer keeps the exact
// midpoint. Every stored point is an integer, so any fault in reading one
// shows as a difference of a whole unit or more.
constexpr double Tolerance = 0.5 + 1e-9;

bool SamePath(const TPath& A, const TPath& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    if (std::abs(A[I].X - B[I].X) > Tolerance || std::abs(A[I].Y - B[I].Y) > Tolerance) return false;
    if (A[I].Segments.size() != B[I].Segments.size()) return false;
    for (size_t K = 0; K < A[I].Segments.size(); ++K) {
      if (A[I].Segments[K].first != B[I].Segments[K].first) return false;
      for (size_t J = 0; J < A[I].Segments[K].second.size(); ++J)
        if (std::abs(A[I].Segments[K].second[J] - B[I].Segments[K].second[J]) > Tolerance) return false;
    }
  }
  return true;
}

// Every glyph the producer records from the font program Data, composites
// assembled and placed by their side bearings, against FreeType's unhinted,
// unscaled outline (in font units). Returns the composites compared.
int CompareWithFreeType(const std::string& Data, const std::string& Label, TMismatches& Bad) {
  TPDFTrueTypeRasterizer2 R;
  R.Parser().LoadFromString(Data);
  TFreeTypeFace Face(Data);
  if (!Face.Get()) {
    ADD_FAILURE() << Label << ": FreeType refuses the font";
    return 0;
  }
  const double Scale = R.UnitsPerEm() / 1000.0;
  int Composites = 0;
  for (int Gid = 0; Gid < R.Parser().GlyphCount(); ++Gid) {
    if (FT_Load_Glyph(Face.Get(), FT_UInt(Gid), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
      Bad.Add(Label, Gid, "FreeType cannot load it");
      continue;
    }
    const TPDFTTglyfTable G = R.Parser().GetGlyphData(Gid);
    Composites += !G.Composites.empty();
    TPDFGenericShape S;
    R.RecordGlyph(Gid, S);
    if (!SamePath(PathOfShape(S, Scale), PathOfFreeType(Face->glyph->outline, 0)))
      Bad.Add(Label, Gid, G.Composites.empty() ? "simple outline" : "composite outline");
  }
  return Composites;
}

TEST(TrueTypeOracleTest, ProducerOutlinesAreFreeTypesOutlines) {
  for (const std::string& Path : oracle::TrueTypeFonts()) {
    SCOPED_TRACE(Path);
    TMismatches Bad;
    RecordProperty("composites", CompareWithFreeType(oracle::ReadFile(Path), Path, Bad));
    EXPECT_EQ(Bad.Count, 0);
  }
}

// A composite with a component flagged USE_MY_METRICS takes that component's
// metrics, and FreeType places it as that component alone would be placed:
// by the component's own side bearing and xMin, its offset and scale aside.
// Each glyph's box disagrees with its side bearing, so every rule moves it
// somewhere else.
TEST(TrueTypeOracleTest, UseMyMetricsCompositesArePlacedAsFreeTypePlacesThem) {
  using namespace sfnt;
  const TContour Box = {{80, 0, true}, {80, 720, true}, {920, 720, true}, {920, 0, true}};
  const TContour Small = {{0, 0, true}, {0, 100, true}, {200, 100, true}, {200, 0, true}};
  // Composite data with the header's xMin set.
  auto Composite = [](const std::vector<TComponent>& Components, int XMin) {
    std::string S = CompositeGlyph(Components);
    S[2] = char(uint16_t(XMin) >> 8);
    S[3] = char(XMin & 0xFF);
    return S;
  };
  constexpr uint16_t XY = ARGS_ARE_XY_VALUES, Mine = XY | USE_MY_METRICS;
  const std::vector<std::pair<std::string, std::array<int, 2>>> Glyphs = {
      {SimpleGlyph({Small}, {0, 0, 200, 100}), {1000, 0}},
      // 1: xMin 80, lsb 50.
      {SimpleGlyph({Box}, {80, 0, 920, 720}), {900, 50}},
      // 2: glyph 1 moved by 100, placed by its own bearing; 3: the same by glyph 1's.
      {Composite({{XY, 1, 100, 0, {}}}, 180), {700, 170}},
      {Composite({{Mine, 1, 100, 0, {}}}, 180), {700, 170}},
      // 4 and 5: the metrics of glyphs 2 and 3, two levels deep.
      {Composite({{Mine, 2, 1000, 0, {}}}, 1180), {600, 1160}},
      {Composite({{Mine, 3, 1000, 0, {}}}, 1180), {600, 1160}},
      // 6: glyph 1 at half size; 7: the last flagged component (glyph 8) counts.
      {Composite({{Mine | WE_HAVE_A_SCALE, 1, 100, 0, {0x2000}}}, 0), {300, 0}},
      {Composite({{Mine, 1, 0, 0, {}}, {Mine, 8, 0, 0, {}}}, 0), {300, 0}},
      // 8: xMin 0, lsb 40; 9: an empty glyph with lsb 40, whose xMin counts as 0.
      {SimpleGlyph({Small}, {0, 0, 200, 100}), {500, 40}},
      {"", {300, 40}},
      {Composite({{XY, 1, 0, 0, {}}, {Mine, 9, 0, 0, {}}}, 80), {500, 70}},
  };
  TBuilder B;
  std::vector<std::string> Data;
  std::string Hmtx;
  for (const auto& [Glyph, Metrics] : Glyphs) {
    Data.push_back(Glyph);
    for (int V : Metrics) BE16(Hmtx, uint16_t(V));
  }
  const auto [Glyf, Loca] = GlyfLoca(Data);
  B.Tables["head"] = Head(1000, 1);
  B.Tables["maxp"] = Maxp(uint16_t(Glyphs.size()));
  B.Tables["glyf"] = Glyf;
  B.Tables["loca"] = Loca;
  B.Tables["hhea"] = Hhea(uint16_t(Glyphs.size()));
  B.Tables["hmtx"] = Hmtx;
  TMismatches Bad;
  EXPECT_EQ(CompareWithFreeType(B.Build(), "built-in", Bad), 7);
  EXPECT_EQ(Bad.Count, 0);
}

TEST(TrueTypeOracleTest, WidthsBeyondTheMetricsTakeTheLastOne) {
  const std::string Data = oracle::ReadFile(oracle::DejaVuDir() + "/DejaVuSansMono.ttf");
  TPDFTrueTypeParser P;
  P.LoadFromString(Data);
  ASSERT_LT(P.hheaTable().numberOfHMetrics, 10);
  ASSERT_GT(P.GlyphCount(), 1000);
  EXPECT_EQ(P.GetWidth(P.GlyphCount() - 1), 602);  // 1233 units of 2048
}

}  // namespace
}  // namespace kfv
