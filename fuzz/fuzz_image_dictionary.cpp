// The image decoder on image dictionaries and their referenced objects.
#include "fuzz/fuzz_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return kfv::fuzz::ImageDictionaryOneInput(Data, Size);
}
