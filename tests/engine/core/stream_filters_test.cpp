#include "engine/core/stream_filters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/lzw_decompressor.h"
#include "tests/large_pages_probe.h"

namespace kfv {
namespace {

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(char(b));
  return s;
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng() & 0xFF);
  return s;
}

// Text-like data that compresses well.
std::string Compressible(size_t n) {
  std::string s;
  std::mt19937 rng(7);
  static const char* words[] = {"BT ", "/F1 ", "12 ", "Tf ", "(Hello) ", "Tj ", "ET\n", "0 0 612 792 re ", "q ", "Q\n"};
  while (s.size() < n) s += words[rng() % 10];
  s.resize(n);
  return s;
}

std::string ZlibCompress(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
  uLongf len = compressBound(uLong(data.size()));
  std::string out(len, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
                      uLong(data.size()), level),
            Z_OK);
  out.resize(len);
  return out;
}

// Restores the decoded-size limit when a test ends.
struct LimitScope {
  explicit LimitScope(uint64_t bytes) { SetDecodedSizeLimit(bytes); }
  ~LimitScope() { SetDecodedSizeLimit(0); }
};

// ---------- Flate ----------

// An allowance raises the limit for its caller's data only while it lives;
// a cap set inside it still lowers it, and a smaller allowance changes nothing.
TEST(DecodeLimitTest, AllowancesRaiseAndCapsLowerWhileTheyLive) {
  LimitScope limit(1000);
  const std::string plain(3000, 'a'), packed = FlateCompress(plain);
  EXPECT_EQ(FlateDecompress(packed).size(), 1000u);
  {
    TPDFDecodeAllowance samples(5000);
    EXPECT_EQ(GetDecodedSizeLimit(), 5000u);
    EXPECT_EQ(FlateDecompress(packed), plain);
    {
      TPDFDecodeCap cap(2000);
      EXPECT_EQ(GetDecodedSizeLimit(), 2000u);
      TPDFDecodeAllowance smaller(10);
      EXPECT_EQ(GetDecodedSizeLimit(), 2000u);
    }
    EXPECT_EQ(GetDecodedSizeLimit(), 5000u);
  }
  EXPECT_EQ(GetDecodedSizeLimit(), 1000u);
  EXPECT_EQ(FlateDecompress(packed).size(), 1000u);
}

TEST(FlateTest, RoundTripsAndReadsZlibMadeData) {
  for (size_t n : {size_t(1), size_t(255), size_t(256), size_t(257), size_t(100000)}) {
    const std::string plain = Compressible(n);
    const std::string packed = FlateCompress(plain);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(uint8_t(packed[0]) & 0x0F, 8) << "zlib wrapper, deflate method";
    EXPECT_EQ(FlateDecompress(packed), plain) << n;
    EXPECT_EQ(FlateDecompress(ZlibCompress(plain, 9)), plain) << n;
  }
  const std::string random = RandomBytes(70000, 3);
  EXPECT_EQ(FlateDecompress(FlateCompress(random)), random);
  // A ratio above 1000:1 grows the output buffer many times.
  const std::string zeros(5'000'000, '\0');
  EXPECT_EQ(FlateDecompress(ZlibCompress(zeros)), zeros);
  // The size a caller expects changes only how the buffer is made: too
  // small, exact or too large, the output is the data's; the limit holds.
  const std::string packed = ZlibCompress(zeros);
  for (size_t expected : {size_t(1), size_t(4'999'999), size_t(5'000'000), size_t(9'000'000)})
    EXPECT_EQ(FlateDecompress(packed, expected), zeros) << expected;
  LimitScope limit(1'000'000);
  EXPECT_EQ(FlateDecompress(packed, 5'000'000), zeros.substr(0, 1'000'000));
}

