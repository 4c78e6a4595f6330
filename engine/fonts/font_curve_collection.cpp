/*
 * Builds glyph outlines contour by contour: NewPart opens a contour and records its start, and
 * AddLine and AddCurve append segments to the newest one.
 */
#include "engine/fonts/font_curve_collection.h"

namespace kfv {

void TFontCurveCollection::NewPart(double StartX, double StartY) {
  StartPoints.push_back({StartX, StartY});
  Parts.emplace_back();
}

void TFontCurveCollection::AddLine(double EndX, double EndY) {
  // Segments added before any NewPart have no contour and are dropped.
  if (Parts.empty()) return;
  Parts.back().push_back(TFontLine{{EndX, EndY}});
}

void TFontCurveCollection::AddCurve(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) {
  if (Parts.empty()) return;
  Parts.back().push_back(TFontSpline{{CtAX, CtAY}, {CtBX, CtBY}, {EndX, EndY}});
}

void TFontCurveCollection::Clear() {
  StartPoints.clear();
  Parts.clear();
}

}  // namespace kfv
