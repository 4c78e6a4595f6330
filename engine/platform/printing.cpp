/*
 * Print backends built on cairo's PDF and PostScript stream surfaces. TSurfaceBackend owns the
 * surface and passes every byte cairo writes through the static Write callback to the virtual
 * Sink, which TFilePrintBackend sends to a file and TCupsPrintBackend into a CUPS job. Each page
 * is drawn on a TPrintPageCanvas, a sub-surface covering only the printable area. A job runs
 * BeginDoc, drawing on Canvas, NewPage between pages, then EndDoc or Abort; CreateCupsPrintBackend
 * first fills in the destination's resolution, sheet and document format.
 */
#include "engine/platform/printing.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine/platform/round_half_even.h"

namespace kfv {

namespace {

// 2540 hundredths of a millimetre make an inch. Example: A4's 21000 at 300 dpi gives 2480.3, so
// 2480 pixels; its 29700 gives 3507.9, so 3508.
int HundredthsMmToPixels(int V, int Dpi) { return int(RoundHalfEven(double(V) * Dpi / 2540.0)); }

// A cairo paginated surface seen as a canvas: device pixels at the job's
// resolution, origin at the printable area's top-left corner, drawing
// clipped to the printable area.
class TPrintPageCanvas : public TBRKCanvas {
 public:
  TPrintPageCanvas(cairo_surface_t* Target, const TPrinterGeometry& G) : FTarget(Target), FGeometry(G) {}
  ~TPrintPageCanvas() override { Drop(); }

  int Width() const override { return FGeometry.PageWidth; }
  int Height() const override { return FGeometry.PageHeight; }
  // cairo's PDF and PostScript surfaces measure in points, 72 to the inch, so one device pixel at
  // 300 dpi is 0.24 points.
  double PixelScale() const override { return 72.0 / FGeometry.Dpi; }

  cairo_surface_t* AcquireSurface() override {
    // The sub-surface is made on first use and kept until Drop; a failed creation returns null and
    // the next call tries again. Its rectangle is the printable area in points, so drawing at 0,0
    // lands at the margin offset and cairo clips anything beyond the area.
    if (!FSurface) {
      const double s = 72.0 / FGeometry.Dpi;
      FSurface =
          cairo_surface_create_for_rectangle(FTarget, FGeometry.PhysicalOffsetX * s, FGeometry.PhysicalOffsetY * s,
                                             FGeometry.PageWidth * s, FGeometry.PageHeight * s);
      if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(FSurface);
        FSurface = nullptr;
        return nullptr;
      }
    }
    // Counts acquisitions against ReleaseSurface; the count never drops below zero.
    ++FAcquired;
    return FSurface;
  }
  void ReleaseSurface() override {
    if (FAcquired > 0) --FAcquired;
  }
  // Before the page is shown: the region surface goes.
  void Drop() {
    // Finishing flushes the drawing into the parent surface before that shows the page; a second
    // Drop does nothing.
    if (FSurface) {
      cairo_surface_finish(FSurface);
      cairo_surface_destroy(FSurface);
      FSurface = nullptr;
    }
  }

 private:
  cairo_surface_t* FTarget;
  TPrinterGeometry FGeometry;
  cairo_surface_t* FSurface = nullptr;
  int FAcquired = 0;
};

// The part every backend shares: a PDF (or PostScript) surface whose bytes go
// to Sink as cairo writes them.
class TSurfaceBackend : public TPrintBackend {
 public:
  explicit TSurfaceBackend(TPrinterGeometry G) : FGeometry(std::move(G)) {}
  ~TSurfaceBackend() override {
    // Too late for the sink of a derived backend: whatever is left is dropped.
    FSinkFailed = true;
    CloseSurface(false);
  }

  TPrinterGeometry Geometry() const override { return FGeometry; }
  TBRKCanvas* Canvas() override { return FCanvas.get(); }
  bool Aborted() const override { return FAborted; }

