// JPEG through the platform layer: hostile files fail cleanly, within the budgets.
#include "fuzz/fuzz_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return kfv::fuzz::JPEGOneInput(Data, Size); }
