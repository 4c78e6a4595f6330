// Test helpers for glyph outlines: a canvas that records what is drawn,
// outlines as comparable segment lists, FreeType run as the reference reader
// (unhinted, unscaled), and AFM metrics.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/device/velmor.h"

namespace kfv::font_test {

// 'M' x y, 'L' x y, 'C' x1 y1 x2 y2 x y, 'Q' x1 y1 x y, 'Z'.
struct TSeg {
  char Kind;
  std::array<double, 6> P{};
};
using TOutline = std::vector<TSeg>;

class TRecordingCanvas : public TPDFGenericCanvas {
 public:
  TOutline Segs;
  void BeginPath() override {}
  void MoveTo(double X, double Y) override { Segs.push_back({'M', {X, Y}}); }
  void AddLineToPath(double X, double Y) override { Segs.push_back({'L', {X, Y}}); }
  void AddBezierToPath(double A, double B, double C, double D, double E, double F) override {
    Segs.push_back({'C', {A, B, C, D, E, F}});
  }
  void AddQBezierToPath(double A, double B, double C, double D) override { Segs.push_back({'Q', {A, B, C, D}}); }
  void ClosePath() override { Segs.push_back({'Z', {}}); }
  void StrokePath() override {}
  void FillPath() override {}
  void StrokeAndFillPath() override {}
  void DrawBitmap(const TBRKBitmap&, double&, double&, double&, double&, double&, double&) override {}
};

inline int PointCount(char Kind) { return Kind == 'C' ? 3 : Kind == 'Q' ? 2 : Kind == 'Z' ? 0 : 1; }

// Contours without segments go, so do lines of no length; a last line that only returns to the
// contour's start goes (closing is implied); closes are dropped.
inline TOutline Normalize(const TOutline& In, double Tol = 1e-6) {
  TOutline out;
  std::vector<TSeg> contour;
  auto flush = [&] {
    if (contour.size() > 1) {
      const TSeg& start = contour.front();
      while (contour.size() > 1 && contour.back().Kind == 'L' && std::fabs(contour.back().P[0] - start.P[0]) <= Tol &&
             std::fabs(contour.back().P[1] - start.P[1]) <= Tol)
        contour.pop_back();
      if (contour.size() > 1) out.insert(out.end(), contour.begin(), contour.end());
    }
    contour.clear();
  };
  for (const TSeg& s : In) {
    if (s.Kind == 'M') {
      flush();
      contour.push_back(s);
    } else if (s.Kind == 'Z') {
      flush();
    } else {
      if (contour.empty()) contour.push_back({'M', {0, 0}});
      // A line that goes nowhere draws nothing (FreeType's CFF reader drops it).
      const TSeg& last = contour.back();
      const int lp = PointCount(last.Kind) - 1;
      if (s.Kind == 'L' && std::fabs(s.P[0] - last.P[size_t(2 * lp)]) <= Tol &&
          std::fabs(s.P[1] - last.P[size_t(2 * lp + 1)]) <= Tol)
        continue;
      contour.push_back(s);
    }
  }
  flush();
  return out;
}

inline std::string SegText(const TSeg& S) {
  std::ostringstream o;
  o << S.Kind;
  for (int i = 0; i < 2 * PointCount(S.Kind); ++i) o << ' ' << S.P[size_t(i)];
  return o.str();
}

// "" when A and B have the same segments within Tol.
inline std::string CompareOutlines(const TOutline& A, const TOutline& B, double Tol) {
  const size_t n = std::max(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    if (i >= A.size() || i >= B.size() || A[i].Kind != B[i].Kind) {
      return "segment " + std::to_string(i) + ": " + (i < A.size() ? SegText(A[i]) : "-") + " vs " +
             (i < B.size() ? SegText(B[i]) : "-") + " (" + std::to_string(A.size()) + " vs " +
             std::to_string(B.size()) + " segments)";
    }
    for (int k = 0; k < 2 * PointCount(A[i].Kind); ++k)
      if (std::fabs(A[i].P[size_t(k)] - B[i].P[size_t(k)]) > Tol)
        return "segment " + std::to_string(i) + ": " + SegText(A[i]) + " vs " + SegText(B[i]);
  }
  return {};
}

// The contours ordered by their first point, for outlines whose contours
// may come in another order (FreeType draws a composed glyph's accent first).
inline TOutline SortedContours(const TOutline& O) {
  std::vector<TOutline> contours;
  for (const TSeg& s : O) {
    if (s.Kind == 'M') contours.emplace_back();
    if (!contours.empty()) contours.back().push_back(s);
  }
  std::sort(contours.begin(), contours.end(), [](const TOutline& A, const TOutline& B) {
    return std::make_pair(A[0].P[0], A[0].P[1]) < std::make_pair(B[0].P[0], B[0].P[1]);
  });
  TOutline out;
  for (const TOutline& c : contours) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// Box of every point: ends and control points.
inline std::array<double, 4> ControlBox(const TOutline& O) {
  std::array<double, 4> b = {1e300, 1e300, -1e300, -1e300};
  for (const TSeg& s : O)
    for (int k = 0; k < PointCount(s.Kind); ++k) {
      b[0] = std::min(b[0], s.P[size_t(2 * k)]);
      b[1] = std::min(b[1], s.P[size_t(2 * k + 1)]);
      b[2] = std::max(b[2], s.P[size_t(2 * k)]);
      b[3] = std::max(b[3], s.P[size_t(2 * k + 1)]);
    }
  return b;
}

// FreeType as the reference reader: unhinted outlines in font units.
class TFreeTypeFace {
 public:
  explicit TFreeTypeFace(const std::filesystem::path& Path) {
    FT_Init_FreeType(&FLib);
    if (FT_New_Face(FLib, Path.c_str(), 0, &FFace)) FFace = nullptr;
  }
  explicit TFreeTypeFace(const std::string& Bytes) : FBytes(Bytes) {
    FT_Init_FreeType(&FLib);
    if (FT_New_Memory_Face(FLib, reinterpret_cast<const FT_Byte*>(FBytes.data()), FT_Long(FBytes.size()), 0, &FFace))
      FFace = nullptr;
  }
  ~TFreeTypeFace() {
    if (FFace) FT_Done_Face(FFace);
    FT_Done_FreeType(FLib);
  }
  TFreeTypeFace(const TFreeTypeFace&) = delete;
  TFreeTypeFace& operator=(const TFreeTypeFace&) = delete;

  bool Ok() const { return FFace != nullptr; }
  FT_Face Face() const { return FFace; }
  int GlyphCount() const { return int(FFace->num_glyphs); }
  std::string GlyphName(int Index) const {
    char buf[256] = {0};
    if (FT_Get_Glyph_Name(FFace, FT_UInt(Index), buf, sizeof buf)) return {};
    return buf;
  }
  // False when FreeType cannot load the glyph.
  bool Outline(int Index, TOutline& Out, long* Advance = nullptr) const {
    Out.clear();
    if (FT_Load_Glyph(FFace, FT_UInt(Index), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return false;
    if (Advance) *Advance = FFace->glyph->metrics.horiAdvance;
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* user) {
      static_cast<TOutline*>(user)->push_back({'M', {double(to->x), double(to->y)}});
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
      static_cast<TOutline*>(user)->push_back({'L', {double(to->x), double(to->y)}});
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
      static_cast<TOutline*>(user)->push_back({'Q', {double(c->x), double(c->y), double(to->x), double(to->y)}});
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* user) {
      static_cast<TOutline*>(user)->push_back(
          {'C', {double(a->x), double(a->y), double(b->x), double(b->y), double(to->x), double(to->y)}});
      return 0;
    };
    FT_Outline_Decompose(&FFace->glyph->outline, &funcs, &Out);
    return true;
  }

 private:
  FT_Library FLib = nullptr;
  FT_Face FFace = nullptr;
  std::string FBytes;
};

// AFM character metrics by glyph name.
struct TAfmChar {
  int Code = -1;
  double WX = 0;
  std::array<double, 4> B{};
};

inline std::map<std::string, TAfmChar> ReadAfm(const std::filesystem::path& Path) {
  std::map<std::string, TAfmChar> out;
  std::ifstream in(Path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("C ", 0) != 0) continue;
    TAfmChar c;
    std::string name;
    std::istringstream fields(line);
    std::string part;
    while (std::getline(fields, part, ';')) {
      std::istringstream f(part);
      std::string key;
      f >> key;
      if (key == "C") f >> c.Code;
      if (key == "WX") f >> c.WX;
      if (key == "N") f >> name;
      if (key == "B") f >> c.B[0] >> c.B[1] >> c.B[2] >> c.B[3];
    }
    if (!name.empty()) out[name] = c;
  }
  return out;
}

inline std::string ReadFileBytes(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kfv::font_test
