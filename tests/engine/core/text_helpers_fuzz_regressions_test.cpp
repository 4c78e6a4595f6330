// Replays every input stored under fuzz/regressions/<target>/ for the text
// helpers through the entry point of that fuzz target.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/text_helper_entries.h"
#include "tests/fuzz_replay.h"

namespace {

using kfv::fuzz_replay::ReplayTarget;

TEST(TextHelperFuzzRegressions, Replay) {
  ReplayTarget("fuzz_utf_converters", kfv::fuzz::FuzzUTFConverters);
  ReplayTarget("fuzz_pdf_text_strings", kfv::fuzz::FuzzPDFTextStrings);
  ReplayTarget("fuzz_number_text", kfv::fuzz::FuzzNumberText);
}

// The entry points themselves on a few inputs that reach every branch.
TEST(TextHelperFuzzRegressions, EntryPointsAcceptSamples) {
  const std::string samples[] = {
      "",
      "A",
      "\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80",
      "\xFE\xFF\x00\x41\xD8\x3D",
      "\xFF\xFE\x41\x00",
      "\xE7\x02\xF8\x00xyz",
      "-12.5",
      "$7F",
      "1e5",
      std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F\x05#,##0.00", 17),
  };
  for (const std::string& s : samples) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    kfv::fuzz::FuzzUTFConverters(p, s.size());
    kfv::fuzz::FuzzPDFTextStrings(p, s.size());
    kfv::fuzz::FuzzNumberText(p, s.size());
  }
}

}  // namespace
