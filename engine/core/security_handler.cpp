/*
 * Reads a Standard /Encrypt dictionary into FEncryption, checks user and owner passwords, derives
 * keys for each object, and encrypts or decrypts the strings and streams of object trees.
 * ReadEncryptDict must run first: it sets the revision, algorithm, key length and permission bits
 * that SetStrength, the password checks and ObjectKey read. ApplyPassword then tries the user and
 * owner checks, which leave the file key in EncryptionKey and, on success, in IndObjEncKey.
 * Revisions up to 4 use MD5 and RC4. Revisions 5 and 6 use SHA-2 hashes and AES-256 unwrapping of
 * UE or OE.
 */
#include "engine/core/security_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/core/dict_access.h"
#include "engine/core/security_crypto_glue.h"

namespace kfv {

namespace {

// A fixed 32-byte table that PadPassword appends to short passwords and that the U computations
// use as plaintext.
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string Xored(const std::string &Key, int I) {
  std::string K = Key;
  for (char &c : K) c = static_cast<char>(static_cast<unsigned char>(c) ^ I);
  return K;
}

// A substr that gives an empty string instead of throwing when Pos is past the end, so a short U
// or O yields empty salts.
std::string Slice(const std::string &S, size_t Pos, size_t Count) {
  if (Pos >= S.size()) return std::string();
  return S.substr(Pos, Count);
}

// /P as the 32-bit pattern it stands for: the key takes its four low-order
// bytes (ISO 32000-1 7.6.3.3, algorithm 2, step d), and writers give it
// signed (-1836) or unsigned (4294965460) alike.
int32_t PermissionBits(const TPDFObject *P) {
  const std::optional<double> V = PDFNumberOf(P);
  // Beyond 2^53 a double holds no exact integer: no pattern to take.
  if (!V || !(std::fabs(*V) < 9007199254740992.0)) return 0;
  // Rounding and then wrapping through uint32_t keeps the low 32 bits: 4294965460 and -1836 both
  // become -1836.
  const int64_t Whole = static_cast<int64_t>(std::nearbyint(*V));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Whole)));
}

// Writes the value little-endian: 0x01020304 gives the bytes 04 03 02 01.
std::string Le32(uint32_t V) {
  std::string S(4, '\0');
  for (int i = 0; i < 4; ++i) S[i] = static_cast<char>((V >> (8 * i)) & 0xFF);
  return S;
}

