/*
 * Passes each fuzzer input unchanged to the shared content-stream entry.
 */
#include "fuzz/fuzz_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return kfv::fuzz::ContentStreamOneInput(Data, Size);
}
