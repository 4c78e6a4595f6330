// Direct-access reader: open outcomes, definitions, cache, object streams,
// stream length repair, page lookup and information entries.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "engine/core/pdf_document.h"
#include "engine/core/smart_pdf.h"
#include "tests/engine/core/document_test_util.h"
#include "tests/engine/core/pdf_test_writer.h"

using namespace kfv;
using doctest_util::TempFile;

namespace {

// A small document: catalog 1, pages 2, pages 3.. as given, Info 9.
std::string SimpleDoc(int Pages = 3, const std::string &InfoBody = "<< /Title (Plain Title) >>") {
  TestPdfWriter W;
  std::string Kids;
  for (int i = 0; i < Pages; ++i) Kids += std::to_string(10 + i) + " 0 R ";
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Pages) + " >>");
  for (int i = 0; i < Pages; ++i) W.Obj(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  W.Obj(9, InfoBody);
  W.Table("/Root 1 0 R /Info 9 0 R");
  return W.Out;
}

}  // namespace

TEST(SmartPDF, OpenOutcomes) {
  {
    TSmartPDFLink L(u"/nonexistent/file.pdf", u"", false);
    EXPECT_FALSE(L.Okay());
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::FileNotFound);
  }
  {
    TempFile T("x");
    TSmartPDFLink L(T.Dir.u16string(), u"", false);
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::FileNotFound);  // a directory
  }
  {
    TempFile T("x");
    const std::string Fifo = (T.Dir / "fifo.pdf").string();
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    TSmartPDFLink L(std::filesystem::path(Fifo).u16string(), u"", false);
    EXPECT_FALSE(L.Okay());
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::CouldNotOpen);
  }
  {
    TempFile T("just some text, no header at all\n");
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::BadStructure);
  }
  {
    TempFile T(SimpleDoc());
    TSmartPDFLink L(T.Wide(), u"any password", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::None);
    EXPECT_EQ(L.Doc()->PageCount(), 3);
    EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Plain Title");
    EXPECT_EQ(L.Doc()->GetInformation("Author"), u"");
  }
  {  // "%!PS-Adobe-" header with the PDF version after it
    TestPdfWriter W("%!PS-Adobe-3.0 PDF-1.4\n");
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    W.Table("/Root 1 0 R");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_TRUE(L.Okay());
    EXPECT_EQ(L.Reader()->Version(), "1.4");
  }
  {  // /Prev to a place that is no section
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog >>");
    W.Table("/Root 1 0 R /Prev 12");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::BadStructure);
  }
  {  // an Encrypt dictionary with V 0 fails without a problem text
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog >>");
    W.Obj(2, "<< /Filter /Standard /V 0 >>");
    W.Table("/Root 1 0 R /Encrypt 2 0 R");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_FALSE(L.Okay());
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::None);
  }
  {  // an unsupported filter with V 2 asks for a password
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog >>");
    W.Obj(2, "<< /Filter /FooBar /V 2 /R 3 >>");
    W.Table("/Root 1 0 R /Encrypt 2 0 R /ID [(a) (a)]");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::BadPassword);
  }
}

TEST(SmartPDF, SecondOpenOfAnOpenFileFails) {
  TempFile T(SimpleDoc());
  {
    TSmartPDFLink A(T.Wide(), u"", false);
    ASSERT_TRUE(A.Okay());
    EXPECT_FALSE(A.ReadOnlyAccess());
    TSmartPDFLink B(T.Wide(), u"", false);
    EXPECT_FALSE(B.Okay());
    EXPECT_EQ(B.OpenProblem(), TSmartPDFOpenProblem::CouldNotOpen);
  }
  TSmartPDFLink C(T.Wide(), u"", false);
  EXPECT_TRUE(C.Okay());
}

TEST(SmartPDF, NewerFreeEntryHidesOlderObject) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Obj(3, "(old three)");
  const int64_t T1 = W.Table("/Root 1 0 R");
  W.PartialTable({{3, 0, 1, 'f'}}, "/Size 4 /Root 1 0 R /Prev " + std::to_string(T1));
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  EXPECT_EQ(L.Reader()->GetCachedObject(3), nullptr);
  EXPECT_NE(L.Reader()->GetCachedObject(2), nullptr);
}

