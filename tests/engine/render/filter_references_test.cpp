// Streams whose /Filter or /DecodeParms (or an item of their arrays) is an
// indirect object: content, images, font programs and object streams decode
// and draw on both roads as pdftoppm draws them.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/stream_filters.h"
#include "tests/engine/render/both_roads.h"

namespace kfv {
namespace {

const long kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// Rows of Width bytes, each behind a PNG filter-type byte 0 (None); the last
// row is filled up with spaces.
std::string PngRows(const std::string& Data, size_t Width) {
  std::string Out;
  for (size_t i = 0; i < Data.size(); i += Width) Out += '\0' + Data.substr(i, Width);
  if (Data.size() % Width) Out.append(Width - Data.size() % Width, ' ');
  return Out;
}

// One Letter page: catalog 1, pages 2, page 3 with Resources, content 4.
TestPdfWriter OnePage(const std::string& ContentDict, const std::string& ContentData,
                      const std::string& Resources = "<< >>") {
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " + Resources + " >>");
  w.Stream(4, ContentDict, ContentData);
  return w;
}

const std::string kSquare = "0 0 1 rg 100 100 200 200 re f";

class FilterReferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kfvref::HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  }
  // Both roads draw page 1 of Pdf; Check runs on each picture, and on the
  // reference's (pdftoppm unless said).
  template <typename F>
  void OnBothRoads(const std::string& Name, const std::string& Pdf, F Check,
                   kfvref::TReference Reference = kfvref::TReference::Poppler) {
    SCOPED_TRACE(Name);
    const std::string Path = Dir.Write(Name + ".pdf", Pdf);
    kfvref::TRefImage Poppler;
    ASSERT_TRUE(kfvref::RenderReference(Reference, Path, 1, 96, Dir.File("ref"), Poppler));
    {
      SCOPED_TRACE(std::string(kfvref::ReferenceName(Reference)) + " (the fixture itself)");
      Check(Poppler, Poppler);
    }
    const TBothRoads R = DrawBothRoads(Dir, Path);
    ASSERT_EQ(R.ViewPages, 1);
    ASSERT_EQ(R.Viewed.size(), 1u);
    {
      SCOPED_TRACE("viewing road");
      Check(R.Viewed[0], Poppler);
    }
    ASSERT_EQ(R.Loaded, 1);
    ASSERT_EQ(R.PrintedPages.size(), 1u);
    {
      SCOPED_TRACE("print road");
      Check(R.PrintedPages[0], Poppler);
    }
  }
  TempFolder Dir;
};

void CheckSquare(const kfvref::TRefImage& Img, const kfvref::TRefImage&) {
  // By hand: the square covers 100..300 in both directions.
  EXPECT_EQ(ColourAt(Img, 200, 200), kBlue);
  EXPECT_EQ(ColourAt(Img, 200, 350), kWhite);
}

TEST_F(FilterReferencesTest, ContentStreams) {
  {
    TestPdfWriter w = OnePage("/Filter 18 0 R", FlateCompress(kSquare));
    w.Obj(18, "[/FlateDecode]");
    w.Table("/Root 1 0 R");
    OnBothRoads("filter-is-a-reference", w.Out, CheckSquare);
  }
  {
    TestPdfWriter w = OnePage("/Filter [18 0 R] /DecodeParms [19 0 R]", FlateCompress(PngRows(kSquare, 9)));
    w.Obj(18, "/FlateDecode");
    w.Obj(19, "<< /Predictor 12 /Columns 9 >>");
    w.Table("/Root 1 0 R");
    OnBothRoads("items-are-references", w.Out, CheckSquare);
  }
  {
    TestPdfWriter w = OnePage("/Filter /FlateDecode /DecodeParms 19 0 R", FlateCompress(PngRows(kSquare, 9)));
    w.Obj(19, "<< /Predictor 12 /Columns 9 >>");
    w.Table("/Root 1 0 R");
    OnBothRoads("parms-are-a-reference", w.Out, CheckSquare);
  }
}

