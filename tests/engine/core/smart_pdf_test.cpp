// Direct-access reader: open outcomes, definitions, cache, object streams,
// stream length repair, page lookup and information entries.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "engine/core/dict_access.h"
#include "engine/core/pdf_document.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/stream_filters.h"
#include "tests/engine/core/document_test_util.h"
#include "tests/engine/core/pdf_test_writer.h"
#define KFV_HEAP_BYTES_COUNTER_ONLY
#include "tests/heap_bytes.h"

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

// The object number of page N, -1 when there is none: a missing page fails
// the check that uses it, not the test program.
int PageObjNum(TSmartPDFDocument *D, int N) {
  const TPDFIndRef *P = D->FindPage(N);
  return P ? int(P->ObjNum) : -1;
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
  {  // /Prev to a place that is no section: the objects are found by scanning
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog >>");
    W.Table("/Root 1 0 R /Prev 12");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_TRUE(L.Okay());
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

TEST(SmartPDF, AFileOpenForReadingOnlyIsSharedWithReadingOpens) {
  TempFile T(SimpleDoc());
  TSmartPDFLink A(T.Wide(), u"", true);
  ASSERT_TRUE(A.Okay());
  EXPECT_FALSE(A.ReadOnlyAccess());  // asked for, not fallen back to
  // Writing is denied by the first open: the second falls back to reading.
  TSmartPDFLink B(T.Wide(), u"", false);
  ASSERT_TRUE(B.Okay());
  EXPECT_TRUE(B.ReadOnlyAccess());
  TSmartPDFLink C(T.Wide(), u"", true);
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

TEST(SmartPDF, EachObjectIsParsedOnceAndStaysTheSame) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (int n = 10; n < 250; ++n) W.Obj(n, "(object " + std::to_string(n) + ")");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFReader *R = L.Reader();
  TPDFObject *First = R->GetCachedObject(10);
  ASSERT_TRUE(First);
  const int64_t Parses = R->ParseCountForTesting();
  for (int Round = 0; Round < 3; ++Round)
    for (int n = 10; n < 250; ++n) ASSERT_TRUE(R->GetCachedObject(n));
  EXPECT_EQ(R->ParseCountForTesting(), Parses + 239);  // every other object once
  EXPECT_EQ(R->GetCachedObject(10), First);
  EXPECT_EQ(PDFCast<TPDFString>(First)->AsString(), "object 10");
  EXPECT_EQ(R->GetCachedObject(999), nullptr);
  // A fresh parse into a caller's structure is a copy of its own.
  TPDFStructure Mine;
  TPDFObject *Copy = R->GetObject(10, &Mine);
  ASSERT_TRUE(Copy);
  EXPECT_NE(Copy, First);
  EXPECT_EQ(Copy->Owner(), &Mine);
}

// A stream parsed into a caller's structure (as the font analysis reads a
// font program) takes its data as read from the file: a program of a
// megabyte is not copied once more into the stream.
TEST(SmartPDF, AStreamReadIntoACallersStructureIsNotCopiedAgain) {
  std::string Data(300'000, '\0');
  for (size_t i = 0; i < Data.size(); ++i) Data[i] = char('a' + (i * 7) % 23);
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Stream(10, "", Data);
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TPDFStructure Mine;
  TPDFObject *Read = nullptr;
  size_t Bytes = 0;
  {
    heap_bytes::THeapBytes Heap;
    Read = L.Reader()->GetObject(10, &Mine);
    Bytes = Heap.Bytes();
  }
  const TPDFStream *St = PDFCast<TPDFStream>(Read);
  ASSERT_TRUE(St);
  EXPECT_EQ(St->Owner(), &Mine);
  EXPECT_EQ(St->Stream(), Data);
  // The data once, besides the object's head and the blocks the reader
  // reads through; not the data twice over.
  EXPECT_LT(Bytes, 2 * Data.size());
}

TEST(SmartPDF, OnlyTheLastHundredStreamsKeepTheirDataLoaded) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (int n = 10; n < 130; ++n) W.Stream(n, "", "data of " + std::to_string(n));
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFReader *R = L.Reader();
  std::vector<TPDFStream *> S;
  for (int n = 10; n < 110; ++n) S.push_back(PDFCast<TPDFStream>(R->GetCachedObject(n)));
  for (TPDFStream *St : S) ASSERT_TRUE(St && St->DataLoaded());
  EXPECT_EQ(R->LoadedStreamCountForTesting(), 100u);
  // The 101st stream's data pushes out the first one's; the objects stay.
  TPDFStream *S110 = PDFCast<TPDFStream>(R->GetCachedObject(110));
  ASSERT_TRUE(S110);
  EXPECT_FALSE(S[0]->DataLoaded());
  EXPECT_TRUE(S[1]->DataLoaded());
  EXPECT_EQ(R->LoadedStreamCountForTesting(), 100u);
  EXPECT_EQ(R->GetCachedObject(10), S[0]);
  // Its data is read from the file again when it is needed; that pushes out the next oldest.
  const int64_t Loads = R->StreamLoadCountForTesting();
  EXPECT_EQ(S[0]->GetDecodedStream(), "data of 10");
  EXPECT_EQ(R->StreamLoadCountForTesting(), Loads + 1);
  EXPECT_FALSE(S[1]->DataLoaded());
  // Data set by a reader (as a decrypt does) is held until it is let go.
  S[2]->SetStreamData("changed");
  for (int n = 111; n < 130; ++n) PDFCast<TPDFStream>(R->GetCachedObject(n))->Stream();
  for (int n = 10; n < 130; ++n) PDFCast<TPDFStream>(R->GetCachedObject(n))->Stream();
  EXPECT_EQ(S[2]->Stream(), "changed");
  EXPECT_LE(R->LoadedStreamCountForTesting(), 101u);
  S[2]->DropData();
  EXPECT_EQ(S[2]->Stream(), "data of 12");
}

TEST(SmartPDF, StreamsWithoutLengthRunToEndstream) {
  // No /Length (or one that is no number): the data is what lies between the
  // line after "stream" and "endstream", as qpdf recovers it.
  const std::string Big(300000, 'y');
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Obj(3, "<< >>\nstream\nBT /F1 20 Tf (Issue) Tj ET\n\nendstream");
  W.Obj(4, "<< /Length /Oops >>\nstream\r\nabc\nendstream");
  W.Obj(5, "<< >>\nstream\n" + Big + "\nendstream");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFReader *R = L.Reader();
  TPDFStream *S3 = PDFCast<TPDFStream>(R->GetCachedObject(3));
  TPDFStream *S4 = PDFCast<TPDFStream>(R->GetCachedObject(4));
  TPDFStream *S5 = PDFCast<TPDFStream>(R->GetCachedObject(5));
  ASSERT_TRUE(S3 && S4 && S5);
  EXPECT_EQ(S3->Stream(), "BT /F1 20 Tf (Issue) Tj ET\n\n");
  EXPECT_EQ(S4->Stream(), "abc\n");
  EXPECT_TRUE(S5->Stream() == Big + "\n") << S5->Stream().size();
}

TEST(SmartPDF, ADictionaryBeforeAnotherObjectsStreamStaysADictionary) {
  // A table line that is no entry (a long comment, as in a damaged file that
  // qpdf reconstructs) and the garbage entries read after it: the page's
  // text, bounded by the next offset the table knows, would run on over a
  // lost stream object. The page stays a dictionary and the stream is found
  // by its header.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
  W.Obj(4, "<< >>\nstream\n0 0 10 10 re f\nendstream");
  W.Obj(5, "(five)");
  const int64_t Five = W.Offsets[5].first;
  const int64_t XRef = W.Size();
  W.Raw("xref\n0 6\n0000000000 65535 f \n");
  for (int n = 1; n <= 3; ++n) W.Raw(TestPdfWriter::Pad(W.Offsets[n].first, 10) + " 00000 n \n");
  W.Raw("% 141592653589793238462643383279502884197169399375105820974944\n");
  W.Raw(TestPdfWriter::Pad(Five, 10) + " 00000 n \n");
  W.Raw("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(XRef) + "\n%%EOF\n");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFReader *R = L.Reader();
  TPDFObject *Page = R->GetCachedObject(3);
  ASSERT_TRUE(Page);
  EXPECT_EQ(Page->Kind(), TPDFObjectKind::Dictionary);
  TPDFStream *Content = PDFCast<TPDFStream>(R->GetCachedObject(4));
  ASSERT_TRUE(Content);
  EXPECT_EQ(Content->Stream(), "0 0 10 10 re f\n");
}

TEST(SmartPDF, LargeStreamDataStaysInTheFileUntilNeeded) {
  const std::string Big(300000, 'x');
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Stream(3, "/Kind /Exact", Big + "tail");
  // /Length 200 bytes short: the data runs to "endstream", found past the head.
  W.Obj(4, "<< /Length " + std::to_string(Big.size() - 200) + " >>\nstream\n" + Big + "\nendstream");
  W.Stream(5, "/Filter /FlateDecode", FlateCompress(Big));
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFReader *R = L.Reader();
  const int64_t Loads = R->StreamLoadCountForTesting();
  TPDFStream *S3 = PDFCast<TPDFStream>(R->GetCachedObject(3));
  TPDFStream *S4 = PDFCast<TPDFStream>(R->GetCachedObject(4));
  TPDFStream *S5 = PDFCast<TPDFStream>(R->GetCachedObject(5));
  ASSERT_TRUE(S3 && S4 && S5);
  EXPECT_FALSE(S3->DataLoaded());
  EXPECT_FALSE(S4->DataLoaded());
  EXPECT_TRUE(S5->DataLoaded());  // small data read with its dictionary is kept
  EXPECT_EQ(PDFEntryName(S3->Dictionary(), "Kind"), "Exact");
  EXPECT_EQ(R->StreamLoadCountForTesting(), Loads);  // dictionaries only so far
  EXPECT_TRUE(S3->Stream() == Big + "tail") << S3->Stream().size();
  EXPECT_TRUE(S4->Stream() == Big + "\n") << S4->Stream().size();  // up to "endstream"
  EXPECT_TRUE(S5->GetDecodedStream() == Big);
  EXPECT_EQ(R->StreamLoadCountForTesting(), Loads + 2);
  EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::StreamLengthRepaired), 1u);
  // A caller's own structure gets the data at once.
  TPDFStructure Mine;
  TPDFStream *Copy = PDFCast<TPDFStream>(R->GetObject(4, &Mine));
  ASSERT_TRUE(Copy);
  EXPECT_FALSE(Copy->HasSource());
  EXPECT_TRUE(Copy->Stream() == Big + "\n") << Copy->Stream().size();
}

TEST(SmartPDF, ObjectStreamsAndLengthRepair) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Obj(3, TestPdfWriter::ObjStmBody({{20, "(in stream 20)"}, {21, "[1 2 3]"}}));
  W.Obj(4, "<< /Length 5 >>\nstream\n0123456789\nendstream");       // 5 short: extended
  W.Obj(5, "<< /Length 10 >>\nstream\r\n0123456789\r\nendstream");  // CR LF before endstream
  W.Obj(6, "<< /Length 6 0 R >>\nstream\nabc\nendstream");          // refers to itself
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
  // A /Length that refers to itself is no length: the data runs to endstream.
  TPDFStream *S6 = PDFCast<TPDFStream>(R->GetCachedObject(6));
  ASSERT_TRUE(S6);
  EXPECT_EQ(S6->Stream(), "abc\n");
  TPDFStream *S7 = PDFCast<TPDFStream>(R->GetCachedObject(7));
  ASSERT_TRUE(S7);
  EXPECT_EQ(S7->Stream(), "abcd");
}

