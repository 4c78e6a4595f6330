/*
 * Implements RC4 and AES-CBC over byte strings, with every AES table computed at compile time from
 * GF(2^8) arithmetic. A public call checks its sizes, then one of the CBCEncryptAny/CBCDecryptAny
 * dispatchers picks the key-size template. That template expands a KeySchedule and runs the block
 * routines over little-endian column words. Decryption uses the equivalent inverse cipher: its own
 * reversed schedule, with groups of four blocks decrypted together. AESEncryptWithIV adds a fresh
 * IV and PKCS #7 padding, which AESDecryptWithIV checks and strips.
 */
#include "engine/core/ciphers.h"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <utility>

#include "engine/core/byte_order.h"

namespace kfv {
namespace {

// ---------------------------------------------------------------- AES tables
// Built by the compiler from the field arithmetic of FIPS 197, so they are
// constant data with no run-time set-up. State words are little-endian
// columns: byte r of word c is row r of column c.

constexpr std::uint8_t GMul(std::uint8_t a, std::uint8_t b) {
  // Shift-and-add multiplication in GF(2^8): each set bit of b adds the current a, and a is
  // doubled modulo x^8+x^4+x^3+x+1, the 0x1b folding back the bit shifted out; GMul(0x80, 2) gives
  // 0x1b.
  std::uint8_t p = 0;
  while (b != 0) {
    if (b & 1) p ^= a;
    a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    b >>= 1;
  }
  return p;
}

constexpr std::uint8_t GInverse(std::uint8_t x) {
  // x^254 by square and multiply; 0 maps to 0.
  std::uint8_t result = 1, base = x;
  // For nonzero x, x^255 is 1, so x^254 is its inverse; the loop walks the eight bits of 254.
  for (int e = 254; e != 0; e >>= 1) {
    if (e & 1) result = GMul(result, base);
    base = GMul(base, base);
  }
  return x == 0 ? 0 : result;
}

// Used only with n from 1 to 4, so neither shift reaches 8.
constexpr std::uint8_t RotL8(std::uint8_t x, int n) { return static_cast<std::uint8_t>((x << n) | (x >> (8 - n))); }

// b0 is the lowest byte, so b0..b3 are rows 0..3 of one column.
constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return std::uint32_t(b0) | (std::uint32_t(b1) << 8) | (std::uint32_t(b2) << 16) | (std::uint32_t(b3) << 24);
}

// S and Si are the forward and inverse S-boxes; Te[r] and Td[r] are the round tables for the byte
// taken from row r, each already rotated into place.
struct AESTables {
  std::uint8_t S[256] = {};
  std::uint8_t Si[256] = {};
  std::uint32_t Te[4][256] = {};
  std::uint32_t Td[4][256] = {};
};

constexpr AESTables MakeAESTables() {
  AESTables t;
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t b = GInverse(static_cast<std::uint8_t>(x));
    // Affine step of the S-box; for x = 0 the inverse is 0, so s = 0x63, the value the
    // static_assert checks.
    const std::uint8_t s = b ^ RotL8(b, 1) ^ RotL8(b, 2) ^ RotL8(b, 3) ^ RotL8(b, 4) ^ 0x63;
    t.S[x] = s;
    // S is a bijection, so filling Si at index s builds its exact inverse.
    t.Si[s] = static_cast<std::uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = t.S[x];
    // Te merges SubBytes with one MixColumns column (2s, s, s, 3s); Td starts from Si[x], so it
    // merges InvSubBytes with the InvMixColumns column (14, 9, 13, 11).
    const std::uint32_t e = Word(GMul(s, 2), s, s, GMul(s, 3));
    const std::uint8_t si = t.Si[x];
    const std::uint32_t d = Word(GMul(si, 14), GMul(si, 9), GMul(si, 13), GMul(si, 11));
    for (int r = 0; r < 4; ++r) {
      // Rotating by 8r moves row 0's byte to row r, so Te[r][x] is the contribution of a byte that
      // sits in row r.
      t.Te[r][x] = std::rotl(e, 8 * r);
      t.Td[r][x] = std::rotl(d, 8 * r);
    }
  }
  return t;
}

