/*
 * Reads a Type 1 font program and splits it into clear, encrypted and fixed portions, using PFB
 * segments, raw PFA text or a PDF stream's Length1/2/3. DecodeEncryptedPortion decrypts the eexec
 * part and tokenizes it. Each subroutine and charstring is kept as a span into the decrypted text.
 * DecodeFontDict rewrites the clear text's PostScript as PDF dictionary syntax to get FontBBox,
 * Encoding and FontMatrix. Glyphs are found by name, CID or GID, run through the interpreter, and
 * the command lists and shapes are cached under one byte limit. FindCharString sets FFDSel, which
 * later subroutine and glyph-form lookups read, so it must run first.
 */
#include "engine/fonts/type1_decoder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/core/byte_strings.h"
#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/device/velmor.h"

namespace kfv {

// A token of a Type 1 program text. Binary tokens (the bytes after an RD
// token) stay in the text and are only referred to.
struct TPDFType1Decoder::TToken {
  std::string Text;
  // Start and length of the charstring bytes within the tokenized text. Only binary tokens set it,
  // and it stays meaningful only while that text is unchanged.
  TSpan Binary;
  bool IsBinary = false;
};

namespace {

// The eexec key. DecryptPortion also takes it as the cue to skip past "eexec" and to accept
// hexadecimal cipher text.
constexpr uint16_t kEexecKey = 55665;

bool IsT1Space(uint8_t C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }

bool IsT1Delimiter(uint8_t C) {
  return C == '%' || C == '(' || C == ')' || C == '/' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' ||
         C == '}';
}

bool IsLetter(uint8_t C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

bool IsHexDigitByte(uint8_t C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }

// Precondition: C is a hex digit. Setting bit 0x20 folds capitals into lower case, so 'B' (0x42)
// becomes 'b' and gives 11.
uint8_t HexValue(uint8_t C) { return C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10; }

// Space, tab, CR and LF, the separators that may follow "eexec".
bool IsEexecSpace(uint8_t C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// One step of the tokenizer over a Type 1 text.
class TFontDictLexer {
 public:
  // SkipStrays: a byte that starts no token is passed over instead of ending
  // the tokenizing. The private part needs it: a charstring longer than its
  // count (binary data mangled by a text conversion) leaves stray bytes
  // before the next "NP", and the glyphs still follow.
  TFontDictLexer(std::string_view Text, const std::string (&Names)[3], bool SkipStrays = false)
      : FText(Text), FNames(Names), FSkipStrays(SkipStrays) {}

  // Byte offset of the next read. TokenizeFontDict moves it past binary data directly.
  size_t Pos = 0;

  // The next token, false at the end or at a byte that ends the tokenizing.
  bool Next(std::string& Token) {
    // A byte that starts no token makes NextToken fail without consuming it. With SkipStrays, the
    // loop steps one byte past that byte and tries again. In " ) NP", the ')' at offset 1 is
    // skipped and "NP" is read next.
    for (;;) {
      const size_t before = Pos;
      if (NextToken(Token)) return true;
      if (!FSkipStrays || Pos >= FText.size()) return false;
      Pos = std::max(Pos, before) + 1;
    }
  }

 private:
  bool NextToken(std::string& Token) {
    const size_t n = FText.size();
    auto at = [&](size_t i) { return uint8_t(FText[i]); };
    // Skips white space and '%' comments. A comment stops before its CR or LF, and the next pass
    // consumes that as white space.
    while (Pos < n) {
      if (IsT1Space(at(Pos))) {
        ++Pos;
      } else if (at(Pos) == '%') {
        while (Pos < n && at(Pos) != 13 && at(Pos) != 10) ++Pos;
      } else {
        break;
      }
    }
    if (Pos >= n) return false;
    const uint8_t c = at(Pos);
    auto wordEnd = [&](size_t From) {
      size_t e = From;
      while (e < n && !IsT1Space(at(e)) && !IsT1Delimiter(at(e))) ++e;
      return e;
    };
    // Brackets and braces are one-byte tokens even with no space around them.
    if (c == '[' || c == ']' || c == '{' || c == '}') {
      Token.assign(1, char(c));
      ++Pos;
      return true;
    }
    // The procedure names are checked before numbers, so "-|" is not lexed as the number "-". A
    // name must end at white space, a delimiter or the end, so "RDX" is not "RD".
    for (const std::string& name : FNames) {
      if (name.empty() || FText.substr(Pos, name.size()) != name) continue;
      const size_t e = Pos + name.size();
      if (e == n || IsT1Space(at(e)) || IsT1Delimiter(at(e))) {
        Token = name;
        Pos = e;
        return true;
      }
    }
    // A number is digits with at most one point. "-12.5.3" gives "-12.5" and then ".3". A lone '-'
    // or '.' is also a number token.
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      size_t e = Pos + 1;
      bool point = c == '.';
      while (e < n && ((at(e) >= '0' && at(e) <= '9') || (at(e) == '.' && !point))) {
        if (at(e) == '.') point = true;
        ++e;
      }
      Token.assign(FText.substr(Pos, e - Pos));
      Pos = e;
      return true;
    }
    // A string keeps its parentheses and nests: "(a(b)c)" is one token. A backslash skips the next
    // byte.
    if (c == '(') {
      int depth = 0;
      size_t e = Pos;
      for (; e < n; ++e) {
        if (at(e) == '\\') {
          ++e;
        } else if (at(e) == '(') {
          ++depth;
        } else if (at(e) == ')' && --depth == 0) {
          break;
        }
      }
      if (e >= n) {
        Pos = n;
        return false;  // unterminated: the tokenizing ends
      }
      Token.assign(FText.substr(Pos, e + 1 - Pos));
      Pos = e + 1;
      return true;
    }
    // The token is the text between '<' and '>' without the brackets. With no '>', the rest of the
    // text is taken.
    if (c == '<' && Pos + 1 < n) {
      size_t e = FText.find('>', Pos + 1);
      if (e == std::string_view::npos) e = n;
      Token.assign(FText.substr(Pos + 1, e - Pos - 1));
      Pos = std::min(n, e + 1);
      return true;
    }
    // Literal names keep their slash.
    if (c == '/') {
      const size_t e = wordEnd(Pos + 1);
      Token.assign(FText.substr(Pos, e - Pos));
      Pos = e;
      return true;
    }
    // Executable names get the "/ps:" prefix, so "def" becomes "/ps:def" while a literal "/def"
    // stays "/def".
    if (IsLetter(c)) {
      const size_t e = wordEnd(Pos);
      Token = "/ps:";
      Token.append(FText.substr(Pos, e - Pos));
      Pos = e;
      return true;
    }
    // Any other byte, such as a stray ')' or binary garbage, ends the tokenizing unless SkipStrays
    // passes over it.
    return false;
  }

  std::string_view FText;
  // A reference: TokenizeFontDict rewrites its names array while lexing, and a new name takes
  // effect from the next token.
  const std::string (&FNames)[3];
  bool FSkipStrays;
};

// A decimal token as an integer; Default for anything else.
int64_t TokenInteger(const std::string& Text, int64_t Default) { return StrToInt64DefA(Text, Default); }

}  // namespace

// The encoding starts with every code as ".notdef", and the font dictionary starts as a new empty
// one in FStructure.
TPDFType1Decoder::TPDFType1Decoder() : FInterpreter(*this) {
  FFontDict = FStructure.NewDictionary();
  FEncoding.fill(".notdef");
}

TPDFType1Decoder::~TPDFType1Decoder() = default;

// ---------------------------------------------------------------- portions

void TPDFType1Decoder::SetType1Portions(std::string_view Data) {
  // Split raw PFA/.t1 bytes: clear text through "eexec" and the line end,
  // the encrypted part up to the trailer of zeros before "cleartomark".
  const size_t e = Data.find("eexec");
  // SplitRawType1 calls this only when "eexec" is present. The clear portion runs through "eexec"
  // and any spaces and line ends after it.
  size_t clearEnd = e + 5;
  while (clearEnd < Data.size() && IsEexecSpace(uint8_t(Data[clearEnd]))) ++clearEnd;
  // The fixed portion starts at the last "cleartomark", moved back over the zeros and white space
  // before it. Without one, or when it lies in the clear text, the fixed portion is empty.
  size_t fixedStart = Data.size();
  const size_t mark = Data.rfind("cleartomark");
  if (mark != std::string_view::npos && mark > clearEnd) {
    fixedStart = mark;
    while (fixedStart > clearEnd && (Data[fixedStart - 1] == '0' || IsEexecSpace(uint8_t(Data[fixedStart - 1]))))
      --fixedStart;
  }
  FClearTextPortion.assign(Data.substr(0, clearEnd));
  FEncryptedPortion.assign(Data.substr(clearEnd, fixedStart - clearEnd));
  FFixedContentPortion.assign(Data.substr(fixedStart));
}

bool TPDFType1Decoder::SplitRawType1(std::string_view Data) {
  // With no "eexec", false is returned and no portion changes.
  if (Data.find("eexec") == std::string_view::npos) return false;
  SetType1Portions(Data);
  return true;
}

bool TPDFType1Decoder::LoadPFBFromPDFStream(TPDFStream* Stream, TPDFIndRef* Ref) {
  if (!Stream) return false;
  std::string data;
  {
    TPDFCryptGuard plain(Stream, Ref, FOnDecrypt, FOnEncrypt);
    data = Stream->GetDecodedStream();
  }
  return LoadPFBFromPDFData(Stream->Dictionary(), std::move(data));
}

bool TPDFType1Decoder::LoadPFBFromPDFData(const TPDFDictionary* Dict, std::string data) {
  // Each length is 0 when the entry is missing.
  const int64_t length1 = PDFEntryInteger(Dict, "Length1", 0, FOnFindObject);
  const int64_t length2 = PDFEntryInteger(Dict, "Length2", 0, FOnFindObject);
  const int64_t length3 = PDFEntryInteger(Dict, "Length3", 0, FOnFindObject);
  // Some producers embed the PFB file itself.
  if (data.size() >= 2 && uint8_t(data[0]) == 0x80 && uint8_t(data[1]) == 0x01) {
    LoadPFBFromString(data);
    return false;
  }
  if (length1 <= 0 || length2 <= 0) {
    // Lengths missing or broken: find the portions in the data itself.
    SplitRawType1(data);
    return false;
  }
  // A cut is clamped to the data. With 100 bytes, cut(80, 50) gives 20 bytes, and a start at or
  // past 100 gives an empty string.
  auto cut = [&](int64_t From, int64_t Count) {
    if (From >= int64_t(data.size())) return std::string();
    return data.substr(size_t(From), size_t(std::min<int64_t>(Count, int64_t(data.size()) - From)));
  };
  FClearTextPortion = cut(0, length1);
  FEncryptedPortion = cut(length1, length2);
  FFixedContentPortion = length3 > 0 ? cut(length1 + length2, length3) : std::string();
  // Computed before the correction below, so it reports only whether the declared lengths were
  // met. A Length3 of 0 or less counts when the fixed portion is empty.
  const bool exact = int64_t(FClearTextPortion.size()) == length1 && int64_t(FEncryptedPortion.size()) == length2 &&
                     int64_t(FFixedContentPortion.size()) == std::max<int64_t>(length3, 0);
  // A Length1 that misses "eexec" and its line end splits the program in the
  // wrong place: the encrypted portion starts after them.
  const size_t end = size_t(std::min<int64_t>(length1 + length2, int64_t(data.size())));
  // Example: Length1 is 100 but "eexec\r\n" ends at byte 103. Then s = 103, the clear portion
  // becomes bytes 0..102, and the encrypted portion runs from 103 to Length1 + Length2. If the
  // clear portion cut "eexec" off, the search covers the first Length1 + Length2 bytes.
  size_t e = FClearTextPortion.rfind("eexec");
  if (e == std::string::npos) e = std::string_view(data).substr(0, end).find("eexec");
  if (e != std::string::npos) {
    size_t s = e + 5;
    while (s < end && IsEexecSpace(uint8_t(data[s]))) ++s;
    if (s != FClearTextPortion.size()) {
      FClearTextPortion = data.substr(0, s);
      FEncryptedPortion = data.substr(s, end > s ? end - s : 0);
    }
  }
  return exact;
}

bool TPDFType1Decoder::LoadPFBFromString(std::string_view Source) {
  if (Source.empty()) return false;
  // A first byte of 128 marks PFB segments. Anything else is taken as raw text split at "eexec".
  if (uint8_t(Source[0]) != 128) return SplitRawType1(Source);
  TMemoryStream stream{std::string(Source)};
  return LoadPFBFromStream(stream);
}

bool TPDFType1Decoder::LoadPFBFromStream(TStream& Stream) {
  std::string* portions[3] = {&FClearTextPortion, &FEncryptedPortion, &FFixedContentPortion};
  const int64_t size = Stream.Size();
  // A portion may be split over several segments of its type (binary parts
  // often are); a change of type starts the next portion.
  int portion = -1;
  uint8_t type = 0;
  // Each segment is 0x80, a type (1 text, 2 binary, 3 end) and a 4-byte length. Consecutive
  // segments of one type join one portion: the first run fills the clear portion, the next the
  // encrypted one, the third the fixed one. Runs after the third are read and dropped. Only the
  // type-3 marker returns true.
  for (;;) {
    uint8_t head[2];
    if (Stream.Read(head, 2) != 2 || head[0] != 128) return false;
    if (head[1] == 3) return true;
    if (head[1] != 1 && head[1] != 2) return false;
    uint8_t len[4];
    if (Stream.Read(len, 4) != 4) return false;
    // Little-endian: 10 00 00 00 is 16 bytes.
    const int64_t length = int64_t(len[0]) | int64_t(len[1]) << 8 | int64_t(len[2]) << 16 | int64_t(len[3]) << 24;
    // Never allocate more than the data still holds.
    if (length > size - Stream.Position()) return false;
    std::string bytes = Stream.ReadString(length);
    if (int64_t(bytes.size()) != length) return false;
    if (head[1] != type) {
      type = head[1];
      if (++portion < 3) portions[portion]->clear();
    }
    if (portion < 3) portions[portion]->append(bytes);
  }
}

bool TPDFType1Decoder::LoadPFBFromFile(const std::filesystem::path& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LoadPFBFromString(data);
}

// ---------------------------------------------------------------- decryption

std::string TPDFType1Decoder::DecryptPortion(uint16_t Key, int32_t Skip, std::string_view Data) {
  // A negative Skip returns the data undecrypted.
  if (Skip < 0) return std::string(Data);
  if (Key == kEexecKey) {
    // When "eexec" is present the cipher text starts after it, so a clear text with "eexec" still
    // in it can be passed in.
    size_t start = Data.find("eexec");
    start = start == std::string_view::npos ? 0 : start + 5;
    // The first cipher byte is never white space.
    while (start < Data.size() && IsEexecSpace(uint8_t(Data[start]))) ++start;
    Data.remove_prefix(start);
    // A hexadecimal portion starts with four hex digits; a binary one never does.
    if (Data.size() >= 4 && IsHexDigitByte(uint8_t(Data[0])) && IsHexDigitByte(uint8_t(Data[1])) &&
        IsHexDigitByte(uint8_t(Data[2])) && IsHexDigitByte(uint8_t(Data[3]))) {
      std::string binary;
      binary.reserve(Data.size() / 2);
      int high = -1;
      for (const char ch : Data) {
        const uint8_t c = uint8_t(ch);
        if (IsT1Space(c)) continue;
        if (!IsHexDigitByte(c)) break;
        if (high < 0) {
          high = HexValue(c);
        } else {
          binary.push_back(char(high << 4 | HexValue(c)));
          high = -1;
        }
      }
      std::string out;
      Type1Decrypt(Key, size_t(std::min(Skip, 65535)), binary, out);
      return out;
    }
  }
  std::string out;
  Type1Decrypt(Key, size_t(std::min(Skip, 65535)), Data, out);
  return out;
}

std::string TPDFType1Decoder::DecryptedEncryptionPortion() const {
  // Decrypted with 4 leading bytes skipped, as DecodeEncryptedPortion does.
  return DecryptPortion(kEexecKey, 4, FEncryptedPortion);
}

// ---------------------------------------------------------------- tokens

bool TPDFType1Decoder::IsRDToken(const TToken& T) const {
  if (T.IsBinary) return false;
  const std::string& s = T.Text;
  // Matches the name found in the Private dictionary or the common spellings, executable or
  // literal. A binary token never matches.
  return s == FRD || s == "-|" || s == "/-|" || s == "RD" || s == "/RD" || s == "/ps:RD";
}

bool TPDFType1Decoder::IsNDToken(const TToken& T) const {
  if (T.IsBinary) return false;
  const std::string& s = T.Text;
  return s == FND || s == "|-" || s == "/|-" || s == "ND" || s == "/ND" || s == "/ps:ND";
}

// Tokens of a Type 1 text. Watches the Private dictionary for the names of
// the read-string, define and put procedures, collects subroutines by number
// (Private only) and keeps each charstring as a binary token.
void TPDFType1Decoder::TokenizeFontDict(std::string_view Text, bool Private, std::vector<TToken>& Tokens) {
  // The names go back to their defaults on every call. FRD, FND and FNP mirror them for IsRDToken
  // and IsNDToken.
  std::string names[3] = {"RD", "ND", "NP"};
  FRD = names[0];
  FND = names[1];
  FNP = names[2];
  // Only the private part skips stray bytes.
  TFontDictLexer lexer(Text, names, Private);
  bool afterPrivate = false, watching = true, subrMode = false, charMode = false;
  int procDepth = 0;
  std::string remembered;
  int64_t declaredSubrs = 0;
  int64_t pendingNumber = -1;
  bool havePending = false;
  TToken tok;
  // Takes the count n from the token before RD, steps over one separator byte, then takes n bytes
  // clamped to what remains. In "/a 5 RD xxxxx", the span is the five bytes after the space. A
  // non-numeric count gives an empty span.
  auto binaryRun = [&](size_t& Pos) {
    // n from the token before the RD token; one separator byte; n bytes.
    const int64_t n = Tokens.empty() || Tokens.back().IsBinary ? 0 : TokenInteger(Tokens.back().Text, 0);
    if (Pos < Text.size()) ++Pos;
    const size_t count = size_t(std::clamp<int64_t>(n, 0, int64_t(Text.size() - Pos)));
    TSpan s{uint32_t(Pos), uint32_t(count)};
    Pos += count;
    return s;
  };
  while (lexer.Next(tok.Text)) {
    tok.IsBinary = false;
    // Finds the names of the procedures, as in "/-| {string currentfile exch readstring pop} def":
    // the last literal name before the brace becomes the RD name "-|". Writing names[] lets the
    // lexer recognise "-|" as a token straight away. The procedure using put ends the watching.
    if (watching && afterPrivate) {
      if (tok.Text.size() > 1 && tok.Text[0] == '/' && tok.Text.compare(0, 4, "/ps:") != 0) {
        remembered = tok.Text.substr(1);
      } else if (tok.Text == "{") {
        ++procDepth;
      } else if (tok.Text == "}") {
        if (procDepth > 0) --procDepth;
      } else if (procDepth > 0) {
        if (tok.Text == "/ps:readstring") {
          names[0] = FRD = remembered;
        } else if (tok.Text == "/ps:def") {
          names[1] = FND = remembered;
        } else if (tok.Text == "/ps:put") {
          names[2] = FNP = remembered;
          watching = false;
        }
      }
    }
    if (tok.Text == "/Private") afterPrivate = true;
    // The token after /Subrs is the declared count. It is consumed here and never becomes a token.
    if (tok.Text == "/Subrs") {
      subrMode = true;
      charMode = false;
      Tokens.push_back(tok);
      std::string count;
      declaredSubrs = lexer.Next(count) ? TokenInteger(count, 0) : 0;
      continue;
    }
    if (subrMode) {
      // "dup n" gives the next subroutine's number. havePending tells a real "-1" from a number
      // that failed to parse, since both give -1.
      if (tok.Text == "/ps:dup") {
        std::string number;
        if (!lexer.Next(number)) break;
        pendingNumber = TokenInteger(number, -1);
        havePending = pendingNumber != -1 || number == "-1";
        continue;
      }
      // A subroutine's RD and its bytes are not pushed as tokens; only the span is kept, and only
      // in the private part. It is numbered by its dup number, or by its position when there is
      // none. For a repeated number, emplace keeps the first. Subroutine mode ends once the
      // declared count is reached, at the first RD of the clear text, or at an ND.
      if (IsRDToken(tok)) {
        const TSpan s = binaryRun(lexer.Pos);
        if (Private) {
          const int32_t number =
              havePending ? int32_t(std::clamp<int64_t>(pendingNumber, INT32_MIN, INT32_MAX)) : int32_t(FSubrs.size());
          FSubrIndexByNumber.emplace(number, int32_t(FSubrs.size()));
          FSubrs.push_back(s);
          FSubrNumbers.push_back(number);
        }
        havePending = false;
        if (int64_t(FSubrs.size()) >= declaredSubrs || !Private) subrMode = false;
        continue;
      }
      if (IsNDToken(tok)) subrMode = false;
    }
    // From here on, each RD is pushed followed by a binary token for its bytes.
    // DecodeEncryptedPortion reads the glyph name two tokens before the RD.
    if (tok.Text == "/CharStrings") {
      charMode = true;
      subrMode = false;
    }
    if (charMode && IsRDToken(tok)) {
      TToken bin;
      bin.IsBinary = true;
      bin.Binary = binaryRun(lexer.Pos);
      Tokens.push_back(tok);
      Tokens.push_back(std::move(bin));
      continue;
    }
    Tokens.push_back(tok);
  }
}

// ---------------------------------------------------------------- font dictionary

bool TPDFType1Decoder::DecodeFontDict() {
  // Starts from the standard encoding; an Encoding array in the clear text overrides codes of it.
  FEncoding = FillEncodingNames(TPDFEncodingVector::peStandard);
  std::vector<TToken> tokens;
  TokenizeFontDict(FClearTextPortion, false, tokens);
  std::vector<std::string> t;
  t.reserve(tokens.size());
  // Binary tokens become empty strings, which the join below drops.
  for (TToken& tok : tokens) t.push_back(tok.IsBinary ? std::string() : std::move(tok.Text));

  // PostScript into PDF dictionary syntax, blanking tokens in place.
  const size_t n = t.size();
  for (size_t i = 0; i < n; ++i) {
    std::string& s = t[i];
    // A leading "FontDirectory ... known {...} {...} ifelse" test is blanked up to the dict token.
    // s still refers to the blanked first token, so the dict branch below tests t[i] directly.
    if (s == "/ps:FontDirectory") {
      for (; i < n && t[i] != "/ps:dict"; ++i) t[i].clear();
      if (i == n) break;
    }
    // "/FontInfo 10 dict dup begin ... end readonly def" becomes "/FontInfo << ... >>". The count
    // and dict are blanked, begin becomes "<<", end becomes ">>", and dup, readonly and def
    // vanish.
    if (s == "/ps:readonly" || s == "/ps:def" || s == "/ps:currentdict" || s == "/ps:currentfile" || s == "/ps:dup" ||
        s == "/ps:put") {
      s.clear();
    } else if (s == "/ps:end") {
      s = ">>";
    } else if (s == "{") {
      s = "[";
    } else if (s == "}") {
      s = "]";
    } else if (t[i] == "/ps:dict") {
      t[i].clear();
      if (i > 0) t[i - 1].clear();
      for (size_t k = i + 1; k < n; ++k)
        if (t[k] == "/ps:begin") {
          t[k] = "<<";
          break;
        }
    } else if (s == "/Encoding" && i + 2 < n) {
      // "/Encoding StandardEncoding def" becomes the name /StandardEncoding. The array form "256
      // array ... for dup 32 /space put ... readonly def" becomes "[" plus everything before the
      // first dup blanked. The first def or readonly after that becomes "]". The later dup and put
      // blanking leaves "[ 32 /space ... ]".
      if (t[i + 1] == "/ps:StandardEncoding") {
        t[i + 1] = "/StandardEncoding";
      } else if (t[i + 2] == "/ps:array") {
        t[i + 1] = "[";
        size_t k = i + 2;
        for (; k < n && t[k] != "/ps:dup"; ++k) t[k].clear();
        for (; k < n; ++k)
          if (t[k] == "/ps:def" || t[k] == "/ps:readonly") {
            t[k] = "]";
            break;
          }
      }
    }
  }
  std::string text;
  for (const std::string& s : t) {
    if (s.empty()) continue;
    text += s;
    text += ' ';
  }
  // The joined text must decode to a dictionary. Otherwise false is returned and the previous font
  // dictionary stays.
  TPDFDictionary* dict = PDFCast<TPDFDictionary>(FStructure.Decode(text));
  if (!dict) return false;
  if (FFontDict) FStructure.RemoveObject(FFontDict);
  FFontDict = dict;
  FFontBBox = PDFEntryArray(dict, "FontBBox");
  if (const TPDFArray* encoding = PDFEntryArray(dict, "Encoding")) {
    // "code /name" pairs from the dup-put form; a literal array of names
    // (no codes) gives each name the next code.
    int64_t code = 0;
    for (TPDFObject* item : encoding->Items()) {
      if (const auto number = PDFNumberOf(item)) {
        code = PDFTruncToInt32(*number);
      } else if (const auto name = PDFNameOf(item)) {
        if (code >= 0 && code <= 255) FEncoding[size_t(code)] = *name;
        ++code;
      }
    }
  }
  // The font matrix maps charstring units to text space.
  ResetFontMatrix();
  if (const auto matrix = FontMatrixOf(PDFEntryArray(dict, "FontMatrix"))) SetFontMatrix(*matrix);
  return true;
}

// ---------------------------------------------------------------- font matrix

std::optional<TPDFXForm> FontMatrixOf(const TPDFArray* Matrix) {
  // A matrix needs a numeric first element. Missing entries are 0, except the fourth, which
  // defaults to the first: [0.001] gives a uniform scale of 0.001.
  if (!Matrix) return std::nullopt;
  const auto a = PDFNumberOf(Matrix->GetItem(0));
  if (!a) return std::nullopt;
  auto item = [&](int32_t I, double Default) { return PDFNumberOf(Matrix->GetItem(I)).value_or(Default); };
  TPDFXForm m;
  m.eM11 = *a;
  m.eM12 = item(1, 0);
  m.eM21 = item(2, 0);
  m.eM22 = item(3, *a);
  m.eDx = item(4, 0);
  m.eDy = item(5, 0);
  return m;
}

TPDFType1Decoder::TGlyphForm TPDFType1Decoder::GlyphFormOf(const TPDFXForm& FontMatrix) const {
  // What is left of the matrix once FontMatrixScaling (its first element
  // times 1000) is taken out.
  const double k = 1000.0 / FFontMatrixScaling;
  TGlyphForm g;
  g.Form = {FontMatrix.eM11 * k, FontMatrix.eM12 * k, FontMatrix.eM21 * k,
            FontMatrix.eM22 * k, FontMatrix.eDx * k,  FontMatrix.eDy * k};
  // A form within 1e-9 of identity lets GlyphFormFor return nullptr.
  auto near = [](double V, double W) { return std::fabs(V - W) < 1e-9; };
  g.Identity = near(g.Form.eM11, 1) && near(g.Form.eM12, 0) && near(g.Form.eM21, 0) && near(g.Form.eM22, 1) &&
               near(g.Form.eDx, 0) && near(g.Form.eDy, 0);
  for (const double v : {g.Form.eM11, g.Form.eM12, g.Form.eM21, g.Form.eM22, g.Form.eDx, g.Form.eDy})
    if (!std::isfinite(v)) return TGlyphForm();
  return g;
}

void TPDFType1Decoder::ResetFontMatrix() {
  FFontMatrixScaling = 1.0;
  FGlyphForm = TGlyphForm();
  FFDGlyphForms.clear();
}

void TPDFType1Decoder::SetFontMatrix(const TPDFXForm& FontMatrix) {
  FFontMatrixScaling = 1000.0 * FontMatrix.eM11;
  // A zero or non-finite first element falls back to 1, so GlyphFormOf never divides by zero. A
  // rotated matrix such as [0 0.001 -0.001 0 0 0] then carries the whole matrix, times 1000, in
  // the glyph form.
  if (FFontMatrixScaling == 0 || !std::isfinite(FFontMatrixScaling)) FFontMatrixScaling = 1.0;
  FGlyphForm = GlyphFormOf(FontMatrix);
}

const TPDFXForm* TPDFType1Decoder::GlyphFormFor(std::string_view Name) {
  const TGlyphForm* g = &FGlyphForm;
  // With per-Font-DICT forms, FindCharString runs to set FFDSel for the name, overwriting any
  // earlier selection. A selection outside the list falls back to the top-level form.
  if (!FFDGlyphForms.empty()) {
    FindCharString(Name);
    if (FFDSel >= 0 && FFDSel < int32_t(FFDGlyphForms.size())) g = &FFDGlyphForms[size_t(FFDSel)];
  }
  return g->Identity ? nullptr : &g->Form;
}

// ---------------------------------------------------------------- private part

void TPDFType1Decoder::ClearGlyphs() {
  // Drops every per-glyph lookup and both caches, and resets the byte count they share.
  FCharStringNames.clear();
  FCharStringCIDs.clear();
  FGlyphOfCID.clear();
  FCharStringValues.clear();
  FNameIndex.clear();
  FNameIndexValid = false;
  FUnicodeGlyphs.clear();
  FDecodedCharStrings.clear();
  FCharShapes.clear();
  FCacheBytes = 0;
}

bool TPDFType1Decoder::DecodeEncryptedPortion() {
  // FProgram is the text the subroutine and charstring spans index into. The subroutine tables are
  // emptied before tokenizing, because TokenizeFontDict appends to them.
  FProgram = DecryptPortion(kEexecKey, 4, FEncryptedPortion);
  FSubrs.clear();
  FSubrNumbers.clear();
  FSubrIndexByNumber.clear();
  FGlobalSubrs.clear();
  FCIDSubrs.clear();
  FCIDSelect.clear();
  FCFFStrings.clear();
  FFDGlyphForms.clear();
  // Only a forced CID font stays one across loads.
  FIsCIDFont = FForceCIDFont;
  std::vector<TToken> tokens;
  TokenizeFontDict(FProgram, true, tokens);
  FLenIV = 4;
  int64_t charStrings = -1;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].IsBinary) continue;
    if (tokens[i].Text == "/lenIV" && i + 1 < tokens.size() && !tokens[i + 1].IsBinary)
      FLenIV = int32_t(std::clamp<int64_t>(TokenInteger(tokens[i + 1].Text, 4), -1, 65535));
    if (charStrings < 0 && tokens[i].Text == "/CharStrings") charStrings = int64_t(i);
  }
  // The glyphs of an earlier load pointed into the text just replaced.
  ClearGlyphs();
  // No /CharStrings, or /CharStrings as the very first token, is refused. Each glyph's name is
  // read one token before its length, so index 0 leaves no room for it.
  if (charStrings <= 0) return false;
  const size_t start = size_t(charStrings);
  // The token after /CharStrings is the declared glyph count. Scanning stops after that many
  // glyphs.
  int64_t count = start + 1 < tokens.size() ? TokenInteger(tokens[start + 1].Text, 0) : 0;
  for (size_t j = start; count > 0 && j + 2 < tokens.size(); ++j) {
    // j is the length in "/name len RD <bytes>"; the name at j - 1 is stored without its slash.
    if (!IsRDToken(tokens[j + 1]) || !tokens[j + 2].IsBinary) continue;
    const TToken& name = tokens[j - 1];
    FCharStringNames.push_back(name.IsBinary || name.Text.empty() ? std::string() : name.Text.substr(1));
    FCharStringValues.push_back(tokens[j + 2].Binary);
    --count;
  }
  // Charstrings of a Type 1 private part are interpreted as Type 1.
  FCharStringType = 1;
  return true;
}