TEST(SmartPDF, HybridFileFindsCompressedObjectsMarkedFreeInItsTable) {
  // Office writes compressed objects as free in the table and lists them in /XRefStm.
  const std::string Out = TestPdfWriter::HybridWithCompressedPage("<< /Type /Page /Parent 2 0 R >>");
  TempFile T(Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  EXPECT_TRUE(L.Reader()->IsCompact(4));
  TPDFIndRef *P = L.Doc()->FindPage(1);
  ASSERT_TRUE(P);
  EXPECT_EQ(P->ObjNum, 4);
  EXPECT_TRUE(L.Doc()->IsPage(P));
}

TEST(SmartPDF, CacheKeepsEvictedObjectsAlive) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (int n = 10; n < 130; ++n) W.Obj(n, "(object " + std::to_string(n) + ")");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFReader *R = L.Reader();
  TPDFObject *First = R->GetCachedObject(10);
  ASSERT_TRUE(First);
  EXPECT_EQ(R->GetCachedObject(10), First);
  for (int n = 11; n < 130; ++n) ASSERT_TRUE(R->GetCachedObject(n));
  TPDFObject *Again = R->GetCachedObject(10);
  EXPECT_NE(Again, First);
  EXPECT_EQ(PDFCast<TPDFString>(First)->AsString(), "object 10");  // still valid
  EXPECT_EQ(R->GetCachedObject(999), nullptr);
}

TEST(SmartPDF, ObjectStreamsAndLengthRepair) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Obj(3, TestPdfWriter::ObjStmBody({{20, "(in stream 20)"}, {21, "[1 2 3]"}}));
  W.Obj(4, "<< /Length 5 >>\nstream\n0123456789\nendstream");     // 5 short: extended
  W.Obj(5, "<< /Length 10 >>\nstream\r\n0123456789\r\nendstream");  // CR LF before endstream
  W.Obj(6, "<< /Length 6 0 R >>\nstream\nabc\nendstream");        // refers to itself
  W.Obj(7, "<< /Length 8 0 R >>\nstream\nabcd\nendstream");
  W.Obj(8, "4");
  W.XRefStream(9, "/Root 1 0 R", {{20, {3, 0}}, {21, {3, 1}}, {22, {3, 5}}, {23, {3, 0}}});
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFReader *R = L.Reader();
  TPDFString *S20 = PDFCast<TPDFString>(R->GetCachedObject(20));
  ASSERT_TRUE(S20);
  EXPECT_EQ(S20->AsString(), "in stream 20");
  TPDFArray *A21 = PDFCast<TPDFArray>(R->GetCachedObject(21));
  ASSERT_TRUE(A21);
  EXPECT_EQ(A21->GetCount(), 3);
  EXPECT_EQ(R->GetCachedObject(22), nullptr);  // index beyond /N
  EXPECT_EQ(R->GetCachedObject(23), nullptr);  // number list says 20, not 23
  TPDFStream *S4 = PDFCast<TPDFStream>(R->GetCachedObject(4));
  ASSERT_TRUE(S4);
  EXPECT_EQ(S4->Stream(), "0123456789\n");
  TPDFStream *S5 = PDFCast<TPDFStream>(R->GetCachedObject(5));
  ASSERT_TRUE(S5);
  EXPECT_EQ(S5->Stream(), "0123456789");
  EXPECT_FALSE(PDFCast<TPDFStream>(R->GetCachedObject(6)));
  TPDFStream *S7 = PDFCast<TPDFStream>(R->GetCachedObject(7));
  ASSERT_TRUE(S7);
  EXPECT_EQ(S7->Stream(), "abcd");
}

