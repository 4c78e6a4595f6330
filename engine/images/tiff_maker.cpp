/*
 * Wraps encoded data in a little-endian TIFF, built in one string. The string holds a zeroed
 * 128-byte area with the 8-byte header, the data copied right after it, each rational in the next
 * 8 bytes, and the directory at a 32-byte boundary. The whole string is then appended to the
 * caller's stream. FTags is cleared and refilled on each call, so it reflects only the last file
 * written.
 */
#include "engine/images/tiff_maker.h"

namespace kfv {

namespace {

constexpr uint16_t kShort = 3, kLong = 4, kRational = 5;
// The data always starts here: the header uses bytes 0..7 and the rest of the area stays zero.
constexpr size_t kDataOffset = 128;

void PutU16(std::string& S, size_t At, uint16_t V) {
  S[At] = char(V & 0xFF);
  S[At + 1] = char(V >> 8);
}

void PutU32(std::string& S, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) S[At + size_t(i)] = char((V >> (8 * i)) & 0xFF);
}

// Rounds up to a multiple of 32: 129 gives 160, and 160 stays 160.
size_t RoundUp32(size_t V) { return (V + 31) / 32 * 32; }

}  // namespace

void TPDFTIFFMaker::WriteTIFFToStream(std::string& Stream) {
  std::string t(kDataOffset, '\0');
  t[0] = 'I', t[1] = 'I';
  PutU16(t, 2, 42);
  t += FSource;
  // The first free offset after the data, aligned to 32; the rationals are placed from here.
  size_t free = RoundUp32(t.size());

  FTags.clear();
  auto add = [&](uint16_t Tag, uint16_t Type, uint32_t Value) { FTags.push_back(TTag{Tag, Type, 1, Value}); };
  // Each rational takes 8 bytes at free (the numerator, then denominator 1), and its entry holds
  // that offset; the string grows with zeros when it is too short.
  auto rational = [&](uint16_t Tag, uint32_t Numerator) {
    if (t.size() < free + 8) t.resize(free + 8, '\0');
    PutU32(t, free, Numerator);
    PutU32(t, free + 4, 1);
    add(Tag, kRational, uint32_t(free));
    free += 8;
  };
  const bool resolution = FHorizontalDPI > 0 && FVerticalDPI > 0;
  const bool g3 = FCompression == TTIFFCompression::ttCCITT31d || FCompression == TTIFFCompression::ttCCITT32d;
  // Tags are added in ascending number order and written in the order added; any new tag must be
  // inserted so that the order stays ascending.
  add(256, kLong, uint32_t(FWidth));
  add(257, kLong, uint32_t(FHeight));
  add(258, kShort, 1);
  if (FCompression == TTIFFCompression::ttCCITT4) add(259, kShort, 4);
  if (g3) add(259, kShort, 3);
  if (FCompression == TTIFFCompression::ttComp) add(259, kShort, 5);
  add(262, kShort, FReversed ? 1 : 0);
  add(266, kShort, 1);
  add(273, kLong, uint32_t(kDataOffset));
  add(277, kShort, 1);
  add(278, kLong, uint32_t(FHeight));
  add(279, kLong, uint32_t(FSource.size()));
  if (resolution) {
    rational(282, uint32_t(FHorizontalDPI));
    rational(283, uint32_t(FVerticalDPI));
  }
  // The options word: bit 0 set for two-dimensional coding, bit 2 set for byte-aligned lines.
  if (g3)
    add(292, kLong,
        (FCompression == TTIFFCompression::ttCCITT32d ? 1u : 0u) | (FEncodedByteAlign ? 4u : 0u));
  if (FCompression == TTIFFCompression::ttCCITT4) add(293, kLong, 0);
  if (resolution) add(296, kShort, 2);

  // At least 32 bytes past the last rational, then aligned; with free = 288 the directory lands at
  // 320.
  const size_t dir = RoundUp32(free + 32);
  // A 2-byte entry count, 12 bytes for each entry, and a 4-byte offset of the next directory.
  t.resize(dir + 2 + 12 * FTags.size() + 4, '\0');
  PutU32(t, 4, uint32_t(dir));
  PutU16(t, dir, uint16_t(FTags.size()));
  size_t at = dir + 2;
  for (const TTag& e : FTags) {
    PutU16(t, at, e.Tag);
    PutU16(t, at + 2, e.Type);
    PutU32(t, at + 4, e.Count);
    if (e.Type == kShort)
      PutU16(t, at + 8, uint16_t(e.Value));  // left-justified in the value field
    else
      PutU32(t, at + 8, e.Value);
    at += 12;
  }
  PutU32(t, at, 0);  // no further directory
  Stream += t;
}

}  // namespace kfv
