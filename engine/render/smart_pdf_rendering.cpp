/*
 * Renders one page of an open document into a bitmap and, for Options 5, writes it to Target as a
 * PNG. Each render creates a fresh object structure that FindTempObject and the renderer's read
 * callback parse into, and drops it on every exit. The font collection, picture cache, Type 3
 * caches and blank-annotation set outlive renders. Crypt callbacks are wired only for encrypted
 * documents, and each page's pixel storage is kept for the next page.
 */
#include "engine/render/smart_pdf_rendering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/dict_access.h"
#include "engine/device/png_stream.h"
#include "engine/fonts/font_collection.h"
#include "engine/platform/round_half_even.h"
#include "engine/render/renderer.h"

namespace kfv {

TSmartPDFPageRendering::TSmartPDFPageRendering(TSmartPDFDocument* Document)
    : FDoc(Document), FFontCol(std::make_unique<TPDFFontCollection>()), FType3(std::make_unique<TPDFType3Caches>()) {
  // Font objects come from the structure of the running render, parsed
  // afresh; what the collection keeps between renders is its own.
  FFontCol->SetOnFindObject([this](TPDFIndRef* Ref) { return FindTempObject(Ref); });
  FFontCol->InstallFonts = true;
}

TSmartPDFPageRendering::~TSmartPDFPageRendering() = default;

bool TSmartPDFPageRendering::Encrypted() const { return FDoc && FDoc->Encrypted(); }

TPDFObject* TSmartPDFPageRendering::FindObject(TPDFIndRef* Ref) { return FDoc ? FDoc->FindObject(Ref) : nullptr; }

TPDFObject* TSmartPDFPageRendering::FindTempObject(TPDFIndRef* Ref) {
  // Outside RenderPageToStream FTempStruct is null, so font lookups made then find nothing.
  if (!FTempStruct || !Ref || !FDoc) return nullptr;
  return FDoc->GetObject(Ref->ObjNum, FTempStruct.get());
}

void TSmartPDFPageRendering::RendererDecrypt(TPDFStream* Source, TPDFIndRef* Ref) {
  // Counted before the document check, so every call shows in CryptCalls.
  ++FCryptCalls;
  if (FDoc) FDoc->DecryptStream(Source, Ref);
}

void TSmartPDFPageRendering::RendererEncrypt(TPDFStream* Source, TPDFIndRef* Ref) {
  ++FCryptCalls;
  if (FDoc) FDoc->EncryptStream(Source, Ref);
}

TBRKOCGStateList TSmartPDFPageRendering::GetViewOCGList() {
  if (!FDoc || !FDoc->RootDict()) return {};
  const TPDFFindObjectEvent find = [this](TPDFIndRef* Ref) { return FindObject(Ref); };
  return OCGDefaultStates(PDFEntryDictionary(FDoc->RootDict(), "OCProperties", find), false, find);
}

TPDFDictionary* TSmartPDFPageRendering::GetFormResources() {
  if (!FDoc || !FDoc->RootDict()) return nullptr;
  const TPDFFindObjectEvent find = [this](TPDFIndRef* Ref) { return FindObject(Ref); };
  return PDFEntryDictionary(PDFEntryDictionary(FDoc->RootDict(), "AcroForm", find), "DR", find);
}

TPDFDictionary* TSmartPDFPageRendering::GetPageDict(TPDFIndRef* PageRef) {
  if (!PageRef || !FDoc) return nullptr;
  return PDFCast<TPDFDictionary>(FDoc->GetObject(PageRef->ObjNum));
}

void TSmartPDFPageRendering::RenderPageToStream(TPDFIndRef* PageRef, int Options, double DPI, int JPEGQuality,
                                                const TGDIPlusSettings& GDIPlusSettings, std::string& Target,
                                                std::string& RenderError, const TBRKOCGStateList& OCGStateList) {
  (void)JPEGQuality;
  // Cleared first so that a previous page's error never survives into this one.
  RenderError.clear();
  // The per-render structure goes on every exit.
  struct TTempScope {
    std::unique_ptr<TPDFStructure>& S;
    explicit TTempScope(std::unique_ptr<TPDFStructure>& A) : S(A) { S = std::make_unique<TPDFStructure>(); }
    ~TTempScope() { S.reset(); }
  } scope(FTempStruct);
  const bool encrypted = Encrypted();
  FFontCol->InstallFonts = true;
  // Unencrypted documents get no crypt callbacks here or on the renderer, so CryptCalls stays at
  // zero for them.
  if (encrypted) {
    // Font programs, encodings and glyph procedures are decrypted before
    // they are decoded, and strings the analysis reads likewise.
    FFontCol->SetOnDecrypt([this](TPDFStream* S, TPDFIndRef* Ref) { RendererDecrypt(S, Ref); });
    FFontCol->SetOnEncrypt([this](TPDFStream* S, TPDFIndRef* Ref) { RendererEncrypt(S, Ref); });
    FFontCol->SetOnDecryptString(FDoc->DecryptStringEvent());
  }
  TPDFRenderer renderer(FFontCol.get());
  renderer.GDIPlusSettings = GDIPlusSettings;
  renderer.DPI = DPI;
  renderer.OCGStateList = OCGStateList;
  renderer.PageDict = GetPageDict(PageRef);
  renderer.OnFindObject = [this](TPDFIndRef* Ref) { return FindObject(Ref); };
  renderer.OnReadObject = [this](TPDFIndRef* Ref, TPDFStructure& Into) -> TPDFObject* {
    if (!Ref || !FDoc) return nullptr;
    // An object the document has already parsed is returned as it is; any other object is parsed
    // into Into, the structure the renderer passes in.
    if (TPDFObject* kept = FDoc->ParsedObject(Ref->ObjNum)) return kept;
    return FDoc->GetObject(Ref->ObjNum, &Into);
  };
  renderer.BlankAnnotations = &FBlankAnnotations;
  renderer.FormResources = GetFormResources();
  if (encrypted) {
    renderer.OnDecrypt = [this](TPDFStream* S, TPDFIndRef* Ref) { RendererDecrypt(S, Ref); };
    renderer.OnEncrypt = [this](TPDFStream* S, TPDFIndRef* Ref) { RendererEncrypt(S, Ref); };
  }
  renderer.Destination = rdBitmap;
  renderer.SurfaceCache = &FSurfaces;
  renderer.Type3Caches = FType3.get();
  // Reuses the previous page's pixel storage instead of allocating new storage for every page.
  renderer.Bitmap().AdoptStorage(std::move(FSparePixels));
  renderer.Guard->Stop = Stop;
  renderer.Render();
  // The storage is reclaimed before throwing, so a stopped page does not cost the next page its
  // buffer.
  if (Stop && Stop->load(std::memory_order_relaxed)) {
    FSparePixels = renderer.Bitmap().TakePixels();
    throw ERenderError("The render was stopped");
  }
  RenderError = renderer.ErrorDesc();
  // Other Options values write nothing to Target; the pixels are still reclaimed.
  if (Options == 5) {
    // The renderer is done with its bitmap: the writer takes the pixels.
    TPNGWriter writer(std::move(renderer.Bitmap()));
    writer.SetCompression(StoredPNG ? TPNGCompression::pcStored : TPNGCompression::pcRuns);
    // Rounds half to even, then clamps to 0 through INT32_MAX: 72.5 becomes 72, 73.5 becomes 74,
    // and a negative DPI becomes 0.
    writer.SetDPI(int(std::clamp<int64_t>(RoundHalfEven(DPI), 0, INT32_MAX)));
    writer.SaveToStream(Target);
    FSparePixels = writer.TakePixels();
  } else {
    FSparePixels = renderer.Bitmap().TakePixels();
  }
}

}  // namespace kfv
