#include "engine/platform/bitmap.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/large_pages_probe.h"

using namespace kfv;

namespace {

TBRKBitmap Pattern(TBRKPixelFormat f, int w = 13, int h = 7) {
  TBRKBitmap b(w, h, f);
  if (f == TBRKPixelFormat::pf8bit) b.SetPalette({0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080});
  if (f == TBRKPixelFormat::pf1bit) b.SetPalette({0x00FF00, 0x0000FF});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (f == TBRKPixelFormat::pf1bit)
        b.SetPixelIndex(x, y, (x * 3 + y) % 2);
      else if (f == TBRKPixelFormat::pf8bit)
        b.SetPixelIndex(x, y, (x + y) % 5);
      else
        b.SetPixel(x, y, MakeColor(uint8_t(x * 19), uint8_t(y * 37), uint8_t(x * y)));
    }
  if (f == TBRKPixelFormat::pf32bit) {
    b.SetHasAlpha(true);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.ScanLine(y)[x * 4 + 3] = uint8_t(x * 10 + y);
  }
  return b;
}

void ExpectSamePixels(const TBRKBitmap& a, const TBRKBitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
      ASSERT_EQ(a.GetAlpha(x, y), b.GetAlpha(x, y)) << x << "," << y;
    }
}

uint32_t LE32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

}  // namespace

TEST(Bitmap, BmpRoundTripInEveryFormat) {
  for (TBRKPixelFormat f :
       {TBRKPixelFormat::pf1bit, TBRKPixelFormat::pf8bit, TBRKPixelFormat::pf24bit, TBRKPixelFormat::pf32bit}) {
    SCOPED_TRACE(int(f));
    TBRKBitmap src = Pattern(f);
    std::string bmp;
    src.SaveToStream(bmp);
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(LE32(bmp, 2), bmp.size());
    EXPECT_EQ(uint8_t(bmp[28]), int(f));
    TBRKBitmap back;
    std::string err;
    ASSERT_TRUE(back.LoadFromStream(bmp, &err)) << err;
    EXPECT_EQ(back.PixelFormat(), f);
    EXPECT_EQ(back.Palette(), src.Palette());
    ExpectSamePixels(src, back);
  }
}

TEST(Bitmap, BmpRowsAreBottomUpAndPadded) {
  TBRKBitmap b(1, 2, TBRKPixelFormat::pf24bit);
  b.SetPixel(0, 0, MakeColor(1, 2, 3));  // top
  b.SetPixel(0, 1, MakeColor(4, 5, 6));
  std::string s;
  b.SaveToStream(s);
  ASSERT_EQ(s.size(), 54u + 8u);
  EXPECT_EQ(std::string(s, 54, 8), std::string("\x06\x05\x04\x00\x03\x02\x01\x00", 8));
}

TEST(Bitmap, BmpReaderRejectsBadInputAndKeepsThePicture) {
  TBRKBitmap good = Pattern(TBRKPixelFormat::pf24bit, 4, 4);
  std::string bmp;
  good.SaveToStream(bmp);
  struct Case {
    const char* Name;
    std::string Data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"not bmp", "GIF89a......................................"});
  cases.push_back({"truncated header", bmp.substr(0, 30)});
  cases.push_back({"truncated pixels", bmp.substr(0, bmp.size() - 1)});
  auto patched = [&](size_t at, uint32_t v) {
    std::string s = bmp;
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
    return s;
  };
  cases.push_back({"huge width", patched(18, 100000)});
  cases.push_back({"zero height", patched(22, 0)});
  cases.push_back({"offset past end", patched(10, 0xFFFFFFF0)});
  cases.push_back({"bad compression", patched(30, 9)});
  cases.push_back({"header size", patched(14, 0xFFFF)});
  {
    std::string s = bmp;
    s[28] = 7;  // bit depth
    cases.push_back({"bit depth", s});
  }
  for (const auto& c : cases) {
    TBRKBitmap b = Pattern(TBRKPixelFormat::pf8bit, 3, 3);
    TBRKBitmap before = b;
    std::string err;
    EXPECT_FALSE(b.LoadFromStream(c.Data, &err)) << c.Name;
    EXPECT_FALSE(err.empty()) << c.Name;
    ExpectSamePixels(before, b);
  }
}