TEST(SmartPDF, FindPageSiblingPathAndDescent) {
  // Two-level tree: node 3 holds pages 10-11, node 4 holds 12-13; node 5
  // (no /Type) claims 7 pages and holds none.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 4 >>");
  W.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 >>");
  W.Obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R] /Count 2 >>");
  W.Obj(5, "<< /Kids [] /Count 7 >>");
  for (int n = 10; n < 14; ++n) W.Obj(n, "<< /Type /Page /Parent " + std::string(n < 12 ? "3" : "4") + " 0 R >>");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFDocument *D = L.Doc();
  EXPECT_EQ(D->PageCount(), 4);
  EXPECT_EQ(PageObjNum(D, 1), 10);
  const int64_t Before = D->DescentCountForTesting();
  EXPECT_EQ(PageObjNum(D, 2), 11);  // sibling path: no descent
  EXPECT_EQ(D->DescentCountForTesting(), Before);
  EXPECT_EQ(PageObjNum(D, 3), 12);  // last kid of its parent: descent
  EXPECT_GT(D->DescentCountForTesting(), Before);
  EXPECT_EQ(PageObjNum(D, 4), 13);
  EXPECT_EQ(PageObjNum(D, 1), 10);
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
       "/Root 1 0 R >>\nstartxref\n" +
       std::to_string(X) + "\n%%EOF\n";
  TempFile T(F);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  // This road does not check header numbers: the entry reads the catalog's text.
  EXPECT_TRUE(PDFCast<TPDFDictionary>(L.Reader()->GetCachedObject(2147483000)));
  EXPECT_TRUE(L.Doc()->RootDict());
}