TEST(SmartPDF, FindPageSiblingPathAndDescent) {
  // Two-level tree: node 3 holds pages 10-11, node 4 holds 12-13; a kid without /Type counts 0.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 4 >>");
  W.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 >>");
  W.Obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R] /Count 2 >>");
  W.Obj(5, "<< /Kids [] /Count 7 >>");
  for (int n = 10; n < 14; ++n)
    W.Obj(n, "<< /Type /Page /Parent " + std::string(n < 12 ? "3" : "4") + " 0 R >>");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFDocument *D = L.Doc();
  EXPECT_EQ(D->PageCount(), 4);
  EXPECT_EQ(D->FindPage(1)->ObjNum, 10);
  const int64_t Before = D->DescentCount;
  EXPECT_EQ(D->FindPage(2)->ObjNum, 11);  // sibling path: no descent
  EXPECT_EQ(D->DescentCount, Before);
  EXPECT_EQ(D->FindPage(3)->ObjNum, 12);  // last kid of its parent: descent
  EXPECT_GT(D->DescentCount, Before);
  EXPECT_EQ(D->FindPage(4)->ObjNum, 13);
  EXPECT_EQ(D->FindPage(1)->ObjNum, 10);
  EXPECT_EQ(D->FindPage(0), nullptr);
  EXPECT_EQ(D->FindPage(5), nullptr);
}

TEST(SmartPDF, CyclicPageTreeAndOddCounts) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count -4 >>");
  W.Obj(3, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 5 >>");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  EXPECT_EQ(L.Doc()->PageCount(), 1);  // a negative /Count counts as 1
  EXPECT_EQ(L.Doc()->FindPage(3), nullptr);
}

TEST(SmartPDF, AbsurdNumbersDoNotAllocate) {
  std::string F = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const int64_t X = static_cast<int64_t>(F.size());
  F += "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n2147483000 1\n0000000009 00000 n \ntrailer\n<< /Size 2 "
       "/Root 1 0 R >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
  TempFile T(F);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  // This road does not check header numbers: the entry reads the catalog's text.
  EXPECT_TRUE(PDFCast<TPDFDictionary>(L.Reader()->GetCachedObject(2147483000)));
  EXPECT_TRUE(L.Doc()->RootDict());
}

TEST(SmartPDF, NumberingRepairOfTableStartingAtOne) {
  // The table claims "0 4" but lists objects 1-3 one place too high.
  std::string F = "%PDF-1.4\n";
  const int64_t O1 = static_cast<int64_t>(F.size());
  F += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const int64_t O2 = static_cast<int64_t>(F.size());
  F += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const int64_t X = static_cast<int64_t>(F.size());
  F += "xref\n0 4\n0000000000 65535 f \n0000000000 65535 f \n" + TestPdfWriter::Pad(O1, 10) + " 00000 n \n" +
       TestPdfWriter::Pad(O2, 10) + " 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(X) +
       "\n%%EOF\n";
  TempFile T(F);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  EXPECT_TRUE(L.Doc()->RootDict());
  EXPECT_TRUE(L.Doc()->PagesDict());
  EXPECT_EQ(L.Reader()->GetCachedObject(3), nullptr);  // the last slot is cleared
}

TEST(SmartPDF, InformationEntriesAsTextStrings) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Obj(3, "<FEFF00480069>");
  W.Obj(4, "<< /Length 5 >>\nstream\nFrom \nendstream");
  W.Obj(9, "<< /Title 3 0 R /Subject 4 0 R /Author (\\200 dash) /Keywords 12 >>");
  W.Table("/Root 1 0 R /Info 9 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  EXPECT_EQ(L.Doc()->GetInformation("Title"), u"Hi");
  EXPECT_EQ(L.Doc()->GetInformation("Subject"), u"From ");
  EXPECT_EQ(L.Doc()->GetInformation("Author"), u"\u2022 dash");
  EXPECT_EQ(L.Doc()->GetInformation("Keywords"), u"");
}

TEST(SmartPDF, OpenProblemsMapToTheFacadeCodes) {
  EXPECT_EQ(FacadeErrorCode(TSmartPDFOpenProblem::FileNotFound), 411);
  EXPECT_EQ(FacadeErrorCode(TSmartPDFOpenProblem::CouldNotOpen), 401);
  EXPECT_EQ(FacadeErrorCode(TSmartPDFOpenProblem::BadStructure), 409);
  EXPECT_EQ(FacadeErrorCode(TSmartPDFOpenProblem::BadPassword), 404);
  EXPECT_EQ(FacadeErrorCode(TSmartPDFOpenProblem::None), 0);  // unsupported encryption: no code
  EXPECT_EQ(FacadeErrorCode(TBRKLoadResult::lrOkay), 0);
  EXPECT_EQ(FacadeErrorCode(TBRKLoadResult::lrOkay, false), 403);
  EXPECT_EQ(FacadeErrorCode(TBRKLoadResult::lrWrongPassword), 404);
  EXPECT_EQ(FacadeErrorCode(TBRKLoadResult::lrError), 401);
}

