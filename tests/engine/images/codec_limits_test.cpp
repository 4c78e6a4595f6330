// The budgets of the platform codecs, on the codec fixtures.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/jpeg_codec.h"
#include "engine/platform/jpx_codec.h"
#include "tests/engine/images/codec_fixtures.h"

namespace kfv {
namespace {

namespace fx = codec_fixtures;

class TCountingSink : public TBRKJPEGSink {
 public:
  bool Begin(const TBRKJPEGHeader& H, bool) override {
    ++Begins;
    Row_.assign(size_t(H.Width) * 4, 0);
    return true;
  }
  uint8_t* Row(int) override { return Row_.data(); }
  void RowDone(int) override { ++Rows; }
  int Begins = 0, Rows = 0;
  std::vector<uint8_t> Row_;
};

TEST(JPEGCodec, HeaderAndLimits) {
  const std::string prog = fx::Read("progressive.jpg");
  const TBRKJPEGHeader h = ReadJPEGHeader(prog);
  EXPECT_EQ(h.Width, 64);
  EXPECT_EQ(h.Height, 48);
  EXPECT_EQ(h.Components, 3);
  EXPECT_TRUE(h.Progressive);
  EXPECT_FALSE(h.Grayscale);
  EXPECT_TRUE(ReadJPEGHeader(fx::Read("grey.jpg")).Grayscale);

  TCountingSink ok;
  DecodeJPEG(prog, ok);
  EXPECT_EQ(ok.Rows, 48);

  // Over the pixel budget: refused after the header, before the sink is asked for anything.
  TCountingSink small;
  TBRKJPEGLimits pixels;
  pixels.MaxPixels = 64 * 48 - 1;
  EXPECT_THROW(DecodeJPEG(prog, small, pixels), EBRKJPEGError);
  EXPECT_EQ(small.Begins, 0);

  // A progressive file with more scans than allowed stops.
  TCountingSink scans;
  TBRKJPEGLimits few;
  few.MaxScans = 2;
  try {
    DecodeJPEG(prog, scans, few);
    ADD_FAILURE() << "decoded past the scan limit";
  } catch (const EBRKJPEGError& e) {
    EXPECT_NE(std::string(e.what()).find("scans"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ReadJPEGHeader("\xFF\xD8 not much"), EBRKJPEGError);
  EXPECT_THROW(ReadJPEGHeader(""), EBRKJPEGError);
}

TEST(JPXCodec, SignaturesAndLimits) {
  const std::string jp2 = fx::Read("rgb.jp2"), j2k = fx::Read("grey.j2k");
  EXPECT_EQ(SniffJPXFormat(jp2), TBRKJPXFormat::JP2);
  EXPECT_EQ(SniffJPXFormat(j2k), TBRKJPXFormat::J2K);
  EXPECT_EQ(SniffJPXFormat("\xFF\x4F\xFF"), TBRKJPXFormat::Unknown);

  TBRKJPXImage img;
  img.Decode(jp2);
  EXPECT_EQ(img.Format(), TBRKJPXFormat::JP2);
  EXPECT_EQ(img.Width(), 64);
  ASSERT_EQ(img.Components().size(), 3u);
  EXPECT_EQ(img.ColorSpace(), TBRKJPXColorSpace::SRGB);
  EXPECT_EQ(img.Components()[0].Precision, 8);

  TBRKJPXLimits pixels;
  pixels.MaxPixels = 64 * 48 - 1;
  TBRKJPXLimits samples;
  samples.MaxSamples = 64 * 48 * 3 - 1;
  for (const TBRKJPXLimits& l : {pixels, samples}) {
    TBRKJPXImage over;
    try {
      over.Decode(jp2, l);
      ADD_FAILURE() << "decoded past a budget";
    } catch (const EBRKJPXError& e) {
      EXPECT_EQ(e.Kind(), EBRKJPXError::TKind::CannotDecode);
    }
    EXPECT_TRUE(over.Components().empty());
  }
  // Asked to fit, a picture is decoded at the smallest reduction that does,
  // as opj_decompress -r gives it; the fit goes by sides and by pixels.
  const std::string grey = fx::Read("grey.j2k"), quarter = fx::Read("grey.j2k.r2.opj.raw");
  TBRKJPXLimits bySide, byPixels;
  bySide.FitSide = 20;  // 64 x 48 -> 32 x 24 -> 16 x 12
  byPixels.FitPixels = 16 * 12;
  for (const TBRKJPXLimits& l : {bySide, byPixels}) {
    TBRKJPXImage fit;
    fit.Decode(grey, l);
    EXPECT_EQ(fit.Reduction(), 2);
    ASSERT_EQ(fit.Width(), 16);
    ASSERT_EQ(fit.Height(), 12);
    ASSERT_EQ(fit.Components().size(), 1u);
    const TBRKJPXComponent& c = fit.Components()[0];
    ASSERT_EQ(c.Width * c.Height, int(quarter.size()));
    for (size_t i = 0; i < quarter.size(); ++i) EXPECT_EQ(c.Data[i], uint8_t(quarter[i])) << i;
  }
  // Within the fit nothing is reduced; a codestream without resolution levels
  // to drop cannot be reduced, and is refused rather than decoded too large.
  TBRKJPXLimits roomy;
  roomy.FitSide = 64;
  TBRKJPXImage whole;
  whole.Decode(grey, roomy);
  EXPECT_EQ(whole.Reduction(), 0);
  EXPECT_EQ(whole.Width(), 64);
  TBRKJPXLimits tiny;
  tiny.FitSide = 1;
  tiny.MaxPixels = 1;
  TBRKJPXImage edge;
  EXPECT_THROW(edge.Decode(fx::Read("sycc-edge.jp2"), tiny), EBRKJPXError);
  // The sYCC file reports its colour space, with its chroma subsampled.
  TBRKJPXImage sycc;
  sycc.Decode(fx::Read("sycc.jp2"));
  EXPECT_EQ(sycc.ColorSpace(), TBRKJPXColorSpace::SYCC);
  EXPECT_EQ(sycc.Components()[1].Dx, 2);
  EXPECT_EQ(sycc.Components()[1].Width, 32);
}

}  // namespace
}  // namespace kfv