// The size a caller expects (an image's samples, from its dictionary) is
// no reason to hold memory the data cannot fill: deflate makes at most 1032
// bytes of each byte it reads, so a short stream under a hostile
// expectation of 64 MB is inflated into a buffer near its own size, and
// what is returned holds little beyond its bytes, also when the data ends
// early or is cut off.
TEST(FlateTest, ExpectedSizeBeyondTheDataHoldsNoMemory) {
  const std::string plain = Compressible(1000);
  const std::string packed = FlateCompress(plain);
  for (const std::string& data : {packed, packed.substr(0, packed.size() / 2)}) {
    SCOPED_TRACE(data.size());
    const std::string out = FlateDecompress(data, 64'000'000);
    EXPECT_EQ(out, plain.substr(0, out.size()));
    EXPECT_FALSE(out.empty());
    EXPECT_LT(out.capacity(), size_t(2'000'000));
  }
  // Data larger than expected still inflates whole.
  const std::string zeros(3'000'000, '\0');
  const std::string big = FlateDecompress(ZlibCompress(zeros), 1000);
  EXPECT_EQ(big, zeros);
}

// A large output (a picture's samples) is grown in memory advised for large
// pages, and is whole: 16 MB of a repeating pattern made by zlib.
TEST(FlateTest, LargeOutputsAreInLargePages) {
  std::string data(16 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i % 251);
  uLongf n = compressBound(uLong(data.size()));
  std::string z(n, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(data.data()), data.size()),
            Z_OK);
  z.resize(n);
  const std::string out = FlateDecompress(z);
  ASSERT_TRUE(out == data);
  if (!large_pages_probe::Available()) GTEST_SKIP() << "no large pages here";
  EXPECT_GE(large_pages_probe::HugeKbAt(out.data() + (8 << 20)), 2048);
}

