#include "engine/images/codec_pictures.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/images/jpeg_image.h"
#include "engine/images/jpx_image.h"
#include "engine/platform/jpx_codec.h"
#include "tests/engine/images/codec_fixtures.h"
#include "tests/engine/images/jpeg_writer.h"
#include "tests/icc_test_profiles.h"

namespace kfv {
namespace {

namespace fx = codec_fixtures;

TPDFCodecInput Input(const std::string& Data, const char* Space, int W = 64, int H = 48, const char* Decode = "") {
  TPDFCodecInput in;
  in.Data = Data;
  in.ColorSpace = Space;
  in.Decode = Decode;
  in.Width = W;
  in.Height = H;
  return in;
}

// Largest difference of any channel between the picture and the tool's decode.
int MaxDifference(const TBRKBitmap& B, const fx::TPnm& Ref) {
  EXPECT_EQ(B.Width(), Ref.Width);
  EXPECT_EQ(B.Height(), Ref.Height);
  int worst = 0;
  for (int y = 0; y < std::min(B.Height(), Ref.Height); ++y)
    for (int x = 0; x < std::min(B.Width(), Ref.Width); ++x) {
      const TColor c = B.GetPixel(x, y);
      const int got[3] = {ColorRed(c), ColorGreen(c), ColorBlue(c)};
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - Ref.At(x, y, Ref.Channels == 3 ? k : 0)));
    }
  return worst;
}

TEST(DCTPictures, EveryKindOfJPEGDecodesAsDjpegDecodesIt) {
  for (const char* name : {"rgb", "rgb444", "grey", "progressive", "arithmetic", "plainrgb"}) {
    SCOPED_TRACE(name);
    const std::string jpg = fx::Read(std::string(name) + ".jpg");
    const TPDFCodecPicture p = DecodeDCTPicture(Input(jpg, name[0] == 'g' ? "DeviceGray" : "DeviceRGB"));
    ASSERT_TRUE(p.Valid) << p.Error;
    EXPECT_FALSE(p.LoadException);
    EXPECT_EQ(p.Bitmap.PixelFormat(), TBRKPixelFormat::pf24bit);
    EXPECT_LE(MaxDifference(p.Bitmap, fx::ReadPnm(std::string(name) + ".djpeg.pnm")), 1);
  }
}

TEST(DCTPictures, LineFeedBeforeTheStartAndStretchingToTheDictionarySize) {
  const std::string jpg = fx::Read("rgb.jpg");
  const fx::TPnm ref = fx::ReadPnm("rgb.djpeg.pnm");
  const TPDFCodecPicture lf = DecodeDCTPicture(Input("\n" + jpg, "DeviceRGB"));
  ASSERT_TRUE(lf.Valid) << lf.Error;
  EXPECT_LE(MaxDifference(lf.Bitmap, ref), 1);

  // 64 x 48 in a 128 x 96 dictionary: drawn stretched.
  const TPDFCodecPicture big = DecodeDCTPicture(Input(jpg, "DeviceRGB", 128, 96));
  ASSERT_TRUE(big.Valid);
  ASSERT_EQ(big.Bitmap.Width(), 128);
  ASSERT_EQ(big.Bitmap.Height(), 96);
  // Each stretched pixel lies between the source pixels around it.
  for (int y = 2; y < 94; ++y)
    for (int x = 2; x < 126; ++x) {
      const TColor c = big.Bitmap.GetPixel(x, y);
      const int got[3] = {ColorRed(c), ColorGreen(c), ColorBlue(c)};
      for (int k = 0; k < 3; ++k) {
        int lo = 255, hi = 0;
        for (int sy = (y - 1) / 2; sy <= (y + 1) / 2; ++sy)
          for (int sx = (x - 1) / 2; sx <= (x + 1) / 2; ++sx)
            lo = std::min(lo, ref.At(sx, sy, k)), hi = std::max(hi, ref.At(sx, sy, k));
        ASSERT_GE(got[k], lo - 2) << x << "," << y;
        ASSERT_LE(got[k], hi + 2) << x << "," << y;
      }
    }
  // A dictionary size over the pixel budget: the picture is kept at its own
  // samples' size, which the budget holds (drawn to the image's place); data
  // that cannot be decoded is a load failure.
  const TPDFCodecPicture huge = DecodeDCTPicture(Input(jpg, "DeviceRGB", 30000, 30000));
  ASSERT_TRUE(huge.Valid) << huge.Error;
  EXPECT_LE(MaxDifference(huge.Bitmap, ref), 1);
  const TPDFCodecPicture junk = DecodeDCTPicture(Input("not a JPEG", "DeviceRGB", 30000, 30000));
  EXPECT_FALSE(junk.Valid);
  EXPECT_TRUE(junk.LoadException);
  EXPECT_TRUE(junk.Bitmap.Empty());
}

