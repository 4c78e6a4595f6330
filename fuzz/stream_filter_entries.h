// Fuzz entry points of the stream decoders, shared by the libFuzzer targets and the
// regression test that replays fuzz/regressions/<target>/ in CI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/lzw_decompressor.h"
#include "engine/core/stream_filters.h"

namespace kfv::fuzz {

// Small enough to keep every run fast, large enough to cross buffer growth steps.
inline void LimitDecodedSize() { SetDecodedSizeLimit(16u * 1024 * 1024); }

// Predictor parameters from the first bytes of the input (consumed).
inline TPDFFlateParms TakeParms(std::string_view& in) {
  TPDFFlateParms p;
  if (in.size() < 4) return p;
  const auto b = [&](size_t i) { return int(uint8_t(in[i])); };
  static const int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 3, 255};
  static const int kBits[] = {1, 2, 4, 8, 16, 3, 0, 32};
  p.Predictor = kPredictors[b(0) % 10];
  p.BitsPerComponent = kBits[b(1) & 7];
  p.Colors = (b(1) >> 3) - 2;  // -2 .. 29
  p.Columns = (b(2) << 8 | b(3)) - 8;
  if (b(0) & 0x80) p.Columns *= 30000;  // huge rows (up to about 2e9) must not overflow
  in.remove_prefix(4);
  return p;
}

inline void FuzzFlate(const uint8_t* Data, size_t Size) {
  LimitDecodedSize();
  std::string_view in(reinterpret_cast<const char*>(Data), Size);
  const TPDFFlateParms p = TakeParms(in);
  (void)FlateDecompress(in);
  (void)FlateDecodeWithPredictor(in, p);
  (void)ApplyPredictor(in, p);
  std::string tiff(in);
  (void)ApplyTIFFPredictorInPlace(tiff, p);
  if (!in.empty() && FlateDecompress(FlateCompress(in)) != in) std::abort();
}

inline void FuzzLZW(const uint8_t* Data, size_t Size) {
  LimitDecodedSize();
  std::string_view in(reinterpret_cast<const char*>(Data), Size);
  const uint8_t flags = Size ? Data[0] : 0;
  const TPDFLZWParms p = TakeParms(in);
  TPDFLZWDecompressor d;
  d.SetEarlyChange(flags & 1);
  d.SetFillOrder((flags & 2) ? TPDFLZWFillOrder::foBottom : TPDFLZWFillOrder::foTop);
  if (flags & 4) d.SetInitialCodeSize(2 + (flags >> 4));
  (void)d.Decompress(in, p);
}

inline void FuzzASCII85(const uint8_t* Data, size_t Size) {
  LimitDecodedSize();
  (void)ASCII85Decode(std::string_view(reinterpret_cast<const char*>(Data), Size));
}

inline void FuzzRunLength(const uint8_t* Data, size_t Size) {
  LimitDecodedSize();
  (void)DecodeRunLength(std::string_view(reinterpret_cast<const char*>(Data), Size));
}

}  // namespace kfv::fuzz
