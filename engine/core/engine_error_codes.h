// Codes the engine facade reports through LastErrorCode after a failed call.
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

}  // namespace kfv