using jpeg_writer::CompressJPEG;

// 32 x 16: four flat bands of CMYK samples.
const uint8_t kBands[4][4] = {{255, 0, 0, 0}, {0, 0, 0, 0}, {0, 255, 255, 0}, {40, 80, 120, 160}};

std::string CMYKJPEG() {
  std::vector<uint8_t> s;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) s.insert(s.end(), kBands[x / 8], kBands[x / 8] + 4);
  return CompressJPEG(32, 16, 4, s);
}

TEST(DCTPictures, CMYKTakenAsInkOrInvertedByDecode) {
  const std::string jpg = CMYKJPEG();
  TPDFSimpleColorManager cm;
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "Decode [ 1 0 ... ]" : "no Decode");
    TPDFCodecInput in = Input(jpg, "DeviceCMYK", 32, 16, inverted ? "[ 1 0 1 0 1 0 1 0 ]" : "");
    in.ColorManager = &cm;
    const TPDFCodecPicture p = DecodeDCTPicture(in);
    ASSERT_TRUE(p.Valid) << p.Error;
    for (int band = 0; band < 4; ++band) {
      auto ink = [&](int k) { return inverted ? 1 - kBands[band][k] / 255.0 : kBands[band][k] / 255.0; };
      TPDFCMYKColor c{ink(0), ink(1), ink(2), ink(3)};
      const TPDFRGBColor want = cm.CMYK2RGB(c);
      const TColor got = p.Bitmap.GetPixel(band * 8 + 4, 8);
      EXPECT_NEAR(ColorRed(got), want.Red * 255, 3) << band;
      EXPECT_NEAR(ColorGreen(got), want.Green * 255, 3) << band;
      EXPECT_NEAR(ColorBlue(got), want.Blue * 255, 3) << band;
    }
    if (!inverted) {
      // The two colours the samples must give.
      const TColor red = p.Bitmap.GetPixel(4, 8), white = p.Bitmap.GetPixel(12, 8);
      EXPECT_NEAR(ColorRed(red), 0, 2);
      EXPECT_NEAR(ColorGreen(red), 173, 2);
      EXPECT_NEAR(ColorBlue(red), 239, 2);
      EXPECT_EQ(white, MakeColor(255, 255, 255));
    }
  }
}

using icc_test::SwappedProfile;

