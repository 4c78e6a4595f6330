#include "engine/device/pdf_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/engine/device/function_eval.h"

namespace kfv {
namespace {

TPDFDoubleArray Calc(const std::string& Program, TPDFDoubleArray X, int Outputs) {
  TPDFCalculatorProgram P(Program);
  TPDFDoubleArray Y;
  P.Run(X, Y, Outputs);
  return Y;
}

// ---------------------------------------------------------------- sampled

std::unique_ptr<TPDFType0Function> FiveSamples(int Bits, std::string Samples) {
  return TPDFType0Function::Make({0, 1}, {0, 1}, {5}, Bits, {}, {}, std::move(Samples));
}

TEST(Type0Function, InterpolatesBetweenSamplesAndClipsInput) {
  auto F = FiveSamples(8, std::string("\x00\x40\x80\xC0\xFF", 5));
  ASSERT_TRUE(F);
  EXPECT_EQ(F->Steps(), 5);
  struct Case {
    double x, y;
  } cases[] = {
      {0.5, 128.0 / 255},               // exactly on sample 2
      {0.6, (128 + 0.4 * 64) / 255},    // e = 2.4: between samples 2 and 3
      {1.2, 1.0},                       // clipped to 1: sample 4
      {-3, 0.0},                        // clipped to 0
      {0.875, (192 + 0.5 * 63) / 255},  // e = 3.5
  };
  for (auto c : cases) EXPECT_NEAR(Eval(*F, {c.x})[0], c.y, 1e-12) << c.x;
}

TEST(Type0Function, ReadsNibblesHighFirst) {
  // Samples 1, 2, 3, 4, 5 in 4 bits: 0x12 0x34 0x50.
  auto F = FiveSamples(4, std::string("\x12\x34\x50", 3));
  ASSERT_TRUE(F);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(Eval(*F, {k / 4.0})[0], (k + 1) / 15.0, 1e-12) << k;
}

TEST(Type0Function, WideSamplesTwoInputsAndShortData) {
  // 2 inputs x 2 outputs, 16-bit samples; the first input varies fastest.
  std::string s;
  auto put16 = [&](int v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 255);
  };
  // (i0,i1) = (0,0) (1,0) (0,1) (1,1); outputs interleaved.
  put16(0);
  put16(65535);
  put16(65535);
  put16(0);
  put16(0);
  put16(0);
  put16(65535);
  put16(65535);
  auto F = TPDFType0Function::Make({0, 1, 0, 1}, {0, 1, 0, 1}, {2, 2}, 16, {}, {}, s);
  ASSERT_TRUE(F);
  auto y = Eval(*F, {1, 0});
  EXPECT_DOUBLE_EQ(y[0], 1);
  EXPECT_DOUBLE_EQ(y[1], 0);
  y = Eval(*F, {0.5, 0.5});  // mean of the four corners
  EXPECT_DOUBLE_EQ(y[0], 0.5);
  EXPECT_DOUBLE_EQ(y[1], 0.5);
  // 32-bit samples past the end of the data read 0; Decode maps them.
  auto G = TPDFType0Function::Make({0, 1}, {0, 10}, {2}, 32, {}, {10, 0}, std::string("\xFF\xFF\xFF\xFF", 4));
  ASSERT_TRUE(G);
  EXPECT_DOUBLE_EQ(Eval(*G, {0})[0], 0);
  EXPECT_DOUBLE_EQ(Eval(*G, {1})[0], 10);
  // 12-bit samples straddle bytes: 0xABC, 0x123.
  auto H = TPDFType0Function::Make({0, 1}, {0, 4095}, {2}, 12, {}, {0, 4095}, std::string("\xAB\xC1\x23", 3));
  ASSERT_TRUE(H);
  EXPECT_DOUBLE_EQ(Eval(*H, {0})[0], 0xABC);
  EXPECT_DOUBLE_EQ(Eval(*H, {1})[0], 0x123);
}

TEST(Type0Function, ManyInputsAndOutputsStayBounded) {
  // 16 inputs between samples and 4096 outputs: nearest samples past the budget.
  TPDFDoubleArray domain, size, range;
  for (int i = 0; i < 16; ++i) {
    domain.insert(domain.end(), {0, 1});
    size.push_back(2);
  }
  for (int j = 0; j < 4096; ++j) range.insert(range.end(), {0, 1});
  auto F = TPDFType0Function::Make(domain, range, size, 8, {}, {}, std::string(64, '\xFF'));
  ASSERT_TRUE(F);
  auto y = Eval(*F, TPDFDoubleArray(16, 0.25));
  ASSERT_EQ(y.size(), 4096u);
  // Only sample 0 of output 0 is set: four inputs interpolate (0.75^4), the
  // other twelve take the nearest sample.
  EXPECT_DOUBLE_EQ(y[0], 0.75 * 0.75 * 0.75 * 0.75);
  EXPECT_DOUBLE_EQ(y[4095], 0);
  // Inputs past the budget halfway between samples take the even one (0),
  // leaving the sixteen corners of the first four: one of them set.
  EXPECT_DOUBLE_EQ(Eval(*F, TPDFDoubleArray(16, 0.5))[0], 1.0 / 16);
}

TEST(Type0Function, DecodeWiderThanRangeIsClippedToRange) {
  // Two outputs: Decode [0 2] and [-1 1] under Range [0 1] for both; the
  // inputs fall on samples 0, 1 and 2 (64, 128), (255, 255).
  auto F = TPDFType0Function::Make({0, 1}, {0, 1, 0, 1}, {3}, 8, {}, {0, 2, -1, 1},
                                   std::string("\x00\x00\x40\x80\xFF\xFF", 6));
  ASSERT_TRUE(F);
  struct Case {
    double x, y0, y1;
  } cases[] = {
      {0, 0, 0},  // 0 and -1, the second clipped up to 0
      {0.5, 64 * 2.0 / 255, -1 + 128 * 2.0 / 255},
      {1, 1, 1},  // 2 clipped down to 1
  };
  for (auto c : cases) {
    auto y = Eval(*F, {c.x});
    ASSERT_EQ(y.size(), 2u);
    EXPECT_NEAR(y[0], c.y0, 1e-12) << c.x;
    EXPECT_NEAR(y[1], c.y1, 1e-12) << c.x;
  }
}

TEST(Type0Function, RejectsTablesItCannotAddress) {
  EXPECT_FALSE(TPDFType0Function::Make({0, 1}, {0, 1}, {5}, 0, {}, {}, ""));  // default bits 0
  EXPECT_FALSE(TPDFType0Function::Make({0, 1}, {0, 1}, {5}, 7, {}, {}, ""));
  EXPECT_FALSE(TPDFType0Function::Make({0, 1}, {0, 1}, {0}, 8, {}, {}, ""));
  EXPECT_FALSE(TPDFType0Function::Make({0, 1, 0, 1}, {0, 1}, {5}, 8, {}, {}, ""));  // Size too short
  EXPECT_FALSE(TPDFType0Function::Make({0, 1}, {}, {5}, 8, {}, {}, ""));            // no outputs
  EXPECT_FALSE(TPDFType0Function::Make({0, 1, 0, 1, 0, 1}, {0, 1}, {1e9, 1e9, 1e9}, 32, {}, {}, ""));
  auto F = TPDFType0Function::Make({1, 1}, {0, 1}, {2}, 8, {}, {}, "ab");
  ASSERT_TRUE(F);
  EXPECT_THROW(Eval(*F, {1}), EPDFFunctionError);  // zero-width domain
}

// ---------------------------------------------------------------- exponential

TEST(Type2Function, ExponentialWithoutClipping) {
  TPDFType2Function F({0, 1}, {}, {0, 0, 0}, {1, 0.5, 0}, 2);
  EXPECT_EQ(F.OutputCount(), 3);
  auto y = Eval(F, {0.5});
  EXPECT_DOUBLE_EQ(y[0], 0.25);
  EXPECT_DOUBLE_EQ(y[1], 0.125);
  EXPECT_DOUBLE_EQ(y[2], 0);
  TPDFType2Function L({0, 1}, {}, {}, {}, 1);                   // defaults C0 [0], C1 [1]
  EXPECT_DOUBLE_EQ(Eval(L, {2})[0], 2);                         // not clipped
  TPDFType2Function Short({0, 1}, {0, 1, 0, 1}, {0.5}, {}, 1);  // missing entries read 0 and 1
  y = Eval(Short, {1});
  EXPECT_DOUBLE_EQ(y[0], 1);
  EXPECT_DOUBLE_EQ(y[1], 1);
  TPDFType2Function Root({0, 1}, {}, {}, {}, 0.5);
  EXPECT_THROW(Eval(Root, {-1}), EPDFFunctionError);
}

// ---------------------------------------------------------------- stitching

TEST(Type3Function, ChoosesSubDomainAndEncodes) {
  std::vector<TPDFFunctionPtr> subs;
  subs.push_back(std::make_unique<TPDFType2Function>(TPDFDoubleArray{0, 1}, TPDFDoubleArray{}, TPDFDoubleArray{0},
                                                     TPDFDoubleArray{1}, 1));
  subs.push_back(std::make_unique<TPDFType2Function>(TPDFDoubleArray{0, 1}, TPDFDoubleArray{}, TPDFDoubleArray{10},
                                                     TPDFDoubleArray{11}, 1));
  TPDFType3Function F({0, 1}, {}, {0.5}, {0, 1, 0, 1}, std::move(subs));
  EXPECT_EQ(F.Steps(), 6);
  struct Case {
    double x, y;
  } cases[] = {
      {0.5, 1},      // on the bound: first sub-function with 1
      {0.75, 10.5},  // second with 0.5
      {1.5, 11},     // clipped to 1: second with 1
      {0, 0},
  };
  for (auto c : cases) EXPECT_DOUBLE_EQ(Eval(F, {c.x})[0], c.y) << c.x;
}

TEST(Type3Function, EmptyEntryLeavesOutputsAndShortArraysStayInside) {
  std::vector<TPDFFunctionPtr> subs;
  subs.push_back(nullptr);
  subs.push_back(std::make_unique<TPDFType2Function>(TPDFDoubleArray{0, 1}, TPDFDoubleArray{}, TPDFDoubleArray{0},
                                                     TPDFDoubleArray{1}, 1));
  subs.push_back(std::make_unique<TPDFType2Function>(TPDFDoubleArray{0, 1}, TPDFDoubleArray{}, TPDFDoubleArray{0},
                                                     TPDFDoubleArray{1}, 1));
  subs.push_back(std::make_unique<TPDFType2Function>(TPDFDoubleArray{0, 1}, TPDFDoubleArray{}, TPDFDoubleArray{0},
                                                     TPDFDoubleArray{1}, 1));
  // Three type 2 sub-functions: 2 + 3 x 2 steps.
  TPDFType3Function F({0, 1}, {}, {0.5}, {}, std::move(subs));
  EXPECT_EQ(F.Steps(), 8);
  TPDFDoubleArray Y{42};
  F.RunFunction({0.25}, Y);
  EXPECT_EQ(Y, TPDFDoubleArray{42});
  EXPECT_DOUBLE_EQ(Eval(F, {1})[0], 1);  // bounds shorter than the functions need
  F.RunFunction({std::nan("")}, Y);      // NaN reads as the lower end: the empty entry
  EXPECT_EQ(Y, TPDFDoubleArray{42});
}

// ---------------------------------------------------------------- calculator

TEST(Type4Function, OperatorTable) {
  struct Case {
    const char* program;
    TPDFDoubleArray in;
    TPDFDoubleArray out;
  } cases[] = {
      {"{ 2 copy gt { exch } if pop }", {3, 5}, {3}},
      {"{ 2 copy gt { exch } if pop }", {5, 3}, {3}},
      {"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}},
      {"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}},
      {"{ 1 2 3 3 7 roll }", {}, {3, 1, 2}},
      {"{ 8 -2 bitshift 1 3 bitshift 1 40 bitshift -8 -1 bitshift }", {}, {2, 8, 0, 2147483644}},
      {"{ 1 0 atan 0 -1 atan -1 0 atan 0 0 atan }", {}, {90, 180, 270, 0}},
      {"{ 2.5 round 3.5 round 2.5 cvi -2.5 cvi -2.7 truncate }", {}, {2, 4, 2, -2, -2}},
      {"{ 2.7 cvi -2.7 cvi 2.7 round }", {}, {2, -2, 3}},  // cvi truncates where rounding would not
      {"{ 1 0.25 sub 1 4 div 0.25 1 sub 4 1 div }", {}, {0.75, 0.25, -0.75, 4}},  // a op b, b on top
      {"{ 7 2 idiv -7 2 idiv 7 -2 mod -7 2 mod }", {}, {3, -3, 1, -1}},
      {"{ 1.5 ceiling -1.5 floor -3 abs 4 neg 16 sqrt }", {}, {2, -2, 3, -4, 4}},
      {"{ 90 sin 180 cos 2 10 exp 100 log 1 ln }", {}, {1, -1, 1024, 2, 0}},
      {"{ 0 not 5 3 and 5 3 or 5 3 xor }", {}, {-1, 1, 7, 6}},
      {"{ false not true false and true false or true true xor }", {}, {1, 0, 1, 0}},
      {"{ 1 2 eq 1 2 ne 2 1 gt 1 1 ge 1 2 lt 2 1 le }", {}, {0, 1, 1, 1, 1, 0}},
      {"{ 1 2 exch 3 dup 4 5 6 2 index pop pop }", {}, {2, 1, 3, 3, 4, 5}},
      {"{ 0.5 1 eq { 10 } { 20 } ifelse }", {}, {20}},
      {"{ 1 { 10 } { 20 } ifelse }", {}, {10}},
      {"{ 0.6 { 10 } { 20 } ifelse 1.4 { 30 } if 1.5 { 40 } if }", {}, {10, 30}},  // integer conditions
      {"{ 0 not { 99 } if }", {}, {0}},                                            // -1 is not true: no run
      {"{ false not { 99 } if }", {}, {99}},                                       // logical not of a boolean
      {"{ true { 1 { 5 } if } if }", {}, {5}},                                     // nested procedures
      {"\r\n{ 4 5 add }", {}, {9}},                                                // line break before the brace
      {"{ 1 frobnicate 2 } }", {}, {1, 2}},          // unknown names and stray braces are ignored
      {"{ 1 2 add", {}, {3}},                        // no closing brace
      {"{ 1.5e1 -.5 +2 abc12 }", {}, {0, -0.5, 0}},  // decimal text only
      {"{ pop pop add }", {}, {0}},                  // an empty stack reads zeros
      {"{ 5 copy 1 2 2 copy }", {}, {1, 2, 1, 2}},   // copy bounded by the stack
      {"{ 1 9 index -1 index }", {}, {1, 0, 0}},
      {"{ 1 2 3 2000000000 1 roll }", {}, {3, 1, 2}},  // n bounded by the stack
  };
  for (const auto& c : cases) EXPECT_EQ(Calc(c.program, c.in, static_cast<int>(c.out.size())), c.out) << c.program;
}

TEST(Type4Function, ErrorsAndBounds) {
  const char* failing[] = {
      "{ 1 0 div }", "{ 1 0 idiv }", "{ 1 0 mod }",    "{ -1 sqrt }",
      "{ 0 ln }",    "{ -1 log }",   "{ -8 0.5 exp }", "{ 100000000000 dup mul dup mul dup mul dup mul dup mul }"};
  for (const char* p : failing) EXPECT_THROW(Calc(p, {}, 1), EPDFFunctionError) << p;
  // Stack overflow is an error, not an allocation without end.
  EXPECT_THROW(Calc("{ 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy 128 copy 256 copy 512 copy }", {}, 1),
               EPDFFunctionError);
  EXPECT_NO_THROW(Calc("{ -2147483648 -1 idiv }", {}, 1));
  std::string deep(300, '{');
  EXPECT_THROW(TPDFCalculatorProgram{deep}, EPDFFunctionError);
}

TEST(Type4Function, EveryEvaluationStartsOnAnEmptyStack) {
  TPDFType4Function F({0, 1}, {0, 1}, "{ dup dup }");  // leaves two extra values each time
  for (int i = 0; i < 2000; ++i) ASSERT_DOUBLE_EQ(Eval(F, {0.25})[0], 0.25);
  EXPECT_EQ(F.OutputCount(), 1);
}

}  // namespace
}  // namespace kfv
