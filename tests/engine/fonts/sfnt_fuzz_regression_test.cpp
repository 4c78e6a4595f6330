// Replays the saved inputs and seeds of the sfnt and binary CMap fuzz targets
// through their entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_binary_cmap.h"
#include "fuzz/fuzz_sfnt.h"
#include "tests/fuzz_replay.h"

namespace {

TEST(SfntFuzzRegression, SavedInputsAndSeeds) {
  kfv::fuzz_replay::ReplayTarget("fuzz_sfnt_parser", kfv::fuzz::SfntParserOneInput);
  kfv::fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/seeds/fuzz_sfnt_parser",
                                 kfv::fuzz::SfntParserOneInput);
}

TEST(BinaryCMapFuzzRegression, SavedInputsAndSeeds) {
  kfv::fuzz_replay::ReplayTarget("fuzz_binary_cmap", kfv::fuzz::BinaryCMapOneInput);
  kfv::fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/seeds/fuzz_binary_cmap",
                                 kfv::fuzz::BinaryCMapOneInput);
}

}  // namespace
