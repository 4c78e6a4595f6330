#pragma once

#include "engine/device/pdf_functions.h"

namespace kfv {

// The outputs of F at X.
inline TPDFDoubleArray Eval(TPDFFunction& F, TPDFDoubleArray X) {
  TPDFDoubleArray Y;
  F.RunFunction(X, Y);
  return Y;
}

}  // namespace kfv
