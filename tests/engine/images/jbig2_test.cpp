// JBIG2: the coders' tables as T.88 prints them, the fixtures of
// data/jbig2 (made by make_fixtures.py, their pages decoded by jbig2dec),
// hostile segment structures, and JBIG2Decode images through the image decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <tuple>

#include "engine/images/jbig2_bitmap.h"
#include "engine/images/jbig2_decoder.h"
#include "engine/images/jbig2_huffman_decoder.h"
#include "engine/images/jbig2_stream_decoder.h"
#include "tests/engine/images/fax_oracle.h"
#include "tests/engine/images/image_test_util.h"
#include "tests/engine/images/jbig2_oracle.h"
#include "tests/engine/images/jbig2_stream_writer.h"

namespace kfv {
namespace {

using namespace image_test;
using namespace jbig2_test;
using namespace jbig2_writer;

const std::filesystem::path kFixtures = std::filesystem::path(KFV_TEST_DATA_DIR) / "jbig2";

std::string Fixture(const std::string& Name) { return ReadBytes(kFixtures / (Name + ".jb2")); }
TJBIG2Page Expected(const std::string& Name) { return *ParsePBM(ReadBytes(kFixtures / (Name + ".pbm"))); }

bool Equal(const TBRKJBIG2Decoder& D, const TJBIG2Page& P) {
  if (D.Width() != P.Width || D.Height() != P.Height) return false;
  std::vector<uint8_t> row;
  for (int y = 0; y < P.Height; ++y)
    if (!D.GetScanline(y, row) ||
        std::memcmp(row.data(), P.Pixels.data() + size_t(y) * size_t(P.Width), size_t(P.Width)))
      return false;
  return true;
}

// ---------------------------------------------------------------- tables

TEST(JBIG2TablesTest, QeTableIsT88TableE1) {
  // Qe (hex), NMPS, NLPS, SWITCH, typed from T.88 Table E.1.
  static const char* kRows[47] = {
      "5601 1 1 1",   "3401 2 6 0",   "1801 3 9 0",   "0AC1 4 12 0",  "0521 5 29 0",  "0221 38 33 0", "5601 7 6 1",
      "5401 8 14 0",  "4801 9 14 0",  "3801 10 14 0", "3001 11 17 0", "2401 12 18 0", "1C01 13 20 0", "1601 29 21 0",
      "5601 15 14 1", "5401 16 14 0", "5101 17 15 0", "4801 18 16 0", "3801 19 17 0", "3401 20 18 0", "3001 21 19 0",
      "2801 22 19 0", "2401 23 20 0", "2201 24 21 0", "1C01 25 22 0", "1801 26 23 0", "1601 27 24 0", "1401 28 25 0",
      "1201 29 26 0", "1101 30 27 0", "0AC1 31 28 0", "09C1 32 29 0", "08A1 33 30 0", "0521 34 31 0", "0441 35 32 0",
      "02A1 36 33 0", "0221 37 34 0", "0141 38 35 0", "0111 39 36 0", "0085 40 37 0", "0049 41 38 0", "0025 42 39 0",
      "0015 43 40 0", "0009 44 41 0", "0005 45 42 0", "0001 45 43 0", "5601 46 46 0"};
  for (int i = 0; i < 47; ++i) {
    unsigned qe, nmps, nlps, sw;
    ASSERT_EQ(std::sscanf(kRows[i], "%x %u %u %u", &qe, &nmps, &nlps, &sw), 4);
    const TJBIG2QeEntry& e = kJBIG2QeTable[size_t(i)];
    EXPECT_EQ(e.Qe, qe) << i;
    EXPECT_EQ(e.NMPS, nmps) << i;
    EXPECT_EQ(e.NLPS, nlps) << i;
    EXPECT_EQ(e.SWITCH, sw) << i;
  }
}

// The prefix a built table gives the line with LowValue Low (and range kind).
std::string PrefixOf(int Table, int32_t Low, int32_t RangeLength) {
  const TJBIG2HuffmanTableArray& t = StandardHuffmanTable(Table);
  for (const TJBIG2HuffmanLine& l : t.Lines)
    if (l.LowValue == Low && (RangeLength == 0 ? l.RangeLength >= 0 : l.RangeLength == RangeLength)) {
      std::string s;
      for (int b = l.PrefixLength - 1; b >= 0; --b) s += char('0' + ((l.prefix >> b) & 1));
      return s;
    }
  return "none";
}

TEST(JBIG2TablesTest, StandardTablesGiveT88sPrefixes) {
  // (table, low value, kind: 0 plain, -2 OOB, -3 lower range, upper lines
  // by their low value and 32-bit range), prefix as T.88 Annex B prints it.
  struct TLine {
    int Table;
    int32_t Low;
    int32_t Kind;
    const char* Prefix;
  };
  static const TLine kLines[] = {
      {1, 0, 0, "0"},           {1, 16, 0, "10"},         {1, 272, 0, "110"},         {1, 65808, 0, "111"},
      {2, 0, 0, "0"},           {2, 3, 0, "1110"},        {2, 75, 0, "111110"},       {2, 0, -2, "111111"},
      {3, -256, 0, "11111110"}, {3, 11, 0, "11110"},      {3, -257, -3, "11111111"},  {3, 75, 0, "1111110"},
      {3, 0, -2, "111110"},     {4, 1, 0, "0"},           {4, 76, 0, "11111"},        {5, -255, 0, "1111110"},
      {5, -256, -3, "1111111"}, {5, 76, 0, "111110"},     {6, -2048, 0, "11100"},     {6, -1024, 0, "1000"},
      {6, 0, 0, "00"},          {6, 128, 0, "010"},       {6, -2049, -3, "111110"},   {6, 2048, 0, "111111"},
      {7, -1024, 0, "1000"},    {7, -512, 0, "000"},      {7, 32, 0, "11100"},        {7, -1025, -3, "11110"},
      {7, 2048, 0, "11111"},    {8, -15, 0, "11111100"},  {8, -7, 0, "111111100"},    {8, 0, 0, "00"},
      {8, 4, 0, "100"},         {8, 646, 0, "111101"},    {8, -16, -3, "111111110"},  {8, 1670, 0, "111111111"},
      {8, 0, -2, "01"},         {9, -31, 0, "11111100"},  {9, 7, 0, "100"},           {9, 1291, 0, "111101"},
      {9, -32, -3, "111111110"}, {9, 3339, 0, "111111111"}, {9, 0, -2, "00"},          {10, -21, 0, "1111010"},
      {10, -2, 0, "00"},        {10, 6, 0, "01"},         {10, 2118, 0, "1111101"},   {10, -22, -3, "11111110"},
      {10, 4166, 0, "11111111"}, {10, 0, -2, "10"},       {11, 1, 0, "0"},            {11, 2, 0, "10"},
      {11, 77, 0, "1111110"},   {11, 141, 0, "1111111"},  {12, 1, 0, "0"},            {12, 41, 0, "11111110"},
      {12, 73, 0, "11111111"},  {13, 1, 0, "0"},          {13, 7, 0, "101"},          {13, 141, 0, "1111111"},
      {14, -2, 0, "100"},       {14, 0, 0, "0"},          {14, 2, 0, "111"},          {15, -24, 0, "1111100"},
      {15, 0, 0, "0"},          {15, -25, -3, "1111110"}, {15, 25, 0, "1111111"},
  };
  for (const TLine& l : kLines)
    EXPECT_EQ(PrefixOf(l.Table, l.Low, l.Kind), l.Prefix) << "B." << l.Table << " line " << l.Low;
}

TEST(JBIG2TablesTest, HuffmanDecodesRangesOOBAndSkipsUncodedLines) {
  // B.1: prefix 0 and four bits are 0 to 15; prefix 10 and 8 bits 16 + v.
  {
    TJBIG2Reader r(std::string_view("\x03\xEF\xF0", 3));
    THuffmanDecoder h(r);
    TJBIG2IntResult v;
    h.decodeInt(StandardHuffmanTable(1), v);
    EXPECT_TRUE(v.IsValid);
    EXPECT_EQ(v.IntValue, 0);  // 0 0000
    h.decodeInt(StandardHuffmanTable(1), v);
    EXPECT_EQ(v.IntValue, 15);  // 0 1111
    h.decodeInt(StandardHuffmanTable(1), v);
    EXPECT_EQ(v.IntValue, 16 + 0xFF);  // 10 11111111
  }
  // B.2's OOB line (111111) and B.3's lower range (11111111 then 32 bits below -257).
  {
    TJBIG2Reader r(std::string_view("\xFC\xFF\x00\x00\x00\x05", 6));
    THuffmanDecoder h(r);
    TJBIG2IntResult v;
    h.decodeInt(StandardHuffmanTable(2), v);
    EXPECT_FALSE(v.IsValid);
    h.readBits(2);
    h.decodeInt(StandardHuffmanTable(3), v);
    EXPECT_TRUE(v.IsValid);
    EXPECT_EQ(v.IntValue, -257 - 5);
  }
  // Lines of prefix length 0 take no code: the others decode as if alone.
  {
    std::vector<TJBIG2HuffmanLine> lines = {{7, 0, 3, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {9, 0, 0, 0}, {3, 2, 0, 0}};
    const TJBIG2HuffmanTableArray t = THuffmanDecoder::buildTable(lines);
    ASSERT_EQ(t.Lines.size(), 3u);
    TJBIG2Reader r(std::string_view("\x6C", 1));  // 0 | 11 | 0 11 00
    THuffmanDecoder h(r);
    TJBIG2IntResult v;
    h.decodeInt(t, v);
    EXPECT_EQ(v.IntValue, 1);
    h.decodeInt(t, v);
    EXPECT_EQ(v.IntValue, 3);
    h.decodeInt(t, v);
    EXPECT_EQ(v.IntValue, 1);
    h.decodeInt(t, v);
    EXPECT_EQ(v.IntValue, 3);
  }
}

TEST(JBIG2BitmapTest, CombinationOperatorsAndClipping) {
  // s over t: OR, AND, XOR, XNOR, REPLACE, for (s, t) = (0,0) (0,1) (1,0) (1,1).
  static const int kResult[5][4] = {{0, 1, 1, 1}, {0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}};
  TJBIG2BitmapFactory factory;
  for (int op = 0; op < 5; ++op) {
    TJBIG2Bitmap* target = factory.CreateBitmap(4, 1);
    TJBIG2Bitmap* source = factory.CreateBitmap(4, 1);
    for (int i = 0; i < 4; ++i) {
      source->setPixel(i, 0, uint8_t(i >> 1));
      target->setPixel(i, 0, uint8_t(i & 1));
    }
    target->combine(*source, 0, 0, op);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(target->getPixel(i, 0), kResult[op][i]) << "op " << op << " case " << i;
  }
  TJBIG2Bitmap* t = factory.CreateBitmap(3, 3);
  TJBIG2Bitmap* s = factory.CreateBitmap(2, 2);
  s->clear(1);
  t->combine(*s, -1, -1, 0);  // partly above and left: only (0, 0) lands
  EXPECT_EQ(t->getPixel(0, 0), 1);
  EXPECT_EQ(t->getPixel(1, 0) + t->getPixel(0, 1) + t->getPixel(1, 1), 0);
  EXPECT_THROW(t->combine(*s, 0, 0, 5), EJBIG2Error);
}

// Packed bitmaps combined at every alignment: each target pixel is the
// operator's table applied to the source pixel over it (pixels outside the
// source untouched), and the pad bits of every row stay white.
TEST(JBIG2BitmapTest, CombinationAtEveryAlignment) {
  static const int kResult[5][4] = {{0, 1, 1, 1}, {0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}};
  std::mt19937 rng(25);
  TJBIG2BitmapFactory factory;
  for (int trial = 0; trial < 400; ++trial) {
    const int tw = 1 + int(rng() % 40), th = 1 + int(rng() % 6), sw = 1 + int(rng() % 40), sh = 1 + int(rng() % 6);
    const int x = int(rng() % 90) - 45, y = int(rng() % 12) - 6, op = trial % 5;
    SCOPED_TRACE(testing::Message() << tw << "x" << th << " <- " << sw << "x" << sh << " at " << x << "," << y << " op "
                                    << op);
    auto target = factory.MakeTemporary(tw, th);
    auto source = factory.MakeTemporary(sw, sh);
    std::vector<uint8_t> before(size_t(tw * th));
    for (int j = 0; j < th; ++j)
      for (int i = 0; i < tw; ++i) target->setPixel(i, j, before[size_t(j * tw + i)] = uint8_t(rng() & 1));
    for (int j = 0; j < sh; ++j)
      for (int i = 0; i < sw; ++i) source->setPixel(i, j, uint8_t(rng() & 1));
    target->combine(*source, x, y, op);
    for (int j = 0; j < th; ++j) {
      for (int i = 0; i < tw; ++i) {
        const int t = before[size_t(j * tw + i)];
        const bool over = i - x >= 0 && i - x < sw && j - y >= 0 && j - y < sh;
        const int want = over ? kResult[op][source->getPixel(i - x, j - y) * 2 + t] : t;
        ASSERT_EQ(target->getPixel(i, j), want) << i << "," << j;
      }
      if (tw % 8) ASSERT_EQ(target->row(j)[target->rowBytes() - 1] & (0xFF >> (tw % 8)), 0) << "pad of row " << j;
    }
  }
}

// A bitmap cleared or grown black keeps its pad bits white: a refinement
// reads its reference's rows a byte at a time, pad bits included.
TEST(JBIG2BitmapTest, BlackFillsKeepPadBitsWhite) {
  TJBIG2BitmapFactory factory;
  for (int w : {1, 7, 9, 13, 16}) {
    SCOPED_TRACE(w);
    auto b = factory.MakeTemporary(w, 2);
    b->clear(1);
    b->expand(4, 1);
    const uint8_t pad = uint8_t(0xFF >> ((w - 1) % 8 + 1));
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(b->row(y)[b->rowBytes() - 1] & pad, 0) << y;
      for (int x = 0; x < w; ++x) EXPECT_EQ(b->getPixel(x, y), 1) << x << "," << y;
    }
  }
}

// ---------------------------------------------------------------- fixtures

TEST(JBIG2FixtureTest, PagesEqualJBIG2DecsOfTheSameBytes) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(kFixtures)) {
    if (e.path().extension() != ".jb2") continue;
    const std::string name = e.path().stem().string();
    SCOPED_TRACE(name);
    TBRKJBIG2Decoder d;
    ASSERT_TRUE(d.LoadFromByteArray(Fixture(name))) << d.LastError();
    EXPECT_TRUE(Equal(d, Expected(name)));
    ++n;
  }
  // Templates 0-3 x TPGDON x adaptive pixels (also far off the windows the
  // decoder carries), refinement 0/1 x TPGRON (over solid black too) and
  // adaptive pixels, text instances refined at offsets, MMR regions, a
  // turned halftone grid with skipped cells, and the structure cases.
  EXPECT_GE(n, 38);
}

