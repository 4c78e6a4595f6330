/*
 * Provides two forms of the text span. The in-memory form searches with std::string_view::find.
 * The file form seeks the stream to Begin plus an offset for every read. FindLast and StartsAt use
 * only the virtual Size, At and Find, so they behave the same over either form. The file form
 * caches one 4096-byte block for At, while Find reads fresh 64 KiB windows.
 */
#include "engine/core/pdf_text_span.h"

#include <algorithm>

namespace kfv {

int64_t TPDFTextSpan::FindLast(std::string_view Needle, int64_t From) const {
  int64_t Last = -1;
  // Each search starts one byte past the previous hit, so overlapping matches count: "aa" in "aaa"
  // from 0 finds 0, then 1, and returns 1.
  for (int64_t p = Find(Needle, std::max<int64_t>(0, From)); p >= 0; p = Find(Needle, p + 1)) Last = p;
  return Last;
}

bool TPDFTextSpan::StartsAt(int64_t Pos, std::string_view Needle) const {
  // The bounds check keeps the '\x01' filler from At from matching a needle byte of that value.
  if (Pos < 0 || Pos + static_cast<int64_t>(Needle.size()) > Size()) return false;
  for (size_t i = 0; i < Needle.size(); ++i)
    if (At(Pos + static_cast<int64_t>(i)) != Needle[i]) return false;
  return true;
}

char TPDFStringSpan::At(int64_t Pos) const {
  return Pos >= 0 && Pos < Size() ? FText[static_cast<size_t>(Pos)] : '\x01';
}

int64_t TPDFStringSpan::Find(std::string_view Needle, int64_t From) const {
  if (From < 0) From = 0;
  // From equal to Size is allowed so that an empty needle matches at the end.
  if (From > Size()) return -1;
  const size_t p = FText.find(Needle, static_cast<size_t>(From));
  return p == std::string_view::npos ? -1 : static_cast<int64_t>(p);
}

TPDFFileSpan::TPDFFileSpan(TStream *Stream, int64_t Begin, int64_t Length)
    : FStream(Stream), FBegin(Begin), FLength(std::max<int64_t>(0, Length)) {}

std::string TPDFFileSpan::Read(int64_t Pos, int64_t Count) const {
  std::string R;
  if (Pos < 0) Pos = 0;
  // Count is clipped to what remains of the span, so a read past FLength gives a shorter or empty
  // string.
  Count = std::min(Count, FLength - Pos);
  if (Count <= 0 || !FStream) return R;
  FStream->SetPosition(FBegin + Pos);
  R.resize(static_cast<size_t>(Count));
  const int64_t Got = FStream->Read(R.data(), Count);
  R.resize(static_cast<size_t>(std::max<int64_t>(0, Got)));
  return R;
}

char TPDFFileSpan::At(int64_t Pos) const {
  if (Pos < 0 || Pos >= FLength) return '\x01';
  if (FBlockPos < 0 || Pos < FBlockPos || Pos >= FBlockPos + static_cast<int64_t>(FBlock.size())) {
    // Blocks start on 4096-byte boundaries of the span: Pos 5000 loads bytes 4096 to 8191.
    FBlockPos = Pos / 4096 * 4096;
    FBlock = Read(FBlockPos, 4096);
    if (Pos >= FBlockPos + static_cast<int64_t>(FBlock.size())) return '\x01';
  }
  return FBlock[static_cast<size_t>(Pos - FBlockPos)];
}

int64_t TPDFFileSpan::Find(std::string_view Needle, int64_t From) const {
  // An empty needle matches at From, clamped to 0, just as in the in-memory span.
  if (Needle.empty()) return From <= FLength ? std::max<int64_t>(0, From) : -1;
  // Blocks overlap by the needle's length - 1, so no match is cut in two.
  const int64_t Overlap = static_cast<int64_t>(Needle.size()) - 1;
  // For a 4-byte needle each window steps 65533 bytes, so a match crossing a window edge lies
  // whole in the next window.
  for (int64_t P = std::max<int64_t>(0, From); P < FLength; P += kBlock - Overlap) {
    const std::string S = Read(P, kBlock);
    const size_t f = S.find(Needle);
    if (f != std::string::npos) return P + static_cast<int64_t>(f);
    // A window shorter than kBlock means the span or the stream has ended.
    if (static_cast<int64_t>(S.size()) < kBlock) break;
  }
  return -1;
}

}  // namespace kfv
