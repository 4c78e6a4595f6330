// Synthetic Type 1 and CFF programs for tests and fuzz seeds: small fonts whose
// every byte the test chooses, written from the Type 1 and CFF formats.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kfv::font_test {

// ---------------------------------------------------------------- charstring bytes

// A charstring number (Type 1 and Type 2 share the one- to three-byte forms).
inline std::string CsNum(int V) {
  std::string s;
  // One byte covers -107..107 by adding 139, so 0 becomes 139 and every value lands in 32..246.
  if (V >= -107 && V <= 107) {
    s += char(V + 139);
  } else if (V >= 108 && V <= 1131) {
    V -= 108;
    s += char((V >> 8) + 247);
    s += char(V & 0xFF);
  } else if (V >= -1131 && V <= -108) {
    V = -V - 108;
    s += char((V >> 8) + 251);
    s += char(V & 0xFF);
  } else {
    s += char(255);
    for (int k = 3; k >= 0; --k) s += char((uint32_t(V) >> (8 * k)) & 0xFF);
  }
  return s;
}
// Type 2 integer: the short forms, else 28 and 16 bits.
inline std::string CsNum2(int V) {
  if (V >= -1131 && V <= 1131) return CsNum(V);
  // Opcode 28 followed by the low 16 bits of the value, big-endian.
  return std::string{char(28), char((V >> 8) & 0xFF), char(V & 0xFF)};
}
// Like Cs, but the operands are encoded in Type 2 forms; pass CsOp or CsEsc output as Op.
inline std::string Cs2(std::initializer_list<int> Nums, const std::string& Op) {
  std::string s;
  for (int n : Nums) s += CsNum2(n);
  return s + Op;
}
// Type 2 16.16 number.
inline std::string CsFixed(double V) {
  // The conversion truncates toward zero; 1.5 becomes 0x00018000, written as 255 00 01 80 00.
  const int32_t f = int32_t(V * 65536.0);
  std::string s(1, char(255));
  for (int k = 3; k >= 0; --k) s += char((uint32_t(f) >> (8 * k)) & 0xFF);
  return s;
}
inline std::string CsOp(int Op) { return std::string(1, char(Op)); }
// Two-byte operators are prefixed by escape byte 12.
inline std::string CsEsc(int Op) { return std::string{char(12), char(Op)}; }
// Numbers then an operator.
inline std::string Cs(std::initializer_list<int> Nums, const std::string& Op) {
  std::string s;
  for (int n : Nums) s += CsNum(n);
  return s + Op;
}

// ---------------------------------------------------------------- Type 1

inline std::string Type1Encrypt(uint16_t Key, const std::string& Plain) {
  std::string out;
  uint32_t r = Key;
  for (char ch : Plain) {
    // Each plaintext byte is XORed with the high byte of the running key, and the cipher byte (not
    // the plain one) feeds the next key, so output depends on every earlier byte.
    const uint8_t c = uint8_t(uint8_t(ch) ^ (r >> 8));
    out += char(c);
    r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
  }
  return out;
}

// Assembles a Type 1 font from the clear text, the Private dictionary with its charstrings, and
// the zero trailer. Every public field is a knob that tests may set to malformed values.
struct TType1Builder {
  std::string ClearText =
      "%!PS-AdobeFont-1.0: Test 001\n"
      "11 dict begin\n"
      "/FontInfo 2 dict dup begin\n/FullName (Test) readonly def\nend readonly def\n"
      "/FontName /Test def\n/PaintType 0 def\n/FontType 1 def\n"
      "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
      "/FontBBox {-10 -20 1000 900} readonly def\n"
      "/Encoding StandardEncoding def\n"
      "currentdict end\ncurrentfile eexec\n";
  // Names under which the procedures that read a charstring, define it, and put a subroutine are
  // defined; the charstring lines below use the same names.
  std::string RD = "RD", ND = "ND", NP = "NP";
  int LenIV = 4;
  // When false, no /lenIV entry is written, so a reader falls back to its default while LenIV
  // still controls the padding.
  bool WriteLenIV = false;
  std::vector<std::pair<int, std::string>> Subrs;           // number, plain charstring
  // A non-negative value overrides the count written before "array", letting the declared size
  // differ from the entries; subroutine numbers are written as given, so gaps or duplicates pass
  // through.
  int DeclaredSubrs = -1;                                   // -1: the real count
  std::vector<std::pair<std::string, std::string>> Glyphs;  // name, plain charstring
  int DeclaredGlyphs = -1;

