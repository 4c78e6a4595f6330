/*
 * Passes each fuzzer input unchanged to the shared font-analysis entry.
 */
#include "fuzz/fuzz_font_analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  return kfv::fuzz::FontAnalysisOneInput(Data, Size);
}
