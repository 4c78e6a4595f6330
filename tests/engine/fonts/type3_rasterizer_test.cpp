// The Type 3 producer: font matrix, decoded glyph procedures, and the crypt
// callbacks around every procedure stream of an encrypted file.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/fonts/type3_rasterizer.h"
#include "tests/engine/fonts/recording_canvas.h"

namespace kfv {
namespace {

// Objects by number, served through a find-object handler.
struct TObjects {
  TPDFStructure S;
  std::map<int32_t, TPDFObject*> ByNumber;
  // The handler captures this, so the TObjects must outlive every rasterizer given it; numbers not
  // in ByNumber yield nullptr, as for 99 0 R below.
  TPDFFindObjectEvent Find() {
    return [this](TPDFIndRef* Ref) -> TPDFObject* {
      const auto It = ByNumber.find(Ref->ObjNum);
      return It == ByNumber.end() ? nullptr : It->second;
    };
  }
  const TPDFDictionary* Dict(const char* Text) { return PDFCast<TPDFDictionary>(S.Decode(Text)); }
};

// XOR with 0x5A is its own inverse, so the same function serves as the test's cipher and decipher:
// applied twice, the data is restored.
void Xor(TPDFStream* Stream) {
  std::string Data = Stream->Stream();
  for (char& C : Data) C = char(C ^ 0x5A);
  Stream->SetStreamData(std::move(Data));
}

TEST(Type3RasterizerTest, FontMatrixItems) {
  TObjects O;
  // Object 9 is the matrix reached through the 9 0 R case.
  O.ByNumber[9] = O.S.Decode("[0.002 0 0 0.002 1 2]");
  // The cases show that five or seven items give the identity matrix, a non-number item counts as
  // 0 while the others are kept (the /x case keeps 5 and 6), and a missing key gives the identity.
  struct {
    const char* Text;
    TPDFXForm Expected;
  } Cases[] = {
      {"<< /FontMatrix [0.001 0 0 0.001 0 0] >>", {0.001, 0, 0, 0.001, 0, 0}},
      {"<< /FontMatrix [0.001 0 0 0.001 0] >>", {1, 0, 0, 1, 0, 0}},
      {"<< /FontMatrix [0.001 0 /x 0.001 5 6] >>", {0.001, 0, 0, 0.001, 5, 6}},
      {"<< /FontMatrix [0.001 0 0 0.001 5 6 7] >>", {1, 0, 0, 1, 0, 0}},
      {"<< /FontMatrix 9 0 R >>", {0.002, 0, 0, 0.002, 1, 2}},
      {"<< >>", {1, 0, 0, 1, 0, 0}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TPDFType3Rasterizer R;
    R.SetOnFindObject(O.Find());
    R.LoadFromPDFDict(O.Dict(C.Text), 4);
    const TPDFXForm& M = R.FontMatrix();
    EXPECT_EQ(M.eM11, C.Expected.eM11);
    EXPECT_EQ(M.eM12, C.Expected.eM12);
    EXPECT_EQ(M.eM21, C.Expected.eM21);
    EXPECT_EQ(M.eM22, C.Expected.eM22);
    EXPECT_EQ(M.eDx, C.Expected.eDx);
    EXPECT_EQ(M.eDy, C.Expected.eDy);
    // The object number passed to LoadFromPDFDict is reported back unchanged for every case.
    EXPECT_EQ(R.Type3FontObjNum(), 4);
  }
}

TEST(Type3RasterizerTest, ProceduresAreDecodedAndDecryptedOnce) {
  TObjects O;
  TPDFStream* A = O.S.NewStream("0 0 m 10 10 l f", true);
  TPDFStream* B = O.S.NewStream("1000 0 d0", false);
  O.ByNumber[11] = A;
  O.ByNumber[12] = B;
  // /c is a string and /d names an object ByNumber lacks; both still appear in CharNames but give
  // empty procedures and no callbacks.
  O.ByNumber[20] = O.S.Decode("<< /a 11 0 R /b 12 0 R /c (not a stream) /d 99 0 R >>");
  const std::string StoredA = A->Stream();
  // Both procedures start in encrypted form, so reading them correctly depends on the decrypt
  // callback.
  Xor(A);  // stored encrypted
  Xor(B);
  std::vector<std::string> Calls;
  TPDFType3Rasterizer R;
  R.SetOnFindObject(O.Find());
  R.SetOnDecrypt([&](TPDFStream* S, TPDFIndRef* Ref) {
    Calls.push_back("decrypt " + std::to_string(Ref->ObjNum));
    Xor(S);
  });
  R.SetOnEncrypt([&](TPDFStream* S, TPDFIndRef* Ref) {
    Calls.push_back("encrypt " + std::to_string(Ref->ObjNum));
    Xor(S);
  });
  R.LoadFromPDFDict(O.Dict("<< /Type /Font /Subtype /Type3 /CharProcs 20 0 R >>"), 0);
  // Each stream is decrypted, read and encrypted again, by its object number, before the next
  // stream is touched.
  EXPECT_EQ(Calls, std::vector<std::string>({"decrypt 11", "encrypt 11", "decrypt 12", "encrypt 12"}));
  EXPECT_EQ(R.CharNames(), std::vector<std::string>({"a", "b", "c", "d"}));
  EXPECT_EQ(R.GetCharProc("a"), "0 0 m 10 10 l f");
  EXPECT_EQ(R.GetCharProc("b"), "1000 0 d0");
  EXPECT_EQ(R.GetCharProc("c"), "");
  EXPECT_EQ(R.GetCharProc("d"), "");
  EXPECT_EQ(R.GetCharProc("e"), "");
  // The shared streams are back in their stored (encrypted) form.
  Xor(A);
  EXPECT_EQ(A->Stream(), StoredA);
  // The producer draws nothing itself.
  testing_canvas::TRecordingCanvas C;
  double X = 0, Y = 0;
  // RenderToCanvas returns false and leaves the canvas without commands.
  EXPECT_FALSE(R.RenderToCanvas(X, Y, C, IdentityXForm(), "a"));
  EXPECT_TRUE(C.Commands.empty());
  EXPECT_EQ(R.FontMatrixScaling(), 1.0);
}

TEST(Type3RasterizerTest, CharProcsThatAreNoDictionary) {
  TObjects O;
  TPDFType3Rasterizer R;
  // A /CharProcs array yields no names, and loading a null dictionary afterwards also leaves none.
  R.LoadFromPDFDict(O.Dict("<< /CharProcs [1 2 3] >>"), 7);
  EXPECT_TRUE(R.CharNames().empty());
  R.LoadFromPDFDict(nullptr, 0);
  EXPECT_TRUE(R.CharNames().empty());
  EXPECT_EQ(R.GetCharProc("a"), "");
}

}  // namespace
}  // namespace kfv
