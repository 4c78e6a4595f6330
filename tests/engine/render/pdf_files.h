// Small PDF files for the facade and printing tests, written into a fresh
// folder that goes with the object.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/core/pdf_test_writer.h"

namespace kfv {

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kfv-render-XXXXXX").string();
    if (mkdtemp(tmpl.data())) Path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  std::string File(const std::string& Name) const { return (std::filesystem::path(Path) / Name).string(); }
  std::string Write(const std::string& Name, const std::string& Bytes) const {
    const std::string p = File(Name);
    std::ofstream(p, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
    return p;
  }
  std::string Path;
};

// DejaVu Sans, the font the text fixtures embed (tests skip where it is missing).
inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A document of one page per content, each page MediaBox Box, with an /Info
// dictionary holding a Title.
inline std::string PagesPdf(const std::vector<std::string>& Contents, const std::string& Box = "[0 0 612 792]",
                            const std::string& PageExtra = "") {
  TestPdfWriter w;
  const int n = int(Contents.size());
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  w.Obj(3, "<< /Title (Render test) /Author (KelvoPDF) >>");
  for (int i = 0; i < n; ++i) {
    w.Obj(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox " + Box + " /Contents " + std::to_string(11 + 2 * i) +
                          " 0 R /Resources << >> " + PageExtra + " >>");
    w.Stream(11 + 2 * i, "", Contents[size_t(i)]);
  }
  w.Table("/Root 1 0 R /Info 3 0 R");
  return w.Out;
}

// Copies In to Out through qpdf with the given options between them (an
// --encrypt group ends with "--").
inline bool Qpdf(const std::string& In, const std::string& Out, const std::string& Args) {
  const std::string cmd = "qpdf --allow-weak-crypto '" + In + "' " + Args + " '" + Out + "' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  return rc == 0 || (WIFEXITED(rc) && WEXITSTATUS(rc) == 3);  // 3: warnings
}

}  // namespace kfv
