// Entry of the sfnt fuzz target, shared with the regression test that replays
// saved inputs. The input is loaded as a font program, directly and as a face
// at an offset inside a collection file, and every query is asked: glyph
// outlines (the first few thousand), cmap subtables, names and widths; the
// TrueType producer then resolves names and records the first glyphs,
// composites followed. Loading, querying and recording must finish and stay
// in bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/fonts/truetype_parser.h"
#include "engine/fonts/truetype_rasterizer.h"

namespace kfv::fuzz {

inline void RequireSfnt(bool ok) {
  if (!ok) std::abort();
}

inline void ExerciseParser(const TPDFTrueTypeParser& P) {
  TPDFTTglyfTable G;
  const int32_t Count = std::min(P.GlyphCount(), 3000);
  for (int32_t I = -1; I <= Count; ++I) {
    P.ReadGlyph(I, G);
    RequireSfnt(G.Points.size() == G.Flags.size());
    if (!G.endPtsOfContours.empty()) RequireSfnt(size_t(G.endPtsOfContours.back()) + 1 == G.Points.size());
    for (size_t K = 1; K < G.endPtsOfContours.size(); ++K)
      RequireSfnt(G.endPtsOfContours[K] > G.endPtsOfContours[K - 1]);
    P.GetWidth(I);
  }
  for (int32_t I = 0; I < P.cmapCount(); ++I) {
    const TPDFTTEncodingRecord& E = P.cmapRecord(I);
    RequireSfnt(E.Codes.size() == E.GlyfID.size() && E.Codes.size() <= 65536);
  }
  RequireSfnt(P.cmapCount() <= TPDFTrueTypeParser::MaxcmapRecords);
  P.Findcmap(3, 1);
  P.Getcmap(-1);
  P.HasPostName("A");
  P.HasPostName("");
  P.GetCFFDataPosition();
  P.GetHeadTable();
}

inline void ExerciseProducer(std::string_view Font, int32_t Flags) {
  TPDFTrueTypeRasterizer2 R;
  R.SetFlags(Flags);
  R.Parser().LoadFromString(Font);
  for (const char* Name : {"A", "U+0041", "PS:A", "CID:65", "GID:1", "a20", "space", ""})
    RequireSfnt(R.GlyphIndexOfName(Name) >= -1);
  const int32_t Count = std::min(R.Parser().GlyphCount(), 64);
  for (int32_t I = 0; I < Count; ++I) {
    TPDFGenericShape Shape;
    R.RecordGlyph(I, Shape);
  }
}

inline int SfntParserOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Font(reinterpret_cast<const char*>(Data), Size);
  TPDFTrueTypeParser P;
  P.LoadFromString(Font);
  ExerciseParser(P);
  // The same bytes as the face of a collection, its data starting at offset 12.
  if (Size > 12) {
    TPDFTrueTypeParser Q;
    Q.TableOffset = 12;
    Q.LoadFromString(Font.substr(12));
    ExerciseParser(Q);
  }
  ExerciseProducer(Font, Size % 2 ? 4 : 0);
  return 0;
}

}  // namespace kfv::fuzz
