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
extern const std::array<TJBIG2QeEntry, 47> kJBIG2QeTable;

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
    const uint32_t state = cx;
    const TJBIG2QeEntry& e = kJBIG2QeTable[state >> 1];
    const uint32_t qe = uint32_t(e.Qe) << 16;
    int d = int(state & 1);
    A -= qe;
    if (C < A) {
      if (A & 0x80000000u) return d;
      // MPS_EXCHANGE
      if (A < qe) {
        d ^= 1;
        cx = uint8_t((e.NLPS << 1) | ((state & 1) ^ e.SWITCH));
      } else {
        cx = uint8_t((e.NMPS << 1) | (state & 1));
      }
    } else {
      C -= A;
      // LPS_EXCHANGE
      if (A < qe) {
        cx = uint8_t((e.NMPS << 1) | (state & 1));
      } else {
        d ^= 1;
        cx = uint8_t((e.NLPS << 1) | ((state & 1) ^ e.SWITCH));
      }
      A = qe;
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
