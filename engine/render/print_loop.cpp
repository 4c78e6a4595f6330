/*
 * Prints page ranges through one renderer that is set up once for the printer and the job options
 * and then reused for every page. Every page shares a single font collection, and the renderer
 * carries its caches from page to page. Rendering errors are collected per page when the caller
 * asks for them, and the result is always true. The second overload turns a start and end page
 * into a single range.
 */
#include "engine/render/print_loop.h"

#include <cstdint>

#include "engine/fonts/font_collection.h"
#include "engine/render/renderer.h"

namespace kfv {

bool RenderPageToPrinter(TPDFPageTree& PageTree, TBRKPrinter& Printer, const std::vector<TPDFPageRange>& Ranges,
                         int Options, const TGDIPlusSettings& GDIPlusSettings, const TBRKOCGStateList& OCGStateList,
                         TPDFDictionary* FormResources, std::vector<TPDFPrintPageError>* PageErrors) {
  // One font collection for the job: its objects are the in-memory
  // document's, reached through their references, already decrypted.
  TPDFFontCollection fonts;
  fonts.InstallFonts = true;
  TPDFRenderer renderer(&fonts);
  renderer.GDIPlusSettings = GDIPlusSettings;
  renderer.DPI = Printer.PixelsPerInch();
  renderer.Destination = rdPrinter;
  renderer.BRKPrinter = &Printer;
  renderer.OCGStateList = OCGStateList;
  renderer.FormResources = FormResources;
  // The low four bits choose scaling: 1 fits to the paper, 2 shrinks large pages, and any other
  // value leaves pages as they are. Bit 0x10 turns on auto-rotate-and-center; Options 0x11 gives
  // fit plus auto-rotate.
  const int scaling = Options & 0xF;
  renderer.PrintOptions.PageScaling = scaling == 1 ? psFitToPaper : scaling == 2 ? psShrinkLargePages : psNone;
  renderer.PrintOptions.AutoRotateCenter = (Options & 0x10) != 0;
  bool first = true;
  for (const TPDFPageRange& range : Ranges) {
    for (int64_t page = range.First; page <= range.Last; ++page) {
      // A new sheet is started before every page but the first, so no blank page is left at the
      // end.
      if (!first) Printer.NewPage();
      first = false;
      // A page that cannot be read gives a null PageDict, which is still passed to Render and is
      // then reported as unreadable.
      renderer.PageDict = PageTree.GetPage(int(page));
      renderer.Render();
      if (!PageErrors) continue;
      if (!renderer.PageDict)
        PageErrors->push_back({int(page), "The page could not be read"});
      else if (!renderer.ErrorDesc().empty())
        PageErrors->push_back({int(page), renderer.ErrorDesc()});
    }
  }
  return true;
}

bool RenderPageToPrinter(TPDFPageTree& PageTree, TBRKPrinter& Printer, int StartPage, int EndPage, int Options,
                         const TGDIPlusSettings& GDIPlusSettings, const TBRKOCGStateList& OCGStateList,
                         TPDFDictionary* FormResources, std::vector<TPDFPrintPageError>* PageErrors) {
  std::vector<TPDFPageRange> ranges;
  // A reversed range gives an empty list, so nothing is printed and the result is still true.
  if (EndPage >= StartPage) ranges.push_back({StartPage, EndPage});
  return RenderPageToPrinter(PageTree, Printer, ranges, Options, GDIPlusSettings, OCGStateList, FormResources,
                             PageErrors);
}

}  // namespace kfv
