// In-memory document and its page tree.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/dict_access.h"
#include "engine/core/pdf_document.h"
#include "tests/engine/core/pdf_test_writer.h"

using namespace kfv;

namespace {

// Builds a minimal file: catalog 1, page tree 2, pages 10 upward, and one content stream 30 upward
// per page, where page i draws a line to i. The caller adds the trailer through Table.
TestPdfWriter Basic(int Pages = 2) {
  TestPdfWriter W;
  std::string Kids;
  for (int i = 0; i < Pages; ++i) Kids += std::to_string(10 + i) + " 0 R ";
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Pages) + " >>");
  for (int i = 0; i < Pages; ++i)
    W.Obj(10 + i,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(30 + i) + " 0 R >>");
  for (int i = 0; i < Pages; ++i) W.Stream(30 + i, "", "0 0 m " + std::to_string(i) + " l S");
  return W;
}

// Follows references (the true argument) from the trailer's /Info to the string under Key. Returns
// nullptr when either step finds no such object.
TPDFString *InfoString(TPDFDocument &D, const char *Key) {
  TPDFDictionary *Info = PDFCast<TPDFDictionary>(D.Trailer()->FindValueByKeyName("Info", true));
  return Info ? PDFCast<TPDFString>(Info->FindValueByKeyName(Key, true)) : nullptr;
}

}  // namespace

TEST(PDFDocument, LoadsAndSelectsPageOne) {
  TestPdfWriter W = Basic();
  W.Obj(9, "<< /Title (Doc) >>");
  W.Table("/Root 1 0 R /Info 9 0 R");
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  EXPECT_EQ(D.PageCount(), 2);
  EXPECT_FALSE(D.Repaired());
  EXPECT_EQ(D.Version(), "1.4");
  ASSERT_TRUE(InfoString(D, "Title"));
  EXPECT_EQ(InfoString(D, "Title")->AsString(), "Doc");
  // Selecting page 1 turned its single content stream into [stream, marked].
  TPDFDictionary *P1 = D.PageTree()->GetPage(1);
  ASSERT_TRUE(P1);
  TPDFArray *C = PDFCast<TPDFArray>(P1->FindValueByKeyName("Contents", true));
  ASSERT_TRUE(C);
  ASSERT_EQ(C->GetCount(), 2);
  TPDFStream *Marked = PDFCast<TPDFStream>(PDFCast<TPDFIndRef>(C->GetItem(1))->Obj());
  ASSERT_TRUE(Marked);
  // The stream added to page 1's content is told apart by its /LC entry.
  EXPECT_EQ(PDFEntryName(Marked->Dictionary(), "LC"), "zRFK");
  EXPECT_EQ(D.PageTree()->Layer(), 2);
  // Selecting page 1 a second time must not add another marked stream.
  D.PageTree()->SetPage(1);
  EXPECT_EQ(C->GetCount(), 2);  // selecting again adds nothing
  D.PageTree()->SetPage(2);
  EXPECT_EQ(D.PageTree()->Page(), 2);
  D.PageTree()->SetPage(7);  // out of range keeps the page
  EXPECT_EQ(D.PageTree()->Page(), 2);
}

TEST(PDFDocument, JunkBeforeHeader) {
  TestPdfWriter W = Basic();
  W.Table("/Root 1 0 R");
  {  // 500 bytes of junk, offsets counted from the header: read from the
     // header on, as viewing reads them, without a scan
    TPDFDocument D;
    // Both 500 and 1500 bytes of leading junk load without repair and log one HeaderOffset. With
    // 1500, the logged offset is the header's position.
    ASSERT_EQ(D.LoadFromBytes(std::string(500, 'j') + W.Out, u""), TBRKLoadResult::lrOkay);
    EXPECT_FALSE(D.Repaired());
    EXPECT_EQ(D.PageCount(), 2);
    EXPECT_EQ(D.Diagnostics().Count(TPDFDiagnosticKind::TableRebuilt), 0u);
    ASSERT_EQ(D.Diagnostics().Count(TPDFDiagnosticKind::HeaderOffset), 1u);
    TPDFDictionary *P2 = D.PageTree()->GetPage(2);
    ASSERT_TRUE(P2);
    TPDFStream *S = PDFCast<TPDFStream>(PDFCast<TPDFIndRef>(P2->FindValueByKeyName("Contents"))->Obj());
    ASSERT_TRUE(S);
    EXPECT_EQ(S->GetDecodedStream(), "0 0 m 1 l S");
  }
  {  // header after 1500 bytes: the junk is dropped and every object stays whole
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(std::string(1500, 'j') + W.Out, u""), TBRKLoadResult::lrOkay);
    EXPECT_FALSE(D.Repaired());
    ASSERT_EQ(D.Diagnostics().Count(TPDFDiagnosticKind::HeaderOffset), 1u);
    EXPECT_EQ(D.Diagnostics().Entries().back().Offset, 1500);
    TPDFDictionary *P2 = D.PageTree()->GetPage(2);
    ASSERT_TRUE(P2);
    TPDFStream *S = PDFCast<TPDFStream>(PDFCast<TPDFIndRef>(P2->FindValueByKeyName("Contents"))->Obj());
    ASSERT_TRUE(S);
    EXPECT_EQ(S->GetDecodedStream(), "0 0 m 1 l S");
  }
  TPDFDocument D;
  // Input without any header is an error, not a repair.
  EXPECT_EQ(D.LoadFromBytes("no pdf here", u""), TBRKLoadResult::lrError);
}

