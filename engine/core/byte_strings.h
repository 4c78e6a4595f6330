#pragma once
// Byte-string and number-text helpers. Byte strings are std::string (NULs
// allowed, bytes compared as unsigned); wide text is std::u16string.
// Positions are 1-based, as in the tokenizer and every caller.
//
// Number text never goes through the C locale: the process locale follows
// the user's (Qt sets it), and "3,5" must never appear in PDF syntax.

#include <cstdint>
#include <string>
#include <string_view>

namespace kfv {

// 1-based position of the first occurrence of SubStr in S; 0 when absent or
// when SubStr is empty.
int32_t PosA(std::string_view SubStr, std::string_view S);
// Same, searching from the 1-based position Offset (values below 1 count as 1).
int32_t PosExA(std::string_view SubStr, std::string_view S, int32_t Offset);

// Index below 1 counts as 1; the part past the end is cut; an Index past the
// end or a Count of 0 or less gives "".
std::string CopyA(std::string_view S, int32_t Index, int32_t Count);

// Removes leading and trailing bytes 0x00-0x20.
std::string TrimA(std::string_view S);

// Byte-exact; False when S is shorter than Part; True for an empty Part.
bool StartsWithA(std::string_view S, std::string_view Part);
bool EndsWithA(std::string_view S, std::string_view Part);

// Replaces every occurrence, left to right; inserted text is never searched
// again. An empty Pattern leaves S unchanged.
std::string StringReplaceA(std::string_view S, std::string_view Pattern, std::string_view Replacement);

// -1, 0, 1. Byte-wise order (the shorter string first on a common prefix);
// CompareTextA folds A-Z to a-z first. Stable across machines and locales.
int32_t CompareStrA(std::string_view A, std::string_view B);
int32_t CompareTextA(std::string_view A, std::string_view B);
// Equality shortcuts of the two comparisons.
bool SameStrA(std::string_view A, std::string_view B);
bool SameTextA(std::string_view A, std::string_view B);

// a-z raised to A-Z, every other byte unchanged.
std::string UpperCaseA(std::string_view S);
// A-Z lowered to a-z, every other byte unchanged.
std::string LowerCaseA(std::string_view S);

std::string IntToStrA(int64_t Value);
// Upper-case hexadecimal of the 32-bit two's complement, left-padded with "0"
// to at least Digits digits.
std::string IntToHexA(int32_t Value, int32_t Digits);
// Decimal left-padded with "0" to Width; a negative value gives Width zeros;
// a longer number is kept whole.
std::string IntToStrZeroPad(int64_t Value, int32_t Width);

// Integer syntax: optional leading blanks, optional sign, decimal digits or
// "$" and hexadecimal digits, nothing after. StrToIntA raises EConvertError
// otherwise (also out of 32-bit range); the Def forms return Default.
int32_t StrToIntA(std::string_view S);
int32_t StrToIntDefA(std::string_view S, int32_t Default);
int64_t StrToInt64DefA(std::string_view S, int64_t Default);

// Only "0123456789.-" after trimming, at most one ".", the first "-" in
// first place.
// True for an empty text.
bool IsDecimalText(std::string_view S);
// Locale-independent decimal text to a double; 0 for text that is not
// decimal text. At most 9 fraction digits are used.
void ParseDecimalText(std::string_view S, double& Value);
double DecimalTextToFloat(std::string_view S);

// At most Decimals decimals, rounded half to even, trailing zeros and a
// trailing "." removed, "-0" never written. Values too large for 64-bit
// scaling, NaN and infinities are handled without overflow (NaN/Inf give "0").
std::string FloatToStrPrec(double Value, int32_t Decimals);

// General float text (shortest round-trip form), locale-independent; it only
// feeds digests for unique names.
std::string FloatToStrA(double Value);

// Float formatting by a picture of "0", "#", "." and "," and literal text
// (a reduced form of the platform's picture formatter), "." as separator.
std::string FormatFloatA(std::string_view Picture, double Value);

// Each byte becomes the code unit of the same value (U+0000-U+00FF).
std::u16string Latin1ToWide(std::string_view S);

// 8-bit text in the system's ANSI code page is Windows-1252 here, so a
// password gives the same bytes it would on Windows. Undefined bytes
// 81 8D 8F 90 9D map to the code units of the same value; characters without
// a Windows-1252 byte become "?".
std::u16string AnsiToWide(std::string_view S);
std::string WideToAnsi(std::u16string_view Text);

}  // namespace kfv