TEST(Bitmap, BmpReaderHandlesRle8TopDownAndFourBit) {
  // 4 x 2, RLE8: row 0 (bottom) = run of 4 x index 1; row 1 = absolute 0 1 0.
  std::string s = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
  };
  std::string rle = std::string("\x04\x01\x00\x00\x00\x03\x00\x01\x00\x00\x00\x00\x00\x01", 14);
  put32(14 + 40 + 8 + uint32_t(rle.size()));
  put32(0);
  put32(14 + 40 + 8);
  put32(40);
  put32(4);
  put32(2);
  put16(1);
  put16(8);
  put32(1);  // BI_RLE8
  put32(uint32_t(rle.size()));
  put32(0);
  put32(0);
  put32(2);
  put32(0);
  s += std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
  s += rle;
  TBRKBitmap b;
  std::string err;
  ASSERT_TRUE(b.LoadFromStream(s, &err)) << err;
  EXPECT_EQ(b.PixelFormat(), TBRKPixelFormat::pf8bit);
  EXPECT_EQ(b.GetPixel(0, 1), 0xFFFFFFu);
  EXPECT_EQ(b.GetPixel(3, 1), 0xFFFFFFu);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  EXPECT_EQ(b.GetPixel(1, 0), 0xFFFFFFu);
  EXPECT_EQ(b.GetPixel(3, 0), 0u);

  // The same picture as a top-down 24-bit file.
  TBRKBitmap src = Pattern(TBRKPixelFormat::pf24bit, 3, 2);
  std::string bmp;
  src.SaveToStream(bmp);
  std::string topDown = bmp;
  int32_t negH = -2;
  for (int i = 0; i < 4; ++i) topDown[22 + i] = char((uint32_t(negH) >> (8 * i)) & 0xFF);
  // Swap the two rows of pixel data.
  size_t row = 12;
  std::string r0 = topDown.substr(54, row), r1 = topDown.substr(54 + row, row);
  topDown.replace(54, row, r1);
  topDown.replace(54 + row, row, r0);
  TBRKBitmap td;
  ASSERT_TRUE(td.LoadFromStream(topDown, &err)) << err;
  ExpectSamePixels(src, td);
}

TEST(Bitmap, SizeLimitFailsClearly) {
  EXPECT_THROW(TBRKBitmap(TBRKBitmap::MaxDimension + 1, 1), EBRKBitmapError);
  EXPECT_THROW(TBRKBitmap(-1, 5), EBRKBitmapError);
  TBRKBitmap b(2, 2);
  try {
    b.SetSize(40000, 10);
    FAIL();
  } catch (const EBRKBitmapError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos);
  }
  EXPECT_EQ(b.Width(), 2);
}

TEST(Bitmap, SizedWhiteInEveryFormat) {
  for (TBRKPixelFormat f :
       {TBRKPixelFormat::pf1bit, TBRKPixelFormat::pf8bit, TBRKPixelFormat::pf24bit, TBRKPixelFormat::pf32bit}) {
    TBRKBitmap b(2, 2, f);
    b.SetSizeWhite(5, 3);
    ASSERT_EQ(b.Width(), 5);
    ASSERT_EQ(b.Height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(b.GetPixel(x, y), 0xFFFFFFu) << int(f) << " " << x << "," << y;
        EXPECT_EQ(b.GetAlpha(x, y), 255);
      }
  }
}