TEST(PDFDocument, BrokenPrevLoadsThroughScanAndNewestHeaderWins) {
  TestPdfWriter W = Basic(1);
  W.Obj(9, "<< /Title (old) >>");
  W.Obj(9, "<< /Title (new) >>");  // an update appended without a table
  // /Prev 5 points into the header, so loading falls back to a scan (Repaired), and the later of
  // the two definitions of object 9 wins.
  W.Table("/Root 1 0 R /Info 9 0 R /Prev 5");
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  EXPECT_TRUE(D.Repaired());
  ASSERT_TRUE(InfoString(D, "Title"));
  EXPECT_EQ(InfoString(D, "Title")->AsString(), "new");
}

TEST(PDFDocument, FreeEntryOfAnUpdateDoesNotHideOlderDefinition) {
  TestPdfWriter W = Basic(1);
  W.Obj(9, "<< /Title (kept) >>");
  const int64_t T1 = W.Table("/Root 1 0 R /Info 9 0 R");
  // The update marks object 9 free and links back to the first table through /Prev T1. The older
  // entry still defines 9.
  W.PartialTable({{9, 0, 1, 'f'}}, "/Size 40 /Prev " + std::to_string(T1));
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  // The update trailer lacks /Root and /Info: they come from the older trailer.
  ASSERT_TRUE(InfoString(D, "Title"));
  EXPECT_EQ(InfoString(D, "Title")->AsString(), "kept");
}

TEST(PDFDocument, NumberingRepairAndObjectStreams) {
  {  // a single subsection starting at 1 instead of 0
    std::string F = "%PDF-1.4\n";
    const int64_t O1 = static_cast<int64_t>(F.size());
    F += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const int64_t O2 = static_cast<int64_t>(F.size());
    F += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const int64_t X = static_cast<int64_t>(F.size());
    // The subsection header "2 2" gives the entries for objects 1 and 2 the numbers 2 and 3, with
    // no free entry 0 before them.
    F += "xref\n2 2\n" + TestPdfWriter::Pad(O1, 10) + " 00000 n \n" + TestPdfWriter::Pad(O2, 10) +
         " 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(F, u""), TBRKLoadResult::lrOkay);
    EXPECT_FALSE(D.Repaired());
    EXPECT_EQ(D.PageCount(), 0);
    EXPECT_EQ(D.Diagnostics().Count(TPDFDiagnosticKind::NumberingShifted), 1u);
  }
  {
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Object stream 3 holds object 2 at index 0 and object 20 at index 1. The cross-reference
    // stream 9 maps 2, 20 and 21 to stream 3 with an index.
    W.Obj(3, TestPdfWriter::ObjStmBody({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {20, "(twenty)"}}));
    W.XRefStream(9, "/Root 1 0 R", {{2, {3, 0}}, {20, {3, 1}}, {21, {3, 0}}});
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    TPDFString *S = PDFCast<TPDFString>(D.FindObj(20)->GetObj());
    ASSERT_TRUE(S);
    EXPECT_EQ(S->AsString(), "twenty");
    EXPECT_EQ(D.FindObj(21)->GetObj()->Kind(), TPDFObjectKind::Null);  // index mismatch
  }
}

