// JBIG2 decoding in megapixels a second, CPU time: ours on the JBIG2 streams
// of the shared corpus beside jbig2dec's library decoding the same streams
// in the same process (globals included, page out), the scanned pages
// (streams of a million pixels or more) apart from the rest (generic,
// refinement, text and halftone regions, Huffman and arithmetic coded); and
// hostile streams: how long ours takes to refuse each and the most bytes it
// held meanwhile (every allocation of this binary is counted), and beside
// them a page far over the pixel budget, as its packed bitmap holds it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "engine/core/dict_access.h"
#include "engine/core/pdf_document.h"
#include "engine/images/jbig2_decoder.h"

extern "C" {
#include <jbig2.h>
}

// Live and peak bytes of operator new in this process.
namespace {
std::atomic<int64_t> gLive{0}, gPeak{0};
void* Counted(size_t N) {
  void* p = std::malloc(N ? N : 1);
  if (!p) throw std::bad_alloc();
  const int64_t live = gLive += int64_t(malloc_usable_size(p));
  int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void Uncounted(void* P) {
  if (!P) return;
  gLive -= int64_t(malloc_usable_size(P));
  std::free(P);
}
}  // namespace

void* operator new(size_t N) { return Counted(N); }
void* operator new[](size_t N) { return Counted(N); }
void operator delete(void* P) noexcept { Uncounted(P); }
void operator delete[](void* P) noexcept { Uncounted(P); }
void operator delete(void* P, size_t) noexcept { Uncounted(P); }
void operator delete[](void* P, size_t) noexcept { Uncounted(P); }

namespace {

namespace fs = std::filesystem;
using kfv::bench_tools::Slurp;

struct TStream {
  std::string Data, Globals;
  int64_t Pixels = 0;
};

struct TSet {
  std::vector<TStream> Scans, Others;
  int64_t ScanPixels = 0, OtherPixels = 0;
};

// Every embedded JBIG2Decode stream of the corpus that both decode.
const TSet& Streams() {
  static TSet s = [] {
    TSet t;
    const fs::path corpus = fs::path(KFV_CORPUS_DIR) / "pdfjs";
    if (!fs::is_directory(corpus)) return t;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(corpus))
      if (e.path().extension() == ".pdf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string bytes = Slurp(file);
      if (bytes.find("JBIG2Decode") == std::string::npos) continue;
      kfv::TPDFDocument doc;
      doc.LoadFromBytes(std::move(bytes), u"");
      for (int32_t o = 1; o <= doc.MaxObjNum(); ++o) {
        kfv::TPDFIndObj* obj = doc.FindObj(o);
        auto* st = obj ? kfv::PDFCast<kfv::TPDFStream>(obj->GetObj()) : nullptr;
        if (!st || !st->Dictionary()) continue;
        kfv::TPDFObject* f = kfv::PDFEntry(st->Dictionary(), "Filter", {});
        if (!f || f->OutputText().find("JBIG2Decode") == std::string::npos) continue;
        TStream sf;
        sf.Data = st->GetDecodedStream();
        if (auto* p = kfv::PDFCast<kfv::TPDFDictionary>(kfv::PDFEntry(st->Dictionary(), "DecodeParms", {})))
          if (auto* g = kfv::PDFCast<kfv::TPDFStream>(kfv::PDFEntry(p, "JBIG2Globals", {})))
            sf.Globals = g->GetDecodedStream();
        kfv::TBRKJBIG2Decoder d;
        // Streams with a file header are left out: jbig2dec reads them another way.
        if (sf.Data.compare(0, 4, "\x97JB2") == 0 || !d.LoadFromByteArray(sf.Data, sf.Globals)) continue;
        sf.Pixels = int64_t(d.Width()) * d.Height();
        const bool scan = sf.Pixels >= 1000000;
        (scan ? t.ScanPixels : t.OtherPixels) += sf.Pixels;
        (scan ? t.Scans : t.Others).push_back(std::move(sf));
      }
    }
    return t;
  }();
  return s;
}

const std::vector<TStream>& Pick(bool Scans) { return Scans ? Streams().Scans : Streams().Others; }
int64_t PixelsOf(bool Scans) { return Scans ? Streams().ScanPixels : Streams().OtherPixels; }

void Rate(benchmark::State& State, bool Scans) {
  State.counters["MP/s"] =
      benchmark::Counter(double(State.iterations()) * double(PixelsOf(Scans)) / 1e6, benchmark::Counter::kIsRate);
  State.counters["streams"] = double(Pick(Scans).size());
}

void BM_OurJBIG2(benchmark::State& State) {
  const bool scans = State.range(0);
  if (Pick(scans).empty()) return State.SkipWithError("no corpus");
  for (auto _ : State)
    for (const TStream& f : Pick(scans)) {
      kfv::TBRKJBIG2Decoder d;
      if (!d.LoadFromByteArray(f.Data, f.Globals)) State.SkipWithError("decoding failed");
      benchmark::DoNotOptimize(d.Scanline(0));
    }
  Rate(State, scans);
}

void Quiet(void*, const char*, Jbig2Severity, uint32_t) {}

// jbig2dec's library as a PDF reader drives it: the globals in a context of
// their own, the page's data, the page completed and taken out.
bool JBIG2DecPage(const TStream& S) {
  Jbig2GlobalCtx* global = nullptr;
  if (!S.Globals.empty()) {
    Jbig2Ctx* g = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, Quiet, nullptr);
    jbig2_data_in(g, reinterpret_cast<const unsigned char*>(S.Globals.data()), S.Globals.size());
    global = jbig2_make_global_ctx(g);
  }
  Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, global, Quiet, nullptr);
  jbig2_data_in(ctx, reinterpret_cast<const unsigned char*>(S.Data.data()), S.Data.size());
  jbig2_complete_page(ctx);
  Jbig2Image* page = jbig2_page_out(ctx);
  const bool ok = page != nullptr;
  if (page) {
    benchmark::DoNotOptimize(page->data[0]);
    jbig2_release_page(ctx, page);
  }
  jbig2_ctx_free(ctx);
  if (global) jbig2_global_ctx_free(global);
  return ok;
}

