// RC4 and AES-CBC (FIPS 197, NIST SP 800-38A) on byte strings, as the PDF
// standard security handler uses them. No routine raises: a bad key, IV or
// length gives an empty result. Key schedules live for one call only.
#pragma once

#include <string>
#include <string_view>

namespace kfv {

// Data XOR the RC4 key stream; the same call encrypts and decrypts. Only the
// first 256 key bytes take part. An empty key returns the data unchanged.
std::string RC4Crypt(std::string_view Key, std::string_view Data);

// CBC without padding. Key of 16, 24 or 32 bytes (AES-128/192/256), IV of
// 16 bytes, data a whole number of 16-byte blocks; anything else gives "".
std::string AESCBCEncrypt(std::string_view Key, std::string_view IV, std::string_view Data);
std::string AESCBCDecrypt(std::string_view Key, std::string_view IV, std::string_view Data);

// A fresh random IV followed by the PKCS #7 padded ciphertext of Plaintext
// (any length, also empty). Gives "" for a bad key length.
std::string AESEncryptWithIV(std::string_view Key, std::string_view Plaintext);

// Data is a 16-byte IV followed by ciphertext. Returns the plaintext without
// its padding, or "" when the ciphertext is empty, not whole blocks, the key
// is bad or the padding is not strictly valid.
std::string AESDecryptWithIV(std::string_view Key, std::string_view Data);

}  // namespace kfv
