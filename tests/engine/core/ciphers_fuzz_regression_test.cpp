// Replays the saved inputs of the AES-CBC fuzz target through its entry.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/fuzz_aes_cbc.h"
#include "tests/fuzz_replay.h"

namespace {

void Replay(const std::string& input) {
  kfv::fuzz::AESCBCOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(CiphersFuzzRegression, SavedInputsAndEdgeShapes) {
  // Selector, key and data shapes at the edges: empty data, IV only, short
  // keys, whole and partial blocks.
  for (unsigned selector = 0; selector < 8; ++selector)
    for (std::size_t n : {0u, 1u, 16u, 17u, 32u, 48u, 63u, 80u}) {
      std::string input(1 + 33 + n, '\0');
      input[0] = static_cast<char>(selector);
      for (std::size_t i = 1; i < input.size(); ++i) input[i] = static_cast<char>(i * 29);
      Replay(input);
    }
  kfv::fuzz_replay::ReplayTarget("fuzz_aes_cbc", kfv::fuzz::AESCBCOneInput);
}

}  // namespace
