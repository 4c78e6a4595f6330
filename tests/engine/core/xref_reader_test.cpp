// Cross-reference reader and damaged-file scan, on files built in memory.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/core/streams.h"
#include "engine/core/xref_reader.h"
#include "tests/engine/core/pdf_test_writer.h"

using namespace kfv;

namespace {

struct Item {
  int32_t O;
  int64_t N;
  int32_t G;
  char T;
  bool operator==(const Item &o) const { return O == o.O && N == o.N && G == o.G && T == o.T; }
};

struct XRun {
  std::vector<Item> Items;
  std::vector<std::string> Trailers;
  std::vector<int64_t> Reads;
  bool Ok = false;
  int64_t Start = 0;
};

XRun Read(const std::string &File, int64_t Start = -1) {
  TMemoryStream S(File);
  TPDFXRefReader R(&S);
  XRun Out;
  R.OnXRefItem = [&](int32_t O, int64_t N, int32_t G, char T) { Out.Items.push_back({O, N, G, T}); };
  R.OnXRefTrailer = [&](const std::string &T) { Out.Trailers.push_back(T); };
  R.OnXRefRead = [&](int64_t P) { Out.Reads.push_back(P); };
  Out.Start = Start < 0 ? R.FindXRefPos() : Start;
  Out.Ok = R.ReadXRef(Out.Start);
  return Out;
}

int64_t XRefPos(const std::string &File) {
  TMemoryStream S(File);
  TPDFXRefReader R(&S);
  return R.FindXRefPos();
}

}  // namespace

TEST(XRefReader, FindXRefPosVariants) {
  const std::string Body = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n";
  struct Case {
    std::string Tail;
    int64_t Want;
  } Cases[] = {
      {"startxref\r\n1234\r\n%%EOF\r\n", 1234},
      {"startxref\n1234 % comment\n%%EOF\n", 1234},
      {"startxref\n1234\n%%EOF\ntrailing text after the marker", 1234},
      {"startxref\n77\n%%E", 77},
      {"startxref\n78\n%%EO", 78},
      {"startxref\n10\n%%EOF\nstartxref\n20\n%%EOF\n", 20},
      {"startxref\nabc\n%%EOF\n", 0},
      {"startxref\n1234\n", 0},
      {"no marker at all", 0},
      {std::string("startxref\n12\0\0\0003\n%%EOF\n", 23), 3},  // NUL ends a line
  };
  for (const Case &c : Cases) {
    SCOPED_TRACE(c.Tail);
    EXPECT_EQ(XRefPos(Body + c.Tail), c.Want);
  }
  // "startxref" across a 1024-byte window boundary, in a file over 2 KB.
  for (int shift = 0; shift < 12; ++shift) {
    std::string File = Body + std::string(3000, ' ');
    // The number's line is padded so that "startxref" lies 1018 + shift bytes before "%%EOF".
    const std::string Tail = "startxref\n" + std::string(1003 + shift, ' ') + "4321\n%%EOF\n";
    EXPECT_EQ(XRefPos(File + Tail), 4321) << shift;
  }
}

TEST(XRefReader, ClassicTableEntriesAndLineEnds) {
  // Entries of 20 bytes (blank LF, CR LF), 19 (LF alone) and 21 (blank CR LF,
  // as some writers make them): every entry is read, the last ones too.
  for (const std::string Eol : {" \n", "\r\n", "\n", " \r\n"}) {
    SCOPED_TRACE(Eol.size());
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog >>");
    for (int n = 2; n <= 7; ++n) W.Obj(n, "(object " + std::to_string(n) + ")");
    W.Table("/Root 1 0 R", Eol);
    XRun R = Read(W.Out);
    ASSERT_TRUE(R.Ok);
    ASSERT_EQ(R.Items.size(), 8u);
    EXPECT_EQ(R.Items[0], (Item{0, 0, 65535, 'f'}));
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(R.Items[n], (Item{n, W.Offsets[n].first, 0, 'n'}));
    ASSERT_EQ(R.Trailers.size(), 1u);
    EXPECT_NE(R.Trailers[0].find("/Root 1 0 R"), std::string::npos);
  }
}

