#pragma once
// Byte classes of PDF syntax and the hex-text helper of the object parser.
// The parser itself is TPDFStructure::Decode / DecodeWithLength
// (pdf_structure.h), with DecodeString and DecodeHex for content-stream
// string operands.

#include <cstdint>
#include <string>
#include <string_view>

namespace kfv {

// NUL, TAB, LF, FF, CR and space.
constexpr bool IsPDFWhitespace(unsigned char C) {
  return C == 0x00 || C == 0x09 || C == 0x0A || C == 0x0C || C == 0x0D || C == 0x20;
}

// "%", "(", ")", "/", "<", ">", "[", "]" and "{" (the closing brace is not one).
constexpr bool IsPDFDelimiter(unsigned char C) {
  return C == '%' || C == '(' || C == ')' || C == '/' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{';
}

constexpr bool IsDecimalDigit(unsigned char C) { return C >= '0' && C <= '9'; }

// 0-9, a-f, A-F.
constexpr bool IsHexDigit(unsigned char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// One to three bytes, each 0-7.
bool IsOctalDigits(std::string_view Text);

// "<...>" text to bytes: letters (raised to upper case) and digits between the
// brackets are kept, everything else dropped; an odd count gets a "0"; each
// pair is one byte, and a pair that is not hexadecimal gives 0. Text without
// both brackets gives "".
std::string HexTextToBytes(std::string_view Text);

}  // namespace kfv
