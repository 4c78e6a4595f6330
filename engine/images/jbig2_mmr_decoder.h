#pragma once
// MMR (ITU-T T.6 without EOL) decoding of JBIG2 generic regions, over the
// shared T.4 code tables.

#include <cstdint>
#include <vector>

#include "engine/images/jbig2_reader.h"

namespace kfv {

class TJBIG2MMRDecoder {
 public:
  explicit TJBIG2MMRDecoder(TJBIG2Reader& Reader) : reader(Reader) {}

  // Starts at the reader's byte position with an empty bit buffer.
  void reset();
  void Initialize() { reset(); }
  // 0 pass, 1 horizontal, 2 V0, 3 VR1, 4 VL1, 5 VR2, 6 VL2, 7 VR3, 8 VL3;
  // an invalid code reads as pass and consumes nothing.
  int get2DCode();
  // One code word of a run; an invalid one consumes a bit and gives 1, so
  // decoding always advances.
  int getWhiteCode();
  int getBlackCode();
  uint32_t Peek24Bits() const { return peek(24); }
  // Entries each changing-element list of a Width-wide region needs: one a
  // pixel at most, and no more than the bits of code left (each change
  // takes at least one).
  size_t changeListSize(int32_t Width) const;
  // Decodes Height rows of Width pixels packed 8 to a byte (1 black, the
  // first in the most significant bit; the rows white when given), Stride
  // bytes apart, each a T.6 coding line against the row above (white above
  // the first).
  void decodeRows(uint8_t* Pixels, int32_t Width, int32_t Height, size_t Stride);
  // Leaves the reader Length bytes after the reset, or, with a negative
  // Length, after the data used (an end-of-facsimile block included), on a byte.
  void finish(int64_t Length);
  int64_t BytesRead() const { return int64_t((bitPosition + 7) / 8); }
  // Bytes the decoder holds between regions (its change lists).
  size_t heldBytes() const { return (refLine.capacity() + codingLine.capacity()) * sizeof(int32_t); }

 private:
  uint32_t peek(int Bits) const;
  void skip(int Bits) { bitPosition += uint64_t(Bits); }
  int runCode(bool Black);

  TJBIG2Reader& reader;
  size_t start = 0;
  uint64_t bitPosition = 0;  // bits consumed since the reset
  std::vector<int32_t> refLine, codingLine;
};

}  // namespace kfv
