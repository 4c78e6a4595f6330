/*
 * Tests TMemoryStream's reading, writing, seeking, resizing and copying. It also checks
 * InsertIntoStream against std::string::insert, including how the stream position moves when bytes
 * go in before, at or after it.
 */
#include "engine/core/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kfv {

TEST(MemoryStream, ReadWriteSeekSize) {
  TMemoryStream s;
  EXPECT_TRUE(s.WriteString("hello"));
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Seek(1, TSeekOrigin::soBeginning), 1);
  EXPECT_EQ(s.ReadString(3), "ell");
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::soEnd), 4);
  EXPECT_EQ(s.ReadString(10), "o");
  EXPECT_EQ(s.ReadString(10), "");
  // After the reads the position is 5, so a seek of -10 from the current position would land at -5
  // and is refused with -1.
  EXPECT_EQ(s.Seek(-10, TSeekOrigin::soCurrent), -1);
  s.SetPosition(7);  // writing past the end fills with zeros
  s.WriteString("!");
  EXPECT_EQ(s.Bytes(), std::string("hello\0\0!", 8));
  // Shrinking to 2 bytes pulls the position, which was 8 after the write, back to the new end.
  EXPECT_TRUE(s.SetSize(2));
  EXPECT_EQ(s.Position(), 2);
  EXPECT_EQ(s.Bytes(), "he");
  TMemoryStream copy;
  s.SetPosition(0);
  // With a count of 0, the call copies the two bytes from the source's position 0 to its end.
  EXPECT_EQ(copy.CopyFrom(s, 0), 2);
  EXPECT_EQ(copy.Bytes(), "he");
}

TEST(InsertIntoStream, MatchesStringInsertAndItsPositionRule) {
  std::string base(200 * 1024 + 17, '\0');
  // A varying byte pattern makes a misplaced or duplicated run of bytes show up in the comparison.
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>((i * 131) >> 3);
  const std::string bytes = "INSERTED";
  const int64_t size = static_cast<int64_t>(base.size());
  struct Row {
    int64_t at, before, after;
  };
  const Row rows[] = {
      {0, 0, 8},  // a position not before the insert point moves with the data
      {0, 100, 108}, {100000, 99999, 99999}, {100000, 100000, 100008},
      {size, 5, 5},  {size + 50, 5, 5},  // clamped to the end
      {-4, 3, 11},                       // clamped to 0
  };
  for (const Row& r : rows) {
    TMemoryStream s(base);
    s.SetPosition(r.before);
    InsertIntoStream(s, bytes, r.at);
    std::string expect = base;
    expect.insert(static_cast<size_t>(std::clamp<int64_t>(r.at, 0, size)), bytes);
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two strings of over 200 KiB.
    EXPECT_TRUE(s.Bytes() == expect) << r.at;
    EXPECT_EQ(s.Position(), r.after) << r.at;
  }
  TMemoryStream s(base);
  InsertIntoStream(s, "", 10);
  EXPECT_EQ(s.Bytes().size(), base.size());
  // An insert longer than a block and than the whole tail.
  const std::string large(70000, 'x');
  TMemoryStream t(std::string("abc"));
  InsertIntoStream(t, large, 1);
  EXPECT_TRUE(t.Bytes() == "a" + large + "bc");
}

}  // namespace kfv
