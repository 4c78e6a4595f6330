#include "engine/device/png_stream.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/libpng_oracle.h"

namespace kfv {
namespace {

uint32_t U32(const std::string& S, size_t At) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(S[At + i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

struct Chunk {
  std::string Type;
  std::string Data;
  bool CrcOk;
};

std::vector<Chunk> Chunks(const std::string& Png) {
  std::vector<Chunk> out;
  size_t p = 8;
  while (p + 12 <= Png.size()) {
    uint32_t len = U32(Png, p);
    Chunk c{Png.substr(p + 4, 4), Png.substr(p + 8, len), false};
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(Png.data() + p + 4), len + 4);
    c.CrcOk = crc == U32(Png, p + 8 + len);
    out.push_back(c);
    p += 12 + len;
  }
  return out;
}

std::string Inflate(const std::string& Z) {
  std::string out(1 << 20, '\0');
  uLongf n = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(Z.data()), Z.size()),
            Z_OK);
  out.resize(n);
  return out;
}

// zlib's inflate of a stream that must give exactly Size bytes back; it
// also checks the stream's Adler-32.
std::string InflateSized(const std::string& Z, size_t Size) {
  std::string out(Size + 1, '\0');
  uLongf n = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(Z.data()), Z.size()),
            Z_OK);
  out.resize(n);
  return out;
}

// Decoded by libpng: rows of R, G, B (, A) bytes.
using Decoded = libpng_oracle::TPng;

Decoded DecodeWithLibpng(const std::string& Png) {
  Decoded d = libpng_oracle::Decode(Png);
  EXPECT_TRUE(d.Ok) << "libpng rejected the PNG";
  return d;
}

TBRKBitmap Gradient(int W, int H) {
  TBRKBitmap bm(W, H, TBRKPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) bm.SetPixel(x, y, MakeColor(uint8_t(x * 7), uint8_t(y * 13), uint8_t(x + y)));
  return bm;
}

TEST(PNGWriter, ExactChunksRowsAndResolution) {
  // Two pixels with blue-green-red bytes 01 02 03 and 04 05 06.
  TBRKBitmap bm(2, 1, TBRKPixelFormat::pf24bit);
  bm.SetPixel(0, 0, MakeColor(3, 2, 1));
  bm.SetPixel(1, 0, MakeColor(6, 5, 4));
  TPNGWriter w(bm);
  w.SetDPI(96);
  std::string png = "prefix";
  w.SaveToStream(png);
  ASSERT_EQ(png.substr(0, 6), "prefix");
  png.erase(0, 6);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto chunks = Chunks(png);
  ASSERT_EQ(chunks.size(), 4u);
  const char* order[] = {"IHDR", "pHYs", "IDAT", "IEND"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(chunks[i].Type, order[i]);
    EXPECT_TRUE(chunks[i].CrcOk) << order[i];
  }
  EXPECT_EQ(chunks[0].Data, std::string("\0\0\0\x02\0\0\0\x01\x08\x02\0\0\0", 13));
  EXPECT_EQ(chunks[1].Data, std::string("\0\0\x0e\xc4\0\0\x0e\xc4\x01", 9));  // 3780
  EXPECT_EQ(Inflate(chunks[2].Data), std::string("\x00\x03\x02\x01\x06\x05\x04", 7));
  EXPECT_TRUE(chunks[3].Data.empty());
}

TEST(PNGWriter, PixelsPerMetreFromDPI) {
  struct Case {
    int dpi;
    bool set;
    uint32_t ppm;
  } cases[] = {{96, true, 3780}, {72, true, 2835}, {300, true, 11812}, {0, false, 1}};
  for (auto c : cases) {
    TPNGWriter w(Gradient(3, 2));
    if (c.set) w.SetDPI(c.dpi);
    std::string png;
    w.SaveToStream(png);
    Decoded d = DecodeWithLibpng(png);
    EXPECT_EQ(d.ResX, c.ppm) << c.dpi;
    EXPECT_EQ(d.ResY, c.ppm) << c.dpi;
    EXPECT_EQ(d.Unit, PNG_RESOLUTION_METER);
  }
}

