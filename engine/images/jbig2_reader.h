#pragma once
// The byte and bit reader every JBIG2 coder of one stream reads through, and
// the one failure of the JBIG2 layer: a stream that cannot be decoded within
// its budgets, or whose structure is broken, raises EJBIG2Error.

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace kfv {

class EJBIG2Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream over one of its budgets: the whole image fails, where a damaged
// segment only ends the reading and keeps the page decoded so far. TooLarge:
// a bitmap or the memory held is over its budget (a picture too large to
// hold); otherwise the stream works beyond what its data and pages allow,
// which a legitimate stream never does.
class EJBIG2BudgetError : public EJBIG2Error {
 public:
  EJBIG2BudgetError(const char* What, bool TooLarge) : EJBIG2Error(What), tooLarge(TooLarge) {}
  bool isTooLarge() const { return tooLarge; }

 private:
  bool tooLarge;
};

class TJBIG2Reader {
 public:
  explicit TJBIG2Reader(std::string_view Data) : data(Data) {}

  // The byte at the pointer, which then advances; past the end 0xFF, as the
  // arithmetic decoder is fed at the end of data (T.88 Annex E), and the
  // pointer stays at the end.
  uint8_t readByte() {
    if (bytePointer >= data.size()) return 0xFF;
    return uint8_t(data[bytePointer++]);
  }
  // The byte Ahead bytes after the pointer without moving (0xFF past the end).
  uint8_t peekByte(size_t Ahead = 0) const {
    return bytePointer + Ahead < data.size() ? uint8_t(data[bytePointer + Ahead]) : 0xFF;
  }
  uint32_t readBit() {
    const uint32_t byte = bytePointer < data.size() ? uint8_t(data[bytePointer]) : 0;
    const uint32_t bit = (byte >> bitPointer) & 1;
    if (bitPointer == 0) {
      bitPointer = 7;
      if (bytePointer < data.size()) ++bytePointer;
    } else {
      --bitPointer;
    }
    return bit;
  }
  // Num bits (at most 32), the first read most significant.
  uint32_t readBits(int Num) {
    uint32_t v = 0;
    for (int i = 0; i < Num; ++i) v = (v << 1) | readBit();
    return v;
  }
  // Big-endian unsigned fields of the segment headers, read byte-wise.
  uint32_t readUInt32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | readByte();
    return v;
  }
  uint16_t readUInt16() {
    const uint16_t hi = readByte();
    return uint16_t(hi << 8 | readByte());
  }
  void consumeRemainingBits() {
    if (bitPointer != 7) {
      bitPointer = 7;
      if (bytePointer < data.size()) ++bytePointer;
    }
  }
  // Moves the byte pointer, clamped to the data.
  void movePointer(int64_t Amount) { setPosition(int64_t(bytePointer) + Amount); }
  void setPosition(int64_t Pos) {
    bitPointer = 7;
    bytePointer = size_t(Pos < 0 ? 0 : (uint64_t(Pos) > data.size() ? data.size() : uint64_t(Pos)));
  }
  bool isFinished() const { return bytePointer >= data.size(); }
  size_t position() const { return bytePointer; }
  size_t size() const { return data.size(); }
  size_t remaining() const { return data.size() - bytePointer; }
  std::string_view bytes() const { return data; }

 private:
  std::string_view data;
  size_t bytePointer = 0;
  int bitPointer = 7;
};

}  // namespace kfv
