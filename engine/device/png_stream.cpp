#include "engine/device/png_stream.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/large_pages.h"

namespace kfv {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

void PutU32(std::string& S, uint32_t V) {
  S += static_cast<char>(V >> 24);
  S += static_cast<char>((V >> 16) & 0xFF);
  S += static_cast<char>((V >> 8) & 0xFF);
  S += static_cast<char>(V & 0xFF);
}

uint32_t GetU32(std::string_view S, size_t At) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(S[At + i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

void PutChunk(std::string& Out, const char* Type, std::string_view Data) { AppendPNGChunk(Out, Type, Data); }

void PutCRC(std::string& PNG, size_t At, uint32_t CRC) {
  PNG[At] = static_cast<char>(CRC >> 24);
  PNG[At + 1] = static_cast<char>((CRC >> 16) & 0xFF);
  PNG[At + 2] = static_cast<char>((CRC >> 8) & 0xFF);
  PNG[At + 3] = static_cast<char>(CRC & 0xFF);
}

std::string Compress(std::string_view Data) {
  TPNGDeflater d;
  std::string out;
  d.Feed(reinterpret_cast<const uint8_t*>(Data.data()), Data.size(), out);
  d.Finish(out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- chunks

uint32_t PNGChunkCRC(std::string_view TypeAndData) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // crc32 takes a 32-bit length; feed large data in pieces.
  const auto* p = reinterpret_cast<const Bytef*>(TypeAndData.data());
  size_t left = TypeAndData.size();
  while (left > 0) {
    const uInt n = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  return static_cast<uint32_t>(crc);
}

void AppendPNGChunk(std::string& Out, const char* Type, std::string_view Data) {
  if (Data.size() > 0x7FFFFFFF) throw EPNGError("PNG chunk too large");
  PutU32(Out, static_cast<uint32_t>(Data.size()));
  const size_t typeAt = Out.size();
  Out.append(Type, 4);
  Out.append(Data);
  PutU32(Out, PNGChunkCRC(std::string_view(Out).substr(typeAt)));
}

bool RecomputePNGChunkCRC(std::string& PNG, size_t ChunkStart) {
  if (ChunkStart > PNG.size() || PNG.size() - ChunkStart < 12) return false;
  const uint32_t length = GetU32(PNG, ChunkStart);
  if (length > PNG.size() - ChunkStart - 12) return false;
  PutCRC(PNG, ChunkStart + 8 + length, PNGChunkCRC(std::string_view(PNG).substr(ChunkStart + 4, 4 + size_t(length))));
  return true;
}

// ---------------------------------------------------------------- deflater

namespace {

// Fixed Huffman codes (RFC 1951, 3.2.6), bit-reversed for an LSB-first
// stream: each literal, and each match length 3 to 258 with its extra bits
// and distance code 0 (distance 1) after it.
struct TFixedCodes {
  uint32_t LitBits[256];
  uint8_t LitCount[256];
  uint32_t MatchBits[259];
  uint8_t MatchCount[259];

  static uint32_t Reverse(uint32_t Code, int Count) {
    uint32_t r = 0;
    for (int i = 0; i < Count; ++i) r |= ((Code >> i) & 1u) << (Count - 1 - i);
    return r;
  }
  // The fixed code of a literal/length symbol and its length in bits.
  static void Code(int Symbol, uint32_t& Bits, int& Count) {
    if (Symbol < 144) {
      Bits = 0x30 + uint32_t(Symbol), Count = 8;
    } else if (Symbol < 256) {
      Bits = 0x190 + uint32_t(Symbol - 144), Count = 9;
    } else if (Symbol < 280) {
      Bits = uint32_t(Symbol - 256), Count = 7;
    } else {
      Bits = 0xC0 + uint32_t(Symbol - 280), Count = 8;
    }
    Bits = Reverse(Bits, Count);
  }

  TFixedCodes() {
    for (int b = 0; b < 256; ++b) {
      uint32_t bits;
      int count;
      Code(b, bits, count);
      LitBits[b] = bits;
      LitCount[b] = uint8_t(count);
    }
    static constexpr int Base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int Extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (int len = 3; len <= 258; ++len) {
      int i = 28;
      while (Base[i] > len) --i;
      uint32_t bits;
      int count;
      Code(257 + i, bits, count);
      bits |= uint32_t(len - Base[i]) << count;  // extra bits, least significant first
      count += Extra[i];
      // Distance code 0 in five zero bits.
      MatchBits[len] = bits;
      MatchCount[len] = uint8_t(count + 5);
    }
  }
};

const TFixedCodes& FixedCodes() {
  static const TFixedCodes Codes;
  return Codes;
}

// How many of the first N bytes at P equal B.
size_t RunLength(const uint8_t* P, size_t N, uint8_t B) {
  size_t r = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t pattern = 0x0101010101010101ull * B;
    for (; r + 8 <= N; r += 8) {
      uint64_t w;
      std::memcpy(&w, P + r, 8);
      if (const uint64_t x = w ^ pattern) return r + size_t(std::countr_zero(x) >> 3);
    }
  }
  while (r < N && P[r] == B) ++r;
  return r;
}

constexpr uint32_t kAdlerBase = 65521;

// The run coder of pcRuns: one zlib stream of one fixed-code block (and an
// empty last one), its Adler-32 kept as runs and literals are coded.
class TRunDeflater {
 public:
  void Feed(const uint8_t* Data, size_t Size, std::string& Out) {
    Start(Out);
    const TFixedCodes& codes = FixedCodes();
    size_t i = 0;
    while (i < Size) {
      const size_t run = FHavePrevious ? RunLength(Data + i, Size - i, FPrevious) : 0;
      if (run >= 3) {
        Run(run, codes, Out);
        i += run;
        continue;
      }
      // One literal; a repeat too short to be a match is one as well.
      Literal(Data[i++], codes, Out);
    }
  }

  // Count copies of B, without the bytes.
  void Repeat(uint8_t B, size_t Count, std::string& Out) {
    if (Count == 0) return;
    Start(Out);
    const TFixedCodes& codes = FixedCodes();
    if (!FHavePrevious || FPrevious != B) {
      Literal(B, codes, Out);
      --Count;
    }
    if (Count >= 3) {
      Run(Count, codes, Out);
    } else {
      for (; Count > 0; --Count) Literal(B, codes, Out);
    }
  }

  void Finish(std::string& Out) {
    Start(Out);
    PutBits(0, 7, Out);  // end of block
    PutBits(3, 3, Out);  // the last block, fixed codes
    PutBits(0, 7, Out);  // and its end at once
    while (FCount > 0) {
      Out += char(FBits & 0xFF);
      FBits >>= 8;
      FCount = std::max(0, FCount - 8);
    }
    Reduce();
    const uint32_t adler = uint32_t(FS2 << 16 | FS1);
    PutU32(Out, adler);
  }

 private:
  void Start(std::string& Out) {
    if (FStarted) return;
    FStarted = true;
    Out += '\x78';  // deflate, 32K window
    Out += '\x01';  // fastest level; header check
    PutBits(2, 3, Out);  // not the last block, fixed codes
  }

  void Literal(uint8_t B, const TFixedCodes& Codes, std::string& Out) {
    PutBits(Codes.LitBits[B], Codes.LitCount[B], Out);
    FS1 += B;
    FS2 += FS1;
    if (++FPending == 4096) Reduce();
    FPrevious = B;
    FHavePrevious = true;
  }

  void PutBits(uint32_t Bits, int Count, std::string& Out) {
    FBits |= uint64_t(Bits) << FCount;
    FCount += Count;
    if (FCount >= 32) {
      char b[4] = {char(FBits & 0xFF), char((FBits >> 8) & 0xFF), char((FBits >> 16) & 0xFF),
                   char((FBits >> 24) & 0xFF)};
      Out.append(b, 4);
      FBits >>= 32;
      FCount -= 32;
    }
  }

  // N more copies of the byte before, as matches at distance 1; a rest of
  // one or two as literals.
  void Run(size_t N, const TFixedCodes& Codes, std::string& Out) {
    const uint8_t b = FPrevious;
    size_t left = N;
    while (left >= 3) {
      const size_t len = std::min<size_t>(left, 258);
      PutBits(Codes.MatchBits[len], Codes.MatchCount[len], Out);
      left -= len;
    }
    for (; left > 0; --left) PutBits(Codes.LitBits[b], Codes.LitCount[b], Out);
    // Adler-32 of N bytes b: s1 grows by N b, s2 by N s1 + b N (N + 1) / 2.
    Reduce();
    for (size_t done = 0; done < N;) {
      const uint64_t n = std::min<size_t>(N - done, size_t(1) << 20);
      FS2 = (FS2 + n % kAdlerBase * FS1 + uint64_t(b) * (n * (n + 1) / 2 % kAdlerBase)) % kAdlerBase;
      FS1 = (FS1 + n * b) % kAdlerBase;
      done += n;
    }
  }

  void Reduce() {
    FS1 %= kAdlerBase;
    FS2 %= kAdlerBase;
    FPending = 0;
  }

  bool FStarted = false;
  uint64_t FBits = 0;
  int FCount = 0;
  bool FHavePrevious = false;
  uint8_t FPrevious = 0;
  uint64_t FS1 = 1, FS2 = 0;
  int FPending = 0;  // literals since the sums were last reduced
};

// The coder of pcStored: stored blocks of at most 65535 bytes (RFC 1951),
// each one byte-aligned, and the Adler-32 of the whole.
class TStoredDeflater {
 public:
  // The rows go straight to Out inside stored blocks of 65535 bytes; the
  // last block's header is put right when the stream ends.
  void Feed(const uint8_t* Data, size_t Size, std::string& Out) {
    FAdler = adler32_z(FAdler, Data, Size);
    while (Size > 0) {
      if (FLeft == 0) Open(Out);
      const size_t n = std::min(Size, FLeft);
      Out.append(reinterpret_cast<const char*>(Data), n);
      Data += n;
      Size -= n;
      FLeft -= n;
    }
  }
  void Repeat(uint8_t B, size_t Count, std::string& Out) {
    uint8_t same[4096];
    std::memset(same, B, sizeof same);
    for (size_t n; Count > 0; Count -= n) {
      n = std::min(Count, sizeof same);
      Feed(same, n, Out);
    }
  }
  void Finish(std::string& Out) {
    // No block yet, or the data ended with a full one: an empty last block.
    if (FHeaderAt == std::string::npos || FLeft == 0) Open(Out);
    const size_t n = kBlock - FLeft;
    Out[FHeaderAt] = char(1);  // BFINAL
    Out[FHeaderAt + 1] = char(n & 0xFF);
    Out[FHeaderAt + 2] = char(n >> 8);
    Out[FHeaderAt + 3] = char(~n & 0xFF);
    Out[FHeaderAt + 4] = char((~n >> 8) & 0xFF);
    PutU32(Out, uint32_t(FAdler));
  }

 private:
  static constexpr size_t kBlock = 65535;
  void Open(std::string& Out) {
    if (FHeaderAt == std::string::npos) {
      Out += '\x78';  // deflate, 32K window
      Out += '\x01';  // no compression; header check
    }
    FHeaderAt = Out.size();
    // BTYPE 00, not the last; LEN 65535 and its complement (the last block's
    // are put right at the end).
    Out.append("\x00\xFF\xFF\x00\x00", 5);
    FLeft = kBlock;
  }

  size_t FHeaderAt = std::string::npos;  // of the open block
  size_t FLeft = 0;                       // bytes the open block still takes
  uLong FAdler = adler32(0, nullptr, 0);
};

}  // namespace

struct TPNGDeflater::TImpl {
  z_stream Z{};
  std::unique_ptr<TRunDeflater> Runs;
  std::unique_ptr<TStoredDeflater> Stored;
};

TPNGDeflater::TPNGDeflater(TPNGCompression Compression) : FImpl(std::make_unique<TImpl>()) {
  if (Compression == TPNGCompression::pcRuns) {
    FImpl->Runs = std::make_unique<TRunDeflater>();
    return;  // zlib's stream stays unused; ending it is harmless
  }
  if (Compression == TPNGCompression::pcStored) {
    FImpl->Stored = std::make_unique<TStoredDeflater>();
    return;
  }
  // Fast pictures are read back by the engine only: run-length matching on
  // Up-filtered rows is quicker than level 1's search and no larger.
  const bool fast = Compression != TPNGCompression::pcDefault;
  const int rc = fast ? deflateInit2(&FImpl->Z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE)
                      : deflateInit(&FImpl->Z, Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw EPNGError("PNG compression failed");
}

TPNGDeflater::~TPNGDeflater() { deflateEnd(&FImpl->Z); }

void TPNGDeflater::Feed(const uint8_t* Data, size_t Size, std::string& Out) {
  if (FImpl->Stored)
    FImpl->Stored->Feed(Data, Size, Out);
  else if (FImpl->Runs)
    FImpl->Runs->Feed(Data, Size, Out);
  else
    Pump(Data, Size, Z_NO_FLUSH, Out);
}

void TPNGDeflater::FeedRepeat(uint8_t Byte, size_t Count, std::string& Out) {
  if (FImpl->Runs) {
    FImpl->Runs->Repeat(Byte, Count, Out);
    return;
  }
  if (FImpl->Stored) {
    FImpl->Stored->Repeat(Byte, Count, Out);
    return;
  }
  uint8_t same[4096];
  std::memset(same, Byte, sizeof same);
  for (size_t n; Count > 0; Count -= n) {
    n = std::min(Count, sizeof same);
    Pump(same, n, Z_NO_FLUSH, Out);
  }
}

void TPNGDeflater::Finish(std::string& Out) {
  if (FImpl->Stored)
    FImpl->Stored->Finish(Out);
  else if (FImpl->Runs)
    FImpl->Runs->Finish(Out);
  else
    Pump(nullptr, 0, Z_FINISH, Out);
}

void TPNGDeflater::Pump(const uint8_t* Data, size_t Size, int Flush, std::string& Out) {
  z_stream& z = FImpl->Z;
  do {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(Size, 1u << 30));
    z.next_in = const_cast<Bytef*>(Data);
    z.avail_in = chunk;
    Data += chunk;
    Size -= chunk;
    const int flush = Size == 0 ? Flush : Z_NO_FLUSH;
    int rc;
    do {
      unsigned char buf[1 << 16];
      z.next_out = buf;
      z.avail_out = sizeof buf;
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && z.avail_out == sizeof buf && flush == Z_FINISH))
        throw EPNGError("PNG compression failed");
      Out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  } while (Size > 0);
}

// ---------------------------------------------------------------- writer

TPNGWriter::TPNGWriter(const TBRKBitmap& FromBitmap) : FBitmap(FromBitmap) {
  if (FBitmap.PixelFormat() != TBRKPixelFormat::pf24bit) FBitmap.SetPixelFormat(TBRKPixelFormat::pf24bit);
}

TPNGWriter::TPNGWriter(TBRKBitmap&& FromBitmap) : FBitmap(std::move(FromBitmap)) {
  if (FBitmap.PixelFormat() != TBRKPixelFormat::pf24bit) FBitmap.SetPixelFormat(TBRKPixelFormat::pf24bit);
}

void TPNGWriter::SetDPI(int DPI) { FDPI = DPI; }

void TPNGWriter::SetAlphaChannel(const TBRKBitmap& Mask, bool Reverse) {
  if (Mask.Width() <= 0 || Mask.Height() <= 0) return;
  FMaskWidth = Mask.Width();
  FMaskHeight = Mask.Height();
  FMask.assign(static_cast<size_t>(FMaskWidth) * static_cast<size_t>(FMaskHeight), 0);
  std::vector<uint8_t> row(static_cast<size_t>(FMaskWidth) * 3);
  for (int y = 0; y < FMaskHeight; ++y) {
    Mask.GetRowBGR(y, row.data());
    uint8_t* dst = FMask.data() + static_cast<size_t>(y) * static_cast<size_t>(FMaskWidth);
    for (int x = 0; x < FMaskWidth; ++x) {
      const uint8_t blue = row[3 * static_cast<size_t>(x)];
      dst[x] = Reverse ? static_cast<uint8_t>(255 - blue) : blue;
    }
  }
  FHasMask = true;
}

void TPNGWriter::AddColorProfile(std::string_view ProfileData) { FCompressedColorProfileData = Compress(ProfileData); }

void TPNGWriter::SaveToStream(std::string& Stream) const {
  const int w = FBitmap.Width(), h = FBitmap.Height();
  std::string out;
  out.append(reinterpret_cast<const char*>(kSignature), sizeof kSignature);

  std::string ihdr;
  PutU32(ihdr, static_cast<uint32_t>(w));
  PutU32(ihdr, static_cast<uint32_t>(h));
  ihdr += static_cast<char>(8);
  ihdr += static_cast<char>(FHasMask ? 6 : 2);
  ihdr.append(3, '\0');
  PutChunk(out, "IHDR", ihdr);

  // Pixels per metre; PNG allows at most 2^31 - 1.
  int64_t ppm = static_cast<int64_t>(FDPI) * 10000 / 254 + 1;
  ppm = std::clamp<int64_t>(ppm, 0, 0x7FFFFFFF);
  std::string phys;
  PutU32(phys, static_cast<uint32_t>(ppm));
  PutU32(phys, static_cast<uint32_t>(ppm));
  phys += static_cast<char>(1);
  PutChunk(out, "pHYs", phys);

  if (!FCompressedColorProfileData.empty()) {
    std::string iccp("BRKProfile");
    iccp += '\0';
    iccp += '\0';
    iccp += FCompressedColorProfileData;
    PutChunk(out, "iCCP", iccp);
  }

  // Rows go to zlib one by one, so a big page is never held raw and
  // compressed at once; the result is still one zlib stream in one IDAT.
  const size_t channels = FHasMask ? 4 : 3;
  const bool up = FCompression == TPNGCompression::pcFast || FCompression == TPNGCompression::pcRuns;
  std::vector<uint8_t> row(1 + static_cast<size_t>(w) * channels);
  std::vector<uint8_t> previous(up ? row.size() : 0);  // the last row unfiltered
  std::vector<uint8_t> filtered(up ? row.size() : 0);
  std::vector<int> maskColumn;
  if (FHasMask) {
    maskColumn.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
      maskColumn[x] = w > 1 ? static_cast<int>(static_cast<int64_t>(FMaskWidth - 1) * x / (w - 1)) : 0;
  }
  // The IDAT chunk is written in place: its data is never held twice.
  const size_t chunkAt = out.size();
  if (FCompression == TPNGCompression::pcStored) {
    // Its size is known: rows, block headers, zlib's header and sum, IEND.
    const size_t raw = static_cast<size_t>(h) * row.size();
    out.reserve(out.size() + raw + 5 * (raw / 65535 + 1) + 64);
    AdviseLargePages(out.data(), out.capacity());
  }
  PutU32(out, 0);
  out.append("IDAT", 4);
  std::string& idat = out;
  {
    TPNGDeflater z(FCompression);
    for (int y = 0; y < h; ++y) {
      // 24-bit rows hold blue, green, red and an unused byte per pixel.
      const uint8_t* s = FBitmap.ScanLine(y);
      if (up && y > 0 && !FHasMask && std::memcmp(s, FBitmap.ScanLine(y - 1), 4 * static_cast<size_t>(w)) == 0) {
        // The pixels of the row above again (a page is mostly such rows):
        // filtered Up, nothing but zeros; the last row stays as it was.
        const uint8_t type = 2;
        z.Feed(&type, 1, idat);
        z.FeedRepeat(0, row.size() - 1, idat);
        continue;
      }
      row[0] = 0;  // filter type None
      uint8_t* d = row.data() + 1;
      const uint8_t* maskRow = nullptr;
      if (FHasMask) {
        const int my = h > 1 ? static_cast<int>(static_cast<int64_t>(FMaskHeight - 1) * y / (h - 1)) : 0;
        maskRow = FMask.data() + static_cast<size_t>(my) * static_cast<size_t>(FMaskWidth);
      }
      if (maskRow) {
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
          d[3] = maskRow[maskColumn[x]];
        }
      } else {
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        }
      }
      if (!up) {
        z.Feed(row.data(), row.size(), idat);
        continue;
      }
      if (y == 0) {
        z.Feed(row.data(), row.size(), idat);
      } else {
        // Filter type Up: each byte less the byte above it.
        filtered[0] = 2;
        for (size_t i = 1; i < row.size(); ++i) filtered[i] = static_cast<uint8_t>(row[i] - previous[i]);
        z.Feed(filtered.data(), filtered.size(), idat);
      }
      previous.swap(row);  // every byte of row is written again for the next row
    }
    z.Finish(idat);
  }
  const size_t length = out.size() - chunkAt - 8;
  if (length == 0) throw EPNGError("PNG compression failed");
  // PNG chunk lengths stop at 2^31 - 1.
  if (length > 0x7FFFFFFF) throw EPNGError("PNG image data too large");
  for (int i = 0; i < 4; ++i) out[chunkAt + size_t(i)] = char((length >> (24 - 8 * i)) & 0xFF);
  PutU32(out, PNGChunkCRC(std::string_view(out).substr(chunkAt + 4)));
  PutChunk(out, "IEND", {});
  if (Stream.empty())
    Stream.swap(out);
  else
    Stream += out;
}

// ---------------------------------------------------------------- reader

void TPNGReader::LoadFromStream(std::string_view InStream, size_t Position) {
  const std::string_view s = InStream;
  size_t pos = Position;
  if (pos > s.size() || s.size() - pos < 8 || std::memcmp(s.data() + pos, kSignature, 8) != 0) return;
  pos += 8;
  bool first = true;
  while (true) {
    const size_t start = pos;
    if (s.size() - pos < 8) break;  // no length and type: the end
    const uint32_t length = GetU32(s, pos);
    const std::string_view type = s.substr(pos + 4, 4);
    pos += 8;
    if (first && type != "IHDR") break;
    first = false;
    if (type == "IEND") break;
    // Nothing is taken from a chunk that claims more than is there.
    if (length > 0x7FFFFFFFu || length > s.size() - pos) break;
    const std::string_view data = s.substr(pos, length);
    if (type == "IHDR") {
      if (length < 13) break;
      FWidth = GetU32(data, 0);
      FHeight = GetU32(data, 4);
      FSourceBitDepth = static_cast<uint8_t>(data[8]);
      FColorType = static_cast<uint8_t>(data[9]);
      FCompressionMethod = static_cast<uint8_t>(data[10]);
      FFilterMethod = static_cast<uint8_t>(data[11]);
      FInterlaceMethod = static_cast<uint8_t>(data[12]);
    } else if (type == "PLTE") {
      FPaletteData.assign(data);
      FPalettePosition = static_cast<int64_t>(pos);
      FPaletteSize = static_cast<int>(length / 3);
    } else if (type == "tRNS") {
      FTransparencyData.assign(data);
      FTransparencyPosition = static_cast<int64_t>(start);
    } else if (type == "IDAT") {
      if (FFirstDataPosition == 0) FFirstDataPosition = static_cast<int64_t>(start);
      if (!FSkipImageData) FSourceData.append(data);
    }
    // pHYs and every other chunk: nothing this system uses.
    pos += length;
    if (s.size() - pos < 4) break;  // the CRC, read and not checked
    pos += 4;
  }
}

}  // namespace kfv