TEST(PDFDocument, StreamLengthRepair) {
  TestPdfWriter W = Basic(1);
  W.Obj(4, "<< /Length 13 >>\nstream\n0123456789\r\nendstream");  // 3 too long
  W.Obj(5, "<< /Length 5 >>\nstream\n0123456789\nendstream");     // 5 too short
  W.Obj(6, "<< /Length 6 0 R >>\nstream\nabc\nendstream");        // itself
  W.Obj(7, "<< /Length 8 0 R >>\nstream\nabcd\nendstream");
  W.Obj(8, "4");
  W.Table("/Root 1 0 R");
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  TPDFStream *S4 = PDFCast<TPDFStream>(D.FindObj(4)->GetObj());
  ASSERT_TRUE(S4);
  // The too-long length is kept as written: its 13 bytes run into the "e" of endstream.
  EXPECT_EQ(S4->Stream().size(), 13u);
  TPDFStream *S5 = PDFCast<TPDFStream>(D.FindObj(5)->GetObj());
  ASSERT_TRUE(S5);
  // The too-short stream is read up to the endstream keyword, including the line feed before it.
  EXPECT_EQ(S5->Stream(), "0123456789\n");
  // A length that refers to its own stream gives no stream at all.
  EXPECT_FALSE(PDFCast<TPDFStream>(D.FindObj(6)->GetObj()));
  TPDFStream *S7 = PDFCast<TPDFStream>(D.FindObj(7)->GetObj());
  ASSERT_TRUE(S7);
  // A length taken from object 8, which holds 4, is followed.
  EXPECT_EQ(S7->Stream(), "abcd");
}

TEST(PDFDocument, WrongObjectHeaderGivesNull) {
  TestPdfWriter W = Basic(1);
  W.Obj(4, "(four)");
  W.Table("/Root 1 0 R");
  std::string F = W.Out;
  const size_t p = F.find("4 0 obj");
  // The header now says 5 0 obj where the table points at object 4, so object 4 reads as null
  // instead of the wrong object.
  F[p] = '5';
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(F, u""), TBRKLoadResult::lrOkay);
  EXPECT_EQ(D.FindObj(4)->GetObj()->Kind(), TPDFObjectKind::Null);
}

TEST(PDFDocument, OptionalContentPrintList) {
  TestPdfWriter W;
  W.Obj(1,
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R /Direct] "
        "/D << /OFF [6 0 R] >> >> >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  W.Obj(5, "<< /Type /OCG /Name (on) >>");
  W.Obj(6, "<< /Type /OCG /Name (off) >>");
  W.Obj(7, "<< /Type /OCG /Name (screen only) /Usage << /Print << /PrintState /OFF >> >> >>");
  W.Table("/Root 1 0 R");
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  // The list has one entry per /OCGs item, in order. 5 shows, 6 is hidden by /D /OFF, and 7 by its
  // /Usage /Print /PrintState /OFF. The direct name /Direct gets an entry with no reference.
  TBRKOCGStateList L = D.GetPrintOCGList();
  ASSERT_EQ(L.size(), 4u);
  EXPECT_TRUE(L[0].Show);
  EXPECT_FALSE(L[1].Show);
  EXPECT_FALSE(L[2].Show);
  EXPECT_EQ(L[3].OCGIndRef, nullptr);
  EXPECT_EQ(D.OCGCount(), 4);
  // OCGRef counts from 1: index 2 is the second entry, object 6.
  EXPECT_EQ(D.OCGRef(2)->ObjNum, 6);
}

TEST(PDFDocument, CreateBlank) {
  TPDFDocument D;
  // CreateBlank makes one page with a 612 by 792 MediaBox and an /ID array of one item.
  D.CreateBlank();
  EXPECT_EQ(D.PageCount(), 1);
  TPDFDictionary *P = D.PageTree()->GetPage(1);
  ASSERT_TRUE(P);
  TPDFArray *Box = PDFCast<TPDFArray>(P->FindValueByKeyName("MediaBox", true));
  ASSERT_TRUE(Box);
  ASSERT_EQ(Box->GetCount(), 4);
  EXPECT_EQ(PDFItemInteger(Box, 2, 0), 612);
  EXPECT_EQ(PDFItemInteger(Box, 3, 0), 792);
  EXPECT_EQ(D.GetID()->GetCount(), 1);
}

