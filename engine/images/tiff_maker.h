#pragma once
// Encoded fax data wrapped, unchanged, in a one-strip little-endian TIFF, so
// that libtiff can decode it when our own decoder could not.

#include <cstdint>
#include <string>
#include <vector>

namespace kfv {

enum class TTIFFCompression { ttUnknown, ttCCITT4, ttNone, ttComp, ttCCITT31d, ttCCITT32d, ttPackbits, ttJPEG, ttDeflate };

class TPDFTIFFMaker {
 public:
  struct TTag {
    uint16_t Tag;
    uint16_t Type;  // 3 SHORT, 4 LONG, 5 RATIONAL
    uint32_t Count;
    uint32_t Value;  // the value, or the offset of a rational
  };

  // Both resolutions 96, no byte alignment.
  TPDFTIFFMaker() = default;

  // Header, the data at offset 128, the rationals, then the directory at a
  // multiple of 32; appended to Stream.
  void WriteTIFFToStream(std::string& Stream);

  std::string FSource;  // the encoded data
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TTIFFCompression FCompression = TTIFFCompression::ttUnknown;
  bool FReversed = false;  // black is 1 (PhotometricInterpretation 1)
  std::vector<TTag> FTags;
  int32_t FHorizontalDPI = 96;
  int32_t FVerticalDPI = 96;
  bool FEncodedByteAlign = false;
};

}  // namespace kfv
