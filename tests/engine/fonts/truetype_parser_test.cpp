// The sfnt table parser on hand-written fonts: the format's edge cases and
// the bounds it keeps on hostile data.
#include <gtest/gtest.h>


#include "engine/fonts/truetype_parser.h"
#include "tests/engine/fonts/sfnt_builder.h"
#include "tests/thread_cpu_time.h"
#define KFV_HEAP_BYTES_COUNTER_ONLY
#include "tests/heap_bytes.h"

namespace kfv {
namespace {

using namespace sfnt;

// A font of Glyphs with a long loca, upem 2048 and two widths.
TBuilder SmallFont(const std::vector<std::string>& Glyphs) {
  TBuilder B;
  const auto [Glyf, Loca] = GlyfLoca(Glyphs);
  B.Tables["head"] = Head(2048, 1);
  B.Tables["maxp"] = Maxp(uint16_t(Glyphs.size()));
  B.Tables["glyf"] = Glyf;
  B.Tables["loca"] = Loca;
  B.Tables["hhea"] = Hhea(2);
  B.Tables["hmtx"] = Hmtx({1024, 2048});
  return B;
}

const TContour Square = {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}};

TEST(TrueTypeParserTest, RecognisedVersionsAndTheCollectionHeader) {
  TBuilder B = SmallFont({"", SimpleGlyph({Square})});
  struct {
    uint32_t Version;
    bool Loads;
  } Cases[] = {{0x00010000, true},
               {0x74727565 /* true */, true},
               {0x4F54544F /* OTTO */, true},
               {0x74746366 /* ttcf */, false},
               {0x00020000, false}};
  for (auto C : Cases) {
    B.Version = C.Version;
    TPDFTrueTypeParser P;
    P.LoadFromString(B.Build());
    EXPECT_EQ(P.GlyphCount(), C.Loads ? 2 : 0) << std::hex << C.Version;
    EXPECT_EQ(P.GetHeadTable().unitsPerEm, C.Loads ? 2048 : 0);
    EXPECT_EQ(P.TableDirectory().empty(), !C.Loads);
  }
  TPDFTrueTypeParser Empty;
  Empty.LoadFromString("");
  EXPECT_EQ(Empty.GlyphCount(), 0);
  EXPECT_EQ(Empty.GetWidth(0), 750);
}

TEST(TrueTypeParserTest, OpenTypeWithCFFHasNoGlyfButItsTables) {
  TBuilder B;
  B.Version = 0x4F54544F;
  B.Tables["CFF "] = std::string(40, 'x');
  B.Tables["head"] = Head(1000);
  B.Tables["maxp"] = Maxp(3);
  TPDFTrueTypeParser P;
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.GlyphCount(), 3);
  EXPECT_EQ(P.GetHeadTable().unitsPerEm, 1000);
  EXPECT_EQ(P.GetCFFDataPosition(), 12 + 16 * 3);
  EXPECT_EQ(P.GetGlyphData(1).Points.size(), 0u);
  TPDFTrueTypeParser NoHead;
  B.Tables.erase("head");
  NoHead.LoadFromString(B.Build());
  EXPECT_EQ(NoHead.GetHeadTable().unitsPerEm, 2048);
}

