// Key computations of the standard security handler against values that
// qpdf wrote (tests/engine/core/data/make_encrypted_fixtures.sh): the O, U,
// OE, UE and Perms of each revision and the file key qpdf reports.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/pdf_structure.h"
#include "engine/core/security_handler.h"
#include "tests/engine/core/test_bytes.h"

using namespace kfv;

namespace {

using kfv::test_bytes::Hex;
using kfv::test_bytes::Unhex;

// One fixture per revision: hex for O, U, OE, UE and Perms as qpdf wrote them, plus the file key
// qpdf reports. Revisions 2 to 4 leave OE, UE and Perms as empty strings, which Unhex turns into
// empty byte strings.
struct Vector {
  const char *Name;
  int R, V, Length;
  TPDFEncryptionAlgorithm Alg;
  bool EncryptMetadata;
  const char *O, *U, *OE, *UE, *Perms, *Key;
};

// Unhex in MakeCore turns these 32 hex digits into the 16 bytes handed to SetFileID, and every
// vector was written with this same ID.
const char *kID = "0123456789abcdef0123456789abcdef";

// Later tests pick entries by position: [0] is revision 2 with RC4-40, [2] AES-128, [3] revision 5
// and [4] revision 6. Reordering the table changes what those tests check.
const Vector kVectors[] = {
    {"r2_rc4_40", 2, 1, 40, TPDFEncryptionAlgorithm::eaRC4, true,
     "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
     "80fc3da3cb96a4ce9b8e9e6e4b1714fbc10e41c2cfbfb235edef6bec4c4a6630", "", "", "", "c65fb88361"},
    {"r3_rc4_128", 3, 2, 128, TPDFEncryptionAlgorithm::eaRC4, true,
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "bb5a1876ea714b9f85467bc7af435b7a0122456a91bae5134273a6db134c87c4", "", "", "",
     "7804df64eb2d3c077e4fef62f2550c94"},
    {"r4_aes128_clearmeta", 4, 4, 128, TPDFEncryptionAlgorithm::eaAES128, false,
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "fdba046123ff5432880f2c66c6d776c60122456a91bae5134273a6db134c87c4", "", "", "",
     "9eee2f0c36fbef87c947af22c04e3223"},
    {"r5_aes256", 5, 5, 256, TPDFEncryptionAlgorithm::eaAES256, true,
     "fd9877422e4b6d7d74394591634832376834d2ca75ce3a3db05c03a4db739fac628c483a5707a386192ce15676d5e766",
     "7fe4c2571b6aaa3765c62407a8038d04be9c4036f07c95fc26308f3e9d18450450d75d721e42da5220c1b3978c58575e",
     "0f5dd2242880952194ba727397ee1268e88c1d4886aa495a154ac4acb379a04a",
     "de4828aa3021ddbe1174ede18c76648e442b962f433dfe35782d2699514e0c80", "2116ccf234587b5e9363d3c92c747386",
     "4b36d3f800bac11388a8e3fe4f6f58e57688b002802baec557e3250d3643cd89"},
    {"r6_aes256", 6, 5, 256, TPDFEncryptionAlgorithm::eaAES256, true,
     "8dc1215644737bfe42bf2db7fffadd30768e195402c9931ea131a4d6d71f79a64d04613038bf416eb1a7539b30152855",
     "9e01933bdbb458ea115cd331b71cae4e22d04c448e972ce573870e545c5befae670e556351ab4d8a2cb2338c31683439",
     "787b5e43c7f72cf93e87992a18bda4abcacdcf77191d072f3045b998cd3fb893",
     "3e6f9dde1d9f275fc47322ec7c4e71faf72ca9f95c23f3b967ad1eeb6c9b7d63", "bcaeda601e0a965b93cfdde1fc1ee21d",
     "7d2655414b0357b3552c12447fd3e5abe2077c9966dc1edbc736921f549c4efb"},
};

// Fills the encryption record directly, as if an Encrypt dictionary had been read, instead of
// parsing one through ReadEncryptDict. A fresh core per call matters because ApplyPassword leaves
// its file key in IndObjEncKey.
TPDFSecurityCore MakeCore(const Vector &v) {
  TPDFSecurityCore C;
  TPDFEncryption &E = C.Encryption();
  E.DictionaryPresent = E.Extracted = true;
  E.R = v.R;
  E.V = E.RawV = v.V;
  E.Length = v.Length;
  E.Algorithm = v.Alg;
  E.EncryptMetadata = v.EncryptMetadata;
  E.O = Unhex(v.O);
  E.U = Unhex(v.U);
  E.OE = Unhex(v.OE);
  E.UE = Unhex(v.UE);
  E.Perms = Unhex(v.Perms);
  E.P = v.R >= 5 ? 0 : -4;  // revisions 5 and 6 take P from Perms
  C.SetFileID(Unhex(kID));
  return C;
}

}  // namespace