// Cases the corpus does not show: a text instance whose ID is past the
// symbols places nothing but still codes its refinement bit; text and
// halftone regions below a striped page of unknown height grow it (T.88
// 7.4.8.2). Each page is jbig2dec's of the same bytes.
TEST(JBIG2FixtureTest, MissingSymbolsAndGrowingPages) {
  for (const auto& [name, height] :
       {std::pair{"text-missing-id-refine", 8}, {"text-grows-page", 16}, {"halftone-grows-page", 12}}) {
    SCOPED_TRACE(name);
    TBRKJBIG2Decoder d;
    ASSERT_TRUE(d.LoadFromByteArray(Fixture(name))) << d.LastError();
    EXPECT_TRUE(d.LastError().empty()) << d.LastError();
    EXPECT_EQ(d.Height(), height);
    EXPECT_TRUE(Equal(d, Expected(name)));
  }
}

// Past the end of the data the arithmetic decoder is fed 0xFF (T.88 E.3.4):
// a region whose code stops short decodes as if a marker (FF AC) followed.
TEST(JBIG2StreamTest, ReadsPastTheDataGive0xFF) {
  TJBIG2Reader r(std::string_view("\x12", 1));
  EXPECT_EQ(r.readByte(), 0x12);
  EXPECT_EQ(r.readByte(), 0xFF);
  EXPECT_EQ(r.readByte(), 0xFF);
  EXPECT_TRUE(r.isFinished());
  if (!HaveJBIG2Dec()) GTEST_SKIP() << "jbig2dec is not installed";
  const std::string stream = Fixture("generic-t0");
  const size_t regionAt = 11 + 19;           // the page information segment, then the region's 11-byte header
  const size_t codeAt = regionAt + 11 + 26;  // region information, flags and adaptive pixels
  const std::string code = stream.substr(codeAt, (stream.size() - codeAt) / 2);
  auto withCode = [&](const std::string& Code) {
    std::string s = stream.substr(0, codeAt) + Code;
    const uint32_t len = uint32_t(26 + Code.size());
    for (int k = 0; k < 4; ++k) s[regionAt + 7 + size_t(k)] = char(len >> (24 - 8 * k));
    return s;
  };
  const std::string cut = withCode(code), marked = withCode(code + "\xFF\xAC");
  const std::optional<TJBIG2Page> ref = JBIG2DecPage(marked, {});
  ASSERT_TRUE(ref);
  TBRKJBIG2Decoder a, b;
  ASSERT_TRUE(a.LoadFromByteArray(cut)) << a.LastError();
  ASSERT_TRUE(b.LoadFromByteArray(marked)) << b.LastError();
  EXPECT_TRUE(Equal(b, *ref));
  EXPECT_TRUE(Equal(a, *ref));
  EXPECT_FALSE(Equal(a, Expected("generic-t0")));  // the cut shows
}

