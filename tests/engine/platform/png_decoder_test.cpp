/*
 * Checks the PNG decoder against files written by a libpng-based oracle. MakePicture fills every
 * colour type and depth with seeded random samples, and the decoded bitmap is compared sample by
 * sample with what was written, with and without Adam7 interlacing. Further tests cover
 * transparency tables, embedded ICC profiles, and files with damaged CRCs or cut short: there the
 * decoder must fail, leave its output untouched, and libpng must fail too. PNGOf and IHDR build
 * raw files chunk by chunk with zlib's crc32, so headers claiming huge sizes can test the pixel
 * budget, which must refuse them before allocating.
 */
#include "engine/platform/png_decoder.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/heap_bytes.h"
#include "tests/libpng_oracle.h"

namespace kfv {
namespace {

namespace lp = libpng_oracle;

// Deterministic samples.
struct TLcg {
  uint32_t S = 12345;
  // A linear congruential step; unsigned arithmetic wraps modulo 2^32, and the fixed seed 12345
  // gives the same samples on every run.
  uint32_t Next() { return S = S * 1664525u + 1013904223u; }
};

// Samples per pixel for the PNG colour types: truecolour 3, grey with alpha 2, truecolour with
// alpha 4; grey and palette pictures have one index or level.
int Channels(int ColorType) {
  switch (ColorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// A picture of W x H with random samples, written by libpng; Samples holds
// the unpacked samples, row by row.
lp::TPng MakePicture(int W, int H, int ColorType, int Depth, int Interlace, std::vector<uint32_t>& Samples) {
  lp::TPng p;
  p.Width = uint32_t(W), p.Height = uint32_t(H), p.Depth = Depth, p.ColorType = ColorType, p.Interlace = Interlace;
  const int ch = Channels(ColorType);
  // Largest sample value: 65535 at depth 16, 15 at depth 4, 1 at depth 1.
  const uint32_t maxv = (Depth == 16 ? 65536u : 1u << Depth) - 1;
  TLcg r;
  int entries = 0;
  if (ColorType == 3) {
    // At most 200 palette entries, so at depth 8 the indices 200 to 255 never occur; at depth 1
    // there are just two entries.
    entries = std::min(1 << Depth, 200);
    for (int i = 0; i < entries * 3; ++i) p.Palette.push_back(uint8_t(r.Next() >> 24));
  }
  Samples.clear();
  for (int y = 0; y < H; ++y) {
    // Row bytes rounded up to whole bytes, e.g. 13 one-bit samples take 2 bytes; zero-filled so
    // packed samples can be ORed in.
    std::vector<uint8_t> row((size_t(W) * ch * Depth + 7) / 8, 0);
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < ch; ++c) {
        // Uses the top 24 bits of the state, reduced to the depth's range; palette samples are
        // then reduced again to valid indices.
        uint32_t v = (r.Next() >> 8) % (maxv + 1);
        if (ColorType == 3) v %= uint32_t(entries);
        Samples.push_back(v);
        const size_t s = size_t(x) * ch + c;
        if (Depth == 16) {
          row[2 * s] = uint8_t(v >> 8), row[2 * s + 1] = uint8_t(v);
        } else if (Depth == 8) {
          row[s] = uint8_t(v);
        } else {
          const size_t bit = s * size_t(Depth);
          // Packs sub-byte samples most significant bit first: depth 2, sample 5 starts at bit 10,
          // so byte 1 shifted left by 8 - 2 - 2 = 4.
          row[bit / 8] |= uint8_t(v << (8 - Depth - bit % 8));
        }
      }
    p.Rows.push_back(row);
  }
  return p;
}

struct TCase {
  int ColorType, Depth;
};

TEST(PNGDecoder, EveryColourTypeDepthAndInterlacingAsLibpngWroteIt) {
  const TCase cases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                         {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const TCase& c : cases)
    for (int interlace = 0; interlace <= 1; ++interlace) {
      SCOPED_TRACE("type " + std::to_string(c.ColorType) + " depth " + std::to_string(c.Depth) + " interlace " +
                   std::to_string(interlace));
      const int w = 13, h = 11;  // odd sizes leave partial Adam7 passes and partial bytes
      std::vector<uint32_t> samples;
      const lp::TPng src = MakePicture(w, h, c.ColorType, c.Depth, interlace, samples);
      const std::string png = lp::Encode(src);
      ASSERT_FALSE(png.empty());
      TBRKDecodedImage img;
      std::string err;
      ASSERT_TRUE(DecodePNG(png, img, &err)) << err;
      const TBRKBitmap& b = img.Bitmap;
      ASSERT_EQ(b.Width(), w);
      ASSERT_EQ(b.Height(), h);
      const int ch = Channels(c.ColorType);
      // At depth 16 only the high byte of each sample survives in the 8-bit bitmap.
      const int shift = c.Depth == 16 ? 8 : 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t* s = &samples[(size_t(y) * w + x) * ch];
          if (c.ColorType == 3) {
            ASSERT_EQ(b.GetPixelIndex(x, y), int(s[0]));
            const size_t i = s[0] * 3;
            ASSERT_EQ(b.GetPixel(x, y), MakeColor(src.Palette[i], src.Palette[i + 1], src.Palette[i + 2]));
          } else if (c.ColorType == 0) {
            // Low grey depths are stretched to 0..255 with integer division: depth 2 level 1 gives
            // 1 * 255 / 3 = 85.
            const uint8_t g = c.Depth >= 8 ? uint8_t(s[0] >> shift) : uint8_t(s[0] * 255 / ((1u << c.Depth) - 1));
            ASSERT_EQ(b.GetPixel(x, y), MakeColor(g, g, g)) << x << "," << y;
          } else if (c.ColorType == 2) {
            ASSERT_EQ(b.GetPixel(x, y),
                      MakeColor(uint8_t(s[0] >> shift), uint8_t(s[1] >> shift), uint8_t(s[2] >> shift)));
          } else {
            ASSERT_EQ(b.PixelFormat(), TBRKPixelFormat::pf32bit);
            ASSERT_TRUE(b.HasAlpha());
            // The 32-bit pixel's bytes are blue, green, red, alpha; grey with alpha repeats the
            // grey level in all three colour bytes.
            const uint8_t* p = b.ScanLine(y) + 4 * x;
            const bool grey = c.ColorType == 4;
            ASSERT_EQ(p[2], uint8_t(s[0] >> shift));
            ASSERT_EQ(p[1], uint8_t(s[grey ? 0 : 1] >> shift));
            ASSERT_EQ(p[0], uint8_t(s[grey ? 0 : 2] >> shift));
            ASSERT_EQ(p[3], uint8_t(s[grey ? 1 : 3] >> shift));
          }
        }
      // Palette pictures stay palette pictures: 1 bit for two colours, 8 bits otherwise.
      if (c.ColorType == 3 || (c.ColorType == 0 && c.Depth < 16)) {
        EXPECT_EQ(b.PixelFormat(), c.Depth == 1 ? TBRKPixelFormat::pf1bit : TBRKPixelFormat::pf8bit);
      }
    }
}

TEST(PNGDecoder, TransparencyOfPaletteGreyAndRGBPictures) {
  std::vector<uint32_t> samples;
  // Palette: the alpha table is kept per entry, entries beyond it opaque.
  lp::TPng pal = MakePicture(5, 3, 3, 8, 0, samples);
  // Alpha for the first two palette entries only: entry 0 fully transparent, entry 1 half.
  pal.Trns = {0, 128};
  TBRKDecodedImage img;
  ASSERT_TRUE(DecodePNG(lp::Encode(pal), img));
  EXPECT_EQ(img.PaletteAlpha, (std::vector<uint8_t>{0, 128}));

  // Grey 8-bit key 7: that grey level's entry is transparent.
  lp::TPng grey = MakePicture(4, 4, 0, 8, 0, samples);
  // The grey key is one big-endian 16-bit value, so these two bytes name level 7.
  grey.Trns = {0, 7};
  ASSERT_TRUE(DecodePNG(lp::Encode(grey), img));
  ASSERT_EQ(img.PaletteAlpha.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(img.PaletteAlpha[size_t(i)], i == 7 ? 0 : 255);

  // RGB 16-bit key: compared on the whole 16-bit samples, not the high bytes.
  lp::TPng rgb;
  rgb.Width = 2, rgb.Height = 1, rgb.Depth = 16, rgb.ColorType = 2;
  // The two pixels differ only in the low byte of red (0x34 against 0x35), so only the first
  // matches the key while both share its high bytes.
  rgb.Rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x35, 0x56, 0x78, 0x9A, 0xBC}};
  rgb.Trns = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  ASSERT_TRUE(DecodePNG(lp::Encode(rgb), img));
  ASSERT_EQ(img.Bitmap.PixelFormat(), TBRKPixelFormat::pf32bit);
  EXPECT_EQ(img.Bitmap.GetAlpha(0, 0), 0);
  EXPECT_EQ(img.Bitmap.GetAlpha(1, 0), 255);
  EXPECT_EQ(img.Bitmap.GetPixel(1, 0), MakeColor(0x12, 0x56, 0x9A));
}

TEST(PNGDecoder, EmbeddedProfileIsInflated) {
  std::vector<uint32_t> samples;
  lp::TPng p = MakePicture(3, 3, 2, 8, 0, samples);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(srgb, nullptr, &size);
  p.Profile.resize(size);
  cmsSaveProfileToMem(srgb, p.Profile.data(), &size);
  cmsCloseProfile(srgb);
  const std::string png = lp::Encode(p);
  ASSERT_FALSE(png.empty());
  TBRKDecodedImage img;
  ASSERT_TRUE(DecodePNG(png, img));
  EXPECT_EQ(img.ICCProfile, p.Profile);
}

// Sets the CRC of the chunk of type Type to garbage.
std::string BreakCRC(std::string Png, const char* Type) {
  // The length is the four big-endian bytes before the type; the CRC follows the 4-byte type and
  // len data bytes. The first occurrence of Type is taken as the chunk.
  size_t at = Png.find(Type);
  const uint32_t len = (uint32_t(uint8_t(Png[at - 4])) << 24) | (uint32_t(uint8_t(Png[at - 3])) << 16) |
                       (uint32_t(uint8_t(Png[at - 2])) << 8) | uint8_t(Png[at - 1]);
  // Flipping bits of the first CRC byte makes the stored CRC disagree with the chunk.
  Png[at + 4 + len] ^= 0x5A;
  return Png;
}

TEST(PNGDecoder, DamagedTruncatedAndHostileData) {
  std::vector<uint32_t> samples;
  lp::TPng p = MakePicture(8, 8, 3, 8, 0, samples);
  const std::string good = lp::Encode(p);
  TBRKDecodedImage img;
  ASSERT_TRUE(DecodePNG(good, img));

  // An ancillary chunk with a bad CRC is dropped, as libpng does.
  std::string withText = good;
  {
    std::string chunk;
    // Seven bytes are used: the 4-byte type and the data "k", NUL, "v", matching the length 3
    // written before it.
    const char text[] = "tEXtk\0v";
    chunk.append("\0\0\0\x03", 4);
    chunk.append(text, 7);
    chunk.append("\0\0\0\0", 4);  // wrong CRC
    // 33 is the 8-byte signature plus IHDR's 4 length, 4 type, 13 data and 4 CRC bytes.
    withText.insert(33, chunk);   // right after IHDR
  }
  EXPECT_TRUE(DecodePNG(withText, img));

  struct {
    const char* Name;
    std::string Data;
  } bad[] = {
      {"empty", ""},
      {"signature only", good.substr(0, 8)},
      {"palette CRC", BreakCRC(good, "PLTE")},
      {"data CRC", BreakCRC(good, "IDAT")},
      {"header CRC", BreakCRC(good, "IHDR")},
      {"cut inside the data", good.substr(0, good.find("IDAT") + 20)},
  };
  for (const auto& c : bad) {
    TBRKDecodedImage untouched;
    // A sentinel value: a failed decode must not have written into the output.
    untouched.ICCProfile = "keep";
    std::string err;
    EXPECT_FALSE(DecodePNG(c.Data, untouched, &err)) << c.Name;
    EXPECT_EQ(untouched.ICCProfile, "keep") << c.Name;
    // The oracle confirms each case is rejected by libpng as well, so the decoder is no stricter
    // than it.
    EXPECT_FALSE(lp::Decode(c.Data).Ok) << c.Name << ": libpng agrees";
  }

  // A header claiming 30000 x 30000 pixels is refused before anything is allocated.
  lp::TPng big;
  big.Width = 30000, big.Height = 30000, big.Depth = 8, big.ColorType = 0;
  std::string hdr = good.substr(0, 8);
  // Width and height are each 0x7530 (30000), depth 8, grey, then three zero method bytes.
  std::string ihdr("IHDR\0\0\x75\x30\0\0\x75\x30\x08\0\0\0\0", 17);
  hdr.append("\0\0\0\x0d", 4);
  hdr += ihdr;
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), uInt(ihdr.size())));
  for (int s = 24; s >= 0; s -= 8) hdr += char((crc >> s) & 0xFF);
  // The good file's IDAT and IEND follow, starting at IDAT's length field four bytes before its
  // type.
  hdr += good.substr(good.find("IDAT") - 4);
  std::string err;
  EXPECT_FALSE(DecodePNG(hdr, img, &err));
  // The message must name the budget, telling this refusal apart from a data error.
  EXPECT_NE(err.find("budget"), std::string::npos) << err;
}

