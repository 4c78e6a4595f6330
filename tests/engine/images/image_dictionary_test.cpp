// The image dictionary: filter chains, colour spaces with profiles, masks,
// decryption of the streams the decoder fetches itself, and the budgets and
// hostile values that fail one image only.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>

#include "engine/core/stream_filters.h"
#include "tests/engine/images/codec_fixtures.h"
#include "tests/engine/images/image_test_util.h"
#include "tests/engine/images/jpeg_writer.h"
#include "tests/icc_test_profiles.h"

namespace kfv::image_test {
namespace {

namespace fx = codec_fixtures;

std::string Zlib(const std::string& Data) {
  uLongf len = compressBound(uLong(Data.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(Data.data()), uLong(Data.size()),
            9);
  out.resize(len);
  return out;
}

std::string Hex(const std::string& Data) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Data) out += {d[c >> 4], d[c & 15]};
  return out + ">";
}

// PDF LZW: 9 to 12-bit codes, most significant bit first, clear code first;
// with early change the width grows one code sooner.
std::string LZW(const std::string& In, bool Early) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0, width = 9, next = 258;
  auto emit = [&](int code) {
    acc = (acc << width) | uint32_t(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(char(acc >> (bits - 8)));
      bits -= 8;
    }
  };
  std::map<std::string, int> dict;
  for (int i = 0; i < 256; ++i) dict[std::string(1, char(i))] = i;
  emit(256);
  std::string w;
  for (char c : In) {
    std::string wc = w + c;
    if (dict.count(wc)) {
      w = wc;
      continue;
    }
    emit(dict[w]);
    dict[wc] = next++;
    if (next == (1 << width) + (Early ? 0 : 1) && width < 12) ++width;
    w = std::string(1, c);
  }
  if (!w.empty()) emit(dict[w]);
  emit(257);
  if (bits) out.push_back(char(acc << (8 - bits)));
  return out;
}

// Hexadecimal as a text encoder writes it: a blank after each byte.
std::string HexSpaced(const std::string& Data) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Data) out += {d[c >> 4], d[c & 15], ' '};
  return out + ">";
}

std::string Random(size_t N, unsigned Seed, int Range = 256) {
  std::mt19937 g(Seed);
  std::string s(N, '\0');
  for (char& c : s) c = char(g() % unsigned(Range));
  return s;
}

using icc_test::SwappedProfile;

class ImageDictionary : public ImageFixture {};

// Gray 8-bit pictures of one row: the filter chain must give the six bytes back.
TEST_F(ImageDictionary, FilterChains) {
  const std::string raw = "ABCDDD";
  const std::string randomRow = Random(1500, 7);
  struct TChain {
    const char* Name;
    std::string Filter, Parms, Data, Want;
  };
  const std::vector<TChain> chains = {
      {"abbreviated name", "/Fl", "", Zlib(raw), raw},
      {"run length stops at 128", "/RunLengthDecode", "", std::string("\x02\x41\x42\x43\xFE\x44\x80\x45", 8), raw},
      {"ASCII85 then Flate", "[/A85 /Fl]", "", "", raw},
      {"unknown name in the middle is skipped", "[/AHx /Unheard /Fl]", "", Hex(Zlib(raw)), raw},
      {"crypt filter leaves the data", "[/Crypt /FlateDecode]", "", Zlib(raw), raw},
      // One dictionary for two filters belongs to the first: Flate here gets no predictor.
      {"single parms go to the first filter", "[/ASCIIHexDecode /FlateDecode]", "<< /Predictor 12 /Columns 2 >>",
       Hex(Zlib(raw)), raw},
      // ...and here it does: rows of 2 columns, each "Up"-filtered, under hex.
      {"single parms give the first filter its predictor", "[/FlateDecode /ASCIIHexDecode]",
       "<< /Predictor 12 /Columns 2 >>", "", raw},
      {"LZW early change by default", "/LZWDecode", "", LZW(randomRow, true), randomRow},
      {"LZW EarlyChange 0", "/LZW", "<< /EarlyChange 0 >>", LZW(randomRow, false), randomRow},
      {"parms array pads nulls", "[/Fl /AHx]", "[null]", Zlib(Hex(raw)), raw},
      // The inflated text is three times the samples, more than the image's own cap.
      {"hex text inflated first", "[/Fl /AHx]", "", Zlib(HexSpaced(randomRow + randomRow + randomRow + randomRow)),
       randomRow + randomRow + randomRow + randomRow},
  };
  for (TChain c : chains) {
    SCOPED_TRACE(c.Name);
    if (std::string(c.Name) == "ASCII85 then Flate") {
      // "<~" framing as written by encoders: bytes in groups of four.
      const std::string z = Zlib(raw);
      std::string a85;
      for (size_t i = 0; i < z.size(); i += 4) {
        uint32_t v = 0;
        const size_t n = std::min<size_t>(4, z.size() - i);
        for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? uint8_t(z[i + k]) : 0);
        char g[5];
        for (int k = 4; k >= 0; --k) {
          g[k] = char('!' + v % 85);
          v /= 85;
        }
        a85.append(g, n + 1);
      }
      c.Data = a85 + "~>";
    }
    if (std::string(c.Name) == "single parms give the first filter its predictor") {
      const std::string hex = Hex(raw);  // 13 bytes: rows of two, the last row short
      std::string rows;
      for (size_t i = 0; i + 2 <= hex.size(); i += 2) {
        rows.push_back('\x02');  // Up
        for (size_t k = 0; k < 2; ++k) rows.push_back(char(uint8_t(hex[i + k]) - (i ? uint8_t(hex[i + k - 2]) : 0)));
      }
      c.Data = Zlib(rows);
      c.Want = raw;
    }
    const int width = int(c.Want.size());
    std::string dict = "<< /Width " + std::to_string(width) +
                       " /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter " + c.Filter;
    if (!c.Parms.empty()) dict += " /DecodeParms " + c.Parms;
    auto d = Load(dict + " >>", c.Data);
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    ASSERT_EQ(p.Width, width);
    for (int x = 0; x < width; ++x) ASSERT_EQ(p.At(x, 0)[0], uint8_t(c.Want[size_t(x)])) << "byte " << x;
    EXPECT_EQ(d->Filter().front(), '[') << "the filter text is an array once the chain ran";
  }
}