  std::string EncryptCharstring(const std::string& Plain) const {
    // A negative LenIV leaves charstrings unencrypted and unpadded.
    if (LenIV < 0) return Plain;
    // LenIV zero bytes are prepended before encrypting with key 4330, and the written length
    // counts that padding.
    return Type1Encrypt(4330, std::string(size_t(LenIV), '\0') + Plain);
  }

  // The private part before eexec encryption.
  std::string PrivateText() const {
    std::string t = "dup /Private 9 dict dup begin\n";
    t += "/" + RD + " {string currentfile exch readstring pop} executeonly def\n";
    t += "/" + ND + " {noaccess def} executeonly def\n";
    t += "/" + NP + " {noaccess put} executeonly def\n";
    if (WriteLenIV) t += "/lenIV " + std::to_string(LenIV) + " def\n";
    t += "/BlueValues [-20 0 700 720] def\n/password 5839 def\n/MinFeature {16 16} def\n";
    t += "/Subrs " + std::to_string(DeclaredSubrs < 0 ? int(Subrs.size()) : DeclaredSubrs) + " array\n";
    for (const auto& [n, plain] : Subrs) {
      const std::string cs = EncryptCharstring(plain);
      // The binary charstring sits between single spaces after RD; the length before RD is the
      // only thing that tells a reader where it ends.
      t += "dup " + std::to_string(n) + " " + std::to_string(cs.size()) + " " + RD + " " + cs + " " + NP + "\n";
    }
    t += ND + "\n";
    // "2 index" reaches back past the Private dict to the font dictionary, where CharStrings is
    // stored.
    t += "2 index /CharStrings " + std::to_string(DeclaredGlyphs < 0 ? int(Glyphs.size()) : DeclaredGlyphs) +
         " dict dup begin\n";
    for (const auto& [name, plain] : Glyphs) {
      const std::string cs = EncryptCharstring(plain);
      t += "/" + name + " " + std::to_string(cs.size()) + " " + RD + " " + cs + " " + ND + "\n";
    }
    t += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
    return t;
  }
  std::string EncryptedPortion() const {
    // Four lead bytes are prepended before eexec encryption with key 55665, because a decryptor
    // discards the first four plaintext bytes.
    return Type1Encrypt(55665, std::string("\x10\x20\x30\x40", 4) + PrivateText());
  }
  std::string Trailer() const {
    std::string t;
    // Eight lines of 64 zeros, 512 in all, ahead of cleartomark.
    for (int i = 0; i < 8; ++i) t += std::string(64, '0') + "\n";
    return t + "cleartomark\n";
  }
  // The FontFile layout: clear text, binary eexec part, trailer.
  std::string Raw() const { return ClearText + EncryptedPortion() + Trailer(); }
  std::string Pfb() const {
    auto segment = [](int Type, const std::string& Data) {
      // Each PFB segment starts with 128 and its type (1 text, 2 binary), then a four-byte
      // little-endian length.
      std::string s{char(128), char(Type)};
      const uint32_t n = uint32_t(Data.size());
      for (int k = 0; k < 4; ++k) s += char((n >> (8 * k)) & 0xFF);
      return s + Data;
    };
    // Trailing bytes 128 and 3 mark the end of the file.
    return segment(1, ClearText) + segment(2, EncryptedPortion()) + segment(1, Trailer()) +
           std::string{char(128), char(3)};
  }
};

// ---------------------------------------------------------------- CFF

