/*
 * Decodes UTF-8 or UTF-16 input one code point at a time and hands each one to an Emitter. The
 * Emitter checks it, replaces it with U+FFFD or stops, applies the signature option, and encodes
 * it as UTF-16 (byte-swapped if requested) or UTF-8. The public converters only choose a decoder
 * and the emitter's mode. PDF text strings are read by their leading tag bytes and written either
 * through the PDFDocEncoding table built by MakePDFDocTable or as FE FF plus UTF-16BE.
 * StripLengthTag runs before every conversion from wide text.
 */
#include "engine/core/text_strings.h"

namespace kfv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Exchanging the two bytes twice restores a unit, so the same helper serves both reading and
// writing big-endian units.
inline char16_t Swap(char16_t u) { return static_cast<char16_t>((u << 8) | (u >> 8)); }

// Rejects surrogates, anything above U+10FFFF, U+FDD0..U+FDEF and every code point whose low 16
// bits are FFFE or FFFF, such as U+FFFE or U+1FFFF.
inline bool IsValidCodePoint(char32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if (cp > 0x10FFFF) return false;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;
  if ((cp & 0xFFFE) == 0xFFFE) return false;
  return true;
}

// Collects decoded code points into UTF-16 or UTF-8 output and applies the
// signature option.
class Emitter {
 public:
  Emitter(TUTFSignature signature, bool utf8, TUTFByteOrder order)
      : signature_(signature), utf8_(utf8), swap_(order == TUTFByteOrder::BigEndian) {
    // The signature is written through Put, so it comes out in the same encoding and byte order as
    // the text after it.
    if (signature_ == TUTFSignature::Write) Put(0xFEFF);
  }

  // Handles one decoded code point or error; false when conversion stops.
  bool Take(char32_t cp, bool valid, TUTFErrorMode errors) {
    // In Stop mode the output keeps everything up to the last good character. Replace carries on
    // with U+FFFD.
    if (!valid || !IsValidCodePoint(cp)) {
      if (errors == TUTFErrorMode::Stop) return false;
      cp = kReplacement;
    }
    // Only a U+FEFF that would be the very first output character is dropped. Clearing empty_ here
    // means a second U+FEFF is kept.
    if (cp == 0xFEFF && signature_ == TUTFSignature::Drop && empty_) {
      empty_ = false;
      return true;
    }
    Put(cp);
    return true;
  }

  std::u16string wide;
  std::string bytes;

