// Every JBIG2 image of the real-world corpus decodes to the page jbig2dec
// decodes from the same stream and globals, pixel for pixel.
//
// The corpus holds a conformance series (bitmap-*.pdf): one picture coded
// with every feature. jbig2dec 0.19 misdecodes some of its members (a
// refinement of an intermediate region, of a page slice), poppler others
// (typical prediction of refinement regions), so a member may instead equal
// the series' picture, as jbig2dec decodes it from bitmap-template1.pdf.
#include <gtest/gtest.h>

#include "engine/images/jbig2_decoder.h"
#include "tests/engine/images/jbig2_oracle.h"

namespace kfv {
namespace {

using namespace jbig2_test;

bool Same(const TBRKJBIG2Decoder& Ours, const TJBIG2Page& Ref) {
  if (Ours.Width() != Ref.Width || Ours.Height() != Ref.Height) return false;
  std::vector<uint8_t> row;
  for (int y = 0; y < Ref.Height; ++y)
    if (!Ours.GetScanline(y, row) ||
        std::memcmp(row.data(), Ref.Pixels.data() + size_t(y) * size_t(Ref.Width), size_t(Ref.Width)) != 0)
      return false;
  return true;
}

// The series' picture, as jbig2dec decodes it from bitmap-template1.pdf.
std::optional<TJBIG2Page> SeriesPicture(const std::vector<std::filesystem::path>& Files) {
  std::optional<TJBIG2Page> series;
  for (const auto& file : Files)
    if (file.filename() == "bitmap-template1.pdf")
      for (const TJBIG2Stream& s : JBIG2Streams(file)) series = JBIG2DecPage(s.Data, s.Globals);
  return series;
}

TEST(JBIG2CorpusTest, PagesEqualJBIG2Dec) {
  const auto files = CorpusJBIG2Files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  if (!HaveJBIG2Dec()) GTEST_SKIP() << "jbig2dec is not installed";
  const std::optional<TJBIG2Page> series = SeriesPicture(files);
  ASSERT_TRUE(series);
  int compared = 0, bySeries = 0, userTables = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    for (const TJBIG2Stream& s : JBIG2Streams(file)) {
      SCOPED_TRACE(name + " object " + std::to_string(s.Object));
      TBRKJBIG2Decoder ours;
      const bool ok = ours.LoadFromByteArray(s.Data, s.Globals);
      if (ours.LastError().find("user Huffman table") != std::string::npos) {
        ++userTables;  // code tables are not decoded: the reading ends there
        continue;
      }
      // Streams with a file header are read as files, the others as embedded.
      std::optional<TJBIG2Page> ref = JBIG2DecPage(s.Data, s.Globals);
      if (!ref && s.Data.size() > 8 && s.Data.compare(0, 4, "\x97JB2") == 0) ref = JBIG2DecFilePage(s.Data);
      ASSERT_TRUE(ref) << "jbig2dec decodes no page";
      ASSERT_TRUE(ok) << ours.LastError();
      if (Same(ours, *ref)) {
        ++compared;
        continue;
      }
      EXPECT_TRUE(name.rfind("bitmap-", 0) == 0 && Same(ours, *series)) << "differs from jbig2dec";
      ++bySeries;
    }
  }
  EXPECT_GT(compared, 50);
  EXPECT_LE(userTables, 5);
  RecordProperty("equal_to_jbig2dec", compared);
  RecordProperty("equal_to_series_picture", bySeries);
}

// Sets, in every Huffman symbol dictionary of an embedded stream, the
// selection of the user table its path never reads: the aggregate instance
// table without refinement, the collective bitmap size table with it.
int MarkUnusedTableSelections(std::string& Data) {
  int marked = 0;
  size_t p = 0;
  while (p + 11 <= Data.size()) {
    const uint32_t number = uint8_t(Data[p]) << 24 | uint8_t(Data[p + 1]) << 16 | uint8_t(Data[p + 2]) << 8 | uint8_t(Data[p + 3]);
    const uint8_t type = uint8_t(Data[p + 4]) & 0x3F;
    const bool longPage = uint8_t(Data[p + 4]) & 0x40;
    const uint32_t count = uint8_t(Data[p + 5]) >> 5;
    if (count > 4) return marked;
    size_t q = p + 6 + count * (number <= 256 ? 1 : number <= 65536 ? 2 : 4) + (longPage ? 4 : 1);
    if (q + 4 > Data.size()) return marked;
    const uint32_t len = uint8_t(Data[q]) << 24 | uint8_t(Data[q + 1]) << 16 | uint8_t(Data[q + 2]) << 8 | uint8_t(Data[q + 3]);
    q += 4;
    if (len == 0xFFFFFFFFu || q + len > Data.size()) return marked;
    if (type == 0 && len >= 2) {
      const uint8_t low = uint8_t(Data[q + 1]);
      if (low & 1) {  // Huffman coded
        Data[q + 1] = char(low | ((low & 2) ? 0x40 : 0x80));
        ++marked;
      }
    }
    p = q + len;
  }
  return marked;
}

TEST(JBIG2CorpusTest, UnusedUserTableSelectionsAreIgnored) {
  const auto files = CorpusJBIG2Files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  if (!HaveJBIG2Dec()) GTEST_SKIP() << "jbig2dec is not installed";
  // jbig2dec misdecodes the refinement member: it may equal the series' picture instead.
  const std::optional<TJBIG2Page> series = SeriesPicture(files);
  ASSERT_TRUE(series);
  int marked = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    if (name != "bitmap-symbol-symhuff-texthuff.pdf" && name != "bitmap-symbol-symhuffrefine-textrefine.pdf") continue;
    for (const TJBIG2Stream& s : JBIG2Streams(file)) {
      SCOPED_TRACE(name);
      const std::optional<TJBIG2Page> ref = JBIG2DecPage(s.Data, s.Globals);
      ASSERT_TRUE(ref);
      std::string data = s.Data, globals = s.Globals;
      const int n = MarkUnusedTableSelections(data) + MarkUnusedTableSelections(globals);
      marked += n;
      TBRKJBIG2Decoder ours;
      ASSERT_TRUE(ours.LoadFromByteArray(data, globals)) << ours.LastError();
      EXPECT_TRUE(ours.LastError().empty()) << ours.LastError();
      EXPECT_TRUE(Same(ours, *ref) || Same(ours, *series));
    }
  }
  EXPECT_GE(marked, 2);
}

