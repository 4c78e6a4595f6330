// Render comparison against independent reference renderers (pdftoppm and
// mutool draw, run as separate programs): image loading, the gates, and the
// runs of the reference programs.
//
// Gates (both directions): the sizes differ by at most one pixel on each side;
// at most 0.5 per cent of the pixels of the common area have no pixel within
// radius 1 (3x3) in the other image whose luminance differs by at most 64;
// every 16x16 tile's mean luminance differs by at most 20.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kfvref {

// 8-bit RGB, rows top first, no padding.
struct TRefImage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> RGB;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  const uint8_t* Pixel(int X, int Y) const { return &RGB[(size_t(Y) * size_t(Width) + size_t(X)) * 3]; }
};

// Binary PPM (P6) or PGM (P5) with a maximum of 255.
bool LoadPNM(const std::string& Path, TRefImage& Image);
// Any PNG libpng reads, converted to 8-bit RGB (alpha dropped onto white).
bool LoadPNG(const std::string& Path, TRefImage& Image);
bool LoadPNGFromMemory(const std::string& Bytes, TRefImage& Image);
// By the file's signature.
bool LoadImage(const std::string& Path, TRefImage& Image);
bool SavePPM(const std::string& Path, const TRefImage& Image);

struct TGateLimits {
  int SizeSlack = 1;
  int LumaTolerance = 64;
  double MaxMismatchPercent = 0.5;
  int TileSize = 16;
  double MaxTileDiff = 20;
};

struct TGateResult {
  bool SizeOk = false;
  double MismatchPercent = 100;  // the worse of the two directions
  double MaxTileDiff = 255;
  int WorstTileX = -1, WorstTileY = -1;  // top-left pixel of the worst tile
  bool Pass = false;
  std::string Summary() const;
};

TGateResult CompareImages(const TRefImage& A, const TRefImage& B, const TGateLimits& Limits = {});
// A picture of where A and B differ: unmatched pixels red, others a faded copy of A.
TRefImage DifferenceMap(const TRefImage& A, const TRefImage& B, const TGateLimits& Limits = {});

// In a forked child: standard input and error from and to /dev/null,
// standard output to OutFd (or /dev/null when it is -1), then Argv runs in
// place of the child; exits 127 when it cannot.
[[noreturn]] void ExecQuietly(const std::vector<std::string>& Argv, int OutFd);
// Runs argv (no shell) with a time limit; true when it exited with 0.
bool RunProgram(const std::vector<std::string>& Argv, int TimeoutSeconds, std::string* Output = nullptr);
bool HaveProgram(const std::string& Name);

// The corpus's password list: "file<TAB>password" lines (a CR before the line
// end dropped); the header line and lines without a tab give nothing. A
// missing file gives an empty list.
std::map<std::string, std::string> ReadPasswordList(const std::string& Path);

enum class TReference { Poppler, MuPDF };
const char* ReferenceName(TReference R);
// Renders page Page (1-based) of Pdf at Dpi with the reference into Image,
// using WorkDir for its output. An empty Password opens without one.
bool RenderReference(TReference R, const std::string& Pdf, int Page, int Dpi, const std::string& WorkDir,
                     TRefImage& Image, const std::string& Password = {}, int TimeoutSeconds = 120);

// The verdict for one page: decidable when the references pass against each
// other; ours passes when it passes against at least one of them.
struct TPageVerdict {
  bool HavePoppler = false, HaveMuPDF = false;
  TGateResult RefVsRef, OursVsPoppler, OursVsMuPDF;
  bool Decidable = false;
  bool Pass = false;
  std::string Summary() const;
};
TPageVerdict JudgePage(const TRefImage& Ours, const TRefImage* Poppler, const TRefImage* MuPDF,
                       const TGateLimits& Limits = {});

}  // namespace kfvref
