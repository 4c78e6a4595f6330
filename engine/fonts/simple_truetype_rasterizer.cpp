/*
 * Draws one glyph of an installed font per call. The "CID:n" or "GID:n" name is parsed into a
 * code, and the face is opened only when the font request differs from the one last opened, then
 * kept for later calls. A fresh converter turns the glyph into contours of lines and cubic
 * splines. Each point goes through the pen translation combined with Mat, and the contours are
 * drawn on the canvas as closed subpaths.
 */
#include "engine/fonts/simple_truetype_rasterizer.h"

#include <cmath>
#include <variant>

#include "engine/fonts/ttf_vector_converter.h"

namespace kfv {

namespace {

// The decimal number after the first four bytes of a "CID:" or "GID:" name, else 0.
uint32_t CodeOfName(const std::string& CharName) {
  // The name must be longer than its four-byte prefix, so a bare "CID:" gives 0, as does any
  // non-digit after it.
  if (CharName.size() <= 4 || (CharName.compare(0, 4, "CID:") != 0 && CharName.compare(0, 4, "GID:") != 0)) return 0;
  uint64_t Code = 0;
  for (size_t I = 4; I < CharName.size(); ++I) {
    const char C = CharName[I];
    if (C < '0' || C > '9') return 0;
    Code = Code * 10 + uint64_t(C - '0');
    // Checked after every digit, so the 64-bit sum can never overflow: "CID:1114112" stops at
    // 0x110000 and gives 0.
    if (Code > 0x10FFFF) return 0;
  }
  return uint32_t(Code);
}

}  // namespace

TPDFSimpleTrueTypeRasterizer::TPDFSimpleTrueTypeRasterizer(TInstalledFonts* Fonts, int ScreenDPI)
    : FFonts(Fonts ? Fonts : &SystemInstalledFonts()), FScreenDPI(ScreenDPI) {}

TPDFSimpleTrueTypeRasterizer::~TPDFSimpleTrueTypeRasterizer() = default;

int TPDFSimpleTrueTypeRasterizer::FontSizePoints() const {
  if (FScreenDPI <= 0) return 750;
  // At 96 DPI this gives 750 points, and 750 * 96 / 72 = 1000 pixels, so one em spans 1000 units.
  return int(std::nearbyint(72000.0 / FScreenDPI));
}

bool TPDFSimpleTrueTypeRasterizer::RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas,
                                                  const TPDFXForm& Mat, const std::string& CharName) {
  TPDFXForm M;
  MultiplyXForm(M, TranslateXForm(RX, RY), Mat);
  const uint32_t Code = CodeOfName(CharName);
  // The face stays open for the producer's life; a changed font opens anew.
  const bool SameRequest = FFaceOpened && FFaceRequest.Family == FFont.Family && FFaceRequest.Bold == FFont.Bold &&
                           FFaceRequest.Italic == FFont.Italic && FFaceRequest.CharSet == FFont.CharSet &&
                           FFaceRequest.Vertical == FFont.Vertical;
  // A code of 0 opens nothing and keeps whatever face was opened before.
  if (Code > 0 && !SameRequest) {
    FFace = FFonts->OpenFace(FFont);
    FFaceRequest = FFont;
    FFaceOpened = true;
  }
  TTTFToVectorConverter Converter;
  Converter.SetFont(FFont);
  // Falls back to 96 DPI, matching the 750 that FontSizePoints gives for a non-positive DPI.
  Converter.SetScreenDPI(FScreenDPI > 0 ? FScreenDPI : 96);
  Converter.SetSize(FontSizePoints());
  Converter.SetFace(FFace.get());
  if (Code > 0) Converter.GetCharacterGlyphs(Code);
  const TFontCurveCollection& Curves = Converter.CurveCollection();
  // Each part is one contour, begun at its start point and closed after its segments.
  for (size_t Part = 0; Part < Curves.Parts.size(); ++Part) {
    const TPDFPoint Start = TransformPoint(M, Curves.StartPoints[Part].X, Curves.StartPoints[Part].Y);
    Canvas.MoveTo(Start.X, Start.Y);
    for (const TFontCurve& Curve : Curves.Parts[Part]) {
      if (const auto* Line = std::get_if<TFontLine>(&Curve)) {
        const TPDFPoint E = TransformPoint(M, Line->EndPoint.X, Line->EndPoint.Y);
        Canvas.AddLineToPath(E.X, E.Y);
      } else {
        const TFontSpline& S = std::get<TFontSpline>(Curve);
        const TPDFPoint A = TransformPoint(M, S.ControlA.X, S.ControlA.Y);
        const TPDFPoint B = TransformPoint(M, S.ControlB.X, S.ControlB.Y);
        const TPDFPoint E = TransformPoint(M, S.EndPoint.X, S.EndPoint.Y);
        Canvas.AddBezierToPath(A.X, A.Y, B.X, B.Y, E.X, E.Y);
      }
    }
    Canvas.ClosePath();
  }
  return Code > 0;
}

}  // namespace kfv
