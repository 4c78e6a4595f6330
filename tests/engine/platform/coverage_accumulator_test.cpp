#include "engine/platform/coverage_accumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

using namespace kfv;

namespace {

constexpr int kSize = 24;

struct TPoint {
  double X, Y;
};
using TFigure = std::vector<TPoint>;

// Non-zero winding number of (X, Y) about closed polygons, by hand.
int Winding(const std::vector<TFigure>& Figures, double X, double Y) {
  int w = 0;
  for (const TFigure& f : Figures) {
    for (size_t i = 0; i < f.size(); ++i) {
      const TPoint a = f[i], b = f[(i + 1) % f.size()];
      const double cross = (b.X - a.X) * (Y - a.Y) - (X - a.X) * (b.Y - a.Y);
      if (a.Y <= Y && b.Y > Y && cross > 0) ++w;
      if (a.Y > Y && b.Y <= Y && cross < 0) --w;
    }
  }
  return w;
}

// Each pixel's share of an inside test, sampled 64 x 64 times a pixel: the
// reference, independent of the accumulator (an error of 1/64 of a pixel's
// edge at most, 4 levels).
std::vector<int> Sampled(int W, int H, const auto& Inside, int n = 64) {
  std::vector<int> out(size_t(W) * size_t(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int hits = 0;
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) hits += Inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n) ? 1 : 0;
      out[size_t(y) * size_t(W) + size_t(x)] = int(std::lround(hits * 255.0 / (n * n)));
    }
  return out;
}

std::vector<int> Accumulated(TBRKCoverageAccumulator& Acc, int W, int H) {
  std::vector<uint8_t> bytes(size_t(W + 3) * size_t(H), 0xAB);  // a stride wider than a row
  Acc.Write(bytes.data(), W + 3);
  std::vector<int> out(size_t(W) * size_t(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out[size_t(y) * size_t(W) + size_t(x)] = bytes[size_t(y) * size_t(W + 3) + size_t(x)];
  return out;
}

int MaxDiff(const std::vector<int>& A, const std::vector<int>& B) {
  int d = 0;
  for (size_t i = 0; i < A.size(); ++i) d = std::max(d, std::abs(A[i] - B[i]));
  return d;
}

}  // namespace

// Polygons against the sampled winding rule: slopes of every kind, edges on
// and between pixel lines, a hole wound the other way, a self-crossing star
// (winding 2 in its middle; see below for its crossings) and figures left open (closed by the fill) or
// reaching past the cells (cut off, still covering to their right).
TEST(CoverageAccumulator, PolygonsMatchTheirSampledWinding) {
  const struct {
    const char* Name;
    std::vector<TFigure> Figures;
  } cases[] = {
      {"triangle", {{{2.3, 3.1}, {20.7, 5.6}, {9.2, 21.4}}}},
      {"square on the grid", {{{4, 4}, {12, 4}, {12, 12}, {4, 12}}}},
      {"square at thirds", {{{4.33, 4.66}, {12.33, 4.66}, {12.33, 12.66}, {4.33, 12.66}}}},
      {"square turned 30 degrees", {{{12, 2}, {20.66, 7}, {15.66, 15.66}, {7, 10.66}}}},
      {"steep and shallow slivers", {{{1.2, 1.5}, {1.9, 22.5}, {2.6, 1.5}}, {{1.5, 20.1}, {22.5, 20.9}, {22.5, 21.4}}}},
      {"frame with a hole", {{{2, 2}, {22, 2}, {22, 22}, {2, 22}}, {{6.5, 6.5}, {6.5, 17.25}, {17.25, 17.25}, {17.25, 6.5}}}},
      {"star crossing itself",
       {{{12, 1.5}, {18.5, 21.5}, {1.6, 9.1}, {22.4, 9.1}, {5.5, 21.5}}}},
      {"past the left and the bottom", {{{-5, 3.5}, {10.5, 3.5}, {10.5, 30}, {-5, 30}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBRKCoverageAccumulator acc(kSize, kSize);
    for (const TFigure& f : c.Figures) {
      acc.MoveTo(f[0].X, f[0].Y);
      for (size_t i = 1; i < f.size(); ++i) acc.LineTo(f[i].X, f[i].Y);
      if (f.size() % 2) acc.Close();  // odd figures closed here, the others by the fill
    }
    const std::vector<int> want =
        Sampled(kSize, kSize, [&](double x, double y) { return Winding(c.Figures, x, y) != 0; });
    const std::vector<int> got = Accumulated(acc, kSize, kSize);
    // Where parts wound twice and outside meet in one pixel (the star's
    // crossings), the accumulator adds the twice-wound part twice: darker
    // than the union, never lighter.
    const std::vector<int> crossing = Sampled(kSize, kSize, [&](double x, double y) {
      return Winding(c.Figures, x, y) == 0 &&
             (std::abs(Winding(c.Figures, x + 0.5, y)) > 1 || std::abs(Winding(c.Figures, x - 0.5, y)) > 1 ||
              std::abs(Winding(c.Figures, x, y + 0.5)) > 1 || std::abs(Winding(c.Figures, x, y - 0.5)) > 1);
    }, 8);
    for (size_t i = 0; i < got.size(); ++i) {
      if (crossing[i] > 0)
        EXPECT_GE(got[i], want[i] - 5) << i;
      else
        EXPECT_NEAR(got[i], want[i], 5) << i;
    }
  }
}

// A circle of four cubic arcs (the usual 0.5523 handle) at sizes from text
// to headings: every pixel against the sampled disc (the arcs stray from a
// true circle by 0.03% of the radius), and the total against pi r^2.
TEST(CoverageAccumulator, CurvesMatchTheSampledDisc) {
  for (const double r : {2.5, 6.3, 11.0}) {
    SCOPED_TRACE("radius " + std::to_string(r));
    const double cx = 12.37, cy = 11.81, k = 0.5522847498 * r;
    TBRKCoverageAccumulator acc(kSize, kSize);
    acc.MoveTo(cx + r, cy);
    acc.CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    acc.CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    acc.CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    acc.CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    const std::vector<int> got = Accumulated(acc, kSize, kSize);
    const std::vector<int> want =
        Sampled(kSize, kSize, [&](double x, double y) { return std::hypot(x - cx, y - cy) < r; });
    EXPECT_LE(MaxDiff(got, want), 6);
    double total = 0;
    for (int v : got) total += v / 255.0;
    // Chords inside the arcs by at most 1/50 pixel lose at most the perimeter
    // times that; each pixel's rounding adds half a level.
    EXPECT_NEAR(total, std::numbers::pi * r * r, 2 * std::numbers::pi * r * 0.02 + 0.1);
  }
}

// Shapes that cover nothing: no area, a figure wound out and back, nothing
// drawn; and a cell count of zero.
TEST(CoverageAccumulator, NothingCoveredGivesZeros) {
  TBRKCoverageAccumulator acc(8, 8);
  acc.MoveTo(1, 1);
  acc.LineTo(7, 7);  // a line: no area
  acc.MoveTo(2, 2);
  acc.LineTo(6, 2);
  acc.LineTo(6, 6);
  acc.LineTo(6, 2);  // back along itself
  acc.Close();
  std::vector<uint8_t> bytes(64, 0xAB);
  acc.Write(bytes.data(), 8);
  for (uint8_t b : bytes) EXPECT_EQ(b, 0);
  TBRKCoverageAccumulator none(0, 0);
  none.MoveTo(0, 0);
  none.LineTo(5, 5);
  none.LineTo(0, 5);
  none.Write(nullptr, 0);  // no rows: nothing written
}
