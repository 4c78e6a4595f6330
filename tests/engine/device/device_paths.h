#pragma once

#include "engine/device/velmor.h"

namespace kfv {

// Adds the rectangle from (L, T) to (R, B) as one closed figure.
inline void Rect(TPDFVelmor& d, double L, double T, double R, double B) {
  d.MoveTo(L, T);
  d.AddLineToPath(R, T);
  d.AddLineToPath(R, B);
  d.AddLineToPath(L, B);
  d.ClosePath();
}

}  // namespace kfv