inline std::string CffIndex(const std::vector<std::string>& Items, int OffSize = 0) {
  std::string s;
  // The item count is two bytes big-endian, so only its low 16 bits are kept.
  s += char(Items.size() >> 8);
  s += char(Items.size() & 0xFF);
  // An empty INDEX is just the two zero count bytes, with no offset size or offsets.
  if (Items.empty()) return s;
  size_t total = 1;
  for (const auto& i : Items) total += i.size();
  // Offsets start at 1, so the last equals 1 plus all item sizes; with a zero OffSize the smallest
  // width holding that is chosen, and a caller may force a width to keep the size stable.
  if (OffSize == 0) OffSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  s += char(OffSize);
  size_t off = 1;
  auto put = [&](size_t v) {
    for (int k = OffSize - 1; k >= 0; --k) s += char((v >> (8 * k)) & 0xFF);
  };
  put(off);
  // Items "ab" and "c" give offsets 1, 3, 4 with OffSize 1.
  for (const auto& i : Items) put(off += i.size());
  for (const auto& i : Items) s += i;
  return s;
}
// A DICT integer in its fixed five-byte form, so offsets never change sizes.
inline std::string DictInt(int32_t V) {
  std::string s(1, char(29));
  for (int k = 3; k >= 0; --k) s += char((uint32_t(V) >> (8 * k)) & 0xFF);
  return s;
}
inline std::string DictOp(int Op) {
  // Codes 1200 and up stand for escaped operators, so 1230 is written as 12 30.
  return Op >= 1200 ? std::string{char(12), char(Op - 1200)} : std::string(1, char(Op));
}
// A DICT real from its nibble text ("-1.5E-3").
inline std::string DictReal(const std::string& Text) {
  std::vector<int> nib;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c >= '0' && c <= '9')
      nib.push_back(c - '0');
    else if (c == '.')
      nib.push_back(10);
    else if (c == 'E' && i + 1 < Text.size() && Text[i + 1] == '-')
      nib.push_back(12), ++i;
    else if (c == 'E')
      nib.push_back(11);
    else if (c == '-')
      nib.push_back(14);
  }
  nib.push_back(15);
  // A terminating 15 nibble is always added, plus a second for even length; "-1.5" gives nibbles e
  // 1 a 5 f f, bytes E1 A5 FF.
  if (nib.size() % 2) nib.push_back(15);
  std::string s(1, char(30));
  for (size_t i = 0; i < nib.size(); i += 2) s += char(nib[i] << 4 | nib[i + 1]);
  return s;
}

// Assembles a CFF font, either a name-keyed one with one Private DICT or a CID-keyed one with an
// FDArray and FDSelect, from byte strings that tests choose.
struct TCffBuilder {
  // Written into the header's size byte; values above 4 pad the header with zeros, while a smaller
  // value still leaves four bytes.
  int HeaderSize = 4;
  std::string FontName = "Test";
  std::vector<std::string> Strings;      // SIDs 391 on
  std::vector<std::string> CharStrings;  // glyph order
  std::vector<std::string> GlobalSubrs;
  std::vector<std::string> LocalSubrs;  // the Top DICT's Private
  std::string TopExtra;                 // more Top DICT entries (before the offsets)
  std::string PrivateExtra;
  // charset: -1 none written (predefined 0 by default), 0..2 predefined by
  // value, 3: the bytes of Charset at an offset.
  int CharsetMode = -1;
  std::string Charset;
  int EncodingMode = -1;  // likewise with 0..1 predefined, 2: the bytes of Encoding
  std::string Encoding;
  // CID-keyed: ROS, FDSelect bytes and one local subroutine list per Font DICT.
  bool CID = false;
  std::string FDSelect;
  std::vector<std::vector<std::string>> FDSubrs;
  // Entries past the end of FDSubrs are ignored, and missing ones are empty.
  std::vector<std::string> FDExtra;  // more entries of each Font DICT

  // Subrs sit right after their Private DICT.
  static std::string PrivateDict(size_t SubrCount, const std::string& Extra) {
    if (!SubrCount) return Extra;
    // The Subrs offset is relative to the Private DICT start and points just past it: Extra plus a
    // five-byte integer plus the one-byte operator 19, so an empty Extra gives 6.
    return Extra + DictInt(int32_t(Extra.size() + 6)) + DictOp(19);
  }

