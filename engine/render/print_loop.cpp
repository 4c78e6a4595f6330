#include "engine/render/print_loop.h"

#include "engine/fonts/font_collection.h"
#include "engine/render/renderer.h"

namespace kfv {

bool RenderPageToPrinter(TPDFPageTree& PageTree, TBRKPrinter& Printer, int StartPage, int EndPage, int Options,
                         const TGDIPlusSettings& GDIPlusSettings, const TBRKOCGStateList& OCGStateList,
                         TPDFDictionary* FormResources) {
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
  const int scaling = Options & 0xF;
  renderer.PrintOptions.PageScaling = scaling == 1 ? psFitToPaper : scaling == 2 ? psShrinkLargePages : psNone;
  renderer.PrintOptions.AutoRotateCenter = (Options & 0x10) != 0;
  for (int page = StartPage; page <= EndPage; ++page) {
    if (page > StartPage) Printer.NewPage();
    renderer.PageDict = PageTree.GetPage(page);
    renderer.Render();
  }
  return true;
}

}  // namespace kfv
