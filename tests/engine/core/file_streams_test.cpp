/*
 * Checks the file layer that takes UTF-16 names: streams opened by mode, sharing between opens
 * within one process, modes and names that are refused, a create probe that leaves no trace, and
 * path splitting. Each test works in its own TempFolder and writes or reads the bytes with plain
 * std streams, so what the layer reports is checked against what is really on disk. In the sharing
 * test, a stream holds the first open while a second mode is tried through both the probe
 * CanOpenFileWide and a real open; the same mode is tried once more after the stream is released.
 */
#include "engine/core/file_streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/core/engine_errors.h"
#include "engine/core/text_strings.h"

namespace kfv {
namespace {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // TempFolderPath ends with '/', as PathParts checks, so the pattern needs no separator;
    // mkdtemp replaces the XXXXXX in place.
    std::string pattern = WideToUTF8(TempFolderPath()) + "kfv_files_XXXXXX";
    // If mkdtemp fails, path_ stays empty: Path then yields "/name" and the destructor removes
    // nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // Path("") gives the folder itself with a trailing slash, which the refusal tests use to name a
  // directory.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::u16string Wide(const std::string& name) const { return UTF8ToWide(Path(name)); }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(WideFiles, StreamReadWriteSeek) {
  TempFolder dir;
  // The name holds two-byte and non-Latin UTF-8 characters, to show that the wide name reaches the
  // disk as the same UTF-8 bytes ReadFile opens.
  const std::string utf8Name = "caf\xC3\xA9 \xD0\x96.pdf";
  const std::u16string name = dir.Wide(utf8Name);
  {
    std::unique_ptr<TBrakaPDFWideFileStream> s(OpenWideFileStream(name, fmCreate));
    EXPECT_TRUE(s->WriteString("0123456789"));
    // Seeking 3 back from the end of 10 bytes lands at 7, so asking for 5 bytes returns only the 3
    // that remain.
    EXPECT_EQ(s->Seek(-3, TSeekOrigin::soEnd), 7);
    EXPECT_EQ(s->ReadString(5), "789");
    EXPECT_EQ(s->Seek(2, TSeekOrigin::soBeginning), 2);
    EXPECT_EQ(s->Seek(2, TSeekOrigin::soCurrent), 4);
    EXPECT_EQ(s->ReadString(2), "45");
    EXPECT_EQ(s->Size(), 10);
    // A target before the start fails with -1.
    EXPECT_EQ(s->Seek(-100, TSeekOrigin::soBeginning), -1);
    // Truncating to 4 bytes leaves "0123" on disk once the stream closes.
    EXPECT_TRUE(s->SetSize(4));
  }
  EXPECT_TRUE(FileExistsWide(name));
  EXPECT_EQ(ReadFile(dir.Path(utf8Name)), "0123");
  {
    std::unique_ptr<TBrakaPDFWideFileStream> s(OpenWideFileStream(name, 32));
    char buf[8];
    EXPECT_EQ(s->Write("x", 1), 0);  // opened for reading only
    // After the truncation only 4 bytes remain, so the first read of 8 returns 4 and the next one,
    // at the end, returns 0.
    EXPECT_EQ(s->Read(buf, 8), 4);
    EXPECT_EQ(s->Read(buf, 8), 0);
  }
  {
    std::unique_ptr<TBrakaPDFWideFileStream> s(OpenWideFileStream(name, fmCreate));  // truncates
    EXPECT_EQ(s->Size(), 0);
  }
  EXPECT_TRUE(DeleteFileWide(name));
  EXPECT_FALSE(FileExistsWide(name));
  EXPECT_FALSE(DeleteFileWide(name));
  EXPECT_THROW(OpenWideFileStream(name, 32), EFCreateError);
  // The thrown error's text is checked as well; the delete is reached only if the open succeeds.
  try {
    delete OpenWideFileStream(name, 32);
  } catch (const EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Error");
  }
}

TEST(WideFiles, SharingMatrixWithinTheProcess) {
  TempFolder dir;
  const std::u16string name = dir.Wide("shared.pdf");
  WriteFile(dir.Path("shared.pdf"), "data");
  struct Row {
    uint32_t first, second;
    bool secondOpens;
  };
  const Row rows[] = {
      {32, 32, true},        {32, 34, false},       {34, 32, false},       {34, 34, false},    {fmCreate, 32, false},
      {fmCreate, 34, false}, {32, fmCreate, false}, {34, fmCreate, false}, {0x40, 0x42, true}, {0x42, 0x40, true},
      {0x40, 32, true},      {0x41, 32, false},     {0x10, 0x40, false},   {0x30, 0x41, true}, {0x30, 0x40, false},
  };
  for (const Row& r : rows) {
    std::unique_ptr<TBrakaPDFWideFileStream> first(OpenWideFileStream(name, r.first));
    EXPECT_EQ(CanOpenFileWide(name, r.second), r.secondOpens) << r.first << " then " << r.second;
    // A second fmCreate goes through FileCreateWide and other modes through FileOpenWide, so the
    // probe and a real open must agree on every row.
    const THandle h = r.second == fmCreate ? FileCreateWide(name) : FileOpenWide(name, r.second);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, r.secondOpens) << r.first << " then " << r.second;
    FileCloseWide(h);
    first.reset();
    // Released on close: the second mode opens now.
    EXPECT_TRUE(CanOpenFileWide(name, r.second)) << r.second;
  }
  // A refused create leaves the content of the open file alone.
  WriteFile(dir.Path("shared.pdf"), "keep");
  {
    // With a reader holding the file, a create is refused both as a handle and as a stream, and
    // the bytes on disk stay "keep".
    std::unique_ptr<TBrakaPDFWideFileStream> reader(OpenWideFileStream(name, 32));
    EXPECT_EQ(FileCreateWide(name), INVALID_HANDLE_VALUE);
    EXPECT_THROW(OpenWideFileStream(name, fmCreate), EFCreateError);
  }
  EXPECT_EQ(ReadFile(dir.Path("shared.pdf")), "keep");
  // The same file reached through a second name is the same file.
  ASSERT_EQ(link(dir.Path("shared.pdf").c_str(), dir.Path("alias.pdf").c_str()), 0);
  {
    std::unique_ptr<TBrakaPDFWideFileStream> writer(OpenWideFileStream(name, 34));
    EXPECT_FALSE(CanOpenFileWide(dir.Wide("alias.pdf"), 32));
  }
  EXPECT_TRUE(CanOpenFileWide(dir.Wide("alias.pdf"), 32));
}

