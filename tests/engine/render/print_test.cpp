// Printing: the print loop on an image backend (pages as bitmaps), on the
// file backend (the job PDF checked with pdfinfo and rasterised with
// pdftoppm), and on a real CUPS queue when CI has started one.
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/render/brakapdf.h"
#include "tests/engine/render/pdf_files.h"

namespace kfv {
namespace {

std::u16string W(const std::string& S) { return UTF8ToWide(S); }

// What an image job left behind (the backend goes with the job).
struct TJobRecord {
  std::vector<std::unique_ptr<TBRKBitmap>> Pages;
  std::string Title;
  int Begins = 0, Ends = 0, NewPages = 0;
};

// Pages as bitmaps of the printable area.
class TImagePrintBackend : public TPrintBackend {
 public:
  // ThrowIn names the call that fails ("BeginDoc", "NewPage", "EndDoc"), if
  // any; "RefuseBeginDoc" and "RefuseEndDoc" answer false with no reason.
  TImagePrintBackend(TPrinterGeometry G, std::shared_ptr<TJobRecord> Job, std::string ThrowIn)
      : FGeometry(G), FJob(std::move(Job)), FThrowIn(std::move(ThrowIn)) {}
  std::string Name() const override { return "image"; }
  TPrinterGeometry Geometry() const override { return FGeometry; }
  bool BeginDoc(const std::string& Title) override {
    FJob->Title = Title;
    ++FJob->Begins;
    if (FThrowIn == "BeginDoc") throw std::runtime_error("paper jam");
    if (FThrowIn == "RefuseBeginDoc") return false;
    FJob->Pages.clear();
    FJob->Pages.push_back(std::make_unique<TBRKBitmap>(FGeometry.PageWidth, FGeometry.PageHeight));
    return true;
  }
  TBRKCanvas* Canvas() override { return FJob->Pages.empty() ? nullptr : &FJob->Pages.back()->Canvas(); }
  void NewPage() override {
    ++FJob->NewPages;
    if (FThrowIn == "NewPage") throw std::runtime_error("paper jam");
    FJob->Pages.push_back(std::make_unique<TBRKBitmap>(FGeometry.PageWidth, FGeometry.PageHeight));
  }
  bool EndDoc() override {
    ++FJob->Ends;
    if (FThrowIn == "EndDoc") throw std::runtime_error("paper jam");
    return FThrowIn != "RefuseEndDoc";
  }
  void Abort() override {}
  bool Aborted() const override { return false; }

 private:
  TPrinterGeometry FGeometry;
  std::shared_ptr<TJobRecord> FJob;
  std::string FThrowIn;
};

// Letter at 72 dpi with margins of 18 pt left and right, 36 pt top and bottom.
TPrinterGeometry Letter72() { return GeometryFromMedia(21590, 27940, 635, 1270, 635, 1270, 72); }

bool Black(const TBRKBitmap& B, int X, int Y) { return B.GetPixel(X, Y) == 0; }
bool White(const TBRKBitmap& B, int X, int Y) { return B.GetPixel(X, Y) == 0xFFFFFF; }

class PrintTest : public ::testing::Test {
 protected:
  // Registers an image printer "Images" on F; Last points to the backend of the last job.
  void AddImagePrinter(TBrakaPDF& F, TPrinterGeometry G = Letter72(), std::string ThrowIn = {}) {
    F.RegisterPrinter("Images", [this, G, ThrowIn] {
      Last = std::make_shared<TJobRecord>();
      return std::make_unique<TImagePrintBackend>(G, Last, ThrowIn);
    });
  }
  // Registers a printer "File" on F that writes its job to Job as PDF: a
  // Letter sheet at 96 dpi without margins, so that the page lies on the
  // sheet as on the screen.
  static void AddFilePrinter(TBrakaPDF& F, const std::string& Job) {
    F.RegisterPrinter("File",
                      [Job] { return CreateFilePrintBackend(Job, GeometryFromMedia(21590, 27940, 0, 0, 0, 0, 96)); });
  }
  TempFolder Dir;
  std::shared_ptr<TJobRecord> Last;
};

TEST_F(PrintTest, GeometryFromCupsMedia) {
  const TPrinterGeometry g = GeometryFromMedia(21590, 27940, 635, 1270, 635, 1270, 600);
  EXPECT_EQ(g.PhysicalWidth, 5100);
  EXPECT_EQ(g.PhysicalHeight, 6600);
  EXPECT_EQ(g.PhysicalOffsetX, 150);
  EXPECT_EQ(g.PhysicalOffsetY, 300);
  EXPECT_EQ(g.PageWidth, 4800);
  EXPECT_EQ(g.PageHeight, 6000);
}

TEST_F(PrintTest, PagesArePlacedOnTheSheet) {
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  // A portrait page with a marker at its top-left corner and a landscape page
  // with a marker at its origin.
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  w.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  w.Stream(4, "", "0 742 50 50 re f");
  w.Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 792 612] /Contents 6 0 R >>");
  w.Stream(6, "", "0 0 50 50 re f");
  w.Table("/Root 1 0 R");
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("two.pdf", w.Out)), u""), 1);
  ASSERT_EQ(f.PrintDocument(u"images", 1, 2, f.PrintOptions(0, 1, u"Markers")), 1);
  ASSERT_NE(Last, nullptr);
  ASSERT_EQ(Last->Pages.size(), 2u);
  EXPECT_EQ(Last->Title, "Markers");
  const TBRKBitmap& p1 = *Last->Pages[0];
  // Portrait on portrait, centred on the sheet: page (0, 792) is the sheet's
  // corner, 18 and 36 points outside the printable area.
  EXPECT_TRUE(Black(p1, 2, 2));
  EXPECT_TRUE(Black(p1, 30, 12));
  EXPECT_TRUE(White(p1, 34, 2));
  EXPECT_TRUE(White(p1, 2, 16));
  // Landscape turned a quarter counter-clockwise: its origin goes to the
  // sheet's bottom-right corner.
  const TBRKBitmap& p2 = *Last->Pages[1];
  EXPECT_TRUE(Black(p2, 570, 716));
  EXPECT_TRUE(Black(p2, 548, 710));
  EXPECT_TRUE(White(p2, 540, 716));
  EXPECT_TRUE(White(p2, 570, 702));
}

