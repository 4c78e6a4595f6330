// Replays the saved inputs of the object-parser fuzz target through its entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_object_parser.h"

namespace {

void Replay(const std::string& input) {
  kfv::fuzz::ObjectParserOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

void ReplayFolder(const std::filesystem::path& dir) {
  if (!std::filesystem::is_directory(dir)) return;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    Replay(input);
  }
}

TEST(ObjectParserFuzzRegression, SavedInputsAndSeeds) {
  const std::filesystem::path top(KFV_SOURCE_DIR);
  ReplayFolder(top / "fuzz/regressions/fuzz_object_parser");
  ReplayFolder(top / "fuzz/seeds/fuzz_object_parser");
  // Shapes at the edges: deep nesting, unbalanced brackets, lone bytes.
  Replay(std::string(5000, '['));
  Replay(std::string(5000, '('));
  Replay(std::string(5000, '<'));
  Replay("<<");
  Replay("/");
  Replay("\\");
}

}  // namespace
