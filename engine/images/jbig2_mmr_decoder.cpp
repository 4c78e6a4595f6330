// MMR-coded generic regions: T.6 two-dimensional coding lines (T.4 4.2.1).
#include "engine/images/jbig2_mmr_decoder.h"

#include <algorithm>
#include <cstring>

#include "engine/images/t4_codes.h"

namespace kfv {

void TJBIG2MMRDecoder::reset() {
  start = reader.position();
  bitPosition = 0;
}

uint32_t TJBIG2MMRDecoder::peek(int Bits) const {
  // Past the data the bits read as 0, which no run code begins with a 1 of.
  const std::string_view d = reader.bytes();
  const uint64_t at = uint64_t(start) * 8 + bitPosition;
  const uint64_t byte = at >> 3;
  uint64_t w = 0;
  for (uint64_t i = 0; i < 5; ++i) w = (w << 8) | (byte + i < d.size() ? uint8_t(d[size_t(byte + i)]) : 0);
  w <<= 24;  // 64-bit window, first bit at bit 63
  w <<= (at & 7);
  return uint32_t(w >> (64 - Bits));
}

int TJBIG2MMRDecoder::get2DCode() {
  const TT4ModeCode m = T4DecodeMode(peek(kT4ModePeekBits));
  switch (m.Mode) {
    case TT4Mode::Pass: skip(m.Bits); return 0;
    case TT4Mode::Horizontal: skip(m.Bits); return 1;
    case TT4Mode::V0: skip(m.Bits); return 2;
    case TT4Mode::VR1: skip(m.Bits); return 3;
    case TT4Mode::VL1: skip(m.Bits); return 4;
    case TT4Mode::VR2: skip(m.Bits); return 5;
    case TT4Mode::VL2: skip(m.Bits); return 6;
    case TT4Mode::VR3: skip(m.Bits); return 7;
    case TT4Mode::VL3: skip(m.Bits); return 8;
    default: return 0;
  }
}

int TJBIG2MMRDecoder::runCode(bool Black) {
  const TT4Run r = T4DecodeRun(Black, peek(kT4RunPeekBits));
  if (r.Kind == TT4Run::Terminating || r.Kind == TT4Run::MakeUp) {
    skip(r.Bits);
    return r.Run;
  }
  skip(1);
  return 1;
}

int TJBIG2MMRDecoder::getWhiteCode() { return runCode(false); }
int TJBIG2MMRDecoder::getBlackCode() { return runCode(true); }

namespace {

// Pixels From to To (not included) of a packed row set black.
void SetBits(uint8_t* Row, int64_t From, int64_t To) {
  const int64_t b0 = From >> 3, b1 = (To - 1) >> 3;
  const uint8_t first = uint8_t(0xFF >> (From & 7)), last = uint8_t(0xFF00 >> (((To - 1) & 7) + 1));
  if (b0 == b1) {
    Row[b0] |= uint8_t(first & last);
    return;
  }
  Row[b0] |= first;
  if (b1 > b0 + 1) std::memset(Row + b0 + 1, 0xFF, size_t(b1 - b0 - 1));
  Row[b1] |= last;
}

}  // namespace

size_t TJBIG2MMRDecoder::changeListSize(int32_t Width) const {
  const uint64_t bits = uint64_t(reader.size() - std::min(start, reader.size())) * 8 + 64;
  return size_t(std::min<uint64_t>(uint64_t(std::max(Width, 0)), bits)) + 4;
}

void TJBIG2MMRDecoder::decodeRows(uint8_t* Pixels, int32_t Width, int32_t Height, size_t Stride) {
  // Changing elements of a line: positions where the colour changes, the
  // first a change to black; padded with Width so b1 and b2 always exist.
  const size_t cap = changeListSize(Width);
  refLine.assign(cap, Width);
  codingLine.assign(cap, Width);
  size_t refCount = 0;
  auto run = [&](bool Black) {
    // Make-up codes add up until a terminating code; a run past the row is
    // cut at its end, which also bounds the chain.
    int64_t total = 0;
    for (;;) {
      const int r = Black ? getBlackCode() : getWhiteCode();
      total += r;
      if (r < 64 || total > Width) break;
    }
    return total;
  };
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* row = Pixels + size_t(y) * Stride;
    size_t n = 0;
    int64_t a0 = -1;
    int color = 0;  // 0 white, 1 black
    auto fill = [&](int64_t From, int64_t To) {
      From = std::max<int64_t>(From, 0);
      To = std::min<int64_t>(To, Width);
      if (color && To > From) SetBits(row, From, To);
    };
    auto change = [&](int64_t At) {
      if (n + 1 < cap) codingLine[n++] = int32_t(std::clamp<int64_t>(At, 0, Width));
    };
    size_t bi = 0;  // search start in the reference line
    while (a0 < Width) {
      // b1: the first changing element of the reference line right of a0
      // whose colour is the opposite of a0's (index parity gives the colour).
      while (bi > 0 && refLine[bi - 1] > a0) --bi;
      while (bi < refCount && (refLine[bi] <= a0 || int(bi & 1) != color)) ++bi;
      const int64_t b1 = bi < refCount ? refLine[bi] : Width;
      const int64_t b2 = bi + 1 < refCount ? refLine[bi + 1] : Width;
      const int mode = get2DCode();
      if (mode == 0) {
        fill(a0, b2);
        a0 = b2;
        if (b2 >= Width) break;
      } else if (mode == 1) {
        const int64_t r1 = run(color == 1);
        const int64_t r2 = run(color == 0);
        const int64_t start0 = std::max<int64_t>(a0, 0);
        const int64_t a1 = std::min<int64_t>(start0 + r1, Width);
        const int64_t a2 = std::min<int64_t>(a1 + r2, Width);
        fill(start0, a1);
        change(a1);
        color ^= 1;
        fill(a1, a2);
        change(a2);
        color ^= 1;
        a0 = a2;
      } else {
        static constexpr int kOffsets[9] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
        int64_t a1 = b1 + kOffsets[mode];
        // A code that would go back leaves the line where it is.
        a1 = std::clamp<int64_t>(a1, std::max<int64_t>(a0, 0), Width);
        fill(a0, a1);
        change(a1);
        color ^= 1;
        a0 = a1;
      }
    }
    std::swap(refLine, codingLine);
    refCount = n;
    // Duplicated trailing changes at Width say nothing more.
    std::fill(refLine.begin() + ptrdiff_t(refCount), refLine.end(), Width);
  }
  // The lists were counted for this region only: they go with it.
  std::vector<int32_t>().swap(refLine);
  std::vector<int32_t>().swap(codingLine);
}

void TJBIG2MMRDecoder::finish(int64_t Length) {
  if (Length >= 0) {
    reader.setPosition(int64_t(start) + Length);
    return;
  }
  if (peek(24) == 0x001001) skip(24);  // EOFB
  reader.setPosition(int64_t(start) + BytesRead());
}

}  // namespace kfv
