#pragma once
// Our PNG decoder over zlib: every colour type and bit depth, Adam7
// interlacing, palette transparency and embedded colour profiles.

#include <string>
#include <string_view>

#include "engine/platform/image_codec.h"

namespace kfv {

// Critical chunks must carry a correct CRC; an ancillary chunk with a wrong
// CRC is ignored. 16-bit samples keep their high byte. False, with a reason
// in Error and Image unchanged, on bad, truncated or over-budget data.
bool DecodePNG(std::string_view Data, TBRKDecodedImage& Image, std::string* Error = nullptr);

}  // namespace kfv
