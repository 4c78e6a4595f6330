// Document roads on a generated 2000-page file: reading the cross-reference
// table, loading whole and walking every page, and a direct-access open that
// finds every page in order; plus the revision-6 password check. A direct-
// access open of a flat tree of 200,000 pages and of a chain of 100,000
// nodes, with the memory its page lookups take. And the
// memory of the viewing road: one open file whose every object is read and
// every stream decoded, round after round, with the peak resident memory of
// each round (it must stay flat).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/pdf_document.h"
#include "engine/core/security_handler.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/streams.h"
#include "engine/core/xref_reader.h"

using namespace kfv;

namespace {

constexpr int kPages = 2000;

const std::string &BigFile() {
  static const std::string File = [] {
    std::string Out = "%PDF-1.4\n";
    std::vector<int64_t> Offsets(3 + 2 * kPages + 1, 0);
    auto Obj = [&](int Num, const std::string &Body) {
      Offsets[Num] = static_cast<int64_t>(Out.size());
      Out += std::to_string(Num) + " 0 obj\n" + Body + "\nendobj\n";
    };
    std::string Kids;
    for (int i = 0; i < kPages; ++i) Kids += std::to_string(3 + i) + " 0 R ";
    Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    Obj(2, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(kPages) + " >>");
    for (int i = 0; i < kPages; ++i)
      Obj(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(3 + kPages + i) +
                     " 0 R >>");
    for (int i = 0; i < kPages; ++i) {
      const std::string Data = "BT /F1 12 Tf 72 720 Td (page " + std::to_string(i + 1) + ") Tj ET";
      Obj(3 + kPages + i, "<< /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream");
    }
    const int64_t X = static_cast<int64_t>(Out.size());
    const int Size = 3 + 2 * kPages;
    Out += "xref\n0 " + std::to_string(Size) + "\n0000000000 65535 f \n";
    char Line[32];
    for (int n = 1; n < Size; ++n) {
      std::snprintf(Line, sizeof Line, "%010lld 00000 n \n", static_cast<long long>(Offsets[n]));
      Out += Line;
    }
    Out +=
        "trailer\n<< /Size " + std::to_string(Size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    return Out;
  }();
  return File;
}

void BM_XRefTable(benchmark::State &State) {
  for (auto _ : State) {
    TMemoryStream S(BigFile());
    TPDFXRefReader R(&S);
    int64_t Items = 0;
    R.OnXRefItem = [&](int32_t, int64_t, int32_t, char) { ++Items; };
    benchmark::DoNotOptimize(R.ReadXRef(R.FindXRefPos()));
    benchmark::DoNotOptimize(Items);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(BigFile().size()));
}
BENCHMARK(BM_XRefTable);

void BM_WholeFileLoadAllPages(benchmark::State &State) {
  for (auto _ : State) {
    TPDFDocument D;
    D.LoadFromBytes(BigFile(), u"");
    for (int i = 1; i <= D.PageCount(); ++i) benchmark::DoNotOptimize(D.PageTree()->GetPage(i));
  }
}
BENCHMARK(BM_WholeFileLoadAllPages)->Unit(benchmark::kMillisecond);

void BM_DirectAccessOpenAndFindPages(benchmark::State &State) {
  const std::filesystem::path P =
      std::filesystem::temp_directory_path() / ("kfv_bench_doc_" + std::to_string(::getpid()) + ".pdf");
  {
    std::ofstream f(P, std::ios::binary);
    f << BigFile();
  }
  for (auto _ : State) {
    TSmartPDFLink L(P.u16string(), u"", false);
    for (int i = 1; i <= L.Doc()->PageCount(); ++i) benchmark::DoNotOptimize(L.Doc()->FindPage(i));
  }
  std::filesystem::remove(P);
}
BENCHMARK(BM_DirectAccessOpenAndFindPages)->Unit(benchmark::kMillisecond);

// A file of kBigStreams streams of 4 MiB each and kSmallObjects small objects
// (dictionaries and short content streams), with a classic table.
constexpr int kBigStreams = 8;
constexpr int kSmallObjects = 1992;
constexpr int kRounds = 10;

std::string MemoryFile() {
  std::string Out = "%PDF-1.4\n";
  const int Size = 1 + kBigStreams + kSmallObjects;
  std::vector<int64_t> Offsets(static_cast<size_t>(Size), 0);
  auto Obj = [&](int Num, const std::string &Body) {
    Offsets[static_cast<size_t>(Num)] = static_cast<int64_t>(Out.size());
    Out += std::to_string(Num) + " 0 obj\n" + Body + "\nendobj\n";
  };
  Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (int i = 0; i < kBigStreams; ++i) {
    std::string Data(4 << 20, static_cast<char>('a' + i));
    Obj(3 + i, "<< /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream");
  }
  for (int n = 3 + kBigStreams; n < Size; ++n) {
    if (n % 2) {
      const std::string Data = "BT /F1 12 Tf 72 720 Td (object " + std::to_string(n) + ") Tj ET";
      Obj(n, "<< /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream");
    } else {
      Obj(n, "<< /Type /Page /MediaBox [0 0 612 792] /Rotate 0 /Annots [1 0 R 2 0 R] /Name /P" + std::to_string(n) +
                 " >>");
    }
  }
  const int64_t X = static_cast<int64_t>(Out.size());
  Out += "xref\n0 " + std::to_string(Size) + "\n0000000000 65535 f \n";
  char Line[32];
  for (int n = 1; n < Size; ++n) {
    std::snprintf(Line, sizeof Line, "%010lld 00000 n \n", static_cast<long long>(Offsets[static_cast<size_t>(n)]));
    Out += Line;
  }
  Out += "trailer\n<< /Size " + std::to_string(Size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
  return Out;
}

// Kernel figures of this process in MiB: the peak since the last reset, and now.
double StatusMiB(const char *Key) {
  std::ifstream f("/proc/self/status");
  std::string Line;
  while (std::getline(f, Line))
    if (Line.rfind(Key, 0) == 0) return std::stod(Line.substr(std::string(Key).size())) / 1024.0;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_DirectAccessMemoryPerRound(benchmark::State &State) {
  const std::filesystem::path P =
      std::filesystem::temp_directory_path() / ("kfv_bench_mem_" + std::to_string(::getpid()) + ".pdf");
  {
    std::ofstream f(P, std::ios::binary);
    f << MemoryFile();
  }
  for (auto _ : State) {
    TSmartPDFLink L(P.u16string(), u"", false);
    if (!L.Okay()) {
      State.SkipWithError("open failed");
      break;
    }
    std::vector<double> Peaks;
    for (int Round = 1; Round <= kRounds; ++Round) {
      ResetPeak();
      size_t Decoded = 0;
      for (int n = 1; n < 1 + kBigStreams + kSmallObjects; ++n) {
        TPDFObject *O = L.Reader()->GetCachedObject(n);
        if (TPDFStream *S = PDFCast<TPDFStream>(O)) Decoded += S->GetDecodedStream().size();
      }
      benchmark::DoNotOptimize(Decoded);
      Peaks.push_back(StatusMiB("VmHWM:"));
      std::printf("round %2d: peak %.1f MiB, now %.1f MiB\n", Round, Peaks.back(), StatusMiB("VmRSS:"));
    }
    State.counters["peak_first_MiB"] = Peaks.front();
    State.counters["peak_last_MiB"] = Peaks.back();
  }
  std::filesystem::remove(P);
}
BENCHMARK(BM_DirectAccessMemoryPerRound)->Iterations(1)->Unit(benchmark::kMillisecond);

// Page trees of many pages on the viewing road: a flat tree of 200,000 pages
// (one /Kids array) and a chain of 100,000 nodes with the page at its end. An
// open counts the pages the tree holds and finds the last page, each kid read
// once; the peak resident memory above the process's before it shows what
// the kids read take at once.
std::string TreeFile(bool Chain) {
  constexpr int kFlatPages = 200000, kChainDepth = 100000;
  std::string Out = "%PDF-1.4\n";
  std::vector<int64_t> Offsets;
  auto Obj = [&](int Num, const std::string &Body) {
    if (Offsets.size() <= static_cast<size_t>(Num)) Offsets.resize(static_cast<size_t>(Num) + 1, 0);
    Offsets[static_cast<size_t>(Num)] = static_cast<int64_t>(Out.size());
    Out += std::to_string(Num) + " 0 obj\n" + Body + "\nendobj\n";
  };
  Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  if (Chain) {
    for (int d = 0; d < kChainDepth; ++d)
      Obj(2 + d, "<< /Type /Pages /Kids [" + std::to_string(3 + d) + " 0 R] /Count 1 >>");
    Obj(2 + kChainDepth, "<< /Type /Page /MediaBox [0 0 612 792] >>");
  } else {
    std::string Kids;
    for (int i = 0; i < kFlatPages; ++i) Kids += std::to_string(3 + i) + " 0 R ";
    Obj(2, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(kFlatPages) + " >>");
    for (int i = 0; i < kFlatPages; ++i)
      Obj(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /ProcSet [/PDF] >> >>");
  }
  const int64_t X = static_cast<int64_t>(Out.size());
  Out += "xref\n0 " + std::to_string(Offsets.size()) + "\n0000000000 65535 f \n";
  char Line[32];
  for (size_t n = 1; n < Offsets.size(); ++n) {
    std::snprintf(Line, sizeof Line, "%010lld 00000 n \n", static_cast<long long>(Offsets[n]));
    Out += Line;
  }
  Out += "trailer\n<< /Size " + std::to_string(Offsets.size()) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(X) +
         "\n%%EOF\n";
  return Out;
}

void BM_DirectAccessLargePageTree(benchmark::State &State) {
  const bool Chain = State.range(0) == 1;
  const std::filesystem::path P =
      std::filesystem::temp_directory_path() / ("kfv_bench_tree_" + std::to_string(::getpid()) + ".pdf");
  {
    std::ofstream f(P, std::ios::binary);
    f << TreeFile(Chain);
  }
  double Peak = 0;
  for (auto _ : State) {
    ResetPeak();
    const double Before = StatusMiB("VmRSS:");
    TSmartPDFLink L(P.u16string(), u"", false);
    const int32_t N = L.Okay() ? L.Doc()->PageCount() : 0;
    benchmark::DoNotOptimize(N > 0 ? L.Doc()->FindPage(N) : nullptr);
    Peak = std::max(Peak, StatusMiB("VmHWM:") - Before);
  }
  State.counters["peak_above_MiB"] = Peak;
  std::filesystem::remove(P);
}
BENCHMARK(BM_DirectAccessLargePageTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Revision6Hash(benchmark::State &State) {
  const std::string Salt = "12345678", Extra(48, 'u');
  for (auto _ : State) benchmark::DoNotOptimize(TPDFSecurityCore::HashR6("password", Salt, Extra));
}
BENCHMARK(BM_Revision6Hash)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
