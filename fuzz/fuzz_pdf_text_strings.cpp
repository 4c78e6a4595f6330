// pdf text strings: never a crash, and the helpers' invariants hold for any input.
#include "fuzz/text_helper_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  kfv::fuzz::FuzzPDFTextStrings(Data, Size);
  return 0;
}