constexpr AESTables kAES = MakeAESTables();
// A wrong table generator fails the build here instead of producing bad ciphertext.
static_assert(kAES.S[0x00] == 0x63 && kAES.S[0x53] == 0xed && kAES.Si[0x63] == 0x00);

// Powers of x in GF(2^8): each is the previous doubled, so 0x80 doubled wraps to 0x1b. AES-128
// uses all ten, AES-192 eight and AES-256 seven.
constexpr std::uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

using byte_order::LoadLE32;
using byte_order::StoreLE32;
using byte_order::Wipe;

// The S-box applied to each of the four bytes independently.
inline std::uint32_t SubWord(std::uint32_t w) {
  return Word(kAES.S[w & 0xff], kAES.S[(w >> 8) & 0xff], kAES.S[(w >> 16) & 0xff], kAES.S[w >> 24]);
}

// ---------------------------------------------------------------- key schedules

// Up to 15 round keys of four words (AES-256).
struct KeySchedule {
  // 4 * (14 + 1) words, enough for AES-256; shorter keys use a prefix.
  std::uint32_t rk[60];
  // The round keys are erased on every exit of the function that owns the schedule.
  ~KeySchedule() { Wipe(rk, sizeof rk); }
};

// Encryption schedule for Nk key words; the trip counts are constants, so
// each key size gets its own straight expansion.
template <int Nk>
void ExpandEncryptKey(const std::uint8_t* key, std::uint32_t* w) {
  // 10, 12 or 14 rounds for 4, 6 or 8 key words.
  constexpr int Nr = Nk + 6;
  constexpr int total = 4 * (Nr + 1);
#pragma GCC unroll 8
  for (int i = 0; i < Nk; ++i) w[i] = LoadLE32(key + 4 * i);
#pragma GCC unroll 60
  for (int i = Nk; i < total; ++i) {
    std::uint32_t t = w[i - 1];
    // With little-endian words, rotr by 8 is RotWord; the round constant lands in the low byte,
    // row 0.
    if (i % Nk == 0)
      t = SubWord(std::rotr(t, 8)) ^ kRcon[i / Nk - 1];
    else if (Nk > 6 && i % Nk == 4)
      t = SubWord(t);
    w[i] = w[i - Nk] ^ t;
  }
}

// Decryption schedule of the equivalent inverse cipher: round keys reversed,
// inner ones through InvMixColumns.
template <int Nk>
void ExpandDecryptKey(const std::uint8_t* key, std::uint32_t* dk) {
  constexpr int Nr = Nk + 6;
  // Temporary forward schedule, erased at the end because it holds key material.
  std::uint32_t ek[4 * (Nr + 1)];
  ExpandEncryptKey<Nk>(key, ek);
  // The first and last round keys swap places unchanged; only the inner ones need InvMixColumns.
  for (int j = 0; j < 4; ++j) {
    dk[j] = ek[4 * Nr + j];
    dk[4 * Nr + j] = ek[j];
  }
  for (int r = 1; r < Nr; ++r) {
    for (int j = 0; j < 4; ++j) {
      const std::uint32_t w = ek[4 * (Nr - r) + j];
      // Td[r][x] contains Si[x], so indexing it with S of a byte cancels that inverse S-box and
      // leaves plain InvMixColumns of the round-key word.
      dk[4 * r + j] = kAES.Td[0][kAES.S[w & 0xff]] ^ kAES.Td[1][kAES.S[(w >> 8) & 0xff]] ^
                      kAES.Td[2][kAES.S[(w >> 16) & 0xff]] ^ kAES.Td[3][kAES.S[w >> 24]];
    }
  }
  Wipe(ek, sizeof ek);
}

// ---------------------------------------------------------------- block cipher

#define KFV_TE(r, x) kAES.Te[r][(x)]
#define KFV_TD(r, x) kAES.Td[r][(x)]

