// Segment headers (ITU-T T.88 7.2) and the walk over the segments of an
// embedded stream and its global segments.
#include "engine/images/jbig2_stream_decoder.h"

#include <cstring>

namespace kfv {

TJBIG2StreamDecoder::TCoderSet::TCoderSet(std::string_view Data)
    : reader(Data), arithmeticDecoder(reader), huffmanDecoder(reader), mmrDecoder(reader) {
  decoders = TJBIG2Decoders{&arithmeticDecoder, &huffmanDecoder, &mmrDecoder, &reader};
}

TJBIG2StreamDecoder::TJBIG2StreamDecoder(const TJBIG2Budget& Budget) : FBitmapFactory(Budget) {}

// Segments go before the factory that holds their bitmaps.
TJBIG2StreamDecoder::~TJBIG2StreamDecoder() { segments.clear(); }

void TJBIG2StreamDecoder::useData(std::string_view Data) {
  // Earlier sets stay: segments and statistics read with them remain valid.
  coderSets.push_back(std::make_unique<TCoderSet>(Data));
  current = &coderSets.back()->decoders;
}

TSegment* TJBIG2StreamDecoder::findSegment(uint32_t SegmentNumber) {
  FBitmapFactory.Charge(kJBIG2LookupCost);
  const auto it = segmentIndex.find(SegmentNumber);
  return it == segmentIndex.end() ? nullptr : it->second;
}

TPageInformationSegment* TJBIG2StreamDecoder::findPageSegment(uint32_t Page) {
  FBitmapFactory.Charge(kJBIG2LookupCost);
  const auto it = pageIndex.find(Page);
  return it == pageIndex.end() ? nullptr : it->second;
}

TJBIG2Bitmap* TJBIG2StreamDecoder::findBitmap(int64_t BitmapNumber) {
  FBitmapFactory.Charge(kJBIG2LookupCost);
  const auto it = bitmapIndex.find(BitmapNumber);
  return it == bitmapIndex.end() ? nullptr : it->second;
}

void TJBIG2StreamDecoder::appendBitmap(TJBIG2Bitmap* Bitmap) {
  FBitmapFactory.Grow(kJBIG2IndexEntryBytes);
  bitmaps.push_back(Bitmap);
  bitmapIndex.emplace(Bitmap->getBitmapNumber(), Bitmap);
}

TJBIG2Bitmap* TJBIG2StreamDecoder::getPageAsJBIG2Bitmap(uint32_t Page) {
  if (TPageInformationSegment* p = findPageSegment(Page)) return p->getPageBitmap();
  // An embedded stream has one page, whatever number it gives it.
  return firstPage ? firstPage->getPageBitmap() : nullptr;
}

void TJBIG2StreamDecoder::addSegment(std::unique_ptr<TSegment> Segment) {
  // The segment object, its header's lists and its index entries stay to
  // the end of the stream: a stream of many small segments is held to the
  // memory budget like one of large bitmaps.
  const TSegmentHeader& h = Segment->getSegmentHeader();
  FBitmapFactory.Grow(kJBIG2SegmentBytes + 2 * int64_t(h.referredToSegments.size()) * int64_t(sizeof(uint32_t)) +
                      2 * int64_t(h.retentionFlags.size()));
  TSegment* s = Segment.get();
  segments.push_back(std::move(Segment));
  segmentIndex.emplace(h.segmentNumber, s);
  if (auto* p = dynamic_cast<TPageInformationSegment*>(s)) {
    pageIndex.emplace(h.pageAssociation, p);
    if (!firstPage) firstPage = p;
  }
}

void TJBIG2StreamDecoder::decodeJBIG2(std::string_view Data) {
  segments.clear();
  bitmaps.clear();
  segmentIndex.clear();
  pageIndex.clear();
  bitmapIndex.clear();
  firstPage = nullptr;
  // The work a stream may do grows with its data.
  FBitmapFactory.Allow(kJBIG2WorkPerByte * int64_t(Data.size() + globalData.size()));
  noOfPagesKnown = false;
  randomAccessOrganisation = false;
  noOfPages = -1;
  endOfFile = false;
  static const char kFileHeaderID[8] = {'\x97', 'J', 'B', '2', '\r', '\n', '\x1A', '\n'};
  if (Data.size() >= 9 && std::memcmp(Data.data(), kFileHeaderID, 8) == 0) {
    useData(Data);
    TJBIG2Reader& r = *current->reader;
    r.movePointer(8);
    const uint8_t flags = r.readByte();
    randomAccessOrganisation = !(flags & 1);
    noOfPagesKnown = !(flags & 2);
    if (noOfPagesKnown) noOfPages = int(std::min<uint32_t>(r.readUInt32(), 0x7FFFFFFF));
    readSegments(randomAccessOrganisation);
    return;
  }
  // The embedded organisation of PDF: sequential, one page, the global
  // segments first with their own reader.
  noOfPagesKnown = true;
  noOfPages = 1;
  if (!globalData.empty()) {
    useData(globalData);
    readSegments(false);
    endOfFile = false;
  }
  useData(Data);
  readSegments(false);
}

bool TJBIG2StreamDecoder::readSegmentHeader(TSegmentHeader& H) {
  TJBIG2Reader& r = *current->reader;
  if (r.remaining() < 11) return false;  // no complete header is left
  H = TSegmentHeader();
  H.segmentNumber = r.readUInt32();
  const uint8_t flags = r.readByte();
  H.segmentType = flags & 0x3F;
  H.pageAssociationSizeSet = flags & 0x40;
  H.deferredNonRetainSet = flags & 0x80;
  const uint8_t countByte = r.readByte();
  uint32_t count = countByte >> 5;
  if (count == 5 || count == 6) throw EJBIG2Error("JBIG2 segment header with an undefined referred-to count");
  if (count == 7) {
    count = uint32_t(countByte & 0x1F) << 24;
    count |= uint32_t(r.readByte()) << 16;
    count |= uint32_t(r.readByte()) << 8;
    count |= r.readByte();
    const uint64_t retentionBytes = (uint64_t(count) + 8) / 8;
    if (retentionBytes > r.remaining()) throw EJBIG2Error("JBIG2 referred-to count beyond the data");
    H.retentionFlags.resize(size_t(retentionBytes));
    for (auto& b : H.retentionFlags) b = r.readByte();
  } else {
    H.retentionFlags.push_back(uint8_t(countByte & 0x1F));
  }
  H.referredToSegmentCount = count;
  const int size = H.segmentNumber <= 256 ? 1 : H.segmentNumber <= 65536 ? 2 : 4;
  if (uint64_t(count) * uint64_t(size) > r.remaining()) throw EJBIG2Error("JBIG2 referred-to count beyond the data");
  H.referredToSegments.resize(count);
  for (auto& n : H.referredToSegments) n = size == 1 ? r.readByte() : size == 2 ? r.readUInt16() : r.readUInt32();
  H.pageAssociation = H.pageAssociationSizeSet ? r.readUInt32() : r.readByte();
  const uint32_t len = r.readUInt32();
  H.dataLength = len == 0xFFFFFFFFu ? -1 : int64_t(len);
  return true;
}

std::unique_ptr<TSegment> TJBIG2StreamDecoder::makeSegment(const TSegmentHeader& H) {
  switch (H.segmentType) {
    case 0: return std::make_unique<TSymbolDictionarySegment>(*this, H);
    case 4: return std::make_unique<TTextRegionSegment>(*this, H, false);
    case 6:
    case 7: return std::make_unique<TTextRegionSegment>(*this, H, true);
    case 16: return std::make_unique<TPatternDictionarySegment>(*this, H);
    case 20: return std::make_unique<THalftoneRegionSegment>(*this, H, false);
    case 22:
    case 23: return std::make_unique<THalftoneRegionSegment>(*this, H, true);
    case 36: return std::make_unique<TGenericRegionSegment>(*this, H, false);
    case 38:
    case 39: return std::make_unique<TGenericRegionSegment>(*this, H, true);
    case 40: return std::make_unique<TRefinementRegionSegment>(*this, H, false);
    case 42:
    case 43: return std::make_unique<TRefinementRegionSegment>(*this, H, true);
    case 48: return std::make_unique<TPageInformationSegment>(*this, H);
    case 50: return std::make_unique<TEndOfStripeSegment>(*this, H);
    case 62: return std::make_unique<TExtensionSegment>(*this, H);
    default: return nullptr;  // end of page, profiles, tables and undefined types: passed over
  }
}

void TJBIG2StreamDecoder::readSegmentData(TSegment* Segment, const TSegmentHeader& H, int64_t DataStart) {
  TJBIG2Reader& r = *current->reader;
  r.setPosition(DataStart);
  if (H.dataLength < 0) {
    // Only an immediate generic region may leave its length open; it finds its own end.
    if (!dynamic_cast<TGenericRegionSegment*>(Segment)) throw EJBIG2Error("JBIG2 segment of unknown length");
    Segment->readSegment();
    return;
  }
  if (Segment) Segment->readSegment();
  // Whatever a segment read, the next one starts after its data.
  r.setPosition(DataStart + H.dataLength);
}

void TJBIG2StreamDecoder::readSegments(bool RandomAccess) {
  TJBIG2Reader& r = *current->reader;
  struct TPending {
    TSegmentHeader Header;
    TSegment* Segment;
    int64_t DataStart;
  };
  std::vector<TPending> pending;
  while (!r.isFinished() && !endOfFile) {
    FBitmapFactory.Charge(kJBIG2ItemCost);
    TSegmentHeader h;
    if (!readSegmentHeader(h)) break;
    if (h.segmentType == 51) {
      endOfFile = true;
      break;
    }
    std::unique_ptr<TSegment> s = makeSegment(h);
    TSegment* seg = s.get();
    if (s) addSegment(std::move(s));
    if (RandomAccess) {
      if (h.dataLength < 0) throw EJBIG2Error("JBIG2 segment of unknown length");
      pending.push_back({h, seg, 0});
      continue;
    }
    const int64_t start = int64_t(r.position());
    if (!seg) {
      if (h.dataLength < 0) throw EJBIG2Error("JBIG2 segment of unknown length");
      r.setPosition(start + h.dataLength);
      continue;
    }
    readSegmentData(seg, h, start);
  }
  if (!RandomAccess) return;
  // Random access: the data parts follow all headers, in the same order.
  int64_t at = int64_t(r.position());
  for (TPending& p : pending) {
    if (p.Segment) readSegmentData(p.Segment, p.Header, at);
    at += p.Header.dataLength;
  }
}

}  // namespace kfv
