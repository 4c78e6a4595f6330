// The MQ decoder of ITU-T T.88 Annex E and its integer procedures (Annex A).
#include "engine/images/jbig2_arithmetic_decoder.h"

namespace kfv {

TArithmeticDecoder::TArithmeticDecoder(TJBIG2Reader& Reader) : reader(Reader) {}

void TArithmeticDecoder::start() {
  const std::string_view d = reader.bytes();
  const auto* base = reinterpret_cast<const uint8_t*>(d.data());
  mq.next = base + reader.position();
  mq.end = base + d.size();
  // buffer0 is the byte being fed into C and buffer1 the one after it, so byteIn can tell whether
  // an 0xFF is followed by a marker.
  mq.buffer0 = mq.readByte();
  mq.buffer1 = mq.readByte();
  mq.C = (mq.buffer0 ^ 0xFF) << 16;
  mq.byteIn();
  mq.C <<= 7;
  mq.counter -= 7;
  // A starts at T.88's 0x8000, held 16 bits to the left as decode keeps it.
  mq.A = 0x80000000u;
}

void TArithmeticDecoder::decodeInt(TJBIG2ContextStats& Stats, TJBIG2IntResult& Result) {
  uint32_t prev = 1;
  auto bit = [&]() {
    const int d = decodeBit(Stats, prev);
    // The context starts at 1 and takes each decoded bit; from 256 on it keeps 9 bits with bit 8
    // set, e.g. prev 300 and bit 1 give (601 & 511) | 256 = 345.
    prev = prev < 256 ? (prev << 1) | uint32_t(d) : (((prev << 1) | uint32_t(d)) & 511) | 256;
    return d;
  };
  auto bits = [&](int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | uint64_t(bit());
    return v;
  };
  const int s = bit();
  uint64_t v;
  // The prefix picks the range: 0 gives 0..3, 10 gives 4..19, 110 gives 20..83, 1110 gives
  // 84..339, 11110 gives 340..4435, and 11111 gives 4436 on.
  if (!bit())
    v = bits(2);
  else if (!bit())
    v = bits(4) + 4;
  else if (!bit())
    v = bits(6) + 20;
  else if (!bit())
    v = bits(8) + 84;
  else if (!bit())
    v = bits(12) + 340;
  else
    v = bits(32) + 4436;
  if (s && v == 0) {
    Result.IntValue = 0;
    Result.IsValid = false;
    return;
  }
  // Values past 32 bits are kept in 64 bits; callers bound what they use.
  Result.IntValue = s ? -int64_t(v) : int64_t(v);
  Result.IsValid = true;
}

uint32_t TArithmeticDecoder::decodeIAID(int CodeLen, TJBIG2ContextStats& Stats) {
  uint32_t prev = 1;
  for (int i = 0; i < CodeLen; ++i) prev = (prev << 1) | uint32_t(decodeBit(Stats, prev));
  // The leading 1 of prev is removed, e.g. CodeLen 3 and bits 101 give prev 13 and ID 5.
  return prev - (uint32_t(1) << CodeLen);
}

void TArithmeticDecoder::ResetIntegerContexts(int SymbolCodeLength) {
  for (TJBIG2ContextStats* s : {&iadhStats, &iadwStats, &iaexStats, &iaaiStats, &iadtStats, &iaitStats, &iafsStats,
                                &iadsStats, &iardxStats, &iardyStats, &iardwStats, &iardhStats, &iariStats})
    s->reset();
  // 2^25 entries would take a symbol count no real dictionary comes near.
  if (SymbolCodeLength < 0 || SymbolCodeLength > 24) throw EJBIG2Error("symbol code length out of range");
  iaidStats.resize(size_t(1) << (SymbolCodeLength + 1));
}

namespace {

// Copies Previous when its size matches, zeroes Stats in place when Stats already has the size,
// else resizes it.
void ResetStats(TJBIG2ContextStats& Stats, size_t Size, const TJBIG2ContextStats* Previous) {
  if (Previous && Previous->getContextSize() == Size) {
    if (Stats.getContextSize() != Size) Stats.resize(Size);
    Stats.overwrite(*Previous);
  } else if (Stats.getContextSize() == Size) {
    Stats.reset();
  } else {
    Stats.resize(Size);
  }
}

}  // namespace

void TArithmeticDecoder::resetGenericStats(int Template, const TJBIG2ContextStats* PreviousStats) {
  // The context bits per template are 16, 13, 10 and 10; the mask keeps any Template inside the
  // table.
  static constexpr size_t kSizes[4] = {1u << 16, 1u << 13, 1u << 10, 1u << 10};
  ResetStats(genericRegionStats, kSizes[Template & 3], PreviousStats);
}

void TArithmeticDecoder::resetRefinementStats(int Template, const TJBIG2ContextStats* PreviousStats) {
  ResetStats(refinementRegionStats, (Template & 1) ? 1u << 10 : 1u << 13, PreviousStats);
}

}  // namespace kfv