TEST(SmartPDF, NumberingRepairOfTableStartingAtOne) {
  // Objects 1 and 2 listed one place too high, in the two shapes the repair
  // knows: "0 4" with the free-list head twice, and "2 2" with /Size 3. Both
  // roads renumber the table; without that repair the scan for object
  // headers would reach the same objects, so the diagnostics must show which
  // repair ran.
  std::string Objects = "%PDF-1.4\n";
  const int64_t O1 = static_cast<int64_t>(Objects.size());
  Objects += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const int64_t O2 = static_cast<int64_t>(Objects.size());
  Objects += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const std::string X = std::to_string(Objects.size());
  const std::string Rows = TestPdfWriter::Pad(O1, 10) + " 00000 n \n" + TestPdfWriter::Pad(O2, 10) + " 00000 n \n";
  const std::string Shapes[] = {
      "xref\n0 4\n0000000000 65535 f \n0000000000 65535 f \n" + Rows,
      "xref\n2 2\n" + Rows,
  };
  for (const std::string &Table : Shapes) {
    SCOPED_TRACE(Table.substr(0, 8));
    const std::string F = Objects + Table + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + X + "\n%%EOF\n";
    auto RepairsRan = [](const TPDFDiagnostics &D) {
      EXPECT_EQ(D.Count(TPDFDiagnosticKind::NumberingShifted), 1u);
      EXPECT_EQ(D.Count(TPDFDiagnosticKind::TableRebuilt), 0u);
      EXPECT_EQ(D.Count(TPDFDiagnosticKind::XRefPointerAdjusted), 0u);
    };
    TempFile T(F);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_TRUE(L.Doc()->RootDict());
    EXPECT_TRUE(L.Doc()->PagesDict());
    EXPECT_EQ(L.Reader()->GetCachedObject(3), nullptr);  // the last slot is cleared
    RepairsRan(L.Diagnostics());
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(F, u""), TBRKLoadResult::lrOkay);
    EXPECT_FALSE(D.Repaired());
    ASSERT_TRUE(D.FindObj(1));
    EXPECT_EQ(PDFEntryName(PDFCast<TPDFDictionary>(D.FindObj(1)->GetObj()), "Type"), "Catalog");
    EXPECT_EQ(D.FindObj(3), nullptr);
    RepairsRan(D.Diagnostics());
  }
}

