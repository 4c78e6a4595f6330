/*
 * Builds the security state of a direct-access file from its reader. The constructor hooks
 * object-stream decryption into the reader, then reads the Encrypt dictionary to classify the
 * file, gives the security core the file's first /ID string, and creates the crypt object with the
 * initial password. SetPassword later changes the password and looks up the catalog, Info and
 * page-tree root again.
 */
#include "engine/core/smart_pdf_info.h"

#include "engine/core/dict_access.h"

namespace kfv {

TSmartPDFInfo::TSmartPDFInfo(TSmartPDFReader *Reader, const std::u16string &InitialPassword, bool NoBasic)
    : FReader(Reader) {
  (void)NoBasic;
  FReader->OnObjStreamDecrypt = [this](int32_t ObjNum, const TPDFStream *S) {
    return ReaderObjStreamDecrypt(ObjNum, S);
  };
  FVersion = FReader->Version();
  // The order matters: ReadEncryptDict fills FCore and FEncrypted, and the file ID must be in
  // FCore before the crypt object is made from both.
  ReadEncryptDict();
  FCore.SetFileID(GetFileID());
  FCrypt = std::make_unique<TSmartPDFCrypt>(FCore, FEncrypted);
  FCrypt->SetPassword(InitialPassword);
}

void TSmartPDFInfo::ReadEncryptDict() {
  FEncryptDict = FReader->FindDict("Encrypt");
  // Entries of the Encrypt dictionary may be indirect (/CF, for one).
  FCore.ReadEncryptDict(FEncryptDict, 0,
                        [this](TPDFIndRef *Ref) { return Ref ? FReader->GetCachedObject(Ref->ObjNum) : nullptr; });
  // There are three outcomes: with no Encrypt dictionary the file is plain, a nonzero V means it
  // is encrypted, and a V of 0 stays unknown, a state that TSmartPDFLink does not accept for
  // opening.
  if (!FEncryptDict)
    FEncrypted = TSmartPDFEncrypted::spDecrypted;
  else if (FCore.Encryption().RawV != 0)
    FEncrypted = TSmartPDFEncrypted::spEncrypted;
  else
    FEncrypted = TSmartPDFEncrypted::spUnknownEncryption;
}

std::string TSmartPDFInfo::GetFileID() const {
  TPDFDictionary *T = FReader->TrailerDict();
  // Only the first /ID string is used; a missing trailer, array or string gives an empty ID.
  TPDFArray *ID = T ? PDFEntryArray(T, "ID") : nullptr;
  const TPDFString *S = ID ? PDFCast<TPDFString>(ID->GetItem(0)) : nullptr;
  return S ? S->AsString() : std::string();
}

bool TSmartPDFInfo::CheckPassword(const std::u16string &Password) {
  return FCrypt->IsUserPassword(Password) || FCrypt->IsOwnerPassword(Password);
}

void TSmartPDFInfo::SetPassword(const std::u16string &Value) {
  FPassword = Value;
  FCrypt->SetPassword(Value);
  // The same lookups as the document's set-up; they also warm the cache.
  FRootDict = FReader->FindDict("Root");
  FInfoDict = FReader->FindDict("Info");
  TPDFIndRef *Pages = FRootDict ? PDFCast<TPDFIndRef>(FRootDict->FindValueByKeyName("Pages", false)) : nullptr;
  FPagesDict = Pages ? PDFCast<TPDFDictionary>(FReader->GetCachedObject(Pages->ObjNum)) : nullptr;
}

std::string TSmartPDFInfo::ReaderObjStreamDecrypt(int32_t ObjNum, const TPDFStream *Stream) {
  // In a file that is not encrypted, the stream's bytes are passed on as they stand.
  if (FEncrypted != TSmartPDFEncrypted::spEncrypted || !FCrypt) return Stream->Stream();
  // Object streams are keyed with generation 0.
  const TPDFSecurityCore &C = FCrypt->Core();
  return C.DecryptBytes(C.ObjectKey(ObjNum, 0), Stream->Stream(), TPDFCryptTarget::Stream);
}

}  // namespace kfv
