// What text showing asks of the font collection: selecting the current font
// and reading it. The renderer reaches the analysed fonts only through this,
// so that tests can stand in a font of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/fonts/font_rasterizer.h"
#include "engine/platform/bitmap.h"
#include "engine/device/glyph_cache.h"
#include "engine/device/velmor.h"

namespace kfv {

class TPDFTextFontAccess {
 public:
  virtual ~TPDFTextFontAccess() = default;

  // Selecting the current font (the collection's GetFontData,
  // GetFontDataFromDict and FastGetFontData).
  virtual void SelectByRef(TPDFIndRef* Ref) = 0;
  virtual void SelectByDict(TPDFDictionary* Dict) = 0;
  virtual void SelectByObjNum(int ObjNum) = 0;
  // The current font as a mark, and making a marked font current again: the
  // graphics state keeps the font it selected, since nested content (forms,
  // pattern cells, glyph procedures) selects fonts of its own. nullptr: none.
  virtual const void* CurrentMark() const = 0;
  virtual void SelectMark(const void* Mark) = 0;

  // The current font; the readers below are only asked when there is one.
  virtual bool HasCurrent() const = 0;
  virtual int ObjNum() const = 0;
  // Simple fonts: advance per code, glyph name per code.
  virtual double Width(int Code) const = 0;
  virtual std::string GlyphName(int Code) const = 0;
  // Composite fonts.
  virtual bool IsComposite() const = 0;
  // The width of "CID:" CID, else of "Default"; nullopt when the font has no
  // width list or neither entry.
  virtual std::optional<int> CIDWidth(int CID) const = 0;
  // Two bytes big-endian per CID; empty for identity or none.
  virtual const std::string& CIDToGIDMap() const = 0;
  // The name of the predefined CMap; one ending in "-V" writes vertically.
  virtual std::string CIDEncoding() const = 0;
  // The composite font writes vertically (a predefined "-V" CMap, or an
  // embedded CMap of writing mode 1).
  virtual bool VerticalWriting() const {
    const std::string E = CIDEncoding();
    // "V" is the vertical JIS CMap itself.
    return IsComposite() && ((E.size() >= 2 && E.compare(E.size() - 2, 2, "-V") == 0) || E == "V");
  }
  virtual int DW2_v() const = 0;
  virtual int DW2_w1() const = 0;
  // The codes of a shown string of the current composite font.
  // WordSpaces marks each code that is the single byte 32.
  virtual std::vector<int> CodeList(const std::string& Bytes, std::vector<bool>& WordSpaces) = 0;
  // The glyph producer; null when the font cannot be drawn.
  virtual TPDFFontRasterizer* Rasterizer() const = 0;
  // Where glyph coverage is kept for page images; null: glyphs are filled
  // as paths.
  virtual TPDFGlyphCache* GlyphCache() const { return nullptr; }

  // Type 3 fonts (producers that interpret glyph procedures).
  virtual bool IsType3() const = 0;
  virtual TPDFXForm FontMatrix() const = 0;
  // Empty when the font has no procedure of that name.
  virtual const std::string& CharProc(const std::string& Name) const = 0;
  // The dictionary of a Type 3 font given directly in the resources (its
  // /Resources); a font with an object number is resolved again by the
  // renderer in each render, never kept from an earlier one.
  virtual TPDFDictionary* Type3FontDict() const = 0;
  virtual void SetType3FillColor(TColor Color) = 0;
};

}  // namespace kfv
