/*
 * Checks the MD5 and SHA-256/384/512 code against known answers and against OpenSSL's libcrypto
 * over many lengths. It also checks that incremental updates split at any offset match one-shot
 * results, and that the TBRKSHA classes enforce their initialisation rules. Random data comes from
 * mt19937 with fixed seeds, so every run feeds the same bytes.
 */
#include "engine/core/digests.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine/core/test_bytes.h"

namespace kfv {
namespace {

using test_bytes::Hex;
using test_bytes::RandomBytes;

// Reference digest from OpenSSL's libcrypto.
std::string OpenSSLDigest(const EVP_MD* md, std::string_view data) {
  // EVP_MAX_MD_SIZE bounds every digest size. len receives the actual size, and EVP_Digest returns
  // 1 on success; passing nullptr selects the default implementation.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &len, md, nullptr), 1);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Converts the MD5 digest value into its 16 raw bytes, so it compares directly with the byte
// string OpenSSL returns.
std::string MD5Bytes(std::string_view s) { return MD5DigestToBytes(MD5Digest(s)); }

TEST(MD5, KnownAnswersOfRFC1321) {
  const std::string alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string digits;
  // digits becomes "1234567890" repeated eight times, which is 80 characters.
  for (int i = 0; i < 8; ++i) digits += "1234567890";
  const struct {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {alnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
      {digits, "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    const TMD5Digest d = MD5Digest(c.in);
    EXPECT_EQ(MD5DigestToHex(d), c.hex) << '"' << c.in << '"';
    EXPECT_EQ(Hex(MD5DigestToBytes(d)), c.hex);
    EXPECT_EQ(MD5DigestToBytes(d).size(), 16u);
  }
}

TEST(MD5, IncrementalSplitsMatchOneShotAndFinalClearsContext) {
  std::mt19937 gen(1);
  const std::string data = RandomBytes(gen, 200);
  const TMD5Digest expected = MD5Digest(data);
  // a steps by 7 and b by 13 from a, giving three-piece splits. These include an empty first piece
  // (a is 0) and an empty middle piece (b equals a).
  for (std::size_t a = 0; a <= data.size(); a += 7) {
    for (std::size_t b = a; b <= data.size(); b += 13) {
      TMD5Context ctx;
      MD5Init(ctx);
      MD5Update(ctx, data.data(), a);
      MD5Update(ctx, data.data() + a, b - a);
      MD5Update(ctx, data.data() + b, data.size() - b);
      TMD5Digest d;
      MD5Final(ctx, d);
      ASSERT_EQ(d, expected) << a << ' ' << b;
      const auto* raw = reinterpret_cast<const unsigned char*>(&ctx);
      // After MD5Final every byte of the context must be zero, padding included, read through a
      // raw byte view.
      for (std::size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(raw[i], 0) << "context byte " << i;
    }
  }
}

TEST(SHA2, KnownAnswersOfFIPS180) {
  // two56 is 56 characters and m896 is 112 characters, that is 896 bits.
  const std::string two56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string m896 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
      "nopqrstu";
  EXPECT_EQ(Hex(SHA256Digest("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(SHA256Digest("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(SHA256Digest(two56)), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex(SHA256Digest(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Hex(SHA384Digest("")),
            "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b");
  EXPECT_EQ(Hex(SHA384Digest("abc")),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(Hex(SHA384Digest(m896)),
            "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039");
  EXPECT_EQ(Hex(SHA512Digest("")),
            "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
            "63b931bd47417a81a538327af927da3e");
  EXPECT_EQ(Hex(SHA512Digest("abc")),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
            "454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(Hex(SHA512Digest(m896)),
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
            "c7d329eeb6dd26545e96e55b874be909");
}

// Every length across the padding boundaries of both block sizes, then
// random lengths up to a few kilobytes, against libcrypto.
TEST(Digests, MatchOpenSSLOverManyLengths) {
  std::mt19937 gen(42);
  std::vector<std::size_t> lengths;
  // Every length from 0 to 300 crosses the padding boundaries of the 64-byte MD5/SHA-256 blocks
  // and the 128-byte SHA-384/512 blocks.
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  std::uniform_int_distribution<std::size_t> len(301, 20000);
  for (int i = 0; i < 40; ++i) lengths.push_back(len(gen));
  for (std::size_t n : lengths) {
    const std::string data = RandomBytes(gen, n);
    ASSERT_EQ(MD5Bytes(data), OpenSSLDigest(EVP_md5(), data)) << "MD5 length " << n;
    // The SHA functions return the raw digest bytes directly, while MD5 needs MD5Bytes to get
    // them.
    ASSERT_EQ(SHA256Digest(data), OpenSSLDigest(EVP_sha256(), data)) << "SHA-256 length " << n;
    ASSERT_EQ(SHA384Digest(data), OpenSSLDigest(EVP_sha384(), data)) << "SHA-384 length " << n;
    ASSERT_EQ(SHA512Digest(data), OpenSSLDigest(EVP_sha512(), data)) << "SHA-512 length " << n;
  }
}

template <class THash>
std::string Incremental(std::string_view data, std::size_t split) {
  THash h;
  h.Init();
  h.Update(data.data(), static_cast<std::uint32_t>(split));
  h.Update(data.data() + split, static_cast<std::uint32_t>(data.size() - split));
  std::string out(THash::kDigestSize, '\0');
  h.Final(reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

TEST(SHA2, IncrementalSplitAtEveryOffsetMatchesOneShot) {
  std::mt19937 gen(7);
  const std::string data = RandomBytes(gen, 300);
  const std::string d256 = SHA256Digest(data), d384 = SHA384Digest(data), d512 = SHA512Digest(data);
  // split runs from 0 to the full size, so the first or the second Update can be empty.
  for (std::size_t split = 0; split <= data.size(); ++split) {
    ASSERT_EQ(Incremental<TBRKSHA256>(data, split), d256) << split;
    ASSERT_EQ(Incremental<TBRKSHA384>(data, split), d384) << split;
    ASSERT_EQ(Incremental<TBRKSHA512>(data, split), d512) << split;
  }
  // Byte by byte, through the base class.
  TBRKSHA512 h;
  // Init, one-byte Updates and Final are all called through the TBRKHash reference, and must still
  // give the SHA-512 result.
  TBRKHash& base = h;
  base.Init();
  for (char c : data) base.Update(&c, 1);
  std::string out(64, '\0');
  base.Final(reinterpret_cast<std::uint8_t*>(out.data()));
  EXPECT_EQ(out, d512);
}

template <class THash>
void ExpectNotInitializedRules() {
  THash h;
  std::uint8_t digest[THash::kDigestSize];
  EXPECT_FALSE(h.Initialized());
  EXPECT_THROW(h.Update("x", 1), EBRKHash);
  EXPECT_THROW(h.Final(digest), EBRKHash);
  h.Init();
  EXPECT_TRUE(h.Initialized());
  h.Update("abc", 3);
  h.Final(digest);
  EXPECT_FALSE(h.Initialized());
  try {
    h.Update("x", 1);
    ADD_FAILURE() << "Update after Final did not raise";
  } catch (const EBRKHash& e) {
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }
  EXPECT_THROW(h.Final(digest), EBRKHash);
  // Init after a half-fed object starts afresh; Burn uninitialises.
  h.Init();
  h.Update("garbage", 7);
  h.Init();
  h.Update("abc", 3);
  std::uint8_t again[THash::kDigestSize];
  h.Final(again);
  // The "abc" digest taken after the reset must equal the first one, which shows that Init dropped
  // the "garbage" input.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), sizeof digest),
            std::string(reinterpret_cast<char*>(again), sizeof again));
  h.Init();
  h.Burn();
  EXPECT_FALSE(h.Initialized());
  EXPECT_THROW(h.Update("x", 1), EBRKHash);
}

TEST(SHA2, UseWithoutInitRaisesHashNotInitialized) {
  // The same rules are run for each of the three SHA-2 classes.
  ExpectNotInitializedRules<TBRKSHA256>();
  ExpectNotInitializedRules<TBRKSHA384>();
  ExpectNotInitializedRules<TBRKSHA512>();
}

}  // namespace
}  // namespace kfv