TEST_F(ImageDictionary, EntriesTravelAsObjectText) {
  DefineStream(5, "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", Bytes("\x00\xFF"));
  auto d = Load(
      "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0] "
      "/Filter /FlateDecode /DecodeParms << /Predictor 1 >> /SMask 5 0 R >>",
      Zlib(std::string(6, '\x10')));
  EXPECT_EQ(d->Filter(), "[ /FlateDecode ]");
  EXPECT_EQ(d->DecodeParms().substr(0, 4), "[ <<");
  EXPECT_EQ(d->Decode(), "[ 0 1 0 1 0 1 ]") << "replaced by the neutral text once converted";
  EXPECT_EQ(d->MaskType(), TPDFMaskType::mtSoft);
  EXPECT_EQ(d->MaskDecode(), "[ 0 1 ]");
}

// A flate stream followed by DCT: inflated, then decoded as the JPEG it is.
TEST_F(ImageDictionary, FlateThenDCTAndNativeJPEG) {
  const std::string jpg = fx::Read("grey.jpg");
  const fx::TPnm ref = fx::ReadPnm("grey.djpeg.pnm");
  auto d =
      Load("<< /Width 64 /Height 48 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter [/FlateDecode /DCTDecode] >>",
           Zlib(jpg));
  ASSERT_TRUE(d->ValidImage());
  ASSERT_TRUE(d->Bitmap());
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      worst = std::max(worst, std::abs(RGBOf(d->Bitmap()->GetPixel(x, y))[0] - ref.At(x, y, 0)));
  EXPECT_LE(worst, 1);

  auto native = NewDecoder();
  native->SetDecodeMode(TPDFImageDecodeMode::dmToNative);
  native->LoadFromPDFStream(Stream("<< /Width 64 /Height 48 /Filter /DCT >>", "\n" + jpg));
  ASSERT_TRUE(native->ImageStream());
  EXPECT_EQ(*native->ImageStream(), jpg) << "the line feed before the start marker goes";
  EXPECT_EQ(native->NativeType(), TPDFImageListItemType::nitJPEG);
}

// A JPEG under a Separation space is converted through the tint transform;
// undecodable data paints nothing and raises nothing.
TEST_F(ImageDictionary, DCTConversionsAndDamage) {
  const std::string jpg = fx::Read("grey.jpg");
  auto d = Load(
      "<< /Width 64 /Height 48 /BitsPerComponent 8 /Filter /DCTDecode /ColorSpace [ /Separation /Cyan "
      "/DeviceCMYK << /FunctionType 2 /Domain [ 0 1 ] /C0 [ 0 0 0 0 ] /C1 [ 1 0 0 0 ] /N 1 >> ] >>",
      jpg);
  ASSERT_TRUE(d->Bitmap());
  const fx::TPnm ref = fx::ReadPnm("grey.djpeg.pnm");
  for (const auto& [x, y] : {std::pair{0, 0}, {63, 47}, {20, 30}}) {
    const int t = ref.At(x, y, 0);
    const TRGB c = RGBOf(d->Bitmap()->GetPixel(x, y));
    // cyan ink t/255: red falls from 255 towards 0 as the tint grows
    EXPECT_NEAR(c[0], 255 - t, 3) << x << "," << y;
  }
  for (const char* space : {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK"}) {
    SCOPED_TRACE(space);
    auto bad =
        Load(std::string("<< /Width 8 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode /ColorSpace ") + space + " >>",
             "\xFF\xD8\xFF\xDB garbage");
    EXPECT_FALSE(bad->ValidImage()) << "nothing is drawn, never a black box";
    EXPECT_EQ(bad->Failure(), TPDFImageFailure::CodecFailed);
  }
}

// A JPEG 2000 picture of 4-bit palette indices: each sample is an index as
// it stands, whatever /BitsPerComponent says (a JPXDecode image's entry is
// ignored, ISO 32000-1 8.9.5), never a grey level scaled to 0..255 and then
// looked up. The same codestream under DeviceGray still scales (index 1 is
// grey 17). Expected: the palette entry of each sample opj_compress was given.
TEST_F(ImageDictionary, JPXIndexedOfFourBitSamplesLooksUpEachIndex) {
  std::string palette;
  for (int i = 0; i < 16; ++i) palette += {char(i * 16), char(255 - i * 8), char((i * 37) & 255)};
  const std::string indices = fx::Read("indices4.raw");
  ASSERT_EQ(indices.size(), 64u * 48u);
  for (const char* bpc : {"/BitsPerComponent 4 ", "/BitsPerComponent 8 ", ""}) {
    SCOPED_TRACE(bpc);
    auto d = Load(std::string("<< /Width 64 /Height 48 ") + bpc +
                      "/Filter /JPXDecode /ColorSpace [ /Indexed /DeviceRGB 15 <" + Hex(palette) + " ] >>",
                  fx::Read("indexed4.j2k"));
    ASSERT_TRUE(d->ValidImage());
    ASSERT_TRUE(d->Bitmap());
    ASSERT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf24bit);
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const size_t i = size_t(uint8_t(indices[size_t(y) * 64 + size_t(x)]));
        const TRGB want{uint8_t(palette[3 * i]), uint8_t(palette[3 * i + 1]), uint8_t(palette[3 * i + 2])};
        if (RGBOf(d->Bitmap()->GetPixel(x, y)) != want && ++wrong <= 3)
          ADD_FAILURE() << x << "," << y << " index " << i;
      }
  }
  auto grey = Load("<< /Width 64 /Height 48 /Filter /JPXDecode /ColorSpace /DeviceGray >>", fx::Read("indexed4.j2k"));
  ASSERT_TRUE(grey->Bitmap());
  EXPECT_EQ(RGBOf(grey->Bitmap()->GetPixel(1, 1))[0], 17);    // index 1
  EXPECT_EQ(RGBOf(grey->Bitmap()->GetPixel(60, 0))[0], 255);  // index 15
}