TEST_F(PrintTest, TheOptionsWordChoosesScalingAndPlacement) {
  // A 306 x 396 page with a 60-point square at its top-left corner, on Letter
  // at 72 dpi with margins of 18 points left and right, 36 top and bottom
  // (printable 576 x 720); pixels of the printable area.
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("small.pdf", PagesPdf({"0 336 60 60 re f"}, "[0 0 306 396]"))), u""), 1);
  struct Case {
    int Scaling, Auto;
    int BlackX, BlackY;  // inside the square
    int WhiteX, WhiteY;  // left of it
    int BelowX, BelowY;  // under it
  } cases[] = {
      // Nothing scaled, nothing turned: the page's corner on the sheet's, 18
      // and 36 points outside the printable area: the square ends at (42, 24).
      {0, 0, 30, 10, 50, 10, 30, 30},
      // Shrinking never enlarges: U = 1, centred in the printable area at (135, 162).
      {2, 0, 150, 170, 130, 170, 150, 225},
      // Fitting enlarges by 720/396: the page 556.4 wide at x = 9.8, its top at
      // the printable top; the square 109 points a side.
      {1, 0, 20, 20, 5, 20, 20, 115},
      // Turned and centred on the sheet (the page fits, U = 1): the corner at
      // (153 - 18, 198 - 36).
      {0, 1, 150, 170, 130, 170, 150, 225},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(f.PrintDocument(u"Images", 1, 1, f.PrintOptions(c.Scaling, c.Auto, u"t")), 1);
    ASSERT_EQ(Last->Pages.size(), 1u);
    const TBRKBitmap& p = *Last->Pages[0];
    const std::string at = std::to_string(c.Scaling) + "/" + std::to_string(c.Auto);
    EXPECT_TRUE(Black(p, c.BlackX, c.BlackY)) << at;
    EXPECT_TRUE(White(p, c.WhiteX, c.WhiteY)) << at;
    EXPECT_TRUE(White(p, c.BelowX, c.BelowY)) << at;
  }
}

TEST_F(PrintTest, RangeIsClampedAndSheetsFollowPages) {
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("three.pdf", PagesPdf({"0 g 0 0 9 9 re f", "", ""}))), u""), 1);
  ASSERT_EQ(f.SelectPage(2), 1);
  EXPECT_EQ(f.PrintDocument(u"IMAGES", 0, 99, f.PrintOptions(0, 1, u"t")), 1);
  EXPECT_EQ(Last->Pages.size(), 3u);
  EXPECT_EQ(Last->NewPages, 2);
  EXPECT_EQ(Last->Ends, 1);
  EXPECT_EQ(f.SelectedPage(), 2);
  // An options word without a title prints under the default title.
  EXPECT_EQ(f.PrintDocument(u"Images", 2, 1, 0x10), 1);
  EXPECT_EQ(Last->Pages.size(), 1u);
  EXPECT_EQ(Last->Title, "KelvoPDF Folvane Printing");
}

// Pages filled red, green, blue and yellow; TColor is 0x00BBGGRR.
const std::vector<std::string> kColourPages = {"1 0 0 rg 0 0 612 792 re f", "0 1 0 rg 0 0 612 792 re f",
                                               "0 0 1 rg 0 0 612 792 re f", "1 1 0 rg 0 0 612 792 re f"};
const TColor kPageColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};

TEST_F(PrintTest, PageListsPrintAsOneJobInTheirOrder) {
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("colours.pdf", PagesPdf(kColourPages))), u""), 1);
  ASSERT_EQ(f.SelectPage(3), 1);
  struct Case {
    std::vector<TPDFPageRange> Ranges;
    std::vector<int> Sheets;  // the pages on the job's sheets, in order
  } cases[] = {
      {{{2, 2}, {4, 4}}, {2, 4}},     // "2,4"
      {{{1, 2}, {4, 4}}, {1, 2, 4}},  // "1-2,4"
      {{{3, 4}, {1, 1}}, {3, 4, 1}},  // in the order given
      {{{1, 4}}, {1, 2, 3, 4}},       // one range
      {{{2, 2}, {2, 2}}, {2, 2}},     // a page asked twice prints twice
  };
  for (const Case& c : cases) {
    std::string at;
    for (const TPDFPageRange& r : c.Ranges) at += std::to_string(r.First) + "-" + std::to_string(r.Last) + " ";
    Last.reset();
    ASSERT_EQ(f.PrintDocument(u"Images", c.Ranges, f.PrintOptions(0, 1, u"list")), 1) << at;
    ASSERT_NE(Last, nullptr) << at;
    EXPECT_EQ(Last->Begins, 1) << at;
    EXPECT_EQ(Last->Ends, 1) << at;
    ASSERT_EQ(Last->Pages.size(), c.Sheets.size()) << at;
    for (size_t i = 0; i < c.Sheets.size(); ++i)
      EXPECT_EQ(Last->Pages[i]->GetPixel(288, 360), kPageColours[c.Sheets[i] - 1]) << at << "sheet " << i;
    EXPECT_EQ(f.SelectedPage(), 3) << at;
  }
}

