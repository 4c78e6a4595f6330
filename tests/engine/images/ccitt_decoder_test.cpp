// The fax decoder against libtiff's decoding of the same data (fixtures of
// tiffcp, ImageMagick and pbmtog3), hand-written code words for what no
// encoder writes, and hostile data.
#include "engine/images/ccitt_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "tests/engine/images/fax_oracle.h"

namespace kfv {
namespace {

using fax_oracle::BitString;
using fax_oracle::FaxDir;
using fax_oracle::ReadFile;
using fax_oracle::ReadFaxTiffFile;
using fax_oracle::TFaxTiff;

enum class TScheme { G4, G31D, G32D };

struct TResult {
  bool Ok = false;
  std::string Error;
  std::vector<uint8_t> Raster;
};

TResult Decode(TScheme Scheme, std::string_view Data, int Columns, int Rows, int FillOrder = 1, bool Align = false,
               bool Padded = false) {
  TResult r;
  TBRKCCITTDecoder d(Columns, Rows, FillOrder, Align, Padded);
  r.Raster.assign(d.RasterBytes(), 0);
  switch (Scheme) {
    case TScheme::G4:
      r.Ok = d.DecodeG4(r.Raster, Data);
      r.Error = d.LastError();
      break;
    case TScheme::G31D:
      r.Ok = d.DecodeG31D(r.Raster, Data);
      r.Error = d.LastError();
      break;
    case TScheme::G32D:
      try {
        d.DecodeG32D(r.Raster, Data);
        r.Ok = true;
      } catch (const ECCITTError& e) {
        r.Error = e.what();
      }
      break;
  }
  return r;
}

// The same decode row by row: the rows handed on, one after another.
TResult DecodeRows(TScheme Scheme, const std::string& Data, int Columns, int Rows, int FillOrder = 1) {
  TResult r;
  TBRKCCITTDecoder d(Columns, Rows, FillOrder, false, false);
  const size_t rb = size_t(d.RowBytes());
  const TBRKCCITTDecoder::TRowSink sink = [&](const uint8_t* Row) { r.Raster.insert(r.Raster.end(), Row, Row + rb); };
  switch (Scheme) {
    case TScheme::G4: r.Ok = d.DecodeG4(Data, sink); break;
    case TScheme::G31D: r.Ok = d.DecodeG31D(Data, sink); break;
    case TScheme::G32D:
      try {
        d.DecodeG32D(Data, sink);
        r.Ok = true;
      } catch (const ECCITTError& e) {
        r.Error = e.what();
      }
      break;
  }
  if (Scheme != TScheme::G32D) r.Error = d.LastError();
  return r;
}

// The first differing row, for messages.
int FirstDifferentRow(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, int Columns) {
  const size_t rb = (size_t(Columns) + 7) / 8;
  for (size_t y = 0; y * rb < std::min(A.size(), B.size()); ++y)
    if (std::memcmp(A.data() + y * rb, B.data() + y * rb, rb) != 0) return int(y);
  return -1;
}

std::vector<std::string> TiffFixtures() {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(fax_oracle::FaxDir()))
    if (e.path().extension() == ".tif") v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// Every TIFF fixture: G4, G3 1-D, G3 2-D with and without fill bits, both
// fill orders, from noise, text-like blobs, dithered rows, runs of every
// length, narrow and all-white pages.
TEST(CCITTDecoder, EqualsLibtiffOnEveryFixture) {
  const auto files = TiffFixtures();
  ASSERT_GE(files.size(), 30u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const TFaxTiff t = ReadFaxTiffFile(name);
    ASSERT_EQ(t.Photometric, PHOTOMETRIC_MINISWHITE);
    const TScheme scheme = t.Compression == COMPRESSION_CCITTFAX4 ? TScheme::G4
                           : (t.T4Options & GROUP3OPT_2DENCODING) ? TScheme::G32D
                                                                  : TScheme::G31D;
    ASSERT_TRUE(t.Compression == COMPRESSION_CCITTFAX4 || t.Compression == COMPRESSION_CCITTFAX3);
    const int fill = t.FillOrder == FILLORDER_LSB2MSB ? 2 : 1;
    const TResult r = Decode(scheme, t.Raw, t.Width, t.Height, fill);
    ASSERT_TRUE(r.Ok) << r.Error;
    // libtiff's decoding of this file, and of the source's G4 file: libtiff
    // gives up on 1-D rows with a changing element at every pixel, which we
    // decode like the same picture's G4 form.
    if (t.Ok) EXPECT_EQ(FirstDifferentRow(r.Raster, t.Raster, t.Width), -1);
    const TFaxTiff g4 = ReadFaxTiffFile(name.substr(0, name.find('.')) + ".g4.tif");
    ASSERT_TRUE(g4.Ok);
    EXPECT_EQ(FirstDifferentRow(r.Raster, g4.Raster, t.Width), -1);
    // Row by row, every row is handed on once, as the raster holds it.
    const TResult rows = DecodeRows(scheme, t.Raw, t.Width, t.Height, fill);
    ASSERT_TRUE(rows.Ok) << rows.Error;
    EXPECT_EQ(rows.Raster, r.Raster);
    // Data with padded end-of-line codes also decodes when told so.
    if (t.T4Options & GROUP3OPT_FILLBITS) {
      const TResult p = Decode(scheme, t.Raw, t.Width, t.Height, fill, false, true);
      ASSERT_TRUE(p.Ok) << p.Error;
      EXPECT_EQ(FirstDifferentRow(p.Raster, g4.Raster, t.Width), -1);
    }
  }
}

// Told that its end-of-line codes are padded to end on a byte, 2-D T.4 data
// whose first code is not (eight 0 bits, then 0001 and the row's tag bit in
// the next byte) is read unpadded from its first row on.
TEST(CCITTDecoder, UnpaddedEndOfLinesFoundOnTheFirstRow) {
  int n = 0;
  for (const std::string& name : TiffFixtures()) {
    const TFaxTiff t = ReadFaxTiffFile(name);
    if (t.Compression != COMPRESSION_CCITTFAX3 || !(t.T4Options & GROUP3OPT_2DENCODING) ||
        (t.T4Options & GROUP3OPT_FILLBITS) || t.FillOrder == FILLORDER_LSB2MSB)
      continue;
    SCOPED_TRACE(name);
    ASSERT_EQ(uint8_t(t.Raw[0]), 0);
    ASSERT_EQ(uint8_t(t.Raw[1]) >> 4, 1) << "the first code ends inside the second byte";
    const TResult r = Decode(TScheme::G32D, t.Raw, t.Width, t.Height, 1, false, true);
    ASSERT_TRUE(r.Ok) << r.Error;
    const TFaxTiff g4 = ReadFaxTiffFile(name.substr(0, name.find('.')) + ".g4.tif");
    ASSERT_TRUE(g4.Ok);
    EXPECT_EQ(FirstDifferentRow(r.Raster, g4.Raster, t.Width), -1);
    ++n;
  }
  EXPECT_GE(n, 3);
}

// Raw data of ImageMagick (T.6 with EOFB) and pbmtog3 (T.4 1-D with EOLs and
// RTC; byte-aligned EOLs; bits reversed) decodes to the source's picture.
TEST(CCITTDecoder, RawEncoderOutputDecodesToTheSource) {
  struct TCase {
    const char* Suffix;
    TScheme Scheme;
    int FillOrder;
    bool Align;
  };
  const TCase cases[] = {
      {".g4", TScheme::G4, 1, false},         {".g3", TScheme::G31D, 1, false},
      {".align8.g3", TScheme::G31D, 1, false}, {".align8.g3", TScheme::G31D, 1, true},
      {".reversed.g3", TScheme::G31D, 2, false},
  };
  for (const char* src : {"noise", "blobs", "checker", "runs", "nine"}) {
    const TFaxTiff source = ReadFaxTiffFile(std::string(src) + ".g4.tif");
    ASSERT_TRUE(source.Ok);
    for (const TCase& c : cases) {
      const std::string name = std::string(src) + c.Suffix;
      SCOPED_TRACE(name + (c.Align ? " aligned" : ""));
      const TResult r = Decode(c.Scheme, fax_oracle::ReadFile(fax_oracle::FaxDir() + name), source.Width,
                               source.Height, c.FillOrder, c.Align);
      ASSERT_TRUE(r.Ok) << r.Error;
      EXPECT_EQ(FirstDifferentRow(r.Raster, source.Raster, source.Width), -1);
    }
  }
  // ImageMagick's fax: output is a 1728-pixel page with the picture at its left.
  const TFaxTiff blobs = ReadFaxTiffFile("blobs.g4.tif");
  const TResult r = Decode(TScheme::G31D, fax_oracle::ReadFile(fax_oracle::FaxDir() + "blobs.fax.g3"), 1728,
                           blobs.Height);
  ASSERT_TRUE(r.Ok) << r.Error;
  const size_t srcBytes = (size_t(blobs.Width) + 7) / 8;
  for (int y = 0; y < blobs.Height; ++y) {
    for (size_t i = 0; i < 1728 / 8; ++i) {
      uint8_t want = 0;
      if (i < srcBytes) want = blobs.Raster[size_t(y) * srcBytes + i];
      ASSERT_EQ(r.Raster[size_t(y) * 216 + i], want) << y << " " << i;
    }
  }
}

// Rows that alternate at every pixel have as many changing elements as
// pixels; they are legal and the rows after them decode.
TEST(CCITTDecoder, DitheredRowsAreLegal) {
  for (const char* name : {"checker.g4.tif", "checker.g3-2d.tif", "checker.g3-1d.tif"}) {
    SCOPED_TRACE(name);
    const TFaxTiff t = ReadFaxTiffFile(name);
    const TScheme s = t.Compression == COMPRESSION_CCITTFAX4 ? TScheme::G4
                      : (t.T4Options & GROUP3OPT_2DENCODING) ? TScheme::G32D
                                                             : TScheme::G31D;
    const TResult r = Decode(s, t.Raw, t.Width, t.Height);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Raster, ReadFaxTiffFile("checker.g4.tif").Raster);
    EXPECT_EQ(r.Raster[0], 0x55) << "the first row alternates from white";
  }
}

// Code words written by hand from T.4 and T.6, for what Debian's encoders
// never write.
TEST(CCITTDecoder, HandWrittenCodeWords) {
  // Byte-aligned T.6, 8 pixels wide: row 0 all white (V0), row 1 black from
  // 2 to 5 (horizontal: white 2 = 0111, black 4 = 011; then V0).
  const std::string aligned = BitString("1 0000000" "001 0111 011 1 00000");
  TResult r = Decode(TScheme::G4, aligned, 8, 2, 1, true);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Raster, (std::vector<uint8_t>{0x00, 0x3C}));
  // The same bits without the alignment read the padding as code words.
  r = Decode(TScheme::G4, aligned, 8, 2, 1, false);
  EXPECT_NE(r.Raster, (std::vector<uint8_t>{0x00, 0x3C}));

