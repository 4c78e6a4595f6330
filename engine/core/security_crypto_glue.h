// Thin byte-string forms of the digest and cipher routines for the security handler.
#pragma once

#include <string>

#include "engine/core/ciphers.h"
#include "engine/core/digests.h"

namespace kfv::glue {
// The digest is turned into its raw bytes, so every wrapper here takes and returns plain byte
// strings.
inline std::string Md5(const std::string &S) { return kfv::MD5DigestToBytes(kfv::MD5Digest(S)); }
inline std::string Sha256(const std::string &S) { return kfv::SHA256Digest(S); }
inline std::string Sha384(const std::string &S) { return kfv::SHA384Digest(S); }
inline std::string Sha512(const std::string &S) { return kfv::SHA512Digest(S); }
// RC4 is symmetric, so this one call both encrypts and decrypts D under the key K.
inline std::string Rc4(const std::string &K, const std::string &D) { return kfv::RC4Crypt(K, D); }
inline std::string AesCbcEncrypt(const std::string &K, const std::string &IV, const std::string &D) {
  return kfv::AESCBCEncrypt(K, IV, D);
}
inline std::string AesCbcDecrypt(const std::string &K, const std::string &IV, const std::string &D) {
  return kfv::AESCBCDecrypt(K, IV, D);
}
// Unlike the CBC pair above, these two take no separate IV argument; callers use them for the
// strings and streams of objects.
inline std::string AesDecryptWithIV(const std::string &K, const std::string &D) { return kfv::AESDecryptWithIV(K, D); }
inline std::string AesEncryptWithIV(const std::string &K, const std::string &D) { return kfv::AESEncryptWithIV(K, D); }
}  // namespace kfv::glue