// JPEG 2000 indices under an Indexed space on a Separation or a Lab base
// look their palette up as raw samples do, not shown as greys of the indices
// (pdftoppm and mutool apply the palette). Separation: entry i is the tint
// 16 i / 255 of white to (0, 0.5, 1), so red 255 - 16 i, green 255 - 8 i and
// blue 255, by hand. Lab: the colours of the same indices as raw 8-bit
// samples.
TEST_F(ImageDictionary, JPXIndexedOnSeparationAndLabBasesLooksUpThePalette) {
  const std::string indices = fx::Read("indices4.raw");
  ASSERT_EQ(indices.size(), 64u * 48u);
  std::string tints;
  for (int i = 0; i < 16; ++i) tints += char(16 * i);
  auto sep = Load(
      "<< /Width 64 /Height 48 /Filter /JPXDecode /ColorSpace [ /Indexed [ /Separation /Spot /DeviceRGB "
      "<< /FunctionType 2 /Domain [ 0 1 ] /C0 [ 1 1 1 ] /C1 [ 0 0.5 1 ] /N 1 >> ] 15 <" +
          Hex(tints) + " ] >>",
      fx::Read("indexed4.j2k"));
  ASSERT_TRUE(sep->Bitmap());
  int wrong = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const int i = uint8_t(indices[size_t(y) * 64 + size_t(x)]);
      const TRGB c = RGBOf(sep->Bitmap()->GetPixel(x, y));
      if ((std::abs(c[0] - (255 - 16 * i)) > 1 || std::abs(c[1] - (255 - 8 * i)) > 1 || c[2] < 254) && ++wrong <= 3)
        ADD_FAILURE() << x << "," << y << " index " << i << ": " << c[0] << " " << c[1] << " " << c[2];
    }
  std::string lab;
  for (int i = 0; i < 16; ++i) lab += {char(40 + 12 * i), char(128 + 7 * i), char(200 - 9 * i)};
  const std::string space =
      "[ /Indexed [ /Lab << /WhitePoint [ 0.9505 1 1.089 ] /Range [ -100 100 -100 100 ] >> ] 15 <" + Hex(lab) + " ]";
  auto jpx = Load("<< /Width 64 /Height 48 /Filter /JPXDecode /ColorSpace " + space + " >>", fx::Read("indexed4.j2k"));
  auto raw = Load("<< /Width 64 /Height 48 /BitsPerComponent 8 /ColorSpace " + space + " >>", indices);
  ASSERT_TRUE(jpx->Bitmap());
  ASSERT_TRUE(raw->Bitmap());
  wrong = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (RGBOf(jpx->Bitmap()->GetPixel(x, y)) != RGBOf(raw->Bitmap()->GetPixel(x, y)) && ++wrong <= 3)
        ADD_FAILURE() << x << "," << y;
  // The raw samples' Lab colours are not greys (the lookup is applied there).
  const TRGB last = RGBOf(raw->Bitmap()->GetPixel(60, 0));  // entry 15: L* 86, a* 83, b* -49
  EXPECT_GT(last[0] - last[1], 100);
}

// A JP2 file around a codestream of one component, with a palette of its own
// (a pclr box of three 8-bit columns and the cmap box that maps the component
// through it), by hand after ISO/IEC 15444-1 I.5.3.4 and I.5.3.5.
std::string JP2WithPalette(const std::string& Codestream, int Width, int Height, int Bits,
                           const std::vector<std::array<uint8_t, 3>>& Entries) {
  auto u32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto u16 = [](uint32_t v) { return std::string{char(v >> 8), char(v)}; };
  auto box = [&](const char* Type, const std::string& Body) { return u32(uint32_t(8 + Body.size())) + Type + Body; };
  std::string pclr = u16(uint32_t(Entries.size())) + char(3) + std::string(3, char(7));
  for (const auto& e : Entries) pclr += {char(e[0]), char(e[1]), char(e[2])};
  std::string cmap;
  for (int column = 0; column < 3; ++column) cmap += u16(0) + char(1) + char(column);
  const std::string ihdr =
      u32(uint32_t(Height)) + u32(uint32_t(Width)) + u16(1) + char(Bits - 1) + char(7) + char(0) + char(0);
  const std::string colr = std::string{1, 0, 0} + u32(16);  // enumerated sRGB
  return box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + u32(0) + "jp2 ") +
         box("jp2h", box("ihdr", ihdr) + box("colr", colr) + box("pclr", pclr) + box("cmap", cmap)) +
         box("jp2c", Codestream);
}

// A JP2 file with a palette of its own under the document's Indexed space:
// the samples are indices into the document's palette, the file's palette
// is not applied (pdftoppm and mutool draw the document's colours). Without
// an Indexed space the file's palette gives the colours, as both draw it.
TEST_F(ImageDictionary, JPXPaletteOfTheFileGivesWayToAnIndexedSpace) {
  std::string palette;
  for (int i = 0; i < 16; ++i) palette += {char(i * 16), char(255 - i * 8), char((i * 37) & 255)};
  std::vector<std::array<uint8_t, 3>> own;
  for (int i = 0; i < 16; ++i) own.push_back({uint8_t(255 - i), uint8_t(i * 5), uint8_t(200)});
  const std::string indices = fx::Read("indices4.raw");
  ASSERT_EQ(indices.size(), 64u * 48u);
  const std::string file = JP2WithPalette(fx::Read("indexed4.j2k"), 64, 48, 4, own);
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "Indexed" : "DeviceRGB");
    auto d =
        Load(std::string("<< /Width 64 /Height 48 /BitsPerComponent 8 /Filter /JPXDecode /ColorSpace ") +
                 (indexed ? "[ /Indexed /DeviceRGB 15 <" + Hex(palette) + " ]" : std::string("/DeviceRGB")) + " >>",
             file);
    ASSERT_TRUE(d->ValidImage());
    ASSERT_TRUE(d->Bitmap());
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const size_t i = size_t(uint8_t(indices[size_t(y) * 64 + size_t(x)]));
        const TRGB want = indexed
                              ? TRGB{uint8_t(palette[3 * i]), uint8_t(palette[3 * i + 1]), uint8_t(palette[3 * i + 2])}
                              : TRGB{own[i][0], own[i][1], own[i][2]};
        if (RGBOf(d->Bitmap()->GetPixel(x, y)) != want && ++wrong <= 3)
          ADD_FAILURE() << x << "," << y << " index " << i;
      }
  }
}

