// Pieces of file syntax both document roads read the same way: the version in
// the header, and where a stream's data lies after its dictionary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/pdf_text_span.h"

namespace kfv {

// Reads the PDF version after "%PDF-" or "%!PS-Adobe-...PDF-" within the
// first 1024 bytes: the leading run of digits and dots when it is decimal
// text, which an empty run is ("%PDF-" alone is a good header with version
// ""). nullopt when the header is not good.
std::optional<std::string> ReadPDFHeaderVersion(const std::string &First1024);

// Finds stream data after a dictionary in an object's text (0-based start).
// Length is the declared /Length; Lenient picks the whole-file road's repair.
bool LocateStreamData(const TPDFTextSpan &Content, int64_t DictEnd, int64_t Length, bool Lenient, int64_t &Start,
                      int64_t &Len);
bool LocateStreamData(const std::string &Content, int64_t DictEnd, int64_t Length, bool Lenient, int64_t &Start,
                      int64_t &Len);

}  // namespace kfv
