// refcompare A B [DIFF.ppm]: compares two page images (PNG or binary PPM) by
// the render gates; writes a difference map when asked.
// refcompare --judge OURS FILE.pdf [PAGE [DPI]]: renders the page with
// pdftoppm and mutool draw and judges OURS against them.
// Exit code: 0 pass, 1 fail (or undecidable with --judge), 2 bad input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/refcompare/ref_compare.h"

using namespace kfvref;

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--judge") {
    TRefImage ours, pop, mu;
    if (!LoadImage(argv[2], ours)) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 2;
    }
    const int page = argc > 4 ? std::atoi(argv[4]) : 1;
    const int dpi = argc > 5 ? std::atoi(argv[5]) : 96;
    const std::string work = (std::filesystem::temp_directory_path() / "refcompare").string();
    const bool hp = RenderReference(TReference::Poppler, argv[3], page, dpi, work, pop);
    const bool hm = RenderReference(TReference::MuPDF, argv[3], page, dpi, work, mu);
    const TPageVerdict v = JudgePage(ours, hp ? &pop : nullptr, hm ? &mu : nullptr);
    std::printf("%s\n", v.Summary().c_str());
    return v.Decidable && v.Pass ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: refcompare A B [DIFF.ppm] | refcompare --judge OURS FILE.pdf [PAGE [DPI]]\n");
    return 2;
  }
  TRefImage a, b;
  if (!LoadImage(argv[1], a) || !LoadImage(argv[2], b)) {
    std::fprintf(stderr, "cannot read the images\n");
    return 2;
  }
  const TGateResult r = CompareImages(a, b);
  std::printf("%dx%d vs %dx%d: %s\n", a.Width, a.Height, b.Width, b.Height, r.Summary().c_str());
  if (argc > 3) SavePPM(argv[3], DifferenceMap(a, b));
  return r.Pass ? 0 : 1;
}
