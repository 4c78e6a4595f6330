/*
 * Writes and reads PNG data. The writer turns a 24-bit bitmap, an optional alpha mask and an
 * optional colour profile into the signature, IHDR, pHYs, an optional iCCP chunk, one IDAT chunk
 * and IEND, streaming rows through TPNGDeflater. The reader walks the chunks from a given offset
 * and keeps the header fields, the palette, the transparency data and the IDAT bytes joined
 * together. Each chunk is built as length, type, data and a CRC, with the CRC computed by zlib's
 * crc32 over the type and data. One deflater owns one z_stream for its whole life: Feed it any
 * number of times, then call Finish once.
 */
#include "engine/render/device/png_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kfv {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Big-endian, the byte order PNG uses: 13 is written as 00 00 00 0D.
void PutU32(std::string& S, uint32_t V) {
  S += static_cast<char>(V >> 24);
  S += static_cast<char>((V >> 16) & 0xFF);
  S += static_cast<char>((V >> 8) & 0xFF);
  S += static_cast<char>(V & 0xFF);
}

// Reads bytes At to At+3 without a bounds check, so callers must first make sure four bytes are
// there.
uint32_t GetU32(std::string_view S, size_t At) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(S[At + i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

void PutChunk(std::string& Out, const char* Type, std::string_view Data) { AppendPNGChunk(Out, Type, Data); }

// Overwrites an existing four-byte CRC field in place, so At must point inside PNG.
void PutCRC(std::string& PNG, size_t At, uint32_t CRC) {
  PNG[At] = static_cast<char>(CRC >> 24);
  PNG[At + 1] = static_cast<char>((CRC >> 16) & 0xFF);
  PNG[At + 2] = static_cast<char>((CRC >> 8) & 0xFF);
  PNG[At + 3] = static_cast<char>(CRC & 0xFF);
}

// Deflates a whole buffer as one complete zlib stream; it is used for the colour profile stored in
// iCCP.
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
    // crc32 takes a uInt length, so pieces of at most 2^30 bytes always fit it, whatever the width
    // of size_t.
    const uInt n = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  return static_cast<uint32_t>(crc);
}

void AppendPNGChunk(std::string& Out, const char* Type, std::string_view Data) {
  PutU32(Out, static_cast<uint32_t>(Data.size()));
  // typeAt marks where the type starts, because the CRC covers the type and data but not the
  // length field. Type must point to four characters.
  const size_t typeAt = Out.size();
  Out.append(Type, 4);
  Out.append(Data);
  PutU32(Out, PNGChunkCRC(std::string_view(Out).substr(typeAt)));
}

bool RecomputePNGChunkCRC(std::string& PNG, size_t ChunkStart) {
  // A chunk needs at least 12 bytes: the length, the type and the CRC.
  if (ChunkStart > PNG.size() || PNG.size() - ChunkStart < 12) return false;
  const uint32_t length = GetU32(PNG, ChunkStart);
  if (length > PNG.size() - ChunkStart - 12) return false;
  // For a chunk at offset 8 with length 13, the CRC goes at 8+8+13=29 and covers the 17 bytes from
  // 12 to 28.
  PutCRC(PNG, ChunkStart + 8 + length, PNGChunkCRC(std::string_view(PNG).substr(ChunkStart + 4, 4 + size_t(length))));
  return true;
}

// ---------------------------------------------------------------- deflater

struct TPNGDeflater::TImpl {
  z_stream Z{};
};

TPNGDeflater::TPNGDeflater(TPNGCompression Compression) : FImpl(std::make_unique<TImpl>()) {
  // Fast pictures are read back by the engine only: run-length matching on
  // Up-filtered rows is quicker than level 1's search and no larger.
  const bool fast = Compression == TPNGCompression::pcFast;
  // The window size of 15 and the memory level of 8 are zlib's usual defaults; only the level and
  // the strategy differ from the default path.
  const int rc = fast ? deflateInit2(&FImpl->Z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE)
                      : deflateInit(&FImpl->Z, Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw EPNGError("PNG compression failed");
}

TPNGDeflater::~TPNGDeflater() { deflateEnd(&FImpl->Z); }

void TPNGDeflater::Feed(const uint8_t* Data, size_t Size, std::string& Out) { Pump(Data, Size, Z_NO_FLUSH, Out); }

void TPNGDeflater::Finish(std::string& Out) { Pump(nullptr, 0, Z_FINISH, Out); }

// The input goes to zlib in pieces of at most 2^30 bytes, and the caller's flush mode is used only
// on the last piece. Finish passes nullptr and 0, so the outer loop runs once with no input.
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
      // Z_BUF_ERROR only means that zlib could make no progress; it is a failure only when
      // finishing produced no output at all in that call.
      if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && z.avail_out == sizeof buf && flush == Z_FINISH))
        throw EPNGError("PNG compression failed");
      Out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  } while (Size > 0);
}

