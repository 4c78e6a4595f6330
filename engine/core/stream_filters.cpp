#include "engine/core/stream_filters.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/large_pages.h"

namespace kfv {

namespace {

std::atomic<uint64_t> gDecodedSizeLimit{DefaultDecodedSizeLimit};
// This thread's cap (TPDFDecodeCap); 0 when none is set.
thread_local uint64_t tDecodeCap = 0;
// This thread's allowance over the process-wide limit (TPDFDecodeAllowance); 0 when none.
thread_local uint64_t tDecodeAllowance = 0;

size_t LimitAsSize() {
  const uint64_t limit = GetDecodedSizeLimit();
  return limit > SIZE_MAX / 2 ? SIZE_MAX / 2 : static_cast<size_t>(limit);
}

// Row geometry of a predictor, in 64 bits; false when no row can exist.
struct RowGeometry {
  uint64_t RowLen = 0;         // bytes of one decoded row
  uint64_t BytesPerPixel = 1;  // PNG "one pixel back", rounded up for sub-byte samples
};

bool ComputeRowGeometry(const TPDFFlateParms& p, RowGeometry& g) {
  if (p.BitsPerComponent <= 0 || p.Colors <= 0 || p.Columns <= 0) return false;
  const uint64_t bitsPerPixel = uint64_t(p.BitsPerComponent) * uint64_t(p.Colors);  // < 2^62
  unsigned __int128 bitsPerRow = (unsigned __int128)bitsPerPixel * uint64_t(p.Columns);
  unsigned __int128 rowLen = (bitsPerRow + 7) / 8;
  if (rowLen == 0 || rowLen > (unsigned __int128)(SIZE_MAX / 4)) return false;
  g.RowLen = uint64_t(rowLen);
  g.BytesPerPixel = std::max<uint64_t>(1, (bitsPerPixel + 7) / 8);
  return true;
}

inline int Paeth(int a, int b, int c) {
  // Written for conditional moves: the choice depends on the image, not a pattern.
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int bc = pb <= pc ? b : c;
  const int best = pb <= pc ? pb : pc;
  return pa <= best ? a : bc;
}

void UnfilterPNGRow(uint8_t* row, const uint8_t* prior, uint64_t len, uint64_t bpp, uint8_t type) {
  switch (type) {
    case 1:  // Sub
      for (uint64_t i = bpp; i < len; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      break;
    case 2:  // Up
      if (prior)
        for (uint64_t i = 0; i < len; ++i) row[i] = uint8_t(row[i] + prior[i]);
      break;
    case 3:  // Average
      if (!prior) {
        for (uint64_t i = bpp; i < len; ++i) row[i] = uint8_t(row[i] + (row[i - bpp] >> 1));
        break;
      }
      for (uint64_t i = 0; i < bpp && i < len; ++i) row[i] = uint8_t(row[i] + (prior[i] >> 1));
      for (uint64_t i = bpp; i < len; ++i) row[i] = uint8_t(row[i] + ((unsigned(row[i - bpp]) + prior[i]) >> 1));
      break;
    case 4:          // Paeth
      if (!prior) {  // up and upper-left are 0: Paeth picks left
        for (uint64_t i = bpp; i < len; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
        break;
      }
      for (uint64_t i = 0; i < bpp && i < len; ++i) row[i] = uint8_t(row[i] + prior[i]);
      for (uint64_t i = bpp; i < len; ++i) row[i] = uint8_t(row[i] + Paeth(row[i - bpp], prior[i], prior[i - bpp]));
      break;
    default:  // None and unknown types leave the row as it is
      break;
  }
}

inline unsigned GetBits(const uint8_t* row, uint64_t bitPos, unsigned width) {
  unsigned v = 0;
  for (unsigned b = 0; b < width; ++b, ++bitPos) v = (v << 1) | ((row[bitPos >> 3] >> (7 - (bitPos & 7))) & 1u);
  return v;
}

inline void SetBits(uint8_t* row, uint64_t bitPos, unsigned width, unsigned v) {
  for (unsigned b = 0; b < width; ++b, ++bitPos) {
    const unsigned bit = (v >> (width - 1 - b)) & 1u;
    const uint8_t mask = uint8_t(0x80u >> (bitPos & 7));
    if (bit)
      row[bitPos >> 3] |= mask;
    else
      row[bitPos >> 3] &= uint8_t(~mask);
  }
}

// Appends to Out, never beyond the limit; false once the limit is reached.
inline bool AppendCapped(std::string& out, const char* p, size_t n, size_t limit) {
  if (out.size() + n > limit) {
    out.append(p, limit - out.size());
    return false;
  }
  out.append(p, n);
  return true;
}

}  // namespace

uint64_t GetDecodedSizeLimit() {
  const uint64_t limit = std::max(gDecodedSizeLimit.load(std::memory_order_relaxed), tDecodeAllowance);
  return tDecodeCap != 0 && tDecodeCap < limit ? tDecodeCap : limit;
}

TPDFDecodeAllowance::TPDFDecodeAllowance(uint64_t Bytes) : FPrevious(tDecodeAllowance) {
  tDecodeAllowance = std::max(tDecodeAllowance, Bytes);
}

TPDFDecodeAllowance::~TPDFDecodeAllowance() { tDecodeAllowance = FPrevious; }

TPDFDecodeCap::TPDFDecodeCap(uint64_t Bytes) : FPrevious(tDecodeCap) {
  if (Bytes == 0) Bytes = 1;  // 0 marks "no cap" here
  if (tDecodeCap == 0 || Bytes < tDecodeCap) tDecodeCap = Bytes;
}

TPDFDecodeCap::~TPDFDecodeCap() { tDecodeCap = FPrevious; }

void SetDecodedSizeLimit(uint64_t Bytes) {
  gDecodedSizeLimit.store(Bytes == 0 ? DefaultDecodedSizeLimit : Bytes, std::memory_order_relaxed);
}

std::string FlateCompress(std::string_view Data) {
  if (Data.empty() || Data.size() > UINT32_MAX / 2) return {};
  try {
    z_stream zs{};
    if (deflateInit(&zs, FlateCompressionLevels[static_cast<int>(TPDFCompressionLevel::clDefault)]) != Z_OK) return {};
    std::string out(deflateBound(&zs, uLong(Data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    zs.avail_in = uInt(Data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return {};
    out.resize(produced);
    return out;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

namespace {
constexpr size_t kLargeOutput = size_t(2) << 20;
// Inflated a chunk at a time into memory the thread keeps, then appended:
// the output is never cleared before it is written. Output of unknown size
// (a font program) gathers in a buffer the thread keeps and is copied once
// at its size, instead of doubling a fresh string, clearing and copying it
// at each step; the buffer is kept up to this size. The chunk is small: it
// stays in the cache while it is copied out, and a process's first inflating
// does not fault in a quarter of a megabyte for it.
constexpr size_t kInflateChunk = size_t(32) << 10;
constexpr size_t kKeptInflateBuffer = size_t(8) << 20;
}  // namespace

std::string FlateDecompress(std::string_view Data) { return FlateDecompress(Data, 0); }

std::string FlateDecompress(std::string_view Data, size_t ExpectedSize) {
  if (Data.empty()) return {};
  const size_t limit = LimitAsSize();
  // Output of unknown size gathers in the kept buffer: nothing called while
  // it fills inflates again, and it is never handed out.
  thread_local std::string tGathered;
  const bool gather = ExpectedSize == 0;
  std::string own;
  std::string& out = gather ? tGathered : own;
  out.clear();
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return {};
  bool failed = false;
  try {
    thread_local std::unique_ptr<Bytef[]> tChunk;
    if (!tChunk) tChunk.reset(new Bytef[kInflateChunk]);
    Bytef* chunk = tChunk.get();
    // Room first for the input size rounded up to 256 bytes, growing
    // geometrically.
    size_t room = std::min(limit, ((Data.size() + 255) / 256) * 256);
    // One byte more than expected: the end of the stream is then seen
    // without growing. No more than the data can fill, though: deflate makes
    // at most DeflateMostPerByte bytes of each byte it reads, and an image's
    // dictionary may promise far more than its stream holds.
    if (ExpectedSize > 0) {
      const size_t most = Data.size() < (SIZE_MAX / 2 - 4096) / DeflateMostPerByte
                              ? Data.size() * DeflateMostPerByte + 4096
                              : SIZE_MAX / 2;
      room = std::min({limit, ExpectedSize + 1, most});
    }
    // Large outputs (pictures) in large pages: fresh memory faults per page.
    auto reserve = [&out](size_t Size) {
      out.reserve(Size);
      if (Size >= kLargeOutput) AdviseLargePages(out.data(), out.capacity());
    };
    reserve(std::max<size_t>(room, 1));
    const Bytef* in = reinterpret_cast<const Bytef*>(Data.data());
    size_t inLeft = Data.size();
    for (;;) {
      if (out.size() >= limit) break;  // cap reached: keep what we have
      const uInt inChunk = uInt(std::min<size_t>(inLeft, 1u << 30));
      const uInt outChunk = uInt(std::min(kInflateChunk, limit - out.size()));
      zs.next_in = const_cast<Bytef*>(in);
      zs.avail_in = inChunk;
      zs.next_out = chunk;
      zs.avail_out = outChunk;
      const int rc = inflate(&zs, Z_NO_FLUSH);
      const size_t consumed = inChunk - zs.avail_in;
      in += consumed;
      inLeft -= consumed;
      const size_t produced = outChunk - zs.avail_out;
      if (out.size() + produced > out.capacity())
        reserve(std::min(limit, std::max(out.capacity() * 2, out.size() + produced)));
      out.append(reinterpret_cast<const char*>(chunk), produced);
      if (rc == Z_STREAM_END || rc == Z_DATA_ERROR || rc == Z_BUF_ERROR) break;
      if (rc != Z_OK) {  // preset dictionary, memory or stream errors
        failed = true;
        break;
      }
      if (inLeft == 0 && zs.avail_out > 0) break;  // input used up, nothing pending
    }
  } catch (const std::bad_alloc&) {
    // keep what was inflated before memory ran out
  }
  inflateEnd(&zs);
  if (gather) {
    // Copied at its size (a large one in large pages); the buffer stays.
    std::string result;
    if (!failed) {
      try {
        result.reserve(out.size());
        if (out.size() >= kLargeOutput) AdviseLargePages(result.data(), result.capacity());
        result.append(out);
      } catch (const std::bad_alloc&) {
        result.clear();
      }
    }
    if (tGathered.capacity() > kKeptInflateBuffer) std::string().swap(tGathered);
    return result;
  }
  if (failed) return {};
  // Data that ended well short of the room made for it hands back no more
  // than it holds (the slack of doubling, at most its size, stays).
  if (own.capacity() - own.size() > std::max<size_t>(own.size(), size_t(1) << 16)) own.shrink_to_fit();
  return own;  // moved out, never copied
}

int PaethPredictor(int A, int B, int C) { return Paeth(A, B, C); }

bool ApplyTIFFPredictorInPlace(std::string& Data, const TPDFFlateParms& Parms) {
  RowGeometry g;
  if (!ComputeRowGeometry(Parms, g)) return false;
  const int bpc = Parms.BitsPerComponent;
  if (bpc > 16) return false;
  const uint64_t rows = Data.size() / g.RowLen;
  const uint64_t colors = uint64_t(Parms.Colors);
  const uint64_t comps = colors * uint64_t(Parms.Columns);  // per row; fits: RowLen fits
  auto* base = reinterpret_cast<uint8_t*>(Data.data());
  for (uint64_t r = 0; r < rows; ++r) {
    uint8_t* row = base + r * g.RowLen;
    if (bpc == 8) {
      for (uint64_t i = colors; i < comps; ++i) row[i] = uint8_t(row[i] + row[i - colors]);
    } else if (bpc == 16) {
      for (uint64_t i = colors; i < comps; ++i) {
        uint8_t* cur = row + 2 * i;
        const uint8_t* prev = row + 2 * (i - colors);
        const unsigned v = ((unsigned(cur[0]) << 8 | cur[1]) + (unsigned(prev[0]) << 8 | prev[1])) & 0xFFFFu;
        cur[0] = uint8_t(v >> 8);
        cur[1] = uint8_t(v);
      }
    } else if (bpc == 1 || bpc == 2 || bpc == 4) {
      uint64_t i = colors;
      if (bpc == 1 && colors == 1) {
        // One-bit grey: each decoded bit is the XOR of the bits up to it; whole bytes at once.
        unsigned carry = 0;
        for (uint64_t j = 0; j < comps / 8; ++j) {
          unsigned x = row[j];
          x ^= x >> 1;
          x ^= x >> 2;
          x ^= x >> 4;
          if (carry) x = ~x & 0xFFu;
          row[j] = uint8_t(x);
          carry = x & 1u;
        }
        i = std::max<uint64_t>(1, comps / 8 * 8);
      }
      // Samples never straddle a byte here.
      const unsigned width = unsigned(bpc);
      const unsigned mask = (1u << width) - 1;
      for (; i < comps; ++i) {
        const uint64_t bit = i * width, prevBit = (i - colors) * width;
        const unsigned shift = 8 - width - unsigned(bit & 7);
        const unsigned prevShift = 8 - width - unsigned(prevBit & 7);
        uint8_t& byte = row[bit >> 3];
        const unsigned v = ((byte >> shift) + (row[prevBit >> 3] >> prevShift)) & mask;
        byte = uint8_t((byte & ~(mask << shift)) | (v << shift));
      }
    } else {
      const unsigned width = unsigned(bpc);
      const unsigned mask = (1u << width) - 1;
      for (uint64_t i = colors; i < comps; ++i) {
        const unsigned v = GetBits(row, i * width, width) + GetBits(row, (i - colors) * width, width);
        SetBits(row, i * width, width, v & mask);
      }
    }
  }
  return true;
}

std::string ApplyPredictor(std::string_view Data, const TPDFFlateParms& Parms) {
  try {
    std::string out(Data);
    ApplyPredictorInPlace(out, Parms);
    return out;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

void ApplyPredictorInPlace(std::string& Data, const TPDFFlateParms& Parms) {
  RowGeometry g;
  if (!ComputeRowGeometry(Parms, g)) {
    Data.clear();
    return;
  }
  if (Parms.Predictor >= 10) {
    // Row r's bytes move back r + 1 places over bytes already read: its tag
    // is read before the move, the row above is unfiltered by then.
    const uint64_t stride = g.RowLen + 1;
    const uint64_t rows = Data.size() / stride;
    auto* base = reinterpret_cast<uint8_t*>(Data.data());
    for (uint64_t r = 0; r < rows; ++r) {
      const uint8_t type = base[r * stride];
      uint8_t* row = base + r * g.RowLen;
      std::memmove(row, base + r * stride + 1, size_t(g.RowLen));
      UnfilterPNGRow(row, r ? row - g.RowLen : nullptr, g.RowLen, g.BytesPerPixel, type);
    }
    Data.resize(size_t(rows * g.RowLen));
    return;
  }
  Data.resize(size_t(Data.size() / g.RowLen * g.RowLen));
  if (Parms.Predictor == 2) ApplyTIFFPredictorInPlace(Data, Parms);
}

std::string FlateDecodeWithPredictor(std::string_view Data, const TPDFFlateParms& Parms, uint64_t Rows) {
  RowGeometry g;
  size_t expected = 0;
  if (Rows > 0 && ComputeRowGeometry(Parms, g)) {
    const uint64_t stride = g.RowLen + (Parms.Predictor >= 10 ? 1 : 0);
    if (Rows <= uint64_t(SIZE_MAX / 4) / stride) expected = size_t(Rows * stride);
  }
  std::string out = FlateDecompress(Data, expected);
  ApplyPredictorInPlace(out, Parms);
  return out;
}

std::string ASCII85Decode(std::string_view Data) {
  // The text ends at the last "~>" of the raw input; without one it must end in "~>"
  // once everything outside the alphabet is dropped.
  size_t end = std::string_view::npos;
  for (size_t i = Data.size(); i >= 2; --i)
    if (Data[i - 2] == '~' && Data[i - 1] == '>') {
      end = i;
      break;
    }
  std::string_view text = Data;
  if (end != std::string_view::npos) {
    text = Data.substr(0, end - 2);
  } else {
    // Find the last two kept bytes; they must be "~" and ">".
    size_t seen = 0, cut = 0;
    for (size_t i = Data.size(); i-- > 0;) {
      const uint8_t c = uint8_t(Data[i]);
      if (c < 33 || c > 126 || (c > 117 && c != 'z' && c != '~')) continue;
      if ((seen == 0 && c != '>') || (seen == 1 && c != '~')) return {};
      if (++seen == 2) {
        cut = i;
        break;
      }
    }
    if (seen < 2) return {};
    text = Data.substr(0, cut);
  }
  const size_t limit = LimitAsSize();
  std::string out;
  try {
    out.reserve(std::min(limit, text.size() / 5 * 4 + 4));
    uint8_t group[5];
    int n = 0;
    auto flush = [&](void) -> bool {
      uint64_t v = 0;
      for (int k = 0; k < 5; ++k) v = v * 85 + (group[k] - 33);
      if (v > 0xFFFFFFFFull) v = 0;
      const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
      return AppendCapped(out, bytes, 4, limit);
    };
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t c = uint8_t(text[i]);
      if (c == 'z') {
        for (int k = 0; k < 5; ++k) {
          group[n++] = '!';
          if (n == 5) {
            n = 0;
            if (!flush()) return out;
          }
        }
      } else if ((c >= 33 && c <= 117) || c == '~') {
        group[n++] = c;
        if (n == 5) {
          n = 0;
          if (!flush()) return out;
        }
      }
    }
    if (n >= 2) {
      const int keep = n - 1;
      while (n < 5) group[n++] = 'u';
      uint64_t v = 0;
      for (int k = 0; k < 5; ++k) v = v * 85 + (group[k] - 33);
      if (v >= 0xFFFFFFFFull) v = 0;
      const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
      AppendCapped(out, bytes, size_t(keep), limit);
    }
  } catch (const std::bad_alloc&) {
  }
  return out;
}

std::string DecodeRunLength(std::string_view Data) {
  const size_t limit = LimitAsSize();
  std::string out;
  try {
    size_t i = 0;
    while (i < Data.size()) {
      const uint8_t n = uint8_t(Data[i++]);
      if (n < 128) {
        const size_t count = std::min<size_t>(size_t(n) + 1, Data.size() - i);
        if (!AppendCapped(out, Data.data() + i, count, limit)) break;
        i += count;
      } else if (n == 128) {
        break;
      } else {
        if (i >= Data.size()) break;
        const size_t count = 257 - size_t(n);
        if (out.size() + count > limit) {
          out.append(limit - out.size(), Data[i]);
          break;
        }
        out.append(count, Data[i]);
        ++i;
      }
    }
  } catch (const std::bad_alloc&) {
  }
  return out;
}

}  // namespace kfv
