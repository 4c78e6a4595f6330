/*
 * Checks how the device handles encoded pictures. It decodes PNG, BMP and TIFF data, draws it onto
 * a page parallelogram or rectangle, applies transparency, colour keys, frame selection and
 * embedded profiles, and converts streams to PNG or BMP. Test pictures are built with the libpng
 * oracle's encoder, the bitmap class or libtiff. They are drawn onto a 40 x 40 page that TCanvas
 * fills and binds to a device. Each expected colour is the picture pixel whose centre maps to the
 * sampled page point. Converted output is read back with the oracle's decoder, so its bytes are
 * checked by a separate implementation.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/device/png_stream.h"
#include "engine/device/velmor.h"
#include "tests/icc_test_profiles.h"
#include "tests/libpng_oracle.h"

namespace kfv {
namespace {

namespace lp = libpng_oracle;

// Most expectations compare these colours exactly, so a picture drawn without smoothing must
// reproduce them bit for bit.
const TColor kRed = MakeColor(255, 0, 0), kGreen = MakeColor(0, 255, 0), kBlue = MakeColor(0, 0, 255),
             kYellow = MakeColor(255, 255, 0), kWhite = MakeColor(255, 255, 255);

// A 2 x 2 picture: red, green on top; blue, yellow below.
const TColor kQuad[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};

// Encodes kQuad as an 8-bit truecolour PNG (colour type 2), with red, green and blue bytes per
// pixel, row by row.
std::string RGBPng() {
  lp::TPng p;
  p.Width = 2, p.Height = 2, p.Depth = 8, p.ColorType = 2;
  for (int y = 0; y < 2; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 2; ++x)
      row.insert(row.end(), {ColorRed(kQuad[y][x]), ColorGreen(kQuad[y][x]), ColorBlue(kQuad[y][x])});
    p.Rows.push_back(row);
  }
  return lp::Encode(p);
}

// Encodes the same picture through a palette: entry 0 is black, 1 yellow, 2 blue, 3 green and 4
// red. Indices {4, 3} and {2, 1} therefore give red, green above blue, yellow, which only works if
// the decoder looks the indices up instead of using them as colours.
std::string PalettePng() {
  lp::TPng p;
  p.Width = 2, p.Height = 2, p.Depth = 8, p.ColorType = 3;
  p.Palette = {0, 0, 0, 255, 255, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0};  // order unlike the pixels'
  p.Rows = {{4, 3}, {2, 1}};
  return lp::Encode(p);
}

// kQuad as the bytes of a 24-bit BMP, written by the bitmap class itself.
std::string QuadBMP() {
  TBRKBitmap b(2, 2, TBRKPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) b.SetPixel(x, y, kQuad[y][x]);
  std::string s;
  b.SaveToStream(s);
  return s;
}

// A page filled with Fill and a device bound to its canvas, in the full model by default or in the
// plain model when GDIPlus is false.
struct TCanvas {
  TBRKBitmap Bitmap{40, 40, TBRKPixelFormat::pf24bit};
  TPDFVelmor Device;
  explicit TCanvas(TColor Fill = kWhite, bool GDIPlus = true) {
    Bitmap.Canvas().BrushColor = Fill;
    Bitmap.Canvas().FillRect(0, 0, 40, 40);
    TGDIPlusSettings s;  // the facade's: smoothing on, images drawn onto points without it
    if (GDIPlus)
      Device.UseGDIPlusModel(Bitmap.Canvas(), s);
    else
      Device.UseGDIModel(Bitmap.Canvas());
  }
  // Flooring turns a real page point such as (25.0, 15.0) into the pixel that contains it.
  TColor At(double X, double Y) const { return Bitmap.GetPixel(int(std::floor(X)), int(std::floor(Y))); }
};

// Three corners in page pixels: the picture's top edge runs from UL to UR and its left edge from
// UL to LL. The fourth corner follows as UR + LL - UL.
struct TPoints {
  const char* Name;
  double ULX, ULY, URX, URY, LLX, LLY;
};

// Where the centre of picture pixel (X, Y) of a 2 x 2 picture lands.
void Centre(const TPoints& P, int X, int Y, double& DX, double& DY) {
  // u and v are the pixel centre as fractions of the picture's width and height. For picture pixel
  // (1, 0) they are 0.75 and 0.25, so the upright parallelogram puts it at (10 + 0.75 x 20, 10 +
  // 0.25 x 20) = (25, 15).
  const double u = (X + 0.5) / 2, v = (Y + 0.5) / 2;
  DX = P.ULX + u * (P.URX - P.ULX) + v * (P.LLX - P.ULX);
  DY = P.ULY + u * (P.URY - P.ULY) + v * (P.LLY - P.ULY);
}

// Used to turn the picture's edges half a radian while keeping them 20 pixels long.
const double kCos = std::cos(0.5), kSin = std::sin(0.5);
// Covers six shapes: upright, turned, mirrored each way, rotated and sheared. Each one stays
// inside the page and clear of pixels (1, 1) and (38, 38), which the test expects to stay white.
const TPoints kParallelograms[] = {
    {"upright", 10, 10, 30, 10, 10, 30},
    {"turned a quarter", 30, 10, 30, 30, 10, 10},
    {"mirrored left-right", 30, 10, 10, 10, 30, 30},
    {"mirrored top-bottom", 10, 30, 30, 30, 10, 10},
    {"turned half a radian", 12, 8, 12 + 20 * kCos, 8 + 20 * kSin, 12 - 20 * kSin, 8 + 20 * kCos},
    {"sheared", 8, 10, 26, 10, 14, 32},
};

// Runs every encoding against every parallelogram on a fresh page. An exact match at all four
// mapped centres shows that orientation, mirroring and palette lookup are right and that images on
// points are drawn unsmoothed by default.
TEST(VelmorImages, EncodedPicturesLandOnTheirParallelogram) {
  const struct {
    const char* Name;
    std::string Data;
  } pictures[] = {{"RGB PNG", RGBPng()}, {"palette PNG", PalettePng()}, {"BMP", QuadBMP()}};
  for (const auto& pic : pictures)
    for (const TPoints& p : kParallelograms) {
      SCOPED_TRACE(std::string(pic.Name) + ", " + p.Name);
      TCanvas c;
      c.Device.DrawAnyImagePoints(p.ULX, p.ULY, p.URX, p.URY, p.LLX, p.LLY, pic.Data);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
          double dx, dy;
          Centre(p, x, y, dx, dy);
          EXPECT_EQ(c.At(dx, dy), kQuad[y][x]) << "picture pixel " << x << "," << y;
        }
      EXPECT_EQ(c.At(1, 1), kWhite);
      EXPECT_EQ(c.At(38, 38), kWhite);
      // Images are drawn without smoothing; the path smoothing is back afterwards.
      EXPECT_TRUE(c.Device.Graphics()->Smoothing());
    }
}

// Smooth is expected only when Smoothing is on and either SmoothImages or interpolation is on. The
// two "no Smoothing" rows with an image flag set show that neither flag alone is enough.
TEST(VelmorImages, ImagesOnPointsAreSmoothedOnlyWithSmoothImagesOrInterpolationAndSmoothing) {
  const struct {
    bool Smoothing, SmoothImages, Interpolate, Smooth;
  } cases[] = {{true, false, false, false}, {true, true, false, true},   {false, true, false, false},
               {false, false, false, false}, {true, false, true, true}, {false, false, true, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.Smoothing ? "Smoothing" : "no Smoothing") + ", " +
                 (k.SmoothImages ? "SmoothImages" : "no SmoothImages") + (k.Interpolate ? ", interpolated" : ""));
    TBRKBitmap page(40, 40, TBRKPixelFormat::pf24bit);
    page.Canvas().BrushColor = kWhite;
    page.Canvas().FillRect(0, 0, 40, 40);
    TPDFVelmor d;
    TGDIPlusSettings s;
    s.Smoothing = k.Smoothing;
    s.SmoothImages = k.SmoothImages;
    d.UseGDIPlusModel(page.Canvas(), s);
    d.SetInterpolateImages(k.Interpolate);
    // The 2 x 2 picture over the whole page: page pixel 19 lies just left of
    // the middle, 0.975 of a picture pixel from the left edge.
    d.DrawAnyImagePoints(0, 0, 40, 0, 0, 40, RGBPng());
    // Pixel 19 samples 0.975 of a picture pixel, just short of the red/green seam at 1.0, so a
    // smoothed result leans towards red.
    const TColor mid = page.GetPixel(19, 5);
    if (k.Smooth) {
      // Between red and green, a little more red.
      EXPECT_GT(ColorRed(mid), ColorGreen(mid));
      EXPECT_GT(ColorGreen(mid), 60);
    } else {
      EXPECT_EQ(mid, kRed);
    }
    // The modes of the Smoothing setting are back for the next path.
    EXPECT_EQ(d.Graphics()->Smoothing(), k.Smoothing);

    // A turned picture: without smoothing its edges are not anti-aliased,
    // every page pixel is the page or one of the picture's colours.
    TBRKBitmap turned(40, 40, TBRKPixelFormat::pf24bit);
    turned.Canvas().BrushColor = kWhite;
    turned.Canvas().FillRect(0, 0, 40, 40);
    TPDFVelmor t;
    t.UseGDIPlusModel(turned.Canvas(), s);
    t.SetInterpolateImages(k.Interpolate);
    const TPoints& p = kParallelograms[4];
    t.DrawAnyImagePoints(p.ULX, p.ULY, p.URX, p.URY, p.LLX, p.LLY, RGBPng());
    // Counts pixels that are neither the page colour nor one of the four picture colours.
    // Nearest-pixel drawing of the turned picture leaves none, while smoothed edges mix colours.
    int blended = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const TColor c = turned.GetPixel(x, y);
        blended += c != kWhite && c != kRed && c != kGreen && c != kBlue && c != kYellow;
      }
    if (k.Smooth)
      EXPECT_GT(blended, 20);
    else
      EXPECT_EQ(blended, 0);
  }
}

// An alpha byte of 128 over white leaves 255 x 127/255 = 127 in the green and blue channels, which
// the red picture lacks. Red stays 255.
TEST(VelmorImages, TransparencyOfThePictureBlendsOverThePage) {
  // RGBA: half-transparent red over white.
  lp::TPng rgba;
  rgba.Width = 1, rgba.Height = 1, rgba.Depth = 8, rgba.ColorType = 6;
  rgba.Rows = {{255, 0, 0, 128}};
  TCanvas c;
  c.Device.DrawAnyImagePoints(0, 0, 40, 0, 0, 40, lp::Encode(rgba));
  const TColor got = c.At(20, 20);
  EXPECT_EQ(ColorRed(got), 255);
  EXPECT_NEAR(ColorGreen(got), 127, 1);
  EXPECT_NEAR(ColorBlue(got), 127, 1);

  // A palette entry made transparent by tRNS leaves the page showing.
  lp::TPng pal;
  // Only entry 0 has a tRNS value, 0, so it is fully transparent. Entry 1 has no value and is
  // opaque under the PNG rules.
  pal.Width = 2, pal.Height = 1, pal.Depth = 1, pal.ColorType = 3;
  pal.Palette = {0, 0, 0, 0, 0, 255};
  pal.Trns = {0};
  pal.Rows = {{0x40}};  // pixel 0 entry 0, pixel 1 entry 1
  TCanvas d(kGreen);
  d.Device.DrawAnyImagePoints(0, 0, 40, 0, 0, 40, lp::Encode(pal));
  // The left picture pixel covers page x 0 to 20 and lets the green page show. The right one
  // paints its palette blue.
  EXPECT_EQ(d.At(10, 20), kGreen);
  EXPECT_EQ(d.At(30, 20), kBlue);
}

// As the cases show, a pixel is left undrawn when each of its colour channels lies between the
// matching bytes of Min and Max, with bits 16 to 23 holding red. The top byte plays no part: in
// the second case Min's top byte is FF but Max's is 00.
TEST(VelmorImages, ColourKeyLeavesExactlyTheKeyedPixelsUndrawn) {
  // White, almost white; black, red.
  lp::TPng p;
  p.Width = 2, p.Height = 2, p.Depth = 8, p.ColorType = 2;
  p.Rows = {{255, 255, 255, 254, 254, 254}, {0, 0, 0, 255, 0, 0}};
  const std::string png = lp::Encode(p);
  const TColor almost = MakeColor(254, 254, 254), black = 0;
  const struct {
    uint32_t Min, Max;
    TColor Want[4];
  } cases[] = {
      {0x00FFFFFF, 0xFFFFFFFF, {kBlue, almost, black, kRed}},   // pure white only; alpha bytes ignored
      {0xFF000000, 0x00808080, {kWhite, almost, kBlue, kRed}},  // dark colours only
      {0x00F00000, 0x00FFFFFF, {kBlue, kBlue, black, kBlue}},   // red high whatever green and blue
  };
  for (const auto& k : cases) {
    TCanvas c(kBlue);
    // The two 2s are the source rectangle in picture pixels, here the whole picture.
    c.Device.DrawAnyImagePointsChroma(0, 0, 40, 0, 0, 40, png, 2, 2, k.Min, k.Max);
    EXPECT_EQ(c.At(10, 10), k.Want[0]) << std::hex << k.Min << " " << k.Max;
    EXPECT_EQ(c.At(30, 10), k.Want[1]) << std::hex << k.Min << " " << k.Max;
    EXPECT_EQ(c.At(10, 30), k.Want[2]) << std::hex << k.Min << " " << k.Max;
    EXPECT_EQ(c.At(30, 30), k.Want[3]) << std::hex << k.Min << " " << k.Max;
  }
  // The source rectangle is the picture's left column: it fills the whole parallelogram.
  TCanvas c(kBlue);
  // A 1 x 2 source rectangle stretches the left column across the width. Key 0x010101 matches no
  // pixel, so the white and the black pixel are both drawn and show at x = 30.
  c.Device.DrawAnyImagePointsChroma(0, 0, 40, 0, 0, 40, png, 1, 2, 0x00010101, 0x00010101);
  EXPECT_EQ(c.At(30, 10), kWhite);
  EXPECT_EQ(c.At(30, 30), black);
}

// Both canvases must stay white. The plain model draws no encoded image through any of the three
// calls, and in the full model garbage, empty data or a PNG cut in half draws nothing.
TEST(VelmorImages, NothingIsDrawnInThePlainModelOrForUndecodableData) {
  TCanvas plain(kWhite, false);
  plain.Device.DrawAnyImagePoints(0, 0, 40, 0, 0, 40, RGBPng());
  plain.Device.DrawAnyImagePointsChroma(0, 0, 40, 0, 0, 40, RGBPng(), 2, 2, 0, 0);
  plain.Device.DrawAnyImage(0, 0, 40, 40, RGBPng(), 1, false);
  TCanvas full;
  const std::string png = RGBPng();
  for (const std::string& bad : {std::string("garbage"), std::string(), png.substr(0, png.size() / 2)}) {
    full.Device.DrawAnyImagePoints(0, 0, 40, 0, 0, 40, bad);
    full.Device.DrawAnyImage(0, 0, 40, 40, bad, 1, true);
  }
  for (int y = 0; y < 40; y += 3)
    for (int x = 0; x < 40; x += 3) {
      ASSERT_EQ(plain.At(x, y), kWhite);
      ASSERT_EQ(full.At(x, y), kWhite);
    }
}

// A TIFF of one 4 x 4 frame per colour, written by libtiff.
std::string MultiFrameTIFF(const std::vector<TColor>& Frames) {
  // The file name contains the process id, so test processes running at the same time write
  // distinct files.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kfv_frames_" + std::to_string(::getpid()) + ".tif");
  // Each frame goes into its own TIFF directory, closed by TIFFWriteDirectory, with all 4 rows in
  // one strip.
  TIFF* t = TIFFOpen(path.c_str(), "w");
  for (TColor c : Frames) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    uint8_t row[12];
    // One row of four identical RGB triples, written for every row of the frame.
    for (int x = 0; x < 4; ++x) row[3 * x] = ColorRed(c), row[3 * x + 1] = ColorGreen(c), row[3 * x + 2] = ColorBlue(c);
    for (uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(t, row, y, 0);
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  // The file is read back whole as bytes and then deleted.
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return s;
}

// A one-bit fax picture written by libtiff: row y of Rows holds the stored
// samples of that row, packed most significant bit first.
std::string BilevelTIFF(int Width, const std::vector<std::vector<uint8_t>>& Rows, uint16_t Photometric,
                        uint16_t Compression) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kfv_fax_" + std::to_string(::getpid()) + ".tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, Width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, int(Rows.size()));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, Photometric);
  // The CCITT compressions used by the test need the one-sample, one-bit layout set above.
  TIFFSetField(t, TIFFTAG_COMPRESSION, Compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, int(Rows.size()));
  for (size_t y = 0; y < Rows.size(); ++y) {
    // The row is copied because TIFFWriteScanline takes a non-const buffer and Rows is const.
    std::vector<uint8_t> row = Rows[y];
    TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
  }
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return s;
}

// Converting a one-bit TIFF to PNG must keep the stored bits unchanged as indices. The palette
// order comes from the photometric: with min-is-white entry 0 is white, with min-is-black entry 0
// is black.
TEST(VelmorImages, OneBitTIFFBecomesATwoEntryPalettePNGOrderedByItsPhotometric) {
  // 12 x 3 samples; 1 is black where 0 means white, white where 0 means black.
  const std::vector<std::vector<uint8_t>> rows = {{0xF0, 0x30}, {0x0F, 0xC0}, {0xAA, 0x50}};
  // Reads bit X of row Y, most significant bit first. Row 0 is {0xF0, 0x30}, so X = 0 to 3 and X =
  // 10, 11 are 1.
  auto stored = [&](int X, int Y) { return (rows[size_t(Y)][size_t(X) / 8] >> (7 - X % 8)) & 1; };
  const struct {
    const char* Name;
    uint16_t Photometric, Compression;
    std::vector<uint8_t> Palette;
  } cases[] = {
      {"G4, 0 is white", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, {255, 255, 255, 0, 0, 0}},
      {"G3, 0 is white", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, {255, 255, 255, 0, 0, 0}},
      {"uncompressed, 0 is black", PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, {0, 0, 0, 255, 255, 255}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    const std::string tiff = BilevelTIFF(12, rows, k.Photometric, k.Compression);
    TCanvas c;
    std::string png;
    ASSERT_TRUE(c.Device.ConvertStream(tiff, png, c.Device.PNGEncoder()));
    const lp::TPng d = lp::Decode(png);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.ColorType, 3);
    EXPECT_EQ(d.Depth, 1);
    EXPECT_EQ(d.Palette, k.Palette);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 12; ++x)
        EXPECT_EQ((d.Rows[size_t(y)][size_t(x) / 8] >> (7 - x % 8)) & 1, stored(x, y)) << x << "," << y;
    // Drawn (smoothly, into the rectangle), the samples show as their colours:
    // each picture pixel covers 3 x 10 page pixels.
    c.Device.DrawAnyImage(0, 0, 36, 30, tiff, 1, false);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 12; ++x) {
        // A sample shows black when it is 1 under min-is-white or 0 under min-is-black. The point
        // (3x + 1.5, 10y + 5) is the middle of its 3 x 10 block, and the 40 and 215 limits leave
        // room for smoothing.
        const bool black = (stored(x, y) == 1) == (k.Photometric == PHOTOMETRIC_MINISWHITE);
        const int green = ColorGreen(c.At(3 * x + 1.5, 10 * y + 5));
        if (black)
          EXPECT_LT(green, 40) << x << "," << y;
        else
          EXPECT_GT(green, 215) << x << "," << y;
      }
  }
}

// Page numbers count from 1, so page 2 selects frame index 1. When drawing, pages 0 and -1 show
// the first frame and page 3, past both frames, draws nothing.
TEST(VelmorImages, DrawAnyImageSelectsItsFrame) {
  const std::string tiff = MultiFrameTIFF({kRed, kGreen});
  ASSERT_EQ(SelectImageFrame(tiff, 2), 1);
  const struct {
    int Page;
    TColor Want;
  } cases[] = {{0, kRed}, {1, kRed}, {2, kGreen}, {3, kWhite}, {-1, kRed}};
  for (const auto& k : cases) {
    TCanvas c;
    c.Device.DrawAnyImage(10, 10, 20, 20, tiff, k.Page, false);
    EXPECT_EQ(c.At(20, 20), k.Want) << "page " << k.Page;
    EXPECT_EQ(c.At(5, 5), kWhite);
  }
  // For a one-frame PNG, only page 1 gives index 0; pages 0 and 2 give -1.
  EXPECT_EQ(SelectImageFrame(RGBPng(), 1), 0);
  EXPECT_EQ(SelectImageFrame(RGBPng(), 2), -1);
  EXPECT_EQ(SelectImageFrame(RGBPng(), 0), -1);
}

// The profile's swapped primaries change the stored red only when ICM is requested; without it the
// red bytes are drawn as they are.
TEST(VelmorImages, DrawAnyImageAppliesAnEmbeddedRGBProfileOnlyWithICM) {
  // A profile whose red and blue primaries trade places.
  lp::TPng p;
  p.Profile = icc_test::SwappedProfile();
  p.Width = 1, p.Height = 1, p.Depth = 8, p.ColorType = 2;
  p.Rows = {{255, 0, 0}};
  const std::string png = lp::Encode(p);
  TCanvas plain, icm;
  plain.Device.DrawAnyImage(0, 0, 40, 40, png, 1, false);
  icm.Device.DrawAnyImage(0, 0, 40, 40, png, 1, true);
  EXPECT_EQ(plain.At(20, 20), kRed);
  EXPECT_GT(ColorBlue(icm.At(20, 20)), 200);
  EXPECT_LT(ColorRed(icm.At(20, 20)), 60);
}

// Every failed conversion leaves the output string exactly as it was.
TEST(VelmorImages, ConvertStreamOfUndecodableDataLeavesTheOutputAlone) {
  TCanvas c;
  std::string out = "kept";
  EXPECT_FALSE(c.Device.ConvertStream("no picture here", out, c.Device.PNGEncoder()));
  EXPECT_FALSE(c.Device.ConvertStream(QuadBMP(), out, TBRKImageEncoder::None));
  EXPECT_EQ(out, "kept");
  // Without the drawing library's binding nothing is converted, whatever the model.
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsNotLoaded);
  EXPECT_FALSE(c.Device.ConvertStream(QuadBMP(), out, TBRKImageEncoder::PNG));
  // The load state is set back to bound before the call that must succeed.
  ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound);
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(c.Device.ConvertStream(QuadBMP(), out, TBRKImageEncoder::PNG));
  // The string still begins with "kept" after a successful conversion, so the converted bytes come
  // after its earlier content.
  EXPECT_EQ(out.substr(0, 4), "kept");
}

// A one-bit BMP keeps its own palette order, white then black, without a tRNS chunk, and each
// pixel's index bit is copied unchanged.
TEST(VelmorImages, OneBitBMPBecomesATwoEntryPalettePNGInItsOwnOrder) {
  // Entry 0 white, entry 1 black: the order a stencil's palette patch relies on.
  TBRKBitmap b(11, 3, TBRKPixelFormat::pf1bit);
  b.SetPalette({kWhite, 0});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 11; ++x) b.SetPixelIndex(x, y, (x + y) % 3 == 0);
  std::string bmp, png;
  b.SaveToStream(bmp);
  TCanvas c;
  ASSERT_EQ(c.Device.PNGEncoder(), TBRKImageEncoder::PNG);
  ASSERT_TRUE(c.Device.ConvertStream(bmp, png, c.Device.PNGEncoder()));
  const lp::TPng d = lp::Decode(png);
  ASSERT_TRUE(d.Ok);
  EXPECT_EQ(d.ColorType, 3);
  EXPECT_EQ(d.Depth, 1);
  EXPECT_EQ(d.Palette, (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
  EXPECT_TRUE(d.Trns.empty());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 11; ++x)
      EXPECT_EQ((d.Rows[y][x / 8] >> (7 - x % 8)) & 1, (x + y) % 3 == 0 ? 1 : 0) << x << "," << y;

  // The stencil patch: the palette changed in place needs its CRC written again,
  // or libpng refuses the picture.
  TPNGReader r;
  r.LoadFromStream(png);
  ASSERT_EQ(r.FPaletteSize, 2);
  std::string patched = png;
  // FPalettePosition points at the first palette byte. The edit breaks the PLTE chunk's CRC, so
  // the decoder rejects the picture until the CRC is written again.
  patched[size_t(r.FPalettePosition)] = char(0x12);
  EXPECT_FALSE(lp::Decode(patched).Ok);
  // A PNG chunk begins with a 4-byte length and a 4-byte type, so the chunk starts 8 bytes before
  // its data.
  ASSERT_TRUE(RecomputePNGChunkCRC(patched, size_t(r.FPalettePosition) - 8));
  const lp::TPng p2 = lp::Decode(patched);
  ASSERT_TRUE(p2.Ok);
  EXPECT_EQ(p2.Palette[0], 0x12);
  // The last 4 bytes of the file are too short to hold a chunk, so nothing is recomputed there.
  EXPECT_FALSE(RecomputePNGChunkCRC(patched, patched.size() - 4));
}

// A round trip BMP to PNG to BMP to PNG must give identical PNG bytes. The 15 palette bytes are
// the five entries of three bytes each, in their order.
TEST(VelmorImages, TranscodingRoundTripsKeepPaletteAndTransparency) {
  TCanvas c;
  // 8-bit BMP with five entries -> PNG -> BMP -> PNG: the same palette and indices throughout.
  TBRKBitmap b(5, 2, TBRKPixelFormat::pf8bit);
  const std::vector<TColor> pal = {kRed, kGreen, kBlue, kYellow, MakeColor(9, 8, 7)};
  b.SetPalette(pal);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) b.SetPixelIndex(x, y, (x + 2 * y) % 5);
  std::string bmp, png, bmp2, png2;
  b.SaveToStream(bmp);
  ASSERT_TRUE(c.Device.ConvertStream(bmp, png, TBRKImageEncoder::PNG));
  ASSERT_TRUE(c.Device.ConvertStream(png, bmp2, TBRKImageEncoder::BMP));
  ASSERT_TRUE(c.Device.ConvertStream(bmp2, png2, TBRKImageEncoder::PNG));
  EXPECT_EQ(png, png2);
  const lp::TPng d = lp::Decode(png2);
  ASSERT_TRUE(d.Ok);
  EXPECT_EQ(d.ColorType, 3);
  EXPECT_EQ(d.Depth, 8);
  ASSERT_EQ(d.Palette.size(), 15u);
  for (size_t i = 0; i < pal.size(); ++i)
    EXPECT_EQ(MakeColor(d.Palette[3 * i], d.Palette[3 * i + 1], d.Palette[3 * i + 2]), pal[i]);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(d.Rows[y][x], (x + 2 * y) % 5);

  // Palette PNG with transparency -> PNG: PLTE and tRNS as they were.
  lp::TPng src;
  // Four-bit samples 0x01, 0x20 hold indices 0, 1, 2 for the three pixels; the last nibble is
  // padding.
  src.Width = 3, src.Height = 1, src.Depth = 4, src.ColorType = 3;
  src.Palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  src.Trns = {0, 77};
  src.Rows = {{0x01, 0x20}};
  std::string out;
  ASSERT_TRUE(c.Device.ConvertStream(lp::Encode(src), out, TBRKImageEncoder::PNG));
  const lp::TPng t = lp::Decode(out);
  ASSERT_TRUE(t.Ok);
  EXPECT_EQ(t.Palette, src.Palette);
  EXPECT_EQ(t.Trns, src.Trns);
  EXPECT_EQ(t.Rows[0][0], 0);
  EXPECT_EQ(t.Rows[0][1], 1);
  EXPECT_EQ(t.Rows[0][2], 2);

  // 24-bit BMP -> PNG: RGB with the same pixels.
  std::string rgb;
  // A 24-bit BMP with no palette becomes truecolour PNG (colour type 2) with the same pixels.
  ASSERT_TRUE(c.Device.ConvertStream(QuadBMP(), rgb, TBRKImageEncoder::PNG));
  const lp::TPng q = lp::Decode(rgb);
  ASSERT_TRUE(q.Ok);
  EXPECT_EQ(q.ColorType, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(MakeColor(q.Rows[y][3 * x], q.Rows[y][3 * x + 1], q.Rows[y][3 * x + 2]), kQuad[y][x]);
}

}  // namespace
}  // namespace kfv