TEST(ImageCodec, BMPOverThePixelBudgetIsRefusedBeforeAllocation) {
  // A 60-byte BMP claiming 20000 x 20000 pixels.
  std::string bmp = "BM";
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += char((v >> (8 * i)) & 0xFF);
  };
  // File size 60, reserved 0, pixel offset 54, info header size 40, then width and height 20000;
  // the next four bytes are 1 plane and 24 bits a pixel.
  le32(60), le32(0), le32(54), le32(40), le32(20000), le32(20000);
  bmp += std::string("\x01\x00\x18\x00", 4);
  bmp.resize(60, '\0');
  TBRKDecodedImage img;
  std::string err;
  EXPECT_FALSE(DecodeImage(bmp, 0, img, &err));
  EXPECT_NE(err.find("budget"), std::string::npos) << err;
  EXPECT_EQ(SniffImageFormat(bmp), TBRKImageFormat::BMP);
  EXPECT_EQ(SniffImageFormat("\n\xFF\xD8\xFF"), TBRKImageFormat::JPEG);
  EXPECT_EQ(ImageFrameCount("nothing"), 0);
  // 16384 x 16384 pixels is the largest square accepted; one more row is refused.
  EXPECT_FALSE(ImageSizeWithinBudget(16384, 16385));
  EXPECT_TRUE(ImageSizeWithinBudget(16384, 16384));
  // A width of 32768 is refused even with one row, and a zero width is refused too.
  EXPECT_FALSE(ImageSizeWithinBudget(32768, 1));
  EXPECT_FALSE(ImageSizeWithinBudget(0, 5));
}

