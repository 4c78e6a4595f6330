#pragma once
// Decoding of fax data (ITU-T T.4 one- and two-dimensional coding, T.6
// coding) into a 1-bit raster: rows of (Columns + 7) / 8 bytes, the leftmost
// pixel in the most significant bit, 1 for a pixel of a black run. The
// decoder only sets bits: the caller hands in a raster cleared to 0.
//
// Bounded on hostile data: reading never passes the end of the data (bits
// beyond it read as 0), runs are cut at the row's end, run sums are 64-bit,
// every two-dimensional step consumes a bit or ends the row, and a work
// budget (pixel operations) ends a decode that would take too long.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kfv {

// A fault in the fax data; what() is one of the decoder's messages.
class ECCITTError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBRKCCITTDecoder {
 public:
  // Widest row the decoder accepts; the caller's pixel budget is usually lower.
  static constexpr int kMaxColumns = 1 << 20;

  // AWidth pixels a row (1 to kMaxColumns), AHeight rows (0 or more), fill
  // order 1 (first pixel in the most significant bit) or 2, every row starting
  // on a byte boundary (AAlign), end-of-line codes padded to end on a byte
  // (APaddedEOL, two-dimensional T.4 only). ECCITTError on a bad size.
  TBRKCCITTDecoder(int AWidth, int AHeight, int AFillOrder, bool AAlign, bool APaddedEOL);

  // Bytes of one raster row, and of the whole raster.
  int RowBytes() const { return (FWidth + 7) / 8; }
  size_t RasterBytes() const { return size_t(RowBytes()) * size_t(FHeight); }

  // T.4 one-dimensional coding. False when a row ends in an end-of-line code
  // inside a white run or the data is faulty; never throws.
  bool DecodeG31D(std::span<uint8_t> Buffer, std::string_view CompData);
  // T.4 two-dimensional coding. Faults are thrown as ECCITTError.
  void DecodeG32D(std::span<uint8_t> Buffer, std::string_view CompData);
  // T.6 coding. On a fault the raster is cleared and the result is False;
  // never throws.
  bool DecodeG4(std::span<uint8_t> Buffer, std::string_view CompData);

  // The same decodes row by row: each row is decoded into a row of
  // RowBytes() cleared to 0 and handed to Sink before the next one, so that
  // the raster is never held. On a fault the rows handed on stay handed on.
  using TRowSink = std::function<void(const uint8_t* Row)>;
  bool DecodeG31D(std::string_view CompData, const TRowSink& Sink);
  void DecodeG32D(std::string_view CompData, const TRowSink& Sink);
  bool DecodeG4(std::string_view CompData, const TRowSink& Sink);

  // Pixel operations a decode may spend before it fails.
  int64_t MaxWork = int64_t(1) << 31;
  // The message of the last failed DecodeG31D or DecodeG4 (empty after success).
  const std::string& LastError() const { return FLastError; }
  // After a successful DecodeG4: why rows were left white (an unknown code
  // ended the rows with data left that is no end of the image); else empty.
  const std::string& Diagnostic() const { return FDiagnostic; }

 private:
  void Start(std::span<uint8_t> Buffer, std::string_view CompData);
  // Rows decoded by Rows into Sink; a decoding error is kept in FLastError.
  bool DecodeRows(std::string_view CompData, const TRowSink& Sink, bool (TBRKCCITTDecoder::*Rows)());
  bool G31D();
  void G32D();
  bool G4();
  // Row R to decode into, and its end (handed to the sink in row mode).
  uint8_t* RowAt(int R);
  void EndRow();
  uint32_t Peek(int N) const;
  void Skip(int N);
  bool AtEnd() const { return FByteIndex >= FCompData.size(); }
  void AlignRow();
  void Spend(int64_t Work);

  int64_t ReadRun(bool Black, bool& EOL);
  void AddChange(int Position);
  void FinishRow();
  // One-dimensional row; false when it ended in an end-of-line code in place of a white code.
  bool DecodeRow1D(uint8_t* Row);
  // Two-dimensional row against the reference row; Group4 selects T.6's rules.
  void DecodeRow2D(uint8_t* Row, bool Group4);
  void Uncompressed(uint8_t* Row, int& A0, bool& Black);
  void FillBlackRun(uint8_t* Row, int Count, int BitOffset);
  // Eleven or more 0 bits and a 1 (an end-of-line code with fill bits); the
  // position is unchanged when they are not there.
  bool SkipPaddedEOL();
  // Whether a 1 bit is left from the position on.
  bool DataLeft() const;
  void FindNextEOL();
  bool ExpectEOL(bool IsFirst);

  // The data read: the caller's (fill order 1, not copied: a page's fax
  // data can be tens of megabytes) or FReversed.
  std::span<const uint8_t> FCompData;
  std::vector<uint8_t> FReversed;  // fill order 2: the data with each byte's bits reversed
  int FWidth = 0;
  int FHeight = 0;
  int FFillOrder = 1;
  bool FPaddedEOL = false;
  bool FEncodedByteAlign = false;
  int FBitIndex = 0;      // 0 = the most significant bit of the byte
  size_t FByteIndex = 0;  // may pass the end: the bits there read as 0
  std::vector<int> FRefChanges, FCurChanges;
  int FCurChangeCount = 0;
  int FRefSearchStart = 0;
  bool FGroup4 = false;        // T.6: rows are aligned at their end
  uint8_t* FRaster = nullptr;  // the whole raster, or nullptr in row mode
  const TRowSink* FSink = nullptr;
  std::vector<uint8_t> FRow;  // row mode: the row being decoded
  int64_t FWork = 0;
  std::string FLastError;
  bool FStopped = false;  // an unknown T.6 code has ended the rows
  std::string FDiagnostic;
};

// T.6 data of an all-white image at least Height rows high: Height / 8 + 1
// bytes of 0xFF (each 1 bit a V0 code word against an all-white row).
std::string BlankG4Data(int Height, int Width);

}  // namespace kfv
