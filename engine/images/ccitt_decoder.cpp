#include "engine/images/ccitt_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "engine/images/t4_codes.h"

namespace kfv {

namespace {

std::array<uint8_t, 256> MakeReversed() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint8_t r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r = uint8_t(r | (0x80 >> b));
    t[size_t(i)] = r;
  }
  return t;
}

const std::array<uint8_t, 256> kReversed = MakeReversed();

// The most zero bits a valid uncompressed-mode code word starts with (an exit
// code after four white pixels).
constexpr int kMaxUncompressedZeros = 10;

// EOFB: two end-of-line codes.
constexpr uint32_t kEOFB = 0x001001;

}  // namespace

TBRKCCITTDecoder::TBRKCCITTDecoder(int AWidth, int AHeight, int AFillOrder, bool AAlign, bool APaddedEOL)
    : FWidth(AWidth), FHeight(AHeight), FFillOrder(AFillOrder), FPaddedEOL(APaddedEOL), FEncodedByteAlign(AAlign) {
  if (AWidth < 1 || AWidth > kMaxColumns || AHeight < 0) throw ECCITTError("The fax image has no valid size.");
  // A row has at most one changing element a pixel; three more hold the end
  // of the row for the search of b1 and b2.
  FRefChanges.assign(size_t(AWidth) + 3, AWidth);
  FCurChanges.assign(size_t(AWidth) + 3, AWidth);
}

void TBRKCCITTDecoder::Start(std::span<uint8_t> Buffer, std::string_view CompData) {
  if (FFillOrder != 1 && FFillOrder != 2) throw ECCITTError("Fill order is neither 1 nor 2.");
  if (!FSink && Buffer.size() < RasterBytes()) throw ECCITTError("The raster is smaller than the image.");
  FRaster = FSink ? nullptr : Buffer.data();
  if (FSink) FRow.assign(size_t(RowBytes()), 0);
  const auto* data = reinterpret_cast<const uint8_t*>(CompData.data());
  FCompData = {data, CompData.size()};
  FReversed.clear();
  if (FFillOrder == 2) {
    FReversed.assign(data, data + CompData.size());
    for (uint8_t& b : FReversed) b = kReversed[b];
    FCompData = FReversed;
  }
  FByteIndex = 0;
  FBitIndex = 0;
  FWork = 0;
  FCurChangeCount = 0;
  FRefSearchStart = 0;
  FGroup4 = false;
  FStopped = false;
  FDiagnostic.clear();
  // Before the first row: an all-white reference row.
  std::fill(FRefChanges.begin(), FRefChanges.end(), FWidth);
  FLastError.clear();
}

uint8_t* TBRKCCITTDecoder::RowAt(int R) {
  if (FRaster) return FRaster + size_t(R) * size_t(RowBytes());
  std::fill(FRow.begin(), FRow.end(), 0);
  return FRow.data();
}

void TBRKCCITTDecoder::EndRow() {
  if (FSink) (*FSink)(FRow.data());
}

[[gnu::always_inline]] inline uint32_t TBRKCCITTDecoder::Peek(int N) const {
  const size_t n = FCompData.size();
  const uint8_t* d = FCompData.data();
  uint32_t w;
  if (FByteIndex + 3 < n) {
    // Four bytes at once; the fourth is never looked at by a peek of up to 16 bits.
    uint32_t v;
    std::memcpy(&v, d + FByteIndex, 4);
    return ((__builtin_bswap32(v) << FBitIndex) >> (32 - N)) & ((1u << N) - 1);
  }
  if (FByteIndex + 2 < n) {
    w = uint32_t(d[FByteIndex]) << 16 | uint32_t(d[FByteIndex + 1]) << 8 | d[FByteIndex + 2];
  } else {
    w = 0;
    for (size_t k = 0; k < 3; ++k)
      if (FByteIndex + k < n) w |= uint32_t(d[FByteIndex + k]) << (16 - 8 * k);
  }
  return ((w << FBitIndex) >> (24 - N)) & ((1u << N) - 1);
}

