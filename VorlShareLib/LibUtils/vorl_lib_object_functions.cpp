/*
 * File and formatting helpers used across the library: an atomic whole-file writer, private folder
 * creation, file copy and size, byte-size text, the version text and the next free key of a
 * library table. Copying reads the source fully into memory and hands it to the atomic writer. The
 * key lookup holds the connection's recursive mutex across both of its queries, so no other
 * thread's statement can run between them.
 */
#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"

#include "VorlShareLib/LibUtils/vorl_lib_sql.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>

#ifndef KFV_VERSION_TEXT
// An empty version text makes WVGetApplicationVersion return an empty string rather than a bare
// "Version ".
#define KFV_VERSION_TEXT ""
#endif

bool WVAtomicWriteFile(const QString &path, const QByteArray &data, int mode) {
  const QByteArray target = QFile::encodeName(path);
  // The temporary name sits beside the target, so the final rename stays inside one folder and
  // swaps the target in a single step.
  QByteArray tmp = target + ".tmpXXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode_t(mode)) == 0;
  qsizetype done = 0;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot spin
    // forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += n;
  }
  // The data reach the disk before the rename makes them visible under the target name.
  ok = ok && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.constData(), target.constData()) == 0;
  if (!ok) ::unlink(tmp.constData());
  return ok;
}

bool WVMakePrivateDirs(const QString &path) {
  if (path.isEmpty()) return false;
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  // An existing path ends the recursion: true for a folder, false for a file of that name.
  if (::stat(p.constData(), &st) == 0) return S_ISDIR(st.st_mode);
  const QString parent = QFileInfo(path).path();
  // Parents are created first; for "/" the parent equals the path, which ends the recursion.
  if (parent != path && !parent.isEmpty() && !WVMakePrivateDirs(parent)) return false;
  if (::mkdir(p.constData(), 0700) == 0) return true;
  // EEXIST means something created it in between; that is accepted only if it is a folder.
  return errno == EEXIST && ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TWVGeneralFunctions::WVCopyFile(const QString &fromPath, const QString &toPath) const {
  QFile in(fromPath);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = in.readAll();
  if (in.error() != QFileDevice::NoError) return false;
  return WVAtomicWriteFile(toPath, data, 0600);
}

qint64 TWVGeneralFunctions::WVFileSize(const QString &fileName) const {
  const QFileInfo fi(fileName);
  if (!fi.exists() || !fi.isFile()) return -1;
  return fi.size();
}

namespace {

// "#.##": at most two decimals, trailing zeros dropped, halves to even.
QString FormatUpToTwoDecimals(double value) {
  const double hundredths = std::nearbyint(value * 100.0);
  const bool negative = hundredths < 0;
  const long long h = static_cast<long long>(std::fabs(hundredths));
  QString text = QString::number(h / 100);
  long long frac = h % 100;
  if (frac != 0) {
    QString digits = QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    text += QLocale().decimalPoint() + digits;
  }
  return negative ? QLatin1Char('-') + text : text;
}

}  // namespace

QString TWVGeneralFunctions::WVFormatByteSize(qint64 size) const {
  // Comparisons are strict, so exactly 1024 stays "1024 bytes"; 1536 gives 1536/1024 = 1.5,
  // hundredths 150, frac 50, trimmed to "5", hence "1.5 KB" with the locale's decimal point.
  if (size > 1073741824) return FormatUpToTwoDecimals(double(size) / 1073741824.0) + QStringLiteral(" GB");
  if (size > 1048576) return FormatUpToTwoDecimals(double(size) / 1048576.0) + QStringLiteral(" MB");
  if (size > 1024) return FormatUpToTwoDecimals(double(size) / 1024.0) + QStringLiteral(" KB");
  return QString::number(size) + QStringLiteral(" bytes");
}

QString TWVGeneralFunctions::WVGetApplicationVersion() const {
  const QString v = QStringLiteral(KFV_VERSION_TEXT);
  return v.isEmpty() ? QString() : QStringLiteral("Version ") + v;
}

int TWVGeneralFunctions::WVGetLastIdKeyTable(TWVConnection *connection, const QString &table,
                                             const QString &key) const {
  if (!connection || !connection->Connected()) return -1;
  // Names go into the statement text, so only the library's own are accepted.
  static const char *const kAllowed[][2] = {
      {"kfv_ddocuments", "id_ddocuments"},
      {"kfv_mcategory", "id_mcategory"},
      {"kfv_dhistory", "id_dhistory"},
  };
  bool allowed = false;
  for (const auto &pair : kAllowed)
    allowed = allowed || (table == QLatin1String(pair[0]) && key == QLatin1String(pair[1]));
  if (!allowed) return -1;
  std::lock_guard lock(connection->Mutex());
  TWVQuery q(connection);
  q.SetSQL(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1"));
  // An empty table gives 1, since MAX over no rows would be NULL.
  if (q.Open().IsEmpty()) return 1;
  q.SetSQL(QStringLiteral("SELECT MAX(") + key + QStringLiteral(") AS maxkey FROM ") + table);
  const TWVRowSet rs = q.Open();
  return int(rs.Value(0, QStringLiteral("maxkey")).toLongLong() + 1);
}
