// What decoding takes from the heap: working memory is not made afresh,
// cleared and doubled for each stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>

#include "engine/core/stream_filters.h"
#include "tests/heap_bytes.h"

namespace kfv {
namespace {

std::string Deflated(const std::string& Data) {
  uLongf n = compressBound(uLong(Data.size()));
  std::string z(n, '\0');
  if (compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(Data.data()), Data.size()) !=
      Z_OK)
    return {};
  z.resize(n);
  return z;
}

// A stream of unknown decoded size (a font program) is inflated into
// working memory the thread keeps and handed back at its size: once that
// memory has grown, inflating takes from the heap little beyond the output,
// not a string doubled from the input's size (twice the output and more).
TEST(HeapUseTest, InflatingOfUnknownSizeTakesAboutTheOutput) {
  for (const size_t size : {size_t(300'000), size_t(3'000'000)}) {
    SCOPED_TRACE(size);
    std::string plain(size, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = char((i * 7) % 251 ^ (i >> 12));
    const std::string packed = Deflated(plain);
    ASSERT_FALSE(packed.empty());
    ASSERT_EQ(FlateDecompress(packed), plain);  // the working memory grows here
    std::string out;
    size_t bytes = 0;
    {
      heap_bytes::THeapBytes heap;
      out = FlateDecompress(packed);
      bytes = heap.Bytes();
    }
    EXPECT_EQ(out, plain);
    EXPECT_LT(bytes, size + size / 8);
  }
}

// A thread's first inflating, of a stream whose decoded size is known (a
// picture's, a font program's), takes the output and a small working chunk
// from the heap: the chunk the thread keeps is not a quarter of a megabyte,
// faulted in by a process's first page whatever the stream's size.
TEST(HeapUseTest, AThreadsFirstInflatingTakesLittleBeyondTheOutput) {
  for (const size_t size : {size_t(40'000), size_t(300'000)}) {
    SCOPED_TRACE(size);
    std::string plain(size, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = char((i * 7) % 251 ^ (i >> 12));
    const std::string packed = Deflated(plain);
    ASSERT_FALSE(packed.empty());
    std::string out;
    size_t bytes = 0;
    std::thread([&] {
      heap_bytes::THeapBytes heap;
      out = FlateDecompress(packed, size);
      bytes = heap.Bytes();
    }).join();
    EXPECT_EQ(out, plain);
    EXPECT_LT(bytes, size + (64 << 10));
  }
}

}  // namespace
}  // namespace kfv
