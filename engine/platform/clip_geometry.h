#pragma once
// Guard clipping of device paths: geometry beyond kCoordLimit is cut at a box
// of that size instead of reaching cairo, whose fixed point would wrap.
// Cutting (not clamping points) keeps directions and the inside of fills.

#include <cstdint>
#include <vector>

namespace kfv {

// Coordinates beyond this many device pixels are cut (cairo's fixed point
// wraps at 2^23).
inline constexpr double kCoordLimit = 4.0e6;

enum class TBRKPathSegKind : uint8_t { Move, Line, Curve, Close };

// One element of a path in device pixels: a curve uses its three points
// (two controls, then the end), a move or a line the first.
struct TBRKPathSeg {
  TBRKPathSegKind Kind;
  double X[3], Y[3];
};

// How many of a segment's points it uses.
inline int SegPoints(TBRKPathSegKind Kind) {
  return Kind == TBRKPathSegKind::Curve ? 3 : Kind == TBRKPathSegKind::Close ? 0 : 1;
}

// Part of a path after guard clipping; StartDistance is where it begins along
// its figure (strokes keep their dash phase across the cut).
struct TBRKPathPiece {
  std::vector<TBRKPathSeg> Segs;
  double StartDistance = 0;
};

// Whether a point of Segs lies outside the guard box.
bool PathNeedsGuard(const std::vector<TBRKPathSeg>& Segs);

// Segs cut at the guard box, one figure (a move and what follows) at a time.
// A figure inside the box is kept as it is. Otherwise its curves are
// flattened near the box; for a fill its polygon is clipped to the box and
// closed, for a stroke the visible runs of its outline become open pieces.
std::vector<TBRKPathPiece> GuardPathPieces(const std::vector<TBRKPathSeg>& Segs, bool ForStroke);

}  // namespace kfv
