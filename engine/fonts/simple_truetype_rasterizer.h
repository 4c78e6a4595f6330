#pragma once
// Draws glyphs of an installed font by character code: "CID:n" and "GID:n"
// name code n (normally Unicode). Each glyph is read from the font again and
// goes straight to the canvas in device coordinates; one em is 1000 units.

#include <memory>

#include "engine/fonts/font_rasterizer.h"
#include "engine/platform/installed_fonts.h"

namespace kfv {

class TPDFSimpleTrueTypeRasterizer : public TPDFFontRasterizer {
 public:
  // Fonts: where installed fonts come from (the machine's when nullptr).
  // ScreenDPI: the screen resolution the font size is computed for.
  explicit TPDFSimpleTrueTypeRasterizer(TInstalledFonts* Fonts = nullptr, int ScreenDPI = 96);
  ~TPDFSimpleTrueTypeRasterizer() override;

  // The installed font to draw (name, style, character set).
  TFontRequest& Font() { return FFont; }
  const TFontRequest& Font() const { return FFont; }
  int ScreenDPI() const { return FScreenDPI; }
  // The converter's font size: one em is then 1000 pixels at ScreenDPI.
  int FontSizePoints() const;

  // True when CharName carries a code above 0 (whether or not the font has an outline for it).
  bool RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas, const TPDFXForm& Mat,
                      const std::string& CharName) override;
  double FontMatrixScaling() override { return 1.0; }

 private:
  TInstalledFonts* FFonts;
  TFontRequest FFont;
  int FScreenDPI;
  // The opened face and the request it was opened for.
  std::unique_ptr<TInstalledFontFace> FFace;
  TFontRequest FFaceRequest;
  bool FFaceOpened = false;
};

}  // namespace kfv
