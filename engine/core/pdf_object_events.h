// The callbacks with which the document readers serve their consumers
// (renderer, font collection, image decoder, functions, colour spaces).
//
// Find object: only the object number of Ref counts. The result is the object
// as parsed from the file (streams encoded; in an encrypted file strings and
// streams still encrypted), nullptr when the file has no such object; the
// consumer never frees it and resolves references inside it by calling again.
// Crypt stream: set only for an encrypted file; decrypt before decoding a
// stream obtained for Ref, encrypt after use so that the shared object returns
// to its stored form. Objects stored in object streams are left alone.
#pragma once

#include <functional>
#include <string>

#include "engine/core/pdf_objects.h"

namespace kfv {

using TPDFFindObjectEvent = std::function<TPDFObject *(TPDFIndRef *Ref)>;
using TPDFCryptStreamEvent = std::function<void(TPDFStream *Source, TPDFIndRef *Ref)>;
// The plain bytes of a string stored in the indirect object Holder of an
// encrypted file (a string inside an object stream comes back as it is). The
// find-object callback hands strings out still encrypted; consumers that read
// a string's bytes bring them to their plain form with this.
using TPDFDecryptStringEvent = std::function<std::string(const std::string &Data, TPDFIndRef *Holder)>;

}  // namespace kfv