TEST(Bitmap, FormatConversions) {
  TBRKBitmap b(3, 1, TBRKPixelFormat::pf24bit);
  b.SetPixel(0, 0, 0x000000);
  b.SetPixel(1, 0, 0x202020);
  b.SetPixel(2, 0, 0xE0E0E0);
  TBRKBitmap mono = b;
  mono.SetPixelFormat(TBRKPixelFormat::pf1bit);
  EXPECT_EQ(mono.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(mono.GetPixelIndex(1, 0), 0);
  EXPECT_EQ(mono.GetPixelIndex(2, 0), 1);
  TBRKBitmap pal = b;
  pal.SetPixelFormat(TBRKPixelFormat::pf8bit);
  EXPECT_EQ(pal.Palette().size(), 3u);
  EXPECT_EQ(pal.GetPixel(1, 0), 0x202020u);
  pal.SetPixelFormat(TBRKPixelFormat::pf32bit);
  EXPECT_EQ(pal.GetPixel(2, 0), 0xE0E0E0u);
  EXPECT_EQ(pal.GetAlpha(2, 0), 255);
  TBRKBitmap wide = Pattern(TBRKPixelFormat::pf1bit);
  wide.SetPixelFormat(TBRKPixelFormat::pf8bit);
  EXPECT_EQ(wide.Palette(), (std::vector<TColor>{0x00FF00, 0x0000FF}));
  wide.SetPixelFormat(TBRKPixelFormat::pf24bit);
  ExpectSamePixels(wide, Pattern(TBRKPixelFormat::pf1bit));
  std::vector<uint8_t> row(39);
  Pattern(TBRKPixelFormat::pf8bit).GetRowBGR(0, row.data());
  EXPECT_EQ(row[3], 0x00);  // pixel 1 is index 1, red: B G R = 00 00 FF
  EXPECT_EQ(row[5], 0xFF);
}

TEST(Bitmap, FillRectAndCopyRectStretch) {
  TBRKBitmap d(10, 10, TBRKPixelFormat::pf24bit);
  d.Canvas().BrushColor = 0x0000FF;
  d.Canvas().FillRect(-5, -5, 3, 2);
  EXPECT_EQ(d.GetPixel(2, 1), 0x0000FFu);
  EXPECT_EQ(d.GetPixel(3, 1), 0u);
  EXPECT_EQ(d.GetPixel(2, 2), 0u);
  // Rectangles of several rows, white and coloured, in both pixel formats:
  // every pixel inside takes the colour, none outside does.
  for (TBRKPixelFormat f : {TBRKPixelFormat::pf24bit, TBRKPixelFormat::pf32bit})
    for (TColor c : {TColor(0xFFFFFF), TColor(0x123456)}) {
      TBRKBitmap b(9, 7, f);
      b.Canvas().BrushColor = c;
      b.Canvas().FillRect(6, 5, 2, 1);  // corners given the other way round
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
          EXPECT_EQ(b.GetPixel(x, y), x >= 2 && x < 6 && y >= 1 && y < 5 ? c : 0u) << x << "," << y << " " << c;
    }
  TBRKBitmap s(2, 1, TBRKPixelFormat::pf24bit);
  s.SetPixel(0, 0, 0x111111);
  s.SetPixel(1, 0, 0x222222);
  d.Canvas().CopyRect(0, 5, 10, 10, s, 0, 0, 2, 1);
  EXPECT_EQ(d.GetPixel(4, 7), 0x111111u);
  EXPECT_EQ(d.GetPixel(5, 9), 0x222222u);
  d.Canvas().CopyRect(10, 0, 0, 1, s, 0, 0, 2, 1);  // mirrored
  EXPECT_EQ(d.GetPixel(0, 0), 0x222222u);
  EXPECT_EQ(d.GetPixel(9, 0), 0x111111u);
}

TEST(Bitmap, CairoDrawsThroughTheCanvasInPaletteFormats) {
  TBRKBitmap b(8, 8, TBRKPixelFormat::pf8bit);
  b.SetPalette({0x000000, 0xFFFFFF, 0x0000FF});
  cairo_surface_t* s = b.Canvas().AcquireSurface();
  ASSERT_NE(s, nullptr);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 4, 8);
  cairo_fill(cr);
  cairo_destroy(cr);
  b.Canvas().ReleaseSurface();
  EXPECT_EQ(b.GetPixelIndex(1, 1), 2);
  EXPECT_EQ(b.GetPixelIndex(5, 1), 0);
}

TEST(Bitmap, CanvasLockIsRecursiveAndExcludesOtherThreads) {
  TBRKBitmap b(1, 1);
  TBRKCanvasLock outer(b.Canvas());
  b.Canvas().Lock();
  bool other = true;
  std::thread t([&] { other = b.Canvas().TryLock(); });
  t.join();
  EXPECT_FALSE(other);
  b.Canvas().Unlock();
}

