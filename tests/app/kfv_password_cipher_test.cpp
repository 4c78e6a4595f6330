/*
 * Checks TKFVPasswordCipher: LoadOrCreateKey makes a 32-byte key file readable by its owner only,
 * or reuses one, and refuses a file of another size, a link or a path whose folder is missing.
 * Encrypt gives kfv1: text that differs on each call; Decrypt returns unprefixed text unchanged
 * and an empty string for any value it cannot open.
 */
#include "app/kfv_password_cipher.h"
#include "kfv_test_support.h"

namespace {

TEST(PasswordCipherTest, KeyFileIsPrivateAndSharedByLaterStarts) {
  QTemporaryDir dir;
  const QString keyFile = dir.path() + QStringLiteral("/KFVDocKey.bin");
  TKFVPasswordCipher first;
  ASSERT_TRUE(first.LoadOrCreateKey(keyFile));
  EXPECT_EQ(Mode(keyFile), 0600);
  EXPECT_EQ(QFileInfo(keyFile).size(), 32);

  const QString stored = first.Encrypt(QStringLiteral("s3cret"));
  EXPECT_TRUE(stored.startsWith(QStringLiteral("kfv1:")));
  EXPECT_NE(first.Encrypt(QStringLiteral("s3cret")), stored);  // a fresh nonce each time
  EXPECT_EQ(first.Encrypt(QString()), QString());

  TKFVPasswordCipher later;
  ASSERT_TRUE(later.LoadOrCreateKey(keyFile));
  EXPECT_EQ(later.Decrypt(stored), QStringLiteral("s3cret"));
  // Text without the kfv1: prefix is taken as stored in the clear.
  EXPECT_EQ(later.Decrypt(QStringLiteral("plain old")), QStringLiteral("plain old"));

  // Another key, a changed byte or a cut value: empty, never an error.
  TKFVPasswordCipher other;
  ASSERT_TRUE(other.LoadOrCreateKey(dir.path() + QStringLiteral("/other.bin")));
  EXPECT_EQ(other.Decrypt(stored), QString());
  QString flipped = stored;
  // Index 10 lies past the five-character prefix, inside the encoded body; toggling between A and
  // B always changes it.
  flipped[10] = flipped[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  EXPECT_EQ(later.Decrypt(flipped), QString());
  EXPECT_EQ(later.Decrypt(stored.left(12)), QString());
  EXPECT_EQ(later.Decrypt(QStringLiteral("kfv1:!!!not base64!!!")), QString());
}

TEST(PasswordCipherTest, UnusableKeyFileStoresNothing) {
  QTemporaryDir dir;
  const QString shortKey = dir.path() + QStringLiteral("/short.bin");
  QFile f(shortKey);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("too short");
  f.close();
  TKFVPasswordCipher c;
  EXPECT_FALSE(c.LoadOrCreateKey(shortKey));
  EXPECT_EQ(c.Encrypt(QStringLiteral("pw")), QString());  // never the clear text
  EXPECT_EQ(c.Decrypt(QStringLiteral("kfv1:AAAA")), QString());
  // 9 is the length of "too short": the refused file is not rewritten.
  EXPECT_EQ(QFileInfo(shortKey).size(), 9);  // left as found

  // A link is not followed to a key somewhere else.
  TKFVPasswordCipher real;
  ASSERT_TRUE(real.LoadOrCreateKey(dir.path() + QStringLiteral("/real.bin")));
  ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/real.bin"), dir.path() + QStringLiteral("/link.bin")));
  // c reuses the cipher whose load failed; the link points at a valid key, yet is still refused.
  EXPECT_FALSE(c.LoadOrCreateKey(dir.path() + QStringLiteral("/link.bin")));
  EXPECT_FALSE(c.LoadOrCreateKey(dir.path() + QStringLiteral("/no/folder/key.bin")));
}

}  // namespace
