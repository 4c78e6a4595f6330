// JBIG2 decoding in megapixels a second: ours on the JBIG2 streams of the
// shared corpus (generic, refinement, text and halftone regions, Huffman and
// arithmetic coded) beside the jbig2dec command decoding the same streams in
// the same run (its time includes starting the process for each stream).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "engine/core/dict_access.h"
#include "engine/core/pdf_document.h"
#include "engine/images/jbig2_decoder.h"

namespace {

namespace fs = std::filesystem;
using kfv::bench_tools::Run;
using kfv::bench_tools::Slurp;

struct TStreamFile {
  std::string Data, Globals;
  fs::path DataPath, GlobalsPath;
  int64_t Pixels = 0;
};

struct TSet {
  fs::path Dir;
  std::vector<TStreamFile> Streams;
  int64_t Pixels = 0;
};

// Every JBIG2Decode stream of the corpus that we decode, written to a private folder.
const TSet& Streams() {
  static TSet s = [] {
    TSet t;
    t.Dir = fs::temp_directory_path() / ("kfv_bench_jbig2_" + std::to_string(::getpid()));
    fs::create_directories(t.Dir);
    const fs::path corpus = fs::path(KFV_CORPUS_DIR) / "pdfjs";
    if (!fs::is_directory(corpus)) return t;
    int n = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
      if (e.path().extension() != ".pdf") continue;
      std::string bytes = Slurp(e.path());
      if (bytes.find("JBIG2Decode") == std::string::npos) continue;
      kfv::TPDFDocument doc;
      doc.LoadFromBytes(std::move(bytes), u"");
      for (int32_t o = 1; o <= doc.MaxObjNum(); ++o) {
        kfv::TPDFIndObj* obj = doc.FindObj(o);
        auto* st = obj ? kfv::PDFCast<kfv::TPDFStream>(obj->GetObj()) : nullptr;
        if (!st || !st->Dictionary()) continue;
        kfv::TPDFObject* f = kfv::PDFEntry(st->Dictionary(), "Filter", {});
        if (!f || f->OutputText().find("JBIG2Decode") == std::string::npos) continue;
        TStreamFile sf;
        sf.Data = st->GetDecodedStream();
        if (auto* p = kfv::PDFCast<kfv::TPDFDictionary>(kfv::PDFEntry(st->Dictionary(), "DecodeParms", {})))
          if (auto* g = kfv::PDFCast<kfv::TPDFStream>(kfv::PDFEntry(p, "JBIG2Globals", {})))
            sf.Globals = g->GetDecodedStream();
        kfv::TBRKJBIG2Decoder d;
        // Streams with a file header are left out: jbig2dec reads them another way.
        if (sf.Data.compare(0, 4, "\x97JB2") == 0 || !d.LoadFromByteArray(sf.Data, sf.Globals)) continue;
        sf.Pixels = int64_t(d.Width()) * d.Height();
        sf.DataPath = t.Dir / (std::to_string(n) + ".jb2");
        std::ofstream(sf.DataPath, std::ios::binary) << sf.Data;
        if (!sf.Globals.empty()) {
          sf.GlobalsPath = t.Dir / (std::to_string(n) + ".glb");
          std::ofstream(sf.GlobalsPath, std::ios::binary) << sf.Globals;
        }
        ++n;
        t.Pixels += sf.Pixels;
        t.Streams.push_back(std::move(sf));
      }
    }
    return t;
  }();
  return s;
}

void Rate(benchmark::State& State) {
  State.counters["MP/s"] =
      benchmark::Counter(double(State.iterations()) * double(Streams().Pixels) / 1e6, benchmark::Counter::kIsRate);
  State.counters["streams"] = double(Streams().Streams.size());
}

void BM_OurJBIG2(benchmark::State& State) {
  const TSet& s = Streams();
  if (s.Streams.empty()) return State.SkipWithError("no corpus");
  for (auto _ : State)
    for (const TStreamFile& f : s.Streams) {
      kfv::TBRKJBIG2Decoder d;
      if (!d.LoadFromByteArray(f.Data, f.Globals)) State.SkipWithError("decoding failed");
      benchmark::DoNotOptimize(d.Scanline(0));
    }
  Rate(State);
}

void BM_JBIG2Dec(benchmark::State& State) {
  const TSet& s = Streams();
  if (s.Streams.empty()) return State.SkipWithError("no corpus");
  const std::string out = (s.Dir / "out.pbm").string();
  for (auto _ : State)
    for (const TStreamFile& f : s.Streams) {
      std::vector<std::string> args = {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", out};
      if (!f.GlobalsPath.empty()) args.push_back(f.GlobalsPath.string());
      args.push_back(f.DataPath.string());
      if (Run(args) < 0) return State.SkipWithError("jbig2dec missing");
    }
  Rate(State);
}

BENCHMARK(BM_OurJBIG2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JBIG2Dec)->Unit(benchmark::kMillisecond)->UseRealTime();

struct TCleanup {
  ~TCleanup() {
    std::error_code ec;
    if (!Streams().Dir.empty()) fs::remove_all(Streams().Dir, ec);
  }
} gCleanup;

}  // namespace

BENCHMARK_MAIN();
