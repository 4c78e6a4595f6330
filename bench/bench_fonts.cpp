// TrueType glyph outlines per second: the engine's sfnt reader and TrueType
// producer beside FreeType on the same fonts in one run, both unhinted and
// unscaled. Each side turns every glyph of the font into the same recorded
// path (a shape in glyph space of 1000 units per em), which is what the
// renderer draws; FreeType's outline is decomposed into it.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fstream>
#include <iterator>
#include <string>

#include "engine/fonts/truetype_rasterizer.h"

using namespace kfv;

namespace {

const char* const Fonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
};

std::string ReadFile(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// A FreeType face over a font file's bytes.
struct TFreeTypeFace {
  std::string Data;
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  explicit TFreeTypeFace(const char* Path) : Data(ReadFile(Path)) {
    FT_Init_FreeType(&Library);
    if (FT_New_Memory_Face(Library, reinterpret_cast<const FT_Byte*>(Data.data()), FT_Long(Data.size()), 0, &Face))
      Face = nullptr;
  }
  ~TFreeTypeFace() {
    if (Face) FT_Done_Face(Face);
    FT_Done_FreeType(Library);
  }
};

void Ours(benchmark::State& State) {
  const std::string Data = ReadFile(Fonts[State.range(0)]);
  TPDFTrueTypeRasterizer2 R;
  R.Parser().LoadFromString(Data);
  const int32_t Count = R.Parser().GlyphCount();
  if (Count == 0) State.SkipWithError("font missing");
  int64_t Glyphs = 0;
  for (auto _ : State) {
    for (int32_t G = 0; G < Count; ++G) {
      TPDFGenericShape Shape;
      R.RecordGlyph(G, Shape);
      benchmark::DoNotOptimize(Shape.CommandCount());
    }
    Glyphs += Count;
  }
  State.SetItemsProcessed(Glyphs);
  State.SetLabel(Fonts[State.range(0)]);
}

void FreeType(benchmark::State& State) {
  const TFreeTypeFace Font(Fonts[State.range(0)]);
  const FT_Face Face = Font.Face;
  if (!Face) return State.SkipWithError("font missing");
  struct TSink {
    TPDFGenericShape* Shape;
    double Scale;
  };
  FT_Outline_Funcs Funcs{};
  Funcs.move_to = [](const FT_Vector* To, void* U) {
    auto* S = static_cast<TSink*>(U);
    S->Shape->MoveTo(To->x * S->Scale, To->y * S->Scale);
    return 0;
  };
  Funcs.line_to = [](const FT_Vector* To, void* U) {
    auto* S = static_cast<TSink*>(U);
    S->Shape->AddLineToPath(To->x * S->Scale, To->y * S->Scale);
    return 0;
  };
  Funcs.conic_to = [](const FT_Vector* C, const FT_Vector* To, void* U) {
    auto* S = static_cast<TSink*>(U);
    S->Shape->AddQBezierToPath(C->x * S->Scale, C->y * S->Scale, To->x * S->Scale, To->y * S->Scale);
    return 0;
  };
  Funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 0; };
  const double Scale = 1000.0 / Face->units_per_EM;
  int64_t Glyphs = 0;
  for (auto _ : State) {
    for (FT_Long G = 0; G < Face->num_glyphs; ++G) {
      FT_Load_Glyph(Face, FT_UInt(G), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      TPDFGenericShape Shape;
      TSink Sink{&Shape, Scale};
      FT_Outline_Decompose(&Face->glyph->outline, &Funcs, &Sink);
      benchmark::DoNotOptimize(Shape.CommandCount());
    }
    Glyphs += Face->num_glyphs;
  }
  State.SetItemsProcessed(Glyphs);
  State.SetLabel(Fonts[State.range(0)]);
}

// FreeType's decoding alone, the outline decomposed into callbacks that only
// count: a floor no recorded path can reach, shown for scale.
void FreeTypeDecodeOnly(benchmark::State& State) {
  const TFreeTypeFace Font(Fonts[State.range(0)]);
  const FT_Face Face = Font.Face;
  if (!Face) return State.SkipWithError("font missing");
  FT_Outline_Funcs Funcs{};
  Funcs.move_to = [](const FT_Vector*, void* U) { return ++*static_cast<int*>(U), 0; };
  Funcs.line_to = Funcs.move_to;
  Funcs.conic_to = [](const FT_Vector*, const FT_Vector*, void* U) { return ++*static_cast<int*>(U), 0; };
  Funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void* U) {
    return ++*static_cast<int*>(U), 0;
  };
  int64_t Glyphs = 0;
  for (auto _ : State) {
    for (FT_Long G = 0; G < Face->num_glyphs; ++G) {
      FT_Load_Glyph(Face, FT_UInt(G), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      int Segments = 0;
      FT_Outline_Decompose(&Face->glyph->outline, &Funcs, &Segments);
      benchmark::DoNotOptimize(Segments);
    }
    Glyphs += Face->num_glyphs;
  }
  State.SetItemsProcessed(Glyphs);
  State.SetLabel(Fonts[State.range(0)]);
}

}  // namespace

BENCHMARK(Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeType)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeTypeDecodeOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
