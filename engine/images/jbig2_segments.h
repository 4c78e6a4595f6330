#pragma once
// JBIG2 segments (ITU-T T.88 section 7): the segment header, the flag
// records, and one class per segment kind that reads its data and decodes
// its region or dictionary through the procedures of jbig2_bitmap.h.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/images/jbig2_bitmap.h"

namespace kfv {

class TJBIG2StreamDecoder;

struct TSegmentHeader {
  uint32_t segmentNumber = 0;
  int segmentType = 0;
  bool pageAssociationSizeSet = false;
  bool deferredNonRetainSet = false;
  uint32_t referredToSegmentCount = 0;
  std::vector<uint8_t> retentionFlags;
  std::vector<uint32_t> referredToSegments;
  uint32_t pageAssociation = 0;
  int64_t dataLength = 0;  // -1: unknown (0xFFFFFFFF)
};

// Named values of a raw flags field, split by a layout of bit fields.
class TFlags {
 public:
  struct TField {
    const char* Name;
    int Shift;
    int Bits;
    bool Signed = false;
  };
  virtual ~TFlags() = default;
  virtual void setFlags(uint32_t FlagsAsInt) = 0;
  // 0 when the name is absent.
  int getFlagValue(std::string_view Name) const;
  uint32_t flagsAsInt = 0;

 protected:
  void split(uint32_t FlagsAsInt, const TField* Fields, size_t Count);
  std::vector<std::pair<const char*, int>> flags;
};

#define KFV_JBIG2_FLAGS(Class) \
  class Class : public TFlags { \
   public: \
    void setFlags(uint32_t FlagsAsInt) override; \
  };
KFV_JBIG2_FLAGS(TPageInformationFlags)
KFV_JBIG2_FLAGS(TRegionFlags)
KFV_JBIG2_FLAGS(TGenericRegionFlags)
KFV_JBIG2_FLAGS(TRefinementRegionFlags)
KFV_JBIG2_FLAGS(TPatternDictionaryFlags)
KFV_JBIG2_FLAGS(THalftoneRegionFlags)
KFV_JBIG2_FLAGS(TSymbolDictionaryFlags)
KFV_JBIG2_FLAGS(TTextRegionFlags)
KFV_JBIG2_FLAGS(TTextRegionHuffmanFlags)
#undef KFV_JBIG2_FLAGS

class TSegment {
 public:
  // The segment reads through the stream decoder's current reader and
  // decoders, which live as long as the stream decoder.
  TSegment(TJBIG2StreamDecoder& StreamDecoder, const TSegmentHeader& Header);
  virtual ~TSegment() = default;
  virtual void readSegment() = 0;
  const TSegmentHeader& getSegmentHeader() const { return segmentHeader; }

 protected:
  TJBIG2Reader& reader() const { return *decoders.reader; }
  TArithmeticDecoder& arithmeticDecoder() const { return *decoders.arithmeticDecoder; }
  THuffmanDecoder& huffmanDecoder() const { return *decoders.huffmanDecoder; }
  TJBIG2BitmapFactory& factory() const;
  // The referred-to segments of a kind (by segment type), in reference order.
  template <class T>
  std::vector<T*> referred() const;
  TSegment* referredSegment(uint32_t Number) const;
  // The exported symbols of the referred-to symbol dictionaries, in
  // reference order (a dictionary referred to twice gives its symbols
  // twice); the list is counted while Held lives.
  std::vector<TJBIG2Bitmap*> referredSymbols(std::unique_ptr<TJBIG2Held>& Held) const;
  // The integer statistics reset for a symbol code length, the symbol-ID
  // table counted against the memory budget.
  void resetIntegerContexts(int SymbolCodeLength);

  TSegmentHeader segmentHeader;
  TJBIG2Decoders decoders;
  TJBIG2StreamDecoder& decoder;
};

class TPageInformationSegment : public TSegment {
 public:
  using TSegment::TSegment;
  void readSegment() override;
  TJBIG2Bitmap* getPageBitmap() const { return pageBitmap; }
  uint32_t getPageBitmapHeight() const { return pageBitmapHeight; }
  TPageInformationFlags pageInformationFlags;
  uint32_t pageBitmapWidth = 0, pageBitmapHeight = 0, xResolution = 0, yResolution = 0;
  uint16_t pageStriping = 0;
  // A region has been put on the page: it is no longer all its default pixel.
  bool written = false;

