// Inline images: the dictionary, the end of the data by each filter's rule,
// and the decoder loaded from the record.
#include "engine/images/inline_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/device/velmor.h"
#include "tests/engine/images/image_test_util.h"
#include "tests/engine/images/jpeg_writer.h"

namespace kfv::image_test {
namespace {

std::string Zlib(const std::string& Data, int Level) {
  uLongf len = compressBound(uLong(Data.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(Data.data()), uLong(Data.size()),
            Level);
  out.resize(len);
  return out;
}

// A grey JPEG with a restart marker after every MCU.
std::string JPEGWithRestarts(int W, int H) {
  std::vector<uint8_t> s;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) s.push_back(uint8_t((x * 37 + y * 91) ^ (x * y)));
  return jpeg_writer::CompressJPEG(W, H, 1, s, {}, 75, 1);
}

// The data of the one inline image in Content ("BI" first), or nullopt.
struct TParsed {
  bool Ok = false;
  TPDFInlineImage Img;
  std::string After;  // the content after the EI
};

TParsed ParseAt(const std::string& Content, TPDFDictionary* Resources = nullptr, const TPDFFindObjectEvent& Find = {}) {
  TParsed r;
  int32_t pos = int32_t(Content.find("BI")) + 3;
  r.Ok = ParseInlineImage(Content, pos, r.Img, Find, Resources);
  if (r.Ok) r.After = Content.substr(size_t(pos - 1));
  return r;
}

class InlineImages : public ImageFixture {
 protected:
  std::unique_ptr<TPDFImageDecoder> Decode(const TPDFInlineImage& Img) {
    auto d = NewDecoder();
    d->LoadFromInlineImage(Img, &S);
    return d;
  }
};

// Where the data ends, by filter. Each case has "EI" where a careless search would stop.
TEST_F(InlineImages, EndOfDataByFilter) {
  // An entropy-coded segment with a stuffed zero, a restart marker, "EI" and
  // fill bytes before the end marker; the header segment holds "EI " too.
  const std::string dct = Bytes(
      "\xFF\xD8\xFF\xE0\x00\x06"
      "EI \x00"
      "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00"
      "EI \xFF\x00\x56\xFF\xD0"
      "EI\n\x78\xFF\xFF\xD9");
  const std::string stored = "abcdEI ghijklmnopEI\nqrstuvwxyz01";  // 32 samples with "EI" inside
  // Run-length literal runs holding "EI ", then stored by zlib so the bytes show.
  const std::string rl = "\x0F" + stored.substr(0, 16) + "\x0F" + stored.substr(16) + "\x80";
  struct TCase {
    const char* Name;
    std::string Dict, Data;
    std::string Want;  // ImageData
  };
  const std::vector<TCase> cases = {
      {"unfiltered: the expected size first", "/W 2 /H 2 /CS /G /BPC 8", "\x01\x02\x03\x04", "\x01\x02\x03\x04 "},
      {"unfiltered samples holding EI", "/W 4 /H 1 /CS /G /BPC 8", "EI\x05\x06", "EI\x05\x06 "},
      {"DCT walks its markers past restarts", "/W 8 /H 8 /CS /G /BPC 8 /F /DCT", dct, dct},
      {"DCT in an array", "/W 8 /H 8 /CS /G /BPC 8 /F [/DCT]", dct, dct},
      {"ASCII85 to its end marker", "/W 4 /H 1 /CS /G /BPC 8 /F /A85", "9jqo^EI F*2M7~>", "9jqo^EI F*2M7~>"},
      {"ASCII85 first in an array", "/W 4 /H 1 /CS /G /BPC 8 /F [/A85 /Fl]", "9jqo^EI F*2M7~>", "9jqo^EI F*2M7~>"},
      {"Flate inflates to the expected size first", "/W 32 /H 1 /CS /G /BPC 8 /F /Fl", Zlib(stored, 0),
       Zlib(stored, 0) + " "},
      {"Flate then run length", "/W 32 /H 1 /CS /G /BPC 8 /F [/Fl /RL]", Zlib(rl, 0), Zlib(rl, 0) + " "},
      {"other filters: EI and white space", "/W 3 /H 1 /CS /G /BPC 8 /F /AHx", "41 42 43>", "41 42 43> "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TParsed p = ParseAt("q BI " + c.Dict + " ID " + c.Data + " EI Q");
    ASSERT_TRUE(p.Ok);
    EXPECT_EQ(p.Img.ImageData, c.Want);
    EXPECT_EQ(p.After, " Q");
  }
}

// A JPEG from libjpeg with restart markers ends exactly at its end marker.
TEST_F(InlineImages, RealJPEGWithRestarts) {
  const std::string jpg = JPEGWithRestarts(40, 24);
  ASSERT_NE(jpg.find("\xFF\xD0"), std::string::npos);
  const TParsed p = ParseAt("BI /W 40 /H 24 /CS /G /BPC 8 /F /DCT ID " + jpg + "\nEI Q");
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Img.ImageData, jpg);
  auto d = Decode(p.Img);
  ASSERT_TRUE(d->ValidImage());
  EXPECT_EQ(d->Bitmap()->Width(), 40);
}

// Without "EI" nothing is read; a failed rule falls back to "EI" and white space.
TEST_F(InlineImages, FallbacksAndFailures) {
  EXPECT_FALSE(ParseAt("BI /W 2 /H 2 /CS /G /BPC 8 ID abcd").Ok);
  EXPECT_FALSE(ParseAt("BI /W 2 /H 2 /CS /G /BPC 8").Ok);
  // Sizes past the content: the first EI with white space.
  TParsed p = ParseAt("BI /W 100000 /H 100000 /CS /RGB /BPC 16 ID abEIcd EI Q");
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Img.ImageData, "abEIcd ");
  // A JPEG whose walk fails: the first EI with white space.
  p = ParseAt("BI /W 8 /H 8 /CS /G /BPC 8 /F /DCT ID \xFF\xD8\x12 EI Q");
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Img.ImageData, "\xFF\xD8\x12 ");
  // EI closing the content.
  p = ParseAt("BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 80>\nEI");
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Img.ImageData, "80>\n");
}

