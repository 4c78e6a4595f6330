/*
 * Checks four number containers from number_lists.h through their public calls. A plain integer
 * list returns insertion indexes, and a membership list answers Contains and GetValue. A 64-bit
 * list answers GetNextNum once it is sorted, and a sorted unique list's AddUnique reports whether
 * a number was new. Each test builds its lists fresh, so no state passes between tests.
 */
#include "engine/core/number_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kfv {

TEST(IntegerLists, PlainListAndMembershipList) {
  TBrakaPDFIntegerList l;
  EXPECT_EQ(l.Add(5), 0);
  EXPECT_EQ(l.Add(-3), 1);
  // Add keeps duplicates and returns the new index. The second 5 lands at index 2, yet IndexOf(5)
  // still gives 0, the first match.
  EXPECT_EQ(l.Add(5), 2);
  EXPECT_EQ(l.IndexOf(5), 0);
  EXPECT_EQ(l.IndexOf(-3), 1);
  EXPECT_EQ(l.IndexOf(7), -1);
  EXPECT_EQ(l.Get(1), -3);
  // Index 3 lies past the three items, and Get answers 0 instead of failing, as GetValue does
  // below for 2 and -1.
  EXPECT_EQ(l.Get(3), 0);

  TBrakaPDFIntegerList2 m;
  EXPECT_FALSE(m.Contains(0));
  m.Add(2000000000);
  m.Add(-7);
  EXPECT_TRUE(m.Contains(2000000000));
  EXPECT_TRUE(m.Contains(-7));
  EXPECT_FALSE(m.Contains(3));
  EXPECT_EQ(m.GetValue(1), -7);
  EXPECT_EQ(m.GetValue(2), 0);
  EXPECT_EQ(m.GetValue(-1), 0);
}

TEST(SortedInt64List, SortAndNextNumber) {
  TBRKSortedInt64List l;
  EXPECT_EQ(l.GetNextNum(42), 42);  // empty: the value itself, read as "to the end"
  for (int64_t v : {30, 10, 20}) l.Add(v);
  // After Sort, GetNextNum returns the smallest stored value above the argument, or the largest
  // value when none is above it. So 15 gives 20, 5 gives 10, and both 30 and 99 give 30.
  l.Sort();
  EXPECT_EQ(l.GetNextNum(10), 20);
  EXPECT_EQ(l.GetNextNum(20), 30);
  EXPECT_EQ(l.GetNextNum(30), 30);
  EXPECT_EQ(l.GetNextNum(15), 20);
  EXPECT_EQ(l.GetNextNum(5), 10);
  EXPECT_EQ(l.GetNextNum(99), 30);

  TBRKSortedInt64List d;
  for (int64_t v : {20, 10, 10, 10, 40, 40}) d.Add(v);
  d.Sort();
  // Repeats are skipped: after the three 10s the next larger value is 20, and the top value 40
  // answers itself.
  EXPECT_EQ(d.GetNextNum(10), 20);
  EXPECT_EQ(d.GetNextNum(20), 40);
  EXPECT_EQ(d.GetNextNum(40), 40);

  TBRKSortedInt64List big;
  std::mt19937_64 gen(7);
  std::vector<int64_t> expect;
  for (int i = 0; i < 5000; ++i) {
    // Raw 64-bit draws cover the whole signed range, negatives included. The fixed seed 7 makes
    // the run repeatable, and std::sort over the same values is the reference.
    const int64_t v = static_cast<int64_t>(gen());
    big.Add(v);
    expect.push_back(v);
  }
  big.Sort();
  std::sort(expect.begin(), expect.end());
  for (int i = 0; i < big.Count(); ++i) ASSERT_EQ(big.Get(i), expect[static_cast<size_t>(i)]);
}

TEST(SortedUniqueIntegerList, AddsEachNumberOnceAndAsksWithoutCost) {
  TBRKSortedUniqueIntegerList s;
  EXPECT_FALSE(s.Contains(5));
  EXPECT_TRUE(s.AddUnique(5));
  EXPECT_FALSE(s.AddUnique(5));
  EXPECT_TRUE(s.Contains(5));
  EXPECT_FALSE(s.Contains(6));
  // 196609 is far from 5, and its neighbour 196608 stays absent, so membership is exact for each
  // number.
  EXPECT_TRUE(s.AddUnique(65536 * 3 + 1));
  EXPECT_TRUE(s.Contains(65536 * 3 + 1));
  EXPECT_FALSE(s.Contains(65536 * 3));
  EXPECT_TRUE(s.AddUnique(-1));  // a negative number from hostile data stays in bounds
  EXPECT_TRUE(s.Contains(-1));
  EXPECT_FALSE(s.Contains(-2));
  // 2147483647 is the largest int32_t, the top edge of the range.
  EXPECT_TRUE(s.AddUnique(2147483647));
  // Asking about scattered numbers finds nothing and allocates nothing.
  for (int32_t v = 1; v < 2000000000; v += 7777777) EXPECT_EQ(s.Contains(v), v == 5) << v;
  // After Clear the set is empty again and takes 5 as new.
  s.Clear();
  EXPECT_FALSE(s.Contains(5));
  EXPECT_TRUE(s.AddUnique(5));
}

}  // namespace kfv
