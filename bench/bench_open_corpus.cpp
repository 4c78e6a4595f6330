// Open time per file over the shared corpus, ours beside qpdf's library, in
// one process and one run. For each file both open it with its password (from
// pdfjs-passwords.tsv), read the page count from the page-tree root and the
// four information entries the application shows, and close it; the file is
// read once beforehand so that both find it in the page cache. Prints the
// totals, the median and the mean per file, for all files and for the small
// ones (at most 64 KiB); with -v also one line per file.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/text_strings.h"

using namespace kfv;
using Clock = std::chrono::steady_clock;

namespace {

const char *const kKeys[4] = {"Title", "Author", "Creator", "Producer"};

double Micros(Clock::time_point A, Clock::time_point B) {
  return std::chrono::duration<double, std::micro>(B - A).count();
}

// Ours: what the facade does for a direct-access open.
int OpenOurs(const std::filesystem::path &P, const std::string &Password) {
  TSmartPDFLink L(P.u16string(), UTF8ToWide(Password), false);
  if (!L.Okay()) return -1;
  const int Pages = L.Doc()->PageCount();
  for (const char *K : kKeys) L.Doc()->GetInformation(K);
  return Pages;
}

// qpdf: the same reads through its library.
int OpenQpdf(const std::filesystem::path &P, const std::string &Password) {
  try {
    QPDF Q;
    Q.setSuppressWarnings(true);
    Q.processFile(P.c_str(), Password.c_str());
    QPDFObjectHandle Count = Q.getRoot().getKey("/Pages").getKey("/Count");
    const int Pages = Count.isInteger() ? static_cast<int>(Count.getIntValue()) : 1;
    QPDFObjectHandle Info = Q.getTrailer().getKey("/Info");
    if (Info.isDictionary())
      for (const char *K : kKeys) {
        QPDFObjectHandle V = Info.getKey(std::string("/") + K);
        if (V.isString()) V.getUTF8Value();
      }
    return Pages;
  } catch (const std::exception &) {
    return -1;
  }
}

struct TStats {
  std::vector<double> Ours, Qpdf;
  void Print(const char *Name) const {
    auto Sum = [](std::vector<double> V) {
      double T = 0;
      for (double x : V) T += x;
      return T;
    };
    auto Median = [](std::vector<double> V) {
      if (V.empty()) return 0.0;
      std::sort(V.begin(), V.end());
      return V[V.size() / 2];
    };
    const size_t N = Ours.size();
    std::printf(
        "%-12s %4zu files   ours: total %8.1f ms, median %7.1f us, mean %7.1f us   "
        "qpdf: total %8.1f ms, median %7.1f us, mean %7.1f us\n",
        Name, N, Sum(Ours) / 1000, Median(Ours), N ? Sum(Ours) / N : 0, Sum(Qpdf) / 1000, Median(Qpdf),
        N ? Sum(Qpdf) / N : 0);
  }
};

}  // namespace

int main(int argc, char **argv) {
  bool Verbose = false;
  std::string Dir = std::string(KFV_CORPUS_DIR) + "/pdfjs";
  for (int i = 1; i < argc; ++i) {
    const std::string A = argv[i];
    if (A == "-v")
      Verbose = true;
    else if (A.rfind("--benchmark", 0) != 0)
      Dir = A;
  }
  const auto Passwords =
      kfvref::ReadPasswordList((std::filesystem::path(Dir).parent_path() / "pdfjs-passwords.tsv").string());
  std::vector<std::filesystem::path> Files;
  std::error_code ec;
  for (auto &e : std::filesystem::directory_iterator(Dir, ec))
    if (e.is_regular_file()) Files.push_back(e.path());
  std::sort(Files.begin(), Files.end());
  if (Files.empty()) {
    std::printf("no corpus at %s\n", Dir.c_str());
    return 0;
  }
  TStats All, Small;
  int SameCount = 0, BothOpened = 0;
  for (const auto &P : Files) {
    const std::string Name = P.filename().string();
    auto it = Passwords.find(Name);
    const std::string Pw = it == Passwords.end() ? std::string() : it->second;
    {
      std::ifstream Warm(P, std::ios::binary);
      std::string Bytes((std::istreambuf_iterator<char>(Warm)), std::istreambuf_iterator<char>());
    }
    const auto T0 = Clock::now();
    const int Ours = OpenOurs(P, Pw);
    const auto T1 = Clock::now();
    const int Qpdf = OpenQpdf(P, Pw);
    const auto T2 = Clock::now();
    if (Ours >= 0 && Qpdf >= 0) {
      ++BothOpened;
      if (Ours == Qpdf) ++SameCount;
    }
    All.Ours.push_back(Micros(T0, T1));
    All.Qpdf.push_back(Micros(T1, T2));
    if (std::filesystem::file_size(P, ec) <= 65536) {
      Small.Ours.push_back(Micros(T0, T1));
      Small.Qpdf.push_back(Micros(T1, T2));
    }
    if (Verbose) std::printf("%s\t%d\t%d\t%.1f\t%.1f\n", Name.c_str(), Ours, Qpdf, Micros(T0, T1), Micros(T1, T2));
  }
  All.Print("all");
  Small.Print("<= 64 KiB");
  std::printf("page counts equal on %d of %d files both opened\n", SameCount, BothOpened);
  return 0;
}