  // Uncompressed mode (extension 0000001 111): 1 = B, 01 = WB, 001 = WWB,
  // 000000001 then 0 = two whites and the end, a white run following. The
  // second row repeats the first with seven V0 codes, so the changing
  // elements of uncompressed mode are its reference.
  const std::string uncompressed = BitString("0000001 111 1 01 001 000000001 0  1111111");
  r = Decode(TScheme::G4, uncompressed, 8, 2);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Raster, (std::vector<uint8_t>{0xA4, 0xA4}));
  // Five zeros and a 1: five white pixels; then 1: a black pixel; exit with
  // 0000001 1: a black run follows, which V0 ends at the row's end.
  r = Decode(TScheme::G4, BitString("0000001 111 000001 1 0000001 1 1"), 8, 1);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Raster, (std::vector<uint8_t>{0x07}));

  // Any other extension fails T.6.
  r = Decode(TScheme::G4, BitString("0000001 010 1111"), 8, 1);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Unknown extension code in Group 4 data.");

  // T.4 2-D: the first row must be tagged one-dimensional.
  r = Decode(TScheme::G32D, BitString("000000000001 0 1"), 8, 1);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "The first row is not one-dimensional.");
  // A row without a white code where one belongs.
  r = Decode(TScheme::G32D, BitString("000000000001 1 00000000 00000 000000000001 1"), 8, 1);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Unknown fax code.");
  // The extension code is no mode of T.4.
  r = Decode(TScheme::G32D, BitString("000000000001 1 10011 000000000001 0 0000001111"), 8, 2);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Unknown mode code in two-dimensional Group 3 data.");
  // An EOL inside horizontal mode.
  r = Decode(TScheme::G32D, BitString("000000000001 1 10011 000000000001 0 001 000000000001"), 8, 2);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "End of line inside a white run.");
  // 1-D: an EOL in place of a white code fails the decode, in place of a black one ends the row.
  r = Decode(TScheme::G31D, BitString("000000000001 000000000001"), 8, 1);
  EXPECT_FALSE(r.Ok);
  r = Decode(TScheme::G31D, BitString("000000000001 0111 000000000001"), 8, 1);
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Raster, (std::vector<uint8_t>{0x00}));
}