// Palette indices wider than a bitmap holds (32,800 columns, two rows) are
// averaged down as the colours they look up: where two samples 0 and 15 fall
// into one pixel it shows the mean of entries 0 and 15, never the entry of
// an averaged index (7 or 8, magenta here). Over the first 4000 columns the
// indices are 0 and 15 in turn.
TEST_F(ImageDictionary, JPXIndexedWiderThanABitmapAveragesColoursNotIndices) {
  std::string palette;
  for (int i = 0; i < 16; ++i)
    palette += i == 0    ? std::string{0, 0, 0}
               : i == 15 ? std::string{char(200), 100, 50}
                         : std::string{char(255), 0, char(255)};
  auto d = Load(
      "<< /Width 32800 /Height 2 /Filter /JPXDecode /ColorSpace [ /Indexed /DeviceRGB 15 <" + Hex(palette) + " ] >>",
      fx::Read("indexed-wide.j2k"));
  ASSERT_TRUE(d->ValidImage());
  ASSERT_TRUE(d->Bitmap());
  const TBRKBitmap& bm = *d->Bitmap();
  ASSERT_EQ(bm.Width(), TBRKBitmap::MaxDimension);
  int means = 0, other = 0;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < 3900; ++x) {
      const TRGB c = RGBOf(bm.GetPixel(x, y));
      if (c == TRGB{100, 50, 25})
        ++means;
      else if (c != TRGB{0, 0, 0} && c != TRGB{200, 100, 50} && ++other <= 3)
        ADD_FAILURE() << x << "," << y << ": " << c[0] << " " << c[1] << " " << c[2];
    }
  EXPECT_GT(means, 0);
}

TEST_F(ImageDictionary, JPXIndexedExpandsItsPalette) {
  auto d = Load(
      "<< /Width 64 /Height 48 /BitsPerComponent 8 /Filter /JPXDecode /ColorSpace [ /Indexed /DeviceGray 255 " +
          std::string("<") +
          [] {
            std::string s;
            for (int i = 0; i < 256; ++i) s += i % 2 ? "FF" : "00";
            return s;
          }() +
          "> ] >>",
      fx::Read("grey.j2k"));
  ASSERT_TRUE(d->ValidImage());
  ASSERT_TRUE(d->Bitmap());
  EXPECT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf24bit);
  const std::string raw = fx::Read("grey.j2k.opj.raw");  // the tool's decode: one byte a pixel
  for (int x = 0; x < 8; ++x) {
    const int index = uint8_t(raw[size_t(x)]);
    EXPECT_EQ(RGBOf(d->Bitmap()->GetPixel(x, 0))[0], index % 2 ? 255 : 0) << x;
  }
  // Over the decoder's pixel budget the picture is decoded at the codec's
  // reduced resolution that fits, as opj_decompress -r 2 gives it; not dropped.
  auto reduced = NewDecoder();
  reduced->MaxPixels = 16 * 12;
  reduced->LoadFromPDFStream(
      Stream("<< /Width 64 /Height 48 /BitsPerComponent 8 /Filter /JPXDecode /ColorSpace /DeviceGray >>",
             fx::Read("grey.j2k")));
  ASSERT_TRUE(reduced->ValidImage());
  ASSERT_TRUE(reduced->Bitmap());
  ASSERT_EQ(reduced->Bitmap()->Width(), 16);
  ASSERT_EQ(reduced->Bitmap()->Height(), 12);
  const std::string quarter = fx::Read("grey.j2k.r2.opj.raw");
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(RGBOf(reduced->Bitmap()->GetPixel(x, y))[0], uint8_t(quarter[size_t(y) * 16 + size_t(x)]))
          << x << "," << y;
  auto bad = Load("<< /Width 4 /Height 4 /Filter /JPXDecode /ColorSpace /DeviceRGB >>", "not a codestream");
  EXPECT_FALSE(bad->ValidImage());
  EXPECT_FALSE(bad->LoadException());
}

// An ICC-based space keeps its profile and applies it after the conversion;
// Indexed on such a space applies it to the palette's colours.
TEST_F(ImageDictionary, ProfilesApplyToRGBPictures) {
  DefineStream(9, "<< /N 3 >>", SwappedProfile());
  for (const char* space : {"[/ICCBased 9 0 R]", "[/Indexed [/ICCBased 9 0 R] 0 <FF0000>]"}) {
    SCOPED_TRACE(space);
    const bool indexed = space[2] == 'I' && space[3] == 'n';
    auto d = Load(std::string("<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace ") + space + " >>",
                  indexed ? std::string(1, '\0') : Bytes("\xFF\x00\x00"));
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    EXPECT_LT(p.At(0, 0)[0], 60) << "the picture's red is the profile's blue";
    EXPECT_GT(p.At(0, 0)[2], 200);
    EXPECT_TRUE(d->ICCProfile().empty()) << "emptied once applied";
  }
}