TEST(XRefReader, TwoSubsectionsOddTypeAndEarlyStart) {
  std::string F = "%PDF-1.4\n";
  const int64_t X = static_cast<int64_t>(F.size());
  F += "xref\n0 1\n0000000000 65535 f \n5 2\n0000000100 00002 n \n0000000200 00000 x \ntrailer\n<< /Size 7 >>\n";
  F += "startxref\n" + std::to_string(X) + "\n%%EOF\n";
  for (int64_t Early = 0; Early <= 9; ++Early) {
    XRun R = Read(F, X - Early);
    ASSERT_TRUE(R.Ok) << Early;
    ASSERT_EQ(R.Items.size(), 3u);
    EXPECT_EQ(R.Items[1], (Item{5, 100, 2, 'n'}));
    EXPECT_EQ(R.Items[2], (Item{6, 200, 0, 'x'}));
  }
}

TEST(XRefReader, TableWithoutTrailerFailsWithNegatedOffset) {
  std::string F = "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \n";
  const int64_t X = 9;
  F += "startxref\n9\n%%EOF\n";
  XRun R = Read(F);
  EXPECT_FALSE(R.Ok);
  ASSERT_EQ(R.Reads.size(), 2u);
  EXPECT_EQ(R.Reads[0], X);
  EXPECT_EQ(R.Reads[1], -X);
}

// "trailer" after a comment line of about 64 KiB: the forward search reads
// the file in blocks of that size, and the keyword may straddle a block's end.
TEST(XRefReader, TrailerAcrossSearchBlockEnd) {
  const std::string Head = "%PDF-1.4\n";
  const int64_t X = static_cast<int64_t>(Head.size());
  for (int Line = 65536 - 8; Line <= 65536 + 8; ++Line) {
    // The comment line, its line feed included, is Line bytes long; the
    // search starts at its '%', so "trailer" begins Line bytes later.
    std::string F = Head + "xref\n0 2\n0000000000 65535 f \n0000000123 00000 n \n";
    F += "%" + std::string(static_cast<size_t>(Line - 2), 'c') + "\n";
    F += "trailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    XRun R = Read(F);
    ASSERT_TRUE(R.Ok) << Line;
    ASSERT_EQ(R.Trailers.size(), 1u) << Line;
    EXPECT_NE(R.Trailers[0].find("/Root 1 0 R"), std::string::npos) << Line;
    EXPECT_EQ(R.Items.size(), 2u) << Line;
  }
}

TEST(XRefReader, HugeCountDoesNotLoop) {
  std::string F = "%PDF-1.4\n";
  const int64_t X = static_cast<int64_t>(F.size());
  F += "xref\n0 2147483000\n0000000000 65535 f \n0000000100 00000 n \ntrailer\n<< /Size 2 >>\n";
  F += "startxref\n" + std::to_string(X) + "\n%%EOF\n";
  XRun R = Read(F);
  EXPECT_LE(R.Items.size(), 10u);
}

