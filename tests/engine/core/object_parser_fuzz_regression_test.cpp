// Replays the saved inputs of the object-parser fuzz target through its entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_object_parser.h"
#include "tests/fuzz_replay.h"

namespace {

void Replay(const std::string& input) {
  kfv::fuzz::ObjectParserOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(ObjectParserFuzzRegression, SavedInputsAndSeeds) {
  kfv::fuzz_replay::ReplayTarget("fuzz_object_parser", kfv::fuzz::ObjectParserOneInput);
  kfv::fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/seeds/fuzz_object_parser",
                                 kfv::fuzz::ObjectParserOneInput);
  // Shapes at the edges: deep nesting, unbalanced brackets, lone bytes.
  Replay(std::string(5000, '['));
  Replay(std::string(5000, '('));
  Replay(std::string(5000, '<'));
  Replay("<<");
  Replay("/");
  Replay("\\");
}

}  // namespace