TEST_F(ImageDictionary, MasksAndTheirPrecedence) {
  DefineStream(5, "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", Bytes("\x00\x80"));
  DefineStream(6, "<< /Width 2 /Height 1 /ImageMask true >>", "\x40");  // samples 0 1
  const std::string rgb = Bytes("\xFF\x00\x00\x00\x00\xFF");
  const std::string base = "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB";

  auto soft = Load(base + " /SMask 5 0 R /Mask 6 0 R >>", rgb);
  EXPECT_EQ(soft->MaskType(), TPDFMaskType::mtSoft) << "the soft mask wins";
  ASSERT_TRUE(soft->MaskBitmap());
  EXPECT_EQ(RGBOf(soft->MaskBitmap()->GetPixel(1, 0))[0], 0x80);

  auto expl = Load(base + " /Mask 6 0 R >>", rgb);
  EXPECT_EQ(expl->MaskType(), TPDFMaskType::mtExplicit);
  ASSERT_TRUE(expl->MaskBitmap());
  // A mask's 0 samples show the image, its 1 samples hide it.
  EXPECT_EQ(RGBOf(expl->MaskBitmap()->GetPixel(0, 0))[0], 255);
  EXPECT_EQ(RGBOf(expl->MaskBitmap()->GetPixel(1, 0))[0], 0);
  EXPECT_FALSE(expl->ImageStream()) << "masked pictures stay bitmaps until drawn";

  auto stencil = Load("<< /Width 2 /Height 1 /ImageMask true /SMask 5 0 R /Mask 6 0 R >>", "\x40");
  EXPECT_EQ(stencil->MaskType(), TPDFMaskType::mtStencil) << "a stencil ignores both";
  EXPECT_EQ(stencil->MaskBitmap(), nullptr);

  auto keyed = Load(base + " /Mask [0 0 0 0 255 255] >>", rgb);
  EXPECT_EQ(keyed->MaskColor(), (std::vector<double>{0, 0, 0, 0, 255, 255}));
  EXPECT_EQ(keyed->MaskType(), TPDFMaskType::mtExplicit) << "keys of raw samples become a mask of the samples";
  EXPECT_EQ(RGBOf(keyed->MaskBitmap()->GetPixel(0, 0))[0], 255);
  EXPECT_EQ(RGBOf(keyed->MaskBitmap()->GetPixel(1, 0))[0], 0);
}

// The size a cache adds up is what the decoder holds: a masked picture
// counts its picture and mask bitmaps (4 bytes a pixel each at 24 bits), a
// JPEG its decoded bitmap; the samples and the JPEG data are let go.
TEST_F(ImageDictionary, HeldPicturesCountInTheDataSize) {
  DefineStream(5, "<< /Width 100 /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", std::string(5000, '\x80'));
  auto masked = Load("<< /Width 100 /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 5 0 R >>",
                     std::string(15000, '\x10'));
  ASSERT_TRUE(masked->Bitmap());
  ASSERT_TRUE(masked->MaskBitmap());
  EXPECT_GE(masked->ImageDataSize(), 2 * 100 * 50 * 4);
  EXPECT_LT(masked->ImageDataSize(), 2 * 100 * 50 * 4 + 2 * 50 * 16);

  auto jpeg = Load("<< /Width 64 /Height 48 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode >>",
                   fx::Read("grey.jpg"));
  ASSERT_TRUE(jpeg->Bitmap());
  EXPECT_GE(jpeg->ImageDataSize(), 64 * 48 * 3);
  EXPECT_LT(jpeg->ImageDataSize(), 64 * 48 * 4 + 48 * 16);
}

