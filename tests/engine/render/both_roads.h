// A file's pages as each road of the facade draws them: the viewing road's
// page images (direct access, PNG at 96 dpi) and the print road's job (the
// whole-file load printed on a file printer, a Letter sheet at 96 dpi without
// margins, rasterised by pdftoppm). Pages of Letter size lie on the sheet as
// on the screen, so both roads' pictures of a page compare pixel for pixel.
#pragma once

#include <string>
#include <vector>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/platform/printing.h"
#include "engine/render/brakapdf.h"
#include "tests/engine/render/pdf_files.h"

namespace kfv {

struct TBothRoads {
  int ViewHandle = 0, ViewCode = 0, ViewPages = 0;
  std::vector<kfvref::TRefImage> Viewed;
  int Loaded = 0, LoadCode = 0, PrintPages = 0, Printed = 0;
  std::vector<kfvref::TRefImage> PrintedPages;
};

// Up to MaxPages pages of Pdf by both roads; Work is a folder for the job.
inline TBothRoads DrawBothRoads(const TempFolder& Work, const std::string& Pdf, const std::u16string& Password = u"",
                                int MaxPages = 3) {
  TBothRoads R;
  {
    TToravelPDFLibrary v;
    R.ViewHandle = v.DAOpenFile(UTF8ToWide(Pdf), Password);
    R.ViewCode = v.LastErrorCode();
    R.ViewPages = R.ViewHandle ? v.DAGetPageCount(R.ViewHandle) : 0;
    for (int p = 1; p <= std::min(R.ViewPages, MaxPages); ++p) {
      TMemoryStream png;
      kfvref::TRefImage img;
      if (v.DARenderPageToStream(R.ViewHandle, v.DAFindPage(R.ViewHandle, p), kRenderFormatPNG, 96, png) == 1)
        kfvref::LoadPNGFromMemory(png.Bytes(), img);
      R.Viewed.push_back(img);
    }
  }
  const std::string Job = Work.File("job.pdf");
  std::remove(Job.c_str());
  TToravelPDFLibrary p;
  p.RegisterPrinter("File",
                    [Job] { return CreateFilePrintBackend(Job, GeometryFromMedia(21590, 27940, 0, 0, 0, 0, 96)); });
  R.Loaded = p.LoadFromFile(UTF8ToWide(Pdf), Password);
  R.LoadCode = p.LastErrorCode();
  if (!R.Loaded) return R;
  R.PrintPages = p.PageCount();
  const int Last = std::min(R.PrintPages, MaxPages);
  if (Last < 1) return R;
  R.Printed = p.PrintDocument(u"File", 1, Last, p.PrintOptions(0, 1, u"KelvoPDF Folvane Printing"));
  for (int pg = 1; R.Printed && pg <= Last; ++pg) {
    kfvref::TRefImage img;
    kfvref::RenderReference(kfvref::TReference::Poppler, Job, pg, 96, Work.File("printed"), img);
    R.PrintedPages.push_back(img);
  }
  return R;
}

// The colour at point (X, Y) of a Letter page (PDF units, origin bottom left)
// in a 96 dpi picture of it, as 0xRRGGBB; -1 outside the picture.
inline long ColourAt(const kfvref::TRefImage& Img, double X, double Y) {
  const int px = int(X * 96 / 72), py = int((792 - Y) * 96 / 72);
  if (Img.Empty() || px < 0 || py < 0 || px >= Img.Width || py >= Img.Height) return -1;
  const uint8_t* c = Img.Pixel(px, py);
  return (long(c[0]) << 16) | (long(c[1]) << 8) | long(c[2]);
}

}  // namespace kfv
