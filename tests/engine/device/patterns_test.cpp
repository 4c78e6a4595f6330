#include "engine/device/patterns.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/pdf_structure.h"
#include "tests/engine/device/device_paths.h"
#include "tests/engine/device/object_table_fixture.h"

namespace kfv {
namespace {

class PatternFixture : public ObjectTableFixture {
 protected:
  void SetUp() override { ForceGDIPlusLoadStateForTesting(TGDIPlusLoadState::lsBound); }
  TBRKPattern& Make(const std::string& Text) {
    Patterns.push_back(std::make_unique<TBRKPattern>(&CM));
    TBRKPattern& p = *Patterns.back();
    p.FOnFindObject = Find();
    p.Populate(Dict(Text), nullptr);
    return p;
  }
  TPDFSimpleColorManager CM;
  std::vector<std::unique_ptr<TBRKPattern>> Patterns;
};

using Tiling = PatternFixture;

TEST_F(Tiling, BoxIsNormalisedAndStepsDefaultToIt) {
  TBRKPattern& p = Make("<< /PatternType 1 /TilingType 2 /PaintType 1 /BBox [10 20 0 0] /Matrix [2 0 0 2 5 6] >>");
  EXPECT_EQ(p.FPatternType, TBRKPatternType::ptColorTile);
  EXPECT_EQ(p.GetBBox(0), 0);
  EXPECT_EQ(p.GetBBox(2), 10);
  EXPECT_EQ(p.GetBBox(3), 20);
  EXPECT_EQ(p.GetBBox(4), 0);
  EXPECT_EQ(p.GetStep(0), 10);
  EXPECT_EQ(p.GetStep(1), 20);
  EXPECT_EQ(p.GetStep(2), 1);
  EXPECT_EQ(p.GetMatrix(4), 5);
  EXPECT_EQ(p.GetMatrix(6), 0);
  TBRKPattern& q = Make("<< /PatternType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 8 /YStep 9 /Matrix [1 2 3] >>");
  EXPECT_EQ(q.GetStep(0), 8);
  EXPECT_EQ(q.GetMatrix(0), 1);  // not six numbers: identity
  EXPECT_EQ(q.GetMatrix(1), 0);
  EXPECT_EQ(Make("<< /PatternType 1 /TilingType 4 /BBox [0 0 4 4] >>").FPatternType, TBRKPatternType::ptUnknown);
  EXPECT_EQ(Make("<< /PatternType 1 /TilingType 1 /BBox [0 0 4 /x] >>").FPatternType, TBRKPatternType::ptUnknown);
  EXPECT_EQ(Make("<< /PatternType 3 >>").FPatternType, TBRKPatternType::ptUnknown);
}

using Axial = PatternFixture;

TEST_F(Axial, TablesFromTheFunctionsSteps) {
  TBRKPattern& two = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
  ASSERT_EQ(two.FPatternType, TBRKPatternType::ptAxial);
  ASSERT_EQ(two.GetRGBCount(), 2);
  EXPECT_EQ(two.GetRGB(0, 0), 1);
  EXPECT_EQ(two.GetRGB(1, 2), 1);
  EXPECT_EQ(two.GetRGB(2, 0), 0);
  EXPECT_EQ(two.GetCoords(2), 100);

  std::string samples(256, '\0');
  for (int i = 0; i < 256; ++i) samples[i] = static_cast<char>(i);
  DefineStream(4, "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [256] /BitsPerSample 8 >>", samples);
  TBRKPattern& sampled = Make(
      "<< /ShadingType 2 /ColorSpace [/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>] "
      "/Coords [0 0 1 1] /Function 4 0 R >>");
  ASSERT_EQ(sampled.FPatternType, TBRKPatternType::ptAxial);
  ASSERT_EQ(sampled.GetRGBCount(), 256);
  EXPECT_DOUBLE_EQ(sampled.GetRGB(100, 1), 100 / 255.0);

  // /Domain [0 2] samples from 0 to 2.
  TBRKPattern& domain = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /Domain [0 2] /Extend [true false] "
      "/Function << /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [0 1 0 1] /Functions ["
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] >> "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [1 0 0 0] >>] >> >>");
  ASSERT_EQ(domain.FPatternType, TBRKPatternType::ptAxial);
  // CMYK is not linear in RGB, and a stitching knee falls between evenly
  // spread samples: such tables are sampled densely.
  ASSERT_EQ(domain.GetRGBCount(), TBRKPattern::kDenseColorEntries);
  EXPECT_DOUBLE_EQ(domain.GetRGB(0, 0), 1);          // t = 0: white
  EXPECT_NEAR(domain.GetRGB(255, 1), 0.6784, 1e-9);  // t = 2: cyan
  // t = 128/255: black 128/255, so red 1 - 0.8627 k by the CMYK table.
  EXPECT_NEAR(domain.GetRGB(64, 0), 1 - 0.8627 * 128 / 255.0, 1e-9);
  EXPECT_TRUE(domain.GetExtend(0));
  EXPECT_FALSE(domain.GetExtend(1));
  EXPECT_FALSE(domain.GetExtend(2));

