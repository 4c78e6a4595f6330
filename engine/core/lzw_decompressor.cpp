/*
 * Decodes LZW data into a byte string capped at GetDecodedSizeLimit(). InitDecoder pads a copy of
 * the input and resets the table, ReadCode pulls codes of the current width in either bit order,
 * and Run emits table strings, adding one entry per code. Entries point into the output, a side
 * arena or a fixed byte table, so an entry whose string lies contiguously in the output needs no
 * copy. An allocation failure gives an empty result.
 */
#include "engine/core/lzw_decompressor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace kfv {

namespace {

// Storage for the single-byte entries: entry i points at offset i here.
constexpr std::array<uint8_t, 256> kSingleBytes = [] {
  std::array<uint8_t, 256> a{};
  for (int i = 0; i < 256; ++i) a[size_t(i)] = uint8_t(i);
  return a;
}();

constexpr uint32_t kNoCode = 0xFFFFFFFFu;

}  // namespace

TPDFLZWDecompressor::TPDFLZWDecompressor() : FDictionary(4096) {}

void TPDFLZWDecompressor::SetInitialCodeSize(int Value) { FInitialCodeSize = std::clamp(Value, 2, 12); }

void TPDFLZWDecompressor::SetCodeSize(int Size) {
  FCodeSize = Size;
  FBitMask = (1u << Size) - 1;
  // For 9-bit codes the switch point is 511, or 510 with early change; Run widens once the slot
  // just filled equals it.
  FChangeCode = FEarlyChange ? (1u << Size) - 2 : (1u << Size) - 1;
}

void TPDFLZWDecompressor::InitDecoder(std::string_view Input) {
  FInput.assign(Input);
  // Three zero bytes past the data let ReadCode load its 24-bit window without checking each byte.
  FInput.append(3, '\0');
  FInputLen = FInput.size();
  FInputPos = 0;
  FBitPos = 0;
  SetCodeSize(FInitialCodeSize);
  FClearCode = 1u << (FInitialCodeSize - 1);
  FEOICode = FClearCode + 1;
  FNextCode = FEOICode + 1;
  std::fill(FDictionary.begin(), FDictionary.end(), TEntry{});
  for (uint32_t i = 0; i < 256; ++i) FDictionary[i] = TEntry{3, 1, i};
}

uint32_t TPDFLZWDecompressor::ReadCode() {
  // The same end test for both fill orders: three bytes are always readable.
  if (FInputPos + 2 >= FInputLen) return FEOICode;
  const auto* p = reinterpret_cast<const uint8_t*>(FInput.data()) + FInputPos;
  uint32_t code;
  if (FFillOrder == TPDFLZWFillOrder::foTop) {
    const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    // For FBitPos 3 and 9-bit codes the shift is 12 and the mask 0x1FF; at most 7 + 12 bits are
    // used, so 24 always suffice.
    code = (v >> (24 - FBitPos - unsigned(FCodeSize))) & FBitMask;
  } else {
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    code = (v >> FBitPos) & FBitMask;
  }
  const unsigned bits = FBitPos + unsigned(FCodeSize);
  FInputPos += bits >> 3;
  FBitPos = bits & 7;
  return code;
}

