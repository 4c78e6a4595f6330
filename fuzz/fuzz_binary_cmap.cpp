/*
 * Passes each libFuzzer input to kfv::fuzz::BinaryCMapOneInput and returns its result.
 */
#include "fuzz/fuzz_binary_cmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  return kfv::fuzz::BinaryCMapOneInput(Data, Size);
}