// Segment bytes: number, type, referred-to byte, page, data length, data.
std::string Segment(uint32_t Number, uint8_t Type, const std::string& Data, uint8_t RefByte = 0,
                    uint32_t Length = 0xFFFFFFFEu) {
  std::string s;
  for (int k = 3; k >= 0; --k) s += char(Number >> (8 * k));
  s += char(Type);
  s += char(RefByte);
  s += char(1);
  const uint32_t len = Length == 0xFFFFFFFEu ? uint32_t(Data.size()) : Length;
  for (int k = 3; k >= 0; --k) s += char(len >> (8 * k));
  return s + Data;
}

// The segments of a stream with the first one cut off.
std::pair<std::string, std::string> SplitFirst(const std::string& Stream, size_t HeaderSize) {
  const size_t len = uint8_t(Stream[HeaderSize - 4]) << 24 | uint8_t(Stream[HeaderSize - 3]) << 16 |
                     uint8_t(Stream[HeaderSize - 2]) << 8 | uint8_t(Stream[HeaderSize - 1]);
  return {Stream.substr(0, HeaderSize + len), Stream.substr(HeaderSize + len)};
}

TEST(JBIG2StreamTest, StructureEdgeCases) {
  const std::string stream = Fixture("generic-t0");
  const TJBIG2Page page = Expected("generic-t0");
  const auto [pageInfo, region] = SplitFirst(stream, 11);
  {
    SCOPED_TRACE("no page information");
    TBRKJBIG2Decoder d;
    EXPECT_FALSE(d.LoadFromByteArray(region));
    EXPECT_FALSE(d.LoadFromByteArray(""));
  }
  {
    SCOPED_TRACE("tables, profiles and undefined segments are passed over by their length");
    TBRKJBIG2Decoder d;
    const std::string skipped = Segment(7, 53, std::string(9, '\xFF')) + Segment(8, 52, "xyz") + Segment(9, 61, "");
    ASSERT_TRUE(d.LoadFromByteArray(pageInfo + skipped + region)) << d.LastError();
    EXPECT_TRUE(Equal(d, page));
  }
  {
    SCOPED_TRACE("the page information in the globals");
    TBRKJBIG2Decoder d;
    ASSERT_TRUE(d.LoadFromByteArray(region, pageInfo)) << d.LastError();
    EXPECT_TRUE(Equal(d, page));
  }
  for (uint8_t count : {5, 6}) {
    SCOPED_TRACE("undefined referred-to count: the reading ends there, the page so far stays");
    TBRKJBIG2Decoder d;
    EXPECT_TRUE(d.LoadFromByteArray(pageInfo + Segment(3, 50, "", uint8_t(count << 5)) + region));
    EXPECT_NE(d.LastError().find("referred-to"), std::string::npos);
    EXPECT_FALSE(Equal(d, page));
  }
  {
    SCOPED_TRACE("a long-form count past the data");
    TBRKJBIG2Decoder d;
    EXPECT_TRUE(d.LoadFromByteArray(pageInfo + Segment(3, 50, "\xFF\xFF\xFF", 0xFF) + region));
    EXPECT_FALSE(d.LastError().empty());
  }
  {
    SCOPED_TRACE("unknown length on a segment that cannot have it");
    TBRKJBIG2Decoder d;
    EXPECT_TRUE(d.LoadFromByteArray(pageInfo + Segment(3, 50, "", 0, 0xFFFFFFFFu) + region));
    EXPECT_FALSE(d.LastError().empty());
  }
  {
    SCOPED_TRACE("a page over the pixel budget is refused before allocation");
    std::string big = pageInfo;
    for (int i = 11; i < 19; ++i) big[size_t(i)] = '\x7F';
    TBRKJBIG2Decoder d;
    EXPECT_FALSE(d.LoadFromByteArray(big + region));
    EXPECT_NE(d.LastError().find("budget"), std::string::npos);
  }
  {
    SCOPED_TRACE("the work budget ends a stream");
    TBRKJBIG2Decoder d;
    d.Budget.Work = 1000;
    EXPECT_FALSE(d.LoadFromByteArray(stream));
    EXPECT_NE(d.LastError().find("work budget"), std::string::npos);
  }
  {
    SCOPED_TRACE("a damaged second region keeps the first region's pixels");
    std::string damaged = region;
    damaged[3] = '\x05';          // its own segment number
    damaged[11 + 16] = '\x07';    // an undefined combination operator
    TBRKJBIG2Decoder d;
    ASSERT_TRUE(d.LoadFromByteArray(pageInfo + region + damaged)) << d.LastError();
    EXPECT_TRUE(Equal(d, page));
    EXPECT_NE(d.LastError().find("combination operator"), std::string::npos) << d.LastError();
  }
  {
    // The first region covers the white page: by OR, XOR or REPLACE it is the
    // page; by AND the page stays white; a second XOR of it whitens it again.
    TJBIG2Page white = page;
    std::fill(white.Pixels.begin(), white.Pixels.end(), uint8_t(0));
    for (const auto& [op, once, twice] : {std::tuple{'\x00', &page, &page}, {'\x02', &page, &white},
                                          {'\x04', &page, &page}, {'\x01', &white, &white}}) {
      SCOPED_TRACE("whole-page region by operator " + std::to_string(int(op)));
      std::string first = region;
      first[11 + 16] = op;
      std::string second = first;
      second[3] = '\x05';
      TBRKJBIG2Decoder d1, d2;
      ASSERT_TRUE(d1.LoadFromByteArray(pageInfo + first)) << d1.LastError();
      EXPECT_TRUE(Equal(d1, *once));
      ASSERT_TRUE(d2.LoadFromByteArray(pageInfo + first + second)) << d2.LastError();
      EXPECT_TRUE(Equal(d2, *twice));
    }
  }
  {
    SCOPED_TRACE("truncated data still ends, with the page so far");
    TBRKJBIG2Decoder d;
    EXPECT_TRUE(d.LoadFromByteArray(stream.substr(0, stream.size() - 40)));
  }
}

