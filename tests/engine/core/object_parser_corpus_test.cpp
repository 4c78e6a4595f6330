// Real-world files: every object text after an "obj" keyword in the first
// part of each corpus file parses without a crash, and typical dictionaries
// come out as dictionaries whose text reads back the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/pdf_objects.h"

namespace kfv {
namespace {

TEST(ObjectParserCorpus, ObjectTextsOfRealFiles) {
  const std::filesystem::path dir = std::filesystem::path(KFV_CORPUS_DIR) / "pdfjs";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  size_t files = 0, objects = 0, dictionaries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string data(256 * 1024, '\0');  // bounded: the head of each file
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(in.gcount()));
    ++files;
    TPDFStructure s;
    for (size_t at = data.find("obj"); at != std::string::npos; at = data.find("obj", at + 3)) {
      if (at > 0 && data[at - 1] == 'd') continue;  // "endobj"
      std::string_view text = std::string_view(data).substr(at + 3, 64 * 1024);
      int32_t length = -1;
      TPDFObject* obj = s.DecodeWithLength(text, length);
      ASSERT_NE(obj, nullptr);
      ASSERT_GE(length, 0);
      ASSERT_LE(static_cast<size_t>(length), text.size());
      ++objects;
      if (auto* dict = PDFCast<TPDFDictionary>(obj)) {
        ++dictionaries;
        const std::string out = dict->OutputText();
        TPDFStructure again;
        EXPECT_EQ(again.Decode(out)->OutputText(), out) << entry.path().filename();
      }
    }
  }
  EXPECT_GT(files, 0u);
  EXPECT_GT(dictionaries, objects / 4);
}

}  // namespace
}  // namespace kfv
