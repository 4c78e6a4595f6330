// Byte-string helpers shared by the cipher, digest and security tests.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace kfv::test_bytes {

// Lower-case hex of every byte.
inline std::string Hex(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Bytes of lower-case hex text; a trailing odd digit is dropped.
inline std::string Unhex(std::string_view h) {
  std::string out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out += static_cast<char>(nibble(h[i]) * 16 + nibble(h[i + 1]));
  }
  return out;
}

inline std::string RandomBytes(std::mt19937& gen, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace kfv::test_bytes
