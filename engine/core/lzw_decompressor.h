#pragma once
// LZW decoder of PDF streams (9 to 12-bit codes, 256 clears the table, 257 ends the data).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/stream_filters.h"

namespace kfv {

enum class TPDFLZWFillOrder { foBottom, foTop };  // least or most significant bit first

class TPDFLZWDecompressor {
 public:
  TPDFLZWDecompressor();

  TPDFLZWFillOrder FillOrder() const { return FFillOrder; }
  void SetFillOrder(TPDFLZWFillOrder Value) { FFillOrder = Value; }
  bool EarlyChange() const { return FEarlyChange; }
  void SetEarlyChange(bool Value) { FEarlyChange = Value; }
  int InitialCodeSize() const { return FInitialCodeSize; }
  // Clamped to 2..12 so that the table (4096 codes) always holds the clear and end codes.
  void SetInitialCodeSize(int Value);

  // Never raises; output is bounded by GetDecodedSizeLimit().
  std::string Decompress(std::string_view Input);
  // Decompress, then the TIFF predictor when Parms.Predictor is 2.
  std::string Decompress(std::string_view Input, const TPDFLZWParms& Parms);

 private:
  void InitDecoder(std::string_view Input);
  void SetCodeSize(int Size);
  uint32_t ReadCode();
  std::string Run(std::string_view Input);

  TPDFLZWFillOrder FFillOrder = TPDFLZWFillOrder::foTop;
  bool FEarlyChange = false;
  int FInitialCodeSize = 9;
  int FCodeSize = 9;
  std::string FInput;
  size_t FInputPos = 0;  // 0-based byte holding the next code's first bit
  unsigned FBitPos = 0;
  uint32_t FBitMask = 0;
  size_t FInputLen = 0;
  uint32_t FEOICode = 257;
  uint32_t FClearCode = 256;
  uint32_t FNextCode = 258;
  uint32_t FChangeCode = 0;
  // Table strings are slices of the output (or, for strings that never reached the output
  // whole, of a side arena), so a new entry costs O(1) however long its prefix is.
  struct TEntry {
    uint8_t Where = 0;  // 0 none (empty), 1 output, 2 arena, 3 the single-byte table
    uint64_t Len = 0;
    uint64_t Off = 0;
  };
  std::vector<TEntry> FDictionary;
};

}  // namespace kfv
