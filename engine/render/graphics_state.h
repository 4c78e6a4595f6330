// The renderer's graphics state, saved and restored whole by q and Q, read
// and changed by text showing and XObjects.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/bitmap.h"
#include "engine/device/velmor.h"

namespace kfv {

struct TPDFGraphicsState {
  double XPos = 110, YPos = 700;  // current point, device pixels
  TColor FillColor = 0;
  TBRKPattern* FillPattern = nullptr;  // owned by the renderer's cache
  TPDFXForm FillPatternBase;           // the pattern's space: CanvasMat where it was named
  TColor StrokeColor = 0;
  // Colour-space text: "DeviceGray", "DeviceRGB", "DeviceCMYK", "Pattern",
  // "Pattern:/Name", or a family with a colour-space handle ("Separation1476395008").
  std::string FillColorSpace = "DeviceGray";
  std::string StrokeColorSpace = "DeviceGray";
  TBRKPattern* StrokePattern = nullptr;
  TPDFXForm StrokePatternBase;  // as FillPatternBase, for strokes
  double LineWidth = 1;  // user units
  int LineCap = 0, LineJoin = 0;
  double MiterLimit = 10;
  TPDFXForm CTM;             // user space to device pixels
  TPDFXForm TM, TLM;         // text matrix and text line matrix
  double TextScaling = 100;  // per cent
  double TextSize = 12;
  std::string TextFont;  // "/F1", or "12 0 R" from an ExtGState
  // The font the last Tf (or Q) selected, as text showing's mark; nullptr: none.
  const void* FontMark = nullptr;
  double TextLeading = 0, CharSpacing = 0, WordSpacing = 0, TextRise = 0;
  int TextRenderingMode = 0;
  double StrokeAlpha = 1, FillAlpha = 1;
  TPDFBlendMode BlendMode = TPDFBlendMode::bmNormal;
  int ClipRegion = 0;             // the device's clip region saved by q
  double DashPhase = 0;           // user units
  std::vector<double> DashArray;  // user units
};

}  // namespace kfv
