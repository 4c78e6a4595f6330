// Paths filled per second by the drawing device on a page bitmap.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>

#include "engine/device/velmor.h"

using namespace kfv;

namespace {

// A letter page at 150 dpi.
constexpr int kPageW = 1275, kPageH = 1650;

// Full selects the GDIPlus model and otherwise the GDI one, so the two captures compare the models
// on the same 10,000 paths.
void SmallPaths(benchmark::State& state, bool Full) {
  TBRKBitmap page(kPageW, kPageH, TBRKPixelFormat::pf24bit);
  TPDFVelmor d;
  if (Full) {
    d.UseGDIPlusModel(page.Canvas(), TGDIPlusSettings{});
  } else {
    d.UseGDIModel(page.Canvas());
  }
  d.SetFillMode(TPDFFillMode::pfWinding);
  int64_t paths = 0;
  for (auto _ : state) {
    // 10,000 small glyph-like closed paths of lines and curves across the page.
    for (int i = 0; i < 10000; ++i) {
      // This is a 100 by 100 grid. For example, i = 250 gives column 50 and row 2, so x = 630 and
      // y = 37. The last row sits at y = 1589, inside the 1650-pixel page.
      double x = (i % 100) * 12.5 + 5, y = (i / 100) * 16.0 + 5;
      // The product wraps modulo 2^32 and scatters the colours across neighbouring paths; the mask
      // keeps the low 24 bits.
      d.SetFillColor(TColor(i * 2654435761u) & 0xFFFFFF);
      d.BeginPath();
      d.MoveTo(x, y);
      d.AddLineToPath(x + 8, y);
      d.AddBezierToPath(x + 10, y + 2, x + 10, y + 8, x + 8, y + 10);
      d.AddLineToPath(x, y + 10);
      d.AddQBezierToPath(x - 2, y + 5, x, y);
      d.ClosePath();
      d.FillPath();
    }
    paths += 10000;
  }
  // kIsRate divides the total by the elapsed time, so the counter reads in paths per second.
  state.counters["paths/s"] = benchmark::Counter(double(paths), benchmark::Counter::kIsRate);
}

// Builds and fills one closed polygon of n points, Point(i), per iteration;
// returns the paths filled.
template <class Point>
int64_t FillPolygonEachIteration(benchmark::State& state, TPDFVelmor& d, int n, Point point) {
  int64_t paths = 0;
  for (auto _ : state) {
    d.BeginPath();
    for (int i = 0; i < n; ++i) {
      const auto [x, y] = point(i);
      // The first point opens the figure and each later one adds an edge; ClosePath joins the last
      // point back to the first.
      if (i == 0)
        d.MoveTo(x, y);
      else
        d.AddLineToPath(x, y);
    }
    d.ClosePath();
    d.FillPath();
    ++paths;
  }
  return paths;
}

void LargeOutline(benchmark::State& state) {
  TBRKBitmap page(kPageW, kPageH, TBRKPixelFormat::pf24bit);
  TPDFVelmor d;
  d.UseGDIPlusModel(page.Canvas(), TGDIPlusSettings{});
  d.SetFillMode(TPDFFillMode::pfWinding);
  d.SetFillColor(0x336699);
  // A map-like outline of 20,000 points that does not cross itself.
  const int n = 20000;
  const double cx = kPageW / 2.0, cy = kPageH / 2.0;
  const int64_t paths = FillPolygonEachIteration(state, d, n, [&](int i) {
    double a = 2 * M_PI * double(i) / n;
    // The radius stays within 550 ± 55 at a steadily growing angle, so the outline is star-shaped
    // around the centre and cannot cross itself. Its widest reach, 637.5 + 605 = 1242.5 across and
    // 825 + 605 = 1430 down, stays on the page.
    double rr = 550 + 40 * std::sin(a * 97) + 15 * std::sin(a * 1531);
    return std::pair{cx + rr * std::cos(a), cy + rr * std::sin(a)};
  });
  state.counters["paths/s"] = benchmark::Counter(double(paths), benchmark::Counter::kIsRate);
}

void LargeComplexPath(benchmark::State& state, bool EvenOdd) {
  TBRKBitmap page(kPageW, kPageH, TBRKPixelFormat::pf24bit);
  TPDFVelmor d;
  d.UseGDIPlusModel(page.Canvas(), TGDIPlusSettings{});
  d.SetFillMode(EvenOdd ? TPDFFillMode::pfAlternate : TPDFFillMode::pfWinding);
  d.SetFillColor(0x336699);
  // A star of 20,000 points whose spikes cross each other many times.
  const int n = 20000;
  const double cx = kPageW / 2.0, cy = kPageH / 2.0, r = 600;
  const int64_t paths = FillPolygonEachIteration(state, d, n, [&](int i) {
    // The angle makes seven full turns over the n points, plus a drift of 0.001 rad per point (20
    // rad in all), so the spikes of successive laps overlap.
    double a = 2 * M_PI * double(i) * 7.0 / n + 0.001 * i;
    // Odd points lie at radius 600 and even points at 210, so the polygon alternates between outer
    // and inner spike tips.
    double rr = (i % 2) ? r : r * 0.35;
    return std::pair{cx + rr * std::cos(a), cy + rr * std::sin(a)};
  });
  state.counters["paths/s"] = benchmark::Counter(double(paths), benchmark::Counter::kIsRate);
  // Each path has n = 20,000 points, so points/s is paths/s times 20,000.
  state.counters["points/s"] = benchmark::Counter(double(paths) * n, benchmark::Counter::kIsRate);
}

void StrokedDashedPaths(benchmark::State& state) {
  TBRKBitmap page(kPageW, kPageH, TBRKPixelFormat::pf24bit);
  TPDFVelmor d;
  d.UseGDIPlusModel(page.Canvas(), TGDIPlusSettings{});
  d.SetLineWidth(1.5);
  // A dash of 3 and a gap of 2 repeat from phase 0, about 247 times along each line of length
  // about 1235.
  d.SetLineDash({3, 2}, 0);
  int64_t paths = 0;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      // Rows repeat every 800 lines, so y runs from 10 to 1608 and the 2000 strokes overlap.
      double y = 10 + (i % 800) * 2.0;
      d.BeginPath();
      d.MoveTo(20, y);
      d.AddLineToPath(kPageW - 20, y + 3);
      d.StrokePath();
    }
    paths += 2000;
  }
  state.counters["paths/s"] = benchmark::Counter(double(paths), benchmark::Counter::kIsRate);
}

