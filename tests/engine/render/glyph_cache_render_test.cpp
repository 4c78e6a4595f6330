// Text of an embedded TrueType font painted from the glyph coverage cache:
// against pdftoppm, against the same outlines filled through a text clip
// (which never goes through the cache), baselines still on whole rows, the
// cache kept across renders of the open file, and printing still writing
// text as vector outlines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/smart_pdf_link.h"
#include "engine/core/text_strings.h"
#include "engine/fonts/font_collection.h"
#include "engine/platform/printing.h"
#include "engine/render/brakapdf.h"
#include "engine/render/smart_pdf_rendering.h"
#include "tests/engine/render/pdf_files.h"

namespace kfv {
namespace {

// Text at sizes 7 to 40, starting at whole, quarter and other fractions of a
// pixel, turned by 30 and 90 degrees and skewed; one text object, so that in
// mode 7 its glyphs make one clip. Baselines on whole points (pixels at 72
// dpi), where filled text is not moved.
const char* const kText =
    "/TT 7 Tf 1 0 0 1 10.25 285 Tm (Hamburgefonstiv 0123456789) Tj "
    "/TT 12 Tf 1 0 0 1 10.3 265 Tm (Hamburgefonstiv) Tj "
    "/TT 23.7 Tf 1 0 0 1 10.6 235 Tm (Quartz jig) Tj "
    "/TT 40 Tf 1 0 0 1 10 190 Tm (AVgW) Tj "
    "/TT 16 Tf 0.866 0.5 -0.5 0.866 150 40 Tm (Turned) Tj "
    "/TT 16 Tf 0 1 -1 0 285 20 Tm (Upright) Tj "
    "/TT 16 Tf 1 0 0.3 1 20 130 Tm (Skewed) Tj ";

// Page 1: the text filled (mode 0). Page 2: the same text as a clip (mode
// 7) and the page filled through it. Page 3: text filled with a tiling
// pattern of red and blue stripes, and text clipped to the left half of the
// page. Page 4: "H" with baselines at 50.3 and 50 (the first moves to row
// 50) and the same pair at 150.7 and 151. Page 5: the text filled and made
// the clip (mode 4), nothing drawn after. Page 6: the same, then the page
// filled red through the clip.
std::string GlyphPdf(const std::string& Ttf) {
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 15 0 R 16 0 R] /Count 6 >>");
  const std::string res =
      "/Resources << /Font << /TT 7 0 R >> /Pattern << /P 10 0 R >> >> /MediaBox [0 0 300 300]";
  w.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R " + res + " >>");
  w.Obj(4, "<< /Type /Page /Parent 2 0 R /Contents 12 0 R " + res + " >>");
  w.Obj(5, "<< /Type /Page /Parent 2 0 R /Contents 13 0 R " + res + " >>");
  w.Obj(6, "<< /Type /Page /Parent 2 0 R /Contents 14 0 R " + res + " >>");
  w.Obj(7,
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 122 /Widths [318 401 460 "
        "838 636 950 780 275 390 390 500 838 318 361 318 337 636 636 636 636 636 636 636 636 636 636 337 337 838 "
        "838 838 531 1000 684 686 698 770 632 575 775 752 295 295 656 557 863 748 787 603 787 695 635 611 732 684 "
        "989 685 611 685 390 337 390 838 500 500 613 635 550 635 615 352 635 634 278 278 579 278 974 634 612 635 "
        "635 411 521 392 634 592 818 592 592 525] /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>");
  w.Obj(8,
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 R >>");
  w.Stream(9, "/Length1 " + std::to_string(Ttf.size()), Ttf);
  w.Stream(10, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>",
           "1 0 0 rg 0 0 2 4 re f 0 0 1 rg 2 0 2 4 re f");
  w.Stream(11, "", std::string("BT 0 g ") + kText + "ET");
  w.Stream(12, "", std::string("BT 7 Tr ") + kText + "ET 0 g 0 0 300 300 re f");
  w.Stream(13, "",
           "BT /Pattern cs /P scn /TT 60 Tf 10 200 Td (Stripe) Tj ET "
           "q 0 0 150 300 re W n BT 0 0 1 rg /TT 50 Tf 40 80 Td (Cut here) Tj ET Q");
  w.Stream(14, "",
           "BT 0 g /TT 30 Tf 20 50.3 Td (H) Tj 100 -0.3 Td (H) Tj ET "
           "BT 0 g /TT 30 Tf 20 150.7 Td (H) Tj 100 0.3 Td (H) Tj ET");
  w.Obj(15, "<< /Type /Page /Parent 2 0 R /Contents 17 0 R " + res + " >>");
  w.Obj(16, "<< /Type /Page /Parent 2 0 R /Contents 18 0 R " + res + " >>");
  w.Stream(17, "", std::string("BT 0 g 4 Tr ") + kText + "ET");
  w.Stream(18, "", std::string("BT 0 g 4 Tr ") + kText + "ET 1 0 0 rg 0 0 300 300 re f");
  w.Table("/Root 1 0 R");
  return w.Out;
}

class GlyphCacheRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans missing";
    Pdf = Dir.Write("glyphs.pdf", GlyphPdf(ReadFileBytes(kDejaVuSans)));
  }
  kfvref::TRefImage Render(TSmartPDFLink& Link, TSmartPDFPageRendering& R, int Page) {
    std::string png, err;
    R.RenderPageToStream(Link.Doc()->FindPage(Page), 5, 72, 75, TGDIPlusSettings(), png, err, R.GetViewOCGList());
    EXPECT_TRUE(err.empty()) << err;
    kfvref::TRefImage img;
    EXPECT_TRUE(kfvref::LoadPNGFromMemory(png, img));
    return img;
  }
  TempFolder Dir;
  std::string Pdf;
};

// Greatest and mean difference of two images of one size, per channel.
std::pair<int, double> Difference(const kfvref::TRefImage& A, const kfvref::TRefImage& B) {
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < A.RGB.size() && i < B.RGB.size(); ++i) {
    const int d = std::abs(int(A.RGB[i]) - int(B.RGB[i]));
    worst = std::max(worst, d);
    sum += d;
  }
  return {worst, A.RGB.empty() ? 0 : sum / double(A.RGB.size())};
}

