// MD5 (RFC 1321) and SHA-256/384/512 (FIPS 180-4) on byte strings.
// All routines are re-entrant: contexts and digest objects belong to one caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/engine_errors.h"

namespace kfv {

// ---------------------------------------------------------------- MD5

// Incremental MD5 state: four state words, the message length in bits
// (low word first) and one block buffer; 88 bytes, cleared by MD5Final.
struct TMD5Context {
  std::uint32_t State[4];
  std::uint32_t Count[2];
  std::uint8_t Buffer[64];
};
static_assert(sizeof(TMD5Context) == 88);

// 16 bytes: the state words least significant byte first.
using TMD5Digest = std::array<std::uint8_t, 16>;

void MD5Init(TMD5Context& Context);
void MD5Update(TMD5Context& Context, const void* Data, std::size_t Count);
void MD5Final(TMD5Context& Context, std::uint8_t* Digest16);
void MD5Final(TMD5Context& Context, TMD5Digest& Digest);

TMD5Digest MD5Digest(std::string_view Data);
// The 16 digest bytes in order.
std::string MD5DigestToBytes(const TMD5Digest& Digest);
// 32 lower-case hexadecimal characters, high nibble first.
std::string MD5DigestToHex(const TMD5Digest& Digest);

// ---------------------------------------------------------------- SHA-2

class EBRKHash : public EPDFEngineError {
 public:
  using EPDFEngineError::EPDFEngineError;
};

// Base of the incremental digests. Use: Init, any number of Update, Final.
// Final writes the digest and burns the object; Update or Final without a
// fresh Init raise EBRKHash "Hash not initialized".
class TBRKHash {
 public:
  virtual ~TBRKHash() = default;
  virtual void Init() = 0;
  // Writes the class's kDigestSize bytes to Digest.
  virtual void Final(std::uint8_t* Digest) = 0;
  virtual void Burn() = 0;
  virtual void Update(const void* Buffer, std::uint32_t Size) = 0;
  bool Initialized() const { return fInitialized; }

 protected:
  TBRKHash() = default;
  TBRKHash(const TBRKHash&) = default;
  TBRKHash& operator=(const TBRKHash&) = default;
  bool fInitialized = false;
};

class TBRKSHA256 : public TBRKHash {
 public:
  static constexpr std::size_t kDigestSize = 32;
  static constexpr std::size_t kBlockSize = 64;
  TBRKSHA256() = default;
  ~TBRKSHA256() override;
  void Init() override;
  void Final(std::uint8_t* Digest) override;
  void Burn() override;
  void Update(const void* Buffer, std::uint32_t Size) override;

 private:
  std::uint32_t LenHi = 0, LenLo = 0;  // message length in bits
  std::uint32_t Index = 0;             // bytes waiting in HashBuffer
  std::uint32_t CurrentHash[8] = {};
  std::uint8_t HashBuffer[64] = {};
};

// Shared compression, length and burning of SHA-384 and SHA-512.
class TBRKSHA512Base : public TBRKHash {
 public:
  static constexpr std::size_t kBlockSize = 128;
  ~TBRKSHA512Base() override;
  void Burn() override;
  void Update(const void* Buffer, std::uint32_t Size) override;

 protected:
  TBRKSHA512Base() = default;
  // Pads the last block and leaves the final state in CurrentHash.
  void FinishBlocks();
  std::uint64_t LenHi = 0, LenLo = 0;  // message length in bits
  std::uint32_t Index = 0;
  std::uint64_t CurrentHash[8] = {};
  std::uint8_t HashBuffer[128] = {};
};

class TBRKSHA384 : public TBRKSHA512Base {
 public:
  static constexpr std::size_t kDigestSize = 48;
  void Init() override;
  void Final(std::uint8_t* Digest) override;
};

class TBRKSHA512 : public TBRKSHA512Base {
 public:
  static constexpr std::size_t kDigestSize = 64;
  void Init() override;
  void Final(std::uint8_t* Digest) override;
};

// One-shot digests of any number of bytes (also none): 32, 48 and 64 bytes.
std::string SHA256Digest(std::string_view Data);
std::string SHA384Digest(std::string_view Data);
std::string SHA512Digest(std::string_view Data);

}  // namespace kfv
