// Brushes of prepared patterns: axial shadings become linear gradients that
// honour /Extend and the pattern matrix; tiling patterns become textures of
// their rendered cell.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/round_half_even.h"
#include "engine/device/patterns.h"
#include "engine/device/velmor.h"

namespace kfv {

namespace {

// Where the tile's pixels fall when a side of Source pixels is averaged into
// Out (at most Source): output pixel o takes the pixels from Spans[o] up to
// Spans[o + 1], counted from Offset and around the tile's edge (it repeats),
// so that every tile pixel counts once.
std::vector<int> TileSpans(int Source, int Out, int Offset) {
  std::vector<int> spans(size_t(Out) + 1);
  for (int o = 0; o <= Out; ++o) spans[size_t(o)] = Offset + int((int64_t(o) * Source + Out / 2) / Out);
  return spans;
}

// Tile averaged into the pixels the spans of each side give. Premultiplied
// samples average as they are.
std::shared_ptr<const TBRKSurface> AveragedTile(const TBRKSurface& Tile, const std::vector<int>& Columns,
                                                const std::vector<int>& Rows) {
  const int tw = Tile.Width(), th = Tile.Height();
  const int width = int(Columns.size()) - 1, height = int(Rows.size()) - 1;
  TBRKSurface out(width, height, Tile.Kind());
  if (out.Empty()) return nullptr;
  auto wrap = [](int V, int N) { return ((V % N) + N) % N; };
  std::vector<uint32_t> sums(size_t(width) * 4);
  for (int oy = 0; oy < height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = Rows[size_t(oy)]; y < Rows[size_t(oy) + 1]; ++y) {
      const uint8_t* row = Tile.Row(wrap(y, th));
      for (int ox = 0; ox < width; ++ox) {
        uint32_t* sum = &sums[size_t(ox) * 4];
        for (int x = Columns[size_t(ox)]; x < Columns[size_t(ox) + 1]; ++x) {
          const uint8_t* p = row + 4 * size_t(wrap(x, tw));
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      }
    }
    uint8_t* d = out.MutableRow(oy);
    for (int ox = 0; ox < width; ++ox) {
      const uint32_t n =
          uint32_t((Columns[size_t(ox) + 1] - Columns[size_t(ox)]) * (Rows[size_t(oy) + 1] - Rows[size_t(oy)]));
      for (int c = 0; c < 4; ++c)
        d[4 * size_t(ox) + size_t(c)] = n ? uint8_t((sums[size_t(ox) * 4 + size_t(c)] + n / 2) / n) : 0;
    }
  }
  return std::make_shared<const TBRKSurface>(std::move(out));
}

// A tile of fewer than 32 pixels a side laid side by side until it has that
// many: the drawing layer wraps each pixel's place into a repeating tile at a
// cost that grows as the tile shrinks (a few pixels' tile cost several times
// the pixels' painting).
TBRKSurface RepeatedTile(const TBRKSurface& Tile) {
  constexpr int kMinSide = 32;
  const int w = Tile.Width(), h = Tile.Height();
  if (w >= kMinSide && h >= kMinSide) return Tile;
  const int kx = (kMinSide + w - 1) / w, ky = (kMinSide + h - 1) / h;
  TBRKSurface out(w * kx, h * ky, Tile.Kind());
  if (out.Empty()) return Tile;
  for (int y = 0; y < h * ky; ++y) {
    const uint8_t* src = Tile.Row(y % h);
    uint8_t* dst = out.MutableRow(y);
    for (int i = 0; i < kx; ++i) std::copy(src, src + 4 * size_t(w), dst + 4 * size_t(i) * size_t(w));
  }
  return out;
}

}  // namespace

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
    TBRKPattern::TAxialBrushKey& kept = Pattern->FAxialBrushKey;
    if (Pattern->FAxialBrush.Valid() &&
        kept.Matrix == std::array<double, 6>{full.eM11, full.eM12, full.eM21, full.eM22, full.eDx, full.eDy} &&
        kept.Coords == Pattern->FCoords && kept.BBox == Pattern->FBBox && kept.Extend == Pattern->FExtend &&
        kept.ShadingBBox == Pattern->FShadingBBox && kept.RGB == Pattern->FRGBList) {
      Brush = Pattern->FAxialBrush;
      return true;
    }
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
    if (!Brush.Valid()) return false;
    ++Pattern->FAxialBrushesMade;
    Pattern->FAxialBrush = Brush;
    kept = {{full.eM11, full.eM12, full.eM21, full.eM22, full.eDx, full.eDy},
            Pattern->FCoords,
            Pattern->FBBox,
            Pattern->FExtend,
            Pattern->FShadingBBox,
            Pattern->FRGBList};
    return true;
  }
  if (Pattern->FPatternType == TBRKPatternType::ptColorTile) {
    // The cell is a rendered surface; its transparency is kept.
    if (!Pattern->FTile || Pattern->FTile->Empty()) return false;
    if (Pattern->FTile->Kind() == TBRKSurfaceKind::Coverage) return false;  // no colour to paint
    // Pattern space to device: the pattern matrix, then the base matrix (that
    // of the content naming the pattern, not the matrix current at the fill).
    const TPDFXForm m{Pattern->GetMatrix(0), Pattern->GetMatrix(1), Pattern->GetMatrix(2),
                      Pattern->GetMatrix(3), Pattern->GetMatrix(4), Pattern->GetMatrix(5)};
    TPDFXForm full;
    MultiplyXForm(full, m, Pattern->HasBaseXForm() ? Pattern->BaseXForm() : FCurrentXForm);
    const std::array<double, 6> key{full.eM11, full.eM12, full.eM21, full.eM22, full.eDx, full.eDy};
    if (Pattern->FTileBrush.Valid() && Pattern->FTileBrushOf == Pattern->FTile.get() &&
        Pattern->FTileBrushKey == key) {
      Brush = Pattern->FTileBrush;
      return true;
    }
    // The tile's pixels span the cell: rows top first from its upper left
    // corner (left, bottom + height) in pattern space.
    // A placed tile spans its window of one copy instead.
    const bool repeat = !Pattern->FPlaced;
    const double cellW = repeat ? std::min(std::fabs(Pattern->FXStep), Pattern->FBBox[2] - Pattern->FBBox[0])
                                : Pattern->FWindow[2];
    const double cellH = repeat ? std::min(std::fabs(Pattern->FYStep), Pattern->FBBox[3] - Pattern->FBBox[1])
                                : Pattern->FWindow[3];
    const double cellLeft = repeat ? Pattern->FBBox[0] : Pattern->FWindow[0];
    const double cellBottom = repeat ? Pattern->FBBox[1] : Pattern->FWindow[1];
    // A placed tile may be only the part of its window's pixels that paints.
    const auto& area = Pattern->FTileArea;
    const bool part = !repeat && area[0] > 0 && area[1] > 0 &&
                      (area[0] != Pattern->FTile->Width() || area[1] != Pattern->FTile->Height());
    const int cellPixelsW = part ? area[0] : Pattern->FTile->Width();
    const int cellPixelsH = part ? area[1] : Pattern->FTile->Height();
    const TPDFXForm pixelToCell{cellW / cellPixelsW, 0, 0, -cellH / cellPixelsH, cellLeft, cellBottom + cellH};
    TPDFXForm toDevice;
    MultiplyXForm(toDevice, pixelToCell, full);
    // A tile the matrix shrinks more than four times along a side is averaged
    // once to about the pixels it is shown on: the smoothing filter otherwise
    // reads a number of tile pixels that grows with the shrinking for every
    // pixel painted (a tiny cell is drawn at ten times its resolution). Along
    // the device's axes the averaged pixels start on a device pixel's edge, so
    // a thin line of the cell stays in the pixels it covers.
    const double perX = std::hypot(toDevice.eM11, toDevice.eM12), perY = std::hypot(toDevice.eM21, toDevice.eM22);
    auto side = [](int Pixels, double Per) {
      const double shown = Pixels * Per;
      return std::isfinite(shown) && shown * 4 < Pixels ? int(std::max(1.0, std::round(shown))) : Pixels;
    };
    int w = side(cellPixelsW, perX), h = side(cellPixelsH, perY);
    const TBRKSurface* source = Pattern->FTile.get();
    if (part && (w != cellPixelsW || h != cellPixelsH)) {
      // Averaged, the part is first put back in its window's pixels: the
      // averaged pixels are those of the whole window.
      if (!Pattern->FTileWhole || Pattern->FTileWholeOf != Pattern->FTile.get()) {
        TBRKSurface whole(cellPixelsW, cellPixelsH, TBRKSurfaceKind::Alpha);
        if (whole.Empty()) return false;
        const TBRKSurface& p = *Pattern->FTile;
        const int across = std::min(p.Width(), cellPixelsW - area[2]);
        for (int y = 0; across > 0 && area[2] >= 0 && y < p.Height() && area[3] + y < cellPixelsH; ++y)
          if (area[3] + y >= 0)
            std::copy(p.Row(y), p.Row(y) + 4 * size_t(across), whole.MutableRow(area[3] + y) + 4 * size_t(area[2]));
        Pattern->FTileWhole = std::make_shared<const TBRKSurface>(std::move(whole));
        Pattern->FTileWholeOf = Pattern->FTile.get();
      }
      source = Pattern->FTileWhole.get();
    } else if (part) {
      // The part's first pixel is pixel (left, top) of the window.
      MultiplyXForm(toDevice, TPDFXForm{1, 0, 0, 1, double(area[2]), double(area[3])}, toDevice);
      w = Pattern->FTile->Width(), h = Pattern->FTile->Height();
    }
    const TBRKSurface& tile = *source;
    const std::shared_ptr<const TBRKSurface>& tileHeld = source == Pattern->FTile.get() ? Pattern->FTile
                                                                                         : Pattern->FTileWhole;
    // The tile pixel that starts on a device pixel's edge, when the tile's
    // sides lie along the device's.
    auto offset = [](double Origin, double Per, int Pixels, bool Upright) {
      if (!Upright || !std::isfinite(Origin) || !(Per > 0)) return 0;
      return -int(std::lround(std::fmod((Origin - std::floor(Origin)) / Per, double(Pixels))));
    };
    // (A tile painted once is averaged from its own pixels, not around its edge.)
    const bool upright = repeat && toDevice.eM12 == 0 && toDevice.eM21 == 0 && toDevice.eM11 > 0 && toDevice.eM22 > 0;
    const int ox = w == tile.Width() ? 0 : offset(toDevice.eDx, perX, tile.Width(), upright);
    const int oy = h == tile.Height() ? 0 : offset(toDevice.eDy, perY, tile.Height(), upright);
    const std::array<int, 4> shownKey{w, h, ox, oy};
    if (w == tile.Width() && h == tile.Height()) {
      Pattern->FTileShown = tileHeld;
    } else if (!Pattern->FTileShown || Pattern->FTileShownOf != &tile || Pattern->FTileShownKey != shownKey) {
      Pattern->FTileShown =
          AveragedTile(tile, TileSpans(tile.Width(), w, ox), TileSpans(tile.Height(), h, oy));
      if (!Pattern->FTileShown) Pattern->FTileShown = tileHeld;
    }
    Pattern->FTileShownOf = &tile;
    Pattern->FTileShownKey = shownKey;
    const TBRKSurface& shown = *Pattern->FTileShown;
    if (&shown != &tile) {
      // Averaged pixel (i, j) begins at tile pixel (ox + i W / w, oy + j H / h).
      const TPDFXForm shownToTile{double(tile.Width()) / shown.Width(), 0, 0, double(tile.Height()) / shown.Height(),
                                  double(ox), double(oy)};
      MultiplyXForm(toDevice, shownToTile, toDevice);
    }
    const TBRKMatrix t{toDevice.eM11, toDevice.eM12, toDevice.eM21, toDevice.eM22, toDevice.eDx, toDevice.eDy};
    // Averaged pixels on the device's grid are device pixels already: taken
    // as they are, not smoothed again across their neighbours.
    if (!repeat) {
      Pattern->FTilePainted = Pattern->FTileShown;
    } else if (!Pattern->FTilePainted || Pattern->FTilePaintedOf != Pattern->FTileShown) {
      Pattern->FTilePainted = std::make_shared<const TBRKSurface>(RepeatedTile(shown));
    }
    Pattern->FTilePaintedOf = Pattern->FTileShown;
    Brush = TBRKBrush::Texture(*Pattern->FTilePainted, t, &shown == &tile || !upright, repeat);
    Pattern->FTileBrush = Brush;
    Pattern->FTileBrushKey = key;
    Pattern->FTileBrushOf = Pattern->FTile.get();
    return Brush.Valid();
  }
  return false;
}

}  // namespace kfv
