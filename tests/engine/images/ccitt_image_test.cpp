// Fax images through the image decoder: the pixels drawn for images, stencils
// and explicit masks on both routes (our decoder, the libtiff fallback), the
// TIFF wrap as libtiff reads it, and the parameters' edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

#include "engine/images/ccitt_decoder.h"
#include "engine/images/tiff_maker.h"
#include "engine/platform/printing.h"
#include "tests/engine/images/fax_oracle.h"
#include "tests/engine/images/image_test_util.h"

namespace kfv::image_test {
namespace {

using fax_oracle::FaxDir;
using fax_oracle::ReadFaxTiff;
using fax_oracle::ReadFaxTiffFile;
using fax_oracle::ReadFile;
using fax_oracle::TFaxTiff;

const TColor kBlueColor = MakeColor(0, 0, 255);
const TRGB kBlue{0, 0, 255}, kGreen{0, 255, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Black pixel of libtiff's decoding (a MinIsWhite picture: 1 is black).
bool BlackAt(const TFaxTiff& T, int X, int Y) {
  const size_t rb = (size_t(T.Width) + 7) / 8;
  return (T.Raster[size_t(Y) * rb + size_t(X) / 8] >> (7 - X % 8)) & 1;
}

class CCITTImage : public ImageFixture {
 protected:
  std::unique_ptr<TPDFImageDecoder> LoadFax(const std::string& Dict, const std::string& Data, bool Fallback) {
    auto d = NewDecoder();
    d->FaxFallbackOnly = Fallback;
    d->LoadFromPDFStream(Stream(Dict, Data));
    return d;
  }
};

// {image, stencil, explicit mask} x BlackIs1 x Decode x {own, fallback}: the
// pixels drawn follow from the PDF rules alone. A sample is 1 for a white
// pixel, or for a black one with BlackIs1; Decode [1 0] inverts it; a grey
// image shows 1 as white, a stencil or mask paints (shows) where it is 0.
TEST_F(CCITTImage, PixelsDrawnOnBothRoutes) {
  const TFaxTiff pic = ReadFaxTiffFile("nine.g4.tif");
  ASSERT_TRUE(pic.Ok);
  const std::string g4 = ReadFile(FaxDir() + "nine.g4");
  const int w = pic.Width, h = pic.Height;
  enum TKind { Image, Stencil, Mask };
  for (TKind kind : {Image, Stencil, Mask})
    for (bool blackIs1 : {false, true})
      for (bool inverted : {false, true})
        for (bool fallback : {false, true}) {
          SCOPED_TRACE(testing::Message() << "kind " << kind << " BlackIs1 " << blackIs1 << " Decode " << inverted
                                          << " fallback " << fallback);
          std::string fax = "<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                            " /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
                            std::to_string(w) + (blackIs1 ? " /BlackIs1 true" : "") + " >>" +
                            (inverted ? " /Decode [1 0]" : "");
          fax += kind == Image ? " /ColorSpace /DeviceGray >>" : " /ImageMask true >>";
          std::unique_ptr<TPDFImageDecoder> d;
          if (kind == Mask) {
            DefineStream(6, fax, g4);
            auto m = NewDecoder();
            m->FaxFallbackOnly = fallback;
            m->LoadFromPDFStream(Stream("<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                                            " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 6 0 R >>",
                                        [&] {
                                          std::string red;
                                          for (int i = 0; i < w * h; ++i) red += std::string("\xFF\x00\x00", 3);
                                          return red;
                                        }()));
            d = std::move(m);
            ASSERT_EQ(d->MaskType(), TPDFMaskType::mtExplicit);
          } else {
            d = LoadFax(fax, g4, fallback);
          }
          ASSERT_TRUE(d->ValidImage());
          ASSERT_FALSE(d->LoadException());
          if (kind != Mask) EXPECT_EQ(d->FailureMessage(), "") << "decoded on the route asked for";
          TPage page(w, h, MakeColor(0, 255, 0));
          d->Draw(page.Device, page.Full(), kBlueColor);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const bool black = BlackAt(pic, x, y);
              const bool sample = (blackIs1 ? black : !black) != inverted;
              TRGB want;
              if (kind == Image) want = sample ? kWhite : kBlack;
              if (kind == Stencil) want = sample ? kGreen : kBlue;
              if (kind == Mask) want = sample ? kGreen : kRed;
              ASSERT_EQ(page.At(x, y), want) << x << "," << y;
            }
        }
}

// Every coding scheme through the image decoder, with the fallback forced
// and not: the same picture as libtiff's decoding of the source.
TEST_F(CCITTImage, SchemesAndRoutesGiveTheSourcePicture) {
  struct TCase {
    const char* File;
    const char* Parms;
  };
  const TCase cases[] = {
      {"blobs.g4", "/K -1"},
      {"blobs.g3", "/K 0"},
      {"blobs.align8.g3", "/K 0 /EncodedByteAlign true"},
  };
  const TFaxTiff pic = ReadFaxTiffFile("blobs.g4.tif");
  const TFaxTiff twoD = ReadFaxTiffFile("blobs.g3-2d.tif");
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const TCase& c : cases) inputs.emplace_back(ReadFile(FaxDir() + c.File), c.Parms);
  inputs.emplace_back(twoD.Raw, "/K 1");
  for (const auto& [data, parms] : inputs)
    for (bool fallback : {false, true}) {
      SCOPED_TRACE(parms + std::string(fallback ? " fallback" : ""));
      auto d = LoadFax("<< /Width 300 /Height 50 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCF "
                       "/DecodeParms << /Columns 300 " + parms + " >> >>",
                       data, fallback);
      ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
      EXPECT_EQ(d->FailureMessage(), "") << "decoded on the route asked for";
      const TBRKBitmap* b = d->Bitmap();
      ASSERT_TRUE(b);
      ASSERT_EQ(b->Width(), 300);
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 300; ++x)
          ASSERT_EQ(RGBOf(b->GetPixel(x, y)), BlackAt(pic, x, y) ? kBlack : kWhite) << x << "," << y;
    }
}

