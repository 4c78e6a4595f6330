// Protected files that qpdf does not write, made here with the handler's own
// key routines: no /ID, a crypt filter /Length in bytes, a 56-bit key, an
// Identity string or stream filter and a missing /Length.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/ciphers.h"
#include "engine/core/digests.h"
#include "engine/core/pdf_document.h"
#include "engine/core/smart_pdf.h"
#include "tests/engine/core/document_test_util.h"
#include "tests/engine/core/pdf_test_writer.h"

using namespace kfv;

namespace {

std::string Md5(const std::string &S) { return MD5DigestToBytes(MD5Digest(S)); }

std::string HexOf(const std::string &S) {
  static const char *D = "0123456789ABCDEF";
  std::string Out = "<";
  for (unsigned char c : S) {
    Out += D[c >> 4];
    Out += D[c & 15];
  }
  return Out + ">";
}

struct Variant {
  int V, R;
  std::string LengthEntry;  // the top-level /Length text, empty for none
  std::string CFLength;     // the StdCF /Length text for V 4
  int KeyBytes;             // the key length the file is really made with
  bool WithID;
  std::string StrF = "StdCF";
  std::string StmF = "StdCF";
};

// A one-page file whose Info /Title is encrypted with user "user", owner "owner".
std::string MakeFile(const Variant &S) {
  const std::string ID = S.WithID ? std::string("0123456789abcdef") : std::string();
  const int32_t P = -4;
  // Algorithm 3 (revision 3 and up): O from the owner and user passwords.
  std::string D = Md5(TPDFSecurityCore::PadPassword("owner"));
  for (int i = 0; i < 50; ++i) D = Md5(D);
  const std::string OKey = D.substr(0, S.KeyBytes);
  std::string O = RC4Crypt(OKey, TPDFSecurityCore::PadPassword("user"));
  for (int i = 1; i <= 19; ++i) {
    std::string K = OKey;
    for (char &c : K) c = static_cast<char>(c ^ i);
    O = RC4Crypt(K, O);
  }
  // Algorithm 2 and 5: the file key and U.
  TPDFSecurityCore C;
  TPDFEncryption &E = C.Encryption();
  E.DictionaryPresent = E.Extracted = true;
  E.V = E.RawV = S.V;
  E.R = S.R;
  E.Length = S.KeyBytes == 16 ? 128 : S.KeyBytes * 8;
  E.O = O;
  E.P = P;
  C.SetFileID(ID);
  // Sets the strength for the key length, then computes.
  C.CheckUserPassword("user");
  const std::string FileKey = C.ComputeFileKey("user");
  E.U = C.ComputeUValue(FileKey);
  C.IndObjEncKey = FileKey;
  // An /Identity string filter leaves strings as written (ISO 32000-1 7.6.5).
  const std::string Title =
      S.StrF == "Identity" ? std::string("Variant Title") : RC4Crypt(C.ObjectKey(9, 0), "Variant Title");

  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  W.Obj(9, "<< /Title " + HexOf(Title) + " >>");
  std::string Enc = "<< /Filter /Standard /V " + std::to_string(S.V) + " /R " + std::to_string(S.R) + " /O " +
                    HexOf(O) + " /U " + HexOf(E.U) + " /P " + std::to_string(P);
  if (!S.LengthEntry.empty()) Enc += " /Length " + S.LengthEntry;
  if (S.V == 4)
    Enc += " /CF << /StdCF << /CFM /V2" + (S.CFLength.empty() ? std::string() : " /Length " + S.CFLength) +
           " >> >> /StrF /" + S.StrF + " /StmF /" + S.StmF;
  W.Obj(8, Enc + " >>");
  W.Table("/Root 1 0 R /Info 9 0 R /Encrypt 8 0 R" +
          (S.WithID ? " /ID [" + HexOf(ID) + " " + HexOf(ID) + "]" : std::string()));
  return W.Out;
}

// Opens on both roads with "user"; returns the Title each road reads.
std::pair<std::u16string, std::string> OpenBoth(const std::string &File, TSmartPDFOpenProblem *Problem = nullptr,
                                                TBRKLoadResult *Whole = nullptr) {
  doctest_util::TempFile T(File);
  std::pair<std::u16string, std::string> R;
  TSmartPDFLink L(T.Wide(), u"user", false);
  if (Problem) *Problem = L.OpenProblem();
  if (L.Okay()) R.first = L.Doc()->GetInformation("Title");
  TPDFDocument D;
  const TBRKLoadResult LR = D.LoadFromBytes(File, u"user");
  if (Whole) *Whole = LR;
  if (LR == TBRKLoadResult::lrOkay) {
    TPDFDictionary *Info = PDFCast<TPDFDictionary>(D.Trailer()->FindValueByKeyName("Info", true));
    TPDFString *S = Info ? PDFCast<TPDFString>(Info->FindValueByKeyName("Title", true)) : nullptr;
    if (S) R.second = S->AsString();
  }
  return R;
}

}  // namespace