TEST(SmartPDF, NumberingRepairBesideUpdatesAndAnyTrailerSize) {
  // A table that lists the free-list head twice ("0 4") is known to start at
  // 1 by itself: it alone moves one number down, whatever the trailer's /Size
  // says, and an update section after it keeps its numbers as written. The
  // other shape ("2 2") bears no such mark and is renumbered only as the
  // file's one table, with /Size its count + 1; otherwise it is read as
  // written and the catalog, missing, is found by scanning: the whole file
  // alone, or object 1 alone beside the update's objects 2 and 3. With the
  // update, object 2 is the newer page tree of one page: pdfinfo, which
  // rebuilds these files by scanning, counts that page too.
  const struct {
    const char *Name;
    bool FreeHead;
    int Size;
    bool Update;
    size_t Shifted, Rebuilt, Scanned;
    int Pages;
  } Cases[] = {
      {"0 4, /Size 4", true, 4, false, 1, 0, 0, 0},
      {"0 4, /Size 9", true, 9, false, 1, 0, 0, 0},
      {"0 4, update", true, 3, true, 1, 0, 0, 1},
      {"0 4, /Size 9, update", true, 9, true, 1, 0, 0, 1},
      {"2 2, /Size 4", false, 4, false, 0, 1, 0, 0},
      {"2 2, update", false, 3, true, 0, 0, 1, 1},
  };
  for (const auto &c : Cases) {
    SCOPED_TRACE(c.Name);
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const int64_t X = W.Size();
    W.Raw(std::string("xref\n") + (c.FreeHead ? "0 4\n0000000000 65535 f \n0000000000 65535 f \n" : "2 2\n") +
          TestPdfWriter::Pad(W.Offsets[1].first, 10) + " 00000 n \n" + TestPdfWriter::Pad(W.Offsets[2].first, 10) +
          " 00000 n \ntrailer\n<< /Size " + std::to_string(c.Size) + " /Root 1 0 R >>\n");
    W.Tail(X);
    if (c.Update) {
      W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
      W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
      W.PartialTable({{2, W.Offsets[2].first, 0, 'n'}, {3, W.Offsets[3].first, 0, 'n'}},
                     "/Size 4 /Root 1 0 R /Prev " + std::to_string(X));
    }
    auto Check = [&](const TPDFDiagnostics &D) {
      EXPECT_EQ(D.Count(TPDFDiagnosticKind::NumberingShifted), c.Shifted);
      EXPECT_EQ(D.Count(TPDFDiagnosticKind::TableRebuilt), c.Rebuilt);
    };
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    Check(L.Diagnostics());
    EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::XRefPointerAdjusted), c.Scanned);  // object 1 alone
    EXPECT_EQ(PDFEntryName(L.Doc()->RootDict(), "Type"), "Catalog");
    EXPECT_EQ(L.Doc()->PageCount(), c.Pages);
    if (c.Pages == 1) {
      EXPECT_EQ(PageObjNum(L.Doc(), 1), 3);
    }
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    Check(D.Diagnostics());
    ASSERT_TRUE(D.FindObj(1));
    EXPECT_EQ(PDFEntryName(PDFCast<TPDFDictionary>(D.FindObj(1)->GetObj()), "Type"), "Catalog");
    EXPECT_EQ(D.PageCount(), c.Pages);
  }
}

TEST(SmartPDF, ATableWhoseObjectOneIsFreeIsNotRenumbered) {
  // The shapes of a table starting at 1, but what stands at the entry of
  // object 2 is object 2 ("2 0 obj"), not object 1: object 1 is free (its
  // generation 65535, never to be used again) and nothing is renumbered.
  TestPdfWriter W;
  W.Obj(2, "<< /Type /Catalog /Pages 3 0 R >>");
  W.Obj(3, "<< /Type /Pages /Kids [] /Count 0 >>");
  const std::string Rows = TestPdfWriter::Pad(W.Offsets[2].first, 10) + " 00000 n \n" +
                           TestPdfWriter::Pad(W.Offsets[3].first, 10) + " 00000 n \n";
  const std::string X = std::to_string(W.Size());
  const std::string Tables[] = {
      "xref\n0 4\n0000000000 65535 f \n0000000000 65535 f \n" + Rows + "trailer\n<< /Size 4 /Root 2 0 R >>\n",
      "xref\n2 2\n" + Rows + "trailer\n<< /Size 3 /Root 2 0 R >>\n",
  };
  for (const std::string &Table : Tables) {
    SCOPED_TRACE(Table.substr(0, 8));
    const std::string F = W.Out + Table + "startxref\n" + X + "\n%%EOF\n";
    TempFile T(F);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::NumberingShifted), 0u);
    EXPECT_EQ(PDFEntryName(PDFCast<TPDFDictionary>(L.Reader()->GetCachedObject(2)), "Type"), "Catalog");
    EXPECT_TRUE(L.Doc()->PagesDict());
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(F, u""), TBRKLoadResult::lrOkay);
    EXPECT_EQ(D.Diagnostics().Count(TPDFDiagnosticKind::NumberingShifted), 0u);
    ASSERT_TRUE(D.FindObj(2));
    EXPECT_EQ(PDFEntryName(PDFCast<TPDFDictionary>(D.FindObj(2)->GetObj()), "Type"), "Catalog");
  }
}

