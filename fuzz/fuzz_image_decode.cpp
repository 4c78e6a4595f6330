// Encoded pictures of the device (BMP, PNG, JPEG, TIFF) decode or fail cleanly.
#include "fuzz/fuzz_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return kfv::fuzz::ImageDecodeOneInput(Data, Size);
}