TEST(FlateTest, EmptyAndFailuresGiveEmpty) {
  EXPECT_EQ(FlateCompress(""), "");
  EXPECT_EQ(FlateDecompress(""), "");
  std::string packed = ZlibCompress("some data for a stream");
  std::string badHeader = packed;
  badHeader[0] = 0x79;  // not deflate, header check fails
  EXPECT_EQ(FlateDecompress(badHeader), "");
  EXPECT_EQ(FlateDecompress("garbage that is no zlib stream"), "");
  // Raw deflate without the zlib wrapper is refused.
  z_stream zs{};
  ASSERT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string raw(256, '\0');
  const std::string plain = "raw deflate data";
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = uInt(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(raw.data());
  zs.avail_out = uInt(raw.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  raw.resize(zs.total_out);
  deflateEnd(&zs);
  EXPECT_EQ(FlateDecompress(raw), "");
}

TEST(FlateTest, PresetDictionaryGivesEmpty) {
  z_stream zs{};
  ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
  const std::string dict = "dictionary words";
  ASSERT_EQ(deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict.data()), uInt(dict.size())), Z_OK);
  const std::string plain = "dictionary words are used here";
  std::string out(256, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = uInt(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  EXPECT_EQ(FlateDecompress(out), "");
}

TEST(FlateTest, DamagedDataKeepsWhatInflatedBefore) {
  const std::string plain = Compressible(200000);
  const std::string packed = ZlibCompress(plain);
  // Truncated in the middle: a non-empty prefix of the original.
  const std::string cut = FlateDecompress(packed.substr(0, packed.size() / 2));
  EXPECT_GT(cut.size(), 1000u);
  EXPECT_LT(cut.size(), plain.size());
  EXPECT_EQ(cut, plain.substr(0, cut.size()));
  // Damaged Adler-32: all data.
  std::string badSum = packed;
  badSum.back() = char(badSum.back() ^ 0x55);
  EXPECT_EQ(FlateDecompress(badSum), plain);
  // Trailing garbage after the end of the stream is ignored.
  EXPECT_EQ(FlateDecompress(packed + "\r\nendstream garbage"), plain);
  // Damage in the middle of the data: the good beginning survives, whatever follows.
  std::string damaged = packed;
  for (size_t i = packed.size() / 2; i < packed.size() / 2 + 16; ++i) damaged[i] = char(0xFF);
  const std::string part = FlateDecompress(damaged);
  ASSERT_GT(part.size(), 1000u);
  EXPECT_TRUE(part.compare(0, 1000, plain, 0, 1000) == 0);
  // A stream cut inside its header gives nothing.
  EXPECT_EQ(FlateDecompress(packed.substr(0, 1)), "");
}

TEST(FlateTest, SizeLimitKeepsThePrefix) {
  const std::string zeros(4'000'000, 'x');
  const std::string packed = ZlibCompress(zeros);
  LimitScope limit(1'000'000);
  const std::string out = FlateDecompress(packed);
  EXPECT_EQ(out.size(), 1'000'000u);
  EXPECT_EQ(out, zeros.substr(0, 1'000'000));
  // Flate chained twice does not multiply past the limit either.
  EXPECT_LE(FlateDecompress(FlateDecompress(ZlibCompress(packed))).size(), 1'000'000u);
}

// A caller's cap lowers the limit for every decoder on its thread only, nests
// (the lowest wins), never raises the process-wide limit, and ends with its scope.
TEST(FlateTest, ThreadCapBoundsEveryDecoderForItsScope) {
  const std::string xs(100'000, 'x');
  const std::string packed = ZlibCompress(xs);
  {
    TPDFDecodeCap cap(1000);
    EXPECT_EQ(GetDecodedSizeLimit(), 1000u);
    EXPECT_EQ(FlateDecompress(packed), xs.substr(0, 1000));
    EXPECT_EQ(DecodeRunLength(std::string("\x81x", 2)).size(), 128u);
    std::string longRun;
    for (int i = 0; i < 20; ++i) longRun += std::string("\x81x", 2);
    EXPECT_EQ(DecodeRunLength(longRun).size(), 1000u);
    {
      TPDFDecodeCap looser(5000);
      EXPECT_EQ(FlateDecompress(packed).size(), 1000u) << "an inner, larger cap does not widen";
      TPDFDecodeCap tighter(10);
      EXPECT_EQ(FlateDecompress(packed).size(), 10u);
    }
    EXPECT_EQ(FlateDecompress(packed).size(), 1000u);
    size_t other = 0;
    std::thread([&] { other = FlateDecompress(packed).size(); }).join();
    EXPECT_EQ(other, xs.size()) << "other threads keep the process-wide limit";
  }
  EXPECT_EQ(FlateDecompress(packed), xs);
  LimitScope limit(500);
  TPDFDecodeCap cap(2000);
  EXPECT_EQ(FlateDecompress(packed).size(), 500u) << "a cap never raises the process-wide limit";
}

// ---------- Predictors ----------

struct PredictorCase {
  int colors, bpc, columns;
};

// Encodes rows with the given PNG filter types, using bytes per pixel rounded up.
std::string PNGEncode(const std::string& raw, size_t rowLen, size_t bpp, const std::vector<uint8_t>& types) {
  std::string out;
  const size_t rows = raw.size() / rowLen;
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t type = types[r % types.size()];
    out.push_back(char(type));
    for (size_t i = 0; i < rowLen; ++i) {
      const int x = uint8_t(raw[r * rowLen + i]);
      const int a = i >= bpp ? uint8_t(raw[r * rowLen + i - bpp]) : 0;
      const int b = r ? uint8_t(raw[(r - 1) * rowLen + i]) : 0;
      const int c = (r && i >= bpp) ? uint8_t(raw[(r - 1) * rowLen + i - bpp]) : 0;
      int v = x;
      switch (type) {
        case 1: v = x - a; break;
        case 2: v = x - b; break;
        case 3: v = x - (a + b) / 2; break;
        case 4: v = x - PaethPredictor(a, b, c); break;
        default: break;
      }
      out.push_back(char(uint8_t(v)));
    }
  }
  return out;
}

unsigned GetBitsMSB(const std::string& s, size_t bit, int w) {
  unsigned v = 0;
  for (int k = 0; k < w; ++k, ++bit) v = (v << 1) | ((uint8_t(s[bit / 8]) >> (7 - bit % 8)) & 1);
  return v;
}
void SetBitsMSB(std::string& s, size_t bit, int w, unsigned v) {
  for (int k = 0; k < w; ++k, ++bit) {
    const uint8_t m = uint8_t(0x80 >> (bit % 8));
    if ((v >> (w - 1 - k)) & 1)
      s[bit / 8] = char(uint8_t(s[bit / 8]) | m);
    else
      s[bit / 8] = char(uint8_t(s[bit / 8]) & ~m);
  }
}

// TIFF predictor 2 encoder: each component minus the previous one of the same colour.
std::string TIFFEncode(const std::string& raw, const PredictorCase& c) {
  const size_t rowLen = (size_t(c.bpc) * c.colors * c.columns + 7) / 8;
  std::string out = raw;
  const size_t comps = size_t(c.colors) * c.columns;
  const unsigned mask = c.bpc == 16 ? 0xFFFF : (1u << c.bpc) - 1;
  for (size_t r = 0; r < raw.size() / rowLen; ++r) {
    const std::string row = raw.substr(r * rowLen, rowLen);
    std::string enc = row;
    for (size_t i = c.colors; i < comps; ++i) {
      const unsigned cur = GetBitsMSB(row, i * c.bpc, c.bpc);
      const unsigned prev = GetBitsMSB(row, (i - c.colors) * c.bpc, c.bpc);
      SetBitsMSB(enc, i * c.bpc, c.bpc, (cur - prev) & mask);
    }
    out.replace(r * rowLen, rowLen, enc);
  }
  return out;
}

TEST(PredictorTest, PNGRowFiltersRoundTrip) {
  const std::vector<PredictorCase> cases = {{1, 8, 7},  {3, 8, 5}, {4, 8, 3}, {3, 4, 5},  {1, 1, 13},
                                            {3, 16, 4}, {1, 2, 9}, {2, 4, 3}, {1, 16, 6}, {4, 16, 2},
                                            {4, 1, 5},  {2, 2, 7}, {5, 4, 3}, {5, 2, 6}};
  const std::vector<uint8_t> types = {0, 1, 2, 3, 4, 7, 4, 3, 2, 1};
  for (const auto& c : cases) {
    const size_t rowLen = (size_t(c.bpc) * c.colors * c.columns + 7) / 8;
    const size_t bpp = std::max<size_t>(1, (size_t(c.bpc) * c.colors + 7) / 8);
    const std::string raw = RandomBytes(rowLen * 10, uint32_t(c.colors * 100 + c.bpc * 10 + c.columns));
    std::string encoded = PNGEncode(raw, rowLen, bpp, types);
    for (int predictor : {10, 11, 12, 13, 14, 15, 20}) {
      TPDFFlateParms p;
      p.Predictor = predictor;
      p.Colors = c.colors;
      p.BitsPerComponent = c.bpc;
      p.Columns = c.columns;
      EXPECT_EQ(FlateDecodeWithPredictor(FlateCompress(encoded), p), raw)
          << "colors " << c.colors << " bpc " << c.bpc << " predictor " << predictor;
      // The number of rows the caller expects sizes the buffer, never the result.
      for (uint64_t rows : {10, 3, 40})
        EXPECT_EQ(FlateDecodeWithPredictor(FlateCompress(encoded), p, rows), raw)
            << "colors " << c.colors << " bpc " << c.bpc << " predictor " << predictor << " rows " << rows;
    }
  }
}

TEST(PredictorTest, PNGKnownRows) {
  TPDFFlateParms p;
  p.Predictor = 12;
  p.Columns = 4;
  // Sub, Up, Average and Paeth rows written out by hand.
  const std::string data = Bytes({1, 10,   1, 1, 1,    //
                                  2, 1,    1, 1, 1,    //
                                  3, 0,    0, 0, 0,    //
                                  4, 1,    2, 3, 4,    //
                                  9, 0xFF, 0, 0, 0});  // unknown type: unchanged
  const std::string expect = Bytes({10,   11, 12, 13,  //
                                    11,   12, 13, 14,  //
                                    5,    8,  10, 12,  // (left+up) div 2
                                    6,    10, 13, 17,  // Paeth picks up, then left
                                    0xFF, 0,  0,  0});
  EXPECT_EQ(ApplyPredictor(data, p), expect);
  EXPECT_EQ(PaethPredictor(5, 8, 10), 5);
  EXPECT_EQ(PaethPredictor(10, 5, 8), 8);
  EXPECT_EQ(PaethPredictor(5, 5, 8), 5);  // ties go to left
  EXPECT_EQ(PaethPredictor(1, 9, 2), 9);
  EXPECT_EQ(PaethPredictor(0, 4, 0), 4);
}

TEST(PredictorTest, WholeRowsOnly) {
  // Columns 4, Colors 1, 8 bits, 11 inflated bytes: two rows of four, the last byte dropped.
  TPDFFlateParms p;
  p.Predictor = 12;
  p.Columns = 4;
  const std::string data = Bytes({0, 1, 2, 3, 4, 0, 5, 6, 7, 8, 0xAA});
  EXPECT_EQ(FlateDecodeWithPredictor(FlateCompress(data), p), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  // Other predictor values keep whole rows unchanged.
  p.Predictor = 5;
  EXPECT_EQ(FlateDecodeWithPredictor(FlateCompress(data), p), data.substr(0, 8));
  p.Predictor = 1;
  EXPECT_EQ(ApplyPredictor(data, p), data.substr(0, 8));
}

TEST(PredictorTest, BytesPerPixelRoundsUp) {
  // Colors 3 with 4 bits: two bytes per pixel; Colors 1 with 1 bit: one.
  TPDFFlateParms p;
  p.Predictor = 11;  // Sub
  p.Colors = 3;
  p.BitsPerComponent = 4;
  p.Columns = 2;  // 3 bytes per row
  EXPECT_EQ(ApplyPredictor(Bytes({1, 1, 2, 3}), p), Bytes({1, 2, 4}));
  p.Colors = 1;
  p.BitsPerComponent = 1;
  p.Columns = 16;
  EXPECT_EQ(ApplyPredictor(Bytes({1, 1, 2}), p), Bytes({1, 3}));
  // 5 colours of 4 bits: 20 bits a pixel, three bytes one pixel back.
  p.Colors = 5;
  p.BitsPerComponent = 4;
  p.Columns = 2;  // 5 bytes per row
  EXPECT_EQ(ApplyPredictor(Bytes({1, 1, 2, 3, 4, 5}), p), Bytes({1, 2, 3, 5, 7}));
}

TEST(PredictorTest, TIFFHonoursBitsPerComponent) {
  const std::vector<PredictorCase> cases = {
      {1, 1, 19}, {1, 1, 8}, {1, 1, 64}, {1, 1, 3},  {3, 1, 5}, {1, 2, 9}, {3, 2, 7}, {1, 4, 5},  {3, 4, 4}, {1, 8, 10},
      {3, 8, 6},  {4, 8, 3}, {1, 16, 5}, {3, 16, 3}, {2, 4, 5}, {5, 2, 3}, {1, 3, 7}, {2, 12, 3}, {3, 5, 4}};
  for (const auto& c : cases) {
    const size_t rowLen = (size_t(c.bpc) * c.colors * c.columns + 7) / 8;
    std::string raw = RandomBytes(rowLen * 6, uint32_t(c.colors * 7 + c.bpc * 31 + c.columns));
    const std::string encoded = TIFFEncode(raw, c);
    TPDFFlateParms p;
    p.Predictor = 2;
    p.Colors = c.colors;
    p.BitsPerComponent = c.bpc;
    p.Columns = c.columns;
    const std::string partial(rowLen - 1, 'x');
    EXPECT_EQ(FlateDecodeWithPredictor(FlateCompress(encoded + partial), p), raw)
        << "colors " << c.colors << " bpc " << c.bpc;
    EXPECT_EQ(FlateDecodeWithPredictor(FlateCompress(encoded + partial), p, 6), raw)
        << "colors " << c.colors << " bpc " << c.bpc;
    // LZW keeps a trailing partial row as it is.
    std::string lzwOut = encoded + partial;
    ASSERT_TRUE(ApplyTIFFPredictorInPlace(lzwOut, p));
    EXPECT_EQ(lzwOut, raw + partial);
  }
  // 8-bit known row: 1, +1, +1 ... per colour component.
  TPDFFlateParms p;
  p.Predictor = 2;
  p.Colors = 2;
  p.Columns = 3;
  EXPECT_EQ(ApplyPredictor(Bytes({10, 20, 1, 2, 0xFF, 0xFF}), p), Bytes({10, 20, 11, 22, 10, 21}));
  // 4-bit, one colour: nibbles 1, 1, 15, 2 decode to 1, 2, 1, 3.
  p.Colors = 1;
  p.BitsPerComponent = 4;
  p.Columns = 4;
  EXPECT_EQ(ApplyPredictor(Bytes({0x11, 0xF2}), p), Bytes({0x12, 0x13}));
}

TEST(PredictorTest, HostileParametersGiveEmpty) {
  const std::string data = FlateCompress(std::string(100, '\1'));
  struct Row {
    int predictor, colors, bpc, columns;
  };
  for (const Row& r : std::vector<Row>{{12, 0, 8, 4},
                                       {12, 1, 0, 4},
                                       {12, 1, 8, 0},
                                       {12, -3, 8, 4},
                                       {2, 1, 8, -1},
                                       {12, 1, 8, 1000},  // row longer than the data
                                       {12, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
                                       {2, 0x7FFFFFFF, 16, 0x7FFFFFFF},
                                       {15, 1 << 20, 1 << 20, 1 << 20}}) {
    TPDFFlateParms p;
    p.Predictor = r.predictor;
    p.Colors = r.colors;
    p.BitsPerComponent = r.bpc;
    p.Columns = r.columns;
    EXPECT_EQ(FlateDecodeWithPredictor(data, p), "") << r.predictor << " " << r.colors << " " << r.columns;
  }
  // Components wider than 16 bits: whole rows, no TIFF arithmetic.
  TPDFFlateParms p;
  p.Predictor = 2;
  p.BitsPerComponent = 32;
  p.Columns = 2;
  EXPECT_EQ(ApplyPredictor(Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), p), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
}

// ---------- ASCII85 ----------

TEST(ASCII85Test, Table) {
  struct Row {
    std::string in, out;
  };
  const std::vector<Row> rows = {
      {"87cURDZ~>", "Hello"},
      {"87cURDZ", ""},  // no end marker
      {"z~>", std::string(4, '\0')},
      {"5l~>", "A"},
      {"87cUR DZ~>\n", "Hello"},
      {"87cURDZ~>garbage", "Hello"},
      {"s8W-!~>", "\xFF\xFF\xFF\xFF"},
      {"s8W*~>", "\xFF\xFF\xFF"},
      {"87cURDZ~>5l~>", "\x48\x65\x6C\x6C\x6F\x06\x91\x62"},  // the last marker counts
      {"~>", ""},
      {"", ""},
      {"5~>", ""},                           // a single final character gives nothing
      {"uuuuu~>", std::string(4, '\0')},     // above 2^32 - 1
      {"87c\tU\rR\x01\xFF{D|Z~>", "Hello"},  // bytes outside the alphabet are dropped
      {"9jqo^zBlbD-BleB1DJ+*+F(f,q~>", std::string("Man ") + std::string(4, '\0') + "is distinguished"},
      {"87cURDZ~ >", "Hello"},  // the kept text ends in "~>" although the raw input has none
      {"87cURDZ~x", ""},
      {"zz5l~>", std::string(8, '\0') + "A"},
  };
  for (const auto& r : rows) EXPECT_EQ(ASCII85Decode(r.in), r.out) << r.in;
}

TEST(ASCII85Test, SizeLimit) {
  LimitScope limit(1000);
  EXPECT_EQ(ASCII85Decode(std::string(10000, 'z') + "~>").size(), 1000u);
}

// ---------- RunLength ----------

TEST(RunLengthTest, Table) {
  struct Row {
    std::string in, out;
  };
  const std::vector<Row> rows = {
      {"", ""},
      {Bytes({2, 'a', 'b', 'c', 128, 'x'}), "abc"},  // 128 ends the data
      {Bytes({0xFE, 'z'}), "zzz"},                   // 257 - 254 copies
      {Bytes({0x81, 'q'}), std::string(128, 'q')},
      {Bytes({4, 'a', 'b'}), "ab"},  // literal run cut by the end
      {Bytes({0xFF}), ""},           // repeat without its byte
      {Bytes({1, 'a', 'b', 0xFD, 'c', 0, 'd'}), "abccccd"},
  };
  for (const auto& r : rows) EXPECT_EQ(DecodeRunLength(r.in), r.out);
  LimitScope limit(300);
  EXPECT_EQ(DecodeRunLength(Bytes({0x81, 'q', 0x81, 'r', 0x81, 's'})),
            std::string(128, 'q') + std::string(128, 'r') + std::string(44, 's'));
}

// ---------- LZW ----------

// Packs codes MSB first, tracking the code width exactly as a reader of the table does.
std::string PackLZW(const std::vector<uint32_t>& codes, bool early) {
  std::string out;
  uint64_t acc = 0;
  int nbits = 0;
  int width = 9;
  uint32_t next = 258;
  int phase = 0;  // 0: first code, 1: the code after a leading clear, 2: the rest
  auto change = [&] { return early ? (1u << width) - 2 : (1u << width) - 1; };
  for (uint32_t code : codes) {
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
      next = 257;
      continue;
    }
    if (next == change() && width < 12) ++width;
    if (next < 4095) ++next;
  }
  if (nbits > 0) out.push_back(char(uint8_t(acc << (8 - nbits))));
  return out;
}

// A plain LZW encoder; clears the table before it fills.
std::vector<uint32_t> EncodeLZW(const std::string& data, uint32_t clearAt = 4000) {
  std::vector<uint32_t> codes{256};
  std::map<std::string, uint32_t> dict;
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
      w = wc;
      continue;
    }
    codes.push_back(dict[w]);
    dict[wc] = next++;
    w = std::string(1, c);
    if (next >= clearAt) {
      codes.push_back(dict[w]);
      codes.push_back(256);
      reset();
      next = 258;
      w.clear();
    }
  }
  if (!w.empty()) codes.push_back(dict[w]);
  codes.push_back(257);
  return codes;
}

std::string LZW(const std::string& input, bool early) {
  TPDFLZWDecompressor d;
  d.SetEarlyChange(early);
  return d.Decompress(input);
}

TEST(LZWTest, KnownCodes) {
  TPDFLZWDecompressor d;
  EXPECT_EQ(d.FillOrder(), TPDFLZWFillOrder::foTop);
  EXPECT_FALSE(d.EarlyChange());
  EXPECT_EQ(d.InitialCodeSize(), 9);
  EXPECT_EQ(LZW(PackLZW({256, 65, 66, 258, 257}, true), true), "ABAB");
  // KwKwK: code 258 before it is in the table.
  EXPECT_EQ(LZW(PackLZW({256, 65, 258, 257}, true), true), "AAA");
  // The classic example of the PDF reference: 45 45 45 45 45 65 45 45 45 66.
  EXPECT_EQ(LZW(PackLZW({256, 45, 258, 258, 65, 259, 66, 257}, true), true), "-----A---B");
  EXPECT_EQ(LZW(Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), true), "-----A---B");
  // Empty input: the zero padding reads as code 0 before the end is seen.
  EXPECT_EQ(LZW("", true), std::string(1, '\0'));
}