[[gnu::always_inline]] inline void TBRKCCITTDecoder::Skip(int N) {
  const int bits = FBitIndex + N;
  FByteIndex += size_t(bits >> 3);
  FBitIndex = bits & 7;
}

void TBRKCCITTDecoder::AlignRow() {
  if (FEncodedByteAlign && FBitIndex != 0) {
    ++FByteIndex;
    FBitIndex = 0;
  }
}

[[gnu::always_inline]] inline void TBRKCCITTDecoder::Spend(int64_t Work) {
  FWork += Work;
  if (FWork > MaxWork) throw ECCITTError("The fax image needs more work than its budget allows.");
}

int64_t TBRKCCITTDecoder::ReadRun(bool Black, bool& EOL) {
  int64_t total = 0;
  EOL = false;
  for (;;) {
    const TT4Run r = T4DecodeRun(Black, Peek(kT4RunPeekBits));
    switch (r.Kind) {
      case TT4Run::Invalid: throw ECCITTError("Unknown fax code.");
      case TT4Run::EOL:
        EOL = true;  // left unread
        return total;
      case TT4Run::MakeUp:
        Skip(r.Bits);
        total += r.Run;
        Spend(1);
        break;
      case TT4Run::Terminating: Skip(r.Bits); return total + r.Run;
    }
  }
}

[[gnu::always_inline]] inline void TBRKCCITTDecoder::AddChange(int Position) {
  int& n = FCurChangeCount;
  if (n > 0) {
    const int last = FCurChanges[size_t(n - 1)];
    // Two changes at one pixel cancel out (a run of length 0): the colour
    // there is what it was, so neither is a changing element.
    if (Position == last) {
      --n;
      return;
    }
    if (Position < last) throw ECCITTError("A changing element lies left of the one before it.");
  }
  if (n >= FWidth) throw ECCITTError("A row has more changing elements than pixels.");
  FCurChanges[size_t(n++)] = Position;
}

void TBRKCCITTDecoder::FinishRow() {
  const size_t n = size_t(FCurChangeCount);
  FCurChanges[n] = FCurChanges[n + 1] = FCurChanges[n + 2] = FWidth;
  FRefChanges.swap(FCurChanges);
  FCurChangeCount = 0;
  FRefSearchStart = 0;
  // T.6 rows are aligned where they end; T.4 rows where they begin, since
  // an end-of-line code padded to end on a byte may start in the byte the
  // row ended in.
  if (FGroup4) AlignRow();
}

bool TBRKCCITTDecoder::DataLeft() const {
  if (FByteIndex >= FCompData.size()) return false;
  if (uint8_t(FCompData[FByteIndex] << FBitIndex) != 0) return true;
  return std::any_of(FCompData.begin() + std::ptrdiff_t(FByteIndex) + 1, FCompData.end(),
                     [](uint8_t b) { return b != 0; });
}

bool TBRKCCITTDecoder::SkipPaddedEOL() {
  const size_t byte = FByteIndex;
  const int bit = FBitIndex;
  int z = 0;
  while (z < 64 && Peek(1) == 0) Skip(1), ++z;
  if (z >= 11 && z < 64 && !AtEnd()) {
    Skip(1);
    return true;
  }
  FByteIndex = byte, FBitIndex = bit;
  return false;
}

[[gnu::always_inline]] inline void TBRKCCITTDecoder::FillBlackRun(uint8_t* Row, int Count, int BitOffset) {
  if (Count <= 0) return;
  const int x1 = BitOffset + Count;  // one past the last pixel
  const int b0 = BitOffset >> 3, b1 = (x1 - 1) >> 3;
  const uint8_t m0 = uint8_t(0xFF >> (BitOffset & 7));
  const uint8_t m1 = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
  if (b0 == b1) {
    Row[b0] |= uint8_t(m0 & m1);
    return;
  }
  Row[b0] |= m0;
  if (b1 > b0 + 1) std::memset(Row + b0 + 1, 0xFF, size_t(b1 - b0 - 1));
  Row[b1] |= m1;
}