TEST(TrueTypeParserTest, SimpleAndCompositeGlyphs) {
  const std::string Simple = SimpleGlyph({Square, {{10, 10, false}, {20, 30, true}, {-5, 7, false}}});
  const std::string Composite =
      CompositeGlyph({{ARGS_ARE_XY_VALUES, 1, 300, -20, {}},
                      {ARGS_ARE_XY_VALUES | WE_HAVE_A_SCALE, 1, 0, 0, {0x2000}},
                      {WE_HAVE_AN_X_AND_Y_SCALE, 1, 3, 4, {int16_t(0xC000), 0x7FFF}},
                      {ARGS_ARE_XY_VALUES | WE_HAVE_A_TWO_BY_TWO, 1, 1, 2, {0x4000, 0x1000, -0x1000, 0x4000}}});
  TPDFTrueTypeParser P;
  P.LoadFromString(SmallFont({"", Simple, Composite}).Build());
  const TPDFTTglyfTable G = P.GetGlyphData(1);
  ASSERT_EQ(G.numberOfContours, 2);
  EXPECT_EQ(G.endPtsOfContours, std::vector<uint16_t>({3, 6}));
  ASSERT_EQ(G.Points.size(), 7u);
  EXPECT_EQ(G.Points[2].X, 100);
  EXPECT_EQ(G.Points[6].X, -5);
  EXPECT_EQ(G.Points[6].Y, 7);
  EXPECT_EQ(G.Flags[4] & 1, 0);
  EXPECT_EQ(G.Flags[5] & 1, 1);

  const TPDFTTglyfTable C = P.GetGlyphData(2);
  EXPECT_EQ(C.numberOfContours, 0);
  EXPECT_TRUE(C.Points.empty());
  ASSERT_EQ(C.Composites.size(), 4u);
  EXPECT_EQ(C.Composites[0].argument1, 300);
  EXPECT_EQ(C.Composites[0].argument2, -20);
  EXPECT_EQ(C.Composites[0].xscale, 1.0);
  EXPECT_EQ(C.Composites[1].xscale, 0.5);
  EXPECT_EQ(C.Composites[1].yscale, 0.5);
  EXPECT_EQ(C.Composites[2].xscale, -1.0);
  EXPECT_DOUBLE_EQ(C.Composites[2].yscale, 32767 / 16384.0);
  EXPECT_EQ(C.Composites[3].xscale, 1.0);
  EXPECT_EQ(C.Composites[3].scale01, 0.25);
  EXPECT_EQ(C.Composites[3].scale10, -0.25);
  EXPECT_EQ(C.Composites[3].yscale, 1.0);
  EXPECT_EQ(P.GetGlyphData(3).Composites.size(), 0u);
  EXPECT_EQ(P.GetGlyphData(-1).numberOfContours, 0);
}

TEST(TrueTypeParserTest, FlagRepeatsAndShortVectors) {
  // Three points: flags 0x37 (on, x short +, y short +) repeated twice, x 10 20 30, y 1 2 3.
  std::string G;
  BE16(G, 1);
  for (int I = 0; I < 4; ++I) BE16(G, 0);
  BE16(G, 2);
  BE16(G, 0);
  G += std::string("\x3F\x02", 2);  // flag with repeat bit, repeated twice more
  G += std::string("\x0A\x0A\x0A\x01\x01\x01", 6);
  TPDFTrueTypeParser P;
  P.LoadFromString(SmallFont({G}).Build());
  const TPDFTTglyfTable T = P.GetGlyphData(0);
  ASSERT_EQ(T.Points.size(), 3u);
  EXPECT_EQ(T.Points[2].X, 30);
  EXPECT_EQ(T.Points[2].Y, 3);
  // Same flags with the sign bits clear: subtracted.
  G[G.size() - 8] = '\x0F';
  P.LoadFromString(SmallFont({G}).Build());
  EXPECT_EQ(P.GetGlyphData(0).Points[2].X, -30);
  EXPECT_EQ(P.GetGlyphData(0).Points[1].Y, -2);
}

TEST(TrueTypeParserTest, LocaEdgeCases) {
  const std::string Simple = SimpleGlyph({Square});
  TBuilder B = SmallFont({Simple, Simple});
  // Glyph 1 of zero length (start = end) is empty even though data follows.
  std::string Loca;
  BE32(Loca, 0);
  BE32(Loca, uint32_t(Simple.size()));
  BE32(Loca, uint32_t(Simple.size()));
  B.Tables["loca"] = Loca;
  TPDFTrueTypeParser P;
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.GetGlyphData(0).Points.size(), 4u);
  EXPECT_EQ(P.GetGlyphData(1).Points.size(), 0u);
  // A long loca value of 16,777,216 counts as 0: glyph 1 then starts at 0.
  Loca.clear();
  BE32(Loca, 0);
  BE32(Loca, 16777216);
  BE32(Loca, uint32_t(Simple.size()));
  B.Tables["loca"] = Loca;
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.GetGlyphData(1).Points.size(), 4u);
  EXPECT_EQ(P.GetGlyphData(0).Points.size(), 0u);
  // Short loca: offsets are halved words.
  B = SmallFont({Simple, Simple});
  B.Tables["head"] = Head(2048, 0);
  Loca.clear();
  BE16(Loca, 0);
  BE16(Loca, uint32_t(Simple.size() / 2 + 1));
  BE16(Loca, uint32_t(Simple.size() + 2));
  B.Tables["loca"] = Loca;
  P.LoadFromString(B.Build());
  // Short offsets are halved: glyph 1 starts Simple.size() + 2 bytes in, where
  // its own copy of the square lies (the two bytes before it are padding).
  B.Tables["glyf"] = Simple + std::string(2, '\0') + SimpleGlyph({{{5, 6, true}, {7, 8, false}}});
  P.LoadFromString(B.Build());
  const TPDFTTglyfTable G0 = P.GetGlyphData(0), G1 = P.GetGlyphData(1);
  ASSERT_EQ(G0.Points.size(), 4u);
  EXPECT_EQ(G0.Points[2].X, 100);
  EXPECT_EQ(G0.Points[2].Y, 100);
  ASSERT_EQ(G1.Points.size(), 2u);
  EXPECT_EQ(G1.Points[1].X, 7);
  EXPECT_EQ(G1.Points[1].Y, 8);
}

