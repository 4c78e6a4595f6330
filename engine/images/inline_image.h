#pragma once
// Inline images of content streams: the BI ... ID ... EI construct read into
// a TPDFInlineImage, with the end of the data found by the filter's own rules.

#include <cstdint>
#include <string_view>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/images/image_decoder.h"

namespace kfv {

// Content is the decoded content stream; Pos the 1-based position just after
// BI, moved past the EI on success. Resources (may be nullptr) resolve named
// colour spaces, through OnFindObject when set. True when an EI was found;
// Img then holds the entries and the data.
bool ParseInlineImage(std::string_view Content, int32_t& Pos, TPDFInlineImage& Img,
                      const TPDFFindObjectEvent& OnFindObject, TPDFDictionary* Resources);

}  // namespace kfv
