// The T.4/T.6 code tables line by line: shape (prefix-free, every run length
// present once), a hand-typed sample from the Recommendation, and decoding of
// every code through the peek window.
#include "engine/images/t4_codes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kfv {
namespace {

// Word renders a code as its bit string, most significant bit first, with exactly Bits digits so
// that leading zeros show: Code 7 with Bits 4 gives "0111".
std::string Word(const TT4Code& c) {
  std::string s;
  for (int i = c.Bits - 1; i >= 0; --i) s += ((c.Code >> i) & 1) ? '1' : '0';
  return s;
}

// ColourCodes gathers every codeword one colour's decoder must tell apart: the terminating and
// make-up tables of that colour, the extended make-up table shared by both colours, and EOL with
// run 0. Prefix-freeness must hold across this whole set, not just within each table.
std::vector<TT4Code> ColourCodes(bool Black) {
  std::vector<TT4Code> v;
  for (const TT4Code& c : Black ? kT4BlackTerminating : kT4WhiteTerminating) v.push_back(c);
  for (const TT4Code& c : Black ? kT4BlackMakeUp : kT4WhiteMakeUp) v.push_back(c);
  for (const TT4Code& c : kT4ExtendedMakeUp) v.push_back(c);
  v.push_back(TT4Code{kT4EOLCode, kT4EOLBits, 0});
  return v;
}

TEST(T4Codes, RunLengthsAreCompleteAndInOrder) {
  for (int r = 0; r < 64; ++r) {
    EXPECT_EQ(kT4WhiteTerminating[r].Run, r);
    EXPECT_EQ(kT4BlackTerminating[r].Run, r);
  }
  // Make-up runs go 64, 128, up to 1728 (i = 26 gives 64 × 27). The extended runs continue from
  // 1792 in steps of 64, and i = 12 gives 1792 + 768 = 2560.
  for (int i = 0; i < 27; ++i) {
    EXPECT_EQ(kT4WhiteMakeUp[i].Run, 64 * (i + 1));
    EXPECT_EQ(kT4BlackMakeUp[i].Run, 64 * (i + 1));
  }
  for (int i = 0; i < 13; ++i) EXPECT_EQ(kT4ExtendedMakeUp[i].Run, 1792 + 64 * i);
}

TEST(T4Codes, EachColourIsPrefixFreeAndFitsThePeekWindow) {
  for (bool black : {false, true}) {
    const auto v = ColourCodes(black);
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_GE(v[i].Bits, 2);
      // The upper bound is the longest code of each colour, 13 bits for black and 12 for white, so
      // that one peek of the window always holds a whole code.
      EXPECT_LE(v[i].Bits, black ? 13 : 12);
      for (size_t j = 0; j < v.size(); ++j) {
        if (i == j) continue;
        const std::string a = Word(v[i]), b = Word(v[j]);
        // The compare tests whether a is a prefix of b. If it were, a decoder matching bit by bit
        // would stop at the shorter code and never reach the longer one.
        EXPECT_FALSE(b.compare(0, a.size(), a) == 0) << (black ? "black " : "white ") << a << " prefixes " << b;
      }
    }
  }
  const auto m = T4ModeCodes();
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < m.size(); ++j) {
      if (i == j) continue;
      // The mode codes are wrapped as TT4Code with run 0 only so that Word can print them.
      const TT4Code a{m[i].Code, m[i].Bits, 0}, b{m[j].Code, m[j].Bits, 0};
      EXPECT_FALSE(Word(b).compare(0, m[i].Bits, Word(a)) == 0);
    }
}

