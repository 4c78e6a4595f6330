// Renders page 1 of every PDF in DIR through the engine facade at DPI
// (default 96), writes OUTDIR/NAME.png, and prints one tab-separated line per
// file: name, code, width, height, microseconds (open, render and PNG
// together), then mutool's microseconds for the same page as a whole process
// and for the page alone (0 when mutool did not run); then a total line and a
// summary. Code 0 is success; a facade code (401, 404, ...) or -1 for a
// failure without one; -2 when the file crashed or timed out. Each file runs
// in a child process with a time limit, so no file stops the run.
//
// How the two are made comparable:
// - Ours is timed inside a child forked from this process, from the facade's
//   creation to the PNG in memory: no program start, no dynamic linking. The
//   one-off set-up of the installed-font configuration, which a reader pays
//   once per process, is done here before any child starts.
// - mutool is timed as a whole process (fork to exit, seen exactly through a
//   process descriptor), writing its PNG. Its start-up (program start, its
//   own set-up, and a blank one-page file opened, drawn and written) is the
//   best of the runs on such a file, one run before each file's; the page
//   alone is the whole process less that start-up.
// - Each figure is the best of kRuns runs, ours and mutool's taken one after
//   the other for each file, so a changing machine load touches both alike.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/platform/installed_fonts.h"
#include "engine/render/brakapdf.h"

using namespace kfv;
namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutSeconds = 60;
constexpr int kRuns = 3;
constexpr int kStartupRuns = 5;

using TClock = std::chrono::steady_clock;

long long MicrosSince(TClock::time_point T0) {
  return std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - T0).count();
}

struct TResult {
  int Code = -2;
  int Width = 0, Height = 0;
  long long Micros = 0;
};

// Width and height from a PNG's IHDR.
void PngSize(const std::string& P, int& W, int& H) {
  W = H = 0;
  if (P.size() < 24) return;
  auto be = [&](size_t at) {
    return (int(uint8_t(P[at])) << 24) | (int(uint8_t(P[at + 1])) << 16) | (int(uint8_t(P[at + 2])) << 8) |
           int(uint8_t(P[at + 3]));
  };
  W = be(16);
  H = be(20);
}

TResult RenderOne(const fs::path& File, const fs::path& Out, double Dpi, const std::string& Password) {
  TResult r;
  const auto t0 = TClock::now();
  TToravelPDFLibrary lib;
  const int h = lib.DAOpenFile(UTF8ToWide(File.string()), UTF8ToWide(Password));
  if (!h) {
    r.Code = lib.LastErrorCode() ? lib.LastErrorCode() : -1;
    return r;
  }
  TMemoryStream png;
  const int page = lib.DAFindPage(h, 1);
  const bool ok = page && lib.DARenderPageToStream(h, page, kRenderFormatPNG, Dpi, png);
  lib.DACloseFile(h);
  r.Micros = MicrosSince(t0);
  r.Code = ok ? 0 : -1;
  if (ok) {
    PngSize(png.Bytes(), r.Width, r.Height);
    std::ofstream(Out, std::ios::binary).write(png.Bytes().data(), std::streamsize(png.Bytes().size()));
  }
  return r;
}

// Waits for Pid until Deadline; true when it exited (and was reaped).
bool WaitUntil(pid_t Pid, TClock::time_point Deadline, int& Status) {
  const int pidfd = int(syscall(SYS_pidfd_open, Pid, 0));
  for (;;) {
    if (waitpid(Pid, &Status, WNOHANG) == Pid) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    if (left <= 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, &Status, 0);
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, int(std::min<long long>(left, 1000)));
    } else {
      usleep(100);
    }
  }
  if (pidfd >= 0) close(pidfd);
  return true;
}

TResult RenderInChild(const fs::path& File, const fs::path& Out, double Dpi, const std::string& Password) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return {};
  }
  if (pid == 0) {
    close(fd[0]);
    const TResult r = RenderOne(File, Out, Dpi, Password);
    (void)!write(fd[1], &r, sizeof r);
    _exit(0);
  }
  close(fd[1]);
  TResult r;
  int status = 0;
  if (WaitUntil(pid, TClock::now() + std::chrono::seconds(kTimeoutSeconds), status)) {
    TResult got;
    if (read(fd[0], &got, sizeof got) == ssize_t(sizeof got)) r = got;
  }
  close(fd[0]);
  return r;
}

// Runs Argv with its output discarded and the address space the render
// comparison gives reference programs; the wall time from fork to exit, or -1
// when it failed or timed out.
long long TimeProgram(const std::vector<std::string>& Argv) {
  const auto t0 = TClock::now();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const rlimit as{4294967296ull, 4294967296ull};
    setrlimit(RLIMIT_AS, &as);
    kfvref::ExecQuietly(Argv, -1);
  }
  int status = 0;
  if (!WaitUntil(pid, t0 + std::chrono::seconds(kTimeoutSeconds), status)) return -1;
  const long long us = MicrosSince(t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? us : -1;
}

long long TimeMutool(const fs::path& File, const fs::path& Out, int Dpi, const std::string& Password) {
  std::vector<std::string> argv = {"mutool", "draw", "-q", "-r", std::to_string(Dpi), "-o", Out.string()};
  if (!Password.empty()) argv.insert(argv.end(), {"-p", Password});
  argv.insert(argv.end(), {File.string(), "1"});
  return TimeProgram(argv);
}

