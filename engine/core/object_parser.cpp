/*
 * Parses one PDF object from text into objects owned by a TPDFStructure, and decodes the bodies of
 * literal and hex strings. DecodeWithLength runs a TObjectReader, which dispatches on the first
 * byte to readers for dictionaries, arrays, keywords, numbers or references, strings and names.
 * Containers recurse through ReadObject under a depth guard. Their items are gathered on the
 * structure's shared FParsePending stack and moved into the container once the count is known. An
 * unreadable token ends the current container, and an empty source, an unreadable first token or
 * too deep a nesting yields a null object.
 */
#include "engine/core/object_parser.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "engine/core/byte_strings.h"
#include "engine/core/engine_errors.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

// True for one to three characters, each 0-7, such as "377"; empty text or four digits give false.
bool IsOctalDigits(std::string_view Text) {
  if (Text.empty() || Text.size() > 3) return false;
  for (unsigned char c : Text)
    if (c < '0' || c > '7') return false;
  return true;
}

namespace {

int HexValue(unsigned char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Pairs of kept digits to bytes; Digits holds only 0-9 and A-Z.
std::string PairsToBytes(std::string& Digits) {
  // An odd count gets a trailing 0, so "ABC" reads as AB C0.
  if (Digits.size() % 2 != 0) Digits += '0';
  std::string out;
  out.resize(Digits.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = HexValue(static_cast<unsigned char>(Digits[2 * i]));
    const int lo = HexValue(static_cast<unsigned char>(Digits[2 * i + 1]));
    // Letters G-Z, which HexTextToBytes keeps, have no hex value and make their byte 0.
    out[i] = (hi < 0 || lo < 0) ? '\0' : static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// Reads objects from one source text. Positions are 0-based here; the
// consumed length is the 0-based position of the next unread byte.
class TObjectReader {
 public:
  TObjectReader(TPDFStructure& AStructure, std::string_view ASource, std::vector<TPDFObject*>& APending)
      : FStructure(AStructure), FSrc(ASource), FLen(ASource.size()), FPending(APending) {}

  size_t Pos() const { return FPos; }

  // A '%' comment runs up to, but not including, the next CR or LF.
  void SkipWhitespaceAndComments() {
    while (FPos < FLen) {
      const unsigned char c = At(FPos);
      if (IsPDFWhitespace(c)) {
        ++FPos;
      } else if (c == '%') {
        while (FPos < FLen && At(FPos) != '\r' && At(FPos) != '\n') ++FPos;
      } else {
        break;
      }
    }
  }

  TPDFObject* ReadObject() {
    if (FPos >= FLen) return nullptr;
    const unsigned char c = At(FPos);
    const size_t rest = FLen - FPos;  // bytes from the position on
    // A "<<" with fewer than four bytes left reads as nothing, because the hex-string test below
    // excludes it too.
    if (c == '<' && rest >= 4 && At(FPos + 1) == '<') return ReadDictionary();
    if (c == '[' && rest >= 2) return ReadArray();
    if (c == 't' && KeywordAt("true")) {
      FPos += 4;
      return FStructure.NewBoolean(true);
    }
    if (c == 'f' && KeywordAt("false")) {
      FPos += 5;
      return FStructure.NewBoolean(false);
    }
    if (c == 'n' && KeywordAt("null")) {
      FPos += 4;
      return FStructure.NewNull();
    }
    // A leading sign, point or digit starts a number, which becomes a reference only when a second
    // integer and R follow.
    if (c == '-' || c == '.' || IsDecimalDigit(c)) return ReadNumberOrReference();
    if (c == '(' && rest >= 2) return ReadLiteralString();
    if (c == '<' && !(rest >= 2 && At(FPos + 1) == '<')) return ReadHexString();
    if (c == '/' && rest >= 2) return ReadName();
    return nullptr;
  }

 private:
  unsigned char At(size_t I) const { return static_cast<unsigned char>(FSrc[I]); }

  // A keyword counts only when the end, whitespace or a delimiter follows it, so "nullx" is not
  // null.
  bool KeywordAt(std::string_view Word) const {
    if (FLen - FPos < Word.size() || FSrc.compare(FPos, Word.size(), Word) != 0) return false;
    const size_t after = FPos + Word.size();
    return after == FLen || IsPDFWhitespace(At(after)) || IsPDFDelimiter(At(after));
  }

  // The items of one container being read, on top of those of the
  // containers around it; dropped when it is done (or left by an exception).
  struct TPending {
    // Nested containers push and drop their items above Base before the outer one resumes, so the
    // outer container's own items stay contiguous.
    explicit TPending(std::vector<TPDFObject*>& AStack) : Stack(AStack), Base(AStack.size()) {}
    ~TPending() { Stack.resize(Base); }
    std::vector<TPDFObject*>& Stack;
    const size_t Base;
  };

  struct TNesting {
    explicit TNesting(int32_t& ADepth) : Depth(ADepth) {
      // Each container level counts here; past PDFMaxObjectNesting the read throws, and
      // DecodeWithLength catches it.
      if (++Depth > PDFMaxObjectNesting) throw EPDFNestingTooDeep();
    }
    ~TNesting() { --Depth; }
    int32_t& Depth;
  };

  TPDFObject* ReadDictionary() {
    TNesting nesting(FDepth);
    FPos += 2;
    TPDFDictionary* dict = FStructure.NewDictionary();
    // Entries wait on the reader's stack, so the dictionary's list is made
    // once at its size rather than doubled from one entry on.
    const TPending pending(FPending);
    while (true) {
      SkipWhitespaceAndComments();
      TPDFObject* key = ReadObject();
      SkipWhitespaceAndComments();
      TPDFObject* value = ReadObject();
      auto* name = PDFCast<TPDFName>(key);
      // A missing key or value, or a key that is not a name, ends the dictionary, and the value
      // just read is dropped: in << /A 1 2 3 >> the pair 2 3 stops the loop, leaving /A 1.
      if (!name || !value) break;
      FPending.push_back(name);
      FPending.push_back(value);
    }
    dict->ReserveEntries(static_cast<int32_t>((FPending.size() - pending.Base) / 2));
    for (size_t i = pending.Base; i < FPending.size(); i += 2)
      dict->AddEntry(static_cast<TPDFName*>(FPending[i]), FPending[i + 1]);
    // The closing ">>" is consumed only when it is next; otherwise the dictionary ends where
    // reading stopped.
    if (FLen - FPos >= 2 && At(FPos) == '>' && At(FPos + 1) == '>') FPos += 2;
    return dict;
  }

  TPDFObject* ReadArray() {
    TNesting nesting(FDepth);
    ++FPos;
    TPDFArray* array = FStructure.NewArray();
    const TPending pending(FPending);
    while (true) {
      SkipWhitespaceAndComments();
      TPDFObject* value = ReadObject();
      if (!value) break;
      FPending.push_back(value);
    }
    array->ReserveItems(static_cast<int32_t>(FPending.size() - pending.Base));
    for (size_t i = pending.Base; i < FPending.size(); ++i) array->Add(FPending[i]);
    // As with dictionaries, a missing "]" is tolerated and the array ends where reading stopped.
    if (FPos < FLen && At(FPos) == ']') ++FPos;
    return array;
  }

  // A number token at the position: "-" only first, digits, at most one ".".
  // Returns its value; HasPoint tells whether it had a point. A token without
  // a point goes through the fast integer conversion when it is short, or
  // always when IntegerAnyLength (the generation of a reference).
  double ReadNumberToken(bool& HasPoint, bool IntegerAnyLength = false) {
    const size_t start = FPos;
    if (At(FPos) == '-') ++FPos;
    HasPoint = false;
    while (FPos < FLen) {
      const unsigned char c = At(FPos);
      if (IsDecimalDigit(c)) {
        ++FPos;
      } else if (c == '.' && !HasPoint) {
        HasPoint = true;
        ++FPos;
      } else {
        break;
      }
    }
    std::string_view token = FSrc.substr(start, FPos - start);
    // Example: "12345678" is read here, while "-12345678" has nine characters and takes one of the
    // slower paths.
    if (!HasPoint && token.size() < 9) {
      // A sign and at most eight digits: no overflow, read in place ("-" alone is 0).
      const bool negative = token.front() == '-';
      int32_t value = 0;
      for (size_t i = negative ? 1 : 0; i < token.size(); ++i) value = value * 10 + (token[i] - '0');
      return negative ? -value : value;
    }
    // Other long integers, and any token with a point, take the decimal conversion below.
    if (!HasPoint && IntegerAnyLength) return StrToIntDefA(token, 0);
    std::string text;
    text.reserve(token.size() + 2);
    // A bare leading or trailing point gets a 0, so ".5" becomes "0.5" and "3." becomes "3.0".
    if (token.front() == '.') text += '0';
    text.append(token.data(), token.size());
    if (text.back() == '.') text += '0';
    return DecimalTextToFloat(text);
  }

  TPDFObject* ReadNumberOrReference() {
    bool hasPoint = false;
    const double first = ReadNumberToken(hasPoint);
    // Only an integer can start a reference: "12 0 R" gives object 12, generation 0, while for "12
    // 0" the position returns to after 12, which becomes a number, and 0 is read next.
    if (!hasPoint) {
      const size_t afterFirst = FPos;
      SkipWhitespaceAndComments();
      if (FPos < FLen && IsDecimalDigit(At(FPos))) {
        bool secondPoint = false;
        const double second = ReadNumberToken(secondPoint, true);
        SkipWhitespaceAndComments();
        if (FPos < FLen && At(FPos) == 'R') {
          ++FPos;
          return FStructure.NewIndirectRef(PDFTruncToInt32(first), PDFTruncToInt32(second));
        }
      }
      FPos = afterFirst;
    }
    return FStructure.NewNumeric(first);
  }

  TPDFObject* ReadLiteralString() {
    // Find the matching ")" first; an unbalanced string is unreadable.
    size_t i = FPos + 1;
    int64_t depth = 1;
    while (i < FLen) {
      const unsigned char c = At(i);
      // An escaped "\(", "\)" or "\\" is skipped as a pair, so it neither opens nor closes; the
      // test needs two more bytes after the backslash.
      if (c == '\\' && i + 2 < FLen) {
        const unsigned char n = At(i + 1);
        if (n == '(' || n == ')' || n == '\\') {
          i += 2;
          continue;
        }
      }
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) break;
      }
      ++i;
    }
    // With no matching ")" before the end, nothing is read and the position stays on the "(".
    if (depth != 0) return nullptr;
    const std::string_view body = FSrc.substr(FPos + 1, i - FPos - 1);
    FPos = i + 1;
    return FStructure.NewString(DecodeLiteralBody(body), TPDFStringMode::smLiteral);
  }

  static std::string DecodeLiteralBody(std::string_view Body) {
    std::string out;
    out.reserve(Body.size());
    const size_t n = Body.size();
    size_t i = 0;
    while (i < n) {
      const char c = Body[i];
      if (c == '\\') {
        if (i + 1 >= n) {
          // Only a backslash with a byte after it escapes; a last one stays.
          out += c;
          break;
        }
        const char e = Body[i + 1];
        // Octal escapes take one to three digits and keep the low eight bits: "\101" gives "A" and
        // "\777" gives byte 0xFF.
        if (e >= '0' && e <= '7') {
          unsigned value = 0;
          size_t j = i + 1;
          while (j < n && j < i + 4 && Body[j] >= '0' && Body[j] <= '7') value = value * 8 + (Body[j++] - '0');
          out += static_cast<char>(value & 0xFF);
          i = j;
          continue;
        }
        switch (e) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          // A backslash before a line break joins the lines: the break is dropped, and CR LF is
          // dropped as a whole.
          case '\n': break;
          case '\r':
            if (i + 2 < n && Body[i + 2] == '\n') ++i;
            break;
          default: out += e; break;  // "(", ")", "\" and unknown escapes keep the byte
        }
        i += 2;
        continue;
      }
      // An unescaped CR or CR LF is stored as LF.
      if (c == '\r') {
        out += '\n';
        i += (i + 1 < n && Body[i + 1] == '\n') ? 2 : 1;
        continue;
      }
      out += c;
      ++i;
    }
    return out;
  }

  TPDFObject* ReadHexString() {
    // Example: "<4a 6B>" keeps the digits 4A6B and gives bytes 0x4A 0x6B; characters that are not
    // hex digits are dropped.
    const size_t close = FSrc.find('>', FPos + 1);
    std::string_view text;
    if (close == std::string_view::npos) {
      // Runs to the end, the source's last byte not included.
      text = FLen - FPos >= 2 ? FSrc.substr(FPos + 1, FLen - FPos - 2) : std::string_view();
      FPos = FLen;
    } else {
      text = FSrc.substr(FPos + 1, close - FPos - 1);
      FPos = close + 1;
    }
    std::string digits;
    digits.reserve(text.size());
    for (unsigned char c : text) {
      if (c >= 'a' && c <= 'f') c = static_cast<unsigned char>(c - 'a' + 'A');
      if (IsDecimalDigit(c) || (c >= 'A' && c <= 'F')) digits += static_cast<char>(c);
    }
    return FStructure.NewString(PairsToBytes(digits), TPDFStringMode::smHex);
  }

  TPDFObject* ReadName() {
    // A name runs to the next whitespace or delimiter, and "#" followed by two hex digits stands
    // for one byte.
    const size_t start = ++FPos;
    while (FPos < FLen && !IsPDFWhitespace(At(FPos)) && !IsPDFDelimiter(At(FPos))) ++FPos;
    const std::string_view raw = FSrc.substr(start, FPos - start);
    if (raw.find('#') == std::string_view::npos) return FStructure.NewName(raw);
    std::string value;
    value.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      // Both digits must be present: "/A#20B" becomes "A B", while a "#4" at the end stays as
      // written.
      if (raw[i] == '#' && i + 2 < raw.size() && IsHexDigit(static_cast<unsigned char>(raw[i + 1])) &&
          IsHexDigit(static_cast<unsigned char>(raw[i + 2]))) {
        value += static_cast<char>(HexValue(static_cast<unsigned char>(raw[i + 1])) * 16 +
                                   HexValue(static_cast<unsigned char>(raw[i + 2])));
        i += 2;
      } else {
        value += raw[i];
      }
    }
    return FStructure.NewName(value);
  }

