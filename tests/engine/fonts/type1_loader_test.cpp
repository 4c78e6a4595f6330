// The Type 1 loader: portions, PFB segments, decryption, the font dictionary
// and the private part's tokens.
#include <gtest/gtest.h>

#include "engine/core/dict_access.h"
#include "engine/core/pdf_structure.h"
#include "engine/fonts/type1_decoder.h"
#include "tests/engine/fonts/font_outline_oracle.h"
#include "tests/engine/fonts/font_program_builders.h"

namespace kfv {
namespace {

using namespace font_test;

// A square: hsbw, a moveto, three lines, closepath, endchar.
std::string SquareGlyph(int Size = 100) {
  // The three relative lines of Size return the pen to the start point (+Size x, +Size y, -Size
  // x). With the default of 100 the texts equal kSquare. Other sizes give outlines that tell apart
  // glyphs sharing a name.
  return Cs({10, 600}, CsOp(13)) + Cs({0, 0}, CsOp(21)) + Cs({Size, 0}, CsOp(5)) + Cs({0, Size}, CsOp(5)) +
         Cs({-Size, 0}, CsOp(5)) + CsOp(9) + CsOp(14);
}

TType1Builder SimpleFont() {
  TType1Builder b;
  // Subroutine 4 draws a 50-unit vertical line and returns. Glyph B reaches it through callsubr 4,
  // so B decodes only if subroutines are indexed correctly.
  b.Subrs = {{0, Cs({3, 0}, CsEsc(16)) + CsEsc(17) + CsEsc(17) + CsEsc(33) + CsOp(11)},
             {1, Cs({0, 1}, CsEsc(16)) + CsOp(11)},
             {2, Cs({0, 2}, CsEsc(16)) + CsOp(11)},
             {3, CsOp(11)},
             {4, Cs({0, 50}, CsOp(5)) + CsOp(11)}};
  // The glyph order fixes the indices the tests expect: .notdef 0, A 1, B 2, and a CharStrings
  // count of 3.
  b.Glyphs = {{".notdef", Cs({0, 250}, CsOp(13)) + CsOp(14)},
              {"A", SquareGlyph()},
              {"B", Cs({0, 500}, CsOp(13)) + Cs({0, 0}, CsOp(21)) + Cs({4}, CsOp(10)) + CsOp(9) + CsOp(14)}};
  return b;
}

// Wraps Data as a PDF stream whose dictionary carries Length1, Length2 and Length3.
// LoadPFBFromPDFStream uses them to split the bytes into clear, encrypted and trailing portions.
TPDFStream* FontFileStream(TPDFStructure& S, const std::string& Data, int64_t L1, int64_t L2, int64_t L3) {
  TPDFStream* stream = S.NewStream(Data);
  stream->Dictionary()->Add("Length1", S.NewNumeric(double(L1)));
  stream->Dictionary()->Add("Length2", S.NewNumeric(double(L2)));
  stream->Dictionary()->Add("Length3", S.NewNumeric(double(L3)));
  return stream;
}

// Copies the decoder's CharStack, the operator texts of the last DecodeCharstring, into a vector
// so whole sequences compare with one EXPECT_EQ.
std::vector<std::string> Texts(const TPDFType1Decoder& D) {
  std::vector<std::string> out;
  const auto list = D.CharStack();
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

std::vector<std::string> Decoded(TPDFType1Decoder& D, const std::string& Name) {
  D.DecodeCharstring(Name);
  return Texts(D);
}

// Expected texts for SquareGlyph() at its default size of 100, shared by every check that decodes
// glyph A.
const std::vector<std::string> kSquare = {"hsbw(10,600)",    "rmoveto(0,0)", "rlineto(100,0)", "rlineto(0,100)",
                                          "rlineto(-100,0)", "closepath",    "endchar"};

TEST(Type1LoaderTest, FontFilePortionsFollowTheLengths) {
  TPDFStructure s;
  // Clear, Encrypted and Fixed are the expected portion sizes; Exact is the expected return of
  // LoadPFBFromPDFStream.
  struct Case {
    int64_t L1, L2, L3;
    size_t Clear, Encrypted, Fixed;
    bool Exact;
  } cases[] = {
      {10, 20, 532, 10, 20, 0, false},  // the trailer Length3 announces is missing
      {10, 20, 0, 10, 20, 0, true},
      {10, 15, 5, 10, 15, 5, true},
      {25, 10, 0, 25, 5, 0, false},
  };
  // The data is 30 bytes. 10+20 fills it, so a Length3 of 532 finds nothing left and the load is
  // not exact. 10+15+5 is exact. 25+10 overruns by 5, so the encrypted portion is cut to the 5
  // bytes left and the result is false.
  const std::string data(30, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L1);
    TPDFType1Decoder d;
    EXPECT_EQ(d.LoadPFBFromPDFStream(FontFileStream(s, data, c.L1, c.L2, c.L3)), c.Exact);
    EXPECT_EQ(d.ClearTextPortion().size(), c.Clear);
    EXPECT_EQ(d.EncryptedPortion().size(), c.Encrypted);
    EXPECT_EQ(d.FixedContentPortion().size(), c.Fixed);
  }
}

TEST(Type1LoaderTest, FontFileFormsAllGiveTheSameProgram) {
  const TType1Builder b = SimpleFont();
  const std::string raw = b.Raw();
  TPDFStructure s;
  // l1 and l2 are the exact clear and cipher sizes of the builder's raw program; several cases
  // below shift them to show the loader recovering from wrong lengths.
  const int64_t l1 = int64_t(b.ClearText.size()), l2 = int64_t(b.EncryptedPortion().size());
  // Writes the cipher as lowercase hexadecimal, two digits per byte, with CRLF after every 32
  // bytes, i.e. every 64 digits.
  auto hexed = [&] {
    std::string h;
    const std::string e = b.EncryptedPortion();
    for (size_t i = 0; i < e.size(); ++i) {
      h += "0123456789abcdef"[uint8_t(e[i]) >> 4];
      h += "0123456789abcdef"[uint8_t(e[i]) & 15];
      if (i % 32 == 31) h += "\r\n";
    }
    return h;
  };
  struct Case {
    const char* Name;
    std::function<void(TPDFType1Decoder&)> Load;
  } cases[] = {
      {"lengths",
       [&](TPDFType1Decoder& d) {
         EXPECT_TRUE(d.LoadPFBFromPDFStream(FontFileStream(s, raw, l1, l2, int64_t(b.Trailer().size()))));
       }},
      {"pfb", [&](TPDFType1Decoder& d) { EXPECT_TRUE(d.LoadPFBFromString(b.Pfb())); }},
      {"pfb with split segments",
       [&](TPDFType1Decoder& d) {
         // Each portion may come in several segments of its type.
         auto segment = [](int Type, const std::string& Data) {
           // A segment header is the 0x80 marker, the type, then the data length as four
           // little-endian bytes; 300 bytes give 2C 01 00 00.
           std::string s{char(128), char(Type)};
           for (int k = 0; k < 4; ++k) s += char((Data.size() >> (8 * k)) & 0xFF);
           return s + Data;
         };
         const std::string e = b.EncryptedPortion();
         // The cipher is cut at 100 and 107, so the middle segment holds only 7 bytes; the later
         // checks show same-type segments joined back into one portion.
         EXPECT_TRUE(d.LoadPFBFromString(segment(1, b.ClearText.substr(0, 40)) + segment(1, b.ClearText.substr(40)) +
                                         segment(2, e.substr(0, 100)) + segment(2, e.substr(100, 7)) +
                                         segment(2, e.substr(107)) + segment(1, b.Trailer()) + "\x80\x03"));
         EXPECT_EQ(d.ClearTextPortion(), b.ClearText);
         EXPECT_EQ(d.FixedContentPortion(), b.Trailer());
       }},
      {"pfb in a FontFile", [&](TPDFType1Decoder& d) { d.LoadPFBFromPDFStream(FontFileStream(s, b.Pfb(), 1, 1, 0)); }},
      {"raw bytes", [&](TPDFType1Decoder& d) { EXPECT_TRUE(d.LoadPFBFromString(raw)); }},
      {"no lengths", [&](TPDFType1Decoder& d) { d.LoadPFBFromPDFStream(FontFileStream(s, raw, 0, 0, 0)); }},
      {"Length1 short by the line end",
       [&](TPDFType1Decoder& d) { d.LoadPFBFromPDFStream(FontFileStream(s, raw, l1 - 1, l2 + 1, 0)); }},
      {"Length1 into the cipher",
       [&](TPDFType1Decoder& d) { d.LoadPFBFromPDFStream(FontFileStream(s, raw, l1 + 3, l2 - 3, 0)); }},
      {"Length1 cut inside eexec",
       [&](TPDFType1Decoder& d) { d.LoadPFBFromPDFStream(FontFileStream(s, raw, l1 - 4, l2 + 4, 0)); }},
      {"hexadecimal eexec",
       [&](TPDFType1Decoder& d) {
         // The hex text replaces the binary cipher, so Length2 is recomputed as everything between
         // the clear text and the trailer, the added newline included.
         const std::string hex = b.ClearText + hexed() + "\n" + b.Trailer();
         d.LoadPFBFromPDFStream(
             FontFileStream(s, hex, l1, int64_t(hex.size() - b.ClearText.size() - b.Trailer().size()), 0));
       }},
  };
  // Whatever each load reported, every form must decrypt to the builder's private text and yield
  // three glyphs with A drawn as the square.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPDFType1Decoder d;
    c.Load(d);
    ASSERT_TRUE(d.DecodeFontDict());
    ASSERT_TRUE(d.DecodeEncryptedPortion());
    EXPECT_EQ(d.DecryptedEncryptionPortion(), b.PrivateText());
    EXPECT_EQ(d.CharStringCount(), 3);
    EXPECT_EQ(Decoded(d, "A"), kSquare);
  }
}

TEST(Type1LoaderTest, BrokenPfbSegmentsStopWithFalseAndKeepWhatWasRead) {
  const std::string good = SimpleFont().Pfb();
  // Offset of the second segment header: the first segment's 6-byte header plus its length, read
  // from the two low bytes of its little-endian size.
  const size_t second = 6 + uint8_t(good[2]) + (uint8_t(good[3]) << 8);
  struct Case {
    const char* Name;
    std::string Data;
    bool Result;
    bool ClearKept;
  } cases[] = {
      {"complete", good, true, true},
      {"bad marker", good.substr(0, second) + "\x7f\x02" + good.substr(second + 2), false, true},
      {"short segment", good.substr(0, second + 20), false, true},
      {"length beyond the data", good.substr(0, second) + std::string("\x80\x02\xff\xff\xff\xff", 6) + "abc", false,
       true},
      {"no end marker", good.substr(0, good.size() - 2), false, true},
      {"empty", "", false, false},
  };
  // Every broken case except the empty one fails after the first clear segment was read, and that
  // portion stays; the 0xFFFFFFFF length is followed by only 3 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPDFType1Decoder d;
    EXPECT_EQ(d.LoadPFBFromString(c.Data), c.Result);
    // ClearKept checks only that the clear portion is non-empty, not its contents.
    EXPECT_EQ(!d.ClearTextPortion().empty(), c.ClearKept);
  }
}

