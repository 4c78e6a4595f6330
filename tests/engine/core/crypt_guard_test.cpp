// The scoped decrypt of a shared stream: nested uses, exits by exception and
// the calls a guard makes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/crypt_guard.h"
#include "engine/core/smart_pdf.h"
#include "tests/engine/core/document_test_util.h"
#include "tests/engine/core/pdf_test_writer.h"

using namespace kfv;
using doctest_util::Fixture;

namespace {

const char kContent[] = "BT /F1 12 Tf 72 720 Td (Hello protected world) Tj ET\n";

struct Page {
  TSmartPDFDocument *Doc = nullptr;
  TPDFIndRef *Ref = nullptr;
  TPDFStream *Content = nullptr;
};

Page ContentOf(TSmartPDFLink &L) {
  Page P;
  P.Doc = L.Doc();
  TPDFDictionary *D = PDFCast<TPDFDictionary>(P.Doc->FindObject(P.Doc->FindPage(1)));
  P.Ref = D ? PDFCast<TPDFIndRef>(D->FindValueByKeyName("Contents")) : nullptr;
  P.Content = PDFCast<TPDFStream>(P.Doc->FindObject(P.Ref));
  return P;
}

}  // namespace

TEST(CryptGuard, NestedUsesRestoreStoredBytesOnlyAtTheOutermostEnd) {
  for (const char *File : {"r4_aes128", "r3_rc4_128", "r6_aes256"}) {
    SCOPED_TRACE(File);
    TSmartPDFLink L(Fixture(File).u16string(), u"user", false);
    ASSERT_TRUE(L.Okay());
    Page P = ContentOf(L);
    ASSERT_TRUE(P.Content);
    TSmartPDFCrypt *Crypt = L.Info()->Crypt();
    const std::string Stored = P.Content->Stream();
    {
      TPDFCryptGuard Outer(P.Content, P.Ref, P.Doc->DecryptEvent(), P.Doc->EncryptEvent());
      const std::string Plain = P.Content->Stream();
      EXPECT_NE(Plain, Stored);
      EXPECT_EQ(Crypt->DecryptDepth(P.Content), 1);
      EXPECT_EQ(P.Content->GetDecodedStream(), kContent);
      {
        TPDFCryptGuard Inner(P.Content, P.Ref, P.Doc->DecryptEvent(), P.Doc->EncryptEvent());
        EXPECT_EQ(Crypt->DecryptDepth(P.Content), 2);
        EXPECT_EQ(P.Content->Stream(), Plain);  // not decrypted a second time
      }
      EXPECT_EQ(Crypt->DecryptDepth(P.Content), 1);
      EXPECT_EQ(P.Content->Stream(), Plain);  // the outer use still reads plain bytes
    }
    EXPECT_EQ(Crypt->DecryptDepth(P.Content), 0);
    EXPECT_EQ(P.Content->Stream(), Stored);
    // The same object is found again, in its stored form, and decrypts again.
    EXPECT_EQ(P.Doc->FindObject(P.Ref), P.Content);
    TPDFCryptGuard Again(P.Content, P.Ref, P.Doc->DecryptEvent(), P.Doc->EncryptEvent());
    EXPECT_EQ(P.Content->GetDecodedStream(), kContent);
  }
}

TEST(CryptGuard, AnExceptionInsideTheScopeStillRestores) {
  TSmartPDFLink L(Fixture("r4_aes128").u16string(), u"user", false);
  ASSERT_TRUE(L.Okay());
  Page P = ContentOf(L);
  ASSERT_TRUE(P.Content);
  const std::string Stored = P.Content->Stream();
  EXPECT_THROW(
      {
        TPDFCryptGuard Outer(P.Content, P.Ref, P.Doc->DecryptEvent(), P.Doc->EncryptEvent());
        TPDFCryptGuard Inner(P.Content, P.Ref, P.Doc->DecryptEvent(), P.Doc->EncryptEvent());
        throw std::runtime_error("consumer failed");
      },
      std::runtime_error);
  EXPECT_EQ(P.Content->Stream(), Stored);
  EXPECT_EQ(L.Info()->Crypt()->DecryptDepth(P.Content), 0);
}