std::string TPDFLZWDecompressor::Decompress(std::string_view Input) {
  try {
    return Run(Input);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::string TPDFLZWDecompressor::Run(std::string_view Input) {
  InitDecoder(Input);
  const uint64_t limit64 = GetDecodedSizeLimit();
  // The cap keeps sums such as outLen + len, and the doubling in room, from wrapping.
  const size_t limit = limit64 > SIZE_MAX / 4 ? SIZE_MAX / 4 : size_t(limit64);
  std::string out;
  size_t outLen = 0;
  std::string arena;

  auto source = [&](const TEntry& e) -> const uint8_t* {
    switch (e.Where) {
      case 1: return reinterpret_cast<const uint8_t*>(out.data()) + e.Off;
      case 2: return reinterpret_cast<const uint8_t*>(arena.data()) + e.Off;
      case 3: return kSingleBytes.data() + e.Off;
      default: return nullptr;
    }
  };
  // Appends Len bytes of room; false when that would pass the limit (the output is then
  // filled up to the limit by the caller's copy of what fits).
  auto room = [&](size_t len) -> bool {
    if (outLen + len > out.size()) {
      size_t cap = std::max<size_t>({out.size() * 2, outLen + len, 4096});
      out.resize(std::min(cap, std::max(limit, outLen + len)));
    }
    return true;
  };
  // Emits entry E; returns false once the limit is reached.
  auto emit = [&](const TEntry& e) -> bool {
    if (e.Len == 0) return true;
    size_t len = e.Len;
    bool full = false;
    if (outLen + len > limit) {
      // Example: limit 100, outLen 98 and Len 5 copy 2 bytes and report the output full.
      len = limit - outLen;
      full = true;
    }
    // room comes before source(e) because growing out can move its buffer, and an entry that lies
    // in out must be read from the new one.
    room(len);
    std::memcpy(out.data() + outLen, source(e), len);
    outLen += len;
    return !full;
  };
  auto emitByte = [&](uint8_t b) -> bool {
    if (outLen + 1 > limit) return false;
    room(1);
    out[outLen++] = char(b);
    return true;
  };

  // lastCode: the code whose entry equals the bytes just emitted at lastStart (so that
  // entry + next byte is the output slice that follows), or kNoCode.
  uint32_t lastCode = kNoCode;
  size_t lastStart = 0;

  auto finish = [&]() {
    out.resize(outLen);
    return out;
  };

  uint32_t prev = ReadCode();
  // One leading clear is skipped, and the first code is emitted with no entry added.
  if (prev == FClearCode) prev = ReadCode();
  if (prev != FEOICode) {
    lastStart = outLen;
    if (!emit(FDictionary[prev])) return finish();
    lastCode = prev;
  }
  for (;;) {
    const uint32_t code = ReadCode();
    if (code == FEOICode) break;
    // A clear restores the initial width and rewinds FNextCode; table entries and prev keep their
    // values.
    if (code == FClearCode) {
      SetCodeSize(FInitialCodeSize);
      FNextCode = FClearCode + 1;
      continue;
    }
    const size_t start = outLen;
    const TEntry prevEntry = FDictionary[prev];
    if (code < FNextCode) {
      const TEntry cur = FDictionary[code];
      if (!emit(cur)) return finish();
      if (cur.Len != 0) {
        TEntry added;
        if (prevEntry.Len == 0) {
          added = TEntry{1, 1, start};
        } else if (lastCode == prev && lastStart + prevEntry.Len == start) {
          // prev's bytes end where this output begins, so prev + first byte is one slice: "AB" at
          // 10 and output from 12 give offset 10, length 3.
          added = TEntry{1, prevEntry.Len + 1, lastStart};
        } else {
          // prev's string is not where this code's output begins: copy it aside.
          if (arena.size() + prevEntry.Len + 1 > limit) return finish();
          const size_t off = arena.size();
          const uint8_t* src = source(prevEntry);
          // An arena-to-arena copy goes by offset, since resize can move the buffer that a source
          // pointer would point into.
          if (prevEntry.Where == 2) {
            arena.resize(off + prevEntry.Len);
            std::memmove(arena.data() + off, arena.data() + prevEntry.Off, prevEntry.Len);
          } else {
            arena.append(reinterpret_cast<const char*>(src), prevEntry.Len);
          }
          arena.push_back(out[start]);
          added = TEntry{2, prevEntry.Len + 1, off};
        }
        FDictionary[FNextCode] = added;
      }
      lastCode = code;
      lastStart = start;
    } else {
      // Code not yet in the table: prev's string plus its own first byte.
      if (prevEntry.Len == 0) {
        FDictionary[FNextCode] = TEntry{};
      } else {
        const uint8_t first = source(prevEntry)[0];
        if (!emit(prevEntry) || !emitByte(first)) return finish();
        FDictionary[FNextCode] = TEntry{1, prevEntry.Len + 1, start};
      }
      // When code is past FNextCode, the slot filled is not code's, so lastCode is cleared.
      lastCode = (code == FNextCode) ? code : kNoCode;
      lastStart = start;
    }
    if (FNextCode == FChangeCode && FCodeSize < 12) SetCodeSize(FCodeSize + 1);
    // Slot numbers stop at 4095, so once the table is full each new entry overwrites slot 4095.
    if (FNextCode < 4095) ++FNextCode;
    prev = code;
  }
  return finish();
}

std::string TPDFLZWDecompressor::Decompress(std::string_view Input, const TPDFLZWParms& Parms) {
  std::string out = Decompress(Input);
  if (Parms.Predictor == 2) ApplyTIFFPredictorInPlace(out, Parms);
  return out;
}

}  // namespace kfv
