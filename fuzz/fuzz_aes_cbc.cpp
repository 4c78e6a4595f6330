// AES-CBC decryption of arbitrary ciphertext and padding, checked against
// re-encryption and a plain padding rule; RC4 round trips on the same input.
#include "fuzz/fuzz_aes_cbc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return kfv::fuzz::AESCBCOneInput(Data, Size);
}