// ---------------------------------------------------------------- glyph lookup

std::string TPDFType1Decoder::GetCharStringName(int32_t Index) const {
  // CIDs take precedence when set: a glyph with CID 65 is named "CID:65".
  if (Index >= 0 && Index < int32_t(FCharStringCIDs.size())) return "CID:" + IntToStrA(FCharStringCIDs[size_t(Index)]);
  return Index >= 0 && Index < int32_t(FCharStringNames.size()) ? FCharStringNames[size_t(Index)] : std::string();
}

void TPDFType1Decoder::ForceCIDFont() {
  FForceCIDFont = true;
  FIsCIDFont = true;
}

// The CID of a name "CID:n" as GetCharStringName writes it (decimal, no sign,
// no leading zero); -1 for any other name.
static int64_t CIDOfGlyphName(std::string_view Name) {
  // At most ten digits, so the value fits easily. "CID:007" and "CID:" give -1, and "CID:0" gives
  // 0.
  if (Name.size() < 5 || Name.size() > 14 || Name.substr(0, 4) != "CID:") return -1;
  const std::string_view digits = Name.substr(4);
  if (digits.size() > 1 && digits[0] == '0') return -1;
  int64_t cid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    cid = cid * 10 + (c - '0');
  }
  return cid;
}

int32_t TPDFType1Decoder::GlyphIndexOf(std::string_view Name) {
  if (!FCharStringCIDs.empty()) {
    // Built on first use and sized to the largest CID plus one. It is filled from the last glyph
    // down, so a CID listed twice maps to its lowest glyph. CIDs {0, 5, 5} give [0, -1, -1, -1,
    // -1, 1].
    if (FGlyphOfCID.empty()) {
      const uint32_t last = *std::max_element(FCharStringCIDs.begin(), FCharStringCIDs.end());
      FGlyphOfCID.assign(size_t(last) + 1, -1);
      for (size_t g = FCharStringCIDs.size(); g-- > 0;) FGlyphOfCID[FCharStringCIDs[g]] = int32_t(g);
    }
    const int64_t cid = CIDOfGlyphName(Name);
    if (cid >= 0 && cid < int64_t(FGlyphOfCID.size()) && FGlyphOfCID[size_t(cid)] >= 0)
      return FGlyphOfCID[size_t(cid)];
  } else {
    const std::hash<std::string_view> hash;
    // Open addressing with a power-of-two slot count of at least 16 and at least twice the names:
    // 20 names give 64 slots. At least half the slots stay empty, so each probe ends. A repeated
    // name keeps its first glyph.
    if (!FNameIndexValid) {
      size_t slots = 16;
      while (slots < 2 * FCharStringNames.size()) slots *= 2;
      FNameIndex.assign(slots, -1);
      for (size_t i = 0; i < FCharStringNames.size(); ++i)
        for (size_t s = hash(FCharStringNames[i]) & (slots - 1);; s = (s + 1) & (slots - 1)) {
          if (FNameIndex[s] < 0) {
            FNameIndex[s] = int32_t(i);
            break;
          }
          if (FCharStringNames[size_t(FNameIndex[s])] == FCharStringNames[i]) break;  // an earlier glyph has the name
        }
      FNameIndexValid = true;
    }
    const size_t mask = FNameIndex.size() - 1;
    for (size_t s = hash(Name) & mask; FNameIndex[s] >= 0; s = (s + 1) & mask)
      if (FCharStringNames[size_t(FNameIndex[s])] == Name) return FNameIndex[s];
  }
  // A name not among the glyphs is turned into a Unicode value, 0 meaning none, and looked up in
  // the sorted table SetUnicodeGlyphs builds.
  if (FUnicodeGlyphs.empty()) return -1;
  uint16_t unicode = GlyphNameToUnicode(Name);
  if (unicode == 0) unicode = UnicodeOfGlyphNameForm(Name);
  if (unicode == 0) return -1;
  const auto it = std::lower_bound(FUnicodeGlyphs.begin(), FUnicodeGlyphs.end(), unicode,
                                   [](const auto& Entry, uint16_t Value) { return Entry.first < Value; });
  return it == FUnicodeGlyphs.end() || it->first != unicode ? -1 : it->second;
}