TEST(SmartPDF, ADictionaryEndingWithinTwelveBytesIsNoStream) {
  // Object 5's text ends 11, 13 or 14 bytes after its dictionary with a
  // stray "endstream"; more than 12 bytes must follow the byte after the
  // dictionary before stream data is looked for, so the first two stay
  // dictionaries and the third is an empty stream, on both roads.
  const struct {
    std::string Tail;
    bool Stream;
  } Cases[] = {{"\nendstream\n", false}, {"\n\n\nendstream\n", false}, {"\n\n\n\nendstream\n", true}};
  for (const auto &c : Cases) {
    SCOPED_TRACE(c.Tail.size());
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    W.Offsets[5] = {W.Size(), 0};
    W.Raw("5 0 obj\n<< /Length 0 >>" + c.Tail);
    W.Obj(6, "(next)");
    W.Table("/Root 1 0 R");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    TPDFObject *Viewed = L.Reader()->GetCachedObject(5);
    ASSERT_TRUE(Viewed);
    EXPECT_EQ(Viewed->Kind(), c.Stream ? TPDFObjectKind::Stream : TPDFObjectKind::Dictionary);
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    TPDFObject *Loaded = D.FindObj(5)->GetObj();
    ASSERT_TRUE(Loaded);
    EXPECT_EQ(Loaded->Kind(), c.Stream ? TPDFObjectKind::Stream : TPDFObjectKind::Dictionary);
  }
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
  {  // /Prev to a place that is no section: the sink says where, and that
     // the table was rebuilt by scanning
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog >>");
    W.Table("/Root 1 0 R /Prev 12");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    EXPECT_TRUE(L.Okay());
    ASSERT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::XRefSectionUnreadable), 1u);
    EXPECT_EQ(L.Diagnostics().Entries()[0].Offset, 12);
    EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::TableRebuilt), 1u);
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
  // Large enough that the header and the cross-reference table lie in
  // separate reads.
  TStarvedStream S(SimpleDoc(3, "<< /Title (" + std::string(100000, 'x') + ") >>"));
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
      {"%PDF-\n", true, ""},       // an empty digit run is decimal text
      {"%PDF-x1.4\n", true, ""},   // the run stops at the first other byte
      {"%PDF-1..4\n", false, ""},  // two points are not decimal text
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
  // /Count saturates to INT32_MAX and is bounded by the one page held;
  // asking for the largest page number and then another must not overflow
  // the sibling check.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFDocument *D = L.Doc();
  ASSERT_EQ(D->PageCount(), 1);
  EXPECT_EQ(D->FindPage(INT32_MAX), nullptr);
  EXPECT_EQ(PageObjNum(D, 1), 3);
  EXPECT_EQ(D->FindPage(INT32_MAX - 1), nullptr);
  EXPECT_EQ(D->FindPage(INT32_MAX), nullptr);
}

TEST(SmartPDF, SectionOffsetAtWhiteSpaceBeforeTheXRefStream) {
  // An update appended after a run of blanks, its offset pointing at the
  // blanks: through startxref, and through the /Prev of a later update.
  for (const bool ViaPrev : {false, true}) {
    SCOPED_TRACE(ViaPrev);
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    W.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    const int64_t T1 = W.Table("/Root 1 0 R");
    W.Obj(4, "<< /Title (updated) >>");
    const int64_t Blanks = W.Size();
    W.Raw(std::string(24, ' ') + "\n");
    W.XRefStream(5, "/Root 1 0 R /Info 4 0 R /Prev " + std::to_string(T1));
    // Point startxref at the blanks.
    W.Out.resize(W.Out.rfind("startxref"));
    W.Tail(Blanks);
    if (ViaPrev) {
      W.Obj(6, "(later)");
      W.PartialTable({{6, W.Offsets[6].first, 0, 'n'}},
                     "/Size 7 /Root 1 0 R /Info 4 0 R /Prev " + std::to_string(Blanks));
    }
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
    EXPECT_EQ(L.Doc()->PageCount(), 1);
    EXPECT_EQ(L.Doc()->GetInformation("Title"), u"updated");
    ASSERT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::XRefPointerAdjusted), 1u);
    EXPECT_EQ(L.Diagnostics().Entries()[0].Offset, Blanks);
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    EXPECT_FALSE(D.Repaired());
    EXPECT_EQ(D.PageCount(), 1);
  }
}

TEST(SmartPDF, BytesBeforeTheHeader) {
  // Thirty pages; the offsets of the file count from its header.
  TestPdfWriter W;
  std::string Kids;
  for (int i = 0; i < 30; ++i) Kids += std::to_string(10 + i) + " 0 R ";
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [" + Kids + "] /Count 30 >>");
  for (int i = 0; i < 30; ++i) W.Obj(10 + i, "<< /Type /Page /Parent 2 0 R >>");
  W.Table("/Root 1 0 R");
  for (const size_t Junk : {size_t{25}, size_t{300}}) {
    SCOPED_TRACE(Junk);
    TempFile T(std::string(Junk, 'j') + "\n" + W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
    EXPECT_EQ(L.Doc()->PageCount(), 30);
    EXPECT_EQ(PageObjNum(L.Doc(), 30), 39);
    EXPECT_EQ(L.Reader()->HeaderOffset(), static_cast<int64_t>(Junk + 1));
    EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::HeaderOffset), 1u);
  }
  {  // bytes before the header that the offsets do count: nothing to mend
    std::string F = "%comment\n" + W.Out;
    TestPdfWriter W2("junk line\n%PDF-1.4\n");
    W2.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W2.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    W2.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    W2.Table("/Root 1 0 R");
    TempFile T(W2.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Doc()->PageCount(), 1);
    EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::HeaderOffset), 0u);
  }
  {  // offsets that fit neither the file nor the header: the objects are
     // found by scanning, not a wrong count
    std::string F = std::string(40, 'j') + W.Out;
    const size_t X = F.rfind("startxref\n") + 10;
    F.replace(X, F.find('\n', X) - X, std::to_string(F.find("xref\n0 ")));  // the table itself is found
    for (size_t p = F.find("0000000"); p != std::string::npos && p < F.find("trailer"); p = F.find("0000000", p + 20))
      F[p + 9] = F[p + 9] == '9' ? '0' : static_cast<char>(F[p + 9] + 1);  // every offset one byte off
    TempFile T(F);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Doc()->PageCount(), 30);
    EXPECT_EQ(PageObjNum(L.Doc(), 30), 39);
    EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::TableRebuilt), 1u);
  }
}

