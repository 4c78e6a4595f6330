#pragma once
// The largest single allocation made while a probe lives, as the address
// sanitizer's allocator reports each one to its hooks. Without the
// sanitizer nothing is seen: Available() is false and a test skips.

#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace allocation_probe {

inline std::atomic<bool> gOn{false};
inline std::atomic<std::size_t> gLargest{0};

inline void OnMalloc(const volatile void*, std::size_t Size) {
  if (!gOn.load(std::memory_order_relaxed)) return;
  std::size_t l = gLargest.load(std::memory_order_relaxed);
  while (Size > l && !gLargest.compare_exchange_weak(l, Size, std::memory_order_relaxed)) {
  }
}
inline void OnFree(const volatile void*) {}

// The hooks are installed once a process (the allocator keeps a few).
inline bool Available() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}

class TLargestAllocation {
 public:
  TLargestAllocation() {
    Available();
    gLargest = 0;
    gOn = true;
  }
  ~TLargestAllocation() { gOn = false; }
  TLargestAllocation(const TLargestAllocation&) = delete;
  TLargestAllocation& operator=(const TLargestAllocation&) = delete;
  std::size_t Bytes() const { return gLargest.load(); }
};

}  // namespace allocation_probe
