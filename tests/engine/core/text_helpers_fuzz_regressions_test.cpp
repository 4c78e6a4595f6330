// Replays every input stored under fuzz/regressions/<target>/ for the text
// helpers through the entry point of that fuzz target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fuzz/text_helper_entries.h"

namespace {

void ReplayAll(const char* target, const std::function<void(const uint8_t*, size_t)>& entry) {
  const std::filesystem::path dir = std::filesystem::path(KFV_SOURCE_DIR) / "fuzz" / "regressions" / target;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.path().filename().string());
    entry(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
}

TEST(TextHelperFuzzRegressions, Replay) {
  ReplayAll("fuzz_utf_converters", kfv::fuzz::FuzzUTFConverters);
  ReplayAll("fuzz_pdf_text_strings", kfv::fuzz::FuzzPDFTextStrings);
  ReplayAll("fuzz_number_text", kfv::fuzz::FuzzNumberText);
}

// The entry points themselves on a few inputs that reach every branch.
TEST(TextHelperFuzzRegressions, EntryPointsAcceptSamples) {
  const std::string samples[] = {
      "", "A", "\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80", "\xFE\xFF\x00\x41\xD8\x3D", "\xFF\xFE\x41\x00",
      "\xE7\x02\xF8\x00xyz", "-12.5", "$7F", "1e5", std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F\x05#,##0.00", 17),
  };
  for (const std::string& s : samples) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    kfv::fuzz::FuzzUTFConverters(p, s.size());
    kfv::fuzz::FuzzPDFTextStrings(p, s.size());
    kfv::fuzz::FuzzNumberText(p, s.size());
  }
}

}  // namespace
