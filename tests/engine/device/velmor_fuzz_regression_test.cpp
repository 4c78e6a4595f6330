// Replays the saved inputs of the device and BMP fuzz targets through their entries.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/fuzz_device.h"
#include "tests/fuzz_replay.h"

namespace {

TEST(DeviceFuzzRegression, SavedInputsAndHostileNumbers) {
  // Every operation with every special number, in both models.
  for (std::uint8_t head : {0, 1, 2, 4, 8, 16, 29}) {
    for (std::uint8_t op = 0; op < 27; ++op)
      for (std::uint8_t special = 200; special < 212; ++special) {
        std::string prog(1, char(head));
        for (std::uint8_t pre : {0, 1}) prog += std::string{char(pre), char(special), char(special)};
        prog += std::string{char(2), char(special), char(special), char(10), char(0)};
        prog += std::string(1, char(op));
        prog += std::string(16, char(special));
        prog += std::string{char(7), char(11), char(14), char(3), char(special), '\0', char(205), char(6)};
        kfv::fuzz::DeviceOneInput(reinterpret_cast<const std::uint8_t*>(prog.data()), prog.size());
      }
  }
  kfv::fuzz_replay::ReplayTarget("fuzz_device", kfv::fuzz::DeviceOneInput);
  kfv::fuzz_replay::ReplayTarget("fuzz_bmp", kfv::fuzz::BMPOneInput);
}

}  // namespace