TEST(SmartPDF, DiagnosticsRecordRepairsAndSurviveAFailedOpen) {
  {  // /Prev to a place that is no section: the open fails, the sink says where
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog >>");
    W.Table("/Root 1 0 R /Prev 12");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_EQ(L.OpenProblem(), TSmartPDFOpenProblem::BadStructure);
    ASSERT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::XRefSectionUnreadable), 1u);
    EXPECT_EQ(L.Diagnostics().Entries()[0].Offset, 12);
  }
  {  // a negative page count reads as 1 and is recorded
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [] /Count -3 >>");
    W.Table("/Root 1 0 R");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_TRUE(L.Diagnostics().Entries().empty());
    EXPECT_EQ(L.Doc()->PageCount(), 1);
    ASSERT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::PageCountInvalid), 1u);
    EXPECT_EQ(L.Diagnostics().Entries()[0].ObjNum, 2);
  }
}

TEST(SmartPDF, DiagnosticsKeepABoundedNumberOfEntries) {
  TPDFDiagnostics D;
  for (size_t i = 0; i < TPDFDiagnostics::kMaxEntries + 5; ++i)
    D.Add(TPDFDiagnosticKind::StreamLengthRepaired, static_cast<int32_t>(i), 0, "x");
  EXPECT_EQ(D.Entries().size(), TPDFDiagnostics::kMaxEntries);
  EXPECT_EQ(D.Dropped(), 5u);
  EXPECT_EQ(D.Entries().back().ObjNum, static_cast<int32_t>(TPDFDiagnostics::kMaxEntries - 1));
}

TEST(SmartPDF, RunningOutOfMemoryIsNotADamagedFile) {
  // A stream that fails as an allocation does once the header has been read.
  class TStarvedStream final : public TMemoryStream {
   public:
    using TMemoryStream::TMemoryStream;
    int64_t Read(void *Buffer, int64_t Count) override {
      if (++Reads > 1) throw std::bad_alloc();
      return TMemoryStream::Read(Buffer, Count);
    }
    int Reads = 0;
  };
  TStarvedStream S(SimpleDoc());
  EXPECT_THROW(TSmartPDFReader R(&S), std::bad_alloc);
}

TEST(SmartPDF, HeaderVersionRules) {
  // (header line, good, version) on both roads.
  const struct {
    const char *Header;
    bool Good;
    const char *Version;
  } Cases[] = {
      {"%PDF-1.7\n", true, "1.7"},
      {"%PDF-\n", true, ""},          // an empty digit run is decimal text
      {"%PDF-x1.4\n", true, ""},      // the run stops at the first other byte
      {"%PDF-1..4\n", false, ""},     // two points are not decimal text
      {"%!PS-Adobe-3.0 PDF-1.3\n", true, "1.3"},
      {"%PDX-1.4\n", false, ""},
  };
  for (const auto &c : Cases) {
    SCOPED_TRACE(c.Header);
    TestPdfWriter W(c.Header);
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    W.Table("/Root 1 0 R");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_EQ(L.Okay(), c.Good);
    if (c.Good) EXPECT_EQ(L.Reader()->Version(), c.Version);
    TPDFDocument D;
    EXPECT_EQ(D.LoadFromBytes(W.Out, u"") == TBRKLoadResult::lrOkay, c.Good);
    if (c.Good) EXPECT_EQ(D.Version(), c.Version);
  }
}

TEST(SmartPDF, FindPageAfterTheLargestPageNumber) {
  // /Count saturates to INT32_MAX; asking for that page and then another must
  // not overflow the sibling check.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFDocument *D = L.Doc();
  ASSERT_EQ(D->PageCount(), INT32_MAX);
  EXPECT_EQ(D->FindPage(D->PageCount()), nullptr);
  ASSERT_TRUE(D->FindPage(1));
  EXPECT_EQ(D->FindPage(1)->ObjNum, 3);
  EXPECT_EQ(D->FindPage(INT32_MAX - 1), nullptr);
  EXPECT_EQ(D->FindPage(INT32_MAX), nullptr);
}
