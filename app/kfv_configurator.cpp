/*
 * Stores the application's settings record as a password-encrypted CMS envelope in a private
 * settings folder. The passphrase comes from the library's CFG_PASSPHRASE value; without it, or
 * without a usable data folder, the defaults live in memory only. Loading decrypts and parses the
 * file, and a missing, short or undecipherable file is replaced by freshly written defaults.
 * Saving encrypts the record again and replaces the file atomically with mode 0600.
 */
#include "app/kfv_configurator.h"

#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"
#include "app/kfv_database.h"
#include "app/kfv_system.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)>;

QByteArray BioBytes(BIO *bio) {
  char *data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // An empty or failed memory buffer gives an empty array.
  return n > 0 ? QByteArray(data, int(n)) : QByteArray();
}

}  // namespace

bool TKFVDecrypt::SetPassword(CMS_ContentInfo *cms) const {
  // The const_cast is needed because the OpenSSL signature takes a non-const pointer.
  return CMS_decrypt_set1_password(cms, reinterpret_cast<unsigned char *>(const_cast<char *>(FPassphrase.constData())),
                                   ossl_ssize_t(FPassphrase.size())) == 1;
}

std::optional<QByteArray> TKFVDecrypt::Decrypt(const QByteArray &envelope) const {
  BioPtr in(BIO_new_mem_buf(envelope.constData(), int(envelope.size())), BIO_free);
  BioPtr out(BIO_new(BIO_s_mem()), BIO_free);
  if (!in || !out) return std::nullopt;
  CmsPtr cms(d2i_CMS_bio(in.get(), nullptr), CMS_ContentInfo_free);
  std::optional<QByteArray> result;
  if (cms && SetPassword(cms.get()) && CMS_decrypt(cms.get(), nullptr, nullptr, nullptr, out.get(), CMS_BINARY) == 1)
    result = BioBytes(out.get());
  // Cleared on every path, so a failed decrypt leaves no queued OpenSSL errors in the thread for
  // later calls.
  ERR_clear_error();
  return result;
}

QByteArray KfvEnvelopeSettings(const QByteArray &plaintext, const QByteArray &passphrase) {
  QByteArray result;
  BioPtr in(BIO_new_mem_buf(plaintext.constData(), int(plaintext.size())), BIO_free);
  BioPtr out(BIO_new(BIO_s_mem()), BIO_free);
  // The binary flag keeps the record from being canonicalised as text.
  CmsPtr cms(in ? CMS_encrypt(nullptr, in.get(), EVP_des_ede3_cbc(), CMS_BINARY | CMS_PARTIAL) : nullptr,
             CMS_ContentInfo_free);
  // An empty passphrase, or any failed step, gives an empty result, which SaveConfiguration treats
  // as nothing to write.
  if (cms && out && !passphrase.isEmpty()) {
    auto *pw = static_cast<unsigned char *>(OPENSSL_memdup(passphrase.constData(), size_t(passphrase.size())));
    // add0: the recipient takes ownership of pw when the call succeeds.
    if (pw && CMS_add0_recipient_password(cms.get(), -1, NID_undef, NID_undef, pw, ossl_ssize_t(passphrase.size()),
                                          nullptr)) {
      if (CMS_final(cms.get(), in.get(), nullptr, CMS_BINARY) == 1 && i2d_CMS_bio(out.get(), cms.get()) == 1)
        result = BioBytes(out.get());
    } else {
      // Ownership passes only on success, so pw is freed here on failure; OPENSSL_free accepts
      // null.
      OPENSSL_free(pw);
    }
  }
  ERR_clear_error();
  return result;
}

namespace {

QByteArray PassphraseOf(TKFVSystem *owner) {
  if (!owner || !owner->Database) return QByteArray();
  return owner->Database->GetDBConfigValue(QStringLiteral("CFG_PASSPHRASE")).toUtf8();
}

}  // namespace

// The passphrase is read from the database before delegating.
TKFVConfigurator::TKFVConfigurator(TKFVSystem *owner) : TKFVConfigurator(owner, PassphraseOf(owner)) {}

TKFVConfigurator::TKFVConfigurator(void *owner, const QByteArray &passphrase)
    : TWVConfigurator(owner), FPassphrase(passphrase) {
  // Here and not in the base: only now do the overrides of this class dispatch.
  ReloadConfiguration();
}

void TKFVConfigurator::SetDefaultConfiguration() {
  Configuration = TKFVRecConfiguration::Defaults();
  SaveConfiguration();
}

void TKFVConfigurator::LoadConfiguration() {
  TWVConfigurator::LoadConfiguration();
  // Cleared first, so that after any early return below SaveConfiguration writes nothing.
  FSettingsFile.clear();
  // Without a folder or a passphrase the defaults hold in memory and nothing is written.
  if (FPathConfig.isEmpty() || FPassphrase.isEmpty()) {
    Configuration = TKFVRecConfiguration::Defaults();
    return;
  }
  const QString folder = FPathConfig + QStringLiteral("OstaroTessaril/KelvoPDFFolvane/config");
  if (!WVMakePrivateDirs(folder)) {
    Configuration = TKFVRecConfiguration::Defaults();
    return;
  }
  FSettingsFile = folder + QLatin1Char('/') + QLatin1String(SettingsFileName);
  // From here on, PathConfig reports the settings file itself.
  FPathConfig = FSettingsFile;
  if (!QFileInfo::exists(FSettingsFile)) {
    // With no file yet, the defaults are set and written, which creates it.
    SetDefaultConfiguration();
    return;
  }
  QFile file(FSettingsFile);
  std::optional<QByteArray> plain;
  if (file.open(QIODevice::ReadOnly)) plain = TKFVDecrypt(FPassphrase).Decrypt(file.readAll());
  // A record at least Size bytes long is accepted; anything shorter, or nothing at all, falls
  // through to the defaults.
  if (plain && plain->size() >= TKFVRecConfiguration::Size) {
    Configuration = TKFVRecConfiguration::FromBytes(reinterpret_cast<const uint8_t *>(plain->constData()));
    // A zero size would give a window nobody can see; the default size stands in for it.
    const TKFVRecConfiguration defaults = TKFVRecConfiguration::Defaults();
    if (Configuration.WrdMainFormWidth == 0) Configuration.WrdMainFormWidth = defaults.WrdMainFormWidth;
    if (Configuration.WrdMainFormHeight == 0) Configuration.WrdMainFormHeight = defaults.WrdMainFormHeight;
    return;
  }
  // A short, unreadable or undecipherable file: defaults, written anew.
  SetDefaultConfiguration();
}

void TKFVConfigurator::SaveConfiguration() {
  if (FSettingsFile.isEmpty() || FPassphrase.isEmpty()) return;
  const auto bytes = Configuration.ToBytes();
  const QByteArray envelope =
      KfvEnvelopeSettings(QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())), FPassphrase);
  // A failed envelope leaves the old file untouched.
  if (!envelope.isEmpty()) WVAtomicWriteFile(FSettingsFile, envelope, 0600);
}