// Storage handed to an empty bitmap is filled in place at its next size
// (none of what it held shows), unless it is over four times what the size
// needs: then it is set aside and handed back by TakePixels, the larger
// storage, for the next large page. Storage too small is let go. A bitmap
// that has pixels keeps its own.
TEST(Bitmap, AdoptedStorageIsReusedAndRewritten) {
  std::vector<uint8_t> storage(100 * 40 * 4, 0x5A);
  const uint8_t* at = storage.data();
  TBRKBitmap b;
  b.SetPixelFormat(TBRKPixelFormat::pf32bit);
  b.AdoptStorage(std::move(storage));
  b.SetSizeWhite(100, 40);
  EXPECT_EQ(b.Bits(), at);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100 * 4; ++x) ASSERT_EQ(b.ScanLine(y)[x], 0xFF) << x << "," << y;
  std::vector<uint8_t> back = b.TakePixels();
  EXPECT_EQ(back.data(), at);

  TBRKBitmap small;
  small.SetPixelFormat(TBRKPixelFormat::pf32bit);
  small.AdoptStorage(std::move(back));
  small.SetSize(10, 10);  // 400 bytes of 16,000: not filled
  EXPECT_NE(small.Bits(), at);
  EXPECT_EQ(small.ScanLine(9)[39], 0);
  std::vector<uint8_t> again = small.TakePixels();  // the larger storage comes back
  EXPECT_EQ(again.data(), at);
  EXPECT_GE(again.capacity(), size_t(16000));

  TBRKBitmap grown;
  grown.SetPixelFormat(TBRKPixelFormat::pf32bit);
  grown.AdoptStorage(std::move(again));
  grown.SetSizeWhite(200, 40);  // 32,000 bytes: fresh storage, the old let go
  EXPECT_NE(grown.Bits(), at);
  EXPECT_EQ(grown.ScanLine(39)[799], 0xFF);
  std::vector<uint8_t> mine = grown.TakePixels();
  EXPECT_GE(mine.capacity(), size_t(32000));

  // Moved with its bitmap, as a PNG writer takes the page.
  TBRKBitmap aside;
  aside.SetPixelFormat(TBRKPixelFormat::pf32bit);
  const uint8_t* big = mine.data();
  aside.AdoptStorage(std::move(mine));
  aside.SetSize(2, 2);
  TBRKBitmap moved(std::move(aside));
  EXPECT_EQ(moved.TakePixels().data(), big);
  EXPECT_TRUE(aside.TakePixels().empty());

  TBRKBitmap full(5, 5, TBRKPixelFormat::pf24bit);
  const uint8_t* own = full.Bits();
  full.AdoptStorage(std::vector<uint8_t>(1000, 1));
  EXPECT_EQ(full.Bits(), own);
  EXPECT_EQ(full.Width(), 5);
}

// A page-sized bitmap asks for large pages before its first write: its
// memory shows large pages in the kernel's map of the process. Skipped where
// the system has none to give.
TEST(Bitmap, LargeBitmapsAreBackedByLargePages) {
  if (!large_pages_probe::Available()) GTEST_SKIP() << "no large pages here";
  TBRKBitmap b;
  b.SetPixelFormat(TBRKPixelFormat::pf32bit);
  b.SetSizeWhite(2000, 2000);  // 16 MB
  // The advice splits the mapping at 2 MB boundaries: look in the middle.
  const long hugeKb = large_pages_probe::HugeKbAt(b.Bits() + (8 << 20));
  ASSERT_GE(hugeKb, 0) << "the bitmap's mapping was not found";
  EXPECT_GE(hugeKb, 4096);  // of the advised middle
}

// Sizes counted by hand: rows padded to four bytes, one bit, one byte or
// four bytes a pixel; sides far past the limit still give a product in 64
// bits (2^30 x 4 bytes x 2^30 rows).
TEST(Bitmap, SizeInBytesPadsRowsPerFormat) {
  struct Case {
    int64_t W, H;
    TBRKPixelFormat F;
    int64_t Bytes;
  } cases[] = {
      {9, 3, TBRKPixelFormat::pf1bit, 12},     // 2 bytes a row, padded to 4
      {33, 2, TBRKPixelFormat::pf1bit, 16},    // 5 bytes a row, padded to 8
      {5, 2, TBRKPixelFormat::pf8bit, 16},     // 5 padded to 8
      {4, 3, TBRKPixelFormat::pf8bit, 12},     // already a multiple of 4
      {3, 2, TBRKPixelFormat::pf24bit, 24},    // 24-bit pixels take 4 bytes
      {3, 2, TBRKPixelFormat::pf32bit, 24},
      {0, 7, TBRKPixelFormat::pf32bit, 0},
      {-1, 2, TBRKPixelFormat::pf8bit, -1},
      {2, -1, TBRKPixelFormat::pf8bit, -1},
      {int64_t(1) << 40, int64_t(1) << 40, TBRKPixelFormat::pf32bit, int64_t(1) << 62},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TBRKBitmap::SizeInBytes(c.W, c.H, c.F), c.Bytes) << c.W << " x " << c.H << " " << int(c.F);
}
