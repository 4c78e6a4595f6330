// Our printing layer: print jobs on CUPS destinations (and a file destination
// for tests and print-to-file), each page drawn through a cairo PDF surface
// that is streamed into the job.
//
// Geometry follows a Windows printer device context: device pixels at the
// job's resolution, the canvas origin at the top-left corner of the printable
// area and drawing clipped to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/bitmap.h"

namespace kfv {

struct TPrinterGeometry {
  // The sheet and the printable area's offset from its top-left corner.
  int PhysicalWidth = 0, PhysicalHeight = 0, PhysicalOffsetX = 0, PhysicalOffsetY = 0;
  // The printable area.
  int PageWidth = 0, PageHeight = 0;
  int Dpi = 300;
  std::string Media;  // the CUPS media name the sheet was taken from, if any
};

// Sheet and margins in hundredths of a millimetre (as CUPS gives them) to
// device pixels at Dpi, rounding to the nearest pixel.
TPrinterGeometry GeometryFromMedia(int Width, int Length, int Left, int Bottom, int Right, int Top, int Dpi,
                                   std::string Media = {});
// The sheet of a destination that gives no media: A4 without margins.
TPrinterGeometry DefaultSheetGeometry(int Dpi);

class TPrintBackend {
 public:
  virtual ~TPrintBackend() = default;
  virtual std::string Name() const = 0;
  virtual TPrinterGeometry Geometry() const = 0;
  // Starts a job titled Title (UTF-8); false with LastError when it cannot.
  virtual bool BeginDoc(const std::string& Title) = 0;
  // The current page's canvas; null outside a job.
  virtual TBRKCanvas* Canvas() = 0;
  virtual void NewPage() = 0;
  // Ends the job and hands it over; false with LastError when that failed.
  virtual bool EndDoc() = 0;
  // Ends a job without handing it over.
  virtual void Abort() = 0;
  virtual int JobId() const { return 0; }
  virtual bool Aborted() const = 0;
  // Hold the job in the queue when it is submitted.
  virtual void SetStartPaused(bool Value) { FStartPaused = Value; }
  // Pages begun in the current or last job.
  int PageCount() const { return FPages; }

  std::string LastError;

 protected:
  bool FStartPaused = false;
  int FPages = 0;
};

// The CUPS destinations as cupsGetDests2 names them ("name" or "name/instance").
std::vector<std::string> ListPrinterNames();
// A job on the named CUPS destination (case ignored); null when there is none.
std::unique_ptr<TPrintBackend> CreateCupsPrintBackend(const std::string& Name);
// Jobs written as one PDF file at Path (replaced by each job).
std::unique_ptr<TPrintBackend> CreateFilePrintBackend(const std::string& Path, const TPrinterGeometry& Geometry);

}  // namespace kfv
