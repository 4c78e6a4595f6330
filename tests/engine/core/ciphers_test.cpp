/*
 * Checks the RC4 and AES-CBC routines against known-answer vectors, against libcrypto's EVP CBC
 * with padding turned off, and through the IV-prefixed, PKCS#7-padded form. Sequence, kZeroIV and
 * OpenSSLCBC supply the keys, IVs and reference results the tests share. The raw CBC calls take
 * whole blocks only and return an empty string for any bad size, while AESEncryptWithIV puts a
 * fresh IV in front of the padded ciphertext, and AESDecryptWithIV checks that padding and strips
 * it. The last test runs encryptions from several threads and requires every IV to be distinct.
 */
#include "engine/core/ciphers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/core/test_bytes.h"

namespace kfv {
namespace {

using test_bytes::Hex;
using test_bytes::RandomBytes;
using test_bytes::Unhex;

// Builds the bytes 0, 1, ..., n-1; Sequence(16) runs from 00 to 0F and serves as a key or an IV.
std::string Sequence(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// With an all-zero IV, CBC over a single block equals the raw block cipher, so single-block
// vectors apply directly.
const std::string kZeroIV(16, '\0');

// ---------------------------------------------------------------- RC4

TEST(RC4, KeyStreamOfRFC6229) {
  const struct {
    const char* key;
    std::size_t offset;
    const char* stream;
  } cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
      {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const auto& c : cases) {
    // RC4 XORs the key stream into the data, so encrypting zero bytes returns the stream itself;
    // for offset 4096 the buffer is 4112 bytes and bytes 4096 to 4111 are compared.
    const std::string stream = RC4Crypt(Unhex(c.key), std::string(c.offset + 16, '\0'));
    EXPECT_EQ(Hex(stream.substr(c.offset)), c.stream) << c.key << " @" << c.offset;
  }
}

TEST(RC4, ClassicExamplesRoundTripAndOddInputs) {
  EXPECT_EQ(Hex(RC4Crypt("Key", "Plaintext")), "bbf316e8d940af0ad3");
  EXPECT_EQ(Hex(RC4Crypt("Wiki", "pedia")), "1021bf0420");
  EXPECT_EQ(Hex(RC4Crypt("Secret", "Attack at dawn")), "4543cb48deea40ac797757fb1333");

  // A fixed seed makes the random keys and data the same on every run.
  std::mt19937 gen(3);
  for (std::size_t keyLen : {1u, 5u, 16u, 256u}) {
    const std::string key = RandomBytes(gen, keyLen), data = RandomBytes(gen, 1000);
    const std::string once = RC4Crypt(key, data);
    EXPECT_NE(once, data);
    // RC4 is its own inverse: applying it a second time with the same key restores the data.
    EXPECT_EQ(RC4Crypt(key, once), data) << keyLen;
  }
  EXPECT_EQ(RC4Crypt("Key", ""), "");
  // No key stream without a key: the data comes back unchanged.
  EXPECT_EQ(RC4Crypt("", "data"), "data");
  // Only the first 256 key bytes take part.
  const std::string longKey = RandomBytes(gen, 300);
  // A 300-byte key must act exactly like its first 256 bytes.
  EXPECT_EQ(RC4Crypt(longKey, "same"), RC4Crypt(longKey.substr(0, 256), "same"));
}

// ---------------------------------------------------------------- AES-CBC

TEST(AES, BlockKnownAnswersOfFIPS197) {
  const struct {
    std::string key, plain;
    const char* cipher;
  } cases[] = {
      {Sequence(16), Unhex("00112233445566778899aabbccddeeff"), "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {Sequence(24), Unhex("00112233445566778899aabbccddeeff"), "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {Sequence(32), Unhex("00112233445566778899aabbccddeeff"), "8ea2b7ca516745bfeafc49904b496089"},
      {Unhex("2b7e151628aed2a6abf7158809cf4f3c"), Unhex("3243f6a8885a308d313198a2e0370734"),
       "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(AESCBCEncrypt(c.key, kZeroIV, c.plain)), c.cipher) << c.key.size();
    EXPECT_EQ(AESCBCDecrypt(c.key, kZeroIV, Unhex(c.cipher)), c.plain) << c.key.size();
  }
}

TEST(AES, CBCKnownAnswersOfSP80038A) {
  const std::string iv = Sequence(16);
  // Four 16-byte blocks, so the chaining from block to block is checked as well as the first
  // block.
  const std::string plain = Unhex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
      "f69f2445df4f9b17ad2b417be66c3710");
  const struct {
    const char* key;
    const char* cipher;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e22229516"
       "3ff1caa1681fac09120eca307586e1a7"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e0"
       "08b0e27988598881d920a9e64f5615cd"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461"
       "b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(AESCBCEncrypt(Unhex(c.key), iv, plain)), c.cipher);
    EXPECT_EQ(AESCBCDecrypt(Unhex(c.key), iv, Unhex(c.cipher)), plain);
  }
}

// Reference CBC from libcrypto with padding off, so its output equals raw CBC and its input must
// be whole blocks; the key length picks the variant, and only 16, 24 and 32 are passed in. The
// buffer leaves one spare block, and it is cut to the bytes actually written.
std::string OpenSSLCBC(bool encrypt, std::string_view key, std::string_view iv, std::string_view data) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                                                : EVP_aes_256_cbc();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(data.size() + 16, '\0');
  int n = 0, m = 0;
  EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                    reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(n + m);
  return out;
}

TEST(AES, CBCMatchesOpenSSLForAllKeySizes) {
  std::mt19937 gen(11);
  for (std::size_t keyLen : {16u, 24u, 32u}) {
    for (int round = 0; round < 60; ++round) {
      // Between 1 and 64 whole blocks of random data.
      const std::size_t blocks = 1 + gen() % 64;
      const std::string key = RandomBytes(gen, keyLen), iv = RandomBytes(gen, 16);
      const std::string data = RandomBytes(gen, blocks * 16);
      const std::string enc = AESCBCEncrypt(key, iv, data);
      ASSERT_EQ(enc, OpenSSLCBC(true, key, iv, data)) << keyLen;
      // Decrypting random bytes is compared with libcrypto too, since raw CBC performs no padding
      // check.
      ASSERT_EQ(AESCBCDecrypt(key, iv, data), OpenSSLCBC(false, key, iv, data)) << keyLen;
      ASSERT_EQ(AESCBCDecrypt(key, iv, enc), data);
    }
  }
}

TEST(AES, BadKeyIVOrLengthGivesEmptyResult) {
  const std::string block(16, 'x');
  // Only keys of 16, 24 or 32 bytes are accepted; any other length makes every function return an
  // empty string instead of failing.
  for (std::size_t keyLen : {0u, 1u, 15u, 17u, 23u, 31u, 33u, 64u}) {
    const std::string key(keyLen, 'k');
    EXPECT_EQ(AESCBCEncrypt(key, kZeroIV, block), "") << keyLen;
    EXPECT_EQ(AESCBCDecrypt(key, kZeroIV, block), "") << keyLen;
    EXPECT_EQ(AESEncryptWithIV(key, "abc"), "") << keyLen;
    EXPECT_EQ(AESDecryptWithIV(key, std::string(32, 'x')), "") << keyLen;
  }
  const std::string key(16, 'k');
  // Data that is not a whole number of blocks is rejected; for AESDecryptWithIV that means 16 IV
  // bytes followed by a partial block.
  for (std::size_t n : {1u, 15u, 17u, 31u}) {
    EXPECT_EQ(AESCBCEncrypt(key, kZeroIV, std::string(n, 'x')), "") << n;
    EXPECT_EQ(AESCBCDecrypt(key, kZeroIV, std::string(n, 'x')), "") << n;
    EXPECT_EQ(AESDecryptWithIV(key, std::string(16 + n, 'x')), "") << n;
  }
  EXPECT_EQ(AESCBCEncrypt(key, kZeroIV, ""), "");
  EXPECT_EQ(AESCBCDecrypt(key, kZeroIV, ""), "");
  // The IV must be exactly 16 bytes.
  for (std::size_t ivLen : {0u, 15u, 17u}) {
    EXPECT_EQ(AESCBCEncrypt(key, std::string(ivLen, 'i'), block), "") << ivLen;
    EXPECT_EQ(AESCBCDecrypt(key, std::string(ivLen, 'i'), block), "") << ivLen;
  }
}

// The shape in which revision 5 and 6 file keys are unwrapped.
TEST(AES, DecryptsTwoBlocksUnderA256BitKeyAndZeroIV) {
  std::mt19937 gen(5);
  const std::string key = RandomBytes(gen, 32), data = RandomBytes(gen, 32);
  const std::string plain = AESCBCDecrypt(key, kZeroIV, data);
  EXPECT_EQ(plain.size(), 32u);
  EXPECT_EQ(AESCBCEncrypt(key, kZeroIV, plain), data);
}

// ---------------------------------------------------------------- with IV and padding

TEST(AESWithIV, KnownPaddedCiphertexts) {
  const std::string iv = Unhex("0f0e0d0c0b0a09080706050403020100");
  // A 16-byte ciphertext that decrypts to "" is a single block holding only padding; the 32-byte
  // one carries 16 bytes of text plus a full block of padding.
  EXPECT_EQ(AESDecryptWithIV(Sequence(16), iv + Unhex("efddc425a6fa0c5f25e444092eb0f503")), "");
  EXPECT_EQ(
      AESDecryptWithIV(Sequence(16), iv + Unhex("1586b97f7ae7542a3668a6acb04db879180d734693bc2fc567ae60c5ae8889be")),
      "AAAAAAAAAAAAAAAA");
  EXPECT_EQ(AESDecryptWithIV(Sequence(32), iv + Unhex("18fba69a54415315bcd01906cef5b27d")), "Hello");
}

TEST(AESWithIV, RoundTripsEveryLengthWithPKCS7Sizes) {
  std::mt19937 gen(9);
  for (std::size_t keyLen : {16u, 24u, 32u}) {
    const std::string key = RandomBytes(gen, keyLen);
    for (std::size_t n = 0; n <= 50; ++n) {
      const std::string plain = RandomBytes(gen, n);
      const std::string enc = AESEncryptWithIV(key, plain);
      // The output is 16 IV bytes plus the padded length: n=0 gives 32, n=16 gives 48, n=50 gives
      // 80.
      ASSERT_EQ(enc.size(), 16 + (n / 16 + 1) * 16) << n;
      ASSERT_EQ(AESDecryptWithIV(key, enc), plain) << n;
      // The padding bytes are visible through the plain CBC decryption.
      const std::string raw = AESCBCDecrypt(key, enc.substr(0, 16), enc.substr(16));
      // The pad runs from 1 to 16 and is never 0: n=26 gives 6 bytes of value 6, and n=32 a full
      // block of 16s.
      const std::size_t pad = 16 - n % 16;
      ASSERT_EQ(raw, plain + std::string(pad, static_cast<char>(pad)));
      // libcrypto agrees on the whole padded form.
      ASSERT_EQ(OpenSSLCBC(false, key, enc.substr(0, 16), enc.substr(16)), raw);
    }
  }
  EXPECT_EQ(AESEncryptWithIV(Sequence(16), std::string(16, 'a')).size(), 48u);
  EXPECT_EQ(AESEncryptWithIV(Sequence(16), "").size(), 32u);
}

TEST(AESWithIV, ShortInputAndBadPaddingGiveEmptyResult) {
  // The IV is fixed here so wrap can build its ciphertext without AESEncryptWithIV.
  const std::string key = Sequence(16), iv(16, '\x5a');
  // Sixteen bytes or fewer hold at most an IV and no block of ciphertext.
  for (std::size_t n : {0u, 1u, 15u, 16u}) EXPECT_EQ(AESDecryptWithIV(key, std::string(n, 'q')), "") << n;

  // Raw CBC adds no padding, so each case sets its padding bytes itself.
  auto wrap = [&](const std::string& plain) { return iv + AESCBCEncrypt(key, iv, plain); };
  const std::string body = "0123456789abcdef0123456789";  // 26 bytes
  const struct {
    std::string tail;
    bool good;
  } cases[] = {
      {std::string(6, '\x06'), true},
      {std::string(5, '\x00') + '\x00', false},          // last byte 0
      {std::string(5, '\x11') + '\x11', false},          // last byte 17
      {std::string(5, '\xff') + '\xff', false},          // far out of range
      {std::string("\x06\x06\x05\x06\x06\x06"), false},  // one differing padding byte
      {std::string("\x01\x02\x03\x04\x05\x06"), false},
  };
  // Only a final byte from 1 to 16, repeated as many times as it says, is accepted; anything else
  // returns an empty string, not the text with its padding left on.
  for (const auto& c : cases) {
    const std::string plain = body + c.tail;
    ASSERT_EQ(plain.size(), 32u);
    EXPECT_EQ(AESDecryptWithIV(key, wrap(plain)), c.good ? body : "") << Hex(c.tail);
  }
  // A full block of sixteen 16s decodes to nothing, sixteen 1s to fifteen bytes.
  EXPECT_EQ(AESDecryptWithIV(key, wrap(std::string(16, '\x10'))), "");
  // A final byte of 1 removes exactly one byte, leaving fifteen.
  EXPECT_EQ(AESDecryptWithIV(key, wrap(std::string(16, '\x01'))), std::string(15, '\x01'));
}

TEST(AESWithIV, FreshIVsFromConcurrentThreads) {
  const std::string key = Sequence(32);
  constexpr int kThreads = 4, kEach = 100;
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread appends only to its own vector, so the threads share no container.
      for (int i = 0; i < kEach; ++i) results[t].push_back(AESEncryptWithIV(key, "same text"));
    });
  for (auto& th : threads) th.join();
  std::set<std::string> ivs;
  for (const auto& r : results)
    for (const auto& enc : r) {
      ASSERT_EQ(AESDecryptWithIV(key, enc), "same text");
      ivs.insert(enc.substr(0, 16));
    }
  // 400 encryptions of the same text must yield 400 different IVs, even when they run at the same
  // time.
  EXPECT_EQ(ivs.size(), std::size_t(kThreads * kEach));
}

}  // namespace
}  // namespace kfv
