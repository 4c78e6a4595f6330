// The charstring interpreters as command lists, the replay into shapes, and
// the limits that keep hostile programs bounded.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/fonts/type1_decoder.h"
#include "tests/engine/fonts/font_outline_oracle.h"
#include "tests/engine/fonts/font_program_builders.h"
#include "tests/thread_cpu_time.h"

namespace kfv {
namespace {

using namespace font_test;
using Lines = std::vector<std::string>;

// Copies the decoder's latest command list into plain strings so cases can compare it with a Lines
// literal, one entry per interpreted command such as "rlineto(1,2)".
Lines Texts(const TPDFType1Decoder& D) {
  Lines out;
  const auto list = D.CharStack();
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

// The standard flex and hint replacement subroutines 0-3.
std::vector<std::pair<int, std::string>> StandardSubrs() {
  // Subroutine 0 ends flex by calling other subroutine 0 with three arguments, popping twice and
  // setting the current point. Subroutines 1 and 2 start flex and mark each point. Subroutine 3
  // only returns and serves hint replacement.
  return {{0, Cs({3, 0}, CsEsc(16)) + CsEsc(17) + CsEsc(17) + CsEsc(33) + CsOp(11)},
          {1, Cs({0, 1}, CsEsc(16)) + CsOp(11)},
          {2, Cs({0, 2}, CsEsc(16)) + CsOp(11)},
          {3, CsOp(11)}};
}

// Type 1: glyph "X" with Text, plus the named glyphs; subroutines 0-3 standard.
Lines Type1(const std::string& Text, std::vector<std::pair<int, std::string>> Subrs = {},
            std::vector<std::pair<std::string, std::string>> Glyphs = {}) {
  // The standard subroutines come first and the caller's are appended, so callers give theirs
  // indices above 3.
  TType1Builder b;
  b.Subrs = StandardSubrs();
  b.Subrs.insert(b.Subrs.end(), Subrs.begin(), Subrs.end());
  b.Glyphs = Glyphs;
  // The glyph under test is always named "X" and added after the caller's named glyphs, which stay
  // reachable for seac.
  b.Glyphs.push_back({"X", Text});
  TPDFType1Decoder d;
  // The steps run in this order and their results go unchecked, so a failed load shows up only as
  // a command list that differs from the expected one.
  d.LoadPFBFromString(b.Pfb());
  d.DecodeFontDict();
  d.DecodeEncryptedPortion();
  d.DecodeCharstring("X");
  return Texts(d);
}

// Type 2: glyph 1 of a bare CFF.
Lines Type2(const std::string& Text, TCffBuilder B = {}) {
  // A .notdef that is only endchar becomes glyph 0 and Text becomes glyph 1. Glyphs the builder
  // already holds shift up by one: with two given charstrings, they end up as glyphs 2 and 3.
  B.CharStrings.insert(B.CharStrings.begin(), CsOp(14));
  if (B.CharStrings.size() == 1)
    B.CharStrings.push_back(Text);
  else
    B.CharStrings.insert(B.CharStrings.begin() + 1, Text);
  // The load result is ignored here, as in the Type 1 helper; "GID:1" selects the inserted Text by
  // index.
  TPDFType1Decoder d;
  TMemoryStream s(B.Build());
  d.LoadCFFFromStream(s);
  d.DecodeCharstring("GID:1");
  return Texts(d);
}

// The flex sequence is callsubr 1, seven rmoveto points each followed by callsubr 2, then callsubr
// 0 with height 50 and end point (260,100). The end x is 100 plus the x moves 10+20+30+40+30+20+10
// = 160, giving 260.
TEST(CharstringTest, Type1Flex) {
  std::string flex = Cs({0, 500}, CsOp(13)) + Cs({100, 100}, CsOp(21)) + Cs({1}, CsOp(10));
  // The first point is the flex reference point; the expected flex line lists all seven relative
  // moves.
  const int points[7][2] = {{10, 0}, {20, 5}, {30, 10}, {40, 0}, {30, -10}, {20, -5}, {10, 0}};
  std::string six = flex;
  for (int k = 0; k < 7; ++k) {
    const std::string p = Cs({points[k][0], points[k][1]}, CsOp(21)) + Cs({2}, CsOp(10));
    flex += p;
    // The six-point variant leaves out the last point, so callsubr 0 finds too few points and no
    // flex is written.
    if (k < 6) six += p;
  }
  // 50, 260 and 100 are the arguments of subroutine 0, and the trailing 0 is the subroutine number
  // that callsubr pops.
  const std::string end = Cs({50, 260, 100, 0}, CsOp(10)) + CsOp(14);
  EXPECT_EQ(Type1(flex + end), (Lines{"hsbw(0,500)", "rmoveto(100,100)", "flex(10,0,20,5,30,10,40,0,30,-10,20,-5,10,0)",
                                      "setcurrentpoint(260,100)", "endchar"}));
  // Six points: no flex, the points are lost.
  EXPECT_EQ(Type1(six + end), (Lines{"hsbw(0,500)", "rmoveto(100,100)", "setcurrentpoint(260,100)", "endchar"}));
  // hmoveto and vmoveto are flex points too.
  std::string mixed = Cs({0, 500}, CsOp(13)) + Cs({1}, CsOp(10)) + Cs({10}, CsOp(22)) + Cs({2}, CsOp(10)) +
                      Cs({10}, CsOp(4)) + Cs({2}, CsOp(10));
  // The first flex point comes from hmoveto (10,0) and the second from vmoveto (0,10); five
  // rmoveto(1,1) calls complete the seven points. Index 1 is read because no rmoveto comes before
  // callsubr 1.
  for (int k = 2; k < 7; ++k) mixed += Cs({1, 1}, CsOp(21)) + Cs({2}, CsOp(10));
  EXPECT_EQ(Type1(mixed + end)[1], "flex(10,0,0,10,1,1,1,1,1,1,1,1,1,1)");
}

// The "cut" case shows that a 255 prefix with only two bytes left is dropped. The next bytes 0x20
// and 0x21 then read as one-byte numbers 32-139 = -107 and 33-139 = -106.
TEST(CharstringTest, Type1OperatorsAndOperands) {
  // Every case's Text follows this hsbw, so every expected list begins with hsbw(5,500).
  const std::string head = Cs({5, 500}, CsOp(13));
  // The cases show that division by zero yields 0 (10 div 0 gives the second 0) and that a missing
  // operand reads as 0 while the command is still written.
  struct Case {
    const char* Name;
    std::string Text;
    Lines Expected;
  } cases[] = {
      {"hint replacement calls subroutine 3, the number stays",
       Cs({7, 1, 3}, CsEsc(16)) + CsEsc(17) + CsOp(10) + Cs({1, 2}, CsOp(5)),
       {"hsbw(5,500)", "7", "rlineto(1,2)"}},
      {"div", Cs({7, 2}, CsEsc(12)) + Cs({10, 0}, CsEsc(12)) + CsOp(5), {"hsbw(5,500)", "rlineto(3.5,0)"}},
      {"too few operands read 0 and keep the commands",
       Cs({10, 20}, CsOp(5)) + CsOp(5) + CsOp(8),
       {"hsbw(5,500)", "rlineto(10,20)", "rlineto(0,0)", "rrcurveto(0,0,0,0,0,0) rr"}},
      {"lines and curves",
       Cs({3}, CsOp(6)) + Cs({4}, CsOp(7)) + Cs({1, 2, 3, 4}, CsOp(30)) + Cs({1, 2, 3, 4}, CsOp(31)),
       {"hsbw(5,500)", "rlineto(3,0)", "rlineto(0,4)", "rrcurveto(0,1,2,3,4,0) vh", "rrcurveto(1,0,2,3,0,4) hv"}},
      {"hints",
       Cs({1, 2}, CsOp(1)) + Cs({3, 4}, CsOp(3)) + Cs({1, 2, 3, 4, 5, 6}, CsEsc(2)) + CsEsc(0),
       {"hsbw(5,500)", "hstem(1,2)", "vstem(3,4)", "1", "2", "3", "4", "5", "6", "hstem3", "dotsection"}},
      {"sbw and moves",
       Cs({1, 2, 3, 4}, CsEsc(7)) + Cs({6}, CsOp(22)) + Cs({7}, CsOp(4)) + CsOp(9),
       {"hsbw(5,500)", "sbw(1,2,3,4)", "rmoveto(6,0)", "rmoveto(0,7)", "closepath"}},
      {"an empty other-subroutine stack pops 0",
       CsEsc(17) + CsEsc(17) + CsEsc(33),
       {"hsbw(5,500)", "setcurrentpoint(0,0)"}},
      {"unknown other subroutines leave their arguments", Cs({8, 9, 2, 12}, CsEsc(16)), {"hsbw(5,500)", "8", "9"}},
      {"two- and five-byte numbers",
       Cs({-500, -5000}, CsOp(5)) + Cs({70000, 1131}, CsOp(5)),
       {"hsbw(5,500)", "rlineto(-500,-5000)", "rlineto(70000,1131)"}},
      {"a number cut by the end is not read", std::string(1, char(255)) + "\x20\x21", {"hsbw(5,500)", "-107", "-106"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Type1(head + c.Text), c.Expected) << c.Name;
}

// 65 and 194 are the StandardEncoding codes of A and acute. The composed list inlines the base
// glyph's commands, then a seac(asb,adx,ady) marker, then the accent's commands.
TEST(CharstringTest, Type1SeacComposesFromStandardEncodingNames) {
  const std::vector<std::pair<std::string, std::string>> glyphs = {
      {"A", Cs({20, 600}, CsOp(13)) + Cs({1, 2}, CsOp(21)) + CsOp(14)},
      {"acute", Cs({30, 300}, CsOp(13)) + Cs({3, 4}, CsOp(21)) + CsOp(14)}};
  // The leading hsbw belongs to X; the second hsbw(20,600) starts the inlined base glyph A.
  EXPECT_EQ(Type1(Cs({20, 600}, CsOp(13)) + Cs({30, 200, 100, 65, 194}, CsEsc(6)), {}, glyphs),
            (Lines{"hsbw(20,600)", "hsbw(20,600)", "rmoveto(1,2)", "endchar", "seac(30,200,100)", "hsbw(30,300)",
                   "rmoveto(3,4)", "endchar"}));
  // Code 5 has no StandardEncoding name: nothing is composed.
  EXPECT_EQ(Type1(Cs({20, 600}, CsOp(13)) + Cs({30, 200, 100, 65, 5}, CsEsc(6)), {}, glyphs), (Lines{"hsbw(20,600)"}));
}

// Worked numbers from the cases: 0x00018000/65536 gives 1.5. For 0xfffe4000 the signed whole part
// is -2 and the fraction 0x4000 is 0.25, giving -1.75. hflex with 1,2,10,3,4,5,6 fills dy5 with
// -10, so the curve returns to its starting height. In flex1 the larger of the summed |dx| (3) and
// |dy| (40) decides that the last operand is dy6, and dx6 becomes -3 so the net x is zero.
TEST(CharstringTest, Type2Operators) {
  struct Case {
    const char* Name;
    std::string Text;
    Lines Expected;
  } cases[] = {
      {"a 16.16 number", std::string("\xff\x00\x01\x80\x00", 5) + CsNum(0) + CsOp(21), {"rmoveto(1.5,0)"}},
      {"a negative 16.16 number: a signed whole part and a fraction above it",
       std::string("\xff\xff\xfe\x40\x00", 5) + Cs2({-2000}, CsOp(21)),
       {"rmoveto(-1.75,-2000)"}},
      {"three operands: the first is the width", Cs({99, 10, 20}, CsOp(21)), {"rmoveto(10,20)"}},
      {"two operands leave the width to come",
       Cs({10, 20}, CsOp(21)) + Cs({99, 30}, CsOp(22)),
       {"rmoveto(10,20)", "rmoveto(30,0)"}},
      {"width taken, an odd rmoveto drops its bottom",
       Cs({99, 5}, CsOp(22)) + Cs({7, 10, 20}, CsOp(21)),
       {"rmoveto(5,0)", "rmoveto(10,20)"}},
      {"vmoveto", Cs({99, 5}, CsOp(4)), {"rmoveto(0, 5)"}},
      {"lines",
       Cs({1, 2, 3, 4}, CsOp(5)) + Cs({1, 2, 3}, CsOp(6)) + Cs({1, 2}, CsOp(7)),
       {"rlineto(1,2)", "rlineto(3,4)", "rlineto(1,0)", "rlineto(0,2)", "rlineto(3,0)", "rlineto(0,1)",
        "rlineto(2,0)"}},
      {"rcurveline and rlinecurve",
       Cs({1, 2, 3, 4, 5, 6, 7, 8}, CsOp(24)) + Cs({1, 2, 3, 4, 5, 6, 7, 8}, CsOp(25)),
       {"rrcurveto(1,2,3,4,5,6) cl", "rlineto(7,8)", "rlineto(1,2)", "rrcurveto(3,4,5,6,7,8) lc"}},
      {"vvcurveto and hhcurveto with an odd count",
       Cs({9, 1, 2, 3, 4, 5, 6, 7, 8}, CsOp(26)) + Cs({9, 1, 2, 3, 4}, CsOp(27)),
       {"rrcurveto(9,1,2,3,0,4) vv", "rrcurveto(0,5,6,7,0,8) vv", "rrcurveto(1,9,2,3,4,0) hh"}},
      {"vhcurveto, four and five",
       Cs({1, 2, 3, 4}, CsOp(30)) + Cs({1, 2, 3, 4, 5}, CsOp(30)),
       {"rrcurveto(0,1,2,3,4,0) vh1", "rrcurveto(0,1,2,3,4,5) vh5"}},
      {"vhcurveto, nine",
       Cs({1, 2, 3, 4, 5, 6, 7, 8, 9}, CsOp(30)),
       {"rrcurveto(0,1,2,3,4,0) vh3", "rrcurveto(5,0,6,7,9,8) vh5"}},
      {"hvcurveto, twelve",
       Cs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, CsOp(31)),
       {"rrcurveto(1,0,2,3,0,4) hv2", "rrcurveto(0,5,6,7,8,0) hv1", "rrcurveto(9,0,10,11,0,12) hv2"}},
      {"curves of another count write nothing",
       Cs({1, 2, 3, 4, 5, 6}, CsOp(31)) + Cs({1, 2}, CsOp(5)),
       {"rlineto(1,2)"}},
      {"reserved operators", Cs({1}, CsOp(9)) + Cs({2, 3}, CsOp(5)), {"Unknown: 9", "rlineto(2,3)"}},
      {"hflex ends at its starting height",
       Cs({1, 2, 10, 3, 4, 5, 6}, CsEsc(34)),
       {"t2flex(1,0,2,10,3,0,4,0,5,-10,6,0,50)"}},
      {"flex1 with more height than width",
       Cs({1, 10, 1, 10, 1, 10, 0, 10, 0, 0, 7}, CsEsc(37)),
       {"t2flex(1,10,1,10,1,10,0,10,0,0,-3,7,50)"}},
      {"flex1 with more width than height",
       Cs({10, 1, 10, 1, 10, 1, 10, 0, 10, 0, 7}, CsEsc(37)),
       {"t2flex(10,1,10,1,10,1,10,0,10,0,7,-3,50)"}},
      {"hflex1", Cs({1, 2, 3, 4, 5, 6, 7, 8, 9}, CsEsc(36)), {"t2flex(1,2,3,4,5,0,6,0,7,8,9,-14,50)"}},
      {"flex", Cs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, CsEsc(35)), {"t2flex(1,2,3,4,5,6,7,8,9,10,11,12,13)"}},
  };
  // Type 2 lists always open with hsbw(0,0), since the width is not written as a command; it is
  // prepended to each case's expected tail.
  for (const Case& c : cases) {
    Lines expected = {"hsbw(0,0)"};
    expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
    EXPECT_EQ(Type2(c.Text), expected) << c.Name;
  }
}

// Operators are named by their effect on the stack. In ifelse, s1 s2 v1 v2 yields s2 only when v1
// > v2: (10,20,1,1) gives 10 and (10,20,2,1) gives 20. The huge roll shifts by 30001*30001 =
// 900060001, which is 1 mod 3, so 1 2 3 becomes 3 1 2 and the drop leaves 3 1. sqrt of -4 yields
// 0. A roll over nine items when only three remain leaves the stack unchanged.
TEST(CharstringTest, Type2Arithmetic) {
  // Each case leaves two values that rlineto writes.
  struct Case {
    const char* Name;
    std::string Text;
    const char* Line;
  } cases[] = {
      {"and or not", Cs({1, 0}, CsEsc(3)) + Cs({1, 0}, CsEsc(4)) + CsEsc(5), "rlineto(0,0)"},
      {"abs add sub", Cs({-3}, CsEsc(9)) + Cs({4, 9}, CsEsc(11)) + CsEsc(10) + CsNum(0), "rlineto(-2,0)"},
      {"div neg", Cs({7, 2}, CsEsc(12)) + CsEsc(14) + Cs({5, 0}, CsEsc(12)), "rlineto(-3.5,0)"},
      {"div keeps six decimals", Cs({1, 3}, CsEsc(12)) + Cs({2, 3}, CsEsc(12)), "rlineto(0.333333,0.666667)"},
      {"eq drop", Cs({4, 4}, CsEsc(15)) + Cs({9, 9}, CsEsc(18)), "rlineto(1,9)"},
      {"put get", Cs({42, 3}, CsEsc(20)) + Cs({3}, CsEsc(21)) + Cs({7, 40}, CsEsc(20)) + Cs({40}, CsEsc(21)) + CsNum(5),
       "rlineto(42,5)"},
      {"ifelse takes the first when not greater", Cs({10, 20, 1, 1}, CsEsc(22)) + Cs({10, 20, 2, 1}, CsEsc(22)),
       "rlineto(10,20)"},
      {"mul sqrt", Cs({6, 7}, CsEsc(24)) + Cs({-4}, CsEsc(26)), "rlineto(42,0)"},
      {"dup exch", Cs({5}, CsEsc(27)) + Cs({1, 2}, CsEsc(28)) + CsEsc(18), "rlineto(5,5)"},
      {"exch", Cs({1, 2}, CsEsc(28)), "rlineto(2,1)"},
      {"sqrt", Cs({16}, CsEsc(26)) + Cs({9}, CsEsc(26)), "rlineto(4,3)"},
      {"index", Cs({8, 9, 1}, CsEsc(29)) + Cs({-1}, CsEsc(29)) + CsEsc(18) + CsEsc(18) + Cs({7}, CsEsc(29)),
       "rlineto(8,9)"},
      {"roll up", Cs({1, 2, 3, 3, 1}, CsEsc(30)) + CsEsc(18), "rlineto(3,1)"},
      {"roll down", Cs({1, 2, 3, 3, -1}, CsEsc(30)) + CsEsc(18), "rlineto(2,3)"},
      {"roll by a huge amount", Cs2({1, 2, 3, 3, 30001, 30001}, CsEsc(24)) + CsEsc(30) + CsEsc(18), "rlineto(3,1)"},
      {"roll of more than the stack", Cs({1, 2, 3, 9, 1}, CsEsc(30)) + CsEsc(18), "rlineto(1,2)"},
      {"mul beyond the 32-bit range is clamped", Cs2({30000, 30000}, CsEsc(24)) + Cs2({30000}, CsEsc(24)) + CsNum(0),
       "rlineto(2147483648,0)"},
  };
  // Each case's Text runs first, then rlineto (operator 5) writes the two values it left on the
  // stack.
  for (const Case& c : cases) EXPECT_EQ(Type2(c.Text + CsOp(5)), (Lines{"hsbw(0,0)", c.Line})) << c.Name;
  // random is reproducible and in (0, 1].
  const Lines a = Type2(CsEsc(23) + CsNum(0) + CsOp(5)), b = Type2(CsEsc(23) + CsNum(0) + CsOp(5));
  // Only reproducibility is asserted: two fresh decoders give identical lines, so random does not
  // depend on earlier loads.
  EXPECT_EQ(a, b);
}

// The mask takes one byte per eight stems, rounded up, and shows one flag per stem: 0xa0 over
// three stems reads 1,0,1. An odd operand count on the first stack-clearing operator makes its
// bottom value the width (99 or 71), which is dropped. Operands left before hintmask declare
// vertical stems. A single operand that cannot form a pair declares none, so the mask keeps only
// the stems counted so far.
TEST(CharstringTest, Type2HintMasks) {
  struct Case {
    const char* Name;
    std::string Text;
    Lines Expected;
  } cases[] = {
      {"three stem pairs, one mask byte",
       Cs({1, 2, 3, 4, 5, 6}, CsOp(18)) + CsOp(19) + "\xa0" + Cs({1, 2}, CsOp(5)),
       {"hstem(1,2,3,4,5,6)", "hintmask(1,0,1)", "rlineto(1,2)"}},
      {"a width before the stems",
       Cs({99, 1, 2}, CsOp(1)) + CsOp(20) + "\x80" + Cs({1, 2}, CsOp(5)),
       {"hstem(1,2)", "cntrmask(1)", "rlineto(1,2)"}},
      {"operands before hintmask are vertical stems",
       Cs({1, 2, 3, 4}, CsOp(1)) + Cs({5, 6}, CsOp(19)) + "\xc0" + Cs({1, 2}, CsOp(5)),
       {"hstem(1,2,3,4)", "vstem(5,6)", "hintmask(1,1,0)", "rlineto(1,2)"}},
      {"no stems: hintmask has no mask bytes", CsOp(19) + Cs({1, 2}, CsOp(5)), {"hintmask()", "rlineto(1,2)"}},
      {"no stems: cntrmask has none either", CsOp(20) + Cs({1, 2}, CsOp(5)), {"cntrmask()", "rlineto(1,2)"}},
      {"a lone width before a mask declares no stem",
       Cs({71}, CsOp(20)) + Cs({62, 280}, CsOp(21)),
       {"vstem()", "cntrmask()", "rmoveto(62,280)"}},
      {"an operator left without operands declares no stem",
       Cs({99, 7}, CsOp(1)) + Cs({3}, CsOp(3)) + CsOp(19) + "\x80" + Cs({1, 2}, CsOp(5)),
       {"hstem(99,7)", "vstem()", "hintmask(1)", "rlineto(1,2)"}},
      {"a mask past the end reads zero", Cs({1, 2}, CsOp(1)) + CsOp(19), {"hstem(1,2)", "hintmask(0)"}},
  };
  // The common hsbw(0,0) goes in front of each case's expected lines.
  for (const Case& c : cases) {
    Lines expected = {"hsbw(0,0)"};
    expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
    EXPECT_EQ(Type2(c.Text), expected) << c.Name;
  }
}

// Stems declared inside subroutines count for the glyph's masks: nine stems
// in a global subroutine make a two-byte mask.
TEST(CharstringTest, Type2HintCountIsOneForTheWholeGlyph) {
  // Nine hstemhm pairs at x 0,10,...,80 with width 5 live in the only global subroutine, and local
  // subroutine 0 adds one vstemhm pair.
  TCffBuilder b;
  std::string stems;
  for (int k = 0; k < 9; ++k) stems += CsNum(10 * k) + CsNum(5);
  b.GlobalSubrs = {stems + CsOp(18) + CsOp(11)};
  b.LocalSubrs = {Cs({1, 2}, CsOp(23)) + CsOp(11)};
  // Calling global 0 through bias 107 declares nine stems, so the first hintmask reads the two
  // bytes 0xff 0x80, giving nine 1 flags. Local 0 then adds a tenth stem, still within two bytes,
  // so the second mask shows ten zeros.
  const Lines lines = Type2(Cs({-107}, CsOp(29)) + CsOp(19) + "\xff\x80" + Cs({-107}, CsOp(10)) + CsOp(19) +
                                std::string(2, '\0') + Cs({1, 2}, CsOp(5)),
                            b);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "hintmask(1,1,1,1,1,1,1,1,1)");
  EXPECT_EQ(lines[3], "vstem(1,2)");
  EXPECT_EQ(lines[4], "hintmask(0,0,0,0,0,0,0,0,0,0)");
  EXPECT_EQ(lines[5], "rlineto(1,2)");
}

// Each list takes the bias of its own count: local and global counts on
// either side of a boundary.
TEST(CharstringTest, Type2SubroutineBias) {
  // Each pair puts one list just below and the other at a bias boundary: 1239 against 1240, and
  // 33899 against 33900.
  const std::pair<int, int> counts[] = {{1239, 1240}, {1240, 1239}, {33899, 33900}, {33900, 33899}};
  for (const auto& [local, global] : counts) {
    SCOPED_TRACE(std::to_string(local) + " local, " + std::to_string(global) + " global");
    TCffBuilder b;
    b.LocalSubrs.assign(size_t(local), CsOp(11));
    // Only entry 0 of each list draws, with a distinct line, so the output shows which list a call
    // reached.
    b.LocalSubrs[0] = Cs({7, 8}, CsOp(5)) + CsOp(11);
    b.GlobalSubrs.assign(size_t(global), CsOp(11));
    b.GlobalSubrs[0] = Cs({3, 4}, CsOp(5)) + CsOp(11);
    for (const int count : {local, global})
      EXPECT_EQ(CharstringSubrBias(count), count < 1240 ? 107 : count < 33900 ? 1131 : 32768);
    // Subtracting each list's own bias from the call operand reaches entry 0. With a mixed pair,
    // using one shared bias would miss entry 0 in one of the lists.
    EXPECT_EQ(Type2(Cs2({-CharstringSubrBias(local)}, CsOp(10)) + Cs2({-CharstringSubrBias(global)}, CsOp(29)), b),
              (Lines{"hsbw(0,0)", "rlineto(7,8)", "rlineto(3,4)"}));
  }
}

// An endchar with four operands after the width acts as seac: 500 is the width, then adx 200, ady
// 100, base code 65 and accent code 194. The codes are looked up by StandardEncoding name in the
// charset. The base's width 50 is dropped, and the accent's stem and endchar appear after the
// seac(0,200,100) marker. Code 5 has no name, so only endchar is written.
TEST(CharstringTest, Type2SeacFromEndchar) {
  TCffBuilder b;
  b.CharsetMode = 3;
  b.Charset = std::string{0, 0, 59, 0, 34, 0, 125};  // glyph 1 Z (the tested one), 2 A, 3 acute
  // After Type2 inserts .notdef and Text in front, these two charstrings become glyph 2 (A) and
  // glyph 3 (acute).
  b.CharStrings = {Cs({50, 1, 2}, CsOp(21)) + CsOp(14), Cs({3, 4}, CsOp(21)) + Cs({1, 2}, CsOp(1)) + CsOp(14)};
  EXPECT_EQ(Type2(Cs({500, 200, 100, 65, 194}, CsOp(14)), b),
            (Lines{"hsbw(0,0)", "rmoveto(1,2)", "endchar", "seac(0,200,100)", "rmoveto(3,4)", "hstem(1,2)", "endchar",
                   "endchar"}));
  EXPECT_EQ(Type2(Cs({200, 100, 65, 5}, CsOp(14)), b), (Lines{"hsbw(0,0)", "endchar"}));
}

// Programs that recurse or fan out end quickly with what they built.
TEST(CharstringTest, HostileProgramsStayBounded) {
  // CPU time of this thread bounds all the hostile programs together; the limit is checked at the
  // end.
  const double start = test_time::ThreadCpuSeconds();
  // Type 1: a self-recursive subroutine, a fan-out chain, A = seac(A, A).
  Type1(Cs({0, 500}, CsOp(13)) + Cs({5}, CsOp(10)), {{5, Cs({1, 1}, CsOp(5)) + Cs({5}, CsOp(10))}});
  std::vector<std::pair<int, std::string>> fan;
  // Each subroutine k from 10 to 39 calls k+1 twice, so an unbounded run would grow to about 2^30
  // calls. The command cap keeps the list short, and the lower bound shows that the chain did draw
  // before it was cut.
  for (int k = 10; k < 40; ++k) fan.push_back({k, Cs({1, 0}, CsOp(5)) + Cs({k + 1}, CsOp(10)) + Cs({k + 1}, CsOp(10))});
  const Lines fanned = Type1(Cs({0, 500}, CsOp(13)) + Cs({10}, CsOp(10)), fan);
  EXPECT_LE(fanned.size(), size_t(TPDFCharstringInterpreter::MaxCommands) + 2);
  EXPECT_GT(fanned.size(), 18u);
  // Glyph A composes itself as both base and accent, through code 65 twice.
  Type1(Cs({0, 500}, CsOp(13)) + Cs({0, 0, 0, 65, 65}, CsEsc(6)), {},
        {{"A", Cs({0, 500}, CsOp(13)) + Cs({0, 0, 0, 65, 65}, CsEsc(6))}});

  // Type 2: recursion, fan-out, a seac of itself, a huge mask.
  TCffBuilder self;
  // Local subroutine 0 calls itself through bias 107. Each of the ten nested calls that runs adds
  // one rlineto, giving hsbw plus ten lines.
  self.LocalSubrs = {Cs({1, 1}, CsOp(5)) + Cs({-107}, CsOp(10))};
  EXPECT_EQ(Type2(Cs({-107}, CsOp(10)), self).size(), 1u + 10u);
  TCffBuilder fanout;
  // Global subroutine k calls subroutine k+1 twice, with the operand k+1-107 under bias 107, so
  // the calls fan out exponentially through thirty levels.
  for (int k = 0; k < 30; ++k) fanout.GlobalSubrs.push_back(Cs({k + 1 - 107}, CsOp(29)) + Cs({k + 1 - 107}, CsOp(29)));
  Type2(Cs({-107}, CsOp(29)), fanout);
  TCffBuilder seac;
  seac.CharsetMode = 3;
  // With format 0 naming glyph 1 A (SID 34), the tested glyph is A and its seac of 65 and 65
  // points at itself.
  seac.Charset = std::string(1, '\0') + std::string{0, 34};  // glyph 1 is A
  Type2(Cs({0, 0, 65, 65}, CsOp(14)), seac);
  std::string stems;
  // Each hstemhm takes 48 numbers, which is 24 stems. After 2000 repeats the glyph declares 48000
  // stems, and its hintmask asks for 6000 mask bytes.
  for (int k = 0; k < 48; ++k) stems += CsNum(1);
  std::string many;
  for (int k = 0; k < 2000; ++k) many += stems + CsOp(18);
  Type2(many + CsOp(19) + Cs({1, 2}, CsOp(5)));
  EXPECT_LT(test_time::ThreadCpuSeconds() - start, 20.0);
}

// The glyph's own run and ten nested calls are interpreted, deeper calls not.
TEST(CharstringTest, Type2CallDepth) {
  // Subroutine k calls k+1 and the last one draws rlineto(4,5). With 10 subroutines the draw
  // happens at nesting depth 10 and appears; with 11 it is at depth 11 and only hsbw remains.
  for (const int nested : {10, 11}) {
    TCffBuilder b;
    for (int k = 0; k < nested - 1; ++k) b.LocalSubrs.push_back(Cs({k + 1 - 107}, CsOp(10)));
    b.LocalSubrs.push_back(Cs({4, 5}, CsOp(5)));
    const Lines lines = Type2(Cs({-107}, CsOp(10)), b);
    EXPECT_EQ(lines.size(), nested == 10 ? 2u : 1u) << nested;
  }
}

// Builds a command list directly with Begin per operator and AddArg per value, then replays it
// into a shape, without going through a charstring interpreter.
TPDFGenericShape Replayed(std::initializer_list<std::pair<TPDFCharOp, std::vector<double>>> Commands) {
  TPDFCharCommandList list;
  for (const auto& [op, args] : Commands) {
    list.Begin(op);
    for (double a : args) list.AddArg(a);
  }
  TPDFGenericShape shape;
  ReplayCharCommands(list, shape);
  return shape;
}

// Draws the shape with the identity transform onto a recording canvas and returns its segments.
TOutline ShapeOutline(const TPDFGenericShape& Shape) {
  TRecordingCanvas c;
  c.DrawShape(Shape, IdentityXForm());
  return c.Segs;
}

// Each segment's text is followed by "; ", so a shape with no segments gives an empty string.
std::string OutlineText(const TOutline& O) {
  std::string s;
  for (const TSeg& seg : O) s += SegText(seg) + "; ";
  return s;
}

// Each outline ends every contour with Z, even without closepath. hsbw(50,500) puts the start at x
// 50, so rmoveto 10 gives M 60 0. The accent lands at 50+200 = 250, y 100. The flex curves start
// from the reference point (110,100), and the summed moves reach (200,115) and then (260,100).
// t2flex's thirteenth value, 50, adds no point; the cumulative moves run from (1,2) to (36,42).
TEST(CharstringTest, ReplayIntoShapes) {
  using O = TPDFCharOp;
  struct Case {
    const char* Name;
    TPDFGenericShape Shape;
    const char* Expected;
  } cases[] = {
      {"hsbw then a move", Replayed({{O::hsbw, {50, 500}}, {O::rmoveto, {10, 0}}, {O::rlineto, {5, 5}}}),
       "M 60 0; L 65 5; Z; "},
      {"seac puts the accent at the base's side bearing plus the offset",
       Replayed({{O::hsbw, {50, 500}},
                 {O::seac, {0, 200, 100}},
                 {O::hsbw, {30, 300}},
                 {O::rmoveto, {0, 0}},
                 {O::rlineto, {1, 0}}}),
       "M 250 100; L 251 100; Z; "},
      {"sbw", Replayed({{O::sbw, {10, 20, 0, 0}}, {O::rmoveto, {1, 1}}, {O::closepath, {}}}), "M 11 21; Z; "},
      {"moves close the open contour",
       Replayed({{O::rmoveto, {0, 0}},
                 {O::rlineto, {1, 0}},
                 {O::hmoveto, {5}},
                 {O::rlineto, {0, 1}},
                 {O::vmoveto, {5}},
                 {O::closepath, {}}}),
       "M 0 0; L 1 0; Z; M 6 0; L 6 1; Z; M 6 6; Z; "},
      {"setcurrentpoint moves without drawing",
       Replayed({{O::rmoveto, {0, 0}}, {O::setcurrentpoint, {40, 50}}, {O::rlineto, {1, 1}}}), "M 0 0; L 41 51; Z; "},
      {"flex draws two curves from the reference point",
       Replayed({{O::rmoveto, {100, 100}}, {O::flex, {10, 0, 20, 5, 30, 10, 40, 0, 30, -10, 20, -5, 10, 0}}}),
       "M 100 100; C 130 105 160 115 200 115; C 230 105 250 100 260 100; Z; "},
      {"t2flex", Replayed({{O::rmoveto, {0, 0}}, {O::t2flex, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 50}}}),
       "M 0 0; C 1 2 4 6 9 12; C 16 20 25 30 36 42; Z; "},
      {"a curve without a move starts at the current point",
       Replayed({{O::hsbw, {7, 0}}, {O::rrcurveto, {1, 0, 1, 0, 1, 0}}}), "M 7 0; C 8 0 9 0 10 0; Z; "},
      {"hints and operands draw nothing", Replayed({{O::hstem, {1, 2}}, {O::Number, {5}}, {O::hintmask, {1}}}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OutlineText(ShapeOutline(c.Shape)), c.Expected) << c.Name;
}

// FontMatrix 0.002 gives a scaling of 2. Under the default charset, glyph 1 is "space", drawing
// rmoveto(10,20) and hlineto 5, and glyph 2 is "exclam", a lone rmoveto(1,1) with no endchar.
TEST(CharstringTest, RenderToCanvasCachesShapesAndComposesTheMatrix) {
  TCffBuilder b;
  b.CharStrings = {CsOp(14), Cs({10, 20}, CsOp(21)) + Cs({5}, CsOp(6)) + CsOp(14), Cs({1, 1}, CsOp(21))};
  b.TopExtra = DictReal(".002") + CsNum(0) + CsNum(0) + DictReal(".002") + CsNum(0) + CsNum(0) + DictOp(1207);
  TPDFType1Decoder d;
  TMemoryStream s(b.Build());
  ASSERT_TRUE(d.LoadCFFFromStream(s));
  EXPECT_DOUBLE_EQ(d.FontMatrixScaling(), 2.0);
  TRecordingCanvas first, second;
  double rx = 0, ry = 0;
  EXPECT_TRUE(d.RenderToCanvas(rx, ry, first, IdentityXForm(), "space"));
  // No endchar: False on the first build, True from the cache.
  EXPECT_FALSE(d.RenderToCanvas(rx, ry, first, IdentityXForm(), "exclam"));
  EXPECT_TRUE(d.RenderToCanvas(rx, ry, first, IdentityXForm(), "exclam"));
  // The command list of the last interpreted glyph is kept, to show that the later cached render
  // interprets nothing.
  const Lines exclam = Texts(d);
  // The origin (100,-50) is added before scaling by 2: x (100+10)*2+1000 = 1220 and y (-50+20)*2 =
  // -60.
  rx = 100;
  ry = -50;
  EXPECT_TRUE(d.RenderToCanvas(rx, ry, second, TranslateXForm(1000, 0), "space"));
  // The cached shape was drawn: no new command list.
  EXPECT_EQ(Texts(d), exclam);
  // Only the prefix is compared: space at scale 2, then exclam's single move to (2,2).
  EXPECT_EQ(OutlineText(first.Segs).substr(0, 29), "M 20 40; L 30 40; Z; M 2 2; Z");
  // translate(RX, RY) x scale x Mat: the offset is in the program's units.
  EXPECT_EQ(OutlineText(second.Segs), "M 1220 -60; L 1230 -60; Z; ");
  // An unknown name behaves like the glyph without endchar: false the first time, true once its
  // entry is cached.
  EXPECT_FALSE(d.RenderToCanvas(rx, ry, second, IdentityXForm(), "nosuchglyph"));
  EXPECT_TRUE(d.RenderToCanvas(rx, ry, second, IdentityXForm(), "nosuchglyph"));
}

}  // namespace
}  // namespace kfv

namespace kfv {
namespace {

// Contours sorted: FreeType draws a composed glyph's accent first.
TOutline Drawn(TPDFType1Decoder& D, const std::string& Name) {
  // Normalizing and sorting the contours makes the comparison independent of contour order.
  TRecordingCanvas canvas;
  double rx = 0, ry = 0;
  D.RenderToCanvas(rx, ry, canvas, IdentityXForm(), Name);
  return SortedContours(Normalize(canvas.Segs));
}

// Type 2 forms drawn by us and by FreeType from the same small CFF.
TEST(CharstringTest, Type2FormsAgreeWithFreeType) {
  // Most forms start with rmoveto(100,100), so every curve begins away from the origin.
  const std::string start = Cs({100, 100}, CsOp(21));
  const std::vector<std::pair<const char*, std::string>> forms = {
      {"hlineto odd", start + Cs({10, 20, 30}, CsOp(6))},
      {"hlineto even", start + Cs({10, 20, 30, 40}, CsOp(6))},
      {"vlineto odd", start + Cs({10, 20, 30}, CsOp(7))},
      {"vhcurveto 4", start + Cs({1, 2, 3, 4}, CsOp(30))},
      {"vhcurveto 5", start + Cs({1, 2, 3, 4, 5}, CsOp(30))},
      {"vhcurveto 8", start + Cs({1, 2, 3, 4, 5, 6, 7, 8}, CsOp(30))},
      {"vhcurveto 9", start + Cs({1, 2, 3, 4, 5, 6, 7, 8, 9}, CsOp(30))},
      {"hvcurveto 12", start + Cs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, CsOp(31))},
      {"hvcurveto 13", start + Cs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, CsOp(31))},
      {"vvcurveto odd", start + Cs({9, 1, 2, 3, 4, 5, 6, 7, 8}, CsOp(26))},
      {"hhcurveto even", start + Cs({1, 2, 3, 4, 5, 6, 7, 8}, CsOp(27))},
      {"rcurveline", start + Cs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, CsOp(24))},
      {"rlinecurve", start + Cs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, CsOp(25))},
      {"flex", start + Cs({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 50}, CsEsc(35))},
      {"hflex", start + Cs({10, 20, 30, 40, 50, 60, 70}, CsEsc(34))},
      {"hflex1", start + Cs({10, 20, 30, 40, 50, 60, 70, 80, 90}, CsEsc(36))},
      {"flex1 horizontal", start + Cs({50, 1, 50, 1, 50, 1, 50, 0, 50, 0, 7}, CsEsc(37))},
      {"flex1 vertical", start + Cs({1, 50, 1, 50, 1, 50, 0, 50, 0, 0, 7}, CsEsc(37))},
      {"width and stems", Cs({500, 10, 20, 30, 40}, CsOp(18)) + CsOp(19) + "\xc0" + start + Cs({5, 5}, CsOp(5))},
      {"stems in hintmask", Cs({10, 20}, CsOp(1)) + Cs({30, 40}, CsOp(19)) + "\xc0" + start + Cs({5, 5}, CsOp(5))},
      {"width, no stems, cntrmask", Cs({71}, CsOp(20)) + start + Cs({5, 5}, CsOp(5))},
      {"hmoveto with width", Cs({500, 30}, CsOp(22)) + Cs({5, 5}, CsOp(5))},
      {"vmoveto with width", Cs({500, 30}, CsOp(4)) + Cs({5, 5}, CsOp(5))},
      {"two contours", start + Cs({5, 5}, CsOp(5)) + Cs({50, 0}, CsOp(21)) + Cs({5, 5}, CsOp(5))},
      {"arithmetic", start + Cs({7, 3}, CsEsc(10)) + Cs({20, 5}, CsEsc(11)) + CsOp(5)},
      {"subroutines", start + Cs({-107}, CsOp(10)) + Cs({-107}, CsOp(29))},
      {"accent", Cs({500, 200, 100, 65, 194}, CsOp(14))},
      {"accent after stems", Cs({500, 1, 2}, CsOp(1)) + Cs({-80, 30, 65, 194}, CsOp(14))},
  };
  // The two subroutines are entry 0 of their lists, reached through bias 107 with the operand -107
  // in the "subroutines" form.
  TCffBuilder b;
  b.LocalSubrs = {Cs({1, 2}, CsOp(5)) + CsOp(11)};
  b.GlobalSubrs = {Cs({3, 4}, CsOp(5)) + CsOp(11)};
  b.CharStrings = {CsOp(14)};
  for (const auto& f : forms) b.CharStrings.push_back(f.second + CsOp(14));
  // The accents' components under ISOAdobe: glyph 34 is A, 125 acute.
  b.CharStrings.resize(130, CsOp(14));
  b.CharStrings[34] = Cs({10, 10}, CsOp(21)) + Cs({30, 40, -30}, CsOp(6)) + CsOp(14);
  b.CharStrings[125] = Cs({1, 1}, CsOp(21)) + Cs({3, 4}, CsOp(5)) + Cs({-3}, CsOp(6)) + CsOp(14);
  const std::string font = b.Build();
  TFreeTypeFace ft(font);
  ASSERT_TRUE(ft.Ok());
  TPDFType1Decoder d;
  TMemoryStream s(font);
  ASSERT_TRUE(d.LoadCFFFromStream(s));
  for (size_t i = 0; i < forms.size(); ++i) {
    TOutline ref;
    // Forms sit at glyph i+1 because glyph 0 is the endchar-only .notdef. An empty string from
    // CompareOutlines, with tolerance 0, means the outlines match exactly.
    ASSERT_TRUE(ft.Outline(int(i) + 1, ref)) << forms[i].first;
    EXPECT_EQ(CompareOutlines(Drawn(d, "GID:" + std::to_string(i + 1)), SortedContours(Normalize(ref)), 0), "")
        << forms[i].first;
  }
}

