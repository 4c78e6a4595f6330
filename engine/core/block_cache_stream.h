// A read-only view of another stream that keeps a few recently read blocks,
// so that the many small reads of a cross-reference walk or of a small file
// cost one read of the file each block rather than one each. Reads of a
// block's size or more go straight to the stream underneath.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "engine/core/streams.h"

namespace kfv {

class TPDFBlockCacheStream final : public TStream {
 public:
  static constexpr int64_t kBlockSize = 16384;
  static constexpr size_t kBlocks = 8;

  // Inner must outlive this view; its size is taken once, as it cannot change
  // while a reader holds the file.
  explicit TPDFBlockCacheStream(TStream *Inner);

  int64_t Read(void *Buffer, int64_t Count) override;
  int64_t Write(const void *, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  bool SetSize(int64_t) override { return false; }

 private:
  const std::string &Block(int64_t Index);

  TStream *FInner;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  // Most recently used first: (block index, bytes).
  std::list<std::pair<int64_t, std::string>> FBlocks;
};

}  // namespace kfv