TEST(LZWTest, CodeWidthGrowsOneEntryLaterWithoutEarlyChange) {
  // Long enough to pass 511, 1023 and 2047 entries, with a clear before 4095.
  std::string data = Compressible(60000) + RandomBytes(20000, 11);
  const auto codes = EncodeLZW(data);
  for (bool early : {false, true}) {
    EXPECT_EQ(LZW(PackLZW(codes, early), early), data) << early;
    EXPECT_NE(LZW(PackLZW(codes, early), !early), data) << early;
  }
  // Switch point: 253 new entries after 258 make the next code the first 10-bit one
  // with early change (entry 510 added), one code later without.
  std::vector<uint32_t> codes2{256};
  for (int i = 0; i < 256; ++i) codes2.push_back(uint32_t(i));
  codes2.push_back(300);
  codes2.push_back(257);
  const std::string early = PackLZW(codes2, true), late = PackLZW(codes2, false);
  EXPECT_NE(early, late);
  std::string expect;
  for (int i = 0; i < 256; ++i) expect.push_back(char(i));
  // Entry 300 = bytes 42, 43.
  EXPECT_EQ(LZW(early, true), expect + Bytes({42, 43}));
  EXPECT_EQ(LZW(late, false), expect + Bytes({42, 43}));
}

TEST(LZWTest, TableFullAndClearCodes) {
  // Without a clear the table fills and entry 4095 is replaced by every new string.
  const std::string data = RandomBytes(30000, 5);
  const auto noClear = EncodeLZW(data, 4096);
  EXPECT_EQ(LZW(PackLZW(noClear, true), true), data);
  // A clear code in the middle, as the encoder writes it.
  const std::string text = Compressible(5000);
  EXPECT_EQ(LZW(PackLZW(EncodeLZW(text, 600), true), true), text);
  // A clear straight after the first code.
  EXPECT_EQ(LZW(PackLZW({256, 65, 256, 66, 67, 258, 257}, true), true), "ABCBC");
}

