#pragma once
// The MQ arithmetic decoder of ITU-T T.88 Annex E with the integer (IAx,
// A.2) and symbol-ID (IAID, A.3) procedures and the context statistics the
// region procedures use.

#include <array>
#include <cstdint>

#include "engine/images/jbig2_context_stats.h"
#include "engine/images/jbig2_reader.h"

namespace kfv {

// One integer of the integer procedures or a Huffman table; IsValid false is OOB.
struct TJBIG2IntResult {
  int64_t IntValue = 0;
  bool IsValid = true;
};

// One line of T.88 Table E.1: Qe, the next states after an MPS and an LPS,
// and whether an LPS exchanges the MPS.
struct TJBIG2QeEntry {
  uint16_t Qe;
  uint8_t NMPS;
  uint8_t NLPS;
  uint8_t SWITCH;
};
// T.88 Table E.1, in the order of its index column.
inline constexpr std::array<TJBIG2QeEntry, 47> kJBIG2QeTable = {{
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
}};

// The same by a context's entry, (state index << 1) | MPS: Qe as the
// registers hold it, and the entry after an MPS and after an LPS.
struct TJBIG2MQState {
  uint32_t Qe;
  uint8_t NextMPS;
  uint8_t NextLPS;
};
inline constexpr std::array<TJBIG2MQState, 94> kJBIG2MQStates = [] {
  std::array<TJBIG2MQState, 94> t{};
  for (size_t s = 0; s < t.size(); ++s) {
    const TJBIG2QeEntry& e = kJBIG2QeTable[s >> 1];
    const uint8_t mps = uint8_t(s & 1);
    t[s] = {uint32_t(e.Qe) << 16, uint8_t(e.NMPS << 1 | mps), uint8_t(e.NLPS << 1 | (mps ^ e.SWITCH))};
  }
  return t;
}();

// The MQ registers and the read position: a value a region's inner loop
// copies into locals (stores to the statistics, bytes, could otherwise alias
// the registers) and hands back when the region is done.
struct TMQDecoder {
  uint32_t C = 0, A = 0;
  int counter = 0;
  uint32_t buffer0 = 0, buffer1 = 0;
  const uint8_t* next = nullptr;  // the byte after buffer1
  const uint8_t* end = nullptr;

  // Past the data 0xFF, as T.88 E.3.4 feeds the decoder at its end.
  uint32_t readByte() { return next < end ? *next++ : 0xFFu; }
  // BYTEIN (T.88 E.3.4).
  void byteIn() {
    if (buffer0 == 0xFF) {
      if (buffer1 > 0x8F) {
        // A marker: nothing more is read, so past the data the decoder stands still.
        counter = 8;
      } else {
        buffer0 = buffer1;
        buffer1 = readByte();
        C = C + 0xFE00 - (buffer0 << 9);
        counter = 7;
      }
    } else {
      buffer0 = buffer1;
      buffer1 = readByte();
      C = C + 0xFF00 - (buffer0 << 8);
      counter = 8;
    }
  }
  // DECODE (T.88 E.3.2) of one bit in context Context of the statistics
  // Stats: entries (state index << 1) | MPS.
  [[gnu::always_inline]] int decode(uint8_t* Stats, uint32_t Context) {
    uint8_t& cx = Stats[Context];
    const TJBIG2MQState& e = kJBIG2MQStates[cx];
    int d = cx & 1;
    A -= e.Qe;
    if (C < A) {
      if (A & 0x80000000u) return d;
      // MPS_EXCHANGE
      if (A < e.Qe) {
        d ^= 1;
        cx = e.NextLPS;
      } else {
        cx = e.NextMPS;
      }
    } else {
      C -= A;
      // LPS_EXCHANGE
      if (A < e.Qe) {
        cx = e.NextMPS;
      } else {
        d ^= 1;
        cx = e.NextLPS;
      }
      A = e.Qe;
    }
    // RENORMD: A and C are kept 16 bits to the left of T.88's registers.
    do {
      if (counter == 0) byteIn();
      A <<= 1;
      C <<= 1;
      --counter;
    } while (!(A & 0x80000000u));
    return d;
  }
};

class TArithmeticDecoder {
 public:
  explicit TArithmeticDecoder(TJBIG2Reader& Reader);

  // INITDEC at the reader's position; from then on the decoder reads on by
  // itself (the reader's position is not moved).
  void start();
  // DECODE (T.88 E.3.2) of one bit in context Context of Stats.
  int decodeBit(TJBIG2ContextStats& Stats, uint32_t Context) { return mq.decode(Stats.data(), Context); }
  // IAx: OOB when the sign is 1 and the value 0.
  void decodeInt(TJBIG2ContextStats& Stats, TJBIG2IntResult& Result);
  // IAID: CodeLen bits in contexts 1 .. 2^CodeLen - 1.
  uint32_t decodeIAID(int CodeLen, TJBIG2ContextStats& Stats);

  void ResetIntegerContexts(int SymbolCodeLength);
  // The statistics for a template: copied from PreviousStats when that has
  // the template's size, else zeroed.
  void resetGenericStats(int Template, const TJBIG2ContextStats* PreviousStats);
  void resetRefinementStats(int Template, const TJBIG2ContextStats* PreviousStats);

  // The registers, for loops that keep them in locals.
  TMQDecoder& registers() { return mq; }

  TJBIG2ContextStats genericRegionStats{2}, refinementRegionStats{2};
  TJBIG2ContextStats iadhStats{512}, iadwStats{512}, iaexStats{512}, iaaiStats{512}, iadtStats{512}, iaitStats{512},
      iafsStats{512}, iadsStats{512}, iardxStats{512}, iardyStats{512}, iardwStats{512}, iardhStats{512},
      iariStats{512}, iaidStats{2};

 private:
  TJBIG2Reader& reader;
  TMQDecoder mq;
};

}  // namespace kfv
