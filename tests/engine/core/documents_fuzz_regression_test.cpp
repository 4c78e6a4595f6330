// Replays the saved inputs of the document fuzz targets through their entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_documents.h"

namespace {

template <class F>
void ReplayDir(const char *Target, F Entry) {
  const std::filesystem::path Dir = std::filesystem::path(KFV_SOURCE_DIR) / "fuzz/regressions" / Target;
  if (!std::filesystem::is_directory(Dir)) return;
  for (const auto &E : std::filesystem::directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    std::ifstream In(E.path(), std::ios::binary);
    const std::string Input((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(E.path().filename().string());
    Entry(reinterpret_cast<const std::uint8_t *>(Input.data()), Input.size());
  }
}

}  // namespace

TEST(DocumentsFuzzRegression, XRefReader) { ReplayDir("fuzz_xref_reader", kfv::fuzz::XRefReaderOneInput); }
TEST(DocumentsFuzzRegression, RawAnalyser) { ReplayDir("fuzz_raw_analyser", kfv::fuzz::RawAnalyserOneInput); }
TEST(DocumentsFuzzRegression, DocumentOpen) { ReplayDir("fuzz_document_open", kfv::fuzz::DocumentOpenOneInput); }
