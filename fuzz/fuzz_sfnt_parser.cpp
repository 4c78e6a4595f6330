/*
 * Runs the shared sfnt font fuzz entry on each libFuzzer input.
 */
#include "fuzz/fuzz_sfnt.h"

// Always returns zero; a broken property aborts inside the entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  return kfv::fuzz::SfntParserOneInput(Data, Size);
}
