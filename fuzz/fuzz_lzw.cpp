// LZW with both fill orders, early change on and off, and its predictor: never a crash, a hang or unbounded memory.
#include "fuzz/stream_filter_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  kfv::fuzz::FuzzLZW(Data, Size);
  return 0;
}