// G3 2-D data without end-of-line codes is a clean failure, not a hang or a crash.
TEST(CCITTDecoder, TwoDimensionalDataWithoutEOLsFails) {
  const TFaxTiff t = ReadFaxTiffFile("blobs.g4.tif");
  const TResult r = Decode(TScheme::G32D, t.Raw, t.Width, t.Height);
  EXPECT_FALSE(r.Ok);
  // G4 code words can hold the end-of-line pattern by chance: the first one
  // found is then no tagged 1-D row.
  EXPECT_TRUE(r.Error == "No end of line before the end of the data" ||
              r.Error == "The first row is not one-dimensional.")
      << r.Error;
  // Eight V0 code words: T.6 data of an all-white image, with no EOL at all.
  EXPECT_EQ(Decode(TScheme::G32D, "\xFF", 9, 4).Error, "No end of line before the end of the data");
}

TEST(CCITTDecoder, AllWhitePagesAndBlankG4Data) {
  const TFaxTiff t = ReadFaxTiffFile("white.g4.tif");
  ASSERT_EQ(t.Width, 1728);
  ASSERT_EQ(t.Height, 100);
  TResult r = Decode(TScheme::G4, t.Raw, 1728, 100);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(std::count(r.Raster.begin(), r.Raster.end(), 0), 216 * 100);
  const std::string blank = BlankG4Data(100, 1728);
  EXPECT_EQ(blank, std::string(13, '\xFF'));
  r = Decode(TScheme::G4, blank, 1728, 100);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(std::count(r.Raster.begin(), r.Raster.end(), 0), 216 * 100);
}