TEST(SmartPDF, OlderTrailersFillAMissingRootOrInfo) {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
  W.Obj(9, "<< /Title (older info) >>");
  const int64_t T1 = W.Table("/Root 1 0 R /Info 9 0 R");
  {  // the update's trailer has neither key
    TestPdfWriter U = W;
    U.Obj(4, "(new)");
    U.PartialTable({{4, U.Offsets[4].first, 0, 'n'}}, "/Size 10 /Prev " + std::to_string(T1));
    TempFile T(U.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Doc()->PageCount(), 1);
    EXPECT_EQ(L.Doc()->GetInformation("Title"), u"older info");
  }
  {  // its /Info names an object the update frees: the older /Info answers
    TestPdfWriter U = W;
    U.PartialTable({{8, 0, 1, 'f'}}, "/Size 10 /Root 1 0 R /Info 8 0 R /Prev " + std::to_string(T1));
    TempFile T(U.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Doc()->GetInformation("Title"), u"older info");
  }
}

TEST(SmartPDF, SiblingLookupInATreeMixingPagesAndNodes) {
  // Root kids: page 10, node 3 (pages 11, 12), page 13.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [10 0 R 3 0 R 13 0 R] /Count 4 >>");
  W.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R] /Count 2 >>");
  W.Obj(10, "<< /Type /Page /Parent 2 0 R >>");
  W.Obj(11, "<< /Type /Page /Parent 3 0 R >>");
  W.Obj(12, "<< /Type /Page /Parent 3 0 R >>");
  W.Obj(13, "<< /Type /Page /Parent 2 0 R >>");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFDocument *D = L.Doc();
  // (page, expected object, reached without a descent). A page found before
  // is found again without a walk, also one turned back to.
  const struct {
    int Page, Obj;
    bool Sibling;
  } Steps[] = {{1, 10, false}, {2, 11, false}, {3, 12, true}, {4, 13, false},
               {3, 12, true},  {1, 10, true},  {4, 13, true}};
  for (const auto &s : Steps) {
    SCOPED_TRACE(s.Page);
    const int64_t Before = D->DescentCountForTesting();
    EXPECT_EQ(PageObjNum(D, s.Page), s.Obj);
    EXPECT_EQ(D->DescentCountForTesting() == Before, s.Sibling);
  }
}

TEST(SmartPDF, LengthEndingOnTheNOfEndstreamStepsBack) {
  // /Length 11 over "0123456789endstream" ends on its "n": one step back
  // finds "endstream" there, and the data keeps the declared 11 bytes.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Obj(3, "<< /Length 11 >>\nstream\n0123456789endstream");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TPDFStream *S = PDFCast<TPDFStream>(L.Reader()->GetCachedObject(3));
  ASSERT_TRUE(S);
  EXPECT_EQ(S->Stream(), "0123456789e");
}

TEST(SmartPDF, ObjectStreamIndexNotHoldingTheNumberIsLookedUpByNumber) {
  // A writer that keeps an object stream's indexes in two bytes wraps them
  // past 65,535, so the index an entry names may hold another object: the
  // object is found by its number in the stream's own list. Objects 30 and
  // 31 are named at indexes 2 and 0 (so 65,538 and 65,536 wrapped); 32 is in
  // no list. Both roads.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Obj(3, TestPdfWriter::ObjStmBody({{20, "(twenty)"}, {30, "(thirty)"}, {21, "(twenty-one)"}, {31, "[31]"}}));
  W.XRefStream(9, "/Root 1 0 R", {{20, {3, 0}}, {21, {3, 2}}, {30, {3, 2}}, {31, {3, 0}}, {32, {3, 1}}});
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  // (object, its text written out: by hand from the stream above)
  const struct {
    int32_t Num;
    const char *Text;
  } Cases[] = {{20, "(twenty)"}, {21, "(twenty-one)"}, {30, "(thirty)"}, {31, "[ 31 ]"}};
  for (const auto &c : Cases) {
    SCOPED_TRACE(c.Num);
    TPDFObject *Direct = L.Reader()->GetCachedObject(c.Num);
    ASSERT_TRUE(Direct);
    EXPECT_EQ(Direct->OutputText(), c.Text);
    ASSERT_TRUE(D.FindObj(c.Num));
    EXPECT_EQ(D.FindObj(c.Num)->GetObj()->OutputText(), c.Text);
  }
  EXPECT_EQ(L.Reader()->GetCachedObject(32), nullptr);
  EXPECT_EQ(D.FindObj(32)->GetObj()->Kind(), TPDFObjectKind::Null);
  for (const TPDFDiagnostics *Sink : {&L.Diagnostics(), &D.Diagnostics()}) {
    EXPECT_EQ(Sink->Count(TPDFDiagnosticKind::ObjectStreamIndexWrong), 2u);
    EXPECT_EQ(Sink->Count(TPDFDiagnosticKind::ObjectNotInStream), 1u);
  }
}

