/*
 * Stream helpers and an in-memory stream. The base class builds Size, ReadString, CopyFrom and
 * InsertIntoStream on the four virtual calls Read, Write, Seek and SetSize. TMemoryStream keeps
 * its bytes in a string with a position that may lie past the end. InsertIntoStream uses only that
 * base interface, so it works on any stream that can seek and grow.
 */
#include "engine/core/streams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kfv {

int64_t TStream::Size() {
  // Size moves the stream to its end and then back. It returns -1 when seeking to the end fails.
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

bool TStream::WriteString(std::string_view Bytes) {
  if (Bytes.empty()) return true;
  return Write(Bytes.data(), static_cast<int64_t>(Bytes.size())) == static_cast<int64_t>(Bytes.size());
}

std::string TStream::ReadString(int64_t Count) {
  if (Count <= 0) return {};
  const int64_t pos = Position();
  const int64_t size = Size();
  if (pos < 0 || size < 0) return {};
  // The request is clamped to the bytes left, so a position past the end reads nothing. If Read
  // returns fewer bytes, the string is shortened to that count.
  const int64_t avail = std::max<int64_t>(0, size - pos);
  std::string out(static_cast<size_t>(std::min(Count, avail)), '\0');
  if (out.empty()) return out;
  const int64_t got = Read(out.data(), static_cast<int64_t>(out.size()));
  out.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
  return out;
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  std::vector<char> buf(65536);
  int64_t copied = 0;
  for (;;) {
    int64_t want = static_cast<int64_t>(buf.size());
    // With Count <= 0 the loop runs until Source reads 0 or fails. A short write also stops it,
    // and the bytes actually written are still counted.
    if (Count > 0) want = std::min(want, Count - copied);
    if (want <= 0) break;
    const int64_t got = Source.Read(buf.data(), want);
    if (got <= 0) break;
    const int64_t put = Write(buf.data(), got);
    copied += put;
    if (put != got) break;
  }
  return copied;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  const int64_t size = static_cast<int64_t>(FData.size());
  if (Count <= 0 || FPosition >= size) return 0;
  const int64_t n = std::min(Count, size - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const size_t end = static_cast<size_t>(FPosition + Count);
  // Writing with the position past the end fills the gap with zero bytes first.
  if (end > FData.size()) FData.resize(end, '\0');
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = 0;
  if (Origin == TSeekOrigin::soCurrent)
    base = FPosition;
  else if (Origin == TSeekOrigin::soEnd)
    base = static_cast<int64_t>(FData.size());
  const int64_t target = base + Offset;
  // A negative target fails and leaves the position unchanged. Seeking past the end is allowed.
  if (target < 0) return -1;
  FPosition = target;
  return FPosition;
}

bool TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) return false;
  FData.resize(static_cast<size_t>(NewSize), '\0');
  if (FPosition > NewSize) FPosition = NewSize;
  return true;
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

void InsertIntoStream(TStream& Stream, std::string_view Bytes, int64_t Position) {
  if (Bytes.empty()) return;
  const int64_t length = static_cast<int64_t>(Bytes.size());
  const int64_t remembered = Stream.Position();
  const int64_t size = Stream.Size();
  if (size < 0) return;
  Position = std::clamp<int64_t>(Position, 0, size);
  // Grow first, then move the tail up block by block from the end, so that
  // nothing is overwritten before it was read.
  Stream.Seek(0, TSeekOrigin::soEnd);
  // Writing Bytes at the end grows the stream by exactly length bytes. Those bytes are
  // placeholders and are overwritten by the moved tail. For example, with size 10, Position 4 and
  // 3 bytes: the stream becomes 13 bytes, bytes 4..9 move to 7..12, and then Bytes fill 4..6.
  Stream.WriteString(Bytes);
  constexpr int64_t kBlock = 65536;
  // The buffer has at least one byte, even when there is no tail to move.
  std::vector<char> buf(static_cast<size_t>(std::min(kBlock, std::max<int64_t>(size - Position, 1))));
  int64_t end = size;
  while (end > Position) {
    const int64_t block = std::min(kBlock, end - Position);
    const int64_t from = end - block;
    Stream.Seek(from, TSeekOrigin::soBeginning);
    Stream.Read(buf.data(), block);
    Stream.Seek(from + length, TSeekOrigin::soBeginning);
    Stream.Write(buf.data(), block);
    end = from;
  }
  Stream.Seek(Position, TSeekOrigin::soBeginning);
  Stream.WriteString(Bytes);
  // A remembered position of 5 with an insert at 4 of 3 bytes becomes 8.
  Stream.Seek(remembered < Position ? remembered : remembered + length, TSeekOrigin::soBeginning);
}

}  // namespace kfv