TEST(Type1LoaderTest, FontDictionaryBecomesAPDFDictionary) {
  TType1Builder b = SimpleFont();
  // The clear text brings a FontInfo subdictionary, a string with escaped parentheses, a FontBBox
  // in braces, a 2000-unit FontMatrix and an Encoding built by put, one put at code 300.
  b.ClearText =
      "%!PS-AdobeFont-1.0: Test\n"
      "FontDirectory/Test known{/Test findfont dup/UniqueID known{dup/UniqueID get 4000000 eq exch/FontType get "
      "1 eq and}{pop false}ifelse {save true}{false}ifelse}{false}ifelse\n"
      "11 dict begin\n"
      "/FontInfo 3 dict dup begin\n/Notice ((c) 2024 \\(x\\)) readonly def\n/isFixedPitch false def\nend readonly def\n"
      "/FontName /Test def\n/FontMatrix [0.0005 0 0 0.0005 0 0] readonly def\n"
      "/FontBBox {-10 -20 1000 900} readonly def\n"
      "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
      "dup 65 /B put\ndup 300 /A put\ndup 97 /a put\nreadonly def\n"
      "currentdict end\ncurrentfile eexec\n";
  TPDFType1Decoder d;
  ASSERT_TRUE(d.LoadPFBFromString(b.Pfb()));
  ASSERT_TRUE(d.DecodeFontDict());
  TPDFDictionary* info = PDFEntryDictionary(d.FontDict(), "FontInfo");
  ASSERT_NE(info, nullptr);
  // The backslash escapes are gone from the stored Notice string.
  EXPECT_EQ(PDFEntryString(info, "Notice").value_or(""), "(c) 2024 (x)");
  EXPECT_EQ(PDFEntryName(d.FontDict(), "FontName"), "Test");
  ASSERT_NE(d.FontBBox(), nullptr);
  EXPECT_EQ(d.FontBBox()->Count(), 4);
  // Element 1 of the bounding box is its lower y, -20.
  EXPECT_EQ(PDFItemInteger(d.FontBBox(), 1, 0), -20);
  // A FontMatrix of 2000 units per em halves the glyphs.
  EXPECT_DOUBLE_EQ(d.FontMatrixScaling(), 0.5);
  const TPDFCharsetNames enc = d.GetEncoding();
  EXPECT_EQ(enc[65], "B");
  EXPECT_EQ(enc[97], "a");
  EXPECT_EQ(enc[66], "B");  // codes not listed keep their StandardEncoding names
  EXPECT_EQ(enc[32], "space");
  EXPECT_EQ(enc[1], ".notdef");
}

