// Object parser on arbitrary text: never crashes, hangs or leaks, and what it
// reads writes out as text that reads back the same.
#include "fuzz/fuzz_object_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return kfv::fuzz::ObjectParserOneInput(Data, Size);
}
