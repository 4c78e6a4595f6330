// Drawing-device calls with hostile numbers: cairo must never fall into its
// error state and the device must keep painting.
#include "fuzz/fuzz_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return kfv::fuzz::DeviceOneInput(Data, Size);
}