TEST(PNGWriter, LibpngReadsPixelsOfEveryFormatOneIDATFilterNone) {
  TBRKBitmap src = Gradient(37, 23);
  for (TBRKPixelFormat f :
       {TBRKPixelFormat::pf24bit, TBRKPixelFormat::pf32bit, TBRKPixelFormat::pf8bit, TBRKPixelFormat::pf1bit}) {
    TBRKBitmap bm = src;
    bm.SetPixelFormat(f);
    TPNGWriter w(bm);
    std::string png;
    w.SaveToStream(png);
    Decoded d = DecodeWithLibpng(png);
    ASSERT_EQ(d.Width, 37u);
    ASSERT_EQ(d.Height, 23u);
    EXPECT_EQ(d.ColorType, PNG_COLOR_TYPE_RGB);
    int idats = 0;
    for (auto& c : Chunks(png))
      if (c.Type == "IDAT") {
        ++idats;
        std::string raw = Inflate(c.Data);
        ASSERT_EQ(raw.size(), 23u * (1 + 37 * 3));
        for (int y = 0; y < 23; ++y) EXPECT_EQ(raw[y * (1 + 37 * 3)], 0) << y;
      }
    EXPECT_EQ(idats, 1);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        TColor c = bm.GetPixel(x, y);
        const uint8_t* px = &d.Rows[y][3 * x];
        ASSERT_EQ(px[0], ColorRed(c));
        ASSERT_EQ(px[1], ColorGreen(c));
        ASSERT_EQ(px[2], ColorBlue(c));
      }
  }
}

TEST(PNGWriter, AlphaMaskNearestRowAndReverse) {
  TBRKBitmap img = Gradient(4, 100);
  TBRKBitmap mask(2, 50, TBRKPixelFormat::pf24bit);
  for (int y = 0; y < 50; ++y) {
    mask.SetPixel(0, y, MakeColor(0, 0, uint8_t(y)));  // alpha = blue = mask row
    mask.SetPixel(1, y, MakeColor(0, 0, uint8_t(100 + y)));
  }
  TPNGWriter w(img);
  w.SetAlphaChannel(mask, false);
  std::string png;
  w.SaveToStream(png);
  Decoded d = DecodeWithLibpng(png);
  ASSERT_EQ(d.ColorType, PNG_COLOR_TYPE_RGB_ALPHA);
  EXPECT_EQ(d.Rows[99][3], 49);  // row 99 -> mask row 49
  EXPECT_EQ(d.Rows[50][3], 24);  // 49 x 50 div 99
  EXPECT_EQ(d.Rows[0][3], 0);
  EXPECT_EQ(d.Rows[50][3 * 4 + 3], 124);  // column 3 -> mask column 1
  EXPECT_EQ(d.Rows[50][1 * 4 + 3], 24);   // column 1 -> 1 x 1 div 3 = 0

  TBRKBitmap bw(2, 1, TBRKPixelFormat::pf24bit);
  bw.SetPixel(0, 0, 0xFFFFFF);
  bw.SetPixel(1, 0, 0);
  TPNGWriter r(Gradient(2, 1));
  r.SetAlphaChannel(bw, true);
  r.SetAlphaChannel(TBRKBitmap(), false);  // an empty mask is ignored
  png.clear();
  r.SaveToStream(png);
  d = DecodeWithLibpng(png);
  EXPECT_EQ(d.Rows[0][3], 0);    // white, reversed
  EXPECT_EQ(d.Rows[0][7], 255);  // black, reversed
}

