// A canvas that writes down every path command it gets, coordinates rounded
// to 1e-6, so tests compare whole command lists.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/device/velmor.h"

namespace kfv::testing_canvas {

class TRecordingCanvas : public TPDFGenericCanvas {
 public:
  // One entry per call, in call order: a command letter, then that call's coordinates as formatted
  // by Num.
  std::vector<std::string> Commands;

  void BeginPath() override { Commands.push_back("B"); }
  void MoveTo(double X, double Y) override { Commands.push_back("M " + Num(X) + " " + Num(Y)); }
  void AddLineToPath(double X, double Y) override { Commands.push_back("L " + Num(X) + " " + Num(Y)); }
  void AddBezierToPath(double AX, double AY, double BX, double BY, double X, double Y) override {
    Commands.push_back("C " + Num(AX) + " " + Num(AY) + " " + Num(BX) + " " + Num(BY) + " " + Num(X) + " " + Num(Y));
  }
  void AddQBezierToPath(double QX, double QY, double X, double Y) override {
    Commands.push_back("Q " + Num(QX) + " " + Num(QY) + " " + Num(X) + " " + Num(Y));
  }
  void ClosePath() override { Commands.push_back("Z"); }
  void StrokePath() override { Commands.push_back("S"); }
  void FillPath() override { Commands.push_back("F"); }
  void StrokeAndFillPath() override { Commands.push_back("SF"); }
  // Only "I" is recorded; the bitmap and the six reference arguments are neither read nor written.
  void DrawBitmap(const TBRKBitmap&, double&, double&, double&, double&, double&, double&) override {
    Commands.push_back("I");
  }

  std::string Text() const {
    std::string Out;
    // Entries are joined with "|" and no leading separator, so {"B","M 1 2","Z"} gives "B|M 1 2|Z"
    // and an empty list gives "".
    for (const std::string& C : Commands) Out += (Out.empty() ? "" : "|") + C;
    return Out;
  }

  static std::string Num(double V) {
    V = std::round(V * 1e6) / 1e6;
    // Small negatives such as -4e-7 round to -0.0, which compares equal to 0 and is replaced by
    // +0, so they print as "0".
    if (V == 0) V = 0;  // no "-0"
    char Buf[48];
    // %.6g keeps six significant digits, so 12.345678 prints "12.3457" and 1234567 prints
    // "1.23457e+06".
    std::snprintf(Buf, sizeof Buf, "%.6g", V);
    return Buf;
  }
};

}  // namespace kfv::testing_canvas