// ---------------------------------------------------------------- writer

TPNGWriter::TPNGWriter(const TBRKBitmap& FromBitmap) : FBitmap(FromBitmap) {
  // Converting to 24-bit gives every scanline the four-bytes-per-pixel layout that SaveToStream
  // reads.
  if (FBitmap.PixelFormat() != TBRKPixelFormat::pf24bit) FBitmap.SetPixelFormat(TBRKPixelFormat::pf24bit);
}

TPNGWriter::TPNGWriter(TBRKBitmap&& FromBitmap) : FBitmap(std::move(FromBitmap)) {
  if (FBitmap.PixelFormat() != TBRKPixelFormat::pf24bit) FBitmap.SetPixelFormat(TBRKPixelFormat::pf24bit);
}

void TPNGWriter::SetDPI(int DPI) { FDPI = DPI; }

void TPNGWriter::SetAlphaChannel(const TBRKBitmap& Mask, bool Reverse) {
  // An empty mask is ignored and leaves any earlier mask in place.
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
      // The mask's blue channel becomes the alpha, one byte per pixel; with Reverse, a blue of 0
      // becomes an alpha of 255.
      dst[x] = Reverse ? static_cast<uint8_t>(255 - blue) : blue;
    }
  }
  FHasMask = true;
}

// The profile is compressed once here and reused by every save.
void TPNGWriter::AddColorProfile(std::string_view ProfileData) { FCompressedColorProfileData = Compress(ProfileData); }

