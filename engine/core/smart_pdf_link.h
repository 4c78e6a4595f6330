// One file open for viewing by direct access: opens the file, creates the
// reader, the security state and the document, and records why an open failed.
#pragma once

#include <memory>
#include <string>

#include "engine/core/engine_error_codes.h"
#include "engine/core/smart_pdf_document.h"
#include "engine/core/smart_pdf_info.h"
#include "engine/core/smart_pdf_reader.h"
#include "engine/core/streams.h"

namespace kfv {

class TSmartPDFLink {
 public:
  // The outcome is in Okay and OpenProblem. A damaged file never raises; only
  // what is not the file's fault (out of memory) passes to the caller.
  TSmartPDFLink(const std::u16string &InputFile, const std::u16string &Password, bool ReadOnly);
  ~TSmartPDFLink();
  TSmartPDFLink(const TSmartPDFLink &) = delete;
  TSmartPDFLink &operator=(const TSmartPDFLink &) = delete;

  bool Okay() const { return FOkay; }
  TSmartPDFInfo *Info() const { return FInfo.get(); }
  TSmartPDFDocument *Doc() const { return FDoc.get(); }
  TSmartPDFReader *Reader() const { return FReader.get(); }
  TStream *Stream() const { return FInputStream.get(); }
  bool ReadOnlyAccess() const { return FReadOnlyAccess; }
  TSmartPDFOpenProblem OpenProblem() const { return FOpenProblem; }
  // What was repaired or tolerated, also when the open failed.
  const TPDFDiagnostics &Diagnostics() const { return FDiagnostics; }

 private:
  void Open(const std::u16string &Password, bool ReadOnly, const std::u16string &InputFile);
  // Destroyed in the order doc, info, reader, stream.
  TPDFDiagnostics FDiagnostics;
  std::unique_ptr<TStream> FInputStream;
  std::unique_ptr<TSmartPDFReader> FReader;
  std::unique_ptr<TSmartPDFInfo> FInfo;
  std::unique_ptr<TSmartPDFDocument> FDoc;
  bool FOkay = false;
  bool FReadOnlyAccess = false;
  bool FPasswordChecked = false;
  TSmartPDFOpenProblem FOpenProblem = TSmartPDFOpenProblem::None;
};

}  // namespace kfv