  // A one-entry table is one sample, repeated.
  DefineStream(5, "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [1] /BitsPerSample 8 >>",
               "\x80\x80\x80");
  TBRKPattern& one = Make("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 5 0 R >>");
  ASSERT_EQ(one.GetRGBCount(), 2);
  EXPECT_EQ(one.GetRGB(1, 0), one.GetRGB(0, 0));
}

TEST_F(Axial, GreyShadingsAreGreyRamps) {
  for (const char* cs : {"/DeviceGray", "[/ICCBased 6 0 R]"}) {
    DefineStream(6, "<< /N 1 >>", "");
    TBRKPattern& g =
        Make(std::string("<< /ShadingType 2 /ColorSpace ") + cs +
             " /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.25] /C1 [1] /N 1 >> >>");
    ASSERT_EQ(g.FPatternType, TBRKPatternType::ptAxial) << cs;
    ASSERT_EQ(g.GetRGBCount(), 2) << cs;
    for (int c = 0; c < 3; ++c) {
      EXPECT_DOUBLE_EQ(g.GetRGB(0, c), 0.25) << cs;
      EXPECT_DOUBLE_EQ(g.GetRGB(1, c), 1.0) << cs;
    }
  }
}

TEST_F(Axial, WhatIsNotPrepared) {
  const char* cases[] = {
      "<< /ShadingType 2 /ColorSpace [/Lab << /WhitePoint [1 1 1] >>] /Coords [0 0 1 0] /Function << /FunctionType 2 "
      "/Domain [0 1] >> >>",
      "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 1] /Function << /FunctionType 2 /Domain [0 1] /C0 "
      "[0 0 0] /C1 [1 1 1] >> >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 /a] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 "
      "0] /C1 [1 1 1] >> >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [<< /FunctionType 2 /Domain [0 1] /C0 [0] "
      "/C1 [1] >>] >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] "
      "/C1 [1] >> >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /Range [0 "
      "1] /C0 [0 0 0] >> >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1 0 1] /C0 "
      "[0 0 0] >> >>",
      "<< /ShadingType 2 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /Coords [0 0 1 0] /Function << "
      "/FunctionType 2 /Domain [0 1] >> >>",
      "<< /PatternType 2 /Shading 77 0 R >>",
  };
  for (const char* c : cases) EXPECT_EQ(Make(c).FPatternType, TBRKPatternType::ptUnknown) << c;
  // A /Coords of another length keeps the zeros.
  TBRKPattern& p = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 5] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] "
      "/C1 [1 1 1] >> >>");
  EXPECT_EQ(p.FPatternType, TBRKPatternType::ptAxial);
  EXPECT_EQ(p.GetCoords(0), 0);
}

// The gradient painted by the device: a 100 x 10 page filled by a shading.
struct Painted {
  TBRKBitmap Bitmap{100, 10, TBRKPixelFormat::pf24bit};
  TColor At(int X) const { return Bitmap.GetPixel(X, 5); }
};

