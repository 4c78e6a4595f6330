#pragma once
// The widths of a composite font by CID: a default width (DW) and the widths
// of the W array. A CID given twice keeps its first width. CIDs are 0..65535;
// parts of W outside that range are dropped.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/pdf_object_events.h"

namespace kfv {

class TPDFArray;

class TPDFCIDWidths {
 public:
  TPDFCIDWidths() = default;

  // The "Default" entry.
  void SetDefault(int32_t Width) {
    if (!FDefault) FDefault = Width;
  }
  std::optional<int32_t> Default() const { return FDefault; }

  // The width of the entry "CID:" CID, nullopt when there is none.
  std::optional<int32_t> Find(int32_t CID) const;
  // The width a shown CID takes: its own entry, else "Default"; nullopt when neither exists.
  std::optional<int32_t> Width(int32_t CID) const;

  // Number of CIDs with a width of their own.
  int32_t Count() const;

  // Walks a W array from its first element while at least two remain: a
  // number c, then either "c_last w" (CIDs c..c_last get w) or an array whose
  // items give c, c + 1, ... in turn (non-numbers skipped but counted). Anything
  // else ends the walk. Items are resolved through Find; widths are taken to
  // the nearest integer.
  // Parsing again adds to what is there (earlier widths win).
  void ParseW(const TPDFArray* W, const TPDFFindObjectEvent& Find = {});

  // Keys the widths by code, for text whose codes are shown without being
  // turned into CIDs: each code 0..65535 takes the own width of its CID
  // (CIDOf gives -1 for a code that maps to none). The default stays.
  void KeyByCode(const std::function<int32_t(uint32_t Code)>& CIDOf);
  // The same for the codes a map holds, given as (code, CID) pairs sorted by
  // code without repeats: only those codes are visited.
  void KeyByCode(const std::vector<std::pair<uint32_t, int32_t>>& CodeCIDs);

 private:
  // Disjoint runs of CIDs sharing a width, sorted by First.
  struct TRun {
    uint16_t First, Last;
    int32_t Width;
  };

  std::optional<int32_t> FDefault;
  std::vector<TRun> FRuns;
};

}  // namespace kfv
