// JPEG and JPEG 2000 decoding in megapixels a second: ours (the image
// decoder's pictures through libjpeg and OpenJPEG, placed into bitmaps)
// beside the libraries' own tools, djpeg and opj_decompress, decoding the
// same files in one run (their times include starting the process).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "engine/images/codec_pictures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 2400, kHeight = 1600;  // 3.84 megapixels

fs::path gMadeDir;  // removed at exit when the files were made

struct TFiles {
  fs::path Dir;
  std::string JPEG, JP2;
  bool Ok = false;
};

using kfv::bench_tools::Run;
using kfv::bench_tools::Slurp;

// A photograph-like picture: smooth gradients with fine noise, made once and
// compressed by cjpeg and opj_compress.
const TFiles& Files() {
  static TFiles f = [] {
    TFiles t;
    t.Dir = fs::temp_directory_path() / ("kfv_bench_codecs_" + std::to_string(::getpid()));
    fs::create_directories(t.Dir);
    gMadeDir = t.Dir;
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int n = int(seed >> 28) - 8;
        ppm += char(std::clamp((x * 255) / kWidth + n, 0, 255));
        ppm += char(std::clamp((y * 255) / kHeight + n, 0, 255));
        ppm += char(std::clamp(((x + y) * 127) / kWidth + 64 + n, 0, 255));
      }
    std::ofstream(t.Dir / "src.ppm", std::ios::binary) << ppm;
    const std::string src = (t.Dir / "src.ppm").string();
    t.Ok = Run({"cjpeg", "-quality", "85", "-outfile", (t.Dir / "p.jpg").string(), src}) == 0 &&
           Run({"opj_compress", "-i", src, "-o", (t.Dir / "p.jp2").string(), "-r", "20"}) == 0;
    t.JPEG = Slurp(t.Dir / "p.jpg");
    t.JP2 = Slurp(t.Dir / "p.jp2");
    return t;
  }();
  return f;
}

void Rate(benchmark::State& State) {
  State.counters["MP/s"] =
      benchmark::Counter(double(State.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

// Ours: the picture the image decoder gets, Decode being DecodeDCTPicture or DecodeJPXPicture.
void Ours(benchmark::State& State, const std::string TFiles::*Data,
          kfv::TPDFCodecPicture (*Decode)(const kfv::TPDFCodecInput&)) {
  const TFiles& f = Files();
  if (!f.Ok) return State.SkipWithError("cjpeg or opj_compress missing");
  for (auto _ : State) {
    kfv::TPDFCodecInput in;
    in.Data = f.*Data;
    in.ColorSpace = "DeviceRGB";
    in.Width = kWidth;
    in.Height = kHeight;
    kfv::TPDFCodecPicture p = Decode(in);
    if (!p.Valid) State.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(p.Bitmap.Bits());
  }
  Rate(State);
}

// The tool run on the same file: "{jpg}", "{jp2}" and "{out}" in Args stand for the paths.
void Tool(benchmark::State& State, const char* Name, std::vector<std::string> Args) {
  const TFiles& f = Files();
  if (!f.Ok) return State.SkipWithError("cjpeg or opj_compress missing");
  for (auto& a : Args) {
    if (a == "{jpg}") a = (f.Dir / "p.jpg").string();
    if (a == "{jp2}") a = (f.Dir / "p.jp2").string();
    if (a == "{out}") a = (f.Dir / "out.raw").string();
  }
  for (auto _ : State)
    if (Run(Args) != 0) State.SkipWithError(Name);
  Rate(State);
}

void BM_OurJPEG(benchmark::State& State) { Ours(State, &TFiles::JPEG, kfv::DecodeDCTPicture); }
void BM_Djpeg(benchmark::State& State) { Tool(State, "djpeg failed", {"djpeg", "-outfile", "/dev/null", "{jpg}"}); }
void BM_OurJPX(benchmark::State& State) { Ours(State, &TFiles::JP2, kfv::DecodeJPXPicture); }
void BM_OpjDecompress(benchmark::State& State) {
  Tool(State, "opj_decompress failed", {"opj_decompress", "-i", "{jp2}", "-o", "{out}"});
}
BENCHMARK(BM_OurJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OurJPX)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpjDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();

struct TCleanup {
  ~TCleanup() {
    std::error_code ec;
    if (!gMadeDir.empty()) fs::remove_all(gMadeDir, ec);
  }
} gCleanup;

}  // namespace

BENCHMARK_MAIN();
