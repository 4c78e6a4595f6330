/*
 * Passes each fuzzer input unchanged to the shared CMap-text entry.
 */
#include "fuzz/fuzz_cmap_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  return kfv::fuzz::CMapTextOneInput(Data, Size);
}
