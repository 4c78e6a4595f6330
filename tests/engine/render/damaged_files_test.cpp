// What the viewing road reads and draws, the print road loads and prints:
// damaged cross-reference data, an update whose /Prev names itself, an
// encrypted file with bytes before its header (offsets counted from the
// header), an /Encrypt that is no dictionary, object headers unlike their
// entries and a /Root naming no object load through the facade's whole-file
// load, and their pages print as they show.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/stream_filters.h"
#include "tests/engine/render/both_roads.h"

namespace kfv {
namespace {

const std::string kSquare = "0 0 1 rg 100 100 200 200 re f";

// Catalog 1, pages 2, page 3 (Letter), content 4 drawing kSquare.
TestPdfWriter OnePage() {
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>");
  w.Stream(4, "", kSquare);
  return w;
}

class DamagedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  }
  // Both roads open Pdf; the print road's page is the viewing road's.
  void ShowsAndPrints(const std::string& Name, const std::string& Pdf, const std::u16string& Password = u"") {
    SCOPED_TRACE(Name);
    const TBothRoads R = DrawBothRoads(Dir, Dir.Write(Name + ".pdf", Pdf), Password);
    ASSERT_EQ(R.ViewPages, 1) << "viewing road, code " << R.ViewCode;
    ASSERT_EQ(R.Viewed.size(), 1u);
    ASSERT_EQ(R.Loaded, 1) << "print road, code " << R.LoadCode;
    EXPECT_EQ(R.PrintPages, 1);
    ASSERT_EQ(R.PrintedPages.size(), 1u);
    // By hand: the square covers 100..300 in both directions.
    for (const kfvref::TRefImage* Img : {&R.Viewed[0], &R.PrintedPages[0]}) {
      EXPECT_EQ(ColourAt(*Img, 200, 200), 0x0000FF);
      EXPECT_EQ(ColourAt(*Img, 200, 350), 0xFFFFFF);
    }
    const kfvref::TGateResult Same = kfvref::CompareImages(R.Viewed[0], R.PrintedPages[0]);
    EXPECT_TRUE(Same.Pass) << Same.Summary();
  }
  TempFolder Dir;
};

TEST_F(DamagedFilesTest, AnXRefStmThatPointsIntoAnObject) {
  // The table's /XRefStm names an offset inside the content stream's data,
  // where no section can be read: the section is passed over (pdftoppm and
  // mutool draw the square) and its offset ends no object's text.
  TestPdfWriter w = OnePage();
  const size_t Inside = w.Out.find("200 200 re f");
  ASSERT_NE(Inside, std::string::npos);
  w.Table("/Root 1 0 R /XRefStm " + std::to_string(Inside));
  ShowsAndPrints("xrefstm-inside-an-object", w.Out);
}

TEST_F(DamagedFilesTest, OffsetsThatMissTheirObjects) {
  // Every entry seven bytes past its object: pdftoppm and mutool read the
  // file by its object headers.
  TestPdfWriter w = OnePage();
  for (auto& [Num, At] : w.Offsets) At.first += 7;
  w.Table("/Root 1 0 R");
  ShowsAndPrints("offsets-off", w.Out);
}

TEST_F(DamagedFilesTest, AnUpdateWhosePrevNamesItself) {
  // The update's /Prev names the update, not the table before it: its
  // objects 1 to 3 are listed nowhere the chain reaches.
  TestPdfWriter w = OnePage();
  w.Table("/Root 1 0 R");
  const int64_t Content =
      w.Obj(4, "<< /Length " + std::to_string(kSquare.size()) + " >>\nstream\n" + kSquare + "\nendstream");
  const int64_t Update = w.Size();
  w.Raw("xref\n4 1\n" + TestPdfWriter::Pad(Content, 10) + " 00000 n \ntrailer\n<< /Size 5 /Root 1 0 R /Prev " +
        std::to_string(Update) + " >>\n");
  w.Tail(Update);
  ShowsAndPrints("prev-loop", w.Out);
}