// The size of the rows is that of the samples: a four-bit RGB row of one
// pixel is two bytes, not three, so a following image is not swallowed.
TEST_F(InlineImages, ExpectedSizeOfPackedRows) {
  const std::string content =
      "BI /W 1 /H 4 /CS /RGB /BPC 4 ID " + std::string(8, '\x11') + " EI Q BI /W 1 /H 1 /CS /G /BPC 8 ID x EI";
  const TParsed p = ParseAt(content);
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Img.ImageData, std::string(8, '\x11') + " ");
  EXPECT_EQ(p.After.substr(0, 5), " Q BI");
  // Rows whose bits are no multiple of 8 are padded to a byte each: "EI"
  // between the unpadded size (bits of the whole image / 8) and the padded
  // one is data, and the search for the end starts past it.
  struct TPadded {
    const char* Dict;
    std::string Data;  // the padded size, counted by hand, "EI" inside
  };
  const std::vector<TPadded> padded = {
      // 5 one-bit samples a row: 1 byte a row, 16 bytes; unpadded 10.
      {"/W 5 /H 16 /CS /G /BPC 1", std::string(11, '\0') + "EI" + std::string(3, '\0')},
      // 3 four-bit samples a row: 2 bytes a row, 16 bytes; unpadded 12.
      {"/W 3 /H 8 /CS /G /BPC 4", std::string(13, '\x5A') + "EI" + std::string(1, '\x5A')},
      // An image mask of 9 columns: 2 bytes a row, 12 bytes; unpadded 7.
      {"/W 9 /H 6 /IM true", std::string(8, '\xF0') + "EI" + std::string(2, '\xF0')},
  };
  for (const TPadded& c : padded) {
    SCOPED_TRACE(c.Dict);
    const TParsed q = ParseAt(std::string("BI ") + c.Dict + " ID " + c.Data + " EI Q");
    ASSERT_TRUE(q.Ok);
    EXPECT_EQ(q.Img.ImageData, c.Data + " ");
    EXPECT_EQ(q.After, " Q");
  }
  // A named DeviceN space counts its colorants.
  Define(3, "<< /N [/DeviceN [/A /B] /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] >>");
  auto* res = PDFCast<TPDFDictionary>(Parse("<< /ColorSpace 3 0 R >>"));
  const TParsed n = ParseAt(
      "BI /W 2 /H 1 /CS /N /BPC 8 ID \x01\x02"
      "EI EI Q",
      res, Find());
  ASSERT_TRUE(n.Ok);
  EXPECT_EQ(n.Img.ImageData,
            "\x01\x02"
            "EI ");
  EXPECT_EQ(n.Img.ColorSpace, "/N") << "a named space stays named for the renderer to look up";
  // A resource whose name is part of a device space's name is no device space.
  Define(4, "<< /D [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >>");
  auto* res2 = PDFCast<TPDFDictionary>(Parse("<< /ColorSpace 4 0 R >>"));
  const TParsed d = ParseAt(
      "BI /W 2 /H 1 /CS /D /BPC 8 ID \x01\x02"
      "EI\x03\x04 EI Q",
      res2, Find());
  ASSERT_TRUE(d.Ok);
  EXPECT_EQ(d.Img.ImageData,
            "\x01\x02"
            "EI\x03\x04 ");
}