TEST(XRefReader, XRefStreamWidthsAndIndex) {
  auto Stream = [](const std::string &Dict, const std::string &Data) {
    std::string F = "%PDF-1.5\n";
    const int64_t X = static_cast<int64_t>(F.size());
    F += "9 0 obj\n<< /Type /XRef /Size 20 " + Dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\r\n" +
         Data + "\nendstream\nendobj\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    return Read(F);
  };
  using W = TestPdfWriter;
  {  // /W [1 2 1] without /Index: numbered from 0
    XRun R = Stream("/W [1 2 1] /Size 3", W::Field(0, 1) + W::Field(0, 2) + W::Field(255, 1) + W::Field(1, 1) +
                                              W::Field(300, 2) + W::Field(0, 1) + W::Field(2, 1) + W::Field(9, 2) +
                                              W::Field(4, 1));
    ASSERT_TRUE(R.Ok);
    ASSERT_GE(R.Items.size(), 3u);
    EXPECT_EQ(R.Items[0], (Item{0, 0, 255, 'f'}));
    EXPECT_EQ(R.Items[1], (Item{1, 300, 0, 'n'}));
    EXPECT_EQ(R.Items[2], (Item{2, 9, 4, 'c'}));
    EXPECT_EQ(R.Items.size(), 3u);  // the data ends: no entry past it
  }
  {  // /W [0 2 0]: every entry is type 1 with generation 0
    XRun R = Stream("/W [0 2 0] /Index [10 2]", W::Field(50, 2) + W::Field(60, 2));
    ASSERT_EQ(R.Items.size(), 2u);
    EXPECT_EQ(R.Items[0], (Item{10, 50, 0, 'n'}));
    EXPECT_EQ(R.Items[1], (Item{11, 60, 0, 'n'}));
  }
  {  // /Index with two subsections, an unknown type and a width of 9
    XRun R = Stream("/W [1 2 9] /Index [0 1 5 1]", W::Field(7, 1) + W::Field(1, 2) + W::Field(1, 1) + W::Field(8, 2));
    ASSERT_EQ(R.Items.size(), 2u);
    EXPECT_EQ(R.Items[0], (Item{0, 0, 0, ' '}));
    EXPECT_EQ(R.Items[1], (Item{5, 8, 0, 'n'}));
  }
  {  // negative /Index numbers are skipped
    XRun R = Stream("/W [1 2 1] /Index [-5 1 3 1]", W::Field(1, 1) + W::Field(1, 2) + W::Field(0, 1));
    for (const Item &i : R.Items) EXPECT_GE(i.O, 0);
  }
  {  // /Length not a number: no entries, dictionary still delivered
    std::string F =
        "%PDF-1.5\n9 0 obj\n<< /Type /XRef /Size 2 /W [1 2 1] /Length 8 0 R >>\nstream\nxxxx\nendstream\nendobj\n"
        "startxref\n9\n%%EOF\n";
    XRun R = Read(F);
    EXPECT_TRUE(R.Ok);
    EXPECT_TRUE(R.Items.empty());
    EXPECT_EQ(R.Trailers.size(), 1u);
  }
  {  // not /Type /XRef: the read fails
    std::string F =
        "%PDF-1.5\n9 0 obj\n<< /Type /Foo /Size 2 /W [1 2 1] /Length 0 >>\nstream\n\nendstream\nendobj\n"
        "startxref\n9\n%%EOF\n";
    EXPECT_FALSE(Read(F).Ok);
  }
}

TEST(XRefReader, HybridOrderAndPrevChain) {
  // Older table, then an update whose table names an /XRefStm and a /Prev.
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const int64_t T1 = W.Table("/Root 1 0 R");
  const int64_t S = W.Size();
  std::string Data = TestPdfWriter::Field(2, 1) + TestPdfWriter::Field(7, 4) + TestPdfWriter::Field(0, 2);
  W.Raw("8 0 obj\n<< /Type /XRef /Size 4 /Index [3 1] /W [1 4 2] /Length " + std::to_string(Data.size()) +
        " >>\nstream\n" + Data + "\nendstream\nendobj\n");
  const int64_t T2 = W.Size();
  W.Raw("xref\n0 1\n0000000000 65535 f \n3 1\n0000000000 65535 f \ntrailer\n<< /Size 9 /Root 1 0 R /XRefStm " +
        std::to_string(S) + " /Prev " + std::to_string(T1) + " >>\n");
  W.Tail(T2);
  XRun R = Read(W.Out);
  ASSERT_TRUE(R.Ok);
  ASSERT_EQ(R.Reads.size(), 3u);
  EXPECT_EQ(R.Reads[0], T2);
  EXPECT_EQ(R.Reads[1], S);
  EXPECT_EQ(R.Reads[2], T1);
  ASSERT_GE(R.Items.size(), 3u);
  EXPECT_EQ(R.Items[1], (Item{3, 0, 65535, 'f'}));
  EXPECT_EQ(R.Items[2], (Item{3, 7, 0, 'c'}));
  EXPECT_EQ(R.Trailers.size(), 3u);
}

