// Writes small sfnt font programs byte by byte for the font tests: each
// table is laid out by hand from the OpenType format, so the tests' expected
// values do not come from the code under test.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kfv::sfnt {

inline void BE16(std::string& S, uint32_t V) {
  S.push_back(char((V >> 8) & 0xFF));
  S.push_back(char(V & 0xFF));
}
inline void BE32(std::string& S, uint32_t V) {
  BE16(S, V >> 16);
  BE16(S, V & 0xFFFF);
}

// Tables by tag; Build writes the offset table, the directory and the tables
// (4-byte aligned) with every offset increased by Shift.
struct TBuilder {
  std::map<std::string, std::string> Tables;
  uint32_t Version = 0x00010000;

  std::string Build(uint32_t Shift = 0) const {
    std::string Out;
    BE32(Out, Version);
    BE16(Out, uint32_t(Tables.size()));
    BE16(Out, 0);
    BE16(Out, 0);
    BE16(Out, 0);
    uint32_t Offset = uint32_t(12 + 16 * Tables.size());
    std::string Body;
    for (const auto& [Tag, Data] : Tables) {
      Out += Tag;
      BE32(Out, 0);
      BE32(Out, Offset + uint32_t(Body.size()) + Shift);
      BE32(Out, uint32_t(Data.size()));
      Body += Data;
      while (Body.size() % 4) Body.push_back('\0');
    }
    return Out + Body;
  }
};

inline std::string Head(uint16_t UnitsPerEm, int16_t LocFormat = 1) {
  std::string S;
  BE32(S, 0x00010000);
  BE32(S, 0x00010000);
  BE32(S, 0);
  BE32(S, 0x5F0F3CF5);
  BE16(S, 0);
  BE16(S, UnitsPerEm);
  for (int I = 0; I < 4; ++I) BE32(S, 0);
  for (int I = 0; I < 4; ++I) BE16(S, 0);
  BE16(S, 0);
  BE16(S, 8);
  BE16(S, 2);
  BE16(S, uint16_t(LocFormat));
  BE16(S, 0);
  return S;
}

inline std::string Maxp(uint16_t NumGlyphs) {
  std::string S;
  BE32(S, 0x00005000);
  BE16(S, NumGlyphs);
  return S;
}

inline std::string Hhea(uint16_t NumberOfHMetrics, uint32_t Version = 0x00010000, int16_t Ascender = 1900) {
  std::string S;
  BE32(S, Version);
  BE16(S, uint16_t(Ascender));
  BE16(S, uint16_t(-500));
  BE16(S, 0);
  BE16(S, 2048);
  for (int I = 0; I < 3; ++I) BE16(S, 0);
  BE16(S, 1);
  BE16(S, 0);
  BE16(S, 0);
  for (int I = 0; I < 5; ++I) BE16(S, 0);
  BE16(S, NumberOfHMetrics);
  return S;
}

inline std::string Hmtx(const std::vector<uint16_t>& Widths) {
  std::string S;
  for (uint16_t W : Widths) {
    BE16(S, W);
    BE16(S, 0);
  }
  return S;
}

// (x, y, on-curve) per point, one vector per contour; long coordinates, no repeats.
using TContour = std::vector<std::tuple<int, int, bool>>;

// Box is the header's xMin, yMin, xMax, yMax.
inline std::string SimpleGlyph(const std::vector<TContour>& Contours, std::array<int16_t, 4> Box = {}) {
  std::string S;
  BE16(S, uint32_t(Contours.size()));
  for (int16_t V : Box) BE16(S, uint16_t(V));
  int End = -1;
  for (const TContour& C : Contours) {
    End += int(C.size());
    BE16(S, uint32_t(End));
  }
  BE16(S, 0);
  for (const TContour& C : Contours)
    for (const auto& P : C) S.push_back(char(std::get<2>(P) ? 1 : 0));
  for (int Axis = 0; Axis < 2; ++Axis) {
    int Prev = 0;
    for (const TContour& C : Contours)
      for (const auto& P : C) {
        const int V = Axis == 0 ? std::get<0>(P) : std::get<1>(P);
        BE16(S, uint32_t(uint16_t(int16_t(V - Prev))));
        Prev = V;
      }
  }
  return S;
}

struct TComponent {
  uint16_t Flags;  // ARGS_ARE_XY_VALUES etc.; words and MORE_COMPONENTS are set here
  uint16_t Glyph;
  int16_t Arg1, Arg2;
  std::vector<int16_t> Scales;  // raw 2.14 values, as many as the flags say
};

inline std::string CompositeGlyph(const std::vector<TComponent>& Components) {
  std::string S;
  BE16(S, 0xFFFF);
  for (int I = 0; I < 4; ++I) BE16(S, 0);
  for (size_t I = 0; I < Components.size(); ++I) {
    const TComponent& C = Components[I];
    BE16(S, uint32_t(C.Flags | 0x0001 | (I + 1 < Components.size() ? 0x0020 : 0)));
    BE16(S, C.Glyph);
    BE16(S, uint32_t(uint16_t(C.Arg1)));
    BE16(S, uint32_t(uint16_t(C.Arg2)));
    for (int16_t V : C.Scales) BE16(S, uint32_t(uint16_t(V)));
  }
  return S;
}

