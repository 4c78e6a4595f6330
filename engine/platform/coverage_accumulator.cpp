#include "engine/platform/coverage_accumulator.h"

#include <algorithm>
#include <cmath>

namespace kfv {

namespace {
// Largest distance (pixels) a curve's chords stray from the curve.
constexpr double kFlatness = 0.02;
constexpr int kMaxCurveLines = 128;
}  // namespace

TBRKCoverageAccumulator::TBRKCoverageAccumulator(int Width, int Height)
    : TBRKCoverageAccumulator(Width, Height, FOwn) {}

TBRKCoverageAccumulator::TBRKCoverageAccumulator(int Width, int Height, std::vector<float>& Storage)
    : FWidth(std::max(0, Width)), FHeight(std::max(0, Height)), FAcc(Storage) {
  FAcc.assign(size_t(FWidth + 2) * size_t(FHeight), 0.0f);
}

void TBRKCoverageAccumulator::MoveTo(double X, double Y) {
  Close();
  FX = FStartX = X, FY = FStartY = Y;
  FOpen = true;
}

void TBRKCoverageAccumulator::LineTo(double X, double Y) {
  if (!FOpen) MoveTo(FX, FY);
  Edge(FX, FY, X, Y);
  FX = X, FY = Y;
}

void TBRKCoverageAccumulator::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  if (!FOpen) MoveTo(FX, FY);
  const double x0 = FX, y0 = FY;
  // Chords of n equal parameter steps stray at most 3/4 of the largest
  // second difference of the control points over n^2.
  const double ddx = std::max(std::fabs(x0 - 2 * X1 + X2), std::fabs(X1 - 2 * X2 + X3));
  const double ddy = std::max(std::fabs(y0 - 2 * Y1 + Y2), std::fabs(Y1 - 2 * Y2 + Y3));
  const double dd = std::hypot(ddx, ddy);
  const int n = std::clamp(int(std::ceil(std::sqrt(0.75 * dd / kFlatness))), 1, kMaxCurveLines);
  double px = x0, py = y0;
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    const double x = i == n ? X3 : a * x0 + b * X1 + c * X2 + d * X3;
    const double y = i == n ? Y3 : a * y0 + b * Y1 + c * Y2 + d * Y3;
    Edge(px, py, x, y);
    px = x, py = y;
  }
  FX = X3, FY = Y3;
}

void TBRKCoverageAccumulator::Close() {
  if (!FOpen) return;
  Edge(FX, FY, FStartX, FStartY);
  FX = FStartX, FY = FStartY;
  FOpen = false;
}

void TBRKCoverageAccumulator::Edge(double X0, double Y0, double X1, double Y1) {
  if (!(Y0 != Y1) || !std::isfinite(X0) || !std::isfinite(X1)) return;
  double dir = 1;
  if (Y0 > Y1) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
    dir = -1;
  }
  const double top = std::max(Y0, 0.0), bottom = std::min(Y1, double(FHeight));
  if (!(top < bottom)) return;
  const double dxdy = (X1 - X0) / (Y1 - Y0);
  for (int row = int(std::floor(top)); row < bottom; ++row) {
    const double ya = std::max(top, double(row)), yb = std::min(bottom, row + 1.0);
    if (!(yb > ya)) continue;
    Cells(FAcc.data() + size_t(row) * size_t(FWidth + 2), X0 + (ya - Y0) * dxdy, X0 + (yb - Y0) * dxdy,
          (yb - ya) * dir);
  }
}

// The part of an edge inside one row, from XA to XB over signed height H: in
// each column it crosses, the part of its height there, split between that
// column (the share of the pixel to the right of the edge) and the next
// (the rest, which the running sum carries on to the right).
void TBRKCoverageAccumulator::Cells(float* Row, double XA, double XB, double H) {
  if (XA > XB) std::swap(XA, XB);
  const double w = FWidth;
  XA = std::clamp(XA, 0.0, w);
  XB = std::clamp(XB, 0.0, w);
  const int first = int(XA), last = int(XB);
  if (first == last || XB == XA) {
    const double mid = (XA + XB) / 2 - first;
    Row[first] += float(H * (1 - mid));
    Row[first + 1] += float(H * mid);
    return;
  }
  const double perX = H / (XB - XA);
  double x = XA;
  for (int c = first; c <= last; ++c) {
    const double xe = std::min(XB, c + 1.0);
    const double part = (xe - x) * perX;
    const double mid = (x + xe) / 2 - c;
    Row[c] += float(part * (1 - mid));
    Row[c + 1] += float(part * mid);
    x = xe;
  }
}

void TBRKCoverageAccumulator::Write(uint8_t* Out, int Stride) {
  Close();
  for (int y = 0; y < FHeight; ++y) {
    const float* row = FAcc.data() + size_t(y) * size_t(FWidth + 2);
    uint8_t* out = Out + size_t(y) * size_t(Stride);
    float sum = 0;
    for (int x = 0; x < FWidth; ++x) {
      sum += row[x];
      const float v = std::min(1.0f, std::fabs(sum));
      out[x] = uint8_t(v * 255.0f + 0.5f);
    }
  }
}

}  // namespace kfv