// Colour keys compare samples in their own units, at every depth and in
// every space; a key array without a range for each component keys nothing.
TEST_F(ImageDictionary, ColorKeysAtEveryDepth) {
  DefineStream(10, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", "{ add 2 div }");
  struct TKey {
    const char* Name;
    std::string Space;
    int Bits, Components;
    std::string Key;
    std::vector<unsigned> Samples;  // four pixels
    std::vector<int> Alpha;
  };
  const std::vector<TKey> keys = {
      {"gray1 white out", "/DeviceGray", 1, 1, "[1 1]", {0, 1, 1, 0}, {255, 0, 0, 255}},
      {"gray2", "/DeviceGray", 2, 1, "[1 2]", {0, 1, 2, 3}, {255, 0, 0, 255}},
      {"gray4", "/DeviceGray", 4, 1, "[5 5]", {5, 4, 6, 5}, {0, 255, 255, 0}},
      {"gray8", "/DeviceGray", 8, 1, "[100 200]", {99, 100, 200, 201}, {255, 0, 0, 255}},
      {"gray16 full precision",
       "/DeviceGray",
       16,
       1,
       "[4660 4660]",
       {0x1234, 0x12FF, 0x1200, 0x1234},
       {0, 255, 255, 0}},
      {"rgb8 black out", "/DeviceRGB", 8, 3, "[0 0 0 0 0 0]", {0, 0, 0, 0, 0, 1, 9, 9, 9, 0, 0, 0}, {0, 255, 255, 0}},
      {"rgb4 ranges",
       "/DeviceRGB",
       4,
       3,
       "[0 3 5 5 15 15]",
       {3, 5, 15, 4, 5, 15, 0, 5, 14, 1, 5, 15},
       {0, 255, 255, 0}},
      {"cmyk2",
       "/DeviceCMYK",
       2,
       4,
       "[3 3 0 0 0 0 0 1]",
       {3, 0, 0, 1, 3, 0, 0, 2, 2, 0, 0, 0, 3, 0, 0, 0},
       {0, 255, 255, 0}},
      {"indexed",
       "[/Indexed /DeviceRGB 3 <000000 FF0000 00FF00 0000FF>]",
       2,
       1,
       "[1 2]",
       {0, 1, 2, 3},
       {255, 0, 0, 255}},
      // Indices are keyed whatever the base: white entries here, not black ones.
      {"indexed on cmyk",
       "[/Indexed /DeviceCMYK 2 <FFFFFFFF 00000000 00000000>]",
       8,
       1,
       "[1 2]",
       {0, 1, 2, 0},
       {255, 0, 0, 255}},
      {"separation",
       "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",
       8,
       1,
       "[0 10]",
       {0, 10, 11, 255},
       {0, 0, 255, 255}},
      {"devicen",
       "[/DeviceN [/A /B] /DeviceGray 10 0 R]",
       8,
       2,
       "[0 0 200 255]",
       {0, 255, 0, 10, 1, 255, 0, 199},
       {0, 255, 255, 255}},
      {"lab",
       "[/Lab << /WhitePoint [0.9505 1 1.089] >>]",
       8,
       3,
       "[255 255 0 255 0 255]",
       {255, 3, 4, 254, 3, 4, 255, 0, 0, 0, 0, 0},
       {0, 255, 0, 255}},
  };
  for (const TKey& k : keys) {
    SCOPED_TRACE(k.Name);
    const std::string dict = "<< /Width 4 /Height 1 /BitsPerComponent " + std::to_string(k.Bits) + " /ColorSpace " +
                             k.Space + " /Mask " + k.Key + " >>";
    auto d = Load(dict, Pack(k.Samples, k.Bits, k.Samples.size()));
    ASSERT_TRUE(d->ValidImage());
    EXPECT_EQ(d->MaskType(), TPDFMaskType::mtExplicit);
    ASSERT_TRUE(d->MaskBitmap());
    for (int x = 0; x < 4; ++x) EXPECT_EQ(RGBOf(d->MaskBitmap()->GetPixel(x, 0))[0], k.Alpha[size_t(x)]) << x;
  }
  // Too few numbers for the space: nothing is transparent.
  auto d =
      Load("<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 0] >>", std::string(12, '\0'));
  EXPECT_EQ(d->MaskType(), TPDFMaskType::mtNone);
  EXPECT_EQ(d->MaskBitmap(), nullptr);
  ASSERT_TRUE(d->Bitmap());
}

// Every stream the decoder fetches by reference is decrypted before it is
// read and encrypted again after, exactly once, also when the image fails or
// an error inside the decoder ends it.
TEST_F(ImageDictionary, StreamsFetchedByReferenceAreRestored) {
  const std::string lookup = Bytes("\xFF\x00\x00\x00\xFF\x00");
  auto scramble = [](std::string s) {
    for (char& c : s) c = char(c ^ 0x5A);
    return s;
  };
  std::map<int, int> decrypts, encrypts;
  struct TVariant {
    const char* Name;
    std::string Extra;       // entries of the image
    std::string SMaskWidth;  // /Width of the soft mask
    std::vector<int> Fetched;
  };
  const std::vector<TVariant> variants = {
      {"decodes", "/Width 2 /BitsPerComponent 8", "2", {5, 7, 8}},
      {"codec fails", "/Width 2 /BitsPerComponent 8 /Filter /CCITTFaxDecode", "2", {5, 7, 8}},
      {"error in the soft mask", "/Width 2 /BitsPerComponent 8", "9 0 R", {5, 7, 8}},
      {"error after the colour space", "/Width 2 /BitsPerComponent 9 0 R", "2", {7, 8}},
  };
  for (const TVariant& v : variants) {
    SCOPED_TRACE(v.Name);
    decrypts.clear();
    encrypts.clear();
    DefineStream(5, "<< /Width " + v.SMaskWidth + " /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
                 scramble(std::string("\x00\x80", 2)));
    DefineStream(7, "<< >>", scramble(lookup));
    DefineStream(8, "<< /N 3 >>", scramble("no profile"));
    auto d = NewDecoder();
    const TPDFFindObjectEvent find = d->OnFindObject;
    d->OnFindObject = [find](TPDFIndRef* Ref) -> TPDFObject* {
      if (Ref->ObjNum == 9) throw std::runtime_error("damaged object");
      return find(Ref);
    };
    auto count = [&scramble](std::map<int, int>& Count) {
      return [&Count, scramble](TPDFStream* St, TPDFIndRef* Ref) {
        ++Count[Ref->ObjNum];
        St->SetStreamData(scramble(St->Stream()));
      };
    };
    d->OnDecrypt = count(decrypts);
    d->OnEncrypt = count(encrypts);
    d->LoadFromPDFStream(
        Stream("<< /Height 1 /ColorSpace [/Indexed [/ICCBased 8 0 R] 1 7 0 R] /SMask 5 0 R " + v.Extra + " >>",
               std::string(2, '\x01')));
    for (int n : {5, 7, 8}) {
      const bool fetched = std::count(v.Fetched.begin(), v.Fetched.end(), n) > 0;
      EXPECT_EQ(decrypts[n], fetched ? 1 : 0) << n;
      EXPECT_EQ(encrypts[n], decrypts[n]) << n;
      EXPECT_EQ(PDFCast<TPDFStream>(Objects[n])->Stream().substr(0, 2), n == 5   ? scramble(std::string("\x00\x80", 2))
                                                                        : n == 7 ? scramble(lookup).substr(0, 2)
                                                                                 : scramble("no"))
          << "stored form again";
    }
    if (std::string(v.Name) == "decodes") {
      EXPECT_EQ(PictureOf(*d).At(1, 0), (TRGB{0, 255, 0})) << "the lookup was read decrypted";
      EXPECT_EQ(d->MaskType(), TPDFMaskType::mtSoft);
    }
    if (std::string(v.Name) == "error in the soft mask") {
      EXPECT_EQ(d->MaskType(), TPDFMaskType::mtNone) << "the failed mask is left out, the image stays";
      EXPECT_TRUE(d->ValidImage());
    }
    if (std::string(v.Name) == "error after the colour space") {
      EXPECT_TRUE(d->LoadException()) << "an error inside the decoder fails the image, not the caller";
      EXPECT_EQ(d->Failure(), TPDFImageFailure::Internal);
    }
  }
}

// Sizes and sample formats the image cannot have fail that image only,
// before anything is allocated.
// A JPEG's samples go through /Decode as raw samples do, and the filter's
// /ColorTransform 0 takes its three components as RGB, not YCbCr. Expected
// colours are what pdftoppm and mutool draw for a flat (200, 40, 40) JPEG.
TEST_F(ImageDictionary, JPEGDecodeArrayAndColorTransform) {
  std::vector<uint8_t> flat;
  for (int i = 0; i < 16 * 16; ++i) flat.insert(flat.end(), {200, 40, 40});
  const std::string jpg = jpeg_writer::CompressJPEG(16, 16, 3, flat);
  struct Case {
    const char* Extra;
    TRGB Want;
  } cases[] = {
      {"", {200, 40, 40}},
      {"/Decode [1 0 1 0 1 0]", {55, 215, 215}},
      {"/Decode [0 0.5 0 1 1 1]", {100, 40, 255}},
      {"/DecodeParms << /ColorTransform 0 >>", {88, 101, 208}},
      {"/DecodeParms << /ColorTransform 1 >>", {200, 40, 40}},
  };
  for (const Case& c : cases) {
    auto d =
        Load(std::string("<< /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode ") +
                 c.Extra + " >>",
             jpg);
    const TPicture pic = PictureOf(*d);
    ASSERT_TRUE(pic.Ok) << c.Extra;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pic.At(8, 8)[size_t(k)], c.Want[size_t(k)], 2) << c.Extra;
  }
}

