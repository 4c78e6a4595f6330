/*
 * TKFVPasswordCipher keeps a 32-byte key that is read from a key file, or written to it when
 * missing. LoadOrCreateKey must succeed before Encrypt or Decrypt produce anything. Each Encrypt
 * uses AES-256-GCM with a fresh random 12-byte nonce and the fixed associated data, and lays out
 * nonce, ciphertext and tag in base64 after the prefix. Decrypt splits that layout again and
 * returns text only when the tag verifies.
 */
#include "app/kfv_password_cipher.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <memory>

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Passed without its terminating NUL (sizeof minus 1). Changing it makes every value already
// stored fail to decrypt.
const char kAad[] = "kfv_ddocuments.doc_password";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Loops over short reads and retries on EINTR. End of file (0) or an error is false.
bool ReadExactly(int fd, char *buf, int n) {
  int done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, buf + done, size_t(n - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += int(r);
  }
  return true;
}

QByteArray ReadKey(const QByteArray &path) {
  // O_NOFOLLOW refuses a symbolic link at the key path.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  QByteArray key(kKeySize + 1, '\0');
  struct stat st {};
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kKeySize && ReadExactly(fd, key.data(), kKeySize);
  ::close(fd);
  if (!ok) return {};
  key.resize(kKeySize);
  return key;
}

}  // namespace

bool TKFVPasswordCipher::LoadOrCreateKey(const QString &keyFile) {
  FKey.clear();
  const QByteArray path = QFile::encodeName(keyFile);
  QByteArray key = ReadKey(path);
  if (key.isEmpty()) {
    // O_EXCL makes creation fail with EEXIST when the file appeared since the read; the key is
    // made readable by its owner alone.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      QByteArray fresh(kKeySize, '\0');
      bool ok = RAND_bytes(reinterpret_cast<unsigned char *>(fresh.data()), kKeySize) == 1;
      // Random bytes, the write and fsync must all succeed; otherwise the file is unlinked so that
      // a partial key is not read later.
      ok = ok && ::write(fd, fresh.constData(), kKeySize) == kKeySize && fsync(fd) == 0;
      ::close(fd);
      if (ok)
        key = fresh;
      else
        ::unlink(path.constData());
    } else if (errno == EEXIST) {
      // Should the other instance still be writing it, the size check fails and no key is loaded.
      key = ReadKey(path);  // made meanwhile by another instance
    }
  }
  // Every failure path ends here with FKey still cleared, so HasKey stays false.
  if (key.size() != kKeySize) return false;
  FKey = key;
  return true;
}

QString TKFVPasswordCipher::Encrypt(const QString &password) const {
  if (password.isEmpty() || !HasKey()) return QString();
  const QByteArray plain = password.toUtf8();
  // For an 8-byte password: 12 + 8 + 16 = 36 bytes, which is 48 base64 characters and 53 with the
  // prefix.
  QByteArray out(kNonceSize + plain.size() + kTagSize, '\0');
  auto *nonce = reinterpret_cast<unsigned char *>(out.data());
  // A fresh nonce each call: the same password gives a different stored value every time.
  if (RAND_bytes(nonce, kNonceSize) != 1) return QString();
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  auto *ct = nonce + kNonceSize;
  // The cipher is chosen without key or nonce so that the nonce length can be set before both go
  // in. The associated data goes in with a null output buffer. GCM's final step writes no bytes.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(FKey.constData()),
                         nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad),
                        int(sizeof kAad - 1)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), ct, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                        int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), ct + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, ct + plain.size()) != 1)
    return QString();
  return QLatin1String(Prefix) + QString::fromLatin1(out.toBase64());
}

QString TKFVPasswordCipher::Decrypt(const QString &stored) const {
  // A value without the prefix is returned unchanged, as legacy plain text.
  if (!stored.startsWith(QLatin1String(Prefix))) return stored;
  if (!HasKey()) return QString();
  const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(qstrlen(Prefix))).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  // Shorter than nonce and tag (28 bytes) is refused; exactly 28 bytes is an empty ciphertext.
  if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) return QString();
  const QByteArray &data = decoded.decoded;
  const auto *nonce = reinterpret_cast<const unsigned char *>(data.constData());
  const int ctLen = int(data.size()) - kNonceSize - kTagSize;
  QByteArray plain(ctLen + 1, '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  int total = 0;
  QByteArray tag = data.right(kTagSize);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(FKey.constData()),
                         nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad),
                        int(sizeof kAad - 1)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len, nonce + kNonceSize, ctLen) !=
          1)
    return QString();
  total = len;
  // The tag is set before the final step, which verifies it. Altered data, associated data or tag
  // gives an empty string, never part of the plain text.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + total, &len) != 1)
    return QString();
  total += len;
  // Cut to the bytes the update and final steps produced.
  plain.resize(total);
  return QString::fromUtf8(plain);
}
