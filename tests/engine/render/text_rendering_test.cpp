// Text drawn end to end through the facade: embedded fonts and Type 3 fonts
// reach the page, the same page renders the same twice in one open file, and
// encrypted copies render as the plain file does. The image masks of a
// bitmap font are decoded once while the file is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/smart_pdf_link.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/render/brakapdf.h"
#include "engine/render/renderer.h"
#include "engine/render/smart_pdf_rendering.h"
#include "tests/engine/render/pdf_files.h"

namespace kfv {
namespace {

// Page 200 x 200. Top: "AV" in embedded DejaVu Sans, 40 points, baseline at
// y 150 from x 20. Bottom: Type 3 font 7 (an object of its own) shows "ab" at
// size 50 from (20, 20): glyph a is a unit square in red, glyph b shows glyph
// a of font 8, found only in font 7's /Resources, in blue at half the size.
std::string TextPdf(const std::string& Ttf) {
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Obj(3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Font << /TT 5 0 R /T3 7 0 R >> >> >>");
  w.Stream(4, "", "BT 0 g /TT 40 Tf 20 150 Td (AV) Tj ET BT 1 0 0 rg /T3 50 Tf 20 20 Td (ab) Tj ET");
  w.Obj(5,
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 86 /Widths [684 "
        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 684] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  w.Obj(6,
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 R >>");
  w.Obj(7,
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 10 0 R /b 11 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
        "/FirstChar 97 /LastChar 98 /Widths [1200 1000] /Resources << /Font << /N 8 0 R >> >> >>");
  w.Obj(8,
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
        "/FirstChar 97 /LastChar 97 /Widths [1000] >>");
  w.Stream(9, "/Length1 " + std::to_string(Ttf.size()), Ttf);
  w.Stream(10, "", "1000 0 d0 0 0 1000 1000 re f");
  w.Stream(11, "", "1000 0 d0 BT 0 0 1 rg /N 500 Tf 0 0 Td (a) Tj ET");
  w.Table("/Root 1 0 R");
  return w.Out;
}

std::string Render(TBrakaPDF& F, int File) {
  TMemoryStream s;
  F.DARenderPageToStream(File, F.DAFindPage(File, 1), kRenderFormatPNG, 72, s);
  return s.Bytes();
}

// The share of dark pixels in the box (device pixels, top-left origin).
double Ink(const kfvref::TRefImage& Img, int X0, int Y0, int X1, int Y1) {
  int dark = 0, all = 0;
  for (int y = Y0; y < Y1; ++y)
    for (int x = X0; x < X1; ++x, ++all) {
      const uint8_t* p = Img.Pixel(x, y);
      if (p[0] + p[1] + p[2] < 3 * 128) ++dark;
    }
  return all ? double(dark) / all : 0;
}

TEST(TextRenderingTest, FontsDrawTheirGlyphsAndRenderAlikeTwiceAndEncrypted) {
  if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans missing";
  TempFolder dir;
  const std::string plain = dir.Write("text.pdf", TextPdf(ReadFileBytes(kDejaVuSans)));
  TToravelPDFLibrary f;
  const int h = f.DAOpenFile(UTF8ToWide(plain), u"");
  ASSERT_GT(h, 0);
  const std::string png = Render(f, h);
  EXPECT_TRUE(f.LastRenderError().empty()) << f.LastRenderError();
  kfvref::TRefImage img;
  ASSERT_TRUE(kfvref::LoadPNGFromMemory(png, img));
  ASSERT_EQ(img.Width, 200);
  // "AV": cap height 0.729 x 40 = 29 points above the baseline (y 50 from
  // the top), 2 x 684 x 0.04 = 55 points wide: ink inside, none above.
  EXPECT_GT(Ink(img, 20, 22, 75, 50), 0.08);
  EXPECT_LT(Ink(img, 20, 0, 200, 18), 0.001);
  // Glyph a: the red square 50 x 50 from (20, 20), i.e. rows 130 to 180.
  const uint8_t* red = img.Pixel(45, 155);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 0);
  // Glyph b from 20 + 1.2 x 50 = 80: font 8's square at size 500 in glyph
  // space of font 7 (0.5 x 50 = 25 points) in blue, rows 155 to 180.
  const uint8_t* blue = img.Pixel(92, 168);
  EXPECT_EQ(blue[0], 0);
  EXPECT_EQ(blue[2], 255);
  const uint8_t* above = img.Pixel(92, 145);
  EXPECT_EQ(above[0] + above[1] + above[2], 3 * 255);
  // A second render of the open file resolves the Type 3 fonts afresh.
  EXPECT_EQ(Render(f, h), png);
  f.DACloseFile(h);
  for (const char* args : {"--encrypt u o 128 --use-aes=n --", "--encrypt u o 256 --",
                           "--object-streams=generate --encrypt u o 128 --use-aes=y --"}) {
    const std::string out = dir.File("enc.pdf");
    ASSERT_TRUE(Qpdf(plain, out, args)) << args;
    TToravelPDFLibrary g;
    const int e = g.DAOpenFile(UTF8ToWide(out), u"u");
    ASSERT_GT(e, 0) << args;
    EXPECT_EQ(Render(g, e), png) << args;
    EXPECT_EQ(Render(g, e), png) << args << ", second render";
  }
}

// Pages 200 x 100 of a bitmap font (Type 3, each glyph an inline image mask
// over its em): glyph a's 4 x 2 mask (samples 0 paint) is 0011 over 1010, b's
// 1100 over 0101. Page 1 shows "ab" in red at 40 points from (20, 20); page 2
// the same in blue, and "a" at 20 points from (120, 20).
std::string BitmapFontPdf() {
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  const std::string page = "/Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /B 7 0 R >> >>";
  w.Obj(3, "<< " + page + " /Contents 5 0 R >>");
  w.Obj(4, "<< " + page + " /Contents 6 0 R >>");
  w.Stream(5, "", "BT 1 0 0 rg /B 40 Tf 20 20 Td (ab) Tj ET");
  w.Stream(6, "", "BT 0 0 1 rg /B 40 Tf 20 20 Td (ab) Tj /B 20 Tf 100 0 Td (a) Tj ET");
  w.Obj(7,
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 8 0 R /b 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
        "/FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << >> >>");
  const std::string d1 = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm ";
  w.Stream(8, "", d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID 30A0> EI Q");
  w.Stream(9, "", d1 + "BI /IM true /W 4 /H 2 /BPC 1 /F /AHx ID C050> EI Q");
  w.Table("/Root 1 0 R");
  return w.Out;
}

// The glyphs' masks are decoded once per drawn size while the file is open,
// not once per render: the page drawn again, or another page showing them at
// that size in another colour, decodes nothing and paints what a fresh
// rendering of the file paints. By hand at 72 dpi: a glyph at 40 points is
// 40 x 40 pixels, its mask's samples 10 x 20 each; "ab" from (20, 20) lies in
// rows 40 to 80, a's upper samples at x 20, 30, 40, 50, its lower ones below.
TEST(TextRenderingTest, BitmapFontMasksAreDecodedOncePerOpenFile) {
  TempFolder dir;
  const std::string pdf = dir.Write("bitmap.pdf", BitmapFontPdf());
  auto render = [](TSmartPDFLink& Link, TSmartPDFPageRendering& R, int Page) {
    std::string png, err;
    R.RenderPageToStream(Link.Doc()->FindPage(Page), kRenderFormatPNG, 72, 75, TGDIPlusSettings(), png, err,
                         R.GetViewOCGList());
    EXPECT_TRUE(err.empty()) << err;
    kfvref::TRefImage img;
    EXPECT_TRUE(kfvref::LoadPNGFromMemory(png, img));
    return img;
  };
  // Sample centres: a's row 0 (0011: the first two paint), row 1 (1010), then b's.
  const struct {
    int X, Y;
    bool Ink;
  } samples[] = {{25, 50, true},  {35, 50, true},  {45, 50, false}, {55, 50, false}, {25, 70, false}, {35, 70, true},
                 {45, 70, false}, {55, 70, true},  {65, 50, false}, {75, 50, false}, {85, 50, true},  {95, 50, true},
                 {65, 70, true},  {75, 70, false}, {85, 70, true},  {95, 70, false}};
  auto expect = [&](const kfvref::TRefImage& Img, uint32_t Rgb) {
    ASSERT_EQ(Img.Width, 200);
    for (const auto& s : samples) {
      const uint8_t* p = Img.Pixel(s.X, s.Y);
      const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      EXPECT_EQ(got, s.Ink ? Rgb : 0xFFFFFFu) << s.X << "," << s.Y;
    }
  };
  TSmartPDFLink link(UTF8ToWide(pdf), u"", true);
  ASSERT_TRUE(link.Okay());
  TSmartPDFPageRendering r(link.Doc());
  const TPDFGlyphImageCache& kept = r.Type3Caches().GlyphImages;
  const kfvref::TRefImage first = render(link, r, 1);
  expect(first, 0xFF0000);
  EXPECT_EQ(kept.Loads, 2) << "a and b at 40 points";
  const kfvref::TRefImage again = render(link, r, 1);
  EXPECT_EQ(again.RGB, first.RGB);
  EXPECT_EQ(kept.Loads, 2) << "nothing decoded again";
  const kfvref::TRefImage blue = render(link, r, 2);
  expect(blue, 0x0000FF);
  EXPECT_EQ(kept.Loads, 3) << "only a at 20 points is new";
  EXPECT_EQ(render(link, r, 1).RGB, first.RGB);
  EXPECT_EQ(kept.Loads, 3);
  EXPECT_EQ(kept.Count(), 3u);
  // A fresh rendering of the file paints page 2 as the kept masks did.
  TSmartPDFPageRendering fresh(link.Doc());
  EXPECT_EQ(render(link, fresh, 2).RGB, blue.RGB);
}

}  // namespace
}  // namespace kfv