// The page image stays at zlib's default level with unfiltered rows; the
// fast setting (pictures the engine reads back itself) uses level 1 and
// filters every row after the first "Up", and decodes to the same pixels.
TEST(PNGWriter, FastCompressionFiltersUpAndKeepsThePixels) {
  TBRKBitmap img = Gradient(37, 23);
  TBRKBitmap mask(37, 23, TBRKPixelFormat::pf24bit);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) mask.SetPixel(x, y, MakeColor(0, 0, uint8_t(x * 5 + y)));
  for (const bool withMask : {false, true}) {
    SCOPED_TRACE(withMask);
    const size_t channels = withMask ? 4 : 3;
    std::string pngs[3];
    for (int fast = 0; fast < 3; ++fast) {
      TPNGWriter w(img);
      if (withMask) w.SetAlphaChannel(mask, false);
      if (fast) w.SetCompression(fast == 1 ? TPNGCompression::pcFast : TPNGCompression::pcRuns);
      w.SaveToStream(pngs[fast]);
      std::string idat;
      for (auto& c : Chunks(pngs[fast]))
        if (c.Type == "IDAT") idat += c.Data;
      ASSERT_GE(idat.size(), 2u);
      // The zlib header's level field: 2 for the default level, 0 for the fastest.
      EXPECT_EQ(uint8_t(idat[1]) >> 6, fast ? 0 : 2);
      const std::string raw = Inflate(idat);
      const size_t stride = 1 + 37 * channels;
      ASSERT_EQ(raw.size(), 23 * stride);
      for (int y = 0; y < 23; ++y) EXPECT_EQ(raw[size_t(y) * stride], fast && y > 0 ? 2 : 0) << y;
    }
    const Decoded a = DecodeWithLibpng(pngs[0]), b = DecodeWithLibpng(pngs[1]), c = DecodeWithLibpng(pngs[2]);
    ASSERT_EQ(b.ColorType, withMask ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(c.ColorType, b.ColorType);
    EXPECT_EQ(a.Rows, b.Rows);
    EXPECT_EQ(a.Rows, c.Rows);
    EXPECT_EQ(b.Rows[22][channels * 36 + 2], uint8_t(22 + 36)) << "blue of the last pixel, by hand";
  }
}

// Stored blocks (what the viewer reads back without inflating): rows in
// blocks of 65535 bytes, the last one marked; libpng checks the blocks, the
// Adler-32 and every CRC. Sizes whose rows fill exactly one block (28 x 771:
// 771 rows of 85 bytes; an empty last block follows), one byte more, less
// than a block, and several blocks.
TEST(PNGWriter, StoredBlocksAtAndAroundTheBlockSize) {
  const struct {
    int W, H;
    size_t Blocks;
  } sizes[] = {{28, 771, 2}, {28, 772, 2}, {1, 1, 1}, {300, 500, 7}};
  for (const auto& sz : sizes) {
    SCOPED_TRACE(std::to_string(sz.W) + " x " + std::to_string(sz.H));
    TBRKBitmap img = Gradient(sz.W, sz.H);
    TPNGWriter w(img);
    w.SetCompression(TPNGCompression::pcStored);
    std::string png;
    w.SaveToStream(png);
    std::string idat;
    for (auto& c : Chunks(png))
      if (c.Type == "IDAT") idat += c.Data;
    // Walk the blocks by hand: BFINAL only on the last, LEN and NLEN agree.
    size_t at = 2, blocks = 0, raw = 0;
    bool last = false;
    while (!last) {
      ASSERT_LE(at + 5, idat.size());
      last = (uint8_t(idat[at]) & 1) != 0;
      EXPECT_EQ(uint8_t(idat[at]) & 6, 0);
      const size_t len = uint8_t(idat[at + 1]) | size_t(uint8_t(idat[at + 2])) << 8;
      const size_t nlen = uint8_t(idat[at + 3]) | size_t(uint8_t(idat[at + 4])) << 8;
      EXPECT_EQ(len ^ 0xFFFF, nlen);
      if (!last) EXPECT_EQ(len, 65535u);
      at += 5 + len;
      raw += len;
      ++blocks;
    }
    EXPECT_EQ(at + 4, idat.size());  // the Adler-32, then nothing
    EXPECT_EQ(blocks, sz.Blocks);
    EXPECT_EQ(raw, size_t(sz.H) * (1 + 3 * size_t(sz.W)));
    const Decoded d = DecodeWithLibpng(png);
    ASSERT_EQ(d.Rows.size(), size_t(sz.H));
    const int x = sz.W - 1, y = sz.H - 1;
    EXPECT_EQ(d.Rows[size_t(y)][3 * size_t(x)], uint8_t(x * 7));
    EXPECT_EQ(d.Rows[size_t(y)][3 * size_t(x) + 1], uint8_t(y * 13));
  }
}

