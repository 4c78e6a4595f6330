/*
 * Serves the built-in font tables: glyph names per code for the Latin, Mac expert, symbol and
 * dingbat encodings, widths for font numbers 1 to 14, and lookups between glyph names and Unicode.
 * Name-to-row lookups binary-search tables sorted by name, while name-to-Unicode lookups use a
 * hashed glyph list inflated once per process. A name set starts from FillEncodingNames, takes
 * Differences through ApplyDifferences, then becomes widths through GetStandardFontWidths or text
 * through GlyphNamesToUnicode. Installed families are cached per character set behind a mutex.
 */
#include "engine/fonts/font_data.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/dict_access.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/stream_filters.h"
#include "engine/core/string_lists.h"
#include "engine/platform/installed_fonts.h"
#include "resources/builtin_resources.h"

namespace kfv {

namespace {

#include "engine/fonts/standard_font_tables.inc"

// Each row count must match the count constant the range checks below use, so a row added without
// updating the constant fails to compile.
static_assert(std::size(LatinGlyphTable) == LatinGlyphCount);
static_assert(std::size(MacExpertGlyphTable) == MacExpertGlyphCount);
static_assert(std::size(SymbolGlyphTable) == SymbolGlyphCount);

// As std::string_view(A) < B, without measuring A first.
bool NameLess(const char* A, std::string_view B) {
  // Compares unsigned bytes and stops at A's terminator: A "ab" against B "abc" meets the
  // terminator at I=2 and gives true, while A "abc" against B "ab" exhausts B and gives false, as
  // equal names do.
  for (size_t I = 0; I < B.size(); ++I) {
    if (A[I] == '\0' || A[I] != B[I]) return A[I] == '\0' || uint8_t(A[I]) < uint8_t(B[I]);
  }
  return false;
}

// Row index of Name in a table sorted by name, -1 when absent.
template <class Row, size_t N>
int FindRow(const Row (&Table)[N], std::string_view Name) {
  // lower_bound needs the table sorted in NameLess's unsigned byte order; the row found is only
  // the first not less than Name, so it must still match exactly.
  const Row* It = std::lower_bound(std::begin(Table), std::end(Table), Name,
                                   [](const Row& R, std::string_view Key) { return NameLess(R.Name, Key); });
  if (It == std::end(Table) || std::string_view(It->Name) != Name) return -1;
  return int(It - std::begin(Table));
}

// The inflated glyph list, indexed by name. Layout: 58 three-byte index
// entries, then entries of a length byte, the name and a 16-bit LE value.
// The index is one flat table of entry offsets, open-addressed by the
// name's hash, the first entry of a name kept: a lookup touches the table
// and the entry, not a node of its own, which counts when the list is used
// first in a new process.
class TGlyphList {
 public:
  TGlyphList() {
    FData = FlateDecompress(BuiltInResource(ResGlyphList));
    std::vector<uint32_t> Entries;
    // Stops at an entry whose name and value would run past the data, so a truncated resource
    // yields fewer names rather than an out-of-range read.
    for (size_t P = 58 * 3; P < FData.size();) {
      const size_t Len = uint8_t(FData[P]);
      if (P + 1 + Len + 2 > FData.size()) break;
      Entries.push_back(uint32_t(P));
      P += 1 + Len + 2;
    }
    // A power of two at least one and a half times the entry count, so the masks in Slot and the
    // probe wrap work and a free slot always remains: 4000 entries need 6000, giving 8192.
    size_t Slots = 16;
    while (Slots < Entries.size() + Entries.size() / 2) Slots *= 2;
    FSlots.assign(Slots, Free);
    for (const uint32_t P : Entries) {
      const std::string_view Name = NameAt(P);
      // Linear probing; a repeated name keeps the slot of its first entry.
      for (size_t S = Slot(Name);; S = (S + 1) & (Slots - 1)) {
        if (FSlots[S] == Free) {
          FSlots[S] = P;
          break;
        }
        if (NameAt(FSlots[S]) == Name) break;
      }
    }
  }
  // Probes from the hash until a free slot; the value follows the name, low byte first, and a name
  // not in the list gives 0.
  uint16_t Find(std::string_view Name) const {
    for (size_t S = Slot(Name); FSlots[S] != Free; S = (S + 1) & (FSlots.size() - 1))
      if (NameAt(FSlots[S]) == Name) {
        const size_t V = FSlots[S] + 1 + Name.size();
        return uint16_t(uint8_t(FData[V]) | (uint8_t(FData[V + 1]) << 8));
      }
    return 0;
  }