// A segment referring to one earlier segment (numbers below 256).
std::string ReferringSegment(uint32_t Number, uint8_t Type, uint8_t Referred, const std::string& Data) {
  return BE32(Number) + char(Type) + char(1 << 5) + char(Referred) + char(1) + BE32(uint32_t(Data.size())) + Data;
}

TEST(JBIG2StreamTest, HalftoneAndPatternMemoryIsBudgeted) {
  {
    SCOPED_TRACE("a 16384 x 16384 grey grid for a 1 x 1 region: four bytes a cell before any is allocated");
    // One 1x1 arithmetic pattern; the halftone is MMR so one pattern needs no planes.
    const std::string dict = Segment(1, 16, std::string("\0\x01\x01", 3) + BE32(0) + std::string(4, '\0'));
    const std::string region = BE32(1) + BE32(1) + BE32(0) + BE32(0) + '\0';
    const std::string halftone = region + '\x01' + BE32(16384) + BE32(16384) + BE32(0) + BE32(0) +
                                 std::string("\x01\0\0\0", 4);
    TBRKJBIG2Decoder d;
    EXPECT_FALSE(d.LoadFromByteArray(PageInfo(1, 1) + dict + ReferringSegment(2, 22, 1, halftone)));
    EXPECT_NE(d.LastError().find("memory budget"), std::string::npos) << d.LastError();
  }
  {
    SCOPED_TRACE("2^22 patterns of 1 x 1 pixel: each bitmap's own overhead counts");
    const std::string dict =
        Segment(1, 16, std::string("\x01\x01\x01", 3) + BE32((1u << 22) - 1) + std::string(8, '\0'));
    TBRKJBIG2Decoder d;
    EXPECT_FALSE(d.LoadFromByteArray(PageInfo(1, 1) + dict));
    EXPECT_NE(d.LastError().find("memory budget"), std::string::npos) << d.LastError();
  }
}