// The symbol dictionaries of the series' text pages moved into globals, as
// PDF writers store them: the page is the same, and jbig2dec's.
TEST(JBIG2CorpusTest, SymbolDictionariesAsGlobals) {
  const auto files = CorpusJBIG2Files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  if (!HaveJBIG2Dec()) GTEST_SKIP() << "jbig2dec is not installed";
  int split = 0;
  for (const auto& file : files) {
    if (file.filename().string().rfind("bitmap-symbol", 0) != 0) continue;
    for (const TJBIG2Stream& s : JBIG2Streams(file)) {
      // Segment 0 the page information, segment 1 a dictionary referring to none.
      const std::string& d = s.Data;
      if (d.size() < 41 || (uint8_t(d[34]) & 0x3F) != 0 || (uint8_t(d[35]) >> 5) != 0) continue;
      const size_t len = size_t(uint8_t(d[37])) << 24 | size_t(uint8_t(d[38])) << 16 | size_t(uint8_t(d[39])) << 8 |
                         uint8_t(d[40]);
      if (41 + len > d.size()) continue;
      SCOPED_TRACE(file.filename().string());
      std::string globals = d.substr(30, 11 + len);
      globals[6] = 0;  // global segments belong to no page
      const std::string page = d.substr(0, 30) + d.substr(41 + len);
      TBRKJBIG2Decoder whole, parted;
      if (!whole.LoadFromByteArray(d) && whole.LastError().find("user Huffman table") != std::string::npos) continue;
      ASSERT_TRUE(whole.Width() > 0) << whole.LastError();
      ASSERT_TRUE(parted.LoadFromByteArray(page, globals)) << parted.LastError();
      const std::optional<TJBIG2Page> ref = JBIG2DecPage(page, globals);
      ASSERT_TRUE(ref);
      // Where jbig2dec misdecodes the whole stream (refinements, above) it is
      // no oracle of the parted one; ours must then still equal itself.
      const std::optional<TJBIG2Page> refWhole = JBIG2DecPage(d, {});
      if (refWhole && Same(whole, *refWhole)) EXPECT_TRUE(Same(parted, *ref));
      ASSERT_EQ(whole.Width(), parted.Width());
      ASSERT_EQ(whole.Height(), parted.Height());
      for (int y = 0; y < whole.Height(); ++y)
        ASSERT_EQ(std::memcmp(whole.Scanline(y), parted.Scanline(y), whole.RowBytes()), 0) << y;
      ++split;
    }
  }
  EXPECT_GT(split, 5);
}

}  // namespace
}  // namespace kfv