// Typed from ITU-T T.4 Tables 2, 3 and 4 (and T.6 for the extension).
TEST(T4Codes, SampleFromTheRecommendation) {
  struct Row {
    const TT4Code& Code;
    const char* Expected;
  };
  const Row rows[] = {
      {kT4WhiteTerminating[0], "00110101"},  {kT4WhiteTerminating[1], "000111"},
      {kT4WhiteTerminating[2], "0111"},      {kT4WhiteTerminating[13], "000011"},
      {kT4WhiteTerminating[29], "00000010"}, {kT4WhiteTerminating[45], "00000100"},
      {kT4WhiteTerminating[63], "00110100"}, {kT4BlackTerminating[0], "0000110111"},
      {kT4BlackTerminating[2], "11"},        {kT4BlackTerminating[3], "10"},
      {kT4BlackTerminating[15], "000011000"}, {kT4BlackTerminating[18], "0000001000"},
      {kT4BlackTerminating[24], "00000010111"}, {kT4BlackTerminating[52], "000000100100"},
      {kT4BlackTerminating[63], "000001100111"}, {kT4WhiteMakeUp[0], "11011"},
      {kT4WhiteMakeUp[25], "011000"},        {kT4WhiteMakeUp[26], "010011011"},
      {kT4BlackMakeUp[0], "0000001111"},     {kT4BlackMakeUp[7], "0000001101100"},
      {kT4BlackMakeUp[26], "0000001100101"}, {kT4ExtendedMakeUp[0], "00000001000"},
      {kT4ExtendedMakeUp[2], "00000001101"}, {kT4ExtendedMakeUp[12], "000000011111"},
  };
  for (const Row& r : rows) EXPECT_EQ(Word(r.Code), r.Expected) << "run " << r.Code.Run;

  struct ModeRow {
    TT4Mode Mode;
    const char* Expected;
    int Offset;
  };
  const ModeRow modes[] = {{TT4Mode::Pass, "0001", 0}, {TT4Mode::Horizontal, "001", 0}, {TT4Mode::V0, "1", 0},
                           {TT4Mode::VR1, "011", 1},   {TT4Mode::VR2, "000011", 2},     {TT4Mode::VR3, "0000011", 3},
                           {TT4Mode::VL1, "010", -1},  {TT4Mode::VL2, "000010", -2},    {TT4Mode::VL3, "0000010", -3},
                           {TT4Mode::Extension, "0000001", 0}};
  for (const ModeRow& r : modes) {
    const std::string w = r.Expected;
    // The expected word is packed into an integer and shifted left so it fills the top of the
    // kT4ModePeekBits window, with zeros after it. For example, "011" becomes 011 followed by
    // zeros.
    uint32_t peek = 0;
    for (char c : w) peek = (peek << 1) | (c == '1');
    peek <<= kT4ModePeekBits - int(w.size());
    const TT4ModeCode m = T4DecodeMode(peek);
    EXPECT_EQ(m.Mode, r.Mode) << w;
    // Bits must equal the word's length so that the caller moves the bit reader exactly past the
    // mode code.
    EXPECT_EQ(m.Bits, w.size()) << w;
    EXPECT_EQ(m.Offset, r.Offset) << w;
  }
  EXPECT_EQ(T4DecodeMode(0).Mode, TT4Mode::Invalid);  // the start of an EOL
}

TEST(T4Codes, EveryCodeDecodesThroughThePeekWindowWhateverFollows) {
  // A fixed seed keeps the trailing bits, and so any failure, the same on every run.
  std::mt19937 rng(17);
  for (bool black : {false, true}) {
    for (const TT4Code& c : ColourCodes(black)) {
      for (int trial = 0; trial < 8; ++trial) {
        // rest is the count of window bits after the code. Filling them at random checks that the
        // decoder judges by the leading c.Bits bits alone. When rest is 0, the mask is 0 and
        // nothing is added.
        const int rest = kT4RunPeekBits - c.Bits;
        const uint32_t peek = (uint32_t(c.Code) << rest) | (rng() & ((1u << rest) - 1));
        const TT4Run r = T4DecodeRun(black, peek);
        EXPECT_EQ(r.Bits, c.Bits);
        // EOL sits in both colour lists. It is checked by its kind, since its run of 0 would
        // otherwise pass as a terminating run.
        if (c.Bits == kT4EOLBits && c.Code == kT4EOLCode) {
          EXPECT_EQ(r.Kind, TT4Run::EOL);
        } else {
          EXPECT_EQ(r.Run, c.Run);
          // Runs below 64 must come back as terminating. Every run from 64 up, extended make-up
          // included, must come back as make-up.
          EXPECT_EQ(r.Kind, c.Run < 64 ? TT4Run::Terminating : TT4Run::MakeUp);
        }
      }
    }
  }
  // Thirteen 0 bits are no code of either colour.
  EXPECT_EQ(T4DecodeRun(false, 0).Kind, TT4Run::Invalid);
  EXPECT_EQ(T4DecodeRun(true, 0).Kind, TT4Run::Invalid);
}

}  // namespace
}  // namespace kfv