TEST_F(FilterReferencesTest, ChainsOfReferences) {
  // /Filter, or an item of its array, names an object that is a reference
  // itself: mutool follows the chain and draws the square (pdftoppm does
  // not); both roads follow it alike. A chain that loops or leads nowhere
  // gives no filter, and the still compressed data draws nothing (mutool too).
  if (!kfvref::HaveProgram("mutool")) GTEST_SKIP() << "mupdf-tools missing";
  const struct {
    const char* Name;
    const char* Dict;
    bool Drawn;
  } Cases[] = {
      {"reference-to-a-reference", "/Filter 18 0 R", true},
      {"item-is-a-reference-to-a-reference", "/Filter [18 0 R]", true},
      {"references-in-a-loop", "/Filter 20 0 R", false},
      {"item-references-in-a-loop", "/Filter [20 0 R]", false},
      {"reference-to-no-object", "/Filter [99 0 R]", false},
  };
  for (const auto& c : Cases) {
    TestPdfWriter w = OnePage(c.Dict, FlateCompress(kSquare));
    w.Obj(18, "19 0 R");
    w.Obj(19, "/FlateDecode");
    w.Obj(20, "21 0 R");
    w.Obj(21, "20 0 R");
    w.Table("/Root 1 0 R");
    OnBothRoads(
        c.Name, w.Out,
        [&c](const kfvref::TRefImage& Img, const kfvref::TRefImage&) {
          EXPECT_EQ(ColourAt(Img, 200, 200), c.Drawn ? kBlue : kWhite);
          EXPECT_EQ(ColourAt(Img, 200, 350), kWhite);
        },
        kfvref::TReference::MuPDF);
  }
}

TEST_F(FilterReferencesTest, Images) {
  // A red and a green sample, each drawn 100 points wide: the image decoder
  // reads /Filter and /DecodeParms as text, made of their resolved values.
  TestPdfWriter w = OnePage("", "q 200 0 0 100 100 400 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>");
  w.Stream(5,
           "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
           "/Filter 20 0 R /DecodeParms [21 0 R]",
           FlateCompress(PngRows(std::string("\xff\x00\x00\x00\xff\x00", 6), 6)));
  w.Obj(20, "[/FlateDecode]");
  w.Obj(21, "<< /Predictor 15 /Colors 3 /Columns 2 >>");
  w.Table("/Root 1 0 R");
  OnBothRoads("image", w.Out, [](const kfvref::TRefImage& Img, const kfvref::TRefImage&) {
    EXPECT_EQ(ColourAt(Img, 150, 450), kRed);
    EXPECT_EQ(ColourAt(Img, 250, 450), kGreen);
  });
}

TEST_F(FilterReferencesTest, FontPrograms) {
  const std::string Font = ReadFileBytes(kDejaVuSans);
  if (Font.empty()) GTEST_SKIP() << "DejaVu Sans missing";
  // Embedded DejaVu Sans under the name Courier: a font program that does
  // not decode leaves a Courier substitute, whose glyphs differ.
  std::string Text;
  for (int i = 0; i < 5; ++i)
    Text += "BT /F1 96 Tf " + std::to_string(60 + 100 * i) + " 500 Td (" + std::string(1, "HaWgy"[i]) + ") Tj ET ";
  TestPdfWriter w = OnePage("", Text, "<< /Font << /F1 6 0 R >> >>");
  w.Obj(6, "<< /Type /Font /Subtype /TrueType /BaseFont /Courier /FontDescriptor 7 0 R >>");
  w.Obj(7,
        "<< /Type /FontDescriptor /FontName /Courier /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
        "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>");
  w.Stream(8, "/Filter [22 0 R] /Length1 " + std::to_string(Font.size()), FlateCompress(Font));
  w.Obj(22, "/FlateDecode");
  w.Table("/Root 1 0 R");
  OnBothRoads("font", w.Out, [](const kfvref::TRefImage& Img, const kfvref::TRefImage& Poppler) {
    const kfvref::TGateResult r = kfvref::CompareImages(Img, Poppler);
    EXPECT_TRUE(r.Pass) << r.Summary();
  });
}

TEST_F(FilterReferencesTest, ObjectStreams) {
  // Catalog, page tree and page lie in object stream 10, whose /Filter array
  // holds a reference.
  TestPdfWriter w;
  const std::vector<std::pair<int, std::string>> Objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>"}};
  std::string Index, Data;
  for (const auto& [n, text] : Objects) {
    Index += std::to_string(n) + " " + std::to_string(Data.size()) + " ";
    Data += text + "\n";
  }
  w.Stream(4, "", kSquare);
  w.Stream(10, "/Type /ObjStm /N 3 /First " + std::to_string(Index.size()) + " /Filter [30 0 R]",
           FlateCompress(Index + Data));
  w.Obj(30, "/FlateDecode");
  w.XRefStream(11, "/Root 1 0 R", {{1, {10, 0}}, {2, {10, 1}}, {3, {10, 2}}});
  OnBothRoads("object-stream", w.Out, CheckSquare);
}

}  // namespace
}  // namespace kfv
