// Throughput of the stream decoders, in MB/s of decoded output (FlateCompress: of input).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/lzw_decompressor.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/stream_filters.h"

namespace {

using namespace kfv;

// 4 MiB, that is 4,194,304 bytes of input for each filter.
constexpr size_t kSize = 4 * 1024 * 1024;

// Content-stream-like text: compresses about 5:1 like real page content.
const std::string& Text() {
  static const std::string s = [] {
    // The fixed seed makes the text the same on every run.
    std::mt19937 rng(1);
    std::string t;
    char buf[64];
    while (t.size() < kSize) {
      // Each line looks like "123.45 678.9 Td (abc) Tj" and is well under the 64-byte buffer;
      // snprintf returns the number of characters written.
      const int n = std::snprintf(buf, sizeof buf, "%u.%u %u.%u Td (%c%c%c) Tj\n", unsigned(rng() % 600),
                                  unsigned(rng() % 100), unsigned(rng() % 800), unsigned(rng() % 10),
                                  char('a' + rng() % 26), char('a' + rng() % 26), char('a' + rng() % 26));
      t.append(buf, size_t(n));
    }
    // Cut to exactly kSize; the last line may be cut off partway.
    t.resize(kSize);
    return t;
  }();
  return s;
}

// A smooth RGB image, 1024 pixels wide, as raw rows.
const std::string& Image() {
  static const std::string s = [] {
    std::string img;
    // Each row is 1024 pixels × 3 bytes = 3072 bytes; rows are added until at least kSize bytes
    // exist.
    for (size_t y = 0; img.size() < kSize; ++y)
      for (size_t x = 0; x < 1024; ++x) {
        img.push_back(char((x + y) & 0xFF));
        img.push_back(char((x * 2) & 0xFF));
        img.push_back(char((y * 3 + x / 7) & 0xFF));
      }
    // Keeps only whole rows: 4,194,304 / 3072 = 1365 rows, or 4,193,280 bytes.
    img.resize(kSize / 3072 * 3072);
    return img;
  }();
  return s;
}

std::string Zlib(const std::string& data) {
  // compressBound gives the worst-case size; compress2 updates len to the real size, and the
  // string is cut to that.
  uLongf len = compressBound(uLong(data.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
            Z_DEFAULT_COMPRESSION);
  out.resize(len);
  return out;
}

// Each row is prefixed with its filter type byte and stored as x minus the prediction, mod 256.
// Here a is the byte bpp back on the same row, b is the byte above and c is the byte above-left,
// each 0 outside the image. For example, type 1 with x=10 and a=250 stores 16.
std::string PNGRows(const std::string& raw, size_t rowLen, size_t bpp, uint8_t type) {
  std::string out;
  for (size_t r = 0; r < raw.size() / rowLen; ++r) {
    out.push_back(char(type));
    for (size_t i = 0; i < rowLen; ++i) {
      const int x = uint8_t(raw[r * rowLen + i]);
      const int a = i >= bpp ? uint8_t(raw[r * rowLen + i - bpp]) : 0;
      const int b = r ? uint8_t(raw[(r - 1) * rowLen + i]) : 0;
      const int c = (r && i >= bpp) ? uint8_t(raw[(r - 1) * rowLen + i - bpp]) : 0;
      int v = x;
      if (type == 1) v = x - a;
      if (type == 2) v = x - b;
      // The average uses integer division, as a PNG decoder does.
      if (type == 3) v = x - (a + b) / 2;
      if (type == 4) v = x - PaethPredictor(a, b, c);
      out.push_back(char(uint8_t(v)));
    }
  }
  return out;
}

std::string LZWEncode(const std::string& data) {
  // The stream opens with clear code 256; code 257 ends it.
  std::vector<uint32_t> codes{256};
  std::map<std::string, uint32_t> dict;
  // Maps each single byte to its own code; 256 and 257 are reserved, so new entries start at 258.
  auto reset = [&] {
    dict.clear();
    for (int i = 0; i < 256; ++i) dict[std::string(1, char(i))] = uint32_t(i);
  };
  reset();
  uint32_t next = 258;
  std::string w;
  for (char c : data) {
    std::string wc = w + c;
    if (dict.count(wc)) {
      w = std::move(wc);
      continue;
    }
    // When w+c is not known, the code for the longest match w is sent and w+c gets the next code.
    codes.push_back(dict[w]);
    dict[wc] = next++;
    w = std::string(1, c);
    // At 4000 entries the encoder flushes w, sends a clear and starts over, which keeps codes
    // within 12 bits.
    if (next >= 4000) {
      codes.push_back(dict[w]);
      codes.push_back(256);
      reset();
      next = 258;
      w.clear();
    }
  }
  if (!w.empty()) codes.push_back(dict[w]);
  codes.push_back(257);
  // Early change widths, as a reader sees them.
  std::string out;
  uint64_t acc = 0;
  int nbits = 0, width = 9, phase = 0;
  // nx tracks the dictionary size the reader has after each code. The leading clear and the first
  // code add no entry, so phase skips them. After a later clear, nx restarts at 257.
  uint32_t nx = 258;
  for (uint32_t code : codes) {
    // Bits are packed MSB first; high bits that fall out of the 64-bit accumulator have already
    // been written, since only the top 8 pending bits go out.
    acc = (acc << width) | code;
    nbits += width;
    while (nbits >= 8) {
      out.push_back(char(uint8_t(acc >> (nbits - 8))));
      nbits -= 8;
    }
    if (phase < 2) {
      phase = (phase == 0 && code == 256) ? 1 : 2;
      continue;
    }
    if (code == 257) continue;
    if (code == 256) {
      width = 9;
      nx = 257;
      continue;
    }
    // Early change: the width grows one code before the dictionary fills, for example from 9 to 10
    // bits once nx reaches 510, and it stops at 12 bits.
    if (nx == (1u << width) - 2 && width < 12) ++width;
    if (nx < 4095) ++nx;
  }
  // The last partial byte is padded on the right with zero bits.
  if (nbits) out.push_back(char(uint8_t(acc << (8 - nbits))));
  return out;
}

std::string A85Encode(const std::string& data) {
  std::string out;
  size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) {
    // Four bytes form one big-endian value, which is written as five base-85 digits starting from
    // '!'; an all-zero group is written as 'z'.
    uint32_t v = uint32_t(uint8_t(data[i])) << 24 | uint32_t(uint8_t(data[i + 1])) << 16 |
                 uint32_t(uint8_t(data[i + 2])) << 8 | uint8_t(data[i + 3]);
    if (v == 0) {
      out.push_back('z');
      continue;
    }
    char g[5];
    for (int k = 4; k >= 0; --k) {
      g[k] = char('!' + v % 85);
      v /= 85;
    }
    out.append(g, 5);
    // The size mod 76 is below 5 just after crossing a multiple of 76, so a newline goes in
    // roughly every 76 characters.
    if (out.size() % 76 < 5) out.push_back('\n');
  }
  if (i < data.size()) {  // final group of 1-3 bytes: n + 1 characters
    const size_t n = data.size() - i;
    uint32_t v = 0;
    // The final group is padded with zero bytes and only n+1 digits are kept; for example, 2
    // leftover bytes give 3 characters.
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? uint8_t(data[i + k]) : 0);
    char g[5];
    for (int k = 4; k >= 0; --k) {
      g[k] = char('!' + v % 85);
      v /= 85;
    }
    out.append(g, n + 1);
  }
  return out + "~>";
}