TEST_F(InlineImages, DictionaryEntriesAndAbbreviations) {
  const TParsed p = ParseAt(
      "BI /W 3 /H 2 /BPC 8 /I true /CS [/I /RGB 1 <FF0000 00FF00>] /D [0 255] /F [/AHx] /DP [null] /Unknown [1 2] ID "
      "000100 010001>\nEI");
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Img.Width, 3);
  EXPECT_EQ(p.Img.Height, 2);
  EXPECT_EQ(p.Img.ColorSpace, "[ /Indexed /DeviceRGB 1 <FF0000 00FF00> ]");
  EXPECT_EQ(p.Img.Decode, "[ 0 255 ]");
  EXPECT_EQ(p.Img.Filter, "[ /ASCIIHexDecode ]");
  EXPECT_EQ(p.Img.DecodeParms, "[ null ]");
  auto d = Decode(p.Img);
  const TPicture pic = PictureOf(*d);
  ASSERT_TRUE(pic.Ok);
  const TRGB red{255, 0, 0}, green{0, 255, 0};
  EXPECT_EQ(pic.At(0, 0), red);
  EXPECT_EQ(pic.At(1, 0), green);
  EXPECT_EQ(pic.At(2, 0), red);
  EXPECT_EQ(pic.At(0, 1), green);
  EXPECT_EQ(pic.At(2, 1), green);
  // The blank before EI is data too, cut off by the decoder.
  const TParsed g = ParseAt("BI /W 2 /H 2 /CS /G /BPC 8 ID \x01\x02\x03\x04 EI");
  const TPicture gp = PictureOf(*Decode(g.Img));
  ASSERT_TRUE(gp.Ok);
  EXPECT_EQ(gp.At(1, 1), (TRGB{4, 4, 4}));
  // DecodeParms given as one dictionary.
  EXPECT_EQ(ParseAt("BI /W 1 /H 1 /F /Fl /DP <</Predictor 12 /Columns 1>> ID x EI").Img.DecodeParms,
            "[ <</Predictor 12 /Columns 1>> ]");
}