// glyf and a long loca from glyph data in glyph order.
inline std::pair<std::string, std::string> GlyfLoca(const std::vector<std::string>& Glyphs) {
  std::string Glyf, Loca;
  for (const std::string& G : Glyphs) {
    BE32(Loca, uint32_t(Glyf.size()));
    Glyf += G;
    while (Glyf.size() % 4) Glyf.push_back('\0');
  }
  BE32(Loca, uint32_t(Glyf.size()));
  return {Glyf, Loca};
}

// A format 4 subtable from segments (start, end, idDelta, idRangeOffset) and
// a glyph index array; the closing 0xFFFF segment is added.
struct TSegment {
  uint16_t Start, End;
  int16_t Delta;
  uint16_t RangeOffset;
};
inline std::string CmapFormat4(std::vector<TSegment> Segments, const std::vector<uint16_t>& GlyphArray = {}) {
  Segments.push_back({0xFFFF, 0xFFFF, 1, 0});
  const uint32_t N = uint32_t(Segments.size());
  std::string S;
  BE16(S, 4);
  BE16(S, 16 + 8 * N + 2 * uint32_t(GlyphArray.size()));
  BE16(S, 0);
  BE16(S, 2 * N);
  BE16(S, 0);
  BE16(S, 0);
  BE16(S, 0);
  for (const TSegment& G : Segments) BE16(S, G.End);
  BE16(S, 0);
  for (const TSegment& G : Segments) BE16(S, G.Start);
  for (const TSegment& G : Segments) BE16(S, uint32_t(uint16_t(G.Delta)));
  for (const TSegment& G : Segments) BE16(S, G.RangeOffset);
  for (uint16_t V : GlyphArray) BE16(S, V);
  return S;
}

inline std::string CmapFormat0(const std::vector<uint8_t>& Glyphs) {
  std::string S;
  BE16(S, 0);
  BE16(S, 262);
  BE16(S, 0);
  for (int C = 0; C < 256; ++C) S.push_back(char(size_t(C) < Glyphs.size() ? Glyphs[size_t(C)] : 0));
  return S;
}

inline std::string CmapFormat6(uint16_t FirstCode, const std::vector<uint16_t>& Glyphs) {
  std::string S;
  BE16(S, 6);
  BE16(S, 10 + 2 * uint32_t(Glyphs.size()));
  BE16(S, 0);
  BE16(S, FirstCode);
  BE16(S, uint32_t(Glyphs.size()));
  for (uint16_t G : Glyphs) BE16(S, G);
  return S;
}

// A format 12 subtable from groups (first code, last code, first glyph).
inline std::string CmapFormat12(const std::vector<std::array<uint32_t, 3>>& Groups) {
  std::string S;
  BE16(S, 12);
  BE16(S, 0);
  BE32(S, 16 + 12 * uint32_t(Groups.size()));
  BE32(S, 0);
  BE32(S, uint32_t(Groups.size()));
  for (const auto& G : Groups)
    for (uint32_t V : G) BE32(S, V);
  return S;
}

// A format 14 subtable with one variation selector whose only non-default
// sequence maps Base + Selector to Glyph.
inline std::string CmapFormat14(uint32_t Selector, uint32_t Base, uint16_t Glyph) {
  auto BE24 = [](std::string& S, uint32_t V) {
    S.push_back(char((V >> 16) & 0xFF));
    BE16(S, V & 0xFFFF);
  };
  std::string S;
  BE16(S, 14);
  BE32(S, 10 + 11 + 4 + 5);
  BE32(S, 1);
  BE24(S, Selector);
  BE32(S, 0);       // no default sequences
  BE32(S, 10 + 11);  // the non-default ones follow the record
  BE32(S, 1);
  BE24(S, Base);
  BE16(S, Glyph);
  return S;
}

// A cmap table of (platform, encoding, subtable) records.
inline std::string Cmap(const std::vector<std::tuple<uint16_t, uint16_t, std::string>>& Records) {
  std::string S, Body;
  BE16(S, 0);
  BE16(S, uint32_t(Records.size()));
  const uint32_t Start = 4 + 8 * uint32_t(Records.size());
  for (const auto& [P, E, Sub] : Records) {
    BE16(S, P);
    BE16(S, E);
    BE32(S, Start + uint32_t(Body.size()));
    Body += Sub;
  }
  return S + Body;
}

// post 2.0 with custom names for every glyph (Mac standard indexes when given as "#n").
inline std::string Post2(const std::vector<std::string>& Names) {
  std::string S, Strings;
  BE32(S, 0x00020000);
  for (int I = 0; I < 7; ++I) BE32(S, 0);
  BE16(S, uint32_t(Names.size()));
  uint32_t Custom = 258;
  for (const std::string& N : Names) {
    if (!N.empty() && N[0] == '#') {
      BE16(S, uint32_t(std::stoi(N.substr(1))));
    } else {
      BE16(S, Custom++);
      Strings.push_back(char(N.size()));
      Strings += N;
    }
  }
  return S + Strings;
}

inline std::string PostHeader(uint32_t Version) {
  std::string S;
  BE32(S, Version);
  for (int I = 0; I < 7; ++I) BE32(S, 0);
  return S;
}

}  // namespace kfv::sfnt