TEST(CryptGuard, AGuardKeepsItsStreamsDataWhileOthersAreLoaded) {
  // A page's content read under a guard while the images and fonts it names
  // are loaded in turn, many more than the reader keeps in memory: the
  // content's bytes stay where they are (a view into freed bytes would be a
  // use after free under the address sanitizer), and once the guard ends its
  // data goes like any other's.
  const std::string Text = "q 1 0 0 1 0 0 cm /Im1 Do Q BT /F1 12 Tf (text) Tj ET";
  const int Others = 2 * TSmartPDFReader::FObjectCacheSize + 10;
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Stream(4, "", Text);
  for (int n = 10; n < 10 + Others; ++n)
    W.Stream(n, "", (n % 2 ? "font program " : "image samples ") + std::to_string(n));
  W.Table("/Root 1 0 R");
  doctest_util::TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFDocument *D = L.Doc();
  TPDFStructure Refs;
  TPDFIndRef *ContentRef = Refs.NewIndirectRef(4, 0);
  TPDFStream *Content = PDFCast<TPDFStream>(D->FindObject(ContentRef));
  ASSERT_TRUE(Content);
  auto LoadOther = [&](int n) {
    TPDFIndRef *Ref = Refs.NewIndirectRef(n, 0);
    TPDFStream *Other = PDFCast<TPDFStream>(D->FindObject(Ref));
    if (!Other) return std::string();
    TPDFCryptGuard Plain(Other, Ref, D->DecryptEvent(), D->EncryptEvent());
    return Other->GetDecodedStream();
  };
  {
    TPDFCryptGuard Plain(Content, ContentRef, D->DecryptEvent(), D->EncryptEvent());
    const std::string_view View = Content->Stream();
    for (int n = 10; n < 10 + Others; ++n) {
      ASSERT_EQ(LoadOther(n), (n % 2 ? "font program " : "image samples ") + std::to_string(n));
      ASSERT_EQ(View, Text) << n;
    }
    EXPECT_TRUE(Content->DataLoaded());
  }
  // Unpinned: the next loads push the content's data out, and the reader is
  // back at its limit.
  for (int n = 10; n < 10 + TSmartPDFReader::FObjectCacheSize; ++n) LoadOther(n);
  EXPECT_FALSE(Content->DataLoaded());
  EXPECT_EQ(L.Reader()->LoadedStreamCountForTesting(), static_cast<size_t>(TSmartPDFReader::FObjectCacheSize));
  // A pin of its own does the same for a reader without a guard.
  {
    const TPDFStreamPin Pin(Content);
    const std::string_view View = Content->Stream();
    for (int n = 10; n < 10 + Others; ++n) LoadOther(n);
    EXPECT_EQ(View, Text);
  }
}

TEST(CryptGuard, AHolderOutsideTheGuardStillReadsTheStoredBytes) {
  // Bytes of a pinned stream read before a guard over it are the stored
  // bytes again once the guard ends: read back at once, not let go.
  for (const char *File : {"r4_aes128", "r3_rc4_128"}) {
    SCOPED_TRACE(File);
    TSmartPDFLink L(Fixture(File).u16string(), u"user", false);
    ASSERT_TRUE(L.Okay());
    Page P = ContentOf(L);
    ASSERT_TRUE(P.Content);
    const TPDFStreamPin Pin(P.Content);
    const std::string &Held = P.Content->Stream();
    const std::string Stored = Held;
    {
      TPDFCryptGuard Plain(P.Content, P.Ref, P.Doc->DecryptEvent(), P.Doc->EncryptEvent());
      EXPECT_EQ(P.Content->GetDecodedStream(), kContent);
    }
    EXPECT_EQ(Held, Stored);
    EXPECT_TRUE(P.Content->DataLoaded());
    EXPECT_FALSE(P.Content->DataHeld());
    EXPECT_EQ(L.Info()->Crypt()->DecryptDepth(P.Content), 0);
  }
}