TEST_F(GlyphCacheRenderTest, CachedTextMatchesItsOutlinesAndPdftoppm) {
  TSmartPDFLink link(UTF8ToWide(Pdf), u"", true);
  ASSERT_TRUE(link.Okay());
  TSmartPDFPageRendering r(link.Doc());
  const kfvref::TRefImage filled = Render(link, r, 1);
  const TPDFGlyphCache& cache = r.FontCollection()->GlyphCache();
  ASSERT_GT(cache.Misses(), 20u);
  const uint64_t misses = cache.Misses();
  // The outlines through the clip: never from the cache. Glyphs that start
  // between quarter pixels are up to an eighth of a pixel from where their
  // outline lies, which changes edge pixels by up to a third of their range.
  const kfvref::TRefImage clipped = Render(link, r, 2);
  EXPECT_EQ(cache.Misses(), misses);
  ASSERT_EQ(filled.Width, 300);
  ASSERT_EQ(clipped.Width, 300);
  const auto [worst, mean] = Difference(filled, clipped);
  EXPECT_LE(worst, 96);
  EXPECT_LT(mean, 0.5);
  // The page again, in the same open file: every glyph from the cache.
  const kfvref::TRefImage again = Render(link, r, 1);
  EXPECT_EQ(cache.Misses(), misses);
  EXPECT_GT(cache.Hits(), 0u);
  EXPECT_EQ(Difference(again, filled).first, 0);
  if (!kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  for (int page : {1, 3, 4}) {
    kfvref::TRefImage ours = page == 1 ? filled : Render(link, r, page), ref;
    ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::Poppler, Pdf, page, 72, Dir.Path, ref));
    const kfvref::TGateResult g = kfvref::CompareImages(ours, ref);
    EXPECT_TRUE(g.Pass) << "page " << page << ": " << g.Summary();
  }
}

// Text filled and then clipping (mode 4) is painted from the cache as filled
// text is, its outlines still making the clip: with nothing drawn after, the
// page is the filled text's, pixel for pixel (its baselines are on whole
// rows, where filled text is not moved); red through the clip paints the
// glyphs and nothing beside them.
TEST_F(GlyphCacheRenderTest, TextThatFillsAndClipsIsPaintedFromTheCache) {
  TSmartPDFLink link(UTF8ToWide(Pdf), u"", true);
  ASSERT_TRUE(link.Okay());
  TSmartPDFPageRendering r(link.Doc());
  const kfvref::TRefImage filled = Render(link, r, 1);
  const TPDFGlyphCache& cache = r.FontCollection()->GlyphCache();
  const uint64_t misses = cache.Misses(), hits = cache.Hits();
  const kfvref::TRefImage clipping = Render(link, r, 5);
  EXPECT_EQ(cache.Misses(), misses);
  EXPECT_GT(cache.Hits(), hits);
  ASSERT_EQ(clipping.Width, 300);
  EXPECT_EQ(Difference(clipping, filled).first, 0);
  const kfvref::TRefImage red = Render(link, r, 6);
  ASSERT_EQ(red.Width, 300);
  // Inside a glyph: red. A pixel the text leaves white, with all its
  // neighbours (the outline lies up to an eighth of a pixel from the cached
  // glyph): white.
  auto at = [](const kfvref::TRefImage& I, int X, int Y, int C) { return I.RGB[(size_t(Y) * 300 + X) * 3 + C]; };
  int inked = 0, redded = 0, apart = 0;
  for (int y = 1; y < 299; ++y)
    for (int x = 1; x < 299; ++x) {
      if (at(filled, x, y, 0) < 32) {
        ++inked;
        redded += at(red, x, y, 0) > 200 && at(red, x, y, 1) < 60 && at(red, x, y, 2) < 60;
      }
      bool white = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) white = white && at(filled, x + dx, y + dy, 0) == 255;
      if (white) {
        ++apart;
        EXPECT_EQ(at(red, x, y, 1), 255) << x << "," << y;
      }
    }
  EXPECT_GT(inked, 1000);
  EXPECT_GT(redded, inked * 9 / 10);
  EXPECT_GT(apart, 50000);
}

