// Our renderer beside MuPDF's library in the same process, render only:
// the page drawn into a bitmap at DPI, no PNG, single-threaded, warm.
//
//   render_vs_mupdf [--pages N] [--runs R] DPI FILE|DIR|@LIST...
//
// For each file (a directory gives its PDFs, @LIST one path a line), in a
// child process with a time limit so that no file stops the run:
// - page 1 cold: the first render of each right after opening the file (its
//   fonts and pictures loaded and decoded then), as a reader turns to a file,
//   each library in a child of its own, so that neither starts on memory the
//   other has already faulted in; R times each, alternately, each time in a
//   fresh child, the figure the median; in wall time and in the thread's
//   processor time (with the system's for it), which a busy machine disturbs
//   less;
// - page 1: then R times each, alternately; the figure is the median;
// - paging: then pages 1 to N (default 50) once each, alternately; the figure
//   is the median per page (files of one page have none).
// One line per file (milliseconds), then the medians over the files and the
// ratios ours / MuPDF. Ours is the facade's viewing road (an open file,
// DARenderPageToStream with options 0: render, no image written); MuPDF's is
// fz_new_pixmap_from_page_number into an RGB pixmap without alpha. The
// allocator is set as the program sets it.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/platform/installed_fonts.h"
#include "engine/render/brakapdf.h"

extern "C" {
#include <mupdf/fitz.h>
}

using namespace kfv;
namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutSeconds = 120;
using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point T0) {
  return std::chrono::duration<double, std::milli>(TClock::now() - T0).count();
}

// The thread's processor time, its own and the system's for it (page
// faults): on a busy machine the wall time also holds the waits for a
// processor, which this leaves out.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> V) {
  if (V.empty()) return NAN;
  std::sort(V.begin(), V.end());
  const size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

struct TOurs {
  TToravelPDFLibrary Lib;
  int Handle = 0;
  double LastCpu = 0;  // processor milliseconds of the last render
  explicit TOurs(const std::string& File) {
    Lib.SetDAOpenReadOnly(true);
    Handle = Lib.DAOpenFile(UTF8ToWide(File), u"");
  }
  bool Opened() const { return Handle > 0; }
  int Pages() { return Lib.DAGetPageCount(Handle); }
  // Milliseconds, negative on failure.
  double Render(int Page, double Dpi) {
    TMemoryStream sink;
    const auto t0 = TClock::now();
    const double c0 = CpuMs();
    const int ok = Lib.DARenderPageToStream(Handle, Lib.DAFindPage(Handle, Page), 0, Dpi, sink);
    const double ms = MsSince(t0);
    LastCpu = CpuMs() - c0;
    return ok == 1 ? ms : -1;
  }
};

struct TMuPDF {
  fz_context* Ctx = nullptr;
  fz_document* Doc = nullptr;
  double LastCpu = 0;
  explicit TMuPDF(const std::string& File) {
    Ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!Ctx) return;
    fz_try(Ctx) {
      fz_register_document_handlers(Ctx);
      Doc = fz_open_document(Ctx, File.c_str());
    }
    fz_catch(Ctx) { Doc = nullptr; }
  }
  ~TMuPDF() {
    if (Doc) fz_drop_document(Ctx, Doc);
    if (Ctx) fz_drop_context(Ctx);
  }
  bool Opened() const { return Doc != nullptr; }
  int Pages() {
    int n = 0;
    fz_try(Ctx) { n = fz_count_pages(Ctx, Doc); }
    fz_catch(Ctx) { n = 0; }
    return n;
  }
  double Render(int Page, double Dpi) {
    fz_pixmap* pix = nullptr;
    bool ok = true;
    const auto t0 = TClock::now();
    const double c0 = CpuMs();
    fz_try(Ctx) {
      pix = fz_new_pixmap_from_page_number(Ctx, Doc, Page - 1, fz_scale(Dpi / 72, Dpi / 72), fz_device_rgb(Ctx), 0);
    }
    fz_catch(Ctx) { ok = false; }
    const double ms = MsSince(t0);
    LastCpu = CpuMs() - c0;
    if (pix) fz_drop_pixmap(Ctx, pix);
    return ok ? ms : -1;
  }
};

