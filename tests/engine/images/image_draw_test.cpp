// Drawing decoded images on a device, and the palette patches of stencils.
#include <gtest/gtest.h>

#include "engine/device/png_stream.h"
#include "tests/engine/images/image_test_util.h"
#include "tests/engine/images/jpeg_writer.h"

namespace kfv::image_test {
namespace {

const TColor kRedColor = MakeColor(255, 0, 0), kBlueColor = MakeColor(0, 0, 255), kWhiteColor = 0xFFFFFF;
const TRGB kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

// A grey JPEG of two halves, black left and white right.
std::string HalfBlackJPEG() {
  std::vector<uint8_t> s;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) s.push_back(x < 8 ? 0 : 255);
  return jpeg_writer::CompressJPEG(16, 8, 1, s);
}

class ImageDraw : public ImageFixture {};

// A cached stencil drawn twice in one render shows each fill colour; its
// unpainted samples stay transparent, and drawing leaves its stream as it was.
TEST_F(ImageDraw, StencilInTwoColours) {
  auto d = Load("<< /Width 4 /Height 1 /ImageMask true >>", "\x50");  // 0101: 0 samples paint
  ASSERT_TRUE(d->ImageStream());
  const std::string before = *d->ImageStream();
  for (const auto& [fill, want] : {std::pair{kRedColor, kRed}, {kBlueColor, kBlue}}) {
    TPage page(4, 1, 0x00FF00);
    d->Draw(page.Device, page.Full(), fill);
    EXPECT_EQ(page.At(0, 0), want);
    EXPECT_EQ(page.At(1, 0), kGreen);
    EXPECT_EQ(page.At(2, 0), want);
    EXPECT_EQ(page.At(3, 0), kGreen);
  }
  EXPECT_EQ(*d->ImageStream(), before) << "the colour is given at drawing, the stream is not patched";
}

// A stencil of two rows with set padding bits, drawn: the default Decode
// paints the 0 samples, Decode [1 0] the 1 samples; padding never paints.
TEST_F(ImageDraw, StencilPolarityAcrossRows) {
  // Row 0: 1010000011 (padding 111111), row 1: 0111111111 (padding 000000).
  const std::string data = Bytes("\xA0\xFF\x7F\xC0");
  const char* rows[2] = {"1010000011", "0111111111"};
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    std::string dict = "<< /Width 10 /Height 2 /ImageMask true";
    if (inverted) dict += " /Decode [1 0]";
    auto d = Load(dict + " >>", data);
    TPage page(10, 2, 0x00FF00);
    d->Draw(page.Device, page.Full(), kRedColor);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool painted = (rows[y][x] == '1') == inverted;
        EXPECT_EQ(page.At(x, y), painted ? kRed : kGreen) << x << "," << y;
      }
  }
}

// A soft mask's samples are the alpha, scaled like grey samples at every
// depth; its own Decode [1 0] reverses them once.
TEST_F(ImageDraw, SoftMaskSamplesAreTheAlpha) {
  struct TSoft {
    const char* Name;
    std::string Entries;  // of the soft mask
    std::string Data;
    std::vector<int> Alpha;
  };
  const std::vector<TSoft> cases = {
      {"8 bits", "/BitsPerComponent 8", Bytes("\x00\x55\xAA\xFF"), {0, 85, 170, 255}},
      {"8 bits reversed", "/BitsPerComponent 8 /Decode [1 0]", Bytes("\x00\x55\xAA\xFF"), {255, 170, 85, 0}},
      {"4 bits", "/BitsPerComponent 4", Bytes("\x05\xAF"), {0, 85, 170, 255}},
      {"2 bits", "/BitsPerComponent 2", Bytes("\x1B"), {0, 85, 170, 255}},
      {"1 bit", "/BitsPerComponent 1", Bytes("\x60"), {0, 255, 255, 0}},
      {"1 bit reversed", "/BitsPerComponent 1 /Decode [1 0]", Bytes("\x60"), {255, 0, 0, 255}},
      {"16 bits", "/BitsPerComponent 16", Bytes("\x00\x00\x55\xFF\xAA\x00\xFF\xFF"), {0, 85, 170, 255}},
  };
  for (const TSoft& c : cases) {
    SCOPED_TRACE(c.Name);
    DefineStream(5, "<< /Width 4 /Height 1 /ColorSpace /DeviceGray " + c.Entries + " >>", c.Data);
    auto d = Load("<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 5 0 R >>",
                  Bytes("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF"));
    ASSERT_EQ(d->MaskType(), TPDFMaskType::mtSoft);
    TPage page(4, 1, kWhiteColor);
    d->Draw(page.Device, page.Full(), 0);
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    for (int x = 0; x < 4; ++x) {
      if (c.Alpha[size_t(x)]) EXPECT_EQ(p.At(x, 0), kBlue) << x;
      EXPECT_EQ(p.AlphaAt(x, 0), c.Alpha[size_t(x)]) << x;
    }
    // Over white: blue weighted by the alpha.
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(page.At(x, 0)[0], 255 - c.Alpha[size_t(x)], 1) << x;
  }
}

// An explicit mask hides the image where its samples are 1, or 0 with Decode [1 0].
TEST_F(ImageDraw, ExplicitMaskPolarity) {
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    DefineStream(6, std::string("<< /Width 4 /Height 1 /ImageMask true") + (inverted ? " /Decode [1 0]" : "") + " >>",
                 "\x30");  // 0011
    auto d = Load("<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask 6 0 R >>",
                  Bytes("\x00\x00\x00\x00"));
    TPage page(4, 1, 0x00FF00);
    d->Draw(page.Device, page.Full(), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(page.At(x, 0), (x < 2) != inverted ? kBlack : kGreen) << x;
  }
}