TEST_F(DamagedFilesTest, ACrossReferenceStreamThatCannotBeDecoded) {
  // Its /Filter is a reference, which no reader follows there (ISO 32000-1
  // 7.5.8.2 wants it direct): mutool reads the file by its object headers.
  TestPdfWriter w = OnePage();
  w.Obj(9, "/FlateDecode");
  std::string Rows = TestPdfWriter::Field(0, 1) + TestPdfWriter::Field(0, 4) + TestPdfWriter::Field(65535, 2);
  for (int n = 1; n <= 9; ++n) {
    const auto It = w.Offsets.find(n);
    Rows += It == w.Offsets.end()
                ? TestPdfWriter::Field(0, 7)
                : TestPdfWriter::Field(1, 1) + TestPdfWriter::Field(It->second.first, 4) + TestPdfWriter::Field(0, 2);
  }
  const int64_t X = w.Size();
  Rows += TestPdfWriter::Field(1, 1) + TestPdfWriter::Field(X, 4) + TestPdfWriter::Field(0, 2);
  const std::string Data = FlateCompress(Rows);
  w.Raw("10 0 obj\n<< /Type /XRef /Size 11 /W [1 4 2] /Root 1 0 R /Filter 9 0 R /Length " +
        std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream\nendobj\n");
  w.Tail(X);
  ShowsAndPrints("xref-stream", w.Out);
}

TEST_F(DamagedFilesTest, EncryptedWithBytesBeforeTheHeader) {
  // Offsets count from "%PDF-", twenty bytes in; the user password is empty.
  // qpdf, pdftoppm and mutool open it.
  TestPdfWriter w = OnePage();
  w.Table("/Root 1 0 R");
  const std::string Plain = Dir.Write("plain.pdf", w.Out), Enc = Dir.File("enc.pdf");
  ASSERT_TRUE(Qpdf(Plain, Enc, "--encrypt \"\" owner 128 --use-aes=n --"));
  ShowsAndPrints("junk-encrypted", std::string(19, 'J') + "\n" + ReadFileBytes(Enc));
}

TEST_F(DamagedFilesTest, AnEncryptEntryThatIsNoDictionary) {
  // Nothing is encrypted: pdftoppm and mutool draw the square of each.
  int n = 0;
  for (const std::string Encrypt : {"5", "/Standard", "null", "[1 2]", "9 0 R", "99 0 R"}) {
    SCOPED_TRACE(Encrypt);
    TestPdfWriter w = OnePage();
    w.Obj(9, "42");
    w.Table("/Root 1 0 R /Encrypt " + Encrypt);
    ShowsAndPrints("encrypt-" + std::to_string(++n), w.Out);
  }
}

TEST_F(DamagedFilesTest, AnObjectHeaderThatIsNotTheEntrys) {
  // The entry's offset holds the object with a header numbered 0, which no
  // object has, or with another generation than the entry's (mutool draws
  // that one). The viewing road reads the object there; so does the print road.
  const struct {
    const char* Name;
    const char* Header;
    const char* Damaged;
  } Cases[] = {
      {"catalog-numbered-0", "1 0 obj", "0 0 obj"},
      {"pages-numbered-0", "2 0 obj", "0 0 obj"},
      {"catalog-of-generation-1", "1 0 obj", "1 1 obj"},
  };
  for (const auto& c : Cases) {
    TestPdfWriter w = OnePage();
    w.Table("/Root 1 0 R");
    w.Out.replace(w.Out.find(c.Header), 7, c.Damaged);
    ShowsAndPrints(c.Name, w.Out);
  }
}

TEST_F(DamagedFilesTest, AnUpdateWhoseRootNamesNoObject) {
  // The update's trailer names object 0 or one the file lacks as /Root; the
  // table before it names the catalog (pdftoppm draws the square).
  for (const std::string Root : {"0 0 R", "9 0 R"}) {
    TestPdfWriter w = OnePage();
    const int64_t Table = w.Table("/Root 1 0 R");
    const int64_t Update = w.Size();
    w.Raw("xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 5 /Root " + Root + " /Prev " + std::to_string(Table) +
          " >>\n");
    w.Tail(Update);
    ShowsAndPrints("update-root-" + Root.substr(0, 1), w.Out);
  }
}

}  // namespace
}  // namespace kfv
