#pragma once
// Bytes a piece of code takes from the heap through operator new, counted on
// the calling thread while a THeapBytes lives. The replacement operators are
// defined here: include this header from exactly one file of a test program;
// other files of it define KFV_HEAP_BYTES_COUNTER_ONLY before including it.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace heap_bytes {

inline thread_local bool tCounting = false;
inline thread_local size_t tBytes = 0;
inline thread_local size_t tLargest = 0;

// Counts from its making; Bytes() is the sum of every size asked for since
// (what was given back is not taken off), Largest() the largest one.
class THeapBytes {
 public:
  THeapBytes() {
    tBytes = 0;
    tLargest = 0;
    tCounting = true;
  }
  ~THeapBytes() { tCounting = false; }
  size_t Bytes() const { return tBytes; }
  size_t Largest() const { return tLargest; }
};

inline void* Take(std::size_t Size) {
  if (tCounting) {
    tBytes += Size;
    if (Size > tLargest) tLargest = Size;
  }
  if (void* p = std::malloc(Size ? Size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace heap_bytes

#ifndef KFV_HEAP_BYTES_COUNTER_ONLY
void* operator new(std::size_t Size) { return heap_bytes::Take(Size); }
void* operator new[](std::size_t Size) { return heap_bytes::Take(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return heap_bytes::Take(Size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return heap_bytes::Take(Size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
#endif