// The run coder's zlib stream, fed whole or in pieces, gives back the data
// through zlib's own inflate, which also checks its Adler-32: runs shorter
// than a match, a match's longest length and one more, literals past the
// point where the sums are reduced, and a run of several megabytes.
TEST(PNGDeflater, RunsStreamInflatesToTheDataInAnyPieces) {
  uint32_t seed = 7;
  auto noise = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return s;
  };
  const std::vector<std::string> inputs = {
      "",
      "a",
      "aa",
      "aaa",
      "abbbc",
      std::string(258, 'x'),
      std::string(259, 'x'),
      std::string(260, '\0') + "y" + std::string(261, '\xff'),
      "\x02" + std::string(2448, '\0') + "\x02" + std::string(2448, '\0'),
      noise(9000),
      noise(300) + std::string(1000, 'q') + noise(5) + std::string(3, 'r') + noise(4100),
      std::string(3u << 20, '\0') + std::string(1u << 21, '\xfe') + "end",
  };
  for (size_t k = 0; k < inputs.size(); ++k)
    for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
      SCOPED_TRACE(std::to_string(k) + " in pieces of " + std::to_string(piece));
      const std::string& in = inputs[k];
      TPNGDeflater z(TPNGCompression::pcRuns);
      std::string out;
      const auto* p = reinterpret_cast<const uint8_t*>(in.data());
      for (size_t at = 0; at < in.size();) {
        const size_t n = piece == 0 ? in.size() : std::min(piece, in.size() - at);
        z.Feed(p + at, n, out);
        at += n;
      }
      z.Finish(out);
      ASSERT_GE(out.size(), 6u);
      EXPECT_EQ(out.substr(0, 2), "\x78\x01");
      EXPECT_TRUE(InflateSized(out, in.size()) == in);
    }
}

// Every match length: a run of len bytes after a different byte is one
// literal and a match of len - 1 at distance 1 (split at 258), so each length
// code and its extra bits of RFC 1951 3.2.5 are written; fed as bytes and as
// a repeat, zlib's inflate gives the data back.
TEST(PNGDeflater, EveryRunLengthInflates) {
  for (size_t len = 0; len <= 520; ++len)
    for (bool asRepeat : {false, true}) {
      SCOPED_TRACE(std::to_string(len) + (asRepeat ? " as a repeat" : ""));
      const std::string in = "q" + std::string(len, 'a') + "b";
      TPNGDeflater z(TPNGCompression::pcRuns);
      std::string out;
      z.Feed(reinterpret_cast<const uint8_t*>("q"), 1, out);
      if (asRepeat)
        z.FeedRepeat('a', len, out);
      else
        z.Feed(reinterpret_cast<const uint8_t*>(in.data()) + 1, len, out);
      z.Feed(reinterpret_cast<const uint8_t*>("b"), 1, out);
      z.Finish(out);
      ASSERT_TRUE(InflateSized(out, in.size()) == in);
    }
}

// Copies fed as a count give the stream that feeding them gives, in both
// fast settings.
TEST(PNGDeflater, RepeatsFeedTheirCopies) {
  for (TPNGCompression c : {TPNGCompression::pcFast, TPNGCompression::pcRuns, TPNGCompression::pcStored}) {
    TPNGDeflater z(c);
    std::string out, expected;
    auto feed = [&](const std::string& s) {
      z.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
      expected += s;
    };
    auto repeat = [&](char b, size_t n) {
      z.FeedRepeat(uint8_t(b), n, out);
      expected += std::string(n, b);
    };
    repeat('a', 0);
    repeat('a', 1);
    feed("ab");
    repeat('b', 5);
    repeat('c', 1);
    repeat('c', 2);
    repeat('\0', 10000);
    repeat('z', 70000);  // across a stored block's end
    feed("x");
    repeat('x', 3);
    repeat('y', 2);
    z.Finish(out);
    EXPECT_TRUE(InflateSized(out, expected.size()) == expected);
  }
}

