/*
 * Walks a folder tree for PDF files and imports chosen files into the library, reporting through
 * callbacks instead of widgets. KfvScanFolder keeps one directory iterator per open folder on an
 * explicit stack, reporting each file found and the running count after each folder.
 * GetPDFFileProperties opens a file through a fresh PDF engine to read its page count and
 * information entries. KfvImportFiles registers each path through the global library and reports
 * progress as a percentage.
 */
#include "app/kfv_folder_search.h"

#include "app/kfv_database.h"
#include "app/kfv_pdf_engine.h"
#include "app/kfv_percent.h"
#include "app/kfv_system.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Encoded with QFile::encodeName, the counterpart of the decodeName used for entry names during
// the scan.
fs::path ToPath(const QString &text) { return fs::path(QFile::encodeName(text).toStdString()); }

QString Joined(const QString &folder, const QString &name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool IsPdfFile(const fs::directory_entry &entry) {
  std::error_code ec;
  const fs::file_status own = entry.symlink_status(ec);
  if (ec) return false;
  if (fs::is_regular_file(own)) return true;
  // A link counts only when it resolves to a regular file; a dangling link, or a link to a folder,
  // is not taken as a file.
  return fs::is_symlink(own) && fs::is_regular_file(entry.status(ec)) && !ec;
}

}  // namespace

bool KfvIsPdfFileName(const QString &name) { return name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive); }

int KfvScanFolder(const QString &folder, int count, const TKfvScanEvents &events) {
  struct Frame {
    fs::directory_iterator it;
    QString text;
  };
  // An explicit stack: the depth of a tree never reaches the call stack.
  std::vector<Frame> stack;
  auto enter = [&](const QString &text) {
    std::error_code ec;
    fs::directory_iterator it(ToPath(text), fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    stack.push_back({std::move(it), text});
    return true;
  };
  auto report = [&] {
    if (events.OnCount) events.OnCount(count);
  };
  if (!enter(folder)) {
    report();
    return count;
  }
  while (!stack.empty()) {
    if (events.Cancelled && events.Cancelled()) break;
    Frame &top = stack.back();
    // An exhausted folder is popped and the count reported, so OnCount fires once per listed
    // folder, after all of its subfolders.
    if (top.it == fs::directory_iterator()) {
      stack.pop_back();
      report();
      continue;
    }
    const fs::directory_entry entry = *top.it;
    const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().native()));
    const QString path = Joined(top.text, name);
    std::error_code ec;
    // Advancing here, while top is still valid, leaves the frame ready to continue once any
    // subfolder entered below has been popped.
    top.it.increment(ec);
    if (ec) top.it = fs::directory_iterator();  // the rest of this folder cannot be read
    // `top` may not be used past here: entering a folder grows the stack.
    std::error_code sec;
    const fs::file_status own = entry.symlink_status(sec);
    if (!sec && fs::is_directory(own)) {
      // A folder that cannot be opened still triggers OnCount, just as an empty one would.
      if (!enter(path)) report();
    } else if (KfvIsPdfFileName(name) && IsPdfFile(entry)) {
      ++count;
      if (events.OnFile) events.OnFile({name, path}, count);
    }
  }
  return count;
}

TKFVRecDocumentProperties GetPDFFileProperties(const QString &path) {
  TKFVRecDocumentProperties record;
  // Without the global system, the record stays empty, without even a file name.
  if (!GlobalSystem) return record;
  record.StrFilename = QFileInfo(path).fileName();
  record.StrPathFile = path;
  std::unique_ptr<IKfvPdfEngine> engine = KfvCreatePdfEngine();
  if (!engine) return record;
  try {
    const int handle = engine->DAOpenFile(path, QString());
    // A negative page count from the engine is stored as 0.
    record.IntNumPage = std::max(0, engine->DAGetPageCount(handle));
    record.StrTitle = engine->DAGetInformation(handle, QStringLiteral("Title"));
    record.StrAuthor = engine->DAGetInformation(handle, QStringLiteral("Author"));
    record.StrCreator = engine->DAGetInformation(handle, QStringLiteral("Creator"));
    record.StrProducer = engine->DAGetInformation(handle, QStringLiteral("Producer"));
    engine->DACloseFile(handle);
  } catch (...) {
    // Registered as a file that did not open.
    record.IntNumPage = 0;
    record.StrTitle = record.StrAuthor = record.StrCreator = record.StrProducer = QString();
  }
  return record;
}

int KfvImportFiles(const QStringList &paths, int idCategory, const TKfvImportEvents &events) {
  TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr;
  // Documents of a deleted folder move to category 1; an import into one goes there too.
  if (library && !library->CheckCategoryExists(idCategory)) idCategory = 1;
  const int total = int(paths.size());
  int done = 0;
  int registered = 0;
  for (const QString &path : paths) {
    if (events.Cancelled && events.Cancelled()) break;
    // A known name is refused by registration anyway; it is not read first.
    if (library && QFileInfo(path).isFile() && !library->CheckPDFFilenameIsExist(QFileInfo(path).fileName()) &&
        library->RegisterNewPDFFile(GetPDFFileProperties(path), idCategory) > 0)
      ++registered;
    ++done;
    // Every path counts toward progress, registered or not, so the last path reports done equal to
    // total.
    if (events.OnProgress) events.OnProgress(KfvPercentHalfEven(done, total));
  }
  return registered;
}
