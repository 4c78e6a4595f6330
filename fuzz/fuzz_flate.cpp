// Flate inflation, predictors and the deflate round trip: never a crash, a hang or unbounded memory.
#include "fuzz/stream_filter_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  kfv::fuzz::FuzzFlate(Data, Size);
  return 0;
}