// ---------------------------------------------------------------- budgets of hostile streams

// A Huffman symbol dictionary of Count empty symbols (height 1, width 0),
// all exported: height class B.4 "0", Count widths B.2 "0", OOB "111111",
// collective size B.1 "0 0000" (no bitmap bytes), then export runs of B.1:
// none, then Count ("110" and 16 bits of Count - 272).
std::string EmptySymbols(uint32_t Count) {
  std::string run;
  for (int b = 15; b >= 0; --b) run += char('0' + (((Count - 272) >> b) & 1));
  return std::string("\0\x01", 2) + BE32(Count) + BE32(Count) +
         fax_oracle::BitString("0" + std::string(Count, '0') + "111111" + "00000") +
         fax_oracle::BitString("00000 110" + run);
}

// A dictionary referred to R times by one text region gives it R copies of
// its symbols, and a symbol code length for them all: the list and the
// IAID statistics are held to the memory budget. 10,000 symbols referred to
// 1,500 times in 3 KB take 120 MB of list and 32 MB of statistics.
TEST(JBIG2BudgetTest, RepeatedDictionaryReferencesCountAgainstMemory) {
  const std::vector<uint32_t> refs(1500, 1);
  const std::string text = RegionInfo(1, 1) + std::string(2, '\0') + BE32(0) + std::string(4, '\0');
  const std::string stream = PageInfo(1, 1) + Seg(1, 0, {}, EmptySymbols(10000)) + Seg(2, 6, refs, text);
  ASSERT_LT(stream.size(), 5000u);
  TBRKJBIG2Decoder d;
  d.Budget.MaxBytes = int64_t(64) << 20;
  EXPECT_FALSE(d.LoadFromByteArray(stream));
  EXPECT_NE(d.LastError().find("memory budget"), std::string::npos) << d.LastError();
  // Referred to twice, the dictionary's symbols fit the same budget.
  TBRKJBIG2Decoder twice;
  twice.Budget.MaxBytes = int64_t(64) << 20;
  EXPECT_TRUE(twice.LoadFromByteArray(PageInfo(1, 1) + Seg(1, 0, {}, EmptySymbols(10000)) + Seg(2, 6, {1, 1}, text)))
      << twice.LastError();
  EXPECT_TRUE(twice.LastError().empty()) << twice.LastError();
}

// Every referred-to number is looked up, each lookup charged to the work
// budget: 1,000 dictionaries each naming a missing segment 200 times spend
// 200,000 lookups, where the segments alone spend a tenth of that.
TEST(JBIG2BudgetTest, SegmentLookupsAreWork) {
  std::string stream = PageInfo(1, 1);
  const std::vector<uint32_t> refs(200, 299);                             // below every number used, and missing
  const std::string none = std::string("\0\x01", 2) + BE32(0) + BE32(0);  // Huffman, no symbols
  for (uint32_t n = 300; n < 1300; ++n) stream += Seg(n, 0, refs, none);
  TBRKJBIG2Decoder d;
  d.Budget.Work = int64_t(8) << 20;
  EXPECT_FALSE(d.LoadFromByteArray(stream));
  EXPECT_NE(d.LastError().find("work budget"), std::string::npos) << d.LastError();
  TBRKJBIG2Decoder all;
  EXPECT_TRUE(all.LoadFromByteArray(stream)) << all.LastError();
  EXPECT_TRUE(all.LastError().empty()) << all.LastError();
}