// Each vector is opened three times on separate cores. The user password returns 1 and the owner
// password returns 2, both with the same file key. A wrong password returns 0 and leaves the key
// empty, and so does the empty password.
TEST(SecurityHandler, UserAndOwnerPasswordsGiveQpdfFileKey) {
  for (const Vector &v : kVectors) {
    SCOPED_TRACE(v.Name);
    TPDFSecurityCore C = MakeCore(v);
    EXPECT_EQ(C.ApplyPassword(u"user"), 1);
    EXPECT_EQ(Hex(C.IndObjEncKey), v.Key);
    EXPECT_TRUE(C.IsUserPassword());
    TPDFSecurityCore C2 = MakeCore(v);
    EXPECT_EQ(C2.ApplyPassword(u"owner"), 2);
    EXPECT_EQ(Hex(C2.IndObjEncKey), v.Key);
    EXPECT_TRUE(C2.IsOwnerPassword());
    TPDFSecurityCore C3 = MakeCore(v);
    EXPECT_EQ(C3.ApplyPassword(u"wrong"), 0);
    EXPECT_TRUE(C3.IndObjEncKey.empty());
    EXPECT_EQ(C3.ApplyPassword(u""), 0);
    // MakeCore starts P at 0 for these revisions, so finding -4 here shows ApplyPassword read it
    // from the decrypted Perms.
    if (v.R >= 5) EXPECT_EQ(C.Encryption().P, -4);  // from Perms ("adb" at 9)
  }
}

// U and O hold a 32-byte hash followed by an 8-byte validation salt at bytes 32 to 39. Rehashing
// the password with that salt must give back the first 32 bytes. The owner hash also takes the
// first 48 bytes of U as extra input.
TEST(SecurityHandler, Revision6HashMatchesStoredValues) {
  const Vector &v = kVectors[4];
  const std::string U = Unhex(v.U), O = Unhex(v.O);
  EXPECT_EQ(TPDFSecurityCore::HashR6("user", U.substr(32, 8), ""), U.substr(0, 32));
  EXPECT_EQ(TPDFSecurityCore::HashR6("owner", O.substr(32, 8), U.substr(0, 48)), O.substr(0, 32));
  const Vector &v5 = kVectors[3];
  const std::string U5 = Unhex(v5.U);
  EXPECT_EQ(TPDFSecurityCore::HashR5("user", U5.substr(32, 8), ""), U5.substr(0, 32));
}