TEST_F(ImageDraw, PatchPNGPaletteBytes) {
  auto d = Load("<< /Width 4 /Height 1 /ImageMask true >>", "\x50");
  std::string png = *d->ImageStream();
  const std::string original = png;
  TPNGReader r;
  r.FSkipImageData = true;
  r.LoadFromStream(png);
  const size_t pal = size_t(r.FPalettePosition), idat = size_t(r.FFirstDataPosition);

  ASSERT_TRUE(d->PatchPNGPalette(png, TPDFPNGPaletteOperation::SetTrans, MakeColor(1, 2, 3)));
  EXPECT_EQ(png.substr(pal, 6), Bytes("\x00\x00\x00\x01\x02\x03")) << "entry 0 black: the colour goes to entry 1";
  EXPECT_EQ(png.substr(idat, 14), Bytes("\x00\x00\x00\x02tRNS\x00\xFF\x5B\x91\x22\xB5")) << "inserted before IDAT";
  EXPECT_TRUE(libpng_oracle::Decode(png).Ok);
  const size_t once = png.size();
  ASSERT_TRUE(d->PatchPNGPalette(png, TPDFPNGPaletteOperation::Reset, 0));
  EXPECT_EQ(png.substr(pal, 6), Bytes("\x00\x00\x00\xFF\xFF\xFF"));
  EXPECT_TRUE(libpng_oracle::Decode(png).Ok);

  ASSERT_TRUE(d->PatchPNGPalette(png, TPDFPNGPaletteOperation::SetTrans, MakeColor(9, 9, 9)));
  EXPECT_EQ(png.size(), once) << "the chunk is overwritten, not added again";
  ASSERT_TRUE(d->PatchPNGPalette(png, TPDFPNGPaletteOperation::Reset, 0));
  EXPECT_EQ(png.substr(pal, 6), Bytes("\x00\x00\x00\xFF\xFF\xFF"));

  // Swap: entry 0 is then white, so SetTrans colours entry 0 and hides entry 1.
  ASSERT_TRUE(d->PatchPNGPalette(png, TPDFPNGPaletteOperation::Swap, 0));
  EXPECT_EQ(png.substr(pal, 6), Bytes("\xFF\xFF\xFF\x00\x00\x00"));
  ASSERT_TRUE(d->PatchPNGPalette(png, TPDFPNGPaletteOperation::SetTrans, MakeColor(7, 8, 9)));
  EXPECT_EQ(png.substr(pal, 6), Bytes("\x07\x08\x09\x00\x00\x00"));
  EXPECT_EQ(png.substr(idat, 14), Bytes("\x00\x00\x00\x02tRNS\xFF\x00\xE5\xB7\x30\x4A"));
  ASSERT_TRUE(d->PatchPNGPalette(png, TPDFPNGPaletteOperation::Reset, 0));
  EXPECT_EQ(png.substr(pal, 6), Bytes("\xFF\xFF\xFF\x00\x00\x00")) << "the swapped order is the saved one";
  EXPECT_TRUE(libpng_oracle::Decode(png).Ok);

  // Nothing changes without a two-entry palette, or in a cut stream.
  std::string plain;
  TPNGWriter(TBRKBitmap(1, 1, TBRKPixelFormat::pf24bit)).SaveToStream(plain);
  const std::string plainBefore = plain;
  EXPECT_FALSE(d->PatchPNGPalette(plain, TPDFPNGPaletteOperation::SetTrans, 0));
  EXPECT_EQ(plain, plainBefore);
  for (size_t cut : {size_t(0), size_t(20), pal, pal + 4}) {
    std::string shortPng = original.substr(0, cut);
    EXPECT_FALSE(d->PatchPNGPalette(shortPng, TPDFPNGPaletteOperation::SetTrans, 0)) << cut;
    EXPECT_EQ(shortPng, original.substr(0, cut));
  }
}

// A soft mask larger than the image: the image is brought to the mask's size
// first; a 1 x 1 image becomes one colour under the mask's alpha.
TEST_F(ImageDraw, SoftMaskLargerThanImage) {
  DefineStream(5, "<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", Bytes("\x00\x55\xAA\xFF"));
  auto one = Load("<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 5 0 R >>", "\xFF\x00\x00");
  TPage page(4, 1, kWhiteColor);
  one->Draw(page.Device, page.Full(), 0);
  const TPicture p = PictureOf(*one);
  ASSERT_TRUE(p.Ok);
  ASSERT_EQ(p.Width, 4);
  const int alpha[4] = {0, 0x55, 0xAA, 0xFF};
  for (int x = 0; x < 4; ++x) {
    if (alpha[x]) EXPECT_EQ(p.At(x, 0), kRed) << x;
    EXPECT_EQ(p.AlphaAt(x, 0), alpha[x]) << x;
  }
  EXPECT_EQ(page.At(0, 0), kWhite) << "alpha 0 leaves the page";
  EXPECT_EQ(page.At(3, 0), kRed);

  auto two = Load("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 5 0 R >>",
                  Bytes("\xFF\x00\x00\x00\x00\xFF"));
  TPage page2(4, 1, kWhiteColor);
  two->Draw(page2.Device, page2.Full(), 0);
  const TPicture q = PictureOf(*two);
  ASSERT_TRUE(q.Ok);
  ASSERT_EQ(q.Width, 4);
  // The colours of the stretched picture (the surface keeps none under alpha 0).
  ASSERT_TRUE(two->Bitmap());
  const TPicture stretched = FromBitmap(*two->Bitmap());
  ASSERT_EQ(stretched.Width, 4);
  EXPECT_GT(stretched.At(0, 0)[0], stretched.At(0, 0)[2]) << "the left end stays red";
  EXPECT_GT(stretched.At(3, 0)[2], stretched.At(3, 0)[0]) << "the right end stays blue";
  EXPECT_EQ(q.AlphaAt(3, 0), 0xFF);
}