  void NewPage() override {
    // Without an open document NewPage does nothing. The old canvas's sub-surface is finished
    // before the page is shown, a fresh canvas is made on the same document, and FPages counts it.
    if (!FSurface) return;
    FCanvas->Drop();
    cairo_surface_show_page(FSurface);
    FCanvas = std::make_unique<TPrintPageCanvas>(FSurface, FGeometry);
    ++FPages;
  }

 protected:
  // Sink receives the document's bytes; false when it refuses them.
  virtual bool Sink(const unsigned char* Data, unsigned int Length) = 0;

  bool OpenSurface(bool PostScript) {
    const double s = 72.0 / FGeometry.Dpi;
    // Sheet size in points. Example: 2480 x 3508 pixels at 300 dpi is 595.2 x 841.92 points.
    const double w = FGeometry.PhysicalWidth * s, h = FGeometry.PhysicalHeight * s;
    // Reset so a sink failure in an earlier job does not fail this one.
    FSinkFailed = false;
    FSurface = PostScript ? cairo_ps_surface_create_for_stream(&TSurfaceBackend::Write, this, w, h)
                          : cairo_pdf_surface_create_for_stream(&TSurfaceBackend::Write, this, w, h);
    if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(FSurface);
      FSurface = nullptr;
      return false;
    }
    FCanvas = std::make_unique<TPrintPageCanvas>(FSurface, FGeometry);
    // The page that opens with the document counts as the first.
    FPages = 1;
    return true;
  }
  // Finishes the document (its last bytes reach the sink); false on failure.
  // The last page is shown first: cairo's finish leaves out a last page that
  // nothing was drawn on, and a blank page asked for is a page of the job.
  bool CloseSurface(bool ShowLastPage = true) {
    // With no open document there is nothing to finish, which counts as success.
    if (!FSurface) return true;
    if (FCanvas && ShowLastPage) {
      FCanvas->Drop();
      cairo_surface_show_page(FSurface);
    }
    FCanvas.reset();
    // Finishing writes the document's remaining bytes through Write.
    cairo_surface_finish(FSurface);
    // A refusal by the sink fails the close even when cairo reports success.
    const bool ok = cairo_surface_status(FSurface) == CAIRO_STATUS_SUCCESS && !FSinkFailed;
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
    return ok;
  }

  TPrinterGeometry FGeometry;
  bool FAborted = false;
  bool FSinkFailed = false;

