/*
 * Byte-string helpers over std::string_view that count positions from 1 and report not found as 0,
 * fold case for ASCII only, parse integer and decimal text, format floats in fixed point, and
 * convert between bytes and UTF-16 code units by Latin-1 or Windows-1252. The StrToInt functions
 * wrap ParseIntegerText with either a throw or a default. ParseDecimalText tries a one-pass form
 * first and otherwise falls back to IsDecimalText and StrToInt64DefA. FloatToStrPrec formats by
 * scaling to a 64-bit integer, and FormatFloatA builds on it.
 */
#include "engine/core/byte_strings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/engine_errors.h"

namespace kfv {

namespace {

inline uint8_t ByteAt(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Only A-Z fold; bytes 0x80 and up keep their value, so they compare by byte.
inline uint8_t FoldLower(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b; }

// Integer text: blanks, sign, decimal digits or "$" and hex digits, nothing
// after. Decimal values must fit Max (or -Max-1); hexadecimal ones may use the
// whole unsigned width and wrap to two's complement.
template <typename T>
bool ParseIntegerText(std::string_view s, T& out) {
  using U = std::make_unsigned_t<T>;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  // Only spaces are skipped, and only before the sign; any other byte, including a trailing blank,
  // fails the parse.
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // Hex form: "$FF" gives 255 and "-$1" gives U's maximum, which wraps to -1.
  if (i < n && s[i] == '$') {
    ++i;
    if (i == n) return false;
    U value = 0;
    for (; i < n; ++i) {
      const uint8_t c = ByteAt(s, i);
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else
        return false;
      // Checked before the shift, so for 32 bits "$FFFFFFFF" passes and "$100000000" fails;
      // leading zeros never trip it.
      if (value > (std::numeric_limits<U>::max() >> 4)) return false;
      value = static_cast<U>((value << 4) | digit);
    }
    if (negative) value = static_cast<U>(U(0) - value);
    out = static_cast<T>(value);
    return true;
  }
  // A sign or blanks with no digits fail.
  if (i == n) return false;
  // For int32 the limit is 2147483648 after "-" and 2147483647 otherwise.
  const U limit = negative ? U(std::numeric_limits<T>::max()) + 1u : U(std::numeric_limits<T>::max());
  U value = 0;
  for (; i < n; ++i) {
    const uint8_t c = ByteAt(s, i);
    if (c < '0' || c > '9') return false;
    const unsigned digit = c - '0';
    // Tests value*10+digit <= limit without overflowing: for "2147483648", value 214748364 exceeds
    // (2147483647-8)/10 = 214748363, so it fails, yet "-2147483648" passes.
    if (value > (limit - digit) / 10) return false;
    value = static_cast<U>(value * 10 + digit);
  }
  out = negative ? static_cast<T>(U(0) - value) : static_cast<T>(value);
  return true;
}

constexpr std::array<double, 10> kPow10 = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Fixed text with at most `decimals` decimals by the exact binary value; used
// where 64-bit scaling would overflow.
std::string FixedFallback(double value, int32_t decimals) {
  // Room for a double near 1.8e308 in fixed form with the 340 decimals FloatToStrPrec allows.
  std::array<char, 1200> buf;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  std::string text(buf.data(), res.ptr);
  // Zeros are trimmed only after a point, so "100" stays whole.
  if (text.find('.') != std::string::npos && !text.empty() && text.back() == '0') {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // A small negative value rounded to zero would print as "-0".
  if (text == "-0") text = "0";
  return text;
}

// 2^63, the first double that no longer fits int64_t.
constexpr double kTwo63 = 9223372036854775808.0;

// The Windows-1252 code units of bytes 0x80-0x9F; the five undefined bytes
// keep their own value, as the system's conversion does.
constexpr std::array<char16_t, 32> kWin1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

int32_t PosA(std::string_view SubStr, std::string_view S) { return PosExA(SubStr, S, 1); }

// Offsets below 1 count as 1; PosExA("b", "abcb", 3) searches from index 2 and returns 4.
int32_t PosExA(std::string_view SubStr, std::string_view S, int32_t Offset) {
  if (SubStr.empty()) return 0;
  const size_t from = Offset < 1 ? 0 : static_cast<size_t>(Offset) - 1;
  if (from >= S.size()) return 0;
  const size_t at = S.find(SubStr, from);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

// Count past the end is clipped, so CopyA("abc", 2, 10) gives "bc".
std::string CopyA(std::string_view S, int32_t Index, int32_t Count) {
  if (Count <= 0) return {};
  const size_t from = Index < 1 ? 0 : static_cast<size_t>(Index) - 1;
  if (from >= S.size()) return {};
  return std::string(S.substr(from, static_cast<size_t>(Count)));
}

// Every byte up to 0x20 counts as blank, control bytes included.
std::string TrimA(std::string_view S) {
  size_t b = 0, e = S.size();
  while (b < e && ByteAt(S, b) <= 0x20) ++b;
  while (e > b && ByteAt(S, e - 1) <= 0x20) --e;
  return std::string(S.substr(b, e - b));
}

bool StartsWithA(std::string_view S, std::string_view Part) {
  return S.size() >= Part.size() && S.compare(0, Part.size(), Part) == 0;
}

bool EndsWithA(std::string_view S, std::string_view Part) {
  return S.size() >= Part.size() && S.compare(S.size() - Part.size(), Part.size(), Part) == 0;
}

std::string StringReplaceA(std::string_view S, std::string_view Pattern, std::string_view Replacement) {
  if (Pattern.empty()) return std::string(S);
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t at = S.find(Pattern, from);
    if (at == std::string_view::npos) break;
    out.append(S.substr(from, at - from));
    out.append(Replacement);
    from = at + Pattern.size();
  }
  out.append(S.substr(from));
  return out;
}

int32_t CompareStrA(std::string_view A, std::string_view B) {
  const int c = A.compare(B);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A string that is a prefix of the other sorts first.
int32_t CompareTextA(std::string_view A, std::string_view B) {
  const size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t a = FoldLower(ByteAt(A, i));
    const uint8_t b = FoldLower(ByteAt(B, i));
    if (a != b) return a < b ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

bool SameStrA(std::string_view A, std::string_view B) { return A == B; }

bool SameTextA(std::string_view A, std::string_view B) { return A.size() == B.size() && CompareTextA(A, B) == 0; }

std::string UpperCaseA(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string LowerCaseA(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string IntToStrA(int64_t Value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, Value);
  return std::string(buf, res.ptr);
}

// Negative values print as 32-bit two's complement, -1 as "FFFFFFFF"; Digits pads but never
// truncates.
std::string IntToHexA(int32_t Value, int32_t Digits) {
  static const char kHex[] = "0123456789ABCDEF";
  uint32_t v = static_cast<uint32_t>(Value);
  std::string out;
  do {
    out.insert(out.begin(), kHex[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  if (Digits > 0 && out.size() < static_cast<size_t>(Digits))
    out.insert(0, static_cast<size_t>(Digits) - out.size(), '0');
  return out;
}

// A negative Value yields Width zeros and no digits.
std::string IntToStrZeroPad(int64_t Value, int32_t Width) {
  const size_t width = Width > 0 ? static_cast<size_t>(Width) : 0;
  if (Value < 0) return std::string(width, '0');
  std::string digits = IntToStrA(Value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

int32_t StrToIntA(std::string_view S) {
  int32_t v = 0;
  if (!ParseIntegerText<int32_t>(S, v)) throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
  return v;
}

int32_t StrToIntDefA(std::string_view S, int32_t Default) {
  int32_t v = 0;
  return ParseIntegerText<int32_t>(S, v) ? v : Default;
}

int64_t StrToInt64DefA(std::string_view S, int64_t Default) {
  int64_t v = 0;
  return ParseIntegerText<int64_t>(S, v) ? v : Default;
}

// Accepts optional blanks around, one leading "-", at most one "." and digits; empty or blank-only
// text passes and then reads as 0.
bool IsDecimalText(std::string_view S) {
  size_t b = 0, e = S.size();
  while (b < e && ByteAt(S, b) <= 0x20) ++b;
  while (e > b && ByteAt(S, e - 1) <= 0x20) --e;
  // Only the first "-" must lead; later ones are left to the integer
  // conversions, which read a misplaced sign as 0.
  const size_t minus = S.substr(b, e - b).find('-');
  if (minus != std::string_view::npos && minus != 0) return false;
  bool point = false;
  for (size_t i = b; i < e; ++i) {
    const char c = S[i];
    if (c == '-') {
      continue;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

void ParseDecimalText(std::string_view S, double& Value) {
  // The form nearly every number takes, an optional "-", digits, and an
  // optional point with digits after it, in one pass and to the value the
  // general reading below gives it; content streams hold millions of them.
  {
    const size_t n = S.size();
    const bool negative = n > 0 && S[0] == '-';
    size_t i = negative ? 1 : 0;
    const size_t first = i;
    int64_t whole = 0;
    while (i < n && i - first < 18 && S[i] >= '0' && S[i] <= '9') whole = whole * 10 + (S[i++] - '0');
    if (i > first && i == n) {
      Value = static_cast<double>(negative ? -whole : whole);
      return;
    }
    // i < n holds here, as i == n with digits returned above.
    if (i > first && S[i] == '.') {
      int64_t fraction = 0;
      size_t digits = 0;
      for (++i; i < n && S[i] >= '0' && S[i] <= '9'; ++i)
        if (digits < 9) fraction = fraction * 10 + (S[i] - '0'), ++digits;
      if (i == n) {
        // The sign is applied after adding, so "-0.5" gives -0.5 where negating whole (0) alone
        // would lose it.
        Value = static_cast<double>(whole) + static_cast<double>(fraction) / kPow10[digits];
        if (negative) Value = -Value;
        return;
      }
    }
  }
  // Reached for blanks, a leading ".", more than 18 digits or anything malformed, which gives 0.
  Value = 0;
  if (!IsDecimalText(S)) return;
  const size_t dot = S.find('.');
  if (dot == std::string_view::npos) {
    Value = static_cast<double>(StrToInt64DefA(S, 0));
    return;
  }
  // At most nine fraction digits, so kPow10 is never indexed past 9.
  const std::string_view fraction = S.substr(dot + 1, 9);
  const std::string_view integer = S.substr(0, dot);
  int64_t whole = StrToInt64DefA(integer, 0);
  // |INT64_MIN| does not fit; the magnitude is what counts here.
  const double magnitude = whole < 0 ? -static_cast<double>(whole) : static_cast<double>(whole);
  Value = magnitude + static_cast<double>(StrToInt64DefA(fraction, 0)) / kPow10[fraction.size()];
  // The sign comes from any "-" in S, so "-0.5" is negative although its integer part "-0" parses
  // to 0.
  if (S.find('-') != std::string_view::npos) Value = -Value;
}

double DecimalTextToFloat(std::string_view S) {
  double v = 0;
  ParseDecimalText(S, v);
  return v;
}

std::string FloatToStrPrec(double Value, int32_t Decimals) {
  // Infinity and NaN format as "0"; with Decimals <= 0 the value is rounded by nearbyint, 2.5
  // giving "2" under the default rounding mode.
  if (!std::isfinite(Value)) return "0";
  if (Decimals > 340) Decimals = 340;
  if (Decimals <= 0) {
    const double r = std::nearbyint(Value);
    if (std::fabs(r) >= kTwo63) return FixedFallback(r, 0);
    const int64_t n = static_cast<int64_t>(r);
    return IntToStrA(n);
  }
  // Negatives format their magnitude so rounding is symmetric and a zero result keeps no sign.
  if (Value < 0) {
    std::string positive = FloatToStrPrec(-Value, Decimals);
    return positive == "0" ? positive : "-" + positive;
  }
  const double scale = Decimals < static_cast<int32_t>(kPow10.size()) ? kPow10[Decimals] : std::pow(10.0, Decimals);
  // 0.05 at 3 decimals scales to 50, pads to "0050", gets its point as "0.050" and trims to
  // "0.05".
  const double scaled = std::nearbyint(Value * scale);
  // Also catches an infinite product from a huge value or scale.
  if (!(scaled < kTwo63)) return FixedFallback(Value, Decimals);
  const int64_t n = static_cast<int64_t>(scaled);
  // Values that round to zero, such as 0.004 at 2 decimals, give "0".
  if (n == 0) return "0";
  std::string text = IntToStrA(n);
  const size_t dec = static_cast<size_t>(Decimals);
  if (text.size() < dec + 1) text.insert(0, dec + 1 - text.size(), '0');
  text.insert(text.size() - dec, 1, '.');
  if (text.back() == '0') {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

std::string FloatToStrA(double Value) {
  char buf[64];
  // The shortest text that reads back as the same double, which may use an exponent.
  auto res = std::to_chars(buf, buf + sizeof buf, Value);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

std::string FormatFloatA(std::string_view Picture, double Value) {
  // Layout of the picture: literal prefix, digit placeholders with an
  // optional "." and ",", literal suffix.
  size_t first = std::string_view::npos, last = 0;
  for (size_t i = 0; i < Picture.size(); ++i) {
    const char c = Picture[i];
    if (c == '0' || c == '#' || c == '.' || c == ',') {
      if (first == std::string_view::npos) first = i;
      last = i;
    }
  }
  if (first == std::string_view::npos) return std::string(Picture);
  const std::string_view body = Picture.substr(first, last - first + 1);
  const size_t point = body.find('.');
  const std::string_view intPart = body.substr(0, point);
  const std::string_view fracPart = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
  // Picture "#,##0.00" with 1234.5: minInt 1, minFrac 2, maxFrac 2 and grouping on, giving
  // "1,234.50".
  size_t minInt = 0, minFrac = 0, maxFrac = 0;
  bool thousands = false;
  for (char c : intPart) {
    if (c == '0') ++minInt;
    if (c == ',') thousands = true;
  }
  for (char c : fracPart) {
    if (c == '0') {
      ++maxFrac;
      // minFrac ends at the last "0", so "0#0" needs three decimals.
      minFrac = maxFrac;
    }
    if (c == '#') ++maxFrac;
  }
  std::string digits = FloatToStrPrec(std::fabs(Value), static_cast<int32_t>(maxFrac));
  // The minus is dropped when rounding leaves zero.
  const bool negative = Value < 0 && digits != "0";
  std::string whole = digits, frac;
  const size_t dot = digits.find('.');
  if (dot != std::string::npos) {
    whole = digits.substr(0, dot);
    frac = digits.substr(dot + 1);
  }
  // Without a "0" before the point, "#.##" turns 0.5 into ".5".
  if (whole == "0" && minInt == 0) whole.clear();
  if (whole.size() < minInt) whole.insert(0, minInt - whole.size(), '0');
  if (frac.size() < minFrac) frac.append(minFrac - frac.size(), '0');
  if (thousands && whole.size() > 3) {
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
      // A comma goes before each group of three counted from the right: "1234567" becomes
      // "1,234,567".
      if (i != 0 && (whole.size() - i) % 3 == 0) grouped.push_back(',');
      grouped.push_back(whole[i]);
    }
    whole = grouped;
  }
  std::string out(Picture.substr(0, first));
  if (negative) out.push_back('-');
  out += whole;
  if (!frac.empty()) out += "." + frac;
  out.append(Picture.substr(last + 1));
  return out;
}

std::u16string Latin1ToWide(std::string_view S) {
  std::u16string out(S.size(), u'\0');
  for (size_t i = 0; i < S.size(); ++i) out[i] = static_cast<char16_t>(ByteAt(S, i));
  return out;
}

// Bytes 0x80-0x9F go through the table; every other byte keeps its value.
std::u16string AnsiToWide(std::string_view S) {
  std::u16string out(S.size(), u'\0');
  for (size_t i = 0; i < S.size(); ++i) {
    const uint8_t b = ByteAt(S, i);
    out[i] = (b >= 0x80 && b <= 0x9F) ? kWin1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

std::string WideToAnsi(std::u16string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char16_t u : Text) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    // Code units with no Windows-1252 byte, each half of a surrogate pair or U+0080 for example,
    // become "?"; U+0081 maps back to 0x81 through the table.
    char byte = '?';
    for (size_t k = 0; k < kWin1252High.size(); ++k) {
      if (kWin1252High[k] == u) {
        byte = static_cast<char>(0x80 + k);
        break;
      }
    }
    out.push_back(byte);
  }
  return out;
}

}  // namespace kfv
