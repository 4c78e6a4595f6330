// Decrypting a shared stream for the length of a scope.
//
// A find-object callback hands out shared objects in their stored form: in an
// encrypted file their streams are still encrypted. Code that reads a stream's
// data obtained for Ref builds one guard around the read:
//
//   {
//     TPDFCryptGuard Plain(Stream, Ref, OnDecrypt, OnEncrypt);
//     Data = Stream->GetDecodedStream();
//   }
//
// The guard calls OnDecrypt(Stream, Ref) when it is made and OnEncrypt(Stream,
// Ref) when it ends, on every exit, exceptions included, so the shared object
// is back in its stored form afterwards. OnDecrypt and OnEncrypt are the pair
// of TPDFCryptStreamEvent callbacks a document reader gives its consumers;
// both are empty for a file that is not encrypted (and on the whole-file road,
// whose objects are decrypted when first parsed), and the guard then calls
// nothing. Without a Ref (a stream not reached through a reference, so not
// shared) it calls nothing either. Guards may nest on one stream: the reader
// counts the uses and restores the stored bytes when the outermost guard ends.
//
// In every case the guard pins the stream (TPDFStreamPin): while it lasts,
// the reader keeps the stream's data in memory whatever else is fetched, so
// Stream() may be read anywhere inside the scope.
//
// This is the only way to decrypt a shared object in place: never call the
// two callbacks by hand. The encrypt callback must not raise.
#pragma once

#include <utility>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

class TPDFCryptGuard {
 public:
  TPDFCryptGuard(TPDFStream *Source, TPDFIndRef *Ref, const TPDFCryptStreamEvent &Decrypt, TPDFCryptStreamEvent Encrypt)
      : FSource(Source), FRef(Ref), FEncrypt(std::move(Encrypt)) {
    if (!FSource) return;
    if (FRef && Decrypt) {
      Decrypt(FSource, FRef);
      FActive = true;
    }
    // Pinned once the decrypt has succeeded, so that a raising one leaves no pin.
    FSource->Pin();
  }
  ~TPDFCryptGuard() {
    if (!FSource) return;
    // Unpinned first: the restore then sees only the pins of others, and
    // reads the stored bytes back at once for them.
    FSource->Unpin();
    if (FActive && FEncrypt) FEncrypt(FSource, FRef);
  }
  TPDFCryptGuard(const TPDFCryptGuard &) = delete;
  TPDFCryptGuard &operator=(const TPDFCryptGuard &) = delete;

 private:
  TPDFStream *FSource;
  TPDFIndRef *FRef;
  TPDFCryptStreamEvent FEncrypt;
  bool FActive = false;
};

}  // namespace kfv
