#pragma once
// The analysed fonts of one open document or one print job. Text showing
// selects a font by reference (GetFontData) or by direct dictionary
// (GetFontDataFromDict), reads the current entry (FoundFontData), splits the
// shown strings of composite fonts into codes (GetCodeList), and selects an
// analysed font again after a Type 3 glyph (FastGetFontData, or
// SetFoundFontData for a font without an object number).
//
// Each font object is analysed once per collection; so is each distinct direct
// font dictionary. Entries are never removed, so entry pointers stay valid as
// long as the collection lives. An entry keeps only its own copies of what it
// read, never an object of the document. A collection is used by one thread
// at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/device/glyph_cache.h"
#include "engine/fonts/font_analysis.h"
#include "engine/fonts/font_collection_data.h"
#include "engine/fonts/font_objects.h"
#include "engine/fonts/predefined_cmaps.h"

namespace kfv {

class TInstalledFonts;

class TPDFFontCollection {
 public:
  // Fonts: where installed fonts come from (the machine's when nullptr).
  explicit TPDFFontCollection(TInstalledFonts* Fonts = nullptr);
  ~TPDFFontCollection();
  TPDFFontCollection(const TPDFFontCollection&) = delete;
  TPDFFontCollection& operator=(const TPDFFontCollection&) = delete;

  // Makes the font of Ref's object number current, analysing it the first time.
  void GetFontData(TPDFIndRef* Ref);
  // Makes an analysed font current; a number not in the index changes nothing.
  void FastGetFontData(int32_t ObjNum);
  // Makes the font of a direct font dictionary current, analysing a dictionary
  // of this text the first time.
  void GetFontDataFromDict(TPDFDictionary* Dict);
  // Makes an entry of this collection current again (nullptr: none).
  void SetFoundFontData(TPDFFontCollectionData* Data) { FFoundFontData = Data; }

  // The codes of a string shown in the current composite font. WordSpaces,
  // when given, marks each code that is the single byte 32, the one code word
  // spacing applies to (ISO 32000-1, 9.3.3).
  void GetCodeList(std::string_view Text, TBrakaPDFCodeList& CodeList, std::vector<bool>* WordSpaces = nullptr) const;
  // The Unicode text of a code of the current font.
  std::u16string GetWideMap(int32_t CharCode) const;

  // The analysis of one font dictionary (or a reference to one); ParentDict is
  // the Type 0 dictionary when its descendant is analysed. Appends exactly one
  // entry (a descendant's entry is completed by its Type 0 font instead).
  void AnalyseFont(TPDFObject* RefOrDict, TPDFDictionary* ParentDict);

  TPDFFontCollectionData* FoundFontData() const { return FFoundFontData; }
  int32_t Count() const { return int32_t(FFontData.size()); }
  TPDFFontCollectionData* Item(int32_t Index) const { return FFontData[size_t(Index)].get(); }

  // ---- settings
  const TPDFFindObjectEvent& OnFindObject() const { return FObjects.Find; }
  void SetOnFindObject(TPDFFindObjectEvent Value) { FObjects.Find = std::move(Value); }
  const TPDFCryptStreamEvent& OnDecrypt() const { return FObjects.Decrypt; }
  void SetOnDecrypt(TPDFCryptStreamEvent Value) { FObjects.Decrypt = std::move(Value); }
  const TPDFCryptStreamEvent& OnEncrypt() const { return FObjects.Encrypt; }
  void SetOnEncrypt(TPDFCryptStreamEvent Value) { FObjects.Encrypt = std::move(Value); }
  // Strings of an encrypted file reached through OnFindObject are still
  // encrypted; this brings the ones the analysis reads (CIDSystemInfo) to
  // their plain form. Not needed where objects come decrypted (printing).
  const TPDFDecryptStringEvent& OnDecryptString() const { return FObjects.DecryptString; }
  void SetOnDecryptString(TPDFDecryptStringEvent Value) { FObjects.DecryptString = std::move(Value); }
  // Glyph producers are made only when True (False after construction).
  bool InstallFonts = false;
  bool UsingTextFunnel = false;

  // The sorted families of a character set, each once (cached per collection).
  const std::vector<std::string>& Families(int CharSet);

  // The coverage of this collection's glyphs as page images show them: kept
  // while the document is open, freed with the collection.
  TPDFGlyphCache& GlyphCache() { return FGlyphCache; }

 private:
  // The analysis; True when the font embeds a program. ParentHolder: the
  // indirect object holding a direct dictionary's strings; ParentEncoding:
  // the Type 0 font's CMap name.
  bool Analyse(TPDFObject* RefOrDict, TPDFDictionary* ParentDict, TPDFIndRef* ParentHolder,
               std::string_view ParentEncoding = {});
  void ReadEncoding(TPDFFontAnalysis& A);
  void ReadDescriptorMetrics(TPDFFontAnalysis& A);
  void ReadWidths(TPDFFontAnalysis& A);
  void ReadCIDFontData(TPDFFontAnalysis& A);
  void ReadCIDSystemInfo(TPDFFontAnalysis& A);
  TPDFFontCollectionData* AppendEntry(TPDFFontAnalysis& A);
  void BuildUnicodeTables(TPDFFontAnalysis& A, TPDFFontCollectionData& Entry);
  void RebuildObjNumIndex();
  // Index of the entry of ObjNum, -1 when none.
  int32_t IndexOfObjNum(int32_t ObjNum) const;

  TInstalledFonts* FFonts;
  TPDFFontObjects FObjects;
  // Object numbers of the entries, ascending, and each one's entry index.
  std::vector<int32_t> FMapObjNum;
  std::vector<int32_t> FMapIndex;
  std::vector<std::unique_ptr<TPDFFontCollectionData>> FFontData;
  TPDFFontCollectionData* FFoundFontData = nullptr;
  // Entries of direct font dictionaries by the dictionary's text.
  std::unordered_map<std::string, TPDFFontCollectionData*> FDirectFonts;
  std::map<int, std::vector<std::string>> FFamilies;
  TPDFGlyphCache FGlyphCache;
};

}  // namespace kfv
