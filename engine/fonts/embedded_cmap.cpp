/*
 * Reads a Type 0 font's embedded encoding CMap text and turns the codes of shown strings into
 * CIDs. TCMapTokens splits the text into hex strings, numbers, names, keywords and brackets. Load
 * runs those tokens through a mode set by each begin keyword, gathering operands until a code
 * space, char or range entry is complete and passing it to Add. When the pass ends, BuildTables
 * packs one- and two-byte mappings into dense tables with DenseTable, so CIDOf indexes those and
 * searches longer codes with Find. CIDs splits a string with CodeLength, then looks up each code
 * with CIDOf.
 */
#include "engine/fonts/embedded_cmap.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "engine/core/object_parser.h"

namespace kfv {

namespace {

// Mappings of three- and four-byte codes are searched one by one; so few are kept.
constexpr size_t MaxLongMappings = 4096;

// Text is set only for names (without the slash), numbers and keywords; hex, string and bracket
// tokens leave it empty.
struct TToken {
  enum TKind { Hex, Number, Name, Keyword, ArrayOpen, ArrayClose, Other } Kind = Other;
  uint32_t Value = 0;  // Hex: the code; Number: the value (0 when negative)
  int Length = 0;      // Hex: bytes (0 when longer than four)
  std::string_view Text;
};

// Reads the tokens of a CMap text one after another.
class TCMapTokens {
 public:
  explicit TCMapTokens(std::string_view Text) : FText(Text) {}

