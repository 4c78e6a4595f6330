/*
 * Finds a stamp's built-in appearance in a compiled-in table of names and hex-encoded zlib streams
 * and returns it decompressed. StampNames lists the table's names in order.
 */
#include "engine/render/stamp_appearances.h"

#include "engine/core/object_parser.h"
#include "engine/core/stream_filters.h"

namespace kfv {

namespace {

struct TStampArt {
  const char* Name;
  const char* Hex;  // upper-case hex of a zlib stream
};

constexpr TStampArt kStamps[] = {
#include "resources/stamps/stamp_appearances.inc"
};

}  // namespace

std::string StampContent(std::string_view Name) {
  const TStampArt* art = nullptr;
  const TStampArt* draft = nullptr;
  // The whole table is scanned, so a later entry with the same name wins, and Draft is found in
  // the same pass for the fallback.
  for (const TStampArt& s : kStamps) {
    if (Name == s.Name) art = &s;
    if (std::string_view(s.Name) == "Draft") draft = &s;
  }
  if (!art) art = draft;
  // The angle brackets make HexTextToBytes read the text as a hex string.
  return FlateDecompress(HexTextToBytes("<" + std::string(art->Hex) + ">"));
}

std::vector<std::string_view> StampNames() {
  std::vector<std::string_view> names;
  for (const TStampArt& s : kStamps) names.emplace_back(s.Name);
  return names;
}

}  // namespace kfv