TEST_F(CCITTImage, PaletteWidthAndColumns) {
  const std::string white = ReadFaxTiffFile("white.g4.tif").Raw;  // 1728 x 100, all white
  // Columns missing: rows of 1728 pixels; a smaller /Width cuts the bitmap.
  auto d = LoadFax("<< /Width 1728 /Height 100 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                   "/DecodeParms << /K -1 >> >>",
                   white, false);
  ASSERT_TRUE(d->Bitmap());
  EXPECT_EQ(d->Bitmap()->Width(), 1728);
  EXPECT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
  EXPECT_EQ(d->Bitmap()->Palette(), (std::vector<TColor>{MakeColor(255, 255, 255), 0}));
  d = LoadFax("<< /Width 100 /Height 100 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
              "/DecodeParms << /K -1 /BlackIs1 true >> >>",
              white, false);
  ASSERT_TRUE(d->Bitmap());
  EXPECT_EQ(d->Bitmap()->Width(), 100);
  // BlackIs1 on a grey image: black is entry 0, white entry 1.
  EXPECT_EQ(d->Bitmap()->Palette(), (std::vector<TColor>{0, MakeColor(255, 255, 255)}));
  for (int x = 0; x < 100; x += 33) EXPECT_EQ(RGBOf(d->Bitmap()->GetPixel(x, 50)), kBlack);

  // Indexed: black runs take the lookup's colour 0, white runs colour 1. CMYK
  // by the simple colour manager's polynomial, worked out by hand: cyan is
  // (1 - 1, 1 - 0.3216, 1 - 0.0627) = (0, 173, 239), yellow (1, 1 - 0.051,
  // 1 - 1) = (255, 242, 0). With hival 0 the lookup is not used: black runs
  // are white, white runs black, as without a colour space.
  struct TPaletteCase {
    const char* Space;
    TRGB Black, White;
  };
  const TPaletteCase palettes[] = {
      {"[/Indexed /DeviceRGB 1 <FF0000 0000FF>]", kRed, kBlue},
      {"[/Indexed /DeviceCMYK 1 <FF000000 0000FF00>]", {0, 173, 239}, {255, 242, 0}},
      {"[/Indexed /DeviceRGB 0 <FF0000>]", kWhite, kBlack},
  };
  const std::string nine = ReadFile(FaxDir() + "nine.g4");
  const TFaxTiff pic = ReadFaxTiffFile("nine.g4.tif");
  for (const TPaletteCase& c : palettes) {
    SCOPED_TRACE(c.Space);
    d = LoadFax(std::string("<< /Width 9 /Height 4 /BitsPerComponent 1 /ColorSpace ") + c.Space +
                    " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 9 >> >>",
                nine, false);
    ASSERT_TRUE(d->Bitmap());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x)
        EXPECT_EQ(RGBOf(d->Bitmap()->GetPixel(x, y)), BlackAt(pic, x, y) ? c.Black : c.White) << x << "," << y;
  }
}

