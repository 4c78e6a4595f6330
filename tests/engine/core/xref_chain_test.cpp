// Cross-reference chains on both document roads: incremental updates made of
// cross-reference streams only, and the hybrid file's order of delivery, on
// which the choice of the trailer dictionary rests. qpdf and mutool read both
// fixtures with the values expected here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/pdf_document.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/streams.h"
#include "engine/core/xref_reader.h"
#include "tests/engine/core/document_test_util.h"
#include "tests/engine/core/pdf_test_writer.h"

using namespace kfv;
using doctest_util::TempFile;

namespace {

// What a road reads of a file: the page count, the object number of each
// page, the Info title and the text of some string objects.
struct Reading {
  bool Ok = false;
  int32_t Pages = -1;
  std::vector<int32_t> PageObjects;
  std::string Title;
  std::vector<std::string> Strings;
};

std::string StringOf(TPDFObject *O) {
  TPDFString *S = PDFCast<TPDFString>(O);
  return S ? S->AsString() : std::string("<none>");
}

Reading ReadWhole(const std::string &File, const std::vector<int> &StringObjects) {
  Reading R;
  TPDFDocument D;
  R.Ok = D.LoadFromBytes(File, u"") == TBRKLoadResult::lrOkay;
  if (!R.Ok) return R;
  R.Pages = D.PageCount();
  for (int32_t i = 1; i <= R.Pages; ++i) {
    TPDFDictionary *P = D.PageTree()->GetPage(i);
    R.PageObjects.push_back(P ? P->IndObjNum() : -1);
  }
  TPDFDictionary *Info = PDFCast<TPDFDictionary>(D.Trailer()->FindValueByKeyName("Info", true));
  R.Title = Info ? StringOf(Info->FindValueByKeyName("Title", true)) : "<no info>";
  for (int n : StringObjects) R.Strings.push_back(D.FindObj(n) ? StringOf(D.FindObj(n)->GetObj()) : "<none>");
  return R;
}

Reading ReadDirect(const std::string &File, const std::vector<int> &StringObjects) {
  Reading R;
  TempFile T(File);
  TSmartPDFLink L(T.Wide(), u"", false);
  R.Ok = L.Okay();
  if (!R.Ok) return R;
  TSmartPDFDocument *D = L.Doc();
  R.Pages = D->PageCount();
  for (int32_t i = 1; i <= R.Pages; ++i) {
    TPDFIndRef *P = D->FindPage(i);
    R.PageObjects.push_back(P && D->IsPage(P) ? P->ObjNum : -1);
  }
  const std::u16string Title = D->GetInformation("Title");
  R.Title = std::string(Title.begin(), Title.end());  // ASCII titles only
  for (int n : StringObjects) R.Strings.push_back(StringOf(L.Reader()->GetCachedObject(n)));
  return R;
}

void ExpectBothRoads(const std::string &File, const std::vector<int> &StringObjects, const Reading &Want) {
  for (bool Direct : {false, true}) {
    SCOPED_TRACE(Direct ? "direct access" : "whole file");
    const Reading R = Direct ? ReadDirect(File, StringObjects) : ReadWhole(File, StringObjects);
    ASSERT_TRUE(R.Ok);
    EXPECT_EQ(R.Pages, Want.Pages);
    EXPECT_EQ(R.PageObjects, Want.PageObjects);
    EXPECT_EQ(R.Title, Want.Title);
    EXPECT_EQ(R.Strings, Want.Strings);
  }
}

// A file of three sections, each a cross-reference stream, linked by /Prev:
// - the original: catalog 1, page-tree root 2 with page 3, Info 9, string 5,
//   and string 6 compressed in object stream 7;
// - update 1: a new page 4 and root 2 listing pages 3 and 4, a new Info 11;
// - update 2: string 5 replaced, and nothing else.
// Objects 3, 6 and 7 and the catalog are defined only in the original.
std::string StreamChain() {
  TestPdfWriter W("%PDF-1.5\n");
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  W.Obj(5, "(five, original)");
  W.Obj(7, TestPdfWriter::ObjStmBody({{6, "(six, compressed in the original)"}}));
  W.Obj(9, "<< /Title (Original) >>");
  const int64_t X1 = W.XRefStream(8, "/Root 1 0 R /Info 9 0 R", {{6, {7, 0}}});
  W.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  W.Obj(11, "<< /Title (First update) >>");
  const int64_t X2 =
      W.XRefStreamUpdate(10, {2, 4, 11}, "/Size 12 /Root 1 0 R /Info 11 0 R /Prev " + std::to_string(X1));
  W.Obj(5, "(five, second update)");
  W.XRefStreamUpdate(12, {5}, "/Size 13 /Root 1 0 R /Info 11 0 R /Prev " + std::to_string(X2));
  return W.Out;
}

// A hybrid update: the table's trailer and its /XRefStm stream's dictionary
// name different Info dictionaries, so the trailer a road takes shows.
struct Hybrid {
  std::string File;
  int64_t OlderTable, Stream, Table;
};

Hybrid HybridWithTwoInfos() {
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  W.Obj(8, "<< /Title (From the stream dictionary) >>");
  W.Obj(9, "<< /Title (From the table trailer) >>");
  const int64_t T1 = W.Table("/Root 1 0 R /Info 9 0 R");
  W.Obj(5, TestPdfWriter::ObjStmBody({{6, "(six, compressed)"}}));
  const int64_t S = W.Size();
  const std::string Data = TestPdfWriter::Field(2, 1) + TestPdfWriter::Field(5, 4) + TestPdfWriter::Field(0, 2);
  W.Raw("7 0 obj\n<< /Type /XRef /Size 10 /Index [6 1] /W [1 4 2] /Root 1 0 R /Info 8 0 R /Length " +
        std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream\nendobj\n");
  const int64_t T2 =
      W.PartialTable({{5, W.Offsets[5].first, 0, 'n'}},
                     "/Size 10 /Root 1 0 R /Info 9 0 R /XRefStm " + std::to_string(S) + " /Prev " + std::to_string(T1));
  return {W.Out, T1, S, T2};
}

}  // namespace

TEST(XRefChain, StreamsLinkedByPrevOnBothRoads) {
  // Newer definitions win (root 2, Info 11, string 5); what only the original
  // defines is still found: page 3, the catalog and compressed string 6.
  Reading Want;
  Want.Pages = 2;
  Want.PageObjects = {3, 4};
  Want.Title = "First update";
  Want.Strings = {"five, second update", "six, compressed in the original"};
  ExpectBothRoads(StreamChain(), {5, 6}, Want);
}

TEST(XRefChain, StreamChainDeliversNewestFirst) {
  const std::string F = StreamChain();
  TMemoryStream S(F);
  TPDFXRefReader R(&S);
  std::vector<std::string> Trailers;
  std::vector<int32_t> Numbers;
  R.OnXRefItem = [&](int32_t O, int64_t, int32_t, char) { Numbers.push_back(O); };
  R.OnXRefTrailer = [&](const std::string &T) { Trailers.push_back(T); };
  ASSERT_TRUE(R.ReadXRef(R.FindXRefPos()));
  ASSERT_EQ(Trailers.size(), 3u);
  EXPECT_NE(Trailers[0].find("/Size 13"), std::string::npos);
  EXPECT_NE(Trailers[1].find("/Size 12"), std::string::npos);
  EXPECT_NE(Trailers[2].find("/Info 9 0 R"), std::string::npos);
  // Update 2 (5, 12), update 1 (2, 4, 10, 11), then the original's 0 to 9.
  const std::vector<int32_t> Head = {5, 12, 2, 4, 10, 11, 0, 1};
  ASSERT_GE(Numbers.size(), Head.size());
  EXPECT_EQ(std::vector<int32_t>(Numbers.begin(), Numbers.begin() + Head.size()), Head);
}

TEST(XRefChain, HybridTableTrailerComesBeforeItsStream) {
  // One log of every callback: the table's entries and trailer come before
  // anything of its /XRefStm stream, whose entries come before the older table.
  const Hybrid H = HybridWithTwoInfos();
  TMemoryStream S(H.File);
  TPDFXRefReader R(&S);
  std::vector<std::string> Log;
  R.OnXRefRead = [&](int64_t P) { Log.push_back("read " + std::to_string(P)); };
  R.OnXRefItem = [&](int32_t O, int64_t, int32_t, char T) { Log.push_back(std::to_string(O) + T); };
  R.OnXRefTrailer = [&](const std::string &T) {
    Log.push_back(T.find("/XRefStm") != std::string::npos ? "table trailer"
                  : T.find("/XRef") != std::string::npos  ? "stream dictionary"
                                                          : "older trailer");
  };
  ASSERT_TRUE(R.ReadXRef(R.FindXRefPos()));
  const std::vector<std::string> Want = {"read " + std::to_string(H.Table),      "5n", "table trailer",
                                         "read " + std::to_string(H.Stream),     "6c", "stream dictionary",
                                         "read " + std::to_string(H.OlderTable), "0f"};
  ASSERT_GE(Log.size(), Want.size());
  EXPECT_EQ(std::vector<std::string>(Log.begin(), Log.begin() + Want.size()), Want);
  EXPECT_EQ(Log.back(), "older trailer");
}

TEST(XRefChain, HybridTrailerIsTheTablesOnBothRoads) {
  Reading Want;
  Want.Pages = 1;
  Want.PageObjects = {3};
  Want.Title = "From the table trailer";
  Want.Strings = {"six, compressed"};
  ExpectBothRoads(HybridWithTwoInfos().File, {6}, Want);
}

TEST(XRefChain, AnEarlierStartxrefBeforeAStreamLeavesTheStreamChosen) {
  // The update's cross-reference stream follows the older "startxref\nN\n"
  // at once (no %%EOF): the bytes looked at before its offset hold that
  // keyword's "xref", and the stream, not a table there, is the section.
  // By hand: the newest trailer names /Info 5, whose Title is "New". The
  // older section's offset has three digits (its "t" in the window) or four
  // (the "t" just before it).
  for (const size_t Fill : {size_t{0}, size_t{1000}}) {
    SCOPED_TRACE(Fill);
    TestPdfWriter W;
    W.Obj(7, "(" + std::string(Fill, 'f') + ")");
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    W.Obj(4, "<< /Title (Old) >>");
    W.Obj(5, "<< /Title (New) >>");
    const int64_t X1 = W.Table("/Root 1 0 R /Info 4 0 R");
    ASSERT_EQ(W.Out.substr(W.Out.size() - 6), "%%EOF\n");
    W.Out.resize(W.Out.size() - 6);
    W.XRefStreamUpdate(6, {}, "/Size 8 /Root 1 0 R /Info 5 0 R /Prev " + std::to_string(X1));
    TempFile T(W.Out);
    TSmartPDFLink L(T.Wide(), u"", false);
    ASSERT_TRUE(L.Okay());
    EXPECT_EQ(L.Doc()->GetInformation("Title"), u"New");
    EXPECT_EQ(L.Diagnostics().Count(TPDFDiagnosticKind::XRefSectionUnreadable), 0u);
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromBytes(W.Out, u""), TBRKLoadResult::lrOkay);
    EXPECT_FALSE(D.Repaired());
  }
}
