/*
 * Tests the UTF-8 and UTF-16 converters, decoding and encoding of PDF text strings, the
 * PDFDocEncoding table with its reverse lookup, and StripLengthTag, mostly through tables of input
 * and expected output. Each row fixes exactly how many replacement characters broken input
 * produces. A change in how many bytes or units a bad sequence consumes therefore shows up here.
 */
#include "engine/core/text_strings.h"

#include <gtest/gtest.h>

#include <string>

namespace kfv {

using namespace std::string_literals;

TEST(TextStrings, UTF8DecodingConsumesBrokenSequencesAsSpecified) {
  struct Row {
    std::string in;
    std::u16string out;
  };
  // Noncharacters such as U+FFFE, U+FDD0 and U+1FFFF, encoded surrogates, overlong forms and
  // values above U+10FFFF all decode to U+FFFD, while an embedded NUL passes through.
  const Row rows[] = {
      {"A", u"A"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xC3\x41", u"\uFFFD"},            // the 41 goes with the broken sequence
      {"\xEF\xBB\xBF\x41", u"A"},         // leading signature dropped
      {"A\xEF\xBB\xBF", u"A\uFEFF"},      // a later one kept
      {"\xED\xA0\x80", u"\uFFFD\uFFFD"},  // ED A0, then the lone 80
      {"\xE2\x41",
       u"\uFFFD"
       u"A"},  // cut off: the lead alone
      {"\xE2\x82", u"\uFFFD\uFFFD"},
      {"\xF0\x9F\x98", u"\uFFFD\uFFFD"},  // four-byte lead with two left: eats one more
      {"\xF0\x9F", u"\uFFFD\uFFFD"},
      {"\xF0\x9F\x98\x80\x41",
       u"\U0001F600"
       u"A"},
      {"\xF0\x9F\x41\x80", u"\uFFFD\uFFFD"},  // bad third byte: three consumed, then the 80
      {"\xF0\x9F\x98\x41", u"\uFFFD"},        // bad fourth byte: four consumed
      {"\xEF\xBF\xBE", u"\uFFFD"},            // U+FFFE
      {"\xEF\xB7\x90", u"\uFFFD"},            // U+FDD0
      {"\xF0\x9F\xBF\xBF", u"\uFFFD"},        // U+1FFFF
      {"\xC0\x80", u"\uFFFD\uFFFD"},
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE0\x80\x80", u"\uFFFD\uFFFD"},  // overlong: E0 80 bad second byte, then 80
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x8F\xBF\xBD", u"\U0010FFFD"},
      {"a\0b"s, u"a\0b"s},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(UTF8ToWide(r.in), r.out) << testing::PrintToString(r.in);
  }
}

TEST(TextStrings, UTF16DecodingAndEncodingToUTF8) {
  struct Row {
    std::u16string in;
    std::string out;
  };
  // A leading U+FEFF is dropped, and unpaired surrogates and U+FFFF become EF BF BD. The tag rows
  // keep only as many following units as the tag asks for.
  const Row rows[] = {
      {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\uFEFFA", "A"},
      {u"\xDC00"
       u"A",
       "\xEF\xBF\xBD"
       "A"},                          // lone low surrogate: one unit
      {u"A\xD83D", "A\xEF\xBF\xBD"},  // high surrogate at the end
      {u"\xD83D"
       u"AB",
       "\xEF\xBF\xBD"
       "B"},  // high + non-low: both units eaten
      {u"\uFFFF", "\xEF\xBF\xBD"},
      {std::u16string{0xE703, 0xF800, u'a', u'b', u'c', u'd'}, "abc"},  // length tag
      {std::u16string{0xE709, 0xF800, u'a'}, "a"},
      {u"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(WideToUTF8(r.in), r.out) << testing::PrintToString(r.out);
}

TEST(TextStrings, ConverterOptions) {
  const std::u16string be =
      ConvertUTF8ToUTF16("A", TUTFByteOrder::BigEndian, TUTFSignature::Write, TUTFErrorMode::Replace);
  // Units are stored in the requested byte order. On the little-endian host this expectation
  // assumes, a big-endian 0x0041 reads back as 0x4100 and the written signature as 0xFFFE.
  EXPECT_EQ(be, (std::u16string{0xFFFE, 0x4100}));
  // Write adds a signature even though the input already starts with one, giving two; Keep passes
  // the input's own through.
  EXPECT_EQ(ConvertUTF16ToUTF8(u"\uFEFFA", TUTFByteOrder::LittleEndian, TUTFSignature::Write, TUTFErrorMode::Replace),
            "\xEF\xBB\xBF\xEF\xBB\xBF"
            "A");
  EXPECT_EQ(ConvertUTF16ToUTF8(u"\uFEFFA", TUTFByteOrder::LittleEndian, TUTFSignature::Keep, TUTFErrorMode::Replace),
            "\xEF\xBB\xBF"
            "A");
  // Stop ends the output at the first invalid byte instead of replacing it.
  EXPECT_EQ(ConvertUTF8ToUTF16("AB\xFF"
                               "C",
                               TUTFByteOrder::LittleEndian, TUTFSignature::Keep, TUTFErrorMode::Stop),
            u"AB");
  // Swapping each big-endian unit gives 0041, D83D, DE00: a letter and a surrogate pair.
  EXPECT_EQ(ConvertUTF16ToUTF16(std::u16string{0x4100, 0x3DD8, 0x00DE}, TUTFByteOrder::BigEndian,
                                TUTFByteOrder::LittleEndian, TUTFSignature::Drop, TUTFErrorMode::Replace),
            u"A\U0001F600");
}

TEST(TextStrings, PDFTextStringToWide) {
  struct Row {
    std::string in;
    std::u16string out;
  };
  // FE FF selects UTF-16 big-endian and FF FE little-endian. Anything else, including a lone FE
  // byte, is decoded byte by byte through PDFDocEncoding, where bytes such as 9F, 7F and AD map to
  // U+FFFD.
  const Row rows[] = {
      {"\xFE\xFF\x00\x41\xD8\x3D"s, u"A\uFFFD"},
      {"\xFF\xFE\x41\x00"s, u"A"},
      {"A", u"A"},
      {"\xFE\xFF\x00\x41\x42"s, u"A\u4200"},  // odd byte: high byte of a last unit
      {"\xFF\xFE\x41\x00\x42"s, u"A"},        // odd byte dropped
      {"\xFF\xFE\x00\xD8\x41\x00"s,
       u"\xD800"
       u"A"},  // copied without any check
      {"\xFE\xFF"s, u""},
      {"\xFE\xFF\xFE\xFF\x00\x41"s,
       u"\uFEFF"
       u"A"},  // only the tag is dropped
      {"\x80\x9F\xA0\x16\x18\x7F\xAD"s, u"\u2022\uFFFD\u20AC\u0017\u02D8\uFFFD\uFFFD"},
      {"\xFE"s, u"\u00FE"},
      {"", u""},
  };
  for (const Row& r : rows) EXPECT_EQ(PDFTextStringToWide(r.in), r.out) << testing::PrintToString(r.in);
}

TEST(TextStrings, WideToPDFTextString) {
  struct Row {
    std::u16string in;
    std::string out;
  };
  // Text is written as single PDFDocEncoding bytes when every character has one, otherwise as FE
  // FF followed by UTF-16 big-endian. U+00A0, U+00AD and U+0016 have no byte and force the second
  // form.
  const Row rows[] = {
      {u"Ab", "Ab"},
      {u"\u2022\u20AC\u0131", "\x80\xA0\x9A"},
      {u"\uFFFD", "\x7F"},
      {u"\u00A0", "\xFE\xFF\x00\xA0"s},
      {u"\u00AD", "\xFE\xFF\x00\xAD"s},
      {u"\u0016", "\xFE\xFF\x00\x16"s},
      {u"A\u0416", "\xFE\xFF\x00\x41\x04\x16"s},
      {u"\U0001F600", "\xFE\xFF\xD8\x3D\xDE\x00"s},
      {u"\xD800\u0416", "\xFE\xFF\xFF\xFD"s},
      {u"", ""},
      {std::u16string{0xE702, 0xF800, u'x', u'y', 0x0416}, "xy"},
  };
  for (const Row& r : rows) EXPECT_EQ(WideToPDFTextString(r.in), r.out) << testing::PrintToString(r.out);
  // Every PDFDocEncoding text survives the round trip.
  for (int b = 0; b < 256; ++b) {
    // Bytes that decode to U+FFFD must also survive, because U+FFFD encodes to 7F, which decodes
    // back to U+FFFD.
    const std::u16string wide = PDFTextStringToWide(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(PDFTextStringToWide(WideToPDFTextString(wide)), wide) << b;
  }
}

TEST(TextStrings, PDFDocEncodingTable) {
  EXPECT_EQ(PDFDocToUnicode[0x41], u'A');
  EXPECT_EQ(PDFDocToUnicode[22], 0x0017);
  EXPECT_EQ(PDFDocToUnicode[24], 0x02D8);
  EXPECT_EQ(PDFDocToUnicode[31], 0x02DC);
  EXPECT_EQ(PDFDocToUnicode[128], 0x2022);
  EXPECT_EQ(PDFDocToUnicode[158], 0x017E);
  EXPECT_EQ(PDFDocToUnicode[159], 0xFFFD);
  EXPECT_EQ(PDFDocToUnicode[160], 0x20AC);
  EXPECT_EQ(PDFDocToUnicode[255], 0x00FF);
  EXPECT_EQ(PDFDocEncodingIndexOf(0x0017), 23);  // its own byte first
  // Several bytes decode to U+FFFD, and the reverse lookup answers 127.
  EXPECT_EQ(PDFDocEncodingIndexOf(0xFFFD), 127);
  EXPECT_EQ(PDFDocEncodingIndexOf(0x2212), 138);
  // U+00A0 and U+0416 have no PDFDocEncoding byte.
  EXPECT_EQ(PDFDocEncodingIndexOf(0x00A0), -1);
  EXPECT_EQ(PDFDocEncodingIndexOf(0x0416), -1);
  InitPDFDocEncodingTable();
}

TEST(TextStrings, StripLengthTag) {
  EXPECT_EQ(StripLengthTag(std::u16string{0xE702, 0xF800, u'a', u'b', u'c'}), u"ab");
  EXPECT_EQ(StripLengthTag(std::u16string{0xE700, 0xF801, u'a'}), u"a");  // 256 units asked, all given
  // A tag unit without its second unit is left as it is.
  EXPECT_EQ(StripLengthTag(std::u16string{0xE702}), std::u16string{0xE702});
  EXPECT_EQ(StripLengthTag(u"abc"), u"abc");
}

}  // namespace kfv
