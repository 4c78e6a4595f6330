#pragma once
// Anti-aliased coverage of a small filled path (a glyph) under the non-zero
// winding rule, without a drawing library: every edge adds the signed area
// it leaves to its right into the cells of the rows it crosses (exact for
// straight edges, curves being split into short lines), and a running sum
// along each row gives each pixel's share. Overlapping parts of one winding
// direction add up and are capped at full, so their edges can come out a
// little darker than the union's exact area; glyph outlines are drawn right.
//
// This is several times faster than a cairo context per glyph, which is
// what a glyph cache pays for every new glyph, size and place.

#include <cstdint>
#include <vector>

namespace kfv {

class TBRKCoverageAccumulator {
 public:
  // Cells of Width x Height pixels; points are in pixels, y down. Parts of
  // the path outside the cells are cut off (left of them they still cover
  // what lies to their right).
  TBRKCoverageAccumulator(int Width, int Height);
  // The same, its cells in Storage (cleared and sized here): a caller that
  // makes one after another keeps their memory instead of allocating each.
  TBRKCoverageAccumulator(int Width, int Height, std::vector<float>& Storage);

  void MoveTo(double X, double Y);
  void LineTo(double X, double Y);
  void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  // Ends the figure with a line back to its start (filling closes every figure).
  void Close();

  // Coverage bytes (0-255, rounded), Height rows of Width bytes, Stride apart.
  void Write(uint8_t* Out, int Stride);

 private:
  void Edge(double X0, double Y0, double X1, double Y1);
  void Cells(float* Row, double XA, double XB, double H);

  int FWidth, FHeight;
  std::vector<float> FOwn;
  std::vector<float>& FAcc;  // Height rows of Width + 2 cells
  double FX = 0, FY = 0, FStartX = 0, FStartY = 0;
  bool FOpen = false;
};

}  // namespace kfv
