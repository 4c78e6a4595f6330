// Standard security handler (revisions 2 to 6) shared by both document roads.
//
// The whole-file document and the direct-access reader each hold one
// TPDFSecurityCore; the few points where the roads differ are fields of
// TPDFSecurityPolicy. Byte strings are std::string.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

enum class TPDFEncryptionAlgorithm { eaRC4, eaAES128, eaAES256 };
enum class TPDFEncryptionStrength { esStd, es128Bit, esAES128Bit, esAES256Bit, es48Bit, esVariable };
enum class TPDFEncrypted { peDecrypted, peEncrypted, peUnknownEncryption };

// Permission flags derived from P (bit 3 print, 5 copy, 4 change, 6 notes;
// 9 fill fields, 10 copy for access, 11 assemble, 12 print full quality).
struct TPDFPermissions {
  bool CanPrint = false, CanCopy = false, CanChange = false, CanAddNotes = false;
  bool CanFillFields = false, CanCopyAccess = false, CanAssemble = false, CanPrintFull = false;
};

// Values of the Encrypt dictionary. Length is always held in bits.
struct TPDFEncryption {
  bool DictionaryPresent = false;
  bool Extracted = false;
  int32_t Length = 0;
  int32_t R = 0;
  int32_t V = 0;     // 0: the dictionary is not supported
  int32_t RawV = 0;  // V as written, whatever the filter
  std::string O, U, OE, UE, Perms;
  int32_t P = 0;
  TPDFEncryptionAlgorithm Algorithm = TPDFEncryptionAlgorithm::eaRC4;
  int32_t DictionaryObjNum = 0;
  bool EncryptMetadata = true;
  // A StrF or StmF of /Identity leaves that kind in the clear (ISO 32000-1 7.6.5).
  bool StringsInClear = false;
  bool StreamsInClear = false;
};

// What a run of bytes is: strings and stream data may have different crypt filters.
enum class TPDFCryptTarget { String, Stream };

// How a road treats streams during the decrypt and encrypt walks.
struct TPDFSecurityPolicy {
  bool SkipXRefStreams = false;    // leave /Type /XRef streams alone
  bool SkipClearMetadata = false;  // leave /Type /Metadata alone when EncryptMetadata is false
};

// Converts a password to the bytes a revision hashes: Windows-1252 for
// revisions 2 to 4, UTF-8 for 5 and 6.
std::string PasswordBytesForRevision(const std::u16string &Password, int32_t R);
std::string WideToWindows1252(const std::u16string &S);

class TPDFSecurityCore {
 public:
  // Fills the encryption record from an Encrypt dictionary (nil: not encrypted);
  // Find resolves references inside it where the structure cannot.
  void ReadEncryptDict(TPDFDictionary *Dict, int32_t DictObjNum, const TPDFFindObjectEvent &Find = {});
  void SetFileID(const std::string &ID) { FFileID = ID; }
  const std::string &FileID() const { return FFileID; }

  TPDFEncrypted GetEncrypted() const;
  bool Supported() const { return FEncryption.V != 0; }
  // Strings and streams are both stored in clear (/StrF and /StmF /Identity,
  // or only embedded files encrypted through /EFF): there is nothing a
  // password would unlock here, so none is asked for.
  bool NothingEncrypted() const { return Supported() && FEncryption.StringsInClear && FEncryption.StreamsInClear; }

  // Password checks on bytes already converted for the revision.
  bool CheckUserPassword(const std::string &Password);
  bool CheckOwnerPassword(const std::string &Password);
  // User check, then owner check, also after the user check matched (a
  // password may be both); on a match IndObjEncKey takes the file key and
  // IsUserPassword and IsOwnerPassword say which checks matched. Returns 2
  // when the owner check matched, 1 for the user check alone, 0 for no match.
  int ApplyPassword(const std::u16string &Password);
  int ApplyPasswordBytes(const std::string &Password);

  std::string ObjectKey(int32_t ObjNum, int32_t GenNum) const;
  std::string DecryptBytes(const std::string &Key, const std::string &Data, TPDFCryptTarget Target) const;
  std::string EncryptBytes(const std::string &Key, const std::string &Data, TPDFCryptTarget Target) const;
  // Walks an object and decrypts (or encrypts) strings and stream data in place.
  void DecryptItem(const std::string &Key, TPDFObject *Obj, const TPDFSecurityPolicy &Policy) const;
  void EncryptItem(const std::string &Key, TPDFObject *Obj, const TPDFSecurityPolicy &Policy) const;
  // True when the road's policy leaves this stream's data as it is stored.
  bool LeavesStreamAlone(const TPDFStream *Stream, const TPDFSecurityPolicy &Policy) const;
  bool InClear(TPDFCryptTarget Target) const;

  const TPDFEncryption &Encryption() const { return FEncryption; }
  TPDFEncryption &Encryption() { return FEncryption; }
  const TPDFPermissions &Permissions() const { return FPermissions; }
  TPDFEncryptionStrength Strength() const { return FEncryptionStrength; }
  bool Matched() const { return FMatched; }
  bool IsUserPassword() const { return FIsUserPassword; }
  bool IsOwnerPassword() const { return FIsOwnerPassword; }
  const std::string &MatchedPassword() const { return FPassword; }

  std::string IndObjEncKey;
  std::string EncryptionKey;
  uint32_t PermKey = 0;
  bool MalformedPermKey = false;

  // Exposed for the algorithm tests.
  static std::string PadPassword(const std::string &Password);
  static std::string HashR6(const std::string &Password, const std::string &Salt, const std::string &Extra);
  static std::string HashR5(const std::string &Password, const std::string &Salt, const std::string &Extra);
  std::string ComputeUValue(const std::string &FileKey) const;
  std::string ComputeFileKey(const std::string &UserPassword) const;
  int KeyLength() const { return FKeyLength; }

 private:
  void DerivePermissions();
  void SetStrength();
  void ComputeKeys();
  bool CheckUserR56(const std::string &Password);
  bool CheckOwnerR56(const std::string &Password);
  void ApplyPerms();
  void Walk(const std::string &Key, TPDFObject *Obj, const TPDFSecurityPolicy &Policy, bool Encrypt, int Depth) const;

  TPDFEncryption FEncryption;
  TPDFPermissions FPermissions;
  TPDFEncryptionStrength FEncryptionStrength = TPDFEncryptionStrength::esStd;
  int FKeyLength = 5;
  bool FLongForm = false;
  std::string FFileID;
  std::string OwnerKey, UserKey, FOwnerPassword, FUserPassword;
  bool FMatched = false, FIsUserPassword = false, FIsOwnerPassword = false;
  std::string FPassword;
};

}  // namespace kfv
