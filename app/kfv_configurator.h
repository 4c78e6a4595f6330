#pragma once
// The application's settings store: the 8-byte settings record in an
// enciphered file (CMS enveloped data for a password recipient, triple DES).

#include "VorlShareLib/LibUtils/vorl_lib_configurator.h"
#include "app/kfv_data_types.h"

#include <QByteArray>

#include <optional>

typedef struct CMS_ContentInfo_st CMS_ContentInfo;

// De-enveloping side: supplies the passphrase when the envelope asks for it.
class TKFVDecrypt {
 public:
  explicit TKFVDecrypt(QByteArray passphrase) : FPassphrase(std::move(passphrase)) {}
  bool SetPassword(CMS_ContentInfo *cms) const;
  // The plaintext of an enveloped file; nothing when it cannot be deciphered.
  std::optional<QByteArray> Decrypt(const QByteArray &envelope) const;

 private:
  QByteArray FPassphrase;
};

// The envelope of a plaintext under a passphrase (DER); empty on failure.
QByteArray KfvEnvelopeSettings(const QByteArray &plaintext, const QByteArray &passphrase);

class TKFVSystem;

class TKFVConfigurator : public TWVConfigurator {
 public:
  static constexpr const char *SettingsFileName = "KFVConfig.dat";

  // Takes the passphrase from the owner's configuration library and loads the settings.
  explicit TKFVConfigurator(TKFVSystem *owner);
  // With a passphrase of the caller's (an empty one: defaults in memory, no file).
  TKFVConfigurator(void *owner, const QByteArray &passphrase);

  TKFVRecConfiguration Configuration;

  void SetDefaultConfiguration() override;
  void LoadConfiguration() override;
  void SaveConfiguration() override;

  // The settings file's full path once loading found its folder; empty otherwise.
  QString SettingsFile() const { return FSettingsFile; }

 private:
  QByteArray FPassphrase;
  QString FSettingsFile;
};