// The matrix beyond its first element maps the outline: a slanted font's
// points are slanted, a mirrored one's mirrored.
TEST(Type1LoaderTest, FontMatrixBeyondAUniformScaleMapsTheOutline) {
  struct Case {
    const char* Matrix;
    double Scaling;
    const char* Outline;
  } cases[] = {
      {"[0.001 0 0 0.001 0 0]", 1, "M 10 0; L 110 0; L 110 100; L 10 100; Z; "},
      {"[0.001 0 0.0005 0.001 0 0]", 1, "M 10 0; L 110 0; L 160 100; L 60 100; Z; "},
      {"[-0.002 0 0 0.002 0 0]", -2, "M 10 0; L 110 0; L 110 -100; L 10 -100; Z; "},  // then scaled by -2
      {"[0 0.001 -0.001 0 0 0]", 1, "M 0 10; L 0 110; L -100 110; L -100 10; Z; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Matrix);
    TType1Builder b = SimpleFont();
    // The replace spans 21 characters, the length of the default matrix text, so the builder's
    // clear text must contain exactly that text.
    const size_t at = b.ClearText.find("[0.001 0 0 0.001 0 0]");
    b.ClearText.replace(at, 21, c.Matrix);
    TPDFType1Decoder d;
    ASSERT_TRUE(d.LoadPFBFromString(b.Pfb()));
    ASSERT_TRUE(d.DecodeFontDict() && d.DecodeEncryptedPortion());
    EXPECT_DOUBLE_EQ(d.FontMatrixScaling(), c.Scaling);
    // Drawn with the scaling taken out again: the charstring's points under the rest.
    TRecordingCanvas canvas;
    double rx = 0, ry = 0;
    // The transform of 1/Scaling undoes the reported scaling, so the recorded segments show only
    // the rest of the matrix.
    d.RenderToCanvas(rx, ry, canvas, ScaleXForm(1 / c.Scaling, 1 / c.Scaling), "A");
    std::string text;
    for (const TSeg& seg : canvas.Segs) text += SegText(seg) + "; ";
    EXPECT_EQ(text, c.Outline);
  }
}

// An Encoding written as an array of 256 names gives each name its position.
TEST(Type1LoaderTest, EncodingAsALiteralArray) {
  TType1Builder b = SimpleFont();
  std::string names;
  for (int code = 0; code < 256; ++code)
    names += code == 65 ? " /B" : code == 66 ? " /A" : code == 255 ? " /ydieresis" : " /.notdef";
  const size_t at = b.ClearText.find("/Encoding StandardEncoding def");
  // The 30 characters replaced are the statement "/Encoding StandardEncoding def", so the
  // builder's default clear text must declare the standard encoding.
  b.ClearText.replace(at, 30, "/Encoding [" + names + " ] readonly def");
  TPDFType1Decoder d;
  ASSERT_TRUE(d.LoadPFBFromString(b.Pfb()));
  ASSERT_TRUE(d.DecodeFontDict());
  const TPDFCharsetNames enc = d.GetEncoding();
  EXPECT_EQ(enc[65], "B");
  EXPECT_EQ(enc[66], "A");
  EXPECT_EQ(enc[255], "ydieresis");
  EXPECT_EQ(enc[0], ".notdef");
  // Unlike the encoding built by put, unlisted codes here take the array's .notdef, not a
  // StandardEncoding name, so 32 is .notdef.
  EXPECT_EQ(enc[32], ".notdef");
}

TEST(Type1LoaderTest, StandardEncodingAndAnUnparsableDictionary) {
  TPDFType1Decoder d;
  ASSERT_TRUE(d.LoadPFBFromString(SimpleFont().Pfb()));
  ASSERT_TRUE(d.DecodeFontDict());
  EXPECT_EQ(d.GetEncoding(), FillEncodingNames(TPDFEncodingVector::peStandard));
  EXPECT_DOUBLE_EQ(d.FontMatrixScaling(), 1.0);

  TType1Builder b = SimpleFont();
  // This clear text has only a FontName, with no dictionary to parse, so DecodeFontDict fails and
  // leaves an empty dictionary and the standard encoding.
  b.ClearText = "%!\n/FontName /X def\ncurrentfile eexec\n";
  TPDFType1Decoder bad;
  ASSERT_TRUE(bad.LoadPFBFromString(b.Pfb()));
  EXPECT_FALSE(bad.DecodeFontDict());
  EXPECT_EQ(bad.FontDict()->Count(), 0);
  EXPECT_EQ(bad.GetEncoding(), FillEncodingNames(TPDFEncodingVector::peStandard));
  EXPECT_TRUE(bad.DecodeEncryptedPortion());  // the private part stands on its own
  EXPECT_EQ(Decoded(bad, "A"), kSquare);
}

// The procedure names of the private part, subroutines out of order, and a
// CharStrings dictionary declared smaller than what follows.
TEST(Type1LoaderTest, PrivatePartTokens) {
  struct Case {
    std::string RD, ND, NP;
    bool Reorder;
    int Declared;
    // Expected is the glyph count the decoder should report: a declared size of 2 or 1 keeps only
    // that many of the three glyphs, and -1 keeps all three.
    int Expected;
  } cases[] = {
      {"RD", "ND", "NP", false, -1, 3},   {"-|", "|-", "|", false, -1, 3}, {"-|", "|-", "|", true, 2, 2},
      {"rdx", "ndx", "npx", true, -1, 3}, {"RD", "ND", "NP", true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.RD + (c.Reorder ? " reordered" : "") + " " + std::to_string(c.Declared));
    TType1Builder b = SimpleFont();
    b.RD = c.RD;
    b.ND = c.ND;
    b.NP = c.NP;
    b.DeclaredGlyphs = c.Declared;
    // Reversing puts subroutine 4 first, so B decodes correctly only if subroutines are found by
    // their dup number, not by their position.
    if (c.Reorder) std::reverse(b.Subrs.begin(), b.Subrs.end());
    TPDFType1Decoder d;
    ASSERT_TRUE(d.LoadPFBFromString(b.Pfb()));
    ASSERT_TRUE(d.DecodeFontDict());
    ASSERT_TRUE(d.DecodeEncryptedPortion());
    EXPECT_EQ(d.RDName(), c.RD);
    EXPECT_EQ(d.NDName(), c.ND);
    EXPECT_EQ(d.NPName(), c.NP);
    EXPECT_EQ(d.SubrCount(), 5);
    EXPECT_EQ(d.CharStringCount(), c.Expected);
    EXPECT_EQ(d.GetCharStringName(0), ".notdef");
    // The name one past the last kept glyph is an empty string.
    EXPECT_EQ(d.GetCharStringName(c.Expected), "");
    // A is glyph 1 and B glyph 2, so each is decoded only when the declared size keeps it.
    if (c.Expected >= 2) {
      EXPECT_EQ(Decoded(d, "A"), kSquare);
    }
    if (c.Expected >= 3) {
      // Glyph B calls subroutine 4 by number, wherever it stands.
      EXPECT_EQ(Decoded(d, "B"),
                (std::vector<std::string>{"hsbw(0,500)", "rmoveto(0,0)", "rlineto(0,50)", "closepath", "endchar"}));
    }
  }
}

TEST(Type1LoaderTest, LenIVChoosesTheLeadBytesAndMinusOneMeansPlainCharstrings) {
  // lenIV runs from no lead bytes to nine, and -1 means charstrings stored without encryption;
  // every value must give the same outlines.
  for (const int lenIV : {0, 1, 4, 9, -1}) {
    SCOPED_TRACE(lenIV);
    TType1Builder b = SimpleFont();
    b.LenIV = lenIV;
    b.WriteLenIV = true;
    TPDFType1Decoder d;
    ASSERT_TRUE(d.LoadPFBFromString(b.Pfb()));
    ASSERT_TRUE(d.DecodeFontDict());
    ASSERT_TRUE(d.DecodeEncryptedPortion());
    EXPECT_EQ(d.LenIV(), lenIV);
    EXPECT_EQ(Decoded(d, "A"), kSquare);
    // B's five texts come from expanding subroutine 4, so the count shows subroutines read with
    // the same lenIV as glyphs.
    EXPECT_EQ(Decoded(d, "B").size(), 5u);
  }
}

TEST(Type1LoaderTest, WithoutCharStringsThereAreNoGlyphs) {
  TType1Builder b = SimpleFont();
  TPDFType1Decoder d;
  // Raw bytes with no PFB headers. The private part has no CharStrings and is encrypted with the
  // eexec key 55665; "abcd" fills the four lead bytes dropped after decryption.
  d.LoadPFBFromString(b.ClearText + "currentfile eexec\n" + Type1Encrypt(55665, "abcd/Private 1 dict begin end"));
  EXPECT_FALSE(d.DecodeEncryptedPortion());
  EXPECT_EQ(d.CharStringCount(), 0);
}

// The encodings of real programs against the codes of their AFM files.
TEST(Type1LoaderTest, BuiltInEncodingsMatchTheAfmCodes) {
  struct Case {
    const char* Font;
    const char* Afm;
    size_t Coded;
  } cases[] = {
      {"/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1",
       "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.afm", 190},
      {"/usr/share/fonts/type1/urw-base35/D050000L.t1", "/usr/share/fonts/type1/urw-base35/D050000L.afm", 202},
      {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
       "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm", 149},
      {"/usr/share/fonts/X11/Type1/c0648bt_.pfb", "/usr/share/fonts/X11/Type1/c0648bt_.afm", 149},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Font);
    // GTEST_SKIP returns from the whole test, so one missing font skips the later cases too.
    if (!std::filesystem::exists(c.Font)) GTEST_SKIP() << "font packages missing";
    TPDFType1Decoder d;
    d.LoadPFBFromString(ReadFileBytes(c.Font));
    ASSERT_TRUE(d.DecodeFontDict());
    const TPDFCharsetNames enc = d.GetEncoding();
    size_t coded = 0;
    for (const auto& [name, m] : ReadAfm(c.Afm)) {
      // AFM entries with a negative code are unencoded glyphs; they are neither checked nor
      // counted.
      if (m.Code < 0) continue;
      ++coded;
      EXPECT_EQ(enc[size_t(m.Code)], name) << m.Code;
    }
    // The count stops an AFM read that yields too few entries from passing with nothing checked.
    EXPECT_EQ(coded, c.Coded);
  }
}

}  // namespace
}  // namespace kfv

