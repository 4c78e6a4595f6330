#pragma once
// JBIG2 bitmaps, packed eight pixels to a byte (1 black, the leftmost pixel
// in the most significant bit, each row padded to a whole byte with white),
// with their combination operators, which work a byte at a time, and the
// three region procedures of ITU-T T.88: generic region (6.2), generic
// refinement region (6.3) and text region (6.4).
//
// Every bitmap of a stream is made by its factory, which holds it until the
// stream ends and holds the stream to its budgets: no bitmap above the pixel
// budget, no more bytes held at once (bitmaps, symbol lists, statistics and
// row buffers) than the memory budget, and a work budget (pixel operations,
// and a fixed cost for each coded item and segment lookup) that ends a
// hostile stream with EJBIG2Error. The work a stream may do grows with its
// data and its pages' pixels, so a legitimate page always fits and a small
// hostile stream ends fast. Sizes are checked in 64 bits before allocation.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/images/jbig2_arithmetic_decoder.h"
#include "engine/images/jbig2_huffman_decoder.h"
#include "engine/images/jbig2_mmr_decoder.h"

namespace kfv {

class TJBIG2Bitmap;

// The limits of one stream.
struct TJBIG2Budget {
  int64_t MaxPixels = int64_t(1) << 28;  // per bitmap
  int64_t MaxBytes = int64_t(1) << 29;   // bytes held at once
  // A cap on the work of the whole stream, whatever its size allows.
  int64_t Work = int64_t(1) << 36;
};

// The fixed work cost of one coded item (an instance, a height class, a run).
inline constexpr int64_t kJBIG2ItemCost = 256;
// The work cost of finding a segment, a page or a bitmap by its number.
inline constexpr int64_t kJBIG2LookupCost = 32;
// The work any stream may do; more comes with each byte of its data and
// each pixel of its pages (a page is cleared, decoded, and combined into a
// few times over).
inline constexpr int64_t kJBIG2BaseWork = int64_t(1) << 22;
inline constexpr int64_t kJBIG2WorkPerByte = 4096;
inline constexpr int64_t kJBIG2WorkPerPagePixel = 8;
// What one bitmap costs the memory budget beside its pixels: the object, its
// place in the factory and the allocations' own overhead.
inline constexpr int64_t kJBIG2BitmapOverhead = 128;
// What a segment keeps to the end of its stream beside its header's lists:
// the object with its flag records, and its index entries.
inline constexpr int64_t kJBIG2SegmentBytes = 1024;
// One entry of an index by number.
inline constexpr int64_t kJBIG2IndexEntryBytes = 64;

class TJBIG2BitmapFactory {
 public:
  explicit TJBIG2BitmapFactory(const TJBIG2Budget& Budget = {}) : budget(Budget) {}
  // A white bitmap held until the factory goes.
  TJBIG2Bitmap* CreateBitmap(int64_t Width, int64_t Height);
  // A white bitmap the caller owns, counted like the others while it lives.
  std::unique_ptr<TJBIG2Bitmap> MakeTemporary(int64_t Width, int64_t Height);
  // Spends work; EJBIG2Error when the stream's work budget is used up.
  void Charge(int64_t Work) {
    spent += Work;
    if (spent > budget.Work || spent > allowance) throw EJBIG2BudgetError("JBIG2 stream over its work budget", false);
  }
  // Widens the work budget (for data read and page pixels made), up to the cap.
  void Allow(int64_t Work) { allowance = std::min(allowance + std::max<int64_t>(Work, 0), budget.Work); }
  // Sizes a bitmap may have (both sides at least 0, within the budget).
  void CheckSize(int64_t Width, int64_t Height) const;
  int64_t maxPixels() const { return budget.MaxPixels; }
  void Release(int64_t Pixels) { live -= Pixels; }
  void Grow(int64_t Pixels);
  // EJBIG2Error unless Bytes more would still fit the memory budget.
  void CheckRoom(int64_t Bytes) const;

 private:
  TJBIG2Budget budget;
  int64_t live = 0;
  int64_t spent = 0;
  int64_t allowance = kJBIG2BaseWork;
  std::vector<std::unique_ptr<TJBIG2Bitmap>> BitmapList;
};

// Bytes counted against a factory's memory budget while the holder lives:
// lists and row buffers sized by the data, beside the bitmaps.
class TJBIG2Held {
 public:
  TJBIG2Held(TJBIG2BitmapFactory& Factory, int64_t Bytes) : TJBIG2Held(&Factory, Bytes) {}
  // Without a factory nothing is counted.
  TJBIG2Held(TJBIG2BitmapFactory* Factory, int64_t Bytes) : factory(Factory), bytes(Bytes) {
    if (factory) factory->Grow(bytes);
  }
  ~TJBIG2Held() {
    if (factory) factory->Release(bytes);
  }
  TJBIG2Held(const TJBIG2Held&) = delete;
  TJBIG2Held& operator=(const TJBIG2Held&) = delete;

