// Object parser: the text of one object to objects, consumed lengths and the
// edge cases of numbers, strings, names, containers and hostile input.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "engine/core/object_parser.h"
#include "engine/core/pdf_objects.h"

namespace kfv {
namespace {

using std::string;

// One expected parse: the source text, the kind of the result, its OutputText, and how many bytes
// DecodeWithLength reports as consumed.
struct ParseRow {
  string source;
  TPDFObjectKind kind;
  string text;  // Output of the result
  int32_t length;
};

// Kinds are compared as decimal strings, so a failure prints the enum's number.
string KindName(TPDFObjectKind k) { return std::to_string(static_cast<int>(k)); }

void CheckRows(const std::vector<ParseRow>& rows) {
  for (const ParseRow& row : rows) {
    // Each row gets its own TPDFStructure, so objects from one row never affect another.
    TPDFStructure s;
    // Every expected length is 0 or more, so a call that never sets length shows up as a mismatch
    // against -1.
    int32_t length = -1;
    TPDFObject* obj = s.DecodeWithLength(row.source, length);
    ASSERT_NE(obj, nullptr) << row.source;
    EXPECT_EQ(KindName(obj->Kind()), KindName(row.kind)) << "source: " << row.source;
    EXPECT_EQ(obj->OutputText(), row.text) << "source: " << row.source;
    EXPECT_EQ(length, row.length) << "source: " << row.source;
  }
}

using K = TPDFObjectKind;

// A reference needs an object number without a point and a generation without a sign. Otherwise
// only the first number is taken, as in "1 -2 R" and "1.0 0 R", while "1 2.7 R" truncates the
// generation to 2. An object number over int32 saturates to 2147483647. A leading "+" is not a
// number here, so "+5" gives null with length 0, but the leading blanks of "  +5" still count as
// 2.
TEST(ObjectParser, NumbersAndReferences) {
  CheckRows({
      {"12 0 R", K::IndRef, "12 0 R", 6},
      {"12 0 obj", K::Numeric, "12", 2},
      {"  12 0 obj", K::Numeric, "12", 4},
      {"12 % note\n 0 R", K::IndRef, "12 0 R", 14},
      {"1 0 RG", K::IndRef, "1 0 R", 5},
      {"1 2.7 R", K::IndRef, "1 2 R", 7},
      {"1 -2 R", K::Numeric, "1", 1},
      {"1.0 0 R", K::Numeric, "1", 3},
      {"99999999999 0 R", K::IndRef, "2147483647 0 R", 15},
      // The generation goes through the integer conversion: too large gives 0.
      {"7 99999999999 R", K::IndRef, "7 0 R", 15},
      {"7 123456789 R", K::IndRef, "7 123456789 R", 13},
      {".5", K::Numeric, "0.5", 2},
      {"5.", K::Numeric, "5", 2},
      {"-.5", K::Numeric, "-0.5", 3},
      {"-", K::Numeric, "0", 1},
      {"-.", K::Numeric, "0", 2},
      {"--5", K::Numeric, "0", 1},
      {"1.2.3", K::Numeric, "1.2", 3},
      {"123456789", K::Numeric, "123456789", 9},
      {"-12345678", K::Numeric, "-12345678", 9},
      {"00000042", K::Numeric, "42", 8},
      {"99999999 ", K::Numeric, "99999999", 8},
      {"-9999999]", K::Numeric, "-9999999", 8},
      {"-0", K::Numeric, "0", 2},
      {"7 -0 R", K::Numeric, "7", 1},
      {"3.14159", K::Numeric, "3.1416", 7},
      {"+5", K::Null, "null", 0},
      {"  +5", K::Null, "null", 2},
  });
}

// A keyword counts only when whitespace or a delimiter follows it: "true/" gives true with length
// 4, but "truex", "true1" and "true}" give null with length 0, since "}" is no delimiter. Input of
// only whitespace or only a comment is consumed (7 and 16 bytes) yet yields null. NUL bytes count
// as whitespace.
TEST(ObjectParser, KeywordsAndGarbage) {
  CheckRows({
      {"true", K::Boolean, "true", 4},
      {"false ", K::Boolean, "false", 5},
      {"null]", K::Null, "null", 4},
      {"true/", K::Boolean, "true", 4},
      {"truex", K::Null, "null", 0},
      {"true1", K::Null, "null", 0},
      {"true}", K::Null, "null", 0},
      {"", K::Null, "null", 0},
      {"   \r\n\t\f", K::Null, "null", 7},
      {"% only a comment", K::Null, "null", 16},
      {"% c\n5", K::Numeric, "5", 5},
      {"{", K::Null, "null", 0},
      {")", K::Null, "null", 0},
      {"endobj", K::Null, "null", 0},
      {string("\0\0 7", 4), K::Numeric, "7", 4},
  });
}

// Octal escapes take at most three digits: "\18" stops at the 8, giving byte 1 then "8", and
// "\777" keeps the low byte 0xFF. Unknown escapes drop the backslash. Balanced inner brackets
// survive and are escaped on output. A bare CR or a CRLF becomes one line feed, and a backslash
// before a line end removes both. An unclosed string gives null.
TEST(ObjectParser, LiteralStrings) {
  CheckRows({
      {"(a\\053b)", K::String, "(a+b)", 8},
      {"(\\18)", K::String,
       string("(\x01"
              "8)"),
       5},
      {"(\\0)", K::String, string("(\0)", 3), 4},
      {"(\\777)", K::String, "(\xFF)", 6},
      {"(a\\qb)", K::String, "(aqb)", 6},
      {"(a(b)c)", K::String, "(a\\(b\\)c)", 7},
      {"(a\\)b)", K::String, "(a\\)b)", 6},
      {"(a\\\\)", K::String, "(a\\\\)", 5},
      {"(abc", K::Null, "null", 0},
      {"(", K::Null, "null", 0},
      {"()", K::String, "()", 2},
      {"(a\r\nb)", K::String, "(a\\nb)", 6},
      {"(a\rb)", K::String, "(a\\nb)", 5},
      {"(a\\\r\nb)", K::String, "(ab)", 7},
      {"(a\\\nb)", K::String, "(ab)", 6},
      {"(\\n\\r\\t\\b\\f)", K::String, "(\\n\\r\\t\\b\\f)", 12},
      // The escape pair at the very end does not hide the closing bracket;
      // the backslash left as the last byte escapes nothing and stays.
      {"(a\\)", K::String, "(a\\\\)", 4},
  });
}

// Hex strings skip whitespace and pad an odd last digit with 0, so "<4>" becomes <40>. An unclosed
// "<41" still yields a string, and "<4G1>" reads as <41>. In names, "#" must be followed by two
// hex digits, otherwise it is kept and written back as #23. A lone "/" at the end of input gives
// null, but "/ x" is an empty name of length 1. "}" belongs to the name and is written as #7D.
TEST(ObjectParser, HexStringsAndNames) {
  CheckRows({
      {"<48 65 6c>", K::String, "<48656C>", 10},
      {"<4>", K::String, "<40>", 3},
      {"<>", K::String, "<>", 2},
      {"<4G1>", K::String, "<41>", 5},
      {"<41", K::String, "<40>", 3},
      {"<", K::String, "<>", 1},
      {"<<", K::Null, "null", 0},
      {"<<>", K::Null, "null", 0},
      {"/A#20B", K::Name, "/A#20B", 6},
      {"/A#2", K::Name, "/A#232", 4},
      {"/A#zz", K::Name, "/A#23zz", 5},
      {"/A/B", K::Name, "/A", 2},
      {"/A}", K::Name, "/A#7D", 3},
      {"/", K::Null, "null", 0},
      {"/ x", K::Name, "/", 1},
      {"/Type\n", K::Name, "/Type", 5},
  });
}

// An unclosed array keeps what it has read, but "[" alone gives null. In dictionaries a key
// without a value is dropped. For "<< /A 1 2 3 >>" the 11 bytes consumed run through the 3. After
// a dictionary the stream keyword is not consumed, so the length stops at ">>" (15).
TEST(ObjectParser, Containers) {
  CheckRows({
      {"[1 2 3]", K::Array, "[ 1 2 3 ]", 7},
      {"[1 0 R 2 0 R]", K::Array, "[ 1 0 R 2 0 R ]", 13},
      {"[1 2", K::Array, "[ 1 2 ]", 4},
      {"[1 +2]", K::Array, "[ 1 ]", 3},
      {"[", K::Null, "null", 0},
      {"[]", K::Array, "[ ]", 2},
      {"[[]]", K::Array, "[ [ ] ]", 4},
      {"<</A 1/A 2>>", K::Dictionary, "<<\n/A 2\n>>\n", 12},
      {"<<>>", K::Dictionary, "<<\n>>\n", 4},
      {"<< >>", K::Dictionary, "<<\n>>\n", 5},
      {"<< /A >>", K::Dictionary, "<<\n>>\n", 8},
      {"<<1 2>>", K::Dictionary, "<<\n>>\n", 7},
      // A key that is not a name ends the dictionary where it stands.
      {"<< /A 1 2 3 >>", K::Dictionary, "<<\n/A 1\n>>\n", 11},
      {"<< /A % c\n 1 >>", K::Dictionary, "<<\n/A 1\n>>\n", 15},
      {"<< /Length 3 >>\nstream\nabc\nendstream", K::Dictionary, "<<\n/Length 3\n>>\n", 15},
      {"<< /A [1 (x)] /B << /C /D >> >>", K::Dictionary, "<<\n/A [ 1 (x) ]\n/B <<\n/C /D\n>>\n>>\n", 31},
  });
}

TEST(ObjectParser, RepeatedKeyKeepsItsPlace) {
  TPDFStructure s;
  // A later value for an existing key replaces the old one at the key's first position, so B stays
  // second.
  auto* d = PDFCast<TPDFDictionary>(s.Decode("<< /A 1 /B 2 /A 3 >>"));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->Count(), 2);
  EXPECT_EQ(d->GetEntry(0).Key->Value(), "A");
  EXPECT_EQ(d->IntValue("A", 0), 3);
  EXPECT_EQ(d->GetEntry(1).Key->Value(), "B");
}

TEST(ObjectParser, SpacedAndUnspacedDictionariesReadAlike) {
  TPDFStructure s;
  // Delimiters alone separate tokens, so the tight form needs no spaces to read the same.
  const string spaced = s.Decode("<< /Type /Page /Kids [ 1 0 R 2 0 R ] /Count 2 /T (a) /H <41> >>")->OutputText();
  const string tight = s.Decode("<</Type/Page/Kids[1 0 R 2 0 R]/Count 2/T(a)/H<41>>>")->OutputText();
  EXPECT_EQ(spaced, tight);
  EXPECT_EQ(spaced, "<<\n/Type /Page\n/Kids [ 1 0 R 2 0 R ]\n/Count 2\n/T (a)\n/H <41>\n>>\n");
}

// Exactly PDFMaxObjectNesting open brackets still parse. One more level fails the whole decode
// with null and length 0, and 100000 levels fail the same way.
TEST(ObjectParser, NestingLimit) {
  TPDFStructure s;
  string ok(PDFMaxObjectNesting, '[');
  int32_t length = -1;
  EXPECT_EQ(s.DecodeWithLength(ok, length)->Kind(), K::Array);
  EXPECT_EQ(length, PDFMaxObjectNesting - 1);  // the innermost "[" has no byte after it

  string deep(PDFMaxObjectNesting + 1, '[');
  deep += "1";
  EXPECT_EQ(s.DecodeWithLength(deep, length)->Kind(), K::Null);
  EXPECT_EQ(length, 0);

  string bomb(100000, '[');
  bomb += "1";
  EXPECT_EQ(s.DecodeWithLength(bomb, length)->Kind(), K::Null);
  EXPECT_EQ(length, 0);

  string dicts;
  // Nested dictionary openings hit the same limit as arrays.
  for (int i = 0; i < 100000; ++i) dicts += "<</A";
  EXPECT_EQ(s.DecodeWithLength(dicts, length)->Kind(), K::Null);
  EXPECT_EQ(length, 0);
  // Everything parsed before the failure is still freed with the structure.
  EXPECT_GT(s.ObjectCount(), PDFMaxObjectNesting);
}

TEST(ObjectParser, DecodeStringKeepsRawCarriageReturns) {
  const struct {
    string source, bytes;
  } rows[] = {
      {"(a\\053b)", "a+b"},
      {"(a\r\nb)", "a\r\nb"},
      {"(a\\\r\nb)", "ab"},
      {"(a\\\rb)", "ab"},
      {"(a\\\nb)", "ab"},
      {"(\\q)", "q"},
      {"(\\1234)", "S4"},
      {"(\\777)", "\xFF"},
      {"(\\0x)", string("\0x", 2)},
      {"(\\(\\)\\\\)", "()\\"},
      {"(\\b\\t\\n\\f\\r)", "\b\t\n\f\r"},
      {"(ab\\)", "ab"},
      {"()", ""},
      {"(", ""},
      {"", ""},
  };
  // DecodeString returns raw bytes and, unlike OutputText, keeps CR and CRLF as written. "\1234"
  // takes three octal digits (0123 = 83, "S") and leaves the 4. "(ab\)" loses its trailing
  // backslash, which the parser keeps in its object text. Unclosed or empty input yields "".
  for (const auto& row : rows) EXPECT_EQ(TPDFStructure::DecodeString(row.source), row.bytes) << row.source;
}

TEST(ObjectParser, HexTextToBytesKeepsLettersBeyondF) {
  const struct {
    string source, bytes;
  } rows[] = {
      {"<48656c6c6f>", "Hello"},
      {"<48 65\n6C>", "Hel"},
      {"<4G1>", string("\x00\x10", 2)},
      {"<4>", "\x40"},
      {"<>", ""},
      {"4142>", ""},
      {"<4142", ""},
      {">", ""},
      {"", ""},
  };
  // HexTextToBytes and DecodeHex agree on every row. Input without both a leading "<" and a
  // trailing ">" yields nothing. Here "<4G1>" gives the bytes 00 10, unlike the parser's <41>.
  for (const auto& row : rows) {
    EXPECT_EQ(HexTextToBytes(row.source), row.bytes) << row.source;
    EXPECT_EQ(TPDFStructure::DecodeHex(row.source), row.bytes) << row.source;
  }
}

TEST(ObjectParser, ByteClasses) {
  // Across all 256 bytes, IsPDFWhitespace accepts only NUL, tab, LF, FF, CR and space. "{" is a
  // delimiter but "}" is not. IsOctalDigits needs a non-empty run of 0 to 7.
  for (int c = 0; c < 256; ++c) {
    const bool ws = c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
    EXPECT_EQ(IsPDFWhitespace(static_cast<unsigned char>(c)), ws) << c;
  }
  for (unsigned char c : string("%()/<>[]{")) EXPECT_TRUE(IsPDFDelimiter(c)) << c;
  EXPECT_FALSE(IsPDFDelimiter('}'));
  EXPECT_FALSE(IsPDFDelimiter(' '));
  EXPECT_TRUE(IsHexDigit('f'));
  EXPECT_FALSE(IsHexDigit('g'));
  EXPECT_TRUE(IsOctalDigits("017"));
  EXPECT_FALSE(IsOctalDigits("0178"));
  EXPECT_FALSE(IsOctalDigits("8"));
  EXPECT_FALSE(IsOctalDigits(""));
}

// Random object trees written out and read back give the same text.
TEST(ObjectParser, OutputRoundTripsThroughDecode) {
  // The fixed seed makes the 300 trees repeatable.
  std::mt19937 rng(12345);
  TPDFStructure s;
  std::function<TPDFObject*(int)> make = [&](int depth) -> TPDFObject* {
    // Above depth 4 only kinds 0 to 6 are drawn, none of them a container, so recursion always
    // ends.
    const int kind = static_cast<int>(rng() % (depth > 4 ? 7 : 9));
    switch (kind) {
      case 0: return s.NewNull();
      case 1: return s.NewBoolean(rng() % 2);
      // Values are hundredths from -1000 to 1000, well inside four decimal places, so the written
      // text reads back exactly.
      case 2: return s.NewNumeric(static_cast<int32_t>(rng() % 200001) / 100.0 - 1000.0);
      // Object numbers run from 0 to 99999 and generations from 0 to 2.
      case 3: return s.NewIndirectRef(static_cast<int32_t>(rng() % 100000), static_cast<int32_t>(rng() % 3));
      case 4:
      case 5: {
        string bytes;
        // A name needs at least one byte to stand on its own.
        for (int n = rng() % 12 + (kind == 5 ? 1 : 0); n > 0; --n) bytes += static_cast<char>(rng() % 256);
        return kind == 4 ? static_cast<TPDFObject*>(
                               s.NewString(bytes, rng() % 2 ? TPDFStringMode::smHex : TPDFStringMode::smLiteral))
                         : s.NewName(bytes);
      }
      case 6: return s.NewName("N" + std::to_string(rng() % 50));
      case 7: {
        TPDFArray* a = s.NewArray();
        for (int n = rng() % 30; n > 0; --n) a->Add(make(depth + 1));
        return a;
      }
      default: {
        TPDFDictionary* d = s.NewDictionary();
        // Keys K0 to K9 may repeat, and Add then replaces the value in place, which the decoder
        // does as well.
        for (int n = rng() % 6; n > 0; --n) d->Add("K" + std::to_string(rng() % 10), make(depth + 1));
        return d;
      }
    }
  };
  for (int i = 0; i < 300; ++i) {
    TPDFObject* obj = make(0);
    const string text = obj->OutputText();
    int32_t length = 0;
    // The text is parsed into the same structure s that built the tree.
    TPDFObject* back = s.DecodeWithLength(text, length);
    EXPECT_EQ(back->OutputText(), text);
    // The consumed length covers the whole text but a dictionary's last line feed.
    EXPECT_EQ(length, static_cast<int32_t>(text.size()) - (obj->Kind() == K::Dictionary ? 1 : 0)) << text;
  }
}

}  // namespace
}  // namespace kfv
