#pragma once
// Reader of TrueType and OpenType font programs (the sfnt container): the
// table directory and the tables head, maxp, loca, glyf, post, cmap, hhea and
// hmtx. Glyph outlines are decoded when asked for, from the parser's own copy
// of the font data; everything else is read at load time. Hostile data gives
// empty glyphs and tables, never reads outside the data, and stays within
// fixed memory bounds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kfv {

class TStream;

struct TPDFTTOffsetTable {
  double snftVersion = 0;  // the version as 16.16
  uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
};

struct TPDFTTDirectoryEntry {
  std::array<uint8_t, 4> tag{};
  std::string tagName;
  uint32_t checkSum = 0;
  int64_t offset = 0;  // the table's offset in the data minus TableOffset
  uint32_t length = 0;
  int64_t readPosition = 0;  // stream position of the entry's offset field
};

struct TPDFTTmaxpTable {
  double version = 0;
  uint32_t numGlyphs = 0;
};

struct TPDFTTheadTable {
  double version = 0, fontRevision = 0;
  uint16_t flags = 0;
  uint16_t unitsPerEm = 0;
  uint32_t created = 0, modified = 0;  // low halves of the 64-bit dates
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0;
  int32_t indexToLocFormat = 0, glyphDataFormat = 0;
};

struct TPDFTTPoint {
  int32_t X = 0, Y = 0;  // absolute font units
};

struct TPDFTTComposite {
  int32_t flags = 0, glyphIndex = 0, argument1 = 0, argument2 = 0;
  double xscale = 1, yscale = 1, scale01 = 0, scale10 = 0;
};

// Component flags.
inline constexpr int32_t ARG_1_AND_2_ARE_WORDS = 0x0001;
inline constexpr int32_t ARGS_ARE_XY_VALUES = 0x0002;
inline constexpr int32_t WE_HAVE_A_SCALE = 0x0008;
inline constexpr int32_t MORE_COMPONENTS = 0x0020;
inline constexpr int32_t WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
inline constexpr int32_t WE_HAVE_A_TWO_BY_TWO = 0x0080;
inline constexpr int32_t USE_MY_METRICS = 0x0200;

// One glyph: contours (simple glyph) or components (numberOfContours 0).
struct TPDFTTglyfTable {
  int32_t numberOfContours = 0;
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::vector<uint16_t> endPtsOfContours;
  std::vector<TPDFTTPoint> Points;
  std::vector<uint8_t> Flags;  // bit 0: on-curve
  std::vector<TPDFTTComposite> Composites;
};

struct TPDFTTpostTable {
  double version = 0, italicAngle = 0;
  int32_t underlinePosition = 0, underlineThickness = 0;
  uint32_t isFixedPitch = 0;
  std::vector<std::string> GlyphNames;  // one per glyph, empty when unnamed
};

// One cmap subtable: parallel arrays of character code and glyph index, at
// most one entry per code (the first the subtable gives).
struct TPDFTTEncodingRecord {
  uint16_t platformID = 0, encodingID = 0;
  uint32_t offset = 0;
  uint16_t language = 0, format = 0;
  std::vector<uint16_t> Codes;
  std::vector<uint16_t> GlyfID;
};

struct TPDFTTcmapTable {
  uint16_t version = 0, numTables = 0;
  std::vector<TPDFTTEncodingRecord> encodingRecords;
};

struct TPDFTThheaTable {
  // Ascender .. xMaxExtent in 1/1000 em; the caret values as stored.
  int32_t Ascender = 0, Descender = 0, LineGap = 0, advanceWidthMax = 0, minLeftSideBearing = 0,
          minRightSideBearing = 0, xMaxExtent = 0, caretSlopeRise = 0, caretSlopeRun = 0, caretOffset = 0,
          numberOfHMetrics = 0;
};

class TPDFTrueTypeParser {
 public:
  TPDFTrueTypeParser() = default;

  // Reads the font from position 0 of Stream (or from Source).
  void LoadFromStream(TStream& Stream);
  void LoadFromString(std::string_view Source);
  // The same, keeping Source's bytes without a copy.
  void LoadFromString(std::string&& Source);
  void LoadFromString(const char* Source) { LoadFromString(std::string_view(Source)); }
  // How many times the tables were cleared or loaded: what is worked out
  // from them once per font is worked out again after that.
  uint32_t Loads() const { return FLoads; }