void Paint(Painted& Out, TBRKPattern& P, const TPDFXForm& Current = {}) {
  Out.Bitmap.Canvas().BrushColor = 0x00FF00;  // green: unpainted
  Out.Bitmap.Canvas().FillRect(0, 0, 100, 10);
  TPDFVelmor d;
  TGDIPlusSettings s;
  d.UseGDIPlusModel(Out.Bitmap.Canvas(), s);
  d.SetCurrentXForm(Current);
  d.SetFillPattern(&P);
  d.BeginPath();
  Rect(d, 0, 0, 100, 10);
  d.FillPath();
}

// A stroke with a stroke pattern paints the pattern where the pen reaches
// (ISO 32000-1 8.7.3), not the stroke colour: a 4-pixel line along y = 5
// under red-to-blue from x = 0 to 100, its rows 0..2 and 8..9 unpainted.
TEST_F(Axial, StrokeWithAStrokePatternPaintsThePattern) {
  TBRKPattern& p = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>");
  ASSERT_EQ(p.FPatternType, TBRKPatternType::ptAxial);
  for (const bool andFill : {false, true}) {
    Painted out;
    out.Bitmap.Canvas().BrushColor = 0x00FF00;
    out.Bitmap.Canvas().FillRect(0, 0, 100, 10);
    TPDFVelmor d;
    d.UseGDIPlusModel(out.Bitmap.Canvas(), TGDIPlusSettings{});
    d.SetCurrentXForm({});
    d.SetStrokeColor(0);  // black: what the stroke must not paint
    d.SetStrokePattern(&p);
    d.SetFillColor(0x00FF00);
    d.SetLineWidth(4);
    d.BeginPath();
    d.MoveTo(0, 5);
    d.AddLineToPath(100, 5);
    andFill ? d.StrokeAndFillPath() : d.StrokePath();
    const TColor left = out.Bitmap.GetPixel(2, 4), right = out.Bitmap.GetPixel(97, 5);
    EXPECT_GT(ColorRed(left), 230) << andFill;
    EXPECT_LT(ColorBlue(left), 25) << andFill;
    EXPECT_GT(ColorBlue(right), 230) << andFill;
    EXPECT_LT(ColorRed(right), 25) << andFill;
    EXPECT_EQ(out.Bitmap.GetPixel(50, 1), TColor(0x00FF00)) << andFill;
    EXPECT_EQ(out.Bitmap.GetPixel(50, 9), TColor(0x00FF00)) << andFill;
  }
}

int Red(TColor C) { return ColorRed(C); }

// An ICC-based space converts by its alternate, or without one by the
// default its /N gives (ISO 32000-1 8.6.5.5); CMYK by the CMYK table, whose
// cyan is (0, 173, 239): a constant cyan must paint what DeviceCMYK paints.
TEST_F(Axial, ICCBasedSpacesConvertByAlternateOrComponentCount) {
  struct Case {
    const char* Profile;  // the stream's dictionary
    const char* C0;
    TColor Expected;
  } cases[] = {
      {"<< /N 4 /Alternate /DeviceCMYK >>", "[1 0 0 0]", MakeColor(0, 173, 239)},
      {"<< /N 4 >>", "[1 0 0 0]", MakeColor(0, 173, 239)},
      {"<< /N 4 >>", "[0 0 0 1]", MakeColor(35, 31, 32)},
      {"<< /N 3 >>", "[1 0 0]", MakeColor(255, 0, 0)},
      {"<< /N 3 /Alternate /DeviceRGB >>", "[0 0 1]", MakeColor(0, 0, 255)},
      {"<< /N 1 >>", "[0.5]", MakeColor(128, 128, 128)},
      {"<< /N 3 /Alternate [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >>", "[0 1 0]", MakeColor(0, 255, 0)},
  };
  for (const Case& c : cases) {
    DefineStream(7, c.Profile, "");
    const std::string fn = std::string("/Function << /FunctionType 2 /Domain [0 1] /C0 ") + c.C0 + " /C1 " + c.C0 + " >>";
    TBRKPattern& icc = Make("<< /ShadingType 2 /ColorSpace [/ICCBased 7 0 R] /Coords [0 0 100 0] " + fn + " >>");
    ASSERT_EQ(icc.FPatternType, TBRKPatternType::ptAxial) << c.Profile;
    Painted out;
    Paint(out, icc);
    EXPECT_EQ(out.At(50), c.Expected) << c.Profile << " " << c.C0;
  }
  // The same cyan as the device space paints.
  TBRKPattern& device = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0 0] /C1 [1 0 0 0] >> >>");
  Painted out;
  Paint(out, device);
  EXPECT_EQ(out.At(50), MakeColor(0, 173, 239));
}

