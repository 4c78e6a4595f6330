#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/platform/clip_geometry.h"

namespace kfv {
namespace {

constexpr double L = kCoordLimit;

using Path = std::vector<TBRKPathSeg>;

TBRKPathSeg Move(double X, double Y) { return {TBRKPathSegKind::Move, {X, 0, 0}, {Y, 0, 0}}; }
TBRKPathSeg Line(double X, double Y) { return {TBRKPathSegKind::Line, {X, 0, 0}, {Y, 0, 0}}; }
TBRKPathSeg Curve(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  return {TBRKPathSegKind::Curve, {X1, X2, X3}, {Y1, Y2, Y3}};
}
TBRKPathSeg Close() { return {TBRKPathSegKind::Close, {0, 0, 0}, {0, 0, 0}}; }

bool InBox(double X, double Y) { return std::fabs(X) <= L && std::fabs(Y) <= L; }

// The area of a piece made of a move, lines and a close (shoelace formula).
double PolygonArea(const TBRKPathPiece& P) {
  std::vector<std::pair<double, double>> pts;
  for (const TBRKPathSeg& s : P.Segs)
    if (s.Kind == TBRKPathSegKind::Move || s.Kind == TBRKPathSegKind::Line) pts.push_back({s.X[0], s.Y[0]});
  double twice = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const auto& [x0, y0] = pts[i];
    const auto& [x1, y1] = pts[(i + 1) % pts.size()];
    twice += x0 * y1 - x1 * y0;
  }
  return std::fabs(twice) / 2;
}

void ExpectPoint(const TBRKPathSeg& S, TBRKPathSegKind Kind, double X, double Y) {
  EXPECT_EQ(S.Kind, Kind);
  EXPECT_NEAR(S.X[0], X, 1e-6);
  EXPECT_NEAR(S.Y[0], Y, 1e-6);
}

TEST(ClipGeometry, OnlyPointsBeyondTheBoxNeedTheGuard) {
  EXPECT_FALSE(PathNeedsGuard({}));
  EXPECT_FALSE(PathNeedsGuard({Move(-L, -L), Line(L, L), Curve(L, -L, -L, L, 0, 0), Close()}));
  // A close carries no point, whatever its fields hold.
  EXPECT_FALSE(PathNeedsGuard({Move(0, 0), {TBRKPathSegKind::Close, {1e30, 0, 0}, {1e30, 0, 0}}}));
  EXPECT_TRUE(PathNeedsGuard({Move(0, 0), Line(L * 1.0001, 0)}));
  EXPECT_TRUE(PathNeedsGuard({Move(0, -L * 2), Line(0, 0)}));
  // Any of a curve's three points counts, controls included.
  EXPECT_TRUE(PathNeedsGuard({Move(0, 0), Curve(0, 0, 0, -5e6, 1, 1)}));
  EXPECT_TRUE(PathNeedsGuard({Move(0, 0), Curve(5e6, 0, 0, 0, 1, 1)}));
}

TEST(ClipGeometry, FiguresInsideTheBoxPassUnchanged) {
  const Path p = {Move(1, 2), Curve(3, 4, 5, 6, 7, 8), Line(9, 10), Close(), Move(0, 0), Line(2e7, 0), Line(0, 1)};
  for (bool stroke : {false, true}) {
    SCOPED_TRACE(stroke);
    const auto pieces = GuardPathPieces(p, stroke);
    ASSERT_GE(pieces.size(), 2u);
    // The first figure is kept whole, curve and all, at distance 0.
    ASSERT_EQ(pieces[0].Segs.size(), 4u);
    EXPECT_EQ(pieces[0].Segs[1].Kind, TBRKPathSegKind::Curve);
    EXPECT_EQ(pieces[0].Segs[1].X[1], 5);
    EXPECT_EQ(pieces[0].Segs[1].Y[2], 8);
    EXPECT_EQ(pieces[0].Segs[3].Kind, TBRKPathSegKind::Close);
    EXPECT_EQ(pieces[0].StartDistance, 0);
  }
}

TEST(ClipGeometry, FillsKeepTheirInsideWithinTheBox) {
  // A triangle much wider than the box: inside the box it is the rectangle
  // [-L, L] x [0, L], since its slanted sides pass outside the box's corners.
  const auto pieces = GuardPathPieces({Move(-1e7, 0), Line(1e7, 0), Line(0, 1e7), Close()}, false);
  ASSERT_EQ(pieces.size(), 1u);
  const TBRKPathPiece& p = pieces[0];
  EXPECT_EQ(p.Segs.front().Kind, TBRKPathSegKind::Move);
  EXPECT_EQ(p.Segs.back().Kind, TBRKPathSegKind::Close);
  for (const TBRKPathSeg& s : p.Segs) {
    if (s.Kind != TBRKPathSegKind::Close) EXPECT_TRUE(InBox(s.X[0], s.Y[0])) << s.X[0] << "," << s.Y[0];
  }
  EXPECT_NEAR(PolygonArea(p), 2 * L * L, 1.0);

  // A figure wholly outside leaves nothing to fill.
  EXPECT_TRUE(GuardPathPieces({Move(5e6, 5e6), Line(6e6, 5e6), Line(6e6, 6e6), Close()}, false).empty());
}

TEST(ClipGeometry, FilledCurvesAreFlattenedInsideTheBox) {
  // A half-disc of radius R closed by its diameter along y = 0. It passes
  // just outside the box's corners (at L * sqrt(2) from the centre), so inside
  // the box it covers [-L, L] x [0, L]; its chords would cut the corners off.
  const double R = 6e6, k = 0.5523 * R;
  const auto pieces =
      GuardPathPieces({Move(-R, 0), Curve(-R, k, -k, R, 0, R), Curve(k, R, R, k, R, 0), Close()}, false);
  ASSERT_EQ(pieces.size(), 1u);
  for (const TBRKPathSeg& s : pieces[0].Segs) {
    EXPECT_NE(s.Kind, TBRKPathSegKind::Curve);
    if (s.Kind != TBRKPathSegKind::Close) {
      EXPECT_TRUE(InBox(s.X[0], s.Y[0]));
    }
  }
  EXPECT_NEAR(PolygonArea(pieces[0]), 2 * L * L, 2 * L * L * 1e-6);
}

TEST(ClipGeometry, StrokesBecomeTheVisibleRunsWithTheirDistanceAlongTheFigure) {
  // A line through the box enters it 6e6 along.
  auto pieces = GuardPathPieces({Move(-1e7, 0), Line(1e7, 0)}, true);
  ASSERT_EQ(pieces.size(), 1u);
  ASSERT_EQ(pieces[0].Segs.size(), 2u);
  ExpectPoint(pieces[0].Segs[0], TBRKPathSegKind::Move, -L, 0);
  ExpectPoint(pieces[0].Segs[1], TBRKPathSegKind::Line, L, 0);
  EXPECT_NEAR(pieces[0].StartDistance, 6e6, 1e-6);

  // Out and back: two runs; the second starts after 1e7 + 1 + 6e6 of outline.
  // Closed, the closing side continues the second run.
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    Path p = {Move(0, 0), Line(1e7, 0), Line(1e7, 1), Line(0, 1)};
    if (closed) p.push_back(Close());
    pieces = GuardPathPieces(p, true);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(pieces[0].Segs.size(), 2u);
    ExpectPoint(pieces[0].Segs[0], TBRKPathSegKind::Move, 0, 0);
    ExpectPoint(pieces[0].Segs[1], TBRKPathSegKind::Line, L, 0);
    EXPECT_EQ(pieces[0].StartDistance, 0);
    ASSERT_EQ(pieces[1].Segs.size(), closed ? 3u : 2u);
    ExpectPoint(pieces[1].Segs[0], TBRKPathSegKind::Move, L, 1);
    ExpectPoint(pieces[1].Segs[1], TBRKPathSegKind::Line, 0, 1);
    if (closed) ExpectPoint(pieces[1].Segs[2], TBRKPathSegKind::Line, 0, 0);
    EXPECT_NEAR(pieces[1].StartDistance, 1e7 + 1 + 6e6, 1e-3);
  }

  // A stroke wholly outside the box draws nothing.
  EXPECT_TRUE(GuardPathPieces({Move(5e6, 5e6), Line(6e6, 5e6)}, true).empty());
}

}  // namespace
}  // namespace kfv
