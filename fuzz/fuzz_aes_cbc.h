// Entry of the AES-CBC/RC4 fuzz target, shared with the regression test that
// replays saved inputs. Input: one selector byte, the key, then the data.
// Every property that fails aborts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/ciphers.h"

namespace kfv::fuzz {

inline void Require(bool ok) {
  if (!ok) std::abort();
}

// Strict PKCS #7 padding length of a decrypted plaintext, 0 when bad.
inline std::size_t PaddingLength(std::string_view raw) {
  if (raw.empty()) return 0;
  const unsigned c = static_cast<unsigned char>(raw.back());
  if (c < 1 || c > 16 || c > raw.size()) return 0;
  for (std::size_t i = raw.size() - c; i < raw.size(); ++i)
    if (static_cast<unsigned char>(raw[i]) != c) return 0;
  return c;
}

inline int AESCBCOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  // Block handling does not change with length; large seeds only slow the run.
  Size = std::min<std::size_t>(Size, 1 + 32 + 4096);
  const std::string_view all(reinterpret_cast<const char*>(Data), Size);
  static constexpr std::size_t kKeyLengths[8] = {16, 24, 32, 16, 32, 0, 15, 33};
  const std::size_t keyLen = std::min(kKeyLengths[Data[0] & 7], Size - 1);
  const std::string_view key = all.substr(1, keyLen);
  const std::string_view data = all.substr(1 + keyLen);
  const bool goodKey = key.size() == 16 || key.size() == 24 || key.size() == 32;

  const std::string plain = AESDecryptWithIV(key, data);
  if (goodKey && data.size() > 16 && (data.size() - 16) % 16 == 0) {
    const std::string_view iv = data.substr(0, 16), body = data.substr(16);
    const std::string raw = AESCBCDecrypt(key, iv, body);
    Require(raw.size() == body.size());
    Require(AESCBCEncrypt(key, iv, raw) == body);
    const std::size_t pad = PaddingLength(raw);
    Require(plain == (pad == 0 ? std::string() : raw.substr(0, raw.size() - pad)));
  } else {
    Require(plain.empty());
  }

  if (goodKey) {
    const std::string sealed = AESEncryptWithIV(key, data);
    Require(sealed.size() == 16 + (data.size() / 16 + 1) * 16);
    Require(AESDecryptWithIV(key, sealed) == data);
  } else {
    Require(AESEncryptWithIV(key, data).empty());
  }

  Require(RC4Crypt(key, RC4Crypt(key, data)) == data);
  return 0;
}

}  // namespace kfv::fuzz