TEST(WideFiles, ModesAndNamesThatAreRefused) {
  TempFolder dir;
  WriteFile(dir.Path("f.pdf"), "x");
  EXPECT_EQ(FileOpenWide(dir.Wide("f.pdf"), 3), INVALID_HANDLE_VALUE);     // access 3
  EXPECT_EQ(FileOpenWide(dir.Wide("f.pdf"), 0x50), INVALID_HANDLE_VALUE);  // sharing 5
  EXPECT_EQ(FileOpenWide(dir.Wide("missing.pdf"), 32), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileOpenWide(u"", 32), INVALID_HANDLE_VALUE);
  // A name with an embedded NUL is refused rather than cut short at the NUL.
  EXPECT_EQ(FileOpenWide(dir.Wide("f.pdf") + std::u16string(1, u'\0'), 32), INVALID_HANDLE_VALUE);
  // Only regular files: a folder and a FIFO are refused without blocking.
  EXPECT_EQ(FileOpenWide(UTF8ToWide(dir.Path("")), 32), INVALID_HANDLE_VALUE);
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(FileOpenWide(dir.Wide("fifo"), 32), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileCreateWide(dir.Wide("fifo")), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FileExistsWide(UTF8ToWide(dir.Path(""))));
  EXPECT_TRUE(FileExistsWide(dir.Wide("fifo")));
  EXPECT_FALSE(FileExistsWide(dir.Wide("*.pdf")));  // no wildcards
  EXPECT_FALSE(DeleteFileWide(UTF8ToWide(dir.Path(""))));
}

TEST(WideFiles, CreateProbeNeverTruncates) {
  TempFolder dir;
  WriteFile(dir.Path("old.pdf"), "precious");
  // For an existing file the create probe answers yes, yet the content stays untouched.
  EXPECT_TRUE(CanOpenFileWide(dir.Wide("old.pdf"), fmCreate));
  EXPECT_EQ(ReadFile(dir.Path("old.pdf")), "precious");
  EXPECT_TRUE(CanOpenFileWide(dir.Wide("new.pdf"), fmCreate));
  EXPECT_FALSE(FileExistsWide(dir.Wide("new.pdf")));  // the probe removes what it made
  // The probe fails when the parent folder is missing.
  EXPECT_FALSE(CanOpenFileWide(dir.Wide("no/such/folder.pdf"), fmCreate));
}

TEST(WideFiles, PathParts) {
  EXPECT_EQ(ExtractFileNameWide(u"/home/a/b.pdf"), u"b.pdf");
  EXPECT_EQ(ExtractFilePathWide(u"/home/a/b.pdf"), u"/home/a/");
  EXPECT_EQ(ExtractFileNameWide(u"b.pdf"), u"b.pdf");
  EXPECT_EQ(ExtractFilePathWide(u"b.pdf"), u"");
  // Backslash and colon are not separators, so the whole string is the name.
  EXPECT_EQ(ExtractFileNameWide(u"a\\b:c.pdf"), u"a\\b:c.pdf");  // ordinary name characters here
  EXPECT_EQ(ExtractFileNameWide(u"/home/a/"), u"");
  EXPECT_EQ(ExtractFileNameWide(u""), u"");
  const std::u16string temp = TempFolderPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'/');
  EXPECT_TRUE(std::filesystem::is_directory(WideToUTF8(temp)));
}

}  // namespace kfv
