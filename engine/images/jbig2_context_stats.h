#pragma once
// The statistics of one set of arithmetic coding contexts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kfv {

// Entries of one set of arithmetic coding contexts: (state index << 1) | MPS.
class TJBIG2ContextStats {
 public:
  explicit TJBIG2ContextStats(size_t ContextSize = 0) : codingContextTable(ContextSize, 0) {}
  void reset() { std::fill(codingContextTable.begin(), codingContextTable.end(), uint8_t(0)); }
  void resize(size_t ContextSize) { codingContextTable.assign(ContextSize, 0); }
  // Copies the entries both tables have.
  void overwrite(const TJBIG2ContextStats& Stats) {
    const size_t n = std::min(codingContextTable.size(), Stats.codingContextTable.size());
    std::copy_n(Stats.codingContextTable.begin(), n, codingContextTable.begin());
  }
  size_t getContextSize() const { return codingContextTable.size(); }
  uint8_t GetContextState(size_t Index) const { return codingContextTable[Index]; }
  void SetContextState(size_t Index, uint8_t Value) { codingContextTable[Index] = Value; }
  uint8_t* data() { return codingContextTable.data(); }

 private:
  std::vector<uint8_t> codingContextTable;
};

}  // namespace kfv
