#pragma once
// The JBIG2 stream decoder: reads the segment headers of an embedded stream
// (and of its global segments), hands each segment to its class, and keeps
// segments, intermediate bitmaps and the page until the stream is done.

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/images/jbig2_segments.h"

namespace kfv {

class TJBIG2StreamDecoder {
 public:
  explicit TJBIG2StreamDecoder(const TJBIG2Budget& Budget = {});
  ~TJBIG2StreamDecoder();

  void setGlobalData(std::string_view Data) { globalData = Data; }
  // Raises EJBIG2Error for a stream that cannot be decoded.
  void decodeJBIG2(std::string_view Data);

  // Lookups by number through indexes; each costs the work of a lookup.
  // The first segment (page, bitmap) listed under a number is the one found.
  TSegment* findSegment(uint32_t SegmentNumber);
  TPageInformationSegment* findPageSegment(uint32_t Page);
  TJBIG2Bitmap* findBitmap(int64_t BitmapNumber);
  void appendBitmap(TJBIG2Bitmap* Bitmap);
  TJBIG2Bitmap* getPageAsJBIG2Bitmap(uint32_t Page);
  TJBIG2BitmapFactory& factory() { return FBitmapFactory; }
  // The decoders of the data now being read.
  const TJBIG2Decoders& currentDecoders() const { return *current; }
  int getNoOfPages() const { return noOfPages; }
  // The first page information segment listed: the page an embedded stream draws.
  TPageInformationSegment* getFirstPage() const { return firstPage; }

 private:
  // One reader with its three decoders; every set made stays until the end.
  struct TCoderSet {
    explicit TCoderSet(std::string_view Data);
    TJBIG2Reader reader;
    TArithmeticDecoder arithmeticDecoder;
    THuffmanDecoder huffmanDecoder;
    TJBIG2MMRDecoder mmrDecoder;
    TJBIG2Decoders decoders;
  };
  void useData(std::string_view Data);
  void readSegments(bool RandomAccess);
  bool readSegmentHeader(TSegmentHeader& Header);
  std::unique_ptr<TSegment> makeSegment(const TSegmentHeader& Header);
  void readSegmentData(TSegment* Segment, const TSegmentHeader& Header, int64_t DataStart);

  TJBIG2BitmapFactory FBitmapFactory;
  std::vector<std::unique_ptr<TCoderSet>> coderSets;
  const TJBIG2Decoders* current = nullptr;
  // Segments listed in the order read, with the memory each keeps counted.
  void addSegment(std::unique_ptr<TSegment> Segment);

  std::vector<std::unique_ptr<TSegment>> segments;
  std::vector<TJBIG2Bitmap*> bitmaps;
  std::unordered_map<uint32_t, TSegment*> segmentIndex;
  std::unordered_map<uint32_t, TPageInformationSegment*> pageIndex;
  std::unordered_map<int64_t, TJBIG2Bitmap*> bitmapIndex;
  TPageInformationSegment* firstPage = nullptr;
  std::string_view globalData;
  bool noOfPagesKnown = false, randomAccessOrganisation = false;
  int noOfPages = -1;
  bool endOfFile = false;
};

}  // namespace kfv
