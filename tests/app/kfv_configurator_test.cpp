/*
 * Checks that the configurator keeps its fixed-size record in a password-encrypted CMS envelope on
 * disk and reads it back byte for byte, with the openssl command line acting as a second reader
 * and writer of that envelope. Each test makes a fresh temporary home and builds a configurator,
 * whose constructor loads the settings file or creates it. It then compares the record's bytes
 * with hex literals. Damaged files, files under another passphrase and files that are too short
 * must all give the default record and be rewritten. With no passphrase or with a relative data
 * home, nothing may reach the disk.
 */
#include "app/kfv_configurator.h"
#include "kfv_test_support.h"

#include <QProcess>

namespace {

// Turns the record's ToBytes output into a QByteArray so it can be compared directly with
// QByteArray::fromHex literals and printed as hex on failure.
QByteArray Bytes(const TKFVRecConfiguration &c) {
  const auto b = c.ToBytes();
  return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

// An unreadable or missing file gives an empty array, so callers cannot tell it apart from an
// empty file.
QByteArray ReadFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only returns from this helper; the calling test goes on and fails
// later on the content it expected.
void WriteFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// The openssl command line as an independent reader and writer of the format.
QByteArray OpenSsl(const QStringList &args, const QByteArray &input = {}) {
  // Failure comes back as text starting with "openssl-" in place of output, so a caller can check
  // the prefix, as the command-line writer test does, or see the mismatch against the expected
  // bytes.
  QProcess p;
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForStarted(kKfvWaitMs)) return "openssl-not-started";
  p.write(input);
  // Closing the write channel gives openssl end of input; otherwise a command reading stdin would
  // wait out the whole timeout.
  p.closeWriteChannel();
  p.waitForFinished(kKfvWaitMs);
  return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("openssl-failed:") + p.readAllStandardError();
}

// On a first start no file exists, so the constructor writes the defaults and creates the file as
// 0600 and the config folder as 0700.
TEST(ConfiguratorTest, FirstStartWritesTheDefaultsThatReadBack) {
  KfvTempHome home;
  TKFVConfigurator first(nullptr, kShippedPassphrase);
  EXPECT_EQ(Bytes(first.Configuration), QByteArray::fromHex("0100010020035802"));
  ASSERT_TRUE(QFileInfo::exists(home.SettingsFile()));
  EXPECT_EQ(first.SettingsFile(), home.SettingsFile());
  EXPECT_EQ(Mode(home.SettingsFile()), 0600);
  EXPECT_EQ(Mode(home.AppFolder() + QStringLiteral("/config")), 0700);

  // The file is kept whole so that a second construction can be shown to only read it, leaving
  // every byte as it was.
  const QByteArray onDisk = ReadFile(home.SettingsFile());
  TKFVConfigurator second(nullptr, kShippedPassphrase);
  EXPECT_EQ(Bytes(second.Configuration), QByteArray::fromHex("0100010020035802"));
  EXPECT_EQ(ReadFile(home.SettingsFile()), onDisk);  // reading writes nothing
}

TEST(ConfiguratorTest, RecordsRoundTripByteForByte) {
  KfvTempHome home;
  // Bytes that text canonicalisation would damage: LF, CR, NUL, 0xFF.
  const QByteArray cases[] = {QByteArray::fromHex("010001000a030a02"), QByteArray::fromHex("000100000d0a0d0a"),
                              QByteArray::fromHex("01010101ffffffff"), QByteArray::fromHex("0000000001000100")};
  // A fresh writer and a fresh reader for each case force the value through the file rather than
  // through memory; -binary stops openssl from translating line endings inside the content.
  for (const QByteArray &bytes : cases) {
    TKFVConfigurator writer(nullptr, kShippedPassphrase);
    // FromBytes reads from a raw pointer, so every case holds exactly as many bytes as the default
    // record.
    writer.Configuration = TKFVRecConfiguration::FromBytes(reinterpret_cast<const uint8_t *>(bytes.constData()));
    writer.SaveConfiguration();
    TKFVConfigurator reader(nullptr, kShippedPassphrase);
    EXPECT_EQ(Bytes(reader.Configuration), bytes) << bytes.toHex().toStdString();
    // And the openssl command line reads our file.
    EXPECT_EQ(OpenSsl({QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"),
                       QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-pwri_password"),
                       QString::fromLatin1(kShippedPassphrase), QStringLiteral("-in"), home.SettingsFile()}),
              bytes);
  }
}

TEST(ConfiguratorTest, ReadsAFileTheOpensslCommandLineWrote) {
  KfvTempHome home;
  { TKFVConfigurator create(nullptr, kShippedPassphrase); }
  const QByteArray plain = QByteArray::fromHex("00010001000a0d0a");
  // openssl builds the envelope itself with triple-DES content encryption and a password
  // recipient, so the reader is shown to accept another implementation's output and not only its
  // own.
  const QByteArray der = OpenSsl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-des3"),
                                  QStringLiteral("-binary"), QStringLiteral("-outform"), QStringLiteral("DER"),
                                  QStringLiteral("-pwri_password"), QString::fromLatin1(kShippedPassphrase)},
                                 plain);
  // Stops a missing or failing openssl from being written to disk as if it were an envelope.
  ASSERT_FALSE(der.startsWith("openssl-")) << der.toStdString();
  WriteFile(home.SettingsFile(), der);
  TKFVConfigurator reader(nullptr, kShippedPassphrase);
  EXPECT_EQ(Bytes(reader.Configuration), plain);
}

