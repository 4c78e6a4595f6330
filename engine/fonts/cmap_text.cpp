#include "engine/fonts/cmap_text.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "engine/core/object_parser.h"

namespace kfv {

namespace {

int HexValue(unsigned char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Hex codes longer than this are invalid.
constexpr size_t MaxCodeDigits = 8;

// Tokens of one part of a CMap text, read forward between Pos and End.
class TCMapScanner {
 public:
  TCMapScanner(std::string_view Text, size_t Begin, size_t End) : FText(Text), FPos(Begin), FEnd(End) {}

  enum class TToken { Missing, Array, ArrayEnd, Hex, Ignored };

  // A code: -1 for none (or an invalid token), -2 when "[" comes before the next "<".
  int64_t ReadHexCode() {
    switch (Next(false)) {
      case TToken::Array: return -2;
      case TToken::Hex:
        if (FDigits.empty() || FDigits.size() > MaxCodeDigits) return -1;
        return CodeValue();
      default: return -1;
    }
  }

  // Hex digits of the last token read.
  size_t DigitCount() const { return FDigits.size(); }

  // A target: Hex with its 16-bit units, Array after "[", Ignored for a token
  // that is too long or not hexadecimal, Missing when there is none.
  TToken ReadTarget(std::vector<int32_t>& Units) { return Units_(Next(false), Units); }

  // The next item inside an array: Hex or Ignored, ArrayEnd after "]" (or at
  // the end of the text).
  TToken ReadArrayItem(std::vector<int32_t>& Units) {
    const TToken T = Next(true);
    if (T == TToken::Missing) return TToken::ArrayEnd;
    return Units_(T, Units);
  }

 private:
  // Moves to the next "<...>" token (or "[" / "]"), collecting its hex digits.
  TToken Next(bool InArray) {
    while (FPos < FEnd) {
      const char C = FText[FPos];
      if (C == '<') break;
      if (C == '[' && !InArray) {
        ++FPos;
        return TToken::Array;
      }
      if (C == ']' && InArray) {
        ++FPos;
        return TToken::ArrayEnd;
      }
      ++FPos;
    }
    if (FPos >= FEnd) return TToken::Missing;
    const size_t Close = FText.find('>', FPos + 1);
    if (Close == std::string_view::npos || Close >= FEnd) {
      FPos = FEnd;
      return TToken::Missing;
    }
    FDigits.clear();
    FValid = true;
    for (size_t I = FPos + 1; I < Close; ++I) {
      const unsigned char C = static_cast<unsigned char>(FText[I]);
      if (IsPDFWhitespace(C)) continue;
      if (HexValue(C) < 0) {
        FValid = false;
        continue;
      }
      // Only the length matters beyond the target limit.
      if (FDigits.size() <= 2 * CMapMaxTargetBytes) FDigits.push_back(char(C));
    }
    FPos = Close + 1;
    if (!FValid) FDigits.clear();
    return TToken::Hex;
  }

  int64_t CodeValue() const {
    int64_t V = 0;
    for (char C : FDigits) V = V * 16 + HexValue(static_cast<unsigned char>(C));
    return V;
  }

  TToken Units_(TToken T, std::vector<int32_t>& Units) {
    if (T != TToken::Hex) return T;
    Units.clear();
    if (FDigits.empty() || FDigits.size() > 2 * CMapMaxTargetBytes) return TToken::Ignored;
    // Four hex digits a unit; a shorter tail is a unit of its own.
    for (size_t I = 0; I < FDigits.size(); I += 4) {
      int32_t V = 0;
      for (size_t K = I; K < std::min(I + 4, FDigits.size()); ++K)
        V = V * 16 + HexValue(static_cast<unsigned char>(FDigits[K]));
      Units.push_back(V);
    }
    return TToken::Hex;
  }

  std::string_view FText;
  size_t FPos, FEnd;
  std::string FDigits;
  bool FValid = true;
};

// Finds a keyword at or after a position that only moves forward; the last
// find is remembered, so the whole text is scanned once per keyword.
class TKeywordFinder {
 public:
  TKeywordFinder(std::string_view Text, std::string_view Keyword) : FText(Text), FKeyword(Keyword) {}
  size_t Find(size_t From) {
    if (FDone) return std::string_view::npos;
    if (!FKnown || FNext < From) {
      FNext = FText.find(FKeyword, From);
      FKnown = true;
      if (FNext == std::string_view::npos) FDone = true;
    }
    return FNext;
  }
  void Exhaust() { FDone = true; }
  size_t Length() const { return FKeyword.size(); }

 private:
  std::string_view FText, FKeyword;
  size_t FNext = 0;
  bool FKnown = false;
  bool FDone = false;
};

void AddEntry(TPDFCMap& Map, int64_t Low, int64_t High, const std::vector<int32_t>& Units) {
  if (Map.size() >= CMapMaxEntries) return;
  TPDFCMapEntry E;
  E.StartCode = uint16_t(Low);
  E.EndCode = uint16_t(High);
  E.ResultCodes = Units;
  Map.push_back(std::move(E));
}

void ReadRangeBlock(TCMapScanner& S, TPDFCMap& Map) {
  std::vector<int32_t> Units;
  for (;;) {
    const int64_t Low = S.ReadHexCode();
    if (Low < 0) return;
    const int64_t High = S.ReadHexCode();
    if (High < 0) return;
    const TCMapScanner::TToken T = S.ReadTarget(Units);
    if (T == TCMapScanner::TToken::Missing) return;
    if (T == TCMapScanner::TToken::Array) {
      // Each code of the range takes the next item of the array as its own target.
      int64_t Code = Low;
      for (;;) {
        const TCMapScanner::TToken Item = S.ReadArrayItem(Units);
        if (Item == TCMapScanner::TToken::ArrayEnd) break;
        if (Item == TCMapScanner::TToken::Hex && Code <= High && Code <= 0xFFFF && Units[0] < 0xFFFF)
          AddEntry(Map, Code, Code, Units);
        ++Code;
      }
    } else if (T == TCMapScanner::TToken::Hex && Low <= 0xFFFF && High <= 0xFFFF) {
      AddEntry(Map, Low, High, Units);
    }
  }
}

void ReadCharBlock(TCMapScanner& S, TPDFCMap& Map) {
  std::vector<int32_t> Units;
  for (;;) {
    const int64_t Code = S.ReadHexCode();
    if (Code < 0) return;
    const TCMapScanner::TToken T = S.ReadTarget(Units);
    if (T == TCMapScanner::TToken::Missing) return;
    if (T == TCMapScanner::TToken::Array) {
      while (S.ReadArrayItem(Units) != TCMapScanner::TToken::ArrayEnd) {
      }
    } else if (T == TCMapScanner::TToken::Hex && Code <= 0xFFFF) {
      AddEntry(Map, Code, Code, Units);
    }
  }
}

// Reads the blocks of two kinds (range and char) in text order from From on.
// A block without its end keyword ends the kind, except that a char block may
// end at CharFallbackEnd.
void ReadBlocks(std::string_view Text, size_t From, std::string_view RangeBegin, std::string_view RangeEnd,
                std::string_view CharBegin, std::string_view CharEnd, std::string_view CharFallbackEnd, TPDFCMap& Map) {
  TKeywordFinder RB(Text, RangeBegin), RE(Text, RangeEnd), CB(Text, CharBegin), CE(Text, CharEnd),
      CF(Text, CharFallbackEnd);
  size_t Pos = From;
  for (;;) {
    const size_t R = RB.Find(Pos), C = CB.Find(Pos);
    if (R == std::string_view::npos && C == std::string_view::npos) return;
    const bool IsRange = R < C;
    const size_t Begin = (IsRange ? R : C) + (IsRange ? RB.Length() : CB.Length());
    size_t End = IsRange ? RE.Find(Begin) : CE.Find(Begin);
    size_t After = End == std::string_view::npos ? End : End + (IsRange ? RE.Length() : CE.Length());
    if (End == std::string_view::npos && !IsRange && !CharFallbackEnd.empty()) {
      End = CF.Find(Begin);
      After = End;
    }
    if (End == std::string_view::npos) {
      (IsRange ? RB : CB).Exhaust();
      Pos = Begin;
      continue;
    }
    TCMapScanner S(Text, Begin, End);
    if (IsRange)
      ReadRangeBlock(S, Map);
    else
      ReadCharBlock(S, Map);
    Pos = After;
  }
}

std::u16string TargetText(const TPDFCMapEntry& E, uint32_t Code) {
  std::u16string Text;
  Text.reserve(E.ResultCodes.size());
  for (int32_t U : E.ResultCodes) Text.push_back(char16_t(U));
  // A range target steps in its last unit.
  if (!Text.empty()) Text.back() = char16_t(uint32_t(E.ResultCodes.back()) + (Code - E.StartCode));
  return Text;
}

// ToUnicode: the bf blocks only, read also without a code space range.
void ParseBlocks(std::string_view Text, TPDFCMap& Map, bool& OneByte, bool ToUnicode) {
  Map.clear();
  OneByte = false;
  const size_t SpaceBegin = Text.find("begincodespacerange");
  const size_t SpaceFrom =
      SpaceBegin == std::string_view::npos ? SpaceBegin : SpaceBegin + std::string_view("begincodespacerange").size();
  const size_t SpaceEnd = SpaceFrom == std::string_view::npos ? SpaceFrom : Text.find("endcodespacerange", SpaceFrom);
  if (SpaceEnd == std::string_view::npos) {
    // A ToUnicode map without a code space range still says the codes'
    // texts in its bf blocks, as pdftoppm and mutool read them.
    if (ToUnicode) ReadBlocks(Text, 0, "beginbfrange", "endbfrange", "beginbfchar", "endbfchar", {}, Map);
    return;
  }
  {
    TCMapScanner S(Text, SpaceFrom, SpaceEnd);
    // The first token's digit count tells one-byte codes.
    const int64_t First = S.ReadHexCode();
    OneByte = First >= 0 && S.DigitCount() == 2;
    const int64_t Second = S.ReadHexCode();
    if (First < 0 || Second < 0) return;
  }
  const size_t From = SpaceEnd + std::string_view("endcodespacerange").size();
  ReadBlocks(Text, From, "beginbfrange", "endbfrange", "beginbfchar", "endbfchar", {}, Map);
  if (!ToUnicode) ReadBlocks(Text, From, "begincidrange", "endcidrange", "begincidchar", "endcidchar", "endcmap", Map);
}

}  // namespace

void ParseCMapText(std::string_view Text, TPDFCMap& Map, bool& OneByte) { ParseBlocks(Text, Map, OneByte, false); }

void ParseToUnicodeText(std::string_view Text, TPDFCMap& Map) {
  bool OneByte = false;
  ParseBlocks(Text, Map, OneByte, true);
}

void ApplyToUnicodeToCharset(const TPDFCMap& Map, TPDFCharsetWide& Charset) {
  // The last range holding a code decides: walk from the end, each code once.
  std::array<bool, 256> Done{};
  int Left = 256;
  for (size_t I = Map.size(); I-- > 0 && Left > 0;) {
    const TPDFCMapEntry& E = Map[I];
    if (E.StartCode > 255 || E.StartCode > E.EndCode) continue;
    const uint32_t Last = std::min<uint32_t>(E.EndCode, 255);
    for (uint32_t Code = E.StartCode; Code <= Last; ++Code) {
      if (Done[Code]) continue;
      Done[Code] = true;
      --Left;
      Charset[Code] = TargetText(E, Code);
    }
  }
}

bool CMapTargetText(const TPDFCMap& Map, uint32_t Code, std::u16string& Text) {
  for (const TPDFCMapEntry& E : Map)
    if (Code >= E.StartCode && Code <= E.EndCode) {
      Text = TargetText(E, Code);
      return true;
    }
  return false;
}

std::vector<int32_t> CMapFirstCharacters(const TPDFCMap& Map) {
  uint32_t Last = 0;
  bool Any = false;
  for (const TPDFCMapEntry& E : Map)
    if (E.StartCode <= E.EndCode) Last = std::max<uint32_t>(Last, E.EndCode), Any = true;
  if (!Any) return {};
  std::vector<int32_t> Chars(size_t(Last) + 1, -1);
  // Next[C]: the first code from C on that no earlier range holds, so that
  // each code is read once however the ranges overlap.
  std::vector<uint32_t> Next(size_t(Last) + 2);
  for (uint32_t C = 0; C <= Last + 1; ++C) Next[C] = C;
  auto Find = [&](uint32_t C) {
    uint32_t Root = C;
    while (Next[Root] != Root) Root = Next[Root];
    while (Next[C] != Root) C = std::exchange(Next[C], Root);
    return Root;
  };
  for (const TPDFCMapEntry& E : Map) {
    if (E.StartCode > E.EndCode) continue;
    for (uint32_t Code = Find(E.StartCode); Code <= E.EndCode; Code = Find(Code)) {
      const std::u16string Text = TargetText(E, Code);
      if (!Text.empty()) {
        const uint32_t High = Text[0];
        if (High >= 0xD800 && High <= 0xDBFF && Text.size() > 1 && Text[1] >= 0xDC00 && Text[1] <= 0xDFFF)
          Chars[Code] = int32_t(0x10000 + ((High - 0xD800) << 10) + (Text[1] - 0xDC00u));
        else
          Chars[Code] = int32_t(High);
      }
      Next[Code] = Code + 1;
    }
  }
  return Chars;
}

}  // namespace kfv
