// JBIG2 segment data (ITU-T T.88 section 7.4) and the decoding each
// segment kind runs (sections 6.4 to 6.7).
#include "engine/images/jbig2_segments.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/images/jbig2_stream_decoder.h"

namespace kfv {

// ---------------------------------------------------------------- flags

int TFlags::getFlagValue(std::string_view Name) const {
  // Scans the name and value pairs that the last setFlags call built, in field order, and returns
  // the value of the first pair whose name matches.
  for (const auto& f : flags)
    if (Name == f.first) return f.second;
  // A name that is not among the class's fields reads as 0, the same as a field whose bits are
  // clear.
  return 0;
}

// Cuts the raw flag word into the given fields, each Bits wide and starting at bit Shift. A signed
// field is sign-extended from its top bit: SB_DS_OFFSET is 5 bits at shift 10, so a raw 0b11110
// (30) has its top bit set and becomes 30 - 32 = -2.
void TFlags::split(uint32_t FlagsAsInt, const TField* Fields, size_t Count) {
  flagsAsInt = FlagsAsInt;
  // The list is rebuilt on each call. Stale pairs would otherwise shadow the new ones, because
  // getFlagValue returns the first match.
  flags.clear();
  for (size_t i = 0; i < Count; ++i) {
    const TField& f = Fields[i];
    // The mask keeps the field's width: 2 bits give 3, 3 bits give 7.
    int v = int((FlagsAsInt >> f.Shift) & ((1u << f.Bits) - 1));
    if (f.Signed && (v >> (f.Bits - 1))) v -= 1 << f.Bits;
    flags.emplace_back(f.Name, v);
  }
}

// Each use defines Class::setFlags over a static table of fields. Each field is a name, a shift
// and a width, and optionally a trailing true for a signed field. setFlags hands that table to
// split.
#define KFV_SPLIT(Class, ...)                                    \
  void Class::setFlags(uint32_t FlagsAsInt) {                    \
    static const TField kFields[] = {__VA_ARGS__};               \
    split(FlagsAsInt, kFields, sizeof(kFields) / sizeof(*kFields)); \
  }
// Page flags: the default pixel is bit 2, and the default combination operator is the two bits 3
// and 4.
KFV_SPLIT(TPageInformationFlags, {"DEFAULT_PIXEL_VALUE", 2, 1}, {"DEFAULT_COMBINATION_OPERATOR", 3, 2})
KFV_SPLIT(TRegionFlags, {"EXTERNAL_COMBINATION_OPERATOR", 0, 3})
KFV_SPLIT(TGenericRegionFlags, {"MMR", 0, 1}, {"GB_TEMPLATE", 1, 2}, {"TPGDON", 3, 1})
KFV_SPLIT(TRefinementRegionFlags, {"GR_TEMPLATE", 0, 1}, {"TPGRON", 1, 1})
KFV_SPLIT(TPatternDictionaryFlags, {"HD_MMR", 0, 1}, {"HD_TEMPLATE", 1, 2})
KFV_SPLIT(THalftoneRegionFlags, {"H_MMR", 0, 1}, {"H_TEMPLATE", 1, 2}, {"H_ENABLE_SKIP", 3, 1}, {"H_COMB_OP", 4, 3},
          {"H_DEF_PIXEL", 7, 1})
KFV_SPLIT(TSymbolDictionaryFlags, {"SD_HUFF", 0, 1}, {"SD_REF_AGG", 1, 1}, {"SD_HUFF_DH", 2, 2}, {"SD_HUFF_DW", 4, 2},
          {"SD_HUFF_BM_SIZE", 6, 1}, {"SD_HUFF_AGG_INST", 7, 1}, {"BITMAP_CC_USED", 8, 1},
          {"BITMAP_CC_RETAINED", 9, 1}, {"SD_TEMPLATE", 10, 2}, {"SD_R_TEMPLATE", 12, 1})
KFV_SPLIT(TTextRegionFlags, {"SB_HUFF", 0, 1}, {"SB_REFINE", 1, 1}, {"LOG_SB_STRIPES", 2, 2}, {"REF_CORNER", 4, 2},
          {"TRANSPOSED", 6, 1}, {"SB_COMB_OP", 7, 2}, {"SB_DEF_PIXEL", 9, 1}, {"SB_DS_OFFSET", 10, 5, true},
          {"SB_R_TEMPLATE", 15, 1})
KFV_SPLIT(TTextRegionHuffmanFlags, {"SB_HUFF_FS", 0, 2}, {"SB_HUFF_DS", 2, 2}, {"SB_HUFF_DT", 4, 2},
          {"SB_HUFF_RDW", 6, 2}, {"SB_HUFF_RDH", 8, 2}, {"SB_HUFF_RDX", 10, 2}, {"SB_HUFF_RDY", 12, 2},
          {"SB_HUFF_RSIZE", 14, 1})
#undef KFV_SPLIT

// ---------------------------------------------------------------- base

namespace {

// Reads one byte as a two's-complement value, so 0xFE gives -2. The adaptive-template pixel
// offsets are read this way.
int16_t SignedByte(TJBIG2Reader& R) { return int16_t(int8_t(R.readByte())); }

// The smallest n with 2^n >= Count.
int CodeLength(uint64_t Count) {
  // Count 0 or 1 needs no bits and gives 0. Count 5 gives 3, because 2^2 = 4 < 5 <= 8. Count 8
  // also gives 3.
  int n = 0;
  while ((uint64_t(1) << n) < Count) ++n;
  return n;
}

// A standard table by number; a selection of a user table (or a reserved
// value) fails the region, as those tables are not decoded.
const TJBIG2HuffmanTableArray* Standard(int Selection, std::initializer_list<int> Tables) {
  // Selection indexes the list of table numbers. For the text region's FS list {6, 7}, selection 0
  // gives table 6, 1 gives table 7, and 2 or 3 throws.
  if (Selection < 0 || size_t(Selection) >= Tables.size()) throw EJBIG2Error("JBIG2 region selects a user Huffman table");
  return &StandardHuffmanTable(*(Tables.begin() + Selection));
}

}  // namespace

// Keeps the segment header, the set of decoders that the stream decoder has current when the
// segment is made, and the stream decoder, which every lookup and the bitmap factory go through.
TSegment::TSegment(TJBIG2StreamDecoder& StreamDecoder, const TSegmentHeader& Header)
    : segmentHeader(Header), decoders(StreamDecoder.currentDecoders()), decoder(StreamDecoder) {}

TJBIG2BitmapFactory& TSegment::factory() const { return decoder.factory(); }

// A segment may only refer to segments numbered below its own; any other number yields nullptr. A
// segment numbered 0 skips this check.
TSegment* TSegment::referredSegment(uint32_t Number) const {
  // Only segments read before this one may be referred to.
  if (Number >= segmentHeader.segmentNumber && segmentHeader.segmentNumber != 0) return nullptr;
  // The stream decoder's lookup may itself give nullptr for a number it does not hold.
  return decoder.findSegment(Number);
}

// Returns the referred-to segments of kind T, in header order. Numbers that resolve to nothing or
// to another kind are dropped, and a segment listed twice appears twice.
template <class T>
std::vector<T*> TSegment::referred() const {
  std::vector<T*> out;
  for (uint32_t n : segmentHeader.referredToSegments)
    if (auto* s = dynamic_cast<T*>(referredSegment(n))) out.push_back(s);
  return out;
}

// Concatenates the bitmaps of every referred symbol dictionary, in reference order. Held is left
// charging the factory for the pointer list, so the caller must keep Held alive as long as it uses
// the list.
std::vector<TJBIG2Bitmap*> TSegment::referredSymbols(std::unique_ptr<TJBIG2Held>& Held) const {
  const std::vector<TSymbolDictionarySegment*> dicts = referred<TSymbolDictionarySegment>();
  // Counted before the list is made: a dictionary referred to many times
  // multiplies its symbols without more data.
  int64_t count = 0;
  for (const TSymbolDictionarySegment* d : dicts) count += int64_t(d->getBitmaps().size());
  // The charge is made before the vector grows, so a budget failure throws before the memory is
  // taken.
  Held = std::make_unique<TJBIG2Held>(factory(), count * int64_t(sizeof(TJBIG2Bitmap*)));
  std::vector<TJBIG2Bitmap*> symbols;
  symbols.reserve(size_t(count));
  for (const TSymbolDictionarySegment* d : dicts)
    symbols.insert(symbols.end(), d->getBitmaps().begin(), d->getBitmaps().end());
  return symbols;
}

// Swaps the budget charge for the IAID contexts. The size of the old context table is released,
// and 2^(len+1) is grown for the new one. For example, a code length of 3 charges 16.
void TSegment::resetIntegerContexts(int SymbolCodeLength) {
  TArithmeticDecoder& ad = arithmeticDecoder();
  factory().Release(int64_t(ad.iaidStats.getContextSize()));
  // Lengths outside 0 to 24 add no charge here; the call below refuses them.
  if (SymbolCodeLength >= 0 && SymbolCodeLength <= 24) factory().Grow(int64_t(1) << (SymbolCodeLength + 1));
  ad.ResetIntegerContexts(SymbolCodeLength);  // refuses lengths past 24
}

// ---------------------------------------------------------------- page information

void TPageInformationSegment::readSegment() {
  // Page information: four big-endian 32-bit fields (width, height, and the two resolutions), a
  // flag byte and a 16-bit striping field, read in that order.
  TJBIG2Reader& r = reader();
  pageBitmapWidth = r.readUInt32();
  pageBitmapHeight = r.readUInt32();
  xResolution = r.readUInt32();
  yResolution = r.readUInt32();
  pageInformationFlags.setFlags(r.readByte());
  pageStriping = r.readUInt16();
  // A page of unknown height starts as high as its largest stripe and grows.
  const int64_t h = pageBitmapHeight == 0xFFFFFFFFu ? int64_t(pageStriping & 0x7FFF) : int64_t(pageBitmapHeight);
  // The page decoded gives the stream the work its pixels need; only the
  // first page is drawn, so only it does.
  const int64_t maxPixels = factory().maxPixels();
  // Each dimension is compared with the pixel budget before their product is. The work allowance
  // is granted only when the first page fits that budget.
  if (decoder.getFirstPage() == this && pageBitmapWidth <= maxPixels && h <= maxPixels &&
      int64_t(pageBitmapWidth) * h <= maxPixels)
    factory().Allow(kJBIG2WorkPerPagePixel * int64_t(pageBitmapWidth) * h);
  pageBitmap = factory().CreateBitmap(pageBitmapWidth, h);  // white already
  const int defaultPixel = pageInformationFlags.getFlagValue("DEFAULT_PIXEL_VALUE");
  // The page is created white, so only a nonzero default pixel needs a clear.
  if (defaultPixel != 0) pageBitmap->clear(uint8_t(defaultPixel));
}

// ---------------------------------------------------------------- regions

void TRegionSegment::readRegionInfo() {
  // Region segment information: width, height, X and Y as 32-bit big-endian values, then the flag
  // byte holding the external combination operator.
  TJBIG2Reader& r = reader();
  regionBitmapWidth = r.readUInt32();
  regionBitmapHeight = r.readUInt32();
  regionBitmapXLocation = r.readUInt32();
  regionBitmapYLocation = r.readUInt32();
  regionFlags.setFlags(r.readByte());
}

// Returns the bitmap of the page this segment is associated with, or nullptr when there is no such
// page or it has no bitmap yet. A page of unknown height is first grown down to Bottom: the size
// is checked, the first page also gains work for the added rows, and the new rows are filled with
// the default pixel.
TJBIG2Bitmap* TRegionSegment::pageFor(int64_t Bottom) {
  TPageInformationSegment* page = decoder.findPageSegment(segmentHeader.pageAssociation);
  if (!page || !page->getPageBitmap()) return nullptr;
  TJBIG2Bitmap* bm = page->getPageBitmap();
  // A page of known height never grows. A Bottom at or above the current height leaves the page as
  // it is.
  if (page->getPageBitmapHeight() == 0xFFFFFFFFu && Bottom > bm->getHeight()) {
    factory().CheckSize(bm->getWidth(), Bottom);
    if (decoder.getFirstPage() == page)
      factory().Allow(kJBIG2WorkPerPagePixel * int64_t(bm->getWidth()) * (Bottom - bm->getHeight()));
    bm->expand(Bottom, uint8_t(page->pageInformationFlags.getFlagValue("DEFAULT_PIXEL_VALUE")));
  }
  return bm;
}

// An immediate region is drawn onto its page at its location with its external operator. An
// intermediate region is instead stored under its segment number, for a later refinement region to
// find.
void TRegionSegment::deliver(TJBIG2Bitmap* Bitmap) {
  if (inlineImage) {
    // The page is grown to the bottom of the decoded bitmap before the combine. This way, rows of
    // a page of unknown height are there to receive the region.
    TJBIG2Bitmap* page = pageFor(int64_t(regionBitmapYLocation) + Bitmap->getHeight());
    // Once any region has been drawn, the page is marked written. That turns off the shortcut that
    // decodes a generic region straight into the page.
    if (TPageInformationSegment* info = decoder.findPageSegment(segmentHeader.pageAssociation)) info->written = true;
    if (page)
      page->combine(*Bitmap, regionBitmapXLocation, regionBitmapYLocation,
                    regionFlags.getFlagValue("EXTERNAL_COMBINATION_OPERATOR"));
  } else {
    Bitmap->setBitmapNumber(segmentHeader.segmentNumber);
    decoder.appendBitmap(Bitmap);
  }
}

// Generic region: reads the region header, finds where the data ends, picks its target bitmap,
// decodes the region (MMR or arithmetic), and then puts the result on the page or stores it.
void TGenericRegionSegment::readSegment() {
  TJBIG2Reader& r = reader();
  // Kept so that the header bytes read below can be taken off the segment's data length, which
  // leaves the length of the coded data.
  const int64_t dataStart = int64_t(r.position());
  readRegionInfo();
  genericRegionFlags.setFlags(r.readByte());
  const bool mmr = genericRegionFlags.getFlagValue("MMR");
  const int tmpl = genericRegionFlags.getFlagValue("GB_TEMPLATE");
  int16_t atx[4] = {0, 0, 0, 0}, aty[4] = {0, 0, 0, 0};
  if (!mmr) {
    // Only arithmetic coding has adaptive-template pixels: four with template 0, one with the
    // other templates.
    for (int k = 0; k < (tmpl == 0 ? 4 : 1); ++k) {
      atx[k] = SignedByte(r);
      aty[k] = SignedByte(r);
    }
  }
  int64_t height = regionBitmapHeight;
  // Negative when the data length is unknown, because that length is then negative. The
  // unknown-length branch replaces the value.
  int64_t mmrLength = segmentHeader.dataLength - (int64_t(r.position()) - dataStart);
  int64_t resumeAt = -1;
  unknownLength = segmentHeader.dataLength < 0;
  if (unknownLength) {
    // The data ends at a marker (FF AC after arithmetic data, 00 00 after
    // MMR data) followed by the row count, which gives the region's height.
    const std::string_view d = r.bytes();
    const size_t from = r.position();
    size_t at = from;
    // The scan for the end marker is charged by the bytes it may cover, up to the end of the data.
    factory().Charge(int64_t(d.size() - from));
    for (; at + 1 < d.size(); ++at) {
      if (mmr ? (d[at] == 0 && d[at + 1] == 0) : (uint8_t(d[at]) == 0xFF && uint8_t(d[at + 1]) == 0xAC)) break;
    }
    // The marker (2 bytes) and the 4-byte row count must both lie within the data.
    if (at + 6 > d.size()) throw EJBIG2Error("JBIG2 region of unknown length without its end marker");
    uint32_t rows = 0;
    // The row count is big-endian. It can only lower the height, never raise it above the header's
    // value.
    for (size_t i = 0; i < 4; ++i) rows = (rows << 8) | uint8_t(d[at + 2 + i]);
    if (rows < height) height = rows;
    mmrLength = int64_t(at - from);
    // Reading resumes after the marker and the row count, 6 bytes past the marker's first byte.
    resumeAt = int64_t(at) + 6;
  }
  // The first region of a white page that covers it whole, put on it by OR,
  // XOR or REPLACE, is the page: decoded straight into it, not into a page
  // sized bitmap of its own that is then combined.
  TPageInformationSegment* page = inlineImage ? decoder.findPageSegment(segmentHeader.pageAssociation) : nullptr;
  // Rows are decoded top to bottom, each from the rows above it: the rows
  // of a region on a page of known height that lie below the page change
  // nothing on it and are not decoded (its full width still is: a row's
  // pixels take their context from the right of the page too).
  if (page && page->getPageBitmap() && page->getPageBitmapHeight() != 0xFFFFFFFFu) {
    // Example: on a page 100 rows high, a region at Y 80 that is 50 rows high keeps 20 rows. A
    // region starting below the page keeps 0 rows.
    const int64_t onPage = int64_t(page->getPageBitmapHeight()) - int64_t(regionBitmapYLocation);
    height = std::clamp<int64_t>(onPage, 0, height);
  }
  const int op = regionFlags.getFlagValue("EXTERNAL_COMBINATION_OPERATOR");
  // Each condition keeps the shortcut equal to decoding and then combining. The page must be
  // white, unwritten and of fixed size; the region must cover it exactly at 0,0; and the operator
  // must be one that copies the region onto white unchanged.
  const bool whole = page && page->getPageBitmap() && !page->written && page->getPageBitmapHeight() != 0xFFFFFFFFu &&
                     page->pageInformationFlags.getFlagValue("DEFAULT_PIXEL_VALUE") == 0 &&
                     (op == 0 || op == 2 || op == 4) && regionBitmapXLocation == 0 && regionBitmapYLocation == 0 &&
                     int64_t(regionBitmapWidth) == page->getPageBitmap()->getWidth() &&
                     height == page->getPageBitmap()->getHeight();
  TJBIG2Bitmap* bm = whole ? page->getPageBitmap() : factory().CreateBitmap(regionBitmapWidth, height);
  if (!mmr) {
    // Arithmetic decoding starts from fresh generic statistics, with none carried over. MMR data
    // needs neither the statistics nor the start.
    arithmeticDecoder().resetGenericStats(tmpl, nullptr);
    arithmeticDecoder().start();
  }
  try {
    // The last argument is the coded length for MMR, never negative.
    bm->readBitmap(decoders, mmr, tmpl, genericRegionFlags.getFlagValue("TPGDON"), false, nullptr, atx, aty,
                   std::max<int64_t>(mmrLength, 0));
  } catch (...) {
    // A region that fails is not put on the page, decoded there or not.
    if (whole) bm->clear(0);
    throw;
  }
  if (whole)
    page->written = true;
  else
    deliver(bm);
  // Only a region of unknown length sets resumeAt. The reader then skips past its end marker and
  // row count, whatever the decoder consumed.
  if (resumeAt >= 0) r.setPosition(resumeAt);
}

void TRefinementRegionSegment::readSegment() {
  TJBIG2Reader& r = reader();
  readRegionInfo();
  refinementRegionFlags.setFlags(r.readByte());
  const int tmpl = refinementRegionFlags.getFlagValue("GR_TEMPLATE");
  int16_t atx[2] = {0, 0}, aty[2] = {0, 0};
  // Only refinement template 0 carries adaptive-template pixels: two of them, read as X then Y.
  if (tmpl == 0) {
    atx[0] = SignedByte(r);
    aty[0] = SignedByte(r);
    atx[1] = SignedByte(r);
    aty[1] = SignedByte(r);
  }
  const auto& refs = segmentHeader.referredToSegments;
  const TJBIG2Bitmap* reference = nullptr;
  // A single reference is an intermediate region's bitmap, found by its segment number.
  if (refs.size() == 1) {
    reference = decoder.findBitmap(refs[0]);
  } else if (refs.empty()) {
    // The page itself, as far as this region covers it.
    TJBIG2Bitmap* page = pageFor(int64_t(regionBitmapYLocation) + regionBitmapHeight);
    if (page)
      reference = page->getSlice(regionBitmapXLocation, regionBitmapYLocation, regionBitmapWidth, regionBitmapHeight);
  }
  // This is the only early exit: the region is then skipped without decoding, and the reader is
  // left right after its header.
  if (!reference) return;  // more than one reference, or a missing one: nothing to refine
  // An immediate region grows an unknown-height page to its bottom before decoding, whichever
  // reference it used.
  if (inlineImage) pageFor(int64_t(regionBitmapYLocation) + regionBitmapHeight);
  arithmeticDecoder().resetRefinementStats(tmpl, nullptr);
  arithmeticDecoder().start();
  TJBIG2Bitmap* bm = factory().CreateBitmap(regionBitmapWidth, regionBitmapHeight);
  // The two zeros are the reference's offsets, so the reference lines up with the new bitmap pixel
  // for pixel.
  bm->DecodeRefinementRegion(decoders, tmpl, refinementRegionFlags.getFlagValue("TPGRON"), atx, aty, 0, 0, *reference);
  deliver(bm);
}

// ---------------------------------------------------------------- text region

TJBIG2HuffmanTableArray ReadSymbolIDTable(THuffmanDecoder& Decoder, TJBIG2Reader& Reader, uint32_t NumSymbols,
                                          TJBIG2BitmapFactory& Factory, std::unique_ptr<TJBIG2Held>& Held) {
  // The run-code table has 35 values, 0 to 34, each with a 4-bit code length read in order. A
  // length of 0 leaves that value out of the table.
  std::vector<TJBIG2HuffmanLine> runLines;
  for (int32_t i = 0; i < 35; ++i) runLines.push_back({i, int32_t(Decoder.readBits(4)), 0, 0});
  const TJBIG2HuffmanTableArray runTable = THuffmanDecoder::buildTable(runLines);
  // Every length being zero builds an empty table, which could decode nothing.
  if (runTable.empty()) throw EJBIG2Error("JBIG2 symbol ID run table empty");
  // One line per symbol: the decoded code lengths.
  if (uint64_t(NumSymbols) > uint64_t(Reader.remaining()) * 8 * 128 + 1024)
    throw EJBIG2Error("JBIG2 symbol count beyond the data");
  // The lines, and the table built from them that the region keeps.
  Held = std::make_unique<TJBIG2Held>(Factory, 2 * int64_t(NumSymbols) * int64_t(sizeof(TJBIG2HuffmanLine)));
  std::vector<TJBIG2HuffmanLine> lines(NumSymbols);
  uint32_t i = 0;
  int32_t previous = 0;
  TJBIG2IntResult r;
  while (i < NumSymbols) {
    Decoder.decodeInt(runTable, r);
    if (!r.IsValid) throw EJBIG2Error("JBIG2 symbol ID code lengths broken");
    uint32_t repeat = 1;
    int32_t len = int32_t(r.IntValue);
    // Value 32 repeats the previous length 3 to 6 times. Value 33 writes 3 to 10 zeros, and value
    // 34 writes 11 to 138 zeros. Any other value is a length for one symbol.
    if (r.IntValue == 32) {
      repeat = 3 + Decoder.readBits(2);
      len = previous;
    } else if (r.IntValue == 33) {
      repeat = 3 + Decoder.readBits(3);
      len = 0;
    } else if (r.IntValue == 34) {
      repeat = 11 + Decoder.readBits(7);
      len = 0;
    }
    // A repeat that would run past NumSymbols is cut there, and the rest of it is dropped.
    for (uint32_t k = 0; k < repeat && i < NumSymbols; ++k, ++i) lines[i] = {int32_t(i), len, 0, 0};
    // After a run of zeros, previous is 0, so a following 32 repeats 0.
    previous = len;
  }
  // The symbol ID table ends on a byte boundary.
  Decoder.consumeRemainingBits();
  return THuffmanDecoder::buildTable(lines);
}

void TTextRegionSegment::readSegment() {
  TJBIG2Reader& r = reader();
  readRegionInfo();
  // Text region flags are 16 bits. The Huffman table selections follow them, but only when SB_HUFF
  // is set.
  textRegionFlags.setFlags(r.readUInt16());
  const bool huff = textRegionFlags.getFlagValue("SB_HUFF");
  const bool refine = textRegionFlags.getFlagValue("SB_REFINE");
  const int rTemplate = textRegionFlags.getFlagValue("SB_R_TEMPLATE");
  if (huff) textRegionHuffmanFlags.setFlags(r.readUInt16());
  // Refinement adaptive-template pixels are present only with refinement and template 0. Otherwise
  // the member arrays keep their previous values.
  if (refine && rTemplate == 0) {
    symbolRegionAdaptiveTemplateX[0] = SignedByte(r);
    symbolRegionAdaptiveTemplateY[0] = SignedByte(r);
    symbolRegionAdaptiveTemplateX[1] = SignedByte(r);
    symbolRegionAdaptiveTemplateY[1] = SignedByte(r);
  }
  noOfSymbolInstances = r.readUInt32();

  std::unique_ptr<TJBIG2Held> held;
  // held keeps the symbol list charged until this function returns.
  const std::vector<TJBIG2Bitmap*> symbols = referredSymbols(held);
  // The symbol ID width follows from the count: 5 symbols need 3 bits.
  const int codeLength = CodeLength(symbols.size());

  TJBIG2TextRegionParams p;
  p.huffman = huff;
  p.refine = refine;
  p.refinementTemplate = rTemplate;
  for (int k = 0; k < 2; ++k) {
    p.refinementATX[k] = symbolRegionAdaptiveTemplateX[k];
    p.refinementATY[k] = symbolRegionAdaptiveTemplateY[k];
  }
  p.sbdsOffset = textRegionFlags.getFlagValue("SB_DS_OFFSET");
  p.refCorner = textRegionFlags.getFlagValue("REF_CORNER");
  p.transposed = textRegionFlags.getFlagValue("TRANSPOSED");
  p.combOp = textRegionFlags.getFlagValue("SB_COMB_OP");
  p.defaultPixel = uint8_t(textRegionFlags.getFlagValue("SB_DEF_PIXEL"));
  // This points at the local list, which stays valid for the whole readTextRegion call below.
  p.symbols = &symbols;
  p.symbolCodeLength = codeLength;
  p.numSymbols = uint32_t(symbols.size());
  p.logStrips = textRegionFlags.getFlagValue("LOG_SB_STRIPES");
  p.numInstances = noOfSymbolInstances;
  TJBIG2HuffmanTableArray idTable;
  std::unique_ptr<TJBIG2Held> idHeld;
  if (huff) {
    const TTextRegionHuffmanFlags& h = textRegionHuffmanFlags;
    // Each selection maps to a standard table. A selection of a user table throws before any
    // instance is read.
    p.FS = Standard(h.getFlagValue("SB_HUFF_FS"), {6, 7});
    p.DS = Standard(h.getFlagValue("SB_HUFF_DS"), {8, 9, 10});
    p.DT = Standard(h.getFlagValue("SB_HUFF_DT"), {11, 12, 13});
    if (refine) {
      p.RDW = Standard(h.getFlagValue("SB_HUFF_RDW"), {14, 15});
      p.RDH = Standard(h.getFlagValue("SB_HUFF_RDH"), {14, 15});
      p.RDX = Standard(h.getFlagValue("SB_HUFF_RDX"), {14, 15});
      p.RDY = Standard(h.getFlagValue("SB_HUFF_RDY"), {14, 15});
      p.RSIZE = Standard(h.getFlagValue("SB_HUFF_RSIZE"), {1});
    }
    // The symbol ID code lengths follow the table selections in the data. With Huffman coding, the
    // IDs are decoded through this table instead of arithmetic IAID contexts.
    idTable = ReadSymbolIDTable(huffmanDecoder(), r, p.numSymbols, factory(), idHeld);
    p.symbolCodeTable = &idTable;
  } else {
    // The IAID contexts are sized for the symbol code length before the arithmetic decoder starts
    // on the region's data.
    resetIntegerContexts(codeLength);
    arithmeticDecoder().start();
  }
  // Refinement statistics start fresh whether the region uses Huffman or arithmetic coding.
  if (refine) arithmeticDecoder().resetRefinementStats(rTemplate, nullptr);
  TJBIG2Bitmap* bm = factory().CreateBitmap(regionBitmapWidth, regionBitmapHeight);
  bm->readTextRegion(decoders, p);
  deliver(bm);
  // The region data ends on a byte boundary.
  r.consumeRemainingBits();
}

// ---------------------------------------------------------------- symbol dictionary

void TSymbolDictionarySegment::readSegment() {
  // Symbol dictionary: decodes height classes of new symbols after the input symbols of the
  // referred dictionaries, reads which symbols are exported, and keeps those and, if asked, its
  // statistics.
  TJBIG2Reader& r = reader();
  const int64_t dataStart = int64_t(r.position());
  TSymbolDictionaryFlags& f = symbolDictionaryFlags;
  f.setFlags(r.readUInt16());
  const bool huff = f.getFlagValue("SD_HUFF");
  const bool refAgg = f.getFlagValue("SD_REF_AGG");
  const int tmpl = f.getFlagValue("SD_TEMPLATE");
  const int rTemplate = f.getFlagValue("SD_R_TEMPLATE");
  // Generic adaptive-template pixels exist only for arithmetic coding: four with template 0,
  // otherwise one.
  if (!huff) {
    for (int k = 0; k < (tmpl == 0 ? 4 : 1); ++k) {
      symbolDictionaryAdaptiveTemplateX[k] = SignedByte(r);
      symbolDictionaryAdaptiveTemplateY[k] = SignedByte(r);
    }
  }
  if (refAgg && rTemplate == 0) {
    for (int k = 0; k < 2; ++k) {
      symbolDictionaryRAdaptiveTemplateX[k] = SignedByte(r);
      symbolDictionaryRAdaptiveTemplateY[k] = SignedByte(r);
    }
  }
  noOfExportedSymbols = r.readUInt32();
  noOfNewSymbols = r.readUInt32();

  // Every new symbol costs at least a few coded decisions: a count far
  // beyond the segment's data is refused before anything is reserved.
  const int64_t dataLeft =
      segmentHeader.dataLength >= 0 ? segmentHeader.dataLength - (int64_t(r.position()) - dataStart) : int64_t(r.remaining());
  // Example: 10 bytes of data left allow at most 10 * 64 + 64 = 704 new symbols. With an unknown
  // data length, the bytes left in the stream are used instead.
  if (uint64_t(noOfNewSymbols) > uint64_t(std::max<int64_t>(dataLeft, 0)) * 64 + 64)
    throw EJBIG2Error("JBIG2 symbol count beyond the data");
  std::unique_ptr<TJBIG2Held> inputHeld;
  // Symbol IDs index this combined list. The input symbols come first, and each new symbol is
  // appended as it is decoded.
  std::vector<TJBIG2Bitmap*> symbols = referredSymbols(inputHeld);  // the input symbols, then the new ones
  const std::vector<TSymbolDictionarySegment*> inputs = referred<TSymbolDictionarySegment>();
  const uint64_t numInput = symbols.size();
  const uint64_t total = numInput + noOfNewSymbols;
  // The new symbols' entries, their widths and the export flags while the
  // dictionary decodes; the exported list it keeps is counted when made.
  const TJBIG2Held newHeld(factory(), int64_t(noOfNewSymbols) * 16 + int64_t(total));
  // The ID width covers input and new symbols together, because refinement and aggregation
  // instances may use either.
  const int codeLength = CodeLength(total);

  TArithmeticDecoder& ad = arithmeticDecoder();
  THuffmanDecoder& hd = huffmanDecoder();
  const TJBIG2HuffmanTableArray *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr, *aggTable = nullptr;
  if (huff) {
    dhTable = Standard(f.getFlagValue("SD_HUFF_DH"), {4, 5});
    dwTable = Standard(f.getFlagValue("SD_HUFF_DW"), {2, 3});
    // Each is resolved only on the path that reads it: a selection the
    // dictionary never uses does not fail it.
    if (refAgg)
      aggTable = Standard(f.getFlagValue("SD_HUFF_AGG_INST"), {1});
    else
      bmSizeTable = Standard(f.getFlagValue("SD_HUFF_BM_SIZE"), {1});
  } else {
    const TSymbolDictionarySegment* last = inputs.empty() ? nullptr : inputs.back();
    const bool used = f.getFlagValue("BITMAP_CC_USED");
    // With BITMAP_CC_USED set, the generic and refinement statistics continue from the last
    // referred dictionary. This holds only if that dictionary retained them; a nullptr starts them
    // fresh.
    ad.resetGenericStats(tmpl, used && last ? last->genericRegionStats.get() : nullptr);
    if (refAgg) ad.resetRefinementStats(rTemplate, used && last ? last->refinementRegionStats.get() : nullptr);
    resetIntegerContexts(codeLength);
    ad.start();
  }
  // Refinement decoding uses arithmetic statistics even in a Huffman dictionary, so they are reset
  // here for that case too.
  if (huff && refAgg) ad.resetRefinementStats(rTemplate, nullptr);

  TJBIG2IntResult res;
  // Decodes one integer into res, through the Huffman table when huff is set and through the
  // arithmetic contexts otherwise. The unused argument is not read.
  auto decode = [&](TJBIG2ContextStats& Stats, const TJBIG2HuffmanTableArray* Table) {
    if (huff)
      hd.decodeInt(*Table, res);
    else
      ad.decodeInt(Stats, res);
  };
  // Like decode, but an out-of-band result throws. Only the width loop accepts out-of-band, as the
  // end of a class.
  auto need = [&](TJBIG2ContextStats& Stats, const TJBIG2HuffmanTableArray* Table) {
    decode(Stats, Table);
    if (!res.IsValid) throw EJBIG2Error("JBIG2 symbol dictionary value missing");
    return res.IntValue;
  };
  // The refinement/aggregate text regions' tables.
  TJBIG2TextRegionParams agg;
  agg.huffman = huff;
  agg.refine = true;
  agg.refinementTemplate = rTemplate;
  for (int k = 0; k < 2; ++k) {
    agg.refinementATX[k] = symbolDictionaryRAdaptiveTemplateX[k];
    agg.refinementATY[k] = symbolDictionaryRAdaptiveTemplateY[k];
  }
  agg.FS = &StandardHuffmanTable(6);
  agg.DS = &StandardHuffmanTable(8);
  agg.DT = &StandardHuffmanTable(11);
  agg.RDW = agg.RDH = agg.RDX = agg.RDY = &StandardHuffmanTable(15);
  agg.RSIZE = &StandardHuffmanTable(1);
  agg.refCorner = 1;
  // This points at the growing list. numSymbols is set again before each aggregate, so symbols
  // decoded earlier in this dictionary can be placed.
  agg.symbols = &symbols;
  agg.symbolCodeLength = codeLength;

  uint32_t decoded = 0;
  int64_t classHeight = 0;
  uint64_t classes = 0;
  std::vector<int64_t> widths;
  while (decoded < noOfNewSymbols) {
    // A class that decodes no symbol still counts. More classes than new symbols plus one cannot
    // all hold a symbol, so that many fails.
    if (++classes > uint64_t(noOfNewSymbols) + 1) throw EJBIG2Error("JBIG2 height classes without symbols");
    factory().Charge(kJBIG2ItemCost);
    // Class heights are decoded as deltas from the previous class.
    classHeight += need(ad.iadhStats, dhTable);
    if (classHeight < 0 || classHeight > INT32_MAX) throw EJBIG2Error("JBIG2 height class out of range");
    int64_t symWidth = 0, totalWidth = 0;
    const uint32_t classFirst = decoded;
    widths.clear();
    // The width deltas of one class run until an out-of-band value ends the class.
    for (;;) {
      decode(ad.iadwStats, dwTable);
      if (!res.IsValid) break;
      if (decoded >= noOfNewSymbols) throw EJBIG2Error("JBIG2 symbol dictionary has more symbols than announced");
      factory().Charge(kJBIG2ItemCost);
      // Widths accumulate within a class: deltas 5, 2 and -1 give widths 5, 7 and 6, and a total
      // of 18.
      symWidth += res.IntValue;
      if (symWidth < 0 || symWidth > INT32_MAX) throw EJBIG2Error("JBIG2 symbol width out of range");
      totalWidth += symWidth;
      if (totalWidth > INT32_MAX) throw EJBIG2Error("JBIG2 height class too wide");
      // Huffman coding without refinement decodes no bitmap per symbol. A nullptr holds each
      // symbol's place until the class's collective bitmap is sliced.
      if (huff && !refAgg) {
        widths.push_back(symWidth);
        symbols.push_back(nullptr);
        ++decoded;
        continue;
      }
      TJBIG2Bitmap* bm = factory().CreateBitmap(symWidth, classHeight);
      if (!refAgg) {
        bm->readBitmap(decoders, false, tmpl, false, false, nullptr, symbolDictionaryAdaptiveTemplateX,
                       symbolDictionaryAdaptiveTemplateY, 0);
      } else {
        const int64_t instances = need(ad.iaaiStats, aggTable);
        if (instances == 1) {
          // With Huffman coding the ID is a raw field of codeLength bits. With arithmetic coding
          // it is decoded through the IAID contexts.
          const uint64_t id = huff ? hd.readBits(codeLength) : ad.decodeIAID(codeLength, ad.iaidStats);
          const int64_t rdx = huff ? need(ad.iardxStats, &StandardHuffmanTable(15)) : need(ad.iardxStats, nullptr);
          const int64_t rdy = huff ? need(ad.iardyStats, &StandardHuffmanTable(15)) : need(ad.iardyStats, nullptr);
          int64_t resumeAt = -1;
          if (huff) {
            // The refinement data's size in bytes is decoded with table 1; the stats argument is
            // not read with Huffman coding. After byte alignment, the arithmetic decoder starts on
            // that data, and the reader is then moved to its end.
            const int64_t bmsize = need(ad.iardyStats, &StandardHuffmanTable(1));
            r.consumeRemainingBits();
            resumeAt = int64_t(r.position()) + bmsize;
            ad.start();
          }
          // The ID must name a symbol that exists and already has a bitmap. A Huffman placeholder
          // awaiting its collective bitmap does not qualify.
          if (id >= symbols.size() || !symbols[size_t(id)]) throw EJBIG2Error("JBIG2 refinement of a missing symbol");
          bm->DecodeRefinementRegion(decoders, rTemplate, false, symbolDictionaryRAdaptiveTemplateX,
                                     symbolDictionaryRAdaptiveTemplateY, rdx, rdy, *symbols[size_t(id)]);
          if (resumeAt >= 0) r.setPosition(resumeAt);
        } else {
          // A count of 0 or less places nothing and throws. A count of 1 takes the
          // single-refinement branch above.
          if (instances < 1) throw EJBIG2Error("JBIG2 aggregate without instances");
          agg.numSymbols = uint32_t(symbols.size());
          agg.numInstances = uint64_t(instances);
          bm->readTextRegion(decoders, agg);
        }
      }
      symbols.push_back(bm);
      ++decoded;
    }
    if (huff && !refAgg) {
      // The class's symbols side by side in one collective bitmap.
      const int64_t bmsize = need(ad.iadhStats, bmSizeTable);
      r.consumeRemainingBits();
      TJBIG2Bitmap* collective = factory().CreateBitmap(totalWidth, classHeight);
      if (bmsize == 0) {
        // Rows of whole bytes, as the bitmap keeps them; the pad bits white.
        const size_t rowBytes = collective->rowBytes();
        // Example: a total width of 13 leaves 5 pixels in the last byte, which gives (12 & 7) + 1
        // = 5 and 0xFF00 >> 5 = 0x7F8, whose low byte 0xF8 keeps the top 5 bits.
        const uint8_t keep = uint8_t(0xFF00 >> (((totalWidth - 1) & 7) + 1));
        // A class of total width 0 has no row bytes and reads nothing.
        for (int32_t y = 0; y < collective->getHeight() && rowBytes; ++y) {
          uint8_t* out = collective->row(y);
          for (size_t b = 0; b < rowBytes; ++b) out[b] = r.readByte();
          out[rowBytes - 1] &= keep;
        }
      } else {
        if (bmsize < 0) throw EJBIG2Error("JBIG2 collective bitmap size negative");
        collective->readBitmap(decoders, true, 0, false, false, nullptr, nullptr, nullptr, bmsize);
      }
      // The slices fill the class's placeholders in decoding order, each starting where the
      // previous one ended.
      int64_t x = 0;
      for (size_t k = 0; k < widths.size(); ++k) {
        symbols[numInput + classFirst + k] = collective->getSlice(x, 0, widths[k], classHeight);
        x += widths[k];
      }
    }
  }

  // Export flags: runs alternately not exported and exported.
  std::vector<uint8_t> exported(size_t(total), 0);
  uint64_t index = 0, runs = 0;
  uint8_t flag = 0;
  while (index < total) {
    // Runs of 0 flip the flag without advancing. This bound ends a stream that sends them without
    // end.
    if (++runs > 2 * total + 16) throw EJBIG2Error("JBIG2 export runs without end");
    factory().Charge(kJBIG2ItemCost);
    const int64_t run = need(ad.iaexStats, &StandardHuffmanTable(1));
    // A negative run throws, as does a run past the remaining symbols. Runs must end exactly at
    // the total.
    if (run < 0 || uint64_t(run) > total - index) throw EJBIG2Error("JBIG2 export run past the symbols");
    std::fill_n(exported.begin() + ptrdiff_t(index), size_t(run), flag);
    index += uint64_t(run);
    flag ^= 1;
  }
  uint64_t exports = 0;
  // Only exported symbols that have a bitmap count.
  for (uint64_t i = 0; i < total; ++i) exports += exported[size_t(i)] && symbols[size_t(i)];
  exports = std::min<uint64_t>(exports, noOfExportedSymbols);
  // Kept to the end of the stream, as are the retained statistics.
  factory().Grow(int64_t(exports) * int64_t(sizeof(TJBIG2Bitmap*)));
  bitmaps.reserve(size_t(exports));
  for (uint64_t i = 0; i < total && bitmaps.size() < noOfExportedSymbols; ++i)
    if (exported[size_t(i)] && symbols[size_t(i)]) bitmaps.push_back(symbols[size_t(i)]);

  if (!huff && f.getFlagValue("BITMAP_CC_RETAINED")) {
    factory().Grow(int64_t(ad.genericRegionStats.getContextSize()) +
                   (refAgg ? int64_t(ad.refinementRegionStats.getContextSize()) : 0));
    genericRegionStats = std::make_unique<TJBIG2ContextStats>(ad.genericRegionStats);
    if (refAgg) refinementRegionStats = std::make_unique<TJBIG2ContextStats>(ad.refinementRegionStats);
  }
  r.consumeRemainingBits();
}

// ---------------------------------------------------------------- pattern dictionary and halftone

void TPatternDictionarySegment::readSegment() {
  TJBIG2Reader& r = reader();
  const int64_t dataStart = int64_t(r.position());
  patternDictionaryFlags.setFlags(r.readByte());
  width = r.readByte();
  height = r.readByte();
  grayMax = r.readUInt32();
  // A zero width or height is refused before the size products below are formed.
  if (width == 0 || height == 0) throw EJBIG2Error("JBIG2 patterns without pixels");
  const bool mmr = patternDictionaryFlags.getFlagValue("HD_MMR");
  const int tmpl = patternDictionaryFlags.getFlagValue("HD_TEMPLATE");
  // Counted in 64 bits, so a grayMax of 0xFFFFFFFF gives 2^32 and does not wrap to 0.
  const int64_t count = int64_t(grayMax) + 1;
  // The collective bitmap and one bitmap a pattern, counted before any is made.
  factory().CheckRoom(count * (2 * int64_t(width) * height + kJBIG2BitmapOverhead));
  TJBIG2Bitmap* collective = factory().CreateBitmap(count * width, height);
  if (!mmr) {
    arithmeticDecoder().resetGenericStats(tmpl, nullptr);
    arithmeticDecoder().start();
  }
  // The first adaptive-template pixel lies one pattern width to the left on the same row, which is
  // the same position in the previous pattern.
  const int16_t atx[4] = {int16_t(-int16_t(width)), -3, 2, -2}, aty[4] = {0, -1, -2, -2};
  const int64_t mmrLength = segmentHeader.dataLength - (int64_t(r.position()) - dataStart);
  collective->readBitmap(decoders, mmr, tmpl, false, false, nullptr, atx, aty, std::max<int64_t>(mmrLength, 0));
  // Pattern i is the slice starting at column i * width of the collective bitmap.
  for (int64_t i = 0; i < count; ++i) bitmaps.push_back(collective->getSlice(i * width, 0, width, height));
}

void THalftoneRegionSegment::readSegment() {
  TJBIG2Reader& r = reader();
  readRegionInfo();
  THalftoneRegionFlags& f = halftoneRegionFlags;
  f.setFlags(r.readByte());
  // The grid's origin is signed, and the two 16-bit vectors step the grid. All four are in 1/256
  // pixel.
  const uint32_t gridWidth = r.readUInt32(), gridHeight = r.readUInt32();
  const int32_t gridX = int32_t(r.readUInt32()), gridY = int32_t(r.readUInt32());
  const uint32_t vectorX = r.readUInt16(), vectorY = r.readUInt16();
  const std::vector<TPatternDictionarySegment*> dicts = referred<TPatternDictionarySegment>();
  // Only the first referred pattern dictionary is used, and it must hold at least one pattern.
  if (dicts.empty() || dicts[0]->getBitmaps().empty()) throw EJBIG2Error("JBIG2 halftone region without patterns");
  const std::vector<TJBIG2Bitmap*>& patterns = dicts[0]->getBitmaps();
  // Bits per grey value: 6 patterns need 3 planes.
  const int bpp = CodeLength(patterns.size());
  // Every cell is placed using the first pattern's size.
  const int64_t pw = patterns[0]->getWidth(), ph = patterns[0]->getHeight();
  const bool mmr = f.getFlagValue("H_MMR");
  const int tmpl = f.getFlagValue("H_TEMPLATE");
  if (!mmr) {
    arithmeticDecoder().resetGenericStats(tmpl, nullptr);
    arithmeticDecoder().start();
  }
  TJBIG2Bitmap* region = factory().CreateBitmap(regionBitmapWidth, regionBitmapHeight);
  // Cells that draw nothing leave the region's pixels at the default.
  region->clear(uint8_t(f.getFlagValue("H_DEF_PIXEL")));
  factory().CheckSize(gridWidth, gridHeight);
  // The grey values take four bytes a cell; they are counted against the
  // memory budget before they are allocated and given back when done.
  const int64_t cells = int64_t(gridWidth) * gridHeight;
  // giveBack releases this charge when the function exits, including when it exits by an
  // exception.
  factory().Grow(4 * cells);
  struct TGiveBack {
    TJBIG2BitmapFactory& F;
    int64_t Bytes;
    ~TGiveBack() { F.Release(Bytes); }
  } giveBack{factory(), 4 * cells};
  // A cell's corner is the origin plus m rows and n columns of grid steps. The shift by 8 drops
  // the fraction: gridX 512 with m 1, n 0 and vectorY 256 gives (512 + 256) >> 8 = 3.
  auto cellX = [&](int64_t m, int64_t n) { return (int64_t(gridX) + m * vectorY + n * vectorX) >> 8; };
  auto cellY = [&](int64_t m, int64_t n) { return (int64_t(gridY) + m * vectorX - n * vectorY) >> 8; };
  TJBIG2Bitmap* skip = nullptr;
  // The skip bitmap marks each cell whose pattern would lie entirely outside the region. The
  // planes are then not decoded there, and those cells are not drawn.
  if (f.getFlagValue("H_ENABLE_SKIP")) {
    skip = factory().CreateBitmap(gridWidth, gridHeight);
    factory().Charge(cells);
    for (int64_t m = 0; m < gridHeight; ++m)
      for (int64_t n = 0; n < gridWidth; ++n) {
        const int64_t x = cellX(m, n), y = cellY(m, n);
        if (x + pw <= 0 || x >= regionBitmapWidth || y + ph <= 0 || y >= regionBitmapHeight) skip->setPixel(n, m, 1);
      }
  }
  // Gray values as bit planes, most significant first, Gray-coded.
  std::vector<uint32_t> gray(size_t(gridWidth) * gridHeight, 0);
  factory().Charge(int64_t(gray.size()) * (bpp + 1));
  // The grey planes use fixed adaptive-template pixels; only the first X depends on the template.
  const int16_t atx[4] = {int16_t(tmpl <= 1 ? 3 : 2), -3, 2, -2}, aty[4] = {-1, -1, -2, -2};
  std::unique_ptr<TJBIG2Bitmap> previous;
  // Planes are decoded from the most significant bit down, so bit j of each grey value comes from
  // plane j.
  for (int j = bpp - 1; j >= 0; --j) {
    auto plane = factory().MakeTemporary(gridWidth, gridHeight);
    // A length of -1 is passed for every plane, which then reads from the reader's current
    // position. The skip bitmap, when made, marks the cells left undecoded.
    plane->readBitmap(decoders, mmr, tmpl, false, skip != nullptr, skip, atx, aty, -1);
    // Operator 2 XORs in the previous plane after its own XOR. This turns the Gray-coded bit
    // planes back into the plain bits of the grey value.
    if (previous) plane->combine(*previous, 0, 0, 2);
    for (uint32_t m = 0; m < gridHeight; ++m) {
      const uint8_t* p = plane->row(int32_t(m));
      uint32_t* g = gray.data() + size_t(m) * gridWidth;
      // Pixel n of the row sits in byte n / 8, most significant bit first, and is placed at bit j
      // of the cell's grey value.
      for (uint32_t n = 0; n < gridWidth; ++n) g[n] |= uint32_t((p[n >> 3] >> (7 - (n & 7))) & 1) << j;
    }
    previous = std::move(plane);
  }
  const int combOp = f.getFlagValue("H_COMB_OP");
  for (int64_t m = 0; m < gridHeight; ++m)
    for (int64_t n = 0; n < gridWidth; ++n) {
      // A skipped cell draws no pattern.
      if (skip && skip->getPixel(n, m)) continue;
      factory().Charge(kJBIG2ItemCost);
      // A grey value beyond the last pattern uses the last pattern.
      const uint32_t v = std::min<uint32_t>(gray[size_t(m) * gridWidth + size_t(n)], uint32_t(patterns.size() - 1));
      // Each pattern is combined at its cell's corner, which may lie partly outside the region.
      region->combine(*patterns[v], cellX(m, n), cellY(m, n), combOp);
    }
  deliver(region);
}

}  // namespace kfv