// Precondition: the charstrings are loaded, since glyph numbers at or past their count are
// dropped.
void TPDFType1Decoder::SetUnicodeGlyphs(const std::vector<uint16_t>& Codes, const std::vector<uint16_t>& Glyphs) {
  FUnicodeGlyphs.clear();
  const size_t count = std::min(Codes.size(), Glyphs.size());
  FUnicodeGlyphs.reserve(count);
  // Glyph 0 is .notdef: a code mapped to it has no glyph.
  for (size_t i = 0; i < count; ++i)
    if (Glyphs[i] != 0 && Glyphs[i] < FCharStringValues.size()) FUnicodeGlyphs.emplace_back(Codes[i], Glyphs[i]);
  // A cmap lists its codes ascending, each once; where one does not, the
  // first entry of a code counts.
  auto byCode = [](const auto& A, const auto& B) { return A.first < B.first; };
  // The stable sort keeps the input order among equal codes, and unique keeps the first. Codes
  // [65, 65] with glyphs [3, 7] keep (65, 3).
  if (!std::is_sorted(FUnicodeGlyphs.begin(), FUnicodeGlyphs.end(), byCode))
    std::stable_sort(FUnicodeGlyphs.begin(), FUnicodeGlyphs.end(), byCode);
  FUnicodeGlyphs.erase(std::unique(FUnicodeGlyphs.begin(), FUnicodeGlyphs.end(),
                                   [](const auto& A, const auto& B) { return A.first == B.first; }),
                       FUnicodeGlyphs.end());
}