TEST(TrueTypeParserTest, CmapSubtables) {
  TBuilder B = SmallFont({"", ""});
  // Format 12: a group mapping 0x41..0x42 to glyphs 1 and 2, an overlapping
  // group that takes only 0x43 (0x42 is taken), and a group beyond the BMP.
  std::string Format12;
  BE16(Format12, 12);
  BE16(Format12, 0);
  BE32(Format12, 52);
  BE32(Format12, 0);
  BE32(Format12, 3);
  BE32(Format12, 0x41);
  BE32(Format12, 0x42);
  BE32(Format12, 1);
  BE32(Format12, 0x42);
  BE32(Format12, 0x43);
  BE32(Format12, 20);
  BE32(Format12, 0x1F600);
  BE32(Format12, 0x1F601);
  BE32(Format12, 30);
  B.Tables["cmap"] = Cmap({
      {3, 1, CmapFormat4({{65, 66, -29, 0}, {70, 71, 5, 2 * 2}}, {0, 9})},
      {1, 0, CmapFormat0({1, 2, 3})},
      {3, 1, CmapFormat6(0x20, {7, 8})},
      {3, 0, CmapFormat4({{0xF020, 0xF021, int16_t(0x1000 - 0xF020), 0}})},
      {3, 10, Format12},
  });
  TPDFTrueTypeParser P;
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.Findcmap(3, 1), 2);  // the last of two records
  EXPECT_EQ(P.Findcmap(1, 0), 1);
  EXPECT_EQ(P.Findcmap(0, 3), -1);
  const TPDFTTEncodingRecord F4 = P.Getcmap(0);
  EXPECT_EQ(F4.format, 4);
  // 65 -> 36, 66 -> 37 by delta; 70 reads array entry 0 (0: stays 0), 71 entry 1 (9 + 5).
  EXPECT_EQ(F4.Codes, std::vector<uint16_t>({65, 66, 70, 71}));
  EXPECT_EQ(F4.GlyfID, std::vector<uint16_t>({36, 37, 0, 14}));
  const TPDFTTEncodingRecord F0 = P.Getcmap(1);
  ASSERT_EQ(F0.Codes.size(), 256u);
  EXPECT_EQ(F0.GlyfID[2], 3);
  EXPECT_EQ(F0.GlyfID[200], 0);
  EXPECT_EQ(P.Getcmap(2).Codes, std::vector<uint16_t>({0x20, 0x21}));
  EXPECT_EQ(P.Getcmap(2).GlyfID, std::vector<uint16_t>({7, 8}));
  EXPECT_EQ(P.Getcmap(3).GlyfID, std::vector<uint16_t>({0x1000, 0x1001}));
  EXPECT_EQ(P.Getcmap(4).format, 12);
  EXPECT_EQ(P.Getcmap(4).Codes, std::vector<uint16_t>({0x41, 0x42, 0x43}));
  EXPECT_EQ(P.Getcmap(4).GlyfID, std::vector<uint16_t>({1, 2, 21}));
  EXPECT_EQ(P.Getcmap(9).Codes.size(), 0u);
  EXPECT_EQ(P.Getcmap(9).platformID, 0);
  // Format 4 segments that share a code, or come out of order: a code is
  // the first segment's, each once, in the order the segments give them.
  for (const auto& [Segments, Codes, Glyphs] :
       {std::tuple<std::vector<TSegment>, std::vector<uint16_t>, std::vector<uint16_t>>{
            {{65, 66, 1, 0}, {66, 68, 100, 0}}, {65, 66, 67, 68}, {66, 67, 167, 168}},
        {{{70, 71, 1, 0}, {60, 61, 1, 0}, {80, 80, 1, 0}}, {70, 71, 60, 61, 80}, {71, 72, 61, 62, 81}},
        {{{60, 70, 1, 0}, {62, 63, 100, 0}, {70, 72, 100, 0}},
         {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72},
         {61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 171, 172}}}) {
    B.Tables["cmap"] = Cmap({{3, 1, CmapFormat4(Segments)}});
    P.LoadFromString(B.Build());
    EXPECT_EQ(P.Getcmap(0).Codes, Codes);
    EXPECT_EQ(P.Getcmap(0).GlyfID, Glyphs);
  }
}

