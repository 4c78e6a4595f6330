// Glyph outlines per second from Type 1 and CFF programs: every glyph of a
// URW face decoded and replayed into a shape, no cache, beside FreeType
// loading the same glyphs unhinted and unscaled.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/streams.h"
#include "engine/fonts/type1_decoder.h"
#include "engine/device/velmor.h"

namespace {

// Each path is checked before anything is loaded, so a run without these font files reports the
// benchmark as skipped instead of failing.
const char* kType1 = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
const char* kCff = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::string ReadAll(const char* Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The font is decoded and every glyph name is collected before timing starts. The timed loop
// therefore covers only BuildGlyphShape, once for each glyph in every iteration.
void Ours(benchmark::State& State, bool Cff) {
  const char* path = Cff ? kCff : kType1;
  if (!std::filesystem::exists(path)) return State.SkipWithError("fonts-urw-base35 missing");
  kfv::TPDFType1Decoder d;
  if (Cff) {
    kfv::TMemoryStream data(ReadAll(path));
    d.LoadCFFFromStream(data);
  } else {
    // A Type 1 font is loaded as a PFB string, then its font dictionary is decoded, then its
    // encrypted portion, before its charstrings are counted.
    d.LoadPFBFromString(ReadAll(path));
    d.DecodeFontDict();
    d.DecodeEncryptedPortion();
  }
  std::vector<std::string> names;
  for (int i = 0; i < d.CharStringCount(); ++i)
    names.push_back(Cff ? "GID:" + std::to_string(i) : d.GetCharStringName(i));
  for (auto _ : State) {
    for (const std::string& name : names) {
      // A new shape is made for each glyph, so no outline carries over between glyphs or
      // iterations.
      kfv::TPDFGenericShape shape;
      d.BuildGlyphShape(name, shape);
      benchmark::DoNotOptimize(shape.CommandCount());
    }
  }
  // Items are iterations times glyphs, so items per second reads as outlines per second. For
  // example, 100 iterations over 600 glyphs give 60,000 items.
  State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(names.size()));
}

void FreeType(benchmark::State& State, bool Cff) {
  const char* path = Cff ? kCff : kType1;
  if (!std::filesystem::exists(path)) return State.SkipWithError("fonts-urw-base35 missing");
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  if (FT_New_Face(lib, path, 0, &face)) return State.SkipWithError("FreeType cannot open the font");
  const FT_Long count = face->num_glyphs;
  for (auto _ : State) {
    for (FT_Long g = 0; g < count; ++g) {
      // The flags ask for font units with no hinting and no bitmap, to match the unscaled outlines
      // on the other side. The return value is not checked.
      FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      benchmark::DoNotOptimize(face->glyph->outline.n_points);
    }
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(count));
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// These four pair each program format's decoder with FreeType on the same file.
void BM_Type1OutlinesOurs(benchmark::State& S) { Ours(S, false); }
void BM_Type1OutlinesFreeType(benchmark::State& S) { FreeType(S, false); }
void BM_CffOutlinesOurs(benchmark::State& S) { Ours(S, true); }
void BM_CffOutlinesFreeType(benchmark::State& S) { FreeType(S, true); }

BENCHMARK(BM_Type1OutlinesOurs);
BENCHMARK(BM_Type1OutlinesFreeType);
BENCHMARK(BM_CffOutlinesOurs);
BENCHMARK(BM_CffOutlinesFreeType);

}  // namespace

BENCHMARK_MAIN();
