/*
 * Reads a Type 3 font's matrix and decoded glyph procedures from its dictionary, and finds
 * procedures by glyph name. LoadFromPDFDict clears earlier state, then fills parallel name and
 * procedure lists in /CharProcs order, plus an index that GetCharProc reads through.
 */
#include "engine/fonts/type3_rasterizer.h"

#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

void TPDFType3Rasterizer::LoadFromPDFDict(const TPDFDictionary* Dict, int32_t ObjNum) {
  FObjNum = ObjNum;
  FFontMatrix = IdentityXForm();
  FCharNames.clear();
  FCharProcs.clear();
  FIndex.clear();
  if (!Dict) return;
  // Any other item count leaves the identity; an item that is not a number keeps its identity
  // entry.
  if (const TPDFArray* Matrix = PDFEntryArray(Dict, "FontMatrix", FOnFindObject); Matrix && Matrix->Count() == 6) {
    double* Entries[6] = {&FFontMatrix.eM11, &FFontMatrix.eM12, &FFontMatrix.eM21,
                          &FFontMatrix.eM22, &FFontMatrix.eDx,  &FFontMatrix.eDy};
    for (int32_t I = 0; I < 6; ++I)
      if (const auto V = PDFNumberOf(PDFItem(Matrix, I, FOnFindObject))) *Entries[I] = *V;
  }
  const TPDFDictionary* Procs = PDFEntryDictionary(Dict, "CharProcs", FOnFindObject);
  if (!Procs) return;
  for (const TPDFEntry& E : Procs->Entries()) {
    // An entry that does not refer to a stream still takes a slot, with an empty procedure.
    std::string Text;
    if (auto* Ref = PDFCast<TPDFIndRef>(E.Value)) {
      if (auto* Stream = PDFCast<TPDFStream>(PDFResolve(Ref, FOnFindObject))) {
        TPDFCryptGuard Plain(Stream, Ref, FOnDecrypt, FOnEncrypt);
        Text = Stream->GetDecodedStream();
      }
    }
    const std::string Name = E.Key ? E.Key->Value() : std::string();
    // emplace keeps the earlier index when a name repeats, so that name's first procedure wins.
    FIndex.emplace(Name, FCharNames.size());
    FCharNames.push_back(Name);
    FCharProcs.push_back(std::move(Text));
  }
}

const std::string& TPDFType3Rasterizer::GetCharProc(std::string_view CharName) const {
  static const std::string Empty;
  const auto It = FIndex.find(std::string(CharName));
  return It == FIndex.end() ? Empty : FCharProcs[It->second];
}

}  // namespace kfv