TEST(TrueTypeParserTest, PostNames) {
  TBuilder B = SmallFont({"", "", "", "", ""});
  B.Tables["post"] = Post2({"#0", "#3", "alpha", "#36", "beta"});
  TPDFTrueTypeParser P;
  P.LoadFromString(B.Build());
  ASSERT_EQ(P.PostCount(), 5);
  EXPECT_EQ(P.PostName(1), "space");
  EXPECT_EQ(P.PostName(3), "A");
  EXPECT_EQ(P.PostName(4), "beta");
  EXPECT_EQ(P.HasPostName("alpha"), 2);
  EXPECT_EQ(P.HasPostName("gamma"), -1);
  EXPECT_EQ(P.HasPostName(""), -1);

  // post 2.5: glyph 3 with offset +1 takes standard name 4 ("exclam").
  std::string P25 = PostHeader(0x00025000);
  BE16(P25, 5);
  P25 += std::string("\x00\x00\x00\x01\xFF", 5);
  B.Tables["post"] = P25;
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.PostName(3), "exclam");
  EXPECT_EQ(P.PostName(4), "space");
  EXPECT_EQ(P.PostName(0), "");  // standard name 0 is not taken

  B.Tables["post"] = PostHeader(0x00010000);
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.PostName(3), "space");
  EXPECT_EQ(P.HasPostName(".notdef"), 0);

  B.Tables["post"] = PostHeader(0x00030000);
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.PostCount(), 0);
  B.Tables["cmap"] = Cmap({{3, 1, CmapFormat6(0x20, {1})}});
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.PostCount(), 0);  // a cmap names no glyph either
  EXPECT_EQ(P.HasPostName("space"), -1);
}

// A font whose post table names no glyph (version 3.0, an unknown version,
// or none) keeps no name entries, with or without a cmap: a CJK font has
// tens of thousands of glyphs, and an empty name per glyph would take more
// memory than its cmap. Every glyph reads as unnamed.
TEST(TrueTypeParserTest, AFontThatNamesNoGlyphKeepsNoNames) {
  TBuilder B = SmallFont(std::vector<std::string>(3000));
  B.Tables["cmap"] = Cmap({{3, 1, CmapFormat4({{0x4E00, 0x4E00 + 2998, int16_t(1 - 0x4E00), 0}})}});
  for (const char* Post : {"3.0", "4.0", "none"}) {
    SCOPED_TRACE(Post);
    if (std::string(Post) == "none")
      B.Tables.erase("post");
    else
      B.Tables["post"] = PostHeader(std::string(Post) == "3.0" ? 0x00030000 : 0x00040000);
    TPDFTrueTypeParser P;
    P.LoadFromString(B.Build());
    ASSERT_EQ(P.GlyphCount(), 3000);
    ASSERT_EQ(P.cmapRecord(0).Codes.size(), 2999u);
    EXPECT_EQ(P.PostCount(), 0);
    for (int32_t G : {-1, 0, 1, 2999, 3000}) EXPECT_EQ(P.PostName(G), "") << G;
    EXPECT_EQ(P.HasPostName("uni4E00"), -1);
  }
  // Named glyphs are still one entry a glyph.
  B.Tables["post"] = PostHeader(0x00010000);
  TPDFTrueTypeParser P;
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.PostCount(), 3000);
  EXPECT_EQ(P.PostName(3), "space");
  EXPECT_EQ(P.PostName(2999), "");
  EXPECT_EQ(P.PostName(3000), "");
}