// An image with a side longer than a bitmap holds is averaged down to fit,
// never dropped: 40000 x 4 grey samples of a ramp become 32767 x 3.
TEST_F(ImageDictionary, ImagesLongerThanABitmapAreReducedToFit) {
  std::string ramp;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 40000; ++x) ramp.push_back(char(x * 256 / 40000));
  auto d =
      Load("<< /Width 40000 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode >>", Zlib(ramp));
  ASSERT_TRUE(d->ValidImage());
  EXPECT_FALSE(d->LoadException());
  const TPicture pic = PictureOf(*d);
  ASSERT_TRUE(pic.Ok);
  EXPECT_EQ(pic.Width, TBRKBitmap::MaxDimension);
  EXPECT_EQ(pic.Height, 3);
  // Output column x holds the samples about x x 40000 / 32767.
  for (int x : {0, 8192, 16383, 32766}) EXPECT_NEAR(pic.At(x, 1)[0], x * 40000.0 / 32767 * 256 / 40000, 1.5) << x;
  // The same through a JPEG: decoded at a reduced scale that fits.
  std::vector<uint8_t> grey(size_t(40000) * 8, 90);
  auto j = Load("<< /Width 40000 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode >>",
                jpeg_writer::CompressJPEG(40000, 8, 1, grey));
  const TPicture jp = PictureOf(*j);
  ASSERT_TRUE(jp.Ok);
  EXPECT_EQ(jp.Width, 20000) << "decoded at half size by the codec";
  for (int x : {0, 100, 10000, 19999})
    EXPECT_NEAR(jp.At(x, 3)[0], 90, 2) << x << " of " << jp.Width << "x" << jp.Height;
}

// A picture over the pixel budget is averaged down while its rows are
// converted (raw samples) or decoded at the codec's reduced scale (JPEG), to
// the largest size the budget holds, not dropped: 200 x 100 within 5,000
// pixels is 100 x 50. Top half: columns black and white by turns (a mean of
// 127.5, 128 rounded half to even; a picked sample would be 0 or 255);
// bottom half white. Samples over the byte budget still fail the image.
TEST_F(ImageDictionary, ImagesOverThePixelBudgetAreReducedToFit) {
  constexpr int W = 200, H = 100;
  std::string grey, rgb, bits;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const char v = y < H / 2 && x % 2 == 0 ? '\0' : '\xFF';
      grey += v;
      rgb += std::string(3, v);
    }
  for (int y = 0; y < H; ++y) bits += std::string(W / 8, y < H / 2 ? '\x55' : '\xFF');
  struct TCase {
    const char* Dict;
    std::string Data;
  } cases[] = {
      {"/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode", Zlib(grey)},
      {"/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode", Zlib(rgb)},
      {"/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode", Zlib(bits)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Dict);
    auto d = NewDecoder();
    d->MaxPixels = 5000;
    d->LoadFromPDFStream(Stream("<< /Width 200 /Height 100 " + std::string(c.Dict) + " >>", c.Data));
    ASSERT_TRUE(d->ValidImage()) << int(d->Failure());
    const TPicture pic = PictureOf(*d);
    ASSERT_TRUE(pic.Ok);
    ASSERT_EQ(pic.Width, 100);
    ASSERT_EQ(pic.Height, 50);
    for (int x : {0, 1, 50, 99}) {
      EXPECT_NEAR(pic.At(x, 0)[0], 127.5, 0.5) << x;
      EXPECT_NEAR(pic.At(x, 24)[0], 127.5, 0.5) << x;
      EXPECT_EQ(pic.At(x, 25)[0], 255) << x;
      EXPECT_EQ(pic.At(x, 49)[0], 255) << x;
    }
  }
  // A JPEG: decoded at half size by the codec, which the budget holds.
  std::vector<uint8_t> flat(size_t(W) * H, 255);
  std::fill(flat.begin(), flat.begin() + W * H / 2, 0);
  auto j = NewDecoder();
  j->MaxPixels = 5000;
  j->LoadFromPDFStream(
      Stream("<< /Width 200 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter "
             "/DCTDecode >>",
             jpeg_writer::CompressJPEG(W, H, 1, flat)));
  ASSERT_TRUE(j->ValidImage()) << int(j->Failure());
  const TPicture jp = PictureOf(*j);
  ASSERT_TRUE(jp.Ok);
  EXPECT_EQ(jp.Width, 100);
  EXPECT_EQ(jp.Height, 50);
  for (int x : {0, 50, 99}) {
    EXPECT_NEAR(jp.At(x, 5)[0], 0, 3) << x;
    EXPECT_NEAR(jp.At(x, 45)[0], 255, 3) << x;
  }
  // Samples are held whole while they are averaged: over the byte budget
  // they fail the image.
  auto held = NewDecoder();
  held->MaxPixels = 5000;
  held->MaxBytes = 3 * W * H - 1;
  held->LoadFromPDFStream(Stream(
      "<< /Width 200 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode >>", Zlib(rgb)));
  EXPECT_FALSE(held->ValidImage());
  EXPECT_EQ(held->Failure(), TPDFImageFailure::OverBudget);
}