// Between the ends the table follows the function: an exponent of 2 puts a
// quarter of the red halfway, where a two-entry table would put half.
TEST_F(Axial, CurvedFunctionsAreSampledDensely) {
  TBRKPattern& p = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 2 >> >>");
  ASSERT_EQ(p.FPatternType, TBRKPatternType::ptAxial);
  Painted out;
  Paint(out, p);
  EXPECT_NEAR(Red(out.At(50)), 64, 4);  // 255 x 0.5^2
}


TEST_F(Axial, BrushHonoursExtendAndMatrix) {
  const std::string fn = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] >>";
  struct Case {
    const char* extend;
    bool before, after;
  } cases[] = {{"[false false]", false, false},
               {"[true false]", true, false},
               {"[false true]", false, true},
               {"[true true]", true, true}};
  for (auto c : cases) {
    TBRKPattern& p = Make("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 80 0] /Extend " +
                          std::string(c.extend) + " " + fn + " >>");
    ASSERT_EQ(p.FPatternType, TBRKPatternType::ptAxial);
    Painted out;
    Paint(out, p);
    // Inside: red rises from 0 at x = 20 to 255 at x = 80.
    EXPECT_NEAR(Red(out.At(50)), 128, 3) << c.extend;
    EXPECT_NEAR(Red(out.At(35)), 64, 4) << c.extend;
    EXPECT_EQ(out.At(5), c.before ? 0x000000u : 0x00FF00u) << c.extend;
    EXPECT_EQ(out.At(95), c.after ? 0x0000FFu : 0x00FF00u) << c.extend;
  }
  // A pattern's /Matrix moves the shading: coordinates 0..30 scaled by 2 and moved by 20.
  TBRKPattern& m = Make(
      "<< /PatternType 2 /Matrix [2 0 0 1 20 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
      "/Coords [0 0 30 0] " +
      fn + " >> >>");
  ASSERT_EQ(m.FPatternType, TBRKPatternType::ptAxial);
  Painted out;
  Paint(out, m);
  EXPECT_NEAR(Red(out.At(50)), 128, 3);
  EXPECT_EQ(out.At(10), 0x00FF00u);
  // The base matrix, when set, stands in for the device's current matrix.
  m.SetBaseXForm(TPDFXForm{1, 0, 0, 1, -20, 0});
  Paint(out, m, TPDFXForm{1, 0, 0, 1, 500, 0});
  EXPECT_NEAR(Red(out.At(30)), 128, 3);
  // Under a skew the colour still follows x alone (lines of equal colour are the images of x = const).
  TBRKPattern& skew =
      Make("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 80 0] /Extend [true true] " + fn + " >>");
  Paint(out, skew, TPDFXForm{1, 0, 0.5, 1, 0, 0});  // x' = x + 0.5 y
  // At y = 5, device x = 52.5 is shading x = 50.
  EXPECT_NEAR(Red(out.Bitmap.GetPixel(52, 5)), 128, 4);
}

