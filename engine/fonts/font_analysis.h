#pragma once
// The working values of one font dictionary's analysis: read from the
// dictionary, changed by the choice of glyph producer, and finally copied
// into the collection's entry.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/pdf_objects.h"
#include "engine/fonts/cid_widths.h"
#include "engine/fonts/embedded_cmap.h"
#include "engine/fonts/font_collection_data.h"
#include "engine/fonts/font_data.h"
#include "engine/fonts/font_rasterizer.h"

namespace kfv {

struct TPDFFontAnalysis {
  TPDFFontAnalysis() : Names(FillEncodingNames(TPDFEncodingVector::peStandard)) {}

  // ---- what is analysed
  TPDFDictionary* Dict = nullptr;
  // The reference the dictionary was reached through; nullptr for a direct one.
  TPDFIndRef* Ref = nullptr;
  // The indirect object that holds the dictionary's strings (its own
  // reference, or that of the object it is written in).
  TPDFIndRef* Holder = nullptr;
  // The Type 0 dictionary when a descendant font is analysed, and its CMap
  // name as that font's analysis read it (empty: read from ParentDict).
  TPDFDictionary* ParentDict = nullptr;
  std::string ParentEncodingName;
  TPDFDictionary* Descriptor = nullptr;
  std::string Subtype;

  // ---- working values
  TPDFCharsetWidths Widths{};
  double MissingWidth = 0;
  std::string FontName = "Arial";
  bool HasBaseFont = false;
  // Glyph name per code and the encoding kind they came from.
  TPDFCharsetNames Names;
  TPDFEncodingVector EncodingKind = TPDFEncodingVector::peStandard;
  // The font gives /Encoding at all; it gives an encoding name (or a
  // BaseEncoding name) this engine knows.
  bool HasEncoding = false;
  bool HasEncodingName = false;
  int32_t DW2_v = 880;
  int32_t DW2_w1 = -1000;
  std::unique_ptr<TPDFCIDWidths> CIDWidths;
  double Ascent = 0, Descent = 0, CapHeight = 0;
  int32_t Flags = 0;
  TPDFFontBound Bound;
  int32_t FirstChar = 0, LastChar = 0;
  std::string CIDToGIDMap;
  std::string CIDSystemInfo;
  // The font's own Encoding name (a CMap name for a Type 0 font).
  std::string Type0EncodingName;
  // One-byte codes, from an embedded CMap's code space; the embedded CMap itself.
  bool OneByte = false;
  std::unique_ptr<TPDFEmbeddedCMap> EmbeddedCMap;
  // The remembered Differences; set aside for symbolic TrueType programs,
  // whose glyphs are then named by code.
  TPDFArray* Differences = nullptr;
  bool DifferencesSetAside = false;
  // Applied to the names already (the installed-font fallback does it early).
  bool DifferencesApplied = false;
  bool CIDNames = false;
  // 1..14: the standard font the name stands for; 0: none.
  int32_t StandardIndex = 0;
  // The glyph producer, and whether the font's glyphs are those of a program
  // the document embeds (addressed by CID), not those of an installed CJK
  // font reached by code.
  std::unique_ptr<TPDFFontRasterizer> Producer;
  bool EmbeddedProgram = false;
  // The producer is the installed font the name maps to, standing in for a
  // font that embeds nothing.
  bool InstalledStandIn = false;
  // A CIDFontType0 whose program is OpenType with glyphs by index (a CFF
  // that is not CID-keyed): its /CIDToGIDMap applies as a CIDFontType2's.
  bool GlyphsByIndex = false;
};

}  // namespace kfv
