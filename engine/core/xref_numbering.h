// The numbering repair of cross-reference tables whose first subsection
// starts at 1 instead of 0: such a table lists objects one number too high.
// Both document roads read tables through the one reader that applies it.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace kfv {

// One entry as the cross-reference reader delivered it.
struct TPDFNumberingEntry {
  int32_t O = 0;
  int64_t N = 0;
  int32_t G = 0;
  char T = 0;
  int32_t Section = 0;
};

// True when the file's text at Offset begins with "1 0 obj".
using TPDFObjectOneProbe = std::function<bool(int64_t Offset)>;

// The sections whose entries must each move one number down. A table is
// judged on its own when it lists the head of the free list as entry 1
// (generation 65535, offset 0) and object 1 as entry 2 (the text at its
// offset begins with "1 0 obj"); an incrementally updated file keeps its
// other tables. Without such a table, the entries in use (the first
// definition of each number, newest first) are judged as one table: the
// first is object 2, at whose offset "1 0 obj" stands, and the trailer's
// /Size (TrailerSize) is their count + 1; then every section moves.
std::unordered_set<int32_t> FindTablesNumberedFromOne(const std::vector<TPDFNumberingEntry> &Entries,
                                                      int64_t TrailerSize, const TPDFObjectOneProbe &ObjectOneAt);

}  // namespace kfv
