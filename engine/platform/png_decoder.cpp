/*
 * Decodes a PNG held in memory into a TBRKDecodedImage. DecodePNG first walks the chunks, checking
 * each CRC and collecting the header, palette, transparency, colour profile and the joined image
 * data. It then picks the bitmap format, checks the claimed size against what the data could
 * inflate to, and allocates the bitmap. TInflater hands out the zlib stream one filtered row at a
 * time, Unfilter undoes each row against the previous one, and Sample pulls packed samples out to
 * store as palette indexes or blue-green-red-alpha bytes. Interlaced images repeat this for each
 * Adam7 pass, and PassArea gives each pass's start, spacing and size.
 */
#include "engine/platform/png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/stream_filters.h"

namespace kfv {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// An embedded profile larger than this is dropped, not inflated.
constexpr size_t kMaxProfileSize = size_t(4) << 20;

// Big-endian, as PNG stores lengths, CRCs and header fields: bytes 00 00 01 2C give 300.
uint32_t GetU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
// Big-endian 16-bit value, used for 16-bit samples and transparency keys.
uint32_t GetU16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// Always returns false, so callers can write return Fail(...); Error may be null.
bool Fail(std::string* Error, const char* Why) {
  if (Error) *Error = Why;
  return false;
}

// Inflates a zlib stream to exactly the bytes asked for, piece by piece.
class TInflater {
 public:
  // FZ is declared before FOk, so it is value-initialised before inflateInit reads it. avail_in
  // starts at 0 and FLeft holds the whole input; Read hands it to zlib in pieces because avail_in
  // and avail_out are uInt.
  explicit TInflater(std::string_view Data) : FOk(inflateInit(&FZ) == Z_OK) {
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    FZ.avail_in = 0;
    FLeft = Data.size();
  }
  ~TInflater() {
    if (FOk) inflateEnd(&FZ);
  }
  // The z_stream holds zlib state that the destructor frees once; a copy would free it twice.
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Fills Dest with Size bytes; false when the stream ends or breaks first.
  bool Read(uint8_t* Dest, size_t Size) {
    // A failed inflateInit makes every Read fail.
    if (!FOk) return false;
    while (Size > 0) {
      // Once the stream has ended, a request not yet filled cannot be met.
      if (FEnded) return false;
      if (FZ.avail_in == 0 && FLeft > 0) {
        // The next input piece, at most 1u << 30 bytes, is given only when zlib has used up the
        // previous one.
        const uInt n = uInt(std::min<size_t>(FLeft, 1u << 30));
        FZ.avail_in = n;
        FLeft -= n;
      }
      const uInt chunk = uInt(std::min<size_t>(Size, 1u << 30));
      FZ.next_out = Dest;
      FZ.avail_out = chunk;
      const int rc = inflate(&FZ, Z_NO_FLUSH);
      const size_t got = chunk - FZ.avail_out;
      Dest += got;
      Size -= got;
      // The end is recorded but the bytes already produced still count; if Size is still above
      // zero, the next turn of the loop returns false.
      if (rc == Z_STREAM_END) {
        FEnded = true;
      } else if (rc != Z_OK) {
        // Z_BUF_ERROR means no progress was possible; when output was produced anyway, the loop
        // just goes on.
        if (rc == Z_BUF_ERROR && got > 0) continue;
        return false;
      } else if (got == 0 && FZ.avail_in == 0 && FLeft == 0) {
        return false;  // no more input
      }
    }
    return true;
  }

 private:
  z_stream FZ{};
  bool FOk;
  bool FEnded = false;
  // Input bytes not yet handed to zlib.
  size_t FLeft = 0;
};

// The whole of a small zlib stream (colour profiles), at most Cap bytes.
bool InflateAll(std::string_view Data, size_t Cap, std::string& Out) {
  // Output gathers in 16 KiB steps into a local string, so Out changes only when the whole stream
  // inflated within Cap.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  z.avail_in = uInt(std::min<size_t>(Data.size(), 1u << 30));
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    unsigned char buf[16384];
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    // Going past Cap ends the loop as a failure.
    if (out.size() > Cap) rc = Z_MEM_ERROR;
    // Z_OK with no output would loop forever on a stalled stream, so it is turned into an error.
    if (rc == Z_OK && z.avail_out == sizeof buf) rc = Z_BUF_ERROR;  // no progress
  }
  inflateEnd(&z);
  // Only a stream that reached its end counts; truncated or broken data leaves Out untouched.
  if (rc != Z_STREAM_END) return false;
  Out.swap(out);
  return true;
}

