/*
 * Cuts device paths at the ±kCoordLimit box so that no coordinate drawn lies beyond it.
 * PathNeedsGuard only checks whether any point of any segment falls outside. GuardPathPieces
 * handles one figure at a time: a figure wholly inside is copied unchanged. Otherwise its curves
 * are flattened by FlattenCubic, drawing on one point budget shared by the whole call. A fill then
 * clips the resulting polygon with ClipPolygonToBox. A stroke clips each edge with
 * ClipSegmentToBox and joins the visible runs into open pieces, each recording its distance along
 * the figure.
 */
#include "engine/platform/clip_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kfv {

namespace {

// Points a guarded path may gain by flattening its curves.
constexpr size_t kFlattenBudget = 1u << 16;

struct TPt {
  double X, Y;
};

inline bool InBox(const TPt& p) {
  return p.X >= -kCoordLimit && p.X <= kCoordLimit && p.Y >= -kCoordLimit && p.Y <= kCoordLimit;
}

// Curves are flattened where they come near the box; pieces wholly outside
// become their chord, which stays outside too.
void FlattenCubic(const TPt& p0, const TPt& p1, const TPt& p2, const TPt& p3, int depth, size_t& budget,
                  std::vector<TPt>& out) {
  // The curve lies inside the bounding box of its control points, so if that box is wholly past
  // one side of the guard box, the chord is too.
  const double minx = std::min({p0.X, p1.X, p2.X, p3.X}), maxx = std::max({p0.X, p1.X, p2.X, p3.X});
  const double miny = std::min({p0.Y, p1.Y, p2.Y, p3.Y}), maxy = std::max({p0.Y, p1.Y, p2.Y, p3.Y});
  const bool away = maxx < -kCoordLimit || minx > kCoordLimit || maxy < -kCoordLimit || miny > kCoordLimit;
  // 3·p1 − 2·p0 − p3 is three times p1's offset from the chord point one third along, so 0.3 keeps
  // both controls within 0.1 pixel of the chord's thirds.
  const double flat = std::max({std::fabs(3 * p1.X - 2 * p0.X - p3.X), std::fabs(3 * p1.Y - 2 * p0.Y - p3.Y),
                                std::fabs(3 * p2.X - p0.X - 2 * p3.X), std::fabs(3 * p2.Y - p0.Y - 2 * p3.Y)});
  // Depth 48 and an exhausted budget end the recursion with the chord, so hostile curves cannot
  // grow the output without bound; the budget stops at zero and never wraps.
  if (away || depth >= 48 || budget == 0 || flat <= 0.3) {
    out.push_back(p3);
    if (budget) --budget;
    return;
  }
  auto mid = [](const TPt& a, const TPt& b) { return TPt{(a.X + b.X) / 2, (a.Y + b.Y) / 2}; };
  // De Casteljau split at t = 0.5: m lies on the curve, and each half is flattened in order, so
  // points stay in path order.
  TPt a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3), ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
  FlattenCubic(p0, a, ab, m, depth + 1, budget, out);
  FlattenCubic(m, bc, c, p3, depth + 1, budget, out);
}

// Sutherland-Hodgman against the box: the polygon's inside within the box is kept.
std::vector<TPt> ClipPolygonToBox(std::vector<TPt> poly) {
  // Clipping stops early once an edge has emptied the polygon.
  for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
    auto inside = [edge](const TPt& p) {
      switch (edge) {
        case 0: return p.X >= -kCoordLimit;
        case 1: return p.X <= kCoordLimit;
        case 2: return p.Y >= -kCoordLimit;
        default: return p.Y <= kCoordLimit;
      }
    };
    auto cross = [edge](const TPt& a, const TPt& b) {
      const bool vertical = edge < 2;
      const double lim = (edge % 2 == 0) ? -kCoordLimit : kCoordLimit;
      // Only called when prev and cur lie on opposite sides of the edge, so the difference is
      // never zero.
      const double t = vertical ? (lim - a.X) / (b.X - a.X) : (lim - a.Y) / (b.Y - a.Y);
      return vertical ? TPt{lim, a.Y + t * (b.Y - a.Y)} : TPt{a.X + t * (b.X - a.X), lim};
    };
    std::vector<TPt> out;
    out.reserve(poly.size() + 4);
    for (size_t i = 0; i < poly.size(); ++i) {
      const TPt& cur = poly[i];
      // Index 0 pairs with the last point, which treats the polygon as closed.
      const TPt& prev = poly[(i + poly.size() - 1) % poly.size()];
      const bool ci = inside(cur), pi = inside(prev);
      if (ci) {
        if (!pi) out.push_back(cross(prev, cur));
        out.push_back(cur);
      } else if (pi) {
        out.push_back(cross(prev, cur));
      }
    }
    poly.swap(out);
  }
  return poly;
}

