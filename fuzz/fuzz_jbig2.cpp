// JBIG2 streams with and without globals: hostile segments fail cleanly, within the budgets.
#include "fuzz/fuzz_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return kfv::fuzz::JBIG2OneInput(Data, Size); }