  // A copy of glyph Index; an empty record outside 0..GlyphCount-1.
  TPDFTTglyfTable GetGlyphData(int32_t Index) const;
  // The same into Glyph, reusing its storage; False for an empty glyph.
  bool ReadGlyph(int32_t Index, TPDFTTglyfTable& Glyph) const;
  // Only the first two fields of glyph Index's header (both 0 and False for
  // an empty glyph), without decoding its points.
  bool ReadGlyphHeader(int32_t Index, int32_t& NumberOfContours, int32_t& XMin) const;
  int32_t GlyphCount() const { return int32_t(FmaxpTable.numGlyphs); }
  TPDFTTheadTable GetHeadTable() const { return FheadTable; }
  // Index of the last subtable with both IDs, -1 when none.
  int32_t Findcmap(uint16_t PlatformID, uint16_t EncodingID) const;
  // A copy; outside the range an empty record.
  TPDFTTEncodingRecord Getcmap(int32_t Index) const;
  // The subtable itself (no copy); Index must be in range.
  const TPDFTTEncodingRecord& cmapRecord(int32_t Index) const { return FcmapTable.encodingRecords[size_t(Index)]; }
  int32_t cmapCount() const { return int32_t(FcmapTable.encodingRecords.size()); }
  int32_t PostCount() const { return int32_t(FpostTable.GlyphNames.size()); }
  // The last glyph whose post name is CharName, -1 when none (an empty name never matches).
  int32_t HasPostName(std::string_view CharName) const;
  // The post name of glyph Index, empty for a glyph the table names not.
  const std::string& PostName(int32_t Index) const;
  // Advance width in 1/1000 em: beyond the widths the last one, 750 without widths.
  int32_t GetWidth(int32_t Index) const;
  // The hmtx left side bearing of a glyph in font units: 0 where the table
  // lacks it, none without an hmtx table or outside the glyphs.
  std::optional<int32_t> LeftSideBearing(int32_t Index) const;
  // Directory offset of the 'CFF ' table, 0 when there is none.
  int64_t GetCFFDataPosition() const;
  // The font data as loaded (empty when it is no sfnt data).
  const std::string& Data() const { return FData; }
  // Index of the first directory entry with that tag text, -1 when none.
  int32_t FindTable(std::string_view Tag) const;

  const TPDFTTOffsetTable& OffsetTable() const { return FOffsetTable; }
  const std::vector<TPDFTTDirectoryEntry>& TableDirectory() const { return FTableDirectory; }
  const TPDFTTmaxpTable& maxpTable() const { return FmaxpTable; }
  const TPDFTTpostTable& postTable() const { return FpostTable; }
  const TPDFTThheaTable& hheaTable() const { return FhheaTable; }
  const std::wstring& FontName() const { return FFontName; }

  // True stops loading after the directory.
  bool OnlyTables = false;
  // Subtracted from every table offset of the directory: the position of the
  // font's data inside its collection file.
  int32_t TableOffset = 0;

  // At most this many cmap subtables are read.
  static constexpr int32_t MaxcmapRecords = 64;

 private:
  uint32_t FLoads = 0;
  void Clear();
  // The table's offset, or -1 when it is absent or lies outside the data.
  int64_t TablePosition(std::string_view Tag) const;
  void Readhead(int64_t At);
  void Readmaxp(int64_t At);
  void Readloca(int64_t At);
  void Readpost(int64_t At);
  void Readcmap(int64_t At);
  // Where glyph Index's data lies in FData, [Start, End); False for an empty glyph.
  bool GlyphSpan(int32_t Index, int64_t& Start, int64_t& End) const;
  // Entry Index of the loca table (0 past the data's end or for an unknown format).
  int64_t GlyphOffset(uint32_t Index) const;
  void Readhhea(int64_t At);
  void Readhmtx(int64_t At);

  std::string FData;  // the font data, kept for the glyph outlines
  TPDFTTOffsetTable FOffsetTable;
  std::vector<TPDFTTDirectoryEntry> FTableDirectory;
  TPDFTTmaxpTable FmaxpTable;
  TPDFTTheadTable FheadTable;
  int64_t FlocaPosition = -1;  // numGlyphs + 1 offsets there; -1 without a loca table
  int64_t FglyfPosition = -1;
  int64_t FhmtxPosition = -1, FhmtxEnd = -1;  // the hmtx table, cut at the data's end
  int64_t FSideBearingPairs = -1;             // hhea's numberOfHMetrics whatever its version; -1 without hhea
  TPDFTTpostTable FpostTable;
  TPDFTTcmapTable FcmapTable;
  TPDFTThheaTable FhheaTable;
  // numberOfHMetrics (advance, lsb) pairs from here; no widths without hhea, hmtx or units per em.
  int64_t FWidthsPosition = -1;
  int32_t FWidthCount = 0;
  std::wstring FFontName;
};

}  // namespace kfv
