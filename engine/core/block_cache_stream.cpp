/*
 * Serves reads through a most-recently-used list of at most 8 blocks of 16384 bytes of the inner
 * stream, each block filled by one positioned read the first time it is touched. Seek only moves
 * this view's own position, and every read of the inner stream first sets the inner position
 * itself, so the two positions need not agree between calls.
 */
#include "engine/core/block_cache_stream.h"

#include <algorithm>
#include <cstring>

namespace kfv {

TPDFBlockCacheStream::TPDFBlockCacheStream(TStream *Inner) : FInner(Inner) {
  // A null inner stream or a negative size gives size 0, and every Read then returns 0.
  FSize = FInner ? std::max<int64_t>(0, FInner->Size()) : 0;
}

int64_t TPDFBlockCacheStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t P = Offset;
  if (Origin == TSeekOrigin::soCurrent) P += FPosition;
  if (Origin == TSeekOrigin::soEnd) P += FSize;
  if (P < 0) return -1;
  FPosition = P;
  return FPosition;
}

// Linear search over at most kBlocks entries; a hit is spliced to the front, so the back is always
// the least recently used block.
const std::string &TPDFBlockCacheStream::Block(int64_t Index) {
  for (auto it = FBlocks.begin(); it != FBlocks.end(); ++it)
    if (it->first == Index) {
      FBlocks.splice(FBlocks.begin(), FBlocks, it);
      return FBlocks.front().second;
    }
  std::string Data;
  const int64_t Pos = Index * kBlockSize;
  // The last block of the file is short, e.g. size 20000 gives block 1 only 3616 bytes; blocks
  // past the end stay empty.
  const int64_t Count = std::min(kBlockSize, FSize - Pos);
  if (Count > 0) {
    Data.resize(static_cast<size_t>(Count));
    FInner->SetPosition(Pos);
    // A short or failed inner read shrinks the block to what arrived, which Read then treats as
    // the end.
    Data.resize(static_cast<size_t>(std::max<int64_t>(0, FInner->Read(Data.data(), Count))));
  }
  if (FBlocks.size() >= kBlocks) FBlocks.pop_back();
  FBlocks.emplace_front(Index, std::move(Data));
  return FBlocks.front().second;
}

int64_t TPDFBlockCacheStream::Read(void *Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  Count = std::min(Count, FSize - FPosition);
  // Reads of a block or more bypass the cache and leave it untouched.
  if (Count >= kBlockSize) {
    FInner->SetPosition(FPosition);
    const int64_t Got = FInner->Read(Buffer, Count);
    if (Got > 0) FPosition += Got;
    return std::max<int64_t>(0, Got);
  }
  int64_t Done = 0;
  while (Done < Count) {
    const std::string &B = Block(FPosition / kBlockSize);
    const int64_t Off = FPosition % kBlockSize;
    // Stops early when the block came back short.
    if (Off >= static_cast<int64_t>(B.size())) break;
    const int64_t n = std::min(Count - Done, static_cast<int64_t>(B.size()) - Off);
    std::memcpy(static_cast<char *>(Buffer) + Done, B.data() + Off, static_cast<size_t>(n));
    Done += n;
    FPosition += n;
  }
  return Done;
}

}  // namespace kfv