TEST_F(PrintTest, PagesOutsideTheDocumentPrintNothingAndAreNamed) {
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("colours.pdf", PagesPdf(kColourPages))), u""), 1);
  struct Case {
    std::vector<TPDFPageRange> Ranges;
    const char* Error;
  } cases[] = {
      {{{20, 20}}, "Page 20 does not exist: the document has 4 pages"},
      {{{1, 1}, {3, 9}}, "Pages 5 to 9 do not exist: the document has 4 pages"},
      {{{0, 2}, {5, 5}}, "Pages 0, 5 do not exist: the document has 4 pages"},
      {{{-1, 7}}, "Pages -1 to 0, 5 to 7 do not exist: the document has 4 pages"},
      {{{3, 2}}, "The page range 3 to 2 holds no page"},
  };
  for (const Case& c : cases) {
    Last.reset();
    EXPECT_EQ(f.PrintDocument(u"Images", c.Ranges, f.PrintOptions(0, 1, u"outside")), 0) << c.Error;
    EXPECT_EQ(f.LastRenderError(), c.Error);
    EXPECT_TRUE(!Last || Last->Begins == 0) << c.Error;
  }
  // An unknown printer is looked for first: it prints nothing either, and is named.
  EXPECT_EQ(f.PrintDocument(u"no such printer anywhere", {{1, 1}}, 0x10), 0);
  EXPECT_EQ(f.LastRenderError(), "The printer \"no such printer anywhere\" is not installed");
  EXPECT_EQ(f.PrintDocument(u"", {{1, 1}}, 0x10), 0);
  EXPECT_EQ(f.LastRenderError(), "No printer was named");
}

// Pages that fill a square blue; those marked draw, before it, an image of
// more pixels than any image may have, which cannot be drawn.
std::string PagesWithUndrawableImages(const std::vector<bool>& Undrawable) {
  TestPdfWriter w;
  std::string kids;
  for (size_t i = 0; i < Undrawable.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Undrawable.size()) + " >>");
  w.Stream(3, "/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8",
           "x");
  for (size_t i = 0; i < Undrawable.size(); ++i) {
    w.Obj(int(10 + 2 * i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                               std::to_string(11 + 2 * i) + " 0 R /Resources << /XObject << /Big 3 0 R >> >> >>");
    w.Stream(int(11 + 2 * i), "",
             std::string(Undrawable[i] ? "q 100 0 0 100 0 0 cm /Big Do Q " : "") + "0 0 1 rg 256 346 100 100 re f");
  }
  w.Table("/Root 1 0 R");
  return w.Out;
}

// A page whose image cannot be drawn prints with the rest of what it draws
// and is told as the screen's render tells it, by its number; the job holds
// every page asked for.
TEST_F(PrintTest, PagesThatDrawWithAnErrorAreToldByNumber) {
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  const std::string pdf = Dir.Write("undrawable.pdf", PagesWithUndrawableImages({false, true, false, true}));
  ASSERT_EQ(f.LoadFromFile(W(pdf), u""), 1);
  // The screen's render of page 2 says so.
  TToravelPDFLibrary v;
  const int h = v.DAOpenFile(W(pdf), u"");
  ASSERT_GT(h, 0);
  TMemoryStream png;
  ASSERT_EQ(v.DARenderPageToStream(h, v.DAFindPage(h, 2), kRenderFormatPNG, 72, png), 1);
  EXPECT_EQ(v.LastRenderError(), "Error rendering image");

  struct Case {
    std::vector<TPDFPageRange> Ranges;
    size_t Sheets;
    const char* Error;
  } cases[] = {
      {{{1, 4}}, 4, "Page 2: Error rendering image\nPage 4: Error rendering image"},
      {{{4, 4}, {1, 1}}, 2, "Page 4: Error rendering image"},
      {{{1, 1}, {3, 3}}, 2, ""},  // clean pages: no text left from before
  };
  for (const Case& c : cases) {
    ASSERT_EQ(f.PrintDocument(u"Images", c.Ranges, f.PrintOptions(0, 1, u"errors")), 1) << c.Error;
    EXPECT_EQ(f.LastRenderError(), c.Error);
    ASSERT_EQ(Last->Pages.size(), c.Sheets) << c.Error;
    for (size_t i = 0; i < c.Sheets; ++i)
      EXPECT_EQ(Last->Pages[i]->GetPixel(288, 360), 0xFF0000u) << c.Error << " sheet " << i;
  }
  // The range form says the same.
  ASSERT_EQ(f.PrintDocument(u"Images", 2, 3, 0x10), 1);
  EXPECT_EQ(f.LastRenderError(), "Page 2: Error rendering image");

  // Past ten pages the rest are counted.
  TToravelPDFLibrary many;
  AddImagePrinter(many);
  ASSERT_EQ(many.LoadFromFile(W(Dir.Write("many.pdf", PagesWithUndrawableImages(std::vector<bool>(13, true)))), u""),
            1);
  ASSERT_EQ(many.PrintDocument(u"Images", 1, 13, 0x10), 1);
  std::string ten;
  for (int p = 1; p <= 10; ++p) ten += "Page " + std::to_string(p) + ": Error rendering image\n";
  EXPECT_EQ(many.LastRenderError(), ten + "and 3 more pages with errors");
  EXPECT_EQ(Last->Pages.size(), 13u);
}