// A failed T.6 decode leaves nothing of the half-decoded image: two rows
// with black pixels (horizontal white 2 black 4, V0; three V0), then an
// extension code that is no uncompressed mode.
TEST(CCITTDecoder, FailedG4ClearsTheRaster) {
  const std::string good = "001 0111 011 1  111";
  TResult r = Decode(TScheme::G4, BitString(good), 8, 2);
  ASSERT_TRUE(r.Ok) << r.Error;
  ASSERT_EQ(r.Raster, (std::vector<uint8_t>{0x3C, 0x3C}));
  r = Decode(TScheme::G4, BitString(good + " 0000001 010 1"), 8, 3);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Unknown extension code in Group 4 data.");
  EXPECT_EQ(r.Raster, std::vector<uint8_t>(3, 0));
  // A horizontal code followed by 0 bits: no white run code.
  r = Decode(TScheme::G4, BitString(good + " 001 0000000000000 1"), 8, 3);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Raster, std::vector<uint8_t>(3, 0));
}

// Byte-aligned one-dimensional rows without end-of-line codes (libtiff's
// modified Huffman compression): a blank 2480-pixel row is the code of white
// 2432 (seven 0 bits first) and white 48 in 20 bits, so four fill bits and the
// next row's first code hold eleven 0 bits, which are no end-of-line code.
TEST(CCITTDecoder, AlignedRowsWithoutEOLs) {
  const int w = 2480, h = 40;
  const size_t rb = (w + 7) / 8;
  std::vector<uint8_t> src(rb * h, 0);
  auto black = [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) src[size_t(y) * rb + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
  };
  for (int y = 0; y < h; ++y) {
    switch (y % 5) {
      case 0:
      case 1:
        break;  // blank
      case 2:
        black(y, 3 * y, 3 * y + 1 + y % 7);  // short rows of varied length
        black(y, 1000 + y, 1010 + 2 * y);
        break;
      case 3:
        black(y, 1792 + 13 * y, 1800 + 13 * y);  // a long white run first
        break;
      case 4:
        black(y, 2000 + y, w);
        break;
    }
  }
  const TFaxTiff t = fax_oracle::EncodeWithLibtiff(src, w, h, COMPRESSION_CCITTRLE);
  ASSERT_TRUE(t.Ok);
  ASSERT_EQ(t.Raster, src);
  const TResult r = Decode(TScheme::G31D, t.Raw, w, h, 1, true);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(FirstDifferentRow(r.Raster, t.Raster, w), -1);
}