template <int Nr>
inline void EncryptBlock(const std::uint32_t* rk, std::uint32_t& s0, std::uint32_t& s1, std::uint32_t& s2,
                         std::uint32_t& s3) {
  // Initial AddRoundKey before the first full round.
  s0 ^= rk[0];
  s1 ^= rk[1];
  s2 ^= rk[2];
  s3 ^= rk[3];
#pragma GCC unroll 14
  // Each full round is four table lookups per column. Column c takes row r from column (c + r) mod
  // 4, which is ShiftRows; t0 reads s0, s1, s2, s3 for rows 0 to 3.
  for (int r = 1; r < Nr; ++r) {
    const std::uint32_t* k = rk + 4 * r;
    const std::uint32_t t0 =
        KFV_TE(0, s0 & 0xff) ^ KFV_TE(1, (s1 >> 8) & 0xff) ^ KFV_TE(2, (s2 >> 16) & 0xff) ^ KFV_TE(3, s3 >> 24) ^ k[0];
    const std::uint32_t t1 =
        KFV_TE(0, s1 & 0xff) ^ KFV_TE(1, (s2 >> 8) & 0xff) ^ KFV_TE(2, (s3 >> 16) & 0xff) ^ KFV_TE(3, s0 >> 24) ^ k[1];
    const std::uint32_t t2 =
        KFV_TE(0, s2 & 0xff) ^ KFV_TE(1, (s3 >> 8) & 0xff) ^ KFV_TE(2, (s0 >> 16) & 0xff) ^ KFV_TE(3, s1 >> 24) ^ k[2];
    const std::uint32_t t3 =
        KFV_TE(0, s3 & 0xff) ^ KFV_TE(1, (s0 >> 8) & 0xff) ^ KFV_TE(2, (s1 >> 16) & 0xff) ^ KFV_TE(3, s2 >> 24) ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The last round has no MixColumns, so it uses the bare S-box.
  const std::uint32_t* k = rk + 4 * Nr;
  const auto& S = kAES.S;
  const std::uint32_t t0 = Word(S[s0 & 0xff], S[(s1 >> 8) & 0xff], S[(s2 >> 16) & 0xff], S[s3 >> 24]) ^ k[0];
  const std::uint32_t t1 = Word(S[s1 & 0xff], S[(s2 >> 8) & 0xff], S[(s3 >> 16) & 0xff], S[s0 >> 24]) ^ k[1];
  const std::uint32_t t2 = Word(S[s2 & 0xff], S[(s3 >> 8) & 0xff], S[(s0 >> 16) & 0xff], S[s1 >> 24]) ^ k[2];
  const std::uint32_t t3 = Word(S[s3 & 0xff], S[(s0 >> 8) & 0xff], S[(s1 >> 16) & 0xff], S[s2 >> 24]) ^ k[3];
  s0 = t0;
  s1 = t1;
  s2 = t2;
  s3 = t3;
}

#undef KFV_TE

// ---------------------------------------------------------------- CBC

template <int Nk>
void CBCEncrypt(const std::uint8_t* key, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
  constexpr int Nr = Nk + 6;
  KeySchedule ks;
  ExpandEncryptKey<Nk>(key, ks.rk);
  std::uint32_t c0 = LoadLE32(iv), c1 = LoadLE32(iv + 4), c2 = LoadLE32(iv + 8), c3 = LoadLE32(iv + 12);
  // Each plaintext block is XORed into the previous ciphertext held in c0..c3 and then encrypted;
  // the result is both the output and the next chain value.
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    c0 ^= LoadLE32(in);
    c1 ^= LoadLE32(in + 4);
    c2 ^= LoadLE32(in + 8);
    c3 ^= LoadLE32(in + 12);
    EncryptBlock<Nr>(ks.rk, c0, c1, c2, c3);
    StoreLE32(out, c0);
    StoreLE32(out + 4, c1);
    StoreLE32(out + 8, c2);
    StoreLE32(out + 12, c3);
  }
}

