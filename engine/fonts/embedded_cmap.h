#pragma once
// A Type 0 font's embedded encoding CMap (an /Encoding stream): its code
// space splits shown strings into codes of one to four bytes, and its cid
// mappings (cidrange, cidchar, notdefrange; bfrange and bfchar entries are
// read as cid mappings too, as some producers write them) turn codes into
// CIDs (ISO 32000-1, 9.7.5 and 9.7.6.2). A "usecmap" of Identity-H or
// Identity-V brings in two-byte identity codes.
//
// Reading is one forward pass over the text, bounded in work and memory;
// later mappings of a code override earlier ones.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/fonts/predefined_cmaps.h"

namespace kfv {

class TPDFEmbeddedCMap {
 public:
  // Mappings kept at most (a real CMap holds a few tens of thousands).
  static constexpr size_t MaxMappings = 65536;

  // Reads the CMap text; False when it has no code space (the CMap is then unusable).
  bool Load(std::string_view Text);

  // The CIDs of a shown string; WordSpaces, when given, marks each code that
  // is the single byte 32.
  void CIDs(std::string_view Text, TBrakaPDFCodeList& Out, std::vector<bool>* WordSpaces = nullptr) const;
  // The CID of a code of Length bytes; 0 (.notdef) when nothing maps it.
  int32_t CIDOf(uint32_t Code, int Length) const;

  // /WMode of the CMap: 1 for vertical writing.
  int32_t WMode() const { return FWMode; }
  // The stream dictionary's /WMode, which holds for the CMap as a whole.
  void SetWMode(int32_t Mode) { FWMode = Mode; }
  bool Empty() const { return FSpaces.empty(); }

 private:
  struct TSpace {
    uint32_t Low, High;  // byte-wise bounds
    int Length;
  };
  struct TMapping {
    uint32_t Low, High;
    int32_t CID;
    int Length;
  };
  // The code length the bytes at Text start with.
  int CodeLength(std::string_view Text) const;
  void Add(std::vector<TMapping>& List, uint32_t Low, uint32_t High, int32_t CID, int Length);
  // Codes of one and two bytes: CIDs in dense tables (-1: unmapped), built at the end.
  void BuildTables();
  // Step: a range steps through its CIDs (a cid range) or gives one CID (a notdef range).
  static int32_t Find(const std::vector<TMapping>& List, uint32_t Code, int Length, bool Step);

  std::vector<TSpace> FSpaces;
  std::vector<TMapping> FMappings, FNotdefs;
  std::vector<int32_t> FTable1, FTable2, FNotdef1, FNotdef2;
  // Mappings of three- and four-byte codes kept so far.
  size_t FLongMappings = 0;
  int32_t FWMode = 0;
};

}  // namespace kfv
