// Form and image XObjects, inline images, optional content and annotations,
// as device calls. The page is 612 x 792 points at 72 dpi, so a page point
// (x, y) is the device point (x, 792 - y).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/stream_filters.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/render/brakapdf.h"
#include "engine/render/content_interpreter.h"
#include "engine/render/optional_content.h"
#include "engine/render/stamp_appearances.h"
#include "tests/engine/images/jbig2_stream_writer.h"
#include "tests/engine/images/jpeg_writer.h"
#include "tests/engine/render/pdf_files.h"
#include "tests/engine/render/render_fixture.h"

namespace kfv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records images too: bound to a small bitmap so that pictures reach
// DrawImagePoints or DrawSurfacePoints, which log the parallelogram, the size
// and the first pixel (colour and opacity; a stencil's in the colour given).
class TImageRecordingDevice : public TRecordingDevice {
 public:
  void DrawSurfacePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                         const TBRKSurface& Surface, TColor Color) override {
    DrawImagePoints(ULX, ULY, URX, URY, LLX, LLY, BitmapFromSurface(Surface, Color));
  }
  void DrawImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                       const TBRKBitmap& BM) override {
    int alpha = 255;
    if (BM.PixelFormat() == TBRKPixelFormat::pf32bit && BM.HasAlpha()) alpha = BM.ScanLine(0)[3];
    Add("Image " + N(ULX) + " " + N(ULY) + " " + N(URX) + " " + N(URY) + " " + N(LLX) + " " + N(LLY) + " " +
        std::to_string(BM.Width()) + "x" + std::to_string(BM.Height()) + " " + Hex(BM.GetPixel(0, 0)) + " " +
        std::to_string(alpha));
  }
};

class XObjectTest : public RenderFixture {
 protected:
  XObjectTest() { Img.UseGDIPlusModel(Surface.Canvas(), RendererDefaultGDIPlusSettings()); }

  std::vector<std::string> Draw(const std::string& Content, const std::string& Resources = "<< >>",
                                const std::string& PageExtra = "") {
    R.PageDict = Page(Content, Resources, PageExtra);
    Img.Log.clear();
    R.OnFindObject = Find();
    R.DPI = 72;
    R.DeviceOverride = &Img;
    R.Render();
    return Img.Log;
  }
  // Renders the page for a destination (the printer's too) on the image device.
  std::vector<std::string> DrawFor(TPDFRenderDest Dest, const std::string& Content, const std::string& PageExtra,
                                   const std::string& Resources = "<< >>") {
    R.PageDict = Page(Content, Resources, PageExtra);
    Img.Log.clear();
    R.OnFindObject = Find();
    R.DPI = 72;
    R.Destination = Dest;
    R.CanvasMat = R.StartMatrix = TPDFXForm{1, 0, 0, -1, 0, 792};
    R.RenderContent(Img, R.PageDict, nullptr, nullptr);
    return Img.Log;
  }
  TPDFIndRef* Ref(int N) { return S.NewIndirectRef(N, 0); }
  // F or N for each painted path in order: filled/stroked, or ended unpainted
  // (a path ended as a clip is no painted path).
  static std::string Painted(const std::vector<std::string>& Log) {
    std::string out;
    std::string last;
    for (const std::string& s : Log) {
      if (s == "FillPath" || s == "StrokePath") out += 'F';
      if (s == "NullPath" && last.rfind("SetClippingPath", 0) != 0) out += 'N';
      if (s != "GetClip" && s.rfind("BeginPath", 0) != 0) last = s;
    }
    return out;
  }

  TBRKBitmap Surface{8, 8, TBRKPixelFormat::pf24bit};
  TImageRecordingDevice Img;
};

// ---------------------------------------------------------------- optional content

