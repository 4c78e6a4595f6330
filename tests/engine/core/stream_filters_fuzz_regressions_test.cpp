// Replays every input stored under fuzz/regressions/<target>/ through the entry point
// of that fuzz target, so that inputs which once failed keep passing in CI.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fuzz/decoded_stream_entry.h"
#include "fuzz/stream_filter_entries.h"
#include "tests/fuzz_replay.h"

namespace {

void ReplayAll(const char* target, const std::function<void(const uint8_t*, size_t)>& entry) {
  kfv::fuzz_replay::ReplayTarget(target, entry);
  kfv::SetDecodedSizeLimit(0);
}

TEST(StreamFilterFuzzRegressions, Replay) {
  ReplayAll("fuzz_flate", kfv::fuzz::FuzzFlate);
  ReplayAll("fuzz_lzw", kfv::fuzz::FuzzLZW);
  ReplayAll("fuzz_ascii85", kfv::fuzz::FuzzASCII85);
  ReplayAll("fuzz_runlength", kfv::fuzz::FuzzRunLength);
  ReplayAll("fuzz_decoded_stream", kfv::fuzz::FuzzDecodedStream);
}

}  // namespace
