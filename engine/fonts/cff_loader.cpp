// The CFF side of the Type 1 family decoder: bare CFF, CID-keyed CFF and the
// 'CFF ' table of OpenType data. DICTs are turned into PDF dictionary text and
// read by the object parser.

#include <algorithm>
#include <cmath>

#include "engine/core/byte_strings.h"
#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/fonts/cff_standard_data.h"
#include "engine/fonts/truetype_parser.h"
#include "engine/fonts/type1_decoder.h"

namespace kfv {

namespace {

// The kind decides how CFFDictToText turns an operator's operands into text: Number takes the last
// operand's text, String reads the last operand as a SID, Array and TightArray take every operand
// waiting and differ only in spacing, Private takes two operands as an offset and a size, and None
// drops the operator but keeps its operands.
enum class TDictValue : uint8_t { None, String, Number, Array, TightArray, Private };

// Key is the dictionary name without its slash; it is null exactly when Kind is None.
struct TDictKey {
  const char* Key;
  TDictValue Kind;
};

// Operators 0-21 and 12 x (index 22 + x).
TDictKey TopDictKey(int Op) {
  // An escaped operator 12 x arrives as 22 + x, so one int covers both tables: the bytes 12 7 give
  // 29, read as FontMatrix. Any operator not listed here gives None.
  switch (Op) {
    case 0: return {"version", TDictValue::String};
    case 1: return {"Notice", TDictValue::String};
    case 2: return {"FullName", TDictValue::String};
    case 3: return {"FamilyName", TDictValue::String};
    case 4: return {"Weight", TDictValue::String};
    case 5: return {"FontBBox", TDictValue::Array};
    case 13: return {"UniqueID", TDictValue::Number};
    case 14: return {"XUID", TDictValue::Array};
    case 15: return {"charset", TDictValue::Number};
    case 16: return {"Encoding", TDictValue::Number};
    case 17: return {"CharStrings", TDictValue::Number};
    case 18: return {"Private", TDictValue::Private};
    case 22 + 0: return {"Copyright", TDictValue::String};
    case 22 + 1: return {"isFixedPitch", TDictValue::Number};
    case 22 + 2: return {"italicAngle", TDictValue::Number};
    case 22 + 3: return {"UnderlinePosition", TDictValue::Number};
    case 22 + 4: return {"UnderlineThickness", TDictValue::Number};
    case 22 + 5: return {"PaintType", TDictValue::Number};
    case 22 + 6: return {"CharstringType", TDictValue::Number};
    case 22 + 7: return {"FontMatrix", TDictValue::Array};
    case 22 + 8: return {"StrokeWidth", TDictValue::Number};
    case 22 + 20: return {"SyntheticBase", TDictValue::Number};
    case 22 + 21: return {"PostScript", TDictValue::String};
    case 22 + 22: return {"BaseFontName", TDictValue::String};
    case 22 + 23: return {"BaseFontBlend", TDictValue::TightArray};
    case 22 + 30: return {"ROS", TDictValue::TightArray};
    case 22 + 31: return {"CIDFontVersion", TDictValue::Number};
    case 22 + 32: return {"CIDFontRevision", TDictValue::Number};
    case 22 + 33: return {"CIDFontType", TDictValue::Number};
    case 22 + 34: return {"CIDCount", TDictValue::Number};
    case 22 + 35: return {"UIDBase", TDictValue::Number};
    case 22 + 36: return {"FDArray", TDictValue::Number};
    case 22 + 37: return {"FDSelect", TDictValue::Number};
    case 22 + 38: return {"FontName", TDictValue::String};
    default: return {nullptr, TDictValue::None};
  }
}

// The same numbering as TopDictKey, used when CFFDictToText reads a Private DICT; Top DICT
// operators such as 17 give None here.
TDictKey PrivateDictKey(int Op) {
  switch (Op) {
    case 6: return {"BlueValues", TDictValue::Array};
    case 7: return {"OtherBlues", TDictValue::Array};
    case 8: return {"FamilyBlues", TDictValue::Array};
    case 9: return {"FamilyOtherBlues", TDictValue::Array};
    case 10: return {"StdHW", TDictValue::Number};
    case 11: return {"StdVW", TDictValue::Number};
    case 19: return {"Subrs", TDictValue::Number};
    case 20: return {"defaultWidthX", TDictValue::Number};
    case 21: return {"nominalWidthX", TDictValue::Number};
    case 22 + 9: return {"BlueScale", TDictValue::Number};
    case 22 + 10: return {"BlueShift", TDictValue::Number};
    case 22 + 11: return {"BlueFuzz", TDictValue::Number};
    case 22 + 12: return {"StemSnapH", TDictValue::Array};
    case 22 + 13: return {"StemSnapV", TDictValue::Array};
    case 22 + 14: return {"ForceBold", TDictValue::Number};
    case 22 + 17: return {"LanguageGroup", TDictValue::Number};
    case 22 + 18: return {"ExpansionFactor", TDictValue::Number};
    case 22 + 19: return {"initialRandomSeed", TDictValue::Number};
    default: return {nullptr, TDictValue::None};
  }
}

// A DICT real's nibble text ("1.5E-3", "-2") as a double; garbage reads as
// far as it makes sense.
double CFFRealValue(std::string_view Text) {
  // Each leading minus flips the sign, so "--2" reads 2. Digits before the point build the integer
  // part and digits after it add tenths, hundredths and so on; a second point or any other
  // character ends the mantissa. For "1.5E-3" the mantissa is 1.5 and the exponent -3, giving
  // 0.0015.
  size_t i = 0;
  bool negative = false;
  while (i < Text.size() && Text[i] == '-') {
    negative = !negative;
    ++i;
  }
  double mantissa = 0, scale = 1;
  bool point = false;
  for (; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c >= '0' && c <= '9') {
      if (point) {
        scale /= 10;
        mantissa += (c - '0') * scale;
      } else {
        mantissa = mantissa * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // The exponent's digits are capped at 1000 as they are read, so a long run of digits cannot
  // overflow int64.
  int64_t exponent = 0;
  if (i < Text.size() && Text[i] == 'E') {
    ++i;
    bool negativeExp = false;
    if (i < Text.size() && Text[i] == '-') {
      negativeExp = true;
      ++i;
    }
    for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i)
      exponent = std::min<int64_t>(exponent * 10 + (Text[i] - '0'), 1000);
    if (negativeExp) exponent = -exponent;
  }
  // With the cap, 10^1000 is infinite and 10^-1000 is zero; an infinite or NaN product, such as 0
  // times infinity, reads as 0.
  double v = mantissa * std::pow(10.0, double(exponent));
  if (!std::isfinite(v)) v = 0;
  return negative ? -v : v;
}

// Parentheses and backslashes get a backslash so the object parser reads S back unchanged; every
// other byte goes as it is, so "a(b" becomes "(a\(b)".
std::string EscapedPDFString(std::string_view S) {
  std::string out = "(";
  for (const char c : S) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  out += ')';
  return out;
}

// Big-endian unsigned value of Size bytes at Pos; the caller keeps Pos + Size within D, and Size
// is at most 4 so the value fits.
uint32_t BE(std::string_view D, size_t Pos, size_t Size) {
  uint32_t v = 0;
  for (size_t k = 0; k < Size; ++k) v = v << 8 | uint8_t(D[Pos + k]);
  return v;
}

// The 'CFF ' table of sfnt data: its offset (0 when there is none) and length.
size_t CFFTableOf(std::string_view Sfnt, size_t& Length) {
  // OnlyTables limits the parser to the table directory.
  TPDFTrueTypeParser parser;
  parser.OnlyTables = true;
  // The parser reads the table directory only: it gets no more of the data.
  const size_t directory = Sfnt.size() >= 6 ? 12 + 16 * size_t(BE(Sfnt, 4, 2)) : Sfnt.size();
  parser.LoadFromString(Sfnt.substr(0, directory));
  const int64_t offset = parser.GetCFFDataPosition();
  Length = 0;
  // An offset of 0 or one outside the data counts as no table. When the directory entry is not
  // found, Length stays 0 and callers read to the end of the data.
  if (offset <= 0 || offset >= int64_t(Sfnt.size())) return 0;
  const int32_t entry = parser.FindTable("CFF ");
  if (entry >= 0) Length = parser.TableDirectory()[size_t(entry)].length;
  return size_t(offset);
}

constexpr size_t kMaxDictOperands = 513;

}  // namespace

// ---------------------------------------------------------------- entry points

bool TPDFType1Decoder::LoadCFFFromPDFStream(TPDFStream* Stream, TPDFIndRef* Ref) {
  // A null stream loads nothing.
  if (!Stream) return false;
  std::string decoded;
  {
    // The guard lives only while the stream is decoded; its scope closes before any parsing.
    TPDFCryptGuard plain(Stream, Ref, FOnDecrypt, FOnEncrypt);
    decoded = Stream->GetDecodedStream();
  }
  TMemoryStream data(std::move(decoded));
  return LoadCFFFromStream(data);
}

bool TPDFType1Decoder::LoadOpenTypeFromStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  const std::string sfnt = Stream.ReadString(Stream.Size() - start);
  size_t length = 0;
  const size_t offset = CFFTableOf(sfnt, length);
  Stream.SetPosition(start + int64_t(offset));
  return false;
}

// Reads from the stream's current position to its end. The first four bytes are peeked and the
// position restored, so each branch reads the same data.
bool TPDFType1Decoder::LoadCFFFromStream(TStream& Stream) {
  int64_t start = Stream.Position();
  std::string head = Stream.ReadString(4);
  Stream.SetPosition(start);
  // TrueType outlines are not a CFF program.
  if (head == std::string("\0\1\0\0", 4) || head == "true" || head == "ttcf") return false;
  // OpenType data goes through LoadCFFFromString so that only its 'CFF ' table is loaded.
  if (head == "OTTO") {
    const std::string sfnt = Stream.ReadString(Stream.Size() - start);
    Stream.SetPosition(start);
    return LoadCFFFromString(sfnt);
  }
  return LoadCFFData(Stream.ReadString(Stream.Size() - start));
}

// The same check on signatures as LoadCFFFromStream, on data already in memory; anything else is
// loaded as bare CFF.
bool TPDFType1Decoder::LoadCFFFromString(std::string_view Data) {
  const std::string_view head = Data.substr(0, 4);
  if (head == std::string_view("\0\1\0\0", 4) || head == "true" || head == "ttcf") return false;
  if (head == "OTTO") {
    // Only the 'CFF ' table: its offsets count from its own start.
    size_t length = 0;
    const size_t offset = CFFTableOf(Data, length);
    if (offset == 0) return false;
    // The table's length is used only when it is nonzero and ends within the data; otherwise the
    // table runs to the end of the data.
    const size_t end = length > 0 && offset + length <= Data.size() ? offset + length : Data.size();
    return LoadCFFData(std::string(Data.substr(offset, end - offset)));
  }
  return LoadCFFData(std::string(Data));
}

// ---------------------------------------------------------------- structures

size_t TPDFType1Decoder::ReadCFFIndex(size_t Pos, TSpanList& Items) const {
  // Returns the position just past the INDEX, so the caller can read the next structure from
  // there; a header that cannot be read returns the end of FProgram, and a read starting there
  // finds nothing. Items hold absolute positions and lengths in FProgram.
  Items.clear();
  const std::string_view d = FProgram;
  if (Pos >= d.size() || d.size() - Pos < 2) return d.size();
  const uint32_t count = BE(d, Pos, 2);
  // An empty INDEX is only its two-byte count.
  if (count == 0) return Pos + 2;
  if (d.size() - Pos < 3) return d.size();
  const size_t offSize = uint8_t(d[Pos + 2]);
  // Offset sizes outside 1 to 4 make the INDEX unreadable.
  if (offSize < 1 || offSize > 4) return d.size();
  const size_t offsets = Pos + 3;
  const size_t dataStart = offsets + (size_t(count) + 1) * offSize;
  // An offset lying past the data repeats the one before it, so its item gets length 0.
  auto offsetAt = [&](size_t k, int64_t Previous) -> int64_t {
    const size_t at = offsets + k * offSize;
    return at + offSize <= d.size() ? int64_t(BE(d, at, offSize)) : Previous;
  };
  // Items are read one after the other and never reach past the data.
  Items.reserve(count);
  // The first offset defaults to 1, the value it has in a well-formed INDEX.
  int64_t previous = offsetAt(0, 1);
  size_t cursor = std::min(dataStart, d.size());
  for (size_t k = 0; k < count; ++k) {
    const int64_t next = offsetAt(k + 1, previous);
    // Only the difference between neighbouring offsets is used, clamped to what data remains: with
    // 10 bytes left and offsets 1 and 51, the item gets 10 bytes, and an offset smaller than the
    // one before gives length 0.
    const int64_t length = std::clamp<int64_t>(next - previous, 0, int64_t(d.size() - cursor));
    Items.push_back({uint32_t(cursor), uint32_t(length)});
    cursor += size_t(length);
    previous = next;
  }
  return cursor;
}

// SIDs below CFFStandardStringCount name standard strings; higher ones index the String INDEX in
// FCFFStrings; negative or out-of-range SIDs give an empty string.
std::string TPDFType1Decoder::CFFStringOfSID(int32_t SID) const {
  if (SID < 0) return {};
  if (SID < CFFStandardStringCount) return std::string(CFFStandardString(SID));
  const size_t i = size_t(SID - CFFStandardStringCount);
  return i < FCFFStrings.size() ? std::string(View(FCFFStrings[i])) : std::string();
}

// Operands pile up until an operator takes them, and each taken key is written as "/Key value "
// into a "<< ... >>" text for the object parser. Each operand keeps its text for output and its
// value for SID lookup.
std::string TPDFType1Decoder::CFFDictToText(std::string_view Dict, bool PrivateDict) const {
  struct TOperand {
    std::string Text;
    double Value;
  };
  std::vector<TOperand> operands;
  std::string text = "<< ";
  auto push = [&](double Value, std::string Text) {
    // Operands beyond kMaxDictOperands are dropped.
    if (operands.size() < kMaxDictOperands) operands.push_back({std::move(Text), Value});
  };
  auto pushInt = [&](int64_t Value) { push(double(Value), IntToStrA(Value)); };
  const auto* p = reinterpret_cast<const uint8_t*>(Dict.data());
  const size_t n = Dict.size();
  size_t pos = 0;
  while (pos < n) {
    const uint8_t b = p[pos++];
    if (b <= 21) {
      int op = b;
      if (b == 12) {
        // An escape byte at the very end of the DICT ends the reading.
        if (pos >= n) break;
        op = 22 + p[pos++];
      }
      const TDictKey key = PrivateDict ? PrivateDictKey(op) : TopDictKey(op);
      // Operands left by an unknown operator are taken by the next known one; an Array operator
      // would write them too.
      if (key.Kind == TDictValue::None) continue;  // operands stay for a later operator
      const std::string name = std::string("/") + key.Key + " ";
      switch (key.Kind) {
        case TDictValue::Number:
          // Only the last operand is taken; any earlier ones stay for a later operator.
          if (operands.empty()) break;
          text += name + operands.back().Text + " ";
          operands.pop_back();
          break;
        case TDictValue::String:
          if (operands.empty()) break;
          // The operand is truncated to int32 and looked up as a SID, so the string's text, not
          // its number, is written.
          text += name + EscapedPDFString(CFFStringOfSID(PDFTruncToInt32(operands.back().Value))) + " ";
          operands.pop_back();
          break;
        case TDictValue::Array:
        case TDictValue::TightArray: {
          // A TightArray writes "[1 2] " and an Array writes "[ 1 2 ] "; with no operands they
          // give "[] " and "[ ] ".
          const bool tight = key.Kind == TDictValue::TightArray;
          text += name + (tight ? "[" : "[ ");
          for (size_t i = 0; i < operands.size(); ++i) {
            if (i > 0) text += ' ';
            text += operands[i].Text;
          }
          text += tight ? "] " : (operands.empty() ? "] " : " ] ");
          operands.clear();
          break;
        }
        // The DICT lists the size before the offset, so the offset is the last operand; the entry
        // is written as [offset size], the order ReadCFFPrivateSubrs reads. Operands 100 2000 give
        // "/Private [ 2000 100 ] "; a missing operand is written as 0.
        case TDictValue::Private: {
          const std::string offset = operands.empty() ? "0" : operands.back().Text;
          if (!operands.empty()) operands.pop_back();
          const std::string size = operands.empty() ? "0" : operands.back().Text;
          if (!operands.empty()) operands.pop_back();
          text += name + "[ " + offset + " " + size + " ] ";
          break;
        }
        default: break;
      }
    } else if (b == 28) {
      // Operator 28 is followed by a signed 16-bit integer, 29 by a signed 32-bit one; a number
      // cut short by the DICT's end stops the reading.
      if (n - pos < 2) break;
      pushInt(int16_t(BE(Dict, pos, 2)));
      pos += 2;
    } else if (b == 29) {
      if (n - pos < 4) break;
      pushInt(int32_t(BE(Dict, pos, 4)));
      pos += 4;
    } else if (b == 30) {
      // Each byte holds two nibbles, high first, each adding its text; a low nibble of 15 ends the
      // number and the text is kept to 64 characters.
      static const char* kNibbles[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "E", "E-", "", "-", ""};
      std::string nibbles;
      while (pos < n) {
        const uint8_t v = p[pos++];
        nibbles += kNibbles[v >> 4];
        if ((v & 15) == 15) break;
        nibbles += kNibbles[v & 15];
        if (nibbles.size() > 64) nibbles.resize(64);
      }
      // Plain decimal: the object parser reads no exponent.
      const double v = CFFRealValue(nibbles);
      // The value is written with nine digits of precision, so the object parser gets a plain
      // number.
      push(v, FloatToStrPrec(v, 9));
    } else if (b >= 32 && b <= 246) {
      // One-byte integers: byte 139 is 0, 32 is -107 and 246 is 107.
      pushInt(int(b) - 139);
    } else if (b >= 247 && b <= 254) {
      if (pos >= n) break;
      const int c = p[pos++];
      // Two-byte integers: 247 to 250 give 108 to 1131, and 251 to 254 give -108 to -1131; bytes
      // 247 0 give 108, and 254 255 give -(3 * 256) - 255 - 108 = -1131.
      pushInt(b <= 250 ? (b - 247) * 256 + c + 108 : -(b - 251) * 256 - c - 108);
    }
    // 22-27, 31 and 255 are not used in DICTs.
  }
  text += ">>";
  return text;
}

// Null when the text does not decode to a dictionary.
TPDFDictionary* TPDFType1Decoder::ParseCFFDict(std::string_view Dict, bool PrivateDict) {
  return PDFCast<TPDFDictionary>(FStructure.Decode(CFFDictToText(Dict, PrivateDict)));
}

// Subrs is cleared first, so any failure leaves it empty. The Private entry gives [offset size];
// the Private DICT is read from that range, cut at the program's end, and its Subrs offset counts
// from the Private DICT's start: offset 2000 and Subrs 50 put the INDEX at 2050.
void TPDFType1Decoder::ReadCFFPrivateSubrs(TPDFDictionary* Dict, TSpanList& Subrs) {
  Subrs.clear();
  const TPDFArray* priv = PDFEntryArray(Dict, "Private");
  if (!priv || priv->Count() != 2 || !priv->AllItemsNumeric()) return;
  const int64_t offset = PDFItemInteger(priv, 0, -1), size = PDFItemInteger(priv, 1, 0);
  if (size <= 0 || offset < 0 || offset >= int64_t(FProgram.size())) return;
  const size_t length = size_t(std::min<int64_t>(size, int64_t(FProgram.size()) - offset));
  TPDFDictionary* pd = ParseCFFDict(std::string_view(FProgram).substr(size_t(offset), length), true);
  if (!pd || !PDFEntry(pd, "Subrs")) return;
  const int64_t subrs = offset + PDFEntryInteger(pd, "Subrs", 0);
  if (subrs >= 0 && subrs < int64_t(FProgram.size())) ReadCFFIndex(size_t(subrs), Subrs);
}

// ---------------------------------------------------------------- charsets, encodings, FDSelect

void TPDFType1Decoder::ReadCFFCharset(size_t Offset, const TSpanList& CharStrings) {
  // Glyph 0 is left with value 0. Format 0 gives one two-byte value per later glyph; formats 1 and
  // 2 give ranges of a first value and a count of further glyphs in one or two bytes. Any other
  // format, or an offset past the data, leaves every value 0.
  const std::string_view d = FProgram;
  const size_t glyphs = CharStrings.size();
  std::vector<uint32_t> values(glyphs, 0);
  if (Offset < d.size()) {
    const uint8_t format = uint8_t(d[Offset]);
    size_t p = Offset + 1;
    if (format == 0) {
      for (size_t g = 1; g < glyphs && p + 2 <= d.size(); ++g, p += 2) values[g] = BE(d, p, 2);
    } else if (format == 1 || format == 2) {
      const size_t countSize = format == 1 ? 1 : 2;
      for (size_t g = 1; g < glyphs && p + 2 + countSize <= d.size();) {
        const uint32_t first = BE(d, p, 2), left = BE(d, p + 2, countSize);
        p += 2 + countSize;
        // The count excludes the first glyph, so a range with first 100 and count 2 gives three
        // glyphs the values 100, 101 and 102.
        for (uint32_t k = 0; k <= left && g < glyphs; ++k) values[g++] = first + k;
      }
    }
  }
  FCharStringValues = CharStrings;
  FCharStringNames.clear();
  FCharStringCIDs.clear();
  FGlyphOfCID.clear();
  // For a CID-keyed font the values are CIDs and no names are set; otherwise each value is a SID
  // naming its glyph.
  if (FIsCIDFont) {
    FCharStringCIDs = std::move(values);
    return;
  }
  FCharStringNames.resize(glyphs);
  for (size_t g = 0; g < glyphs; ++g) FCharStringNames[g] = CFFStringOfSID(int32_t(values[g]));
}

void TPDFType1Decoder::SetPredefinedCFFCharset(int32_t Charset, const TSpanList& CharStrings) {
  const size_t glyphs = CharStrings.size();
  FCharStringValues = CharStrings;
  FCharStringCIDs.clear();
  FGlyphOfCID.clear();
  FCharStringNames.resize(glyphs);
  if (Charset == 0) {
    // ISOAdobe: glyph k is standard string k.
    for (size_t g = 0; g < glyphs; ++g) FCharStringNames[g] = std::string(CFFStandardString(int32_t(g)));
    if (glyphs > 0) FCharStringValues[0] = TSpan{};
    return;
  }
  // Charset 1 is read from CFFExpertCharset and any other value from CFFExpertSubsetCharset;
  // glyphs past the table's end get empty names.
  const std::span<const uint16_t> sids = Charset == 1 ? CFFExpertCharset() : CFFExpertSubsetCharset();
  for (size_t g = 0; g < glyphs; ++g)
    FCharStringNames[g] = g < sids.size() ? std::string(CFFStandardString(sids[g])) : std::string();
}

// The low seven bits of the format byte give the format, and the high bit adds supplementary
// codes. Glyph names come from GetCharStringName, so the charset is read first. Codes left unnamed
// read .notdef.
void TPDFType1Decoder::ReadCFFEncoding(size_t Offset) {
  FEncoding.fill(".notdef");
  const std::string_view d = FProgram;
  if (Offset >= d.size()) return;
  const uint8_t format = uint8_t(d[Offset]);
  const size_t glyphs = FCharStringValues.size();
  size_t p = Offset + 1;
  // Past the data byteAt gives -1, so a missing count makes its loop run no times.
  auto byteAt = [&](size_t At) { return At < d.size() ? int(uint8_t(d[At])) : -1; };
  if ((format & 0x7F) == 0) {
    const int count = byteAt(p++);
    for (int i = 0; i < count; ++i) {
      const int code = byteAt(p++);
      if (code < 0) return;
      // In format 0 the i-th code names glyph i + 1; codes for glyphs past the glyph count stay
      // .notdef.
      if (size_t(i) + 1 < glyphs) FEncoding[size_t(code)] = GetCharStringName(i + 1);
    }
  } else if ((format & 0x7F) == 1) {
    const int ranges = byteAt(p++);
    size_t glyph = 1;
    for (int r = 0; r < ranges; ++r) {
      const int first = byteAt(p++), left = byteAt(p++);
      if (first < 0 || left < 0) return;
      // A range covers its first code and the number of codes that follow; glyph advances even for
      // codes that are skipped, so later ranges keep their numbering, and codes above 255 are
      // dropped.
      for (int k = 0; k <= left; ++k, ++glyph)
        if (glyph < glyphs && first + k <= 255) FEncoding[size_t(first + k)] = GetCharStringName(int32_t(glyph));
    }
  } else {
    return;
  }
  // Supplementary codes name further glyphs by SID.
  if (format & 0x80) {
    const int count = byteAt(p++);
    // Each supplement is a code byte followed by a two-byte SID.
    for (int i = 0; i < count && p + 3 <= d.size(); ++i, p += 3)
      FEncoding[uint8_t(d[p])] = CFFStringOfSID(int32_t(BE(d, p + 1, 2)));
  }
}

// Encoding 0 fills StandardEncoding and 1 the Expert Encoding; any other value leaves FEncoding as
// it was.
void TPDFType1Decoder::SetPredefinedCFFEncoding(int32_t Encoding) {
  // The CFF Standard Encoding is StandardEncoding.
  if (Encoding == 0) FEncoding = FillEncodingNames(TPDFEncodingVector::peStandard);
  if (Encoding != 1) return;
  // The Expert Encoding (CFF, Appendix B) encodes the glyphs of the Expert
  // charset in their order, at these codes (32 space, 48 zerooldstyle, 97
  // Asmall, ..., 255 Ydieresissmall): the codes 32 to 126 and 161 to 255
  // but those listed as gaps.
  static constexpr uint8_t Gaps[] = {35,  64,  70,  71,  72,  74,  75,  80,  81,  85,  92,  164, 165, 171, 173,
                                     174, 176, 177, 180, 181, 185, 186, 187, 198, 199};
  const std::span<const uint16_t> SIDs = CFFExpertCharset();
  // Codes are filled until the Expert charset runs out, whatever codes remain.
  size_t K = 1;  // after .notdef
  for (int Code = 32; Code <= 255 && K < SIDs.size(); ++Code) {
    if ((Code > 126 && Code < 161) || std::find(std::begin(Gaps), std::end(Gaps), Code) != std::end(Gaps)) continue;
    FEncoding[size_t(Code)] = CFFStringOfSID(SIDs[K++]);
  }
}

// Every glyph's Font DICT index defaults to 0. Format 0 has one byte per glyph. Format 3 has a
// range count and a first glyph, then for each range its index and the first glyph of the next:
// first 0 with (1, 10) and (0, 20) gives glyphs 0 to 9 index 1 and 10 to 19 index 0. Other formats
// leave every index 0.
void TPDFType1Decoder::ReadCFFFDSelect(size_t Offset) {
  const std::string_view d = FProgram;
  const size_t glyphs = FCharStringValues.size();
  FCIDSelect.assign(glyphs, 0);
  if (Offset >= d.size()) return;
  const uint8_t format = uint8_t(d[Offset]);
  size_t p = Offset + 1;
  if (format == 0) {
    for (size_t g = 0; g < glyphs && p < d.size(); ++g) FCIDSelect[g] = uint8_t(d[p++]);
  } else if (format == 3) {
    if (p + 4 > d.size()) return;
    const uint32_t ranges = BE(d, p, 2);
    uint32_t first = BE(d, p + 2, 2);
    p += 4;
    for (uint32_t r = 0; r < ranges && p + 3 <= d.size(); ++r, p += 3) {
      const uint8_t fd = uint8_t(d[p]);
      const uint32_t next = BE(d, p + 1, 2);
      for (uint32_t g = first; g < next && g < glyphs; ++g) FCIDSelect[g] = fd;
      first = next;
    }
  }
}

// ---------------------------------------------------------------- the program

bool TPDFType1Decoder::LoadCFFData(std::string Data) {
  // All state of an earlier program is cleared before the new one is read. The Name, Top DICT,
  // String and Global Subr INDEXes are read in that order, each starting where the one before
  // ends. Each Top DICT is then applied in turn, so a later one overwrites what an earlier one
  // set.
  ClearGlyphs();
  FSubrs.clear();
  FSubrNumbers.clear();
  FSubrIndexByNumber.clear();
  FGlobalSubrs.clear();
  FCIDSubrs.clear();
  FCIDSelect.clear();
  FCFFStrings.clear();
  // Nothing of an earlier program stays: matrix, CID keying, encoding.
  ResetFontMatrix();
  FIsCIDFont = FForceCIDFont;
  FEncoding.fill(".notdef");
  FProgram = std::move(Data);
  // Header: the third byte is its size.
  const size_t header = FProgram.size() >= 3 ? uint8_t(FProgram[2]) : 4;
  TSpanList names, topDicts;
  // At least 4, so the first INDEX is never read from inside the header.
  size_t pos = ReadCFFIndex(std::max<size_t>(4, header), names);
  pos = ReadCFFIndex(pos, topDicts);
  pos = ReadCFFIndex(pos, FCFFStrings);
  ReadCFFIndex(pos, FGlobalSubrs);
  // Gives -1 when the key is absent, -2 when its value is negative or past the program's end, and
  // the offset otherwise.
  auto offsetOf = [&](TPDFDictionary* Dict, std::string_view Key) -> int64_t {
    if (!PDFEntry(Dict, Key)) return -1;
    const int64_t v = PDFEntryInteger(Dict, Key, -1);
    return v >= 0 && v < int64_t(FProgram.size()) ? v : -2;
  };
  for (const TSpan top : topDicts) {
    TPDFDictionary* dict = ParseCFFDict(View(top), false);
    if (!dict) continue;
    FIsCIDFont = PDFEntry(dict, "ROS") != nullptr || FForceCIDFont;
    const std::optional<TPDFXForm> topMatrix = FontMatrixOf(PDFEntryArray(dict, "FontMatrix"));
    if (topMatrix) SetFontMatrix(*topMatrix);
    FFDGlyphForms.clear();
    TSpanList charStrings;
    if (const int64_t at = offsetOf(dict, "CharStrings"); at >= 0) ReadCFFIndex(size_t(at), charStrings);
    if (!charStrings.empty()) {
      // Charset values 0, 1 and 2 name predefined charsets and negative values count as 0; an
      // offset past the end is passed as the program's size, so every glyph gets value 0.
      const int64_t charset = PDFEntry(dict, "charset") ? PDFEntryInteger(dict, "charset", 0) : 0;
      if (charset < 3)
        SetPredefinedCFFCharset(int32_t(std::max<int64_t>(charset, 0)), charStrings);
      else
        ReadCFFCharset(charset < int64_t(FProgram.size()) ? size_t(charset) : FProgram.size(), charStrings);
      const int64_t encoding = PDFEntry(dict, "Encoding") ? PDFEntryInteger(dict, "Encoding", 0) : 0;
      // Encoding values 0 and 1 name predefined encodings; an offset past the end leaves every
      // code .notdef.
      if (encoding < 2)
        SetPredefinedCFFEncoding(int32_t(std::max<int64_t>(encoding, 0)));
      else
        ReadCFFEncoding(encoding < int64_t(FProgram.size()) ? size_t(encoding) : FProgram.size());
      FNameIndexValid = false;
    }
    FCharStringType = 2;
    if (FIsCIDFont) {
      // Without FDSelect, FCIDSelect stays empty; an out-of-range offset passes the program's
      // size, so every glyph gets index 0.
      if (const int64_t at = offsetOf(dict, "FDSelect"); at != -1)
        ReadCFFFDSelect(at >= 0 ? size_t(at) : FProgram.size());
      TSpanList fds;
      if (const int64_t at = offsetOf(dict, "FDArray"); at >= 0) ReadCFFIndex(size_t(at), fds);
      // One Subrs list per Font DICT; one that does not parse keeps an empty list and no matrix.
      FCIDSubrs.assign(fds.size(), TSpanList());
      std::vector<std::optional<TPDFXForm>> fdMatrices(fds.size());
      for (size_t k = 0; k < fds.size(); ++k) {
        TPDFDictionary* fd = ParseCFFDict(View(fds[k]), false);
        if (!fd) continue;
        ReadCFFPrivateSubrs(fd, FCIDSubrs[k]);
        fdMatrices[k] = FontMatrixOf(PDFEntryArray(fd, "FontMatrix"));
      }
      // A Font DICT's own matrix applies before the Top DICT's; either alone
      // stands for the whole, and neither means 1000 units per em.
      auto effective = [&](size_t K) {
        // With neither matrix the scale is 0.001, that of 1000 units per em.
        TPDFXForm m = ScaleXForm(0.001, 0.001);
        if (fdMatrices[K] && topMatrix)
          MultiplyXForm(m, *fdMatrices[K], *topMatrix);
        else if (fdMatrices[K])
          m = *fdMatrices[K];
        else if (topMatrix)
          m = *topMatrix;
        return m;
      };
      // Only when some Font DICT has its own matrix is the font matrix replaced by that of Font
      // DICT 0 and a glyph form built for each Font DICT; otherwise the Top DICT's matrix, if any,
      // stays.
      const bool own = std::any_of(fdMatrices.begin(), fdMatrices.end(), [](const auto& M) { return bool(M); });
      if (own) {
        SetFontMatrix(effective(0));
        for (size_t k = 0; k < fds.size(); ++k) FFDGlyphForms.push_back(GlyphFormOf(effective(k)));
      }
    }
    // FSubrs is cleared first, so a Top DICT without a Private entry leaves it empty.
    ReadCFFPrivateSubrs(dict, FSubrs);
  }
  // Returns true even when no Top DICT was read.
  return true;
}

}  // namespace kfv