bool TBRKCCITTDecoder::DecodeRow1D(uint8_t* Row) {
  int a = 0;
  bool black = false;
  while (a < FWidth) {
    bool eol = false;
    const int64_t run = ReadRun(black, eol);
    if (eol) {
      if (!black) return false;
      break;  // in place of a black code the row is done
    }
    const int end = int(std::min<int64_t>(a + run, FWidth));
    if (black) FillBlackRun(Row, end - a, a);
    Spend(1);
    a = end;
    if (a < FWidth) AddChange(a);
    black = !black;
  }
  FinishRow();
  return true;
}

void TBRKCCITTDecoder::Uncompressed(uint8_t* Row, int& A0, bool& Black) {
  int a = std::max(A0, 0);
  auto emit = [&](bool PixelBlack, int Count) {
    for (int i = 0; i < Count; ++i) {
      if (a >= FWidth) return;  // pixels past the row's end are dropped
      if (PixelBlack != Black) {
        AddChange(a);
        Black = PixelBlack;
      }
      if (PixelBlack) FillBlackRun(Row, 1, a);
      ++a;
    }
  };
  for (;;) {
    int z = 0;
    while (Peek(1) == 0) {
      if (++z > kMaxUncompressedZeros) throw ECCITTError("Unknown fax code.");
      Skip(1);
    }
    Skip(1);
    Spend(1);
    if (z <= 4) {
      emit(false, z);
      emit(true, 1);
    } else if (z == 5) {
      emit(false, 5);
    } else {
      emit(false, z - 6);
      const bool next = Peek(1) != 0;  // the colour of the run that follows
      Skip(1);
      if (next != Black) {
        if (a < FWidth) AddChange(a);
        Black = next;
      }
      A0 = a;
      return;
    }
  }
}

void TBRKCCITTDecoder::DecodeRow2D(uint8_t* Row, bool Group4) {
  int a0 = -1;
  bool black = false;
  const int* ref = FRefChanges.data();
  while (a0 < FWidth) {
    Spend(1);
    // b1: the first changing element right of a0 whose colour is opposite to
    // the current one (even entries turn to black, odd ones to white); the
    // search may go back one element, since a vertical code can step left.
    int i = FRefSearchStart > 0 ? FRefSearchStart - 1 : 0;
    if ((i & 1) != (black ? 1 : 0)) ++i;
    while (ref[i] <= a0) i += 2;  // ends at the row's end, held three times
    FRefSearchStart = i;
    const int b1 = ref[i], b2 = ref[i + 1];
    const TT4ModeCode m = T4DecodeMode(Peek(kT4ModePeekBits));
    switch (m.Mode) {
      case TT4Mode::Pass: {
        Skip(m.Bits);
        const int from = std::max(a0, 0);
        if (black) FillBlackRun(Row, b2 - from, from);
        a0 = b2;
        break;
      }
      case TT4Mode::Horizontal: {
        Skip(m.Bits);
        const int from = std::max(a0, 0);
        bool eol = false;
        const int64_t r1 = ReadRun(black, eol);
        if (eol) throw ECCITTError(black ? "End of line inside a black run." : "End of line inside a white run.");
        const int64_t r2 = ReadRun(!black, eol);
        if (eol) throw ECCITTError(black ? "End of line inside a white run." : "End of line inside a black run.");
        const int a1 = int(std::min<int64_t>(from + r1, FWidth));
        const int a2 = int(std::min<int64_t>(a1 + r2, FWidth));
        if (black)
          FillBlackRun(Row, a1 - from, from);
        else
          FillBlackRun(Row, a2 - a1, a1);
        if (a1 < FWidth) AddChange(a1);
        if (a2 < FWidth) AddChange(a2);
        a0 = a2;
        break;
      }
      case TT4Mode::V0:
      case TT4Mode::VR1:
      case TT4Mode::VR2:
      case TT4Mode::VR3:
      case TT4Mode::VL1:
      case TT4Mode::VL2:
      case TT4Mode::VL3: {
        Skip(m.Bits);
        const int a1 = std::clamp(b1 + m.Offset, 0, FWidth);
        if (a1 < a0) throw ECCITTError("A vertical code steps left of the current position.");
        const int from = std::max(a0, 0);
        if (black) FillBlackRun(Row, a1 - from, from);
        if (a1 < FWidth) AddChange(a1);
        a0 = a1;
        black = !black;
        break;
      }
      case TT4Mode::Extension: {
        if (!Group4) throw ECCITTError("Unknown mode code in two-dimensional Group 3 data.");
        if (((Peek(kT4ModePeekBits + 3)) & 7) != 7) throw ECCITTError("Unknown extension code in Group 4 data.");
        Skip(m.Bits + 3);
        Uncompressed(Row, a0, black);
        break;
      }
      case TT4Mode::Invalid:
        if (!Group4) throw ECCITTError("Unknown mode code in two-dimensional Group 3 data.");
        a0 = FWidth;  // any other code (EOFB among them) ends the row
        if (!FStopped) {
          // And every row after it: noted unless the data ends there.
          FStopped = true;
          if (Peek(24) != kEOFB && DataLeft())
            FDiagnostic = "The fax data stops at an unknown code before its last row; the rest is left white.";
        }
        break;
    }
  }
  FinishRow();
}

