// The numbering repair of cross-reference tables whose first subsection
// starts at 1 instead of 0: such a table lists the head of the free list as
// entry 1, object 1 as entry 2 and so on, one number too high. Both document
// roads decide it here; TPDFNumberingScope holds where they differ.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace kfv {

enum class TPDFNumberingScope {
  // Each table on its own (viewing): the table's entry 1 is a free-list head
  // (generation 65535, offset 0) and the text at its entry 2's offset begins
  // with "1 0 obj". An incrementally updated file keeps its other tables.
  PerTable,
  // The entries as one table (whole file): the first entry in use is object
  // 2, the trailer's /Size is the number of entries in use + 1, and the text
  // at the first entry's offset begins with "1 0 obj".
  WholeTable,
};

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

// The sections whose entries must each move one number down. For WholeTable,
// Entries are the entries in use (kinds 'n' and 'c') and the result is {0}
// or empty; TrailerSize is the trailer's /Size (ignored for PerTable).
std::unordered_set<int32_t> FindTablesNumberedFromOne(const std::vector<TPDFNumberingEntry> &Entries,
                                                      TPDFNumberingScope Scope, int64_t TrailerSize,
                                                      const TPDFObjectOneProbe &ObjectOneAt);

}  // namespace kfv