TEST_F(PrintTest, AFailingPrinterStillEndsTheJobAndKeepsThePage) {
  // Whichever call of the printer layer throws, nothing leaves the facade: it
  // answers 0 with the message, ends a job it began and reselects the page.
  struct Case {
    const char* ThrowIn;
    int Ends;
  } cases[] = {{"NewPage", 1}, {"BeginDoc", 0}, {"EndDoc", 1}};
  for (const Case& c : cases) {
    TToravelPDFLibrary f;
    AddImagePrinter(f, Letter72(), c.ThrowIn);
    ASSERT_EQ(f.LoadFromFile(W(Dir.Write("three.pdf", PagesPdf({"", "", ""}))), u""), 1);
    ASSERT_EQ(f.SelectPage(3), 1);
    EXPECT_EQ(f.PrintDocument(u"Images", 1, 3, 0x10), 0) << c.ThrowIn;
    EXPECT_EQ(Last->Ends, c.Ends) << c.ThrowIn;
    EXPECT_EQ(f.SelectedPage(), 3) << c.ThrowIn;
    EXPECT_THAT(f.LastRenderError(), ::testing::HasSubstr("paper jam")) << c.ThrowIn;
  }
}

// A printer layer that refuses without a reason: the refusal is told whole,
// with nothing after it.
TEST_F(PrintTest, APrinterThatRefusesWithoutAReasonIsStillNamed) {
  struct Case {
    const char* RefuseIn;
    const char* Error;
  } cases[] = {{"RefuseBeginDoc", "The print job could not be started"}, {"RefuseEndDoc", "The print job was refused"}};
  for (const Case& c : cases) {
    TToravelPDFLibrary f;
    AddImagePrinter(f, Letter72(), c.RefuseIn);
    ASSERT_EQ(f.LoadFromFile(W(Dir.Write("one.pdf", PagesPdf({""}))), u""), 1);
    EXPECT_EQ(f.PrintDocument(u"Images", std::vector<TPDFPageRange>{{1, 1}}, 0x10), 0) << c.RefuseIn;
    EXPECT_EQ(f.LastRenderError(), c.Error);
  }
}

TEST_F(PrintTest, EmptyDocumentsSubmitNoJob) {
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  w.Table("/Root 1 0 R");
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("empty.pdf", w.Out)), u""), 1);
  EXPECT_EQ(f.PrintDocument(u"Images", 1, 5, 0x10), 1);
  ASSERT_NE(Last, nullptr);
  EXPECT_EQ(Last->Begins, 0);  // no job was started
}

TEST_F(PrintTest, AClaimedPageCountPrintsOnlyThePagesHeld) {
  // /Count claims 9,999,999,999 pages over a tree of two: printing every page
  // makes a job of two sheets (the budget), not 2^31.
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 9999999999 >>");
  w.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  w.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  w.Table("/Root 1 0 R");
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("claims.pdf", w.Out)), u""), 1);
  EXPECT_EQ(f.PageCount(), 2);
  EXPECT_EQ(f.PrintDocument(u"Images", 1, 2147483647, 0x10), 1);
  ASSERT_NE(Last, nullptr);
  EXPECT_EQ(Last->Pages.size(), 2u);
  EXPECT_EQ(Last->NewPages, 1);
}

TEST_F(PrintTest, PrintingForbiddenByThePermissionsGives403) {
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  const std::string enc = Dir.File("noprint.pdf");
  ASSERT_TRUE(Qpdf(Dir.Write("p.pdf", PagesPdf({""})), enc, "--encrypt user owner 128 --print=none --"));
  ASSERT_EQ(f.LoadFromFile(W(enc), u"user"), 1);
  EXPECT_EQ(f.PrintDocument(u"Images", 1, 1, 0x10), 0);
  EXPECT_EQ(f.LastErrorCode(), kErrPrintNotAllowed);
  EXPECT_NE(f.LastRenderError().find("permissions do not allow printing"), std::string::npos) << f.LastRenderError();
  EXPECT_TRUE(!Last || Last->Begins == 0);
}

TEST_F(PrintTest, EveryRefusalOfTheWholeFileLoadSaysWhy) {
  // Each way the print road refuses a file leaves its code and a text naming
  // the cause (the facade's text of the last failure).
  const std::string Enc = Dir.File("enc.pdf");
  ASSERT_TRUE(Qpdf(Dir.Write("p.pdf", PagesPdf({""})), Enc, "--encrypt user owner 128 --"));
  auto Doc = [](const std::string& RootEntries, const std::string& Trailer) {
    TestPdfWriter w;
    w.Obj(1, "<< " + RootEntries + " >>");
    w.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    w.Table(Trailer);
    return w.Out;
  };
  const struct {
    const char* What;
    std::string File;  // empty: no such file
    std::u16string Password;
    int Code;  // 0: the code stays as it was
    const char* Says;
  } Cases[] = {
      {"no file", "", u"", 0, "does not exist"},
      {"no header", Dir.Write("text.pdf", "Hello, world\n"), u"", kErrCouldNotOpen, "no PDF header"},
      {"no catalog", Dir.Write("nocat.pdf", Doc("/Pages 2 0 R", "/Info 1 0 R")), u"", kErrCouldNotOpen,
       "No document catalog"},
      {"no page tree", Dir.Write("nopages.pdf", Doc("", "/Root 1 0 R")), u"", kErrCouldNotOpen, "no page tree"},
      {"a wrong password", Enc, u"wrong", kErrBadPassword, "neither the file's user password nor its owner"},
      {"an unknown handler",
       Dir.Write("handler.pdf", Doc("/Pages 2 0 R", "/Root 1 0 R /Encrypt << /Filter /Kelvo /V 9 /R 9 >>")), u"",
       kErrBadPassword, "encryption is not supported"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.What);
    TToravelPDFLibrary f;
    const std::string Path = c.File.empty() ? Dir.File("missing.pdf") : c.File;
    EXPECT_EQ(f.LoadFromFile(W(Path), c.Password), 0);
    EXPECT_EQ(f.LastErrorCode(), c.Code);
    EXPECT_NE(f.LastRenderError().find(c.Says), std::string::npos) << f.LastRenderError();
  }
}

