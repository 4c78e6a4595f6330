#pragma once
// Stream decoders of the engine: Flate (with PNG and TIFF predictors), ASCII85,
// run-length, and the limit on decoded size that every decoder honours.
// None of these raise: bad or hostile data gives an empty or partial result.

#include <cstdint>
#include <string>
#include <string_view>

namespace kfv {

// Predictor parameters of a Flate or LZW stream. The decoders read only the first four.
struct TPDFFlateParms {
  int32_t Predictor = 1;
  int32_t Colors = 1;
  int32_t BitsPerComponent = 8;
  int32_t Columns = 1;
  bool ExpandedTo8Bit = false;
  std::string ColorSpace;
};
using TPDFLZWParms = TPDFFlateParms;

// zlib levels: none, fastest, default, best. The engine always compresses with the default.
enum class TPDFCompressionLevel { clNone = 0, clFastest = 1, clDefault = 2, clBest = 3 };
inline constexpr int FlateCompressionLevels[4] = {0, 1, -1, 9};

// The most deflate data inflates to for each byte it holds: a length of 258
// bytes coded in two bits (RFC 1951 3.2.5).
inline constexpr uint64_t DeflateMostPerByte = 1032;

// Upper bound on the bytes any single decoder produces for one call; decoding stops there
// and keeps what it has (a small hostile stream must not exhaust memory). Process-wide.
inline constexpr uint64_t DefaultDecodedSizeLimit = 256ull * 1024 * 1024;
// The limit in force on the calling thread: the process-wide one, or a lower
// cap set by a TPDFDecodeCap on this thread.
uint64_t GetDecodedSizeLimit();
void SetDecodedSizeLimit(uint64_t Bytes);  // 0 restores the default

// Caps what every decoder produces on this thread while the object lives:
// a caller that knows how much data it expects (an image of W x H samples)
// passes that size down the filter chain. Caps nest, the lowest wins; a cap
// never raises the process-wide limit.
class TPDFDecodeCap {
 public:
  explicit TPDFDecodeCap(uint64_t Bytes);
  ~TPDFDecodeCap();
  TPDFDecodeCap(const TPDFDecodeCap&) = delete;
  TPDFDecodeCap& operator=(const TPDFDecodeCap&) = delete;

 private:
  uint64_t FPrevious;
};

// Raises the limit on this thread while the object lives to at least Bytes:
// a caller that knows how much data it expects and has room for it (an
// image's samples within the image's own byte budget) decodes it whole. Caps
// set meanwhile still lower it.
class TPDFDecodeAllowance {
 public:
  explicit TPDFDecodeAllowance(uint64_t Bytes);
  ~TPDFDecodeAllowance();
  TPDFDecodeAllowance(const TPDFDecodeAllowance&) = delete;
  TPDFDecodeAllowance& operator=(const TPDFDecodeAllowance&) = delete;

 private:
  uint64_t FPrevious;
};

// Deflates into a zlib stream at the default level; empty input or any failure gives "".
std::string FlateCompress(std::string_view Data);
// Inflates a zlib stream. Bad header, preset dictionary or internal failure give "";
// damaged or truncated data give what inflated before the damage; bytes after the end are ignored.
std::string FlateDecompress(std::string_view Data);
// The same into a buffer made ExpectedSize bytes at once (and grown past it
// as needed): a caller that knows the size saves the copies and the fresh
// pages of growing to it.
std::string FlateDecompress(std::string_view Data, size_t ExpectedSize);
// FlateDecompress, then the predictor of Parms, applied in the inflated
// buffer itself. With Rows > 0 the buffer is made for that many rows (tag
// bytes included) at once, as FlateDecompress does for ExpectedSize.
std::string FlateDecodeWithPredictor(std::string_view Data, const TPDFFlateParms& Parms, uint64_t Rows = 0);
// The predictor step alone, on already decompressed data: PNG row filters for Predictor >= 10,
// the TIFF predictor for 2, whole rows unchanged otherwise. Parameters that give no row give "".
std::string ApplyPredictor(std::string_view Data, const TPDFFlateParms& Parms);
// The same in Data's own buffer: the result is never longer than the data.
void ApplyPredictorInPlace(std::string& Data, const TPDFFlateParms& Parms);
// TIFF predictor 2 on whole rows in place; a trailing partial row stays as it is.
// Returns false (data untouched) when the parameters describe no row or an unsupported width.
bool ApplyTIFFPredictorInPlace(std::string& Data, const TPDFFlateParms& Parms);
int PaethPredictor(int A, int B, int C);

// ASCII85 text up to its last "~>"; without the end marker the result is "".
std::string ASCII85Decode(std::string_view Data);
// Run-length data: 0-127 copy n+1 bytes, 128 ends, 129-255 repeat the next byte 257-n times.
std::string DecodeRunLength(std::string_view Data);

}  // namespace kfv
