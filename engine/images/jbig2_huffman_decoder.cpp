// JBIG2 Huffman tables and their decoding (ITU-T T.88 Annex B).
#include "engine/images/jbig2_huffman_decoder.h"

#include <algorithm>

namespace kfv {

namespace {

// O and L stand for the special RangeLength markers, so a row with O in third place is an
// out-of-band line and a row with L a lower-range line, as the rows below are written.
constexpr int32_t O = kJBIG2OOBLine;
constexpr int32_t L = kJBIG2LowerRangeLine;

// Lines as (low value, prefix length, range length); the upper-range lines
// read 32 bits above their low value, the lower-range lines 32 bits below
// their top. Typed from T.88 Tables B.1 to B.15, rows in the tables' order.
std::vector<TJBIG2HuffmanLine> Lines(std::initializer_list<std::array<int32_t, 3>> Rows) {
  std::vector<TJBIG2HuffmanLine> out;
  // Each line's prefix starts at 0; buildTable assigns it.
  for (const auto& r : Rows) out.push_back(TJBIG2HuffmanLine{r[0], r[1], r[2], 0});
  return out;
}

const std::array<std::vector<TJBIG2HuffmanLine>, 16>& AllStandardLines() {
  // Built once, on the first call. Slot 0 stays an empty list, so a table number outside 1 to 15
  // finds no lines. Example, B.1 row {16, 2, 8}: a 2-bit prefix, then 8 bits added to 16, giving
  // 16 to 271; the next row starts at 272.
  static const std::array<std::vector<TJBIG2HuffmanLine>, 16> t = {
      std::vector<TJBIG2HuffmanLine>{},
      // B.1
      Lines({{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, 32}}),
      // B.2
      Lines({{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {75, 6, 32}, {0, 6, O}}),
      // B.3
      Lines({{-256, 8, 8},
             {0, 1, 0},
             {1, 2, 0},
             {2, 3, 0},
             {3, 4, 3},
             {11, 5, 6},
             {-257, 8, L},
             {75, 7, 32},
             {0, 6, O}}),
      // B.4
      Lines({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, 32}}),
      // B.5
      Lines({{-255, 7, 8}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {-256, 7, L}, {76, 6, 32}}),
      // B.6
      Lines({{-2048, 5, 10},
             {-1024, 4, 9},
             {-512, 4, 8},
             {-256, 4, 7},
             {-128, 5, 6},
             {-64, 5, 5},
             {-32, 4, 5},
             {0, 2, 7},
             {128, 3, 7},
             {256, 3, 8},
             {512, 4, 9},
             {1024, 4, 10},
             {-2049, 6, L},
             {2048, 6, 32}}),
      // B.7
      Lines({{-1024, 4, 9},
             {-512, 3, 8},
             {-256, 4, 7},
             {-128, 5, 6},
             {-64, 5, 5},
             {-32, 4, 5},
             {0, 4, 5},
             {32, 5, 5},
             {64, 5, 6},
             {128, 4, 7},
             {256, 3, 8},
             {512, 3, 9},
             {1024, 3, 10},
             {-1025, 5, L},
             {2048, 5, 32}}),
      // B.8
      Lines({{-15, 8, 3},  {-7, 9, 1},   {-5, 8, 1},   {-3, 9, 0},   {-2, 7, 0},  {-1, 4, 0},   {0, 2, 1},
             {2, 5, 0},    {3, 6, 0},    {4, 3, 4},    {20, 6, 1},   {22, 4, 4},  {38, 4, 5},   {70, 5, 6},
             {134, 5, 7},  {262, 6, 7},  {390, 7, 8},  {646, 6, 10}, {-16, 9, L}, {1670, 9, 32}, {0, 2, O}}),
      // B.9
      Lines({{-31, 8, 4},   {-15, 9, 2},   {-11, 8, 2},  {-7, 9, 1},    {-5, 7, 1},  {-3, 4, 1},    {-1, 3, 1},
             {1, 3, 1},     {3, 5, 1},     {5, 6, 1},    {7, 3, 5},     {39, 6, 2},  {43, 4, 5},    {75, 4, 6},
             {139, 5, 7},   {267, 5, 8},   {523, 6, 8},  {779, 7, 9},   {1291, 6, 11}, {-32, 9, L}, {3339, 9, 32},
             {0, 2, O}}),
      // B.10
      Lines({{-21, 7, 4},   {-5, 8, 0},    {-4, 7, 0},   {-3, 5, 0},    {-2, 2, 2},   {2, 5, 0},    {3, 6, 0},
             {4, 7, 0},     {5, 8, 0},     {6, 2, 6},    {70, 5, 5},    {102, 6, 5},  {134, 6, 6},  {198, 6, 7},
             {326, 6, 8},   {582, 6, 9},   {1094, 6, 10}, {2118, 7, 11}, {-22, 8, L},  {4166, 8, 32}, {0, 2, O}}),
      // B.11
      Lines({{1, 1, 0},
             {2, 2, 1},
             {4, 4, 0},
             {5, 4, 1},
             {7, 5, 1},
             {9, 5, 2},
             {13, 6, 2},
             {17, 7, 2},
             {21, 7, 3},
             {29, 7, 4},
             {45, 7, 5},
             {77, 7, 6},
             {141, 7, 32}}),
      // B.12
      Lines({{1, 1, 0},
             {2, 2, 0},
             {3, 3, 1},
             {5, 5, 0},
             {6, 5, 1},
             {8, 6, 1},
             {10, 7, 0},
             {11, 7, 1},
             {13, 7, 2},
             {17, 7, 3},
             {25, 7, 4},
             {41, 8, 5},
             {73, 8, 32}}),
      // B.13
      Lines({{1, 1, 0},
             {2, 3, 0},
             {3, 4, 0},
             {4, 5, 0},
             {5, 4, 1},
             {7, 3, 3},
             {15, 6, 1},
             {17, 6, 2},
             {21, 6, 3},
             {29, 6, 4},
             {45, 6, 5},
             {77, 7, 6},
             {141, 7, 32}}),
      // B.14
      Lines({{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}}),
      // B.15
      Lines({{-24, 7, 4},
             {-8, 6, 2},
             {-4, 5, 1},
             {-2, 4, 0},
             {-1, 3, 0},
             {0, 1, 0},
             {1, 3, 0},
             {2, 4, 0},
             {3, 5, 1},
             {5, 6, 2},
             {9, 7, 4},
             {-25, 7, L},
             {25, 7, 32}}),
  };
  return t;
}

}  // namespace

const std::vector<TJBIG2HuffmanLine>& StandardHuffmanLines(int N) {
  // Any N outside 1 to 15 gets the empty slot 0.
  return AllStandardLines()[size_t(N >= 1 && N <= 15 ? N : 0)];
}

const TJBIG2HuffmanTableArray& StandardHuffmanTable(int N) {
  // Slot 0 is left default with no lines, so decodeInt on it throws "empty Huffman table" instead
  // of reading bits.
  static const std::array<TJBIG2HuffmanTableArray, 16> built = [] {
    std::array<TJBIG2HuffmanTableArray, 16> a;
    for (int i = 1; i <= 15; ++i) a[size_t(i)] = THuffmanDecoder::buildTable(StandardHuffmanLines(i));
    return a;
  }();
  return built[size_t(N >= 1 && N <= 15 ? N : 0)];
}

TJBIG2HuffmanTableArray THuffmanDecoder::buildTable(const std::vector<TJBIG2HuffmanLine>& Table) {
  TJBIG2HuffmanTableArray t;
  for (const TJBIG2HuffmanLine& l : Table) {
    // Reading stops at the first end-of-table line; later lines are ignored.
    if (l.RangeLength == kJBIG2EndOfTable) break;
    // Lines of prefix length 0 (B.1 to B.15 have none) are left out and never match a code.
    if (l.PrefixLength <= 0) continue;
    // Only lengths over 32 are refused; the negative OOB and lower-range markers pass this check.
    if (l.PrefixLength > 32 || l.RangeLength > 32) throw EJBIG2Error("Huffman line longer than 32 bits");
    t.Lines.push_back(l);
  }
  // The stable sort keeps the rows' own order within one prefix length, so equal-length codes are
  // handed out in table order.
  std::stable_sort(t.Lines.begin(), t.Lines.end(),
                   [](const TJBIG2HuffmanLine& a, const TJBIG2HuffmanLine& b) { return a.PrefixLength < b.PrefixLength; });
  // T.88 B.3: codes in order of length, each length starting at the code
  // after the last of the shorter ones shifted left.
  uint64_t code = 0;
  int prevLen = 0;
  size_t i = 0;
  // Each length shifts the running code left one bit before its lines take consecutive values.
  // Example B.2, lengths 1,2,3,4,5,6,6: codes 0, 10, 110, 1110, 11110, 111110, 111111.
  for (int len = 1; len <= 32; ++len) {
    code <<= 1;
    (void)prevLen;
    // FirstCode and FirstLine are written for every length; where Count stays 0, decodeInt skips
    // that length and never reads them.
    t.FirstCode[size_t(len)] = uint32_t(code);
    t.FirstLine[size_t(len)] = uint32_t(i);
    while (i < t.Lines.size() && t.Lines[i].PrefixLength == len) {
      // A code that no longer fits in len bits means too many short lines; three lines of length 1
      // reach code 2 here and throw.
      if (code >> len) throw EJBIG2Error("Huffman table over-subscribed");
      t.Lines[i].prefix = uint32_t(code);
      ++code;
      ++i;
      ++t.Count[size_t(len)];
    }
  }
  return t;
}

void THuffmanDecoder::decodeInt(const TJBIG2HuffmanTableArray& Table, TJBIG2IntResult& Result) {
  Result.IsValid = false;
  Result.IntValue = -1;
  if (Table.Lines.empty()) throw EJBIG2Error("empty Huffman table");
  uint32_t code = 0;
  // Bits are read one at a time, most significant first, and the first length whose code range
  // holds the bits read wins. If no length matches within 32 bits, Result is left as OOB with
  // IntValue -1.
  for (int len = 1; len <= 32; ++len) {
    code = (code << 1) | reader.readBit();
    const uint32_t n = Table.Count[size_t(len)];
    if (n == 0) continue;
    const uint32_t first = Table.FirstCode[size_t(len)];
    // The unsigned difference is taken only after code >= first is known, so it cannot wrap.
    if (code < first || code - first >= n) continue;
    const TJBIG2HuffmanLine& l = Table.Lines[Table.FirstLine[size_t(len)] + (code - first)];
    if (l.RangeLength == kJBIG2OOBLine) return;
    if (l.RangeLength == kJBIG2LowerRangeLine) {
      // A lower-range line always reads 32 bits and counts down from its top. Example B.3 {-257,
      // 8, L} with 4 read gives -261; the 64-bit sum cannot overflow.
      Result.IntValue = int64_t(l.LowValue) - int64_t(reader.readBits(32));
    } else if (l.RangeLength == 0) {
      Result.IntValue = l.LowValue;
    } else {
      // An upper-range line adds its range bits to the low value. Example B.1 {272, 3, 16} with 5
      // read gives 277.
      Result.IntValue = int64_t(l.LowValue) + int64_t(reader.readBits(l.RangeLength));
    }
    Result.IsValid = true;
    return;
  }
}

}  // namespace kfv
