// Reading the fonts of a page as the viewing road does: one collection per
// open file; font objects parsed afresh for each page into a structure that
// lives as long as that page's reading; every font the page's resources and
// its form XObjects name selected in turn. Shared by the corpus test and the
// font-analysis benchmark.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "engine/core/dict_access.h"
#include "engine/core/smart_pdf_document.h"
#include "engine/fonts/font_collection.h"

namespace kfv::font_test {

class TPageFonts {
 public:
  TPageFonts(TPDFFontCollection& Fonts, TSmartPDFDocument* Doc) : FFonts(Fonts), FDoc(Doc) {
    FFonts.SetOnFindObject([this](TPDFIndRef* Ref) { return FDoc->GetObject(Ref->ObjNum, FTemp.get()); });
    FFonts.SetOnDecrypt(Doc->DecryptEvent());
    FFonts.SetOnEncrypt(Doc->EncryptEvent());
    FFonts.SetOnDecryptString(Doc->DecryptStringEvent());
  }

  // Selects every font of page Page (1-based); Found receives the entries.
  void Read(int32_t Page, std::vector<TPDFFontCollectionData*>* Found = nullptr) {
    FTemp = std::make_unique<TPDFStructure>();
    const TPDFFindObjectEvent Find = FDoc->FindObjectEvent();
    TPDFDictionary* P = PDFCast<TPDFDictionary>(FDoc->FindObject(FDoc->FindPage(Page)));
    std::set<TPDFDictionary*> Seen;
    Resources(PDFEntryDictionary(P, "Resources", Find), Find, Seen, 0, Found);
  }

 private:
  void Resources(TPDFDictionary* Res, const TPDFFindObjectEvent& Find, std::set<TPDFDictionary*>& Seen, int Depth,
                 std::vector<TPDFFontCollectionData*>* Found) {
    if (!Res || Depth > 8 || !Seen.insert(Res).second) return;
    if (TPDFDictionary* Fonts = PDFEntryDictionary(Res, "Font", Find))
      for (const TPDFEntry& E : Fonts->Entries()) {
        if (TPDFIndRef* R = PDFCast<TPDFIndRef>(E.Value))
          FFonts.GetFontData(R);
        else if (TPDFDictionary* D = PDFCast<TPDFDictionary>(E.Value))
          FFonts.GetFontDataFromDict(D);
        else
          continue;
        if (Found) Found->push_back(FFonts.FoundFontData());
      }
    if (TPDFDictionary* XObjects = PDFEntryDictionary(Res, "XObject", Find))
      for (const TPDFEntry& E : XObjects->Entries()) {
        TPDFStream* X = PDFCast<TPDFStream>(PDFResolve(E.Value, Find));
        if (X && PDFEntryName(X->Dictionary(), "Subtype", {}, Find) == "Form")
          Resources(PDFEntryDictionary(X->Dictionary(), "Resources", Find), Find, Seen, Depth + 1, Found);
      }
  }

  TPDFFontCollection& FFonts;
  TSmartPDFDocument* FDoc;
  std::unique_ptr<TPDFStructure> FTemp;
};

}  // namespace kfv::font_test