// Text filled with a shading is a fill for each glyph: the gradient made for
// one fill is kept with what it was made from and painted again as long as
// that is the same. A fill under another matrix (moved 20 right) makes its
// own, and so does one after the colour table changed (red ramp, 0 at x = 20
// to 255 at x = 80, moved 40 to 100, then blue), never painting the kept one.
TEST_F(Axial, GradientIsMadeOncePerMatrixAndTable) {
  TBRKPattern& p = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 80 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] >> >>");
  ASSERT_EQ(p.FPatternType, TBRKPatternType::ptAxial);
  Painted out;
  for (int i = 0; i < 3; ++i) {
    Paint(out, p);
    EXPECT_NEAR(Red(out.At(50)), 128, 3) << i;
  }
  EXPECT_EQ(p.FAxialBrushesMade, 1);
  Paint(out, p, TPDFXForm{1, 0, 0, 1, 20, 0});
  EXPECT_NEAR(Red(out.At(70)), 128, 3);
  EXPECT_NEAR(Red(out.At(50)), 43, 3);  // 255 x 10 / 60
  EXPECT_EQ(p.FAxialBrushesMade, 2);
  Paint(out, p);
  EXPECT_NEAR(Red(out.At(50)), 128, 3);
  EXPECT_EQ(p.FAxialBrushesMade, 3) << "one gradient is kept";
  for (auto& rgb : p.FRGBList) rgb = {0, 0, rgb[0]};
  Paint(out, p);
  EXPECT_NEAR(ColorBlue(out.At(50)), 128, 3);
  EXPECT_EQ(Red(out.At(50)), 0);
  EXPECT_EQ(p.FAxialBrushesMade, 4);
}

TEST_F(Axial, UnpreparedAndTilePatternsThroughTheDevice) {
  TBRKPattern& indexed = Make(
      "<< /ShadingType 2 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /Coords [0 0 1 0] /Function << "
      "/FunctionType 2 /Domain [0 1] >> >>");
  Painted out;
  Paint(out, indexed);
  EXPECT_EQ(out.At(50), 0x00FF00u);  // paints nothing

  // A 2 x 2 tile cell, red and blue columns, drawn at its own size.
  TBRKBitmap cell(2, 2, TBRKPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y) {
    cell.SetPixel(0, y, 0x0000FF);
    cell.SetPixel(1, y, 0xFF0000);
  }
  TBRKPattern& tile = Make("<< /PatternType 1 /TilingType 1 /BBox [0 0 2 2] >>");
  ASSERT_EQ(tile.FPatternType, TBRKPatternType::ptColorTile);
  tile.FTile = std::make_shared<const TBRKSurface>(SurfaceFromBitmap(cell));
  Paint(out, tile);
  EXPECT_EQ(out.Bitmap.GetPixel(10, 5), 0x0000FFu);
  EXPECT_EQ(out.Bitmap.GetPixel(11, 5), 0xFF0000u);
  EXPECT_EQ(out.Bitmap.GetPixel(13, 2), 0xFF0000u);
  tile.FTile.reset();
  Paint(out, tile);
  EXPECT_EQ(out.At(50), 0x00FF00u);
}

TEST_F(Axial, ColourTableSpreadsEvenlyAndRadialPaintsNothing) {
  // Three colours: red at the start, green halfway, blue at the end.
  TBRKPattern& p = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] >> >>");
  ASSERT_EQ(p.FPatternType, TBRKPatternType::ptAxial);
  p.FRGBList = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Painted out;
  Paint(out, p);
  const TColor mid = out.At(50);
  EXPECT_NEAR(ColorGreen(mid), 255, 4);
  EXPECT_LE(ColorRed(mid) + ColorBlue(mid), 8);
  // A quarter of the way: red and green in equal parts, no blue.
  const TColor quarter = out.At(25), three = out.At(75);
  EXPECT_NEAR(ColorRed(quarter), 128, 4);
  EXPECT_NEAR(ColorGreen(quarter), 128, 4);
  EXPECT_EQ(ColorBlue(quarter), 0);
  EXPECT_NEAR(ColorGreen(three), 128, 4);
  EXPECT_NEAR(ColorBlue(three), 128, 4);
  EXPECT_EQ(ColorRed(three), 0);
  // One colour: the whole axis in it.
  p.FRGBList = {{0, 0, 1}};
  Paint(out, p);
  EXPECT_EQ(out.At(10), 0xFF0000u);
  EXPECT_EQ(out.At(90), 0xFF0000u);

  // A radial pattern has no brush: nothing painted.
  p.FRGBList = {{1, 0, 0}, {0, 0, 1}};
  p.FPatternType = TBRKPatternType::ptRadial;
  Paint(out, p);
  for (int x = 0; x < 100; x += 9) EXPECT_EQ(out.At(x), 0x00FF00u) << x;
}