// q W n ... Q at a growing clip depth: each restore goes back one clip.
void NestedClipRestores(benchmark::State& state) {
  TBRKBitmap page(kPageW, kPageH, TBRKPixelFormat::pf24bit);
  int64_t restores = 0;
  for (auto _ : state) {
    // A new device on each iteration starts every measurement from the unclipped page rather than
    // from the clips the last one left.
    TPDFVelmor d;
    d.UseGDIPlusModel(page.Canvas(), TGDIPlusSettings{});
    for (int i = 0; i < 5000; ++i) {
      d.BeginPath();
      d.MoveTo(0, 0);
      d.AddLineToPath(kPageW, 0);
      d.AddLineToPath(0, kPageH);
      d.ClosePath();
      d.SetClippingPath(TPDFFillMode::pfWinding);
      // NullPath ends the path without painting it, as n does after W.
      d.NullPath();
      // This is the clip after the full-page triangle; SetClippingRegion(h) below goes back to it,
      // undoing the half-size triangle.
      int h = d.GetCurrentClipRegion();
      d.BeginPath();
      d.MoveTo(0, 0);
      d.AddLineToPath(kPageW / 2.0, 0);
      d.AddLineToPath(0, kPageH / 2.0);
      d.ClosePath();
      d.SetClippingPath(TPDFFillMode::pfWinding);
      d.NullPath();
      d.SetClippingRegion(h);
    }
    restores += 5000;
  }
  state.counters["restores/s"] = benchmark::Counter(double(restores), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(NestedClipRestores)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SmallPaths, full_model, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SmallPaths, plain_model, false)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeOutline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LargeComplexPath, winding, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LargeComplexPath, even_odd, true)->Unit(benchmark::kMillisecond);
BENCHMARK(StrokedDashedPaths)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
