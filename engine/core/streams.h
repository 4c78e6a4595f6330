#pragma once
// The engine's abstract byte stream and its memory form.

#include <cstdint>
#include <string>
#include <string_view>

namespace kfv {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Byte counts moved; 0 when the call fails.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // The new position, -1 when the seek fails.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  // Truncates or extends; False when that fails.
  virtual bool SetSize(int64_t NewSize) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }
  int64_t Size();

  // Whole-buffer forms: True when every byte moved.
  bool ReadBuffer(void* Buffer, int64_t Count) { return Read(Buffer, Count) == Count; }
  bool WriteBuffer(const void* Buffer, int64_t Count) { return Write(Buffer, Count) == Count; }
  // Writes a byte string; True when every byte was written.
  bool WriteString(std::string_view Bytes);
  // Reads up to Count bytes from the current position.
  std::string ReadString(int64_t Count);
  // Copies Count bytes (all from the current position when Count <= 0) from
  // Source; the byte count copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A stream in memory; the bytes are a std::string.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string Bytes) : FData(std::move(Bytes)) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  bool SetSize(int64_t NewSize) override;

  void Clear();
  const std::string& Bytes() const { return FData; }
  std::string& Bytes() { return FData; }
  const char* Memory() const { return FData.data(); }

 private:
  std::string FData;
  int64_t FPosition = 0;
};

// Inserts Bytes at Position (clamped to 0..size), moving the tail up in
// 64 KiB blocks from the end. The position afterwards is the old one when it
// lay before Position, else the old one plus the inserted length.
void InsertIntoStream(TStream& Stream, std::string_view Bytes, int64_t Position);

}  // namespace kfv