 private:
  static cairo_status_t Write(void* Closure, const unsigned char* Data, unsigned int Length) {
    auto* self = static_cast<TSurfaceBackend*>(Closure);
    // After one failed write, later writes fail without reaching Sink, so a document with a gap is
    // never continued.
    if (self->FSinkFailed || !self->Sink(Data, Length)) {
      self->FSinkFailed = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  cairo_surface_t* FSurface = nullptr;
  std::unique_ptr<TPrintPageCanvas> FCanvas;
};

class TFilePrintBackend : public TSurfaceBackend {
 public:
  TFilePrintBackend(std::string Path, const TPrinterGeometry& G) : TSurfaceBackend(G), FPath(std::move(Path)) {}
  // Finishes the document into the file, showing the last page, while this class's Sink still
  // runs.
  ~TFilePrintBackend() override { CloseSurface(); }
  std::string Name() const override { return FPath; }
  bool BeginDoc(const std::string& Title) override {
    (void)Title;
    // Each job truncates the file.
    FOut.open(FPath, std::ios::binary | std::ios::trunc);
    if (!FOut) {
      LastError = "cannot write " + FPath;
      return false;
    }
    FAborted = false;
    return OpenSurface(false);
  }
  bool EndDoc() override {
    const bool ok = CloseSurface();
    FOut.close();
    if (!ok) LastError = "the document could not be written";
    // Closing flushes the file, so a write error on close also makes EndDoc false.
    return ok && !FOut.fail();
  }
  void Abort() override {
    CloseSurface(false);
    FOut.close();
    FAborted = true;
  }

 protected:
  bool Sink(const unsigned char* Data, unsigned int Length) override {
    FOut.write(reinterpret_cast<const char*>(Data), std::streamsize(Length));
    return bool(FOut);
  }

 private:
  std::string FPath;
  std::ofstream FOut;
};

// A job on a CUPS destination; the document streams into it as it is made.
class TCupsPrintBackend : public TSurfaceBackend {
 public:
  TCupsPrintBackend(cups_dest_t* Dest, cups_dinfo_t* Info, const TPrinterGeometry& G, bool PostScript)
      : TSurfaceBackend(G), FDest(Dest), FInfo(Info), FPostScript(PostScript) {}
  // A started job is cancelled before the destination and its info, which this backend owns, are
  // freed.
  ~TCupsPrintBackend() override {
    if (FJobId > 0 && FStarted) Abort();
    if (FInfo) cupsFreeDestInfo(FInfo);
    if (FDest) cupsFreeDests(1, FDest);
  }
  std::string Name() const override {
    std::string n = FDest->name;
    if (FDest->instance) n += std::string("/") + FDest->instance;
    return n;
  }
  int JobId() const override { return FJobId; }

  bool BeginDoc(const std::string& Title) override {
    FAborted = false;
    cups_option_t* options = nullptr;
    int count = 0;
    // The geometry's media and, after SetStartPaused(true), an indefinite hold so the job waits in
    // the queue.
    if (!FGeometry.Media.empty()) count = cupsAddOption("media", FGeometry.Media.c_str(), count, &options);
    if (FStartPaused) count = cupsAddOption("job-hold-until", "indefinite", count, &options);
    const ipp_status_t st = cupsCreateDestJob(CUPS_HTTP_DEFAULT, FDest, FInfo, &FJobId, Title.c_str(), count, options);
    // IPP statuses up to IPP_STATUS_OK_CONFLICTING are successes; anything above fails, as does a
    // job without a positive id.
    if (st > IPP_STATUS_OK_CONFLICTING || FJobId <= 0) {
      cupsFreeOptions(count, options);
      LastError = cupsLastErrorString();
      FJobId = 0;
      return false;
    }
    // The final argument 1 marks this as the job's last document.
    const http_status_t hs =
        cupsStartDestDocument(CUPS_HTTP_DEFAULT, FDest, FInfo, FJobId, "document",
                              FPostScript ? CUPS_FORMAT_POSTSCRIPT : CUPS_FORMAT_PDF, 0, nullptr, 1);
    cupsFreeOptions(count, options);
    // HTTP_STATUS_CONTINUE means the request is open for data, which Sink then writes through
    // cupsWriteRequestData on the same default connection.
    if (hs != HTTP_STATUS_CONTINUE) {
      LastError = cupsLastErrorString();
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, FDest, FJobId);
      FJobId = 0;
      return false;
    }
    FStarted = true;
    return OpenSurface(FPostScript);
  }

  bool EndDoc() override {
    if (!FStarted) return false;
    // FStarted is cleared on both outcomes, so a later Abort or the destructor leaves this job
    // alone.
    const bool made = CloseSurface();
    FStarted = false;
    if (!made) {
      // The document request is finished before the job is cancelled.
      cupsFinishDestDocument(CUPS_HTTP_DEFAULT, FDest, FInfo);
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, FDest, FJobId);
      LastError = "the document could not be sent to the printer";
      return false;
    }
    if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, FDest, FInfo) > IPP_STATUS_OK_CONFLICTING) {
      LastError = cupsLastErrorString();
      return false;
    }
    return true;
  }

  void Abort() override {
    if (!FStarted) return;
    FStarted = false;
    // Marking the sink failed keeps the bytes cairo writes while closing from reaching the
    // printer.
    FSinkFailed = true;
    CloseSurface(false);
    cupsFinishDestDocument(CUPS_HTTP_DEFAULT, FDest, FInfo);
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, FDest, FJobId);
    FAborted = true;
  }

 protected:
  bool Sink(const unsigned char* Data, unsigned int Length) override {
    return cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(Data), Length) == HTTP_STATUS_CONTINUE;
  }

 private:
  cups_dest_t* FDest;
  cups_dinfo_t* FInfo;
  bool FPostScript;
  int FJobId = 0;
  bool FStarted = false;
};