// A palette string with parentheses, a backslash and the bytes "/G": rebuilt
// as a string and read back byte for byte, never rewritten.
TEST_F(InlineImages, PaletteStringsAreNeverRewritten) {
  Define(4, R"([/Indexed /DeviceRGB 1 (\(/G\)\\I)])");
  auto* res = PDFCast<TPDFDictionary>(Parse("<< /ColorSpace << /P0 4 0 R >> >>"));
  for (const bool withObject : {false, true}) {
    SCOPED_TRACE(withObject);
    TParsed p = ParseAt(std::string("BI /W 2 /H 1 /CS /P0 /BPC 8 ID ") + Bytes("\x00\x01") + " EI", res, Find());
    ASSERT_TRUE(p.Ok);
    EXPECT_EQ(p.Img.ColorSpace, R"([ /Indexed /DeviceRGB 1 (\(/G\)\\I) ])");
    if (withObject) p.Img.ColorSpaceObj = Objects[4];
    auto d = Decode(p.Img);
    const TPicture pic = PictureOf(*d);
    ASSERT_TRUE(pic.Ok);
    EXPECT_EQ(pic.At(0, 0), (TRGB{'(', '/', 'G'}));
    EXPECT_EQ(pic.At(1, 0), (TRGB{')', '\\', 'I'}));
  }
  // A short lookup of a named space is padded to its entries.
  Define(5, "[/Indexed /DeviceCMYK 2 <FF000000>]");
  auto* res2 = PDFCast<TPDFDictionary>(Parse("<< /ColorSpace << /P1 5 0 R >> >>"));
  const TParsed q = ParseAt(std::string("BI /W 2 /H 1 /CS /P1 /BPC 8 ID ") + Bytes("\x00\x02") + " EI", res2, Find());
  ASSERT_TRUE(q.Ok);
  EXPECT_EQ(q.Img.ColorSpace, "[ /Indexed /DeviceCMYK 2 (\xFF" + std::string(11, '\0') + ") ]");
}

