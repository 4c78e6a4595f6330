/*
 * Decides optional-content visibility from the renderer's list of group states. Group references
 * are compared by object and generation numbers. OCGShows lets any hiding entry win, while
 * OCGLastState takes the last matching entry. IsOCMDVisible collects a membership's groups, counts
 * how many show, and applies its /P policy.
 */
#include "engine/render/optional_content.h"

#include <string>
#include <vector>

#include "engine/core/dict_access.h"

namespace kfv {

namespace {

bool SameRef(const TPDFIndRef* A, const TPDFIndRef* B) {
  // A null reference never matches, not even another null reference.
  return A && B && A->ObjNum == B->ObjNum && A->GenNum == B->GenNum;
}

}  // namespace

bool OCGShows(const TBRKOCGStateList& List, const TPDFIndRef* Group) {
  for (const TBRKOCGState& s : List)
    if (!s.Show && SameRef(s.OCGIndRef, Group)) return false;
  return true;
}

std::optional<bool> OCGLastState(const TBRKOCGStateList& List, const TPDFIndRef* Group) {
  std::optional<bool> v;
  for (const TBRKOCGState& s : List)
    if (SameRef(s.OCGIndRef, Group)) v = s.Show;
  return v;
}

bool IsOCMDVisible(const TPDFDictionary* Dict, const TBRKOCGStateList& List, const TPDFFindObjectEvent& Find) {
  if (!Dict) return true;
  // Members: references to group dictionaries, alone or in an array.
  std::vector<const TPDFIndRef*> members;
  auto group = [&](TPDFObject* Item) {
    auto* ref = PDFCast<TPDFIndRef>(Item);
    // Only references that resolve to dictionaries count; a direct dictionary in /OCGs is not
    // taken as a member.
    if (ref && PDFCast<TPDFDictionary>(PDFResolve(ref, Find))) members.push_back(ref);
  };
  TPDFObject* raw = Dict->FindValueByKeyName("OCGs");
  // /OCGs is resolved once to see whether it is an array. Either way, the raw items are kept, so
  // each member stays a reference that can be compared with the list.
  if (auto* a = PDFCast<TPDFArray>(PDFResolve(raw, Find))) {
    for (int32_t i = 0; i < a->Count(); ++i) group(a->GetItem(i));
  } else {
    group(raw);
  }
  // A membership without groups has no effect on visibility.
  if (members.empty()) return true;
  size_t on = 0;
  for (const TPDFIndRef* m : members)
    if (OCGShows(List, m)) ++on;
  const size_t off = members.size() - on;
  // For example, with three members of which one is off: AllOn hides, AnyOn shows, AllOff hides
  // and AnyOff shows.
  const std::string p = PDFEntryName(Dict, "P", "AnyOn", Find);
  if (p == "AllOn") return off == 0;
  if (p == "AnyOn") return on > 0;
  if (p == "AllOff") return on == 0;
  if (p == "AnyOff") return off > 0;
  // A policy name other than the four above hides the content.
  return false;
}

}  // namespace kfv
