#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/pdf_structure.h"
#include "engine/device/pdf_functions.h"
#include "tests/engine/device/function_eval.h"
#include "tests/engine/device/object_table_fixture.h"

namespace kfv {
namespace {

class Factory : public ObjectTableFixture {
 protected:
  TPDFFunctionPtr Make(TPDFObject* Source) { return TPDFFunction::FunctionFactory(Source, Find()); }
};

TEST_F(Factory, KindsAndWhatGivesNone) {
  const char* none[] = {
      "<< /Domain [0 1] >>",
      "<< /FunctionType /Two /Domain [0 1] >>",
      "<< /FunctionType 5 /Domain [0 1] >>",
      "<< /FunctionType 1 /Domain [0 1] >>",
      "[/FunctionType 2]",
      "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>",  // BitsPerSample missing
      "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >>",
  };
  for (const char* t : none) EXPECT_FALSE(Make(Parse(t))) << t;
  EXPECT_FALSE(Make(nullptr));
  Objects[9] = Parse("2");
  auto f = Make(Parse("<< /FunctionType 9 0 R /Domain 10 0 R /C0 [0 0 0] /C1 [1 0.5 0] /N 2 >>"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->InputCount(), 0);  // /Domain unresolved: empty
  auto y = Eval(*f, {0.5});
  EXPECT_EQ(y, (TPDFDoubleArray{0.25, 0.125, 0}));
}

TEST_F(Factory, SampledAndCalculatorStreams) {
  auto s = Make(Stream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [5] /BitsPerSample 8 >>",
                       std::string("\x00\x40\x80\xC0\xFF", 5)));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Steps(), 5);
  EXPECT_DOUBLE_EQ(Eval(*s, {0.5})[0], 128.0 / 255);
  EXPECT_DOUBLE_EQ(Eval(*s, {1.2})[0], 1);
  auto c = Make(Stream("<< /FunctionType 4 /Domain [0 10 0 10] /Range [0 10] >>", "\n{ 2 copy gt { exch } if pop }"));
  ASSERT_TRUE(c);
  EXPECT_EQ(Eval(*c, {5, 3}), TPDFDoubleArray{3});
  // A program nested too deeply is no function.
  EXPECT_FALSE(Make(Stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", std::string(500, '{'))));
}

TEST_F(Factory, StreamsOfAnEncryptedFileAreDecryptedToBeReadAndPutBack) {
  // Stored "encrypted" by XOR 0x2A; the handlers flip it in place.
  std::string program = "{ 2 copy gt { exch } if pop }";
  std::string stored = program;
  for (char& c : stored) c ^= 0x2A;
  TPDFStream* st = Stream("<< /FunctionType 4 /Domain [0 10 0 10] /Range [0 10] >>", stored);
  Objects[6] = st;
  int decrypts = 0, encrypts = 0;
  auto flip = [](TPDFStream* S, TPDFIndRef* Ref) {
    ASSERT_EQ(Ref->ObjNum, 6);
    std::string d = S->Stream();
    for (char& c : d) c ^= 0x2A;
    S->SetStream(d);
  };
  TPDFCryptStreamEvent decrypt = [&](TPDFStream* S, TPDFIndRef* R) {
    ++decrypts;
    flip(S, R);
  };
  TPDFCryptStreamEvent encrypt = [&](TPDFStream* S, TPDFIndRef* R) {
    ++encrypts;
    flip(S, R);
  };
  // Reached through a reference inside a stitching function.
  auto f = TPDFFunction::FunctionFactory(
      Parse("<< /FunctionType 3 /Domain [0 10] /Functions [6 0 R] /Encode [0 10] >>"), Find(), decrypt, encrypt);
  ASSERT_TRUE(f);
  EXPECT_EQ(decrypts, 1);
  EXPECT_EQ(encrypts, 1);
  EXPECT_EQ(st->Stream(), stored);  // back in its stored form
  auto direct = TPDFFunction::FunctionFactory(Parse("6 0 R"), Find(), decrypt, encrypt);
  ASSERT_TRUE(direct);
  EXPECT_EQ(Eval(*direct, {5, 3}), TPDFDoubleArray{3});
  // Without handlers the stored bytes are read as they are.
  auto plain = TPDFFunction::FunctionFactory(Parse("6 0 R"), Find());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->OutputCount(), 1);
}

TEST_F(Factory, StitchingNestingIsBounded) {
  // A function that names itself among its sub-functions.
  Objects[1] = Parse("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [1 0 R 2 0 R] >>");
  Objects[2] = Parse("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>");
  auto f = Make(Objects[1]);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(Eval(*f, {0.75})[0], 0.5);
  // A cycle through another function, and a wide fan-out at every level, end quickly.
  Objects[3] = Parse("<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R] >>");
  Objects[4] = Parse("<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R] >>");
  EXPECT_TRUE(Make(Objects[3]));
  std::string wide = "[";
  for (int i = 0; i < 60; ++i) wide += " 5 0 R";
  Objects[5] = Parse("<< /FunctionType 3 /Domain [0 1] /Functions " + wide + "] >>");
  auto w = Make(Objects[5]);
  ASSERT_TRUE(w);
  EXPECT_GE(w->Steps(), 2);
  // Unresolvable or unmakeable entries stay empty and leave the outputs alone.
  auto e = Make(Parse("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [99 0 R << /FunctionType 7 >>] >>"));
  ASSERT_TRUE(e);
  TPDFDoubleArray y{7};
  e->RunFunction({0.2}, y);
  EXPECT_EQ(y, TPDFDoubleArray{7});
}

}  // namespace
}  // namespace kfv