// The renderer's resource lookup: any family resolves through the object.
TEST_F(InlineImages, NamedResourceResolvedThroughItsObject) {
  Define(6, "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]");
  auto* res = PDFCast<TPDFDictionary>(Parse("<< /ColorSpace << /S0 6 0 R >> >>"));
  TParsed p = ParseAt(std::string("BI /W 2 /H 1 /CS /S0 /BPC 8 ID ") + Bytes("\x00\xFF") + " EI", res, Find());
  ASSERT_TRUE(p.Ok);
  p.Img.ColorSpaceObj = Objects[6];
  const TPicture pic = PictureOf(*Decode(p.Img));
  ASSERT_TRUE(pic.Ok);
  EXPECT_EQ(pic.At(0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(pic.At(1, 0), (TRGB{0, 0, 0}));
}

// A named Indexed space whose base is an array (here ICC-based) is not
// written out with an empty base: it keeps its name, and the space resolved
// from the resource gives the palette. A resource that names a device space
// gives that space's sample size to the search for EI.
TEST_F(InlineImages, NamedSpacesOfEveryForm) {
  DefineStream(7, "<< /N 3 >>", "not an ICC profile");
  Define(8, "[/Indexed [/ICCBased 7 0 R] 1 <FF0000 00FF00>]");
  auto* res = PDFCast<TPDFDictionary>(Parse("<< /ColorSpace << /P2 8 0 R /G0 /DeviceGray >> >>"));
  TParsed p = ParseAt(std::string("BI /W 2 /H 1 /CS /P2 /BPC 8 ID ") + Bytes("\x01\x00") + " EI", res, Find());
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Img.ColorSpace, "/P2");
  p.Img.ColorSpaceObj = Objects[8];
  const TPicture pic = PictureOf(*Decode(p.Img));
  ASSERT_TRUE(pic.Ok);
  EXPECT_EQ(pic.At(0, 0), (TRGB{0, 255, 0}));
  EXPECT_EQ(pic.At(1, 0), (TRGB{255, 0, 0}));

  // Two grey samples, not six: the image after it is not swallowed.
  const TParsed g = ParseAt(
      std::string("BI /W 2 /H 1 /CS /G0 /BPC 8 ID ") + Bytes("\x01\x02") + " EI Q q BI /W 1 /H 1 /CS /G /BPC 8 ID x EI",
      res, Find());
  ASSERT_TRUE(g.Ok);
  EXPECT_EQ(g.Img.ImageData, Bytes("\x01\x02 "));
  EXPECT_EQ(g.After.substr(0, 7), " Q q BI");
}

// An inline image mask is a stencil at any depth; without a depth it is one bit.
TEST_F(InlineImages, ImageMasks) {
  const TParsed p = ParseAt("BI /W 8 /H 1 /IM true ID \x0F EI");
  ASSERT_TRUE(p.Ok);
  EXPECT_TRUE(p.Img.ImageMask);
  EXPECT_EQ(p.Img.ColorSpace, "/DeviceGray");
  auto d = Decode(p.Img);
  EXPECT_TRUE(d->ValidImage());
  EXPECT_EQ(d->MaskType(), TPDFMaskType::mtStencil);
  EXPECT_EQ(d->BitsPerComponent(), 1);
  ASSERT_TRUE(d->ImageStream());
  // Eight bits a sample: after the inversion, the samples nearer 0 are painted.
  const TParsed e = ParseAt(std::string("BI /W 4 /H 1 /IM true /BPC 8 ID ") + Bytes("\x00\x7F\x80\xFF") + " EI");
  ASSERT_TRUE(e.Ok);
  auto d8 = Decode(e.Img);
  ASSERT_TRUE(d8->ImageStream());
  const libpng_oracle::TPng png = libpng_oracle::Decode(*d8->ImageStream());
  ASSERT_TRUE(png.Ok);
  EXPECT_EQ(png.Depth, 1);
  EXPECT_EQ(png.Rows[0][0] & 0xF0, 0xC0);
}


// ISO 32000-1 8.9.5.3: an image with /Interpolate true (inline /I) is smoothed
// when enlarged, even where images are otherwise drawn unsmoothed.
TEST_F(InlineImages, InterpolatedImagesAreSmoothedWhenEnlarged) {
  // A 2 x 1 picture, red then green, over a 40 x 40 page: pixel 19 lies just
  // left of the middle; unsmoothed it is pure red, smoothed a mix.
  auto blendedAt19 = [](TPDFImageDecoder& D) {
    TBRKBitmap page(40, 40, TBRKPixelFormat::pf24bit);
    page.Canvas().BrushColor = MakeColor(255, 255, 255);
    page.Canvas().FillRect(0, 0, 40, 40);
    TPDFVelmor v;
    v.UseGDIPlusModel(page.Canvas(), RendererDefaultGDIPlusSettings());
    D.Draw(v, TPDFXForm{40, 0, 0, -40, 0, 40}, 0);
    EXPECT_FALSE(v.InterpolateImages());  // the request ends with the image
    const TColor c = page.GetPixel(19, 20);
    return ColorGreen(c) > 40 && ColorRed(c) > 40;
  };
  const std::string data("\xFF\x00\x00\x00\xFF\x00", 6);
  for (const auto& [Dict, Smoothed] : std::vector<std::pair<std::string, bool>>{
           {"/W 2 /H 1 /CS /RGB /BPC 8", false},
           {"/I true /W 2 /H 1 /CS /RGB /BPC 8", true},
           {"/W 2 /Interpolate true /H 1 /CS /RGB /BPC 8", true},
           {"/W 2 /H 1 /I false /CS /RGB /BPC 8", false}}) {
    SCOPED_TRACE(Dict);
    const TParsed p = ParseAt("BI " + Dict + " ID " + data + " EI Q");
    ASSERT_TRUE(p.Ok);
    EXPECT_EQ(p.Img.Width, 2);
    EXPECT_EQ(p.Img.Interpolate, Smoothed);
    auto d = Decode(p.Img);
    ASSERT_TRUE(d->ValidImage());
    EXPECT_EQ(blendedAt19(*d), Smoothed);
    // The same dictionary as an image XObject.
    std::string xdict = Dict;
    for (auto [from, to] : {std::pair<std::string, std::string>{"/I ", "/Interpolate "}, {"/W ", "/Width "},
                            {"/H ", "/Height "}, {"/CS /RGB", "/ColorSpace /DeviceRGB"}, {"/BPC ", "/BitsPerComponent "}})
      if (const size_t at = xdict.find(from); at != std::string::npos) xdict.replace(at, from.size(), to);
    auto x = Load("<< " + xdict + " >>", data);
    ASSERT_TRUE(x->ValidImage());
    EXPECT_EQ(blendedAt19(*x), Smoothed);
  }
}

}  // namespace
}  // namespace kfv::image_test
