// Protected files of every revision and method (made by qpdf, see
// data/make_encrypted_fixtures.sh) opened on both document roads.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/core/pdf_document.h"
#include "engine/core/smart_pdf.h"
#include "tests/engine/core/document_test_util.h"

using namespace kfv;
using doctest_util::Fixture;
using doctest_util::ReadFile;

namespace {

struct Case {
  const char *File;
  std::u16string User, Owner;
};

const std::u16string k40 = u"0123456789012345678901234567890123456789";
const std::u16string k130(130, u'p');

const Case kCases[] = {
    {"r2_rc4_40", u"user", u"owner"},
    {"r3_rc4_128", u"user", u"owner"},
    {"r4_rc4_128", u"user", u"owner"},
    {"r4_aes128", u"user", u"owner"},
    {"r4_aes128_clearmeta", u"user", u"owner"},
    {"r5_aes256", u"user", u"owner"},
    {"r6_aes256", u"user", u"owner"},
    {"owneronly_r3", u"", u"owner"},
    {"owneronly_r6", u"", u"owner"},
    {"r4_objstm", u"user", u"owner"},
    {"r6_objstm", u"user", u"owner"},
    {"r3_longpw", k40, u"owner"},
    {"r6_longpw", k130, u"owner"},
    {"r4_nonascii", u"h\u00e9llo", u"owner"},
    {"r6_nonascii", u"h\u00e9llo", u"owner"},
    {"r6_noprint", u"user", u"owner"},
    {"r3_printlow", u"user", u"owner"},
    {"r3_unsigned_p", u"", u"owner"},
};

std::string PageText(TSmartPDFLink &L) {
  TSmartPDFDocument *D = L.Doc();
  TPDFIndRef *P = D->FindPage(1);
  if (!P) return "";
  TPDFDictionary *Page = PDFCast<TPDFDictionary>(D->FindObject(P));
  TPDFIndRef *CRef = Page ? PDFCast<TPDFIndRef>(Page->FindValueByKeyName("Contents")) : nullptr;
  TPDFStream *C = PDFCast<TPDFStream>(D->FindObject(CRef));
  if (!C) return "";
  const std::string Stored = C->Stream();
  std::string Text;
  {
    TPDFCryptGuard Plain(C, CRef, D->DecryptEvent(), D->EncryptEvent());
    Text = C->GetDecodedStream();
  }
  EXPECT_EQ(C->Stream(), Stored);  // back to its stored bytes
  return Text;
}

}  // namespace

TEST(EncryptedDocuments, DirectAccessPasswordMatrix) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.File);
    const std::u16string Path = Fixture(c.File).u16string();
    for (const std::u16string &Pw : {c.User, c.Owner}) {
      TSmartPDFLink L(Path, Pw, false);
      ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
      EXPECT_EQ(L.Doc()->PageCount(), 1);
      EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Protected Title");
      EXPECT_EQ(L.Doc()->GetInformation("Author"), u"Jane Author");
      EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Protected Title");  // the cached object is unchanged
      EXPECT_NE(PageText(L).find("Hello protected world"), std::string::npos);
      EXPECT_NE(PageText(L).find("Hello protected world"), std::string::npos);
    }
    TSmartPDFLink Bad(Path, u"wrong", false);
    EXPECT_FALSE(Bad.Okay());
    EXPECT_EQ(Bad.OpenProblem(), TSmartPDFOpenProblem::BadPassword);
  }
}

TEST(EncryptedDocuments, InfoOfAnOlderTrailerDecryptsUnderItsOwnObject) {
  // An update whose trailer names a freed object as /Info: the older /Info
  // (object 2) answers, and its strings decrypt under object 2's key, not
  // under the number the newest trailer names.
  std::string F = ReadFile(Fixture("r4_aes128"));
  const size_t T = F.rfind("trailer");
  const size_t X = F.rfind("startxref");
  ASSERT_NE(T, std::string::npos);
  ASSERT_NE(X, std::string::npos);
  const std::string Prev = std::to_string(std::stoll(F.substr(X + 10)));
  std::string Trailer = F.substr(T, F.find(">>", T) - T);
  const size_t I = Trailer.find("/Info 2 0 R");
  ASSERT_NE(I, std::string::npos);
  Trailer.replace(I, 11, "/Info 11 0 R /Prev " + Prev);
  const std::string Update = std::to_string(F.size());
  F += "xref\n11 1\n0000000000 00001 f \n" + Trailer + ">>\nstartxref\n" + Update + "\n%%EOF\n";
  doctest_util::TempFile File(F);
  TSmartPDFLink L(File.Wide(), u"user", false);
  ASSERT_TRUE(L.Okay());
  EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Protected Title");
  EXPECT_EQ(L.Doc()->GetInformation("Author"), u"Jane Author");
}