std::string_view TPDFType1Decoder::FindCharString(std::string_view Name) {
  // Reset first, so a failed lookup leaves no Font DICT selected.
  FFDSel = -1;
  if (Name.empty()) return {};  // empty names exist (unnamed codes) and must not match
  int32_t index = GlyphIndexOf(Name);
  // "GID:n" first tries the glyph whose CID is n.
  if (index < 0 && Name.substr(0, 4) == "GID:") {
    const std::string_view rest = Name.substr(4);
    index = GlyphIndexOf(std::string("CID:").append(rest));
    if (index < 0) {
      const int64_t n = StrToInt64DefA(rest, -1);
      const int64_t count = int64_t(FCharStringValues.size());
      if (FCharStringType == 1) {
        // A Type 1 program numbers its glyphs only by their order in
        // CharStrings. Numbered as a CFF program numbers them (and as
        // FreeType reads a Type 1 program), .notdef is glyph 0 and the glyph
        // listed first takes .notdef's place; without a .notdef an empty one
        // is glyph 0 and the first glyph follows the last.
        const int32_t notdef = GlyphIndexOf(".notdef");
        // With CharStrings [A, .notdef, B]: GID:0 is .notdef, GID:1 is A, GID:2 is B and GID:3 is
        // none. With [A, B]: GID:0 is none, GID:1 is B, GID:2 is A and GID:3 is none.
        const int64_t place = notdef >= 0 ? notdef : count;
        if (n < 0 || n > (notdef >= 0 ? count - 1 : count)) return {};
        if (n == 0) {
          if (notdef < 0) return {};
          index = notdef;
        } else {
          index = n == place ? 0 : int32_t(n);
        }
      } else {
        // Other charstring types use n as the index itself.
        if (n < 0 || n >= count) return {};
        index = int32_t(n);
      }
    }
  }
  if (index < 0 || index >= int32_t(FCharStringValues.size())) return {};
  // The glyph's Font DICT, which LocalSubrCount, GetLocalSubr and GlyphFormFor read afterwards.
  if (size_t(index) < FCIDSelect.size()) FFDSel = FCIDSelect[size_t(index)];
  return View(FCharStringValues[size_t(index)]);
}