// The figures of one file, as the child writes them: page-1 medians, the
// paging medians per page, pages paged; a negative figure for a failure.
struct TFigures {
  double OursCold = -1, MuCold = -1, OursColdCpu = -1, MuColdCpu = -1;
  double OursFirst = -1, MuFirst = -1, OursPaging = -1, MuPaging = -1;
  int Pages = 0, Paged = 0;
};

// The first render of page 1 right after opening, by one library alone.
template <class TLib>
void MeasureCold(const std::string& File, double Dpi, double& Ms, double& Cpu) {
  TLib lib(File);
  if (!lib.Opened() || lib.Pages() < 1) return;
  Ms = lib.Render(1, Dpi);
  Cpu = lib.LastCpu;
}

// Repeated renders of page 1, then paging, both libraries alternately.
void MeasureWarm(const std::string& File, double Dpi, int Runs, int MaxPages, TFigures& F) {
  TOurs ours(File);
  TMuPDF mu(File);
  if (!ours.Opened() || !mu.Opened()) return;
  F.Pages = std::min(ours.Pages(), mu.Pages());
  if (F.Pages < 1) return;
  // Each library's first render (already measured apart) loads what the page needs.
  if (ours.Render(1, Dpi) < 0 || mu.Render(1, Dpi) < 0) return;
  std::vector<double> o, m;
  for (int r = 0; r < Runs; ++r) {
    o.push_back(ours.Render(1, Dpi));
    m.push_back(mu.Render(1, Dpi));
  }
  F.OursFirst = Median(o);
  F.MuFirst = Median(m);
  if (F.Pages < 2) return;
  o.clear(), m.clear();
  const int last = std::min(F.Pages, MaxPages);
  for (int p = 1; p <= last; ++p) {
    const double a = ours.Render(p, Dpi), b = mu.Render(p, Dpi);
    if (a < 0 || b < 0) continue;  // a page one of them cannot draw is left out of both
    o.push_back(a);
    m.push_back(b);
  }
  F.Paged = int(o.size());
  if (!o.empty()) F.OursPaging = Median(o), F.MuPaging = Median(m);
}

// Work(F) in a child with a time limit; false when it crashed or timed out.
template <class TWork>
bool InChild(TWork Work, TFigures& F) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    alarm(kTimeoutSeconds);
    TFigures f = F;
    Work(f);
    const ssize_t w = write(fds[1], &f, sizeof f);
    _exit(w == ssize_t(sizeof f) ? 0 : 1);
  }
  close(fds[1]);
  TFigures f;
  size_t got = 0;
  while (got < sizeof f) {
    const ssize_t r = read(fds[0], reinterpret_cast<char*>(&f) + got, sizeof f - got);
    if (r <= 0) break;
    got += size_t(r);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof f || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  F = f;
  return true;
}

// False when either library crashed, timed out or failed.
bool MeasureInChildren(const std::string& File, double Dpi, int Runs, int MaxPages, TFigures& F) {
  std::vector<double> o, oc, m, mc;
  for (int r = 0; r < Runs; ++r) {
    if (!InChild([&](TFigures& f) { MeasureCold<TOurs>(File, Dpi, f.OursCold, f.OursColdCpu); }, F) ||
        F.OursCold < 0)
      return false;
    if (!InChild([&](TFigures& f) { MeasureCold<TMuPDF>(File, Dpi, f.MuCold, f.MuColdCpu); }, F) || F.MuCold < 0)
      return false;
    o.push_back(F.OursCold), oc.push_back(F.OursColdCpu), m.push_back(F.MuCold), mc.push_back(F.MuColdCpu);
  }
  F.OursCold = Median(o), F.OursColdCpu = Median(oc), F.MuCold = Median(m), F.MuColdCpu = Median(mc);
  return InChild([&](TFigures& f) { MeasureWarm(File, Dpi, Runs, MaxPages, f); }, F) && F.OursFirst >= 0 &&
         F.MuFirst >= 0;
}