TEST_F(PrintTest, TheFilesOwnerPrintsWhateverThePermissions) {
  // Every file denies printing (P bit 3 clear). Who is the owner is qpdf's
  // verdict ("Supplied password is owner password" of --show-encryption): an
  // empty owner password makes the user password the owner's too in
  // revisions 2 to 4 (ISO 32000-1 7.6.3.3, algorithm 3, step a), and a
  // password equal to both is the owner's. In revision 6 an empty owner
  // password stays the empty string: the empty password opens the file as
  // its owner, so whoever has the user password may be the owner as well.
  const std::string Plain = Dir.Write("p.pdf", PagesPdf({kColourPages[2]}));
  const struct {
    const char* Method;
    const char* Options;  // after the two passwords, before "--"
  } Methods[] = {
      {"40-bit RC4", "40 --print=n"},
      {"128-bit RC4", "128 --use-aes=n --print=none"},
      {"128-bit AES", "128 --use-aes=y --print=none"},
      {"256-bit AES", "256 --print=none --allow-insecure"},
  };
  const struct {
    std::string User, Owner, Given;
    bool Prints;
  } Cases[] = {
      {"", "", "", true},
      {"user", "", "user", true},
      {"user", "user", "user", true},
      {"user", "owner", "owner", true},
      {"user", "owner", "user", false},
      {"", "owner", "", false},
  };
  int n = 0;
  for (const auto& m : Methods) {
    for (const auto& c : Cases) {
      SCOPED_TRACE(std::string(m.Method) + ", user \"" + c.User + "\" owner \"" + c.Owner + "\" given \"" + c.Given + "\"");
      const std::string Enc = Dir.File("enc" + std::to_string(++n) + ".pdf");
      ASSERT_TRUE(
          Qpdf(Plain, Enc, "--encrypt '" + c.User + "' '" + c.Owner + "' " + std::string(m.Options) + " --"));
      TToravelPDFLibrary f;
      AddImagePrinter(f);
      Last.reset();
      EXPECT_EQ(f.LoadFromFile(W(Enc), W(c.Given)), 1) << f.LastErrorCode() << " " << f.LastRenderError();
      const int Printed = f.PrintDocument(u"Images", 1, 1, 0x10);
      if (c.Prints) {
        EXPECT_EQ(Printed, 1) << f.LastErrorCode() << " " << f.LastRenderError();
        EXPECT_TRUE(Last && Last->Pages.size() == 1);
        // The decrypted content fills the page blue.
        if (Last && Last->Pages.size() == 1) EXPECT_EQ(Last->Pages[0]->GetPixel(288, 360), 0xFF0000u);
      } else {
        EXPECT_EQ(Printed, 0);
        EXPECT_EQ(f.LastErrorCode(), kErrPrintNotAllowed);
        EXPECT_FALSE(f.LastRenderError().empty());
        EXPECT_TRUE(!Last || Last->Begins == 0);
      }
    }
  }
}

TEST_F(PrintTest, FileJobHoldsThePagesAsDrawnOnScreen) {
  if (!kfvref::HaveProgram("pdfinfo") || !kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<std::string> pages = {"1 0 0 rg 72 72 200 300 re f 0 0 1 RG 4 w 72 600 m 500 700 l S",
                                          "0 1 0 rg 300 300 100 100 re f", "[6 3] 0 d 2 w 50 50 m 550 740 l S"};
  const std::string pdf = Dir.Write("job-in.pdf", PagesPdf(pages));
  const std::string job = Dir.File("job.pdf");
  TToravelPDFLibrary f;
  AddFilePrinter(f, job);
  ASSERT_EQ(f.LoadFromFile(W(pdf), u""), 1);
  ASSERT_EQ(f.PrintDocument(u"File", 1, 3, f.PrintOptions(0, 1, u"KelvoPDF Folvane Printing")), 1);
  std::string info;
  ASSERT_TRUE(kfvref::RunProgram({"pdfinfo", job}, 60, &info));
  EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +3"));
  EXPECT_THAT(info, ::testing::ContainsRegex("Page size: +612 x 792 pts"));
  // The printed pages rasterised by pdftoppm against our own screen render.
  TToravelPDFLibrary v;
  const int h = v.DAOpenFile(W(pdf), u"");
  ASSERT_GT(h, 0);
  for (int p = 1; p <= 3; ++p) {
    TMemoryStream png;
    ASSERT_EQ(v.DARenderPageToStream(h, v.DAFindPage(h, p), kRenderFormatPNG, 96, png), 1);
    kfvref::TRefImage ours, printed;
    ASSERT_TRUE(kfvref::LoadPNGFromMemory(png.Bytes(), ours));
    ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::Poppler, job, p, 96, Dir.File("ref"), printed));
    const kfvref::TGateResult r = kfvref::CompareImages(ours, printed);
    EXPECT_TRUE(r.Pass) << "page " << p << ": " << r.Summary();
  }
}

