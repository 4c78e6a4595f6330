// BMP reader: bad files fail cleanly; good ones round-trip through the writer.
#include "fuzz/fuzz_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return kfv::fuzz::BMPOneInput(Data, Size); }