// The changing-element lists of an MMR region are as long as its rows, or
// as the code can fill: counted against the memory budget. A page 2^24
// wide with 1 MB of code needs 64 MB of lists; with 16 bytes, almost none.
TEST(JBIG2BudgetTest, MMRRowBuffersCountAgainstMemory) {
  const uint32_t w = 1u << 24;
  for (const size_t code : {size_t(1) << 20, size_t(16)}) {
    SCOPED_TRACE(code);
    const std::string region = RegionInfo(w, 1) + '\x01' + std::string(code, '\0');
    TBRKJBIG2Decoder d;
    d.Budget.MaxPixels = int64_t(1) << 24;
    d.Budget.MaxBytes = int64_t(1) << 25;
    const bool ok = d.LoadFromByteArray(PageInfo(w, 1) + Seg(1, 38, {}, region));
    if (code > 16) {
      EXPECT_FALSE(ok);
      EXPECT_NE(d.LastError().find("memory budget"), std::string::npos) << d.LastError();
    } else {
      EXPECT_TRUE(ok) << d.LastError();
      EXPECT_TRUE(d.LastError().empty()) << d.LastError();
    }
  }
}

// The change lists are counted while the region decodes, and go with it:
// the segments after a wide MMR region have the whole budget, with nothing
// uncounted held beside it.
TEST(JBIG2BudgetTest, MMRRowBuffersGoWithTheirRegion) {
  const uint32_t w = 1u << 20;
  const std::string region = RegionInfo(w, 2) + '\x01' + std::string(size_t(1) << 16, '\0');
  TJBIG2StreamDecoder d;
  d.decodeJBIG2(PageInfo(w, 2) + Seg(1, 38, {}, region));
  ASSERT_TRUE(d.getPageAsJBIG2Bitmap(1));
  EXPECT_EQ(d.currentDecoders().mmrDecoder->heldBytes(), 0u);
}

// The work a stream may do grows with its data and its page: a 2048 x 2048
// region decoded from a few bytes is the page's work on a page of that
// size, and far beyond what a 1 x 1 page and 60 bytes allow.
TEST(JBIG2BudgetTest, WorkFollowsThePageAndTheData) {
  const std::string region = GenericRegion(2048, 2048, std::string(8, '\0'));
  {
    TBRKJBIG2Decoder d;
    EXPECT_FALSE(d.LoadFromByteArray(PageInfo(1, 1) + Seg(1, 36, {}, region)));
    EXPECT_NE(d.LastError().find("work budget"), std::string::npos) << d.LastError();
  }
  TBRKJBIG2Decoder d;
  EXPECT_TRUE(d.LoadFromByteArray(PageInfo(2048, 2048) + Seg(1, 38, {}, region))) << d.LastError();
  EXPECT_TRUE(d.LastError().empty()) << d.LastError();
}

// The memory budget holds what the stream keeps, not each request alone:
// dictionaries of 10,000 empty symbols each fit a 4 MB budget, eight of
// them kept to the end of the stream do not.
TEST(JBIG2BudgetTest, HeldMemoryAddsUpAcrossSegments) {
  std::string one = PageInfo(1, 1) + Seg(1, 0, {}, EmptySymbols(10000));
  std::string eight = PageInfo(1, 1);
  for (uint32_t n = 1; n <= 8; ++n) eight += Seg(n, 0, {}, EmptySymbols(10000));
  TBRKJBIG2Decoder d;
  d.Budget.MaxBytes = int64_t(4) << 20;
  EXPECT_TRUE(d.LoadFromByteArray(one)) << d.LastError();
  EXPECT_TRUE(d.LastError().empty()) << d.LastError();
  EXPECT_FALSE(d.LoadFromByteArray(eight));
  EXPECT_TRUE(d.OverBudget());
  EXPECT_NE(d.LastError().find("memory budget"), std::string::npos) << d.LastError();
}

// 96 bytes of arithmetic code without a marker inside, and one at its end.
std::string MarkedCode() {
  std::mt19937 rng(7);
  std::string code;
  for (int i = 0; i < 96; ++i) code += char(rng() % 0xFF);
  return code + "\xFF\xAC";
}

// A region on a page of known height is decoded down to the page's bottom
// row only (rows are decoded top to bottom, each from those above: T.88
// 6.2.5): a 16,000 x 16,000 region on a 100 x 100 page puts on it what
// jbig2dec puts there from the same bytes, within the budgets of the page.
TEST(JBIG2StreamTest, RegionLargerThanItsPageDrawsThePartOnIt) {
  if (!HaveJBIG2Dec()) GTEST_SKIP() << "jbig2dec is not installed";
  struct TCase {
    uint32_t W, H, X, Y;
  };
  for (const TCase& c :
       {TCase{100, 100, 0, 0}, TCase{16000, 16000, 0, 0}, TCase{3000, 500, 20, 30}, TCase{50, 16000, 60, 99}}) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " at " << c.X << "," << c.Y);
    const std::string stream = PageInfo(100, 100) + Seg(1, 38, {}, GenericRegion(c.W, c.H, MarkedCode(), c.X, c.Y));
    const std::optional<TJBIG2Page> ref = JBIG2DecPage(stream, {});
    ASSERT_TRUE(ref);
    size_t black = 0;
    for (uint8_t v : ref->Pixels) black += v;
    if (c.Y == 0) EXPECT_GT(black, 100u) << "the page shows the region";
    TBRKJBIG2Decoder d;
    ASSERT_TRUE(d.LoadFromByteArray(stream)) << d.LastError();
    EXPECT_TRUE(d.LastError().empty()) << d.LastError();
    EXPECT_TRUE(Equal(d, *ref));
  }
}