namespace kfv {
namespace {

// In an encrypted file the shared stream is decrypted for the read and put
// back in its stored form afterwards, for Type 1 and CFF programs alike.
TEST(Type1LoaderTest, EncryptedFontStreamsAreReadPlainAndPutBack) {
  // XOR with a fixed byte is its own inverse, so the one lambda both scrambles the stored stream
  // and restores it.
  auto scramble = [](std::string S) {
    for (char& c : S) c = char(c ^ 0x5A);
    return S;
  };
  TCffBuilder cff;
  cff.CharStrings = {CsOp(14), Cs({1, 2}, CsOp(21)) + CsOp(14)};
  const TType1Builder t1 = SimpleFont();
  for (const bool isCff : {false, true}) {
    SCOPED_TRACE(isCff ? "CFF" : "Type 1");
    TPDFStructure s;
    const std::string plain = isCff ? cff.Build() : t1.Raw();
    TPDFStream* stream =
        FontFileStream(s, scramble(plain), int64_t(t1.ClearText.size()), int64_t(t1.EncryptedPortion().size()), 0);
    const std::string stored = stream->Stream();
    TPDFIndRef* ref = s.NewIndirectRef(12, 0);
    int decrypts = 0, encrypts = 0;
    TPDFType1Decoder d;
    // OnDecrypt must be called exactly once, with the reference passed to the load, and restores
    // the plain bytes in place before parsing.
    d.SetOnDecrypt([&](TPDFStream* St, TPDFIndRef* R) {
      EXPECT_EQ(R, ref);
      ++decrypts;
      St->SetStream(scramble(St->Stream()));
    });
    // OnEncrypt scrambles the stream again, so its final bytes must equal the stored copy taken
    // before the load.
    d.SetOnEncrypt([&](TPDFStream* St, TPDFIndRef*) {
      ++encrypts;
      St->SetStream(scramble(St->Stream()));
    });
    if (isCff) {
      EXPECT_TRUE(d.LoadCFFFromPDFStream(stream, ref));
    } else {
      EXPECT_TRUE(d.LoadPFBFromPDFStream(stream, ref));
      EXPECT_TRUE(d.DecodeFontDict() && d.DecodeEncryptedPortion());
    }
    EXPECT_EQ(decrypts, 1);
    EXPECT_EQ(encrypts, 1);
    EXPECT_EQ(stream->Stream(), stored);
    EXPECT_EQ(d.CharStringCount(), isCff ? 2 : 3);
  }
}

}  // namespace
}  // namespace kfv