bool TBRKCCITTDecoder::DecodeG31D(std::span<uint8_t> Buffer, std::string_view CompData) {
  FSink = nullptr;
  try {
    Start(Buffer, CompData);
    return G31D();
  } catch (const ECCITTError& e) {
    FLastError = e.what();
  } catch (const std::bad_alloc&) {
    FLastError = "Out of memory.";
  }
  return false;
}

bool TBRKCCITTDecoder::DecodeG31D(std::string_view CompData, const TRowSink& Sink) {
  return DecodeRows(CompData, Sink, &TBRKCCITTDecoder::G31D);
}

bool TBRKCCITTDecoder::DecodeRows(std::string_view CompData, const TRowSink& Sink, bool (TBRKCCITTDecoder::*Rows)()) {
  FSink = &Sink;
  bool ok = false;
  try {
    Start({}, CompData);
    ok = (this->*Rows)();
  } catch (const ECCITTError& e) {
    FLastError = e.what();
  } catch (const std::bad_alloc&) {
    FLastError = "Out of memory.";
  }
  FSink = nullptr;
  return ok;
}

bool TBRKCCITTDecoder::G31D() {
  const int rowBytes = RowBytes();
  // Byte-aligned rows without end-of-line codes are told by the data's
  // start: no row begins with eleven 0 bits. Their fill bits and the 0 bits
  // a row's first code begins with can add up to eleven, so such rows are
  // only aligned, never searched for a padded end-of-line code.
  const bool alignedWithoutEOLs = FEncodedByteAlign && Peek(11) != 0;
  for (int r = 0; r < FHeight; ++r) {
    Spend(rowBytes + 1);
    // An end-of-line code before the row is skipped, also one padded with
    // fill bits to end on a byte: eleven or more 0 bits and a 1 are no run
    // code. Byte-aligned rows begin after it; without one, at the next byte.
    if (alignedWithoutEOLs) {
      AlignRow();
    } else if (Peek(12) == kT4EOLCode) {
      Skip(12);
    } else if (Peek(11) == 0 && SkipPaddedEOL()) {
    } else {
      AlignRow();
    }
    if (!DecodeRow1D(RowAt(r))) {
      FLastError = "End of line inside a white run.";
      return false;
    }
    EndRow();
  }
  return true;
}

void TBRKCCITTDecoder::FindNextEOL() {
  const uint64_t total = uint64_t(FCompData.size()) * 8;
  for (;;) {
    const uint64_t pos = uint64_t(FByteIndex) * 8 + uint64_t(FBitIndex);
    if (pos + 13 > total) throw ECCITTError("No end of line before the end of the data");
    if (Peek(12) == kT4EOLCode) return;
    Skip(1);
  }
}

