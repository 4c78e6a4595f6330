#pragma once
// General functions shared by the maker's applications.

#include <QByteArray>
#include <QString>

class TWVConnection;

class TWVGeneralFunctions {
 public:
  // Copies one file through a temporary file in the target folder and a rename,
  // so the target is either whole or absent; the copy gets mode 0600.
  // True when the target was written.
  bool WVCopyFile(const QString &fromPath, const QString &toPath) const;
  // Size in bytes; -1 when no file matches the name.
  qint64 WVFileSize(const QString &fileName) const;
  // "#.## GB/MB/KB/bytes" with at most two decimals and the locale's separator.
  QString WVFormatByteSize(qint64 size) const;
  // "Version " and the program's version.
  QString WVGetApplicationVersion() const;
  // Largest key + 1, 1 for an empty table, -1 without a connection or for a
  // table and key that are not one of the library's own.
  int WVGetLastIdKeyTable(TWVConnection *connection, const QString &table, const QString &key) const;
};

// Writes a whole file atomically (temporary file, fsync, rename) with the given mode.
bool WVAtomicWriteFile(const QString &path, const QByteArray &data, int mode);
// Creates every missing level of a folder chain with mode 0700. True when it exists.
bool WVMakePrivateDirs(const QString &path);