// Several blocks through the inverse cipher side by side: CBC decryption has
// no chain between blocks, and interleaving hides the table-load latency.
template <int Nr, int N>
inline void DecryptBlocks(const std::uint32_t* rk, std::uint32_t (&s)[N][4]) {
#pragma GCC unroll 4
  // AddRoundKey with the first key of the reversed schedule, which is the last encryption round
  // key.
  for (int b = 0; b < N; ++b)
    for (int j = 0; j < 4; ++j) s[b][j] ^= rk[j];
#pragma GCC unroll 14
  for (int r = 1; r < Nr; ++r) {
    const std::uint32_t* k = rk + 4 * r;
#pragma GCC unroll 4
    for (int b = 0; b < N; ++b) {
      const std::uint32_t s0 = s[b][0], s1 = s[b][1], s2 = s[b][2], s3 = s[b][3];
      // The inverse ShiftRows takes row r from column (c - r) mod 4; s[b][0] reads rows 0 to 3
      // from s0, s3, s2 and s1.
      s[b][0] = KFV_TD(0, s0 & 0xff) ^ KFV_TD(1, (s3 >> 8) & 0xff) ^ KFV_TD(2, (s2 >> 16) & 0xff) ^
                KFV_TD(3, s1 >> 24) ^ k[0];
      s[b][1] = KFV_TD(0, s1 & 0xff) ^ KFV_TD(1, (s0 >> 8) & 0xff) ^ KFV_TD(2, (s3 >> 16) & 0xff) ^
                KFV_TD(3, s2 >> 24) ^ k[1];
      s[b][2] = KFV_TD(0, s2 & 0xff) ^ KFV_TD(1, (s1 >> 8) & 0xff) ^ KFV_TD(2, (s0 >> 16) & 0xff) ^
                KFV_TD(3, s3 >> 24) ^ k[2];
      s[b][3] = KFV_TD(0, s3 & 0xff) ^ KFV_TD(1, (s2 >> 8) & 0xff) ^ KFV_TD(2, (s1 >> 16) & 0xff) ^
                KFV_TD(3, s0 >> 24) ^ k[3];
    }
  }
  // The final inverse round has no InvMixColumns; this key is the first encryption round key,
  // copied unchanged.
  const std::uint32_t* k = rk + 4 * Nr;
  const auto& Si = kAES.Si;
#pragma GCC unroll 4
  for (int b = 0; b < N; ++b) {
    const std::uint32_t s0 = s[b][0], s1 = s[b][1], s2 = s[b][2], s3 = s[b][3];
    s[b][0] = Word(Si[s0 & 0xff], Si[(s3 >> 8) & 0xff], Si[(s2 >> 16) & 0xff], Si[s1 >> 24]) ^ k[0];
    s[b][1] = Word(Si[s1 & 0xff], Si[(s0 >> 8) & 0xff], Si[(s3 >> 16) & 0xff], Si[s2 >> 24]) ^ k[1];
    s[b][2] = Word(Si[s2 & 0xff], Si[(s1 >> 8) & 0xff], Si[(s0 >> 16) & 0xff], Si[s3 >> 24]) ^ k[2];
    s[b][3] = Word(Si[s3 & 0xff], Si[(s2 >> 8) & 0xff], Si[(s1 >> 16) & 0xff], Si[s0 >> 24]) ^ k[3];
  }
}

// N blocks of CBC decryption; chain holds the previous ciphertext block.
// in and out may be the same buffer: all input is read before any output.
template <int Nr, int N>
inline void CBCDecryptStep(const std::uint32_t* rk, std::uint32_t (&chain)[4], const std::uint8_t* in,
                           std::uint8_t* out) {
  // c keeps each ciphertext block, since it is needed for chaining after out may have overwritten
  // in.
  std::uint32_t c[N][4], s[N][4];
  for (int b = 0; b < N; ++b)
    for (int j = 0; j < 4; ++j) s[b][j] = c[b][j] = LoadLE32(in + 16 * b + 4 * j);
  DecryptBlocks<Nr, N>(rk, s);
  for (int b = 0; b < N; ++b)
    for (int j = 0; j < 4; ++j) StoreLE32(out + 16 * b + 4 * j, s[b][j] ^ (b == 0 ? chain[j] : c[b - 1][j]));
  // Carries the group's last ciphertext block into the next call.
  for (int j = 0; j < 4; ++j) chain[j] = c[N - 1][j];
}