TEST(SecurityHandler, ObjectKeys) {
  // Algorithm 1: MD5 of key, 3 bytes of number, 2 of generation ("sAlT" for AES-128).
  TPDFSecurityCore C = MakeCore(kVectors[0]);
  ASSERT_EQ(C.ApplyPassword(u"user"), 1);
  // Revision 2 at 40 bits has a 5-byte file key, so the key plus 3 number and 2 generation bytes
  // stays below the 16-byte cap.
  EXPECT_EQ(C.ObjectKey(12, 0).size(), 10u);  // min(5 + 5, 16)
  TPDFSecurityCore A = MakeCore(kVectors[2]);
  ASSERT_EQ(A.ApplyPassword(u"user"), 1);
  // With a 16-byte key, 16 + 5 = 21 bytes are capped at 16.
  EXPECT_EQ(A.ObjectKey(12, 0).size(), 16u);
  // The generation is part of the hashed input, so generation 1 gives a different key.
  EXPECT_NE(A.ObjectKey(12, 0), A.ObjectKey(12, 1));
  TPDFSecurityCore B = MakeCore(kVectors[4]);
  ASSERT_EQ(B.ApplyPassword(u"user"), 1);
  EXPECT_EQ(B.ObjectKey(12, 0), B.IndObjEncKey);  // AES-256 uses the file key itself
  // The Encrypt dictionary's own object gets no key.
  A.Encryption().DictionaryObjNum = 12;
  // Once object 12 is recorded as the Encrypt dictionary, ObjectKey returns an empty key for it
  // even though it returned a full key just above.
  EXPECT_TRUE(A.ObjectKey(12, 0).empty());
}

// AES data starts with a 16-byte IV followed by whole padded blocks. 16 bytes hold no block and 31
// leave a partial one, so both come out empty. A real EncryptBytes result round-trips.
TEST(SecurityHandler, BadAesDataDecryptsToEmpty) {
  TPDFSecurityCore A = MakeCore(kVectors[2]);
  ASSERT_EQ(A.ApplyPassword(u"user"), 1);
  const std::string K = A.ObjectKey(5, 0);
  EXPECT_EQ(A.DecryptBytes(K, std::string(16, 'x'), TPDFCryptTarget::Stream), "");
  EXPECT_EQ(A.DecryptBytes(K, std::string(31, 'x'), TPDFCryptTarget::Stream), "");
  const std::string Enc = A.EncryptBytes(K, "plain text", TPDFCryptTarget::Stream);
  EXPECT_EQ(A.DecryptBytes(K, Enc, TPDFCryptTarget::Stream), "plain text");
}

// Up to revision 4 the password maps to single bytes: é becomes 0xE9, € becomes 0x80 and an
// unmappable character becomes '?'. Revision 6 uses UTF-8. PadPassword keeps only the first 32
// bytes of a longer password.
TEST(SecurityHandler, PasswordBytesPerRevision) {
  EXPECT_EQ(PasswordBytesForRevision(u"h\u00e9llo", 4), "h\xe9llo");
  EXPECT_EQ(PasswordBytesForRevision(u"h\u00e9llo", 6), "h\xc3\xa9llo");
  EXPECT_EQ(PasswordBytesForRevision(u"\u20ac", 3), "\x80");
  EXPECT_EQ(PasswordBytesForRevision(u"\u4e00", 3), "?");
  EXPECT_EQ(TPDFSecurityCore::PadPassword(std::string(40, 'a')), std::string(32, 'a'));
}

// A core with no encryption data accepts only the empty user password, and also accepts the empty
// owner password.
TEST(SecurityHandler, UnencryptedAnswersOnlyTheEmptyPassword) {
  TPDFSecurityCore C;
  EXPECT_TRUE(C.CheckUserPassword(""));
  EXPECT_FALSE(C.CheckUserPassword("x"));
  EXPECT_TRUE(C.CheckOwnerPassword(""));
}

