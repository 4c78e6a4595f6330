// The security state of a direct-access file: its Encrypt dictionary, its
// identifier and the security handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/pdf_objects.h"
#include "engine/core/security_handler.h"
#include "engine/core/smart_pdf_crypt.h"
#include "engine/core/smart_pdf_reader.h"

namespace kfv {

// Owns the crypt object, while the reader is only borrowed. The reader's object-stream callback
// calls back into this object.
class TSmartPDFInfo {
 public:
  TSmartPDFInfo(TSmartPDFReader *Reader, const std::u16string &InitialPassword, bool NoBasic);
  bool CheckPassword(const std::u16string &Password);
  void SetPassword(const std::u16string &Value);
  TSmartPDFEncrypted Encrypted() const { return FEncrypted; }
  TSmartPDFCrypt *Crypt() const { return FCrypt.get(); }
  const std::string &Version() const { return FVersion; }
  TPDFDictionary *EncryptDict() const { return FEncryptDict; }

 private:
  void ReadEncryptDict();
  std::string GetFileID() const;
  std::string ReaderObjStreamDecrypt(int32_t ObjNum, const TPDFStream *Stream);

  TSmartPDFReader *FReader;
  std::string FVersion;
  // Stays spDecrypted until ReadEncryptDict sets it.
  TSmartPDFEncrypted FEncrypted = TSmartPDFEncrypted::spDecrypted;
  TPDFSecurityCore FCore;
  TPDFDictionary *FEncryptDict = nullptr;
  // The last password given to SetPassword; the constructor's initial password is not stored here.
  std::u16string FPassword;
  std::unique_ptr<TSmartPDFCrypt> FCrypt;
  // These stay null until SetPassword fills them.
  TPDFDictionary *FRootDict = nullptr, *FInfoDict = nullptr, *FPagesDict = nullptr;
};

}  // namespace kfv