// Uncompressed mode and zero-length runs, written by hand from T.4 and T.6;
// each second row repeats the first with V0 codes, so it shows the changing
// elements the first row left.
TEST(CCITTDecoder, HandWrittenChangingElements) {
  struct TCase {
    const char* Name;
    const char* Bits;
    int Rows;
    std::vector<uint8_t> Raster;
  };
  const TCase cases[] = {
      // Extension, 1 = B, 00000000001 = four whites and the exit, 1: a black
      // run follows (a change at 5, though the last pixel was white); V0 ends
      // it at the row's end. B W W W W B B B.
      {"exit after four whites, black follows", "0000001 111 1 00000000001 1 1  1111", 2, {0x87, 0x87}},
      // Horizontal white 2 black 2, then uncompressed mode from pixel 4: B,
      // exit 0000001 with white following, V0. W W B B B W W W.
      {"uncompressed mode entered mid-row", "001 0111 11 0000001 111 1 0000001 0 1  1111", 2, {0x38, 0x38}},
      // VL3 to 5, VL1 to 7 (black 5 and 6), horizontal white 0 black 1: the
      // change at 7 is taken back, leaving one at 5. The V0 row then is black
      // from 5 to the end.
      {"zero-length run after a vertical code", "0000010 010 001 00110101 010  1 1", 2, {0x07, 0x07}},
      // Black at 1 (horizontal white 1 black 1, V0); VL3 from b1 = 1 stops at
      // the row's start, V0 to 2, V0 to the end.
      {"VL3 left of the row's start", "001 000111 010 1  0000010 1 1", 2, {0x40, 0xC0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TResult r = Decode(TScheme::G4, BitString(c.Bits), 8, c.Rows);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Raster, c.Raster);
  }
  // Black at 2 and 4 (horizontal white 2 black 1, white 1 black 1, V0); in
  // the next row a pass code moves to 3, and VL3 from b1 = 4 would step back to 1.
  const TResult r = Decode(TScheme::G4, BitString("001 0111 010 001 000111 010 1  0001 0000010"), 8, 2);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "A vertical code steps left of the current position.");
}

// ImageMagick's T.6 data ends in EOFB: rows past it are white, and the
// decode succeeds without a diagnostic. Data that stops at an unknown code
// with more to come also succeeds, with a diagnostic.
TEST(CCITTDecoder, RowsPastTheEndOfG4Data) {
  const TFaxTiff source = ReadFaxTiffFile("blobs.g4.tif");
  ASSERT_TRUE(source.Ok);
  const size_t rb = (size_t(source.Width) + 7) / 8;
  const std::string data = fax_oracle::ReadFile(fax_oracle::FaxDir() + "blobs.g4");
  TBRKCCITTDecoder d(source.Width, source.Height + 5, 1, false, false);
  std::vector<uint8_t> raster(d.RasterBytes(), 0);
  ASSERT_TRUE(d.DecodeG4(raster, data)) << d.LastError();
  EXPECT_EQ(d.Diagnostic(), "");
  std::vector<uint8_t> want = source.Raster;
  want.resize(want.size() + 5 * rb, 0);
  EXPECT_EQ(FirstDifferentRow(raster, want, source.Width), -1);

  // Row 0 black from 2 to 5; then 0000000 1: no mode code, with data after it.
  TBRKCCITTDecoder e(8, 3, 1, false, false);
  raster.assign(3, 0);
  ASSERT_TRUE(e.DecodeG4(raster, BitString("001 0111 011 1  0000000 1 1111111")));
  EXPECT_EQ(raster, (std::vector<uint8_t>{0x3C, 0, 0}));
  EXPECT_EQ(e.Diagnostic(), "The fax data stops at an unknown code before its last row; the rest is left white.");
}