TEST(CryptGuard, CallsThePairOnlyWhenThereIsSomethingToDecrypt) {
  TPDFStructure S;
  TPDFStream *St = S.NewStream("data");
  TPDFIndRef *Ref = S.NewIndirectRef(7, 0);
  std::vector<std::string> Calls;
  const TPDFCryptStreamEvent Dec = [&](TPDFStream *X, TPDFIndRef *R) {
    Calls.push_back("D" + std::to_string(R->ObjNum) + (X == St ? "" : "?"));
  };
  const TPDFCryptStreamEvent Enc = [&](TPDFStream *X, TPDFIndRef *R) {
    Calls.push_back("E" + std::to_string(R->ObjNum) + (X == St ? "" : "?"));
  };
  {
    TPDFCryptGuard G(St, Ref, Dec, Enc);
    Calls.push_back("use");
  }
  EXPECT_EQ(Calls, (std::vector<std::string>{"D7", "use", "E7"}));
  Calls.clear();
  { TPDFCryptGuard G(St, nullptr, Dec, Enc); }   // not reached by reference: not shared
  { TPDFCryptGuard G(nullptr, Ref, Dec, Enc); }  // nothing to guard
  { TPDFCryptGuard G(St, Ref, {}, Enc); }        // a file without encryption
  EXPECT_TRUE(Calls.empty());
  // A decrypt that raises leaves nothing to undo.
  const TPDFCryptStreamEvent Failing = [](TPDFStream *, TPDFIndRef *) { throw std::runtime_error("no key"); };
  EXPECT_THROW({ TPDFCryptGuard G(St, Ref, Failing, Enc); }, std::runtime_error);
  EXPECT_TRUE(Calls.empty());
}

TEST(CryptGuard, OnlyEncryptedFilesHaveACryptPair) {
  TSmartPDFLink Enc(Fixture("r4_aes128").u16string(), u"owner", false);
  ASSERT_TRUE(Enc.Okay());
  EXPECT_TRUE(Enc.Doc()->DecryptEvent());
  EXPECT_TRUE(Enc.Doc()->EncryptEvent());
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Table("/Root 1 0 R");
  doctest_util::TempFile T(W.Out);
  TSmartPDFLink Plain(T.Wide(), u"", false);
  ASSERT_TRUE(Plain.Okay());
  EXPECT_FALSE(Plain.Doc()->DecryptEvent());
  EXPECT_FALSE(Plain.Doc()->EncryptEvent());
  EXPECT_FALSE(Plain.Doc()->DecryptStringEvent());
  EXPECT_TRUE(Plain.Doc()->FindObjectEvent());
}

TEST(CryptGuard, StringsDecryptUnderTheObjectThatHoldsThem) {
  TSmartPDFLink L(Fixture("r4_aes128").u16string(), u"user", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFDocument *D = L.Doc();
  ASSERT_TRUE(D->DecryptStringEvent());
  // The Info dictionary's object, found by number.
  TPDFStructure S;
  for (int32_t N = 1; N < 20; ++N) {
    TPDFIndRef *Ref = S.NewIndirectRef(N, 0);
    TPDFDictionary *Info = PDFCast<TPDFDictionary>(D->FindObject(Ref));
    TPDFString *Title = Info ? PDFCast<TPDFString>(Info->FindValueByKeyName("Title")) : nullptr;
    if (!Title) continue;
    const std::string Stored = Title->AsString();
    EXPECT_NE(Stored, "Protected Title");
    EXPECT_EQ(D->DecryptStringEvent()(Stored, Ref), "Protected Title");
    EXPECT_EQ(Title->AsString(), Stored);  // the object keeps its stored form
    EXPECT_NE(D->DecryptString(Stored, S.NewIndirectRef(N + 1, 0)), "Protected Title");
    return;
  }
  FAIL() << "no Info dictionary";
}