TEST(EncryptedDocuments, WholeFilePasswordMatrix) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.File);
    const std::string Bytes = ReadFile(Fixture(c.File));
    for (const std::u16string &Pw : {c.User, c.Owner}) {
      TPDFDocument D;
      ASSERT_EQ(D.LoadFromBytes(Bytes, Pw), TBRKLoadResult::lrOkay);
      EXPECT_FALSE(D.Repaired());
      EXPECT_EQ(D.PageCount(), 1);
      EXPECT_EQ(Pw == c.Owner, D.IsOwnerPassword());
      EXPECT_EQ(c.User.empty(), D.UserPasswordBlank());
      TPDFDictionary *Info = PDFCast<TPDFDictionary>(D.Trailer()->FindValueByKeyName("Info", true));
      ASSERT_TRUE(Info);
      TPDFString *Title = PDFCast<TPDFString>(Info->FindValueByKeyName("Title", true));
      TPDFString *Author = PDFCast<TPDFString>(Info->FindValueByKeyName("Author", true));
      ASSERT_TRUE(Title && Author);
      EXPECT_EQ(Title->AsString(), "Protected Title");
      EXPECT_EQ(Author->AsString(), "Jane Author");
      TPDFDictionary *Page = D.PageTree()->GetPage(1);
      ASSERT_TRUE(Page);
      TPDFArray *Contents = PDFCast<TPDFArray>(Page->FindValueByKeyName("Contents", true));
      ASSERT_TRUE(Contents);
      TPDFStream *C = PDFCast<TPDFStream>(PDFCast<TPDFIndRef>(Contents->GetItem(0))->Obj());
      ASSERT_TRUE(C);
      EXPECT_NE(C->GetDecodedStream().find("Hello protected world"), std::string::npos);
      // The Indexed lookup string of the colour space decrypts too.
      TPDFDictionary *Res = PDFCast<TPDFDictionary>(Page->FindValueByKeyName("Resources", true));
      TPDFDictionary *CS = Res ? PDFCast<TPDFDictionary>(Res->FindValueByKeyName("ColorSpace", true)) : nullptr;
      TPDFArray *Indexed = CS ? PDFCast<TPDFArray>(CS->FindValueByKeyName("CS0", true)) : nullptr;
      ASSERT_TRUE(Indexed);
      TPDFString *Lookup = PDFCast<TPDFString>(Indexed->GetItem(3));
      ASSERT_TRUE(Lookup);
      EXPECT_EQ(Lookup->AsString(), std::string("\xff\x00\x00\x00\xff\x00", 6));
    }
    TPDFDocument Bad;
    EXPECT_EQ(Bad.LoadFromBytes(Bytes, u"wrong"), TBRKLoadResult::lrWrongPassword);
  }
}

TEST(EncryptedDocuments, AnUnsignedPStandsForTheSameBits) {
  // /P 4294965460, the bits of -1836 written unsigned: qpdf --show-encryption
  // reads P = -1836, and qpdf, pdftoppm and mutool open the file with the
  // empty password (made by data/make_unsigned_p.py).
  TSmartPDFLink L(Fixture("r3_unsigned_p").u16string(), u"", false);
  ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
  EXPECT_EQ(L.Info()->Crypt()->Core().Encryption().P, -1836);
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(ReadFile(Fixture("r3_unsigned_p")), u""), TBRKLoadResult::lrOkay);
  EXPECT_EQ(D.Security().Encryption().P, -1836);
  // qpdf: print high resolution allowed, modify and annotate not.
  EXPECT_TRUE(D.Security().Permissions().CanPrintFull);
  EXPECT_FALSE(D.Security().Permissions().CanChange);
  EXPECT_FALSE(D.Security().Permissions().CanAddNotes);
}

TEST(EncryptedDocuments, OwnerOnlyFileRefusesAWrongPassword) {
  // The empty password would match, but a wrong one given is still wrong.
  for (const char *F : {"owneronly_r3", "owneronly_r6"}) {
    TSmartPDFLink L(Fixture(F).u16string(), u"x", false);
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::BadPassword) << F;
    TPDFDocument D;
    EXPECT_EQ(D.LoadFromBytes(ReadFile(Fixture(F)), u"x"), TBRKLoadResult::lrWrongPassword) << F;
  }
}