std::string RLEncode(const std::string& data) {
  std::string out;
  size_t i = 0;
  while (i < data.size()) {
    size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      out.push_back(char(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    size_t lit = 1;
    while (i + lit < data.size() && lit < 128 && data[i + lit] != data[i + lit - 1]) ++lit;
    out.push_back(char(lit - 1));
    out.append(data, i, lit);
    i += lit;
  }
  // 128 marks the end of the data.
  out.push_back(char(128));
  return out;
}

// Callers pass the decoded size, so the throughput is counted in output bytes.
void Report(benchmark::State& state, size_t bytes) { state.SetBytesProcessed(int64_t(state.iterations() * bytes)); }

void BM_FlateDecompress(benchmark::State& state) {
  // Compression happens once, before the loop, so only decompression is timed.
  const std::string packed = Zlib(Text());
  for (auto _ : state) benchmark::DoNotOptimize(FlateDecompress(packed));
  Report(state, Text().size());
}
BENCHMARK(BM_FlateDecompress)->Unit(benchmark::kMillisecond);

void BM_FlateCompress(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FlateCompress(Text()));
  Report(state, Text().size());
}
BENCHMARK(BM_FlateCompress)->Unit(benchmark::kMillisecond);

// Flate plus PNG row filter type Arg(0) on 8-bit RGB rows of 1024 pixels.
void BM_FlatePNGPredictor(benchmark::State& state) {
  // Arg sets the same PNG filter type, 0 to 4, for every row. Predictor 15 selects PNG predictors
  // with a type byte per row. 1024 columns × 3 colours × 8 bits match the 3072-byte rows.
  const std::string packed = Zlib(PNGRows(Image(), 3072, 3, uint8_t(state.range(0))));
  TPDFFlateParms p;
  p.Predictor = 15;
  p.Colors = 3;
  p.Columns = 1024;
  for (auto _ : state) benchmark::DoNotOptimize(FlateDecodeWithPredictor(packed, p));
  Report(state, Image().size());
}
BENCHMARK(BM_FlatePNGPredictor)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// TIFF predictor alone on 3072-byte rows.
void BM_TIFFPredictor(benchmark::State& state) {
  TPDFFlateParms p;
  p.Predictor = 2;
  // Arg 0: one-bit grey rows; otherwise three colours of Arg bits.
  p.Colors = state.range(0) ? 3 : 1;
  p.BitsPerComponent = state.range(0) ? int(state.range(0)) : 1;
  p.Columns = int(3072 * 8 / (p.Colors * p.BitsPerComponent));
  // The image is fed in as predicted data; the result is only kept from being optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(ApplyPredictor(Image(), p));
  Report(state, Image().size());
}
BENCHMARK(BM_TIFFPredictor)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_LZWDecompress(benchmark::State& state) {
  const std::string packed = LZWEncode(Text());
  for (auto _ : state) {
    TPDFLZWDecompressor d;
    // Early change on, matching the widths LZWEncode wrote.
    d.SetEarlyChange(true);
    benchmark::DoNotOptimize(d.Decompress(packed));
  }
  Report(state, Text().size());
}
BENCHMARK(BM_LZWDecompress)->Unit(benchmark::kMillisecond);

void BM_ASCII85Decode(benchmark::State& state) {
  // The input is two zlib outputs joined, so it is mostly non-zero groups; the decoded size is
  // measured once, before timing, for the report.
  const std::string text = A85Encode(Zlib(Text()) + Zlib(Image()));
  const size_t out = ASCII85Decode(text).size();
  for (auto _ : state) benchmark::DoNotOptimize(ASCII85Decode(text));
  Report(state, out);
}
BENCHMARK(BM_ASCII85Decode)->Unit(benchmark::kMillisecond);

void BM_DecodeRunLength(benchmark::State& state) {
  const std::string packed = RLEncode(Image());
  for (auto _ : state) benchmark::DoNotOptimize(DecodeRunLength(packed));
  Report(state, Image().size());
}
BENCHMARK(BM_DecodeRunLength)->Unit(benchmark::kMillisecond);

// The whole chain of a stream: ASCIIHex alone, and ASCII85 over Flate.
void BM_GetDecodedStream(benchmark::State& state) {
  TPDFStructure s;
  std::string data, dict;
  // Arg 0 writes two uppercase hex digits per byte with a newline after every 64 digits, since
  // each 65-character line ends where size mod 65 is 64; '>' ends the data.
  if (state.range(0) == 0) {
    static const char* digits = "0123456789ABCDEF";
    for (unsigned char c : Text()) {
      data.push_back(digits[c >> 4]);
      data.push_back(digits[c & 15]);
      if (data.size() % 65 == 64) data.push_back('\n');
    }
    data += ">";
    dict = "<< /Filter /ASCIIHexDecode >>";
  } else {
    // Arg 1 puts ASCII85 over Flate, and the filter array lists them in decoding order.
    data = A85Encode(Zlib(Text()));
    dict = "<< /Filter [/ASCII85Decode /FlateDecode] >>";
  }
  TPDFStream* stream = s.NewStreamWithDict(data, PDFCast<TPDFDictionary>(s.Decode(dict)));
  // An untimed check that the whole chain gives back the exact text.
  if (stream->GetDecodedStream() != Text()) state.SkipWithError("chain does not give the text back");
  for (auto _ : state) benchmark::DoNotOptimize(stream->GetDecodedStream());
  Report(state, Text().size());
}
BENCHMARK(BM_GetDecodedStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
