#pragma once
// Exception classes of the engine. Only a handful of helpers raise; everything
// else answers bad input with a defined value. Every exception the engine
// raises on purpose derives from EPDFEngineError, so callers that tolerate a
// damaged file catch that and nothing broader: running out of memory or a
// fault in the code is never reported as a damaged file.

#include <stdexcept>
#include <string>

namespace kfv {

class EPDFEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Integer text that does not parse (StrToIntA).
class EConvertError : public EPDFEngineError {
 public:
  explicit EConvertError(const std::string& message) : EPDFEngineError(message) {}
};

// A file that cannot be opened or created as a stream (OpenWideFileStream).
class EFCreateError : public EPDFEngineError {
 public:
  explicit EFCreateError(const std::string& message) : EPDFEngineError(message) {}
};

// Objects nested deeper than the engine reads or writes.
class EPDFNestingTooDeep : public EPDFEngineError {
 public:
  EPDFNestingTooDeep() : EPDFEngineError("object nesting too deep") {}
};

}  // namespace kfv
