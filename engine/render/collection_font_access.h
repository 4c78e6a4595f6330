// Text showing's view of a font collection: selecting the current font and
// reading the analysed entry.
#pragma once

#include <unordered_map>

#include "engine/fonts/font_collection.h"
#include "engine/render/text_font_access.h"

namespace kfv {

class TPDFCollectionFontAccess : public TPDFTextFontAccess {
 public:
  explicit TPDFCollectionFontAccess(TPDFFontCollection& Collection) : FCol(Collection) {}

  void SelectByRef(TPDFIndRef* Ref) override { FCol.GetFontData(Ref); }
  void SelectByDict(TPDFDictionary* Dict) override;
  void SelectByObjNum(int ObjNum) override { FCol.FastGetFontData(ObjNum); }
  const void* CurrentMark() const override { return FCol.FoundFontData(); }
  void SelectMark(const void* Mark) override;

  bool HasCurrent() const override { return FCol.FoundFontData() != nullptr; }
  int ObjNum() const override { return D().ObjNum; }
  double Width(int Code) const override;
  std::string GlyphName(int Code) const override;
  bool IsComposite() const override { return D().IsComposite; }
  std::optional<int> CIDWidth(int CID) const override;
  const std::string& CIDToGIDMap() const override { return D().CIDToGIDMap; }
  std::string CIDEncoding() const override { return D().CIDEncoding; }
  bool VerticalWriting() const override;
  int DW2_v() const override { return D().DW2_v; }
  int DW2_w1() const override { return D().DW2_w1; }
  std::vector<int> CodeList(const std::string& Bytes, std::vector<bool>& WordSpaces) override;
  TPDFFontRasterizer* Rasterizer() const override { return D().Rasterizer.get(); }
  TPDFGlyphCache* GlyphCache() const override { return &FCol.GlyphCache(); }

  bool IsType3() const override;
  TPDFXForm FontMatrix() const override;
  const std::string& CharProc(const std::string& Name) const override;
  // Only for a font given as a direct dictionary (the one of this renderer's
  // content); a font with an object number is resolved by the renderer.
  TPDFDictionary* Type3FontDict() const override;
  void SetType3FillColor(TColor Color) override;

  TPDFFontCollection& Collection() const { return FCol; }

 private:
  const TPDFFontCollectionData& D() const { return *FCol.FoundFontData(); }

  TPDFFontCollection& FCol;
  // The direct dictionaries selected through this access, by their entry.
  std::unordered_map<const TPDFFontCollectionData*, TPDFDictionary*> FDirectDicts;
};

}  // namespace kfv
