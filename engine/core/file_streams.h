#pragma once
// Files by wide (UTF-16) name, with the sharing rules the readers rely on.
//
// Sharing is emulated inside the process: every handle opened here is
// registered by device and inode with its access and share mode, and an open
// that conflicts with a registered one fails, as a second CreateFile would.
// Nothing is locked across processes.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/streams.h"

namespace kfv {

using THandle = int;
constexpr THandle INVALID_HANDLE_VALUE = -1;

// Mode bits: access in the low two bits, sharing in bits 4-7.
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareCompat = 0x0000;
constexpr uint32_t fmShareExclusive = 0x0010;
constexpr uint32_t fmShareDenyWrite = 0x0020;
constexpr uint32_t fmShareDenyRead = 0x0030;
constexpr uint32_t fmShareDenyNone = 0x0040;
constexpr uint32_t fmCreate = 0xFF00;

// A stream over an open file handle; the handle is closed (and unregistered)
// when the stream is destroyed.
class TBrakaPDFWideFileStream : public TStream {
 public:
  explicit TBrakaPDFWideFileStream(THandle Handle) : FHandle(Handle) {}
  ~TBrakaPDFWideFileStream() override;
  TBrakaPDFWideFileStream(const TBrakaPDFWideFileStream&) = delete;
  TBrakaPDFWideFileStream& operator=(const TBrakaPDFWideFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  bool SetSize(int64_t NewSize) override;
  THandle Handle() const { return FHandle; }

 private:
  THandle FHandle = INVALID_HANDLE_VALUE;
  int64_t FPosition = 0;
};

// Mode fmCreate creates or truncates (read-write, no sharing); any other mode
// opens through FileOpenWide. Raises EFCreateError("Error") on failure.
// The caller owns the result.
TBrakaPDFWideFileStream* OpenWideFileStream(std::u16string_view FileName, uint32_t Mode);

// Opens an existing regular file: access Mode & 3 (3 refused), sharing
// (Mode & 0xF0) >> 4 (above 4 refused). The handle or -1.
THandle FileOpenWide(std::u16string_view FileName, uint32_t Mode);
// Creates or truncates for reading and writing, no sharing. The handle or -1.
THandle FileCreateWide(std::u16string_view FileName);
// Closes a handle of FileOpenWide/FileCreateWide and releases its sharing entry.
void FileCloseWide(THandle Handle);
// Opens (or for fmCreate creates) and closes again; True when that worked.
// The create probe never truncates an existing file, and removes a file it
// created itself.
bool CanOpenFileWide(std::u16string_view FileName, uint32_t Mode);
// True when the name is an existing entry that is not a directory (no wildcards).
bool FileExistsWide(std::u16string_view FileName);
bool DeleteFileWide(std::u16string_view FileName);
// The part after the last "/", the whole path when there is none.
std::u16string ExtractFileNameWide(std::u16string_view Path);
// The part up to and including the last "/".
std::u16string ExtractFilePathWide(std::u16string_view Path);
// The temporary folder, ending in "/".
std::u16string TempFolderPath();

}  // namespace kfv
