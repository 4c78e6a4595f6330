#include "engine/core/smart_pdf_link.h"

#include "engine/core/engine_errors.h"
#include "engine/core/file_streams.h"

namespace kfv {

TSmartPDFLink::TSmartPDFLink(const std::u16string &InputFile, const std::u16string &Password, bool ReadOnly) {
  if (!FileExistsWide(InputFile)) {
    FOpenProblem = TSmartPDFOpenProblem::FileNotFound;
    return;
  }
  try {
    Open(Password, ReadOnly, InputFile);
  } catch (const EPDFEngineError &) {
    // A failed set-up after the password check leaves no usable document.
    if (FPasswordChecked && !FOkay && FOpenProblem == TSmartPDFOpenProblem::None)
      FOpenProblem = TSmartPDFOpenProblem::BadStructure;
    if (!FOkay) {
      FDoc.reset();
      FInfo.reset();
      FReader.reset();
    }
  }
}

TSmartPDFLink::~TSmartPDFLink() {
  FDoc.reset();
  FInfo.reset();
  FReader.reset();
  FInputStream.reset();
}

void TSmartPDFLink::Open(const std::u16string &Password, bool ReadOnly, const std::u16string &InputFile) {
  constexpr uint32_t Mode32 = fmOpenRead | fmShareDenyWrite;
  constexpr uint32_t Mode34 = fmOpenReadWrite | fmShareDenyWrite;
  // Each mode is tried by opening at once: a probe open that is closed again
  // would answer the same, at twice the system calls.
  THandle H = ReadOnly ? INVALID_HANDLE_VALUE : FileOpenWide(InputFile, Mode34);
  if (H == INVALID_HANDLE_VALUE) {
    H = FileOpenWide(InputFile, Mode32);
    FReadOnlyAccess = H != INVALID_HANDLE_VALUE && !ReadOnly;
  }
  if (H != INVALID_HANDLE_VALUE) FInputStream = std::make_unique<TBrakaPDFWideFileStream>(H);
  if (!FInputStream) {
    FOpenProblem = TSmartPDFOpenProblem::CouldNotOpen;
    return;
  }
  FReader = std::make_unique<TSmartPDFReader>(FInputStream.get(), &FDiagnostics);
  if (FReader->ErrorCode() != TSmartPDFErrorCode::ecNone) {
    FOpenProblem = TSmartPDFOpenProblem::BadStructure;
    FReader.reset();
    return;
  }
  FInfo = std::make_unique<TSmartPDFInfo>(FReader.get(), Password, false);
  bool Ok = false;
  switch (FInfo->Encrypted()) {
    case TSmartPDFEncrypted::spEncrypted:
      // Strings and streams in clear need no password (a wrong one given
      // unlocks nothing either).
      Ok = FInfo->CheckPassword(Password) || FInfo->Crypt()->Core().NothingEncrypted();
      if (!Ok) FOpenProblem = TSmartPDFOpenProblem::BadPassword;
      break;
    case TSmartPDFEncrypted::spDecrypted: Ok = true; break;
    default: break;
  }
  if (Ok) {
    FPasswordChecked = true;
    FInfo->SetPassword(Password);
    FDoc = std::make_unique<TSmartPDFDocument>(FReader.get());
    FDoc->FSmartInfo = FInfo.get();
    FOkay = true;
  } else {
    FInfo.reset();
    FReader.reset();
  }
}

}  // namespace kfv