TEST(TrueTypeParserTest, Metrics) {
  TBuilder B = SmallFont({"", "", ""});
  TPDFTrueTypeParser P;
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.GetWidth(0), 500);
  EXPECT_EQ(P.GetWidth(1), 1000);
  EXPECT_EQ(P.GetWidth(2), 1000);  // beyond numberOfHMetrics: the last width
  EXPECT_EQ(P.GetWidth(-5), 1000);
  EXPECT_EQ(P.hheaTable().Ascender, 927);  // 1900 x 1000 / 2048, toward zero
  EXPECT_EQ(P.hheaTable().Descender, -244);
  B.Tables["hhea"] = Hhea(2, 0x00011000);  // version 1.0625: ignored, and hmtx with it
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.hheaTable().Ascender, 0);
  EXPECT_EQ(P.GetWidth(0), 750);
  B = SmallFont({"", "", ""});
  B.Tables["head"] = Head(0);
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.GetHeadTable().unitsPerEm, 0);
  EXPECT_EQ(P.GetWidth(0), 750);
  EXPECT_EQ(P.hheaTable().Ascender, 0);
}

// A font of 60,000 glyphs (a pan-Unicode one) is loaded without tables of
// its glyph offsets and advances, which would take half a megabyte before
// its first glyph is drawn: both are read from the data when asked for.
TEST(TrueTypeParserTest, GlyphOffsetsAndAdvancesAreReadWhereTheyLie) {
  constexpr uint16_t Glyphs = 60000;
  std::vector<std::string> Outlines(Glyphs);
  Outlines[59998] = SimpleGlyph({Square}, {0, 0, 100, 100});
  Outlines[7] = SimpleGlyph({Square}, {0, 0, 100, 100});
  std::vector<uint16_t> Advances(Glyphs - 10);
  for (size_t I = 0; I < Advances.size(); ++I) Advances[I] = uint16_t(I % 2048);
  TBuilder B = SmallFont(Outlines);
  B.Tables["hhea"] = Hhea(Glyphs - 10);
  B.Tables["hmtx"] = Hmtx(Advances);
  std::string Data = B.Build();
  TPDFTrueTypeParser P;
  size_t Bytes = 0;
  {
    heap_bytes::THeapBytes Heap;
    P.LoadFromString(std::move(Data));
    Bytes = Heap.Bytes();
  }
  EXPECT_LT(Bytes, size_t(16) << 10);
  ASSERT_EQ(P.GlyphCount(), Glyphs);
  // Advances in 1/1000 em of 2048 units, toward zero; past numberOfHMetrics the last.
  EXPECT_EQ(P.GetWidth(0), 0);
  EXPECT_EQ(P.GetWidth(1025), 500);   // 1025 x 1000 / 2048 = 500.48
  EXPECT_EQ(P.GetWidth(59989), 291);  // the last advance, 59989 % 2048 = 597 units: 291.5
  EXPECT_EQ(P.GetWidth(59999), P.GetWidth(59989));
  EXPECT_EQ(P.GetWidth(-1), P.GetWidth(59989));
  TPDFTTglyfTable G;
  for (int32_t Index : {7, 59998}) {
    ASSERT_TRUE(P.ReadGlyph(Index, G)) << Index;
    EXPECT_EQ(G.numberOfContours, 1);
    EXPECT_EQ(G.Points.size(), 4u);
    EXPECT_EQ(G.xMax, 100);
  }
  for (int32_t Index : {0, 8, 59997, 59999, 60000, -1}) EXPECT_FALSE(P.ReadGlyph(Index, G)) << Index;
}

TEST(TrueTypeParserTest, TableOffsetLocatesAFaceInsideACollection) {
  const std::string Font = SmallFont({"", SimpleGlyph({Square})}).Build(320);
  TPDFTrueTypeParser P;
  P.TableOffset = 320;
  P.LoadFromString(Font);
  EXPECT_EQ(P.GetGlyphData(1).Points.size(), 4u);
  EXPECT_EQ(P.GetWidth(1), 1000);
  // Offsets below TableOffset: every table is absent.
  TPDFTrueTypeParser Q;
  Q.TableOffset = 100000;
  Q.LoadFromString(SmallFont({"", SimpleGlyph({Square})}).Build());
  EXPECT_EQ(Q.GlyphCount(), 0);
  EXPECT_EQ(Q.GetGlyphData(1).Points.size(), 0u);
  EXPECT_EQ(Q.GetWidth(0), 750);
  TPDFTrueTypeParser Only;
  Only.OnlyTables = true;
  Only.LoadFromString(Font);
  EXPECT_EQ(Only.TableDirectory().size(), 6u);
  EXPECT_EQ(Only.GlyphCount(), 0);
}