  TPDFStructure& FStructure;
  std::string_view FSrc;
  size_t FLen;
  size_t FPos = 0;
  int32_t FDepth = 0;
  std::vector<TPDFObject*>& FPending;
};

}  // namespace

TPDFObject* TPDFStructure::DecodeWithLength(std::string_view Source, int32_t& ObjectLength) {
  // ObjectLength counts the bytes consumed, leading whitespace and comments included, so a caller
  // can continue after the object.
  ObjectLength = 0;
  TPDFObject* result = nullptr;
  if (!Source.empty()) {
    try {
      TObjectReader reader(*this, Source, FParsePending);
      reader.SkipWhitespaceAndComments();
      result = reader.ReadObject();
      // Object texts come from files, so they are far below 2 GiB; saturate anyway.
      const size_t consumed = reader.Pos();
      ObjectLength = consumed > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(consumed);
    } catch (const EPDFNestingTooDeep&) {
      // Objects made so far stay registered and die with the structure.
      result = nullptr;
      ObjectLength = 0;
    }
    // Kept for the next object, unless a very large container grew it.
    if (FParsePending.capacity() > 4096) std::vector<TPDFObject*>().swap(FParsePending);
  }
  // An empty source, an unreadable first token or too deep a nesting gives the object of NewNull()
  // instead of nullptr.
  if (!result) result = NewNull();
  return result;
}

