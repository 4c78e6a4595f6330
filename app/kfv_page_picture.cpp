#include "app/kfv_page_picture.h"

#include <QBuffer>
#include <QImageReader>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// A page picture is megabytes of fresh memory; backed by 2 MB pages its
// first writes fault a few times instead of once every 4 KB, which on a
// virtual machine is most of a zoom step's time (the engine advises its page
// buffers the same way).
void AdviseLargePages(QImage &Picture) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  const auto data = reinterpret_cast<uintptr_t>(Picture.bits());
  const uintptr_t begin = (data + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (data + uintptr_t(Picture.sizeInBytes())) & ~(kLarge - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)Picture;
#endif
}

uint32_t U32(const unsigned char *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Feeds the bytes of the zlib stream's stored blocks, which may be spread
// over several IDAT chunks, into whole rows of the picture.
class TStoredRows {
 public:
  TStoredRows(QImage &Picture, int Width) : FPicture(Picture), FRow(1 + size_t(Width) * 3) {}

  // False at anything that is not an unfiltered row.
  bool Put(const unsigned char *Data, size_t Size) {
    while (Size > 0) {
      if (FY >= FPicture.height()) return false;  // more rows than the picture has
      const size_t n = std::min(Size, FRow.size() - FFill);
      std::memcpy(FRow.data() + FFill, Data, n);
      FFill += n;
      Data += n;
      Size -= n;
      if (FFill < FRow.size()) continue;
      if (FRow[0] != 0) return false;  // filtered: not ours
      auto *out = reinterpret_cast<uint32_t *>(FPicture.scanLine(FY));
      const unsigned char *s = FRow.data() + 1;
      for (int x = 0, w = FPicture.width(); x < w; ++x, s += 3)
        out[x] = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
      FFill = 0;
      ++FY;
    }
    return true;
  }
  bool Complete() const { return FY == FPicture.height() && FFill == 0; }

 private:
  QImage &FPicture;
  std::vector<unsigned char> FRow;
  size_t FFill = 0;
  int FY = 0;
};

// Walks the zlib stream (RFC 1950, 1951) of stored blocks across the chunks.
class TStoredInflater {
 public:
  explicit TStoredInflater(TStoredRows &Rows) : FRows(Rows) {}

  bool Put(const unsigned char *Data, size_t Size) {
    while (Size > 0) {
      if (FDone) {
        // The Adler-32 after the last block, not checked; nothing beyond it.
        if (Size > 4 - FTrailer) return false;
        FTrailer += Size;
        return true;
      }
      if (FLeft > 0) {
        const size_t n = std::min<size_t>(Size, FLeft);
        if (!FRows.Put(Data, n)) return false;
        FLeft -= n;
        Data += n;
        Size -= n;
        if (FLeft == 0 && FLast) FDone = true;
        continue;
      }
      FHeader[FHave++] = *Data++;
      --Size;
      if (!FStarted && FHave == 2) {
        // Deflate with no preset dictionary.
        if ((FHeader[0] & 0x0F) != 8 || (FHeader[1] & 0x20) != 0 || ((FHeader[0] << 8) | FHeader[1]) % 31 != 0)
          return false;
        FStarted = true;
        FHave = 0;
      } else if (FStarted && FHave == 5) {
        // BFINAL, BTYPE 00 (stored), padding; LEN and its complement.
        if ((FHeader[0] & 0x06) != 0) return false;
        const unsigned len = FHeader[1] | unsigned(FHeader[2]) << 8;
        const unsigned nlen = FHeader[3] | unsigned(FHeader[4]) << 8;
        if ((len ^ 0xFFFF) != nlen) return false;
        FLast = (FHeader[0] & 1) != 0;
        FLeft = len;
        FHave = 0;
        if (FLeft == 0 && FLast) FDone = true;
      }
    }
    return true;
  }
  // The last block ended and the stream's sum followed.
  bool Done() const { return FDone && FTrailer == 4; }

 private:
  TStoredRows &FRows;
  unsigned char FHeader[5] = {};
  int FHave = 0;
  bool FStarted = false;
  bool FLast = false;
  bool FDone = false;
  size_t FLeft = 0;
  size_t FTrailer = 0;
};

}  // namespace

std::optional<QImage> KfvReadStoredPagePNG(const QByteArray &stream) {
  const auto *p = reinterpret_cast<const unsigned char *>(stream.constData());
  const size_t size = size_t(stream.size());
  if (size < 8 + 25 || std::memcmp(p, kSignature, 8) != 0) return std::nullopt;
  size_t at = 8;
  QImage picture;
  std::optional<TStoredRows> rows;
  std::optional<TStoredInflater> inflater;
  bool ended = false;
  // Chunk CRCs are not checked: the stream comes from the engine in this process.
  while (size - at >= 12) {
    const uint32_t length = U32(p + at);
    const unsigned char *type = p + at + 4;
    if (length > size - at - 12) return std::nullopt;
    const unsigned char *data = p + at + 8;
    if (!rows) {
      // IHDR first: 8-bit RGB, deflate, standard filters, not interlaced.
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return std::nullopt;
      const uint32_t w = U32(data), h = U32(data + 4);
      if (w == 0 || h == 0 || w > 32767 || h > 32767 || data[8] != 8 || data[9] != 2 || data[10] != 0 ||
          data[11] != 0 || data[12] != 0)
        return std::nullopt;
      picture = QImage(int(w), int(h), QImage::Format_RGB32);
      if (picture.isNull()) return std::nullopt;
      AdviseLargePages(picture);
      rows.emplace(picture, int(w));
      inflater.emplace(*rows);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      if (!inflater->Put(data, length)) return std::nullopt;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
      break;
    } else if (std::memcmp(type, "PLTE", 4) == 0 || std::memcmp(type, "tRNS", 4) == 0 ||
               std::memcmp(type, "iCCP", 4) == 0 || std::memcmp(type, "gAMA", 4) == 0 ||
               std::memcmp(type, "cHRM", 4) == 0 || std::memcmp(type, "sRGB", 4) == 0) {
      return std::nullopt;  // the picture would need more than its rows
    }
    at += 12 + size_t(length);
  }
  if (!ended || !inflater || !inflater->Done() || !rows->Complete()) return std::nullopt;
  return picture;
}

std::optional<QImage> KfvDecodePagePNG(const QByteArray &stream) {
  if (stream.isEmpty()) return std::nullopt;
  if (std::optional<QImage> stored = KfvReadStoredPagePNG(stream)) return stored;
  QBuffer buffer;
  buffer.setData(stream);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  QImage picture = reader.read();
  if (picture.isNull()) return std::nullopt;
  return picture;
}
