// Throughput of our digests and ciphers beside libcrypto's in the same run.
// Sizes: 64 bytes (password-hash rounds) and 16 KiB (a typical stream).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>

#include "engine/core/ciphers.h"
#include "engine/core/digests.h"

namespace {

// Fills n bytes from the fixed pattern i*131+7, truncated to char, so every run and both
// implementations see identical input; the first bytes are 7, 138 and 13 (269 mod 256).
std::string Data(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}

// Built during static initialisation from the same pattern, so kKey32 starts with the 16 bytes of
// kKey16, and kIV holds the same bytes as kKey16.
const std::string kKey16 = Data(16), kKey32 = Data(32), kIV = Data(16);

// Registers each benchmark twice: once with range(0) = 64 and once with range(0) = 16384.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(16384); }

template <class F>
void Run(benchmark::State& State, F f) {
  // The input is built before the timed loop, so only the work done by f is measured.
  const std::string data = Data(static_cast<std::size_t>(State.range(0)));
  for (auto _ : State) {
    auto r = f(data);
    // Keeps the compiler from discarding the result, which would otherwise leave an empty loop.
    benchmark::DoNotOptimize(r);
  }
  // Bytes processed is iterations times input size, which the library turns into bytes per second;
  // for example, 1000 iterations at 16384 give 16,384,000 bytes.
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

std::string OpenSSLDigest(const EVP_MD* md, const std::string& data) {
  // EVP_MAX_MD_SIZE fits any digest; EVP_Digest sets len to the real length: 16 for MD5, 32 for
  // SHA-256 and 64 for SHA-512.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Key set-up on every call, as our routines do.
std::string OpenSSLCipher(const EVP_CIPHER* cipher, bool encrypt, const std::string& key, const std::string& data) {
  // A new context is allocated and freed on every call, so its cost is inside each timed call.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // One spare 16-byte block is left beyond the input; the string is cut back to the bytes actually
  // written once the cipher is done.
  std::string out(data.size() + 16, '\0');
  int n = 0, m = 0;
  EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                    reinterpret_cast<const unsigned char*>(kIV.data()), encrypt ? 1 : 0);
  // With padding off, the output length equals the input length; both sizes, 64 and 16384, are
  // whole 16-byte AES blocks.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  // Drops the unused spare block.
  out.resize(n + m);
  return out;
}

void BM_MD5_Ours(benchmark::State& s) {
  Run(s, [](const std::string& d) { return kfv::MD5Digest(d); });
}
void BM_MD5_OpenSSL(benchmark::State& s) {
  Run(s, [](const std::string& d) { return OpenSSLDigest(EVP_md5(), d); });
}
void BM_SHA256_Ours(benchmark::State& s) {
  Run(s, [](const std::string& d) { return kfv::SHA256Digest(d); });
}
void BM_SHA256_OpenSSL(benchmark::State& s) {
  Run(s, [](const std::string& d) { return OpenSSLDigest(EVP_sha256(), d); });
}
void BM_SHA512_Ours(benchmark::State& s) {
  Run(s, [](const std::string& d) { return kfv::SHA512Digest(d); });
}
void BM_SHA512_OpenSSL(benchmark::State& s) {
  Run(s, [](const std::string& d) { return OpenSSLDigest(EVP_sha512(), d); });
}
void BM_AES128CBCEncrypt_Ours(benchmark::State& s) {
  Run(s, [](const std::string& d) { return kfv::AESCBCEncrypt(kKey16, kIV, d); });
}
void BM_AES128CBCEncrypt_OpenSSL(benchmark::State& s) {
  Run(s, [](const std::string& d) { return OpenSSLCipher(EVP_aes_128_cbc(), true, kKey16, d); });
}
void BM_AES128CBCDecrypt_Ours(benchmark::State& s) {
  Run(s, [](const std::string& d) { return kfv::AESCBCDecrypt(kKey16, kIV, d); });
}
void BM_AES128CBCDecrypt_OpenSSL(benchmark::State& s) {
  Run(s, [](const std::string& d) { return OpenSSLCipher(EVP_aes_128_cbc(), false, kKey16, d); });
}
void BM_AES256CBCDecrypt_Ours(benchmark::State& s) {
  Run(s, [](const std::string& d) { return kfv::AESCBCDecrypt(kKey32, kIV, d); });
}
void BM_AES256CBCDecrypt_OpenSSL(benchmark::State& s) {
  Run(s, [](const std::string& d) { return OpenSSLCipher(EVP_aes_256_cbc(), false, kKey32, d); });
}
void BM_RC4_Ours(benchmark::State& s) {
  Run(s, [](const std::string& d) { return kfv::RC4Crypt(kKey16, d); });
}
void BM_RC4_OpenSSL(benchmark::State& s) {
  // RC4 lives in libcrypto's legacy provider.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading "legacy" explicitly stops libcrypto from loading the default provider on its own, so
  // the default provider is loaded as well.
  static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
  // As static locals, the providers and the fetched cipher are set up once and shared by both size
  // runs.
  static EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  (void)legacy;
  (void)deflt;
  // Without the legacy provider the fetch yields null, and the run is reported as an error instead
  // of being timed.
  if (rc4 == nullptr) {
    s.SkipWithError("libcrypto legacy provider not available");
    return;
  }
  // The lambda can use rc4 without capturing it because rc4 is a static local.
  Run(s, [](const std::string& d) { return OpenSSLCipher(rc4, true, kKey16, d); });
}

// Each ours/OpenSSL pair is registered next to each other, so the report lists them side by side
// at both sizes.
BENCHMARK(BM_MD5_Ours)->Apply(Sizes);
BENCHMARK(BM_MD5_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_SHA256_Ours)->Apply(Sizes);
BENCHMARK(BM_SHA256_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_SHA512_Ours)->Apply(Sizes);
BENCHMARK(BM_SHA512_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_AES128CBCEncrypt_Ours)->Apply(Sizes);
BENCHMARK(BM_AES128CBCEncrypt_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_AES128CBCDecrypt_Ours)->Apply(Sizes);
BENCHMARK(BM_AES128CBCDecrypt_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_AES256CBCDecrypt_Ours)->Apply(Sizes);
BENCHMARK(BM_AES256CBCDecrypt_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_RC4_Ours)->Apply(Sizes);
BENCHMARK(BM_RC4_OpenSSL)->Apply(Sizes);

}  // namespace
// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
