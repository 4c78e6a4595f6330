// Raw samples into pictures: every colour space at every bit depth, with and
// without Decode arrays (mapped as pdftoppm and mutool map them). Expected colours are worked out by hand or, for the
// CMYK, Lab and tint conversions, by expected_pixels.py beside this file.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/stream_filters.h"
#include "engine/device/png_stream.h"
#include "tests/engine/images/image_test_util.h"
#include "tests/heap_bytes.h"

namespace kfv::image_test {
namespace {

// Cyan ink as a Separation over DeviceCMYK; A and B averaged into grey as DeviceN.
const char* kCyan =
    "[ /Separation /Cyan /DeviceCMYK << /FunctionType 2 /Domain [ 0 1 ] /C0 [ 0 0 0 0 ] /C1 [ 1 0 0 0 ] /N 1 >> ]";
const char* kAverage = "[ /DeviceN [ /A /B ] /DeviceGray 10 0 R ]";
// The cyan ink as the one colorant of a DeviceN space.
const char* kCyanN =
    "[ /DeviceN [ /Cyan ] /DeviceCMYK << /FunctionType 2 /Domain [ 0 1 ] /C0 [ 0 0 0 0 ] /C1 [ 1 0 0 0 ] /N 1 >> ]";
const char* kLab = "[ /Lab << /WhitePoint [ 0.9505 1 1.089 ] /Range [ -128 127 -128 127 ] >> ]";

struct TCase {
  const char* Name;
  std::string Space;  // /ColorSpace value
  int Bits;
  int Components;
  std::string Decode;             // "" for none
  std::vector<unsigned> Samples;  // one row of four pixels
  std::vector<TRGB> Expected;
};

const TRGB kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
const TRGB kC{0, 173, 239}, kM{236, 0, 140}, kY{255, 242, 0}, kK{35, 31, 32};

std::vector<TCase> Cases() {
  return {
      // DeviceGray: v*255, v*255 div 3, v*255 div 15, v, high byte.
      {"gray2", "/DeviceGray", 2, 1, "", {0, 1, 2, 3}, {kBlack, {85, 85, 85}, {170, 170, 170}, kWhite}},
      {"gray2 inverted", "/DeviceGray", 2, 1, "[1 0]", {0, 1, 2, 3}, {kWhite, {170, 170, 170}, {85, 85, 85}, kBlack}},
      {"gray4", "/DeviceGray", 4, 1, "", {0, 5, 10, 15}, {kBlack, {85, 85, 85}, {170, 170, 170}, kWhite}},
      {"gray8", "/DeviceGray", 8, 1, "", {0, 100, 200, 255}, {kBlack, {100, 100, 100}, {200, 200, 200}, kWhite}},
      {"gray8 inverted",
       "/DeviceGray",
       8,
       1,
       "[1 0]",
       {0, 100, 200, 255},
       {kWhite, {155, 155, 155}, {55, 55, 55}, kBlack}},
      // Any range: v / 255 x 0.5 (pdftoppm and mutool draw these alike).
      {"gray8 range 0 to 0.5",
       "/DeviceGray",
       8,
       1,
       "[0 0.5]",
       {0, 100, 200, 255},
       {kBlack, {50, 50, 50}, {100, 100, 100}, {128, 128, 128}}},
      {"gray16",
       "/DeviceGray",
       16,
       1,
       "",
       {0x0000, 0x64FF, 0xC800, 0xFFFF},
       {kBlack, {100, 100, 100}, {200, 200, 200}, kWhite}},
      {"calgray8",
       "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]",
       8,
       1,
       "",
       {0, 100, 200, 255},
       {kBlack, {100, 100, 100}, {200, 200, 200}, kWhite}},
      // DeviceRGB: Decode maps each component.
      {"rgb1", "/DeviceRGB", 1, 3, "", {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}, {kRed, kGreen, kBlue, kWhite}},
      {"rgb2",
       "/DeviceRGB",
       2,
       3,
       "",
       {3, 0, 1, 0, 2, 0, 0, 0, 3, 1, 2, 3},
       {{255, 0, 85}, {0, 170, 0}, {0, 0, 255}, {85, 170, 255}}},
      {"rgb4",
       "/DeviceRGB",
       4,
       3,
       "",
       {15, 0, 5, 0, 10, 0, 0, 0, 15, 5, 10, 15},
       {{255, 0, 85}, {0, 170, 0}, {0, 0, 255}, {85, 170, 255}}},
      {"rgb8",
       "/DeviceRGB",
       8,
       3,
       "",
       {255, 0, 1, 0, 128, 0, 0, 0, 254, 9, 99, 200},
       {{255, 0, 1}, {0, 128, 0}, {0, 0, 254}, {9, 99, 200}}},
      {"rgb8 inverted",
       "/DeviceRGB",
       8,
       3,
       "[1 0 1 0 1 0]",
       {255, 0, 1, 0, 128, 0, 0, 0, 254, 9, 99, 200},
       {{0, 255, 254}, {255, 127, 255}, {255, 255, 1}, {246, 156, 55}}},
      {"rgb16 high bytes",
       "/DeviceRGB",
       16,
       3,
       "",
       {0xFFFF, 0x00FF, 0x0100, 0x8000, 0x7FFF, 0, 0, 0, 0xFE01, 0x0900, 0x63FF, 0xC8C8},
       {{255, 0, 1}, {128, 127, 0}, {0, 0, 254}, {9, 99, 200}}},
      {"calrgb8",
       "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]",
       8,
       3,
       "",
       {255, 0, 1, 0, 128, 0, 0, 0, 254, 9, 99, 200},
       {{255, 0, 1}, {0, 128, 0}, {0, 0, 254}, {9, 99, 200}}},
      // DeviceCMYK through the colour manager's polynomial, after Decode.
      {"cmyk1", "/DeviceCMYK", 1, 4, "", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {kC, kM, kY, kK}},
      {"cmyk2",
       "/DeviceCMYK",
       2,
       4,
       "",
       {3, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 1, 2, 0, 1},
       {kC, kWhite, kBlack, {122, 61, 122}}},
      {"cmyk4",
       "/DeviceCMYK",
       4,
       4,
       "",
       {15, 0, 0, 0, 0, 15, 0, 0, 0, 0, 15, 0, 5, 10, 0, 5},
       {kC, kM, kY, {122, 61, 122}}},
      {"cmyk8",
       "/DeviceCMYK",
       8,
       4,
       "",
       {255, 0, 0, 0, 0, 0, 0, 255, 51, 102, 153, 0, 0, 0, 0, 0},
       {kC, kK, {202, 148, 94}, kWhite}},
      {"cmyk8 inverted",
       "/DeviceCMYK",
       8,
       4,
       "[1 0 1 0 1 0 1 0]",
       {255, 0, 0, 0, 0, 0, 0, 255, 51, 102, 153, 0, 0, 0, 0, 0},
       {{34, 0, 0}, {54, 54, 57}, {7, 8, 9}, kBlack}},
      {"cmyk16",
       "/DeviceCMYK",
       16,
       4,
       "",
       {0xFFFF, 0, 0, 0, 0, 0xFF00, 0, 0, 0x80FF, 0x4000, 0x00FF, 0x2012, 0, 0, 0, 0xFFFF},
       {kC, kM, {116, 148, 196}, kK}},
      // Lab: samples through the space's tables and the manager's Lab conversion.
      {"lab8",
       kLab,
       8,
       3,
       "",
       {255, 128, 128, 0, 128, 128, 128, 200, 60, 200, 40, 180},
       {kWhite, kBlack, {153, 61, 233}, {103, 229, 100}}},
      {"lab4",
       kLab,
       4,
       3,
       "",
       {15, 8, 8, 8, 12, 4, 15, 8, 8, 0, 8, 8},
       {{255, 249, 240}, {174, 60, 229}, {255, 249, 240}, {18, 0, 0}}},
      {"lab8 default range",
       "[/Lab << /WhitePoint [0.9505 1 1.089] >>]",
       8,
       3,
       "",
       {128, 64, 192, 128, 64, 192, 128, 64, 192, 128, 64, 192},
       {{83, 138, 32}, {83, 138, 32}, {83, 138, 32}, {83, 138, 32}}},
      // Separation: the tint transform's CMYK; Decode [1 0] inverts the tints.
      {"separation8", kCyan, 8, 1, "", {0, 85, 170, 255}, {kWhite, {170, 228, 250}, {85, 200, 244}, kC}},
      {"separation8 inverted", kCyan, 8, 1, "[1 0]", {0, 85, 170, 255}, {kC, {85, 200, 244}, {170, 228, 250}, kWhite}},
      {"separation1", kCyan, 1, 1, "", {0, 1, 1, 0}, {kWhite, kC, kC, kWhite}},
      {"separation1 inverted", kCyan, 1, 1, "[1 0]", {0, 1, 1, 0}, {kC, kWhite, kWhite, kC}},
      {"separation1 to a tint of 2/3",
       kCyan,
       1,
       1,
       "[0 0.6666667]",
       {0, 1, 1, 0},
       {kWhite, {85, 200, 244}, {85, 200, 244}, kWhite}},
      {"devicen1 one colorant", kCyanN, 1, 1, "", {0, 1, 1, 0}, {kWhite, kC, kC, kWhite}},
      {"devicen1 one colorant inverted", kCyanN, 1, 1, "[1 0]", {0, 1, 1, 0}, {kC, kWhite, kWhite, kC}},
      {"devicen8 one colorant", kCyanN, 8, 1, "", {0, 85, 170, 255}, {kWhite, {170, 228, 250}, {85, 200, 244}, kC}},
      {"separation2", kCyan, 2, 1, "", {0, 1, 2, 3}, {kWhite, {170, 228, 250}, {85, 200, 244}, kC}},
      {"separation4", kCyan, 4, 1, "", {0, 5, 10, 15}, {kWhite, {170, 228, 250}, {85, 200, 244}, kC}},
      {"separation16", kCyan, 16, 1, "", {0, 0x55AA, 0xAA00, 0xFFFF}, {kWhite, {170, 228, 250}, {85, 200, 244}, kC}},
      // DeviceN: (A + B) / 2 as grey, round(127.5) = 128.
      {"devicen8",
       kAverage,
       8,
       2,
       "",
       {255, 0, 255, 255, 0, 0, 85, 170},
       {{128, 128, 128}, kWhite, kBlack, {128, 128, 128}}},
      {"devicen2", kAverage, 2, 2, "", {3, 0, 3, 3, 0, 0, 1, 2}, {{128, 128, 128}, kWhite, kBlack, {128, 128, 128}}},
      {"devicen1", kAverage, 1, 2, "", {1, 0, 1, 1, 0, 0, 0, 1}, {{128, 128, 128}, kWhite, kBlack, {128, 128, 128}}},
      {"devicen16",
       kAverage,
       16,
       2,
       "",
       {0xFFFF, 0, 0xFF00, 0xFFFF, 0, 0xFF, 0x5500, 0xAAFF},
       {{128, 128, 128}, kWhite, kBlack, {128, 128, 128}}},
      // Indexed: the index above hival takes hival's colour; Decode maps
      // samples to indices (255 - v here).
      {"indexed rgb1",
       "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
       1,
       1,
       "",
       {0, 1, 1, 0},
       {kRed, kGreen, kGreen, kRed}},
      {"indexed rgb2",
       "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
       2,
       1,
       "",
       {0, 1, 2, 3},
       {kRed, kGreen, kBlue, kBlue}},
      {"indexed rgb4",
       "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
       4,
       1,
       "",
       {0, 2, 15, 1},
       {kRed, kBlue, kBlue, kGreen}},
      {"indexed rgb8",
       "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
       8,
       1,
       "",
       {2, 0, 255, 1},
       {kBlue, kRed, kBlue, kGreen}},
      {"indexed rgb8 reversed",
       "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
       8,
       1,
       "[255 0]",
       {2, 0, 255, 1},
       {kBlue, kBlue, kRed, kBlue}},
      {"indexed lookup one entry short",
       "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF 0000>]",
       2,
       1,
       "",
       {0, 1, 2, 3},
       {kRed, kGreen, kBlue, kBlack}},
      {"indexed gray",
       "[/Indexed /DeviceGray 3 <00 55 AA FF>]",
       2,
       1,
       "",
       {3, 2, 1, 0},
       {kWhite, {170, 170, 170}, {85, 85, 85}, kBlack}},
      {"indexed cmyk",
       "[/Indexed /DeviceCMYK 1 <FF000000 00000000>]",
       1,
       1,
       "",
       {0, 1, 1, 0},
       {kC, kWhite, kWhite, kC}},
      {"indexed devicen",
       "[/Indexed [/DeviceN [/A /B] /DeviceGray 10 0 R] 1 <FF00 FFFF>]",
       8,
       1,
       "",
       {0, 1, 0, 1},
       {{128, 128, 128}, kWhite, {128, 128, 128}, kWhite}},
      {"indexed lab",
       std::string("[/Indexed ") + kLab + " 1 <FF8080 C828B4>]",
       4,
       1,
       "",
       {0, 1, 1, 0},
       {kWhite, {103, 229, 100}, {103, 229, 100}, kWhite}},
      {"indexed separation",
       std::string("[/Indexed ") + kCyan + " 1 <00FF>]",
       8,
       1,
       "",
       {0, 1, 1, 0},
       {kWhite, kC, kC, kWhite}},
      {"indexed hival not a number",
       "[/Indexed /DeviceRGB 11 0 R <FF0000 00FF00>]",
       8,
       1,
       "",
       {0, 1, 0, 1},
       {kBlack, kBlack, kBlack, kBlack}},
      {"indexed lookup stream", "[/Indexed /DeviceRGB 1 12 0 R]", 8, 1, "", {0, 1, 0, 1}, {kRed, kGreen, kRed, kGreen}},
      // ICC-based spaces as their alternate or their component count (the test profile does not parse).
      {"icc n3",
       "[/ICCBased 13 0 R]",
       8,
       3,
       "",
       {255, 0, 1, 0, 128, 0, 0, 0, 254, 9, 99, 200},
       {{255, 0, 1}, {0, 128, 0}, {0, 0, 254}, {9, 99, 200}}},
      {"icc n1",
       "[/ICCBased 14 0 R]",
       8,
       1,
       "[1 0]",
       {0, 100, 200, 255},
       {kWhite, {155, 155, 155}, {55, 55, 55}, kBlack}},
      {"icc n4",
       "[/ICCBased 15 0 R]",
       8,
       4,
       "",
       {255, 0, 0, 0, 0, 0, 0, 255, 51, 102, 153, 0, 0, 0, 0, 0},
       {kC, kK, {202, 148, 94}, kWhite}},
      {"icc alternate",
       "[/ICCBased 16 0 R]",
       8,
       1,
       "",
       {0, 100, 200, 255},
       {kBlack, {100, 100, 100}, {200, 200, 200}, kWhite}},
      {"indexed on icc",
       "[/Indexed [/ICCBased 13 0 R] 1 <FF0000 00FF00>]",
       8,
       1,
       "",
       {0, 1, 0, 1},
       {kRed, kGreen, kRed, kGreen}},
      // A family without a conversion: a black picture of the image's size.
      {"unknown family", "/Pattern", 8, 1, "", {0, 100, 200, 255}, {kBlack, kBlack, kBlack, kBlack}},
      {"unknown array", "[/Unheard 1 2]", 8, 1, "", {0, 100, 200, 255}, {kBlack, kBlack, kBlack, kBlack}},
  };
}

class RawSamples : public ImageFixture {
 protected:
  void SetUp() override {
    DefineStream(10, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", "{ add 2 div }");
    Define(11, "(not a number)");
    DefineStream(12, "<< >>", std::string("\xFF\x00\x00\x00\xFF\x00", 6));
    DefineStream(13, "<< /N 3 >>", "not an ICC profile");
    DefineStream(14, "<< /N 1 >>", "not an ICC profile");
    DefineStream(15, "<< /N 4 >>", "not an ICC profile");
    DefineStream(16, "<< /N 3 /Alternate /DeviceGray >>", "not an ICC profile");
  }
};

TEST_F(RawSamples, EverySpaceDepthAndDecode) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::string dict = "<< /Type /XObject /Subtype /Image /Width 4 /Height 1 /BitsPerComponent " +
                       std::to_string(c.Bits) + " /ColorSpace " + c.Space;
    if (!c.Decode.empty()) dict += " /Decode " + c.Decode;
    dict += " >>";
    auto d = Load(dict, Pack(c.Samples, c.Bits, c.Samples.size()));
    ASSERT_TRUE(d->ValidImage());
    EXPECT_FALSE(d->LoadException());
    // The picture stays a bitmap for the drawing layer; its samples go.
    EXPECT_FALSE(d->ImageStream()) << "nothing is encoded to be parsed back";
    ASSERT_NE(d->Bitmap(), nullptr);
    EXPECT_EQ(d->ImageDataSize(), int64_t(d->Bitmap()->Stride()) * d->Bitmap()->Height());
    // One-bit Indexed samples, and one-bit samples of a single tint, stay a
    // bit a pixel (with their two colours) until they are drawn.
    if (c.Bits == 1 && (c.Space.find("Indexed") != std::string::npos || c.Components == 1))
      EXPECT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    ASSERT_EQ(p.Width, 4);
    ASSERT_EQ(p.Height, 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p.At(x, 0), c.Expected[size_t(x)]) << "pixel " << x;
  }
}

// Rows of several pixels whose samples do not fill their last byte: every
// row starts on a byte boundary, its padding bits are never samples. The
// bytes are written out by hand; the padding bits are set where a reader that
// runs on across rows would take them for samples.
TEST_F(RawSamples, RowsStartOnByteBoundaries) {
  struct TRows {
    const char* Name;
    std::string Space;
    int Width, Bits;
    std::string Data;
    std::vector<std::vector<TRGB>> Expected;  // rows
  };
  const TRGB k85{85, 85, 85}, k170{170, 170, 170};
  const std::vector<TRows> cases = {
      // 0 1 2 | pad 11, then 3 2 1 | pad 00, then 2 2 2 | pad 01
      {"gray2 width 3",
       "/DeviceGray",
       3,
       2,
       Bytes("\x1B\xE4\xA9"),
       {{kBlack, k85, k170}, {kWhite, k170, k85}, {k170, k170, k170}}},
      // 0 5 10 | pad F, then 15 0 5 | pad 0
      {"gray4 width 3", "/DeviceGray", 3, 4, Bytes("\x05\xAF\xF0\x50"), {{kBlack, k85, k170}, {kWhite, kBlack, k85}}},
      // red green blue | pad 1111111, then white black red | pad 0000000
      {"rgb1 width 3", "/DeviceRGB", 3, 1, Bytes("\x88\xFF\xE2\x00"), {{kRed, kGreen, kBlue}, {kWhite, kBlack, kRed}}},
      // one pixel a row of 12 bits, 4 padding bits set
      {"rgb4 width 1", "/DeviceRGB", 1, 4, Bytes("\xF0\x0F\x0F\x0F\x00\xFF"), {{kRed}, {kGreen}, {kBlue}}},
      // one pixel a row of 4 bits: cyan then black
      {"cmyk1 width 1", "/DeviceCMYK", 1, 1, Bytes("\x8F\x1F"), {{kC}, {kK}}},
      // indices 0 1 2 | pad 11, then 2 1 0 | pad 11
      {"indexed2 width 3",
       "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFFFF>]",
       3,
       2,
       Bytes("\x1B\x93"),
       {{kRed, kGreen, kBlue}, {kBlue, kGreen, kRed}}},
      // tints 0 and 1 | pad 111111, then 1 0 | pad 000000
      {"separation1 width 2", kCyan, 2, 1, Bytes("\x7F\x80"), {{kWhite, kC}, {kC, kWhite}}},
  };
  for (const TRows& c : cases) {
    SCOPED_TRACE(c.Name);
    const int h = int(c.Expected.size());
    auto d = Load("<< /Width " + std::to_string(c.Width) + " /Height " + std::to_string(h) + " /BitsPerComponent " +
                      std::to_string(c.Bits) + " /ColorSpace " + c.Space + " >>",
                  c.Data);
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    ASSERT_EQ(p.Width, c.Width);
    ASSERT_EQ(p.Height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < c.Width; ++x) EXPECT_EQ(p.At(x, y), c.Expected[size_t(y)][size_t(x)]) << x << "," << y;
  }
}

// A CMYK picture of over a million pixels, converted from its rows where
// they lie and through a larger table of remembered colours: every fourth
// pixel is a colour worked out by hand, the others are many more colours that
// take the table's places; the data stops half way through the last row, whose
// rest reads as zero samples (white).
TEST_F(RawSamples, LargeCMYKPictureKeepsItsColours) {
  const int w = 1024, h = 1024;
  const uint8_t known[5][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}, {51, 102, 153, 0}};
  const TRGB want[5] = {kC, kM, kY, kK, {202, 148, 94}};
  std::string data(size_t(w) * 4 * h - size_t(w) * 2, '\0');
  for (size_t i = 0; i < data.size() / 4; ++i) {
    const int x = int(i % w), y = int(i / w);
    uint8_t* p = reinterpret_cast<uint8_t*>(data.data()) + 4 * i;
    if (x % 4 == 0) {
      std::memcpy(p, known[(x / 4 + y) % 5], 4);
    } else {
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x * 7 + y), p[3] = uint8_t(x >> 2);
    }
  }
  auto d = Load("<< /Width 1024 /Height 1024 /BitsPerComponent 8 /ColorSpace /DeviceCMYK >>", data);
  ASSERT_TRUE(d->ValidImage());
  const TPicture p = PictureOf(*d);
  ASSERT_TRUE(p.Ok);
  ASSERT_EQ(p.Width, w);
  ASSERT_EQ(p.Height, h);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 4) {
      const TRGB expected = y == h - 1 && x >= w / 2 ? kWhite : want[(x / 4 + y) % 5];
      if (p.At(x, y) != expected && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(p.At(w - 1, h - 1), kWhite);
}

// Colour keys read each row from its own first byte too.
TEST_F(RawSamples, ColorKeyRowsStartOnByteBoundaries) {
  // gray 2 bits, width 3, key [1 2]: 0 1 2 | pad 11, then 3 2 1 | pad 01
  auto d = Load("<< /Width 3 /Height 2 /BitsPerComponent 2 /ColorSpace /DeviceGray /Mask [1 2] >>", Bytes("\x1B\xE5"));
  ASSERT_TRUE(d->MaskBitmap());
  const int want[2][3] = {{255, 0, 0}, {255, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(RGBOf(d->MaskBitmap()->GetPixel(x, y))[0], want[y][x]) << x << "," << y;
}

// The PNG a stencil is kept as is read back only by this engine: it is
// written at zlib's fastest level (the level field of the zlib header is 0).
TEST_F(RawSamples, KeptPNGIsWrittenFast) {
  for (const char* dict : {"<< /Width 64 /Height 8 /ImageMask true >>"}) {
    SCOPED_TRACE(dict);
    auto d = Load(dict, std::string(64 * 8 * 3, 'x'));
    ASSERT_TRUE(d->ImageStream());
    TPNGReader r;
    r.LoadFromStream(*d->ImageStream());
    ASSERT_GE(r.FSourceData.size(), 2u);
    EXPECT_EQ(uint8_t(r.FSourceData[1]) >> 6, 0);
  }
}

// One-bit grey pictures stay one-bit bitmaps, rows as they stand (complemented
// by Decode [1 0]), and are not encoded.
TEST_F(RawSamples, OneBitGrayStaysABitmap) {
  for (const bool inverted : {false, true}) {
    std::string dict = "<< /Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray";
    if (inverted) dict += " /Decode [1 0]";
    // Row 0: 1010000011, row 1: 0111111111 (the padding bits are data too).
    auto d = Load(dict + " >>", std::string("\xA0\xC0\x7F\xC0", 4));
    ASSERT_TRUE(d->ValidImage());
    EXPECT_FALSE(d->ImageStream());
    ASSERT_TRUE(d->Bitmap());
    EXPECT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
    EXPECT_EQ(d->Decode(), "[ 0 1 ]");
    const char* rows[2] = {"1010000011", "0111111111"};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool white = (rows[y][x] == '1') != inverted;
        EXPECT_EQ(d->Bitmap()->GetPixel(x, y), white ? 0xFFFFFFu : 0u) << x << "," << y;
      }
  }
}

// Short data reads as zero samples; longer data is cut to the image.
TEST_F(RawSamples, ShortDataReadsAsZeroSamples) {
  auto d = Load("<< /Width 2 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", "\xFF\xFF\xFF\x10\x20");
  const TPicture p = PictureOf(*d);
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.At(0, 0), kWhite);
  EXPECT_EQ(p.At(1, 0), (TRGB{16, 32, 0}));
  for (int y = 1; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(p.At(x, y), kBlack);
}

// A stencil paints its 0 samples by default and its 1 samples with Decode
// [1 0]; whatever its colour space, one sample a pixel.
TEST_F(RawSamples, StencilPaintsItsZeroSamplesByDefault) {
  for (const bool inverted : {false, true}) {
    std::string dict = "<< /Width 4 /Height 1 /BitsPerComponent 1 /ImageMask true";
    if (inverted) dict += " /Decode [1 0]";
    auto d = Load(dict + " >>", "\x50");  // 0101
    ASSERT_TRUE(d->ValidImage());
    EXPECT_EQ(d->MaskType(), TPDFMaskType::mtStencil);
    ASSERT_TRUE(d->ImageStream());
    // The 1-bit stencil stays beside its PNG, 1 where it paints, for drawings smaller than it.
    ASSERT_TRUE(d->Bitmap());
    ASSERT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d->Bitmap()->GetPixelIndex(x, 0), (x % 2 == 0) != inverted ? 1 : 0) << x;
    const libpng_oracle::TPng png = libpng_oracle::Decode(*d->ImageStream());
    ASSERT_TRUE(png.Ok);
    EXPECT_EQ(png.ColorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.Depth, 1);
    EXPECT_EQ(png.Palette, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    // Palette entry 1 (white) marks the painted samples.
    const uint8_t painted = inverted ? 0x50 : 0xA0;
    EXPECT_EQ(png.Rows[0][0] & 0xF0, painted);
  }
}

// An image mask without /BitsPerComponent is a one-bit stencil, not a black box.
TEST_F(RawSamples, ImageMaskWithoutBitsIsOneBit) {
  auto d = Load("<< /Width 8 /Height 1 /ImageMask true >>", "\x0F");
  ASSERT_TRUE(d->ValidImage());
  EXPECT_EQ(d->MaskType(), TPDFMaskType::mtStencil);
  EXPECT_EQ(d->BitsPerComponent(), 1);
  // With a stated depth other than 1 it is no stencil (and, without a space, black).
  auto e = Load("<< /Width 8 /Height 1 /ImageMask true /BitsPerComponent 8 >>", std::string(8, '\0'));
  EXPECT_EQ(e->MaskType(), TPDFMaskType::mtNone);
}

// Flate data with PNG row filters (512 x 512 RGB, rows tagged None, Sub and
// Up in turn) is inflated once into memory of its rows' size and unfiltered
// there: beside the picture's bitmap the heap gives little more than the
// inflated rows, never a second copy of them.
TEST_F(RawSamples, PredictedFlateSamplesAreUnfilteredWhereTheyInflate) {
  constexpr int kSide = 512;
  constexpr size_t kRow = kSide * 3;
  std::string raw(kRow * kSide, '\0'), tagged;
  for (size_t y = 0; y < kSide; ++y)
    for (size_t i = 0; i < kRow; ++i) raw[y * kRow + i] = char((i * 7 + y * 3 + (i * y) % 11) & 0xFF);
  for (size_t y = 0; y < kSide; ++y) {
    const uint8_t type = uint8_t(y % 3);
    tagged.push_back(char(type));
    for (size_t i = 0; i < kRow; ++i) {
      const uint8_t v = uint8_t(raw[y * kRow + i]);
      const uint8_t left = i >= 3 ? uint8_t(raw[y * kRow + i - 3]) : 0, up = y ? uint8_t(raw[(y - 1) * kRow + i]) : 0;
      tagged.push_back(char(type == 1 ? uint8_t(v - left) : type == 2 ? uint8_t(v - up) : v));
    }
  }
  const std::string data = FlateCompress(tagged);
  (void)FlateDecompress(FlateCompress("warm"));  // the thread's inflate buffers exist before counting
  const std::string dict = "<< /Width 512 /Height 512 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                           "/DecodeParms << /Predictor 15 /Colors 3 /Columns 512 >> >>";
  TPDFStream* stream = Stream(dict, data);
  auto d = NewDecoder();
  size_t bytes = 0;
  {
    heap_bytes::THeapBytes heap;
    d->LoadFromPDFStream(stream);
    bytes = heap.Bytes();
  }
  ASSERT_TRUE(d->ValidImage());
  ASSERT_TRUE(d->Bitmap());
  for (const auto& [x, y] : {std::pair{0, 0}, {511, 0}, {3, 1}, {200, 2}, {511, 511}, {17, 300}}) {
    const size_t at = size_t(y) * kRow + size_t(x) * 3;
    EXPECT_EQ(RGBOf(d->Bitmap()->GetPixel(x, y)), (TRGB{uint8_t(raw[at]), uint8_t(raw[at + 1]), uint8_t(raw[at + 2])}))
        << x << "," << y;
  }
  const size_t bitmap = size_t(kSide) * kSide * 4;
  EXPECT_LT(bytes, tagged.size() + bitmap + data.size() + 128 * 1024) << heap_bytes::tLargest;
}

}  // namespace
}  // namespace kfv::image_test
