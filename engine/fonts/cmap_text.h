#pragma once
// Reading the text of a CMap stream (a font's ToUnicode map or an embedded
// encoding CMap) into code ranges with their targets, and the Unicode texts
// of codes taken from those ranges.
//
// The text is read in one forward pass: the first two tokens of the code
// space (a first token of two hex digits marks one-byte codes), then every
// bf block (bfrange, bfchar) in text order, then every cid block (cidrange,
// cidchar) in text order. Targets are read as hexadecimal tokens only, so the
// decimal CIDs of cid blocks are not read as such.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/font_data.h"
#include "engine/fonts/predefined_cmaps.h"

namespace kfv {

// Targets longer than this many bytes (the longest destination string ISO
// 32000 allows) are ignored.
inline constexpr size_t CMapMaxTargetBytes = 512;
// Ranges kept at most; later ones are dropped.
inline constexpr size_t CMapMaxEntries = 262144;

// Map receives the ranges; OneByte is True when the first code-space token has
// two hex digits. Text without "begincodespacerange" ... "endcodespacerange"
// gives nothing.
void ParseCMapText(std::string_view Text, TPDFCMap& Map, bool& OneByte);
// The bf blocks only: what a ToUnicode map says of a code's text. A cid
// block maps codes to CIDs, not to text (ISO 32000-1 9.10.3), so a
// "ToUnicode" stream that is in truth an encoding CMap gives nothing. Read
// also when the text has no code space range.
void ParseToUnicodeText(std::string_view Text, TPDFCMap& Map);

// Replaces the text of each code 0..255 by the target of the last range
// holding it: the target's units with the code's offset from the range start
// added to the last unit.
void ApplyToUnicodeToCharset(const TPDFCMap& Map, TPDFCharsetWide& Charset);

// The target text of Code in the first range holding it; False when none does.
bool CMapTargetText(const TPDFCMap& Map, uint32_t Code, std::u16string& Text);

// The first character of each code's target text (the first range holding
// the code decides, as in CMapTargetText; a surrogate pair is one character),
// for codes 0 up to the last code a range holds; -1 where no range holds the
// code or its text is empty.
std::vector<int32_t> CMapFirstCharacters(const TPDFCMap& Map);

}  // namespace kfv