 private:
  TJBIG2Bitmap* pageBitmap = nullptr;
};

class TSymbolDictionarySegment : public TSegment {
 public:
  using TSegment::TSegment;
  void readSegment() override;
  const std::vector<TJBIG2Bitmap*>& getBitmaps() const { return bitmaps; }
  uint32_t getNoOfExportedSymbols() const { return uint32_t(bitmaps.size()); }
  TSymbolDictionaryFlags symbolDictionaryFlags;
  uint32_t noOfExportedSymbols = 0, noOfNewSymbols = 0;
  int16_t symbolDictionaryAdaptiveTemplateX[4] = {}, symbolDictionaryAdaptiveTemplateY[4] = {};
  int16_t symbolDictionaryRAdaptiveTemplateX[2] = {}, symbolDictionaryRAdaptiveTemplateY[2] = {};
  // Retained statistics (BITMAP_CC_RETAINED).
  std::unique_ptr<TJBIG2ContextStats> genericRegionStats, refinementRegionStats;

 private:
  std::vector<TJBIG2Bitmap*> bitmaps;
};

class TPatternDictionarySegment : public TSegment {
 public:
  using TSegment::TSegment;
  void readSegment() override;
  const std::vector<TJBIG2Bitmap*>& getBitmaps() const { return bitmaps; }
  TPatternDictionaryFlags patternDictionaryFlags;
  uint32_t width = 0, height = 0, grayMax = 0;

 private:
  std::vector<TJBIG2Bitmap*> bitmaps;
};

class TRegionSegment : public TSegment {
 public:
  TRegionSegment(TJBIG2StreamDecoder& StreamDecoder, const TSegmentHeader& Header, bool InlineImage)
      : TSegment(StreamDecoder, Header), inlineImage(InlineImage) {}
  uint32_t regionBitmapWidth = 0, regionBitmapHeight = 0, regionBitmapXLocation = 0, regionBitmapYLocation = 0;
  TRegionFlags regionFlags;
  bool inlineImage;

 protected:
  void readRegionInfo();
  // The page bitmap of this segment's page grown down to the region when the
  // page's height is unknown; nullptr without a page.
  TJBIG2Bitmap* pageFor(int64_t Bottom);
  // Immediate: combined into the page; intermediate: kept for later segments.
  void deliver(TJBIG2Bitmap* Bitmap);
};

class TGenericRegionSegment : public TRegionSegment {
 public:
  using TRegionSegment::TRegionSegment;
  void readSegment() override;
  TGenericRegionFlags genericRegionFlags;
  bool unknownLength = false;
};

class TRefinementRegionSegment : public TRegionSegment {
 public:
  using TRegionSegment::TRegionSegment;
  void readSegment() override;
  TRefinementRegionFlags refinementRegionFlags;
};

class THalftoneRegionSegment : public TRegionSegment {
 public:
  using TRegionSegment::TRegionSegment;
  void readSegment() override;
  THalftoneRegionFlags halftoneRegionFlags;
};

class TTextRegionSegment : public TRegionSegment {
 public:
  using TRegionSegment::TRegionSegment;
  void readSegment() override;
  TTextRegionFlags textRegionFlags;
  TTextRegionHuffmanFlags textRegionHuffmanFlags;
  uint32_t noOfSymbolInstances = 0;
  int16_t symbolRegionAdaptiveTemplateX[2] = {}, symbolRegionAdaptiveTemplateY[2] = {};
};

// End of stripe and extension segments: their data is passed over.
class TEndOfStripeSegment : public TSegment {
 public:
  using TSegment::TSegment;
  void readSegment() override {}
};
class TExtensionSegment : public TSegment {
 public:
  using TSegment::TSegment;
  void readSegment() override {}
};

// The symbol-ID Huffman table of a text region (T.88 7.4.3.1.7), counted
// against the memory budget while Held lives.
TJBIG2HuffmanTableArray ReadSymbolIDTable(THuffmanDecoder& Decoder, TJBIG2Reader& Reader, uint32_t NumSymbols,
                                          TJBIG2BitmapFactory& Factory, std::unique_ptr<TJBIG2Held>& Held);

}  // namespace kfv
