#pragma once
// Encryption at rest of stored document passwords: AES-256-GCM under a
// per-user key file, stored as "kfv1:" + base64(nonce | ciphertext | tag).

#include <QByteArray>
#include <QString>

class TKFVPasswordCipher {
 public:
  // Reads the 32-byte key file, creating it (0600, exclusive) when missing.
  // False when no usable key could be had; then nothing is encrypted or decrypted.
  bool LoadOrCreateKey(const QString &keyFile);
  bool HasKey() const { return FKey.size() == 32; }

  // '' for an empty password or without a key (a password is never stored in the clear).
  QString Encrypt(const QString &password) const;
  // A "kfv1:" value is decrypted ('' when that fails); any other value is legacy plain text.
  QString Decrypt(const QString &stored) const;

  static constexpr const char *Prefix = "kfv1:";

 private:
  QByteArray FKey;
};
