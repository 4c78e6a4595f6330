// jbig2dec, the standalone JBIG2 decoder, as the oracle of our JBIG2 pages:
// embedded streams (with their globals) written to a private folder and
// decoded to PBM, and the JBIG2 streams of PDF files found through our own
// object layer.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/dict_access.h"
#include "engine/core/pdf_document.h"

namespace kfv::jbig2_test {

// A page as 0/1 bytes (1 black), row after row.
struct TJBIG2Page {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
};

inline std::string ReadBytes(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A binary PBM (P4); nullopt when the file is not one.
inline std::optional<TJBIG2Page> ParsePBM(const std::string& Data) {
  std::istringstream in(Data);
  std::string magic;
  in >> magic;
  if (magic != "P4") return std::nullopt;
  auto number = [&]() {
    int v = -1;
    in >> std::ws;
    while (in.peek() == '#') {
      std::string skip;
      std::getline(in, skip);
      in >> std::ws;
    }
    in >> v;
    return v;
  };
  TJBIG2Page p;
  p.Width = number();
  p.Height = number();
  if (p.Width <= 0 || p.Height <= 0) return std::nullopt;
  in.get();  // the one white-space byte before the data
  const size_t rowBytes = (size_t(p.Width) + 7) / 8;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < rowBytes * size_t(p.Height)) return std::nullopt;
  p.Pixels.resize(size_t(p.Width) * size_t(p.Height));
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x)
      p.Pixels[size_t(y) * size_t(p.Width) + size_t(x)] =
          uint8_t((uint8_t(data[size_t(y) * rowBytes + size_t(x / 8)]) >> (7 - x % 8)) & 1);
  return p;
}

inline bool HaveJBIG2Dec() { return std::system("jbig2dec --version >/dev/null 2>&1") == 0; }

// jbig2dec's page of an embedded stream (or, File set, of a JBIG2 file);
// nullopt when it decodes none.
inline std::optional<TJBIG2Page> JBIG2DecPage(const std::string& Data, const std::string& Globals, bool File = false) {
  char dirTemplate[] = "/tmp/kfv-jbig2-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) return std::nullopt;
  const std::filesystem::path d(dir);
  auto write = [](const std::filesystem::path& P, const std::string& S) {
    std::ofstream(P, std::ios::binary).write(S.data(), std::streamsize(S.size()));
  };
  write(d / "page.jb2", Data);
  std::string cmd = std::string("jbig2dec -q ") + (File ? "" : "-e ") + "-t pbm -o '" + (d / "out.pbm").string() + "' ";
  if (!Globals.empty()) {
    write(d / "globals.jb2", Globals);
    cmd += "'" + (d / "globals.jb2").string() + "' ";
  }
  cmd += "'" + (d / "page.jb2").string() + "' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  std::optional<TJBIG2Page> page;
  if (rc == 0 || std::filesystem::exists(d / "out.pbm")) page = ParsePBM(ReadBytes(d / "out.pbm"));
  std::filesystem::remove_all(d);
  return page;
}

inline std::optional<TJBIG2Page> JBIG2DecFilePage(const std::string& Data) { return JBIG2DecPage(Data, {}, true); }

// One JBIG2Decode image of a PDF file: its data (after any filters before
// the codec) and the decoded data of its JBIG2Globals stream.
struct TJBIG2Stream {
  int32_t Object = 0;
  std::string Data, Globals;
};

inline std::vector<TJBIG2Stream> JBIG2Streams(const std::filesystem::path& File) {
  std::vector<TJBIG2Stream> out;
  TPDFDocument doc;
  doc.LoadFromBytes(ReadBytes(File), u"");
  for (int32_t n = 1; n <= doc.MaxObjNum(); ++n) {
    TPDFIndObj* obj = doc.FindObj(n);
    auto* stream = obj ? PDFCast<TPDFStream>(obj->GetObj()) : nullptr;
    if (!stream || !stream->Dictionary()) continue;
    TPDFObject* filter = PDFEntry(stream->Dictionary(), "Filter", {});
    if (!filter || filter->OutputText().find("JBIG2Decode") == std::string::npos) continue;
    TJBIG2Stream s;
    s.Object = n;
    s.Data = stream->GetDecodedStream();
    TPDFObject* parms = PDFEntry(stream->Dictionary(), "DecodeParms", {});
    if (auto* a = PDFCast<TPDFArray>(parms)) parms = a->Count() ? PDFResolve(a->GetItem(a->Count() - 1), {}) : nullptr;
    if (auto* p = PDFCast<TPDFDictionary>(parms))
      if (auto* g = PDFCast<TPDFStream>(PDFEntry(p, "JBIG2Globals", {}))) s.Globals = g->GetDecodedStream();
    out.push_back(std::move(s));
  }
  return out;
}

// The corpus files that hold a JBIG2Decode filter, by name.
inline std::vector<std::filesystem::path> CorpusJBIG2Files() {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path dir = std::filesystem::path(KFV_CORPUS_DIR) / "pdfjs";
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".pdf") continue;
    if (ReadBytes(e.path()).find("JBIG2Decode") != std::string::npos) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace kfv::jbig2_test