TEST(CCITTDecoder, BadSizesAndFillOrders) {
  EXPECT_THROW(TBRKCCITTDecoder(0, 1, 1, false, false), ECCITTError);
  EXPECT_THROW(TBRKCCITTDecoder(TBRKCCITTDecoder::kMaxColumns + 1, 1, 1, false, false), ECCITTError);
  EXPECT_THROW(TBRKCCITTDecoder(8, -1, 1, false, false), ECCITTError);
  const TResult r = Decode(TScheme::G4, "\xFF", 8, 1, 3);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Fill order is neither 1 nor 2.");
  TBRKCCITTDecoder d(8, 2, 1, false, false);
  std::vector<uint8_t> small(1);
  EXPECT_FALSE(d.DecodeG4(small, "\xFF"));
}

// Runs that sum past int (2560-pixel make-up codes repeated) are cut at the
// row's end; the work budget ends a decode that would spend too much.
TEST(CCITTDecoder, LongRunsAndTheWorkBudget) {
  std::string bits = "000000000001 ";
  for (int i = 0; i < 4000; ++i) bits += "000000011111 ";  // white make-up 2560
  bits += "00110101 0000110111";                           // white 0, black 0
  TResult r = Decode(TScheme::G31D, BitString(bits), 100, 1);
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Raster, std::vector<uint8_t>(13, 0));

  const TFaxTiff t = ReadFaxTiffFile("noise.g4.tif");
  TBRKCCITTDecoder d(t.Width, t.Height, 1, false, false);
  d.MaxWork = 100;
  std::vector<uint8_t> raster(d.RasterBytes(), 0);
  EXPECT_FALSE(d.DecodeG4(raster, t.Raw));
  EXPECT_EQ(d.LastError(), "The fax image needs more work than its budget allows.");
}

// Truncated and damaged data of every scheme: every call returns; nothing
// is read past the data, so the same bytes decode alike whether 0xFF or 0x00
// bytes lie after them in memory; nothing is written past a row's pixels
// (its padding bits stay 0); a failure says why, and a failed T.6 decode
// leaves the raster white.
TEST(CCITTDecoder, TruncatedAndDamagedData) {
  std::mt19937 rng(104);
  int failures = 0, successes = 0;
  for (const char* name : {"noise.g4.tif", "blobs.g3-2d.tif", "blobs.g3-2d-fill.tif", "runs.g3-1d.tif",
                           "checker.g4.tif", "runs.g4.tif"}) {
    SCOPED_TRACE(name);
    const TFaxTiff t = ReadFaxTiffFile(name);
    const size_t rb = (size_t(t.Width) + 7) / 8;
    const uint8_t padding = uint8_t(0xFF >> ((t.Width - 1) % 8 + 1));  // the last byte's bits past the row
    for (int trial = 0; trial < 12; ++trial) {
      std::string data = t.Raw;
      if (trial < 6) {
        data.resize(data.size() * size_t(trial) / 6);
      } else {
        for (int k = 0; k < 3; ++k) data[rng() % data.size()] ^= char(1 << (rng() % 8));
      }
      const std::string ones = data + std::string(16, '\xFF'), zeros = data + std::string(16, '\0');
      for (TScheme s : {TScheme::G4, TScheme::G31D, TScheme::G32D})
        for (bool align : {false, true}) {
          SCOPED_TRACE(testing::Message() << "trial " << trial << " scheme " << int(s) << " align " << align);
          const TResult a =
              Decode(s, std::string_view(ones).substr(0, data.size()), t.Width, t.Height, 1, align, trial % 2 == 1);
          const TResult b =
              Decode(s, std::string_view(zeros).substr(0, data.size()), t.Width, t.Height, 1, align, trial % 2 == 1);
          ASSERT_EQ(a.Ok, b.Ok);
          ASSERT_EQ(a.Error, b.Error);
          ASSERT_EQ(FirstDifferentRow(a.Raster, b.Raster, t.Width), -1);
          for (size_t y = 0; y < size_t(t.Height); ++y) ASSERT_EQ(a.Raster[y * rb + rb - 1] & padding, 0) << y;
          if (!a.Ok) {
            EXPECT_FALSE(a.Error.empty());
            if (s == TScheme::G4) EXPECT_EQ(a.Raster, std::vector<uint8_t>(a.Raster.size(), 0));
          }
          (a.Ok ? successes : failures)++;
        }
    }
  }
  // Both outcomes are met: the checks above ran on each.
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}

}  // namespace
}  // namespace kfv
