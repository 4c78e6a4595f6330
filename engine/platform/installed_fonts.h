#pragma once
// The machine's installed fonts, for fonts a document does not embed: family
// lists per character set and matching through fontconfig, the font file's
// own bytes (sfnt data only; a face of a collection by its index), and glyph
// outlines of an installed face through FreeType. Names that documents use
// for common Windows fonts map to installed stand-ins through a fixed alias
// table when the name itself is not installed.
//
// PDF font names reach fontconfig only as a family value, never as pattern
// text, and only files fontconfig lists are opened. fontconfig is set up once
// per process; every call may come from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kfv {

// An installed font as the font analysis asks for it. CharSet: 1 any, 128
// Japanese, 129 Korean, 134 Simplified Chinese.
struct TFontRequest {
  std::string Family = "Arial";
  bool Bold = false;
  bool Italic = false;
  int CharSet = 1;
  // Vertical writing: glyphs take the font's vertical forms (its GSUB
  // 'vrt2' or 'vert' feature), as CJK punctuation needs.
  bool Vertical = false;
};

inline constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;
inline constexpr uint32_t FontDataCollectionTag = 0x66637474;  // 'ttcf' as GetFontData takes it

// Receives a glyph outline, y upwards, in the units the caller asked for.
class TGlyphOutlineSink {
 public:
  virtual ~TGlyphOutlineSink() = default;
  virtual void NewPart(double X, double Y) = 0;
  virtual void AddLine(double X, double Y) = 0;
  virtual void AddQuadratic(double CX, double CY, double X, double Y) = 0;
  virtual void AddCubic(double AX, double AY, double BX, double BY, double X, double Y) = 0;
};

// One opened installed face, for outline queries on one thread at a time.
class TInstalledFontFace {
 public:
  virtual ~TInstalledFontFace() = default;
  // The outline of a character code (Unicode; a symbol font also tries
  // 0xF000 + code) at an em of EmSize units. False, with nothing sent, when
  // the face has no glyph for the code. CellIncX: the advance, rounded.
  virtual bool GetGlyphOutline(uint32_t CharCode, double EmSize, TGlyphOutlineSink& Sink, int& CellIncX) = 0;
};

class TInstalledFonts {
 public:
  virtual ~TInstalledFonts() = default;
  // The installed outline font families of a character set, each once, plus
  // the alias names whose stand-ins are there.
  virtual std::vector<std::string> Families(int CharSet) = 0;
  // The stand-in of GDI's GetFontData: Table 0 gives the requested font's
  // data (for a face of a collection, from its offset to the file's end),
  // FontDataCollectionTag the whole collection file (GDI_ERROR when the font
  // is no collection). Returns the size, or GDI_ERROR when there is no font
  // or it is not sfnt data; fills Data with the bytes when given.
  virtual uint32_t GetFontData(const TFontRequest& Request, uint32_t Table, std::string* Data) = 0;
  // Opens the requested font for outlines; nullptr when nothing matches.
  virtual std::unique_ptr<TInstalledFontFace> OpenFace(const TFontRequest& Request) = 0;
};

// The machine's fonts (fontconfig and FreeType), one object per process.
TInstalledFonts& SystemInstalledFonts();

// Requests whose face the machine's fonts remember, at most this many.
inline constexpr size_t InstalledFontMatchCacheLimit = 256;
size_t InstalledFontMatchCacheSize();

// The installed stand-ins of a Windows family name, best first, none when it
// has none; a request takes the first that is installed. "Symbol" stands for
// the engine's own symbol font.
std::vector<std::string_view> FontAliasTargets(std::string_view Family);
// The family name under which the engine's own symbol font is served.
inline constexpr std::string_view BuiltInSymbolFamily = "Symbol";

}  // namespace kfv
