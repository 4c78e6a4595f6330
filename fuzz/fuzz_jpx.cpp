// JPEG 2000 through the platform layer and the component placement.
#include "fuzz/fuzz_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return kfv::fuzz::JPXOneInput(Data, Size); }
