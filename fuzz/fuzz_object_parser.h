// Entry of the object-parser fuzz target, shared with the regression test
// that replays saved inputs. The whole input is parsed as one object, then
// objects are read one after another from its start (as a document reader
// walks object texts); every result is written out and read back, and the
// text must then be stable. Every property that fails aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/object_parser.h"
#include "engine/core/pdf_objects.h"

namespace kfv::fuzz {

inline void RequireParser(bool ok) {
  if (!ok) std::abort();
}

// Output, then Decode of that text, must give the same text again. A space
// follows the text, as an empty name ("/") needs a byte after it.
inline void CheckStableText(TPDFObject* Obj) {
  const std::string text = Obj->OutputText();
  TPDFStructure again;
  int32_t length = 0;
  TPDFObject* back = again.DecodeWithLength(text + " ", length);
  RequireParser(back->OutputText() == text);
  RequireParser(length >= 0 && static_cast<size_t>(length) <= text.size());
}

inline int ObjectParserOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view source(reinterpret_cast<const char*>(Data), Size);
  TPDFStructure s;
  int32_t length = -1;
  TPDFObject* first = s.DecodeWithLength(source, length);
  RequireParser(first != nullptr && length >= 0 && static_cast<size_t>(length) <= Size);
  CheckStableText(first);

  // Walk the first bytes object by object, stepping over what is unreadable.
  // Bounded so that a crafted input cannot make the harness itself quadratic.
  const size_t walk = Size < 4096 ? Size : 4096;
  size_t pos = 0;
  for (int steps = 0; pos < walk && steps < 512; ++steps) {
    TPDFObject* obj = s.DecodeWithLength(source.substr(pos, walk - pos), length);
    RequireParser(length >= 0 && pos + static_cast<size_t>(length) <= walk);
    if (obj->Kind() != TPDFObjectKind::Null) CheckStableText(obj);
    pos += length > 0 ? static_cast<size_t>(length) : 1;
    if (auto* dict = PDFCast<TPDFDictionary>(obj)) {
      TPDFStructure other;
      TPDFDictionary* copy = other.NewDictionary();
      copy->Assign(dict);
      RequireParser(copy->OutputText() == dict->OutputText());
      dict->FindValueByKeyName("Type", true);
      dict->IntValue("Length", 0);
    }
  }

  // The content-stream string decoders never fail.
  TPDFStructure::DecodeString(source);
  TPDFStructure::DecodeHex(source);
  return 0;
}

}  // namespace kfv::fuzz
