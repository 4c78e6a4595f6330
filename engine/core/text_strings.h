#pragma once
// UTF-8/UTF-16 converters and PDF text strings (UTF-16BE after FE FF,
// UTF-16LE after FF FE, else PDFDocEncoding). Wide text is std::u16string.
//
// The converters replace every invalid sequence or code point with U+FFFD;
// the number of input units a broken sequence consumes is fixed (see the
// .cpp) so that bytes read into a broken sequence are never decoded again.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kfv {

enum class TUTFByteOrder { LittleEndian, BigEndian };

// What happens to a U+FEFF signature.
enum class TUTFSignature {
  Keep,   // passed through like any character
  Drop,   // left out when it would be the first output character
  Write,  // written first; U+FEFF of the input kept
};

// Invalid input: replaced by U+FFFD, or conversion stops there.
enum class TUTFErrorMode { Replace, Stop };

// UTF-8 bytes -> UTF-16 (code units in the target byte order, stored as
// char16_t values whose bytes are swapped for BigEndian).
std::u16string ConvertUTF8ToUTF16(std::string_view Source, TUTFByteOrder TargetOrder, TUTFSignature Signature,
                                  TUTFErrorMode Errors);
// UTF-16 units -> UTF-16 units; byte swapping by the two orders.
std::u16string ConvertUTF16ToUTF16(std::u16string_view Source, TUTFByteOrder SourceOrder, TUTFByteOrder TargetOrder,
                                   TUTFSignature Signature, TUTFErrorMode Errors);
// UTF-16 units (in SourceOrder) -> UTF-8 bytes.
std::string ConvertUTF16ToUTF8(std::u16string_view Source, TUTFByteOrder SourceOrder, TUTFSignature Signature,
                               TUTFErrorMode Errors);

// UTF-8 -> UTF-16LE, errors replaced, a leading signature dropped.
std::u16string UTF8ToWide(std::string_view Utf8);
// StripLengthTag, then UTF-16 -> UTF-8, errors replaced, leading signature dropped.
std::string WideToUTF8(std::u16string_view Text);

// A text that begins with the private-use tag E7xx F8xx carries its length in
// the two low bytes; the result is the counted units after the tag.
std::u16string StripLengthTag(std::u16string_view Text);

// PDF text string bytes -> wide text.
std::u16string PDFTextStringToWide(std::string_view Bytes);
// Wide text -> PDF text string: PDFDocEncoding bytes when every unit has
// one, else FE FF and UTF-16BE.
std::string WideToPDFTextString(std::u16string_view Text);

// The PDFDocEncoding table (ISO 32000-1 Annex D), one Unicode value per code.
extern const std::array<char16_t, 256> PDFDocToUnicode;
// Kept for callers that initialise process tables at start-up; the table is
// constant, so this does nothing.
void InitPDFDocEncodingTable();
// The byte whose PDFDocEncoding value is Unit (the unit's own low byte is
// tried first), -1 when none.
int32_t PDFDocEncodingIndexOf(char16_t Unit);

}  // namespace kfv
