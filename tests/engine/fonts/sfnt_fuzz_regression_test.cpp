// Replays the saved inputs and seeds of the sfnt fuzz target through its entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_sfnt.h"
#include "tests/fuzz_replay.h"

namespace {

TEST(SfntFuzzRegression, SavedInputsAndSeeds) {
  kfv::fuzz_replay::ReplayTarget("fuzz_sfnt_parser", kfv::fuzz::SfntParserOneInput);
  kfv::fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/seeds/fuzz_sfnt_parser",
                                 kfv::fuzz::SfntParserOneInput);
}

}  // namespace
