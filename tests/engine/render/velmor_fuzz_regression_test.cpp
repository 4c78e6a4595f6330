// Replays the saved inputs of the device and BMP fuzz targets through their entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_device.h"

namespace {

// Feeds each regular file under fuzz/regressions/Name in the source tree to entry as raw bytes; a
// missing directory means nothing to replay, so the test still passes.
template <typename Entry>
void ReplayDir(const char* Name, Entry entry) {
  const std::filesystem::path dir = std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/regressions" / Name;
  if (!std::filesystem::is_directory(dir)) return;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    // Reads the whole file in binary mode; an empty file is passed with size 0.
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Puts the file's name into any failure reported while it runs.
    SCOPED_TRACE(e.path().filename().string());
    entry(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

TEST(DeviceFuzzRegression, SavedInputsAndHostileNumbers) {
  // Every operation with every special number, in both models.
  for (std::uint8_t head : {0, 1, 2, 4, 8, 16, 29}) {
    // 7 head bytes × 27 ops × 12 special bytes gives 2268 programs, each built from the same byte
    // layout.
    for (std::uint8_t op = 0; op < 27; ++op)
      for (std::uint8_t special = 200; special < 212; ++special) {
        std::string prog(1, char(head));
        for (std::uint8_t pre : {0, 1}) prog += std::string{char(pre), char(special), char(special)};
        prog += std::string{char(2), char(special), char(special), char(10), char(0)};
        prog += std::string(1, char(op));
        prog += std::string(16, char(special));
        prog += std::string{char(7), char(11), char(14), char(3), char(special), '\0', char(205), char(6)};
        // Nothing is checked on the result; the run passes as long as the entry returns.
        kfv::fuzz::DeviceOneInput(reinterpret_cast<const std::uint8_t*>(prog.data()), prog.size());
      }
  }
  // Saved inputs for each target live in a directory named after that target.
  ReplayDir("fuzz_device", kfv::fuzz::DeviceOneInput);
  ReplayDir("fuzz_bmp", kfv::fuzz::BMPOneInput);
}

}  // namespace
