#pragma once
// Turns one glyph of an installed font into contours of lines and cubic
// segments at a font size: one em is Size points at the screen resolution.
// Quadratic segments become cubics with ControlA = (S + 2Q) / 3 and
// ControlB = (2Q + E) / 3.

#include <cstdint>

#include "engine/fonts/font_curve_collection.h"
#include "engine/platform/installed_fonts.h"

namespace kfv {

class TTTFToVectorConverter {
 public:
  TTTFToVectorConverter();

  // The font to read (name, style, character set) and its size in points.
  const TFontRequest& Font() const { return FFont; }
  void SetFont(const TFontRequest& Value) { FFont = Value; }
  int Size() const { return FSize; }
  void SetSize(int Points) { FSize = Points; }
  int ScreenDPI() const { return FScreenDPI; }
  void SetScreenDPI(int Value) { FScreenDPI = Value; }
  // The opened face of Font that outlines come from (not owned); without one
  // nothing is read.
  void SetFace(TInstalledFontFace* Face) { FFace = Face; }

  // Fills the curve collection with the outline of a character code (empty
  // when the font has none).
  void GetCharacterGlyphs(uint32_t CharCode);
  void Clear();

  const TFontCurveCollection& CurveCollection() const { return FCurveCollection; }
  int CharWidth() const { return FCharWidth; }  // the glyph's advance in pixels

 private:
  TFontRequest FFont;
  int FSize = 28;
  int FScreenDPI = 96;
  TInstalledFontFace* FFace = nullptr;
  TFontCurveCollection FCurveCollection;
  int FCharWidth = 0;
};

}  // namespace kfv
