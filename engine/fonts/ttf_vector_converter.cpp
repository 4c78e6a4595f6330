/*
 * GetCharacterGlyphs empties the curve collection and width, then asks the face given by SetFace
 * for one code's outline at Size points on a screen of ScreenDPI. The file-local sink passes each
 * segment into the collection and keeps the last end point, so that a quadratic can be raised to a
 * cubic from where it starts. A failed read leaves the collection empty, and no face means nothing
 * is read.
 */
#include "engine/fonts/ttf_vector_converter.h"

namespace kfv {

namespace {

// Collects an outline; quadratic segments are raised to cubics.
class TCurveSink final : public TGlyphOutlineSink {
 public:
  explicit TCurveSink(TFontCurveCollection& Curves) : FCurves(Curves) {}
  void NewPart(double X, double Y) override {
    FCurves.NewPart(X, Y);
    FX = X;
    FY = Y;
  }
  void AddLine(double X, double Y) override {
    FCurves.AddLine(X, Y);
    FX = X;
    FY = Y;
  }
  void AddQuadratic(double CX, double CY, double X, double Y) override {
    // Each control point lies two thirds of the way from an end point towards the quadratic
    // control point. Start (0,0), control (3,3), end (6,0) give controls (2,2) and (4,2).
    FCurves.AddCurve((FX + 2 * CX) / 3, (FY + 2 * CY) / 3, (2 * CX + X) / 3, (2 * CY + Y) / 3, X, Y);
    FX = X;
    FY = Y;
  }
  void AddCubic(double AX, double AY, double BX, double BY, double X, double Y) override {
    FCurves.AddCurve(AX, AY, BX, BY, X, Y);
    FX = X;
    FY = Y;
  }

 private:
  TFontCurveCollection& FCurves;
  double FX = 0, FY = 0;
};

}  // namespace

TTTFToVectorConverter::TTTFToVectorConverter() { FFont.Family = "Arial"; }

void TTTFToVectorConverter::GetCharacterGlyphs(uint32_t CharCode) {
  FCurveCollection.Clear();
  FCharWidth = 0;
  if (!FFace) return;
  TCurveSink Sink(FCurveCollection);
  // Pixels per em: 12 points at 96 DPI give 12 * 96 / 72 = 16.
  const double EmPixels = double(FSize) * FScreenDPI / 72.0;
  if (!FFace->GetGlyphOutline(CharCode, EmPixels, Sink, FCharWidth)) FCurveCollection.Clear();
}

void TTTFToVectorConverter::Clear() {
  FCurveCollection.Clear();
  FCharWidth = 0;
}

}  // namespace kfv