// A PNG of the chunks given, each with its length and CRC.
std::string PNGOf(const std::vector<std::pair<std::string, std::string>>& Chunks) {
  // The fixed 8-byte PNG signature.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += char((v >> s) & 0xFF);
  };
  for (const auto& [type, data] : Chunks) {
    be32(uint32_t(data.size()));
    const std::string body = type + data;
    png += body;
    // The CRC covers the type and data but not the length field.
    be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  }
  return png;
}

std::string IHDR(uint32_t W, uint32_t H, int Depth, int ColorType) {
  std::string d;
  for (uint32_t v : {W, H})
    for (int s = 24; s >= 0; s -= 8) d += char((v >> s) & 0xFF);
  // Depth and colour type, then zero compression, filter and interlace bytes: 13 bytes in all.
  return d + char(Depth) + char(ColorType) + std::string(3, '\0');
}

// Headers claiming 15872 x 16384 pixels (a gigabyte at four bytes a pixel)
// with a few bytes after them: where short data fails the decoding anyway,
// it is refused before the picture is allocated.
TEST(ImageCodec, ShortDataIsRefusedBeforeTheClaimedPictureIsAllocated) {
  std::string bmp = "BM";  // 54 bytes of headers, 32 bits a pixel, 4 bytes of rows
  // The last word holds planes 1 in its low half and 32 bits a pixel in its high half,
  // little-endian.
  for (uint32_t v : {58u, 0u, 54u, 40u, 15872u, 16384u, 0x200001u})
    for (int i = 0; i < 4; ++i) bmp += char((v >> (8 * i)) & 0xFF);
  bmp.resize(58, '\0');
  const std::string png = PNGOf({{"IHDR", IHDR(15872, 16384, 8, 6)}, {"IDAT", std::string(1, '\0')}, {"IEND", ""}});
  // 8 signature bytes plus IHDR (12 + 13), IDAT (12 + 1) and IEND (12) is 58, the same size as the
  // BMP.
  ASSERT_EQ(png.size(), 58u);
  for (const auto& [name, data] : {std::pair{"BMP", bmp}, std::pair{"PNG", png}}) {
    SCOPED_TRACE(name);
    heap_bytes::THeapBytes heap;
    TBRKDecodedImage img;
    std::string err;
    EXPECT_FALSE(DecodeImage(data, 0, img, &err));
    EXPECT_FALSE(err.empty());
    // Whatever the failure, the largest allocation recorded must stay under 1 MiB, far below the
    // gigabyte the header claims.
    EXPECT_LT(heap.Largest(), size_t(1) << 20) << err;
  }
  {
    SCOPED_TRACE("the BMP reader alone");
    heap_bytes::THeapBytes heap;
    TBRKBitmap b;
    std::string err;
    EXPECT_FALSE(b.LoadFromStream(bmp, &err));
    EXPECT_NE(err.find("Truncated"), std::string::npos) << err;
    EXPECT_LT(heap.Largest(), size_t(1) << 20);
  }
}

