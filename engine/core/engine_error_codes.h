// Why an open or a load failed, per road, and the one place where those
// outcomes become the integer codes the engine facade reports through
// LastErrorCode.
#pragma once

namespace kfv {

// The file could not be opened, or a whole-file load failed for any reason
// but the password.
inline constexpr int kErrCouldNotOpen = 401;
// The whole-file load for printing succeeded with the user password, but the
// file's permissions deny printing (P bit 3 clear): nothing is printed. Our
// own code, beside the four below, so the reader controller can say why.
inline constexpr int kErrPrintNotAllowed = 403;
// No password matched.
inline constexpr int kErrBadPassword = 404;
// The header or the cross-reference data could not be read.
inline constexpr int kErrBadStructure = 409;
// The file does not exist.
inline constexpr int kErrFileNotFound = 411;

// Why a direct-access open failed. None also stands for an encryption the
// security handler does not support: the open fails without a reason.
enum class TSmartPDFOpenProblem { None, FileNotFound, CouldNotOpen, BadStructure, BadPassword };

// The outcome of a whole-file load.
enum class TBRKLoadResult { lrOkay, lrWrongPassword, lrError };

// The facade's code for a failed open; 0 when there is none to report (the
// facade then leaves LastErrorCode as it was).
constexpr int FacadeErrorCode(TSmartPDFOpenProblem Problem) {
  switch (Problem) {
    case TSmartPDFOpenProblem::FileNotFound: return kErrFileNotFound;
    case TSmartPDFOpenProblem::CouldNotOpen: return kErrCouldNotOpen;
    case TSmartPDFOpenProblem::BadStructure: return kErrBadStructure;
    case TSmartPDFOpenProblem::BadPassword: return kErrBadPassword;
    case TSmartPDFOpenProblem::None: break;
  }
  return 0;
}

// The facade's code for a whole-file load; 0 for success. PrintAllowed is the
// loaded document's permission to print (a successful load that may not be
// printed reports kErrPrintNotAllowed).
constexpr int FacadeErrorCode(TBRKLoadResult Result, bool PrintAllowed = true) {
  switch (Result) {
    case TBRKLoadResult::lrOkay: return PrintAllowed ? 0 : kErrPrintNotAllowed;
    case TBRKLoadResult::lrWrongPassword: return kErrBadPassword;
    case TBRKLoadResult::lrError: break;
  }
  return kErrCouldNotOpen;
}

}  // namespace kfv
