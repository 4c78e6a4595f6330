// The print job on one printer: a thin wrapper over a print backend of the
// platform layer (CUPS, or a file), with the names the renderer and the
// facade use.
#pragma once

#include <memory>
#include <string>

#include "engine/platform/printing.h"

namespace kfv {

// Pages First to Last of a document, counted from 1.
struct TPDFPageRange {
  int First = 1;
  int Last = 1;
  bool operator==(const TPDFPageRange&) const = default;
};

class TBRKPrinter {
 public:
  // FileName and UseLocal are kept for the own-device-context mode, which
  // this system does not use; without a backend nothing happens.
  explicit TBRKPrinter(std::shared_ptr<TPrintBackend> Printer, std::u16string FileName = {}, bool UseLocal = false);
  ~TBRKPrinter();
  TBRKPrinter(const TBRKPrinter&) = delete;
  TBRKPrinter& operator=(const TBRKPrinter&) = delete;

  bool BeginDoc();
  void NewPage();
  bool EndDoc();
  void SetStartPaused(bool StartPaused);

  // The current page's canvas (device pixels, origin at the printable
  // area's top-left corner); null outside a job or without a backend.
  TBRKCanvas* Canvas() const;
  // The device geometry ("device caps" of the printer).
  TPrinterGeometry Handle() const;
  int PageWidth() const { return Handle().PageWidth; }
  int PageHeight() const { return Handle().PageHeight; }
  // Resolution of the job.
  int PixelsPerInch() const { return Handle().Dpi; }
  bool Aborted() const;
  int PrinterJobID() const;
  std::string PrinterName() const;
  // Paints the whole sheet of the current page white.
  void FillWhite();
  // The backend's message after a failed BeginDoc or EndDoc.
  std::string LastError() const;

  std::u16string Title;

 private:
  std::shared_ptr<TPrintBackend> FPrinter;
  std::u16string FFileName;
  bool FUseLocal;
  bool FStartPaused = false;
};

}  // namespace kfv