TEST(DCTPictures, EmbeddedRGBProfileIsApplied) {
  std::vector<uint8_t> red;
  for (int i = 0; i < 16 * 16; ++i) red.insert(red.end(), {255, 0, 0});
  // One profile for the whole test: the picture must carry these very bytes.
  const std::string swapped = SwappedProfile();
  const std::string plain = CompressJPEG(16, 16, 3, red), tagged = CompressJPEG(16, 16, 3, red, swapped);
  TPDFJPEGImage j;
  j.LoadFromStream(tagged);
  j.Bitmap();
  EXPECT_EQ(j.ICCProfile(), swapped);
  // Handed over without a copy, the picture is decoded again when asked for.
  const TBRKBitmap taken = j.TakeBitmap();
  ASSERT_EQ(taken.Width(), 16);
  EXPECT_EQ(j.Bitmap().GetPixel(8, 8), taken.GetPixel(8, 8));
  const TPDFCodecPicture a = DecodeDCTPicture(Input(plain, "DeviceRGB", 16, 16));
  const TPDFCodecPicture b = DecodeDCTPicture(Input(tagged, "DeviceRGB", 16, 16));
  ASSERT_TRUE(a.Valid && b.Valid);
  EXPECT_GT(ColorRed(a.Bitmap.GetPixel(8, 8)), 240);
  EXPECT_GT(ColorBlue(b.Bitmap.GetPixel(8, 8)), 200);
  EXPECT_LT(ColorRed(b.Bitmap.GetPixel(8, 8)), 60);

  // A grey profile of gamma 1 brightens a grey picture's mid grey on its way
  // to sRGB (linear 0.25 is about 137); on a colour picture it is left out.
  const std::string grey = icc_test::LinearGreyProfile();
  const std::vector<uint8_t> mid(16 * 16, 64);
  const TPDFCodecPicture gm = DecodeDCTPicture(Input(CompressJPEG(16, 16, 1, mid, grey), "DeviceGray", 16, 16));
  ASSERT_TRUE(gm.Valid) << gm.Error;
  const TColor gc = gm.Bitmap.GetPixel(8, 8);
  EXPECT_NEAR(ColorGreen(gc), 137, 4);
  EXPECT_EQ(ColorRed(gc), ColorGreen(gc));
  EXPECT_EQ(ColorBlue(gc), ColorGreen(gc));
  const TPDFCodecPicture rg = DecodeDCTPicture(Input(CompressJPEG(16, 16, 3, red, grey), "DeviceRGB", 16, 16));
  ASSERT_TRUE(rg.Valid);
  EXPECT_EQ(rg.Bitmap.GetPixel(8, 8), a.Bitmap.GetPixel(8, 8));

  // A CMYK picture is converted by the colour manager alone, its profile left out.
  std::vector<uint8_t> ink;
  for (int i = 0; i < 16 * 16; ++i) ink.insert(ink.end(), {255, 0, 0, 0});
  const TPDFCodecPicture c1 = DecodeDCTPicture(Input(CompressJPEG(16, 16, 4, ink), "DeviceCMYK", 16, 16));
  const TPDFCodecPicture c2 =
      DecodeDCTPicture(Input(CompressJPEG(16, 16, 4, ink, swapped), "DeviceCMYK", 16, 16));
  ASSERT_TRUE(c1.Valid && c2.Valid);
  EXPECT_EQ(c2.Bitmap.GetPixel(8, 8), c1.Bitmap.GetPixel(8, 8));
}

// A JPEG drawn smaller than its samples is decoded at the smallest scale of
// the library that keeps the pixels drawn, as djpeg -scale decodes it; one
// drawn near its size (or with no size given) is decoded whole.
TEST(DCTPictures, PicturesDrawnSmallerAreDecodedAtTheCodecsReducedScale) {
  const struct {
    const char* Name;
    const char* Space;
    double DrawnW, DrawnH;
    const char* Reference;
    int Width, Height;
  } cases[] = {
      {"rgb", "DeviceRGB", 30, 20, "rgb.half.djpeg.pnm", 32, 24},
      {"rgb", "DeviceRGB", 32, 24, "rgb.half.djpeg.pnm", 32, 24},
      {"rgb", "DeviceRGB", 33, 10, "rgb.djpeg.pnm", 64, 48},  // one side needs every sample
      {"rgb", "DeviceRGB", 0, 0, "rgb.djpeg.pnm", 64, 48},
      {"grey", "DeviceGray", 12.5, 9, "grey.quarter.djpeg.pnm", 16, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " drawn " + std::to_string(c.DrawnW));
    const std::string jpg = fx::Read(std::string(c.Name) + ".jpg");
    TPDFCodecInput in = Input(jpg, c.Space);
    in.DrawnWidth = c.DrawnW;
    in.DrawnHeight = c.DrawnH;
    const TPDFCodecPicture p = DecodeDCTPicture(in);
    ASSERT_TRUE(p.Valid) << p.Error;
    EXPECT_EQ(p.Subsampled, c.Width != 64);
    EXPECT_EQ(p.Bitmap.Width(), c.Width);
    EXPECT_EQ(p.Bitmap.Height(), c.Height);
    EXPECT_LE(MaxDifference(p.Bitmap, fx::ReadPnm(c.Reference)), 1);
  }
  // A JPEG of another size than its dictionary is stretched to it, never decoded smaller.
  const std::string jpg = fx::Read("rgb.jpg");
  TPDFCodecInput other = Input(jpg, "DeviceRGB", 128, 96);
  other.DrawnWidth = 30, other.DrawnHeight = 20;
  const TPDFCodecPicture p = DecodeDCTPicture(other);
  ASSERT_TRUE(p.Valid);
  EXPECT_FALSE(p.Subsampled);
  EXPECT_EQ(p.Bitmap.Width(), 128);
}