template <int Nk>
void CBCDecrypt(const std::uint8_t* key, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
  constexpr int Nr = Nk + 6;
  KeySchedule ks;
  ExpandDecryptKey<Nk>(key, ks.rk);
  std::uint32_t chain[4] = {LoadLE32(iv), LoadLE32(iv + 4), LoadLE32(iv + 8), LoadLE32(iv + 12)};
  // Groups of four first, then single blocks; 7 blocks give one four-block step and three
  // one-block steps.
  for (; blocks >= 4; blocks -= 4, in += 64, out += 64) CBCDecryptStep<Nr, 4>(ks.rk, chain, in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) CBCDecryptStep<Nr, 1>(ks.rk, chain, in, out);
}

#undef KFV_TD

bool ValidKeyLength(std::size_t n) { return n == 16 || n == 24 || n == 32; }

// The bytes of a string, seen as unsigned.
const std::uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint8_t* Bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

// Preconditions checked by the callers: valid key length, 16-byte IV.
void CBCEncryptAny(std::string_view key, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) {
  switch (key.size()) {
    case 16: CBCEncrypt<4>(Bytes(key), iv, in, out, blocks); break;
    case 24: CBCEncrypt<6>(Bytes(key), iv, in, out, blocks); break;
    // Callers have already rejected other sizes, so the default case means a 32-byte key.
    default: CBCEncrypt<8>(Bytes(key), iv, in, out, blocks); break;
  }
}

void CBCDecryptAny(std::string_view key, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) {
  switch (key.size()) {
    case 16: CBCDecrypt<4>(Bytes(key), iv, in, out, blocks); break;
    case 24: CBCDecrypt<6>(Bytes(key), iv, in, out, blocks); break;
    default: CBCDecrypt<8>(Bytes(key), iv, in, out, blocks); break;
  }
}

// ---------------------------------------------------------------- IV source

// Four values below 0x7FFFFFFF, each stored least significant byte first.
// getrandom() is thread-safe; should it fail, a per-thread generator serves,
// since nothing depends on the IV's quality beyond being fresh.
void FreshIV(std::uint8_t iv[16]) {
  std::uint32_t v[4];
  auto* p = reinterpret_cast<std::uint8_t*>(v);
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked. EINTR retries; any other error stops the loop and
  // leaves the rest to the fallback.
  while (got < sizeof v) {
    const ssize_t r = getrandom(p + got, sizeof v - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  // On a short read the generator overwrites all four values, not only the missing bytes.
  if (got < sizeof v) {
    // Seeded once per thread, on first use, from random_device mixed with the clock and the thread
    // id.
    thread_local std::mt19937 gen(static_cast<std::uint32_t>(
        std::random_device{}() ^ std::chrono::steady_clock::now().time_since_epoch().count() ^
        std::hash<std::thread::id>{}(std::this_thread::get_id())));
    for (auto& x : v) x = gen();
  }
  for (int i = 0; i < 4; ++i) StoreLE32(iv + 4 * i, v[i] % 0x7FFFFFFFu);
}

}  // namespace

// ---------------------------------------------------------------- RC4

std::string RC4Crypt(std::string_view Key, std::string_view Data) {
  std::string out(Data);
  // Besides leaving Data unchanged, this keeps the key loop from reading key[0] of an empty key.
  if (Key.empty() || Data.empty()) return out;
  std::uint8_t S[256];
  for (int i = 0; i < 256; ++i) S[i] = static_cast<std::uint8_t>(i);
  const std::uint8_t* key = Bytes(Key);
  const std::size_t keyLen = Key.size();
  // Key bytes repeat cyclically; a running index spares a division per step.
  std::uint8_t j = 0;
  // Key scheduling: j and the swaps run modulo 256 through uint8_t wrap-around.
  for (std::size_t i = 0, k = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + S[i] + key[k]);
    std::swap(S[i], S[j]);
    if (++k == keyLen) k = 0;
  }
  std::uint8_t i = 0;
  j = 0;
  std::uint8_t* p = Bytes(out);
  for (std::size_t n = 0; n < out.size(); ++n) {
    i = static_cast<std::uint8_t>(i + 1);
    const std::uint8_t si = S[i];
    j = static_cast<std::uint8_t>(j + si);
    const std::uint8_t sj = S[j];
    S[i] = sj;
    S[j] = si;
    // si and sj are the swapped pair, so their sum still picks S[S[i] + S[j]], with the index
    // wrapping at 256.
    p[n] ^= S[static_cast<std::uint8_t>(si + sj)];
  }
  // The permutation is derived from the key, so it is erased before returning.
  Wipe(S, sizeof S);
  return out;
}