// Windows-1252 code points of bytes 0x80..0x9F (0 where the code page has none).
const char16_t k1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                                0x0152, 0,      0x017D, 0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string WideToUTF8Bytes(const std::u16string &S) {
  std::string Out;
  for (size_t i = 0; i < S.size(); ++i) {
    uint32_t c = S[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (S[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // Under 0x80 one byte, under 0x800 two, under 0x10000 three, otherwise four: U+00E9 gives C3
    // A9.
    if (c < 0x80) {
      Out += static_cast<char>(c);
    } else if (c < 0x800) {
      Out += static_cast<char>(0xC0 | (c >> 6));
      Out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      Out += static_cast<char>(0xE0 | (c >> 12));
      Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (c >> 18));
      Out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return Out;
}

}  // namespace

// ASCII and 0xA0 to 0xFF pass through unchanged. Any other code unit, surrogates included, is
// looked up in k1252High. A hit gives 0x80 plus its index (U+20AC gives 0x80), and a miss gives
// '?'.
std::string WideToWindows1252(const std::u16string &S) {
  std::string Out;
  Out.reserve(S.size());
  for (char16_t c : S) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      Out += static_cast<char>(c);
      continue;
    }
    char b = '?';  // what the platform's conversion substitutes
    for (int i = 0; i < 32; ++i)
      if (k1252High[i] != 0 && k1252High[i] == c) b = static_cast<char>(0x80 + i);
    Out += b;
  }
  return Out;
}

// Revision 5 and above take the password as UTF-8, earlier revisions as Windows-1252 bytes: U+00E9
// gives C3 A9 for R 6 and E9 for R 4.
std::string PasswordBytesForRevision(const std::u16string &Password, int32_t R) {
  return R >= 5 ? WideToUTF8Bytes(Password) : WideToWindows1252(Password);
}

std::string TPDFSecurityCore::PadPassword(const std::string &Password) {
  // The password is cut to 32 bytes and then filled from the start of kPadding to exactly 32. A
  // 5-byte password gets the first 27 table bytes; an empty one gets the whole table.
  std::string P = Password.substr(0, std::min<size_t>(32, Password.size()));
  P.append(reinterpret_cast<const char *>(kPadding), 32 - P.size());
  return P;
}

void TPDFSecurityCore::DerivePermissions() {
  // MalformedPermKey marks a /P with no bit above bit 15 set, which happens when /P is written as
  // a small positive number rather than a 32-bit pattern.
  PermKey = static_cast<uint32_t>(FEncryption.P);
  MalformedPermKey = PermKey < 65536;
  FPermissions.CanPrint = PermKey & 4;
  FPermissions.CanCopy = PermKey & 16;
  FPermissions.CanChange = PermKey & 8;
  FPermissions.CanAddNotes = PermKey & 32;
  FPermissions.CanFillFields = PermKey & 256;
  FPermissions.CanCopyAccess = PermKey & 512;
  FPermissions.CanAssemble = PermKey & 1024;
  FPermissions.CanPrintFull = PermKey & 2048;
}

void TPDFSecurityCore::SetStrength() {
  // Exactly 40 bits is standard. 41 to 127 is variable. Under 40, or 128 and up, counts as
  // 128-bit, and the AES algorithms then override. The key length follows: 16 bytes for 128-bit
  // and AES-128, L/8 for variable (96 gives 12), and 5 otherwise.
  const int32_t L = FEncryption.Length;
  if (L == 40)
    FEncryptionStrength = TPDFEncryptionStrength::esStd;
  else if (L < 40 || L >= 128)
    FEncryptionStrength = TPDFEncryptionStrength::es128Bit;
  else
    FEncryptionStrength = TPDFEncryptionStrength::esVariable;
  if (FEncryption.Algorithm == TPDFEncryptionAlgorithm::eaAES128)
    FEncryptionStrength = TPDFEncryptionStrength::esAES128Bit;
  else if (FEncryption.Algorithm == TPDFEncryptionAlgorithm::eaAES256)
    FEncryptionStrength = TPDFEncryptionStrength::esAES256Bit;
  switch (FEncryptionStrength) {
    case TPDFEncryptionStrength::es128Bit:
    case TPDFEncryptionStrength::esAES128Bit: FKeyLength = 16; break;
    case TPDFEncryptionStrength::esVariable: FKeyLength = L / 8; break;
    default: FKeyLength = 5;
  }
  // The long form (50 extra MD5 rounds, 20 RC4 passes) applies to every strength but standard, and
  // to revision 3 or above even at 40 bits.
  FLongForm = FEncryptionStrength != TPDFEncryptionStrength::esStd || FEncryption.R >= 3;
}

std::string TPDFSecurityCore::ComputeFileKey(const std::string &UserPassword) const {
  // The MD5 input is the padded password, then O, the four little-endian /P bytes and the file ID,
  // in that order.
  std::string In = PadPassword(UserPassword) + FEncryption.O + Le32(static_cast<uint32_t>(FEncryption.P)) + FFileID;
  // From revision 4 on, unencrypted metadata appends four 0xFF bytes before hashing.
  if (!FEncryption.EncryptMetadata && FEncryption.R >= 4) In += std::string(4, '\xFF');
  std::string D = glue::Md5(In);
  if (FLongForm)
    for (int i = 0; i < 50; ++i) D = glue::Md5(D.substr(0, FKeyLength));
  return D.substr(0, FKeyLength);
}

std::string TPDFSecurityCore::ComputeUValue(const std::string &FileKey) const {
  if (FLongForm) {
    // The long form takes MD5 of the table plus the file ID, one RC4 pass with the key, then 19
    // passes with the key XORed by 1 to 19. Sixteen zero bytes pad the result to 32, and the
    // checks compare only the first 16.
    std::string D = glue::Md5(std::string(reinterpret_cast<const char *>(kPadding), 32) + FFileID);
    D = glue::Rc4(FileKey, D);
    for (int i = 1; i <= 19; ++i) D = glue::Rc4(Xored(FileKey, i), D);
    return D + std::string(16, '\0');
  }
  // The short form encrypts the padding table once with the file key and gives a 32-byte value
  // that is compared whole.
  return glue::Rc4(FileKey, std::string(reinterpret_cast<const char *>(kPadding), 32));
}

void TPDFSecurityCore::ComputeKeys() {
  bool OwnerKeySet = false;
  // An empty OwnerKey selects the owner path. The owner RC4 key comes from the owner password, or
  // from the user password when there is none. A non-empty UserKey then makes that key
  // EncryptionKey; otherwise the file key is computed from FUserPassword.
  if (OwnerKey.empty()) {
    std::string Pw = FOwnerPassword.empty() ? FUserPassword : FOwnerPassword;
    std::string D = glue::Md5(PadPassword(Pw));
    if (FLongForm)
      for (int i = 0; i < 50; ++i) D = glue::Md5(D);
    std::string OwnerRc4 = D.substr(0, FKeyLength);
    if (!UserKey.empty()) {
      EncryptionKey = OwnerRc4;
      OwnerKeySet = true;
    }
  }
  if (OwnerKeySet) return;  // the owner check goes on from the owner RC4 key
  EncryptionKey = ComputeFileKey(FUserPassword);
}

bool TPDFSecurityCore::CheckUserPassword(const std::string &Password) {
  // Without an /Encrypt dictionary only the empty password is accepted.
  if (GetEncrypted() == TPDFEncrypted::peDecrypted) return Password.empty();
  if (!Supported()) return false;
  SetStrength();
  if (FEncryption.R >= 5) return CheckUserR56(Password);
  FUserPassword = Password;
  FOwnerPassword.clear();
  // A non-empty OwnerKey, or an empty UserKey, makes ComputeKeys compute the file key from
  // FUserPassword.
  OwnerKey = FEncryption.O;
  UserKey.clear();
  ComputeKeys();
  const std::string U = ComputeUValue(EncryptionKey);
  // Revision 2 at 40 bits compares all 32 bytes. Every other case compares the first 16, and a U
  // shorter than 16 fails.
  if (FEncryption.Length == 40 && FEncryption.R < 3) return U == FEncryption.U;
  return FEncryption.U.size() >= 16 && U.compare(0, 16, FEncryption.U, 0, 16) == 0;
}

bool TPDFSecurityCore::CheckOwnerPassword(const std::string &Password) {
  if (GetEncrypted() == TPDFEncrypted::peDecrypted) return Password.empty();
  if (!Supported()) return false;
  SetStrength();
  if (FEncryption.R >= 5) return CheckOwnerR56(Password);
  FOwnerPassword = Password;
  FUserPassword = Password;
  OwnerKey.clear();
  UserKey = FEncryption.U;
  // Setting both passwords and clearing OwnerKey sends ComputeKeys down the owner path.
  if (UserKey.empty()) UserKey = std::string(1, '\0');  // only marks the owner pass
  ComputeKeys();
  const std::string Key = EncryptionKey;
  std::string User;
  // The owner RC4 key decrypts O back to the padded user password. R 2 needs one pass. Higher
  // revisions need twenty passes with the key XORed by 19 down to 0, the reverse of the order used
  // to encrypt.
  if (FEncryption.R == 2) {
    User = glue::Rc4(Key, FEncryption.O);
  } else {
    User = FEncryption.O;
    for (int i = 19; i >= 0; --i) User = glue::Rc4(Xored(Key, i), User);
  }
  // The recovered bytes are checked as a user password, which also leaves the file key in
  // EncryptionKey.
  return CheckUserPassword(User);
}

std::string TPDFSecurityCore::HashR5(const std::string &Password, const std::string &Salt, const std::string &Extra) {
  // Revision 5 is a single SHA-256 of the password, the salt and the extra bytes.
  return glue::Sha256(Password + Salt + Extra);
}

std::string TPDFSecurityCore::HashR6(const std::string &Password, const std::string &Salt, const std::string &Extra) {
  std::string K = glue::Sha256(Password + Salt + Extra);
  // Each round repeats the password, K and Extra 64 times. It then encrypts them with AES-CBC,
  // using K's first 16 bytes as key and the next 16 as IV. The sum of the first 16 ciphertext
  // bytes mod 3 picks SHA-256, -384 or -512.
  for (int k = 1;; ++k) {
    std::string Unit = Password + K + Extra;
    std::string K1;
    K1.reserve(Unit.size() * 64);
    for (int i = 0; i < 64; ++i) K1 += Unit;
    std::string E = glue::AesCbcEncrypt(K.substr(0, 16), K.substr(16, 16), K1);
    if (E.size() < 16) return std::string();  // cannot happen: K1 is a whole number of blocks
    unsigned Sum = 0;
    for (int i = 0; i < 16; ++i) Sum += static_cast<unsigned char>(E[i]);
    switch (Sum % 3) {
      case 0: K = glue::Sha256(E); break;
      case 1: K = glue::Sha384(E); break;
      default: K = glue::Sha512(E); break;
    }
    const int Last = static_cast<unsigned char>(E.back());
    // At least 64 rounds run. After that the loop stops once the last ciphertext byte is at most k
    // - 32: at round 64, a last byte of 32 or less ends it.
    if (k >= 64 && Last <= k - 32) break;
  }
  // SHA-384 and SHA-512 results are cut to 32 bytes.
  return K.substr(0, 32);
}

namespace {
std::string Hash56(int R, const std::string &Pw, const std::string &Salt, const std::string &Extra) {
  // Revision 6 uses the iterated hash; any other revision reaching here uses the single SHA-256.
  return R == 6 ? TPDFSecurityCore::HashR6(Pw, Salt, Extra) : TPDFSecurityCore::HashR5(Pw, Salt, Extra);
}
}  // namespace

bool TPDFSecurityCore::CheckUserR56(const std::string &Password) {
  // Passwords are cut to 127 bytes before hashing.
  const std::string Pw = Password.substr(0, std::min<size_t>(127, Password.size()));
  const std::string &U = FEncryption.U;
  if (U.size() < 32) return false;
  // U holds a 32-byte hash, then an 8-byte check salt at 32 and an 8-byte key salt at 40. Slice
  // gives empty salts when U is shorter.
  if (Hash56(FEncryption.R, Pw, Slice(U, 32, 8), "") != U.substr(0, 32)) return false;
  const std::string Inter = Hash56(FEncryption.R, Pw, Slice(U, 40, 8), "");
  // The key-salt hash unwraps UE with AES-CBC under a zero IV, giving the file key; ApplyPerms
  // then reads Perms under it.
  EncryptionKey = glue::AesCbcDecrypt(Inter, std::string(16, '\0'), FEncryption.UE);
  ApplyPerms();
  return true;
}

bool TPDFSecurityCore::CheckOwnerR56(const std::string &Password) {
  const std::string Pw = Password.substr(0, std::min<size_t>(127, Password.size()));
  const std::string &O = FEncryption.O;
  if (O.size() < 32) return false;
  // The owner hashes take the first 48 bytes of U as extra input.
  const std::string Extra = Slice(FEncryption.U, 0, 48);
  if (Hash56(FEncryption.R, Pw, Slice(O, 32, 8), Extra) != O.substr(0, 32)) return false;
  const std::string Inter = Hash56(FEncryption.R, Pw, Slice(O, 40, 8), Extra);
  EncryptionKey = glue::AesCbcDecrypt(Inter, std::string(16, '\0'), FEncryption.OE);
  ApplyPerms();
  return true;
}

void TPDFSecurityCore::ApplyPerms() {
  // Perms can be decrypted only with a 32-byte key. The plaintext must hold at least 12 bytes with
  // "adb" at offset 9; otherwise /P stays as read.
  if (EncryptionKey.size() != 32) return;
  const std::string Plain = glue::AesCbcDecrypt(EncryptionKey, std::string(16, '\0'), FEncryption.Perms.substr(0, 16));
  if (Plain.size() < 12) return;
  if (Plain.find("adb") != 9) return;
  uint32_t V = 0;
  // Bytes 0 to 3 are read little-endian: FC FF FF FF gives 0xFFFFFFFC.
  for (int i = 3; i >= 0; --i) V = (V << 8) | static_cast<unsigned char>(Plain[i]);
  FEncryption.P = static_cast<int32_t>(V);
  PermKey = V;  // the permission sets are not derived again
}

TPDFEncrypted TPDFSecurityCore::GetEncrypted() const {
  if (!FEncryption.DictionaryPresent) return TPDFEncrypted::peDecrypted;
  // V is stored only when ReadEncryptDict recognised the filter and revision, so a dictionary it
  // did not understand counts as unknown encryption.
  return FEncryption.V != 0 ? TPDFEncrypted::peEncrypted : TPDFEncrypted::peUnknownEncryption;
}

int TPDFSecurityCore::ApplyPassword(const std::u16string &Password) {
  return ApplyPasswordBytes(PasswordBytesForRevision(Password, FEncryption.R));
}

int TPDFSecurityCore::ApplyPasswordBytes(const std::string &Password) {
  FIsUserPassword = FIsOwnerPassword = false;
  bool User = CheckUserPassword(Password), Owner = false;
  if (User) {
    // The same bytes may be the owner password as well (an empty owner
    // password, or one equal to the user password): whoever gives it is the
    // owner. Both checks leave the same file key; the user's is kept.
    const std::string Key = EncryptionKey;
    Owner = CheckOwnerPassword(Password);
    EncryptionKey = Key;
  } else {
    // The owner check still runs after a failed user check, since the owner password can differ
    // from the user password.
    Owner = CheckOwnerPassword(Password);
  }
  // 2 means owner, 1 means user only, 0 means neither.
  const int Result = Owner ? 2 : User ? 1 : 0;
  if (Result != 0) {
    FIsUserPassword = User;
    FIsOwnerPassword = Owner;
    FPassword = Password;
    IndObjEncKey = EncryptionKey;
    // Without a dictionary the empty password succeeds, yet FMatched stays false.
    FMatched = GetEncrypted() == TPDFEncrypted::peEncrypted;
  } else {
    FPassword.clear();
    // With IndObjEncKey empty, ObjectKey returns empty and the walks leave the data unchanged.
    IndObjEncKey.clear();
    FMatched = false;
  }
  return Result;
}

std::string TPDFSecurityCore::ObjectKey(int32_t ObjNum, int32_t GenNum) const {
  // The /Encrypt dictionary itself gets no key, so its strings are never transformed.
  if (FEncryption.DictionaryObjNum != 0 && ObjNum == FEncryption.DictionaryObjNum) return std::string();
  if (IndObjEncKey.empty()) return std::string();
  // AES-256 uses the file key unchanged for every object.
  if (FEncryption.Algorithm == TPDFEncryptionAlgorithm::eaAES256) return IndObjEncKey;
  // The input is the file key, the low three bytes of the object number and two of the generation,
  // plus "sAlT" for AES-128. The MD5 result is cut to the key length plus 5, at most 16: a 5-byte
  // key gives 10 bytes.
  std::string In = IndObjEncKey;
  const uint32_t N = static_cast<uint32_t>(ObjNum), G = static_cast<uint32_t>(GenNum);
  In += static_cast<char>(N & 0xFF);
  In += static_cast<char>((N >> 8) & 0xFF);
  In += static_cast<char>((N >> 16) & 0xFF);
  In += static_cast<char>(G & 0xFF);
  In += static_cast<char>((G >> 8) & 0xFF);
  if (FEncryption.Algorithm == TPDFEncryptionAlgorithm::eaAES128) In += "sAlT";
  const size_t n = std::min<size_t>(IndObjEncKey.size() + 5, 16);
  return glue::Md5(In).substr(0, n);
}

bool TPDFSecurityCore::InClear(TPDFCryptTarget Target) const {
  return Target == TPDFCryptTarget::String ? FEncryption.StringsInClear : FEncryption.StreamsInClear;
}

std::string TPDFSecurityCore::DecryptBytes(const std::string &Key, const std::string &Data,
                                           TPDFCryptTarget Target) const {
  // An empty key, or Identity for this kind of data, returns the data unchanged.
  if (Key.empty() || InClear(Target)) return Data;
  if (FEncryption.Algorithm == TPDFEncryptionAlgorithm::eaRC4) return glue::Rc4(Key, Data);
  return glue::AesDecryptWithIV(Key, Data);
}

std::string TPDFSecurityCore::EncryptBytes(const std::string &Key, const std::string &Data,
                                           TPDFCryptTarget Target) const {
  if (Key.empty() || InClear(Target)) return Data;
  if (FEncryption.Algorithm == TPDFEncryptionAlgorithm::eaRC4) return glue::Rc4(Key, Data);
  return glue::AesEncryptWithIV(Key, Data);
}

void TPDFSecurityCore::ReadEncryptDict(TPDFDictionary *Dict, int32_t DictObjNum, const TPDFFindObjectEvent &Find) {
  const bool Present = FEncryption.DictionaryPresent;
  // Everything returns to defaults except whether a dictionary was ever seen, so a later call with
  // nullptr still reports a dictionary.
  FEncryption = TPDFEncryption();
  FEncryption.DictionaryPresent = Present || Dict != nullptr;
  FEncryption.Extracted = true;
  FEncryption.DictionaryObjNum = DictObjNum;
  if (!Dict) {
    DerivePermissions();
    return;
  }
  const std::string Filter = PDFEntryName(Dict, "Filter", {}, Find);
  const int32_t V = PDFEntryInteger(Dict, "V", 0, Find);
  const int32_t R = PDFEntryInteger(Dict, "R", 0, Find);
  // /Length is read as an optional integer so that absent and 0 can be told apart.
  const std::optional<int32_t> TopLengthEntry = PDFIntegerOf(PDFEntry(Dict, "Length", Find));
  const bool HasLength = TopLengthEntry.has_value();
  const int32_t TopLength = TopLengthEntry.value_or(0);
  FEncryption.RawV = V;
  auto StoreCommon = [&]() {
    FEncryption.R = R;
    FEncryption.V = V;
    FEncryption.O = PDFEntryString(Dict, "O", Find).value_or("");
    FEncryption.U = PDFEntryString(Dict, "U", Find).value_or("");
    FEncryption.P = PermissionBits(PDFEntry(Dict, "P", Find));
  };
  auto StoreAES256 = [&]() {
    FEncryption.OE = PDFEntryString(Dict, "OE", Find).value_or("");
    FEncryption.UE = PDFEntryString(Dict, "UE", Find).value_or("");
    FEncryption.Perms = PDFEntryString(Dict, "Perms", Find).value_or("");
    FEncryption.Algorithm = TPDFEncryptionAlgorithm::eaAES256;
    FEncryption.Length = 256;
  };
  if (Filter == "Standard") {
    // Only the Standard filter is read. V 1 or 2 with R 2 or 3 is RC4 at 40 bits, unless V 2 gives
    // /Length.
    if ((V == 1 || V == 2) && (R == 2 || R == 3)) {
      StoreCommon();
      FEncryption.Length = 40;
      // A missing /Length means 40 bits, the standard's default.
      if (V == 2 && HasLength) FEncryption.Length = TopLength;
    } else if ((V == 4 && R == 4) || (V == 5 && (R == 5 || R == 6))) {
      FEncryption.EncryptMetadata = PDFEntryBoolean(Dict, "EncryptMetadata", true, Find);
      // Strings and streams may each name the crypt filter or /Identity (the
      // default); one filter of CF serves whichever kind is encrypted.
      const std::string StrF = PDFEntryName(Dict, "StrF", "Identity", Find);
      const std::string StmF = PDFEntryName(Dict, "StmF", "Identity", Find);
      const std::string Named = StmF != "Identity" ? StmF : StrF;
      // True when at most one filter name other than Identity is used: StmF StdCF with StrF
      // Identity qualifies, StmF A with StrF B does not.
      const bool OneFilter =
          Named != "Identity" && (StrF == Named || StrF == "Identity") && (StmF == Named || StmF == "Identity");
      TPDFDictionary *CF = PDFEntryDictionary(Dict, "CF", Find);
      TPDFDictionary *Std = OneFilter ? PDFEntryDictionary(CF, Named, Find) : nullptr;
      FEncryption.StringsInClear = StrF == "Identity";
      FEncryption.StreamsInClear = StmF == "Identity";
      if (StrF == "Identity" && StmF == "Identity") {
        // Nothing is encrypted; a password given is still checked with the
        // revision's key length.
        StoreCommon();
        if (V == 5) {
          StoreAES256();
        } else {
          // /Length is used when it lies in 40..128; otherwise the length is 128.
          FEncryption.Length = HasLength && TopLength >= 40 && TopLength <= 128 ? TopLength : 128;
        }
      } else if (Std) {
        const std::string CFM = PDFEntryName(Std, "CFM", {}, Find);
        const std::optional<int32_t> CFLengthEntry = PDFIntegerOf(PDFEntry(Std, "Length", Find));
        const bool HasCFLength = CFLengthEntry.has_value();
        const int64_t CFLength = CFLengthEntry.value_or(0);
        // An unknown CFM leaves V unstored, so GetEncrypted reports unknown encryption.
        if (V == 4 && CFM == "AESV2") {
          StoreCommon();
          FEncryption.Algorithm = TPDFEncryptionAlgorithm::eaAES128;
          FEncryption.Length = 128;
        } else if (V == 4 && CFM == "V2") {
          StoreCommon();
          // One rule for both roads: below 40 the value counts bytes, else bits.
          if (HasCFLength && CFLength > 0)
            FEncryption.Length = static_cast<int32_t>(CFLength < 40 ? CFLength * 8 : CFLength);
          else
            FEncryption.Length = HasLength && TopLength > 0 ? TopLength : 40;
        } else if (V == 5 && CFM == "AESV3") {
          StoreCommon();
          StoreAES256();
        }
      }
    }
  }
  // Permissions are derived in every case, from the default P when the dictionary was not
  // understood.
  DerivePermissions();
}

void TPDFSecurityCore::DecryptItem(const std::string &Key, TPDFObject *Obj, const TPDFSecurityPolicy &Policy) const {
  Walk(Key, Obj, Policy, false, 0);
}

void TPDFSecurityCore::EncryptItem(const std::string &Key, TPDFObject *Obj, const TPDFSecurityPolicy &Policy) const {
  Walk(Key, Obj, Policy, true, 0);
}

bool TPDFSecurityCore::LeavesStreamAlone(const TPDFStream *Stream, const TPDFSecurityPolicy &Policy) const {
  const std::string Type = PDFEntryName(Stream->Dictionary(), "Type");
  // XRef streams, and Metadata streams kept unencrypted, are left untouched when the policy asks.
  if (Policy.SkipXRefStreams && Type == "XRef") return true;
  return Policy.SkipClearMetadata && !FEncryption.EncryptMetadata && Type == "Metadata";
}

void TPDFSecurityCore::Walk(const std::string &Key, TPDFObject *Obj, const TPDFSecurityPolicy &Policy, bool Encrypt,
                            int Depth) const {
  // The bound matches the parser's nesting limit, so recursion stops after PDFMaxObjectNesting
  // levels.
  if (!Obj || Key.empty() || Depth > PDFMaxObjectNesting) return;
  switch (Obj->Kind()) {
    case TPDFObjectKind::String: {
      TPDFString *S = static_cast<TPDFString *>(Obj);
      S->SetTo(Encrypt ? EncryptBytes(Key, S->AsString(), TPDFCryptTarget::String)
                       : DecryptBytes(Key, S->AsString(), TPDFCryptTarget::String));
      break;
    }
    case TPDFObjectKind::Array: {
      TPDFArray *A = static_cast<TPDFArray *>(Obj);
      // References fall to the default case and are not followed.
      for (int32_t i = 0; i < A->GetCount(); ++i) Walk(Key, A->GetItem(i), Policy, Encrypt, Depth + 1);
      break;
    }
    case TPDFObjectKind::Dictionary: {
      TPDFDictionary *D = static_cast<TPDFDictionary *>(Obj);
      // Only values are visited; names never reach the String case.
      for (int32_t i = 0; i < D->GetCount(); ++i) Walk(Key, D->GetEntry(i).Value, Policy, Encrypt, Depth + 1);
      break;
    }
    case TPDFObjectKind::Stream: {
      TPDFStream *St = static_cast<TPDFStream *>(Obj);
      TPDFDictionary *D = St->Dictionary();
      // A skipped stream also keeps its dictionary's strings unchanged.
      if (LeavesStreamAlone(St, Policy)) return;
      St->SetStream(Encrypt ? EncryptBytes(Key, St->Stream(), TPDFCryptTarget::Stream)
                            : DecryptBytes(Key, St->Stream(), TPDFCryptTarget::Stream));
      // The dictionary is not part of the stream data, so it is walked separately, one level
      // deeper.
      Walk(Key, D, Policy, Encrypt, Depth + 1);
      break;
    }
    default: break;
  }
}

}  // namespace kfv
