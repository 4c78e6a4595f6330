// Tiling patterns and axial shadings prepared for the drawing device's
// pattern brushes.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/device/color_spaces.h"
#include "engine/device/velmor.h"

namespace kfv {

enum class TBRKPatternType { ptUnknown, ptAxial, ptRadial, ptColorTile };

class TBRKPattern {
 public:
  // Colour tables never get more entries than this, whatever a function's
  // sample count says.
  static constexpr int kMaxColorEntries = 1024;
  // Entries of a table sampled densely: finer than a colour byte's steps.
  static constexpr int kDenseColorEntries = 256;

  explicit TBRKPattern(TPDFColorManager* ColorManager) : FColorManager(ColorManager) {}

  // Source is a pattern dictionary (a tiling pattern's stream dictionary) or,
  // for the shading operator, a shading dictionary. Stream is not used.
  void Populate(TPDFDictionary* Source, TPDFStream* Stream);

  double GetCoords(int Index) const;
  int GetRGBCount() const { return static_cast<int>(FRGBList.size()); }
  double GetRGB(int Part, int Index) const;
  double GetMatrix(int Index) const;
  double GetBBox(int Index) const;
  bool GetExtend(int Index) const;
  double GetStep(int Index) const;

  // The matrix that maps the pattern's space to device pixels before its own
  // /Matrix applies (the matrix of the content stream that owns the pattern
  // resource). Unset, the device's current matrix stands in.
  void SetBaseXForm(const TPDFXForm& Base) {
    FBaseXForm = Base;
    FHasBaseXForm = true;
  }
  bool HasBaseXForm() const { return FHasBaseXForm; }
  const TPDFXForm& BaseXForm() const { return FBaseXForm; }

  TPDFDictionary* FSource = nullptr;
  TPDFFindObjectEvent FOnFindObject;
  // Set for an encrypted file: function streams are decrypted to be read.
  TPDFCryptStreamEvent FOnDecrypt, FOnEncrypt;
  TBRKPatternType FPatternType = TBRKPatternType::ptUnknown;
  std::array<double, 6> FPatternMatrix{1, 0, 0, 1, 0, 0};
  TPDFColorManager* FColorManager;
  // The rendered cell with its transparency, ready for the drawing layer,
  // written by the renderer; null when it paints nothing.
  std::shared_ptr<const TBRKSurface> FTile;
  std::array<double, 4> FCoords{0, 0, 0, 0};
  std::array<double, 2> FDomain{0, 1};
  std::array<bool, 2> FExtend{false, false};
  std::vector<std::array<double, 3>> FRGBList;
  std::array<double, 4> FBBox{0, 0, 0, 0};
  bool FShadingBBox = false;  // an axial shading's /BBox is in FBBox
  double FXStep = 0, FYStep = 0;
  // Set when the tile is not the cell repeated but the part of one copy of
  // it that the clip let show where the pattern was chosen: left, bottom,
  // width and height in pattern space; the brush paints it once, nothing
  // around it. FWindows counts the windows drawn of the pattern so far.
  bool FPlaced = false;
  std::array<double, 4> FWindow{0, 0, 0, 0};
  int FWindows = 0;
  // A placed tile kept as the part of its window that paints: the window's
  // pixels across and down, and the window pixel (column, row) where the
  // tile's first pixel lies. Zeros, or the tile's own size, when the tile is
  // the whole window.
  std::array<int, 4> FTileArea{0, 0, 0, 0};
  // Pattern units per tile pixel across and down, times the device's pixels
  // per unit; applied before the pattern matrix.
  std::array<double, 2> FTileScale{1, 1};
  // An axial shading's gradient as last made, with what it was made from
  // (the shading-to-device matrix, the axis, the colour table and the
  // limits): each glyph of text filled with the pattern is a fill of its
  // own, and its colour stops are made once, not for each.
  struct TAxialBrushKey {
    std::array<double, 6> Matrix{};
    std::array<double, 4> Coords{}, BBox{};
    std::array<bool, 2> Extend{};
    bool ShadingBBox = false;
    std::vector<std::array<double, 3>> RGB;
    bool operator==(const TAxialBrushKey&) const = default;
  };
  mutable TBRKBrush FAxialBrush;
  mutable TAxialBrushKey FAxialBrushKey;
  mutable int64_t FAxialBrushesMade = 0;  // gradients made (tests)
  // The tile's brush as last made, for the pattern-to-device matrix it was
  // made for: fills with the pattern share its surface.
  mutable TBRKBrush FTileBrush;
  mutable std::array<double, 6> FTileBrushKey{};
  mutable const TBRKSurface* FTileBrushOf = nullptr;
  // The part put back in its window's pixels, when it is averaged.
  mutable std::shared_ptr<const TBRKSurface> FTileWhole;
  mutable const TBRKSurface* FTileWholeOf = nullptr;
  // The pixels the brush samples: the tile, or the tile averaged down to
  // about the size the brush shows it at.
  mutable std::shared_ptr<const TBRKSurface> FTileShown;
  mutable const TBRKSurface* FTileShownOf = nullptr;
  mutable std::array<int, 4> FTileShownKey{};  // its width, height and first tile pixel
  // FTileShown laid side by side to some pixels a side, as the brush paints it
  // (the same pixels and the same period, fewer steps back to a tiny tile's start).
  mutable std::shared_ptr<const TBRKSurface> FTilePainted, FTilePaintedOf;

 private:
  void ReadTiling(TPDFDictionary* Source);
  void ReadShading(TPDFDictionary* Source);

  TPDFXForm FBaseXForm;
  bool FHasBaseXForm = false;
};

}  // namespace kfv