// ---------------------------------------------------------------- AES

std::string AESCBCEncrypt(std::string_view Key, std::string_view IV, std::string_view Data) {
  if (Data.empty() || !ValidKeyLength(Key.size()) || IV.size() != 16 || Data.size() % 16 != 0) return {};
  std::string out(Data.size(), '\0');
  CBCEncryptAny(Key, Bytes(IV), Bytes(Data), Bytes(out), Data.size() / 16);
  return out;
}

std::string AESCBCDecrypt(std::string_view Key, std::string_view IV, std::string_view Data) {
  if (Data.empty() || !ValidKeyLength(Key.size()) || IV.size() != 16 || Data.size() % 16 != 0) return {};
  std::string out(Data.size(), '\0');
  CBCDecryptAny(Key, Bytes(IV), Bytes(Data), Bytes(out), Data.size() / 16);
  return out;
}

std::string AESEncryptWithIV(std::string_view Key, std::string_view Plaintext) {
  if (!ValidKeyLength(Key.size())) return {};
  // Always 1 to 16 bytes. Five bytes of plaintext get 11 bytes of 0x0b (32 bytes of output with
  // the IV); 32 bytes get a whole block of 16s.
  const std::size_t pad = 16 - Plaintext.size() % 16;
  std::string out(16 + Plaintext.size() + pad, '\0');
  std::uint8_t* p = Bytes(out);
  FreshIV(p);
  // Skipped for empty text because memcpy's pointers must be valid even for a zero size.
  if (!Plaintext.empty()) std::memcpy(p + 16, Plaintext.data(), Plaintext.size());
  std::memset(p + 16 + Plaintext.size(), static_cast<int>(pad), pad);
  // Encrypt in place behind the IV.
  CBCEncryptAny(Key, p, p + 16, p + 16, (out.size() - 16) / 16);
  return out;
}

std::string AESDecryptWithIV(std::string_view Key, std::string_view Data) {
  // At most 16 bytes is an IV with no ciphertext, rejected like a partial block.
  if (Data.size() <= 16 || !ValidKeyLength(Key.size()) || (Data.size() - 16) % 16 != 0) return {};
  std::string out(Data.size() - 16, '\0');
  // The first 16 bytes of Data are the IV; the ciphertext follows it.
  CBCDecryptAny(Key, Bytes(Data), Bytes(Data) + 16, Bytes(out), out.size() / 16);
  const std::uint8_t c = static_cast<std::uint8_t>(out.back());
  // out holds at least one block, so a pad value of 1 to 16 never reaches before its start.
  if (c < 1 || c > 16) return {};
  // Every padding byte must equal the count.
  for (std::size_t k = out.size() - c; k < out.size(); ++k)
    if (static_cast<std::uint8_t>(out[k]) != c) return {};
  out.erase(out.size() - c);
  return out;
}

}  // namespace kfv
