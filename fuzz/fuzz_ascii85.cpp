// ASCII85 text of any shape: never a crash, a hang or unbounded memory.
#include "fuzz/stream_filter_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  kfv::fuzz::FuzzASCII85(Data, Size);
  return 0;
}
