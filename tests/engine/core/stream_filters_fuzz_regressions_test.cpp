// Replays every input stored under fuzz/regressions/<target>/ through the entry point
// of that fuzz target, so that inputs which once failed keep passing in CI.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/decoded_stream_entry.h"
#include "fuzz/stream_filter_entries.h"

namespace {

void ReplayAll(const char* target, const std::function<void(const uint8_t*, size_t)>& entry) {
  const std::filesystem::path dir = std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "regressions" / target;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.path().filename().string());
    entry(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
  kfv::SetDecodedSizeLimit(0);
}

TEST(StreamFilterFuzzRegressions, Replay) {
  ReplayAll("fuzz_flate", kfv::fuzz::FuzzFlate);
  ReplayAll("fuzz_lzw", kfv::fuzz::FuzzLZW);
  ReplayAll("fuzz_ascii85", kfv::fuzz::FuzzASCII85);
  ReplayAll("fuzz_runlength", kfv::fuzz::FuzzRunLength);
  ReplayAll("fuzz_decoded_stream", kfv::fuzz::FuzzDecodedStream);
}

}  // namespace
