// The engine facade: handles, codes, page images, and what it answers for
// everything it is not meant to do.
#include <array>
#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/render/brakapdf.h"
#include "engine/render/renderer.h"
#include "engine/render/smart_pdf_rendering.h"
#include "tests/engine/render/both_roads.h"
#include "tests/engine/render/pdf_files.h"
#include "tests/libpng_oracle.h"

namespace kfv {
namespace {

std::u16string W(const std::string& S) { return UTF8ToWide(S); }

const std::vector<std::string> kThreePages = {"1 0 0 rg 50 50 100 100 re f", "0 1 0 rg 100 100 200 200 re f",
                                              "0 0 1 rg 0 0 m 612 792 l 5 w S"};

class FacadeTest : public ::testing::Test {
 protected:
  std::string Plain() { return Dir.Write("plain.pdf", PagesPdf(kThreePages)); }
  std::string Render(TBrakaPDF& F, int File, int Page, double Dpi, int* Result = nullptr) {
    TMemoryStream s;
    const int r = F.DARenderPageToStream(File, F.DAFindPage(File, Page), kRenderFormatPNG, Dpi, s);
    if (Result) *Result = r;
    return s.Bytes();
  }
  // Page 1 of the file at Path, opened through F and rendered at 72 dpi; the
  // render must answer 1.
  kfvref::TRefImage RenderFirstPage(TBrakaPDF& F, const std::string& Path) {
    kfvref::TRefImage img;
    const int h = F.DAOpenFile(W(Path), u"");
    EXPECT_GT(h, 0);
    int ok = 0;
    EXPECT_TRUE(kfvref::LoadPNGFromMemory(Render(F, h, 1, 72, &ok), img));
    EXPECT_EQ(ok, 1);
    return img;
  }
  TempFolder Dir;
};

TEST_F(FacadeTest, OpenCodes) {
  TToravelPDFLibrary f;
  EXPECT_EQ(f.DAOpenFile(W(Dir.File("missing.pdf")), u""), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrFileNotFound);
  EXPECT_EQ(f.DAOpenFile(W(Dir.Write("text.pdf", "just some text, no PDF at all\n")), u""), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrBadStructure);
  const std::string plain = Plain();
  const std::string enc = Dir.File("rc4.pdf");
  ASSERT_TRUE(Qpdf(plain, enc, "--encrypt user owner 128 --use-aes=n --"));
  EXPECT_EQ(f.DAOpenFile(W(enc), u"wrong"), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrBadPassword);
  // A good open leaves the earlier code readable.
  const int h = f.DAOpenFile(W(enc), u"user");
  EXPECT_GT(h, 0);
  EXPECT_EQ(f.LastErrorCode(), kErrBadPassword);
  EXPECT_EQ(f.DAGetPageCount(h), 3);
  // The same file a second time while it is open.
  EXPECT_EQ(f.DAOpenFile(W(enc), u"user"), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrCouldNotOpen);
}

TEST_F(FacadeTest, AFileOpenForReadingOnlyCanBeReadBySecondOpens) {
  const std::string plain = Plain();
  {  // by default the first open holds the file for writing: no second open
    TToravelPDFLibrary kept, other;
    ASSERT_GT(kept.DAOpenFile(W(plain), u""), 0);
    EXPECT_EQ(other.DAOpenFile(W(plain), u""), 0);
    EXPECT_EQ(other.LastErrorCode(), kErrCouldNotOpen);
  }
  TToravelPDFLibrary kept;
  kept.SetDAOpenReadOnly(true);
  const int h = kept.DAOpenFile(W(plain), u"");
  ASSERT_GT(h, 0);
  {  // other facades open it (for reading), and so does the same one again
    TToravelPDFLibrary other;
    const int o = other.DAOpenFile(W(plain), u"");
    ASSERT_GT(o, 0) << other.LastErrorCode();
    EXPECT_EQ(other.DAGetPageCount(o), 3);
    EXPECT_EQ(other.LoadFromFile(W(plain), u""), 1);
    EXPECT_EQ(other.PageCount(), 3);
    EXPECT_GT(kept.DAOpenFile(W(plain), u""), 0);
  }
  // The kept file still renders.
  int ok = 0;
  EXPECT_FALSE(Render(kept, h, 2, 36, &ok).empty());
  EXPECT_EQ(ok, 1);
}

TEST_F(FacadeTest, InformationAndPages) {
  TToravelPDFLibrary f;
  const int h = f.DAOpenFile(W(Plain()), u"");
  ASSERT_GT(h, 0);
  EXPECT_EQ(f.DAGetInformation(h, u"Title"), u"Render test");
  EXPECT_EQ(f.DAGetInformation(h, u"Author"), u"KelvoPDF");
  EXPECT_EQ(f.DAGetInformation(h, u"Producer"), u"");
  EXPECT_EQ(f.DAFindPage(h, 0), 0);
  EXPECT_EQ(f.DAFindPage(h, 4), 0);
  EXPECT_GT(f.DAFindPage(h, 3), 0);
  EXPECT_EQ(f.DAGetInformation(0x58000099, u"Title"), u"");
  EXPECT_EQ(f.DAGetPageCount(12345), 0);
}

TEST_F(FacadeTest, StaleAndWrongKindHandlesAnswerZero) {
  TToravelPDFLibrary f;
  const std::string a = Plain();
  const std::string b = Dir.Write("b.pdf", PagesPdf({"0 g 0 0 10 10 re f"}));
  const int ha = f.DAOpenFile(W(a), u""), hb = f.DAOpenFile(W(b), u"");
  ASSERT_GT(ha, 0);
  ASSERT_GT(hb, 0);
  const int pa = f.DAFindPage(ha, 2);
  ASSERT_GT(pa, 0);
  TMemoryStream s;
  // A page handle used as a file handle, a file handle as a page.
  EXPECT_EQ(f.DAGetPageCount(pa), 0);
  EXPECT_EQ(f.DARenderPageToStream(ha, ha, kRenderFormatPNG, 72, s), 0);
  // A page of file A with the handle of file B: B has no such page.
  EXPECT_EQ(f.DARenderPageToStream(hb, pa, kRenderFormatPNG, 72, s), 0);
  EXPECT_EQ(f.DACloseFile(ha), 1);
  EXPECT_EQ(f.DACloseFile(ha), 0);
  EXPECT_EQ(f.DAGetPageCount(ha), 0);
  EXPECT_EQ(f.DARenderPageToStream(ha, pa, kRenderFormatPNG, 72, s), 0);
  EXPECT_EQ(f.DARenderPageToStream(hb, pa, kRenderFormatPNG, 72, s), 0);
  EXPECT_EQ(s.Bytes().size(), 0u);
  // Handles are never reused: a new open gets a new one.
  const int hc = f.DAOpenFile(W(a), u"");
  EXPECT_GT(hc, pa);
  EXPECT_EQ(f.DAGetPageCount(hc), 3);
  EXPECT_EQ(f.DAGetPageCount(ha), 0);
}

TEST_F(FacadeTest, PageImagesArePngsOfThePageSizeAndResolution) {
  TToravelPDFLibrary f;
  const int h = f.DAOpenFile(W(Plain()), u"");
  ASSERT_GT(h, 0);
  int ok = 0;
  const std::string png = Render(f, h, 1, 96, &ok);
  EXPECT_EQ(ok, 1);
  const auto img = libpng_oracle::Decode(png);
  ASSERT_TRUE(img.Ok);
  EXPECT_EQ(img.Width, 816u);
  EXPECT_EQ(img.Height, 1056u);
  EXPECT_EQ(img.ResX, 3780u);  // 96 dpi in pixels per metre
  EXPECT_TRUE(f.LastRenderError().empty());
  // The red square of page 1, 50 to 150 points from the lower left: 66.7 to
  // 200 pixels across, 856 to 989.3 down; white around it.
  auto rgb = [&](int X, int Y) {
    const uint8_t* p = img.Rows[size_t(Y)].data() + 3 * size_t(X);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(rgb(100, 900), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(199, 857), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(10, 10), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(rgb(300, 900), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(rgb(100, 1000), (std::array<int, 3>{255, 255, 255}));
  // Written at zlib's fastest level: the zlib header after the IDAT type
  // (signature 8, IHDR 25, pHYs 21 bytes, then length and type) says so.
  ASSERT_GT(png.size(), 64u);
  ASSERT_EQ(png.substr(58, 4), "IDAT");
  EXPECT_EQ(uint8_t(png[63]) >> 6, 0);
  // The same page twice gives the same image.
  EXPECT_EQ(Render(f, h, 1, 96), png);
  // Every zoom step of the reader at zoom * 96 div 100 dpi: 8.5 inches wide,
  // a part pixel counted whole (115 dpi: 977.5 is 978; 57 dpi: 484.5, to
  // even 484, falls short and is 485); 11 inches high.
  struct Step {
    int Zoom, Dpi, Width;
  } steps[] = {{200, 192, 1632}, {180, 172, 1462}, {150, 144, 1224}, {120, 115, 978}, {100, 96, 816}, {90, 86, 731},
               {80, 76, 646},    {70, 67, 570},    {60, 57, 485},    {50, 48, 408},   {40, 38, 323},  {30, 28, 238}};
  for (const Step& z : steps) {
    ASSERT_EQ(z.Zoom * 96 / 100, z.Dpi);
    const auto img = libpng_oracle::Decode(Render(f, h, 2, z.Dpi));
    ASSERT_TRUE(img.Ok) << z.Zoom;
    EXPECT_EQ(img.Width, uint32_t(z.Width)) << z.Zoom;
    EXPECT_EQ(img.Height, uint32_t(11 * z.Dpi)) << z.Zoom;
  }
}

TEST_F(FacadeTest, SelfReferencingPatternsStillGiveTheImage) {
  TToravelPDFLibrary f;
  std::string pat = "/Pattern cs /P0 scn 0 0 10 10 re f";
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Obj(3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /Pattern << /P0 5 0 R >> >> >>");
  w.Stream(4, "", "0 0 1 rg 0 0 50 50 re f " + pat);
  w.Stream(5,
           "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
           "/Resources << /Pattern << /P0 5 0 R >> >>",
           pat);
  w.Table("/Root 1 0 R");
  const kfvref::TRefImage img = RenderFirstPage(f, Dir.Write("loop.pdf", w.Out));
  ASSERT_FALSE(img.Empty());
  const uint8_t* p = img.Pixel(25, 75);  // inside the blue square drawn first
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 255);
}

TEST_F(FacadeTest, AContentErrorStillGivesTheImageAndItsText) {
  // Tiling cells that branch two ways per level until the page's bound of
  // cells stops them: an error inside the interpretation. They paint nothing,
  // so that the document keeps none of them to draw again.
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Obj(3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /Pattern << /A 10 0 R >> >> >>");
  w.Stream(4, "", "/Pattern cs /A scn 0 0 50 50 re f 0 0 1 rg 60 60 30 30 re f");
  const int levels = 13;
  for (int i = 0; i < levels; ++i) {
    const bool last = i + 1 == levels;
    const std::string res = last ? ""
                                 : "/Resources << /Pattern << /A " + std::to_string(10 + 2 * (i + 1)) + " 0 R /B " +
                                       std::to_string(11 + 2 * (i + 1)) + " 0 R >> >>";
    for (int n : {10 + 2 * i, 11 + 2 * i})
      w.Stream(n, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 " + res,
               last ? "1 0 0 rg 0 0 5 5 re n" : "/Pattern cs /A scn 0 0 5 5 re f /B scn 5 5 5 5 re f");
  }
  w.Table("/Root 1 0 R");
  TToravelPDFLibrary f;
  const kfvref::TRefImage img = RenderFirstPage(f, Dir.Write("cells.pdf", w.Out));
  ASSERT_FALSE(img.Empty());
  const uint8_t* p = img.Pixel(75, 25);  // the blue square drawn after the patterns
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(f.LastRenderError().rfind("Rendering exception: ", 0), 0u) << f.LastRenderError();
  EXPECT_NE(f.LastRenderError().find("\r\nToken position "), std::string::npos);
  // The next render of a page without fault clears it.
  const int g = f.DAOpenFile(W(Plain()), u"");
  int ok = 0;
  Render(f, g, 1, 9, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(f.LastRenderError().empty());
}

TEST_F(FacadeTest, OversizedPageFailsWithItsMessageAndTheNextRenders) {
  TToravelPDFLibrary f;
  const int h = f.DAOpenFile(W(Dir.Write("big.pdf", PagesPdf({"0 g 0 0 10 10 re f"}, "[0 0 14400 14400]"))), u"");
  ASSERT_GT(h, 0);
  int ok = 1;
  const std::string png = Render(f, h, 1, 192, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(png.empty());
  EXPECT_THAT(f.LastRenderError(), ::testing::HasSubstr("too large"));
  EXPECT_FALSE(Render(f, h, 1, 9, &ok).empty());
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(f.LastRenderError().empty());
}

TEST_F(FacadeTest, AStoppedRenderAnswersZeroAndTheNextRendersWhole) {
  const std::string plain = Plain();
  TToravelPDFLibrary reference;
  const int r = reference.DAOpenFile(W(plain), u"");
  ASSERT_GT(r, 0);
  const std::string whole = Render(reference, r, 1, 48);
  ASSERT_FALSE(whole.empty());
  reference.DACloseFile(r);

  std::atomic<bool> stop{true};
  TToravelPDFLibrary f;
  f.SetRenderStop(&stop);
  const int h = f.DAOpenFile(W(plain), u"");
  ASSERT_GT(h, 0);
  int ok = 1;
  EXPECT_TRUE(Render(f, h, 1, 48, &ok).empty());
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(f.LastRenderError(), "The render was stopped");
  // The open file is as good as before: with the flag down the page is whole.
  stop = false;
  EXPECT_EQ(Render(f, h, 1, 48, &ok), whole);
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(f.LastRenderError().empty());
}

TEST_F(FacadeTest, EncryptedCopiesRenderLikeThePlainFile) {
  const std::string plain = Plain();
  TToravelPDFLibrary f;
  const int hp = f.DAOpenFile(W(plain), u"");
  ASSERT_GT(hp, 0);
  std::vector<std::string> want;
  for (int p = 1; p <= 3; ++p) want.push_back(Render(f, hp, p, 50));
  f.DACloseFile(hp);
  struct Case {
    const char* Name;
    const char* Args;
  } cases[] = {{"rc4-40", "--encrypt u o 40 --"},
               {"rc4-128", "--encrypt u o 128 --use-aes=n --"},
               {"aes-128", "--encrypt u o 128 --use-aes=y --"},
               {"aes-256", "--encrypt u o 256 --"},
               {"objstm", "--object-streams=generate --encrypt u o 256 --"}};
  for (const Case& c : cases) {
    const std::string out = Dir.File(std::string(c.Name) + ".pdf");
    ASSERT_TRUE(Qpdf(plain, out, c.Args)) << c.Name;
    TToravelPDFLibrary g;
    const int h = g.DAOpenFile(W(out), u"u");
    ASSERT_GT(h, 0) << c.Name;
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(Render(g, h, p, 50), want[size_t(p - 1)]) << c.Name << " page " << p;
    // Twice: the shared streams went back to their stored form.
    EXPECT_EQ(Render(g, h, 1, 50), want[0]) << c.Name;
  }
}

TEST_F(FacadeTest, AnUnsignedPermissionsEntryOpensOnBothRoads) {
  // An RC4 file (V 2, R 3) whose /P is written unsigned, 4294965460, the
  // bits of -1836: the key takes /P's four low-order bytes (ISO 32000-1
  // 7.6.3.3, algorithm 2), so the empty password opens it. qpdf, pdftoppm and
  // mutool open it; both roads show and print its page as pdftoppm draws it.
  if (!kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  const std::string Pdf = std::string(KFV_SOURCE_DIR) + "/tests/engine/core/data/encrypted/r3_unsigned_p.pdf";
  kfvref::TRefImage Poppler;
  ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::Poppler, Pdf, 1, 96, Dir.File("ref"), Poppler));
  const TBothRoads R = DrawBothRoads(Dir, Pdf);
  ASSERT_EQ(R.ViewPages, 1) << "viewing road, code " << R.ViewCode;
  ASSERT_EQ(R.Loaded, 1) << "print road, code " << R.LoadCode;
  ASSERT_EQ(R.PrintPages, 1);
  ASSERT_EQ(R.Viewed.size(), 1u);
  ASSERT_EQ(R.PrintedPages.size(), 1u);
  for (const kfvref::TRefImage* Img :
       {static_cast<const kfvref::TRefImage*>(&Poppler), &R.Viewed[0], &R.PrintedPages[0]}) {
    // The page's text is drawn: some pixels are dark.
    int Dark = 0;
    for (int y = 0; y < Img->Height; ++y)
      for (int x = 0; x < Img->Width; ++x) Dark += Img->Pixel(x, y)[0] < 128;
    EXPECT_GT(Dark, 0);
  }
  const kfvref::TGateResult Viewed = kfvref::CompareImages(R.Viewed[0], Poppler);
  EXPECT_TRUE(Viewed.Pass) << "viewing road: " << Viewed.Summary();
  const kfvref::TGateResult Printed = kfvref::CompareImages(R.PrintedPages[0], Poppler);
  EXPECT_TRUE(Printed.Pass) << "print road: " << Printed.Summary();
}

// A link without a border draws nothing: rendering its page does not keep
// its object in the document, on the first render or later ones, while a
// link with a border is read and drawn.
TEST_F(FacadeTest, LinksWithoutABorderAreNotKeptByTheDocument) {
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
  w.Obj(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R /Resources << >> "
            "/Annots [20 0 R 21 0 R] >>");
  w.Stream(11, "", "");
  w.Obj(20, "<< /Type /Annot /Subtype /Link /Rect [100 100 200 150] /BS << /W 0 >> >>");
  w.Obj(21, "<< /Type /Annot /Subtype /Link /Rect [300 300 400 350] /Border [0 0 4] /C [1 0 0] >>");
  w.Table("/Root 1 0 R");
  TSmartPDFLink link(W(Dir.Write("links.pdf", w.Out)), u"", true);
  ASSERT_TRUE(link.Okay());
  TSmartPDFPageRendering r(link.Doc());
  std::string first;
  for (int pass = 0; pass < 2; ++pass) {
    std::string png, err;
    r.RenderPageToStream(link.Doc()->FindPage(1), 5, 72, 75, TGDIPlusSettings(), png, err, r.GetViewOCGList());
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_EQ(link.Doc()->ParsedObject(20), nullptr) << pass;
    EXPECT_NE(link.Doc()->ParsedObject(21), nullptr) << pass;
    if (pass == 0) first = png;
    EXPECT_EQ(png, first);
  }
  const auto img = libpng_oracle::Decode(first);
  ASSERT_TRUE(img.Ok);
  auto rgb = [&](int X, int Y) {
    const uint8_t* p = img.Rows[size_t(Y)].data() + 3 * size_t(X);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // At 72 dpi the bordered link spans x 300 to 400, y 442 to 492 from the
  // top; its border is clipped to the rectangle, so 2 of its 4 points show.
  EXPECT_EQ(rgb(300, 467), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(350, 443), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(350, 467), (std::array<int, 3>{255, 255, 255}));
  // The borderless link, x 100 to 200, y 642 to 692: nothing.
  EXPECT_EQ(rgb(100, 667), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(rgb(150, 642), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(FacadeTest, UnencryptedFilesMakeNoCryptCalls) {
  TSmartPDFLink link(W(Plain()), u"", true);
  ASSERT_TRUE(link.Okay());
  TSmartPDFPageRendering r(link.Doc());
  EXPECT_EQ(r.FindTempObject(link.Doc()->FindPage(1)), nullptr);
  std::string png, err;
  r.RenderPageToStream(link.Doc()->FindPage(1), 5, 72, 75, TGDIPlusSettings(), png, err, r.GetViewOCGList());
  EXPECT_FALSE(png.empty());
  EXPECT_EQ(r.CryptCalls(), 0);
  EXPECT_TRUE(r.GetViewOCGList().empty());
}

TEST_F(FacadeTest, PrintOptionsWords) {
  TToravelPDFLibrary f;
  EXPECT_EQ(f.PrintOptions(0, 1, u"KelvoPDF Folvane Printing"), 115216);
  EXPECT_EQ(f.PrintOptions(0, 1, u"Second"), 115472);
  EXPECT_EQ(f.PrintOptions(2, 0, u"Third"), 2 | (452 << 8));
}

TEST_F(FacadeTest, WholeFileLoadAndPageSelection) {
  TToravelPDFLibrary f;
  // A fresh facade holds a blank document with page 1 selected.
  EXPECT_EQ(f.SelectedPage(), 1);
  EXPECT_EQ(f.PageCount(), 1);
  EXPECT_EQ(f.LoadFromFile(W(Dir.File("missing.pdf")), u""), 0);
  EXPECT_EQ(f.LastErrorCode(), 0);
  EXPECT_EQ(f.LoadFromFile(W(Plain()), u""), 1);
  EXPECT_EQ(f.PageCount(), 3);
  EXPECT_EQ(f.SelectedPage(), 1);
  EXPECT_EQ(f.SelectPage(3), 1);
  EXPECT_EQ(f.SelectedPage(), 3);
  EXPECT_EQ(f.SelectDocument(0x58000000 + 999), 0);
  const std::string enc = Dir.File("enc.pdf");
  ASSERT_TRUE(Qpdf(Plain(), enc, "--encrypt user owner 256 --"));
  EXPECT_EQ(f.LoadFromFile(W(enc), u"bad"), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrBadPassword);
  EXPECT_EQ(f.PageCount(), 3);  // the loaded document stays selected
}

TEST_F(FacadeTest, CodesStayUntilTheNextFailureOrWholeFileLoad) {
  TToravelPDFLibrary f;
  EXPECT_EQ(f.DAOpenFile(W(Dir.File("missing.pdf")), u""), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrFileNotFound);
  // Calls that succeed, and those that fail without a code, keep it.
  const int h = f.DAOpenFile(W(Plain()), u"");
  ASSERT_GT(h, 0);
  EXPECT_EQ(f.DAFindPage(h, 9), 0);
  EXPECT_EQ(f.DACloseFile(h), 1);
  EXPECT_EQ(f.LoadFromFile(W(Dir.File("missing.pdf")), u""), 0);
  EXPECT_EQ(f.PrintDocument(u"no such printer anywhere", 1, 1, 0x10), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrFileNotFound);
  // A whole-file load starts afresh: a good one leaves 0, a bad one its own code.
  EXPECT_EQ(f.LoadFromFile(W(Plain()), u""), 1);
  EXPECT_EQ(f.LastErrorCode(), 0);
  EXPECT_EQ(f.LoadFromFile(W(Dir.Write("junk.pdf", "%PDF-1.4\nnothing else\n")), u""), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrCouldNotOpen);
}

TEST_F(FacadeTest, UnknownPrinterPrintsNothing) {
  TToravelPDFLibrary f;
  ASSERT_EQ(f.LoadFromFile(W(Plain()), u""), 1);
  EXPECT_EQ(f.PrintDocument(u"no such printer anywhere", 1, 3, f.PrintOptions(0, 1, u"t")), 0);
  EXPECT_EQ(f.LastErrorCode(), 0);
}

}  // namespace
}  // namespace kfv