// Pages left blank by their content are pages of the job all the same:
// pdfinfo counts them in the job file, and pdftoppm finds each marked page
// on its own sheet.
TEST_F(PrintTest, EveryPageAskedIsInTheFileJobBlankOrNot) {
  if (!kfvref::HaveProgram("pdfinfo") || !kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  const std::string mark = "0 0 1 rg 256 346 100 100 re f";
  struct Case {
    std::vector<std::string> Pages;
  } cases[] = {
      {{mark, ""}},        // blank last page
      {{"", mark}},        // blank first page
      {{mark, "", mark}},  // blank page between
      {{""}},              // one blank page
      {{"", "", ""}},      // nothing drawn anywhere
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string tag = "case " + std::to_string(n);
    const std::string pdf = Dir.Write("blank" + std::to_string(n) + ".pdf", PagesPdf(c.Pages));
    const std::string job = Dir.File("blank-job" + std::to_string(n++) + ".pdf");
    TToravelPDFLibrary f;
    AddFilePrinter(f, job);
    ASSERT_EQ(f.LoadFromFile(W(pdf), u""), 1) << tag;
    ASSERT_EQ(f.PrintDocument(u"File", 1, int(c.Pages.size()), f.PrintOptions(0, 1, u"blank")), 1) << tag;
    std::string info;
    ASSERT_TRUE(kfvref::RunProgram({"pdfinfo", job}, 60, &info)) << tag;
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +" + std::to_string(c.Pages.size()))) << tag;
    for (size_t p = 0; p < c.Pages.size(); ++p) {
      kfvref::TRefImage sheet;
      ASSERT_TRUE(
          kfvref::RenderReference(kfvref::TReference::Poppler, job, int(p + 1), 18, Dir.File("blankref"), sheet))
          << tag;
      const uint8_t* centre = sheet.Pixel(sheet.Width / 2, sheet.Height / 2);
      EXPECT_EQ(centre[2] == 255 && centre[0] == 0, !c.Pages[p].empty()) << tag << " page " << p + 1;
    }
  }
}

// "2,4" on the file printer: one job file of both pages, in that order (two
// jobs would leave only the second in the file).
TEST_F(PrintTest, APageListIsOneFileJob) {
  if (!kfvref::HaveProgram("pdfinfo") || !kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  const std::string job = Dir.File("list-job.pdf");
  TToravelPDFLibrary f;
  AddFilePrinter(f, job);
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("list.pdf", PagesPdf(kColourPages))), u""), 1);
  ASSERT_EQ(f.PrintDocument(u"File", {{2, 2}, {4, 4}}, f.PrintOptions(0, 1, u"list")), 1);
  std::string info;
  ASSERT_TRUE(kfvref::RunProgram({"pdfinfo", job}, 60, &info));
  EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +2"));
  const uint8_t expected[][3] = {{0, 255, 0}, {255, 255, 0}};
  for (int p = 1; p <= 2; ++p) {
    kfvref::TRefImage sheet;
    ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::Poppler, job, p, 18, Dir.File("listref"), sheet));
    const uint8_t* centre = sheet.Pixel(sheet.Width / 2, sheet.Height / 2);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(centre[k], expected[p - 1][k]) << "sheet " << p;
  }
}

// The reader keeps the shown file open for reading only while it prints the
// same file through a whole-file load of another facade: both work, and the
// open file still renders afterwards.
TEST_F(PrintTest, PrintsBesideAReadOnlyOpenOfTheSameFile) {
  const std::string pdf = Dir.Write("kept.pdf", PagesPdf({"0 0 1 rg 72 72 100 100 re f", "1 0 0 rg 72 72 50 50 re f"}));
  TToravelPDFLibrary view;
  view.SetDAOpenReadOnly(true);
  const int h = view.DAOpenFile(W(pdf), u"");
  ASSERT_GT(h, 0);
  TToravelPDFLibrary f;
  AddImagePrinter(f);
  ASSERT_EQ(f.LoadFromFile(W(pdf), u""), 1);
  ASSERT_EQ(f.PrintDocument(u"Images", 1, 2, f.PrintOptions(0, 1, u"kept")), 1);
  ASSERT_TRUE(Last);
  EXPECT_EQ(Last->Pages.size(), 2u);
  TMemoryStream png;
  EXPECT_EQ(view.DARenderPageToStream(h, view.DAFindPage(h, 2), kRenderFormatPNG, 72, png), 1);
  EXPECT_GT(png.Bytes().size(), 0u);
}

// A closed wavy ring of Segs segments about (Cx, Cy), as path operators.
std::string WavyRing(int Segs, double Cx, double Cy, double R, double Wave) {
  std::string s;
  char buf[64];
  for (int i = 0; i < Segs; ++i) {
    const double a = 2 * 3.141592653589793 * i / Segs;
    const double r = R + Wave * std::sin(a * 40);
    std::snprintf(buf, sizeof buf, "%.2f %.2f %s\n", Cx + r * std::cos(a), Cy + r * std::sin(a), i ? "l" : "m");
    s += buf;
  }
  return s + "h ";
}

