/*
 * Runs the shared charstring entry on each input, with false.
 */
#include "fuzz/fuzz_font_programs.h"

// Returns whatever the shared entry returns for the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  return kfv::fuzz::CharstringOneInput(Data, Size, false);
}
