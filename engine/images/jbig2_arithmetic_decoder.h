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

class TArithmeticDecoder {
 public:
  explicit TArithmeticDecoder(TJBIG2Reader& Reader);

  // INITDEC at the reader's position.
  void start();
  // DECODE (T.88 E.3.2) of one bit in context Context of Stats.
  int decodeBit(TJBIG2ContextStats& Stats, uint32_t Context) {
    uint8_t& cx = Stats.data()[Context];
    const TJBIG2QeEntry& e = kJBIG2QeTable[cx >> 1];
    const uint32_t qe = uint32_t(e.Qe) << 16;
    int d = cx & 1;
    A -= qe;
    if (C < A) {
      if (A & 0x80000000u) return d;
      // MPS_EXCHANGE
      if (A < qe) {
        d = 1 - d;
        cx = uint8_t((e.NLPS << 1) | (e.SWITCH ? 1 - (cx & 1) : (cx & 1)));
      } else {
        cx = uint8_t((e.NMPS << 1) | (cx & 1));
      }
    } else {
      C -= A;
      // LPS_EXCHANGE
      if (A < qe) {
        cx = uint8_t((e.NMPS << 1) | (cx & 1));
      } else {
        d = 1 - d;
        cx = uint8_t((e.NLPS << 1) | (e.SWITCH ? 1 - (cx & 1) : (cx & 1)));
      }
      A = qe;
    }
    renormalize();
    return d;
  }
  // IAx: OOB when the sign is 1 and the value 0.
  void decodeInt(TJBIG2ContextStats& Stats, TJBIG2IntResult& Result);
  // IAID: CodeLen bits in contexts 1 .. 2^CodeLen - 1.
  uint32_t decodeIAID(int CodeLen, TJBIG2ContextStats& Stats);

  void ResetIntegerContexts(int SymbolCodeLength);
  // The statistics for a template: copied from PreviousStats when that has
  // the template's size, else zeroed.
  void resetGenericStats(int Template, const TJBIG2ContextStats* PreviousStats);
  void resetRefinementStats(int Template, const TJBIG2ContextStats* PreviousStats);

  TJBIG2ContextStats genericRegionStats{2}, refinementRegionStats{2};
  TJBIG2ContextStats iadhStats{512}, iadwStats{512}, iaexStats{512}, iaaiStats{512}, iadtStats{512}, iaitStats{512},
      iafsStats{512}, iadsStats{512}, iardxStats{512}, iardyStats{512}, iardwStats{512}, iardhStats{512},
      iariStats{512}, iaidStats{2};

 private:
  void byteIn();
  void renormalize() {
    // RENORMD: A and C are kept 16 bits to the left of T.88's registers for A;
    // C is T.88's 32-bit C, compared by its high half through the shift.
    do {
      if (counter == 0) byteIn();
      A <<= 1;
      C <<= 1;
      --counter;
    } while (!(A & 0x80000000u));
  }

  TJBIG2Reader& reader;
  uint32_t buffer0 = 0, buffer1 = 0;
  uint32_t C = 0, A = 0;
  int counter = 0;
};

}  // namespace kfv