  std::string Build() const {
    std::string out;
    {
      std::string header{char(1), char(0), char(HeaderSize), char(4)};
      // A HeaderSize below 4 shrinks nothing here.
      header.resize(size_t(std::max(HeaderSize, 4)), '\0');
      const std::string nameIndex = CffIndex({FontName});
      const std::string stringIndex = CffIndex(Strings);
      const std::string gsubrIndex = CffIndex(GlobalSubrs);
      const std::string charStrings = CffIndex(CharStrings);
      const std::string privateDict = PrivateDict(LocalSubrs.size(), PrivateExtra);
      // With no local subroutines, neither a Subrs entry nor an INDEX is written.
      const std::string localSubrs = LocalSubrs.empty() ? std::string() : CffIndex(LocalSubrs);
      std::vector<std::string> fdPrivates, fdSubrs;
      for (const auto& subrs : FDSubrs) {
        fdPrivates.push_back(PrivateDict(subrs.size(), ""));
        fdSubrs.push_back(subrs.empty() ? std::string() : CffIndex(subrs));
      }
      // Offsets in a fixed order after the Top DICT INDEX.
      auto topDict = [&](const std::vector<int32_t>& O) {
        std::string t;
        // ROS takes SIDs 391 and 392, the first two Strings entries, and supplement 0.
        if (CID) t += DictInt(391) + DictInt(392) + DictInt(0) + DictOp(1230);  // Strings hold registry and ordering
        t += TopExtra;
        if (CharsetMode >= 0 && CharsetMode < 3) t += DictInt(CharsetMode) + DictOp(15);
        if (CharsetMode == 3) t += DictInt(O[0]) + DictOp(15);
        if (EncodingMode >= 0 && EncodingMode < 2) t += DictInt(EncodingMode) + DictOp(16);
        if (EncodingMode == 2) t += DictInt(O[1]) + DictOp(16);
        t += DictInt(O[2]) + DictOp(17);
        // The Private operator takes the size first, then the offset.
        t += DictInt(int32_t(privateDict.size())) + DictInt(O[3]) + DictOp(18);
        if (CID) t += DictInt(O[4]) + DictOp(1236) + DictInt(O[5]) + DictOp(1237);
        return t;
      };
      std::vector<int32_t> offsets(6, 0);
      std::string fdArray;
      auto fdDicts = [&](int32_t FirstPrivate) {
        std::vector<std::string> dicts;
        int32_t at = FirstPrivate;
        for (size_t k = 0; k < FDSubrs.size(); ++k) {
          dicts.push_back((k < FDExtra.size() ? FDExtra[k] : std::string()) + DictInt(int32_t(fdPrivates[k].size())) +
                          DictInt(at) + DictOp(18));
          // Each Font DICT's Private is placed after the previous one and its subroutines,
          // matching the order they are appended at the end of Build.
          at += int32_t(fdPrivates[k].size() + fdSubrs[k].size());
        }
        return CffIndex(dicts, 4);
      };
      // Sizes are fixed by the five-byte integers: lay out once with zeros.
      const std::string topIndex0 = CffIndex({topDict(offsets)}, 4);
      size_t at = header.size() + nameIndex.size() + topIndex0.size() + stringIndex.size() + gsubrIndex.size();
      offsets[0] = int32_t(at);
      // Charset and Encoding bytes are placed whenever non-empty, whatever the mode.
      at += Charset.size();
      offsets[1] = int32_t(at);
      at += Encoding.size();
      offsets[5] = int32_t(at);
      at += CID ? FDSelect.size() : 0;
      offsets[2] = int32_t(at);
      at += charStrings.size();
      offsets[3] = int32_t(at);
      at += privateDict.size() + localSubrs.size();
      offsets[4] = int32_t(at);
      // FDArray is built once with a dummy start to learn its size, which does not depend on the
      // offsets inside it.
      fdArray = CID ? fdDicts(0) : std::string();
      at += fdArray.size();
      // The first Font DICT Private starts right after the FDArray.
      if (CID) fdArray = fdDicts(int32_t(at));
      out = header + nameIndex + CffIndex({topDict(offsets)}, 4) + stringIndex + gsubrIndex + Charset + Encoding +
            (CID ? FDSelect : std::string()) + charStrings + privateDict + localSubrs + fdArray;
      // Font DICT Privates and their subroutine INDEXes are appended in FDSubrs order.
      for (size_t k = 0; k < FDSubrs.size(); ++k) out += fdPrivates[k] + fdSubrs[k];
    }
    return out;
  }
};

}  // namespace kfv::font_test