 private:
  void Put(char32_t cp) {
    empty_ = false;
    if (utf8_) {
      // Code points reach here already checked, so none is above U+10FFFF and the four-byte form
      // fits.
      if (cp < 0x80) {
        bytes.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        bytes.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        bytes.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        bytes.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
      return;
    }
    if (cp < 0x10000) {
      Unit(static_cast<char16_t>(cp));
    } else {
      // For example, U+1F600 gives v = 0xF600, a high unit 0xD800|0x3D = 0xD83D and a low unit
      // 0xDC00|0x200 = 0xDE00.
      const char32_t v = cp - 0x10000;
      Unit(static_cast<char16_t>(0xD800 | (v >> 10)));
      Unit(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
    }
  }
  void Unit(char16_t u) { wide.push_back(swap_ ? Swap(u) : u); }

  TUTFSignature signature_;
  bool utf8_;
  bool swap_;
  // Stays true until the first character or signature is written, which is the test Drop relies
  // on.
  bool empty_ = true;
};

// Decodes UTF-8 into the emitter. Consumption of broken sequences: a lead
// byte cut off by the end of input consumes itself (a four-byte lead followed
// by exactly two bytes consumes itself and the next); a bad second, third or
// fourth byte consumes two, three or four bytes.
void DecodeUTF8(std::string_view s, Emitter& out, TUTFErrorMode errors) {
  const size_t n = s.size();
  size_t i = 0;
  // Bytes are read as unsigned so the range tests below hold whatever the signedness of char.
  auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  while (i < n) {
    const uint8_t b0 = at(i);
    if (b0 < 0x80) {
      if (!out.Take(b0, true, errors)) return;
      ++i;
      continue;
    }
    // 0x80..0xC1 are continuation bytes or overlong two-byte leads, and 0xF5..0xFF start nothing.
    // Each becomes one error and consumes one byte.
    if (b0 < 0xC2 || b0 > 0xF4) {
      if (!out.Take(0, false, errors)) return;
      ++i;
      continue;
    }
    // The number of trailing bytes: one after C2..DF, two after E0..EF, three after F0..F4.
    const size_t need = b0 <= 0xDF ? 1 : (b0 <= 0xEF ? 2 : 3);
    const size_t avail = n - i - 1;
    if (avail < need) {
      if (!out.Take(0, false, errors)) return;
      // For example, F0 90 80 at the end has avail 2, so F0 and 90 are consumed together. The 80
      // then fails on its own as a second error.
      i += (need == 3 && avail == 2) ? 2 : 1;
      continue;
    }
    // The second-byte range is narrowed to exclude overlong forms (E0, F0), surrogates (ED) and
    // values above U+10FFFF (F4). E0 80 80, for example, fails here and consumes two bytes.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0)
      lo = 0xA0;
    else if (b0 == 0xED)
      hi = 0x9F;
    else if (b0 == 0xF0)
      lo = 0x90;
    else if (b0 == 0xF4)
      hi = 0x8F;
    const uint8_t b1 = at(i + 1);
    if (b1 < lo || b1 > hi) {
      if (!out.Take(0, false, errors)) return;
      i += 2;
      continue;
    }
    char32_t cp;
    if (need == 1) {
      cp = (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
    } else {
      const uint8_t b2 = at(i + 2);
      if (b2 < 0x80 || b2 > 0xBF) {
        if (!out.Take(0, false, errors)) return;
        i += 3;
        continue;
      }
      if (need == 2) {
        // For example, E2 82 AC gives (2<<12)|(2<<6)|0x2C = 0x20AC.
        cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
      } else {
        const uint8_t b3 = at(i + 3);
        if (b3 < 0x80 || b3 > 0xBF) {
          if (!out.Take(0, false, errors)) return;
          i += 4;
          continue;
        }
        cp = (char32_t(b0 & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12) | (char32_t(b2 & 0x3F) << 6) | (b3 & 0x3F);
      }
    }
    if (!out.Take(cp, true, errors)) return;
    i += need + 1;
  }
}

// Decodes UTF-16 units (swapped first for a big-endian source). A lone low
// surrogate or a high surrogate at the end consumes one unit; a high
// surrogate followed by anything but a low one consumes both.
void DecodeUTF16(std::u16string_view s, TUTFByteOrder order, Emitter& out, TUTFErrorMode errors) {
  const bool swap = order == TUTFByteOrder::BigEndian;
  auto at = [&](size_t k) { return swap ? Swap(s[k]) : s[k]; };
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const char16_t u = at(i);
    if (u < 0xD800 || u > 0xDFFF) {
      if (!out.Take(u, true, errors)) return;
      ++i;
    } else if (u >= 0xDC00 || i + 1 >= n) {
      if (!out.Take(0, false, errors)) return;
      ++i;
    } else {
      const char16_t low = at(i + 1);
      if (low < 0xDC00 || low > 0xDFFF) {
        if (!out.Take(0, false, errors)) return;
      } else {
        // For example, D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
        const char32_t cp = 0x10000 + (char32_t(u & 0x3FF) << 10) + (low & 0x3FF);
        if (!out.Take(cp, true, errors)) return;
      }
      i += 2;
    }
  }
}

}  // namespace

std::u16string ConvertUTF8ToUTF16(std::string_view Source, TUTFByteOrder TargetOrder, TUTFSignature Signature,
                                  TUTFErrorMode Errors) {
  Emitter out(Signature, false, TargetOrder);
  DecodeUTF8(Source, out, Errors);
  return std::move(out.wide);
}

std::u16string ConvertUTF16ToUTF16(std::u16string_view Source, TUTFByteOrder SourceOrder, TUTFByteOrder TargetOrder,
                                   TUTFSignature Signature, TUTFErrorMode Errors) {
  Emitter out(Signature, false, TargetOrder);
  DecodeUTF16(Source, SourceOrder, out, Errors);
  return std::move(out.wide);
}

std::string ConvertUTF16ToUTF8(std::u16string_view Source, TUTFByteOrder SourceOrder, TUTFSignature Signature,
                               TUTFErrorMode Errors) {
  // The order argument has no effect on UTF-8 output.
  Emitter out(Signature, true, TUTFByteOrder::LittleEndian);
  DecodeUTF16(Source, SourceOrder, out, Errors);
  return std::move(out.bytes);
}

std::u16string UTF8ToWide(std::string_view Utf8) {
  return ConvertUTF8ToUTF16(Utf8, TUTFByteOrder::LittleEndian, TUTFSignature::Drop, TUTFErrorMode::Replace);
}

std::string WideToUTF8(std::u16string_view Text) {
  // Stripping first keeps the tag units, and any units past the counted length, out of the UTF-8
  // output.
  const std::u16string stripped = StripLengthTag(Text);
  return ConvertUTF16ToUTF8(stripped, TUTFByteOrder::LittleEndian, TUTFSignature::Drop, TUTFErrorMode::Replace);
}

std::u16string StripLengthTag(std::u16string_view Text) {
  // For example, units 0xE705 0xF800 give length (0x00<<8)|0x05 = 5, so the five units after the
  // tag are kept. substr keeps fewer when the text is shorter.
  if (Text.size() >= 2 && (Text[0] >> 8) == 0xE7 && (Text[1] >> 8) == 0xF8) {
    const size_t length = (size_t(Text[1] & 0xFF) << 8) | (Text[0] & 0xFF);
    return std::u16string(Text.substr(2, length));
  }
  return std::u16string(Text);
}

std::u16string PDFTextStringToWide(std::string_view Bytes) {
  auto at = [&](size_t k) { return static_cast<uint8_t>(Bytes[k]); };
  const size_t n = Bytes.size();
  if (n >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    // Native units of the big-endian text; the tag becomes a leading U+FEFF
    // that the conversion drops.
    std::u16string units((n + 1) / 2, u'\0');
    for (size_t k = 0; k < units.size(); ++k) {
      const uint16_t high = at(2 * k);
      // With an odd byte count, the last unit gets a zero low byte.
      const uint16_t low = 2 * k + 1 < n ? at(2 * k + 1) : 0;
      units[k] = static_cast<char16_t>((high << 8) | low);
    }
    return ConvertUTF16ToUTF16(units, TUTFByteOrder::LittleEndian, TUTFByteOrder::LittleEndian, TUTFSignature::Drop,
                               TUTFErrorMode::Replace);
  }
  if (n >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    // The units are built low byte first from the bytes after the tag, with no validation and no
    // signature handling. An odd last byte is left out.
    std::u16string units((n - 2) / 2, u'\0');
    for (size_t k = 0; k < units.size(); ++k)
      units[k] = static_cast<char16_t>(at(2 + 2 * k) | (uint16_t(at(3 + 2 * k)) << 8));
    return units;
  }
  std::u16string out(n, u'\0');
  for (size_t k = 0; k < n; ++k) out[k] = PDFDocToUnicode[at(k)];
  return out;
}

std::string WideToPDFTextString(std::u16string_view Text) {
  const std::u16string text = StripLengthTag(Text);
  // Empty text gives empty bytes, not a bare FE FF.
  if (text.empty()) return {};
  std::string bytes;
  bytes.reserve(text.size());
  bool pdfDoc = true;
  // The first unit that has no PDFDocEncoding byte abandons the byte form for the whole text.
  for (char16_t u : text) {
    const int32_t b = PDFDocEncodingIndexOf(u);
    if (b < 0) {
      pdfDoc = false;
      break;
    }
    bytes.push_back(static_cast<char>(b));
  }
  if (pdfDoc) return bytes;
  // Write puts U+FEFF first, and each unit is then written high byte first. A lone 0x4E2D becomes
  // FE FF 4E 2D. Lone surrogates become U+FFFD.
  const std::u16string be = ConvertUTF16ToUTF16(text, TUTFByteOrder::LittleEndian, TUTFByteOrder::LittleEndian,
                                                TUTFSignature::Write, TUTFErrorMode::Replace);
  bytes.clear();
  bytes.reserve(be.size() * 2);
  for (char16_t u : be) {
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  return bytes;
}

namespace {

constexpr std::array<char16_t, 256> MakePDFDocTable() {
  // Each code starts as its own value, and only the codes assigned below are overwritten.
  std::array<char16_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
  t[22] = 0x0017;
  const char16_t low[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  for (int i = 0; i < 8; ++i) t[24 + i] = low[i];
  t[127] = 0xFFFD;
  t[159] = 0xFFFD;
  t[173] = 0xFFFD;
  const char16_t high[31] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
                             0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
                             0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
  for (int i = 0; i < 31; ++i) t[128 + i] = high[i];
  t[160] = 0x20AC;
  return t;
}

}  // namespace

const std::array<char16_t, 256> PDFDocToUnicode = MakePDFDocTable();

void InitPDFDocEncodingTable() {}

int32_t PDFDocEncodingIndexOf(char16_t Unit) {
  const uint8_t own = static_cast<uint8_t>(Unit & 0xFF);
  // The unit's own low byte is tried before the full scan. The scan returns the lowest byte whose
  // entry matches.
  if (PDFDocToUnicode[own] == Unit) return own;
  for (int32_t b = 0; b < 256; ++b)
    if (PDFDocToUnicode[b] == Unit) return b;
  return -1;
}

}  // namespace kfv