// A white page written with the run coder is small: its rows are coded as
// runs, not byte by byte (a literal per byte would take 2.6 MB). libpng reads
// it back exactly, also the rows that differ from the one above and the
// repeats after them.
TEST(PNGWriter, RunsCodeAWhitePageAsRuns) {
  TBRKBitmap page(816, 1056, TBRKPixelFormat::pf24bit);
  page.Canvas().BrushColor = 0xFFFFFF;
  page.Canvas().FillRect(0, 0, 816, 1056);
  page.Canvas().BrushColor = 0x102030;
  page.Canvas().FillRect(10, 100, 400, 103);
  page.SetPixel(815, 500, 0x0000FF);
  TPNGWriter w(std::move(page));
  w.SetCompression(TPNGCompression::pcRuns);
  std::string png;
  w.SaveToStream(png);
  EXPECT_LT(png.size(), 32u * 1024);
  const Decoded d = DecodeWithLibpng(png);
  ASSERT_EQ(d.Rows.size(), 1056u);
  for (size_t y = 0; y < 1056; ++y) {
    std::vector<uint8_t> expected(816 * 3, 0xFF);
    if (y >= 100 && y < 103)
      for (size_t x = 10; x < 400; ++x) {
        expected[3 * x] = 0x30;
        expected[3 * x + 1] = 0x20;
        expected[3 * x + 2] = 0x10;
      }
    if (y == 500) expected[3 * 815 + 1] = expected[3 * 815 + 2] = 0;
    EXPECT_EQ(d.Rows[y], expected) << y;
  }
}

// A writer that takes a bitmap's pixels writes what a copying one writes,
// and leaves the bitmap empty.
TEST(PNGWriter, TakingTheBitmapWritesTheSamePNG) {
  for (TBRKPixelFormat f : {TBRKPixelFormat::pf24bit, TBRKPixelFormat::pf8bit}) {
    TBRKBitmap src = Gradient(37, 23);
    src.SetPixelFormat(f);
    std::string copied, taken;
    TPNGWriter(src).SaveToStream(copied);
    TPNGWriter(std::move(src)).SaveToStream(taken);
    EXPECT_EQ(copied, taken);
    EXPECT_TRUE(src.Empty());
    const Decoded d = DecodeWithLibpng(taken);
    ASSERT_EQ(d.Rows.size(), 23u);
    if (f == TBRKPixelFormat::pf24bit) {
      EXPECT_EQ(d.Rows[22][3 * 36 + 2], uint8_t(22 + 36)) << "blue, by hand";
    }
  }
}

TEST(PNGWriter, ColorProfileRoundTrips) {
  std::string profile(3000, '\0');
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<char>(i * 31 % 251);
  TPNGWriter w(Gradient(3, 3));
  w.AddColorProfile(profile);
  std::string png;
  w.SaveToStream(png);
  auto chunks = Chunks(png);
  ASSERT_EQ(chunks[2].Type, "iCCP");
  EXPECT_EQ(chunks[2].Data.substr(0, 12), std::string("BRKProfile\0\0", 12));
  // libpng checks the profile header, so compare through zlib.
  EXPECT_EQ(Inflate(chunks[2].Data.substr(12)), profile);
}

// ---------------------------------------------------------------- reader

std::string ChunkBytes(const std::string& Type, const std::string& Data) {
  std::string s;
  uint32_t n = static_cast<uint32_t>(Data.size());
  for (int i = 3; i >= 0; --i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  s += Type + Data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + 4), static_cast<uInt>(s.size() - 4));
  for (int i = 3; i >= 0; --i) s += static_cast<char>((crc >> (8 * i)) & 0xFF);
  return s;
}

const std::string kSig("\x89PNG\r\n\x1a\n", 8);
const std::string kIHDR = ChunkBytes("IHDR", std::string("\0\0\0\x05\0\0\0\x03\x01\x03\0\0\0", 13));

