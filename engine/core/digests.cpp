/*
 * Computes MD5 through a C-style context with free Init/Update/Final functions, and SHA-256,
 * SHA-384 and SHA-512 through classes derived from TBRKHash. Input is gathered into fixed-size
 * blocks. Whole blocks go straight from the caller's memory to a compression routine that folds
 * them into the state words. Finalising pads the last block with 0x80, zeros and the message
 * length in bits, compresses it and stores the state words as the digest. SHA-384 and SHA-512
 * share one base for buffering, length and padding, and differ only in their starting words and
 * how many words they output. Every incremental object needs Init before Update or Final, and
 * finalising wipes the state, so reuse needs a fresh Init.
 */
#include "engine/core/digests.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/core/byte_order.h"

namespace kfv {
namespace {

// Message raised when Update or Final runs on an object that was never initialised, or whose state
// a Final or Burn has already cleared.
constexpr char kHashNotInitialized[] = "Hash not initialized";

// n must lie in 1..31 (1..63 for the 64-bit form), because a shift by the full width is undefined
// in C++; every call below passes a constant in that range.
inline std::uint32_t RotL32(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline std::uint32_t RotR32(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline std::uint64_t RotR64(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

using byte_order::LoadBE32;
using byte_order::LoadBE64;
using byte_order::LoadLE32;
using byte_order::StoreBE32;
using byte_order::StoreBE64;
using byte_order::StoreLE32;
using byte_order::Wipe;

// ---------------------------------------------------------------- MD5 rounds

#define KFV_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Picks x where z is set and y where z is clear, written with one operation fewer than the and/or
// form.
#define KFV_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define KFV_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define KFV_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to two unbraced statements, so it may only stand where a plain run of statements is
// allowed; each step adds the round function, message word and constant, rotates, then adds b.
#define KFV_MD5_STEP(f, a, b, c, d, x, s, t) \
  a += f(b, c, d) + (x) + (t);               \
  a = RotL32(a, s) + b;

// Walks `blocks` consecutive 64-byte blocks. The working variables carry from block to block and
// are written back to state only once, at the end.
void MD5Transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(data + 4 * i);
    // Entry values of this block; after the 64 steps they are added back in, so the block's result
    // is the sum of both.
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;

    // Four rounds of sixteen steps each; the register roles rotate a, d, c, b from step to step,
    // and each round reads the sixteen words in its own order.
    KFV_MD5_STEP(KFV_MD5_F, a, b, c, d, x[0], 7, 0xd76aa478)
    KFV_MD5_STEP(KFV_MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756)
    KFV_MD5_STEP(KFV_MD5_F, c, d, a, b, x[2], 17, 0x242070db)
    KFV_MD5_STEP(KFV_MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee)
    KFV_MD5_STEP(KFV_MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf)
    KFV_MD5_STEP(KFV_MD5_F, d, a, b, c, x[5], 12, 0x4787c62a)
    KFV_MD5_STEP(KFV_MD5_F, c, d, a, b, x[6], 17, 0xa8304613)
    KFV_MD5_STEP(KFV_MD5_F, b, c, d, a, x[7], 22, 0xfd469501)
    KFV_MD5_STEP(KFV_MD5_F, a, b, c, d, x[8], 7, 0x698098d8)
    KFV_MD5_STEP(KFV_MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af)
    KFV_MD5_STEP(KFV_MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1)
    KFV_MD5_STEP(KFV_MD5_F, b, c, d, a, x[11], 22, 0x895cd7be)
    KFV_MD5_STEP(KFV_MD5_F, a, b, c, d, x[12], 7, 0x6b901122)
    KFV_MD5_STEP(KFV_MD5_F, d, a, b, c, x[13], 12, 0xfd987193)
    KFV_MD5_STEP(KFV_MD5_F, c, d, a, b, x[14], 17, 0xa679438e)
    KFV_MD5_STEP(KFV_MD5_F, b, c, d, a, x[15], 22, 0x49b40821)

    KFV_MD5_STEP(KFV_MD5_G, a, b, c, d, x[1], 5, 0xf61e2562)
    KFV_MD5_STEP(KFV_MD5_G, d, a, b, c, x[6], 9, 0xc040b340)
    KFV_MD5_STEP(KFV_MD5_G, c, d, a, b, x[11], 14, 0x265e5a51)
    KFV_MD5_STEP(KFV_MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa)
    KFV_MD5_STEP(KFV_MD5_G, a, b, c, d, x[5], 5, 0xd62f105d)
    KFV_MD5_STEP(KFV_MD5_G, d, a, b, c, x[10], 9, 0x02441453)
    KFV_MD5_STEP(KFV_MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681)
    KFV_MD5_STEP(KFV_MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8)
    KFV_MD5_STEP(KFV_MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6)
    KFV_MD5_STEP(KFV_MD5_G, d, a, b, c, x[14], 9, 0xc33707d6)
    KFV_MD5_STEP(KFV_MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87)
    KFV_MD5_STEP(KFV_MD5_G, b, c, d, a, x[8], 20, 0x455a14ed)
    KFV_MD5_STEP(KFV_MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905)
    KFV_MD5_STEP(KFV_MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8)
    KFV_MD5_STEP(KFV_MD5_G, c, d, a, b, x[7], 14, 0x676f02d9)
    KFV_MD5_STEP(KFV_MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a)

    KFV_MD5_STEP(KFV_MD5_H, a, b, c, d, x[5], 4, 0xfffa3942)
    KFV_MD5_STEP(KFV_MD5_H, d, a, b, c, x[8], 11, 0x8771f681)
    KFV_MD5_STEP(KFV_MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122)
    KFV_MD5_STEP(KFV_MD5_H, b, c, d, a, x[14], 23, 0xfde5380c)
    KFV_MD5_STEP(KFV_MD5_H, a, b, c, d, x[1], 4, 0xa4beea44)
    KFV_MD5_STEP(KFV_MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9)
    KFV_MD5_STEP(KFV_MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60)
    KFV_MD5_STEP(KFV_MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70)
    KFV_MD5_STEP(KFV_MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6)
    KFV_MD5_STEP(KFV_MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa)
    KFV_MD5_STEP(KFV_MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085)
    KFV_MD5_STEP(KFV_MD5_H, b, c, d, a, x[6], 23, 0x04881d05)
    KFV_MD5_STEP(KFV_MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039)
    KFV_MD5_STEP(KFV_MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5)
    KFV_MD5_STEP(KFV_MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8)
    KFV_MD5_STEP(KFV_MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665)

    KFV_MD5_STEP(KFV_MD5_I, a, b, c, d, x[0], 6, 0xf4292244)
    KFV_MD5_STEP(KFV_MD5_I, d, a, b, c, x[7], 10, 0x432aff97)
    KFV_MD5_STEP(KFV_MD5_I, c, d, a, b, x[14], 15, 0xab9423a7)
    KFV_MD5_STEP(KFV_MD5_I, b, c, d, a, x[5], 21, 0xfc93a039)
    KFV_MD5_STEP(KFV_MD5_I, a, b, c, d, x[12], 6, 0x655b59c3)
    KFV_MD5_STEP(KFV_MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92)
    KFV_MD5_STEP(KFV_MD5_I, c, d, a, b, x[10], 15, 0xffeff47d)
    KFV_MD5_STEP(KFV_MD5_I, b, c, d, a, x[1], 21, 0x85845dd1)
    KFV_MD5_STEP(KFV_MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f)
    KFV_MD5_STEP(KFV_MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0)
    KFV_MD5_STEP(KFV_MD5_I, c, d, a, b, x[6], 15, 0xa3014314)
    KFV_MD5_STEP(KFV_MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1)
    KFV_MD5_STEP(KFV_MD5_I, a, b, c, d, x[4], 6, 0xf7537e82)
    KFV_MD5_STEP(KFV_MD5_I, d, a, b, c, x[11], 10, 0xbd3af235)
    KFV_MD5_STEP(KFV_MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb)
    KFV_MD5_STEP(KFV_MD5_I, b, c, d, a, x[9], 21, 0xeb86d391)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  // Written back only after the last block; because a..d already hold each block's sums, the next
  // block always starts from the updated chain.
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef KFV_MD5_F
#undef KFV_MD5_G
#undef KFV_MD5_H
#undef KFV_MD5_I
#undef KFV_MD5_STEP

// ---------------------------------------------------------------- SHA-256 rounds

constexpr std::uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Starting state words that Init copies into CurrentHash after Burn.
constexpr std::uint32_t kSHA256Init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Rounds i..i+15 reuse a 16-word window of the schedule: W[i & 15].
#define KFV_S256_S0(x) (RotR32(x, 2) ^ RotR32(x, 13) ^ RotR32(x, 22))
#define KFV_S256_S1(x) (RotR32(x, 6) ^ RotR32(x, 11) ^ RotR32(x, 25))
#define KFV_S256_s0(x) (RotR32(x, 7) ^ RotR32(x, 18) ^ ((x) >> 3))
#define KFV_S256_s1(x) (RotR32(x, 17) ^ RotR32(x, 19) ^ ((x) >> 10))
// CH takes f's bit where e is set and g's where it is clear; MAJ sets each bit that is set in at
// least two of the three inputs.
#define KFV_SHA_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define KFV_SHA_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))

// Eight rounds of SHA-256 or SHA-512: the working variables rotate one place a
// round; WORD gives round i's schedule word.
#define KFV_SHA2_LOADED(i) W[i]
// After eight renamed rounds every name is back in its first role, so consecutive R8 calls chain
// without moving any value.
#define KFV_SHA2_R8(ROUND, WORD, K, i)                     \
  ROUND(a, b, c, d, e, f, g, h, WORD((i) + 0), K[(i) + 0]) \
  ROUND(h, a, b, c, d, e, f, g, WORD((i) + 1), K[(i) + 1]) \
  ROUND(g, h, a, b, c, d, e, f, WORD((i) + 2), K[(i) + 2]) \
  ROUND(f, g, h, a, b, c, d, e, WORD((i) + 3), K[(i) + 3]) \
  ROUND(e, f, g, h, a, b, c, d, WORD((i) + 4), K[(i) + 4]) \
  ROUND(d, e, f, g, h, a, b, c, WORD((i) + 5), K[(i) + 5]) \
  ROUND(c, d, e, f, g, h, a, b, WORD((i) + 6), K[(i) + 6]) \
  ROUND(b, c, d, e, f, g, h, a, WORD((i) + 7), K[(i) + 7])

// Instead of shifting eight variables, each round adds t1 into d (the next round's e) and turns h
// into t1 + t2 (the next round's a); the caller's renaming does the rest.
#define KFV_S256_ROUND(a, b, c, d, e, f, g, h, w, k)                     \
  {                                                                      \
    std::uint32_t t1 = h + KFV_S256_S1(e) + KFV_SHA_CH(e, f, g) + k + w; \
    std::uint32_t t2 = KFV_S256_S0(a) + KFV_SHA_MAJ(a, b, c);            \
    d += t1;                                                             \
    h = t1 + t2;                                                         \
  }
// Derives round i's schedule word in place: slot i & 15 still holds W[i-16], and the sum turns it
// into W[i]. For i = 16, slot 0 (W[0]) takes in slots 14, 9 and 1.
#define KFV_S256_W(i) (W[(i)&15] += KFV_S256_s1(W[((i)-2) & 15]) + W[((i)-7) & 15] + KFV_S256_s0(W[((i)-15) & 15]))
// Eight rounds with the schedule already loaded (first sixteen rounds).
#define KFV_S256_R8_LOAD(i) KFV_SHA2_R8(KFV_S256_ROUND, KFV_SHA2_LOADED, K256, i)
#define KFV_S256_R8(i) KFV_SHA2_R8(KFV_S256_ROUND, KFV_S256_W, K256, i)

// Compresses 64-byte blocks whose words are read big-endian; state is updated after every block so
// that the next block chains from it.
void SHA256Compress(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t W[16];
    for (int i = 0; i < 16; ++i) W[i] = LoadBE32(data + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // The first sixteen rounds use the loaded words as they are. From round 16 on, every word
    // computation overwrites its window slot, so the R8 calls must run in this order.
    KFV_S256_R8_LOAD(0)
    KFV_S256_R8_LOAD(8)
    KFV_S256_R8(16)
    KFV_S256_R8(24)
    KFV_S256_R8(32)
    KFV_S256_R8(40)
    KFV_S256_R8(48)
    KFV_S256_R8(56)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// ---------------------------------------------------------------- SHA-512 rounds

constexpr std::uint64_t K512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// SHA-384 starts from these words instead of SHA-512's; that and the shorter output are its only
// differences.
constexpr std::uint64_t kSHA384Init[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                          0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                          0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
constexpr std::uint64_t kSHA512Init[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                          0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                          0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

#define KFV_S512_S0(x) (RotR64(x, 28) ^ RotR64(x, 34) ^ RotR64(x, 39))
#define KFV_S512_S1(x) (RotR64(x, 14) ^ RotR64(x, 18) ^ RotR64(x, 41))
#define KFV_S512_s0(x) (RotR64(x, 1) ^ RotR64(x, 8) ^ ((x) >> 7))
#define KFV_S512_s1(x) (RotR64(x, 19) ^ RotR64(x, 61) ^ ((x) >> 6))

#define KFV_S512_ROUND(a, b, c, d, e, f, g, h, w, k)                     \
  {                                                                      \
    std::uint64_t t1 = h + KFV_S512_S1(e) + KFV_SHA_CH(e, f, g) + k + w; \
    std::uint64_t t2 = KFV_S512_S0(a) + KFV_SHA_MAJ(a, b, c);            \
    d += t1;                                                             \
    h = t1 + t2;                                                         \
  }
// Same in-place window as the SHA-256 schedule, with the 64-bit sigma functions.
#define KFV_S512_W(i) (W[(i)&15] += KFV_S512_s1(W[((i)-2) & 15]) + W[((i)-7) & 15] + KFV_S512_s0(W[((i)-15) & 15]))
#define KFV_S512_R8_LOAD(i) KFV_SHA2_R8(KFV_S512_ROUND, KFV_SHA2_LOADED, K512, i)
#define KFV_S512_R8(i) KFV_SHA2_R8(KFV_S512_ROUND, KFV_S512_W, K512, i)

// 128-byte blocks, sixteen big-endian 64-bit words each, 80 rounds, chained through state as in
// SHA256Compress.
void SHA512Compress(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 128) {
    std::uint64_t W[16];
    for (int i = 0; i < 16; ++i) W[i] = LoadBE64(data + 8 * i);
    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    KFV_S512_R8_LOAD(0)
    KFV_S512_R8_LOAD(8)
    KFV_S512_R8(16)
    KFV_S512_R8(24)
    KFV_S512_R8(32)
    KFV_S512_R8(40)
    KFV_S512_R8(48)
    KFV_S512_R8(56)
    KFV_S512_R8(64)
    KFV_S512_R8(72)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// Block buffering shared by SHA-256 (64-byte blocks) and SHA-384/512 (128):
// tops up the waiting block, compresses whole blocks straight from the input
// and keeps the rest.
template <std::uint32_t kBlock, class Compress>
inline void AbsorbBlocks(std::uint8_t* buffer, std::uint32_t& index, const std::uint8_t* p, std::uint32_t size,
                         Compress compress) {
  // kBlock must be a power of two for the masks below, and index stays in 0..kBlock-1 between
  // calls. For example, with index 60, size 10 and kBlock 64: 4 bytes fill the buffer and it is
  // compressed, then the other 6 are kept with index 6.
  if (index != 0) {
    const std::uint32_t take = std::min<std::uint32_t>(kBlock - index, size);
    std::memcpy(buffer + index, p, take);
    index += take;
    p += take;
    size -= take;
    // The buffer is still short, so the whole input was absorbed and nothing is left to compress.
    if (index < kBlock) return;
    compress(buffer, 1);
    index = 0;
  }
  if (size >= kBlock) {
    compress(p, size / kBlock);
    // For example, size 200 with kBlock 64: three blocks are compressed, p advances 192, and 8
    // bytes remain.
    p += size & ~(kBlock - 1);
    size &= kBlock - 1;
  }
  // index is 0 here (it started at 0 or its block was just compressed), so the tail is copied to
  // the start of the buffer.
  if (size > 0) {
    std::memcpy(buffer, p, size);
    index = size;
  }
}

// Appends the 0x80 marker and zeros up to the length field in the last
// eighth of a block; the caller stores the length and compresses.
template <std::uint32_t kBlock, class Compress>
inline void PadToLengthField(std::uint8_t* buffer, std::uint32_t& index, Compress compress) {
  // 56 for 64-byte blocks and 112 for 128-byte ones: the length field takes the last 8 or 16
  // bytes.
  constexpr std::uint32_t kLengthAt = kBlock - kBlock / 8;
  // index < kBlock on entry, so the marker always fits in the current block.
  buffer[index++] = 0x80;
  // For example, index 56 becomes 57, past 56: the rest is zeroed and compressed, and the length
  // goes into a fresh all-zero block. Index 55 becomes 56 and fits.
  if (index > kLengthAt) {
    std::memset(buffer + index, 0, kBlock - index);
    compress(buffer, 1);
    index = 0;
  }
  // Clears up to the length field; this is zero bytes when the marker ended exactly at kLengthAt.
  std::memset(buffer + index, 0, kLengthAt - index);
}

}  // namespace

// ---------------------------------------------------------------- MD5

void MD5Init(TMD5Context& Context) {
  Context.State[0] = 0x67452301;
  Context.State[1] = 0xefcdab89;
  Context.State[2] = 0x98badcfe;
  Context.State[3] = 0x10325476;
  // Count holds the length in bits, low word first.
  Context.Count[0] = Context.Count[1] = 0;
  std::memset(Context.Buffer, 0, sizeof Context.Buffer);
}

void MD5Update(TMD5Context& Context, const void* Data, std::size_t Count) {
  const auto* p = static_cast<const std::uint8_t*>(Data);
  // Bytes already buffered, worked out from the bit count before this call's length is added. For
  // example, Count[0] = 80 bits means 10 bytes are waiting.
  std::size_t index = (Context.Count[0] >> 3) & 63;
  // The bit count is modulo 2^64, as RFC 1321 defines it.
  const std::uint64_t bits = ((std::uint64_t(Context.Count[1]) << 32) | Context.Count[0]) + (std::uint64_t(Count) << 3);
  Context.Count[0] = std::uint32_t(bits);
  Context.Count[1] = std::uint32_t(bits >> 32);
  // The same three phases as AbsorbBlocks, but with size_t sizes and no separate index, since the
  // index comes from Count.
  if (index != 0) {
    const std::size_t take = std::min<std::size_t>(64 - index, Count);
    std::memcpy(Context.Buffer + index, p, take);
    index += take;
    p += take;
    Count -= take;
    if (index < 64) return;
    // No index reset is needed, because the next call recomputes the index from Count.
    MD5Transform(Context.State, Context.Buffer, 1);
  }
  if (Count >= 64) {
    MD5Transform(Context.State, p, Count / 64);
    p += Count & ~std::size_t(63);
    Count &= 63;
  }
  // A partly filled buffer returned earlier, so anything left here starts at byte 0.
  if (Count > 0) std::memcpy(Context.Buffer, p, Count);
}

// The length is captured before padding because the padding's own MD5Update calls advance Count.
void MD5Final(TMD5Context& Context, std::uint8_t* Digest16) {
  std::uint8_t length[8];
  StoreLE32(length, Context.Count[0]);
  StoreLE32(length + 4, Context.Count[1]);
  const std::size_t index = (Context.Count[0] >> 3) & 63;
  // A single 0x80 byte followed by zeros.
  static constexpr std::uint8_t kPadding[64] = {0x80};
  // Brings the buffered bytes to 56 mod 64. For example, index 60 takes 60 bytes: one block is
  // compressed and 56 stay. Index 0 takes 56. The 8 length bytes then complete a block, which
  // MD5Update compresses.
  MD5Update(Context, kPadding, index < 56 ? 56 - index : 120 - index);
  MD5Update(Context, length, 8);
  // The digest is the four state words, each least significant byte first.
  for (int i = 0; i < 4; ++i) StoreLE32(Digest16 + 4 * i, Context.State[i]);
  // The whole context is zeroed, so it needs MD5Init again before reuse.
  Wipe(&Context, sizeof Context);
}

void MD5Final(TMD5Context& Context, TMD5Digest& Digest) { MD5Final(Context, Digest.data()); }

TMD5Digest MD5Digest(std::string_view Data) {
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, Data.data(), Data.size());
  TMD5Digest digest;
  MD5Final(context, digest);
  return digest;
}

// Raw digest bytes in a std::string, which may contain zero bytes.
std::string MD5DigestToBytes(const TMD5Digest& Digest) {
  return std::string(reinterpret_cast<const char*>(Digest.data()), Digest.size());
}

// Two characters per byte, high nibble first, so 16 bytes give 32 characters.
std::string MD5DigestToHex(const TMD5Digest& Digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (std::size_t i = 0; i < 16; ++i) {
    out[2 * i] = kHex[Digest[i] >> 4];
    out[2 * i + 1] = kHex[Digest[i] & 15];
  }
  return out;
}

// ---------------------------------------------------------------- SHA-256

TBRKSHA256::~TBRKSHA256() { Burn(); }

// Clears the length, buffered bytes and state, and drops fInitialized so that Update and Final
// throw until the next Init.
void TBRKSHA256::Burn() {
  LenHi = LenLo = 0;
  Index = 0;
  Wipe(HashBuffer, sizeof HashBuffer);
  Wipe(CurrentHash, sizeof CurrentHash);
  fInitialized = false;
}

void TBRKSHA256::Init() {
  // Burn comes first so that buffered bytes or a length left from an unfinished run do not carry
  // into the new message.
  Burn();
  std::memcpy(CurrentHash, kSHA256Init, sizeof CurrentHash);
  fInitialized = true;
}

void TBRKSHA256::Update(const void* Buffer, std::uint32_t Size) {
  if (!fInitialized) throw EBRKHash(kHashNotInitialized);
  // The bit count is kept in two 32-bit halves. Shifting Size by 3 can lose its top three bits,
  // and Size >> 29 carries them into LenHi. For example, Size 2^29 gives bitsLo 0 and LenHi + 1,
  // which is 2^32 bits.
  const std::uint32_t bitsLo = Size << 3;
  LenHi += Size >> 29;
  LenLo += bitsLo;
  // The unsigned sum wrapped, so one carry goes into the high word.
  if (LenLo < bitsLo) ++LenHi;
  AbsorbBlocks<64>(HashBuffer, Index, static_cast<const std::uint8_t*>(Buffer), Size,
                   [this](const std::uint8_t* data, std::size_t blocks) { SHA256Compress(CurrentHash, data, blocks); });
}

// Pads, stores the length big-endian with the high word at byte 56 and the low word at byte 60,
// compresses the last block, writes the eight state words big-endian (32 bytes), then burns.
void TBRKSHA256::Final(std::uint8_t* Digest) {
  if (!fInitialized) throw EBRKHash(kHashNotInitialized);
  PadToLengthField<64>(HashBuffer, Index, [this](const std::uint8_t* data, std::size_t blocks) {
    SHA256Compress(CurrentHash, data, blocks);
  });
  StoreBE32(HashBuffer + 56, LenHi);
  StoreBE32(HashBuffer + 60, LenLo);
  SHA256Compress(CurrentHash, HashBuffer, 1);
  for (int i = 0; i < 8; ++i) StoreBE32(Digest + 4 * i, CurrentHash[i]);
  Burn();
}

// ---------------------------------------------------------------- SHA-384/512

TBRKSHA512Base::~TBRKSHA512Base() { TBRKSHA512Base::Burn(); }

void TBRKSHA512Base::Burn() {
  LenHi = LenLo = 0;
  Index = 0;
  Wipe(HashBuffer, sizeof HashBuffer);
  Wipe(CurrentHash, sizeof CurrentHash);
  fInitialized = false;
}

// Size is at most 2^32-1, so bits stays below 2^35 without overflow; LenHi only grows when LenLo
// wraps past 2^64.
void TBRKSHA512Base::Update(const void* Buffer, std::uint32_t Size) {
  if (!fInitialized) throw EBRKHash(kHashNotInitialized);
  const std::uint64_t bits = std::uint64_t(Size) << 3;
  LenLo += bits;
  if (LenLo < bits) ++LenHi;
  AbsorbBlocks<128>(
      HashBuffer, Index, static_cast<const std::uint8_t*>(Buffer), Size,
      [this](const std::uint8_t* data, std::size_t blocks) { SHA512Compress(CurrentHash, data, blocks); });
}

// Does not check fInitialized itself; both Final methods do so before calling it.
void TBRKSHA512Base::FinishBlocks() {
  PadToLengthField<128>(HashBuffer, Index, [this](const std::uint8_t* data, std::size_t blocks) {
    SHA512Compress(CurrentHash, data, blocks);
  });
  // The 128-bit length goes big-endian into bytes 112..127, high half first.
  StoreBE64(HashBuffer + 112, LenHi);
  StoreBE64(HashBuffer + 120, LenLo);
  SHA512Compress(CurrentHash, HashBuffer, 1);
}

void TBRKSHA384::Init() {
  Burn();
  std::memcpy(CurrentHash, kSHA384Init, sizeof CurrentHash);
  fInitialized = true;
}

void TBRKSHA384::Final(std::uint8_t* Digest) {
  if (!fInitialized) throw EBRKHash(kHashNotInitialized);
  FinishBlocks();
  // SHA-384 outputs only the first six state words (48 bytes); the other two are dropped.
  for (int i = 0; i < 6; ++i) StoreBE64(Digest + 8 * i, CurrentHash[i]);
  Burn();
}

void TBRKSHA512::Init() {
  Burn();
  std::memcpy(CurrentHash, kSHA512Init, sizeof CurrentHash);
  fInitialized = true;
}

void TBRKSHA512::Final(std::uint8_t* Digest) {
  if (!fInitialized) throw EBRKHash(kHashNotInitialized);
  FinishBlocks();
  // All eight state words, 64 bytes.
  for (int i = 0; i < 8; ++i) StoreBE64(Digest + 8 * i, CurrentHash[i]);
  Burn();
}

// ---------------------------------------------------------------- one-shot

namespace {

// THash must provide kDigestSize, Init, Update and Final.
template <class THash>
std::string OneShot(std::string_view Data) {
  THash hash;
  hash.Init();
  // Update takes 32-bit sizes; larger inputs go in slices.
  constexpr std::size_t kSlice = std::size_t(1) << 30;
  std::size_t pos = 0;
  while (pos < Data.size()) {
    // For example, a 3 GiB input goes in three slices of 2^30 bytes. Empty input skips the loop,
    // and Final pads the empty message.
    const std::size_t n = std::min(kSlice, Data.size() - pos);
    hash.Update(Data.data() + pos, static_cast<std::uint32_t>(n));
    pos += n;
  }
  // The string is sized to the digest before Final writes into its storage.
  std::string out(THash::kDigestSize, '\0');
  hash.Final(reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

}  // namespace

// These return raw digest bytes, not hexadecimal text.
std::string SHA256Digest(std::string_view Data) { return OneShot<TBRKSHA256>(Data); }
std::string SHA384Digest(std::string_view Data) { return OneShot<TBRKSHA384>(Data); }
std::string SHA512Digest(std::string_view Data) { return OneShot<TBRKSHA512>(Data); }

}  // namespace kfv
