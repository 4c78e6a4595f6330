#pragma once
// The contours of one installed-font glyph: per contour a start point and
// its lines and cubic segments, in the order the outline gives them.

#include <variant>
#include <vector>

namespace kfv {

struct TDPoint {
  double X = 0, Y = 0;
};

struct TFontLine {
  TDPoint EndPoint;
};

// One cubic segment.
struct TFontSpline {
  TDPoint ControlA, ControlB, EndPoint;
};

using TFontCurve = std::variant<TFontLine, TFontSpline>;

class TFontCurveCollection {
 public:
  // Starts a contour at a point.
  void NewPart(double StartX, double StartY);
  // Append to the last contour (ignored before the first NewPart).
  void AddLine(double EndX, double EndY);
  void AddCurve(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY);
  void Clear();

  std::vector<TDPoint> StartPoints;
  std::vector<std::vector<TFontCurve>> Parts;
};

}  // namespace kfv