TEST(SecurityHandler, IdentityCryptFiltersLeaveTheirKindAlone) {
  // StrF /Identity with StmF naming a filter of CF by another name than StdCF.
  TPDFStructure S;
  TPDFObject *D = S.Decode(
      "<< /Filter /Standard /V 4 /R 4 /O <00> /U <00> /P -4 /StrF /Identity /StmF /MyCF"
      " /CF << /MyCF << /CFM /AESV2 /Length 16 >> >> >>");
  TPDFSecurityCore C;
  C.ReadEncryptDict(PDFCast<TPDFDictionary>(D), 0);
  EXPECT_EQ(C.Encryption().V, 4);
  EXPECT_EQ(C.Encryption().Algorithm, TPDFEncryptionAlgorithm::eaAES128);
  // /StrF /Identity leaves strings clear, while /StmF resolves through /CF to the AESV2 filter
  // named MyCF, giving AES-128 for streams.
  EXPECT_TRUE(C.Encryption().StringsInClear);
  EXPECT_FALSE(C.Encryption().StreamsInClear);
  const std::string K(16, '\x11'), Data(32, 'x');
  // With strings clear, the String target returns the bytes unchanged, whatever the key.
  EXPECT_EQ(C.DecryptBytes(K, Data, TPDFCryptTarget::String), Data);
  EXPECT_NE(C.DecryptBytes(K, Data, TPDFCryptTarget::Stream), Data);

  // Decrypting an object walks each kind by its own filter: here the stream
  // data is decrypted (32 bytes of AES are 16 of IV and one padded block:
  // never the same 32 bytes) and the string in its dictionary stays as written.
  TPDFDictionary *SD = PDFCast<TPDFDictionary>(S.Decode("<< /Note (kept) >>"));
  TPDFStream *St = S.NewStreamWithDict(Data, SD);
  C.DecryptItem(K, St, TPDFSecurityPolicy{});
  EXPECT_NE(St->Stream(), Data);
  EXPECT_EQ(PDFCast<TPDFString>(SD->FindValueByKeyName("Note"))->AsString(), "kept");

  // The other way round: the stream stays, the string is decrypted.
  TPDFObject *D2 = S.Decode(
      "<< /Filter /Standard /V 4 /R 4 /O <00> /U <00> /P -4 /StrF /StdCF /StmF /Identity"
      " /CF << /StdCF << /CFM /V2 /Length 16 >> >> >>");
  // Reading a second dictionary into the same core replaces the first one's settings: strings now
  // use the V2 filter and streams Identity, as the checks below show.
  C.ReadEncryptDict(PDFCast<TPDFDictionary>(D2), 0);
  TPDFDictionary *SD2 = PDFCast<TPDFDictionary>(S.Decode("<< /Note (kept) >>"));
  TPDFStream *St2 = S.NewStreamWithDict(Data, SD2);
  C.DecryptItem(K, St2, TPDFSecurityPolicy{});
  EXPECT_EQ(St2->Stream(), Data);
  EXPECT_NE(PDFCast<TPDFString>(SD2->FindValueByKeyName("Note"))->AsString(), "kept");
}

// Each case builds a revision 3 dictionary with one writing of /P and checks both the signed P and
// the unsigned PermKey.
TEST(SecurityHandler, PIsReadAsA32BitPattern) {
  // The key takes /P's four low-order bytes (ISO 32000-1 7.6.3.3, algorithm
  // 2): signed and unsigned writings of one pattern read alike (by hand:
  // 4294965460 = 2^32 - 1836, 4294967292 = 2^32 - 4).
  const struct {
    const char *P;
    int32_t Want;
  } Cases[] = {{"-1836", -1836},   {"4294965460", -1836},     {"-4", -4},       {"4294967292", -4},
               {"4294967295", -1}, {"2147483648", INT32_MIN}, {"3904.0", 3904}, {"(x)", 0}};
  for (const auto &c : Cases) {
    SCOPED_TRACE(c.P);
    TPDFStructure S;
    TPDFDictionary *D = PDFCast<TPDFDictionary>(
        S.Decode(std::string("<< /Filter /Standard /V 2 /R 3 /Length 128 /O <00> /U <00> /P ") + c.P + " >>"));
    TPDFSecurityCore C;
    C.ReadEncryptDict(D, 0);
    EXPECT_EQ(C.Encryption().P, c.Want);
    // PermKey holds the same 32 bits as P, read as unsigned.
    EXPECT_EQ(C.PermKey, static_cast<uint32_t>(c.Want));
  }
}