TEST(DCTPictures, DamagedJPEGsPaintNothingAndNeverThrow) {
  const std::string jpg = fx::Read("rgb.jpg");
  const std::string cmyk = CMYKJPEG();
  const struct {
    const char* Name;
    std::string Data;
    const char* Space;
    bool LoadException;
  } cases[] = {
      {"garbage", "not a JPEG at all", "DeviceRGB", false},
      {"empty", "", "DeviceGray", false},
      {"cut in the header", jpg.substr(0, 100), "DeviceRGB", false},
      {"CMYK cut in the header", cmyk.substr(0, 60), "DeviceCMYK", true},
      {"CMYK garbage", "\xFF\xD8\xFF\xC0junk", "DeviceCMYK", true},
  };
  for (const auto& c : cases) {
    TPDFCodecPicture p;
    EXPECT_NO_THROW(p = DecodeDCTPicture(Input(c.Data, c.Space))) << c.Name;
    EXPECT_FALSE(p.Valid) << c.Name;
    EXPECT_TRUE(p.Bitmap.Empty()) << c.Name;
    EXPECT_EQ(p.LoadException, c.LoadException) << c.Name;
    EXPECT_FALSE(p.Error.empty()) << c.Name;
  }
  // Cut inside the scan: the library recovers and the rows it had are kept.
  const TPDFCodecPicture part = DecodeDCTPicture(Input(jpg.substr(0, jpg.size() * 3 / 4), "DeviceRGB"));
  ASSERT_TRUE(part.Valid) << part.Error;
  const fx::TPnm ref = fx::ReadPnm("rgb.djpeg.pnm");
  EXPECT_NEAR(ColorGreen(part.Bitmap.GetPixel(10, 2)), ref.At(10, 2, 1), 2);
}

// ---------------------------------------------------------------- JPEG 2000

// opj_decompress's raw output: Components planes of W x H samples (1 byte each
// unless Wide, then 2 bytes, low byte first).
int RawSample(const std::string& Raw, int Comp, int X, int Y, bool Wide = false) {
  const size_t i = (size_t(Comp) * 48 + Y) * 64 + X;
  if (Wide) return uint8_t(Raw[2 * i]) | (uint8_t(Raw[2 * i + 1]) << 8);
  return uint8_t(Raw[i]);
}

TEST(JPXPictures, PicturesAsOpjDecompressDecodesThem) {
  for (const char* name : {"rgb.jp2", "lossy.jp2", "bgr-cdef.jp2", "sycc.jp2"}) {
    SCOPED_TRACE(name);
    const TPDFCodecPicture p = DecodeJPXPicture(Input(fx::Read(name), "DeviceRGB"));
    ASSERT_TRUE(p.Valid) << p.Error;
    ASSERT_EQ(p.Bitmap.PixelFormat(), TBRKPixelFormat::pf24bit);
    const std::string ref = fx::Read(std::string(name) + ".opj.raw");
    // sYCC: our conversion against the tool's, with its own rounding.
    const int tolerance = std::string(name) == "sycc.jp2" ? 2 : 0;
    int worst = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const TColor c = p.Bitmap.GetPixel(x, y);
        worst = std::max({worst, std::abs(ColorRed(c) - RawSample(ref, 0, x, y)),
                          std::abs(ColorGreen(c) - RawSample(ref, 1, x, y)),
                          std::abs(ColorBlue(c) - RawSample(ref, 2, x, y))});
      }
    EXPECT_LE(worst, tolerance);
  }
  // The sYCC conversion's own cases: (128, 128, 128) is grey 128, (0, 128, 255) red 178.
  const TPDFCodecPicture edge = DecodeJPXPicture(Input(fx::Read("sycc-edge.jp2"), "DeviceRGB"));
  ASSERT_TRUE(edge.Valid) << edge.Error;
  EXPECT_EQ(edge.Bitmap.GetPixel(0, 0), MakeColor(128, 128, 128));
  EXPECT_EQ(edge.Bitmap.GetPixel(1, 0), MakeColor(178, 0, 0));
  // Colours listed blue, green, red by the channel definitions show as those listed red, green, blue.
  const TPDFCodecPicture bgr = DecodeJPXPicture(Input(fx::Read("bgr-cdef.jp2"), "DeviceRGB"));
  const TPDFCodecPicture rgb = DecodeJPXPicture(Input(fx::Read("rgb.jp2"), "DeviceRGB"));
  for (int y = 0; y < 48; y += 5)
    for (int x = 0; x < 64; x += 7) ASSERT_EQ(bgr.Bitmap.GetPixel(x, y), rgb.Bitmap.GetPixel(x, y));
}

