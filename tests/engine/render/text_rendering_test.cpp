// Text drawn end to end through the facade: embedded fonts and Type 3 fonts
// reach the page, the same page renders the same twice in one open file, and
// encrypted copies render as the plain file does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/render/brakapdf.h"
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

}  // namespace
}  // namespace kfv