int DefaultResolution(cups_dest_t* Dest, cups_dinfo_t* Info) {
  // 300 dpi unless the destination's default resolution is square; the result is held to 150..600.
  // Dots per centimetre are converted: 118 gives 299.72, so 300.
  int dpi = 300;
  if (!Info) return dpi;
  if (ipp_attribute_t* a = cupsFindDestDefault(CUPS_HTTP_DEFAULT, Dest, Info, "printer-resolution")) {
    int yres = 0;
    ipp_res_t units;
    const int xres = ippGetResolution(a, 0, &yres, &units);
    if (xres > 0 && xres == yres) dpi = units == IPP_RES_PER_CM ? int(RoundHalfEven(xres * 2.54)) : xres;
  }
  return std::clamp(dpi, 150, 600);
}

}  // namespace

TPrinterGeometry GeometryFromMedia(int Width, int Length, int Left, int Bottom, int Right, int Top, int Dpi,
                                   std::string Media) {
  TPrinterGeometry g;
  g.Dpi = Dpi;
  g.PhysicalWidth = HundredthsMmToPixels(Width, Dpi);
  g.PhysicalHeight = HundredthsMmToPixels(Length, Dpi);
  g.PhysicalOffsetX = HundredthsMmToPixels(Left, Dpi);
  g.PhysicalOffsetY = HundredthsMmToPixels(Top, Dpi);
  // The printable area is what remains after both margins, never less than 1 pixel.
  g.PageWidth = std::max(1, g.PhysicalWidth - g.PhysicalOffsetX - HundredthsMmToPixels(Right, Dpi));
  g.PageHeight = std::max(1, g.PhysicalHeight - g.PhysicalOffsetY - HundredthsMmToPixels(Bottom, Dpi));
  g.Media = std::move(Media);
  return g;
}

TPrinterGeometry DefaultSheetGeometry(int Dpi) {
  return GeometryFromMedia(21000, 29700, 0, 0, 0, 0, Dpi, "iso_a4_210x297mm");
}

std::vector<std::string> ListPrinterNames() {
  std::vector<std::string> names;
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i) {
    std::string name = dests[i].name ? dests[i].name : "";
    if (dests[i].instance) name += std::string("/") + dests[i].instance;
    // A destination whose combined name is empty is left out.
    if (!name.empty()) names.push_back(name);
  }
  cupsFreeDests(n, dests);
  return names;
}

std::unique_ptr<TPrintBackend> CreateCupsPrintBackend(const std::string& Name) {
  std::string name = Name, instance;
  // Only the first slash splits name from instance: "lab/duplex" gives "lab" and "duplex".
  if (const size_t slash = Name.find('/'); slash != std::string::npos) {
    name = Name.substr(0, slash);
    instance = Name.substr(slash + 1);
  }
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), instance.empty() ? nullptr : instance.c_str());
  if (!dest) return nullptr;
  // info may be null; then the resolution is 300, the sheet stays A4 and PDF is used.
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  const int dpi = DefaultResolution(dest, info);
  TPrinterGeometry g = DefaultSheetGeometry(dpi);
  cups_size_t size;
  // The destination's default media replaces A4 only when it reports positive sizes.
  if (info && cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) && size.width > 0 && size.length > 0)
    g = GeometryFromMedia(size.width, size.length, size.left, size.bottom, size.right, size.top, dpi, size.media);
  // A queue that takes no PDF gets PostScript.
  bool postScript = false;
  // PostScript is chosen only when PDF is unsupported and PostScript is supported.
  if (info && !cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", CUPS_FORMAT_PDF) &&
      cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", CUPS_FORMAT_POSTSCRIPT))
    postScript = true;
  // The backend takes ownership of dest and info and frees them in its destructor.
  return std::make_unique<TCupsPrintBackend>(dest, info, g, postScript);
}

std::unique_ptr<TPrintBackend> CreateFilePrintBackend(const std::string& Path, const TPrinterGeometry& Geometry) {
  return std::make_unique<TFilePrintBackend>(Path, Geometry);
}

}  // namespace kfv
