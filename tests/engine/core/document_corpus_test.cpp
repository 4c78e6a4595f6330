// Robustness over the real-world corpus: every file opens on both document
// roads or fails with its code; nothing crashes and no file takes long; where
// the viewer shows a page, the print road counts the pages it counts; and
// where qpdf reads a file without a warning, both roads count its pages as
// qpdf does.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/pdf_document.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/text_strings.h"
#include "tests/engine/core/document_test_util.h"
#include "tests/thread_cpu_time.h"

using namespace kfv;

namespace {

constexpr int kShards = 4;
// A hang guard, counted in this thread's processor time so that a loaded
// machine (or one with two cores) does not fail it.
constexpr double kMaxCpuSecondsPerFile = 30.0;

using kfv::test_time::ThreadCpuSeconds;

std::map<std::string, std::string> Passwords() {
  std::map<std::string, std::string> M;
  std::ifstream f(std::filesystem::path(KFV_CORPUS_DIR) / "pdfjs-passwords.tsv");
  std::string Line;
  while (std::getline(f, Line)) {
    const size_t t = Line.find('\t');
    if (t == std::string::npos || Line.rfind("file\t", 0) == 0) continue;
    std::string P = Line.substr(t + 1);
    if (!P.empty() && P.back() == '\r') P.pop_back();
    M[Line.substr(0, t)] = P;
  }
  return M;
}

std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> Files;
  const std::filesystem::path Dir = std::filesystem::path(KFV_CORPUS_DIR) / "pdfjs";
  std::error_code ec;
  for (auto &e : std::filesystem::directory_iterator(Dir, ec))
    if (e.is_regular_file()) Files.push_back(e.path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

// Files whose viewer shows a page the print road does not count alike, each
// for a known cause.
const std::map<std::string, std::string> &RoadsDiffer() {
  static const std::map<std::string, std::string> M = {
      {"poppler-395-0-fuzzed.pdf",
       "the page tree's entry holds an object headed with another number: the viewer reads it, the print road "
       "takes it for a null object (pdfinfo, qpdf and mutool count no page)"},
  };
  return M;
}

void OpenBothRoads(const std::filesystem::path &P, const std::u16string &Password) {
  // What the viewer shows, the print road prints: where the viewer finds
  // page 1, both roads count the same pages.
  int32_t Viewed = -1;
  {
    TSmartPDFLink L(P.u16string(), Password, false);
    const TSmartPDFOpenProblem Problem = L.OpenProblem();
    EXPECT_TRUE(Problem == TSmartPDFOpenProblem::None || Problem == TSmartPDFOpenProblem::BadStructure ||
                Problem == TSmartPDFOpenProblem::BadPassword)
        << FacadeErrorCode(Problem);
    if (L.Okay()) {
      TSmartPDFDocument *D = L.Doc();
      const int32_t N = D->PageCount();
      for (const char *K : {"Title", "Author", "Creator", "Producer"}) D->GetInformation(K);
      for (int32_t i = 1; i <= std::min<int32_t>(N, 5); ++i) D->IsPage(D->FindPage(i));
      if (N > 5) D->FindPage(N);
      if (D->IsPage(D->FindPage(1))) Viewed = N;
    }
  }
  int32_t Printed = 0;
  {
    TPDFDocument D;
    const TBRKLoadResult R = D.LoadFromBytes(doctest_util::ReadFile(P), Password);
    if (R == TBRKLoadResult::lrOkay) {
      const int32_t N = D.PageCount();
      for (int32_t i = 1; i <= std::min<int32_t>(N, 5); ++i) D.PageTree()->GetPage(i);
      D.GetPrintOCGList();
      Printed = N;
    }
  }
  if (Viewed >= 0 && !RoadsDiffer().count(P.filename().string()))
    EXPECT_EQ(Printed, Viewed) << "pages viewed and printed";
}

void RunShard(int Shard) {
  const auto Files = CorpusFiles();
  if (Files.empty()) GTEST_SKIP() << "corpus not present";
  const auto Pw = Passwords();
  for (size_t i = Shard; i < Files.size(); i += kShards) {
    const std::string Name = Files[i].filename().string();
    SCOPED_TRACE(Name);
    auto it = Pw.find(Name);
    const std::u16string Password = it == Pw.end() ? u"" : UTF8ToWide(it->second);
    const double T0 = ThreadCpuSeconds();
    OpenBothRoads(Files[i], Password);
    EXPECT_LT(ThreadCpuSeconds() - T0, kMaxCpuSecondsPerFile);
  }
}

// qpdf's page counts (data/corpus_page_counts.tsv): one line per corpus file
// that qpdf opens, counts and walks page by page without a warning, made by
// data/make_corpus_page_counts.sh. A committed list rather than qpdf run here:
// the expected values stay the same whatever qpdf a machine has, and the
// test needs no process per file.
std::vector<std::pair<std::string, int32_t>> QpdfPageCounts() {
  std::vector<std::pair<std::string, int32_t>> Out;
  std::ifstream f(std::filesystem::path(KFV_TEST_DATA_DIR) / "corpus_page_counts.tsv");
  std::string Line;
  while (std::getline(f, Line)) {
    const size_t t = Line.find('\t');
    if (t == std::string::npos || Line.rfind("file\t", 0) == 0) continue;
    Out.emplace_back(Line.substr(0, t), static_cast<int32_t>(std::stol(Line.substr(t + 1))));
  }
  return Out;
}

}  // namespace

TEST(DocumentCorpus, PageCountsAgreeWithQpdf) {
  const auto Counts = QpdfPageCounts();
  ASSERT_GT(Counts.size(), 250u);  // the list is there and whole
  const std::filesystem::path Dir = std::filesystem::path(KFV_CORPUS_DIR) / "pdfjs";
  if (!std::filesystem::exists(Dir)) GTEST_SKIP() << "corpus not present";
  // Files qpdf reads that our rules refuse, each for a known cause.
  const std::map<std::string, std::string> Known = {
      {"bug1782186.pdf", "an Identity string filter is not supported: both roads refuse the password"},
  };
  const auto Pw = Passwords();
  int Checked = 0;
  for (const auto &[Name, Want] : Counts) {
    const auto P = Dir / Name;
    if (!std::filesystem::exists(P) || Known.count(Name)) continue;
    SCOPED_TRACE(Name);
    auto it = Pw.find(Name);
    const std::u16string Password = it == Pw.end() ? u"" : UTF8ToWide(it->second);
    {
      TSmartPDFLink L(P.u16string(), Password, false);
      EXPECT_TRUE(L.Okay()) << "direct access: " << FacadeErrorCode(L.OpenProblem());
      if (L.Okay()) {
        TSmartPDFDocument *D = L.Doc();
        // The fallback count of 1 without a page tree would agree by chance.
        EXPECT_TRUE(D->PagesDict()) << "direct access";
        EXPECT_EQ(D->PageCount(), Want) << "direct access";
        TPDFIndRef *Last = D->FindPage(Want);
        EXPECT_TRUE(Last && D->IsPage(Last)) << "direct access, last page";
      }
    }
    TPDFDocument D;
    const TBRKLoadResult R = D.LoadFromBytes(doctest_util::ReadFile(P), Password);
    EXPECT_EQ(R, TBRKLoadResult::lrOkay) << "whole file";
    if (R == TBRKLoadResult::lrOkay) {
      EXPECT_EQ(D.PageCount(), Want) << "whole file";
      EXPECT_TRUE(D.PageTree()->GetPage(Want)) << "whole file, last page";
    }
    ++Checked;
  }
  EXPECT_EQ(Checked + Known.size(), Counts.size()) << "corpus files missing";
}

TEST(DocumentCorpus, Shard0) { RunShard(0); }
TEST(DocumentCorpus, Shard1) { RunShard(1); }
TEST(DocumentCorpus, Shard2) { RunShard(2); }
TEST(DocumentCorpus, Shard3) { RunShard(3); }

TEST(DocumentCorpus, ProtectedFilesWithTheirPasswords) {
  // Expected outcomes of the corpus's protected files on (direct access, whole file).
  struct Expect {
    const char *File;
    TSmartPDFOpenProblem Direct;  // None opens
    TBRKLoadResult Whole;
  } Table[] = {
      {"issue21579.pdf", TSmartPDFOpenProblem::None, TBRKLoadResult::lrOkay},   // R5, non-ASCII (UTF-8)
      {"issue6010_1.pdf", TSmartPDFOpenProblem::None, TBRKLoadResult::lrOkay},  // R6
      {"issue6010_2.pdf", TSmartPDFOpenProblem::None, TBRKLoadResult::lrOkay},  // R6, non-ASCII
      {"issue15893_reduced.pdf", TSmartPDFOpenProblem::None,
       TBRKLoadResult::lrOkay},  // damaged: only the scan reads it (qpdf reconstructs it too)
      {"bug1782186.pdf", TSmartPDFOpenProblem::None, TBRKLoadResult::lrOkay},  // /StrF /Identity
      {"saslprep-r6.pdf", TSmartPDFOpenProblem::BadPassword,
       TBRKLoadResult::lrWrongPassword},  // needs SASLprep, which is not applied
  };
  const auto Pw = Passwords();
  for (const Expect &e : Table) {
    const auto P = std::filesystem::path(KFV_CORPUS_DIR) / "pdfjs" / e.File;
    if (!std::filesystem::exists(P)) GTEST_SKIP() << "corpus not present";
    SCOPED_TRACE(e.File);
    const std::u16string Password = UTF8ToWide(Pw.at(e.File));
    TSmartPDFLink L(P.u16string(), Password, false);
    EXPECT_EQ(L.OpenProblem(), e.Direct);
    TPDFDocument D;
    EXPECT_EQ(D.LoadFromBytes(doctest_util::ReadFile(P), Password), e.Whole);
  }
}