std::vector<std::string> Files(const std::vector<std::string>& Args) {
  std::vector<std::string> out;
  for (const std::string& a : Args) {
    if (!a.empty() && a[0] == '@') {
      std::ifstream in(a.substr(1));
      for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    } else if (fs::is_directory(a)) {
      std::vector<std::string> dir;
      for (const auto& e : fs::directory_iterator(a))
        if (e.is_regular_file() && e.path().extension() == ".pdf") dir.push_back(e.path().string());
      std::sort(dir.begin(), dir.end());
      out.insert(out.end(), dir.begin(), dir.end());
    } else {
      out.push_back(a);
    }
  }
  return out;
}

void Summary(const char* What, const std::vector<double>& Ours, const std::vector<double>& Mu) {
  std::vector<double> ratios;
  for (size_t i = 0; i < Ours.size(); ++i)
    if (Mu[i] > 0) ratios.push_back(Ours[i] / Mu[i]);
  const double o = Median(Ours), m = Median(Mu);
  const auto over2 = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 2; });
  std::printf("%s\tfiles %zu\tours %.2f ms\tmupdf %.2f ms\tratio of medians %.2f\tmedian ratio %.2f\tover 2x %td\n",
              What, Ours.size(), o, m, o / m, Median(ratios), over2);
}

}  // namespace

int main(int argc, char** argv) {
  // Both libraries under the program's allocator settings (app/main.cpp):
  // otherwise glibc's sliding mmap threshold ties one library's page buffers
  // to how the other frees its own, and either can be made to fault in fresh
  // memory for every page.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  int maxPages = 50, runs = 5, a = 1;
  for (; a + 1 < argc && std::strncmp(argv[a], "--", 2) == 0; a += 2) {
    if (std::strcmp(argv[a], "--pages") == 0) maxPages = std::max(1, std::atoi(argv[a + 1]));
    if (std::strcmp(argv[a], "--runs") == 0) runs = std::max(1, std::atoi(argv[a + 1]));
  }
  if (argc - a < 2) {
    std::fprintf(stderr, "usage: render_vs_mupdf [--pages N] [--runs R] DPI FILE|DIR|@LIST...\n");
    return 2;
  }
  const double dpi = std::atof(argv[a]);
  const std::vector<std::string> files = Files(std::vector<std::string>(argv + a + 1, argv + argc));
  // A reader's one-off set-up, paid before the children start.
  (void)SystemInstalledFonts().Families(1);
  std::printf(
      "file\tpages\tours_cold_ms\tmupdf_cold_ms\tratio_cold\tours_p1_ms\tmupdf_p1_ms\tratio_p1\tpaged\tours_page_ms\t"
      "mupdf_page_ms\tratio_page\tours_cold_cpu_ms\tmupdf_cold_cpu_ms\tratio_cold_cpu\n");
  std::vector<double> oc, mc, occ, mcc, o1, m1, op, mp;
  int failed = 0;
  for (const std::string& file : files) {
    TFigures f;
    const std::string name = fs::path(file).filename().string();
    if (!MeasureInChildren(file, dpi, runs, maxPages, f)) {
      std::printf("%s\tfailed\n", name.c_str());
      ++failed;
      continue;
    }
    oc.push_back(f.OursCold), mc.push_back(f.MuCold);
    occ.push_back(f.OursColdCpu), mcc.push_back(f.MuColdCpu);
    o1.push_back(f.OursFirst), m1.push_back(f.MuFirst);
    std::printf("%s\t%d\t%.3f\t%.3f\t%.2f\t%.3f\t%.3f\t%.2f", name.c_str(), f.Pages, f.OursCold, f.MuCold,
                f.OursCold / f.MuCold, f.OursFirst, f.MuFirst, f.OursFirst / f.MuFirst);
    if (f.Paged > 0) {
      op.push_back(f.OursPaging), mp.push_back(f.MuPaging);
      std::printf("\t%d\t%.3f\t%.3f\t%.2f", f.Paged, f.OursPaging, f.MuPaging, f.OursPaging / f.MuPaging);
    } else {
      std::printf("\t\t\t\t");
    }
    std::printf("\t%.3f\t%.3f\t%.2f", f.OursColdCpu, f.MuColdCpu, f.OursColdCpu / f.MuColdCpu);
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("failed or not opened by one of them: %d\n", failed);
  Summary("page 1 cold", oc, mc);
  Summary("page 1 cold, processor time", occ, mcc);
  Summary("page 1", o1, m1);
  if (!op.empty()) Summary("paging", op, mp);
  return 0;
}
