// Fax decoding in megapixels a second: our decoder beside libtiff's fax
// decoder on the same data, an A4 page at 300 dpi of text-like runs, coded
// once by libtiff as T.6 (G4) and as T.4 two-dimensional (G3) data. Rates
// are of processor time: both decode in this process.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/images/ccitt_decoder.h"

namespace {

namespace fs = std::filesystem;

// A4 at 300 dpi: 8.27 in × 300 ≈ 2480 pixels wide and 11.69 in × 300 ≈ 3508 rows; each packed row
// is (2480+7)/8 = 310 bytes.
constexpr int kWidth = 2480, kHeight = 3508;

// Holds both the TIFF path that libtiff decodes and the raw strip our decoder gets, so both decode
// the same coded bits.
struct TCoded {
  fs::path File;    // the TIFF libtiff reads
  std::string Raw;  // its one strip
  // Chooses DecodeG32D when true and DecodeG4 when false.
  bool TwoD = false;
};

// Lines of "words" (short black runs) with white gaps between text lines,
// rows of a line alike but not equal.
std::vector<uint8_t> Page() {
  const size_t rb = (kWidth + 7) / 8;
  std::vector<uint8_t> p(rb * kHeight, 0);
  uint32_t seed = 11;
  auto rnd = [&](uint32_t n) {
    // A linear congruential generator with the fixed seed 11, so the page comes out the same on
    // every run; the shift drops the weak low bits.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  // Text lines start every 60 rows and are 36 rows tall, which leaves 24 white rows between them,
  // inside a 150-pixel margin.
  for (int top = 150; top + 40 < kHeight - 150; top += 60) {
    std::vector<std::pair<int, int>> runs;
    // Each word starts 4 to 17 pixels after the end of the previous word and is 2 to 9 pixels
    // long.
    for (int x = 150 + int(rnd(40)); x < kWidth - 200; x += 4 + int(rnd(14))) {
      const int len = 2 + int(rnd(8));
      runs.emplace_back(x, len);
      x += len;
    }
    for (int y = top; y < top + 36; ++y)
      for (const auto& [x, len] : runs) {
        // About one word in five is left out of each row, and each word's length varies by one
        // pixel, so the rows of a line are alike but not equal.
        if (rnd(5) == 0) continue;
        // Pixel x sets bit 0x80 >> (x % 8), so the leftmost pixel is the high bit; under
        // MINISWHITE a set bit is black.
        for (int i = 0; i < len + int(rnd(2)); ++i) p[size_t(y) * rb + size_t(x + i) / 8] |= uint8_t(0x80 >> ((x + i) % 8));
      }
  }
  return p;
}

TCoded Code(uint16_t Compression, uint32_t T4Options) {
  // The page is generated once and shared by the G4 and G3 codings.
  static const std::vector<uint8_t> page = Page();
  TCoded c;
  c.TwoD = Compression == COMPRESSION_CCITTFAX3;
  c.File = fs::temp_directory_path() /
           ("kfv_bench_fax_" + std::to_string(::getpid()) + "_" + std::to_string(Compression) + ".tif");
  TIFF* t = TIFFOpen(c.File.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // A single strip of the whole height means raw strip 0 holds the entire coded page.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
  TIFFSetField(t, TIFFTAG_COMPRESSION, Compression);
  // T.4 options apply only to G3; G3() passes GROUP3OPT_2DENCODING.
  if (Compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, T4Options);
  const size_t rb = (kWidth + 7) / 8;
  std::vector<uint8_t> row(rb);
  for (int y = 0; y < kHeight; ++y) {
    std::copy(page.begin() + ptrdiff_t(rb * size_t(y)), page.begin() + ptrdiff_t(rb * size_t(y + 1)), row.begin());
    TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
  }
  TIFFClose(t);
  // The file is reopened to read the coded strip back exactly as libtiff wrote it.
  t = TIFFOpen(c.File.c_str(), "r");
  const tmsize_t n = TIFFRawStripSize(t, 0);
  c.Raw.resize(size_t(n));
  TIFFReadRawStrip(t, 0, c.Raw.data(), n);
  TIFFClose(t);
  return c;
}

const TCoded& G4() {
  static const TCoded c = Code(COMPRESSION_CCITTFAX4, 0);
  return c;
}
const TCoded& G3() {
  static const TCoded c = Code(COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
  return c;
}

void Rate(benchmark::State& State) {
  // kIsRate divides the total megapixels by elapsed time; one page is 2480 × 3508 = 8,699,840
  // pixels, about 8.7 MP.
  State.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(State.iterations()),
                                              benchmark::Counter::kIsRate);
}

std::vector<uint8_t> LibtiffRaster(const TCoded& C) {
  // The raster uses the same packed layout as Page(): 310 × 3508 = 1,087,480 bytes.
  std::vector<uint8_t> raster((kWidth + 7) / 8 * size_t(kHeight));
  TIFF* t = TIFFOpen(C.File.c_str(), "r");
  for (int y = 0; y < kHeight; ++y) TIFFReadScanline(t, raster.data() + (kWidth + 7) / 8 * size_t(y), uint32_t(y), 0);
  TIFFClose(t);
  return raster;
}

void Ours(benchmark::State& State, const TCoded& C) {
  std::vector<uint8_t> raster;
  {
    // This untimed decode checks our output against libtiff's before any timing is done.
    kfv::TBRKCCITTDecoder d(kWidth, kHeight, 1, false, false);
    raster.assign(d.RasterBytes(), 0);
    if (C.TwoD)
      d.DecodeG32D(raster, C.Raw);
    else
      d.DecodeG4(raster, C.Raw);
    if (raster != LibtiffRaster(C)) State.SkipWithError("our raster differs from libtiff's");
  }
  for (auto _ : State) {
    kfv::TBRKCCITTDecoder d(kWidth, kHeight, 1, false, false);
    // The decoder is built anew and the raster zeroed in each iteration, so both are part of the
    // measured time.
    raster.assign(d.RasterBytes(), 0);
    bool ok = true;
    if (C.TwoD)
      d.DecodeG32D(raster, C.Raw);
    else
      ok = d.DecodeG4(raster, C.Raw);
    if (!ok) State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(raster.data());
  }
  Rate(State);
}

void Libtiff(benchmark::State& State, const TCoded& C) {
  for (auto _ : State) {
    std::vector<uint8_t> raster = LibtiffRaster(C);
    benchmark::DoNotOptimize(raster.data());
  }
  Rate(State);
}

void BM_OurG4(benchmark::State& S) { Ours(S, G4()); }
void BM_LibtiffG4(benchmark::State& S) { Libtiff(S, G4()); }
void BM_OurG3TwoD(benchmark::State& S) { Ours(S, G3()); }
void BM_LibtiffG3TwoD(benchmark::State& S) { Libtiff(S, G3()); }

BENCHMARK(BM_OurG4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffG4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurG3TwoD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffG3TwoD)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The error_code overload keeps a missing file from throwing at exit.
  std::error_code ec;
  fs::remove(G4().File, ec);
  fs::remove(G3().File, ec);
  return 0;
}
