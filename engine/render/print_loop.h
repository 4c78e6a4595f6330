// The print loop of the whole-file document: every page of a range rendered
// onto the printer's canvas by one renderer (its caches carry over from page
// to page).
#pragma once

#include "engine/core/page_tree.h"
#include "engine/core/pdf_document.h"
#include "engine/render/brk_printer.h"
#include "engine/device/velmor.h"

namespace kfv {

// Options: bits 0-3 the page scaling (1 fit, 2 shrink large pages, else
// none), bit 4 automatic rotation and centring. Pages StartPage..EndPage
// (already within the document); a new sheet before every page but the
// first; a page that cannot be had prints blank. True unless the loop failed.
// FormResources: the document's /AcroForm /DR (fonts of annotation appearances).
bool RenderPageToPrinter(TPDFPageTree& PageTree, TBRKPrinter& Printer, int StartPage, int EndPage, int Options,
                         const TGDIPlusSettings& GDIPlusSettings, const TBRKOCGStateList& OCGStateList,
                         TPDFDictionary* FormResources = nullptr);

}  // namespace kfv