TEST(PageTree, WalkReplacementAndBounds) {
  // Root: node 3 (pages 10-13) and node 4 (pages 14, dangling 99, 15); node 5 without /Type.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 8 >>");
  W.Obj(3, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R] /Count 4 >>");
  W.Obj(4, "<< /Type /Pages /Kids [14 0 R 99 0 R 15 0 R] /Count 3 >>");
  W.Obj(5, "<< /Kids [16 0 R] /Count 1 >>");
  for (int n = 10; n <= 16; ++n) W.Obj(n, "<< /Type /Page /Contents 40 0 R >>");
  W.Stream(40, "", "q Q");
  W.Table("/Root 1 0 R");
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  TPDFPageTree *T = D.PageTree();
  EXPECT_EQ(T->PageCount(), 8);
  // Page 2 is the second kid of node 3.
  EXPECT_EQ(T->GetPage(2)->IndObjNum(), 11);
  // Page 6 is the dangling 99 0 R. GetPage returns a new /Page with a 612-wide MediaBox instead,
  // and later calls return that same object.
  TPDFDictionary *Repl = T->GetPage(6);
  ASSERT_TRUE(Repl);
  EXPECT_EQ(Repl->DictType(), "Page");
  EXPECT_EQ(PDFItemInteger(PDFCast<TPDFArray>(Repl->FindValueByKeyName("MediaBox")), 2, 0), 612);
  EXPECT_EQ(T->GetPage(6), Repl);  // the replacement took the kid's place
  EXPECT_EQ(T->GetPage(7)->IndObjNum(), 15);
  // Node 5 has no /Type, yet its kid still counts as page 8.
  EXPECT_EQ(T->GetPage(8)->IndObjNum(), 16);
  // Pages count from 1, so 0 and 9 are both out of range.
  EXPECT_EQ(T->GetPage(9), nullptr);
  EXPECT_EQ(T->GetPage(0), nullptr);
}

TEST(PageTree, FlatTreeCountsAndCycles) {
  {
    TestPdfWriter W = Basic(10);
    W.Table("/Root 1 0 R");
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    EXPECT_EQ(D.PageTree()->GetPage(7)->IndObjNum(), 16);
  }
  // Node 3 lists the root and itself. Neither a negative nor an oversized /Count makes the walk
  // invent pages.
  for (const char *Count : {"-3", "2147483647"}) {
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, std::string("<< /Type /Pages /Kids [3 0 R] /Count ") + Count + " >>");
    W.Obj(3, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 5 >>");
    W.Table("/Root 1 0 R");
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    // The tree holds no page, whatever /Count claims.
    EXPECT_EQ(D.PageCount(), 0);
    EXPECT_EQ(D.PageTree()->GetPage(2), nullptr);
  }
}

TEST(PDFDocument, HybridFileFindsCompressedObjects) {
  // The table marks the compressed page free; its /XRefStm lists it in an object stream.
  const std::string Out =
      TestPdfWriter::HybridWithCompressedPage("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>");
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(Out, u""), TBRKLoadResult::lrOkay);
  EXPECT_FALSE(D.Repaired());
  TPDFDictionary *P = D.PageTree()->GetPage(1);
  ASSERT_TRUE(P);
  // Reading index 3 of the MediaBox as 200 shows that the page really came from the object stream.
  EXPECT_EQ(PDFItemInteger(PDFCast<TPDFArray>(P->FindValueByKeyName("MediaBox")), 3, 0), 200);
}

TEST(PageTree, LoopsEndAlsoWhenACountLies) {
  // Node 4 claims 7 pages and names the root and itself beside page 11; the
  // pages held are 11 and 10, in this order (qpdf would stop at the loop).
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [4 0 R 10 0 R] /Count 2 >>");
  W.Obj(4, "<< /Type /Pages /Kids [2 0 R 4 0 R 11 0 R] /Count 7 >>");
  W.Obj(10, "<< /Type /Page >>");
  W.Obj(11, "<< /Type /Page >>");
  W.Table("/Root 1 0 R");
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
  // Visits back to nodes 2 and 4 are skipped, so the walk yields 11 from node 4 first and then 10.
  EXPECT_EQ(D.PageCount(), 2);
  ASSERT_TRUE(D.PageTree()->GetPage(2));
  EXPECT_EQ(D.PageTree()->GetPage(2)->IndObjNum(), 10);
  ASSERT_TRUE(D.PageTree()->GetPage(1));
  EXPECT_EQ(D.PageTree()->GetPage(1)->IndObjNum(), 11);
}
