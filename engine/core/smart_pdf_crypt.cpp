#include "engine/core/smart_pdf_crypt.h"

namespace kfv {

TSmartPDFCrypt::TSmartPDFCrypt(const TPDFSecurityCore &Core, TSmartPDFEncrypted Encrypted)
    : FCore(Core), FEncrypted(Encrypted) {
  FPolicy.SkipXRefStreams = true;
  FPolicy.SkipClearMetadata = true;
}

bool TSmartPDFCrypt::IsUserPassword(const std::u16string &Password) {
  if (FEncrypted == TSmartPDFEncrypted::spDecrypted) return Password.empty();
  return FCore.CheckUserPassword(PasswordBytesForRevision(Password, FCore.Encryption().R));
}

bool TSmartPDFCrypt::IsOwnerPassword(const std::u16string &Password) {
  if (FEncrypted == TSmartPDFEncrypted::spDecrypted) return Password.empty();
  return FCore.CheckOwnerPassword(PasswordBytesForRevision(Password, FCore.Encryption().R));
}

void TSmartPDFCrypt::SetPassword(const std::u16string &Password) {
  if (FEncrypted == TSmartPDFEncrypted::spDecrypted) return;
  if (FCore.ApplyPassword(Password) != 0) {
    FPassword = "!" + FCore.MatchedPassword();
  } else {
    FPassword.clear();
  }
}

void TSmartPDFCrypt::SaveStrings(TPDFObject *Obj, TSaved &Saved, int Depth) {
  if (!Obj || Depth > PDFMaxObjectNesting) return;
  if (TPDFString *S = PDFCast<TPDFString>(Obj)) {
    Saved.Strings.emplace_back(S, S->AsString());
  } else if (TPDFArray *A = PDFCast<TPDFArray>(Obj)) {
    for (int32_t i = 0; i < A->GetCount(); ++i) SaveStrings(A->GetItem(i), Saved, Depth + 1);
  } else if (TPDFDictionary *D = PDFCast<TPDFDictionary>(Obj)) {
    for (int32_t i = 0; i < D->GetCount(); ++i) SaveStrings(D->GetEntry(i).Value, Saved, Depth + 1);
  }
}

void TSmartPDFCrypt::DecryptItem(const std::string &Key, TPDFObject *Obj) {
  if (!Obj || FEncrypted != TSmartPDFEncrypted::spEncrypted || Key.empty()) return;
  if (TPDFStream *St = PDFCast<TPDFStream>(Obj)) {
    auto it = FSaved.find(St);
    if (it != FSaved.end()) {
      ++it->second.Depth;  // decrypted already: a nested use
      return;
    }
    TSaved Saved;
    Saved.Data = St->Stream();
    SaveStrings(St->Dictionary(), Saved, 0);
    Saved.Depth = 1;
    FSaved.emplace(St, std::move(Saved));
  }
  FCore.DecryptItem(Key, Obj, FPolicy);
}

void TSmartPDFCrypt::EncryptItem(const std::string &Key, TPDFObject *Obj) {
  if (!Obj || FEncrypted != TSmartPDFEncrypted::spEncrypted || Key.empty()) return;
  if (TPDFStream *St = PDFCast<TPDFStream>(Obj)) {
    auto it = FSaved.find(St);
    if (it == FSaved.end()) return;  // never decrypted: already in its stored form
    if (--it->second.Depth > 0) return;
    St->SetStream(it->second.Data);
    for (auto &[S, V] : it->second.Strings) S->SetTo(V);
    FSaved.erase(it);
    return;
  }
  FCore.EncryptItem(Key, Obj, FPolicy);
}

}  // namespace kfv
