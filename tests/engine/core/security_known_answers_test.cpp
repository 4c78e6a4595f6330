// Password checks of the standard security handler against values computed
// outside the engine: revision 6 hashes from an independent script
// (data/make_r6_hash_vectors.py), and 40-bit RC4 files whose O, U and keys
// this test computes with OpenSSL's MD5 and RC4.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5 and RC4 are legacy, and exactly what is needed here
#include <gtest/gtest.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <string>

#include "engine/core/pdf_document.h"
#include "engine/core/security_handler.h"
#include "engine/core/smart_pdf.h"
#include "tests/engine/core/document_test_util.h"
#include "tests/engine/core/pdf_test_writer.h"
#include "tests/engine/core/test_bytes.h"

using namespace kfv;
using kfv::test_bytes::Hex;
using kfv::test_bytes::Unhex;

namespace {

// ---------------------------------------------------------------- revision 6

struct R6Vector {
  const char *Password, *Salt, *Extra, *Hash;  // hex
};

// Printed by data/make_r6_hash_vectors.py (hashlib and the `cryptography` AES).
const R6Vector kR6[] = {
    // user password: 64 rounds, last byte of E 12
    {"75736572", "0011223344556677", "", "4b4102122facbf4d8a7162290c30a1884563e600b93b1f82dadaa00deaaab6c7"},
    // owner password with 48 bytes of U: 66 rounds, last byte of E 9
    {"6f776e6572", "8899aabbccddeeff",
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f",
     "659a6a83bf3ec2ea5519c00f85942c9a53fb5b42cc6df670213943c5f8e02fe1"},
    // empty password: 84 rounds, last byte of E 14
    {"", "0102030405060708", "", "8d1efb4f1bdbb651341704c2139de4f6be05d6d4609af56916b21646ed74825c"},
    // ends at round 64 with last byte 32: 64 rounds, last byte of E 32
    {"626f756e64617279", "0000000000000042", "", "280528019ec2785e714bf6fd3136eee781c38ad41bfc952241e27507edd6f978"},
    // ends after round 64 with last byte = round - 32: 67 rounds, last byte of E 35
    {"626f756e64617279", "000000000000000b", "", "e4a41e1adc0b2b8aadbf7fcc5e0b787a2ff37bdaf9fc5636dce3e72a34e57da8"},
    // owner, ends after round 64 with last byte = round - 32: 66 rounds, last byte of E 34
    {"6f776e6572", "0000000000000015",
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f",
     "989d1af6cf2cf9b8ee579de0e86d2eb300f70c2b10d3661433bd686bfa94d99d"},
};

// ---------------------------------------------------------------- RC4 with 40-bit keys

std::string Md5(const std::string &S) {
  unsigned char D[MD5_DIGEST_LENGTH];
  MD5(reinterpret_cast<const unsigned char *>(S.data()), S.size(), D);
  return std::string(reinterpret_cast<const char *>(D), sizeof D);
}

std::string Rc4(const std::string &Key, const std::string &Data) {
  RC4_KEY K;
  RC4_set_key(&K, static_cast<int>(Key.size()), reinterpret_cast<const unsigned char *>(Key.data()));
  std::string Out(Data.size(), '\0');
  RC4(&K, Data.size(), reinterpret_cast<const unsigned char *>(Data.data()),
      reinterpret_cast<unsigned char *>(Out.data()));
  return Out;
}

std::string XorEach(std::string Key, int I) {
  for (char &c : Key) c = static_cast<char>(c ^ I);
  return Key;
}

// The padding string of the standard security handler.
const std::string kPad = Unhex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");

std::string Padded(const std::string &Password) { return (Password + kPad).substr(0, 32); }

const std::string kID = "0123456789abcdef";
constexpr int32_t kP = -3904;  // bits 1-2 and 7-8 set as written by many tools

// Encrypt dictionary values and the file key of a 40-bit RC4 file with user
// password "user" and owner password "owner", computed here step by step.
struct Rc4Values {
  std::string O, U, Key;
};

Rc4Values Compute40(int R) {
  const size_t n = 5;
  // The owner key and O: RC4 of the padded user password; revision 3 hashes
  // 50 more times and encrypts 19 more times with the key's bytes XOR i.
  std::string D = Md5(Padded("owner"));
  if (R >= 3)
    for (int i = 0; i < 50; ++i) D = Md5(D);
  const std::string OKey = D.substr(0, n);
  Rc4Values V;
  V.O = Rc4(OKey, Padded("user"));
  if (R >= 3)
    for (int i = 1; i <= 19; ++i) V.O = Rc4(XorEach(OKey, i), V.O);
  // The file key from the padded user password, O, P and the ID.
  std::string P4;
  for (int i = 0; i < 4; ++i) P4 += static_cast<char>((static_cast<uint32_t>(kP) >> (8 * i)) & 0xFF);
  D = Md5(Padded("user") + V.O + P4 + kID);
  if (R >= 3)
    for (int i = 0; i < 50; ++i) D = Md5(D.substr(0, n));
  V.Key = D.substr(0, n);
  // U: revision 2 encrypts the padding string; revision 3 the MD5 of the
  // padding string and the ID, 20 times, followed by 16 bytes of any value.
  if (R == 2) {
    V.U = Rc4(V.Key, kPad);
  } else {
    V.U = Rc4(V.Key, Md5(kPad + kID));
    for (int i = 1; i <= 19; ++i) V.U = Rc4(XorEach(V.Key, i), V.U);
    V.U += "any sixteen byte";
  }
  return V;
}

// A one-page file with the Info /Title encrypted under object 9's key.
std::string Make40(int R, const Rc4Values &V) {
  const std::string ObjKey = Md5(V.Key + std::string("\x09\x00\x00\x00\x00", 5)).substr(0, 10);
  auto HexString = [](const std::string &S) { return "<" + Hex(S) + ">"; };
  TestPdfWriter W;
  W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  W.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  W.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  W.Obj(9, "<< /Title " + HexString(Rc4(ObjKey, "Forty-bit title")) + " >>");
  // Revision 2 as version 1 without /Length; revision 3 as version 2 with /Length 40.
  W.Obj(8, "<< /Filter /Standard " + std::string(R == 2 ? "/V 1" : "/V 2 /Length 40") + " /R " + std::to_string(R) +
               " /O " + HexString(V.O) + " /U " + HexString(V.U) + " /P " + std::to_string(kP) + " >>");
  W.Table("/Root 1 0 R /Info 9 0 R /Encrypt 8 0 R /ID [" + HexString(kID) + " " + HexString(kID) + "]");
  return W.Out;
}

// The Info title each road reads with Password, empty when it does not open.
std::string DirectTitle(const std::string &File, const std::u16string &Password) {
  doctest_util::TempFile T(File);
  TSmartPDFLink L(T.Wide(), Password, false);
  if (!L.Okay()) return "";
  const std::u16string Title = L.Doc()->GetInformation("Title");
  return std::string(Title.begin(), Title.end());
}

std::string WholeTitle(const std::string &File, const std::u16string &Password) {
  TPDFDocument D;
  if (D.LoadFromBytes(File, Password) != TBRKLoadResult::lrOkay) return "";
  TPDFDictionary *Info = PDFCast<TPDFDictionary>(D.Trailer()->FindValueByKeyName("Info", true));
  TPDFString *S = Info ? PDFCast<TPDFString>(Info->FindValueByKeyName("Title", true)) : nullptr;
  return S ? S->AsString() : "";
}

TPDFSecurityCore Core40(int R, const Rc4Values &V) {
  TPDFSecurityCore C;
  TPDFEncryption &E = C.Encryption();
  E.DictionaryPresent = E.Extracted = true;
  E.R = R;
  E.V = E.RawV = R == 2 ? 1 : 2;
  E.Length = 40;
  E.O = V.O;
  E.U = V.U;
  E.P = kP;
  C.SetFileID(kID);
  return C;
}

// The handler matches Password (1 user, 2 owner) with the expected file key,
// and both roads open the file and decrypt its title.
void ExpectOpens(int R, const Rc4Values &V, const std::u16string &Password) {
  SCOPED_TRACE(std::string(Password.begin(), Password.end()));
  TPDFSecurityCore C = Core40(R, V);
  EXPECT_EQ(C.ApplyPassword(Password), Password == u"owner" ? 2 : 1);
  EXPECT_EQ(Hex(C.IndObjEncKey), Hex(V.Key));
  const std::string File = Make40(R, V);
  EXPECT_EQ(DirectTitle(File, Password), "Forty-bit title");
  EXPECT_EQ(WholeTitle(File, Password), "Forty-bit title");
}

void ExpectRefused(int R, const Rc4Values &V, const std::u16string &Password) {
  SCOPED_TRACE(std::string(Password.begin(), Password.end()));
  EXPECT_EQ(Core40(R, V).ApplyPassword(Password), 0);
  const std::string File = Make40(R, V);
  EXPECT_EQ(DirectTitle(File, Password), "");
  EXPECT_EQ(WholeTitle(File, Password), "");
}

}  // namespace

