// The reader as a user meets it, under Xvfb: the time from starting the program
// with a document on its command line to its first page shown on the screen,
// and from a page turn (the toolbar's next and previous page) to the new page
// shown; beside pdftoppm and mutool draw rendering the same pages to PNG, each
// timed as a whole process, in the same run. Medians of several runs after a
// warm-up run; each run starts with the library knowing the document at page 1.
//
//   bench_reader [SMALL.pdf LARGE.pdf] [RUNS]
#include "bench/bench_tools.h"
#include "tests/app/e2e/kfv_e2e_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kfve2e;

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Ms(int64_t ns) { return double(ns) / 1e6; }

// Milliseconds of one run of a reference tool, -1 when it failed.
double TimeTool(const std::vector<std::string> &args) {
  const int64_t start = MonotonicNs();
  const int rc = kfv::bench_tools::Run(args);
  return rc == 0 ? Ms(MonotonicNs() - start) : -1;
}

struct TFigures {
  std::vector<double> Process, FirstPage, Next, Previous, PopplerFirst, PopplerNext, MuPDFFirst, MuPDFNext;
};

bool Measure(const TXvfb &server, const QString &pdf, int runs, TFigures &f) {
  QTemporaryDir home;
  const std::string out = (home.path() + QStringLiteral("/ref")).toStdString();
  QDir().mkpath(QString::fromStdString(out));
  const std::string file = QFile::encodeName(pdf).toStdString();
  for (int run = 0; run <= runs; ++run) {
    TDriverOptions options;
    options.Display = server.Display();
    options.Home = home.path();
    options.Document = pdf;
    options.OutDir = home.path() + QStringLiteral("/run");
    options.Steps = {QStringLiteral("next"), QStringLiteral("prev")};
    const TDriverRun r = RunDriver(options);
    const TEvent *start = r.Find(QStringLiteral("start"));
    const TEvent *loaded = r.Find(QStringLiteral("loaded"));
    const TEvent *next = r.Find(QStringLiteral("command"), QStringLiteral("next"));
    const TEvent *previous = r.Find(QStringLiteral("command"), QStringLiteral("prev"));
    if (r.ExitCode != 0 || !start || !loaded || loaded->Int(QStringLiteral("ok")) != 1 || !next || !previous ||
        next->Int(QStringLiteral("page")) != 2 || previous->Int(QStringLiteral("page")) != 1) {
      std::fprintf(stderr, "%s: the run failed:\n%s\n", qPrintable(pdf), qPrintable(r.Output));
      return false;
    }
    // The pages the program showed, by the reference tools, in the same run.
    const double popplerFirst = TimeTool({"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-png", file, out + "/p"});
    const double popplerNext = TimeTool({"pdftoppm", "-r", "96", "-f", "2", "-l", "2", "-png", file, out + "/p"});
    const double muFirst = TimeTool({"mutool", "draw", "-q", "-r", "96", "-o", out + "/m.png", file, "1"});
    const double muNext = TimeTool({"mutool", "draw", "-q", "-r", "96", "-o", out + "/m.png", file, "2"});
    if (run == 0) continue;  // warm-up: the library is made, the caches are filled
    f.Process.push_back(Ms(start->Int64(QStringLiteral("t")) - r.SpawnNs));
    f.FirstPage.push_back(Ms(loaded->Int64(QStringLiteral("t")) - r.SpawnNs));
    f.Next.push_back(Ms(next->Int64(QStringLiteral("ns"))));
    f.Previous.push_back(Ms(previous->Int64(QStringLiteral("ns"))));
    f.PopplerFirst.push_back(popplerFirst);
    f.PopplerNext.push_back(popplerNext);
    f.MuPDFFirst.push_back(muFirst);
    f.MuPDFNext.push_back(muNext);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString corpus = QStringLiteral(KFV_CORPUS_DIR "/pdfjs");
  QStringList files{corpus + QStringLiteral("/calgray.pdf"), corpus + QStringLiteral("/tracemonkey.pdf")};
  int runs = 5;
  if (argc >= 3) files = {QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])};
  if (argc == 2 || argc >= 4) runs = std::max(1, std::atoi(argv[argc - 1]));
  if (!QFileInfo(DriverPath()).isExecutable()) {
    std::fprintf(stderr, "bench_reader: %s is not built\n", qPrintable(DriverPath()));
    return 1;
  }
  for (const QString &f : files)
    if (!QFileInfo(f).isFile()) {
      std::printf("bench_reader: %s is missing; skipped\n", qPrintable(f));
      return 0;
    }
  TXvfb server;
  if (!server.Start()) {
    std::printf("bench_reader: %s; skipped\n", qPrintable(server.Error()));
    return 0;
  }
  std::printf("milliseconds, medians of %d runs (pdftoppm and mutool draw: whole process, PNG at 96 dpi)\n", runs);
  std::printf("%-22s %9s %9s %11s %11s %9s %9s %9s %11s %9s\n", "file", "KiB", "to main", "first page", "pdftoppm p1",
              "mutool p1", "next page", "prev page", "pdftoppm p2", "mutool p2");
  int failed = 0;
  for (const QString &pdf : files) {
    TFigures f;
    if (!Measure(server, pdf, runs, f)) {
      ++failed;
      continue;
    }
    std::printf("%-22s %9.0f %9.1f %11.1f %11.1f %9.1f %9.1f %9.1f %11.1f %9.1f\n",
                qPrintable(QFileInfo(pdf).fileName()), double(QFileInfo(pdf).size()) / 1024, Median(f.Process),
                Median(f.FirstPage), Median(f.PopplerFirst), Median(f.MuPDFFirst), Median(f.Next), Median(f.Previous),
                Median(f.PopplerNext), Median(f.MuPDFNext));
  }
  return failed ? 1 : 0;
}