TEST(PNGReader, PositionsOfPaletteTransparencyAndData) {
  std::string png = kSig + kIHDR + ChunkBytes("PLTE", std::string("\0\0\0\xff\xff\xff", 6)) +
                    ChunkBytes("tRNS", std::string("\0", 1)) + ChunkBytes("IDAT", "abc") + ChunkBytes("IDAT", "de") +
                    ChunkBytes("IEND", "");
  TPNGReader r;
  r.LoadFromStream(png);
  EXPECT_EQ(r.FWidth, 5u);
  EXPECT_EQ(r.FHeight, 3u);
  EXPECT_EQ(r.FSourceBitDepth, 1u);
  EXPECT_EQ(r.FColorType, 3);
  EXPECT_EQ(r.FPalettePosition, 41);
  EXPECT_EQ(r.FPaletteSize, 2);
  EXPECT_EQ(r.FTransparencyPosition, 8 + 25 + 18);
  EXPECT_EQ(r.FTransparencyData, std::string("\0", 1));
  EXPECT_EQ(r.FFirstDataPosition, 8 + 25 + 18 + 13);
  EXPECT_EQ(r.FSourceData, "abcde");

  TPNGReader skip;
  skip.FSkipImageData = true;
  skip.LoadFromStream("xx" + png, 2);  // from the stream's position; offsets stay absolute
  EXPECT_EQ(skip.FPalettePosition, 43);
  EXPECT_TRUE(skip.FSourceData.empty());

  // What our writer writes reads back.
  TPNGWriter w(Gradient(6, 2));
  std::string ours;
  w.SaveToStream(ours);
  TPNGReader back;
  back.LoadFromStream(ours);
  EXPECT_EQ(back.FWidth, 6u);
  EXPECT_EQ(back.FColorType, 2);
  EXPECT_EQ(back.FFirstDataPosition, 8 + 25 + 21);
}

TEST(PNGReader, HostileAndTruncatedInputStopsSilently) {
  std::string full =
      kSig + kIHDR + ChunkBytes("PLTE", std::string(6, 'p')) + ChunkBytes("IDAT", "abc") + ChunkBytes("IEND", "");
  // Every truncation keeps what was read before the cut.
  for (size_t n = 0; n <= full.size(); ++n) {
    TPNGReader r;
    r.LoadFromStream(std::string_view(full).substr(0, n));
    if (n < 8 + 8 + 13) {
      EXPECT_EQ(r.FWidth, 0u) << n;
    }
    if (n >= 8 + 25 + 18 - 4) {
      EXPECT_EQ(r.FPaletteSize, 2) << n;
    } else {
      EXPECT_EQ(r.FPalettePosition, 0) << n;
    }
  }
  TPNGReader notPng;
  notPng.LoadFromStream("GIF89a....................................");
  EXPECT_EQ(notPng.FWidth, 0u);
  EXPECT_EQ(notPng.FPalettePosition, 0);

  // A length far beyond the data allocates nothing and ends the walk.
  std::string huge = kSig + kIHDR +
                     std::string(
                         "\xff\xff\xff\xff"
                         "IDAT",
                         8) +
                     "tiny";
  TPNGReader h;
  h.LoadFromStream(huge);
  EXPECT_EQ(h.FFirstDataPosition, 0);
  EXPECT_TRUE(h.FSourceData.empty());
  EXPECT_EQ(h.FWidth, 5u);

  // The first chunk must be IHDR; a short IHDR ends the walk.
  TPNGReader first;
  first.LoadFromStream(kSig + ChunkBytes("PLTE", "abc") + kIHDR);
  EXPECT_EQ(first.FPaletteSize, 0);
  TPNGReader shortHdr;
  shortHdr.LoadFromStream(kSig + ChunkBytes("IHDR", "abc") + ChunkBytes("PLTE", "abc"));
  EXPECT_EQ(shortHdr.FWidth, 0u);
  EXPECT_EQ(shortHdr.FPaletteSize, 0);
}

}  // namespace
}  // namespace kfv
