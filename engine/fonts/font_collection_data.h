#pragma once
// One analysed font of a font collection: what text showing needs to split a
// shown string into codes, advance the pen and ask the glyph producer for each
// glyph, plus the font's Unicode text per code.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/fonts/cid_widths.h"
#include "engine/fonts/embedded_cmap.h"
#include "engine/fonts/font_data.h"
#include "engine/fonts/font_rasterizer.h"
#include "engine/fonts/predefined_cmaps.h"

namespace kfv {

// A font's bounding box, each value to the nearest integer.
struct TPDFFontBound {
  int32_t Left = 0;    // llx
  int32_t Top = 0;     // ury
  int32_t Right = 0;   // urx
  int32_t Bottom = 0;  // lly
};

class TPDFFontCollectionData {
 public:
  TPDFFontCollectionData();
  ~TPDFFontCollectionData();
  TPDFFontCollectionData(const TPDFFontCollectionData&) = delete;
  TPDFFontCollectionData& operator=(const TPDFFontCollectionData&) = delete;

  // Object number of the font dictionary; 0 for a direct dictionary.
  int32_t ObjNum = 0;
  // Simple fonts: advance per code in thousandths of text space (glyph-space
  // units for Type 3 fonts).
  TPDFCharsetWidths Widths{};
  // Vertical metrics of composite fonts: origin and advance.
  int32_t DW2_v = 880;
  int32_t DW2_w1 = -1000;
  // BaseFont, or the installed stand-in's name; "Arial" without BaseFont.
  std::string FontName = "Arial";
  // The glyph producer; nullptr when the font cannot be drawn.
  std::unique_ptr<TPDFFontRasterizer> Rasterizer;
  // Glyph name per code.
  TPDFCharsetNames Encoding;
  bool IsComposite = false;
  // Composite fonts: the widths by CID ("Default" and "CID:n"); nullptr for simple fonts.
  std::unique_ptr<TPDFCIDWidths> CIDWidths;
  double Ascent = 0;
  double Descent = 0;
  TPDFFontBound Bound;
  // Unicode text per code.
  TPDFCharsetWide DisplayCSW;
  // The ranges of the font's ToUnicode map.
  TPDFCMap DisplayCS2;
  int32_t FirstChar = 0;
  int32_t LastChar = 0;
  // Two bytes big-endian per CID; empty for identity or none.
  std::string CIDToGIDMap;
  // Codes of shown strings are one byte long.
  bool SingleByteCMap = false;
  // A Type 0 font's predefined CMap name ("Identity-H" ...); empty for an
  // embedded CMap (but one that only adds to a predefined CMap it uses, which
  // is named here). A name ending in "-V" means vertical writing.
  std::string CIDEncoding;
  // "Registry-Ordering-Supplement" of a CIDFont; empty when absent.
  std::string CIDSystemInfo;
  // Not filled by the analysis.
  TPDFEncodingVector Enc = TPDFEncodingVector::peStandard;
  // A Type 0 font's embedded CMap (its code space and CIDs); nullptr for a
  // predefined CMap name.
  std::unique_ptr<TPDFEmbeddedCMap> EmbeddedCMap;
  // Codes that a code list turns into CIDs before use: the code-to-CID map of
  // a Shift-JIS or GBK CMap when the descendant font embeds its program (its
  // glyphs are then addressed by CID); nullptr otherwise.
  const TToravelPDFLibraryCMap* CodeToCID = nullptr;
};

}  // namespace kfv
