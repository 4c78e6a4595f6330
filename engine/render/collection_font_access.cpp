/*
 * Makes a font collection serve as the text-showing font interface. The Select calls make one
 * entry of the collection current, and every reader goes through D(), which dereferences that
 * current entry. A font must therefore be selected, with HasCurrent true, before any reader is
 * called. Type 3 features are found by casting the entry's rasterizer, and the direct dictionaries
 * selected here are remembered per entry so Type3FontDict can give them back.
 */
#include "engine/render/collection_font_access.h"

#include "engine/fonts/type3_rasterizer.h"

namespace kfv {

namespace {

// Null when the entry's rasterizer is not a Type 3 one, which includes an entry with no rasterizer
// at all.
const TPDFType3Rasterizer* Type3Of(const TPDFFontCollectionData& D) {
  return dynamic_cast<const TPDFType3Rasterizer*>(D.Rasterizer.get());
}

}  // namespace

void TPDFCollectionFontAccess::SelectByDict(TPDFDictionary* Dict) {
  FCol.GetFontDataFromDict(Dict);
  // Recorded only when the lookup made an entry current; selecting the same entry through another
  // dictionary later replaces the one stored.
  if (const TPDFFontCollectionData* Data = FCol.FoundFontData()) FDirectDicts[Data] = Dict;
}

void TPDFCollectionFontAccess::SelectMark(const void* Mark) {
  // A mark is an entry of this collection (entries live as long as it does).
  FCol.SetFoundFontData(static_cast<TPDFFontCollectionData*>(const_cast<void*>(Mark)));
}

double TPDFCollectionFontAccess::Width(int Code) const {
  // Codes outside 0..255 answer width 0 rather than indexing the 256-entry table.
  return Code >= 0 && Code < 256 ? D().Widths[size_t(Code)] : 0.0;
}

std::string TPDFCollectionFontAccess::GlyphName(int Code) const {
  return Code >= 0 && Code < 256 ? D().Encoding[size_t(Code)] : std::string();
}

std::optional<int> TPDFCollectionFontAccess::CIDWidth(int CID) const {
  const TPDFFontCollectionData& Data = D();
  // Nullopt when the font has no CID width table, so the caller falls back to its own default
  // width.
  if (!Data.CIDWidths) return std::nullopt;
  return Data.CIDWidths->Width(CID);
}

bool TPDFCollectionFontAccess::VerticalWriting() const {
  const TPDFFontCollectionData& Data = D();
  // Simple fonts always write horizontally; for composite fonts an embedded CMap's WMode 1 means
  // vertical, otherwise the base class decides.
  if (!Data.IsComposite) return false;
  if (Data.EmbeddedCMap) return Data.EmbeddedCMap->WMode() == 1;
  return TPDFTextFontAccess::VerticalWriting();
}

std::vector<int> TPDFCollectionFontAccess::CodeList(const std::string& Bytes, std::vector<bool>& WordSpaces) {
  TBrakaPDFCodeList Codes;
  FCol.GetCodeList(Bytes, Codes, &WordSpaces);
  return Codes;
}

bool TPDFCollectionFontAccess::IsType3() const { return Type3Of(D()) != nullptr; }

TPDFXForm TPDFCollectionFontAccess::FontMatrix() const {
  const TPDFType3Rasterizer* P = Type3Of(D());
  // Fonts that are not Type 3 answer the identity matrix.
  return P ? P->FontMatrix() : IdentityXForm();
}

const std::string& TPDFCollectionFontAccess::CharProc(const std::string& Name) const {
  // A static empty string, so the returned reference stays valid after the call for fonts that are
  // not Type 3.
  static const std::string None;
  const TPDFType3Rasterizer* P = Type3Of(D());
  return P ? P->GetCharProc(Name) : None;
}

TPDFDictionary* TPDFCollectionFontAccess::Type3FontDict() const {
  const auto It = FDirectDicts.find(FCol.FoundFontData());
  return It != FDirectDicts.end() ? It->second : nullptr;
}

void TPDFCollectionFontAccess::SetType3FillColor(TColor Color) {
  // Ignored for a font that is not Type 3.
  if (auto* P = dynamic_cast<TPDFType3Rasterizer*>(D().Rasterizer.get())) P->FFillColor = Color;
}

}  // namespace kfv
