/*
 * Loads reference renderings (binary PPM/PGM or PNG) into 8-bit RGB images, runs pdftoppm and
 * mutool draw as time- and memory-limited child processes, and judges a page of ours against them.
 * CompareImages reduces both images to luma, counts pixels that have no close neighbour in the
 * other image in both directions, and compares tile means; DifferenceMap paints the same unmatched
 * pixels red. RenderReference builds each tool's command, hands it to RunProgram and reads back
 * the PPM the tool wrote. JudgePage then compares ours with whichever references exist, and the
 * references with each other. ReadPasswordList and HaveProgram supply passwords and tool
 * availability to the benchmarks.
 */
#include "bench/refcompare/ref_compare.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kfvref {

namespace {

// A missing or unreadable file yields an empty string, which every loader then rejects.
std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Luminance 0..255 of every pixel (0.299 R + 0.587 G + 0.114 B).
std::vector<int16_t> Luma(const TRefImage& I) {
  // Values stay in 0..255 but are signed so that Unmatched can subtract them; pure red (255, 0,
  // 0), for example, gives 76.
  std::vector<int16_t> Y(size_t(I.Width) * size_t(I.Height));
  for (size_t i = 0; i < Y.size(); ++i) {
    const uint8_t* p = &I.RGB[i * 3];
    Y[i] = int16_t(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
  }
  return Y;
}

// Pixels of A (common area W x H) with no pixel within radius 1 in B whose luma differs by at most Tol.
std::vector<uint8_t> Unmatched(const std::vector<int16_t>& YA, int WA, const std::vector<int16_t>& YB, int WB, int W,
                               int H, int Tol, int64_t& Count) {
  // One flag per pixel of the common area. Neighbours outside W x H are skipped, so edge pixels
  // are tested against fewer candidates. With Tol 8, a pixel of luma 100 matches when any of its
  // up to nine neighbours in B lies in 92..108.
  std::vector<uint8_t> Out(size_t(W) * size_t(H), 0);
  Count = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // Rows are indexed with each image's own width, because the common area may be narrower than
      // either image.
      const int a = YA[size_t(y) * size_t(WA) + size_t(x)];
      bool ok = false;
      for (int dy = -1; dy <= 1 && !ok; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= H) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx;
          if (xx < 0 || xx >= W) continue;
          if (std::abs(a - YB[size_t(yy) * size_t(WB) + size_t(xx)]) <= Tol) {
            ok = true;
            break;
          }
        }
      }
      if (!ok) {
        Out[size_t(y) * size_t(W) + size_t(x)] = 1;
        ++Count;
      }
    }
  }
  return Out;
}

// The transforms expand palettes, low bit depths and transparency, reduce 16-bit samples to 8,
// widen gray to RGB and composite any alpha onto white, so every accepted file ends up as 3
// channels of 8 bits.
bool ReadPNG(png_structp p, png_infop info, TRefImage& Image) {
  png_read_info(p, info);
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_gray_to_rgb(p);
  png_color_16 white{0, 255, 255, 255, 255};
  png_set_background(p, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  // Needed so that png_read_image also decodes interlaced files, running all passes.
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  const png_uint_32 w = png_get_image_width(p, info), h = png_get_image_height(p, info);
  // Rejects anything the transforms did not bring to plain RGB, and images without pixels.
  if (png_get_channels(p, info) != 3 || w == 0 || h == 0) return false;
  Image.Width = int(w);
  Image.Height = int(h);
  Image.RGB.assign(size_t(w) * size_t(h) * 3, 0);
  std::vector<png_bytep> rows(h);
  // Row pointers aim straight into Image.RGB, so libpng decodes in place with no extra copy.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = &Image.RGB[size_t(y) * size_t(w) * 3];
  png_read_image(p, rows.data());
  return true;
}

// Read cursor over the caller's bytes; Data must outlive the read.
struct MemSrc {
  const std::string* Data;
  size_t Pos;
};

}  // namespace