// T.6 data that stops at an unknown code with data after it still draws (the
// rows after it white), and the image keeps a diagnostic.
TEST_F(CCITTImage, G4DataStoppingEarlyIsNoted) {
  // Row 0 black from 2 to 5 (horizontal white 2 black 4, V0), then no mode code.
  const std::string data = fax_oracle::BitString("001 0111 011 1  0000000 1 1111111");
  auto d = LoadFax("<< /Width 8 /Height 3 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                   "/DecodeParms << /K -1 /Columns 8 >> >>",
                   data, false);
  ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
  EXPECT_EQ(d->FailureMessage(), "The fax data stops at an unknown code before its last row; the rest is left white.");
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(RGBOf(d->Bitmap()->GetPixel(x, y)), y == 0 && x >= 2 && x < 6 ? kBlack : kWhite) << x << "," << y;
}

// A byte-aligned T.6 image our decoder rejects falls back to an all-white image.
TEST_F(CCITTImage, AlignedG4FailureGivesAWhiteImage) {
  const std::string bad = fax_oracle::BitString("0000001 010 0000");  // an extension T.6 does not know
  auto d = LoadFax("<< /Width 16 /Height 9 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                   "/DecodeParms << /K -1 /Columns 16 /EncodedByteAlign true >> >>",
                   bad, false);
  ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
  EXPECT_EQ(d->FailureMessage(), "Fax data our decoder rejects: Unknown extension code in Group 4 data.");
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(RGBOf(d->Bitmap()->GetPixel(x, y)), kWhite);
}

// Damaged data of every scheme fails only its image: no exception, a load
// failure with a message when libtiff cannot decode it either. G3 2-D data
// without end-of-line codes is among them.
TEST_F(CCITTImage, DamagedImagesFailAlone) {
  const std::string g4 = ReadFile(FaxDir() + "blobs.g4");
  const std::string cut = g4.substr(0, 40), junk("\x00\x01\xFF\x00", 4);
  // Valid: a picture is drawn (our decoder or libtiff's); else the load
  // fails with LoadException. Noted: the failure message says what went wrong.
  struct TCase {
    const char* K;
    const std::string* Data;
    bool Valid, Noted;
  };
  const std::string empty;
  const TCase cases[] = {
      {"-1", &g4, true, false},
      {"-1", &cut, true, true},     // our decoder stops at the cut; libtiff draws the rows before it
      {"-1", &junk, true, true},    // no mode code: the rest is left white, noted
      {"-1", &empty, true, false},  // no data: a white page
      // T.6 codes happen to read as 1-D runs for all 50 rows: nothing tells them from a picture.
      {"0", &g4, true, false},
      {"0", &cut, false, true},
      {"0", &junk, false, true},
      {"0", &empty, false, true},
      // Two-dimensional T.4 data needs end-of-line codes.
      {"1", &g4, false, true},
      {"1", &cut, false, true},
      {"1", &junk, false, true},
      {"1", &empty, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("K ") + c.K + " bytes " + std::to_string(c.Data->size()));
    auto d = LoadFax(std::string("<< /Width 300 /Height 50 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter "
                                 "/CCITTFaxDecode /DecodeParms << /Columns 300 /K ") +
                         c.K + " >> >>",
                     *c.Data, false);
    EXPECT_EQ(d->ValidImage(), c.Valid);
    EXPECT_EQ(d->LoadException(), !c.Valid);
    EXPECT_EQ(d->FailureMessage().empty(), !c.Noted) << d->FailureMessage();
    // The next image of the page still loads.
    auto next = LoadFax(
        "<< /Width 300 /Height 50 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter "
        "/CCITTFaxDecode /DecodeParms << /Columns 300 /K -1 >> >>",
        g4, false);
    EXPECT_TRUE(next->ValidImage());
    EXPECT_EQ(next->FailureMessage(), "");
  }
  auto d = LoadFax("<< /Width 300 /Height 50 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                   "/DecodeParms << /Columns 300 /K 1 >> >>",
                   g4, false);
  EXPECT_FALSE(d->FailureMessage().empty()) << "our decoder needs end-of-line codes";
  EXPECT_TRUE(d->ValidImage() || d->LoadException());
}