bool TBRKCCITTDecoder::ExpectEOL(bool IsFirst) {
  FindNextEOL();
  if (!FPaddedEOL) {
    if (Peek(12) != kT4EOLCode) throw ECCITTError("A row does not begin with an end-of-line code.");
    Skip(12);
    const bool tag = Peek(1) != 0;
    Skip(1);
    return tag;
  }
  // Padded: the end-of-line code ends on a byte boundary, so the rest of
  // this byte (and the next one when fewer than 4 bits are left) is 0.
  const int left = 8 - FBitIndex;
  if (Peek(left) != 0) throw ECCITTError("Fill bits before an end-of-line code are not zero.");
  Skip(left);
  if (left < 4) {
    if (Peek(8) != 0) throw ECCITTError("Fill bits before an end-of-line code are not zero.");
    Skip(8);
  }
  uint32_t b = Peek(8);
  Skip(8);
  if (IsFirst && (b & 0xF0) == 0x10) {
    // Not padded after all: the code ended inside this byte.
    FPaddedEOL = false;
    FByteIndex -= 1;
    FBitIndex = 4;
    const bool tag = Peek(1) != 0;
    Skip(1);
    return tag;
  }
  while (b == 0) {
    if (AtEnd()) throw ECCITTError("No end of line before the end of the data");
    b = Peek(8);
    Skip(8);
  }
  if (b != 1) throw ECCITTError("Zero bytes expected before the end of line");
  const bool tag = Peek(1) != 0;
  Skip(1);
  return tag;
}

void TBRKCCITTDecoder::DecodeG32D(std::span<uint8_t> Buffer, std::string_view CompData) {
  FSink = nullptr;
  Start(Buffer, CompData);
  G32D();
}

void TBRKCCITTDecoder::DecodeG32D(std::string_view CompData, const TRowSink& Sink) {
  FSink = &Sink;
  struct TReset {
    const TRowSink*& S;
    ~TReset() { S = nullptr; }
  } reset{FSink};
  Start({}, CompData);
  G32D();
}

void TBRKCCITTDecoder::G32D() {
  const int rowBytes = RowBytes();
  for (int r = 0; r < FHeight; ++r) {
    Spend(rowBytes + 1);
    const bool oneD = ExpectEOL(r == 0);
    if (r == 0 && !oneD) throw ECCITTError("The first row is not one-dimensional.");
    uint8_t* row = RowAt(r);
    if (oneD) {
      if (!DecodeRow1D(row)) throw ECCITTError("End of line inside a white run.");
    } else {
      DecodeRow2D(row, false);
    }
    EndRow();
  }
}

bool TBRKCCITTDecoder::DecodeG4(std::span<uint8_t> Buffer, std::string_view CompData) {
  FSink = nullptr;
  try {
    Start(Buffer, CompData);
    return G4();
  } catch (const ECCITTError& e) {
    FLastError = e.what();
  } catch (const std::bad_alloc&) {
    FLastError = "Out of memory.";
  }
  // Nothing of a half-decoded image remains.
  std::memset(Buffer.data(), 0, std::min(Buffer.size(), RasterBytes()));
  return false;
}

bool TBRKCCITTDecoder::DecodeG4(std::string_view CompData, const TRowSink& Sink) {
  return DecodeRows(CompData, Sink, &TBRKCCITTDecoder::G4);
}

bool TBRKCCITTDecoder::G4() {
  FGroup4 = true;
  const int rowBytes = RowBytes();
  for (int r = 0; r < FHeight; ++r) {
    Spend(rowBytes + 1);
    DecodeRow2D(RowAt(r), true);
    EndRow();
  }
  return true;
}

std::string BlankG4Data(int Height, int Width) {
  (void)Width;  // a V0 code a row, whatever the width
  return std::string(size_t(std::max(Height, 0) / 8 + 1), char(0xFF));
}

}  // namespace kfv
