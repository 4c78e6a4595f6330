#include "engine/device/surface_cache.h"

#include <gtest/gtest.h>

using namespace kfv;

namespace {

// A picture of W x 1 opaque pixels: 4 W bytes.
TBRKCachedPicture Picture(int W) {
  TBRKCachedPicture p;
  p.Surface = std::make_shared<const TBRKSurface>(W, 1, TBRKSurfaceKind::Opaque);
  p.Width = W;
  return p;
}

// The bytes held never pass the budget: the least recently used go first,
// a picture larger than the whole budget is not kept, and replacing a
// picture counts its bytes once.
TEST(SurfaceCache, KeepsWithinItsBudget) {
  TBRKSurfaceCache cache(1000);
  cache.Add({1, 0}, Picture(100));  // 400 bytes
  cache.Add({2, 0}, Picture(100));
  EXPECT_EQ(cache.Bytes(), 800u);
  ASSERT_TRUE(cache.Find({1, 0}));  // 1 is now the more recently used
  cache.Add({3, 0}, Picture(100));  // 1200 > 1000: 2 goes
  EXPECT_EQ(cache.Bytes(), 800u);
  EXPECT_TRUE(cache.Find({1, 0}));
  EXPECT_FALSE(cache.Find({2, 0}));
  EXPECT_TRUE(cache.Find({3, 0}));
  EXPECT_FALSE(cache.Find({3, 7})) << "another variant of the object is another picture";

  cache.Add({3, 0}, Picture(50));
  EXPECT_EQ(cache.Bytes(), 600u);
  EXPECT_EQ(cache.Count(), 2u);

  cache.Add({4, 0}, Picture(300));  // 1200 bytes: more than the budget
  EXPECT_FALSE(cache.Find({4, 0}));
  EXPECT_EQ(cache.Bytes(), 600u);

  cache.SetBudget(300);
  EXPECT_LE(cache.Bytes(), 300u);
  EXPECT_TRUE(cache.Find({3, 0}));
  EXPECT_FALSE(cache.Find({1, 0}));

  // A picture handed out stays valid after the cache lets it go.
  const std::shared_ptr<const TBRKSurface> held = cache.Find({3, 0})->Surface;
  cache.Clear();
  EXPECT_EQ(cache.Bytes(), 0u);
  EXPECT_EQ(held->Width(), 50);
}

}  // namespace
