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

bool Same(const TBRKJBIG2Decoder& Ours, const TPage& Ref) {
  if (Ours.Width() != Ref.Width || Ours.Height() != Ref.Height) return false;
  for (int y = 0; y < Ref.Height; ++y)
    if (std::memcmp(Ours.Scanline(y), Ref.Pixels.data() + size_t(y) * size_t(Ref.Width), size_t(Ref.Width)) != 0)
      return false;
  return true;
}

TEST(JBIG2CorpusTest, PagesEqualJBIG2Dec) {
  const auto files = CorpusJBIG2Files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  if (!HaveJBIG2Dec()) GTEST_SKIP() << "jbig2dec is not installed";
  std::optional<TPage> series;
  for (const auto& file : files)
    if (file.filename() == "bitmap-template1.pdf")
      for (const TJBIG2Stream& s : JBIG2Streams(file)) series = JBIG2DecPage(s.Data, s.Globals);
  ASSERT_TRUE(series);
  int compared = 0, bySeries = 0, userTables = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    for (const TJBIG2Stream& s : JBIG2Streams(file)) {
      SCOPED_TRACE(name + " object " + std::to_string(s.Object));
      TBRKJBIG2Decoder ours;
      const bool ok = ours.LoadFromByteArray(s.Data, s.Globals);
      if (!ok && ours.LastError().find("user Huffman table") != std::string::npos) {
        ++userTables;  // code tables are not decoded: the image fails cleanly
        continue;
      }
      // Streams with a file header are read as files, the others as embedded.
      std::optional<TPage> ref = JBIG2DecPage(s.Data, s.Globals);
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

}  // namespace
}  // namespace kfv