 private:
  TJBIG2BitmapFactory* factory;
  int64_t bytes;
};

// The decoders one region is read with.
struct TJBIG2Decoders {
  TArithmeticDecoder* arithmeticDecoder = nullptr;
  THuffmanDecoder* huffmanDecoder = nullptr;
  TJBIG2MMRDecoder* mmrDecoder = nullptr;
  TJBIG2Reader* reader = nullptr;  // the one all three read
};

// What readTextRegion is called with (T.88 Table 9's parameters).
struct TJBIG2TextRegionParams {
  bool huffman = false;
  bool refine = false;
  int16_t refinementATX[2] = {0, 0}, refinementATY[2] = {0, 0};
  int refinementTemplate = 0;
  const TJBIG2HuffmanTableArray *FS = nullptr, *DS = nullptr, *DT = nullptr, *RDW = nullptr, *RDH = nullptr,
                                *RDX = nullptr, *RDY = nullptr, *RSIZE = nullptr;
  int32_t sbdsOffset = 0;
  int refCorner = 1;  // 0 bottom left, 1 top left, 2 bottom right, 3 top right
  bool transposed = false;
  int combOp = 0;
  uint8_t defaultPixel = 0;
  const std::vector<TJBIG2Bitmap*>* symbols = nullptr;
  int symbolCodeLength = 0;
  const TJBIG2HuffmanTableArray* symbolCodeTable = nullptr;  // none: symbolCodeLength bits
  uint32_t numSymbols = 0;
  int logStrips = 0;
  uint64_t numInstances = 0;
};

class TJBIG2Bitmap {
 public:
  TJBIG2Bitmap(int32_t Width, int32_t Height, TJBIG2BitmapFactory* Factory);
  ~TJBIG2Bitmap();
  TJBIG2Bitmap(const TJBIG2Bitmap&) = delete;
  TJBIG2Bitmap& operator=(const TJBIG2Bitmap&) = delete;

  // Bytes a row of Width pixels takes.
  static int64_t RowBytes(int64_t Width) { return (Width + 7) >> 3; }
  int32_t getWidth() const { return width; }
  int32_t getHeight() const { return height; }
  size_t rowBytes() const { return stride; }
  uint8_t getPixel(int64_t Col, int64_t Row) const {
    if (Col < 0 || Row < 0 || Col >= width || Row >= height) return 0;
    return uint8_t((row(int32_t(Row))[Col >> 3] >> (7 - (Col & 7))) & 1);
  }
  void setPixel(int64_t Col, int64_t Row, uint8_t Value) {
    if (Col < 0 || Row < 0 || Col >= width || Row >= height) return;
    uint8_t& b = row(int32_t(Row))[Col >> 3];
    const uint8_t bit = uint8_t(0x80 >> (Col & 7));
    b = Value & 1 ? uint8_t(b | bit) : uint8_t(b & ~bit);
  }
  // Row Row's bytes (rowBytes() of them).
  const uint8_t* row(int32_t Row) const {
    return reinterpret_cast<const uint8_t*>(pixels.data()) + size_t(Row) * stride;
  }
  uint8_t* row(int32_t Row) { return reinterpret_cast<uint8_t*>(pixels.data()) + size_t(Row) * stride; }
  void clear(uint8_t DefPixel);
  // combOp 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE; others are refused.
  void combine(const TJBIG2Bitmap& Bitmap, int64_t X, int64_t Y, int CombOp);
  TJBIG2Bitmap* getSlice(int64_t X, int64_t Y, int64_t Width, int64_t Height) const;
  void expand(int64_t NewHeight, uint8_t DefaultPixel);
  // A copy of a row's bytes; rows outside read as zeros.
  void getRow(int32_t Row, std::vector<uint8_t>& Data) const;
  // The rows handed over, one after another, rowBytes() each; the bitmap is
  // left without them and must not be read again.
  std::string takePixels() { return std::move(pixels); }
  void setBitmapNumber(int64_t SegmentNumber) { bitmapNumber = SegmentNumber; }
  int64_t getBitmapNumber() const { return bitmapNumber; }

  // Generic region (T.88 6.2); the bitmap is white when it starts.
  void readBitmap(const TJBIG2Decoders& Decoders, bool UseMMR, int Template, bool TypicalPredictionGenericDecodingOn,
                  bool UseSkip, const TJBIG2Bitmap* SkipBitmap, const int16_t* AdaptiveTemplateX,
                  const int16_t* AdaptiveTemplateY, int64_t MMRDataLength);
  // Generic refinement region (T.88 6.3) against the reference placed at (ReferenceDX, ReferenceDY).
  void DecodeRefinementRegion(const TJBIG2Decoders& Decoders, int Template, bool TypicalPredictionGenericRefinementOn,
                              const int16_t* AdaptiveTemplateX, const int16_t* AdaptiveTemplateY, int64_t ReferenceDX,
                              int64_t ReferenceDY, const TJBIG2Bitmap& ReferredToBitmap);
  // Text region (T.88 6.4).
  void readTextRegion(const TJBIG2Decoders& Decoders, const TJBIG2TextRegionParams& P);

  TJBIG2BitmapFactory* factory() const { return FFactory; }

 private:
  int64_t bytes() const { return int64_t(stride) * height + kJBIG2BitmapOverhead; }
  // The pad bits of every row back to white after whole bytes were filled.
  void clearPadding();

  int32_t width, height;
  size_t stride;
  int64_t bitmapNumber = -1;
  std::string pixels;
  TJBIG2BitmapFactory* FFactory;
};

// Typical-prediction contexts: T.88's pseudo-pixel patterns in the context
// layouts of jbig2_bitmap.cpp.
inline constexpr uint32_t kJBIG2TPGDONContexts[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
inline constexpr uint32_t kJBIG2TPGRONContexts[2] = {0x0040, 0x0008};

}  // namespace kfv
