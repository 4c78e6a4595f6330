/*
 * Passes each fuzzer input unchanged to the shared document-open entry.
 */
#include "fuzz/fuzz_documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  return kfv::fuzz::DocumentOpenOneInput(Data, Size);
}