TEST(ConfiguratorTest, DamagedFilesFallBackToDefaultsAndAreRewritten) {
  KfvTempHome home;
  { TKFVConfigurator create(nullptr, kShippedPassphrase); }
  const QByteArray good = ReadFile(home.SettingsFile());
  // Both are well-formed envelopes: shortPlain deciphers under the right passphrase but holds
  // fewer bytes than a record, and otherPass holds a full record under a different passphrase.
  const QByteArray shortPlain = KfvEnvelopeSettings(QByteArray::fromHex("00000000"), kShippedPassphrase);
  const QByteArray otherPass = KfvEnvelopeSettings(QByteArray::fromHex("0000000010001000"), "another one");
  ASSERT_FALSE(shortPlain.isEmpty());
  const QByteArray damaged[] = {good.left(good.size() / 2), QByteArray("not an envelope"), QByteArray(), shortPlain,
                                otherPass};
  for (const QByteArray &content : damaged) {
    WriteFile(home.SettingsFile(), content);
    TKFVConfigurator c(nullptr, kShippedPassphrase);
    EXPECT_EQ(Bytes(c.Configuration), QByteArray::fromHex("0100010020035802"));
    // Deciphering the file independently shows the defaults were written back to disk, not just
    // held in memory.
    TKFVDecrypt decrypt(kShippedPassphrase);
    const auto reread = decrypt.Decrypt(ReadFile(home.SettingsFile()));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, QByteArray::fromHex("0100010020035802"));
  }
}

// A record that deciphers but holds a zero width or height would open a window of
// no size: the default size stands in for the zero, the rest of the record holds.
TEST(ConfiguratorTest, ZeroWindowSizeReadsAsTheDefaultSize) {
  KfvTempHome home;
  { TKFVConfigurator create(nullptr, kShippedPassphrase); }
  const struct {
    const char *stored;
    const char *loaded;
  } cases[] = {
      {"0001000000000000", "0001000020035802"},  // both zero
      {"0000010000005802", "0000010020035802"},  // width zero
      {"010000002c010000", "010000002c015802"},  // height zero
      {"0000000001000100", "0000000001000100"},  // the smallest real size is kept
  };
  for (const auto &c : cases) {
    // Each stored record is wrapped in a valid envelope, so only the zero-size rule can change
    // what is loaded.
    const QByteArray envelope = KfvEnvelopeSettings(QByteArray::fromHex(c.stored), kShippedPassphrase);
    ASSERT_FALSE(envelope.isEmpty());
    WriteFile(home.SettingsFile(), envelope);
    TKFVConfigurator reader(nullptr, kShippedPassphrase);
    EXPECT_EQ(Bytes(reader.Configuration), QByteArray::fromHex(c.loaded)) << c.stored;
  }
}

TEST(ConfiguratorTest, WithoutPassphraseOrDataHomeNothingIsWritten) {
  KfvTempHome home;
  // An empty passphrase still gives default values in memory, but SaveConfiguration must leave no
  // file behind.
  TKFVConfigurator c(nullptr, QByteArray());
  EXPECT_EQ(Bytes(c.Configuration), QByteArray::fromHex("0100010020035802"));
  c.SaveConfiguration();
  EXPECT_FALSE(QFileInfo::exists(home.SettingsFile()));

  // A relative XDG_DATA_HOME gives no settings path at all, and no folder is created relative to
  // the working directory.
  qputenv("XDG_DATA_HOME", "relative/path");
  TKFVConfigurator nowhere(nullptr, kShippedPassphrase);
  EXPECT_EQ(Bytes(nowhere.Configuration), QByteArray::fromHex("0100010020035802"));
  EXPECT_TRUE(nowhere.SettingsFile().isEmpty());
  EXPECT_FALSE(QDir(QStringLiteral("relative")).exists());
}

}  // namespace
