#pragma once
// The entry to JBIG2 decoding: an embedded JBIG2 stream, with the data of its
// JBIG2Globals stream, decoded to its page 1 as rows of packed pixels (8 to
// a byte, 1 black, the first in the most significant bit, the pad bits of a
// row's last byte white).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/images/jbig2_bitmap.h"

namespace kfv {

class TBRKJBIG2Decoder {
 public:
  // False for empty data, a stream without a page, a page without pixels,
  // or a stream over its budgets (LastError says why). A damaged segment
  // ends the reading: the page decoded so far is kept, LastError says why.
  bool LoadFromByteArray(std::string_view ImageData, std::string_view GlobalData);
  bool LoadFromByteArray(std::string_view ImageData) { return LoadFromByteArray(ImageData, {}); }
  // Width bytes of 0 or 1; outside the page Width zero bytes and false.
  bool GetScanline(int32_t Row, std::vector<uint8_t>& Data) const;
  // Row Row as it is kept: RowBytes() bytes of packed pixels.
  const uint8_t* Scanline(int32_t Row) const {
    return reinterpret_cast<const uint8_t*>(FPixels.data()) + size_t(Row) * RowBytes();
  }
  size_t RowBytes() const { return (size_t(FWidth) + 7) / 8; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // The rows handed over, one after another; the decoder is left empty.
  std::string TakeRows();
  const std::string& LastError() const { return FLastError; }
  // The last load failed on a budget (or memory) once the page was made, or
  // on a bitmap too large to hold: a picture that cannot be drawn within the
  // budgets, not damaged data.
  bool OverBudget() const { return FOverBudget; }

  // Limits of one stream (tests and fuzzing lower them).
  TJBIG2Budget Budget;

 private:
  std::string FPixels;  // the rows, one after another
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::string FLastError;
  bool FOverBudget = false;
};

}  // namespace kfv