namespace kfv {
namespace {

// A decoder loaded again keeps nothing of the earlier program.
TEST(Type1LoaderTest, LoadingAgainReplacesTheProgram) {
  TCffBuilder cff;
  cff.CharStrings = {CsOp(14), Cs({1, 2}, CsOp(21)) + Cs({-107}, CsOp(29)) + CsOp(14)};
  cff.GlobalSubrs = {Cs({3, 4}, CsOp(5)) + CsOp(11)};
  TType1Builder bad = SimpleFont();
  bad.Glyphs.clear();
  TPDFType1Decoder d;
  TMemoryStream s(cff.Build());
  ASSERT_TRUE(d.LoadCFFFromStream(s));
  EXPECT_EQ(d.CharStringCount(), 2);
  // bad has no glyphs, so after it the count drops to 0 and the CFF global subroutine is gone;
  // nothing of the CFF program survives a Type 1 load.
  d.LoadPFBFromString(bad.Pfb());
  d.DecodeFontDict();
  d.DecodeEncryptedPortion();
  EXPECT_EQ(d.CharStringCount(), 0);
  EXPECT_TRUE(d.GetGlobalSubr(0).empty());
  d.LoadPFBFromString(SimpleFont().Pfb());
  ASSERT_TRUE(d.DecodeEncryptedPortion());
  EXPECT_EQ(Decoded(d, "A"), kSquare);

  // The matrix and the CID keying of an earlier CFF program go too.
  TCffBuilder big = cff;
  // The added top-dictionary matrix has .002 as first and fourth element, which must give a
  // scaling of 2.
  big.TopExtra = DictReal(".002") + CsNum(0) + CsNum(0) + DictReal(".002") + CsNum(0) + CsNum(0) + DictOp(1207);
  // The CID fields are filled just enough for IsCIDFont to report true.
  big.CID = true;
  big.Strings = {"Adobe", "Identity"};
  big.FDSubrs = {{}};
  big.FDSelect = std::string(3, '\0');
  TPDFType1Decoder again;
  TMemoryStream first(big.Build());
  ASSERT_TRUE(again.LoadCFFFromStream(first));
  EXPECT_DOUBLE_EQ(again.FontMatrixScaling(), 2.0);
  EXPECT_TRUE(again.IsCIDFont());
  TMemoryStream second(cff.Build());
  // Reloading the plain program resets the scaling to 1 and clears the CID flag; with no charset
  // given, glyph 1 is named space.
  ASSERT_TRUE(again.LoadCFFFromStream(second));
  EXPECT_DOUBLE_EQ(again.FontMatrixScaling(), 1.0);
  EXPECT_FALSE(again.IsCIDFont());
  EXPECT_EQ(again.GetCharStringName(1), "space");
}

// A name reaches the first glyph that has it, among enough names that
// several share a place in the lookup; a name the program lacks reaches, by
// its Unicode value, the first glyph the cmap gives that value, in whatever
// order the cmap lists its values.
TEST(Type1LoaderTest, NamesReachTheirFirstGlyph) {
  TType1Builder b = SimpleFont();
  // g0 to g39 take indices 3 to 42. A second A and repeats of every third g name follow, and the
  // lookup must still return each name's first index.
  for (int i = 0; i < 40; ++i) b.Glyphs.push_back({"g" + std::to_string(i), SquareGlyph(i + 1)});
  b.Glyphs.push_back({"A", SquareGlyph(7)});
  for (int i = 0; i < 40; i += 3) b.Glyphs.push_back({"g" + std::to_string(i), SquareGlyph(i + 2)});
  TPDFType1Decoder d;
  ASSERT_TRUE(d.LoadPFBFromString(b.Raw()));
  ASSERT_TRUE(d.DecodeFontDict());
  ASSERT_TRUE(d.DecodeEncryptedPortion());
  EXPECT_EQ(d.GlyphIndexOf(".notdef"), 0);
  EXPECT_EQ(d.GlyphIndexOf("A"), 1);
  EXPECT_EQ(d.GlyphIndexOf("B"), 2);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(d.GlyphIndexOf("g" + std::to_string(i)), 3 + i) << i;
  EXPECT_EQ(d.GlyphIndexOf("g40"), -1);
  EXPECT_EQ(d.GlyphIndexOf(""), -1);
  // Alpha is U+0391, Beta U+0392, uni0041 names U+0041.
  d.SetUnicodeGlyphs({0x0392, 0x0041, 0x0391, 0x0392, 0x0391, 0x0043}, {10, 11, 12, 13, 0, 1000});
  EXPECT_EQ(d.GlyphIndexOf("Beta"), 10);
  EXPECT_EQ(d.GlyphIndexOf("Alpha"), 12);
  EXPECT_EQ(d.GlyphIndexOf("uni0041"), 11);
  // C pairs only with glyph 1000, beyond the program's 58 glyphs, so the lookup finds none.
  EXPECT_EQ(d.GlyphIndexOf("C"), -1);  // no glyph 1000
  EXPECT_EQ(d.GlyphIndexOf("Gamma"), -1);
  // A still gives 1, not the 11 that U+0041 pairs with, so a name the program has wins over the
  // cmap values.
  EXPECT_EQ(d.GlyphIndexOf("A"), 1);
}

}  // namespace
}  // namespace kfv