// Best (least) of Runs timings; -1 when none succeeded.
template <class F>
long long Best(int Runs, F&& Time) {
  long long best = -1;
  for (int i = 0; i < Runs; ++i) {
    const long long t = Time();
    if (t >= 0 && (best < 0 || t < best)) best = t;
  }
  return best;
}

// A one-page PDF of one inch square with an empty content stream.
void WriteBlankPDF(const fs::path& Path) {
  std::string s = "%PDF-1.4\n";
  std::vector<size_t> at;
  const char* objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>",
      "<< /Length 0 >>\nstream\n\nendstream",
  };
  for (size_t i = 0; i < 4; ++i) {
    at.push_back(s.size());
    s += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = s.size();
  s += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t a : at) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", a);
    s += line;
  }
  s += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(Path, std::ios::binary) << s;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: render_corpus DIR OUTDIR [DPI] [PASSWORDS.tsv]\n");
    return 2;
  }
  const fs::path dir = argv[1], out = argv[2];
  const double dpi = argc > 3 ? std::atof(argv[3]) : 96.0;
  const auto passwords = argc > 4 ? kfvref::ReadPasswordList(argv[4]) : std::map<std::string, std::string>{};
  std::error_code ec;
  fs::create_directories(out, ec);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());

  // Our process start-up: the installed-font configuration, loaded once.
  const auto s0 = TClock::now();
  (void)SystemInstalledFonts().Families(1);
  const long long oursStartup = MicrosSince(s0);

  const bool mutool = kfvref::HaveProgram("mutool");
  const fs::path tmp = fs::temp_directory_path() / ("render_corpus_" + std::to_string(getpid()));
  fs::create_directories(tmp, ec);
  const fs::path blank = tmp / "blank.pdf";
  WriteBlankPDF(blank);
  auto blankRun = [&] { return TimeMutool(blank, tmp / "b.png", int(dpi), ""); };
  // mutool's start-up: the best blank run, one before each file's runs and a
  // few at the start, so it is taken under the same loads as the pages.
  long long startup = mutool ? Best(kStartupRuns, blankRun) : -1;
  if (mutool && startup < 0) std::fprintf(stderr, "mutool does not render a blank page; it is left out\n");
  const long long startupFirst = startup;

  struct TRow {
    std::string Name;
    TResult R;
    long long Whole = -1;
  };
  std::vector<TRow> rows;
  for (const fs::path& f : files) {
    const std::string name = f.stem().string();
    const auto pw = passwords.find(f.filename().string());
    const std::string password = pw == passwords.end() ? "" : pw->second;
    TResult r = RenderInChild(f, out / (name + ".png"), dpi, password);
    for (int i = 1; i < kRuns && r.Code == 0; ++i) {
      const TResult again = RenderInChild(f, out / (name + ".png"), dpi, password);
      if (again.Code == 0 && again.Micros < r.Micros) r = again;
    }
    long long whole = -1;
    if (r.Code == 0 && startup >= 0) {
      const long long b = blankRun();
      if (b >= 0) startup = std::min(startup, b);
      whole = Best(kRuns, [&] { return TimeMutool(f, tmp / "m.png", int(dpi), password); });
    }
    rows.push_back({name, r, whole});
    std::fprintf(stderr, "\r%zu of %zu", rows.size(), files.size());
  }
  std::fprintf(stderr, "\n");

  long long total = 0;
  int ok = 0;
  std::vector<double> ours, process, page, ratioProcess, ratioPage;
  for (const TRow& row : rows) {
    const TResult& r = row.R;
    const long long alone = row.Whole >= 0 ? std::max(100LL, row.Whole - startup) : -1;
    std::printf("%s\t%d\t%d\t%d\t%lld\t%lld\t%lld\n", row.Name.c_str(), r.Code, r.Width, r.Height, r.Micros,
                std::max(0LL, row.Whole), std::max(0LL, alone));
    total += r.Micros;
    if (r.Code != 0) continue;
    ++ok;
    ours.push_back(double(r.Micros));
    if (row.Whole < 0) continue;
    process.push_back(double(row.Whole));
    page.push_back(double(alone));
    ratioProcess.push_back(double(r.Micros) / double(row.Whole));
    ratioPage.push_back(double(r.Micros) / double(alone));
  }
  std::printf("total\t%d of %zu rendered\t\t\t%lld\n", ok, files.size(), total);
  std::printf("ours\tmedian %.2f ms/page (best of %d runs); start-up %.2f ms once per process (installed fonts)\n",
              Median(ours) / 1000, kRuns, double(oursStartup) / 1000);
  if (startup >= 0) {
    std::printf("mutool\tmedian %.2f ms/page as a process, %.2f ms/page alone; start-up %.2f ms (best of %d before "
                "the files: %.2f ms) over %zu pages\n",
                Median(process) / 1000, Median(page) / 1000, double(startup) / 1000, kStartupRuns,
                double(startupFirst) / 1000, page.size());
    std::printf("ratio\tmedian ours/mutool %.3f against its whole process, %.3f against its page alone\n",
                Median(ratioProcess), Median(ratioPage));
  }
  fs::remove_all(tmp, ec);
  return 0;
}
