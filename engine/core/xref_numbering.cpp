#include "engine/core/xref_numbering.h"

#include <unordered_map>
#include <utility>

namespace kfv {

std::unordered_set<int32_t> FindTablesNumberedFromOne(const std::vector<TPDFNumberingEntry> &Entries,
                                                      int64_t TrailerSize, const TPDFObjectOneProbe &ObjectOneAt) {
  std::unordered_set<int32_t> Shifted;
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
  if (!Shifted.empty()) return Shifted;
  // As one table: the entries in use, the first definition of each number.
  std::unordered_set<int32_t> Seen;
  const TPDFNumberingEntry *First = nullptr;
  int64_t InUse = 0;
  for (const TPDFNumberingEntry &e : Entries)
    if ((e.T == 'n' || e.T == 'c') && Seen.insert(e.O).second) {
      if (!First) First = &e;
      ++InUse;
    }
  if (First && First->O == 2 && First->T == 'n' && TrailerSize == InUse + 1 && First->N >= 0 && ObjectOneAt(First->N))
    for (const auto &[Section, h] : Heads) Shifted.insert(Section);
  return Shifted;
}

}  // namespace kfv
