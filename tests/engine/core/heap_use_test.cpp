// What decoding takes from the heap: working memory is not made afresh,
// cleared and doubled for each stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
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

// A page of many links is parsed into hundreds of thousands of small
// objects: each takes little more than its own fields, one table slot and
// one slot in its container. Names keep one copy of each value, containers
// are made at their size, and the table is not one array copied as it grows
// (no single ask past a block of objects).
TEST(HeapUseTest, ManySmallObjectsTakeLittleBeyondTheirFields) {
  // 35 objects: 4 dictionaries, 2 arrays, 10 keys, 4 name values, 14
  // numbers, 1 string.
  const std::string link =
      "<< /Type /Annot /Subtype /Link /StructParent 2 "
      "/QuadPoints [ 42 749.75 43.3375 749.75 43.3375 746.75 42 746.75 ] /Rect [ 42 746 44 750 ] "
      "/A << /Type /Action /S /URI /URI (https://example.com/) >> /BS << /W 0 >> >>";
  constexpr int kLinks = 10000;
  TPDFStructure s;
  size_t bytes = 0, largest = 0;
  {
    heap_bytes::THeapBytes heap;
    for (int i = 0; i < kLinks; ++i) ASSERT_NE(PDFCast<TPDFDictionary>(s.Decode(link)), nullptr);
    bytes = heap.Bytes();
    largest = heap.Largest();
  }
  ASSERT_EQ(s.ObjectCount(), 35 * kLinks);
  auto* d = PDFCast<TPDFDictionary>(s.GetObject(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->OutputText(), s.Decode(link)->OutputText());
  // By hand, per link: 35 records of at most 40 bytes, 35 table slots of 8,
  // the four dictionaries' 12 entries of 16 and the arrays' 12 items of 8,
  // with their four allocations' headers: about 2000 bytes.
  const double perLink = double(bytes) / kLinks;
  RecordProperty("BytesPerLink", std::to_string(perLink));
  EXPECT_LT(perLink, 2300) << "heap bytes per parsed link dictionary";
  EXPECT_LE(largest, size_t(1) << 20);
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