// A 2 x 4 tile cell of eight colours, each told apart by its red (column)
// and green (row).
TColor CellColour(int X, int Y) { return MakeColor(uint8_t(40 + 160 * X), uint8_t(20 + 60 * Y), 90); }

TEST_F(Tiling, TextureMatrixFromCellPatternMatrixAndBaseMatrix) {
  TBRKBitmap cell(2, 4, TBRKPixelFormat::pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) cell.SetPixel(x, y, CellColour(x, y));
  // Base unset: the current matrix stands in.
  auto paint = [&](TBRKPattern& P, const TPDFXForm* Base, const TPDFXForm& Current, TBRKBitmap& Out) {
    Out.Canvas().BrushColor = 0x00FF00;
    Out.Canvas().FillRect(0, 0, Out.Width(), Out.Height());
    TPDFVelmor d;
    d.UseGDIPlusModel(Out.Canvas(), TGDIPlusSettings{});
    d.SetCurrentXForm(Current);
    if (Base) P.SetBaseXForm(*Base);
    d.SetFillPattern(&P);
    d.BeginPath();
    Rect(d, 0, 0, Out.Width(), Out.Height());
    d.FillPath();
  };
  auto mod = [](int A, int M) { return ((A % M) + M) % M; };
  // The tile's first row is the top of the cell: (left, bottom + height).
  const TPDFXForm page{1, 0, 0, -1, 0, 10};  // a page 10 pixels high, y down
  const TPDFXForm identity{};
  const struct {
    const char* Name;
    const char* Pattern;
    const TPDFXForm* Base;
    TPDFXForm Current;
    int Dx, Dy;  // the device pixel of the tile's first pixel, by hand
  } cases[] = {
      // (u, v) -> cell (u, 4 - v) -> moved (u + 1, 5 - v) -> page (u + 1, v + 5).
      {"base unset: the current matrix", "/BBox [0 0 2 4] /Matrix [1 0 0 1 1 1]", nullptr, page, 1, 5},
      // The base, not a y-flipping matrix current at the fill.
      {"base, not the current matrix", "/BBox [0 0 2 4] /Matrix [1 0 0 1 1 1]", &page,
       TPDFXForm{1, 0, 0, 1, 3, 3}, 1, 5},
      // A y-flipping pattern matrix and a cell away from the origin:
      // (u, v) -> cell (1 + u, 6 - v) -> (1 + u, 12 - 6 + v).
      {"flipping pattern matrix", "/BBox [1 2 3 6] /Matrix [1 0 0 -1 0 12]", &identity, identity, 1, 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    TBRKPattern& p = Make(std::string("<< /PatternType 1 /TilingType 1 ") + k.Pattern + " >>");
    ASSERT_EQ(p.FPatternType, TBRKPatternType::ptColorTile);
    p.FTile = std::make_shared<const TBRKSurface>(SurfaceFromBitmap(cell));
    TBRKBitmap out(12, 12, TBRKPixelFormat::pf24bit);
    paint(p, k.Base, k.Current, out);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(out.GetPixel(x, y), CellColour(mod(x - k.Dx, 2), mod(y - k.Dy, 4))) << x << "," << y;
  }

  // A cell of 8 x 16 units drawn from 2 x 4 pixels: each pixel spans 4
  // units. On a page 24 pixels high, (u, v) -> cell (4u, 16 - 4v) -> moved
  // (4u + 1, 17 - 4v) -> page (4u + 1, 4v + 7). The texture is smoothed, so
  // only the two middle pixels of each four are checked; red follows the
  // column alone and green the row, each at most an eighth of the way to a
  // neighbour.
  TBRKPattern& p = Make("<< /PatternType 1 /TilingType 1 /BBox [0 0 8 16] /Matrix [1 0 0 1 1 1] >>");
  p.FTile = std::make_shared<const TBRKSurface>(SurfaceFromBitmap(cell));
  const TPDFXForm tall{1, 0, 0, -1, 0, 24};
  TBRKBitmap out(24, 24, TBRKPixelFormat::pf24bit);
  paint(p, &tall, identity, out);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      if (mod(x - 1, 4) == 0 || mod(x - 1, 4) == 3 || mod(y - 7, 4) == 0 || mod(y - 7, 4) == 3) continue;
      const TColor got = out.GetPixel(x, y), want = CellColour(mod(x - 1, 8) / 4, mod(y - 7, 16) / 4);
      ASSERT_LE(std::abs(ColorRed(got) - ColorRed(want)), 25) << x << "," << y;
      ASSERT_LE(std::abs(ColorGreen(got) - ColorGreen(want)), 25) << x << "," << y;
    }
}

