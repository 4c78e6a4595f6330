// Inputs the codec fuzz targets once failed on keep passing.
#include <gtest/gtest.h>

#include "fuzz/fuzz_codecs.h"
#include "tests/fuzz_replay.h"

namespace kfv {
namespace {

TEST(CodecsFuzzRegression, StoredInputsReplayCleanly) {
  fuzz_replay::ReplayTarget("fuzz_jpeg", fuzz::JPEGOneInput);
  fuzz_replay::ReplayTarget("fuzz_jpx", fuzz::JPXOneInput);
  fuzz_replay::ReplayTarget("fuzz_ccitt", fuzz::CCITTOneInput);
  fuzz_replay::ReplayTarget("fuzz_image_decode", fuzz::ImageDecodeOneInput);
  fuzz_replay::ReplayTarget("fuzz_jbig2", fuzz::JBIG2OneInput);
}

// The seeds the fuzzers start from decode through the same entry points.
TEST(CodecsFuzzRegression, SeedsReplayCleanly) {
  fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_jpeg", fuzz::JPEGOneInput);
  fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_jpx", fuzz::JPXOneInput);
  fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_ccitt", fuzz::CCITTOneInput);
  fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_image_decode",
                            fuzz::ImageDecodeOneInput);
  fuzz_replay::ReplayFolder(std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_jbig2", fuzz::JBIG2OneInput);
}

}  // namespace
}  // namespace kfv