TEST(EncryptedVariants, BothRoadsReadTheSameFiles) {
  const Variant Cases[] = {
      {2, 3, "128", "", 16, false},  // no /ID: an empty ID on both roads
      {4, 4, "", "5", 5, true},      // crypt filter /Length 5 counts bytes: 40 bits
      {4, 4, "", "40", 5, true},     // /Length 40 counts bits
      {4, 4, "", "16", 16, true},    // what qpdf writes
      {2, 3, "56", "", 7, true},     // a 56-bit key
      {2, 3, "", "", 5, true},       // V 2 without /Length: 40 bits
  };
  for (const Variant &S : Cases) {
    SCOPED_TRACE("V" + std::to_string(S.V) + " Length " + S.LengthEntry + " CF " + S.CFLength +
                 (S.WithID ? "" : " no ID"));
    auto [Direct, Whole] = OpenBoth(MakeFile(S));
    EXPECT_EQ(Direct, u"Variant Title");
    EXPECT_EQ(Whole, "Variant Title");
  }
}

TEST(EncryptedVariants, AnIdentityFilterLeavesItsKindInTheClearOnBothRoads) {
  // Strings in the clear with encrypted streams, the other way round, and
  // both in the clear (pdftoppm and mutool open that too): the right password
  // opens each and the Title reads as written.
  for (const auto &[StrF, StmF] : {std::pair<std::string, std::string>{"Identity", "StdCF"},
                                   {"StdCF", "Identity"},
                                   {"Identity", "Identity"}}) {
    SCOPED_TRACE("StrF " + StrF + " StmF " + StmF);
    Variant S{4, 4, "", "16", 16, true, StrF, StmF};
    TSmartPDFOpenProblem Problem = TSmartPDFOpenProblem::BadPassword;
    TBRKLoadResult Whole = TBRKLoadResult::lrError;
    auto [Direct, WholeTitle] = OpenBoth(MakeFile(S), &Problem, &Whole);
    EXPECT_EQ(Problem, TSmartPDFOpenProblem::None);
    EXPECT_EQ(Whole, TBRKLoadResult::lrOkay);
    EXPECT_EQ(Direct, u"Variant Title");
    EXPECT_EQ(WholeTitle, "Variant Title");
  }
  // Two different named filters stay unsupported.
  for (const auto &[StrF, StmF] : {std::pair<std::string, std::string>{"StdCF", "OtherCF"}}) {
    SCOPED_TRACE("StrF " + StrF + " StmF " + StmF);
    Variant S{4, 4, "", "16", 16, true, StrF, StmF};
    TSmartPDFOpenProblem Problem = TSmartPDFOpenProblem::None;
    OpenBoth(MakeFile(S), &Problem);
    EXPECT_NE(Problem, TSmartPDFOpenProblem::None);
  }
}