// A cell of 100 x 100 tile pixels, red in its left half and blue in its
// right, that the matrix shows 10 device pixels wide starting 0.3 pixels into
// the page's first pixel: the brush samples the tile averaged to 10 x 10, not
// the whole tile for each pixel painted, and paints it laid four times across
// and down. By hand, device pixel 0 takes the last 0.3 of the cell before
// (blue) and 0.7 of red, pixels 1 to 4 are red, pixel 5 is 0.3 red and 0.7
// blue, 6 to 9 blue, and so on every 10 pixels, past the laid tile's 40.
TEST_F(Tiling, ATileShownSmallerIsAveragedOnceOnTheDeviceGrid) {
  TBRKBitmap cell(100, 100, TBRKPixelFormat::pf24bit);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) cell.SetPixel(x, y, x < 50 ? 0x0000FF : 0xFF0000);
  TBRKPattern& p = Make("<< /PatternType 1 /TilingType 1 /BBox [0 0 100 100] >>");
  ASSERT_EQ(p.FPatternType, TBRKPatternType::ptColorTile);
  p.FTile = std::make_shared<const TBRKSurface>(SurfaceFromBitmap(cell));
  p.SetBaseXForm(TPDFXForm{0.1, 0, 0, -0.1, 0.3, 10});
  TBRKBitmap out(50, 4, TBRKPixelFormat::pf24bit);
  TPDFVelmor d;
  d.UseGDIPlusModel(out.Canvas(), TGDIPlusSettings{});
  d.SetCurrentXForm(TPDFXForm{});
  d.SetFillPattern(&p);
  d.BeginPath();
  Rect(d, 0, 0, 50, 4);
  d.FillPath();
  ASSERT_TRUE(p.FTileShown);
  EXPECT_EQ(p.FTileShown->Width(), 10);
  EXPECT_EQ(p.FTileShown->Height(), 10);
  // Painted as four by four of them: a tiny tile is not stepped back to for
  // every pixel far from its start.
  ASSERT_TRUE(p.FTilePainted);
  EXPECT_EQ(p.FTilePainted->Width(), 40);
  EXPECT_EQ(p.FTilePainted->Height(), 40);
  for (int x = 0; x < 50; ++x) {
    const int i = x % 10;
    const double red = i == 0 ? 0.7 : i < 5 ? 1 : i == 5 ? 0.3 : 0;
    const TColor c = out.GetPixel(x, 2);
    EXPECT_NEAR(ColorRed(c), 255 * red, 2) << x;
    EXPECT_NEAR(ColorBlue(c), 255 * (1 - red), 2) << x;
    EXPECT_EQ(ColorGreen(c), 0) << x;
  }
}

}  // namespace
}  // namespace kfv