TEST(LZWTest, MissingEndCodeAndInvalidCodes) {
  // Without the end code, the zero padding may add a byte or two.
  const std::string data = Compressible(3000);
  auto codes = EncodeLZW(data);
  codes.pop_back();
  const std::string out = LZW(PackLZW(codes, true), true);
  ASSERT_GE(out.size(), data.size());
  EXPECT_LE(out.size(), data.size() + 2);
  EXPECT_EQ(out.substr(0, data.size()), data);
  // Codes far beyond the table, EOD first, empty entries: decoded without complaint.
  EXPECT_EQ(LZW(PackLZW({256, 65, 500, 66, 257}, true), true), "AAAB");
  EXPECT_EQ(LZW(PackLZW({257, 65, 66, 257}, true), true), "AB");
  const std::string noise = RandomBytes(50000, 9);
  for (bool early : {false, true}) (void)LZW(noise, early);
}

TEST(LZWTest, BottomFillOrderReadsNothingPastTheEnd) {
  // 9-bit codes, least significant bit first: 256 65 66 257.
  std::string packed;
  uint64_t acc = 0;
  int nbits = 0;
  for (uint32_t c : {256u, 65u, 66u, 257u}) {
    acc |= uint64_t(c) << nbits;
    nbits += 9;
  }
  for (int i = 0; i < (nbits + 7) / 8; ++i) packed.push_back(char(uint8_t(acc >> (8 * i))));
  TPDFLZWDecompressor d;
  d.SetFillOrder(TPDFLZWFillOrder::foBottom);
  d.SetEarlyChange(true);
  EXPECT_EQ(d.Decompress(packed), "AB");
  // Cut inside the second code: what is left comes from the zero padding.
  const std::string cut = d.Decompress(packed.substr(0, 3));
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut[0], 'A');
}