// Page 3 by hand: the stripes of the pattern (2 points red, 2 blue) inside
// the glyphs, the clipped text only left of x 150.
TEST_F(GlyphCacheRenderTest, PatternFilledAndClippedGlyphs) {
  TSmartPDFLink link(UTF8ToWide(Pdf), u"", true);
  ASSERT_TRUE(link.Okay());
  TSmartPDFPageRendering r(link.Doc());
  const kfvref::TRefImage img = Render(link, r, 3);
  ASSERT_EQ(img.Width, 300);
  int red = 0, blue = 0, dark = 0;
  // Rows 60 to 100 hold the 60-point text: its insides red or blue (edges
  // and the tile's seams mix them, and with white), never the black a fill
  // without the pattern would give.
  for (int y = 60; y < 100; ++y)
    for (int x = 10; x < 290; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      red += p[0] == 255 && p[1] == 0 && p[2] == 0;
      blue += p[0] == 0 && p[1] == 0 && p[2] == 255;
      dark += p[0] < 64 && p[2] < 64;
    }
  EXPECT_GT(red, 300);
  EXPECT_GT(blue, 300);
  EXPECT_EQ(dark, 0);
  // Clipped text (rows 180 to 220): ink left of the cut, none right of it.
  int left = 0, right = 0;
  for (int y = 180; y < 222; ++y)
    for (int x = 0; x < 300; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      if (p[0] + p[1] + p[2] < 3 * 255) ++(x < 150 ? left : right);
    }
  EXPECT_GT(left, 500);
  EXPECT_EQ(right, 0);
}

// Filled upright text still sits on whole rows: an "H" at baseline 50.3 is
// the "H" at 50, and one at 150.7 the one at 151, pixel for pixel (100
// points apart, so in the same place within a pixel).
TEST_F(GlyphCacheRenderTest, BaselinesStayOnWholeRows) {
  TSmartPDFLink link(UTF8ToWide(Pdf), u"", true);
  ASSERT_TRUE(link.Okay());
  TSmartPDFPageRendering r(link.Doc());
  const kfvref::TRefImage img = Render(link, r, 4);
  ASSERT_EQ(img.Width, 300);
  for (int top : {220, 120}) {
    int ink = 0;
    for (int y = top; y < top + 40; ++y)
      for (int x = 15; x < 60; ++x) {
        const uint8_t* a = img.Pixel(x, y);
        const uint8_t* b = img.Pixel(x + 100, y);
        ASSERT_EQ(a[0], b[0]) << x << "," << y;
        ink += a[0] < 128;
      }
    EXPECT_GT(ink, 100) << top;
  }
}

// Printing keeps text as vector outlines: the job holds no picture.
TEST_F(GlyphCacheRenderTest, PrintedTextStaysVector) {
  const std::string job = Dir.File("job.pdf"), plain = Dir.File("plain.pdf");
  TToravelPDFLibrary f;
  f.RegisterPrinter("File",
                    [job] { return CreateFilePrintBackend(job, GeometryFromMedia(21590, 27940, 0, 0, 0, 0, 72)); });
  ASSERT_EQ(f.LoadFromFile(UTF8ToWide(Pdf), u""), 1);
  ASSERT_EQ(f.PrintDocument(u"File", 1, 1, f.PrintOptions(0, 1, u"glyphs")), 1);
  ASSERT_TRUE(Qpdf(job, plain, "--qdf --object-streams=disable"));
  const std::string text = ReadFileBytes(plain);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find("/Subtype /Image"), std::string::npos);
  // The glyphs' curves are there: DejaVu's outlines are quadratic, drawn as
  // cubic curves (operator c).
  size_t curves = 0;
  for (size_t at = text.find(" c"); at != std::string::npos; at = text.find(" c", at + 1))
    curves += at + 2 < text.size() && std::isspace(static_cast<unsigned char>(text[at + 2]));
  EXPECT_GT(curves, 500u);
}

}  // namespace
}  // namespace kfv
