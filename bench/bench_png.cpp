// PNG encoding of a page image: our writer beside libpng at the same zlib
// level (default) and the same row filter (none), in one run.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/device/png_stream.h"

namespace {

// A letter page at 150 dpi: white with rows of dark "text" runs and a grey box.
kfv::TBRKBitmap MakePage() {
  // A 1275 x 1650 page is 8.5 x 11 inches at 150 dpi.
  const int w = 1275, h = 1650;
  kfv::TBRKBitmap bm(w, h, kfv::TBRKPixelFormat::pf24bit);
  // A fixed seed and a linear congruential step draw the same page on every run, so the two
  // writers always encode identical pixels.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bm.ScanLine(y);
    // Bands of 12 rows alternate between text and blank, only between rows 100 and 1500.
    const bool textLine = (y / 12) % 2 == 0 && y > 100 && y < 1500;
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t v = 255;
      // About three pixels in eight along a text row are dark, with values 0..63.
      if (textLine && x > 120 && x < 1150 && ((seed >> 16) & 7) < 3) v = uint8_t((seed >> 8) & 0x3F);
      if (y > 1520 && y < 1600 && x > 300 && x < 900) v = 200;
      row[4 * x] = v;
      row[4 * x + 1] = v;
      // The third channel differs by one on odd columns, so even the white areas are not one
      // constant value.
      row[4 * x + 2] = uint8_t(v ^ (x & 1));
    }
  }
  return bm;
}

const kfv::TBRKBitmap& Page() {
  // Built once, on the first use, and shared by both benchmarks; building it is never timed.
  static const kfv::TBRKBitmap page = MakePage();
  return page;
}

void BM_PNGWriter(benchmark::State& State) {
  const auto& page = Page();
  for (auto _ : State) {
    kfv::TPNGWriter w(page);
    w.SetDPI(150);
    std::string out;
    w.SaveToStream(out);
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes are counted as 3 per pixel for both writers, so the two throughputs compare directly.
  State.SetBytesProcessed(State.iterations() * int64_t(page.Width()) * page.Height() * 3);
}
BENCHMARK(BM_PNGWriter)->Unit(benchmark::kMillisecond);

void BM_Libpng(benchmark::State& State) {
  const auto& page = Page();
  const int w = page.Width(), h = page.Height();
  // The page is turned into packed RGB once, before timing, since libpng takes rows in R, G, B
  // order and GetRowBGR gives B, G, R.
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> bgr(size_t(w) * 3);
    page.GetRowBGR(y, bgr.data());
    for (int x = 0; x < w; ++x) {
      rgb[(size_t(y) * w + x) * 3] = bgr[3 * x + 2];
      rgb[(size_t(y) * w + x) * 3 + 1] = bgr[3 * x + 1];
      rgb[(size_t(y) * w + x) * 3 + 2] = bgr[3 * x];
    }
  }
  for (auto _ : State) {
    std::string out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng reports errors by jumping back here; the benchmark then stops with an error.
    if (setjmp(png_jmpbuf(p))) {
      State.SkipWithError("libpng failed");
      png_destroy_write_struct(&p, &info);
      return;
    }
    png_set_write_fn(
        p, &out,
        [](png_structp pp, png_bytep d, png_size_t n) {
          static_cast<std::string*>(png_get_io_ptr(pp))->append(reinterpret_cast<char*>(d), n);
        },
        nullptr);
    png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // 150 dpi in pixels per metre (150 / 0.0254 is about 5906), matching the SetDPI(150) given to
    // our writer.
    png_set_pHYs(p, info, 5906, 5906, PNG_RESOLUTION_METER);
    png_set_compression_level(p, Z_DEFAULT_COMPRESSION);
    // No row filter, matching the writer under comparison, so both produce comparable deflate
    // input.
    png_set_filter(p, 0, PNG_FILTER_NONE);
    png_write_info(p, info);
    for (int y = 0; y < h; ++y) png_write_row(p, rgb.data() + size_t(y) * w * 3);
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    benchmark::DoNotOptimize(out.data());
  }
  State.SetBytesProcessed(State.iterations() * int64_t(w) * h * 3);
}
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