TEST(EncryptedDocuments, PrintPermissionFollowsWhichPasswordMatched) {
  const std::string NoPrint = ReadFile(Fixture("r6_noprint"));
  TPDFDocument U;
  ASSERT_EQ(U.LoadFromBytes(NoPrint, u"user"), TBRKLoadResult::lrOkay);
  EXPECT_FALSE(U.PrintAllowed());
  TPDFDocument O;
  ASSERT_EQ(O.LoadFromBytes(NoPrint, u"owner"), TBRKLoadResult::lrOkay);
  EXPECT_TRUE(O.PrintAllowed());
  TPDFDocument Low;
  ASSERT_EQ(Low.LoadFromBytes(ReadFile(Fixture("r3_printlow")), u"user"), TBRKLoadResult::lrOkay);
  EXPECT_TRUE(Low.PrintAllowed());
  EXPECT_FALSE(Low.Security().Permissions().CanPrintFull);
}

TEST(EncryptedDocuments, ClearMetadataIsLeftAloneOnDirectAccess) {
  TSmartPDFLink L(Fixture("r4_aes128_clearmeta").u16string(), u"user", false);
  ASSERT_TRUE(L.Okay());
  TPDFDictionary *Root = L.Doc()->RootDict();
  TPDFIndRef *MRef = PDFCast<TPDFIndRef>(Root->FindValueByKeyName("Metadata"));
  TPDFStream *M = PDFCast<TPDFStream>(L.Doc()->FindObject(MRef));
  ASSERT_TRUE(M);
  {
    TPDFCryptGuard Plain(M, MRef, L.Doc()->DecryptEvent(), L.Doc()->EncryptEvent());
    EXPECT_NE(M->GetDecodedStream().find("xmpmeta"), std::string::npos);
  }
  EXPECT_NE(M->Stream().find("xmpmeta"), std::string::npos);
}

TEST(EncryptedDocuments, IndirectCryptFilterDictionary) {
  // The Encrypt dictionary names its /CF by reference (fixture computed by
  // data/make_indirect_cf.py, checked with qpdf).
  const std::string Content = "BT /F1 12 Tf 72 720 Td (Indirect crypt filters) Tj ET\n";
  for (const std::u16string Pw : {u"user", u"owner"}) {
    TSmartPDFLink L(Fixture("r4_indirect_cf").u16string(), Pw, false);
    ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
    EXPECT_EQ(L.Info()->Crypt()->Core().Encryption().Length, 128);
    EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Indirect CF Title");
    EXPECT_EQ(PageText(L), Content);
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(ReadFile(Fixture("r4_indirect_cf")), Pw), TBRKLoadResult::lrOkay);
    TPDFDictionary *Page = D.PageTree()->GetPage(1);
    ASSERT_TRUE(Page);
    TPDFArray *Contents = PDFCast<TPDFArray>(Page->FindValueByKeyName("Contents", true));
    ASSERT_TRUE(Contents);
    TPDFStream *C = PDFCast<TPDFStream>(PDFItem(Contents, 0));
    ASSERT_TRUE(C);
    EXPECT_EQ(C->GetDecodedStream(), Content);
  }
  TSmartPDFLink Bad(Fixture("r4_indirect_cf").u16string(), u"wrong", false);
  EXPECT_EQ(Bad.OpenProblem(), TSmartPDFOpenProblem::BadPassword);
}

namespace {

// The whole-file road's decoded page content, empty when it does not open.
std::string WholeFileContent(const std::string &File, const std::u16string &Pw, TPDFDocument &D) {
  if (D.LoadFromBytes(ReadFile(Fixture(File)), Pw) != TBRKLoadResult::lrOkay) return "";
  TPDFDictionary *Page = D.PageTree()->GetPage(1);
  TPDFArray *Contents = Page ? PDFCast<TPDFArray>(Page->FindValueByKeyName("Contents", true)) : nullptr;
  TPDFStream *C = Contents ? PDFCast<TPDFStream>(PDFItem(Contents, 0)) : nullptr;
  return C ? C->GetDecodedStream() : "";
}

// Made by data/make_crypt_pins.py; the content as qpdf --filtered-stream-data
// and mutool show -b give it.
const std::string kPinnedContent = "BT /F1 12 Tf 72 720 Td (Pinned content) Tj ET\n";

}  // namespace

