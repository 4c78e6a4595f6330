#pragma once
// Huffman decoding of JBIG2 (ITU-T T.88 Annex B): tables built from their
// lines as B.3 assigns prefixes, and the fifteen standard tables B.1 to B.15.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/images/jbig2_arithmetic_decoder.h"
#include "engine/images/jbig2_reader.h"

namespace kfv {

// RangeLength values that mark special lines.
inline constexpr int32_t kJBIG2EndOfTable = -1;
inline constexpr int32_t kJBIG2OOBLine = -2;
inline constexpr int32_t kJBIG2LowerRangeLine = -3;

struct TJBIG2HuffmanLine {
  int32_t LowValue = 0;  // a lower-range line holds the top of its range
  int32_t PrefixLength = 0;
  int32_t RangeLength = 0;
  uint32_t prefix = 0;
};

// A built table: the coded lines ordered by prefix length, and per length
// the first code and first line, so a code is found in at most 32 steps.
struct TJBIG2HuffmanTableArray {
  std::vector<TJBIG2HuffmanLine> Lines;
  std::array<uint32_t, 33> FirstCode{};
  std::array<uint32_t, 33> FirstLine{};
  std::array<uint32_t, 33> Count{};
  bool empty() const { return Lines.empty(); }
};

class THuffmanDecoder {
 public:
  explicit THuffmanDecoder(TJBIG2Reader& Reader) : reader(Reader) {}

  // Prefixes assigned as T.88 B.3 does; lines of prefix length 0 (and the
  // end-of-table line) take no code. Lines longer than 32 bits are refused.
  static TJBIG2HuffmanTableArray buildTable(const std::vector<TJBIG2HuffmanLine>& Table);
  // Reads one value; OOB (IsValid false) for the out-of-band line and for
  // bits that match no line.
  void decodeInt(const TJBIG2HuffmanTableArray& Table, TJBIG2IntResult& Result);
  uint32_t readBit() { return reader.readBit(); }
  uint32_t readBits(int Num) { return reader.readBits(Num); }
  void consumeRemainingBits() { reader.consumeRemainingBits(); }

 private:
  TJBIG2Reader& reader;
};

// The lines of T.88 Table B.n (n from 1 to 15), ready for buildTable.
const std::vector<TJBIG2HuffmanLine>& StandardHuffmanLines(int N);
// The same, built once.
const TJBIG2HuffmanTableArray& StandardHuffmanTable(int N);

}  // namespace kfv