// Colour keys of raw samples, drawn: the keyed samples leave the page.
TEST_F(ImageDraw, ColorKeysDrawn) {
  struct TKeyed {
    const char* Name;
    std::string Dict, Data;
    std::vector<bool> Shown;
  };
  const std::vector<TKeyed> cases = {
      {"rgb black out",
       "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 0 0 0 0 0]",
       Bytes("\x00\x00\x00\xFF\xFF\xFF\x00\x00\x01\x00\x00\x00"),
       {false, true, true, false}},
      {"gray1 white out",
       "/BitsPerComponent 1 /ColorSpace /DeviceGray /Mask [1 1]",
       "\x60",
       {true, false, false, true}},
      {"separation",
       "/BitsPerComponent 8 /ColorSpace [/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] "
       "/C0 [1] /C1 [0] /N 1 >>] /Mask [0 10]",
       Bytes("\x00\x0A\x0B\xFF"),
       {false, false, true, true}},
  };
  for (const TKeyed& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Load("<< /Width 4 /Height 1 " + c.Dict + " >>", c.Data);
    TPage page(4, 1, 0x00FF00);
    d->Draw(page.Device, page.Full(), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(page.At(x, 0) != kGreen, c.Shown[size_t(x)]) << x;
  }
}

// A keyed picture wider than a bitmap holds is averaged down as it is read;
// its keyed samples stay transparent (the keys become its opacity before the
// averaging), and so do those of a keyed picture drawn smaller than its pixels.
TEST_F(ImageDraw, ColorKeysOfReducedPictures) {
  constexpr int kWide = TBRKBitmap::MaxDimension + 33;  // over the side limit: reduced on loading
  struct TCase {
    const char* Name;
    int Width;
  } cases[] = {{"over the side limit", kWide}, {"drawn smaller", 800}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Left half black and keyed out, right half white; two rows.
    std::string row(size_t(c.Width), '\0');
    std::fill(row.begin() + c.Width / 2, row.end(), '\xFF');
    auto d = Load("<< /Width " + std::to_string(c.Width) +
                      " /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask [0 0] >>",
                  row + row);
    ASSERT_TRUE(d->ValidImage());
    TPage page(8, 2, 0x00FF00);
    d->Draw(page.Device, page.Full(), 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(page.At(x, y), x < 4 ? kGreen : kWhite) << x << "," << y;
  }
}

// Keys of a JPEG compare the decoded colours, scaled like samples; a space
// without a rule keys nothing out.
TEST_F(ImageDraw, ColorKeysOfCodecPictures) {
  const std::string jpg = HalfBlackJPEG();
  auto gray =
      Load("<< /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode /Mask [0 8] >>", jpg);
  EXPECT_EQ(gray->MaskType(), TPDFMaskType::mtColorKey);
  TPage page(16, 8, 0x00FF00);
  gray->Draw(page.Device, page.Full(), 0);
  EXPECT_EQ(page.At(2, 4), kGreen) << "black keyed out";
  EXPECT_EQ(page.At(13, 4), kWhite);

  auto lab = Load(
      "<< /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>] "
      "/Filter /DCTDecode /Mask [0 255 0 255 0 255] >>",
      jpg);
  TPage page2(16, 8, 0x00FF00);
  lab->Draw(page2.Device, page2.Full(), 0);
  EXPECT_NE(page2.At(2, 4), kGreen) << "no key rule for Lab: nothing is transparent";
  EXPECT_NE(page2.At(13, 4), kGreen);
}

// Drawn at a quarter of its pixels each way, a one-pixel checkerboard is the
// mean of its samples, grey (pdftoppm and mutool draw it so), not the
// black or white of whichever sample a pixel centre hits; a stencil of
// alternate columns drawn at half size covers each pixel half. Drawn at its
// own size the picture stays sharp.
TEST_F(ImageDraw, PicturesDrawnSmallerAreAveraged) {
  std::string board(64 * 64, '\0');
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) board[size_t(y) * 64 + size_t(x)] = char((x + y) % 2 ? 255 : 0);
  auto d = Load("<< /Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", board);
  TPage small(16, 16, 0x00FF00);
  d->Draw(small.Device, small.Full(), 0);
  for (int y = 0; y < 16; y += 5)
    for (int x = 0; x < 16; x += 5) EXPECT_EQ(small.At(x, y), (TRGB{128, 128, 128})) << x << "," << y;
  TPage same(64, 64, 0x00FF00);
  d->Draw(same.Device, same.Full(), 0);
  EXPECT_EQ(same.At(0, 0), kBlack);
  EXPECT_EQ(same.At(1, 0), kWhite);

  // 32 columns painting alternately (bytes 0x55: the 0 samples paint).
  auto stencil = Load("<< /Width 32 /Height 4 /ImageMask true >>", std::string(16, '\x55'));
  for (const auto& [fill, want] : {std::pair{kRedColor, TRGB{255, 127, 127}}, {kBlueColor, TRGB{127, 127, 255}}}) {
    TPage half(16, 2, kWhiteColor);
    stencil->Draw(half.Device, half.Full(), fill);
    for (int x = 0; x < 16; x += 3)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(half.At(x, 1)[size_t(c)], want[size_t(c)], 1) << x;
  }
}

// A JPEG soft mask whose Decode is [1 0] is reversed as the alpha channel.
TEST_F(ImageDraw, MaskDecodeReversesTheAlpha) {
  DefineStream(5,
               "<< /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode /Decode [1 0] >>",
               HalfBlackJPEG());
  auto d =
      Load("<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 5 0 R >>", Bytes("\x00\x00\xFF"));
  EXPECT_EQ(d->MaskDecode(), "[ 0 1 ]") << "the mask's samples are mapped while they are decoded";
  TPage page(16, 8, 0x00FF00);
  d->Draw(page.Device, page.Full(), 0);
  EXPECT_EQ(page.At(2, 4), kBlue) << "black in the mask, reversed: opaque";
  EXPECT_EQ(page.At(13, 4), kGreen);
}

// The picture maps onto the parallelogram of the matrix: upper-left corner (0, 1).
TEST_F(ImageDraw, OrientationAndInvalidImages) {
  auto d = Load("<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", Bytes("\x00\xFF\xFF\x00"));
  TPage page(2, 2, 0x00FF00);
  d->Draw(page.Device, page.Full(), 0);
  EXPECT_EQ(page.At(0, 0), kBlack);
  EXPECT_EQ(page.At(1, 0), kWhite);
  EXPECT_EQ(page.At(0, 1), kWhite);
  // Mirrored by the matrix: x runs right to left.
  TPage mirrored(2, 2, 0x00FF00);
  TPDFXForm m = mirrored.Full();
  m.eM11 = -2;
  m.eDx = 2;
  d->Draw(mirrored.Device, m, 0);
  EXPECT_EQ(mirrored.At(0, 0), kWhite);
  EXPECT_EQ(mirrored.At(1, 0), kBlack);
  // An image without a picture draws nothing.
  auto bad = Load("<< /Width 2 /Height 2 /BitsPerComponent 8 /Filter /CCITTFaxDecode >>", "x");
  TPage untouched(2, 2, 0x00FF00);
  bad->Draw(untouched.Device, untouched.Full(), 0);
  EXPECT_EQ(untouched.At(0, 0), kGreen);
  EXPECT_FALSE(bad->DrawException());
}

// One-bit grey pictures are drawn as they are; masked ones with the mask as alpha.
TEST_F(ImageDraw, OneBitPictureAndExplicitMask) {
  DefineStream(6, "<< /Width 4 /Height 1 /ImageMask true >>", "\x30");  // 0011: the last two hidden
  auto d = Load("<< /Width 4 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Mask 6 0 R >>", "\x50");
  TPage page(4, 1, 0x00FF00);
  d->Draw(page.Device, page.Full(), 0);
  EXPECT_EQ(page.At(0, 0), kBlack);
  EXPECT_EQ(page.At(1, 0), kWhite);
  EXPECT_EQ(page.At(2, 0), kGreen);
  EXPECT_EQ(page.At(3, 0), kGreen);

  auto plain = Load("<< /Width 4 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", "\x50");
  TPage page2(4, 1, 0x00FF00);
  plain->Draw(page2.Device, page2.Full(), 0);
  EXPECT_EQ(page2.At(1, 0), kWhite);
  EXPECT_EQ(page2.At(2, 0), kBlack);
}

// Every kind of picture drawn 1:1 over green, from the surface its first draw
// makes; a second decoder given that picture from a document's cache draws
// the same pixels without loading. Expected values by hand: samples as they
// are, /Decode [1 0] as 255 - v, a soft mask's value a as v a + 255 (1 - a)
// over the green channel (0 elsewhere), a stencil's painted samples in the fill.
TEST_F(ImageDraw, EveryKindThroughItsSurface) {
  DefineStream(5, "<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", Bytes("\xFF\x80\x00\x33"));
  const TColor green = MakeColor(0, 255, 0);
  struct TCase {
    const char* Name;
    std::string Dict, Data;
    std::array<TRGB, 4> Want;
  };
  const std::array<TCase, 5> cases{{
      {"rgb", "<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>",
       Bytes("\xFF\x00\x00\x00\x00\xFF\x10\x20\x30\xC8\x64\x32"),
       {TRGB{255, 0, 0}, {0, 0, 255}, {16, 32, 48}, {200, 100, 50}}},
      {"gray decode", "<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0] >>",
       Bytes("\x00\x40\xC0\xFF"), {TRGB{255, 255, 255}, {191, 191, 191}, {63, 63, 63}, {0, 0, 0}}},
      {"gray 2 bits", "<< /Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceGray >>", Bytes("\x1B"),
       {TRGB{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}},
      {"soft mask", "<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 5 0 R >>",
       Bytes("\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00"),
       {TRGB{255, 0, 0}, {128, 127, 0}, {0, 255, 0}, {51, 204, 0}}},
      {"stencil", "<< /Width 4 /Height 1 /ImageMask true >>", "\x50",  // 0 samples paint
       {TRGB{0, 0, 255}, {0, 255, 0}, {0, 0, 255}, {0, 255, 0}}},
  }};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Load(c.Dict, c.Data);
    ASSERT_TRUE(d->ValidImage());
    TPage page(4, 1, green);
    d->Draw(page.Device, page.Full(), MakeColor(0, 0, 255));
    ASSERT_TRUE(d->Surface()) << "the first draw made the surface";
    for (int x = 0; x < 4; ++x)
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(page.At(x, 0)[size_t(ch)], c.Want[size_t(x)][size_t(ch)], 1) << x;

    TPDFImageDecoder again;
    again.UseCachedPicture(d->CachedPicture());
    TPage second(4, 1, green);
    again.Draw(second.Device, second.Full(), MakeColor(0, 0, 255));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(second.At(x, 0), page.At(x, 0)) << x;
  }
}

// A picture drawn at half its width is averaged from its surface: each page
// pixel is the mean of the two samples under it (by hand: 0 16 | 64 96 |
// 128 160 | 240 255 give 8, 80, 144, 247.5), so a pairing one sample off or
// a sample picked instead of averaged shows.
TEST_F(ImageDraw, ReducedFromTheSurface) {
  auto d = Load("<< /Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
                Bytes("\x00\x10\x40\x60\x80\xA0\xF0\xFF"));
  TPage page(4, 1, 0x00FF00);
  d->Draw(page.Device, page.Full(), 0);
  const double want[4] = {8, 80, 144, 247.5};
  for (int x = 0; x < 4; ++x)
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(page.At(x, 0)[size_t(ch)], want[x], 0.5) << x << " " << ch;
}

// A picture enlarged a little (1.2 times: text scanned at 250 dpi shown at
// 300) is interpolated, as pdftoppm and mutool draw it: each one-pixel line
// spreads over two pixels, one dark and one light, never two black ones.
// mutool's pixels for this page (24 x 5 at 72 dpi): 63 148 | 233 21 191 |
// 191 21 233 | 148 63 | 106 106; pdftoppm's differ by up to 50 where the
// line falls, as much as ours may.
TEST_F(ImageDraw, PicturesEnlargedALittleAreInterpolated) {
  std::string lines(20 * 4, '\xFF');
  for (int y = 0; y < 4; ++y)
    for (int x = 1; x < 20; x += 4) lines[size_t(y) * 20 + size_t(x)] = '\0';
  auto d = Load("<< /Width 20 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", lines);
  TPage page(24, 5, kWhiteColor);
  TPDFXForm m;
  m.eM11 = 24, m.eM22 = -4.8, m.eDy = 5;
  d->Draw(page.Device, m, 0);
  const int mutool[24] = {255, 63, 148, 255, 255, 233, 21, 191, 255, 255, 191, 21,
                          233, 255, 255, 148, 63, 255, 255, 255, 106, 106, 255, 255};
  for (int y = 1; y < 5; ++y) {
    int dark = 0;
    for (int x = 0; x < 24; ++x) {
      EXPECT_NEAR(page.At(x, y)[0], mutool[x], 50) << x << "," << y;
      dark += 255 - page.At(x, y)[0];
      if (x > 0) EXPECT_FALSE(page.At(x, y)[0] < 100 && page.At(x - 1, y)[0] < 100) << "a line two pixels wide at " << x;
    }
    // Five lines of 1.2 pixels each.
    EXPECT_NEAR(dark, 5 * 1.2 * 255, 0.1 * 5 * 255) << y;
  }
  // At its own size it stays sharp.
  TPage same(20, 4, kWhiteColor);
  d->Draw(same.Device, same.Full(), 0);
  EXPECT_EQ(same.At(1, 0), kBlack);
  EXPECT_EQ(same.At(2, 0), kWhite);
}

// A picture under a one-bit soft mask far larger than it, drawn many times
// at one size from different fractions of a pixel (a rasterised banner on
// every row of a page), is averaged with its mask once for that size and
// drawn from that ever after. 49 x 4 pixels from a fraction touch 50 x 5
// whole pixels, which pdftoppm and mutool stretch it over, also from .999.
// Each page pixel is the mask's share of 1 bits (three of eight everywhere)
// in the picture's colour over white.
TEST_F(ImageDraw, SoftMaskDrawnManyTimesIsAveragedOncePerSize) {
  DefineStream(6, "<< /Width 400 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
               std::string(50 * 40, '\xE0'));  // 11100000: three of eight samples show
  auto d = Load("<< /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R >>",
                Bytes("\x00\x00\xFF"));
  ASSERT_TRUE(d->ValidImage());
  std::shared_ptr<const TBRKSurface> first;
  for (const double fraction : {0.3, 0.71, 0.5, 0.13, 0.999}) {
    SCOPED_TRACE(fraction);
    TPage page(54, 7, kWhiteColor);
    TPDFXForm m;
    m.eM11 = 49, m.eM22 = -4, m.eDx = 1 + fraction, m.eDy = 5 + fraction;
    d->Draw(page.Device, m, 0);
    EXPECT_FALSE(d->DrawException());
    const std::shared_ptr<const TBRKSurface> reduced = d->CachedPicture().Reduced;
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->Width(), 50);
    if (!first) first = reduced;
    EXPECT_EQ(reduced, first) << "averaged again for the same size";
    for (int x = 3; x < 50; x += 4) {
      // Blue at 3/8 over white: red and green 255 x 5/8.
      EXPECT_NEAR(page.At(x, 3)[0], 159, 2) << x;
      EXPECT_EQ(page.At(x, 3)[2], 255) << x;
    }
    // Pixels 1 to 50 across and 1 to 5 down, and nothing around them.
    for (const auto& [x, y] : {std::pair{1, 1}, {50, 1}, {1, 5}, {50, 5}}) EXPECT_NEAR(page.At(x, y)[0], 159, 2) << x;
    for (const auto& [x, y] : {std::pair{0, 3}, {51, 3}, {20, 0}, {20, 6}}) EXPECT_EQ(page.At(x, y), kWhite) << x;
  }
  EXPECT_EQ(d->Surface(), nullptr) << "no picture of the mask's full size is made";
}

