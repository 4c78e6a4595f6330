// Renders pages FIRST..LAST (default: all) of FILE through the engine facade
// at DPI and prints one line per page: page, microseconds (render and PNG),
// PNG bytes; then the median, the total and the peak resident memory.
// The file is opened once, as a reader keeps a shown document open; with
// --reopen every page gets a facade of its own and opens the file again.
// With --print OUT the pages are printed instead, as one job to a PDF file
// (a Letter sheet at DPI without margins): the job's time and size. With
// --png DIR each page's PNG is written to DIR/page-N.png.
#include <sys/resource.h>

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/platform/printing.h"
#include "engine/render/brakapdf.h"

using namespace kfv;

namespace {

using TClock = std::chrono::steady_clock;

struct TOpen {
  std::unique_ptr<TToravelPDFLibrary> Lib = std::make_unique<TToravelPDFLibrary>();
  int Handle = 0;
};

bool Open(TOpen& O, const std::string& File) {
  O.Lib = std::make_unique<TToravelPDFLibrary>();
  O.Handle = O.Lib->DAOpenFile(UTF8ToWide(File), u"");
  return O.Handle != 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool reopen = false;
  std::string printTo;
  int a = 1;
  if (a < argc && std::strcmp(argv[a], "--reopen") == 0) reopen = true, ++a;
  if (a + 1 < argc && std::strcmp(argv[a], "--print") == 0) printTo = argv[a + 1], a += 2;
  std::string pngDir;
  if (a + 1 < argc && std::strcmp(argv[a], "--png") == 0) pngDir = argv[a + 1], a += 2;
  if (argc - a < 2) {
    std::fprintf(stderr, "usage: render_pages [--reopen] [--print OUT.pdf] [--png DIR] DPI FILE [FIRST [LAST]]\n");
    return 2;
  }
  const double dpi = std::atof(argv[a]);
  const std::string file = argv[a + 1];
  TOpen doc;
  if (!Open(doc, file)) {
    std::fprintf(stderr, "cannot open %s (%d)\n", file.c_str(), doc.Lib->LastErrorCode());
    return 1;
  }
  const int count = doc.Lib->DAGetPageCount(doc.Handle);
  const int first = argc - a > 2 ? std::max(1, std::atoi(argv[a + 2])) : 1;
  const int last = argc - a > 3 ? std::min(count, std::atoi(argv[a + 3])) : count;
  if (!printTo.empty()) {
    doc.Lib.reset();  // its open file would refuse the whole-file load
    const auto t0 = TClock::now();
    TToravelPDFLibrary lib;
    const int dots = int(dpi);
    lib.RegisterPrinter("File", [&] {
      return CreateFilePrintBackend(printTo, GeometryFromMedia(21590, 27940, 0, 0, 0, 0, dots));
    });
    const bool ok = lib.LoadFromFile(UTF8ToWide(file), u"") == 1 &&
                    lib.PrintDocument(u"File", first, last, lib.PrintOptions(0, 1, u"render_pages")) == 1;
    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - t0).count();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(printTo, ec);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("printed\t%d\tus\t%lld\tbytes\t%llu\tpeak_kb\t%ld%s\n", last - first + 1, us,
                ec ? 0ull : (unsigned long long)bytes, ru.ru_maxrss, ok ? "" : "\tfailed");
    if (!ok) std::fprintf(stderr, "%d %s\n", lib.LastErrorCode(), lib.LastRenderError().c_str());
    return ok ? 0 : 1;
  }
  std::vector<long long> times;
  for (int page = first; page <= last; ++page) {
    const auto t0 = TClock::now();
    if (reopen && !Open(doc, file)) return 1;
    TMemoryStream png;
    const int ref = doc.Lib->DAFindPage(doc.Handle, page);
    const bool ok = ref && doc.Lib->DARenderPageToStream(doc.Handle, ref, kRenderFormatPNG, dpi, png);
    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - t0).count();
    times.push_back(us);
    if (!pngDir.empty() && ok) {
      const std::string out = pngDir + "/page-" + std::to_string(page) + ".png";
      if (FILE* f = std::fopen(out.c_str(), "wb")) {
        std::fwrite(png.Bytes().data(), 1, png.Bytes().size(), f);
        std::fclose(f);
      }
    }
    std::printf("%d\t%lld\t%zu%s\n", page, us, png.Bytes().size(), ok ? "" : "\tfailed");
  }
  if (times.empty()) return 0;
  long long total = 0;
  for (long long t : times) total += t;
  std::vector<long long> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 ? double(sorted[n / 2]) : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("pages\t%zu\tmedian_us\t%.0f\ttotal_us\t%lld\tpeak_kb\t%ld\n", n, median, total, ru.ru_maxrss);
  return 0;
}