TEST(XRefReader, BrokenPrevAndCycles) {
  TestPdfWriter W;
  W.Obj(1, "<< >>");
  const int64_t T = W.Size();
  W.Raw("xref\n0 2\n0000000000 65535 f \n" + TestPdfWriter::Pad(W.Offsets[1].first, 10) +
        " 00000 n \ntrailer\n<< /Size 2 /Prev 3 >>\n");
  W.Tail(T);
  XRun R = Read(W.Out);
  EXPECT_FALSE(R.Ok);
  // The older section failed; the newer one that depends on it was read, and
  // stands where it was said to.
  ASSERT_EQ(R.Reads.size(), 3u);
  EXPECT_EQ(R.Reads[0], T);
  EXPECT_EQ(R.Reads[1], 3);
  EXPECT_EQ(R.Reads[2], -3);
  EXPECT_EQ(R.Items.size(), 2u);

  // /Prev pointing at itself and /XRefStm at itself both end.
  for (const char *Key : {"/Prev", "/XRefStm"}) {
    std::string F = "%PDF-1.4\n";
    const int64_t X = static_cast<int64_t>(F.size());
    F += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 " + std::string(Key) + " " + std::to_string(X) +
         " >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    XRun C = Read(F);
    EXPECT_TRUE(C.Ok) << Key;
    EXPECT_EQ(C.Items.size(), 1u);
  }
  // /Prev 0 and negative count as absent.
  for (const char *P : {"0", "-40"}) {
    std::string F = "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev " + std::string(P) +
                    " >>\nstartxref\n9\n%%EOF\n";
    EXPECT_TRUE(Read(F).Ok) << P;
  }
}

TEST(RawAnalyser, HeaderGrammarAndTrailer) {
  const std::string F =
      "%PDF-1.4\n"
      "1 0 obj\n<< /A (x) >>\nendobj\n"      // single spaces
      "\r2 0 obj\n(two)\nendobj\n"           // after CR
      "3 0  obj (three) endobj\n"            // two spaces before the keyword
      "4 0obj (no) endobj\n"                 // generation against the keyword
      "a5 0 obj (no) endobj\n"               // number after a letter
      "1 0 obj\n<< /A (newer) >>\nendobj\n"  // a duplicate number
      "trailer\n<< /Size 4 /Info << /Title (t) >> /Root 1 0 R >>\n%%EOF\n";
  TMemoryStream S(F);
  TBRKRawAnalyser A;
  A.LoadFromStream(&S);
  std::vector<std::tuple<int, int>> Found;
  for (int i = 0; i < A.ObjectCount(); ++i) Found.emplace_back(A.GetObjNum(i), A.GetGenNum(i));
  const std::vector<std::tuple<int, int>> Want = {{1, 0}, {2, 0}, {3, 0}, {1, 0}};
  EXPECT_EQ(Found, Want);
  EXPECT_EQ(A.GetLocation(0), static_cast<int64_t>(F.find("1 0 obj")));
  EXPECT_EQ(A.GetLocation(99), 0);
  // The nested dictionary does not cut the trailer short.
  EXPECT_NE(A.Trailer().find("/Root 1 0 R"), std::string::npos);
  EXPECT_EQ(A.Trailer().substr(A.Trailer().size() - 2), ">>");
}

TEST(RawAnalyser, HeaderInFirstBytesAndEmptyFile) {
  TMemoryStream S(std::string(" 7 0 obj (x) endobj\n"));
  TBRKRawAnalyser A;
  A.LoadFromStream(&S);
  ASSERT_EQ(A.ObjectCount(), 1);
  EXPECT_EQ(A.GetObjNum(0), 7);
  EXPECT_EQ(A.GetLocation(0), 1);
  TMemoryStream E{std::string()};
  A.LoadFromStream(&E);
  EXPECT_EQ(A.ObjectCount(), 0);
  EXPECT_TRUE(A.Trailer().empty());
}