// A 64 x 64 RGB JPEG of smooth ramps (red along x, green along y, blue
// along both), with its source samples.
struct TRamps {
  std::vector<uint8_t> Samples;
  std::string JPEG;
  int At(int X, int Y, int C) const { return Samples[(size_t(Y) * 64 + size_t(X)) * 3 + size_t(C)]; }
};
TRamps RampsJPEG(int Side = 64) {
  TRamps r;
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x)
      r.Samples.insert(r.Samples.end(), {uint8_t(4 * x % 256), uint8_t(4 * y % 256), uint8_t(2 * (x + y) % 256)});
  r.JPEG = jpeg_writer::CompressJPEG(Side, Side, 3, r.Samples);
  return r;
}

// A JPEG with a soft mask of its own size, drawn at a quarter of its
// samples, is decoded at the codec's quarter scale (16 x 16 samples, not
// 64 x 64); each of them is within a few levels of the mean of the 4 x 4
// source samples it stands for (3 levels, and a quarter of the range of
// those samples for the codec's own averaging). Drawn, the mask stays on
// its samples: the soft mask is opaque left of column 42 and above row 48,
// so page column 10 (samples 40 to 43) is half covered.
TEST_F(ImageDraw, MaskedJPEGDrawnAtAQuarterIsDecodedAtAQuarter) {
  const TRamps ramps = RampsJPEG();
  std::string mask(64 * 64, '\0');
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 42; ++x) mask[size_t(y) * 64 + size_t(x)] = '\xFF';
  DefineStream(5, "<< /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", mask);
  const std::string dict =
      "<< /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /SMask 5 0 R >>";
  auto d = NewDecoder();
  d->DrawnWidth = 16, d->DrawnHeight = 16;
  d->LoadFromPDFStream(Stream(dict, ramps.JPEG));
  ASSERT_TRUE(d->ValidImage());
  ASSERT_EQ(d->MaskType(), TPDFMaskType::mtSoft);
  ASSERT_TRUE(d->Bitmap());
  EXPECT_EQ(d->Bitmap()->Width(), 16);
  EXPECT_EQ(d->Bitmap()->Height(), 16);
  EXPECT_TRUE(d->Subsampled()) << "a larger drawing decodes it again";
  ASSERT_TRUE(d->MaskBitmap());
  EXPECT_EQ(d->MaskBitmap()->Width(), 64) << "the mask keeps its samples";
  // The mean of the source samples under each output pixel, and how far they spread.
  auto mean = [&](int X, int Y, int C, int& Spread) {
    int sum = 0, lo = 255, hi = 0;
    for (int y = 4 * Y; y < 4 * Y + 4; ++y)
      for (int x = 4 * X; x < 4 * X + 4; ++x) {
        const int v = ramps.At(x, y, C);
        sum += v, lo = std::min(lo, v), hi = std::max(hi, v);
      }
    Spread = hi - lo;
    return (sum + 8) / 16;
  };
  if (d->Bitmap()->Width() == 16) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const TRGB got = RGBOf(d->Bitmap()->GetPixel(x, y));
        for (int c = 0; c < 3; ++c) {
          int spread = 0;
          const int want = mean(x, y, c, spread);
          EXPECT_NEAR(got[size_t(c)], want, 3 + spread / 4) << x << "," << y << " channel " << c;
        }
      }
  }
  TPage page(16, 16, kWhiteColor);
  d->Draw(page.Device, page.Full(), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // Share of opaque mask samples under the pixel.
      const double alpha = y >= 12 ? 0 : x < 10 ? 1 : x == 10 ? 0.5 : 0;
      for (int c = 0; c < 3; ++c) {
        int spread = 0;
        const int colour = mean(x, y, c, spread);
        EXPECT_NEAR(page.At(x, y)[size_t(c)], alpha * colour + (1 - alpha) * 255, 3 + spread / 4) << "channel " << c;
      }
    }
}