// A raster over the pixel budget is never made: the image is averaged down
// to the budget while it is decoded (2000 x 1000 within 2^20 pixels: 1448 x
// 724, all white here), and within what is left of the byte budget. What
// cannot be held even so, or is hostile in its height, fails before
// anything is decoded.
TEST_F(CCITTImage, PixelBudget) {
  const std::string white =
      "<< /Width 2000 /Height 1000 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter "
      "/CCITTFaxDecode /DecodeParms << /K -1 /Columns 2000 >> >>";
  auto d = NewDecoder();
  d->MaxPixels = 1 << 20;
  d->LoadFromPDFStream(Stream(white, "\xFF"));
  ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
  const TPicture pic = PictureOf(*d);
  ASSERT_TRUE(pic.Ok);
  EXPECT_EQ(pic.Width, 1448);
  EXPECT_EQ(pic.Height, 724);
  EXPECT_EQ(pic.At(0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(pic.At(1447, 723), (TRGB{255, 255, 255}));
  // Its grey levels, a byte a pixel.
  EXPECT_LE(d->PeakBytes(), TBRKBitmap::SizeInBytes(1448, 724, TBRKPixelFormat::pf8bit) + 4096);
  // A smaller byte budget averages it down further; one that cannot hold
  // two rows of its data fails it.
  d = NewDecoder();
  d->MaxPixels = 1 << 20;
  d->MaxBytes = 1 << 16;
  d->LoadFromPDFStream(Stream(white, "\xFF"));
  ASSERT_TRUE(d->ValidImage());
  EXPECT_LE(d->PeakBytes(), d->MaxBytes);
  EXPECT_LT(PictureOf(*d).Width, 1448);
  d = NewDecoder();
  d->MaxPixels = 1 << 20;
  d->MaxBytes = 100;
  d->LoadFromPDFStream(Stream(white, "\xFF"));
  EXPECT_FALSE(d->ValidImage());
  EXPECT_EQ(d->Failure(), TPDFImageFailure::OverBudget);
  d = LoadFax(
      "<< /Width 10 /Height 2000000 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
      "/DecodeParms << /K -1 /Columns 10 >> >>",
      "\xFF", false);
  EXPECT_FALSE(d->ValidImage());
  EXPECT_EQ(d->Failure(), TPDFImageFailure::OverBudget);
  d = LoadFax(
      "<< /Width 10 /Height 10 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
      "/DecodeParms << /K -1 /Columns 2000000000 >> >>",
      "\xFF", false);
  EXPECT_FALSE(d->ValidImage());
  d = LoadFax(
      "<< /Width 10 /Height 10 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
      "/DecodeParms << /K -1 /Columns -5 >> >>",
      "\xFF", false);
  EXPECT_FALSE(d->ValidImage());
}

// The wrap as libtiff reads it: tags, options, the data at 128, the directory
// on a multiple of 32; and libtiff's decoding of it equals the fixture's.
TEST(TIFFMaker, WrapReadBackByLibtiff) {
  struct TCase {
    const char* Fixture;
    TTIFFCompression Compression;
    bool Align;
    bool Reversed;
    int DPI;
  };
  const TCase cases[] = {
      {"blobs.g4.tif", TTIFFCompression::ttCCITT4, false, false, 0},
      {"blobs.g3-1d.tif", TTIFFCompression::ttCCITT31d, false, true, 96},
      {"blobs.g3-2d.tif", TTIFFCompression::ttCCITT32d, false, false, 0},
      {"blobs.g3-2d-fill.tif", TTIFFCompression::ttCCITT32d, true, false, 300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fixture);
    const TFaxTiff src = ReadFaxTiffFile(c.Fixture);
    TPDFTIFFMaker m;
    EXPECT_EQ(m.FHorizontalDPI, 96);
    EXPECT_EQ(m.FVerticalDPI, 96);
    m.FSource = src.Raw;
    m.FWidth = src.Width;
    m.FHeight = src.Height;
    m.FCompression = c.Compression;
    m.FEncodedByteAlign = c.Align;
    m.FReversed = c.Reversed;
    m.FHorizontalDPI = m.FVerticalDPI = c.DPI;
    std::string tiff;
    m.WriteTIFFToStream(tiff);
    ASSERT_EQ(tiff.substr(0, 4), std::string("II*\0", 4));
    const uint32_t dir = uint8_t(tiff[4]) | uint8_t(tiff[5]) << 8 | uint8_t(tiff[6]) << 16 | uint32_t(uint8_t(tiff[7])) << 24;
    EXPECT_EQ(dir % 32, 0u);
    EXPECT_GE(dir, 128 + src.Raw.size() + 32);
    EXPECT_EQ(tiff.substr(128, src.Raw.size()), src.Raw);
    const TFaxTiff back = ReadFaxTiff(tiff);
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.Width, src.Width);
    EXPECT_EQ(back.Height, src.Height);
    EXPECT_EQ(back.StripOffset, 128u);
    EXPECT_EQ(back.FillOrder, 1);
    EXPECT_EQ(back.Photometric, c.Reversed ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(back.Raw, src.Raw);
    if (c.Compression == TTIFFCompression::ttCCITT4) {
      EXPECT_EQ(back.Compression, COMPRESSION_CCITTFAX4);
      EXPECT_TRUE(back.HasT6Options);
      EXPECT_EQ(back.T6Options, 0u);
      EXPECT_FALSE(back.HasT4Options);
    } else {
      EXPECT_EQ(back.Compression, COMPRESSION_CCITTFAX3);
      EXPECT_TRUE(back.HasT4Options);
      EXPECT_EQ(back.T4Options, (c.Compression == TTIFFCompression::ttCCITT32d ? 1u : 0u) | (c.Align ? 4u : 0u));
      EXPECT_FALSE(back.HasT6Options);
    }
    // Photometric only names the colours: the decoded samples are the fixture's.
    EXPECT_EQ(back.Raster, src.Raster);
    // Resolution tags only with both resolutions above 0.
    const bool tagged = tiff.find(std::string("\x1A\x01\x05\x00", 4), dir) != std::string::npos;
    EXPECT_EQ(tagged, c.DPI > 0);
  }
}

// Printed, a fax picture held as grey levels goes into the job as the part
// of it the sheet shows, not whole: 2000 x 1000 samples over a budget of
// 2^20 pixels (1448 x 724 levels) drawn 20 sheets wide and 10 high on a
// sheet of 72 x 72 pixels touches 74 levels at most across and down (72
// pixels of 1440 / 1448 each), and two more each side go with them. The
// job's pictures are read from cairo's PDF as written.
TEST_F(CCITTImage, PrintedGreyLevelsAreThePartTheSheetShows) {
  const std::string job = ::testing::TempDir() + "kfv_fax_sheet_part.pdf";
  {
    std::unique_ptr<TPrintBackend> printer = CreateFilePrintBackend(job, GeometryFromMedia(2540, 2540, 0, 0, 0, 0, 72));
    ASSERT_TRUE(printer->BeginDoc("fax"));
    auto d = NewDecoder();
    d->MaxPixels = 1 << 20;
    d->LoadFromPDFStream(Stream("<< /Width 2000 /Height 1000 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter "
                                "/CCITTFaxDecode /DecodeParms << /K -1 /Columns 2000 >> >>",
                                "\xFF"));
    ASSERT_TRUE(d->ValidImage());
    ASSERT_TRUE(d->GreyLevels());
    {
      TPDFVelmor device;
      device.UseGDIPlusModel(*printer->Canvas(), TGDIPlusSettings());
      TPDFXForm m;
      m.eM11 = 1440, m.eM22 = -720, m.eDx = -700, m.eDy = 400;
      d->Draw(device, m, 0);
      EXPECT_FALSE(d->DrawException());
    }
    ASSERT_TRUE(printer->EndDoc());
  }
  std::ifstream in(job, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(job.c_str());
  ASSERT_FALSE(pdf.empty());
  int pictures = 0;
  const std::regex width("/Width ([0-9]+)"), height("/Height ([0-9]+)");
  for (std::sregex_iterator i(pdf.begin(), pdf.end(), width), end; i != end; ++i, ++pictures)
    EXPECT_LE(std::stoi((*i)[1]), 74 + 4) << "the picture's width in the job";
  for (std::sregex_iterator i(pdf.begin(), pdf.end(), height), end; i != end; ++i)
    EXPECT_LE(std::stoi((*i)[1]), 74 + 4) << "the picture's height in the job";
  EXPECT_GE(pictures, 1);
}

}  // namespace
}  // namespace kfv::image_test
