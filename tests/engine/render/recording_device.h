// A drawing device that records the calls the renderer makes, one text line
// per call, numbers with at most two decimals. It draws nothing.
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/device/velmor.h"

namespace kfv {

// Mock device: each drawing call adds one text line to Log, and the setters also pass the value on
// to TPDFVelmor so its state stays current.
class TRecordingDevice : public TPDFVelmor {
 public:
  using enum TPDFFillMode;
  std::vector<std::string> Log;
  // Calls left out of the log (setters are many; tests pick what they watch).
  bool LogState = true;
  // The next clip region handle GetCurrentClipRegion gives.
  int NextRegion = 1;
  // When true, the next GetCurrentClipRegion hands out a new handle. It starts true, so the first
  // call gets handle 1.
  bool RegionDirty = true;
  int LastRegion = 0;
  // Throws from the N-th path call (MoveTo/AddLineToPath), 0 never.
  int ThrowAt = 0;
  // Called at every MoveTo (tests look at the renderer mid-content).
  std::function<void()> OnMoveTo;
  // Counts path calls only while ThrowAt is nonzero.
  int PathCalls = 0;

  // Formats with two decimals, then trims trailing zeros and the dot: 2.5 gives "2.5", 3.0 gives
  // "3", and -0.003 gives "0".
  static std::string N(double V) {
    // Zeroes values that would print as 0.00, so a negative near-zero value never shows up as
    // "-0".
    if (std::fabs(V) < 0.005) V = 0;
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", V);
    std::string s = b;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  }
  // Prints at least six uppercase hex digits, zero-padded, so 0xFF prints as "0000FF".
  static std::string Hex(uint32_t V) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", V);
    return b;
  }
  void Add(const std::string& S) { Log.push_back(S); }
  void AddState(const std::string& S) {
    if (LogState) Log.push_back(S);
  }
  void Count() {
    // Throws on the call whose count equals ThrowAt. With ThrowAt 3, the third MoveTo or
    // AddLineToPath throws.
    if (ThrowAt && ++PathCalls == ThrowAt) throw std::runtime_error("device failure");
  }

  void BeginPath() override { Add("BeginPath"); }
  void MoveTo(double X, double Y) override {
    // The hook runs before Count, so it still runs on the call that throws.
    if (OnMoveTo) OnMoveTo();
    // Counting comes before Add, so a call that throws leaves no log line.
    Count();
    Add("MoveTo " + N(X) + " " + N(Y));
  }
  void AddLineToPath(double X, double Y) override {
    Count();
    Add("LineTo " + N(X) + " " + N(Y));
  }
  void AddBezierToPath(double A, double B, double C, double D, double E, double F) override {
    Add("Bezier " + N(A) + " " + N(B) + " " + N(C) + " " + N(D) + " " + N(E) + " " + N(F));
  }
  void AddQBezierToPath(double A, double B, double C, double D) override {
    Add("QBezier " + N(A) + " " + N(B) + " " + N(C) + " " + N(D));
  }
  void ClosePath() override { Add("ClosePath"); }
  void StrokePath() override { Add("StrokePath"); }
  void FillPath() override { Add("FillPath"); }
  void StrokeAndFillPath() override { Add("StrokeAndFillPath"); }
  void NullPath() override { Add("NullPath"); }
  void FillClippingPath() override { Add("FillClippingPath"); }
  void SetClippingPath(TPDFFillMode M) override {
    // Marks the clip as changed, so the next GetCurrentClipRegion returns a new handle.
    RegionDirty = true;
    Add(std::string("SetClippingPath ") + (M == pfAlternate ? "evenodd" : "nonzero"));
  }
  // Gives the same handle until the clip changes. For example: Get gives 1, Get gives 1 again,
  // then after SetClippingPath, Get gives 2.
  int GetCurrentClipRegion() override {
    if (RegionDirty) {
      LastRegion = NextRegion++;
      RegionDirty = false;
    }
    Add("GetClip " + std::to_string(LastRegion));
    return LastRegion;
  }
  void SetClippingRegion(int R) override { Add("SetClip " + std::to_string(R)); }
  void SetFillColor(TColor C) override {
    TPDFVelmor::SetFillColor(C);
    AddState("FillColor " + Hex(C));
  }
  void SetStrokeColor(TColor C) override {
    TPDFVelmor::SetStrokeColor(C);
    AddState("StrokeColor " + Hex(C));
  }
  void SetFillPattern(TBRKPattern* P) override {
    TPDFVelmor::SetFillPattern(P);
    AddState(P ? "FillPattern" : "FillPattern none");
  }
  void SetStrokePattern(TBRKPattern* P) override {
    TPDFVelmor::SetStrokePattern(P);
    AddState("StrokePattern");
  }
  void SetFillAlpha(double A) override { AddState("FillAlpha " + N(A)); }
  void SetStrokeAlpha(double A) override { AddState("StrokeAlpha " + N(A)); }
  void SetLineWidth(double W) override { AddState("LineWidth " + N(W)); }
  void SetLineCapStyle(int S) override { AddState("Cap " + std::to_string(S)); }
  void SetLineJoinStyle(int S) override { AddState("Join " + std::to_string(S)); }
  void SetMiterLimit(double L) override { AddState("Miter " + N(L)); }
  void SetLineDash(const TGPDashArray& D, double Phase) override {
    std::string s = "Dash [";
    // Joins the entries with spaces, so {3, 1.5} with phase 0 logs "Dash [3 1.5] 0".
    for (size_t i = 0; i < D.size(); ++i) s += (i ? " " : "") + N(D[i]);
    AddState(s + "] " + N(Phase));
  }
  void SetBlendMode(TPDFBlendMode M) override { AddState("Blend " + std::to_string(int(M))); }
  void SetFillMode(TPDFFillMode M) override {
    // Any mode other than pfAlternate or pfWinding logs "none".
    AddState(std::string("FillMode ") + (M == pfAlternate ? "evenodd" : M == pfWinding ? "nonzero" : "none"));
  }
  void SetCurrentXForm(const TPDFXForm& F) override {
    AddState("XForm");
    (void)F;
  }
};

}  // namespace kfv
