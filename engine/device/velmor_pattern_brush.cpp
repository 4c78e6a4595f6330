// Brushes of prepared patterns: axial shadings become linear gradients that
// honour /Extend and the pattern matrix; tiling patterns become textures of
// their rendered cell.
#include <algorithm>
#include <cmath>

#include "engine/platform/round_half_even.h"
#include "engine/device/patterns.h"
#include "engine/device/velmor.h"

namespace kfv {

bool TPDFVelmor::CreatePatternBrush(const TBRKPattern* Pattern, TBRKBrush& Brush) const {
  if (!Pattern) return false;
  if (Pattern->FPatternType == TBRKPatternType::ptAxial) {
    const int n = Pattern->GetRGBCount();
    if (n < 1) return false;
    // Shading space to device: the pattern matrix, then the base matrix.
    const TPDFXForm m{Pattern->GetMatrix(0), Pattern->GetMatrix(1), Pattern->GetMatrix(2),
                      Pattern->GetMatrix(3), Pattern->GetMatrix(4), Pattern->GetMatrix(5)};
    TPDFXForm full;
    MultiplyXForm(full, m, Pattern->HasBaseXForm() ? Pattern->BaseXForm() : FCurrentXForm);
    // A linear gradient's lines of equal colour are perpendicular to its axis;
    // under a skewing or unevenly scaling matrix the device axis is not the
    // image of the shading axis. Find the device gradient whose parameter is
    // the shading's: t(q) = g . (q - Q0).
    const double x0 = Pattern->GetCoords(0), y0 = Pattern->GetCoords(1);
    const double dx = Pattern->GetCoords(2) - x0, dy = Pattern->GetCoords(3) - y0;
    const double len2 = dx * dx + dy * dy;
    const double a = full.eM11, b = full.eM12, c = full.eM21, d = full.eM22;
    const double det = a * d - b * c;
    if (!(len2 > 0) || !std::isfinite(len2) || det == 0 || !std::isfinite(det)) return false;
    const double gx = (d * dx - b * dy) / det / len2, gy = (-c * dx + a * dy) / det / len2;
    const double g2 = gx * gx + gy * gy;
    if (!(g2 > 0) || !std::isfinite(g2)) return false;
    const TPDFPoint q0 = TransformPoint(full, x0, y0);
    const double qx1 = q0.X + gx / g2, qy1 = q0.Y + gy / g2;
    std::vector<TBRKGradientStop> stops;
    const int count = std::max(n, 2);
    for (int i = 0; i < count; ++i) {
      const int e = std::min(i, n - 1);
      const uint32_t argb = 0xFF000000u | (uint32_t(UnitToByte(Pattern->GetRGB(e, 0))) << 16) |
                            (uint32_t(UnitToByte(Pattern->GetRGB(e, 1))) << 8) | UnitToByte(Pattern->GetRGB(e, 2));
      stops.push_back({static_cast<double>(i) / (count - 1), argb});
    }
    Brush = TBRKBrush::LinearGradient(q0.X, q0.Y, qx1, qy1, std::move(stops), false, Pattern->GetExtend(0),
                                      Pattern->GetExtend(1));
    if (Pattern->FShadingBBox) {
      const double bx0 = Pattern->GetBBox(0), by0 = Pattern->GetBBox(1), bx1 = Pattern->GetBBox(2),
                   by1 = Pattern->GetBBox(3);
      const TPDFPoint c[4] = {TransformPoint(full, bx0, by0), TransformPoint(full, bx1, by0),
                              TransformPoint(full, bx1, by1), TransformPoint(full, bx0, by1)};
      Brush.LimitTo({c[0].X, c[0].Y, c[1].X, c[1].Y, c[2].X, c[2].Y, c[3].X, c[3].Y});
    }
    return Brush.Valid();
  }
  if (Pattern->FPatternType == TBRKPatternType::ptColorTile) {
    // The cell is a rendered surface; its transparency is kept.
    if (!Pattern->FTile || Pattern->FTile->Empty()) return false;
    const TBRKSurface& tile = *Pattern->FTile;
    // Pattern space to device: the pattern matrix, then the base matrix (that
    // of the content naming the pattern, not the matrix current at the fill).
    const TPDFXForm m{Pattern->GetMatrix(0), Pattern->GetMatrix(1), Pattern->GetMatrix(2),
                      Pattern->GetMatrix(3), Pattern->GetMatrix(4), Pattern->GetMatrix(5)};
    TPDFXForm full;
    MultiplyXForm(full, m, Pattern->HasBaseXForm() ? Pattern->BaseXForm() : FCurrentXForm);
    const std::array<double, 6> key{full.eM11, full.eM12, full.eM21, full.eM22, full.eDx, full.eDy};
    if (Pattern->FTileBrush.Valid() && Pattern->FTileBrushOf == &tile && Pattern->FTileBrushKey == key) {
      Brush = Pattern->FTileBrush;
      return true;
    }
    // The tile's pixels span the cell: rows top first from its upper left
    // corner (left, bottom + height) in pattern space.
    const double cellW = std::min(std::fabs(Pattern->FXStep), Pattern->FBBox[2] - Pattern->FBBox[0]);
    const double cellH = std::min(std::fabs(Pattern->FYStep), Pattern->FBBox[3] - Pattern->FBBox[1]);
    const TPDFXForm pixelToCell{cellW / tile.Width(), 0, 0, -cellH / tile.Height(), Pattern->FBBox[0],
                                Pattern->FBBox[1] + cellH};
    TPDFXForm toDevice;
    MultiplyXForm(toDevice, pixelToCell, full);
    const TBRKMatrix t{toDevice.eM11, toDevice.eM12, toDevice.eM21, toDevice.eM22, toDevice.eDx, toDevice.eDy};
    Brush = TBRKBrush::Texture(tile, t);
    Pattern->FTileBrush = Brush;
    Pattern->FTileBrushKey = key;
    Pattern->FTileBrushOf = &tile;
    return Brush.Valid();
  }
  return false;
}

}  // namespace kfv