// ---------------------------------------------------------------- the image decoder

class JBIG2ImageTest : public ImageFixture {};

TEST_F(JBIG2ImageTest, GreyDecodeStencilAndGlobals) {
  const std::string stream = Fixture("generic-t2");
  const TJBIG2Page page = Expected("generic-t2");
  const std::string size = "/Width " + std::to_string(page.Width) + " /Height " + std::to_string(page.Height);
  auto black = [&](int x, int y) { return page.Pixels[size_t(y) * size_t(page.Width) + size_t(x)] == 1; };
  struct TCase {
    const char* Name;
    std::string Dict;
    bool BlackShowsBlack;  // else white
  };
  const TCase cases[] = {
      {"grey", "/ColorSpace /DeviceGray /BitsPerComponent 1", true},
      {"Decode [1 0] swaps", "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Load("<< " + size + " /Filter /JBIG2Decode " + c.Dict + " >>", stream);
    ASSERT_TRUE(d->ValidImage());
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    for (int y = 0; y < page.Height; ++y)
      for (int x = 0; x < page.Width; ++x) {
        const bool dark = p.At(x, y)[0] < 128;
        ASSERT_EQ(dark, black(x, y) == c.BlackShowsBlack) << x << "," << y;
      }
  }
  // Dictionaries narrower and taller, and wider and shorter, than the page:
  // cut at their size, white beyond the page.
  for (const auto& [dw, dh] : {std::pair{-3, 2}, std::pair{13, -4}}) {
    const int w = page.Width + dw, h = page.Height + dh;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    auto d = Load("<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                      " /Filter /JBIG2Decode /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                  stream);
    ASSERT_TRUE(d->ValidImage());
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(p.At(x, y)[0] < 128, x < page.Width && y < page.Height && black(x, y)) << x << "," << y;
  }
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "a stencil with Decode [1 0] paints its white pixels"
                          : "a stencil paints its black pixels");
    auto d = Load("<< " + size + " /Filter /JBIG2Decode /ImageMask true" + (inverted ? " /Decode [1 0]" : "") + " >>",
                  stream);
    ASSERT_TRUE(d->ValidImage());
    ASSERT_TRUE(d->ImageStream());
    TPicture p = FromPNG(*d->ImageStream());
    ASSERT_TRUE(p.Ok);
    // Painted samples are palette entry 1 before Draw patches the palette.
    for (int y = 0; y < page.Height; ++y)
      for (int x = 0; x < page.Width; ++x) ASSERT_EQ(p.At(x, y)[0] > 128, black(x, y) != inverted) << x << "," << y;
  }
  {
    SCOPED_TRACE("globals are read decrypted and left encrypted");
    const auto [pageInfo, region] = SplitFirst(stream, 11);
    auto scramble = [](std::string S) {
      for (char& ch : S) ch = char(ch ^ 0x5A);
      return S;
    };
    DefineStream(12, "<< >>", scramble(pageInfo));
    int decrypts = 0, encrypts = 0;
    auto d = NewDecoder();
    d->OnDecrypt = [&](TPDFStream* St, TPDFIndRef*) {
      ++decrypts;
      St->SetStreamData(scramble(St->Stream()));
    };
    d->OnEncrypt = [&](TPDFStream* St, TPDFIndRef*) {
      ++encrypts;
      St->SetStreamData(scramble(St->Stream()));
    };
    d->LoadFromPDFStream(Stream("<< " + size +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode "
                                    "/DecodeParms << /JBIG2Globals 12 0 R >> >>",
                                region));
    EXPECT_TRUE(d->ValidImage());
    EXPECT_EQ(decrypts, 1);
    EXPECT_EQ(encrypts, 1);
    EXPECT_EQ(PDFCast<TPDFStream>(Objects[12])->Stream(), scramble(pageInfo));
  }
  {
    SCOPED_TRACE("a damaged stream fails the image with a reason, no exception");
    auto d = Load("<< " + size + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode >>",
                  stream.substr(11));
    EXPECT_FALSE(d->ValidImage());
    EXPECT_EQ(d->Failure(), TPDFImageFailure::CodecFailed);
    EXPECT_FALSE(d->LoadException());
    EXPECT_FALSE(d->FailureMessage().empty());
  }
}