 private:
  static constexpr uint32_t Free = 0xFFFFFFFF;
  std::string_view NameAt(uint32_t P) const { return std::string_view(FData.data() + P + 1, uint8_t(FData[P])); }
  size_t Slot(std::string_view Name) const { return std::hash<std::string_view>()(Name) & (FSlots.size() - 1); }
  std::string FData;
  std::vector<uint32_t> FSlots;
};

const TGlyphList& GlyphList() {
  static const TGlyphList List;  // thread-safe first use
  return List;
}

// The list is filled when the program starts, like the engine's other
// process-wide tables, not during a reader's first page. The resource it
// inflates is constant data, so nothing here depends on another unit's start.
[[maybe_unused]] const bool GlyphListFilled = (GlyphList(), true);

}  // namespace

// No bounds checks here; the caller must pass a row or index inside its table.
const TLatinGlyphRow& LatinGlyph(int Row) { return LatinGlyphTable[size_t(Row)]; }
const TCodedGlyphRow& MacExpertGlyph(int Row) { return MacExpertGlyphTable[size_t(Row)]; }
const TSymbolGlyphRow& SymbolGlyph(int Row) { return SymbolGlyphTable[size_t(Row)]; }
const char* MacintoshGlyphName(int Index) { return MacintoshGlyphNames[size_t(Index)]; }

// Rows follow the font numbers used below: 0 is empty, 1 to 12 take Latin widths, 13 the symbol
// table and 14 the dingbat widths. The alias and substitute arrays keep the same order.
const std::array<TStandardFontMetrics, 15> StandardFontMetrics = {{
    {{0, 0, 0, 0}, 0, 0},
    {{-28, -250, 628, 805}, 629, -157},
    {{-113, -250, 749, 801}, 626, -142},
    {{-56, -250, 868, 801}, 626, -142},
    {{-28, -250, 742, 805}, 629, -157},
    {{-166, -225, 1000, 931}, 718, -207},
    {{-170, -228, 1003, 962}, 718, -207},
    {{-174, -228, 1114, 962}, 718, -207},
    {{-170, -225, 1116, 931}, 718, -207},
    {{-168, -218, 1000, 898}, 683, -217},
    {{-168, -218, 1000, 935}, 676, -205},
    {{-169, -217, 1010, 883}, 683, -205},
    {{-200, -218, 996, 921}, 699, -205},
    {{-180, -293, 1090, 1010}, 699, -205},
    {{-180, -293, 1090, 1010}, 699, -205},
}};

// Every name in an entry ends with an asterisk, the last one included.
const std::array<const char*, 15> StandardFontAliases = {
    "",
    "Courier*CourierNew*CourierNewPSMT*CourierNewPS*",
    "Courier-Bold*Courier,Bold*CourierNew-Bold*CourierNew,Bold*CourierNewPS,BoldMT*CourierNewPS,Bold*"
    "CourierNewPS,BoldMT,Bold*",
    "Courier-BoldOblique*Courier,BoldItalic*CourierNew-BoldItalic*CourierNew,BoldItalic*"
    "CourierNewPS-BoldItalicMT*",
    "Courier-Oblique*Courier,Italic*CourierNew-Italic*CourierNew,Italic*CourierNewPS-ItalicMT*"
    "CourierNewPS,ItalicMT,Italic*",
    "Helvetica*Arial*ArialMT*HelveticaNeue-Roman*HelveticaNeue-UltraLight*Arial,BoldMT,Bold*",
    "Helvetica-Bold*Helvetica,Bold*Arial-Bold*Arial,Bold*Arial-BoldMT*HelveticaNeue,Bold*",
    "Helvetica-BoldOblique*Helvetica-BoldItalic*Helvetica,BoldItalic*Arial-BoldItalic*Arial,BoldItalic*"
    "Arial-BoldItalicMT*",
    "Helvetica-Oblique*Helvetica-Italic*Helvetica,Italic*Arial-Italic*Arial,Italic*Arial-ItalicMT*",
    "Times-Roman*TimesNewRoman*TimesNewRomanPS*TimesNewRomanPSMT*",
    "Times-Bold*TimesNewRoman-Bold*TimesNewRoman,Bold*TimesNewRomanPS-Bold*TimesNewRomanPS-BoldMT*"
    "TimesNewRomanPS,Bold*TimesNewRomanPS,BoldMT*",
    "Times-Italic*TimesNewRoman-Italic*TimesNewRoman,Italic*TimesNewRomanPS-Italic*TimesNewRomanPS-ItalicMT*",
    "Times-BoldItalic*TimesNewRoman-BoldItalic*TimesNewRoman,BoldItalic*TimesNewRomanPS-BoldItalic*"
    "TimesNewRomanPS-BoldItalicMT*",
    "Symbol*",
    "ZapfDingbats*",
};

const std::array<const char*, 15> StandardFontSubstitutes = {
    "",
    "CourierNew",
    "CourierNew,Bold",
    "CourierNew,BoldItalic",
    "CourierNew,Italic",
    "Arial",
    "Arial,Bold",
    "Arial,BoldItalic",
    "Arial,Italic",
    "TimesNewRoman",
    "TimesNewRoman,Bold",
    "TimesNewRoman,Italic",
    "TimesNewRoman,BoldItalic",
    "Symbol",
    "ZapfDingbats",
};

// Font numbers outside 1 to 12 and rows outside the Latin table give 0.
int StandardLatinWidth(int FontNumber, int Row) {
  if (FontNumber < 1 || FontNumber > 12 || Row < 0 || Row >= LatinGlyphCount) return 0;
  return StandardLatinWidths[FontNumber - 1][Row];
}

// The width table starts at code 32, so code 32 reads its first element; codes outside 32 to 254
// give 0, and the name lookup below uses the same range.
int ZapfDingbatsWidth(int Code) {
  if (Code < 32 || Code > 254) return 0;
  return ZapfDingbatsWidths[Code - 32];
}

std::string_view ZapfDingbatsGlyphName(int Code) {
  if (Code < 32 || Code > 254) return {};
  return ZapfDingbatsNames[Code - 32];
}

// For the four Latin encodings, each row carries its code in the chosen encoding; a row whose code
// lies outside 0 to 255 places nothing.
TPDFCharsetNames FillEncodingNames(TPDFEncodingVector Encoding) {
  TPDFCharsetNames Names;
  switch (Encoding) {
    case TPDFEncodingVector::peStandard:
    case TPDFEncodingVector::peMacRoman:
    case TPDFEncodingVector::peWinAnsi:
    case TPDFEncodingVector::pePDFDoc:
      for (const TLatinGlyphRow& R : LatinGlyphTable) {
        const int Code = Encoding == TPDFEncodingVector::peStandard   ? R.StdCode
                         : Encoding == TPDFEncodingVector::peMacRoman ? R.MacCode
                         : Encoding == TPDFEncodingVector::peWinAnsi  ? R.WinCode
                                                                      : R.PDFCode;
        if (Code >= 0 && Code <= 255) Names[size_t(Code)] = R.Name;
      }
      break;
    case TPDFEncodingVector::peMacExpertEncoding:
      for (const TCodedGlyphRow& R : MacExpertGlyphTable) Names[size_t(R.Code)] = R.Name;
      break;
    case TPDFEncodingVector::peSymbol:
      for (const TSymbolGlyphRow& R : SymbolGlyphTable) Names[size_t(R.Code)] = R.Name;
      // Returns early, so unassigned symbol codes stay empty instead of becoming .notdef.
      return Names;
    case TPDFEncodingVector::peIdentityH: break;
  }
  // Fills the gaps: WinAnsi codes below 33 become .notdef, 160 space, 173 hyphen and any other gap
  // bullet; MacRoman 202 becomes space; the rest, identity included, become .notdef.
  for (int Code = 0; Code < 256; ++Code) {
    std::string& N = Names[size_t(Code)];
    if (!N.empty()) continue;
    if (Encoding == TPDFEncodingVector::peWinAnsi)
      N = Code < 33 ? ".notdef" : Code == 160 ? "space" : Code == 173 ? "hyphen" : "bullet";
    else if (Encoding == TPDFEncodingVector::peMacRoman && Code == 202)
      N = "space";
    else
      N = ".notdef";
  }
  return Names;
}

// Names each symbol code U+ followed by at least four uppercase hex digits of its row's Unicode
// value; any other encoding gets no names.
TPDFCharsetNames FillSymbolUnicodeNames(TPDFEncodingVector Encoding) {
  TPDFCharsetNames Names;
  if (Encoding != TPDFEncodingVector::peSymbol) return Names;
  for (const TSymbolGlyphRow& R : SymbolGlyphTable) {
    char Buf[8];
    std::snprintf(Buf, sizeof Buf, "U+%04X", unsigned(R.Unicode));
    Names[size_t(R.Code)] = Buf;
  }
  return Names;
}

TPDFCharsetNames FillZapfDingbatsNames() {
  TPDFCharsetNames Names;
  for (int Code = 0; Code < 256; ++Code) {
    const std::string_view N = ZapfDingbatsGlyphName(Code);
    Names[size_t(Code)] = N.empty() ? std::string(".notdef") : std::string(N);
  }
  return Names;
}

// A number sets the current code, and each name takes that code and advances it: [24 /a /b 300 /c]
// names 24 a and 25 b, and c at 300 is dropped. Items of other kinds are skipped.
void ApplyDifferences(TPDFCharsetNames& Names, const TPDFArray* Differences, const TPDFFindObjectEvent& Find) {
  if (!Differences) return;
  int64_t Code = 0;  // wide enough that advancing from a huge number cannot wrap
  for (int32_t I = 0; I < Differences->Count(); ++I) {
    const TPDFObject* Item = PDFItem(Differences, I, Find);
    if (const auto Number = PDFIntegerOf(Item)) {
      Code = *Number;
    } else if (const auto Name = PDFNameOf(Item)) {
      if (Code >= 0 && Code <= 255) Names[size_t(Code)] = *Name;
      ++Code;
    }
  }
}

TPDFCharsetWide GlyphNamesToUnicode(const TPDFCharsetNames& Names) {
  TPDFCharsetWide Wide;
  // Each code gets exactly one UTF-16 unit; a name the glyph list lacks yields a one-character
  // string holding U+0000, not an empty string.
  for (size_t Code = 0; Code < 256; ++Code) Wide[Code] = std::u16string(1, char16_t(GlyphNameToUnicode(Names[Code])));
  return Wide;
}

// Codes whose names are missing from the chosen table get 750. Font 14 sets only codes 32 to 254,
// and other font numbers leave Widths as passed.
void GetStandardFontWidths(int FontNumber, const TPDFCharsetNames& Names, TPDFCharsetWidths& Widths) {
  if (FontNumber >= 1 && FontNumber <= 12) {
    for (size_t Code = 0; Code < 256; ++Code) {
      const int Row = FindRow(LatinGlyphTable, Names[Code]);
      Widths[Code] = Row < 0 ? 750 : StandardLatinWidths[FontNumber - 1][Row];
    }
  } else if (FontNumber == 13) {
    for (size_t Code = 0; Code < 256; ++Code) {
      const int Row = FindRow(SymbolGlyphTable, Names[Code]);
      Widths[Code] = Row < 0 ? 750 : SymbolGlyphTable[Row].Width;
    }
  } else if (FontNumber == 14) {
    for (int Code = 32; Code <= 254; ++Code) Widths[size_t(Code)] = ZapfDingbatsWidth(Code);
  }
}

// Row plus one, so 0 means the name is absent.
int StandardGlyphIndex(std::string_view Name) { return FindRow(LatinGlyphTable, Name) + 1; }

uint16_t GlyphNameToUnicode(std::string_view Name) {
  // Names that are empty or start outside 'A' to 'z' give 0 without hashing, which rejects names
  // beginning with a digit or a dot such as .notdef.
  if (Name.empty() || uint8_t(Name[0]) < 'A' || uint8_t(Name[0]) > 'z') return 0;
  return GlyphList().Find(Name);
}

uint16_t UnicodeOfGlyphNameForm(std::string_view Name) {
  // Anything after the first dot is ignored, so uni0041.sc reads as uni0041.
  Name = Name.substr(0, Name.find('.'));
  // Only uppercase hex digits count; any other character yields 0x110000, which the check below
  // turns into 0.
  auto Hex = [](std::string_view Digits) -> uint32_t {
    uint32_t V = 0;
    for (char C : Digits) {
      if (C >= '0' && C <= '9')
        V = V * 16 + uint32_t(C - '0');
      else if (C >= 'A' && C <= 'F')
        V = V * 16 + uint32_t(C - 'A' + 10);
      else
        return 0x110000;
    }
    return V;
  };
  uint32_t V = 0x110000;
  // A uni name made of four-digit groups gives only its first group, so uni00410042 gives 0x41. A
  // u name takes four to six digits, so u1F600 gives 0x1F600, which the check below rejects.
  if (Name.size() >= 7 && Name.substr(0, 3) == "uni" && (Name.size() - 3) % 4 == 0)
    V = Hex(Name.substr(3, 4));
  else if (Name.size() >= 5 && Name.size() <= 7 && Name[0] == 'u')
    V = Hex(Name.substr(1));
  if (V > 0xFFFF || (V >= 0xD800 && V <= 0xDFFF)) return 0;
  return uint16_t(V);
}

bool UnicodeToGlyphName(uint16_t Unicode, std::string& Name) {
  // Latin rows are searched before symbol rows and the first match wins; on a miss, Name is left
  // as passed.
  for (const TLatinGlyphRow& R : LatinGlyphTable)
    if (R.Unicode == Unicode) {
      Name = R.Name;
      return true;
    }
  for (const TSymbolGlyphRow& R : SymbolGlyphTable)
    if (R.Unicode == Unicode) {
      Name = R.Name;
      return true;
    }
  return false;
}

// Each list is built once per character set and never removed, so the returned reference stays
// valid for the life of the process.
const TBrakaPDFStringList& GetInstalledFontFamilies(int CharSet) {
  static std::mutex Mutex;
  static std::map<int, std::unique_ptr<TBrakaPDFStringList>> Cache;
  std::lock_guard<std::mutex> Lock(Mutex);
  std::unique_ptr<TBrakaPDFStringList>& List = Cache[CharSet];
  if (!List) {
    List = std::make_unique<TBrakaPDFStringList>();
    // Each family is compared only with the last one added, so it is skipped only when it repeats
    // its predecessor.
    for (const std::string& Family : SystemInstalledFonts().Families(CharSet))
      if (List->Count() == 0 || List->CompareStrings(List->Get(List->Count() - 1), Family) != 0) List->Add(Family);
    List->SetSorted(true);
  }
  return *List;
}

std::string LoadBuiltInDingbatsFont() { return FlateDecompress(BuiltInResource(ResDingbatsFont)); }

}  // namespace kfv