// Accepts binary P6 (RGB) and P5 (gray) with a maximum of exactly 255; gray samples are copied
// into all three channels.
bool LoadPNM(const std::string& Path, TRefImage& Image) {
  const std::string d = ReadFile(Path);
  if (d.size() < 2 || d[0] != 'P' || (d[1] != '6' && d[1] != '5')) return false;
  const int channels = d[1] == '6' ? 3 : 1;
  size_t pos = 2;
  int vals[3] = {0, 0, 0};
  // Reads width, height and maximum in that order, skipping white space and '#' comments before
  // each number.
  for (int k = 0; k < 3; ++k) {
    while (pos < d.size()) {
      if (d[pos] == '#') {
        while (pos < d.size() && d[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(d[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    int v = 0;
    bool any = false;
    while (pos < d.size() && std::isdigit(static_cast<unsigned char>(d[pos]))) {
      v = v * 10 + (d[pos++] - '0');
      any = true;
      // Stops runaway digit strings before the int overflows and before a huge size is allocated.
      if (v > 1000000) return false;
    }
    if (!any) return false;
    vals[k] = v;
  }
  ++pos;  // the single white space after the maximum
  if (vals[2] != 255 || vals[0] <= 0 || vals[1] <= 0) return false;
  const size_t n = size_t(vals[0]) * size_t(vals[1]);
  // The pixel data must be present in full; a short file is rejected rather than padded.
  if (d.size() < pos + n * size_t(channels)) return false;
  Image.Width = vals[0];
  Image.Height = vals[1];
  Image.RGB.resize(n * 3);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      Image.RGB[i * 3 + size_t(c)] = uint8_t(d[pos + i * size_t(channels) + size_t(channels == 3 ? c : 0)]);
  return true;
}

bool LoadPNGFromMemory(const std::string& Bytes, TRefImage& Image) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!p) return false;
  png_infop info = png_create_info_struct(p);
  MemSrc src{&Bytes, 0};
  // libpng reports errors by jumping back here, including the "truncated" error raised in the read
  // callback below.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  png_set_read_fn(p, &src, [](png_structp pp, png_bytep out, png_size_t n) {
    auto* s = static_cast<MemSrc*>(png_get_io_ptr(pp));
    // A read past the end raises a libpng error instead of copying out of bounds.
    if (s->Pos + n > s->Data->size()) png_error(pp, "truncated");
    std::memcpy(out, s->Data->data() + s->Pos, n);
    s->Pos += n;
  });
  const bool ok = ReadPNG(p, info, Image);
  png_destroy_read_struct(&p, &info, nullptr);
  return ok;
}

bool LoadPNG(const std::string& Path, TRefImage& Image) { return LoadPNGFromMemory(ReadFile(Path), Image); }

// A first byte of 'P' selects the PNM reader; everything else, including an empty or unreadable
// file, goes to the PNG reader.
bool LoadImage(const std::string& Path, TRefImage& Image) {
  std::ifstream f(Path, std::ios::binary);
  char sig[2] = {0, 0};
  f.read(sig, 2);
  if (sig[0] == 'P') return LoadPNM(Path, Image);
  return LoadPNG(Path, Image);
}

// Writes 8-bit binary RGB; the result is the stream state after the write, so a failed open or
// write returns false.
bool SavePPM(const std::string& Path, const TRefImage& Image) {
  std::ofstream f(Path, std::ios::binary);
  f << "P6\n" << Image.Width << " " << Image.Height << "\n255\n";
  f.write(reinterpret_cast<const char*>(Image.RGB.data()), std::streamsize(Image.RGB.size()));
  return bool(f);
}

// Produces text such as "FAIL size=ok mismatch=1.234% maxtile=12.5@(64,128)"; snprintf truncates
// anything beyond the 160-byte buffer.
std::string TGateResult::Summary() const {
  char b[160];
  std::snprintf(b, sizeof b, "%s size=%s mismatch=%.3f%% maxtile=%.1f@(%d,%d)", Pass ? "pass" : "FAIL",
                SizeOk ? "ok" : "differs", MismatchPercent, MaxTileDiff, WorstTileX, WorstTileY);
  return b;
}

TGateResult CompareImages(const TRefImage& A, const TRefImage& B, const TGateLimits& L) {
  TGateResult r;
  // Either image empty gives a default-constructed result.
  if (A.Empty() || B.Empty()) return r;
  r.SizeOk = std::abs(A.Width - B.Width) <= L.SizeSlack && std::abs(A.Height - B.Height) <= L.SizeSlack;
  // Only the common top-left area is compared; a size difference within SizeSlack still passes the
  // size check.
  const int W = std::min(A.Width, B.Width), H = std::min(A.Height, B.Height);
  const std::vector<int16_t> YA = Luma(A), YB = Luma(B);
  int64_t ua = 0, ub = 0;
  Unmatched(YA, A.Width, YB, B.Width, W, H, L.LumaTolerance, ua);
  Unmatched(YB, B.Width, YA, A.Width, W, H, L.LumaTolerance, ub);
  const double n = double(W) * double(H);
  // The worse of the two directions counts, so thin extra marks in either image are caught, not
  // just in the first.
  r.MismatchPercent = 100.0 * double(std::max(ua, ub)) / n;
  r.MaxTileDiff = 0;
  // L.TileSize must be positive, or these loops never advance. Edge tiles are smaller, and the
  // division uses the actual pixel count.
  for (int ty = 0; ty < H; ty += L.TileSize) {
    for (int tx = 0; tx < W; tx += L.TileSize) {
      int64_t sa = 0, sb = 0, cnt = 0;
      for (int y = ty; y < std::min(H, ty + L.TileSize); ++y)
        for (int x = tx; x < std::min(W, tx + L.TileSize); ++x) {
          sa += YA[size_t(y) * size_t(A.Width) + size_t(x)];
          sb += YB[size_t(y) * size_t(B.Width) + size_t(x)];
          ++cnt;
        }
      // Difference of the two tile means: for a full 16 x 16 tile whose luma sums differ by 2560,
      // d is 2560 / 256 = 10. Because the strict comparison below keeps the first tile with the
      // largest value, ties report the earliest tile in row order.
      const double d = std::fabs(double(sa - sb)) / double(cnt);
      if (d > r.MaxTileDiff) {
        r.MaxTileDiff = d;
        r.WorstTileX = tx;
        r.WorstTileY = ty;
      }
    }
  }
  // Passing needs all three at once: size within slack, mismatch share within limit and worst tile
  // within limit.
  r.Pass = r.SizeOk && r.MismatchPercent <= L.MaxMismatchPercent && r.MaxTileDiff <= L.MaxTileDiff;
  return r;
}

TRefImage DifferenceMap(const TRefImage& A, const TRefImage& B, const TGateLimits& L) {
  TRefImage out;
  if (A.Empty() || B.Empty()) return out;
  const int W = std::min(A.Width, B.Width), H = std::min(A.Height, B.Height);
  const std::vector<int16_t> YA = Luma(A), YB = Luma(B);
  int64_t ua = 0, ub = 0;
  const std::vector<uint8_t> ma = Unmatched(YA, A.Width, YB, B.Width, W, H, L.LumaTolerance, ua);
  const std::vector<uint8_t> mb = Unmatched(YB, B.Width, YA, A.Width, W, H, L.LumaTolerance, ub);
  out.Width = W;
  out.Height = H;
  out.RGB.resize(size_t(W) * size_t(H) * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * size_t(W) + size_t(x);
      uint8_t* o = &out.RGB[i * 3];
      if (ma[i] || mb[i]) {
        o[0] = 255, o[1] = 0, o[2] = 0;
      } else {
        // Matched pixels become a light grey of 192 + luma / 4, from 192 for black to 255 for
        // white, so the red marks stand out against a faded picture of A.
        const uint8_t g = uint8_t(192 + YA[size_t(y) * size_t(A.Width) + size_t(x)] / 4);
        o[0] = o[1] = o[2] = g;
      }
    }
  return out;
}

// Runs only in a freshly forked child and never returns. Output goes to OutFd, or to /dev/null
// when OutFd is negative; input and errors always go to /dev/null.
void ExecQuietly(const std::vector<std::string>& Argv, int OutFd) {
  const int devnull = open("/dev/null", O_RDWR);
  // Output first: the pipe may hold a standard stream's number.
  dup2(OutFd >= 0 ? OutFd : devnull, 1);
  dup2(devnull, 0);
  dup2(devnull, 2);
  if (OutFd > 2) close(OutFd);
  if (devnull > 2) close(devnull);
  std::vector<char*> args;
  for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (!Argv.empty()) execvp(args[0], args.data());
  // _exit leaves the stdio buffers and exit handlers copied from the parent untouched; 127 marks a
  // command that could not be started.
  _exit(127);
}

bool RunProgram(const std::vector<std::string>& Argv, int TimeoutSeconds, std::string* Output) {
  if (Argv.empty()) return false;
  // A reference tool caught in a hostile file's cycle grew to 24 GB: it gets
  // 4 GiB of address space, and a page it cannot draw is undecidable. prlimit
  // sets it after the fork, as a sanitized parent's child cannot map anything
  // once limited.
  static const bool HavePrlimit = HaveProgram("prlimit");
  std::vector<std::string> Limited;
  // HavePrlimit is worked out once, on the first call, and then reused for every later run.
  if (HavePrlimit) Limited = {"prlimit", "--as=4294967296", "--"};
  Limited.insert(Limited.end(), Argv.begin(), Argv.end());
  int pipefd[2] = {-1, -1};
  // The pipe exists only when the caller wants the output; Output is appended to and is never
  // cleared.
  if (Output && pipe(pipefd) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    if (Output) close(pipefd[0]), close(pipefd[1]);
    return false;
  }
  if (pid == 0) {
    // Its own process group lets the timeout kill the tool together with any children it started.
    setpgid(0, 0);
    if (Output) close(pipefd[0]);
    ExecQuietly(Limited, Output ? pipefd[1] : -1);
  }
  if (Output) {
    close(pipefd[1]);
    // Non-blocking reads let the loop drain whatever output is ready, then go back to polling the
    // child every 5 ms.
    fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
  int status = 0;
  for (;;) {
    if (Output) {
      char buf[4096];
      ssize_t n;
      while ((n = read(pipefd[0], buf, sizeof buf)) > 0) Output->append(buf, size_t(n));
    }
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0) return false;
    // On timeout the group and the child are killed and reaped, and the run counts as failed
    // whatever it wrote.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (Output) close(pipefd[0]);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (Output) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) Output->append(buf, size_t(n));
    close(pipefd[0]);
  }
  // Success means a normal exit with code 0; death by a signal counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each line is "name<TAB>password", and everything after the first tab is the password, tabs
// included. CRLF endings are tolerated, a line whose first field is exactly "file" is skipped as a
// header, and a later duplicate name overwrites an earlier one. A missing file gives an empty map.
std::map<std::string, std::string> ReadPasswordList(const std::string& Path) {
  std::map<std::string, std::string> List;
  std::ifstream f(Path);
  for (std::string Line; std::getline(f, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const size_t t = Line.find('\t');
    if (t == std::string::npos || Line.compare(0, t, "file") == 0) continue;
    List[Line.substr(0, t)] = Line.substr(t + 1);
  }
  return List;
}

bool HaveProgram(const std::string& Name) {
  const char* path = std::getenv("PATH");
  // Without a PATH variable, only /usr/bin and /bin are searched.
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + Name).c_str(), X_OK) == 0) return true;
  return false;
}

// Every value other than Poppler maps to mutool.
const char* ReferenceName(TReference R) { return R == TReference::Poppler ? "pdftoppm" : "mutool"; }

bool RenderReference(TReference R, const std::string& Pdf, int Page, int Dpi, const std::string& WorkDir,
                     TRefImage& Image, const std::string& Password, int TimeoutSeconds) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(WorkDir, ec);
  // The output path depends only on WorkDir, the document's stem and the tool, so two renders of
  // the same file by the same tool in one WorkDir must not overlap.
  const std::string stem = (fs::path(WorkDir) / fs::path(Pdf).stem()).string() + "-" + ReferenceName(R);
  const std::string out = stem + ".ppm";
  // Removing a stale output first keeps an earlier render from being loaded when this run writes
  // nothing.
  fs::remove(out, ec);
  std::vector<std::string> argv;
  if (R == TReference::Poppler) {
    // -singlefile makes pdftoppm write stem.ppm without a page-number suffix, which is the same
    // path mutool is given with -o.
    argv = {"pdftoppm",           "-r", std::to_string(Dpi),  "-f",
            std::to_string(Page), "-l", std::to_string(Page), "-singlefile"};
    if (!Password.empty()) argv.insert(argv.end(), {"-upw", Password});
    argv.insert(argv.end(), {Pdf, stem});
  } else {
    argv = {"mutool", "draw", "-q", "-r", std::to_string(Dpi), "-o", out};
    if (!Password.empty()) argv.insert(argv.end(), {"-p", Password});
    argv.insert(argv.end(), {Pdf, std::to_string(Page)});
  }
  // The exit status is ignored; success rests only on whether a valid PPM was left behind.
  RunProgram(argv, TimeoutSeconds);  // mutool may report errors and still draw
  const bool ok = LoadPNM(out, Image);
  fs::remove(out, ec);
  return ok;
}

