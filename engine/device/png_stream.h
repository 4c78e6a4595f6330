// PNG writer of the page image and of the image decoder's intermediate
// pictures, and a chunk reader that finds palette, transparency and first
// image data of a PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/bitmap.h"

namespace kfv {

// A PNG that cannot be written (compression failed).
class EPNGError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// CRC of a chunk's type and data.
uint32_t PNGChunkCRC(std::string_view TypeAndData);
// Appends a chunk: length, type, data and CRC.
void AppendPNGChunk(std::string& Out, const char* Type, std::string_view Data);
// Writes the CRC of the chunk whose length field starts at ChunkStart again,
// after its data was changed in place; false when the chunk is not whole.
bool RecomputePNGChunkCRC(std::string& PNG, size_t ChunkStart);

// How hard a PNG is compressed: zlib's default level; its fastest level
// with run-length matching on rows filtered "Up", several times quicker for
// about the same size (the pictures the engine writes to read back itself,
// images held for drawing); or runs only, coded here (the page image): rows
// filtered "Up", each repeat of the byte before a match at distance 1 and
// every other byte a literal, in fixed Huffman codes (RFC 1951). A page is
// mostly runs: that is several times quicker again, and somewhat larger.
// pcStored: not compressed (stored blocks, rows unfiltered), for a reader in
// the same process that copies the rows out without inflating them.
enum class TPNGCompression { pcDefault, pcFast, pcRuns, pcStored };

// One zlib stream (zlib wrapper) fed piece by piece. Throws EPNGError when
// compression fails.
class TPNGDeflater {
 public:
  explicit TPNGDeflater(TPNGCompression Compression = TPNGCompression::pcDefault);
  ~TPNGDeflater();
  TPNGDeflater(const TPNGDeflater&) = delete;
  TPNGDeflater& operator=(const TPNGDeflater&) = delete;

  void Feed(const uint8_t* Data, size_t Size, std::string& Out);
  // Feeds Count copies of Byte.
  void FeedRepeat(uint8_t Byte, size_t Count, std::string& Out);
  void Finish(std::string& Out);

 private:
  void Pump(const uint8_t* Data, size_t Size, int Flush, std::string& Out);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

class TPNGWriter {
 public:
  // Copies the bitmap and brings the copy to 24 bits per pixel.
  explicit TPNGWriter(const TBRKBitmap& FromBitmap);
  // Takes the pixels of a bitmap its owner no longer needs, without a copy.
  explicit TPNGWriter(TBRKBitmap&& FromBitmap);

  void SetDPI(int DPI);
  // pcDefault, pcStored: no row filtered.
  // pcFast, pcRuns: every row after the first filtered "Up".
  void SetCompression(TPNGCompression Compression) { FCompression = Compression; }
  // The blue byte of each mask pixel becomes the alpha (255 - v when Reverse);
  // a mask without width or height is ignored. It may differ in size from the
  // image: pixels take the nearest mask pixel.
  void SetAlphaChannel(const TBRKBitmap& Mask, bool Reverse);
  // The raw ICC profile; it is compressed at once. Throws EPNGError when it
  // cannot be compressed.
  void AddColorProfile(std::string_view ProfileData);

  // Appends the PNG to Stream: signature, IHDR, pHYs, iCCP (with a profile),
  // one IDAT (rows filtered as SetCompression says), IEND. Throws EPNGError when the rows
  // cannot be compressed; Stream is then left as it was.
  void SaveToStream(std::string& Stream) const;
  // The pixel storage back, for the next bitmap to reuse; the writer is empty
  // after it.
  std::vector<uint8_t> TakePixels() { return FBitmap.TakePixels(); }

 private:
  int FDPI = 0;
  TPNGCompression FCompression = TPNGCompression::pcDefault;
  TBRKBitmap FBitmap;
  bool FHasMask = false;
  int FMaskWidth = 0;
  int FMaskHeight = 0;
  std::vector<uint8_t> FMask;  // FMaskHeight rows of FMaskWidth alpha bytes
  std::string FCompressedColorProfileData;
};

// Walks the chunks of a PNG. It stops silently at the first malformed or
// truncated place and keeps what it has read; a chunk length is checked
// against the data before anything is taken from it.
class TPNGReader {
 public:
  TPNGReader() = default;

  // Reads from Position of InStream; positions below are offsets into InStream.
  void LoadFromStream(std::string_view InStream, size_t Position = 0);

  uint32_t FWidth = 0;
  uint32_t FHeight = 0;
  uint32_t FSourceBitDepth = 0;
  uint8_t FColorType = 0;
  uint8_t FCompressionMethod = 0;
  uint8_t FFilterMethod = 0;
  uint8_t FInterlaceMethod = 0;
  int FPaletteSize = 0;
  std::string FPaletteData;
  std::string FTransparencyData;
  std::string FSourceData;            // all IDAT data unless FSkipImageData
  bool FSkipImageData = false;        // set by the caller before loading
  int64_t FPalettePosition = 0;       // PLTE data (after its length and type)
  int64_t FTransparencyPosition = 0;  // tRNS chunk start (its length field)
  int64_t FFirstDataPosition = 0;     // first IDAT chunk start (its length field)
};

}  // namespace kfv
