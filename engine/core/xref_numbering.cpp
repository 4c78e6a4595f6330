#include "engine/core/xref_numbering.h"

#include <unordered_map>
#include <utility>

namespace kfv {

std::unordered_set<int32_t> FindTablesNumberedFromOne(const std::vector<TPDFNumberingEntry> &Entries,
                                                      TPDFNumberingScope Scope, int64_t TrailerSize,
                                                      const TPDFObjectOneProbe &ObjectOneAt) {
  std::unordered_set<int32_t> Shifted;
  if (Scope == TPDFNumberingScope::WholeTable) {
    if (!Entries.empty() && Entries[0].O == 2 && Entries[0].T == 'n' &&
        TrailerSize == static_cast<int64_t>(Entries.size()) + 1 && Entries[0].N >= 0 && ObjectOneAt(Entries[0].N))
      Shifted.insert(0);
    return Shifted;
  }
  // Per table: the first entries 1 and 2 that each section delivered.
  std::unordered_map<int32_t, std::pair<const TPDFNumberingEntry *, const TPDFNumberingEntry *>> Heads;
  for (const TPDFNumberingEntry &e : Entries) {
    auto &h = Heads[e.Section];
    if (e.O == 1 && !h.first) h.first = &e;
    if (e.O == 2 && !h.second) h.second = &e;
  }
  for (auto &[Section, h] : Heads)
    if (h.first && h.second && h.first->G == 65535 && h.first->N == 0 && ObjectOneAt(h.second->N))
      Shifted.insert(Section);
  return Shifted;
}

}  // namespace kfv
