// Replays stored fuzz inputs through a fuzz target's entry point, so that
// inputs which once failed keep passing in CI.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kfv::fuzz_replay {

// Runs every regular file in `Dir` through `Entry(data, size)`; a missing
// folder replays nothing.
template <class F>
void ReplayFolder(const std::filesystem::path &Dir, F &&Entry) {
  if (!std::filesystem::is_directory(Dir)) return;
  for (const auto &E : std::filesystem::directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    std::ifstream In(E.path(), std::ios::binary);
    const std::string Input((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(E.path().filename().string());
    Entry(reinterpret_cast<const std::uint8_t *>(Input.data()), Input.size());
  }
}

// The inputs saved under fuzz/regressions/<Target>/.
template <class F>
void ReplayTarget(const char *Target, F &&Entry) {
  ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "regressions" / Target, Entry);
}

}  // namespace kfv::fuzz_replay