TEST(SmartPDF, TableEntriesOfTwentyOneBytes) {
  // Entries ending in a blank and CR LF: the last object before the table
  // (the page's only font here) is found on both roads.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
  W.Stream(4, "", "BT /F1 24 Tf (x) Tj ET");
  W.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  W.Table("/Root 1 0 R", " \r\n");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  EXPECT_EQ(PDFEntryName(PDFCast<TPDFDictionary>(L.Reader()->GetCachedObject(5)), "BaseFont"), "Helvetica");
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  EXPECT_FALSE(D.Repaired());
  ASSERT_TRUE(D.FindObj(5));
  EXPECT_EQ(PDFEntryName(PDFCast<TPDFDictionary>(D.FindObj(5)->GetObj()), "BaseFont"), "Helvetica");
}

TEST(SmartPDF, APageCountNeverExceedsThePagesTheTreeHolds) {
  // /Count claims 9,999,999,999 pages over a tree of four (qpdf --show-pages
  // lists four); a node that names itself again holds no more pages. Both
  // roads give the pages held and record the repair; a page number past them
  // finds nothing.
  for (const std::string &NodeKids : {std::string("[5 0 R 6 0 R]"), std::string("[5 0 R 4 0 R 6 0 R]")}) {
    SCOPED_TRACE(NodeKids);
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] /Count 9999999999 >>");
    W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    W.Obj(4, "<< /Type /Pages /Parent 2 0 R /Kids " + NodeKids + " /Count 2 >>");
    W.Obj(5, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 200] >>");
    W.Obj(6, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 200] >>");
    W.Obj(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    W.Table("/Root 1 0 R");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Doc()->PageCount(), 4);
    EXPECT_EQ(L.Doc()->PageCount(), 4);
    EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::PageCountBounded), 1u);
    EXPECT_EQ(PageObjNum(L.Doc(), 4), 7);
    EXPECT_EQ(L.Doc()->FindPage(5), nullptr);
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    EXPECT_EQ(D.PageCount(), 4);
    EXPECT_EQ(D.Diagnostics().Count(TPDFDiagnosticKind::PageCountBounded), 1u);
    ASSERT_TRUE(D.PageTree()->GetPage(4));
    EXPECT_EQ(D.PageTree()->GetPage(5), nullptr);
  }
  {  // an honest count stands and records nothing
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    W.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    W.Table("/Root 1 0 R");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Doc()->PageCount(), 2);
    EXPECT_TRUE(L.Diagnostics().Entries().empty());
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    EXPECT_EQ(D.PageCount(), 2);
    EXPECT_EQ(D.Diagnostics().Count(TPDFDiagnosticKind::PageCountBounded), 0u);
  }
}

TEST(SmartPDF, ObjectsTheCrossReferenceDataMissesAreFoundByTheirHeaders) {
  // Damage that pdftoppm, mutool and qpdf (which reconstructs the table)
  // read past, each drawn from a real file: the page is found on the viewing
  // road, and the sink says how.
  auto Pages = [](TestPdfWriter &W) {
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  };
  auto Check = [](const std::string &File, TPDFDiagnosticKind Kind) {
    TempFile T(File);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay()) << FacadeErrorCode(L.OpenProblem());
    EXPECT_EQ(L.Doc()->PageCount(), 1);
    EXPECT_EQ(PageObjNum(L.Doc(), 1), 3);
    EXPECT_GE(L.Diagnostics().Count(Kind), 1u);
  };
  {  // every offset of the table is wrong (1, 2, 3, ...)
    TestPdfWriter W;
    Pages(W);
    const int64_t X = W.Size();
    W.Raw(
        "xref\n0 4\n0000000000 65535 f \n0000000001 00000 n \n0000000002 00000 n \n0000000003 00000 n \n"
        "trailer\n<< /Size 4 /Root 1 0 R >>\n");
    W.Tail(X);
    Check(W.Out, TPDFDiagnosticKind::TableRebuilt);
  }
  {  // one offset beyond the end of the file (4294967295), the others right
    TestPdfWriter W;
    Pages(W);
    W.Obj(4, "<< /Producer (x) >>");
    W.Obj(5, "<< /Producer (y) >>");
    W.Table("/Root 1 0 R");
    const size_t At = W.Out.rfind("\nxref\n") + 1;
    const size_t Two = W.Out.find("\n", W.Out.find("\n", W.Out.find("\n", At) + 1) + 1) + 1 + 20;
    W.Out.replace(Two, 10, "4294967295");
    Check(W.Out, TPDFDiagnosticKind::XRefPointerAdjusted);
  }
  {  // a cross-reference stream whose data ends in entries of no known type
    TestPdfWriter W;
    Pages(W);
    W.XRefStream(4, "/Root 1 0 R");
    const size_t Data = W.Out.find("stream\n", W.Out.find("/Type /XRef")) + 7;
    // The rows of objects 2 and 3 (7 bytes each after those of 0 and 1) get type 7.
    W.Out[Data + 14] = 7;
    W.Out[Data + 21] = 7;
    Check(W.Out, TPDFDiagnosticKind::XRefPointerAdjusted);
  }
}