TPDFObject* TPDFStructure::Decode(std::string_view Source) {
  int32_t length = 0;
  return DecodeWithLength(Source, length);
}

std::string TPDFStructure::DecodeString(std::string_view Source) {
  std::string out;
  // Source includes its enclosing parentheses, which are cut off without a check; fewer than two
  // bytes give an empty string.
  if (Source.size() < 2) return out;
  const std::string_view s = Source.substr(1, Source.size() - 2);
  const size_t n = s.size();
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const char c = s[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a trailing backslash is dropped
    const char e = s[i + 1];
    switch (e) {
      case 'b':
        out += '\b';
        i += 2;
        continue;
      case 't':
        out += '\t';
        i += 2;
        continue;
      case 'n':
        out += '\n';
        i += 2;
        continue;
      case 'f':
        out += '\f';
        i += 2;
        continue;
      case 'r':
        out += '\r';
        i += 2;
        continue;
      case '(':
      case ')':
      case '\\':
        out += e;
        i += 2;
        continue;
      // A line continuation (backslash followed by CR, LF or CR LF) produces nothing.
      case '\r': i += (i + 2 < n && s[i + 2] == '\n') ? 3 : 2; continue;
      case '\n': i += 2; continue;
      default: break;
    }
    // The same octal rule as the reader's literal strings: up to three digits, with the low byte
    // kept.
    if (e >= '0' && e <= '7') {
      unsigned value = 0;
      size_t j = i + 1;
      while (j < n && j < i + 4 && s[j] >= '0' && s[j] <= '7') value = value * 8 + (s[j++] - '0');
      out += static_cast<char>(value & 0xFF);
      i = j;
      continue;
    }
    ++i;  // an unknown escape: the backslash goes, the next byte is read normally
  }
  return out;
}

std::string TPDFStructure::DecodeHex(std::string_view Source) { return HexTextToBytes(Source); }

std::string HexTextToBytes(std::string_view Text) {
  // Both angle brackets are required; anything else returns an empty string.
  if (Text.empty() || Text.front() != '<' || Text.back() != '>' || Text.size() < 2) return std::string();
  std::string digits;
  digits.reserve(Text.size());
  for (size_t i = 1; i + 1 < Text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(Text[i]);
    // Unlike ReadHexString, every letter is kept and uppercased, so a pair containing G-Z becomes
    // a zero byte in PairsToBytes.
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || IsDecimalDigit(c)) digits += static_cast<char>(c);
  }
  return PairsToBytes(digits);
}

}  // namespace kfv
