// Renders page 1 of every PDF in DIR through the engine facade at DPI
// (default 96), writes OUTDIR/NAME.png, and prints one tab-separated line per
// file: name, code, width, height, microseconds (open, render and PNG
// together); then a total line. Code 0 is success; a facade code (401, 404,
// ...) or -1 for a failure without one; -2 when the file crashed or timed out.
// Each file runs in a child process with a time limit, so no file stops the run.
//
// Then mutool draw renders the same pages to PNG, each timed as a whole
// process, once with the page drawn once and once with it drawn six times;
// the difference over five is mutool's time for one page without its process
// start-up and file open. The summary gives the median over the pages of our
// time over mutool's: against the whole process, and against the page alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "engine/render/brakapdf.h"

using namespace kfv;
namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutSeconds = 60;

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
  const auto t0 = std::chrono::steady_clock::now();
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
  r.Micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  r.Code = ok ? 0 : -1;
  if (ok) {
    PngSize(png.Bytes(), r.Width, r.Height);
    std::ofstream(Out, std::ios::binary).write(png.Bytes().data(), std::streamsize(png.Bytes().size()));
  }
  return r;
}

TResult RenderInChild(const fs::path& File, const fs::path& Out, double Dpi, const std::string& Password) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    const TResult r = RenderOne(File, Out, Dpi, Password);
    (void)!write(fd[1], &r, sizeof r);
    _exit(0);
  }
  close(fd[1]);
  TResult r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  int status = 0;
  for (;;) {
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(fd[0]);
      return r;
    }
    usleep(2000);
  }
  TResult got;
  if (read(fd[0], &got, sizeof got) == ssize_t(sizeof got)) r = got;
  close(fd[0]);
  return r;
}

long long TimeMutool(const fs::path& File, const fs::path& Out, int Dpi, const std::string& Password,
                     const char* Pages = "1") {
  std::vector<std::string> argv = {"mutool", "draw", "-q", "-r", std::to_string(Dpi), "-o", Out.string()};
  if (!Password.empty()) argv.insert(argv.end(), {"-p", Password});
  argv.insert(argv.end(), {File.string(), Pages});
  const auto t0 = std::chrono::steady_clock::now();
  kfvref::RunProgram(argv, kTimeoutSeconds);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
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

  long long total = 0;
  int ok = 0;
  std::vector<std::pair<fs::path, TResult>> results;
  for (const fs::path& f : files) {
    const std::string name = f.stem().string();
    const auto pw = passwords.find(f.filename().string());
    const TResult r = RenderInChild(f, out / (name + ".png"), dpi, pw == passwords.end() ? "" : pw->second);
    std::printf("%s\t%d\t%d\t%d\t%lld\n", name.c_str(), r.Code, r.Width, r.Height, r.Micros);
    std::fflush(stdout);
    total += r.Micros;
    if (r.Code == 0) ++ok;
    results.emplace_back(f, r);
  }
  std::printf("total\t%d of %zu rendered\t\t\t%lld\n", ok, files.size(), total);

  if (!kfvref::HaveProgram("mutool")) return 0;
  const fs::path tmp = fs::temp_directory_path() / ("render_corpus_" + std::to_string(getpid()));
  fs::create_directories(tmp, ec);
  std::vector<double> ratioProcess, ratioPage;
  for (const auto& [f, r] : results) {
    if (r.Code != 0 || r.Micros <= 0) continue;
    const auto pw = passwords.find(f.filename().string());
    const std::string p = pw == passwords.end() ? "" : pw->second;
    const double once = double(TimeMutool(f, tmp / "m%d.png", int(dpi), p));
    const double six = double(TimeMutool(f, tmp / "m%d.png", int(dpi), p, "1,1,1,1,1,1"));
    ratioProcess.push_back(double(r.Micros) / once);
    ratioPage.push_back(double(r.Micros) / std::max(100.0, (six - once) / 5));
  }
  fs::remove_all(tmp, ec);
  std::printf("mutool\tmedian ratio ours/mutool %.3f against its whole process, %.3f against its page alone\n",
              Median(ratioProcess), Median(ratioPage));
  return 0;
}
