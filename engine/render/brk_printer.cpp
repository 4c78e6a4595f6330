/*
 * Each print-job call of TBRKPrinter is passed on to its shared backend. Without a backend, the
 * calls answer false, null, a zero geometry, 0 or an empty string. BeginDoc gives the backend the
 * paused-start flag first, then the title converted to UTF-8.
 */
#include "engine/render/brk_printer.h"

#include "engine/core/text_strings.h"

namespace kfv {

TBRKPrinter::TBRKPrinter(std::shared_ptr<TPrintBackend> Printer, std::u16string FileName, bool UseLocal)
    : FPrinter(std::move(Printer)), FFileName(std::move(FileName)), FUseLocal(UseLocal) {}

TBRKPrinter::~TBRKPrinter() = default;

bool TBRKPrinter::BeginDoc() {
  if (!FPrinter) return false;
  // SetStartPaused only stores the flag, and the backend receives it here, so it must be set
  // before BeginDoc to affect the job.
  FPrinter->SetStartPaused(FStartPaused);
  return FPrinter->BeginDoc(WideToUTF8(Title));
}

void TBRKPrinter::NewPage() {
  if (FPrinter) FPrinter->NewPage();
}

bool TBRKPrinter::EndDoc() { return FPrinter ? FPrinter->EndDoc() : false; }

void TBRKPrinter::SetStartPaused(bool StartPaused) { FStartPaused = StartPaused; }

TBRKCanvas* TBRKPrinter::Canvas() const { return FPrinter ? FPrinter->Canvas() : nullptr; }

TPrinterGeometry TBRKPrinter::Handle() const { return FPrinter ? FPrinter->Geometry() : TPrinterGeometry{}; }

bool TBRKPrinter::Aborted() const { return FPrinter ? FPrinter->Aborted() : false; }

int TBRKPrinter::PrinterJobID() const { return FPrinter ? FPrinter->JobId() : 0; }

std::string TBRKPrinter::PrinterName() const { return FPrinter ? FPrinter->Name() : std::string(); }

std::string TBRKPrinter::LastError() const { return FPrinter ? FPrinter->LastError : std::string(); }

void TBRKPrinter::FillWhite() {
  TBRKCanvas* c = Canvas();
  if (!c) return;
  // Only a bitmap canvas is painted here; any other kind of canvas is left as it is.
  if (auto* bc = dynamic_cast<TBRKBitmapCanvas*>(c)) {
    bc->BrushColor = 0xFFFFFF;
    bc->FillRect(0, 0, bc->Width(), bc->Height());
  }
  // A fresh PDF page is white already.
}

}  // namespace kfv
