#pragma once
// Finding PDF files below a folder and importing them into the library, without
// widgets: the search dialog runs these on its workers.

#include "app/kfv_data_types.h"

#include <QString>
#include <QStringList>

#include <functional>

// One file a scan found: its name and its full path.
struct TKfvFoundFile {
  QString FileName;
  QString PathFile;
};

// A name whose extension is ".pdf" in any letter case (".pdf" alone included).
bool KfvIsPdfFileName(const QString &name);

// What a scan reports, in order, on the thread that scans.
struct TKfvScanEvents {
  std::function<void(const TKfvFoundFile &file, int count)> OnFile;
  std::function<void(int count)> OnCount;  // after each folder
  std::function<bool()> Cancelled;
};

// Depth first, in the order the file system lists entries, from `count` on;
// returns the new count. Folders that cannot be listed add nothing; links to
// folders are not followed, links to files are taken as files.
int KfvScanFolder(const QString &folder, int count, const TKfvScanEvents &events);

// A file's page count and information entries read without a password; a
// protected or damaged file gives 0 pages and empty entries.
TKFVRecDocumentProperties GetPDFFileProperties(const QString &path);

struct TKfvImportEvents {
  std::function<void(int percent)> OnProgress;  // after each path, 0..100
  std::function<bool()> Cancelled;
};

// Registers each existing file in category `idCategory`, or in category 1 when
// no category has that id (the user deleted it); a missing file is skipped and
// a name the library knows is not registered again. Returns the number of
// files registered.
int KfvImportFiles(const QStringList &paths, int idCategory, const TKfvImportEvents &events);