// A clip of thousands of segments around hundreds of fills: the job holds the
// clip once, not once a fill (it then grew with fills x segments, megabytes
// here, a gigabyte on real pages), and still draws what the page draws.
// Nested long clips, short clips inside them, q/Q around every fill and
// drawing after the clips end are in it.
TEST_F(PrintTest, ALongClipIsWrittenOnceAndStillClips) {
  if (!kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  constexpr int kSegs = 2000, kFills = 600;
  std::string c = "q " + WavyRing(kSegs, 306, 396, 230, 15) + "W n\n";
  char buf[128];
  for (int k = 0; k < kFills; ++k) {
    std::snprintf(buf, sizeof buf, "q %.3f %.3f %.3f rg %d %d 9 9 re f Q\n", (k % 7) / 7.0, (k % 5) / 5.0,
                  (k % 3) / 3.0, 60 + (k * 37) % 490, 130 + (k * 53) % 540);
    c += buf;
  }
  // A second long clip inside the first, even-odd: a ring whose hole shows nothing.
  c += "q " + WavyRing(kSegs / 2, 306, 396, 150, 8) + WavyRing(kSegs / 2, 306, 396, 60, 4) + "W* n\n";
  c += "0 0.5 0 rg 100 200 412 400 re f\n";
  c += "q 280 380 60 40 re W n 1 0 1 rg 0 0 612 792 re f Q\n";  // a short clip inside both
  c += "0 0 1 rg 150 380 30 30 re f Q\n";
  c += "1 0.5 0 rg 300 560 120 60 re f Q\n";  // back to the first clip only
  c += "0.2 0.2 0.2 rg 20 20 60 60 re f\n";   // no clip at all
  const std::string pdf = Dir.Write("long-clip.pdf", PagesPdf({c}));
  const std::string job = Dir.File("long-clip-job.pdf");
  TToravelPDFLibrary f;
  AddFilePrinter(f, job);
  ASSERT_EQ(f.LoadFromFile(W(pdf), u""), 1);
  ASSERT_EQ(f.PrintDocument(u"File", 1, 1, f.PrintOptions(0, 1, u"long clip")), 1);
  // The clips' points once (about 14 bytes each) and each fill's operators:
  // some tens of kilobytes, where a clip a fill takes 30 MB.
  EXPECT_LT(std::filesystem::file_size(job), 400u * 1024);
  kfvref::TRefImage page, printed;
  ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::Poppler, pdf, 1, 96, Dir.File("in"), page));
  ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::Poppler, job, 1, 96, Dir.File("job"), printed));
  const kfvref::TGateResult r = kfvref::CompareImages(page, printed);
  EXPECT_TRUE(r.Pass) << r.Summary();
}

// A queue of its own for each test, beside the queue "KelvoTest" of a private
// cupsd (scripts/local-cupsd.sh, started by .ci/run) and writing each job as a
// PDF file into that queue's folder: tests run side by side, and a job of one
// must not be taken for another's. Media is the sheet the queue prints on by
// default, as CUPS tells it (hundredths of a millimetre).
struct TTestQueue {
  std::string Name, Out;
  cups_size_t Media{};
  TTestQueue() = default;
  TTestQueue(const TTestQueue&) = delete;
  TTestQueue& operator=(const TTestQueue&) = delete;
  ~TTestQueue() {
    if (!Name.empty()) kfvref::RunProgram({"lpadmin", "-x", Name}, 60, nullptr);
  }
};

// False when no cupsd with the queue "KelvoTest" answers or no queue could be
// added beside it.
bool FindTestQueue(TTestQueue& Q, const std::string& Name) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "KelvoTest", nullptr);
  if (!dest) return false;
  const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
  std::string u = uri ? uri : "";
  cupsFreeDests(1, dest);
  EXPECT_EQ(u.rfind("file:", 0), 0u) << u;
  if (u.rfind("file:", 0) != 0) return false;
  u.erase(0, 5);
  while (u.size() > 1 && u[0] == '/' && u[1] == '/') u.erase(0, 1);
  const std::string own = Name + std::to_string(::getpid());
  const std::string out = (std::filesystem::path(u).parent_path() / (own + ".pdf")).string();
  std::error_code ec;
  std::filesystem::remove(out, ec);
  std::string said;
  if (!kfvref::RunProgram({"lpadmin", "-p", own, "-E", "-v", "file://" + out, "-P",
                           "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"},
                          60, &said)) {
    ADD_FAILURE() << "the cupsd took no queue " << own << ": " << said;
    return false;
  }
  Q.Name = own;
  Q.Out = out;
  dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, own.c_str(), nullptr);
  cups_dinfo_t* info = dest ? cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest) : nullptr;
  const bool haveMedia = info && cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &Q.Media);
  if (info) cupsFreeDestInfo(info);
  if (dest) cupsFreeDests(1, dest);
  EXPECT_TRUE(haveMedia);
  return haveMedia;
}

// Queue names are matched without regard to case.
std::string Lower(std::string S) {
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

bool HaveTestCupsd() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "KelvoTest", nullptr);
  if (dest) cupsFreeDests(1, dest);
  return dest != nullptr;
}

int TestQueueJobCount(const TTestQueue& Q) {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Q.Name.c_str(), 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(n, jobs);
  return n;
}