TEST(SecurityKnownAnswers, Revision6HashOfAnIndependentScript) {
  for (const R6Vector &v : kR6) {
    SCOPED_TRACE(std::string(v.Password) + " " + v.Salt);
    EXPECT_EQ(Hex(TPDFSecurityCore::HashR6(Unhex(v.Password), Unhex(v.Salt), Unhex(v.Extra))), v.Hash);
  }
}

TEST(SecurityKnownAnswers, Revision6PasswordChecksUseTheHash) {
  // U and O made of the script's hashes: the user check hashes with U's
  // validation salt and no extra, the owner check with O's validation salt
  // and U's first 48 bytes (here the bytes 0 to 47 of the owner vector).
  auto Core = [](const std::string &U, const std::string &O) {
    TPDFSecurityCore C;
    TPDFEncryption &E = C.Encryption();
    E.DictionaryPresent = E.Extracted = true;
    E.R = 6;
    E.V = E.RawV = 5;
    E.Length = 256;
    E.Algorithm = TPDFEncryptionAlgorithm::eaAES256;
    E.U = U;
    E.O = O;
    return C;
  };
  const R6Vector &User = kR6[0], &Owner = kR6[1];
  const std::string KeySalt(8, 'k');
  TPDFSecurityCore C = Core(Unhex(User.Hash) + Unhex(User.Salt) + KeySalt, "");
  EXPECT_TRUE(C.CheckUserPassword("user"));
  EXPECT_FALSE(C.CheckUserPassword("User"));
  TPDFSecurityCore D = Core(Unhex(Owner.Extra), Unhex(Owner.Hash) + Unhex(Owner.Salt) + KeySalt);
  EXPECT_TRUE(D.CheckOwnerPassword("owner"));
  EXPECT_FALSE(D.CheckOwnerPassword("user"));
}

TEST(SecurityKnownAnswers, Revision2At40BitsComparesAllOfU) {
  const Rc4Values V = Compute40(2);
  for (const char16_t *Pw : {u"user", u"owner"}) ExpectOpens(2, V, Pw);
  // The last byte of U wrong: its first 16 bytes still match, but revision 2
  // compares all 32, on both roads and for both passwords.
  Rc4Values Bad = V;
  Bad.U.back() = static_cast<char>(Bad.U.back() ^ 1);
  for (const char16_t *Pw : {u"user", u"owner"}) ExpectRefused(2, Bad, Pw);
}

TEST(SecurityKnownAnswers, Revision3At40BitsTakesTheLongForm) {
  // 50 more MD5 rounds for both keys, 19 more RC4 passes for O and U, and U
  // compared on its first 16 bytes only (its last 16 are arbitrary here).
  const Rc4Values V = Compute40(3);
  for (const char16_t *Pw : {u"user", u"owner"}) ExpectOpens(3, V, Pw);
  ExpectRefused(3, V, u"wrong");
}
