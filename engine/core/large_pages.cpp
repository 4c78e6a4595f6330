/*
 * Rounds a buffer inward to 2 MB boundaries and asks madvise for huge pages on that span.
 */
#include "engine/core/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kfv {

void AdviseLargePages(void* Data, size_t Bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(Data) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(Data) + Bytes) & ~(kLarge - 1);
  // A span that holds no whole aligned 2 MB block is skipped.
  if (!Data || end <= begin) return;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)Data;
  (void)Bytes;
#endif
}

}  // namespace kfv
