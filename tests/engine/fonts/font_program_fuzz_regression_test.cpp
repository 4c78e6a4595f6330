// Replays the saved inputs and seeds of the Type 1 and CFF fuzz targets.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_font_programs.h"
#include "tests/fuzz_replay.h"

namespace {

// Feeds each input through Entry twice over: first those ReplayTarget finds under the target's
// name, then every file of the target's seed folder in the source tree.
void Replay(const char* Target, int (*Entry)(const uint8_t*, size_t)) {
  kfv::fuzz_replay::ReplayTarget(Target, Entry);
  kfv::fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/seeds" / Target, Entry);
}

TEST(FontProgramFuzzRegression, Type1Programs) { Replay("fuzz_type1_program", kfv::fuzz::Type1ProgramOneInput); }

TEST(FontProgramFuzzRegression, CffPrograms) { Replay("fuzz_cff_program", kfv::fuzz::CffProgramOneInput); }

// A captureless lambda converts to Replay's function pointer; it fixes CharstringOneInput's flag
// to true for Type 1 charstrings.
TEST(FontProgramFuzzRegression, Type1Charstrings) {
  Replay("fuzz_type1_charstring", [](const uint8_t* D, size_t S) { return kfv::fuzz::CharstringOneInput(D, S, true); });
}

// The same entry with the flag false reads Type 2 charstrings.
TEST(FontProgramFuzzRegression, Type2Charstrings) {
  Replay("fuzz_type2_charstring",
         [](const uint8_t* D, size_t S) { return kfv::fuzz::CharstringOneInput(D, S, false); });
}

}  // namespace
