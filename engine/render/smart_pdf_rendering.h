// Rendering of the pages of an open direct-access file: the renderer gets
// the page, the resolution, the settings and the object callbacks; the font
// collection of the file lives as long as the file is open; font objects are
// parsed afresh into a structure that lives for one render; the bitmap leaves
// as a PNG.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/pdf_document.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/smart_pdf.h"
#include "engine/device/surface_cache.h"
#include "engine/device/velmor.h"

namespace kfv {

class TPDFFontCollection;
struct TPDFType3Caches;

// The rendering role of one open document (TSmartPDFDocument lives in the
// engine's core, below the renderer).
class TSmartPDFPageRendering {
 public:
  explicit TSmartPDFPageRendering(TSmartPDFDocument* Document);
  ~TSmartPDFPageRendering();
  TSmartPDFPageRendering(const TSmartPDFPageRendering&) = delete;
  TSmartPDFPageRendering& operator=(const TSmartPDFPageRendering&) = delete;

  // Options 5: a PNG appended to Target. Interpretation errors are in
  // RenderError; anything else (a page too large, a PNG that cannot be
  // written) leaves as an exception after the clean-up.
  void RenderPageToStream(TPDFIndRef* PageRef, int Options, double DPI, int JPEGQuality,
                          const TGDIPlusSettings& GDIPlusSettings, std::string& Target, std::string& RenderError,
                          const TBRKOCGStateList& OCGStateList);
  // How the page PNG is compressed: runs, or stored for a reader in this
  // process that copies its rows out.
  bool StoredPNG = false;
  // While set (by another thread), a render stops at its next content
  // operator and leaves as an ERenderError: the page is no longer wanted.
  const std::atomic<bool>* Stop = nullptr;
  // The groups as the document's default configuration sets them: content
  // the author turned off stays hidden when viewing, as when printing.
  TBRKOCGStateList GetViewOCGList();

  // The object callbacks.
  TPDFObject* FindObject(TPDFIndRef* Ref);
  // nullptr outside a render.
  TPDFObject* FindTempObject(TPDFIndRef* Ref);
  void RendererDecrypt(TPDFStream* Source, TPDFIndRef* Ref);
  void RendererEncrypt(TPDFStream* Source, TPDFIndRef* Ref);
  bool Encrypted() const;

  TPDFFontCollection* FontCollection() const { return FFontCol.get(); }
  // The document's pictures ready for drawing, kept while it is open.
  TBRKSurfaceCache& SurfaceCache() { return FSurfaces; }
  // What its Type 3 glyphs were found to be and their image masks, kept while it is open.
  TPDFType3Caches& Type3Caches() const { return *FType3; }
  TSmartPDFDocument* Document() const { return FDoc; }
  // Counts of crypt callback calls (tests watch that unencrypted files make none).
  int CryptCalls() const { return FCryptCalls; }

 private:
  TPDFDictionary* GetPageDict(TPDFIndRef* PageRef);
  // The document's /AcroForm /DR, when it has one.
  TPDFDictionary* GetFormResources();

  TSmartPDFDocument* FDoc;
  std::unique_ptr<TPDFStructure> FTempStruct;
  std::unique_ptr<TPDFFontCollection> FFontCol;
  TBRKSurfaceCache FSurfaces;
  std::unique_ptr<TPDFType3Caches> FType3;
  std::vector<uint8_t> FSparePixels;  // the last page's storage, for the next page
  std::unordered_set<int32_t> FBlankAnnotations;  // annotations found to draw nothing
  int FCryptCalls = 0;
};

}  // namespace kfv