TEST(TrueTypeParserTest, HostileGlyphsStayEmptyOrBounded) {
  // Contour ends that do not rise.
  std::string Falling;
  BE16(Falling, 2);
  for (int I = 0; I < 4; ++I) BE16(Falling, 0);
  BE16(Falling, 5);
  BE16(Falling, 3);
  BE16(Falling, 0);
  Falling += std::string(20, '\x01');
  // 32,767 contours in 12 bytes.
  std::string Many;
  BE16(Many, 32767);
  for (int I = 0; I < 4; ++I) BE16(Many, 0);
  BE16(Many, 0);
  // One glyph of 65,536 points written with repeat flags; every loca entry points at it.
  std::string Huge;
  BE16(Huge, 1);
  for (int I = 0; I < 4; ++I) BE16(Huge, 0);
  BE16(Huge, 65535);
  BE16(Huge, 0);
  for (int I = 0; I < 257; ++I) Huge += std::string("\x39\xFF", 2);  // on-curve, x and y "same"
  TBuilder B = SmallFont({Falling, Many, Huge});
  std::string Loca;
  BE32(Loca, 0);
  BE32(Loca, uint32_t(Falling.size()));
  uint32_t HugeAt = uint32_t((Falling.size() + 3) / 4 * 4 + (Many.size() + 3) / 4 * 4);
  // From glyph 2 on every other glyph is the huge one.
  for (int I = 2; I <= 65535; ++I) BE32(Loca, I % 2 == 0 ? HugeAt : HugeAt + uint32_t(Huge.size()));
  B.Tables["loca"] = Loca;
  B.Tables["maxp"] = Maxp(65535);
  TPDFTrueTypeParser P;
  const double Start = test_time::ThreadCpuSeconds();
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.GetGlyphData(0).Points.size(), 0u);
  EXPECT_EQ(P.GetGlyphData(1).Points.size(), 0u);
  EXPECT_EQ(P.GetGlyphData(2).Points.size(), 65536u);
  EXPECT_EQ(P.GetGlyphData(65534).Points.size(), 65536u);
  EXPECT_EQ(P.GetGlyphData(3).Points.size(), 0u);  // a loca range that falls back
  EXPECT_LT(test_time::ThreadCpuSeconds() - Start, 20.0);
  // A composite whose data ends inside a component keeps the ones before it.
  std::string Cut = CompositeGlyph({{ARGS_ARE_XY_VALUES, 1, 1, 1, {}}, {WE_HAVE_A_TWO_BY_TWO, 1, 1, 1, {1, 2, 3, 4}}});
  Cut.resize(Cut.size() - 3);
  P.LoadFromString(SmallFont({"", SimpleGlyph({Square}), Cut}).Build());
  EXPECT_EQ(P.GetGlyphData(2).Composites.size(), 1u);
}

TEST(TrueTypeParserTest, HostileCmapsStayBounded) {
  // 32,767 overlapping segments over 0..0xFFFE: one entry per code at most.
  std::vector<TSegment> Segments(32766, TSegment{0, 0xFFFE, 1, 0});
  TBuilder B = SmallFont({""});
  std::string Sub = CmapFormat4(Segments);
  // Many records naming one subtable; and a format 4 whose array length field lies.
  std::vector<std::tuple<uint16_t, uint16_t, std::string>> Records = {{3, 1, Sub}};
  B.Tables["cmap"] = Cmap(Records);
  std::string& Table = B.Tables["cmap"];
  // Rewrite the table with 65,535 records all pointing at the subtable.
  std::string Many;
  BE16(Many, 0);
  BE16(Many, 65535);
  const uint32_t SubAt = 4 + 8 * 65535;
  for (int I = 0; I < 65535; ++I) {
    BE16(Many, 3);
    BE16(Many, 1);
    BE32(Many, SubAt);
  }
  Table = Many + Sub;
  TPDFTrueTypeParser P;
  const double Start = test_time::ThreadCpuSeconds();
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.cmapCount(), TPDFTrueTypeParser::MaxcmapRecords);
  EXPECT_EQ(P.Getcmap(0).Codes.size(), 65535u);
  EXPECT_EQ(P.Getcmap(0).GlyfID[65], 66);
  EXPECT_LT(test_time::ThreadCpuSeconds() - Start, 20.0);
  // idRangeOffset pointing far outside the glyph index array gives glyph 0.
  B.Tables["cmap"] = Cmap({{3, 1, CmapFormat4({{65, 65, 0, 0x7FFE}})}});
  P.LoadFromString(B.Build());
  EXPECT_EQ(P.Getcmap(0).GlyfID, std::vector<uint16_t>({0}));
}

}  // namespace
}  // namespace kfv