// Picks whichever of left a, above b and upper-left c is nearest to a + b - c, ties going to a,
// then b. Example a=10, b=20, c=15: p=15, distances 5, 5, 0, so c is returned.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// Reverses one row's filter in place. Row and Prev point past the filter byte; Prev is the
// previous unfiltered row of the same pass, all zeros for its first row. Bpp is at least 1, so at
// sub-byte depths the left neighbour is the previous byte. Sums wrap modulo 256; an unknown type
// returns false.
bool Unfilter(uint8_t Type, uint8_t* Row, const uint8_t* Prev, size_t Bytes, size_t Bpp) {
  switch (Type) {
    case 0: return true;
    case 1:
      // The first Bpp bytes have no left neighbour and stay as they are.
      for (size_t i = Bpp; i < Bytes; ++i) Row[i] = uint8_t(Row[i] + Row[i - Bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < Bytes; ++i) Row[i] = uint8_t(Row[i] + Prev[i]);
      return true;
    case 3:
      for (size_t i = 0; i < Bytes; ++i) {
        const int left = i >= Bpp ? Row[i - Bpp] : 0;
        // Adds the floor of the mean of left and above, with 0 for a missing left.
        Row[i] = uint8_t(Row[i] + ((left + Prev[i]) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < Bytes; ++i) {
        const int left = i >= Bpp ? Row[i - Bpp] : 0, upLeft = i >= Bpp ? Prev[i - Bpp] : 0;
        Row[i] = uint8_t(Row[i] + Paeth(left, Prev[i], upLeft));
      }
      return true;
    default: return false;
  }
}

struct THeader {
  uint32_t Width = 0, Height = 0;
  int Depth = 0, ColorType = 0, Interlace = 0;
  // Samples per pixel: 3 for RGB, 2 for grey with alpha, 4 for RGBA; grey and palette indexes have
  // one.
  int Channels() const {
    switch (ColorType) {
      case 2: return 3;
      case 4: return 2;
      case 6: return 4;
      default: return 1;
    }
  }
};

// Bit depths allowed for each colour type; any other colour type is rejected.
bool ValidDepth(int ColorType, int Depth) {
  switch (ColorType) {
    case 0: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8 || Depth == 16;
    case 3: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8;
    case 2:
    case 4:
    case 6: return Depth == 8 || Depth == 16;
    default: return false;
  }
}

// Sample S (0-based) of a packed row of Depth-bit samples.
inline unsigned Sample(const uint8_t* Row, size_t S, int Depth) {
  switch (Depth) {
    case 8: return Row[S];
    case 16: return GetU16(Row + 2 * S);
    // Most significant bits come first. Example at depth 2: sample 5 is in byte 1 at shift 6 - 2*1
    // = 4.
    case 1: return (Row[S >> 3] >> (7 - (S & 7))) & 1;
    case 2: return (Row[S >> 2] >> (6 - 2 * (S & 3))) & 3;
    // Depth 4: high nibble for even S, low nibble for odd.
    default: return (Row[S >> 1] >> (4 - 4 * (S & 1))) & 15;
  }
}

struct TAdam7Pass {
  int X0, Y0, Dx, Dy;
};
// Start column, start row, column step and row step of the seven Adam7 passes, in order.
constexpr std::array<TAdam7Pass, 7> kAdam7 = {
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// Pass P of a W x H picture (the whole picture when not interlaced) and its
// size in pixels, 0 x 0 when it holds none.
struct TPassArea {
  TAdam7Pass Pass;
  int Width = 0, Height = 0;
};
TPassArea PassArea(bool Interlaced, int P, int W, int H) {
  // Not interlaced: one pass from 0,0 with step 1, covering the whole picture.
  TPassArea a{Interlaced ? kAdam7[size_t(P)] : TAdam7Pass{0, 0, 1, 1}};
  if (a.Pass.X0 < W && a.Pass.Y0 < H) {
    // Ceiling of the remaining span over the step. Example: W=10 on the pass starting at column 4
    // with step 8 gives (10 - 4 + 7) / 8 = 1 column; a picture one pixel high has no rows in the
    // last pass, whose Y0 of 1 is not below H.
    a.Width = (W - a.Pass.X0 + a.Pass.Dx - 1) / a.Pass.Dx;
    a.Height = (H - a.Pass.Y0 + a.Pass.Dy - 1) / a.Pass.Dy;
  }
  return a;
}

}  // namespace

bool DecodePNG(std::string_view Data, TBRKDecodedImage& Image, std::string* Error) {
  const auto* d = reinterpret_cast<const uint8_t*>(Data.data());
  const size_t n = Data.size();
  if (n < 8 || std::memcmp(d, kSignature, 8) != 0) return Fail(Error, "not a PNG");
  THeader h;
  bool haveHeader = false, haveEnd = false;
  std::string palette, trns, idat, icc;
  size_t pos = 8;
  // Each chunk needs 12 bytes besides its data: length, type and CRC. A shorter remainder is
  // ignored.
  while (pos + 12 <= n) {
    const uint32_t length = GetU32(d + pos);
    // Written as n - pos - 12, which cannot underflow inside the loop, so a huge length cannot
    // overflow a sum.
    if (length > 0x7FFFFFFFu || length > n - pos - 12) return Fail(Error, "truncated PNG chunk");
    const uint8_t* type = d + pos + 4;
    const uint8_t* data = d + pos + 8;
    const uint32_t crc = GetU32(data + length);
    // In PNG, bit 5 of the first type letter (lower case) marks an ancillary chunk; a clear bit
    // marks a critical one.
    const bool critical = (type[0] & 0x20) == 0;
    // The CRC covers the type and data, which lie next to each other, so one crc32 over 4 + length
    // bytes suffices.
    const bool crcOk = uint32_t(crc32(crc32(0, nullptr, 0), type, 4 + length)) == crc;
    // Advances before the chunk is examined, so every continue and branch below moves on to the
    // next chunk.
    pos += 12 + size_t(length);
    if (!crcOk) {
      if (critical) return Fail(Error, "PNG chunk CRC mismatch");
      continue;  // a damaged ancillary chunk is left out
    }
    const std::string_view t(reinterpret_cast<const char*>(type), 4);
    // The first chunk with a valid CRC must be IHDR; anything else fails the decode.
    if (!haveHeader) {
      if (t != "IHDR" || length < 13) return Fail(Error, "PNG without header");
      h.Width = GetU32(data);
      h.Height = GetU32(data + 4);
      h.Depth = data[8];
      h.ColorType = data[9];
      h.Interlace = data[12];
      // data[10] and data[11] are the compression and filter methods, both required to be 0;
      // interlace may only be 0 or 1.
      if (!ValidDepth(h.ColorType, h.Depth) || data[10] != 0 || data[11] != 0 || h.Interlace > 1)
        return Fail(Error, "unsupported PNG header");
      if (!ImageSizeWithinBudget(h.Width, h.Height)) return Fail(Error, "PNG size outside the pixel budget");
      haveHeader = true;
    } else if (t == "PLTE") {
      // 1 to 256 three-byte entries; a later PLTE replaces an earlier one.
      if (length % 3 != 0 || length == 0 || length > 768) return Fail(Error, "bad PNG palette");
      palette.assign(reinterpret_cast<const char*>(data), length);
    } else if (t == "tRNS") {
      trns.assign(reinterpret_cast<const char*>(data), length);
    } else if (t == "iCCP") {
      // The profile name ends with a null within the first 80 bytes, followed by a compression
      // byte that must be 0 and then the zlib data. A malformed profile, or one that fails to
      // inflate, is skipped without failing the image.
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, std::min<size_t>(length, 80)));
      if (end && size_t(end - data) + 2 <= length && end[1] == 0) {
        const size_t at = size_t(end - data) + 2;
        std::string profile;
        if (InflateAll(std::string_view(reinterpret_cast<const char*>(data) + at, length - at), kMaxProfileSize,
                       profile))
          icc.swap(profile);
      }
    } else if (t == "IDAT") {
      // The data of every IDAT is joined in order, since one zlib stream runs across them.
      idat.append(reinterpret_cast<const char*>(data), length);
    } else if (t == "IEND") {
      haveEnd = true;
      break;
    }
  }
  (void)haveEnd;  // a missing end is tolerated when the image data is whole
  if (!haveHeader) return Fail(Error, "PNG without header");
  if (h.ColorType == 3 && palette.empty()) return Fail(Error, "palette PNG without palette");
  if (idat.empty()) return Fail(Error, "PNG without image data");

  const int w = int(h.Width), ht = int(h.Height);
  const int channels = h.Channels();
  const size_t bitsPerPixel = size_t(channels) * size_t(h.Depth);
  // Whole bytes per pixel for the filters, at least 1: RGBA at 16 bits gives 8, a 1-bit palette
  // gives 1.
  const size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);

  // Transparency: a palette's alpha table, or the one grey / RGB value that is transparent.
  std::vector<uint8_t> paletteAlpha;
  bool keyed = false;
  unsigned keyR = 0, keyG = 0, keyB = 0;
  // Read after all chunks, so the order of tRNS and PLTE in the file does not matter.
  if (!trns.empty()) {
    const auto* tp = reinterpret_cast<const uint8_t*>(trns.data());
    if (h.ColorType == 3) {
      // One alpha per palette entry in order; tRNS bytes beyond the palette are dropped.
      paletteAlpha.assign(tp, tp + std::min(trns.size(), palette.size() / 3));
    } else if (h.ColorType == 0 && trns.size() >= 2) {
      keyed = true;
      // For grey a single value is transparent; all three keys get it so the grey path can compare
      // with keyR alone.
      keyR = keyG = keyB = GetU16(tp);
    } else if (h.ColorType == 2 && trns.size() >= 6) {
      keyed = true;
      keyR = GetU16(tp), keyG = GetU16(tp + 2), keyB = GetU16(tp + 4);
    }
  }

  // The target format.
  TBRKPixelFormat format;
  std::vector<TColor> pal;
  if (h.ColorType == 3) {
    format = h.Depth == 1 ? TBRKPixelFormat::pf1bit : TBRKPixelFormat::pf8bit;
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
      pal.push_back(MakeColor(uint8_t(palette[i]), uint8_t(palette[i + 1]), uint8_t(palette[i + 2])));
  } else if (h.ColorType == 0 && (h.Depth <= 8 || !keyed)) {
    format = h.Depth == 1 ? TBRKPixelFormat::pf1bit : TBRKPixelFormat::pf8bit;
    const int levels = h.Depth >= 8 ? 256 : 1 << h.Depth;
    for (int i = 0; i < levels; ++i) {
      // Spreads the levels evenly over 0..255: depth 2 gives 0, 85, 170, 255. 16-bit grey uses 256
      // levels and keeps each sample's high byte.
      const uint8_t v = uint8_t(i * 255 / (levels - 1));
      pal.push_back(MakeColor(v, v, v));
    }
    if (keyed) {
      paletteAlpha.assign(size_t(levels), 255);
      // The key becomes a zero alpha on that ramp entry and keyed is cleared, so the pixel loop
      // does no keying for indexed output; a key beyond the ramp makes nothing transparent.
      if (keyR < unsigned(levels)) paletteAlpha[keyR] = 0;
      keyed = false;
    }
  } else if (h.ColorType == 2 && !keyed) {
    format = TBRKPixelFormat::pf24bit;
  } else {
    format = TBRKPixelFormat::pf32bit;  // alpha channel, or a transparent colour key
  }

  // The filtered rows the header claims, against the most the image data
  // can inflate to, before the picture is allocated: short data fails the
  // decoding anyway, and a header may claim far more than follows it.
  const int passes = h.Interlace ? 7 : 1;
  uint64_t filtered = 0;
  for (int p = 0; p < passes; ++p) {
    const TPassArea a = PassArea(h.Interlace, p, w, ht);
    // Each row carries one filter byte plus its packed samples rounded up to whole bytes.
    if (a.Width > 0) filtered += uint64_t(a.Height) * ((uint64_t(a.Width) * bitsPerPixel + 7) / 8 + 1);
  }
  if (filtered > (uint64_t(idat.size()) + 1) * DeflateMostPerByte)
    return Fail(Error, "PNG image data is short or damaged");

  TBRKDecodedImage out;
  try {
    // A bitmap that cannot be made throws EBRKBitmapError, which becomes a false return.
    TBRKBitmap bm(w, ht, format);
    if (!pal.empty()) bm.SetPalette(pal);
    if (format == TBRKPixelFormat::pf32bit) bm.SetHasAlpha(true);
    out.Bitmap = std::move(bm);
  } catch (const EBRKBitmapError&) {
    return Fail(Error, "PNG bitmap cannot be made");
  }
  TBRKBitmap& bm = out.Bitmap;

  // One zlib stream covers all passes in order, so each pass reads its rows right after the
  // previous pass's.
  TInflater z(idat);
  std::vector<uint8_t> cur, prev;
  for (int p = 0; p < passes; ++p) {
    const TPassArea a = PassArea(h.Interlace, p, w, ht);
    if (a.Width == 0) continue;
    const TAdam7Pass& pass = a.Pass;
    const size_t pw = size_t(a.Width);
    const int ph = a.Height;
    const size_t rowBytes = (pw * bitsPerPixel + 7) / 8;
    // Index 0 holds the filter byte; prev is zeroed for each pass because a pass's first row has
    // no row above. Example: 10 pixels of 1-bit grey need (10 + 7) / 8 = 2 bytes plus the filter
    // byte.
    cur.assign(rowBytes + 1, 0);
    prev.assign(rowBytes + 1, 0);
    for (int r = 0; r < ph; ++r) {
      if (!z.Read(cur.data(), rowBytes + 1)) return Fail(Error, "PNG image data is short or damaged");
      if (!Unfilter(cur[0], cur.data() + 1, prev.data() + 1, rowBytes, bpp)) return Fail(Error, "bad PNG filter");
      const uint8_t* s = cur.data() + 1;
      const int y = pass.Y0 + r * pass.Dy;
      uint8_t* dst = bm.ScanLine(y);
      // When the row holds every column, its packed 1-bit samples are copied straight into the
      // scan line; interlaced passes set pixels one at a time.
      if (format == TBRKPixelFormat::pf1bit && pass.Dx == 1) {
        std::memcpy(dst, s, rowBytes);
      } else if (format == TBRKPixelFormat::pf1bit || format == TBRKPixelFormat::pf8bit) {
        for (size_t i = 0; i < pw; ++i) {
          unsigned v = Sample(s, i, h.Depth);
          // 16-bit grey keeps only the high byte as its ramp index.
          if (h.Depth == 16) v >>= 8;
          bm.SetPixelIndex(pass.X0 + int(i) * pass.Dx, y, int(v));
        }
      } else {
        const int shift = h.Depth == 16 ? 8 : 0;
        for (size_t i = 0; i < pw; ++i) {
          uint8_t* px = dst + size_t(pass.X0 + int(i) * pass.Dx) * 4;
          const size_t base = i * size_t(channels);
          unsigned r8, g8, b8, a8 = 255;
          if (h.ColorType == 0 || h.ColorType == 4) {
            const unsigned g = Sample(s, base, h.Depth);
            r8 = g8 = b8 = g >> shift;
            if (h.ColorType == 4) a8 = Sample(s, base + 1, h.Depth) >> shift;
            // The key is compared before shifting, so at 16 bits only the exact 16-bit value is
            // transparent.
            if (keyed && g == keyR) a8 = 0;
          } else {
            const unsigned rr = Sample(s, base, h.Depth), gg = Sample(s, base + 1, h.Depth),
                           bb = Sample(s, base + 2, h.Depth);
            r8 = rr >> shift, g8 = gg >> shift, b8 = bb >> shift;
            if (h.ColorType == 6) a8 = Sample(s, base + 3, h.Depth) >> shift;
            if (keyed && rr == keyR && gg == keyG && bb == keyB) a8 = 0;
          }
          // Stored as blue, green, red, alpha.
          px[0] = uint8_t(b8), px[1] = uint8_t(g8), px[2] = uint8_t(r8), px[3] = uint8_t(a8);
        }
      }
      // The row just unfiltered becomes the previous row; the old one is overwritten by the next
      // Read.
      cur.swap(prev);
    }
  }
  out.PaletteAlpha = std::move(paletteAlpha);
  out.ICCProfile = std::move(icc);
  // Image is assigned only here, so every failure above leaves it as it was.
  Image = std::move(out);
  return true;
}

}  // namespace kfv
