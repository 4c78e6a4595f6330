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

// Every glyph the TrueType producer records, composites assembled, is
// FreeType's unhinted, unscaled outline (in font units).
TEST(TrueTypeOracleTest, ProducerOutlinesAreFreeTypesOutlines) {
  for (const std::string& Path : oracle::TrueTypeFonts()) {
    SCOPED_TRACE(Path);
    const std::string Data = oracle::ReadFile(Path);
    TPDFTrueTypeRasterizer2 R;
    R.Parser().LoadFromString(Data);
    TFreeTypeFace Face(Data);
    ASSERT_NE(Face.Get(), nullptr);
    const double Scale = R.UnitsPerEm() / 1000.0;
    TMismatches Bad;
    int Composites = 0;
    for (int Gid = 0; Gid < R.Parser().GlyphCount(); ++Gid) {
      ASSERT_EQ(FT_Load_Glyph(Face.Get(), FT_UInt(Gid), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      const TPDFTTglyfTable G = R.Parser().GetGlyphData(Gid);
      Composites += !G.Composites.empty();
      TPDFGenericShape S;
      R.RecordGlyph(Gid, S);
      const TPath Ours = PathOfShape(S, Scale);
      // Both place a glyph by its left side bearing (see the test above); the
      // components of a composite are placed the same way, which can move the
      // assembled outline by one unit as a whole.
      double Shift = 0;
      if (!G.Composites.empty()) {
        // The smallest x of a path is that of a stored point, never of an implied one.
        auto MinX = [](const TPath& P) {
          double M = 1e9;
          for (const TContourPath& C : P) {
            M = std::min(M, C.X);
            for (const auto& Seg : C.Segments)
              for (size_t K = 0; K < Seg.second.size(); K += 2) M = std::min(M, Seg.second[K]);
          }
          return M;
        };
        const TPath Theirs = PathOfFreeType(Face->glyph->outline, 0);
        Shift = Theirs.empty() || Ours.empty() ? 0 : MinX(Theirs) - MinX(Ours);
        if (std::abs(Shift) > 1) Bad.Add(Path, Gid, "composite placed " + std::to_string(Shift) + " units away");
      }
      if (!SamePath(Ours, PathOfFreeType(Face->glyph->outline, Shift))) {
        Bad.Add(Path, Gid, G.Composites.empty() ? "simple outline" : "composite outline");
      }
    }
    EXPECT_EQ(Bad.Count, 0);
    RecordProperty("composites", Composites);
  }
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
