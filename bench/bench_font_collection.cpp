// Font analysis per page over the shared corpus: every font a page's
// resources name (and those of its form XObjects) analysed as the viewing road
// does, one collection per open file and font objects parsed afresh per page;
// without glyph producers, and with them (embedded programs loaded, installed
// stand-ins read). Beside it pdffonts (poppler-utils) lists the fonts of the
// same files in the same run; its time includes starting the process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "engine/core/smart_pdf_link.h"
#include "engine/fonts/font_collection.h"
#include "tests/engine/fonts/page_fonts.h"

namespace {

namespace fs = std::filesystem;
using namespace kfv;

struct TCorpusFile {
  std::string Path;
  std::u16string Password;
  int32_t Pages = 0;
  std::shared_ptr<TSmartPDFLink> Link;  // kept open: opening is not measured
};

std::u16string Widen(const std::string& S) { return std::u16string(S.begin(), S.end()); }

// The corpus files that open, opened, with their page counts.
const std::vector<TCorpusFile>& Corpus() {
  static const std::vector<TCorpusFile> Files = [] {
    std::vector<TCorpusFile> Out;
    const fs::path Dir = fs::path(KFV_CORPUS_DIR) / "pdfjs";
    std::map<std::string, std::string> Passwords;
    std::ifstream Tsv(fs::path(KFV_CORPUS_DIR) / "pdfjs-passwords.tsv");
    for (std::string Line; std::getline(Tsv, Line);)
      if (const size_t Tab = Line.find('\t'); Tab != std::string::npos)
        Passwords[Line.substr(0, Tab)] = Line.substr(Tab + 1);
    if (!fs::is_directory(Dir)) return Out;
    std::vector<fs::path> Paths;
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.is_regular_file() && E.path().extension() == ".pdf") Paths.push_back(E.path());
    std::sort(Paths.begin(), Paths.end());
    for (const fs::path& P : Paths) {
      TCorpusFile F{P.string(), Widen(Passwords[P.filename().string()]), 0, nullptr};
      F.Link = std::make_shared<TSmartPDFLink>(P.u16string(), F.Password, true);
      if (!F.Link->Okay()) continue;
      F.Pages = F.Link->Doc()->PageCount();
      if (F.Pages > 0) Out.push_back(F);
    }
    return Out;
  }();
  return Files;
}

int64_t TotalPages() {
  int64_t N = 0;
  for (const TCorpusFile& F : Corpus()) N += F.Pages;
  return N;
}

// Seconds of real time per page.
benchmark::Counter PerPage() {
  return benchmark::Counter(double(TotalPages()),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Analyses the fonts of all pages of every file with a new collection per file.
int64_t AnalyseCorpus(bool InstallFonts) {
  int64_t Fonts = 0;
  for (const TCorpusFile& F : Corpus()) {
    TPDFFontCollection C;
    C.InstallFonts = InstallFonts;
    font_test::TPageFonts Pages(C, F.Link->Doc());
    for (int32_t P = 1; P <= F.Pages; ++P) Pages.Read(P);
    Fonts += C.Count();
  }
  return Fonts;
}

void BM_FontAnalysisPerPage(benchmark::State& State) {
  const bool InstallFonts = State.range(0) != 0;
  if (Corpus().empty()) {
    State.SkipWithError("the corpus is not there");
    return;
  }
  int64_t Fonts = 0;
  for (auto _ : State) Fonts = AnalyseCorpus(InstallFonts);
  State.SetItemsProcessed(State.iterations() * TotalPages());
  State.counters["pages"] = double(TotalPages());
  State.counters["fonts"] = double(Fonts);
  State.counters["per_page"] = PerPage();
}
BENCHMARK(BM_FontAnalysisPerPage)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("producers")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_PdffontsPerPage(benchmark::State& State) {
  if (Corpus().empty() || bench_tools::Run({"pdffonts", "-v"}) < 0) {
    State.SkipWithError("pdffonts or the corpus is not there");
    return;
  }
  for (auto _ : State)
    for (const TCorpusFile& F : Corpus()) {
      std::vector<std::string> Args = {"pdffonts"};
      if (!F.Password.empty()) Args.insert(Args.end(), {"-upw", std::string(F.Password.begin(), F.Password.end())});
      Args.push_back(F.Path);
      bench_tools::Run(Args);
    }
  State.SetItemsProcessed(State.iterations() * TotalPages());
  State.counters["pages"] = double(TotalPages());
  State.counters["per_page"] = PerPage();
}
BENCHMARK(BM_PdffontsPerPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
