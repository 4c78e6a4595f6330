#pragma once
// The one rounding rule of the engine's colours, alphas and pixels: nearest
// integer, halves to even (2.5 -> 2, 127.5 -> 128).

#include <cmath>
#include <cstdint>

namespace kfv {

// NaN gives 0; values beyond the int64 range are clamped first, because the
// conversion of such a value is undefined.
inline int64_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9.2e18;
  if (v > kLimit) v = kLimit;
  if (v < -kLimit) v = -kLimit;
  return static_cast<int64_t>(std::nearbyint(v));  // default mode: to nearest, ties to even
}

// Num / Den to the nearest integer, halves to even, in whole numbers (a
// mean of samples, a colour taken out of its alpha); Den > 0.
constexpr uint64_t DivideRoundHalfEven(uint64_t Num, uint64_t Den) {
  const uint64_t q = Num / Den, r = Num % Den;
  return q + ((r > Den - r || (r == Den - r && (q & 1))) ? 1 : 0);
}

// A value from 0 to 1 as a byte 0..255; out-of-range values are clamped, NaN gives 0.
inline uint8_t UnitToByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 255;
  return static_cast<uint8_t>(RoundHalfEven(v * 255.0));
}

}  // namespace kfv
