// Fax data through the decoder's three schemes and the image decoder's path.
#include "fuzz/fuzz_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return kfv::fuzz::CCITTOneInput(Data, Size); }