void TPNGWriter::SaveToStream(std::string& Stream) const {
  const int w = FBitmap.Width(), h = FBitmap.Height();
  std::string out;
  out.append(reinterpret_cast<const char*>(kSignature), sizeof kSignature);

  std::string ihdr;
  PutU32(ihdr, static_cast<uint32_t>(w));
  PutU32(ihdr, static_cast<uint32_t>(h));
  ihdr += static_cast<char>(8);
  // Bit depth 8, and colour type 6 (RGBA) when there is a mask or 2 (RGB) when there is none; the
  // compression, filter and interlace bytes that follow are all 0.
  ihdr += static_cast<char>(FHasMask ? 6 : 2);
  ihdr.append(3, '\0');
  PutChunk(out, "IHDR", ihdr);

  // Pixels per metre; PNG allows at most 2^31 - 1.
  int64_t ppm = static_cast<int64_t>(FDPI) * 10000 / 254 + 1;
  ppm = std::clamp<int64_t>(ppm, 0, 0x7FFFFFFF);
  std::string phys;
  PutU32(phys, static_cast<uint32_t>(ppm));
  PutU32(phys, static_cast<uint32_t>(ppm));
  // Unit byte 1: the values are per metre.
  phys += static_cast<char>(1);
  PutChunk(out, "pHYs", phys);

  if (!FCompressedColorProfileData.empty()) {
    std::string iccp("BRKProfile");
    // The first zero byte ends the profile name and the second is the compression method
    // (deflate).
    iccp += '\0';
    iccp += '\0';
    iccp += FCompressedColorProfileData;
    PutChunk(out, "iCCP", iccp);
  }

  // Rows go to zlib one by one, so a big page is never held raw and
  // compressed at once; the result is still one zlib stream in one IDAT.
  const size_t channels = FHasMask ? 4 : 3;
  // Only fast compression uses the Up filter; the other path sends every row with filter None.
  const bool up = FCompression == TPNGCompression::pcFast;
  std::vector<uint8_t> row(1 + static_cast<size_t>(w) * channels);
  std::vector<uint8_t> previous(up ? row.size() : 0);  // the last row unfiltered
  std::vector<uint8_t> filtered(up ? row.size() : 0);
  std::vector<int> maskColumn;
  if (FHasMask) {
    maskColumn.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
      maskColumn[x] = w > 1 ? static_cast<int>(static_cast<int64_t>(FMaskWidth - 1) * x / (w - 1)) : 0;
  }
  std::string idat;
  {
    TPNGDeflater z(FCompression);
    for (int y = 0; y < h; ++y) {
      // 24-bit rows hold blue, green, red and an unused byte per pixel.
      const uint8_t* s = FBitmap.ScanLine(y);
      row[0] = 0;  // filter type None
      uint8_t* d = row.data() + 1;
      const uint8_t* maskRow = nullptr;
      if (FHasMask) {
        // The same mapping for rows, so a mask of any size covers the whole image.
        const int my = h > 1 ? static_cast<int>(static_cast<int64_t>(FMaskHeight - 1) * y / (h - 1)) : 0;
        maskRow = FMask.data() + static_cast<size_t>(my) * static_cast<size_t>(FMaskWidth);
      }
      if (maskRow) {
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
          // The source is stored as blue, green, red; PNG wants red, green, blue.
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
      // The first row has no row above it, so it keeps filter None.
      if (y == 0) {
        z.Feed(row.data(), row.size(), idat);
      } else {
        // Filter type Up: each byte less the byte above it.
        filtered[0] = 2;
        // The subtraction wraps modulo 256, as the Up filter requires: 10 - 200 is stored as 66.
        for (size_t i = 1; i < row.size(); ++i) filtered[i] = static_cast<uint8_t>(row[i] - previous[i]);
        z.Feed(filtered.data(), filtered.size(), idat);
      }
      // After the swap, previous holds this row unfiltered, and row holds the old buffer, which
      // the next pass overwrites in full.
      previous.swap(row);  // every byte of row is written again for the next row
    }
    // Finish must run before the deflater is destroyed at the end of this block, or the zlib
    // stream would lack its end.
    z.Finish(idat);
  }
  if (idat.empty()) throw EPNGError("PNG compression failed");
  PutChunk(out, "IDAT", idat);
  PutChunk(out, "IEND", {});
  // Appends rather than replaces, so the caller's earlier content in Stream is kept.
  Stream += out;
}

// ---------------------------------------------------------------- reader

void TPNGReader::LoadFromStream(std::string_view InStream, size_t Position) {
  const std::string_view s = InStream;
  size_t pos = Position;
  // Without the signature at Position, nothing is read and every field stays as it was.
  if (pos > s.size() || s.size() - pos < 8 || std::memcmp(s.data() + pos, kSignature, 8) != 0) return;
  pos += 8;
  bool first = true;
  while (true) {
    const size_t start = pos;
    if (s.size() - pos < 8) break;  // no length and type: the end
    const uint32_t length = GetU32(s, pos);
    const std::string_view type = s.substr(pos + 4, 4);
    pos += 8;
    // A stream whose first chunk is not IHDR is not read any further.
    if (first && type != "IHDR") break;
    first = false;
    if (type == "IEND") break;
    // Nothing is taken from a chunk that claims more than is there.
    if (length > 0x7FFFFFFFu || length > s.size() - pos) break;
    const std::string_view data = s.substr(pos, length);
    if (type == "IHDR") {
      // A header shorter than 13 bytes ends reading before any field is set.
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
      // The palette's position is its data offset, while the transparency position below is the
      // start of the chunk; 768 bytes of palette give 256 entries.
      FPalettePosition = static_cast<int64_t>(pos);
      FPaletteSize = static_cast<int>(length / 3);
    } else if (type == "tRNS") {
      FTransparencyData.assign(data);
      FTransparencyPosition = static_cast<int64_t>(start);
    } else if (type == "IDAT") {
      // 0 can mean "not set" here, because any chunk starts at least 8 bytes past Position, after
      // the signature.
      if (FFirstDataPosition == 0) FFirstDataPosition = static_cast<int64_t>(start);
      // With FSkipImageData set, the positions are still recorded but the pixel bytes are not
      // copied.
      if (!FSkipImageData) FSourceData.append(data);
    }
    // pHYs and every other chunk: nothing this system uses.
    pos += length;
    // Input that ends before a chunk's CRC ends reading after that chunk has been taken in.
    if (s.size() - pos < 4) break;  // the CRC, read and not checked
    pos += 4;
  }
}

}  // namespace kfv
