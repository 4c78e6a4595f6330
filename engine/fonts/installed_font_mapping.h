#pragma once
// Which standard font a PDF font name stands for, and which installed font
// (family and style) draws a font that embeds no program.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/installed_fonts.h"

namespace kfv {

// 1..14: the standard font one of whose alias names is Name, exactly (the
// last such font when several are); 0: none.
int32_t StandardFontIndex(std::string_view Name);

// Sets Font's family and style (character set 1) for a PDF font name and a
// font descriptor's Flags, choosing among Families (sorted). The name loses a
// final "MT", a subset tag and its style suffixes; a standard font's name
// becomes its stand-in's; then an installed family of the same name, or of
// the name with "Bold", "Italic" or "Regular", is looked for (letter case
// ignored); failing that the font is Arial, Courier (fixed pitch) or Times
// New Roman (serif), italic when the flags say so.
void MapFontNameToSystemFont(TFontRequest& Font, std::string_view FontName, int32_t Flags,
                             const std::vector<std::string>& Families);

}  // namespace kfv