std::string_view TPDFType1Decoder::GetType1Subr(int32_t Number) {
  // Type 1 subroutines are found by their dup number, not by position. An unknown number gives an
  // empty view.
  const auto it = FSubrIndexByNumber.find(Number);
  return it == FSubrIndexByNumber.end() ? std::string_view() : View(FSubrs[size_t(it->second)]);
}

int32_t TPDFType1Decoder::LocalSubrCount() {
  // Without a selected Font DICT, the Private subroutines count. A selection past the FDArray has
  // none.
  if (FFDSel < 0) return int32_t(FSubrs.size());
  return FFDSel < int32_t(FCIDSubrs.size()) ? int32_t(FCIDSubrs[size_t(FFDSel)].size()) : 0;
}

std::string_view TPDFType1Decoder::GetLocalSubr(int32_t Index) {
  const TSpanList* list = &FSubrs;
  if (FFDSel >= 0) {
    if (FFDSel >= int32_t(FCIDSubrs.size())) return {};  // a Font DICT the FDArray lacks
    list = &FCIDSubrs[size_t(FFDSel)];
  }
  return Index >= 0 && Index < int32_t(list->size()) ? View((*list)[size_t(Index)]) : std::string_view();
}

std::string_view TPDFType1Decoder::GetGlobalSubr(int32_t Index) {
  return Index >= 0 && Index < int32_t(FGlobalSubrs.size()) ? View(FGlobalSubrs[size_t(Index)]) : std::string_view();
}