// The queue's newest job once it has ended and its file is written (or after
// five minutes: the filters of a loaded machine of two cores may be slow).
struct TQueueJob {
  int Count = 0, State = 0;
  std::string Title, Format;
};
TQueueJob WaitForTestQueueJob(const TTestQueue& Q) {
  TQueueJob job;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < deadline) {
    cups_job_t* jobs = nullptr;
    job.Count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Q.Name.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int newest = -1;
    for (int i = 0; i < job.Count; ++i)
      if (newest < 0 || jobs[i].id > jobs[newest].id) newest = i;
    if (newest >= 0) {
      job.State = jobs[newest].state;
      job.Title = jobs[newest].title ? jobs[newest].title : "";
      job.Format = jobs[newest].format ? jobs[newest].format : "";
    }
    cupsFreeJobs(job.Count, jobs);
    if (job.State >= IPP_JSTATE_CANCELED && std::filesystem::exists(Q.Out)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return job;
}

TEST_F(PrintTest, PrintsThroughACupsQueue) {
  TTestQueue queue;
  if (!HaveTestCupsd()) GTEST_SKIP() << "no cupsd with the queue KelvoTest answers (CI starts one)";
  ASSERT_TRUE(FindTestQueue(queue, "KelvoPrint"));
  const cups_size_t& media = queue.Media;
  const std::string& out = queue.Out;
  // Three pages, each with a square of its own colour inside the printable area.
  TToravelPDFLibrary f;
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("cups.pdf", PagesPdf({"1 0 0 rg 50 50 100 100 re f", "0 1 0 rg 40 40 90 90 re f",
                                                             "0 0 1 rg 400 500 100 100 re f"}))),
                           u""),
            1);
  const int before = TestQueueJobCount(queue);
  EXPECT_EQ(f.PrintDocument(u"no-such-queue", 0, 99, f.PrintOptions(0, 1, u"x")), 0);
  EXPECT_EQ(TestQueueJobCount(queue), before);
  ASSERT_EQ(f.PrintDocument(UTF8ToWide(Lower(queue.Name)), 0, 99, f.PrintOptions(0, 1, u"KelvoPDF Folvane Printing")),
            1);
  const TQueueJob job = WaitForTestQueueJob(queue);
  EXPECT_EQ(job.Count, before + 1);
  EXPECT_EQ(job.State, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(job.Title, "KelvoPDF Folvane Printing");
  EXPECT_EQ(job.Format, "application/pdf");
  ASSERT_TRUE(std::filesystem::exists(out));
  std::string pdfinfo;
  ASSERT_TRUE(kfvref::RunProgram({"pdfinfo", out}, 60, &pdfinfo));
  EXPECT_THAT(pdfinfo, ::testing::ContainsRegex("Pages: +3"));
  // Every sheet is the queue's default media.
  const double sw = media.width * 72.0 / 2540, sh = media.length * 72.0 / 2540;
  for (int p = 1; p <= 3; ++p) {
    std::string box;
    ASSERT_TRUE(
        kfvref::RunProgram({"pdfinfo", "-f", std::to_string(p), "-l", std::to_string(p), "-box", out}, 60, &box));
    const auto at = box.find("MediaBox:");
    ASSERT_NE(at, std::string::npos) << box;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(std::sscanf(box.c_str() + at + 9, "%lf %lf %lf %lf", &x1, &y1, &x2, &y2), 4) << box;
    EXPECT_NEAR(x2 - x1, sw, 1.0) << "page " << p;
    EXPECT_NEAR(y2 - y1, sh, 1.0) << "page " << p;
  }
  // The printed sheets rasterised by pdftoppm: the 612 x 792 page, unscaled and
  // centred on the sheet, shows each page's square where the page has it.
  if (!kfvref::HaveProgram("pdftoppm")) return;
  const double offX = (sw - 612) / 2, offY = (sh - 792) / 2;
  struct Marker {
    double X, Y;  // the square's centre in page points
    uint8_t R, G, B;
  } markers[] = {{100, 100, 255, 0, 0}, {85, 85, 0, 255, 0}, {450, 550, 0, 0, 255}};
  for (int p = 1; p <= 3; ++p) {
    kfvref::TRefImage sheet;
    ASSERT_TRUE(kfvref::RenderReference(kfvref::TReference::Poppler, out, p, 72, Dir.File("cupsref"), sheet));
    const Marker& m = markers[p - 1];
    const uint8_t* px = sheet.Pixel(int(m.X + offX), int(sh - (m.Y + offY)));
    EXPECT_EQ(px[0], m.R) << "page " << p;
    EXPECT_EQ(px[1], m.G) << "page " << p;
    EXPECT_EQ(px[2], m.B) << "page " << p;
    // The other pages' squares are not on this sheet.
    const Marker& o = markers[p == 3 ? 0 : 2];
    const uint8_t* white = sheet.Pixel(int(o.X + offX), int(sh - (o.Y + offY)));
    EXPECT_EQ(white[0] + white[1] + white[2], 3 * 255) << "page " << p;
  }
}

// A blank last page reaches the queue as a sheet of the job, and a page list
// as one job.
TEST_F(PrintTest, ABlankLastPageAndAPageListAreOneCupsJob) {
  TTestQueue queue;
  if (!HaveTestCupsd()) GTEST_SKIP() << "no cupsd with the queue KelvoTest answers (CI starts one)";
  ASSERT_TRUE(FindTestQueue(queue, "KelvoBlank"));
  TToravelPDFLibrary f;
  ASSERT_EQ(f.LoadFromFile(W(Dir.Write("cups-blank.pdf", PagesPdf({"1 0 0 rg 50 50 100 100 re f", ""}))), u""), 1);
  ASSERT_EQ(f.PrintDocument(UTF8ToWide(queue.Name), 1, 2, f.PrintOptions(0, 1, u"blank")), 1);
  EXPECT_EQ(WaitForTestQueueJob(queue).State, IPP_JSTATE_COMPLETED);
  std::string info;
  ASSERT_TRUE(kfvref::RunProgram({"pdfinfo", queue.Out}, 60, &info));
  EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +2"));
  // "1,4" with page 4 blank: one job of both.
  ASSERT_EQ(f.LoadFromFile(
                W(Dir.Write("cups-list.pdf", PagesPdf({kColourPages[0], kColourPages[1], kColourPages[2], ""}))), u""),
            1);
  std::filesystem::remove(queue.Out);
  const int before = TestQueueJobCount(queue);
  ASSERT_EQ(f.PrintDocument(UTF8ToWide(queue.Name), {{1, 1}, {4, 4}}, f.PrintOptions(0, 1, u"list")), 1);
  const TQueueJob job = WaitForTestQueueJob(queue);
  EXPECT_EQ(job.Count, before + 1);
  EXPECT_EQ(job.State, IPP_JSTATE_COMPLETED);
  ASSERT_TRUE(kfvref::RunProgram({"pdfinfo", queue.Out}, 60, &info));
  EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +2"));
}

}  // namespace
}  // namespace kfv