// A masked grey JPEG of stripes four samples wide (64 x 64) drawn 30 pixels
// square is decoded at half its size; drawn, each page pixel stays within
// 140 levels of the share of white samples under it, worked out from the
// source as exact areas: as a picture averaged from all its samples stays
// (within 120 here). Averaging the half-size samples by where they start,
// not where their centres fall, moves the stripes' edges half a sample and
// misses by up to 223.
TEST_F(ImageDraw, MaskedJPEGDecodedSmallerKeepsItsEdgesInPlace) {
  std::vector<uint8_t> stripes;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) stripes.push_back(x / 4 % 2 ? 255 : 0);
  DefineStream(5, "<< /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(64 * 64, '\xFF'));
  auto d = NewDecoder();
  d->DrawnWidth = 30, d->DrawnHeight = 30;
  d->LoadFromPDFStream(Stream(
      "<< /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /SMask 5 0 R >>",
      jpeg_writer::CompressJPEG(64, 64, 1, stripes)));
  ASSERT_TRUE(d->Bitmap());
  EXPECT_EQ(d->Bitmap()->Width(), 32);
  TPage page(30, 30, 0x0000FF);
  d->Draw(page.Device, page.Full(), 0);
  for (int o = 0; o < 30; ++o) {
    // White area under pixel o, which spans samples o * 64 / 30 to (o + 1) * 64 / 30.
    const double a = o * 64.0 / 30, b = (o + 1) * 64.0 / 30;
    double white = 0;
    for (int i = 0; i < 64; ++i)
      if (i / 4 % 2) white += std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i)));
    const double want = 255 * white / (b - a);
    for (int y : {0, 15, 29}) EXPECT_NEAR(page.At(o, y)[0], want, 140) << o << "," << y;
  }
}