// The bound on what image data can inflate to refuses no real file: rows of
// zeros deflated as tightly as zlib can still decode.
TEST(PNGDecoder, DataDeflatedAsTightlyAsZlibCanDecodes) {
  const int w = 2048, h = 4096;
  // Each row is a zero filter byte followed by w zero grey bytes.
  const std::string rows(size_t(w + 1) * h, '\0');
  std::string idat(compressBound(uLong(rows.size())), '\0');
  uLongf n = uLongf(idat.size());
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(idat.data()), &n, reinterpret_cast<const Bytef*>(rows.data()),
                      uLong(rows.size()), 9),
            Z_OK);
  idat.resize(n);
  // A ratio above 1000 shows the stream is compressed hard enough to reach the bound on inflated
  // size.
  EXPECT_GT(rows.size() / idat.size(), 1000u);
  const std::string png = PNGOf({{"IHDR", IHDR(w, h, 8, 0)}, {"IDAT", idat}, {"IEND", ""}});
  TBRKDecodedImage img;
  std::string err;
  ASSERT_TRUE(DecodePNG(png, img, &err)) << err;
  EXPECT_EQ(img.Bitmap.Width(), w);
  EXPECT_EQ(img.Bitmap.Height(), h);
  // The last pixel is checked so that every row must have been inflated and unfiltered.
  EXPECT_EQ(img.Bitmap.GetPixel(w - 1, h - 1), MakeColor(0, 0, 0));
}

}  // namespace
}  // namespace kfv