  // Skips whitespace and % comments first; False only at the end of the text. "<<", ">>", literal
  // strings and braces come back as Other.
  bool Next(TToken& T) {
    const std::string_view S = FText;
    for (;;) {
      while (FPos < S.size() && IsPDFWhitespace(uint8_t(S[FPos]))) ++FPos;
      if (FPos < S.size() && S[FPos] == '%') {
        while (FPos < S.size() && S[FPos] != '\n' && S[FPos] != '\r') ++FPos;
        continue;
      }
      break;
    }
    if (FPos >= S.size()) return false;
    T = TToken();
    const size_t Start = FPos;
    const char C = S[FPos];
    if (C == '<' && FPos + 1 < S.size() && S[FPos + 1] == '<') {
      FPos += 2;
    } else if (C == '>' && FPos + 1 < S.size() && S[FPos + 1] == '>') {
      FPos += 2;
    } else if (C == '<') {
      ++FPos;
      int Digits = 0;
      uint64_t V = 0;
      // Whitespace inside a hex string is skipped. V keeps only the last 16 digits, but Length
      // below rejects anything over 8.
      while (FPos < S.size() && S[FPos] != '>') {
        const char D = S[FPos++];
        if (IsPDFWhitespace(uint8_t(D))) continue;
        // A non-hex character forces the digit count past 8, so the token's Length becomes 0 and
        // callers drop it.
        if (!IsHexDigit(uint8_t(D))) Digits = 99;
        V = (V << 4) | uint64_t(D <= '9' ? D - '0' : (D | 0x20) - 'a' + 10);
        ++Digits;
      }
      ++FPos;
      T.Kind = TToken::Hex;
      // Odd digit counts round up: "<0A1>" has three digits, so Length 2; "<123456789>" has nine,
      // so Length 0.
      T.Length = (Digits > 0 && Digits <= 8) ? (Digits + 1) / 2 : 0;
      T.Value = uint32_t(V);
    } else if (C == '(') {
      // The opening '(' raises Depth to 1, so nested parentheses balance; a backslash skips the
      // byte after it. An unclosed string runs to the end of the text.
      int Depth = 0;
      for (; FPos < S.size(); ++FPos) {
        if (S[FPos] == '\\') {
          ++FPos;
        } else if (S[FPos] == '(') {
          ++Depth;
        } else if (S[FPos] == ')' && --Depth == 0) {
          ++FPos;
          break;
        }
      }
    } else if (C == '[' || C == ']' || C == '{' || C == '}') {
      ++FPos;
      T.Kind = C == '[' ? TToken::ArrayOpen : C == ']' ? TToken::ArrayClose : TToken::Other;
    } else {
      if (C == '/') ++FPos;
      // A bare token ends at whitespace, a delimiter, '}' or '>'.
      while (FPos < S.size() && !IsPDFWhitespace(uint8_t(S[FPos])) && !IsPDFDelimiter(uint8_t(S[FPos])) &&
             S[FPos] != '}' && S[FPos] != '>')
        ++FPos;
      // Guarantees progress when the token starts on a delimiter such as ')', so Next never
      // returns an empty token without advancing.
      if (FPos == Start) ++FPos;  // a stray delimiter
      T.Text = S.substr(Start + (C == '/' ? 1 : 0), FPos - Start - (C == '/' ? 1 : 0));
      if (C == '/') {
        T.Kind = TToken::Name;
      } else if (!T.Text.empty() && std::all_of(T.Text.begin(), T.Text.end(), IsDecimalDigit)) {
        T.Kind = TToken::Number;
        uint64_t V = 0;
        // Clamped at each digit, so "99999999999" gives 2147483647 rather than a wrapped value.
        for (char D : T.Text) V = std::min<uint64_t>(V * 10 + uint64_t(D - '0'), 0x7FFFFFFF);
        T.Value = uint32_t(V);
      } else {
        T.Kind = TToken::Keyword;
      }
    }
    return true;
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
};

// A dense table of the CIDs of one- or two-byte codes from mappings in
// definition order, the last mapping of a code winning: walked backwards,
// each code is set once, and a union-find over "next code without a CID"
// skips the codes set before.
std::vector<int32_t> DenseTable(size_t Size,
                                const std::vector<std::pair<std::pair<uint32_t, uint32_t>, int32_t>>& Ranges,
                                bool Step) {
  // Next[C] == C means code C has no CID yet. The extra slot at Size is a root that is never set,
  // so Free past the last code returns Size, which ends the loop below.
  std::vector<int32_t> Table(Size, -1);
  std::vector<uint32_t> Next(Size + 1);
  std::iota(Next.begin(), Next.end(), 0u);
  // Finds the first unset code at or after C and compresses the path it walked.
  auto Free = [&](uint32_t C) {
    uint32_t Root = C;
    while (Next[Root] != Root) Root = Next[Root];
    while (Next[C] != Root) {
      const uint32_t N = Next[C];
      Next[C] = Root;
      C = N;
    }
    return Root;
  };
  // Walking backwards gives each code the CID of its last mapping. With [10..20]->100 then
  // [15..16]->500, 15 and 16 get 500 and 501 first. The earlier range then fills 10..14 with
  // 100..104, and Free(15) jumps to 17, giving 17..20 the CIDs 107..110.
  for (size_t I = Ranges.size(); I-- > 0;) {
    const auto& [Bounds, CID] = Ranges[I];
    // Codes above the table's last index are dropped.
    const uint32_t Hi = std::min<uint32_t>(Bounds.second, uint32_t(Size - 1));
    for (uint32_t C = Free(Bounds.first); C <= Hi; C = Free(C + 1)) {
      Table[C] = Step ? int32_t(std::min<int64_t>(int64_t(CID) + (C - Bounds.first), 0x7FFFFFFF)) : CID;
      // Marks C as set, so later Free calls skip it.
      Next[C] = C + 1;
    }
  }
  return Table;
}

}  // namespace

void TPDFEmbeddedCMap::Add(std::vector<TMapping>& List, uint32_t Low, uint32_t High, int32_t CID, int Length) {
  // MaxMappings is checked per list. Reversed bounds and lengths outside 1..4 are dropped.
  if (List.size() >= MaxMappings || Low > High || Length < 1 || Length > 4) return;
  // FLongMappings counts three- and four-byte mappings across both FMappings and FNotdefs.
  if (Length > 2) {
    if (FLongMappings >= MaxLongMappings) return;
    ++FLongMappings;
  }
  List.push_back({Low, High, CID, Length});
}

bool TPDFEmbeddedCMap::Load(std::string_view Text) {
  FSpaces.clear();
  FMappings.clear();
  FNotdefs.clear();
  FLongMappings = 0;
  enum class TMode { None, Space, CIDRange, CIDChar, NotdefRange, BFRange, BFChar } Mode = TMode::None;
  TCMapTokens Tokens(Text);
  std::vector<TToken> Operands;
  // The two tokens before T, so "/Identity-H usecmap" and "/WMode 1 def" are recognised when their
  // keyword arrives.
  TToken Prev1, Prev2, T;
  int32_t ArrayCode = -1;  // within a bfrange array: the next code, or -1
  TToken RangeHigh;
  while (Tokens.Next(T)) {
    if (T.Kind == TToken::Keyword) {
      const std::string_view K = T.Text;
      // Every keyword ends any operand list and bfrange array in progress.
      Operands.clear();
      ArrayCode = -1;
      if (K == "begincodespacerange")
        Mode = TMode::Space;
      else if (K == "begincidrange")
        Mode = TMode::CIDRange;
      else if (K == "begincidchar")
        Mode = TMode::CIDChar;
      else if (K == "beginnotdefrange")
        Mode = TMode::NotdefRange;
      else if (K == "beginbfrange")
        Mode = TMode::BFRange;
      else if (K == "beginbfchar")
        Mode = TMode::BFChar;
      else if (K.substr(0, 3) == "end")
        Mode = TMode::None;
      else if (K == "usecmap" && Prev1.Kind == TToken::Name &&
               (Prev1.Text == "Identity-H" || Prev1.Text == "Identity-V")) {
        // One two-byte space with each code mapped to itself: a stepped range from CID 0.
        FSpaces.push_back({0x0000, 0xFFFF, 2});
        Add(FMappings, 0x0000, 0xFFFF, 0, 2);
        if (Prev1.Text == "Identity-V") FWMode = 1;
      } else if (K == "def" && Prev2.Kind == TToken::Name && Prev2.Text == "WMode" && Prev1.Kind == TToken::Number) {
        FWMode = int32_t(Prev1.Value);
      }
      Prev2 = Prev1;
      Prev1 = T;
      continue;
    }
    Prev2 = Prev1;
    Prev1 = T;
    // Outside a block, tokens such as the entry counts before begin keywords are only remembered
    // in Prev1 and Prev2.
    if (Mode == TMode::None) continue;
    // A bfrange target array: one CID per code.
    if (ArrayCode >= 0) {
      if (T.Kind == TToken::ArrayClose) {
        ArrayCode = -1;
      } else if (T.Kind == TToken::Hex && T.Length > 0 && uint32_t(ArrayCode) <= RangeHigh.Value) {
        Add(FMappings, uint32_t(ArrayCode), uint32_t(ArrayCode), int32_t(T.Value), RangeHigh.Length);
        ++ArrayCode;
      }
      continue;
    }
    Operands.push_back(T);
    const TToken& A = Operands[0];
    // An entry must start with a hex code of 1..4 bytes; anything else is dropped, which
    // resynchronises after stray tokens.
    if (A.Kind != TToken::Hex || A.Length == 0) {
      Operands.clear();
      continue;
    }
    switch (Mode) {
      case TMode::Space:
        if (Operands.size() < 2) break;
        // Both bounds must have the same byte count; at most 64 spaces are kept.
        if (Operands[1].Kind == TToken::Hex && Operands[1].Length == A.Length && FSpaces.size() < 64)
          FSpaces.push_back({A.Value, Operands[1].Value, A.Length});
        Operands.clear();
        break;
      case TMode::CIDChar:
      case TMode::BFChar:
        if (Operands.size() < 2) break;
        // A cidchar target must be a decimal number, a bfchar target a hex string whose value is
        // taken as the CID.
        if (Operands[1].Kind == (Mode == TMode::CIDChar ? TToken::Number : TToken::Hex))
          Add(FMappings, A.Value, A.Value, int32_t(Operands[1].Value), A.Length);
        Operands.clear();
        break;
      case TMode::CIDRange:
      case TMode::NotdefRange:
      case TMode::BFRange: {
        if (Operands.size() < 3) break;
        const TToken& B = Operands[1];
        const TToken& C = Operands[2];
        if (B.Kind == TToken::Hex && B.Length == A.Length) {
          if (Mode == TMode::BFRange && C.Kind == TToken::ArrayOpen) {
            // Clamped to stay non-negative, since -1 marks "no array".
            ArrayCode = int32_t(std::min<uint32_t>(A.Value, 0x7FFFFFFF));
            RangeHigh = B;
          } else if (C.Kind == (Mode == TMode::BFRange ? TToken::Hex : TToken::Number)) {
            Add(Mode == TMode::NotdefRange ? FNotdefs : FMappings, A.Value, B.Value, int32_t(C.Value), A.Length);
          }
        }
        Operands.clear();
        break;
      }
      case TMode::None: break;
    }
  }
  BuildTables();
  // True when a code space was read, including the identity one from usecmap.
  return !FSpaces.empty();
}

void TPDFEmbeddedCMap::BuildTables() {
  // A cid range steps through its CIDs; a notdef range gives all its codes one CID.
  auto Dense = [](const std::vector<TMapping>& List, int Length, bool Step, std::vector<int32_t>& Table) {
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, int32_t>> Ranges;
    for (const TMapping& M : List)
      if (M.Length == Length) Ranges.push_back({{M.Low, M.High}, M.CID});
    // A table exists only for a length that has mappings; CIDOf reads an empty one as unmapped.
    Table = Ranges.empty() ? std::vector<int32_t>() : DenseTable(Length == 1 ? 256 : 65536, Ranges, Step);
  };
  Dense(FMappings, 1, true, FTable1);
  Dense(FMappings, 2, true, FTable2);
  Dense(FNotdefs, 1, false, FNotdef1);
  Dense(FNotdefs, 2, false, FNotdef2);
}

// Searched backwards so the last mapping added wins, as in the dense tables.
int32_t TPDFEmbeddedCMap::Find(const std::vector<TMapping>& List, uint32_t Code, int Length, bool Step) {
  for (size_t I = List.size(); I-- > 0;) {
    const TMapping& M = List[I];
    if (M.Length == Length && Code >= M.Low && Code <= M.High)
      return Step ? int32_t(std::min<int64_t>(int64_t(M.CID) + (Code - M.Low), 0x7FFFFFFF)) : M.CID;
  }
  return -1;
}

int32_t TPDFEmbeddedCMap::CIDOf(uint32_t Code, int Length) const {
  auto Lookup = [&](const std::vector<int32_t>& T1, const std::vector<int32_t>& T2, const std::vector<TMapping>& List,
                    bool Step) -> int32_t {
    // The masks keep the index inside the 256- or 65536-entry table.
    if (Length == 1) return T1.empty() ? -1 : T1[Code & 0xFF];
    if (Length == 2) return T2.empty() ? -1 : T2[Code & 0xFFFF];
    return Find(List, Code, Length, Step);
  };
  // Regular mappings win over notdef ranges; a code neither maps falls back to CID 0.
  if (const int32_t CID = Lookup(FTable1, FTable2, FMappings, true); CID >= 0) return CID;
  if (const int32_t CID = Lookup(FNotdef1, FNotdef2, FNotdefs, false); CID >= 0) return CID;
  return 0;
}

// Text must not be empty. Tries lengths 1..4 in turn and returns the first N for which a space of
// that length holds every byte. With spaces <00>-<80> and <8140>-<9FFC>, the bytes 85 41 fail
// length 1 (0x85 > 0x80) and pass length 2 (0x85 in 81..9F, 0x41 in 40..FC).
int TPDFEmbeddedCMap::CodeLength(std::string_view Text) const {
  const size_t Have = std::min<size_t>(Text.size(), 4);
  uint32_t Code = 0;
  for (size_t N = 1; N <= Have; ++N) {
    Code = (Code << 8) | uint8_t(Text[N - 1]);
    for (const TSpace& S : FSpaces) {
      if (S.Length != int(N)) continue;
      bool In = true;
      for (size_t B = 0; B < N && In; ++B) {
        const int Shift = int(8 * (N - 1 - B));
        const uint32_t V = (Code >> Shift) & 0xFF;
        In = V >= ((S.Low >> Shift) & 0xFF) && V <= ((S.High >> Shift) & 0xFF);
      }
      if (In) return int(N);
    }
  }
  // No code space holds the bytes: the shortest one whose first byte fits.
  int Shortest = 0;
  for (const TSpace& S : FSpaces) {
    const int Shift = 8 * (S.Length - 1);
    const uint32_t First = uint8_t(Text[0]);
    if (First >= ((S.Low >> Shift) & 0xFF) && First <= ((S.High >> Shift) & 0xFF) &&
        (Shortest == 0 || S.Length < Shortest))
      Shortest = S.Length;
  }
  // A first byte that fits no space is read as a one-byte code.
  return Shortest ? Shortest : 1;
}

void TPDFEmbeddedCMap::CIDs(std::string_view Text, TBrakaPDFCodeList& Out, std::vector<bool>* WordSpaces) const {
  Out.clear();
  if (WordSpaces) WordSpaces->clear();
  for (size_t Pos = 0; Pos < Text.size();) {
    // Capped at the bytes left, so a truncated code at the end is looked up with the shorter
    // length.
    const int N = std::min<int>(CodeLength(Text.substr(Pos)), int(Text.size() - Pos));
    uint32_t Code = 0;
    for (int B = 0; B < N; ++B) Code = (Code << 8) | uint8_t(Text[Pos + size_t(B)]);
    Out.push_back(CIDOf(Code, N));
    // Only a one-byte code 32 counts as a word space.
    if (WordSpaces) WordSpaces->push_back(N == 1 && Code == 32);
    Pos += size_t(N);
  }
}

}  // namespace kfv