TEST(LZWTest, PredictorAndLimit) {
  // TIFF predictor 2 on 8-bit data, a partial row kept.
  TPDFLZWParms p;
  p.Predictor = 2;
  p.Colors = 1;
  p.Columns = 3;
  const std::string encoded = Bytes({1, 1, 1, 5, 0xFF, 1, 7});
  TPDFLZWDecompressor d;
  d.SetEarlyChange(true);
  std::vector<uint32_t> codes{256};
  for (char c : encoded) codes.push_back(uint8_t(c));
  codes.push_back(257);
  EXPECT_EQ(d.Decompress(PackLZW(codes, true), p), Bytes({1, 2, 3, 5, 4, 5, 7}));
  p.Columns = 0;  // no row: the predictor is skipped
  EXPECT_EQ(d.Decompress(PackLZW(codes, true), p), encoded);
  // The size limit stops a stream that repeats ever longer strings.
  LimitScope limit(100000);
  std::vector<uint32_t> grow{256, 65};
  for (uint32_t c = 258; c < 4095; ++c) grow.push_back(c);
  for (int i = 0; i < 5000; ++i) grow.push_back(4095);
  grow.push_back(257);
  EXPECT_EQ(LZW(PackLZW(grow, true), true), std::string(100000, 'A'));
}

}  // namespace
}  // namespace kfv
