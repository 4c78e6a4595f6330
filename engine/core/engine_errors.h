#pragma once
// Exception classes of the engine's lowest layer. Only a handful of helpers
// raise; everything else answers bad input with a defined value.

#include <stdexcept>
#include <string>

namespace kfv {

// Integer text that does not parse (StrToIntA).
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// A file that cannot be opened or created as a stream (OpenWideFileStream).
class EFCreateError : public std::runtime_error {
 public:
  explicit EFCreateError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kfv