// The 16,000 x 16,000 region on a 100 x 100 page is drawn as far as it lies
// on the page; a stream that cannot be drawn within its budgets is dropped as
// any picture over a budget is: reported, not passed over as damaged data
// (a stream without its page stays damaged data: GreyDecodeStencilAndGlobals).
TEST_F(JBIG2ImageTest, RegionsLargerThanThePageAndStreamsOverBudget) {
  const std::string dict =
      "<< /Width 100 /Height 100 /Filter /JBIG2Decode /ColorSpace /DeviceGray /BitsPerComponent 1 >>";
  {
    const std::string stream = PageInfo(100, 100) + Seg(1, 38, {}, GenericRegion(16000, 16000, MarkedCode()));
    auto d = Load(dict, stream);
    ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
    EXPECT_FALSE(d->LoadException());
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    ASSERT_EQ(p.Width, 100);
    ASSERT_EQ(p.Height, 100);
    const std::optional<TJBIG2Page> ref = HaveJBIG2Dec() ? JBIG2DecPage(stream, {}) : std::nullopt;
    if (ref)
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
          ASSERT_EQ(p.At(x, y)[0] < 128, ref->Pixels[size_t(y * 100 + x)] == 1) << x << "," << y;
  }
  // An intermediate region 2^29 pixels wide is over the pixel budget; one of
  // 2048 x 2048 from a few bytes for a 1 x 1 page, over the work budget.
  for (const auto& [w, h, why] : {std::tuple{1u << 29, 1u, "pixel budget"}, {2048u, 2048u, "work budget"}}) {
    SCOPED_TRACE(why);
    auto d = Load("<< /Width 1 /Height 1 /Filter /JBIG2Decode /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                  PageInfo(1, 1) + Seg(1, 36, {}, GenericRegion(w, h, std::string(8, '\0'))));
    EXPECT_FALSE(d->ValidImage());
    EXPECT_EQ(d->Failure(), TPDFImageFailure::OverBudget);
    EXPECT_TRUE(d->LoadException());
    EXPECT_NE(d->FailureMessage().find(why), std::string::npos) << d->FailureMessage();
  }
}

// A JBIG2 page in a space of one tint is a 1-bit picture of the two colours
// its samples take (JBIG2 black is sample 0, Decode [1 0] makes it tint 1):
// converted once, not pixel by pixel into a picture four bytes a pixel.
// The cyan is expected_pixels.py's for the tint transform's CMYK.
TEST_F(JBIG2ImageTest, OneTintSpacesTakeTheirTwoColours) {
  const std::string stream = Fixture("generic-t2");
  const TJBIG2Page page = Expected("generic-t2");
  const std::string cyan = "/DeviceCMYK << /FunctionType 2 /Domain [ 0 1 ] /C0 [ 0 0 0 0 ] /C1 [ 1 0 0 0 ] /N 1 >> ]";
  for (const std::string space : {"[ /DeviceN [ /Cyan ] " + cyan, "[ /Separation /Cyan " + cyan}) {
    SCOPED_TRACE(space);
    auto d = Load("<< /Width " + std::to_string(page.Width) + " /Height " + std::to_string(page.Height) +
                      " /Filter /JBIG2Decode /BitsPerComponent 1 /Decode [ 1 0 ] /ColorSpace " + space + " >>",
                  stream);
    ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
    ASSERT_TRUE(d->Bitmap());
    EXPECT_EQ(d->Bitmap()->PixelFormat(), TBRKPixelFormat::pf1bit);
    const TPicture p = PictureOf(*d);
    ASSERT_TRUE(p.Ok);
    for (int y = 0; y < page.Height; ++y)
      for (int x = 0; x < page.Width; ++x) {
        const TRGB want = page.Pixels[size_t(y * page.Width + x)] ? TRGB{0, 173, 239} : TRGB{255, 255, 255};
        ASSERT_EQ(p.At(x, y), want) << x << "," << y;
      }
    // Over the pixel budget the rows are averaged down in the two colours:
    // each pixel the mean of the page's pixels that fall in it (as in
    // PagesOverThePixelBudgetAreAveragedDown), channel by channel.
    auto small = NewDecoder();
    small->MaxPixels = 600;
    small->LoadFromPDFStream(
        Stream("<< /Width " + std::to_string(page.Width) + " /Height " + std::to_string(page.Height) +
                   " /Filter /JBIG2Decode /BitsPerComponent 1 /Decode [ 1 0 ] /ColorSpace " + space + " >>",
               stream));
    ASSERT_TRUE(small->ValidImage()) << small->FailureMessage();
    ASSERT_TRUE(small->Bitmap());
    const int ow = small->Bitmap()->Width(), oh = small->Bitmap()->Height();
    ASSERT_LE(ow * oh, 600);
    std::vector<int64_t> black(size_t(ow * oh), 0), n(size_t(ow * oh), 0);
    for (int y = 0; y < page.Height; ++y)
      for (int x = 0; x < page.Width; ++x) {
        const size_t o = size_t(y * oh / page.Height * ow + x * ow / page.Width);
        black[o] += page.Pixels[size_t(y * page.Width + x)];
        ++n[o];
      }
    const TRGB cyanRGB{0, 173, 239};
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x) {
        const size_t o = size_t(y * ow + x);
        const TRGB got = RGBOf(small->Bitmap()->GetPixel(x, y));
        for (int c = 0; c < 3; ++c) {
          const double mean = double(black[o] * cyanRGB[size_t(c)] + (n[o] - black[o]) * 255) / double(n[o]);
          ASSERT_EQ(got[size_t(c)], int(std::nearbyint(mean))) << x << "," << y << " channel " << c;
        }
      }
  }
}

// A page over the pixel budget is averaged down from its rows: each pixel
// of the picture is the mean of the page's pixels that fall in it (source x
// to x * width out / width in, y likewise), rounded half to even.
TEST_F(JBIG2ImageTest, PagesOverThePixelBudgetAreAveragedDown) {
  const TJBIG2Page page = Expected("generic-t2");
  auto d = NewDecoder();
  d->MaxPixels = 600;
  d->LoadFromPDFStream(Stream("<< /Width " + std::to_string(page.Width) + " /Height " + std::to_string(page.Height) +
                                  " /Filter /JBIG2Decode /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                              Fixture("generic-t2")));
  ASSERT_TRUE(d->ValidImage()) << d->FailureMessage();
  ASSERT_TRUE(d->Bitmap());
  const int ow = d->Bitmap()->Width(), oh = d->Bitmap()->Height();
  EXPECT_LE(ow * oh, 600);
  EXPECT_GT(ow * oh, 400);
  std::vector<int64_t> sum(size_t(ow * oh), 0), n(size_t(ow * oh), 0);
  for (int y = 0; y < page.Height; ++y)
    for (int x = 0; x < page.Width; ++x) {
      const size_t o = size_t(y * oh / page.Height * ow + x * ow / page.Width);
      sum[o] += page.Pixels[size_t(y * page.Width + x)] ? 0 : 255;
      ++n[o];
    }
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      const size_t o = size_t(y * ow + x);
      const int want = int(std::nearbyint(double(sum[o]) / double(n[o])));  // halves to even
      ASSERT_EQ(ColorRed(d->Bitmap()->GetPixel(x, y)), want) << x << "," << y;
    }
}

}  // namespace
}  // namespace kfv
