#include "engine/core/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/engine_errors.h"
#include "engine/core/text_strings.h"

namespace kfv {

namespace {

// Access and share rights as bit sets: 1 read, 2 write.
constexpr unsigned kRead = 1, kWrite = 2;

struct OpenEntry {
  THandle handle;
  unsigned access;
  unsigned share;
};

// Every file opened here, by device and inode, with the rights it holds and
// the rights it leaves to others.
class ShareRegistry {
 public:
  static ShareRegistry& Instance() {
    static ShareRegistry registry;
    return registry;
  }

  std::mutex mutex;

  bool Conflicts(const std::pair<dev_t, ino_t>& key, unsigned access, unsigned share) const {
    const auto it = files_.find(key);
    if (it == files_.end()) return false;
    for (const OpenEntry& e : it->second) {
      if ((access & ~e.share) != 0) return true;
      if ((e.access & ~share) != 0) return true;
    }
    return false;
  }
  void Add(const std::pair<dev_t, ino_t>& key, const OpenEntry& entry) {
    files_[key].push_back(entry);
    keys_[entry.handle] = key;
  }
  void Remove(THandle handle) {
    const auto k = keys_.find(handle);
    if (k == keys_.end()) return;
    auto f = files_.find(k->second);
    if (f != files_.end()) {
      auto& v = f->second;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->handle == handle) {
          v.erase(it);
          break;
        }
      }
      if (v.empty()) files_.erase(f);
    }
    keys_.erase(k);
  }

 private:
  std::map<std::pair<dev_t, ino_t>, std::vector<OpenEntry>> files_;
  std::map<THandle, std::pair<dev_t, ino_t>> keys_;
};

// The name as a path of this system; false when it cannot be one.
bool ToPath(std::u16string_view name, std::string& path) {
  if (name.empty()) return false;
  path = WideToUTF8(name);
  return !path.empty() && path.find('\0') == std::string::npos;
}

unsigned AccessRights(unsigned access) { return access == 0 ? kRead : (access == 1 ? kWrite : kRead | kWrite); }

unsigned ShareRights(unsigned share) {
  switch (share) {
    case 2: return kRead;
    case 3: return kWrite;
    case 4: return kRead | kWrite;
    default: return 0;
  }
}

// Opens a regular file and registers it, all under the registry's lock.
// `created` tells whether O_CREAT made a new file (with O_EXCL only).
THandle OpenRegistered(const std::string& path, int flags, unsigned access, unsigned share, bool truncate) {
  ShareRegistry& registry = ShareRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return INVALID_HANDLE_VALUE;
  }
  const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
  const unsigned rights = AccessRights(access), others = ShareRights(share);
  if (registry.Conflicts(key, rights, others)) {
    ::close(fd);
    return INVALID_HANDLE_VALUE;
  }
  // O_NONBLOCK stays: it only kept the open of a FIFO from waiting, and a
  // regular file's reads and writes ignore it.
  if (truncate && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return INVALID_HANDLE_VALUE;
  }
  registry.Add(key, OpenEntry{fd, rights, others});
  return fd;
}

// Repeats a read or write until Count bytes are moved, the end is reached or
// an error other than an interrupt; returns the bytes moved.
template <class Step>
int64_t WholeTransfer(int64_t Count, Step step) {
  int64_t done = 0;
  while (done < Count) {
    const ssize_t n = step(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int OpenFlags(unsigned access) { return access == 0 ? O_RDONLY : (access == 1 ? O_WRONLY : O_RDWR); }

}  // namespace

TBrakaPDFWideFileStream::~TBrakaPDFWideFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) FileCloseWide(FHandle);
}

// The position is kept here and every transfer names its offset (pread,
// pwrite), so moving about a file costs no system call.
int64_t TBrakaPDFWideFileStream::Read(void* Buffer, int64_t Count) {
  if (FHandle == INVALID_HANDLE_VALUE || Count <= 0) return 0;
  const int64_t n = WholeTransfer(Count, [&](int64_t done) {
    return ::pread(FHandle, static_cast<char*>(Buffer) + done, static_cast<size_t>(Count - done),
                   static_cast<off_t>(FPosition + done));
  });
  FPosition += n;
  return n;
}

