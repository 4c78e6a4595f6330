// The print loop of the whole-file document: every page of a range rendered
// onto the printer's canvas by one renderer (its caches carry over from page
// to page).
#pragma once

#include <string>
#include <vector>

#include "engine/core/page_tree.h"
#include "engine/core/pdf_document.h"
#include "engine/device/velmor.h"
#include "engine/render/brk_printer.h"

namespace kfv {

// A printed page whose render left an error text: it printed with what was
// drawn, as the page on the screen shows.
struct TPDFPrintPageError {
  int Page = 0;
  std::string Text;
};

// Options: bits 0-3 the page scaling (1 fit, 2 shrink large pages, else
// none), bit 4 automatic rotation and centring. Every page of Ranges (already
// within the document), range by range in the order given, as one job: a new
// sheet before every page but the first; a page that cannot be had prints
// blank. Every page is attempted; PageErrors, when given, receives the pages
// whose render left an error text. True unless the loop failed.
// FormResources: the document's /AcroForm /DR (fonts of annotation appearances).
bool RenderPageToPrinter(TPDFPageTree& PageTree, TBRKPrinter& Printer, const std::vector<TPDFPageRange>& Ranges,
                         int Options, const TGDIPlusSettings& GDIPlusSettings, const TBRKOCGStateList& OCGStateList,
                         TPDFDictionary* FormResources = nullptr,
                         std::vector<TPDFPrintPageError>* PageErrors = nullptr);
// Pages StartPage..EndPage; nothing when EndPage < StartPage.
bool RenderPageToPrinter(TPDFPageTree& PageTree, TBRKPrinter& Printer, int StartPage, int EndPage, int Options,
                         const TGDIPlusSettings& GDIPlusSettings, const TBRKOCGStateList& OCGStateList,
                         TPDFDictionary* FormResources = nullptr,
                         std::vector<TPDFPrintPageError>* PageErrors = nullptr);

}  // namespace kfv
