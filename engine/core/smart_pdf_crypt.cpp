/*
 * Decrypts a stream in place when it is used and returns it to its stored bytes when its last use
 * ends. DecryptItem saves the strings of the stream's dictionary, and its data when that cannot be
 * reread from the file, in FSaved keyed by stream. A repeated decrypt only raises a use count.
 * EncryptItem lowers that count, and Restore puts back what was saved and drops the entry. Each
 * counted DecryptItem therefore needs one matching EncryptItem. Password checks go to the shared
 * core, and a file marked decrypted accepts only the empty password.
 */
#include "engine/core/smart_pdf_crypt.h"

namespace kfv {

// FPolicy goes to both LeavesStreamAlone and the core's DecryptItem, so these two skips govern
// every decrypt.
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
  // A nonzero result keeps the core's matched password behind a leading "!"; otherwise the stored
  // password is emptied.
  if (FCore.ApplyPassword(Password) != 0) {
    FPassword = "!" + FCore.MatchedPassword();
  } else {
    FPassword.clear();
  }
}

// Walks arrays and dictionaries down to PDFMaxObjectNesting levels, recording each string with its
// current value for Restore.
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
  TPDFStream *St = PDFCast<TPDFStream>(Obj);
  if (!St || FEncrypted != TSmartPDFEncrypted::spEncrypted || Key.empty()) return;
  auto it = FSaved.find(St);
  if (it != FSaved.end()) {
    ++it->second.Depth;  // decrypted already: a nested use
    return;
  }
  // Such a stream gets no entry, so EncryptItem later finds nothing and returns.
  if (FCore.LeavesStreamAlone(St, FPolicy)) return;
  TSaved Saved;
  Saved.Depth = 1;
  SaveStrings(St->Dictionary(), Saved, 0);
  // Data that can be read from the file again needs no copy.
  if (!St->HasSource()) {
    Saved.Data = St->Stream();
    Saved.HasData = true;
  }
  std::string Plain = FCore.DecryptBytes(Key, St->Stream(), TPDFCryptTarget::Stream);
  it = FSaved.emplace(St, std::move(Saved)).first;
  // Nothing has changed yet; from here on a failure puts back what was done.
  try {
    FCore.DecryptItem(Key, St->Dictionary(), FPolicy);
  } catch (...) {
    Restore(it);
    throw;
  }
  // The plain data is swapped in only after the dictionary has decrypted without a throw.
  St->SetStreamData(std::move(Plain));
}

void TSmartPDFCrypt::EncryptItem(const std::string &Key, TPDFObject *Obj) {
  TPDFStream *St = PDFCast<TPDFStream>(Obj);
  if (!St || FEncrypted != TSmartPDFEncrypted::spEncrypted || Key.empty()) return;
  auto it = FSaved.find(St);
  if (it == FSaved.end()) return;  // never decrypted: already in its stored form
  // A stream decrypted twice has Depth 2: the first call leaves 1 and returns, and the second
  // reaches 0 and restores.
  if (--it->second.Depth > 0) return;
  Restore(it);
}

// A stream with a file source is reloaded by RestoreStoredData rather than from a copy; erasing
// last invalidates It.
void TSmartPDFCrypt::Restore(std::unordered_map<TPDFStream *, TSaved>::iterator It) noexcept {
  if (It->second.HasData)
    It->first->SetStreamData(std::move(It->second.Data));
  else
    It->first->RestoreStoredData();
  for (auto &[S, V] : It->second.Strings) S->SetToMoved(std::move(V));
  FSaved.erase(It);
}

int32_t TSmartPDFCrypt::DecryptDepth(const TPDFStream *Stream) const {
  auto it = FSaved.find(const_cast<TPDFStream *>(Stream));
  return it == FSaved.end() ? 0 : it->second.Depth;
}

}  // namespace kfv