TEST(JPXPictures, GreySixteenBitAndSignedSamples) {
  const TPDFCodecPicture g = DecodeJPXPicture(Input(fx::Read("grey.j2k"), "DeviceGray"));
  ASSERT_TRUE(g.Valid);
  ASSERT_EQ(g.Bitmap.PixelFormat(), TBRKPixelFormat::pf8bit);
  const std::string gref = fx::Read("grey.j2k.opj.raw");
  for (int y = 0; y < 48; y += 3)
    for (int x = 0; x < 64; x += 3) ASSERT_EQ(g.Bitmap.GetPixelIndex(x, y), RawSample(gref, 0, x, y));

  // 16 bits: v * 255 / 65535, so 65535 gives 255 and 32768 gives 127.
  const TPDFCodecPicture w = DecodeJPXPicture(Input(fx::Read("grey16.j2k"), "DeviceGray"));
  ASSERT_TRUE(w.Valid);
  EXPECT_EQ(w.Bitmap.GetPixelIndex(0, 0), 255);
  EXPECT_EQ(w.Bitmap.GetPixelIndex(1, 0), 127);
  const std::string wref = fx::Read("grey16.j2k.opj.raw");
  for (int y = 0; y < 48; y += 3)
    for (int x = 2; x < 64; x += 3)
      ASSERT_EQ(w.Bitmap.GetPixelIndex(x, y), RawSample(wref, 0, x, y, true) * 255 / 65535);

  // Signed 8 bits: moved up by 128, so -128 gives 0 and 127 gives 255.
  const TPDFCodecPicture s = DecodeJPXPicture(Input(fx::Read("signed8.j2k"), "DeviceGray"));
  ASSERT_TRUE(s.Valid);
  const std::string sraw = fx::Read("signed8.raw");
  for (int y = 0; y < 48; y += 2)
    for (int x = 0; x < 64; x += 2)
      ASSERT_EQ(s.Bitmap.GetPixelIndex(x, y), int(int8_t(sraw[size_t(y) * 64 + x])) + 128);
  EXPECT_EQ(s.Bitmap.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(s.Bitmap.GetPixelIndex(1, 0), 255);
}

TEST(JPXPictures, FourComponentsAreCMYKOrColourWithOpacity) {
  // DeviceRGB: red, green, blue and opacity, with or without channel definitions.
  const std::string raw = fx::Read("rgba.raw");
  for (const char* name : {"rgba.j2k", "rgba-cdef.jp2"}) {
    const TPDFCodecPicture p = DecodeJPXPicture(Input(fx::Read(name), "DeviceRGB"));
    ASSERT_TRUE(p.Valid) << name;
    ASSERT_EQ(p.Bitmap.PixelFormat(), TBRKPixelFormat::pf32bit) << name;
    EXPECT_TRUE(p.Bitmap.HasAlpha()) << name;
    for (int y = 0; y < 48; y += 3)
      for (int x = 0; x < 64; x += 3) {
        const uint8_t* px = p.Bitmap.ScanLine(y) + 4 * x;
        ASSERT_EQ(px[2], RawSample(raw, 0, x, y)) << name;
        ASSERT_EQ(px[1], RawSample(raw, 1, x, y)) << name;
        ASSERT_EQ(px[0], RawSample(raw, 2, x, y)) << name;
        ASSERT_EQ(px[3], RawSample(raw, 3, x, y)) << name;
      }
  }
  // DeviceCMYK: converted to 24-bit RGB by the colour manager.
  const TPDFCodecPicture c = DecodeJPXPicture(Input(fx::Read("cmyk.j2k"), "DeviceCMYK"));
  ASSERT_TRUE(c.Valid);
  ASSERT_EQ(c.Bitmap.PixelFormat(), TBRKPixelFormat::pf24bit);
  EXPECT_EQ(c.Bitmap.GetPixel(3, 3), MakeColor(0, 173, 239));
  EXPECT_EQ(c.Bitmap.GetPixel(20, 3), MakeColor(255, 255, 255));
  TPDFSimpleColorManager cm;
  const std::string craw = fx::Read("cmyk.raw");
  for (int y = 0; y < 48; y += 5)
    for (int x = 48; x < 64; ++x) {
      TPDFCMYKColor k{RawSample(craw, 0, x, y) / 255.0, RawSample(craw, 1, x, y) / 255.0,
                      RawSample(craw, 2, x, y) / 255.0, RawSample(craw, 3, x, y) / 255.0};
      TPDFRGBColor want = cm.CMYK2RGB(k);
      ASSERT_EQ(c.Bitmap.GetPixel(x, y), cm.RGB2Color(want)) << x << "," << y;
    }
}

TEST(JPXPictures, TwoComponentsGiveGreyFromTheFirst) {
  // Grey and opacity, without and with channel definitions: the grey alone, 8 bits a pixel.
  const std::string raw = fx::Read("greyalpha.raw");
  for (const char* name : {"greyalpha.j2k", "greyalpha-cdef.jp2"}) {
    SCOPED_TRACE(name);
    const TPDFCodecPicture p = DecodeJPXPicture(Input(fx::Read(name), "DeviceGray"));
    ASSERT_TRUE(p.Valid) << p.Error;
    ASSERT_EQ(p.Bitmap.PixelFormat(), TBRKPixelFormat::pf8bit);
    for (int y = 0; y < 48; y += 3)
      for (int x = 0; x < 64; x += 3) {
        ASSERT_EQ(p.Bitmap.GetPixelIndex(x, y), RawSample(raw, 0, x, y)) << x << "," << y;
        ASSERT_EQ(p.Bitmap.GetPixel(x, y), MakeColor(uint8_t(RawSample(raw, 0, x, y)), uint8_t(RawSample(raw, 0, x, y)),
                                                     uint8_t(RawSample(raw, 0, x, y))));
      }
  }
  // The library read the channel definitions: the second component is the opacity.
  TBRKJPXImage j;
  j.Decode(fx::Read("greyalpha-cdef.jp2"));
  ASSERT_EQ(j.Components().size(), 2u);
  EXPECT_EQ(j.Components()[0].Alpha, 0);
  EXPECT_EQ(j.Components()[1].Alpha, 1);
}

TEST(JPXPictures, FourComponentsWhoseColourBoxSaysCMYKAreCMYKWhateverTheSpace) {
  TPDFSimpleColorManager cm;
  const std::string j2k = fx::Read("cmyk.j2k");
  TPDFCodecInput cmykIn = Input(j2k, "DeviceCMYK");
  cmykIn.ColorManager = &cm;
  const TPDFCodecPicture want = DecodeJPXPicture(cmykIn);
  ASSERT_TRUE(want.Valid);
  const std::string jp2 = fx::Read("cmyk-colr.jp2");
  for (const char* space : {"DeviceRGB", "", "DeviceCMYK"}) {
    SCOPED_TRACE(space);
    TPDFCodecInput in = Input(jp2, space);
    in.ColorManager = &cm;
    const TPDFCodecPicture p = DecodeJPXPicture(in);
    ASSERT_TRUE(p.Valid) << p.Error;
    ASSERT_EQ(p.Bitmap.PixelFormat(), TBRKPixelFormat::pf24bit);
    EXPECT_EQ(p.Bitmap.GetPixel(3, 3), MakeColor(0, 173, 239));
    for (int y = 0; y < 48; y += 3)
      for (int x = 0; x < 64; x += 3) ASSERT_EQ(p.Bitmap.GetPixel(x, y), want.Bitmap.GetPixel(x, y)) << x << "," << y;
  }
}

TEST(JPXPictures, DataThatIsNotJPEG2000OrIsDamagedLeavesNoPicture) {
  const std::string jp2 = fx::Read("rgb.jp2");
  const struct {
    const char* Name;
    std::string Data;
    const char* Error;
  } cases[] = {
      {"garbage", "GIF89a not a JPEG 2000", kJPXNotJPEG2000},
      {"empty", "", kJPXNotJPEG2000},
      {"cut", jp2.substr(0, jp2.size() / 3), kJPXCannotDecode},
      {"header only", jp2.substr(0, 90), kJPXCannotDecode},
  };
  for (const auto& c : cases) {
    TPDFCodecPicture p;
    EXPECT_NO_THROW(p = DecodeJPXPicture(Input(c.Data, "DeviceRGB"))) << c.Name;
    EXPECT_FALSE(p.Valid) << c.Name;
    EXPECT_FALSE(p.LoadException) << c.Name;
    EXPECT_EQ(p.Error, c.Error) << c.Name;
  }
}

}  // namespace
}  // namespace kfv
