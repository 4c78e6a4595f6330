#pragma once
// Draws glyphs of a TrueType program (an embedded FontFile2, or the bytes of
// an installed font) by name. Each name is resolved to a glyph once; the
// glyph's outline is recorded as a shape in glyph space (1000 units per em)
// and replayed for every later use of the name.
//
// Name resolution, each step only while no glyph is found ("PS:" and "GID:"
// always): "U+XXXX" through the (3,1) cmap or, without one, the post name of
// that Unicode value; "PS:name" the post name; "GID:n" glyph n; a symbolic
// font compares the number after the first four bytes ("CID:65") with the
// low byte of every code of the (3,0), (1,0) and (3,1) cmaps, the last match
// of each; the (3,1) entry of the name's Unicode value; the (1,0) entry of
// its MacRoman code when that cmap has 256 entries; its post name. Names
// without a Unicode value or MacRoman code skip those steps. Nothing found
// draws glyph 0.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/fonts/font_data.h"
#include "engine/fonts/font_rasterizer.h"
#include "engine/fonts/truetype_parser.h"
#include "engine/platform/installed_fonts.h"

namespace kfv {

class TPDFTrueTypeRasterizer2 : public TPDFFontRasterizer {
 public:
  // Fonts: where LoadFromFont reads installed fonts (the machine's when nullptr).
  explicit TPDFTrueTypeRasterizer2(TInstalledFonts* Fonts = nullptr);
  ~TPDFTrueTypeRasterizer2() override;

  // Symbolic: bit 2 (value 4) of a font descriptor's Flags.
  void SetFlags(int32_t Flags);
  // Reads the installed font named by Font: a face of a collection with its
  // offset; a font over 100 MiB is read as "Arial" instead. FontData shows
  // the bytes only when the font has a 'CFF ' table.
  void LoadFromFont();
  // For each code whose name is a post name of the font, that glyph's width.
  void GetWidths(const TPDFCharsetNames& CharSet, TPDFCharsetWidths& Widths) const;

  bool RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas, const TPDFXForm& Mat,
                      const std::string& CharName) override;
  double FontMatrixScaling() override { return 1.0; }

  // The glyph a name resolves to, 0 when none.
  int32_t GlyphIndexOfName(const std::string& CharName) const;
  // The cmap subtable that maps Unicode values: (3,1), else a decoded one of
  // platform 0 (encodings 3, 4, 1, 2, 0 in that order); -1 when none.
  int32_t UnicodeCmap() const;
  // Appends glyph Index's outline to Shape in glyph space; composites are
  // followed MaxCompositeDepth levels deep.
  void RecordGlyph(int32_t Index, TPDFGenericShape& Shape) const;
  // The recording scale's units per em: the head table's, or 2048 when that is
  // 0 or outside 16..16384.
  int32_t UnitsPerEm() const;

  TPDFTrueTypeParser& Parser() { return FParser; }
  const TPDFTrueTypeParser& Parser() const { return FParser; }
  bool Symbolic() const { return FSymbolic; }
  bool HasCFFTable() const { return FHasCFFTable; }
  std::string_view FontData() const { return FHasCFFTable ? std::string_view(FParser.Data()) : std::string_view(); }
  TFontRequest& Font() { return FFont; }

  static constexpr int MaxCompositeDepth = 8;
  // Points and components recorded for one glyph at most.
  static constexpr int64_t MaxGlyphPoints = 1 << 18;
  static constexpr int32_t MaxGlyphComponents = 4096;
  // Shapes kept at most; the cache starts afresh beyond that.
  static constexpr size_t MaxCachedShapes = 1 << 16;

 private:
  struct TBudget {
    int64_t Points = MaxGlyphPoints;
    int32_t Components = MaxGlyphComponents;
  };
  void RecordGlyphAt(int32_t Index, const TPDFXForm& M, TPDFGenericShape& Shape, int Depth, TBudget& Budget) const;
  // How far glyph Index's outline moves (font units) for its origin to lie
  // its hmtx left side bearing left of its xMin, the glyf table's phantom
  // point. A composite with a component flagged USE_MY_METRICS moves as that
  // component alone would, its offset and scale aside (FreeType places it so).
  int32_t PlacementShift(int32_t Index, int Depth) const;
  // The Unicode cmap chosen for the data of parser load FUnicodeLoads.
  mutable uint32_t FUnicodeLoads = 0;
  mutable int32_t FUnicodeChoice = -1;
  int32_t ChooseUnicodeCmap() const;
  // The glyph of the first entry of cmap Record whose code is Code, 0 when none.
  int32_t FirstGlyphOf(int32_t Record, uint32_t Code) const;
  // The glyph of the last entry of cmap Record whose code's low byte is Low, 0 when none.
  int32_t LastLowByteGlyphOf(int32_t Record, uint32_t Low) const;

  TInstalledFonts* FFonts;
  // Glyph records reused across recordings, one per composite level.
  mutable std::vector<TPDFTTglyfTable> FScratch;
  bool FSymbolic = false;
  TPDFTrueTypeParser FParser;
  std::unordered_map<std::string, std::unique_ptr<TPDFGenericShape>> FCharShapes;
  TFontRequest FFont;
  bool FHasCFFTable = false;
};

}  // namespace kfv
