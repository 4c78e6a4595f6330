/*
 * Builds the desktop entry and the edited mimeapps.list text as strings, then writes them under
 * the XDG data and config homes. KfvDesktopEntry quotes the program path for Exec and escapes
 * every value. KfvSetDefaultPdfApplication rewrites only the application/pdf line of the first
 * [Default Applications] section. KfvWriteFileAssociation reads the current list, passes it
 * through that editor and writes each file through WriteIfChanged, which skips identical content
 * and keeps an existing file's permission bits.
 */
#include "app/kfv_file_association.h"

#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace {

const QString kPdfMime = QStringLiteral("application/pdf");
const QString kDefaultSection = QStringLiteral("[Default Applications]");

// Only the trimmed line's first and last characters are tested: "[Added Associations]" is a
// header, "[x] y" is not.
bool IsSectionHeader(const QString &line) {
  const QString t = line.trimmed();
  return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

// The key of a "key=value" line; empty for comments, blanks and headers.
QString KeyOf(const QString &line) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char('#')) || IsSectionHeader(t)) return {};
  // "a = b" gives "a"; a line without '=' gives an empty key, which never matches a real key.
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : t.left(eq).trimmed();
}

QString HomeBased(const char *variable, const QString &fallback) {
  const QString value = QString::fromLocal8Bit(qgetenv(variable));
  // A relative value in the variable is ignored, as is a relative $HOME: with HOME=/home/u and no
  // XDG_DATA_HOME set, KfvXdgDataHome gives /home/u/.local/share.
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
  if (home.isEmpty() || !QDir::isAbsolutePath(home)) return {};
  return QDir::cleanPath(home + QLatin1Char('/') + fallback);
}

QByteArray ReadAll(const QString &path, bool *exists) {
  QFile f(path);
  *exists = f.exists();
  if (!*exists || !f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Writes `data` unless the file holds it already; a link is followed, so the
// file it names is replaced, not the link.
bool WriteIfChanged(const QString &path, const QByteArray &data, int mode) {
  const QFileInfo info(path);
  const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
  bool exists = false;
  const QByteArray old = ReadAll(target, &exists);
  if (exists && old == data) return true;
  if (exists) {
    struct stat st {};
    // The rewritten file keeps the old file's permission bits, so an existing 0600 file stays 0600
    // rather than taking the 0644 asked for.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) mode = int(st.st_mode & 0777);
  }
  return WVAtomicWriteFile(target, data, mode);
}

}  // namespace

QString KfvDesktopExecArgument(const QString &argument) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : argument) {
    // Inside the double quotes, a%b$c becomes "a%%b\$c".
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    else if (c == QLatin1Char('%'))
      quoted += QLatin1Char('%');
    quoted += c;
  }
  return quoted + QLatin1Char('"');
}

QString KfvDesktopStringValue(const QString &value) {
  QString out;
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      default: out += c;
    }
  }
  return out;
}

QString KfvDesktopEntry(const QString &programPath, const QString &iconPath) {
  QStringList lines = {
      QStringLiteral("[Desktop Entry]"),
      QStringLiteral("Type=Application"),
      QStringLiteral("Name=KelvoPDF Folvane"),
      QStringLiteral("Comment=PDF Document"),
      QStringLiteral("Exec=") + KfvDesktopStringValue(KfvDesktopExecArgument(programPath) + QStringLiteral(" %f")),
  };
  if (!iconPath.isEmpty()) lines << QStringLiteral("Icon=") + KfvDesktopStringValue(iconPath);
  lines << QStringLiteral("MimeType=application/pdf;") << QStringLiteral("Terminal=false");
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString KfvSetDefaultPdfApplication(const QString &mimeAppsText) {
  const QString entry = kPdfMime + QLatin1Char('=') + QLatin1String(KfvDesktopFileName);
  QStringList lines;
  if (!mimeAppsText.isEmpty()) {
    lines = mimeAppsText.split(QLatin1Char('\n'));
    // A trailing newline splits into a final empty element; dropping it keeps the join below from
    // adding an extra blank line.
    if (mimeAppsText.endsWith(QLatin1Char('\n'))) lines.removeLast();
  }

  qsizetype section = -1;
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed() == kDefaultSection) {
      section = i;
      break;
    }
  if (section < 0) {
    // A missing section goes at the end, after one blank line unless the text already ends with
    // one.
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
    lines << kDefaultSection << entry;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
  }

  qsizetype end = section + 1;
  while (end < lines.size() && !IsSectionHeader(lines[end])) ++end;
  bool placed = false;
  qsizetype lastEntry = section;
  for (qsizetype i = section + 1; i < end;) {
    if (KeyOf(lines[i]) == kPdfMime) {
      if (placed) {
        // A second line of the same key would leave the choice ambiguous.
        lines.removeAt(i);
        --end;
        continue;
      }
      lines[i] = entry;
      placed = true;
    }
    if (!lines[i].trimmed().isEmpty()) lastEntry = i;
    ++i;
  }
  // With no application/pdf line, the entry goes after the section's last non-blank line, so blank
  // lines before the next section stay in place; in an empty section, lastEntry is the header
  // itself.
  if (!placed) lines.insert(lastEntry + 1, entry);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString KfvXdgDataHome() { return HomeBased("XDG_DATA_HOME", QStringLiteral(".local/share")); }

QString KfvXdgConfigHome() { return HomeBased("XDG_CONFIG_HOME", QStringLiteral(".config")); }

bool KfvWriteFileAssociation(const QString &programPath, const QString &iconPath, const QString &dataHome,
                             const QString &configHome) {
  if (programPath.isEmpty() || dataHome.isEmpty() || configHome.isEmpty() || !QDir::isAbsolutePath(dataHome) ||
      !QDir::isAbsolutePath(configHome))
    return false;
  const QString applications = dataHome + QStringLiteral("/applications");
  if (!QDir().mkpath(applications) || !QDir().mkpath(configHome)) return false;
  const bool desktop = WriteIfChanged(applications + QLatin1Char('/') + QLatin1String(KfvDesktopFileName),
                                      KfvDesktopEntry(programPath, iconPath).toUtf8(), 0644);
  const QString listPath = configHome + QStringLiteral("/mimeapps.list");
  bool exists = false;
  const QByteArray old = ReadAll(listPath, &exists);
  if (exists && old.isEmpty() && QFileInfo(listPath).size() > 0)
    return false;  // there but unreadable: never replace what cannot be kept
  const bool list = WriteIfChanged(listPath, KfvSetDefaultPdfApplication(QString::fromUtf8(old)).toUtf8(), 0644);
  return desktop && list;
}
