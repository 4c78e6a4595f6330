// A run of a file's bytes read through a few operations, so that the rules
// that find stream data work the same over text in memory and over a span of
// an open file that is never read whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/streams.h"

namespace kfv {

class TPDFTextSpan {
 public:
  virtual ~TPDFTextSpan() = default;
  virtual int64_t Size() const = 0;
  // The byte at Pos; '\x01' outside the span.
  virtual char At(int64_t Pos) const = 0;
  // The first Needle at or after From; -1 when none.
  virtual int64_t Find(std::string_view Needle, int64_t From) const = 0;
  // The last Needle that begins at or after From; -1 when none.
  int64_t FindLast(std::string_view Needle, int64_t From) const;
  // Needle begins at Pos.
  bool StartsAt(int64_t Pos, std::string_view Needle) const;
};

// Text in memory.
class TPDFStringSpan final : public TPDFTextSpan {
 public:
  explicit TPDFStringSpan(std::string_view Text) : FText(Text) {}
  int64_t Size() const override { return static_cast<int64_t>(FText.size()); }
  char At(int64_t Pos) const override;
  int64_t Find(std::string_view Needle, int64_t From) const override;

 private:
  std::string_view FText;
};

// Length bytes of Stream from Begin on, read in blocks as they are needed.
class TPDFFileSpan final : public TPDFTextSpan {
 public:
  TPDFFileSpan(TStream *Stream, int64_t Begin, int64_t Length);
  int64_t Size() const override { return FLength; }
  char At(int64_t Pos) const override;
  int64_t Find(std::string_view Needle, int64_t From) const override;
  // Count bytes from Pos on (fewer at the end of the span).
  std::string Read(int64_t Pos, int64_t Count) const;

  static constexpr int64_t kBlock = 65536;

 private:
  TStream *FStream;
  int64_t FBegin, FLength;
  // One block kept for At.
  mutable std::string FBlock;
  mutable int64_t FBlockPos = -1;
};

}  // namespace kfv
