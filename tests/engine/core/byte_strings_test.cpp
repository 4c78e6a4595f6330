/*
 * Checks the engine's single-byte string helpers: one-based search and copy, trimming and case,
 * replacement, bytewise and ASCII-folded comparison, integer and decimal parsing and printing,
 * picture formatting and the Windows-1252 conversions. Most tests run a table of rows through one
 * function and print the input when a row fails. Several inputs are std::string literals with the
 * s suffix, so they carry embedded NUL bytes, and the string's length rather than a terminator
 * decides the result. The locale test changes the process-wide C locale and sets it back to "C"
 * before it ends.
 */
#include "engine/core/byte_strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/core/engine_errors.h"

namespace kfv {

using namespace std::string_literals;

TEST(ByteStrings, PosAndCopyUseOneBasedPositions) {
  EXPECT_EQ(PosA("b", "abc"), 2);
  EXPECT_EQ(PosA("abc", "abc"), 1);
  EXPECT_EQ(PosA("x", "abc"), 0);
  EXPECT_EQ(PosA("", "abc"), 0);
  // The NULs belong to both strings, so the search must go by length: a=1, b=2, NUL=3, c=4 gives
  // the match at 4.
  EXPECT_EQ(PosA("c\0"s, "ab\0c\0"s), 4);
  // PosExA starts looking at position 2, so the first 'a' is skipped and the second, at 3, is
  // found; a start past the length of 4 yields 0.
  EXPECT_EQ(PosExA("a", "abab", 2), 3);
  EXPECT_EQ(PosExA("a", "abab", 9), 0);

  struct Row {
    const char* s;
    int32_t index, count;
    const char* expect;
  };
  // Clamping rules: an index of 0 or below counts as 1, so (-5, 3) gives "abc"; a count that runs
  // past the end is cut to what remains, so (5, 10) gives "ef"; an index past the end, or a count
  // of 0 or less, gives an empty string.
  const Row rows[] = {
      {"abcdef", 2, 3, "bcd"}, {"abcdef", 0, 2, "ab"}, {"abcdef", -5, 3, "abc"},
      {"abcdef", 5, 10, "ef"}, {"abcdef", 7, 1, ""},   {"abcdef", 6, 1, "f"},
      {"abcdef", 1, 0, ""},    {"abcdef", 1, -1, ""},  {"", 1, 1, ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(CopyA(r.s, r.index, r.count), r.expect) << r.s << " " << r.index << " " << r.count;
}

TEST(ByteStrings, TrimStartsEndsUpper) {
  // Control bytes and spaces are removed from both ends, including the trailing NUL, while the
  // inner space stays.
  EXPECT_EQ(TrimA("\x01 \tab c\r\n\0"s), "ab c");
  EXPECT_EQ(TrimA("\xA0x\xA0"), "\xA0x\xA0");  // bytes above 0x7F are not blanks
  EXPECT_EQ(TrimA("   "), "");
  EXPECT_TRUE(StartsWithA("abc", ""));
  EXPECT_TRUE(StartsWithA("abc", "ab"));
  EXPECT_FALSE(StartsWithA("a", "ab"));
  EXPECT_TRUE(EndsWithA("abc", "bc"));
  EXPECT_FALSE(EndsWithA("abc", "ab"));
  EXPECT_FALSE(EndsWithA("c", "bc"));
  // Only the ASCII letters a to z change case; the byte 0xE9 and the digits pass through.
  EXPECT_EQ(UpperCaseA("aZ\xE9z_1"), "AZ\xE9Z_1");
}

TEST(ByteStrings, StringReplaceNeverRescansInsertedText) {
  struct Row {
    const char *s, *pattern, *replacement, *expect;
  };
  const Row rows[] = {
      {"aaa", "aa", "b", "ba"},     {"abc", "", "x", "abc"},         {"aXbXc", "X", "--", "a--b--c"},
      {"aaa", "a", "aa", "aaaaaa"}, {"abab", "ab", "bab", "babbab"}, {"", "a", "b", ""},
      {"xyz", "q", "r", "xyz"},     {"aaaa", "aa", "", ""},
  };
  // Scanning resumes after each inserted replacement: "aaa" with "aa" gives "b" plus the lone
  // third 'a', and "abab" to "bab" does not match again inside the inserted text; an empty pattern
  // changes nothing.
  for (const Row& r : rows) EXPECT_EQ(StringReplaceA(r.s, r.pattern, r.replacement), r.expect) << r.s;
}

TEST(ByteStrings, ComparisonsAreBytewiseAndAsciiFolded) {
  EXPECT_EQ(CompareStrA("a", "b"), -1);
  EXPECT_EQ(CompareStrA("b", "a"), 1);
  EXPECT_EQ(CompareStrA("ab", "ab"), 0);
  EXPECT_EQ(CompareStrA("ab", "abc"), -1);
  // Plain byte order: 'B' (0x42) sorts before 'a' (0x61).
  EXPECT_EQ(CompareStrA("B", "a"), -1);
  EXPECT_EQ(CompareStrA("\x80", "a"), 1);  // unsigned bytes
  EXPECT_EQ(CompareStrA("a\0b"s, "a\0c"s), -1);
  EXPECT_EQ(CompareTextA("ABC", "abc"), 0);
  EXPECT_EQ(CompareTextA("_", "a"), -1);  // folded to lower case: "_" before letters
  // "Z" folds to 'z' (0x7A), which sorts after '_' (0x5F).
  EXPECT_EQ(CompareTextA("Z", "_"), 1);
  EXPECT_EQ(CompareTextA("\xC9", "\xE9"), -1);  // accented letters are not folded
  // Adding 1 to the literal skips the slash, so the function gets a pointer into the middle of a
  // literal.
  EXPECT_TRUE(SameTextA("Columns", "/columns" + 1));
}

TEST(ByteStrings, IntegerText) {
  EXPECT_EQ(IntToStrA(-42), "-42");
  EXPECT_EQ(IntToStrA(0), "0");
  // The width is a minimum: 0x12345 keeps all five digits, and -1 prints as the full 32-bit
  // pattern.
  EXPECT_EQ(IntToHexA(255, 4), "00FF");
  EXPECT_EQ(IntToHexA(0x12345, 2), "12345");
  EXPECT_EQ(IntToHexA(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToStrZeroPad(7, 3), "007");
  EXPECT_EQ(IntToStrZeroPad(12345, 3), "12345");
  EXPECT_EQ(IntToStrZeroPad(-7, 4), "0000");

  struct Row {
    const char* s;
    int32_t expect;
  };
  // Leading spaces are allowed, but trailing spaces, tabs, exponents and a 0x prefix are not; '$'
  // marks hexadecimal; any decimal value beyond the int32 range returns the default.
  const Row rows[] = {
      {"12", 12},
      {" 12", 12},
      {"12 ", -1},
      {"+12", 12},
      {"-12", -12},
      {"-$1F", -31},
      {"$ff", 255},
      {"", -1},
      {"-", -1},
      {"$", -1},
      {"2147483647", 2147483647},
      {"2147483648", -1},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"0x10", -1},
      {"\t5", -1},
      {"1e3", -1},
      {"1 2", -1},
      {"$100000000", -1},
      {"00042", 42},
      {"- 1", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(StrToIntDefA(r.s, -1), r.expect) << '"' << r.s << '"';
  // Hexadecimal text up to eight digits is taken as an unsigned 32-bit pattern, so $FFFFFFFF
  // becomes -1; a ninth digit is rejected.
  EXPECT_EQ(StrToIntDefA("$7FFFFFFF", 0), 0x7FFFFFFF);
  EXPECT_EQ(StrToIntDefA("$FFFFFFFF", 0), -1);  // hexadecimal wraps to two's complement
  EXPECT_EQ(StrToIntDefA("-$80000000", 0), std::numeric_limits<int32_t>::min());
  // The trailing NUL counts as a character, so the text is not a number.
  EXPECT_EQ(StrToIntDefA("12\0"s, -1), -1);

  EXPECT_EQ(StrToInt64DefA("9223372036854775807", 0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToInt64DefA("-9223372036854775808", 0), std::numeric_limits<int64_t>::min());
  // One past the int64 maximum returns the default, 5.
  EXPECT_EQ(StrToInt64DefA("9223372036854775808", 5), 5);
  EXPECT_EQ(StrToInt64DefA("12345678901", 0), 12345678901LL);

  EXPECT_EQ(StrToIntA(" -7"), -7);
  // StrToIntA throws EConvertError in the cases where StrToIntDefA would return its default,
  // including overflow.
  EXPECT_THROW(StrToIntA("abc"), EConvertError);
  EXPECT_THROW(StrToIntA("99999999999"), EConvertError);
}

TEST(ByteStrings, DecimalText) {
  struct Row {
    const char* s;
    bool decimal;
    double value;
  };
  // IsDecimalText and the parsed value are checked separately: "-", "." and "" pass IsDecimalText
  // yet parse to 0, and digits beyond the ninth after the point are dropped, so 0.1234567891 reads
  // as 0.123456789.
  const Row rows[] = {
      {"5", true, 5},
      {"-2", true, -2},
      {"5.", true, 5},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {"-5.25", true, -5.25},
      {"1-2", false, 0},
      {"5-", false, 0},
      {"abc", false, 0},
      {"1.2.3", false, 0},
      {"0.1234567891", true, 0.123456789},
      {" 5", true, 5},
      {"5 ", true, 0},
      {"1e5", false, 0},
      {"12345678901234567890", true, 0},
      {"-", true, 0},
      {".", true, 0},
      {"", true, 0},
      {"$10", false, 0},
      {"3,5", false, 0},
      {"+5", false, 0},
      {"-5.-5", true, -4.95},
      {"--5", true, 0},
      {"-5-", true, 0},
      {"5.-5", false, 0},
      {"007.50", true, 7.5},
      {"-0.000000001", true, -1e-9},
      {"0.12345678999", true, 0.123456789},
      {"123456789012345678", true, 123456789012345678.0},
      {"-1234567890123456789", true, -1234567890123456789.0},
      {"-12.5x", false, 0},
      {"12.5 ", true, 12},
      {"4.-", false, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsDecimalText(r.s), r.decimal) << '"' << r.s << '"';
    // Starting from 99 shows that a parse which fails still writes 0 rather than leaving the
    // variable untouched.
    double v = 99;
    ParseDecimalText(r.s, v);
    EXPECT_DOUBLE_EQ(v, r.value) << '"' << r.s << '"';
    EXPECT_DOUBLE_EQ(DecimalTextToFloat(r.s), r.value) << '"' << r.s << '"';
  }
  // A negative zero keeps its sign only with a point.
  EXPECT_TRUE(std::signbit(DecimalTextToFloat("-0.0")));
  EXPECT_FALSE(std::signbit(DecimalTextToFloat("-0")));
}

TEST(ByteStrings, FloatToStrPrecRoundsHalfToEvenAndTrimsZeros) {
  struct Row {
    double value;
    int32_t decimals;
    const char* expect;
  };
  // Rounding is half to even on the binary value: 2.5 gives 2, 3.5 gives 4, and 0.125 and 0.375
  // are exact ties, giving 0.12 and 0.38; a result that rounds to zero loses its minus sign; NaN
  // and infinity print "0"; at 20 decimals 0.1 shows its exact binary expansion.
  const Row rows[] = {
      {-0.05, 4, "-0.05"},
      {-0.5, 4, "-0.5"},
      {-0.00001, 4, "0"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-2.5, 0, "-2"},
      {-0.4, 0, "0"},
      {100, 3, "100"},
      {0.5, 4, "0.5"},
      {2, 4, "2"},
      {1.23456, 4, "1.2346"},
      {0.00004, 4, "0"},
      {10, 2, "10"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {1234.5, 1, "1234.5"},
      {0, 4, "0"},
      {-0.0, 4, "0"},
      {12.000001, 6, "12.000001"},
      {1e16, 4, "10000000000000000"},
      {-1e16, 4, "-10000000000000000"},
      {123456789012345.678, 4, "123456789012345.6768"},
      {std::numeric_limits<double>::quiet_NaN(), 4, "0"},
      {std::numeric_limits<double>::infinity(), 2, "0"},
      {0.1, 20, "0.10000000000000000555"},
      {1e20, 2, "100000000000000000000"},
  };
  for (const Row& r : rows) EXPECT_EQ(FloatToStrPrec(r.value, r.decimals), r.expect) << r.value << "@" << r.decimals;
  // 1e300 at 0 decimals prints 301 digits; only the first 17 are compared, since the digits after
  // them come from the binary value, not from zeros.
  const std::string huge = FloatToStrPrec(1e300, 0);
  EXPECT_EQ(huge.size(), 301u);
  EXPECT_EQ(huge.substr(0, 17), "10000000000000000");
  EXPECT_EQ(FloatToStrPrec(-1e300, 4).substr(0, 3), "-10");
}

namespace {

// Sets LC_ALL to a locale whose decimal separator is a comma: an installed one,
// or one compiled for the test with localedef (only its LC_NUMERIC matters).
bool SetCommaLocale() {
  // A locale that is already installed is tried first, and setlocale leaves the current locale
  // unchanged when it returns null.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  const std::string dir = std::string(KFV_BINARY_DIR) + "/test_locales";
  const std::string source = dir + "/comma.src";
  std::system(("mkdir -p '" + dir + "'").c_str());
  if (FILE* f = std::fopen(source.c_str(), "w")) {
    std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
  }
  // localedef compiles the numeric-only source into the build directory; its output is discarded,
  // and a failure shows up only as the setlocale call below returning null.
  std::system(("localedef -c -i '" + source + "' -f UTF-8 '" + dir + "/kfv_comma.UTF-8' >/dev/null 2>&1").c_str());
  // LOCPATH makes the C library look for the locale in the directory just written; it is cleared
  // again at once so later lookups are not affected.
  setenv("LOCPATH", dir.c_str(), 1);
  const bool ok = std::setlocale(LC_NUMERIC, "kfv_comma.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return ok;
}

}  // namespace

TEST(ByteStrings, NumberTextIgnoresTheProcessLocale) {
  // The locale is set back to "C" before skipping, so later tests in the process see the default.
  if (!SetCommaLocale()) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma available";
  }
  char probe[16];
  // snprintf follows the process locale, so "3,5" proves the comma locale is in force before the
  // helpers are checked against it.
  std::snprintf(probe, sizeof probe, "%.1f", 3.5);
  ASSERT_STREQ(probe, "3,5");  // the locale is really in force
  EXPECT_EQ(FloatToStrPrec(3.5, 2), "3.5");
  EXPECT_EQ(FloatToStrPrec(1e16, 4), "10000000000000000");
  EXPECT_EQ(FloatToStrPrec(0.1, 20), "0.10000000000000000555");
  EXPECT_DOUBLE_EQ(DecimalTextToFloat("3.5"), 3.5);
  // A comma is never a decimal separator here, whatever the locale says.
  EXPECT_DOUBLE_EQ(DecimalTextToFloat("3,5"), 0);
  EXPECT_EQ(FloatToStrA(2.25), "2.25");
  EXPECT_EQ(FormatFloatA("0.00", 3.14159), "3.14");
  std::setlocale(LC_ALL, "C");
}

TEST(ByteStrings, FormatFloatPictures) {
  EXPECT_EQ(FormatFloatA("0.00", 2.5), "2.50");
  // A '#' position prints nothing for a leading zero, while '0' always prints a digit.
  EXPECT_EQ(FormatFloatA("#.##", 0.5), ".5");
  EXPECT_EQ(FormatFloatA("0.##", 2), "2");
  EXPECT_EQ(FormatFloatA("#,##0", 1234567), "1,234,567");
  // The text around the picture is kept, and 1.25 is an exact binary tie that rounds to the even
  // 1.2.
  EXPECT_EQ(FormatFloatA("x=0.0 pt", -1.25), "x=-1.2 pt");
  EXPECT_EQ(FormatFloatA("000", 7), "007");
}

TEST(ByteStrings, AnsiIsWindows1252) {
  EXPECT_EQ(Latin1ToWide("A\x80\xFF"), u"A\u0080\u00FF");
  // AnsiToWide maps 0x80 to 0x9F through the code page table, while Latin1ToWide maps every byte
  // to the code point with the same value.
  EXPECT_EQ(AnsiToWide("A\x80\x9F\xE9"), u"A\u20AC\u0178\u00E9");
  // Bytes the code page leaves unassigned map to the code point with the same value, which keeps
  // the round-trip below exact.
  EXPECT_EQ(AnsiToWide("\x81\x8D"), u"\u0081\u008D");
  EXPECT_EQ(WideToAnsi(u"\u20AC\u00E9\u2122x"), "\x80\xE9\x99x");
  // A character with no single-byte form becomes '?'.
  EXPECT_EQ(WideToAnsi(u"\u0416"), "?");
  // Each of the 256 bytes must come back unchanged after a round-trip through UTF-16.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(WideToAnsi(AnsiToWide(byte)), byte) << b;
  }
}

}  // namespace kfv