// Type 1 forms drawn by us and by FreeType from the same small program: the
// flex subroutines, seac, sbw, hint replacement, div and every path operator.
TEST(CharstringTest, Type1FormsAgreeWithFreeType) {
  // A closed 40-unit square drawn with hlineto, vlineto and hlineto from the current point.
  const std::string square =
      Cs({0, 0}, CsOp(21)) + Cs({40}, CsOp(6)) + Cs({40}, CsOp(7)) + Cs({-40}, CsOp(6)) + CsOp(9);
  std::string flex = Cs({10, 500}, CsOp(13)) + Cs({100, 100}, CsOp(21)) + Cs({1}, CsOp(10));
  const int points[7][2] = {{10, 0}, {20, 5}, {30, 10}, {40, 0}, {30, -10}, {20, -5}, {10, 0}};
  for (const auto& p : points) flex += Cs({p[0], p[1]}, CsOp(21)) + Cs({2}, CsOp(10));
  // Subroutine 0 ends the flex at (270,100) with height 50; a line and closepath finish the
  // contour.
  flex += Cs({50, 270, 100, 0}, CsOp(10)) + Cs({0, 50}, CsOp(5)) + CsOp(9) + CsOp(14);
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"A", Cs({20, 600}, CsOp(13)) + square + CsOp(14)},
      {"acute", Cs({30, 300}, CsOp(13)) + Cs({5, 7}, CsOp(21)) + Cs({20, 30}, CsOp(5)) + Cs({-10}, CsOp(6)) + CsOp(9) +
                    CsOp(14)},
      {"Aacute", Cs({20, 600}, CsOp(13)) + Cs({30, 200, 100, 65, 194}, CsEsc(6))},
      {"flex", flex},
      {"sbw", Cs({15, 25, 600, 0}, CsEsc(7)) + square + CsOp(14)},
      {"curves", Cs({0, 500}, CsOp(13)) + Cs({50}, CsOp(22)) + Cs({30, 40, 50, 60}, CsOp(30)) +
                     Cs({10, 20, 30, 40}, CsOp(31)) + Cs({1, 2, 3, 4, 5, 6}, CsOp(8)) + Cs({60}, CsOp(4)) +
                     Cs({-5, -6}, CsOp(5)) + CsOp(9) + CsOp(14)},
      {"hintsanddiv", Cs({0, 500}, CsOp(13)) + Cs({10, 20}, CsOp(1)) + Cs({30, 40}, CsOp(3)) +
                          Cs({1, 2, 3, 4, 5, 6}, CsEsc(2)) + CsEsc(0) + Cs({300, 3}, CsEsc(12)) + Cs({0}, CsOp(21)) +
                          Cs({4, 1, 3}, CsEsc(16)) + CsEsc(17) + CsOp(10) + Cs({900, 9}, CsEsc(12)) + CsOp(7) +
                          Cs({-50}, CsOp(6)) + CsOp(9) + CsOp(14)},
  };
  TType1Builder b;
  // Subroutines 0-3 match the standard set. Subroutine 4 swaps in hstem(1,2): in "hintsanddiv", 4
  // 1 3 callothersubr then pop then callsubr runs subroutine 4, while 300/3 and 900/9 give moves
  // of 100.
  b.Subrs = {{0, Cs({3, 0}, CsEsc(16)) + CsEsc(17) + CsEsc(17) + CsEsc(33) + CsOp(11)},
             {1, Cs({0, 1}, CsEsc(16)) + CsOp(11)},
             {2, Cs({0, 2}, CsEsc(16)) + CsOp(11)},
             {3, CsOp(11)},
             {4, Cs({1, 2}, CsOp(1)) + CsOp(11)}};
  // Glyph 0 is .notdef, which the comparison loop skips by starting at index 1.
  b.Glyphs = {{".notdef", Cs({0, 250}, CsOp(13)) + CsOp(14)}};
  b.Glyphs.insert(b.Glyphs.end(), forms.begin(), forms.end());
  const std::string font = b.Pfb();
  TFreeTypeFace ft(font);
  ASSERT_TRUE(ft.Ok());
  TPDFType1Decoder d;
  ASSERT_TRUE(d.LoadPFBFromString(font));
  ASSERT_TRUE(d.DecodeFontDict() && d.DecodeEncryptedPortion());
  // FreeType glyphs are matched to ours by name, so the two glyph orders need not agree.
  for (int g = 1; g < ft.GlyphCount(); ++g) {
    const std::string name = ft.GlyphName(g);
    SCOPED_TRACE(name);
    TOutline ref;
    ASSERT_TRUE(ft.Outline(g, ref));
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(CompareOutlines(Drawn(d, name), SortedContours(Normalize(ref)), 0), "");
  }
}

}  // namespace
}  // namespace kfv