TEST_F(XObjectTest, MembershipPolicies) {
  // Groups 10 (shown) and 11 (hidden); 12 is not listed; 13 is no dictionary.
  Define(10, "<< /Type /OCG /Name (A) >>");
  Define(11, "<< /Type /OCG /Name (B) >>");
  Define(12, "<< /Type /OCG /Name (C) >>");
  Define(13, "[ 10 0 R ]");
  const TBRKOCGStateList list = {{Ref(10), true}, {Ref(11), false}};
  struct Case {
    const char* Dict;
    bool Want;
  } cases[] = {
      {"<< /OCGs [10 0 R 11 0 R] /P /AllOn >>", false},
      {"<< /OCGs [10 0 R 11 0 R] /P /AnyOn >>", true},
      {"<< /OCGs [10 0 R 11 0 R] /P /AllOff >>", false},
      {"<< /OCGs [10 0 R 11 0 R] /P /AnyOff >>", true},
      {"<< /OCGs [10 0 R 11 0 R] >>", true},  // AnyOn
      {"<< /OCGs [11 0 R] >>", false},
      {"<< /OCGs 11 0 R /P /AllOff >>", true},
      {"<< /OCGs 12 0 R /P /AllOn >>", true},  // a group the list lacks is on
      {"<< /OCGs [10 0 R 11 0 R] /P /Unknown >>", false},
      // Without members nothing is hidden, whatever the policy.
      {"<< /P /AllOff >>", true},
      {"<< /OCGs [] /P /AnyOn >>", true},
      {"<< /OCGs [] /P /AnyOff >>", true},
      {"<< /OCGs [(x) 99 0 R 13 0 R] /P /AnyOn >>", true},  // no reference to a group dictionary
      // Visibility expressions are not read.
      {"<< /OCGs [11 0 R] /P /AnyOn /VE [/Or 10 0 R] >>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOCMDVisible(Dict(c.Dict), list, Find()), c.Want) << c.Dict;

  // An empty list: every group on.
  for (auto [p, want] : {std::pair{"AllOn", true}, {"AnyOn", true}, {"AllOff", false}, {"AnyOff", false}})
    EXPECT_EQ(IsOCMDVisible(Dict(std::string("<< /OCGs [10 0 R 11 0 R] /P /") + p + " >>"), {}, Find()), want) << p;

  // Entries compare by object and generation number; every entry of a group must show.
  const TBRKOCGStateList twice = {
      {Ref(10), false}, {Ref(10), true}, {S.NewIndirectRef(11, 1), false}, {nullptr, false}};
  EXPECT_FALSE(OCGShows(twice, Ref(10)));
  EXPECT_TRUE(OCGShows(twice, Ref(11)));
  EXPECT_EQ(OCGLastState(twice, Ref(10)), std::optional<bool>(true));
  EXPECT_EQ(OCGLastState(twice, Ref(12)), std::nullopt);
}

TEST_F(XObjectTest, MarkedContentVisibility) {
  Define(10, "<< /Type /OCG /Name (Shown) >>");
  Define(11, "<< /Type /OCG /Name (Hidden) >>");
  Define(20, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>");
  Define(21, "<< /Type /OCMD /OCGs [11 0 R] /P /AllOff >>");
  Define(22, "<< /Type /OCMD /P /AllOff >>");
  Define(23, "<< /Type /Other >>");
  DefineStream(30, "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] >>", "/OC /H BDC 1 1 1 1 re f");
  R.OCGStateList = {{Ref(10), true}, {Ref(11), false}};
  const std::string res =
      "<< /Properties << /S 10 0 R /H 11 0 R /AllOn 20 0 R /AllOffH 21 0 R /Empty 22 0 R /Other 23 0 R "
      "/Direct << /Type /OCG >> /M#41 11 0 R >> /XObject << /Fm 30 0 R >> >>";
  const char* f = " 0 0 1 1 re f ";
  struct Case {
    std::string Content;
    const char* Want;
  } cases[] = {
      {std::string("/OC /S BDC") + f + "EMC" + f, "FF"},
      {std::string("/OC /H BDC") + f + "EMC" + f, "NF"},
      // Nested content inside hidden content stays hidden, shown group or not.
      {std::string("/OC /H BDC /OC /S BDC") + f + "EMC" + f + "EMC" + f, "NNF"},
      {std::string("/OC /H BDC /OC /AllOffH BDC") + f + "EMC EMC" + f, "NF"},
      {std::string("/OC /S BDC /OC /AllOffH BDC") + f + "EMC EMC", "F"},
      {std::string("/OC /AllOn BDC") + f + "EMC", "N"},
      {std::string("/OC /Empty BDC") + f + "EMC", "F"},
      {std::string("/OC /Other BDC") + f + "EMC", "F"},
      // Other tags, direct properties and unknown names change nothing.
      {std::string("/Span BMC") + f + "EMC", "F"},
      {std::string("/P /H BDC") + f + "EMC", "F"},
      {std::string("/OC << /Type /OCG >> BDC") + f + "EMC", "F"},
      {std::string("/OC /Direct BDC") + f + "EMC", "F"},
      {std::string("/OC /Missing BDC") + f + "EMC", "F"},
      {std::string("/OC /MA BDC") + f + "EMC", "N"},  // the resource's name is written /M#41
      // Unbalanced: the hidden part lasts to the end of its content.
      {std::string("/OC /H BDC") + f + f, "NN"},
      // A form's unclosed marked content ends with the form.
      {std::string("/Fm Do") + f, "NF"},
      // Nothing of a form in hidden content, not even its clip.
      {std::string("/OC /H BDC /Fm Do EMC") + f, "F"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> log = Draw(c.Content, res);
    EXPECT_EQ(Painted(log), c.Want) << c.Content;
  }
}

TEST_F(XObjectTest, OptionalContentOfXObjects) {
  Define(10, "<< /Type /OCG /Name (A) >>");
  Define(11, "<< /Type /OCMD /OCGs 10 0 R >>");
  auto form = [&](int N, const std::string& Oc) {
    DefineStream(N, "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] " + Oc + " >>", "0 0 1 1 re f");
  };
  form(20, "/OC 10 0 R");
  form(21, "/OC 11 0 R");
  form(22, "/OC << /Type /OCG >>");  // not a reference: no test
  form(23, "");
  const std::string res = "<< /XObject << /G 20 0 R /M 21 0 R /D 22 0 R /N 23 0 R >> >>";
  auto drawn = [&](const std::string& Name) { return Only(Draw("/" + Name + " Do", res), "FillPath").size() == 1; };

  R.OCGStateList = {};
  EXPECT_TRUE(drawn("G"));
  EXPECT_TRUE(drawn("M"));
  R.OCGStateList = {{Ref(10), false}};
  EXPECT_FALSE(drawn("G"));
  EXPECT_FALSE(drawn("M"));
  EXPECT_TRUE(drawn("D"));
  EXPECT_TRUE(drawn("N"));
  // For an XObject's group the last entry counts.
  R.OCGStateList = {{Ref(10), false}, {Ref(10), true}};
  EXPECT_TRUE(drawn("G"));
  R.OCGStateList = {{Ref(10), true}, {Ref(10), false}};
  EXPECT_FALSE(drawn("G"));
}

// ---------------------------------------------------------------- forms

TEST_F(XObjectTest, FormIsDrawnUnderItsMatrixInsideItsBox) {
  DefineStream(
      10, "<< /Type /XObject /Subtype /Form /Matrix [2 0 0 2 10 0] /BBox [0 0 10 10] /Group << /S /Transparency >> >>",
      "0 0 5 5 re f");
  const auto log = Draw("q 1 0 0 1 100 100 cm /Fm Do Q 0 0 1 1 re f", "<< /XObject << /Fm 10 0 R >> >>");
  // Form space (x, y) is page (100 + 10 + 2x, 100 + 2y).
  EXPECT_THAT(Paths(log), ElementsAre("BeginPath", "MoveTo 110 692", "LineTo 110 672", "LineTo 130 672",
                                      "LineTo 130 692", "ClosePath", "SetClippingPath evenodd", "NullPath",  // the box
                                      "BeginPath", "MoveTo 110 692", "LineTo 120 692", "LineTo 120 682",
                                      "LineTo 110 682", "ClosePath", "FillPath",
                                      // After Q the page's matrix again.
                                      "BeginPath", "MoveTo 0 792", "LineTo 1 792", "LineTo 1 791", "LineTo 0 791",
                                      "ClosePath", "FillPath"));
  // The clip of the box is undone after the form: the state saved before it comes back.
  std::vector<std::string> clips;
  for (const std::string& s : log)
    if (s.rfind("GetClip", 0) == 0 || s.rfind("SetClip ", 0) == 0) clips.push_back(s);
  EXPECT_THAT(clips, ElementsAre("GetClip 1", "GetClip 1", "SetClip 1", "SetClip 1"));
}

TEST_F(XObjectTest, FormStartsFromTheStateAtDoAndLeavesItAlone) {
  // The form sees the red fill and a width of 3; its own changes end with it.
  DefineStream(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 99 99] >>",
               "0 0 1 1 re f 0 0 m 1 1 l S 0 1 0 rg 7 w 2 2 1 1 re f");
  const auto log = Draw("1 0 0 rg 3 w /Fm Do 5 5 1 1 re f 0 0 m 1 1 l S", "<< /XObject << /Fm 10 0 R >> >>");
  EXPECT_THAT(Only(log, "FillColor"), ElementsAre("FillColor 0000FF", "FillColor 00FF00", "FillColor 0000FF"));
  EXPECT_THAT(Only(log, "LineWidth"), ElementsAre("LineWidth 3", "LineWidth 3"));
}

TEST_F(XObjectTest, FormsWithoutResourcesUseTheirCaller) {
  // The inner form has no /Resources: it finds /Inner in the outer form's, not the page's.
  DefineStream(10,
               "<< /Type /XObject /Subtype /Form /BBox [0 0 99 99] /Resources << /XObject << /Inner 11 0 R >> >> >>",
               "/Inner Do");
  DefineStream(11, "<< /Subtype /Form /BBox [0 0 99 99] >>", "/Leaf Do");
  DefineStream(12, "<< /Subtype /Form /BBox [0 0 99 99] >>", "0 0 1 1 re f");
  DefineStream(13, "<< /Subtype /Form /BBox [0 0 99 99] >>", "0 0 1 1 re S");
  Define(14, "<< /Type /XObject /Subtype /Form >>");  // no stream
  const auto log = Draw("/Outer Do /Direct Do /Dict Do /#4Ceaf Do Leaf Do",
                        "<< /XObject << /Outer 10 0 R /Leaf 12 0 R /Direct << /Subtype /Form >> /Dict 14 0 R >> >>");
  // /Inner's /Leaf is resolved through the outer form's resources (no /Leaf there: nothing);
  // the page's /Leaf, named with an escape, fills once; the other names draw nothing.
  EXPECT_EQ(Painted(log), "F");
  // A form whose /Type is no XObject does not inherit.
  Objects[11] = Stream("<< /Type /Pattern /Subtype /Form /BBox [0 0 99 99] >>", "/Leaf Do");
  Objects[10] = Stream("<< /Subtype /Form /BBox [0 0 99 99] >>", "/Inner Do");
  EXPECT_EQ(Painted(Draw("/Outer Do", "<< /XObject << /Outer 10 0 R /Inner 11 0 R /Leaf 12 0 R >> >>")), "");
  Objects[11] = Stream("<< /Subtype /Form /BBox [0 0 99 99] >>", "/Leaf Do");
  EXPECT_EQ(Painted(Draw("/Outer Do", "<< /XObject << /Outer 10 0 R /Inner 11 0 R /Leaf 12 0 R >> >>")), "F");
}

TEST_F(XObjectTest, FormRecursionIsBounded) {
  const std::string res = "<< /XObject << /A 10 0 R /B 11 0 R >> >>";
  // A form that draws itself: drawn once, the page goes on.
  DefineStream(10, "<< /Subtype /Form /BBox [0 0 99 99] >>", "0 0 1 1 re f /A Do");
  auto log = Draw("/A Do 5 5 1 1 re f", res);
  EXPECT_EQ(Painted(log), "FF");
  EXPECT_THAT(R.ErrorDesc(), HasSubstr("refers to itself"));
  // Two forms drawing each other.
  Objects[10] = Stream("<< /Subtype /Form /BBox [0 0 99 99] >>", "0 0 1 1 re f /B Do");
  DefineStream(11, "<< /Subtype /Form /BBox [0 0 99 99] >>", "0 0 1 1 re f /A Do");
  log = Draw("/A Do 5 5 1 1 re f", res);
  EXPECT_EQ(Painted(log), "FFF");
  // A deep chain of distinct forms stops at the nesting limit.
  // Each form names the next as /N through its own resources.
  for (int i = 0; i < 40; ++i)
    Objects[100 + i] = Stream(
        "<< /Subtype /Form /BBox [0 0 99 99] /Resources << /XObject << /N " + std::to_string(101 + i) + " 0 R >> >> >>",
        "0 0 1 1 re f /N Do");
  log = Draw("/F0 Do 5 5 1 1 re f", "<< /XObject << /F0 100 0 R >> >>");
  EXPECT_EQ(Only(log, "FillPath").size(), size_t(kMaxContentNesting - 1) + 1);
  EXPECT_THAT(R.ErrorDesc(), HasSubstr("nested too deeply"));
}

// ---------------------------------------------------------------- images

constexpr const char* kGrey2x2 =
    "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
    "/BitsPerComponent 8 >>";

TEST_F(XObjectTest, ImageIsDrawnOnItsParallelogram) {
  DefineStream(10, kGrey2x2, std::string("\x80\x00\x00\x00", 4));
  const auto log =
      Draw("q 200 0 0 100 50 100 cm /Im Do Q q 0 100 -100 0 300 300 cm /Im Do Q", "<< /XObject << /Im 10 0 R >> >>");
  EXPECT_THAT(Only(log, "Image"),
              ElementsAre("Image 50 592 250 592 50 692 2x2 808080 255",
                          // Turned a quarter: (0,1) -> (200,300), (1,1) -> (200,400), (0,0) -> (300,300).
                          "Image 200 492 200 392 300 492 2x2 808080 255"));
  // Decoded once, drawn twice.
  EXPECT_EQ(R.FImageCollection.Loads, 1);
  EXPECT_EQ(R.FImageCollection.Count(), 1u);
}

TEST_F(XObjectTest, CachedStencilTakesEachFillColour) {
  // A 1 x 1 stencil whose one sample paints.
  DefineStream(10, "<< /Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 1 >>",
               std::string(1, '\0'));
  const auto log = Draw("1 0 0 rg /St Do 0 0 1 rg /St Do", "<< /XObject << /St 10 0 R >> >>");
  EXPECT_THAT(Only(log, "Image"),
              ElementsAre("Image 0 791 1 791 0 792 1x1 0000FF 255", "Image 0 791 1 791 0 792 1x1 FF0000 255"));
  EXPECT_EQ(R.FImageCollection.Loads, 1);
}

// A stencil that is only drawn is kept as its samples, not also encoded as a
// PNG: drawing never reads one, and making it costs a deflate state and its
// working memory on the page's first render. A raw 1-bit stencil and a fax
// one (Group 4, two white rows: a vertical-0 code each).
TEST_F(XObjectTest, StencilsThatAreOnlyDrawnAreNotKeptEncoded) {
  DefineStream(10, "<< /Subtype /Image /Width 8 /Height 2 /ImageMask true /BitsPerComponent 1 >>",
               std::string("\x0F\xF0", 2));
  DefineStream(11,
               "<< /Subtype /Image /Width 8 /Height 2 /ImageMask true /BitsPerComponent 1 /Filter /CCITTFaxDecode "
               "/DecodeParms << /K -1 /Columns 8 /Rows 2 >> >>",
               std::string("\xC0", 1));
  const auto log = Draw("q 80 0 0 20 0 0 cm /A Do /B Do Q", "<< /XObject << /A 10 0 R /B 11 0 R >> >>");
  EXPECT_EQ(Only(log, "Image").size(), 2u);
  EXPECT_EQ(R.FImageCollection.Loads, 2);
  for (const int64_t Hash : {10, 11}) {
    SCOPED_TRACE(Hash);
    const TPDFImageDecoder* D = R.FImageCollection.Find(Hash);
    ASSERT_NE(D, nullptr);
    EXPECT_TRUE(D->ValidImage());
    EXPECT_FALSE(D->ImageStream());
  }
}

// The document's pictures: a later render draws an image it drew before
// from its surface without loading it, a stencil in the fill colour of the moment.
TEST_F(XObjectTest, LaterRendersDrawTheDocumentsPictures) {
  DefineStream(10, kGrey2x2, std::string("\x80\x00\x00\x00", 4));
  DefineStream(11, "<< /Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 1 >>",
               std::string(1, '\0'));
  TBRKSurfaceCache pictures;
  R.SurfaceCache = &pictures;
  const std::string res = "<< /XObject << /Im 10 0 R /St 11 0 R >> >>";
  const auto first = Only(Draw("q 200 0 0 100 50 100 cm /Im Do Q 1 0 0 rg /St Do", res), "Image");
  EXPECT_EQ(R.FImageCollection.Loads, 2);
  EXPECT_EQ(pictures.Count(), 2u);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1], "Image 0 791 1 791 0 792 1x1 0000FF 255");
  R.FImageCollection = TPDFImageCollection();
  const auto second = Only(Draw("q 200 0 0 100 50 100 cm /Im Do Q 0 0 1 rg /St Do", res), "Image");
  EXPECT_EQ(R.FImageCollection.Loads, 0) << "nothing decoded again";
  EXPECT_THAT(second, ElementsAre(first[0], "Image 0 791 1 791 0 792 1x1 FF0000 255"));
  R.SurfaceCache = nullptr;
}

// An image drawn smaller than its samples is averaged down once for the
// document: a later render at that size draws the kept average. A 1-bit
// image keeps only the average (its picture is never widened), so another
// size decodes it again; a colour one keeps its picture too. The averages
// by hand: the samples 1 1 0 0 0 0 over 2 pixels give 2/3 white (AA), over 3
// pixels the first pixel is all white.
TEST_F(XObjectTest, LaterRendersDrawTheKeptAverageOfAReducedImage) {
  DefineStream(10, "<< /Subtype /Image /Width 6 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
               std::string(1, '\xC0'));
  DefineStream(11, "<< /Subtype /Image /Width 6 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
               std::string("\xFF\xFF\0\0\0\0", 6));
  TBRKSurfaceCache pictures;
  R.SurfaceCache = &pictures;
  const std::string res = "<< /XObject << /Bi 10 0 R /Gr 11 0 R >> >>";
  auto render = [&](const char* Content) {
    R.FImageCollection = TPDFImageCollection();
    return Only(Draw(Content, res), "Image");
  };
  const char* twoWide = "q 2 0 0 1 0 0 cm /Bi Do Q q 2 0 0 1 0 0 cm /Gr Do Q";
  EXPECT_THAT(render(twoWide),
              ElementsAre("Image 0 791 2 791 0 792 2x1 AAAAAA 255", "Image 0 791 2 791 0 792 2x1 AAAAAA 255"));
  EXPECT_EQ(R.FImageCollection.Loads, 2);
  EXPECT_EQ(pictures.Count(), 2u);
  EXPECT_THAT(render(twoWide),
              ElementsAre("Image 0 791 2 791 0 792 2x1 AAAAAA 255", "Image 0 791 2 791 0 792 2x1 AAAAAA 255"));
  EXPECT_EQ(R.FImageCollection.Loads, 0) << "drawn from the kept averages";
  EXPECT_THAT(render("q 3 0 0 1 0 0 cm /Bi Do Q q 3 0 0 1 0 0 cm /Gr Do Q"),
              ElementsAre("Image 0 791 3 791 0 792 3x1 FFFFFF 255", "Image 0 791 3 791 0 792 3x1 FFFFFF 255"));
  EXPECT_EQ(R.FImageCollection.Loads, 1) << "only the 1-bit image is decoded again";
  R.SurfaceCache = nullptr;
}

// A 1-bit image kept by the document only as its average on the page's
// grid, drawn again at its size but from another fraction of a pixel, is
// decoded again for that place: drawn, and no error. The samples 1 1 0 0 0 0
// over 2 pixels: from x = 0 the centres split 3 | 3 (AA, 00); from x = 0.5
// the picture spans the whole pixels 0 to 2 its edges (0.5, 2.5) touch, as
// pdftoppm and mutool lay it, half a pixel a sample: centres .25 .75 |
// 1.25 1.75 | 2.25 2.75 (FF, 00, 00).
TEST_F(XObjectTest, KeptAverageOfAnotherGridIsDecodedAgain) {
  DefineStream(10, "<< /Subtype /Image /Width 6 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
               std::string(1, '\xC0'));
  TBRKSurfaceCache pictures;
  R.SurfaceCache = &pictures;
  const std::string res = "<< /XObject << /Bi 10 0 R >> >>";
  auto render = [&](const char* Content) {
    R.FImageCollection = TPDFImageCollection();
    R.FErrorDesc.clear();
    return Only(Draw(Content, res), "Image");
  };
  const std::string atHalf = "Image 0 791 3 791 0 792 3x1 FFFFFF 255";
  const std::string atWhole = "Image 0 791 2 791 0 792 2x1 AAAAAA 255";
  EXPECT_THAT(render("q 2 0 0 1 0.5 0 cm /Bi Do Q q 2 0 0 1 0 0 cm /Bi Do Q"), ElementsAre(atHalf, atWhole));
  // The document keeps the last average (from x = 0): the first draw uses it.
  EXPECT_THAT(render("q 2 0 0 1 0 0 cm /Bi Do Q q 2 0 0 1 0.5 0 cm /Bi Do Q"), ElementsAre(atWhole, atHalf));
  EXPECT_EQ(R.ErrorDesc(), "");
  EXPECT_EQ(R.FImageCollection.Loads, 1) << "decoded for the second place only";
  R.SurfaceCache = nullptr;
}

// A picture with a soft mask drawn smaller is averaged with its mask once
// for the size drawn; the document keeps that average, and a later render
// draws from it (upright, from a fraction of a pixel too: 1.5 pixels from
// x = 0.25 touch the two whole pixels 0 and 1, which pdftoppm and mutool
// stretch it over) without decoding the image again. The samples
// FF FF 00 00 00 00 under the mask FF x 6 over 2 pixels: 3 | 3 samples, AA
// and 00, opaque.
TEST_F(XObjectTest, LaterRendersDrawTheKeptAverageOfAMaskedImage) {
  DefineStream(10, "<< /Subtype /Image /Width 6 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 11 0 R >>",
               std::string("\xFF\xFF\0\0\0\0", 6));
  DefineStream(11, "<< /Subtype /Image /Width 6 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
               std::string(6, '\xFF'));
  TBRKSurfaceCache pictures;
  R.SurfaceCache = &pictures;
  const std::string res = "<< /XObject << /Im 10 0 R >> >>";
  auto render = [&](const char* Content) {
    R.FImageCollection = TPDFImageCollection();
    return Only(Draw(Content, res), "Image");
  };
  for (const char* content : {"q 2 0 0 1 0 0 cm /Im Do Q", "q 1.5 0 0 1 0.25 0 cm /Im Do Q"}) {
    SCOPED_TRACE(content);
    pictures.Clear();
    const auto first = render(content);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_THAT(first[0], HasSubstr(" 2x1 AAAAAA 255"));
    EXPECT_EQ(R.FImageCollection.Loads, 1);
    EXPECT_THAT(render(content), ElementsAre(first[0]));
    EXPECT_EQ(R.FImageCollection.Loads, 0) << "drawn from the kept average";
  }
  // Another size decodes it again.
  EXPECT_EQ(render("q 3 0 0 1 0 0 cm /Im Do Q").size(), 1u);
  EXPECT_EQ(R.FImageCollection.Loads, 1);
  R.SurfaceCache = nullptr;
}

// A JPEG drawn smaller than its samples is decoded at a reduced scale for
// that draw; a later, larger draw of it (on the page or in a later render
// from the document's pictures) decodes it again at its full size.
TEST_F(XObjectTest, JpegDecodedSmallerIsDecodedAgainForALargerDraw) {
  std::vector<uint8_t> grey(16 * 16);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = (i % 16) < 8 ? 255 : 0;
  DefineStream(10,
               "<< /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Filter /DCTDecode >>",
               jpeg_writer::CompressJPEG(16, 16, 1, grey));
  TBRKSurfaceCache pictures;
  R.SurfaceCache = &pictures;
  const std::string res = "<< /XObject << /J 10 0 R >> >>";
  auto sizes = [&](const char* Content) {
    R.FImageCollection = TPDFImageCollection();
    std::vector<std::string> out;
    for (const std::string& l : Only(Draw(Content, res), "Image")) out.push_back(l.substr(l.find('x') - 2, 5));
    return out;
  };
  // Drawn 4 pixels wide: a quarter of its samples; then 16 wide: all of them.
  EXPECT_THAT(sizes("q 4 0 0 4 0 0 cm /J Do Q q 16 0 0 16 0 0 cm /J Do Q"), ElementsAre(" 4x4 ", "16x16"));
  EXPECT_EQ(R.FImageCollection.Loads, 2);
  // The document keeps the full picture now: both sizes draw from it.
  EXPECT_THAT(sizes("q 16 0 0 16 0 0 cm /J Do Q q 4 0 0 4 0 0 cm /J Do Q"), ElementsAre("16x16", " 4x4 "));
  EXPECT_EQ(R.FImageCollection.Loads, 0);
  // A picture kept at a quarter serves a small draw, not a larger one.
  pictures.Clear();
  EXPECT_THAT(sizes("q 4 0 0 4 0 0 cm /J Do Q"), ElementsAre(" 4x4 "));
  EXPECT_THAT(sizes("q 3 0 0 3 0 0 cm /J Do Q"), ElementsAre(" 3x3 "));
  EXPECT_EQ(R.FImageCollection.Loads, 0);
  EXPECT_THAT(sizes("q 8 0 0 8 0 0 cm /J Do Q"), ElementsAre(" 8x8 "));
  EXPECT_EQ(R.FImageCollection.Loads, 1);
  R.SurfaceCache = nullptr;
}

TEST_F(XObjectTest, CacheIsEmptiedAboveItsLimitBeforeTheNextImage) {
  DefineStream(10, kGrey2x2, std::string(4, '\x10'));
  DefineStream(11, kGrey2x2, std::string(4, '\x20'));
  const std::string res = "<< /XObject << /A 10 0 R /B 11 0 R >> >>";
  Draw("/A Do", res);
  // What a drawn image holds (its encoded picture), the same for both.
  const TPDFImageDecoder* a = R.FImageCollection.Find(TPDFImageCollection::HashOf(Ref(10)));
  ASSERT_NE(a, nullptr);
  const uint64_t one = uint64_t(a->ImageDataSize());
  ASSERT_GT(one, 0u);

  // At the limit: kept.
  R.FImageCollection = TPDFImageCollection();
  R.FImageCollection.Limit = one;
  Draw("/A Do /B Do /A Do", res);
  EXPECT_EQ(R.FImageCollection.Loads, 2);
  EXPECT_EQ(R.FImageCollection.Count(), 2u);

  // Above it: emptied before B enters, so A is decoded again and empties it once more.
  R.FImageCollection = TPDFImageCollection();
  R.FImageCollection.Limit = one - 1;
  Draw("/A Do /B Do /A Do", res);
  EXPECT_EQ(R.FImageCollection.Loads, 3);
  EXPECT_EQ(R.FImageCollection.Count(), 1u);
}

TEST_F(XObjectTest, ImageThatCannotLoadIsSkippedAndReported) {
  // More pixels than any image may have.
  DefineStream(10, "<< /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
               "x");
  DefineStream(11, "<< /Type /XObject /Subtype /Form /BBox [0 0 99 99] >>", "0 0 1 1 re f");
  Define(12, "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /AP << /N 11 0 R >> >>");
  const auto log = Draw("/Big Do 0 0 1 1 re f /Big Do", "<< /XObject << /Big 10 0 R >> >>", "/Annots [12 0 R]");
  EXPECT_EQ(R.ErrorDesc(), "Error rendering image");
  EXPECT_THAT(Only(log, "Image"), ElementsAre());
  // The page goes on; its annotations are not drawn; the image is not tried twice.
  EXPECT_EQ(Painted(log), "F");
  EXPECT_EQ(R.FImageCollection.Loads, 1);
  EXPECT_EQ(R.FImageCollection.Count(), 0u);
}

// An image that loads but cannot be drawn (a 1 x 1 picture under a 12000 x
// 12000 soft mask drawn at full size: both stretched to the mask's size are
// over the byte budget) is reported as one that cannot be loaded, on the
// screen and on the printer alike, never left out as if it had been drawn.
TEST_F(XObjectTest, ImageThatCannotBeDrawnIsReportedOnBothRoads) {
  constexpr int kSide = 12000;
  DefineStream(10,
               "<< /Subtype /Image /Width " + std::to_string(kSide) + " /Height " + std::to_string(kSide) +
                   " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode >>",
               FlateCompress(std::string(size_t(kSide / 8) * kSide, '\x0F')));
  DefineStream(11, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 10 0 R >>",
               "\xFF\x00\x00");
  const std::string content = "q " + std::to_string(kSide) + " 0 0 " + std::to_string(kSide) + " 0 0 cm /Im Do Q";
  for (const TPDFRenderDest dest : {rdBitmap, rdPrinter}) {
    SCOPED_TRACE(int(dest));
    R.FImageCollection = TPDFImageCollection();
    const auto log = DrawFor(dest, content, "", "<< /XObject << /Im 11 0 R >> >>");
    EXPECT_EQ(R.ErrorDesc(), "Error rendering image");
    EXPECT_THAT(Only(log, "Image"), ElementsAre());
  }
}

// A JBIG2 picture whose region is larger than its page draws the part on
// the page; one whose region is too large to hold (2^29 pixels wide) is
// reported as any picture over the budgets is, on the screen and on the
// printer alike.
TEST_F(XObjectTest, JBIG2RegionsLargerThanThePageDrawOrAreReported) {
  using namespace jbig2_writer;
  const std::string page = PageInfo(100, 100);
  // A generic region at (0, 0) coded by 16 bytes.
  auto region = [&](uint32_t W, uint32_t H, uint8_t Type) {
    return Seg(1, Type, {}, GenericRegion(W, H, std::string(16, '\x5A') + "\xFF\xAC"));
  };
  const std::string dict =
      "<< /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 1 "
      "/Filter /JBIG2Decode >>";
  DefineStream(10, dict, page + region(16000, 16000, 38));
  DefineStream(11, dict, page + region(1u << 29, 1, 36));
  for (const TPDFRenderDest dest : {rdBitmap, rdPrinter}) {
    SCOPED_TRACE(int(dest));
    for (const int im : {10, 11}) {
      R.FImageCollection = TPDFImageCollection();
      R.FErrorDesc.clear();
      const auto log =
          DrawFor(dest, "q 100 0 0 100 0 0 cm /Im Do Q", "", "<< /XObject << /Im " + std::to_string(im) + " 0 R >> >>");
      if (im == 10) {
        EXPECT_EQ(R.ErrorDesc(), "");
        EXPECT_EQ(Only(log, "Image").size(), 1u);
      } else {
        EXPECT_EQ(R.ErrorDesc(), "Error rendering image");
        EXPECT_THAT(Only(log, "Image"), ElementsAre());
      }
    }
  }
}

// The printer's pictures keep every sample when within the pixel budget; a
// picture over it is decoded to the pixels it covers on the printer's canvas
// (here 100 x 100), as on a bitmap, not to the budget (a 1 GiB picture for a
// 16,400-sample square). A JPEG drawn smaller is decoded at a reduced scale
// only on a bitmap. Decoded sizes are those the document keeps.
TEST_F(XObjectTest, PicturesOverTheBudgetArePrintedAtThePrintersPixels) {
  constexpr int kSide = 16400;  // over 2^28 pixels
  DefineStream(10,
               "<< /Subtype /Image /Width " + std::to_string(kSide) + " /Height " + std::to_string(kSide) +
                   " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode >>",
               FlateCompress(std::string(size_t(kSide / 8) * kSide, '\0')));
  DefineStream(11, "<< /Subtype /Image /Width 400 /Height 400 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
               std::string(50 * 400, '\0'));
  DefineStream(12,
               "<< /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
               "/DCTDecode >>",
               jpeg_writer::CompressJPEG(64, 64, 1, std::vector<uint8_t>(64 * 64, 0x40)));
  struct TCase {
    const char* Name;
    int Number;
    TPDFRenderDest Dest;
    int DecodedWidth;
  };
  for (const TCase& c :
       {TCase{"Big", 10, rdPrinter, 100}, TCase{"Big", 10, rdBitmap, 100}, TCase{"Small", 11, rdPrinter, 400},
        TCase{"Jpeg", 12, rdPrinter, 64}, TCase{"Jpeg", 12, rdBitmap, 16}}) {
    SCOPED_TRACE(std::string(c.Name) + (c.Dest == rdPrinter ? " printed" : " shown"));
    R.FImageCollection = TPDFImageCollection();
    R.FErrorDesc.clear();
    R.Guard = std::make_shared<TPDFRenderGuard>();  // each case a render of its own
    const std::string size = std::string(c.Name) == "Jpeg" ? "16" : "100";
    const auto log = DrawFor(c.Dest, "q " + size + " 0 0 " + size + " 0 0 cm /" + c.Name + " Do Q", "",
                             "<< /XObject << /Big 10 0 R /Small 11 0 R /Jpeg 12 0 R >> >>");
    EXPECT_EQ(R.ErrorDesc(), "");
    EXPECT_EQ(Only(log, "Image").size(), 1u);
    const TPDFImageDecoder* d = R.FImageCollection.Find(int64_t(c.Number));
    ASSERT_NE(d, nullptr);
    // Its picture, or the surface it was made into.
    const TBRKBitmap* b = d->Bitmap();
    const int w = b ? b->Width() : d->Surface() ? d->Surface()->Width() : 0;
    const int h = b ? b->Height() : d->Surface() ? d->Surface()->Height() : 0;
    EXPECT_EQ(w, c.DecodedWidth);
    EXPECT_EQ(h, c.DecodedWidth);
  }
}

TEST_F(XObjectTest, UndecodableJpegPaintsNothing) {
  // A JPEG whose data breaks off after its markers: no box in any colour, and
  // the content after it is drawn. Plain CMYK JPEGs take the route on which a
  // decoding failure is a load failure: reported, and the page's annotations
  // are then left out; the others are just not drawn.
  for (auto [space, painted] : {std::pair{"/DeviceGray", "FF"}, {"/DeviceRGB", "FF"}, {"/DeviceCMYK", "F"}}) {
    SCOPED_TRACE(space);
    DefineStream(10,
                 std::string("<< /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode "
                             "/ColorSpace ") +
                     space + " >>",
                 std::string("\xFF\xD8\xFF\xDB\x00\x43\x00 garbage", 14));
    DefineStream(11, "<< /Type /XObject /Subtype /Form /BBox [0 0 99 99] >>", "0 0 1 1 re f");
    Define(12, "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /AP << /N 11 0 R >> >>");
    R.FImageCollection = TPDFImageCollection();
    const auto log =
        Draw("q 50 0 0 50 10 10 cm /Im Do Q 0 0 1 1 re f", "<< /XObject << /Im 10 0 R >> >>", "/Annots [12 0 R]");
    EXPECT_THAT(Only(log, "Image"), ElementsAre());
    EXPECT_EQ(Painted(log), painted);
    EXPECT_EQ(R.ErrorDesc(), std::string(painted) == "F" ? "Error rendering image" : "");
  }
}

TEST_F(XObjectTest, ImagesInHiddenContentAreNeitherLoadedNorDrawn) {
  Define(10, "<< /Type /OCG >>");
  DefineStream(11, kGrey2x2, std::string(4, '\x10'));
  R.OCGStateList = {{Ref(10), false}};
  const auto log = Draw("/OC /H BDC /Im Do BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI EMC 0 0 1 1 re f",
                        "<< /Properties << /H 10 0 R >> /XObject << /Im 11 0 R >> >>");
  EXPECT_THAT(Only(log, "Image"), ElementsAre());
  EXPECT_EQ(R.FImageCollection.Loads, 0);
  EXPECT_EQ(Painted(log), "F");  // the content after EI runs
}

TEST_F(XObjectTest, InlineImages) {
  // Drawn each time, never cached.
  const std::string data("\xFF\0", 2);
  auto log = Draw("q 20 0 0 10 5 5 cm BI /W 2 /H 1 /CS /G /BPC 8 ID " + data + " EI Q BI /W 2 /H 1 /CS /G /BPC 8 ID " +
                  data + " EI 0 0 1 1 re f");
  // The second is drawn one pixel wide: its two samples averaged (white and black give 128).
  EXPECT_THAT(Only(log, "Image"),
              ElementsAre("Image 5 777 25 777 5 787 2x1 FFFFFF 255", "Image 0 791 1 791 0 792 1x1 808080 255"));
  EXPECT_EQ(R.FImageCollection.Loads, 0);
  EXPECT_EQ(Painted(log), "F");

  // A colour space named in the resources reaches the decoder: a spot colour of blue.
  log = Draw("BI /W 1 /H 1 /CS /Spot /BPC 8 ID \xFF EI",
             "<< /ColorSpace << /Spot [/Separation /Blue /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
             "/C1 [0 0 1] /N 1 >>] >> >>");
  EXPECT_THAT(Only(log, "Image"), ElementsAre("Image 0 791 1 791 0 792 1x1 FF0000 255"));

  // A stencil in the fill colour.
  log = Draw("0 1 0 rg BI /W 1 /H 1 /IM true ID " + std::string(1, '\0') + " EI");
  EXPECT_THAT(Only(log, "Image"), ElementsAre("Image 0 791 1 791 0 792 1x1 00FF00 255"));

  // Without an EI the image takes the rest of the content.
  log = Draw("BI /W 1 /H 1 /CS /G /BPC 8 ID x 0 0 1 1 re f");
  EXPECT_EQ(Painted(log), "");
}

TEST_F(XObjectTest, RepeatedWorkCountsAgainstTheRenderBudget) {
  // Each draw of a cached image costs by its pixels and the device pixels it
  // covers, each nested form a fixed amount: a content cannot ask for them
  // without end.
  DefineStream(10, "<< /Subtype /Image /Width 320 /Height 320 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
               std::string(320 * 320, 'x'));
  DefineStream(11, "<< /Subtype /Form /BBox [0 0 1 1] >>", "");
  const std::string res = "<< /XObject << /Im 10 0 R /Fm 11 0 R >> >>";
  Draw("q 10 0 0 10 0 0 cm /Im Do Q", res);
  const int64_t once = R.Guard->Operators;
  R.Guard = std::make_shared<TPDFRenderGuard>();
  Draw("q 10 0 0 10 0 0 cm /Im Do /Im Do /Im Do Q", res);
  // 320 x 320 pixels are 6400 operators a draw, and as many for the one
  // decoding; the second page draws the cached image three times.
  EXPECT_GE(once, 2 * 6400);
  EXPECT_GE(R.Guard->Operators, 3 * 6400);
  EXPECT_LT(R.Guard->Operators, 4 * 6400);
  R.Guard = std::make_shared<TPDFRenderGuard>();
  Draw("/Fm Do /Fm Do", res);
  EXPECT_GE(R.Guard->Operators, 200);
}

// ---------------------------------------------------------------- annotations

TEST_F(XObjectTest, AnnotationFlagsOnScreenAndPaper) {
  DefineStream(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "0 0 1 1 re f");
  struct Case {
    const char* F;
    bool Screen, Printer;
  } cases[] = {
      {"", true, false},       {"/F 0", true, false},  {"/F 2", false, false}, {"/F 4", true, true},
      {"/F 32", false, false}, {"/F 36", false, true}, {"/F 6", false, false}, {"/F 1", true, false},
  };
  for (const Case& c : cases) {
    Define(11, std::string("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 10 0 R >> ") + c.F + " >>");
    EXPECT_EQ(Painted(DrawFor(rdBitmap, "", "/Annots [11 0 R]")) == "F", c.Screen) << c.F;
    EXPECT_EQ(Painted(DrawFor(rdPrinter, "", "/Annots [11 0 R]")) == "F", c.Printer) << c.F;
  }
  // Annotations held directly in the array are skipped.
  EXPECT_EQ(Painted(DrawFor(rdBitmap, "",
                            "/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 10 0 R >> >>]")),
            "");
}

TEST_F(XObjectTest, AppearanceIsFittedOntoTheRectangle) {
  // BBox 20 x 10 onto the rectangle 200 x 100 at (100, 100): scale 10.
  DefineStream(10, "<< /Subtype /Form /BBox [0 0 20 10] >>", "0 0 1 1 re f");
  Define(11, "<< /Type /Annot /Subtype /Square /Rect [300 200 100 100] /AP << /N 10 0 R >> >>");
  auto log = DrawFor(rdBitmap, "", "/Annots [11 0 R]");
  EXPECT_THAT(Paths(log),
              ElementsAre("BeginPath", "MoveTo 100 692", "LineTo 100 592", "LineTo 300 592", "LineTo 300 692",
                          "ClosePath", "SetClippingPath evenodd", "NullPath",  // the rectangle clips
                          "BeginPath", "MoveTo 100 692", "LineTo 110 692", "LineTo 110 682", "LineTo 100 682",
                          "ClosePath", "FillPath"));

  // Turned a quarter: the box becomes x -10..0, y 0..20; scales 20 and 5, so the
  // form point (1, 0) -> (0, 1) -> (300, 105).
  Objects[10] = Stream("<< /Subtype /Form /BBox [0 0 20 10] /Matrix [0 1 -1 0 0 0] >>", "1 0 m 0 0 l S");
  log = DrawFor(rdBitmap, "", "/Annots [11 0 R]");
  EXPECT_THAT(Only(log, "MoveTo"), ElementsAre("MoveTo 100 692", "MoveTo 300 687"));

  // Turned an eighth: the upright box around all four corners is fitted
  // (x -7.07..7.07, y 0..14.14 onto [0 0 100 100]: scale 7.07, x offset 50).
  Objects[10] =
      Stream("<< /Subtype /Form /BBox [0 0 10 10] /Matrix [0.70710678 0.70710678 -0.70710678 0.70710678 0 0] >>",
             "0 0 m 1 0 l S");
  Objects[11] = Dict("<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /AP << /N 10 0 R >> >>");
  log = DrawFor(rdBitmap, "", "/Annots [11 0 R]");
  EXPECT_EQ(Only(log, "LineTo").back(), "LineTo 55 787");
  EXPECT_EQ(Only(log, "MoveTo").back(), "MoveTo 50 792");

  // No box, or a box of no extent: nothing.
  Objects[10] = Stream("<< /Subtype /Form >>", "0 0 1 1 re f");
  EXPECT_EQ(Painted(DrawFor(rdBitmap, "", "/Annots [11 0 R]")), "");
  Objects[10] = Stream("<< /Subtype /Form /BBox [0 0 0 10] >>", "0 0 1 1 re f");
  EXPECT_EQ(Painted(DrawFor(rdBitmap, "", "/Annots [11 0 R]")), "");
}

TEST_F(XObjectTest, AppearanceStatesAreChosenByAS) {
  DefineStream(10, "<< /Subtype /Form /BBox [0 0 10 10] >>", "0 0 1 1 re f");
  DefineStream(11, "<< /Subtype /Form /BBox [0 0 10 10] >>", "0 0 1 1 re S");
  struct Case {
    const char* Annot;
    const char* Want;
  } cases[] = {
      {"/AP << /N << /On 10 0 R /Off 11 0 R >> >> /AS /Off", "F"},
      {"/AP << /N << /On 10 0 R /Off 11 0 R >> >> /AS /On", "F"},
      {"/AP << /N << /On 10 0 R /Off 11 0 R >> >>", ""},  // no /AS
      {"/AP << /N << /On 10 0 R >> >> /AS /Off", ""},     // no such state
      {"/AP << /D 10 0 R >> /AS /On", ""},                // no normal appearance
      {"/AP << /N 12 0 R >>", ""},                        // states without /AS
      {"/AP << /N 5 >>", ""},                             // no appearance; no border either
  };
  Define(12, "<< /On 10 0 R >>");
  for (const Case& c : cases) {
    Define(20, std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] ") + c.Annot + " >>");
    const auto log = DrawFor(rdBitmap, "", "/Annots [20 0 R]");
    EXPECT_EQ(Painted(log), c.Want) << c.Annot;
  }
  Define(20, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /AP << /N << /On 10 0 R >> >> /AS /On >>");
  EXPECT_THAT(Only(DrawFor(rdBitmap, "", "/Annots [20 0 R]"), "FillPath"), ElementsAre("FillPath"));
}

TEST_F(XObjectTest, LinkBorders) {
  TPDFSimpleColorManager cm;
  TPDFCMYKColor cmyk{0.2, 0.4, 0.6, 0.1};
  TPDFRGBColor fromCmyk = cm.CMYK2RGB(cmyk);
  struct Case {
    std::string Annot;
    std::vector<std::string> Want;  // stroke state, then how the path ends
  } cases[] = {
      {"", {"StrokeColor 000000", "LineWidth 1", "Dash [] 0", "StrokePath"}},
      {"/C [0.5]", {"StrokeColor 808080", "LineWidth 1", "Dash [] 0", "StrokePath"}},
      {"/C [1 0 0]", {"StrokeColor 0000FF", "LineWidth 1", "Dash [] 0", "StrokePath"}},
      {"/C [0.2 0.4 0.6 0.1]",
       {"StrokeColor " + TRecordingDevice::Hex(cm.RGB2Color(fromCmyk)), "LineWidth 1", "Dash [] 0", "StrokePath"}},
      {"/C []", {}},
      {"/C [] /Border [0 0 3]", {}},
      {"/Border [0 0 2 [3]]", {"StrokeColor 000000", "LineWidth 2", "Dash [3 3] 0", "StrokePath"}},
      {"/Border [0 0 1 [4 1 2]]", {"StrokeColor 000000", "LineWidth 1", "Dash [4 1 2 4 1 2] 0", "StrokePath"}},
      {"/Border [0 0 0]", {}},
      // /BS wins over /Border.
      {"/BS << /W 3 /D [2 1] >> /Border [0 0 5]", {"StrokeColor 000000", "LineWidth 3", "Dash [2 1] 0", "StrokePath"}},
      {"/BS << /S /S >> /Border [0 0 5]", {"StrokeColor 000000", "LineWidth 1", "Dash [] 0", "StrokePath"}},
      // Without a border nothing is drawn: no stroke state, path or clip.
      {"/BS << /W 0 >>", {}},
      {"/BS << /W -2 >> /Border [0 0 5]", {}},
  };
  for (const Case& c : cases) {
    Define(10, "<< /Type /Annot /Subtype /Link /Rect [10 20 110 70] " + c.Annot + " >>");
    // A dashed page stroke first: its dash does not reach the border.
    const auto log = DrawFor(rdBitmap, "[5] 0 d 0 0 m 1 1 l S", "/Annots [10 0 R]");
    std::vector<std::string> got, shapes;
    // The border is everything after the page's StrokePath.
    auto it = std::find(log.begin(), log.end(), "StrokePath");
    ASSERT_NE(it, log.end());
    for (++it; it != log.end(); ++it) {
      if (it->rfind("StrokeColor", 0) == 0 || it->rfind("LineWidth", 0) == 0 || it->rfind("Dash", 0) == 0 ||
          *it == "StrokePath" || *it == "NullPath")
        got.push_back(*it);
      if (it->rfind("MoveTo", 0) == 0 || it->rfind("SetClippingPath", 0) == 0) shapes.push_back(*it);
    }
    EXPECT_EQ(got, c.Want) << c.Annot;
    if (c.Want.empty()) EXPECT_THAT(shapes, IsEmpty()) << c.Annot;
  }
  // The rectangle as written, made the clip and stroked.
  Define(10, "<< /Type /Annot /Subtype /Link /Rect [10 20 110 70] >>");
  EXPECT_THAT(Paths(DrawFor(rdBitmap, "", "/Annots [10 0 R]")),
              ElementsAre("BeginPath", "MoveTo 10 772", "LineTo 10 722", "LineTo 110 722", "LineTo 110 772",
                          "ClosePath", "SetClippingPath evenodd", "StrokePath"));
}

// With OnReadObject set, annotations the document has not read are looked
// at in a structure of the render's own first: those that surely draw
// nothing (no rectangle, a link without a border, a kind with no built-in
// art and no appearance) are not read into the document, and the next render
// skips them unread; the others are read and drawn as before.
TEST_F(XObjectTest, AnnotationsThatDrawNothingAreNotReadIntoTheDocument) {
  DefineStream(30, "<< /Subtype /Form /BBox [0 0 10 10] >>", "0 0 1 1 re f");
  Define(31, "<< /W 0 >>");
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [10 20 110 70] ";
  const std::map<int, std::string> texts = {
      {10, link + "/BS << /W 0 >> >>"},
      {11, link + "/Border [0 0 0] >>"},
      {12, link + "/C [] >>"},
      {13, link + ">>"},                           // the default border: stroked
      {14, link + "/Border [0 0 2] /F 2 >>"},      // hidden, but a border: read
      {15, "<< /Subtype /Text /Rect [0 0 5 5] >>"},  // no appearance, no art
      {16, link + "/BS << /W 0 >> /AP << /N 30 0 R >> >>"},  // its appearance: filled
      {17, "<< /Subtype /Link /BS << /W 0 >> >>"},   // no rectangle
      {18, link + "/BS 31 0 R >>"},                // a border of width 0 through a reference
  };
  const std::set<int> blank = {10, 11, 12, 15, 17, 18};
  std::map<int, int> looks;
  // The document: objects read on the first request and kept.
  const TPDFFindObjectEvent find = [&](TPDFIndRef* Ref) -> TPDFObject* {
    if (auto it = Objects.find(Ref->ObjNum); it != Objects.end()) return it->second;
    auto t = texts.find(Ref->ObjNum);
    return t == texts.end() ? nullptr : (Objects[Ref->ObjNum] = Parse(t->second));
  };
  std::unordered_set<int32_t> found;
  const auto draw = [&](bool LookFirst) {
    R.PageDict = Page("", "<< >>", "/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R]");
    Img.Log.clear();
    R.OnFindObject = find;
    R.OnReadObject = nullptr;
    R.BlankAnnotations = nullptr;
    if (LookFirst) {
      R.OnReadObject = [&](TPDFIndRef* Ref, TPDFStructure& Into) -> TPDFObject* {
        ++looks[Ref->ObjNum];
        if (auto it = Objects.find(Ref->ObjNum); it != Objects.end()) return it->second;
        auto t = texts.find(Ref->ObjNum);
        return t == texts.end() ? nullptr : Into.Decode(t->second);
      };
      R.BlankAnnotations = &found;
    }
    R.DPI = 72;
    R.Destination = rdBitmap;
    R.CanvasMat = R.StartMatrix = TPDFXForm{1, 0, 0, -1, 0, 792};
    R.RenderContent(Img, R.PageDict, nullptr, nullptr);
    // Clip numbers run on across renders of the device: left out.
    std::vector<std::string> log;
    for (const std::string& line : Img.Log) log.push_back(line.rfind("GetClip", 0) == 0   ? "GetClip"
                                                          : line.rfind("SetClip ", 0) == 0 ? "SetClip"
                                                                                           : line);
    return log;
  };
  const auto first = draw(true);
  EXPECT_EQ(Painted(first), "FF");  // the border of 13, the appearance of 16
  EXPECT_EQ(std::set<int32_t>(found.begin(), found.end()), std::set<int32_t>(blank.begin(), blank.end()));
  for (const auto& [n, text] : texts) EXPECT_EQ(Objects.count(n), blank.count(n) ? 0u : 1u) << text;
  const auto second = draw(true);
  EXPECT_EQ(second, first);
  for (const auto& [n, text] : texts) EXPECT_EQ(looks[n], blank.count(n) ? 1 : 2) << text;
  // Read into the document as before, every annotation draws the same.
  for (const auto& [n, text] : texts) Objects.erase(n);
  EXPECT_EQ(draw(false), first);
}

TEST_F(XObjectTest, StampsWithoutAppearanceDrawTheBuiltInArt) {
  Define(10, "<< /Type /Annot /Subtype /Stamp /Rect [220 132 100 100] >>");
  const auto log = DrawFor(rdBitmap, "", "/Annots [10 0 R]");
  // Scale 0.03 x 32 = 0.96 from the rectangle's lower-left corner; the art's
  // frame begins at (4, 0).
  ASSERT_FALSE(Only(log, "MoveTo").empty());
  EXPECT_EQ(Only(log, "MoveTo").front(), "MoveTo 103.84 692");
  for (const std::string& s : log) {
    if (s.rfind("MoveTo", 0) != 0 && s.rfind("LineTo", 0) != 0) continue;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(s.c_str() + 7, "%lf %lf", &x, &y), 2) << s;
    EXPECT_GE(x, 100 - 0.01) << s;
    EXPECT_LE(x, 100 + 0.96 * 120 + 0.01) << s;
    EXPECT_LE(y, 692 + 0.01) << s;
    EXPECT_GE(y, 692 - 0.96 * 32 - 0.01) << s;
  }
  // No clip; grey frame, then Draft's blue (0 0.5 1: green 127.5 rounds to 128).
  EXPECT_THAT(Only(log, "SetClippingPath"), ElementsAre());
  EXPECT_THAT(Only(log, "FillColor"), ElementsAre("FillColor CCCCCC", "FillColor FF8000"));

  // Named stamps; an unknown name is the Draft.
  Define(10, "<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [0 0 120 32] >>");
  EXPECT_THAT(Only(DrawFor(rdBitmap, "", "/Annots [10 0 R]"), "FillColor"),
              ElementsAre("FillColor CCCCCC", "FillColor 00F240"));
  Define(10, "<< /Type /Annot /Subtype /Stamp /Name /TopSecret /Rect [0 0 120 32] >>");
  EXPECT_THAT(Only(DrawFor(rdBitmap, "", "/Annots [10 0 R]"), "FillColor"),
              ElementsAre("FillColor CCCCCC", "FillColor 0000FF"));
  Define(10, "<< /Type /Annot /Subtype /Stamp /Name /Whatever /Rect [0 0 120 32] >>");
  EXPECT_THAT(Only(DrawFor(rdBitmap, "", "/Annots [10 0 R]"), "FillColor"),
              ElementsAre("FillColor CCCCCC", "FillColor FF8000"));
  // Other annotations without an appearance draw nothing.
  Define(10, "<< /Type /Annot /Subtype /Square /Rect [0 0 120 32] >>");
  EXPECT_EQ(Painted(DrawFor(rdBitmap, "", "/Annots [10 0 R]")), "");
}

// Every built-in art: inflates, uses only cm rg m l c h f*, begins with the
// identity cm, paints a grey frame and lettering in one of three colours, and
// stays within about 120 x 32 units of the origin.
TEST(StampArtTest, EveryStampIsPlainFilledPathsInItsBox) {
  const std::vector<std::string_view> names = StampNames();
  EXPECT_THAT(names, ElementsAre("Approved", "Experimental", "NotApproved", "AsIs", "Expired", "NotForPublicRelease",
                                 "Confidential", "Final", "Sold", "Departmental", "ForComment", "TopSecret", "Draft",
                                 "ForPublicRelease"));
  const std::set<std::string> ops = {"cm", "rg", "m", "l", "c", "h", "f*"};
  const std::set<std::string> colours = {"0.8 0.8 0.8", "1 0 0", "0.25 0.95 0", "0 0.5 1"};
  for (std::string_view name : names) {
    const std::string text = StampContent(name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.rfind("1 0 0 1 0 0 cm", 0), 0u) << name;
    TPDFContentTokenizer tok(text);
    std::vector<double> operands;
    std::vector<std::string> fills;
    double maxX = 0, maxY = 0, minX = 0, minY = 0;
    int paths = 0;
    for (std::string_view t = tok.Next(); !t.empty(); t = tok.Next()) {
      char* end = nullptr;
      const std::string s(t);
      const double v = std::strtod(s.c_str(), &end);
      if (end && *end == 0) {
        EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << name << ": " << s;
        operands.push_back(v);
        continue;
      }
      ASSERT_TRUE(ops.count(s)) << name << ": " << s;
      if (s == "rg") {
        ASSERT_EQ(operands.size(), 3u) << name;
        char b[64];
        std::snprintf(b, sizeof b, "%g %g %g", operands[0], operands[1], operands[2]);
        fills.emplace_back(b);
      } else if (s == "m" || s == "l" || s == "c") {
        ASSERT_EQ(operands.size(), s == "c" ? 6u : 2u) << name;
        for (size_t i = 0; i < operands.size(); i += 2) {
          maxX = std::max(maxX, operands[i]), minX = std::min(minX, operands[i]);
          maxY = std::max(maxY, operands[i + 1]), minY = std::min(minY, operands[i + 1]);
        }
      } else if (s == "f*") {
        ++paths;
      }
      operands.clear();
    }
    ASSERT_EQ(fills.size(), 2u) << name;
    EXPECT_EQ(fills[0], "0.8 0.8 0.8") << name;
    EXPECT_TRUE(colours.count(fills[1]) && fills[1] != fills[0]) << name << ": " << fills[1];
    EXPECT_EQ(paths, 2) << name;
    EXPECT_GE(minX, 0) << name;
    EXPECT_GE(minY, 0) << name;
    EXPECT_LE(maxX, name == "NotApproved" ? 150 : 120) << name;
    EXPECT_GE(maxX, 110) << name;
    EXPECT_EQ(maxY, 32) << name;
  }
  EXPECT_EQ(StampContent("draft"), StampContent("Draft"));  // exact names only
  EXPECT_NE(StampContent("Final"), StampContent("Draft"));
}

// Through the facade: in an encrypted file the streams of forms, images, the
// lookup table an image's colour space names and appearances are decrypted
// around their use, and put back, so a second render draws the same.
TEST(XObjectFileTest, EncryptedFilesDrawTheirXObjectsAndAppearances) {
  TestPdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Obj(3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [7 0 R] "
        "/Resources << /XObject << /Im 5 0 R /Fm 6 0 R /Ix 9 0 R >> >> >>");
  w.Stream(4, "", "q 100 0 0 100 10 10 cm /Im Do Q /Fm Do q 100 0 0 50 150 150 cm /Ix Do Q");
  w.Stream(5, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
           std::string("\xFF\0\0\xFF\0\0\xFF\0\0\xFF\0\0", 12));
  w.Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 300 300]", "0 0 1 rg 150 10 50 50 re f");
  w.Obj(7, "<< /Type /Annot /Subtype /Square /Rect [10 210 60 260] /AP << /N 10 0 R >> >>");
  w.Stream(8, "", std::string("\0\0\xFF\0\xFF\0", 6));
  w.Stream(9,
           "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 8 0 R] "
           "/BitsPerComponent 8",
           std::string("\0\x01", 2));
  w.Stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 1 0 rg 0 0 10 10 re f");
  w.Table("/Root 1 0 R");
  TempFolder dir;
  const std::string plain = dir.Write("plain.pdf", w.Out);
  auto render = [](const std::string& Path, std::vector<std::string>& Out) {
    TToravelPDFLibrary f;
    const int h = f.DAOpenFile(UTF8ToWide(Path), u"u");
    ASSERT_GT(h, 0) << Path;
    for (int i = 0; i < 2; ++i) {
      TMemoryStream png;
      ASSERT_TRUE(f.DARenderPageToStream(h, f.DAFindPage(h, 1), kRenderFormatPNG, 72, png));
      EXPECT_EQ(f.LastRenderError(), "") << Path;
      Out.push_back(png.Bytes());
    }
  };
  std::vector<std::string> want;
  render(plain, want);
  ASSERT_EQ(want.size(), 2u);
  kfvref::TRefImage img;
  ASSERT_TRUE(kfvref::LoadPNGFromMemory(want[0], img));
  auto rgb = [&](int X, int Y) {
    const uint8_t* p = img.Pixel(X, Y);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(rgb(60, 240), (std::vector<int>{255, 0, 0}));   // the image
  EXPECT_EQ(rgb(175, 265), (std::vector<int>{0, 0, 255}));  // the form
  EXPECT_EQ(rgb(35, 65), (std::vector<int>{0, 255, 0}));    // the appearance
  EXPECT_EQ(rgb(175, 125), (std::vector<int>{0, 0, 255}));  // the indexed image's two entries
  EXPECT_EQ(rgb(225, 125), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(want[1], want[0]);
  for (const char* args :
       {"--encrypt u o 128 --use-aes=n --", "--encrypt u o 128 --use-aes=y --", "--encrypt u o 256 --"}) {
    const std::string enc = dir.File("enc.pdf");
    ASSERT_TRUE(Qpdf(plain, enc, args)) << args;
    std::vector<std::string> got;
    render(enc, got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], want[0]) << args;
    EXPECT_EQ(got[1], want[0]) << args;
  }
}

}  // namespace
}  // namespace kfv
