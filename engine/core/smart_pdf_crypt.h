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
  // Decrypts in place; a stream decrypted already is left as it is.
  void DecryptItem(const std::string &Key, TPDFObject *Obj);
  // Returns a stream to its stored bytes; other objects are encrypted again.
  void EncryptItem(const std::string &Key, TPDFObject *Obj);
  std::string DecryptBytes(const std::string &Key, const std::string &Data) const {
    return FCore.DecryptBytes(Key, Data);
  }
  const TPDFSecurityCore &Core() const { return FCore; }
  const std::string &Password() const { return FPassword; }
  TSmartPDFEncrypted Encrypted() const { return FEncrypted; }

 private:
  struct TSaved {
    std::string Data;
    std::vector<std::pair<TPDFString *, std::string>> Strings;
    int Depth = 0;
  };
  void SaveStrings(TPDFObject *Obj, TSaved &Saved, int Depth);
  TPDFSecurityCore FCore;
  TSmartPDFEncrypted FEncrypted;
  std::string FPassword;
  TPDFSecurityPolicy FPolicy;
  std::unordered_map<TPDFStream *, TSaved> FSaved;
};

}  // namespace kfv
