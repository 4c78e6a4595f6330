// Inputs the image-decoder fuzz targets once failed on, and their seeds, keep passing.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_images.h"
#include "tests/fuzz_replay.h"

namespace kfv {
namespace {

TEST(ImagesFuzzRegression, SavedInputsAndSeeds) {
  for (const char* target : {"fuzz_image_dictionary", "fuzz_inline_image"}) {
    auto entry = std::string(target) == "fuzz_inline_image" ? fuzz::InlineImageOneInput : fuzz::ImageDictionaryOneInput;
    fuzz_replay::ReplayTarget(target, entry);
    fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "seeds" / target, entry);
  }
}

}  // namespace
}  // namespace kfv