// Where a masked JPEG keeps every sample: drawn near its size, drawn small
// along one axis only (a picture turned a quarter is drawn along its own
// axes), sides the reduced scale does not divide (its samples would not
// stand for whole blocks of the mask's), a colour key (which compares the
// samples themselves), printing, and a JPEG that is itself the soft mask.
TEST_F(ImageDraw, MaskedJPEGsKeptWhole) {
  const TRamps ramps = RampsJPEG();
  const TRamps odd = RampsJPEG(63);
  DefineStream(5, "<< /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(64 * 64, 'x'));
  DefineStream(6, "<< /Width 63 /Height 63 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(63 * 63, 'x'));
  std::vector<uint8_t> grey(64 * 64, 200);
  DefineStream(7, "<< /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode >>",
               jpeg_writer::CompressJPEG(64, 64, 1, grey));
  const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
  const struct {
    const char* Name;
    std::string Dict;
    const std::string* Data;
    double DrawnW, DrawnH;
    bool Printer;
    int Width;       // of the picture decoded
    int MaskWidth;   // of its mask
  } cases[] = {
      {"drawn at its size", "<< /Width 64 /Height 64 " + rgb + " /SMask 5 0 R >>", &ramps.JPEG, 64, 64, false, 64, 64},
      {"drawn smaller across only", "<< /Width 64 /Height 64 " + rgb + " /SMask 5 0 R >>", &ramps.JPEG, 16, 64, false,
       64, 64},
      {"drawn smaller down only", "<< /Width 64 /Height 64 " + rgb + " /SMask 5 0 R >>", &ramps.JPEG, 64, 16, false,
       64, 64},
      {"odd sides", "<< /Width 63 /Height 63 " + rgb + " /SMask 6 0 R >>", &odd.JPEG, 15, 15, false, 63, 63},
      {"colour key", "<< /Width 64 /Height 64 " + rgb + " /Mask [0 10 0 10 0 10] >>", &ramps.JPEG, 16, 16, false,
       64, 0},
      {"printing", "<< /Width 64 /Height 64 " + rgb + " /SMask 5 0 R >>", &ramps.JPEG, 16, 16, true, 64, 64},
      {"a JPEG soft mask", "<< /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 7 0 R >>",
       nullptr, 16, 16, false, 64, 64},
  };
  const std::string rawRGB(64 * 64 * 3, '\x80');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = NewDecoder();
    d->DrawnWidth = c.DrawnW, d->DrawnHeight = c.DrawnH;
    d->DrawnSizeOverBudgetOnly = c.Printer;
    d->LoadFromPDFStream(Stream(c.Dict, c.Data ? *c.Data : rawRGB));
    ASSERT_TRUE(d->ValidImage());
    if (c.Data) {
      ASSERT_TRUE(d->Bitmap());
      EXPECT_EQ(d->Bitmap()->Width(), c.Width);
      EXPECT_EQ(d->Bitmap()->Height(), c.Width);
    }
    if (c.MaskWidth) {
      ASSERT_TRUE(d->MaskBitmap());
      EXPECT_EQ(d->MaskBitmap()->Width(), c.MaskWidth);
    }
  }
}

// A one-bit soft mask longer than a bitmap holds (40000 samples) is counted
// from its bits into the size its image is drawn at as it is loaded: the
// picture never comes near its full size, and a larger drawing loads it again.
TEST_F(ImageDraw, SoftMaskLongerThanABitmapTakesTheDrawnSize) {
  DefineStream(6, "<< /Width 40000 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
               std::string(5000 * 8, '\xE0'));
  auto d = NewDecoder();
  d->DrawnWidth = 500, d->DrawnHeight = 4;
  d->LoadFromPDFStream(
      Stream("<< /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R >>", Bytes("\x00\x00\xFF")));
  ASSERT_TRUE(d->ValidImage());
  ASSERT_TRUE(d->MaskBitmap());
  EXPECT_EQ(d->MaskBitmap()->Width(), 500);
  EXPECT_EQ(d->MaskBitmap()->Height(), 4);
  EXPECT_LT(d->PeakBytes(), 5000 * 8 + 64 * 1024) << "the samples, and little more";
  TPage page(500, 4, kWhiteColor);
  d->Draw(page.Device, page.Full(), 0);
  for (int x = 0; x < 500; x += 37) EXPECT_NEAR(page.At(x, 2)[0], 159, 2) << x;
  TPDFXForm larger = page.Full();
  larger.eM11 = 1000;
  EXPECT_FALSE(d->HasPixelsFor(larger));
}

// Every kind of picture but a stencil is interpolated when enlarged a
// little, upright or turned, and drawn blocky when enlarged three times:
// 20 x 4 samples with a black line in every fourth column, drawn 1.2 times
// (some page pixel lies strictly between black and white) and 3 times
// (every pixel is black or white). A stencil, enlarged or not, is drawn
// blocky. The device's own interpolation setting is back afterwards.
TEST_F(ImageDraw, EnlargedALittleInterpolatesEveryKindButStencils) {
  std::string grey(80, '\xFF'), rgb(240, '\xFF');
  for (int y = 0; y < 4; ++y)
    for (int x = 1; x < 20; x += 4) {
      grey[size_t(y) * 20 + size_t(x)] = '\0';
      for (int c = 0; c < 3; ++c) rgb[(size_t(y) * 20 + size_t(x)) * 3 + size_t(c)] = '\0';
    }
  std::string bits;
  for (int y = 0; y < 4; ++y) bits += std::string("\xBB\xBB\xB0", 3);  // 1011 1011 ...: 0 where the line is
  DefineStream(9, "<< /Width 20 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", std::string(80, '\xFF'));
  struct TKind {
    const char* Name;
    std::string Dict, Data;
    bool Interpolated;
  };
  const TKind kinds[] = {
      {"grey", "<< /Width 20 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", grey, true},
      {"1-bit grey", "<< /Width 20 /Height 4 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", bits, true},
      {"RGB keyed", "<< /Width 20 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [255 255 0 0 0 0] >>", rgb,
       true},
      {"soft mask", "<< /Width 20 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 9 0 R >>", grey, true},
      {"Indexed", "<< /Width 20 /Height 4 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceGray 1 <00FF>] >>", bits,
       true},
      {"stencil", "<< /Width 20 /Height 4 /BitsPerComponent 1 /ImageMask true >>", bits, false},
  };
  for (const TKind& k : kinds) {
    SCOPED_TRACE(k.Name);
    auto d = Load(k.Dict, k.Data);
    ASSERT_TRUE(d->ValidImage());
    // Across one page row (or column), the pixels strictly between black and white.
    auto between = [](const TPage& P, bool Column, int At) {
      int n = 0;
      const int len = Column ? P.Bitmap.Height() : P.Bitmap.Width();
      for (int i = 0; i < len; ++i) {
        const int v = (Column ? P.At(At, i) : P.At(i, At))[0];
        if (v > 20 && v < 235) ++n;
      }
      return n;
    };
    TPage little(24, 5, kWhiteColor);
    TPDFXForm m;
    m.eM11 = 24, m.eM22 = -4.8, m.eDy = 5;
    d->Draw(little.Device, m, 0);
    EXPECT_FALSE(little.Device.InterpolateImages());
    EXPECT_EQ(between(little, false, 2) > 0, k.Interpolated);
    // Turned a quarter: the image's rows run down the page.
    TPage turned(5, 24, kWhiteColor);
    TPDFXForm t;
    t.eM12 = 24, t.eM21 = 4.8;
    d->Draw(turned.Device, t, 0);
    EXPECT_EQ(between(turned, true, 2) > 0, k.Interpolated);
    TPage large(60, 12, kWhiteColor);
    TPDFXForm l;
    l.eM11 = 60, l.eM22 = -12, l.eDy = 12;
    d->Draw(large.Device, l, 0);
    EXPECT_EQ(between(large, false, 5), 0);
    EXPECT_EQ(large.At(3, 5)[0], 0);
    EXPECT_EQ(large.At(6, 5)[0], 255);
  }
}

// Enlarged a little along one axis only, at its own size along the other,
// a picture is interpolated all the same, as pdftoppm and mutool draw it:
// upright lines of 20 x 4 samples drawn 24 x 4, and the same turned into
// rows, 4 x 20 drawn 4 x 24, in 8-bit and 1-bit grey. mutool's pixels
// along the enlarged axis; nearest samples would give only black and white.
TEST_F(ImageDraw, PicturesEnlargedALittleAlongOneAxisAreInterpolated) {
  const int mutool[24] = {255, 63, 148, 255, 255, 233, 21, 191, 255, 255, 191, 21,
                          233, 255, 255, 148, 63, 255, 255, 255, 106, 106, 255, 255};
  std::string lines(80, '\xFF'), rows(80, '\xFF'), lineBits, rowBits;
  for (int i = 0; i < 4; ++i)
    for (int j = 1; j < 20; j += 4) lines[size_t(i) * 20 + size_t(j)] = rows[size_t(j) * 4 + size_t(i)] = '\0';
  for (int i = 0; i < 4; ++i) lineBits += std::string("\xBB\xBB\xB0", 3);  // 1011 1011 ...: 0 where the line is
  for (int j = 0; j < 20; ++j) rowBits += j % 4 == 1 ? '\x00' : '\xF0';
  struct TCase {
    const char* Name;
    std::string Dict, Data;
    bool Across;  // enlarged across (else down)
  };
  const TCase cases[] = {
      {"grey across", "<< /Width 20 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", lines, true},
      {"grey down", "<< /Width 4 /Height 20 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", rows, false},
      {"1-bit across", "<< /Width 20 /Height 4 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", lineBits, true},
      {"1-bit down", "<< /Width 4 /Height 20 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", rowBits, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Load(c.Dict, c.Data);
    ASSERT_TRUE(d->ValidImage());
    TPage page(c.Across ? 24 : 4, c.Across ? 4 : 24, kWhiteColor);
    TPDFXForm m;
    m.eM11 = c.Across ? 24 : 4, m.eM22 = c.Across ? -4 : -24, m.eDy = c.Across ? 4 : 24;
    d->Draw(page.Device, m, 0);
    for (int j = 0; j < 4; ++j) {
      int dark = 0;
      for (int i = 0; i < 24; ++i) {
        const int v = (c.Across ? page.At(i, j) : page.At(j, i))[0];
        EXPECT_NEAR(v, mutool[i], 50) << i << "," << j;
        dark += 255 - v;
      }
      // Five lines of 1.2 pixels each.
      EXPECT_NEAR(dark, 5 * 1.2 * 255, 0.1 * 5 * 255) << j;
    }
  }
}

}  // namespace
}  // namespace kfv::image_test
