// GetDecodedStream over any dictionary text and data: never a crash, a hang or
// unbounded memory, whatever the filter names, parameters and references.
#include "fuzz/decoded_stream_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  kfv::fuzz::FuzzDecodedStream(Data, Size);
  return 0;
}
