// The PostScript calculator: tokenising and running any program text must
// end quickly with a result or EPDFFunctionError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/device/pdf_functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view text(reinterpret_cast<const char*>(Data), Size);
  try {
    kfv::TPDFCalculatorProgram program(text);
    kfv::TPDFDoubleArray y;
    program.Run({0.25, 0.5, 0.75}, y, 4);
    program.Run({-1e9, 1e9}, y, 1);
  } catch (const kfv::EPDFFunctionError&) {
  }
  return 0;
}