TEST(SmartPDF, PagesHeldInKidsAndLoopsBehindALyingCount) {
  {
    // Node 4 claims 7 pages and names the root and itself beside page 11;
    // the pages held are 11 and 10, in this order.
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [4 0 R 10 0 R] /Count 2 >>");
    W.Obj(4, "<< /Type /Pages /Kids [2 0 R 4 0 R 11 0 R] /Count 7 >>");
    W.Obj(10, "<< /Type /Page >>");
    W.Obj(11, "<< /Type /Page >>");
    W.Table("/Root 1 0 R");
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Doc()->PageCount(), 2);
    EXPECT_EQ(PageObjNum(L.Doc(), 2), 10);
    EXPECT_EQ(PageObjNum(L.Doc(), 1), 11);
  }
  // Pages held in /Kids: each page's reference finds its dictionary, the
  // same one whichever way it is found, and no number of the file's.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [<< /Rotate 90 >> << /Rotate 180 >> 3 0 R] /Count 3 >>");
  W.Obj(3, "<< /Rotate 270 >>");
  W.Table("/Root 1 0 R");
  TempFile T(W.Out);
  TSmartPDFLink L(T.Wide(), u"", false);
  ASSERT_TRUE(L.Okay());
  TSmartPDFDocument *D = L.Doc();
  EXPECT_EQ(D->PageCount(), 3);
  for (int Page : {1, 2, 3, 2, 1, 3}) {
    SCOPED_TRACE(Page);
    TPDFIndRef *R = D->FindPage(Page);
    ASSERT_TRUE(R);
    EXPECT_TRUE(D->IsPage(R));
    EXPECT_EQ(PDFEntryInteger(PDFCast<TPDFDictionary>(D->FindObject(R)), "Rotate", 0), 90 * Page);
    EXPECT_EQ(R->ObjNum == 3, Page == 3);
  }
  TPDFIndRef *First = D->FindPage(1), *Second = D->FindPage(2);
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Second, nullptr);
  EXPECT_NE(First->ObjNum, Second->ObjNum);
  EXPECT_FALSE(D->IsPage(L.Doc()->FindPage(4)));
}

TEST(SmartPDF, ALoopThroughANodeHeldInKidsEnds) {
  // The root's /Kids is the indirect array 5, which holds a node held in it
  // directly whose /Kids is 5 again: the node has no number to mark it seen.
  // Counts from pdfinfo and mutool (qpdf reports the loop): 2 and 1.
  struct {
    const char *Kids;
    int Count;
  } Cases[] = {{"[6 0 R << /Kids 5 0 R /Count 1 >>]", 2}, {"[<< /Kids 5 0 R /Count 1 >> 6 0 R]", 1}};
  for (const auto &c : Cases) {
    SCOPED_TRACE(c.Kids);
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids 5 0 R /Count " + std::to_string(c.Count) + " >>");
    W.Obj(5, c.Kids);
    W.Obj(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    W.Table("/Root 1 0 R");
    TempFile T(W.Out);
    {
      TSmartPDFLink L(T.Wide(), u"", false);
      ASSERT_TRUE(L.Okay());
      TSmartPDFDocument *D = L.Doc();
      EXPECT_EQ(D->PageCount(), c.Count);
      for (int Page = 1; Page <= c.Count; ++Page) EXPECT_EQ(PageObjNum(D, Page), 6) << Page;
      // Out of order too (a descent from the root, then page by page); past
      // the pages the walks end as well.
      D->FindPage(3);
      EXPECT_EQ(PageObjNum(D, 1), 6);
    }
    TPDFDocument Doc;
    ASSERT_EQ(Doc.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    EXPECT_EQ(Doc.PageCount(), c.Count);
    for (int Page = 1; Page <= c.Count; ++Page) {
      TPDFDictionary *P = Doc.PageTree()->GetPage(Page);
      ASSERT_TRUE(P) << Page;
      EXPECT_EQ(P->IndObjNum(), 6);
    }
  }
}

TEST(SmartPDF, APageCountThatIsNoNumberReadsAsOneOnBothRoads) {
  // The viewer reads a root /Count that is missing, no number or negative
  // as 1 and shows the page the tree holds; the print road reads it so too,
  // so that page prints. A tree that holds no page still prints none.
  for (const char *Count : {"", "/Count (one)", "/Count -2", "/Count 6 0 R"}) {
    for (const char *Kids : {"[3 0 R]", "[<< /Type /Page /Rotate 90 >>]", "[]"}) {
      SCOPED_TRACE(std::string(Count) + " " + Kids);
      const bool Held = std::string(Kids) != "[]";
      TestPdfWriter W;
      W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
      W.Obj(2, std::string("<< /Type /Pages /Kids ") + Kids + " " + Count + " >>");
      W.Obj(3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
      W.Stream(6, "", "1");
      W.Table("/Root 1 0 R");
      TempFile T(W.Out);
      TSmartPDFLink L(T.Wide(), u"", false);
      ASSERT_TRUE(L.Okay());
      EXPECT_EQ(L.Doc()->PageCount(), 1);
      TPDFIndRef *Viewed = L.Doc()->FindPage(1);
      EXPECT_EQ(Viewed != nullptr, Held);
      TPDFDocument D;
      ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
      EXPECT_EQ(D.PageCount(), Held ? 1 : 0);
      if (!Held) continue;
      ASSERT_TRUE(Viewed);
      EXPECT_EQ(PDFEntryInteger(PDFCast<TPDFDictionary>(L.Doc()->FindObject(Viewed)), "Rotate", 0), 90);
      ASSERT_TRUE(D.PageTree()->GetPage(1));
      EXPECT_EQ(PDFEntryInteger(D.PageTree()->GetPage(1), "Rotate", 0), 90);
    }
  }
}
