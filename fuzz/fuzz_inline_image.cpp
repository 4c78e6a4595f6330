// The image decoder on content streams holding inline images.
#include "fuzz/fuzz_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return kfv::fuzz::InlineImageOneInput(Data, Size);
}