// Liang-Barsky: the part of a->b inside the box as parameters t0 <= t1.
bool ClipSegmentToBox(const TPt& a, const TPt& b, double& t0, double& t1) {
  t0 = 0, t1 = 1;
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  // For edge i the point is inside while p[i]·t ≤ q[i]; p[i] == 0 means parallel to that edge, and
  // then q[i] < 0 means wholly outside.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.X + kCoordLimit, kCoordLimit - a.X, a.Y + kCoordLimit, kCoordLimit - a.Y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    // Entering an edge raises t0 and leaving lowers t1; for (0,0)→(8e6,0), the right edge gives r
    // = 4e6/8e6 = 0.5, so t1 = 0.5.
    if (p[i] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

bool PathNeedsGuard(const std::vector<TBRKPathSeg>& Segs) {
  for (const TBRKPathSeg& s : Segs) {
    const int n = SegPoints(s.Kind);
    for (int i = 0; i < n; ++i)
      if (!InBox(TPt{s.X[i], s.Y[i]})) return true;
  }
  return false;
}

std::vector<TBRKPathPiece> GuardPathPieces(const std::vector<TBRKPathSeg>& Segs, bool ForStroke) {
  std::vector<TBRKPathPiece> pieces;
  size_t budget = kFlattenBudget;
  size_t i = 0;
  while (i < Segs.size()) {
    // One figure: a move and what follows up to the next move.
    size_t end = i + 1;
    while (end < Segs.size() && Segs[end].Kind != TBRKPathSegKind::Move) ++end;
    bool inside = true, closed = false;
    std::vector<TPt> pts;
    for (size_t k = i; k < end; ++k) {
      const TBRKPathSeg& s = Segs[k];
      if (s.Kind == TBRKPathSegKind::Move || s.Kind == TBRKPathSegKind::Line) {
        pts.push_back({s.X[0], s.Y[0]});
        inside = inside && InBox(pts.back());
      } else if (s.Kind == TBRKPathSegKind::Curve) {
        for (int c = 0; c < 3; ++c) inside = inside && InBox(TPt{s.X[c], s.Y[c]});
        // A curve with no point before it in the figure starts at its own first control.
        const TPt p0 = pts.empty() ? TPt{s.X[0], s.Y[0]} : pts.back();
        FlattenCubic(p0, {s.X[0], s.Y[0]}, {s.X[1], s.Y[1]}, {s.X[2], s.Y[2]}, 0, budget, pts);
      } else {
        closed = true;
      }
    }
    if (inside) {
      pieces.push_back({std::vector<TBRKPathSeg>(Segs.begin() + long(i), Segs.begin() + long(end)), 0.0});
    } else if (!ForStroke) {
      // The flattened points form the polygon; a figure clipped to nothing adds no piece.
      std::vector<TPt> poly = ClipPolygonToBox(pts);
      if (!poly.empty()) {
        TBRKPathPiece pc;
        pc.Segs.push_back({TBRKPathSegKind::Move, {poly[0].X, 0, 0}, {poly[0].Y, 0, 0}});
        for (size_t k = 1; k < poly.size(); ++k)
          pc.Segs.push_back({TBRKPathSegKind::Line, {poly[k].X, 0, 0}, {poly[k].Y, 0, 0}});
        pc.Segs.push_back({TBRKPathSegKind::Close, {0, 0, 0}, {0, 0, 0}});
        pieces.push_back(std::move(pc));
      }
    } else {
      // A closed figure strokes its closing edge as well.
      if (closed && !pts.empty()) pts.push_back(pts.front());
      double dist = 0;
      bool open = false;
      for (size_t k = 1; k < pts.size(); ++k) {
        const TPt a = pts[k - 1], b = pts[k];
        // dist counts each edge's full length, including the parts outside the box, so
        // StartDistance is the distance along the unclipped figure and keeps the dash phase.
        const double len = std::hypot(b.X - a.X, b.Y - a.Y);
        double t0, t1;
        if (ClipSegmentToBox(a, b, t0, t1)) {
          const TPt ca{a.X + t0 * (b.X - a.X), a.Y + t0 * (b.Y - a.Y)};
          const TPt cb{a.X + t1 * (b.X - a.X), a.Y + t1 * (b.Y - a.Y)};
          // A new piece starts unless the previous edge ended inside the box (open) and this one
          // starts at its own start (t0 == 0), in which case the line continues that piece.
          if (!open || t0 > 0) {
            TBRKPathPiece pc;
            pc.StartDistance = dist + t0 * len;
            pc.Segs.push_back({TBRKPathSegKind::Move, {ca.X, 0, 0}, {ca.Y, 0, 0}});
            pieces.push_back(std::move(pc));
          }
          pieces.back().Segs.push_back({TBRKPathSegKind::Line, {cb.X, 0, 0}, {cb.Y, 0, 0}});
          open = t1 >= 1;
        } else {
          open = false;
        }
        dist += len;
      }
    }
    i = end;
  }
  return pieces;
}

}  // namespace kfv
