// The direct-access security handler: the shared standard-security core with
// this road's rules, plus the bookkeeping that returns a decrypted stream to
// its stored bytes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/core/security_handler.h"

namespace kfv {

enum class TSmartPDFEncrypted { spDecrypted, spEncrypted, spUnknownEncryption };

class TSmartPDFCrypt {
 public:
  TSmartPDFCrypt(const TPDFSecurityCore &Core, TSmartPDFEncrypted Encrypted);
  bool IsUserPassword(const std::u16string &Password);
  bool IsOwnerPassword(const std::u16string &Password);
  void SetPassword(const std::u16string &Password);
  std::string ObjectKey(int32_t ObjNum, int32_t GenNum) const { return FCore.ObjectKey(ObjNum, GenNum); }
  // Decrypts a stream's data and the strings of its dictionary in place; a
  // stream decrypted already only counts one more use. Anything but a stream
  // is left alone. On failure the stream is left in its stored form.
  void DecryptItem(const std::string &Key, TPDFObject *Obj);
  // Ends one use; the last returns the stream to its stored bytes (never raises).
  void EncryptItem(const std::string &Key, TPDFObject *Obj);
  // Uses of a decrypted stream not yet ended; 0 in its stored form.
  int32_t DecryptDepth(const TPDFStream *Stream) const;
  std::string DecryptBytes(const std::string &Key, const std::string &Data, TPDFCryptTarget Target) const {
    return FCore.DecryptBytes(Key, Data, Target);
  }
  const TPDFSecurityCore &Core() const { return FCore; }
  const std::string &Password() const { return FPassword; }
  TSmartPDFEncrypted Encrypted() const { return FEncrypted; }

 private:
  struct TSaved {
    std::string Data;
    bool HasData = false;
    std::vector<std::pair<TPDFString *, std::string>> Strings;
    int32_t Depth = 0;
  };
  void SaveStrings(TPDFObject *Obj, TSaved &Saved, int Depth);
  void Restore(std::unordered_map<TPDFStream *, TSaved>::iterator It) noexcept;
  TPDFSecurityCore FCore;
  TSmartPDFEncrypted FEncrypted;
  std::string FPassword;
  TPDFSecurityPolicy FPolicy;
  std::unordered_map<TPDFStream *, TSaved> FSaved;
};

}  // namespace kfv
