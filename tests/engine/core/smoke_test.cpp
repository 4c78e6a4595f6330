#include <gtest/gtest.h>

// Keeps the harness honest until the first real suite lands here.
TEST(Harness, Runs) { EXPECT_EQ(1 + 1, 2); }
