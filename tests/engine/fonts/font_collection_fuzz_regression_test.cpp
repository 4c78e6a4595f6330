// Replays the saved inputs and seeds of the CMap-text and font-analysis fuzz
// targets through their entries.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_cmap_text.h"
#include "fuzz/fuzz_font_analysis.h"
#include "tests/fuzz_replay.h"

namespace {

TEST(FontCollectionFuzzRegression, CMapText) {
  kfv::fuzz_replay::ReplayTarget("fuzz_cmap_text", kfv::fuzz::CMapTextOneInput);
  kfv::fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/seeds/fuzz_cmap_text",
                                 kfv::fuzz::CMapTextOneInput);
}

TEST(FontCollectionFuzzRegression, FontAnalysis) {
  kfv::fuzz_replay::ReplayTarget("fuzz_font_analysis", kfv::fuzz::FontAnalysisOneInput);
  kfv::fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/seeds/fuzz_font_analysis",
                                 kfv::fuzz::FontAnalysisOneInput);
}

}  // namespace
