#pragma once
// Predefined CJK CMaps kept in a compact binary form (code -> CID, CID ->
// Unicode, code -> Unicode), the code splitter for shown strings and the
// 128 KiB Unicode tables used when a CJK font is drawn with an installed font.
//
// Binary CMap (integers little-endian): section count (4 bytes); per section
// InputSize, TargetSize, Count (4 bytes each), Count input deltas (1 byte for
// InputSize 1, 2 for 2, else 4; each input is the running sum, so inputs
// ascend), then Count x TargetSize target bytes (a big-endian CID or UTF-16
// units).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kfv {

class TStream;

// The codes of a shown string.
using TBrakaPDFCodeList = std::vector<int32_t>;

// A font's parsed ToUnicode or embedded CMap ranges (filled by the font analysis).
struct TPDFCMapEntry {
  uint16_t StartCode = 0;
  uint16_t EndCode = 0;
  std::vector<int32_t> ResultCodes;  // the target code units
};
using TPDFCMap = std::vector<TPDFCMapEntry>;

struct TToravelPDFLibraryCMapCodespaceRange {
  uint32_t StartCode = 0;
  uint32_t EndCode = 0;
  int32_t CodeSize = 0;
};

class TToravelPDFLibraryCMapSection {
 public:
  std::vector<uint32_t> Inputs;  // ascending
  std::string Targets;           // TargetSize bytes per input
  uint32_t InputSize = 0;        // 1..4
  uint32_t TargetSize = 0;       // up to 64

  // Reads one section; a header out of range (InputSize > 4, TargetSize > 64,
  // Count > 65535) leaves it empty with nothing more read. False when the
  // data ends inside the section (it is then empty).
  bool LoadFromStream(TStream& InputStream);
  void SaveToStream(TStream& OutputStream) const;
  bool ContainsCode(uint32_t Code) const;
  // TargetSize 1: the byte; 2: the big-endian word; otherwise 0.
  uint16_t GetMappingToWord(uint32_t Code) const;
  // TargetSize 1: one character of the byte; otherwise TargetSize / 2 (rounded
  // up) big-endian UTF-16 units.
  std::u16string GetMappingToWideString(uint32_t Code) const;
  std::string GetMappingToByteArray(uint32_t Code) const;
  // Inserts or replaces; Target is cut or zero-padded to TargetSize.
  void AddMapping(uint32_t Code, std::string_view Target);

 private:
  // Index of Code in Inputs, -1 when absent.
  int32_t IndexOf(uint32_t Code) const;
};

class TToravelPDFLibraryCMap {
 public:
  TToravelPDFLibraryCMap() = default;

  // Clears everything, then reads the sections.
  void LoadFromStream(TStream& InputStream);
  void SaveToStream(TStream& OutputStream) const;
  bool ContainsCode(uint32_t InputSize, uint32_t Code) const;
  // The first section whose InputSize matches (0 matches any) and holds Code.
  uint16_t GetMappingToWord(uint32_t InputSize, uint32_t Code) const;
  std::u16string GetMappingToWideString(uint32_t InputSize, uint32_t Code) const;
  std::string GetMappingToByteArray(uint32_t InputSize, uint32_t Code) const;
  void AddMapping(uint32_t InputSize, uint32_t TargetSize, uint32_t Code, std::string_view Target);
  void AddCodespaceRange(uint32_t StartCode, uint32_t EndCode, int32_t CodeSize);
  void SetIdentityMapping(bool Value) { FIdentityMapping = Value; }

  int32_t SectionCount() const { return int32_t(FSections.size()); }
  const TToravelPDFLibraryCMapSection& Section(int32_t Index) const { return *FSections[size_t(Index)]; }
  const std::vector<TToravelPDFLibraryCMapCodespaceRange>& CodespaceRanges() const { return FCodespaceRanges; }
  const std::string& CMapName() const { return FCMapName; }
  void SetCMapName(std::string_view Name) { FCMapName = Name; }
  bool IdentityMapping() const { return FIdentityMapping; }

 private:
  std::vector<std::unique_ptr<TToravelPDFLibraryCMapSection>> FSections;
  std::vector<TToravelPDFLibraryCMapCodespaceRange> FCodespaceRanges;
  std::string FCMapName;
  bool FIdentityMapping = false;
};

// A new CMap read from built-in resource ResourceNumber (empty when it cannot be read).
std::unique_ptr<TToravelPDFLibraryCMap> LoadPredefinedCMap(int ResourceNumber);
// The process-wide CMap of a built-in resource, loaded on first use.
const TToravelPDFLibraryCMap& PredefinedCMap(int ResourceNumber);

// The name of the predefined CMap whose codes, code-to-CID and code-to-
// Unicode mappings a CMap name shares: the horizontal twin of a vertical
// CMap (writing mode still goes by the name itself), UCS-2 for its half-width
// variant; the name itself otherwise.
std::string_view PredefinedCMapBase(std::string_view Name);
// A CMap name of vertical writing: ending in "-V", or the JIS CMap "V".
bool IsVerticalCMapName(std::string_view Name);
// UCS-2 and UTF-16 CMaps of the CJK collections: a code is a Unicode value.
bool IsUnicodeCMap(std::string_view Name);
// CMaps whose codes reach CIDs and Unicode as Shift-JIS codes: the 90ms
// CMaps, and EUC-H and H, whose JIS X 0208 codes the code list gives as
// their Shift-JIS twins.
bool IsShiftJISCodedCMap(std::string_view Name);
// The Shift-JIS code of a JIS X 0208 code (row and cell 0x21..0x7E), 0
// outside that range.
uint32_t JISToShiftJIS(uint32_t JIS);
// The CID of an Adobe-Japan1 or Adobe-GB1 collection (CID system text) that
// a Unicode CMap gives a character (the full-width or proportional form
// before a half-width one); -1 when none or another collection.
int32_t UnicodeToCollectionCID(std::string_view CIDSystem, uint32_t Unicode);

// Splits Text into codes for a CMap name; False (and no codes) for a name
// this engine does not know.
bool PredefinedCMapCodeList(std::string_view CMapName, std::string_view Text, TBrakaPDFCodeList& Codes);
// The Unicode text of a code under a CMap name and a CID system text
// ("Registry-Ordering-Supplement"); empty when unknown.
std::u16string PredefinedCMapToUnicode(std::string_view CMapName, std::string_view CIDSystem, uint32_t Code);

// 65,536 big-endian 16-bit Unicode values (131,072 bytes), zero where nothing
// is mapped, built afresh on every call: by Adobe-Japan1 CID (0..8959), by
// Shift-JIS code, by GBK code, by Adobe-GB1 CID.
std::string BuildJapan1UnicodeTable();
std::string BuildRKSJUnicodeTable();
std::string BuildGBKUnicodeTable();
std::string BuildGB1UnicodeTable();

}  // namespace kfv