// ---------------------------------------------------------------- outlines

bool TPDFType1Decoder::DecodeType1Charstring(std::string_view Name) {
  return FInterpreter.DecodeType1(Name, FCharStack);
}

bool TPDFType1Decoder::DecodeType2Charstring(std::string_view Name) {
  return FInterpreter.DecodeType2(Name, FCharStack);
}

bool TPDFType1Decoder::BuildGlyphShape(std::string_view Name, TPDFGenericShape& Shape) {
  // Once MaxLimitedGlyphs glyphs have hit the interpreter's limit, no more shapes are built.
  // FScratch keeps this decode apart from FCharStack.
  if (FLimitedGlyphs >= MaxLimitedGlyphs) return false;
  if (FCharStringType == 2)
    FInterpreter.DecodeType2(Name, FScratch);
  else
    FInterpreter.DecodeType1(Name, FScratch);
  if (FInterpreter.LimitReached()) ++FLimitedGlyphs;
  return ReplayCharCommands(FScratch, Shape, GlyphFormFor(Name));
}

bool TPDFType1Decoder::DecodeCharstring(std::string_view Name) {
  const std::string key(Name);
  // A cached list is copied into FCharStack and the call returns true.
  if (const auto it = FDecodedCharStrings.find(key); it != FDecodedCharStrings.end()) {
    FCharStack = it->second;
    return true;
  }
  bool result = false;
  // Past the glyph limit, the list is empty (Type 2 gets an hsbw of 0, 0) and false is returned.
  // The list is still cached.
  if (FLimitedGlyphs >= MaxLimitedGlyphs) {
    FCharStack.Clear();
    if (FCharStringType == 2) FCharStack.Add(TPDFCharOp::hsbw, {0, 0});
  } else {
    result = FCharStringType == 2 ? DecodeType2Charstring(Name) : DecodeType1Charstring(Name);
    if (FInterpreter.LimitReached()) ++FLimitedGlyphs;
  }
  // Each entry counts its list memory, its key and 64 bytes. Entries stop being added once
  // CacheLimitBytes would be passed; nothing is evicted, and the shape cache below shares the same
  // budget.
  const size_t bytes = FCharStack.MemoryBytes() + key.size() + 64;
  if (FCacheBytes + bytes <= CacheLimitBytes) {
    FCacheBytes += bytes;
    TPDFCharCommandList& copy = FDecodedCharStrings[key];
    copy = FCharStack;
    copy.Shrink();
  }
  return result;
}