std::string TPageVerdict::Summary() const {
  // The references' own comparison appears only when both were rendered.
  std::string s = Decidable ? (Pass ? "pass" : "FAIL") : "undecidable";
  if (HavePoppler && HaveMuPDF) s += " refs:" + RefVsRef.Summary();
  if (HavePoppler) s += " pdftoppm:" + OursVsPoppler.Summary();
  if (HaveMuPDF) s += " mutool:" + OursVsMuPDF.Summary();
  return s;
}

TPageVerdict JudgePage(const TRefImage& Ours, const TRefImage* Poppler, const TRefImage* MuPDF,
                       const TGateLimits& Limits) {
  TPageVerdict v;
  // A null pointer and an empty image both count as a missing reference.
  v.HavePoppler = Poppler && !Poppler->Empty();
  v.HaveMuPDF = MuPDF && !MuPDF->Empty();
  if (v.HavePoppler) v.OursVsPoppler = CompareImages(Ours, *Poppler, Limits);
  if (v.HaveMuPDF) v.OursVsMuPDF = CompareImages(Ours, *MuPDF, Limits);
  if (v.HavePoppler && v.HaveMuPDF) {
    v.RefVsRef = CompareImages(*Poppler, *MuPDF, Limits);
    // Decidable is set here only, when both references exist, and holds exactly when they agree
    // with each other.
    v.Decidable = v.RefVsRef.Pass;
  }
  // Matching either available reference is enough; Pass does not depend on Decidable, and with no
  // reference at all it is false.
  v.Pass = (v.HavePoppler && v.OursVsPoppler.Pass) || (v.HaveMuPDF && v.OursVsMuPDF.Pass);
  return v;
}

}  // namespace kfvref