// Samples the byte budget holds are decoded whole, even past the limit on
// what one filter may produce: the rows past it read as zeros, a black band
// across the bottom (a 10,000 x 10,000 RGB picture is 300 MB; the limit is
// 256 MiB). Here the limit is lowered below the samples; their bottom half is
// white. Within the pixel budget and over it alike.
TEST_F(ImageDictionary, SamplesTheBudgetHoldsAreDecodedPastTheFilterLimit) {
  constexpr int W = 200, H = 100;
  std::string rgb;
  for (int y = 0; y < H; ++y) rgb += std::string(3 * W, y < H / 2 ? '\0' : '\xFF');
  for (const int64_t maxPixels : {int64_t(kMaxImagePixels), int64_t(5000)}) {
    SCOPED_TRACE(maxPixels);
    SetDecodedSizeLimit(3 * W * H / 2);
    auto d = NewDecoder();
    d->MaxPixels = maxPixels;
    d->LoadFromPDFStream(Stream(
        "<< /Width 200 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode >>", Zlib(rgb)));
    SetDecodedSizeLimit(0);
    ASSERT_TRUE(d->ValidImage()) << int(d->Failure());
    const TPicture pic = PictureOf(*d);
    ASSERT_TRUE(pic.Ok);
    const int w = pic.Width, h = pic.Height;
    EXPECT_EQ(pic.At(0, 0)[0], 0);
    EXPECT_EQ(pic.At(w - 1, h - 1)[0], 255);
    EXPECT_EQ(pic.At(w / 2, h - 1)[0], 255);
  }
  // The limit comes back once the image is decoded.
  EXPECT_EQ(GetDecodedSizeLimit(), DefaultDecodedSizeLimit);
}

TEST_F(ImageDictionary, HostileSizesAndFormats) {
  struct THostile {
    const char* Dict;
    TPDFImageFailure Failure;
    bool LoadException;
  };
  const std::vector<THostile> cases = {
      {"/Width 0 /Height 5 /BitsPerComponent 8 /ColorSpace /DeviceGray", TPDFImageFailure::BadSize, false},
      {"/Width -3 /Height 5 /BitsPerComponent 8 /ColorSpace /DeviceGray", TPDFImageFailure::BadSize, false},
      {"/Height 5 /BitsPerComponent 8 /ColorSpace /DeviceGray", TPDFImageFailure::BadSize, false},
      {"/Width 2000000 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", TPDFImageFailure::OverBudget, true},
      // Samples of 2.4 GB, beyond what may be held to average them down.
      {"/Width 20000 /Height 20000 /BitsPerComponent 16 /ColorSpace /DeviceRGB", TPDFImageFailure::OverBudget, true},
      {"/Width 2147483647 /Height 2147483647 /BitsPerComponent 16 /ColorSpace /DeviceN", TPDFImageFailure::OverBudget,
       true},
      {"/Width 2000000 /Height 1 /Filter /DCTDecode", TPDFImageFailure::OverBudget, true},
      {"/Width 4 /Height 4 /BitsPerComponent 3 /ColorSpace /DeviceGray", TPDFImageFailure::BadSampleFormat, false},
      {"/Width 4 /Height 4 /BitsPerComponent 32 /ColorSpace /DeviceRGB", TPDFImageFailure::BadSampleFormat, false},
      {"/Width 4 /Height 4 /ColorSpace /DeviceGray", TPDFImageFailure::BadSampleFormat, false},
      {"/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/DeviceN /NotAnArray /DeviceGray 10 0 R]",
       TPDFImageFailure::BadSampleFormat, false},
      {"/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/DeviceN [/a /b /c /d /e /f /g /h /i /j /k /l /m /n /o /p "
       "/q /r /s /t /u /v /w /x /y /z /A /B /C /D /E /F /G] /DeviceGray 10 0 R]",
       TPDFImageFailure::BadSampleFormat, false},
      {"/Width 4 /Height 4 /BitsPerComponent 1 /Filter [/FlateDecode /JBIG2Decode]", TPDFImageFailure::CodecFailed,
       false},
  };
  DefineStream(10, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", "{ add 2 div }");
  for (const THostile& h : cases) {
    SCOPED_TRACE(h.Dict);
    auto d = Load(std::string("<< ") + h.Dict + " >>", std::string(64, '\x55'));
    EXPECT_FALSE(d->ValidImage());
    EXPECT_EQ(d->Failure(), h.Failure);
    EXPECT_EQ(d->LoadException(), h.LoadException);
    EXPECT_FALSE(d->ImageStream());
  }
  // A hival past 255 is harmless: indices stop at 255.
  auto big = Load("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 2147483647 <0080>] >>",
                  Bytes("\x01\x07"));
  const TPicture p = PictureOf(*big);
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.At(0, 0)[0], 0x80);
  EXPECT_EQ(p.At(1, 0)[0], 0) << "beyond the lookup: black";
  // The budgets are the decoder's own: a lower one refuses what the default allows.
  auto small = NewDecoder();
  small->MaxPixels = 100;
  small->MaxBytes = 100;
  small->LoadFromPDFStream(Stream("<< /Width 11 /Height 10 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", ""));
  EXPECT_EQ(small->Failure(), TPDFImageFailure::OverBudget);
  // A colour-space array that holds itself ends.
  Define(20, "[/Indexed 20 0 R 1 <00FF>]");
  auto loop = Load("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace 20 0 R >>", Bytes("\x00\x01"));
  EXPECT_TRUE(loop->ValidImage());
}

// The filter chain runs under a cap of what the image can use: twice its
// sample bytes (room for predictor tags) and a little more.
TEST_F(ImageDictionary, FilterChainRunsUnderTheImagesCap) {
  uint64_t seen = 0;
  Define(31, "1");
  auto d = NewDecoder();
  const TPDFFindObjectEvent find = d->OnFindObject;
  d->OnFindObject = [&seen, find](TPDFIndRef* Ref) -> TPDFObject* {
    if (Ref->ObjNum == 31) seen = GetDecodedSizeLimit();
    return find(Ref);
  };
  d->LoadFromPDFStream(
      Stream("<< /Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode "
             "/DecodeParms << /Predictor 31 0 R >> >>",
             Zlib("abcdef")));
  EXPECT_EQ(seen, 2u * 6 + 4096);
  EXPECT_EQ(GetDecodedSizeLimit(), DefaultDecodedSizeLimit) << "the cap ends with the chain";
  const TPicture p = PictureOf(*d);
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.At(2, 1)[0], 'f');
}

}  // namespace
}  // namespace kfv::image_test
