#pragma once
// Share of a whole in per cent, rounded to the nearest integer with halves to
// the even neighbour, computed exactly in integers (1 of 8 gives 12, 3 of 8 38).

#include <cstdint>

// 0 when `whole` is not positive; the result is clamped to 0..100.
inline int KfvPercentHalfEven(int64_t part, int64_t whole) {
  if (whole <= 0 || part <= 0) return 0;
  if (part >= whole) return 100;
  const int64_t scaled = part * 100;
  int64_t q = scaled / whole;
  const int64_t twice = 2 * (scaled % whole);
  if (twice > whole || (twice == whole && (q & 1))) ++q;
  return int(q);
}