TEST(EncryptedDocuments, NothingEncryptedOpensWithoutAPassword) {
  // /StrF and /StmF /Identity, or only embedded files encrypted (/EFF with
  // /AuthEvent /EFOpen): pdfinfo and mutool open both without a password and
  // read the Title as written.
  for (const char *F : {"identity_filters", "eff_only"}) {
    SCOPED_TRACE(F);
    for (const std::u16string Pw : {u"", u"user", u"owner"}) {
      TSmartPDFLink L(Fixture(F).u16string(), Pw, false);
      ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
      EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Pinned Title");
      EXPECT_EQ(PageText(L), kPinnedContent);
      TPDFDocument D;
      EXPECT_EQ(WholeFileContent(F, Pw, D), kPinnedContent);
    }
  }
}

TEST(EncryptedDocuments, V1R3TakesA40BitKeyWhateverLengthSays) {
  // /Length is read only for /V 2 and 3 (ISO 32000-1 Table 20); qpdf and
  // mutool open this file, made with a 40-bit key under /Length 128, with the
  // user password, and poppler refuses it: the standard and qpdf decide.
  TSmartPDFLink L(Fixture("v1_r3_length128").u16string(), u"user", false);
  ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
  EXPECT_EQ(L.Info()->Crypt()->Core().Encryption().Length, 40);
  EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Pinned Title");
  EXPECT_EQ(PageText(L), kPinnedContent);
  TPDFDocument D;
  EXPECT_EQ(WholeFileContent("v1_r3_length128", u"user", D), kPinnedContent);
  EXPECT_EQ(D.Security().Encryption().Length, 40);
}

TEST(EncryptedDocuments, TheNewestTrailersIDMakesTheKey) {
  // The oldest trailer holds another /ID, the middle one none, the newest
  // the one the key was made with: qpdf opens it with "user".
  TSmartPDFLink L(Fixture("newest_id").u16string(), u"user", false);
  ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
  EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Pinned Title");
  EXPECT_EQ(PageText(L), kPinnedContent);
  TPDFDocument D;
  EXPECT_EQ(WholeFileContent("newest_id", u"user", D), kPinnedContent);
}

TEST(EncryptedDocuments, EncryptedMetadataIsDecryptedOnDirectAccess) {
  // /EncryptMetadata true (the default): the catalog's /Metadata (object 3)
  // decrypts; qpdf --show-object=3 --filtered-stream-data gives these bytes.
  TSmartPDFLink L(Fixture("r4_aes128").u16string(), u"user", false);
  ASSERT_TRUE(L.Okay());
  TPDFIndRef *MRef = PDFCast<TPDFIndRef>(L.Doc()->RootDict()->FindValueByKeyName("Metadata"));
  TPDFStream *M = PDFCast<TPDFStream>(L.Doc()->FindObject(MRef));
  ASSERT_TRUE(M);
  TPDFCryptGuard Plain(M, MRef, L.Doc()->DecryptEvent(), L.Doc()->EncryptEvent());
  EXPECT_EQ(M->GetDecodedStream(), "<?xpacket begin?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end?>");
}

TEST(EncryptedDocuments, CrossReferenceStreamsAreReadAsStoredOnDirectAccess) {
  // Object 12 of r4_objstm is its cross-reference stream, never encrypted:
  // through the decrypt callback it still decodes to what qpdf
  // --show-object=12 --filtered-stream-data gives.
  static const unsigned char kRows[] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0f, 0x00, 0x01, 0x00, 0x50, 0x00, 0x02,
                                        0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x01, 0x02, 0x00, 0x02, 0x02, 0x02, 0x00,
                                        0x02, 0x03, 0x02, 0x00, 0x02, 0x04, 0x02, 0x00, 0x02, 0x05, 0x01, 0x01, 0xd4,
                                        0x00, 0x01, 0x02, 0x98, 0x00, 0x01, 0x03, 0x2f, 0x00, 0x01, 0x04, 0x5b, 0x00};
  TSmartPDFLink L(Fixture("r4_objstm").u16string(), u"user", false);
  ASSERT_TRUE(L.Okay());
  TPDFStructure S;
  TPDFIndRef *Ref = S.NewIndirectRef(12, 0);
  TPDFStream *X = PDFCast<TPDFStream>(L.Doc()->FindObject(Ref));
  ASSERT_TRUE(X);
  TPDFCryptGuard Plain(X, Ref, L.Doc()->DecryptEvent(), L.Doc()->EncryptEvent());
  EXPECT_EQ(X->GetDecodedStream(), std::string(reinterpret_cast<const char *>(kRows), sizeof kRows));
}
