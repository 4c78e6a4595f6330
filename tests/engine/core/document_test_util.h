// Shared helpers of the document tests: temporary files and fixture paths.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace doctest_util {

// A file in a private temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string &Bytes, const std::string &Name = "t.pdf") {
    static std::atomic<int> Counter{0};
    Dir = std::filesystem::temp_directory_path() /
          ("kfv_doc_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
    std::filesystem::create_directories(Dir);
    Path = Dir / Name;
    std::ofstream f(Path, std::ios::binary);
    f.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  std::u16string Wide() const { return Path.u16string(); }
  std::filesystem::path Dir, Path;
};

inline std::string ReadFile(const std::filesystem::path &P) {
  std::ifstream f(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::filesystem::path Fixture(const std::string &Name) {
  return std::filesystem::path(KFV_TEST_DATA_DIR) / "encrypted" / (Name + ".pdf");
}

}  // namespace doctest_util
