// Optional content: whether a group or a membership dictionary shows under
// the renderer's list of group states. A list entry applies to the group whose
// reference has the same object and generation numbers; a group the list does
// not name shows.
#pragma once

#include <optional>

#include "engine/core/pdf_document.h"
#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

// True unless an entry for Group has Show false.
bool OCGShows(const TBRKOCGStateList& List, const TPDFIndRef* Group);
// The Show of the last entry for Group; nullopt when none names it.
std::optional<bool> OCGLastState(const TBRKOCGStateList& List, const TPDFIndRef* Group);
// An optional-content membership dictionary: its /OCGs (one group or an
// array of them) under its /P policy (AnyOn when absent). Without members it
// hides nothing. /VE is not read.
bool IsOCMDVisible(const TPDFDictionary* Dict, const TBRKOCGStateList& List, const TPDFFindObjectEvent& Find);

}  // namespace kfv
