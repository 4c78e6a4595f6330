#include "engine/core/xref_numbering.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kfv {

std::unordered_set<int32_t> FindTablesNumberedFromOne(const std::vector<TPDFNumberingEntry> &Entries,
                                                      int64_t TrailerSize, const TPDFObjectOneProbe &ObjectOneAt) {
  std::unordered_set<int32_t> Shifted;
  // Per table: the first entries 1 and 2 that each section delivered.
  std::unordered_map<int32_t, std::pair<const TPDFNumberingEntry *, const TPDFNumberingEntry *>> Heads;
  for (const TPDFNumberingEntry &e : Entries) {
    if (e.O != 1 && e.O != 2) continue;
    auto &h = Heads[e.Section];
    if (e.O == 1 && !h.first) h.first = &e;
    if (e.O == 2 && !h.second) h.second = &e;
  }
  for (auto &[Section, h] : Heads)
    if (h.first && h.second && h.first->G == 65535 && h.first->N == 0 && ObjectOneAt(h.second->N))
      Shifted.insert(Section);
  if (!Shifted.empty()) return Shifted;
  // As one table: the entries in use, the first definition of each number.
  // The first of them decides most files at once; only then are the
  // numbers in use counted.
  const auto InUse = [](const TPDFNumberingEntry &e) { return e.T == 'n' || e.T == 'c'; };
  const auto First = std::find_if(Entries.begin(), Entries.end(), InUse);
  if (First == Entries.end() || First->O != 2 || First->T != 'n' || First->N < 0 || TrailerSize < 2) return Shifted;
  std::unordered_set<int32_t> Seen;
  for (const TPDFNumberingEntry &e : Entries)
    if (InUse(e)) Seen.insert(e.O);
  if (TrailerSize == static_cast<int64_t>(Seen.size()) + 1 && ObjectOneAt(First->N))
    for (const TPDFNumberingEntry &e : Entries) Shifted.insert(e.Section);
  return Shifted;
}

}  // namespace kfv