int64_t TBrakaPDFWideFileStream::Write(const void* Buffer, int64_t Count) {
  if (FHandle == INVALID_HANDLE_VALUE || Count <= 0) return 0;
  const int64_t n = WholeTransfer(Count, [&](int64_t done) {
    return ::pwrite(FHandle, static_cast<const char*>(Buffer) + done, static_cast<size_t>(Count - done),
                    static_cast<off_t>(FPosition + done));
  });
  FPosition += n;
  return n;
}

int64_t TBrakaPDFWideFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (FHandle == INVALID_HANDLE_VALUE) return -1;
  int64_t Base = 0;
  if (Origin == TSeekOrigin::soCurrent) {
    Base = FPosition;
  } else if (Origin == TSeekOrigin::soEnd) {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) return -1;
    Base = static_cast<int64_t>(st.st_size);
  }
  if ((Offset > 0 && Base > INT64_MAX - Offset) || Base + Offset < 0) return -1;
  FPosition = Base + Offset;
  return FPosition;
}

bool TBrakaPDFWideFileStream::SetSize(int64_t NewSize) {
  if (FHandle == INVALID_HANDLE_VALUE || NewSize < 0) return false;
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) return false;
  if (Position() > NewSize) Seek(NewSize, TSeekOrigin::soBeginning);
  return true;
}

TBrakaPDFWideFileStream* OpenWideFileStream(std::u16string_view FileName, uint32_t Mode) {
  const THandle h = Mode == fmCreate ? FileCreateWide(FileName) : FileOpenWide(FileName, Mode);
  if (h == INVALID_HANDLE_VALUE) throw EFCreateError("Error");
  return new TBrakaPDFWideFileStream(h);
}

THandle FileOpenWide(std::u16string_view FileName, uint32_t Mode) {
  const unsigned access = Mode & 3;
  const unsigned share = (Mode & 0xF0) >> 4;
  if (access == 3 || share > 4) return INVALID_HANDLE_VALUE;
  std::string path;
  if (!ToPath(FileName, path)) return INVALID_HANDLE_VALUE;
  return OpenRegistered(path, OpenFlags(access), access, share, false);
}

THandle FileCreateWide(std::u16string_view FileName) {
  std::string path;
  if (!ToPath(FileName, path)) return INVALID_HANDLE_VALUE;
  // Truncated only after the sharing check, so a file someone holds open is
  // left as it is.
  return OpenRegistered(path, O_RDWR | O_CREAT, 2, 0, true);
}

void FileCloseWide(THandle Handle) {
  if (Handle == INVALID_HANDLE_VALUE) return;
  ShareRegistry& registry = ShareRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.Remove(Handle);
  ::close(Handle);
}

bool CanOpenFileWide(std::u16string_view FileName, uint32_t Mode) {
  if (Mode != fmCreate) {
    const THandle h = FileOpenWide(FileName, Mode);
    if (h == INVALID_HANDLE_VALUE) return false;
    FileCloseWide(h);
    return true;
  }
  std::string path;
  if (!ToPath(FileName, path)) return false;
  // The create probe never truncates: a new file is removed again, an
  // existing one is only opened.
  THandle h = OpenRegistered(path, O_RDWR | O_CREAT | O_EXCL, 2, 0, false);
  if (h != INVALID_HANDLE_VALUE) {
    FileCloseWide(h);
    ::unlink(path.c_str());
    return true;
  }
  if (errno != EEXIST) return false;
  h = OpenRegistered(path, O_RDWR, 2, 0, false);
  if (h == INVALID_HANDLE_VALUE) return false;
  FileCloseWide(h);
  return true;
}

bool FileExistsWide(std::u16string_view FileName) {
  std::string path;
  if (!ToPath(FileName, path)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFileWide(std::u16string_view FileName) {
  std::string path;
  if (!ToPath(FileName, path)) return false;
  return ::unlink(path.c_str()) == 0;
}

std::u16string ExtractFileNameWide(std::u16string_view Path) {
  const size_t slash = Path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? Path : Path.substr(slash + 1));
}

std::u16string ExtractFilePathWide(std::u16string_view Path) {
  const size_t slash = Path.rfind(u'/');
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(Path.substr(0, slash + 1));
}

std::u16string TempFolderPath() {
  std::string path;
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  path = ec ? std::string("/tmp") : temp.string();
  if (path.size() > 1024) path.resize(1024);
  if (path.empty() || path.back() != '/') path.push_back('/');
  return UTF8ToWide(path);
}

}  // namespace kfv