bool TPDFType1Decoder::RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas, const TPDFXForm& Mat,
                                      const std::string& CharName) {
  TPDFXForm m = Mat;
  // FFontMatrixScaling carries the font matrix's first element times 1000; the glyph form given to
  // the replay handles the rest of the matrix.
  if (FFontMatrixScaling != 1.0) MultiplyXForm(m, ScaleXForm(FFontMatrixScaling, FFontMatrixScaling), m);
  MultiplyXForm(m, TranslateXForm(RX, RY), m);
  // A cached shape is drawn as it is and counts as success.
  if (const auto it = FCharShapes.find(CharName); it != FCharShapes.end()) {
    Canvas.DrawShape(*it->second, m);
    return true;
  }
  auto shape = std::make_unique<TPDFGenericShape>();
  DecodeCharstring(CharName);
  // The shape is drawn even when the replay fails. It is kept only while the shared cache budget
  // allows.
  const bool result = ReplayCharCommands(FCharStack, *shape, GlyphFormFor(CharName));
  Canvas.DrawShape(*shape, m);
  const size_t bytes = size_t(shape->CommandSize()) * sizeof(TPDFGenericShapeCommand) + CharName.size() + 64;
  if (FCacheBytes + bytes <= CacheLimitBytes) {
    FCacheBytes += bytes;
    FCharShapes.emplace(CharName, std::move(shape));
  }
  return result;
}

}  // namespace kfv
