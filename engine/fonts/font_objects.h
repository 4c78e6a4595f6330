#pragma once
// How the font analysis reaches document objects: references resolved through
// the find-object callback (or TPDFIndRef::Obj without one), every stream read
// between the decrypt and encrypt callbacks of the reference it was reached
// through, and strings of an encrypted file brought to their plain form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

class TPDFFontObjects {
 public:
  TPDFFindObjectEvent Find;
  TPDFCryptStreamEvent Decrypt;
  TPDFCryptStreamEvent Encrypt;
  TPDFDecryptStringEvent DecryptString;

  // Obj with references followed; Ref receives the last reference passed
  // (unchanged when Obj is no reference).
  TPDFObject* Resolve(TPDFObject* Obj, TPDFIndRef*& Ref) const;
  TPDFObject* Resolve(TPDFObject* Obj) const;
  // The entry Key of Dict resolved; Ref as above (nullptr for a direct value).
  TPDFObject* Entry(const TPDFDictionary* Dict, std::string_view Key, TPDFIndRef*& Ref) const;
  TPDFObject* Entry(const TPDFDictionary* Dict, std::string_view Key) const;
  // The entry Key of Dict when it is a stream, with the reference it was reached through.
  TPDFStream* EntryStream(const TPDFDictionary* Dict, std::string_view Key, TPDFIndRef*& Ref) const;
  // The decoded data of a stream, decrypted for the length of the read when
  // reached through Ref.
  std::string Decoded(TPDFStream* Stream, TPDFIndRef* Ref) const;
  // The size a font program's dictionary says it decodes to (ISO 32000-1
  // 9.9, Table 125): /Length1, the whole of a TrueType program or the clear
  // text of a Type 1 one, with /Length2 and /Length3, the Type 1 program's
  // other portions; 0 when the dictionary says nothing.
  size_t StatedSize(const TPDFDictionary* Dict) const;
  // The decoded data of the stream entry Key; nullopt when there is none.
  std::optional<std::string> DecodedEntry(const TPDFDictionary* Dict, std::string_view Key) const;
  // The plain bytes of the string entry Key of Dict, whose own indirect object
  // is Holder (nullptr for a dictionary written in a trailer or made in memory).
  std::optional<std::string> PlainString(const TPDFDictionary* Dict, std::string_view Key, TPDFIndRef* Holder) const;
};

}  // namespace kfv
