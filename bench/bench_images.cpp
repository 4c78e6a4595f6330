// Raw image samples in megapixels a second: the image decoder loading an
// unfiltered image (8-bit RGB, 1-bit grey and stencil, 16-bit RGB, 8-bit
// Indexed, 8-bit CMYK), once as the renderer loads it (kept as PNG), once
// to a bitmap only, and once loaded and drawn onto a page of its size as a
// page render does (the kept PNG read back); beside mutool draw and pdftoppm rendering a page that
// holds the same image at one pixel a sample, in the same run (their times
// include starting the process, reading the file and drawing the page).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "engine/core/pdf_structure.h"
#include "engine/images/image_decoder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 2000, kHeight = 1500;  // 3 megapixels

struct TKind {
  const char* Name;
  const char* Dict;  // entries besides the size
  int BitsPerPixel;
};

const TKind kKinds[] = {
    {"rgb8", "/BitsPerComponent 8 /ColorSpace /DeviceRGB", 24},
    {"gray1", "/BitsPerComponent 1 /ColorSpace /DeviceGray", 1},
    {"stencil1", "/ImageMask true", 1},
    {"rgb16", "/BitsPerComponent 16 /ColorSpace /DeviceRGB", 48},
    {"indexed8", "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 1 0 R]", 8},
    {"cmyk8", "/BitsPerComponent 8 /ColorSpace /DeviceCMYK", 32},
};

// Smooth gradients with fine noise, the row length the kind needs.
std::string Samples(const TKind& K) {
  const size_t row = (size_t(kWidth) * size_t(K.BitsPerPixel) + 7) / 8;
  std::string s(row * kHeight, '\0');
  uint32_t seed = 11;
  for (int y = 0; y < kHeight; ++y)
    for (size_t i = 0; i < row; ++i) {
      seed = seed * 1664525u + 1013904223u;
      s[size_t(y) * row + i] = char((i * 7 + size_t(y) * 3 + (seed >> 29)) & 0xFF);
    }
  return s;
}

std::string Palette() {
  std::string p;
  for (int i = 0; i < 256; ++i) p += {char(i), char(255 - i), char((i * 3) & 255)};
  return p;
}

// One page of the image's size holding it at one point a sample.
std::string OnePagePDF(const TKind& K, const std::string& Data) {
  std::vector<std::string> objs;
  const std::string content = "q " + std::to_string(kWidth) + " 0 0 " + std::to_string(kHeight) + " 0 0 cm /Im0 Do Q";
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidth) + " " +
                 std::to_string(kHeight) + "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
  objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  std::string dict = K.Dict;
  const std::string pal = Palette();
  if (std::string(K.Name) == "indexed8") dict = "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 6 0 R]";
  objs.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                 std::to_string(kHeight) + " " + dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" +
                 Data + "\nendstream");
  objs.push_back("<< /Length " + std::to_string(pal.size()) + " >>\nstream\n" + pal + "\nendstream");
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

using kfv::bench_tools::Run;

fs::path Dir() {
  static const fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("kfv_bench_images_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

void Rate(benchmark::State& State) {
  State.counters["MP/s"] =
      benchmark::Counter(double(State.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

// Ours: the decoder loading the image XObject, as the renderer does
// (ToPNG: kept as PNG), or converting to a bitmap only.
void Ours(benchmark::State& State, const TKind& K, bool ToPNG) {
  kfv::TPDFStructure s;
  const std::string pal = Palette();
  kfv::TPDFStream* lookup = s.NewStreamWithDict(pal, nullptr);
  const std::string dict =
      "<< /Width " + std::to_string(kWidth) + " /Height " + std::to_string(kHeight) + " " + K.Dict + " >>";
  kfv::TPDFStream* image = s.NewStreamWithDict(Samples(K), kfv::PDFCast<kfv::TPDFDictionary>(s.Decode(dict)));
  for (auto _ : State) {
    kfv::TPDFImageDecoder d;
    d.OnFindObject = [lookup](kfv::TPDFIndRef*) -> kfv::TPDFObject* { return lookup; };
    if (!ToPNG) d.SetDecodeMode(kfv::TPDFImageDecodeMode::dmToNative);
    d.LoadFromPDFStream(image);
    if (!d.ValidImage()) State.SkipWithError("not decoded");
    benchmark::DoNotOptimize(d.ImageDataSize());
  }
  Rate(State);
}

// Loaded as the renderer loads it and drawn once onto a page of the image's
// size at one pixel a sample, the way a page render uses it.
void OursDrawn(benchmark::State& State, const TKind& K) {
  kfv::TPDFStructure s;
  const std::string pal = Palette();
  kfv::TPDFStream* lookup = s.NewStreamWithDict(pal, nullptr);
  const std::string dict =
      "<< /Width " + std::to_string(kWidth) + " /Height " + std::to_string(kHeight) + " " + K.Dict + " >>";
  kfv::TPDFStream* image = s.NewStreamWithDict(Samples(K), kfv::PDFCast<kfv::TPDFDictionary>(s.Decode(dict)));
  kfv::TBRKBitmap page(kWidth, kHeight, kfv::TBRKPixelFormat::pf24bit);
  kfv::TPDFVelmor device;
  device.UseGDIPlusModel(page.Canvas(), kfv::TGDIPlusSettings());
  kfv::TPDFXForm m;
  m.eM11 = kWidth;
  m.eM22 = -kHeight;
  m.eDy = kHeight;
  for (auto _ : State) {
    kfv::TPDFImageDecoder d;
    d.OnFindObject = [lookup](kfv::TPDFIndRef*) -> kfv::TPDFObject* { return lookup; };
    d.LoadFromPDFStream(image);
    if (!d.ValidImage()) State.SkipWithError("not decoded");
    d.Draw(device, m, 0);
  }
  Rate(State);
}

void Tool(benchmark::State& State, const TKind& K, bool Mutool) {
  const fs::path pdf = Dir() / (std::string(K.Name) + ".pdf");
  if (!fs::exists(pdf)) std::ofstream(pdf, std::ios::binary) << OnePagePDF(K, Samples(K));
  const std::vector<std::string> args =
      Mutool
          ? std::vector<std::string>{"mutool", "draw", "-q", "-r", "72", "-F", "pnm", "-o", "/dev/null", pdf.string()}
          : std::vector<std::string>{"pdftoppm", "-r", "72", "-singlefile", pdf.string(), (Dir() / "out").string()};
  for (auto _ : State)
    if (Run(args) != 0) return State.SkipWithError(Mutool ? "mutool failed" : "pdftoppm failed");
  Rate(State);
}

void Register() {
  for (const TKind& k : kKinds) {
    const std::string n = k.Name;
    benchmark::RegisterBenchmark(("Ours/" + n + "/png").c_str(), [&k](benchmark::State& s) { Ours(s, k, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Ours/" + n + "/bitmap").c_str(), [&k](benchmark::State& s) { Ours(s, k, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Ours/" + n + "/drawn").c_str(), [&k](benchmark::State& s) { OursDrawn(s, k); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("MutoolDraw/" + n).c_str(), [&k](benchmark::State& s) { Tool(s, k, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Pdftoppm/" + n).c_str(), [&k](benchmark::State& s) { Tool(s, k, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Dir(), ec);
  return 0;
}