void BM_JBIG2DecLibrary(benchmark::State& State) {
  const bool scans = State.range(0);
  if (Pick(scans).empty()) return State.SkipWithError("no corpus");
  for (auto _ : State)
    for (const TStream& f : Pick(scans))
      if (!JBIG2DecPage(f)) State.SkipWithError("jbig2dec decodes no page");
  Rate(State, scans);
}

BENCHMARK(BM_OurJBIG2)->ArgName("scans")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JBIG2DecLibrary)->ArgName("scans")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- hostile streams

std::string BE32(uint32_t V) { return {char(V >> 24), char(V >> 16), char(V >> 8), char(V)}; }

std::string Seg(uint32_t Number, uint8_t Type, const std::vector<uint32_t>& Refs, const std::string& Data) {
  std::string h = BE32(Number) + char(Type);
  if (Refs.size() <= 4) {
    h += char(Refs.size() << 5);
  } else {
    h += BE32(uint32_t(0xE0000000u | Refs.size()));
    h += std::string((Refs.size() + 8) / 8, '\0');
  }
  const int size = Number <= 256 ? 1 : Number <= 65536 ? 2 : 4;
  for (uint32_t r : Refs)
    for (int k = size - 1; k >= 0; --k) h += char(r >> (8 * k));
  return h + char(1) + BE32(uint32_t(Data.size())) + Data;
}

std::string PageInfo(uint32_t W, uint32_t H) {
  return Seg(0, 48, {}, BE32(W) + BE32(H) + BE32(0) + BE32(0) + std::string(3, '\0'));
}

std::string Bits(const std::string& S) {
  std::string out;
  int used = 0;
  unsigned acc = 0;
  for (char c : S) {
    acc = (acc << 1) | unsigned(c == '1');
    if (++used == 8) out.push_back(char(acc)), acc = 0, used = 0;
  }
  if (used) out.push_back(char(acc << (8 - used)));
  return out;
}

std::string Region(uint32_t W, uint32_t H) { return BE32(W) + BE32(H) + BE32(0) + BE32(0) + '\0'; }

// Count empty symbols in a Huffman dictionary, all exported.
std::string EmptySymbols(uint32_t Count) {
  std::string run;
  for (int b = 15; b >= 0; --b) run += char('0' + (((Count - 272) >> b) & 1));
  return std::string("\0\x01", 2) + BE32(Count) + BE32(Count) + Bits("0" + std::string(Count, '0') + "11111100000") +
         Bits("00000110" + run);
}

std::string Hostile(int Which) {
  switch (Which) {
    case 0: {  // a dictionary of 10,000 symbols referred to 1,500 times by one text region
      const std::string text = Region(1, 1) + std::string(2, '\0') + BE32(0) + std::string(4, '\0');
      return PageInfo(1, 1) + Seg(1, 0, {}, EmptySymbols(10000)) + Seg(2, 6, std::vector<uint32_t>(1500, 1), text);
    }
    case 1: {  // 60,000 segments each referring to a missing segment
      std::string s = PageInfo(1, 1);
      const std::string none = std::string("\0\x01", 2) + BE32(0) + BE32(0);
      for (uint32_t n = 70000; n < 130000; ++n) s += Seg(n, 0, {69999}, none);
      return s;
    }
    case 2:  // an MMR region 2^24 wide and one row high, from 1 MB of code
      return PageInfo(1, 1) + Seg(1, 36, {}, Region(1u << 24, 1) + '\x01' + std::string(1 << 20, '\0'));
    case 3:  // a 16384 x 16384 arithmetic region on a 1 x 1 page from 60 bytes
      return PageInfo(1, 1) + Seg(1, 36, {},
                                  Region(16384, 16384) + '\0' + std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) +
                                      std::string(8, '\0'));
    default:  // not hostile: a white 35,000 x 35,000 page of one MMR region (a V0 code a row)
      return PageInfo(35000, 35000) + Seg(1, 38, {}, Region(35000, 35000) + '\x01' + std::string(35000 / 8, '\xFF'));
  }
}

void BM_HostileJBIG2(benchmark::State& State) {
  const std::string data = Hostile(int(State.range(0)));
  int64_t peak = 0;
  bool refused = true;
  for (auto _ : State) {
    const int64_t before = gLive.load();
    gPeak = before;
    kfv::TBRKJBIG2Decoder d;
    // The image decoder's budgets for a page: 2^28 pixels a bitmap, 1 GiB
    // held; the large page is let past the pixel budget to show what its
    // packed bitmap holds.
    d.Budget.MaxPixels = State.range(0) == 4 ? int64_t(1) << 31 : int64_t(1) << 28;
    d.Budget.MaxBytes = int64_t(1) << 30;
    refused = !d.LoadFromByteArray(data) || !d.LastError().empty();
    peak = std::max(peak, gPeak.load() - before);
  }
  State.counters["peak_MB"] = double(peak) / (1 << 20);
  State.counters["refused"] = refused;
  State.counters["bytes"] = double(data.size());
}

BENCHMARK(BM_HostileJBIG2)->ArgName("stream")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
