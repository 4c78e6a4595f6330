/*
 * Keeps the application's document library in a SQLite file. The constructor loads the
 * configuration library with dlopen, reads the connection values through it, copies a seed
 * database into place when the file is absent, then connects and checks that the file holds the
 * three library tables. The public operations for documents, history, categories and statistics
 * each take the connection's lock through KFV_OPERATION and return a fallback value while
 * disconnected, then run parameterised statements through Select and Exec. Stored document
 * passwords pass through FPasswordCipher, whose key is loaded only after a good connection.
 * Categories form a tree through idparent, and the code that deletes or builds it walks the tree
 * recursively with a visited set.
 */
#include "app/kfv_database.h"

#include "VorlShareLib/LibUtils/vorl_lib_configurator.h"
#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"
#include "app/kfv_app_env.h"
#include "app/kfv_query_model.h"
#include "app/kfv_system.h"

#include <QFileInfo>
#include <QTreeWidget>

#include <dlfcn.h>

namespace {

// The flag value of a locked category. Comparisons with it are exact, so any other spelling counts
// as not locked.
const QString kLocked = QStringLiteral("LOCKED");

// The pages of a document counted as read: its page read, kept within 0 and its
// page count. A file that could not be opened has no pages but page 1 read,
// which must not leave -1 pages remaining.
#define KFV_PAGES_READ "MAX(0, MIN(page_read, doc_numpages))"
// Gives each document with its category's columns (null where no category matches, through the
// left join) and remain, the pages not yet read. Example: 100 pages with page 120 read counts 100
// read and 0 remaining; 0 pages with page 1 read counts 0 read and 0 remaining.
const char kSelectLibrary[] = "SELECT ddoc.*, mcat.*, (ddoc.doc_numpages - " KFV_PAGES_READ
                              ") AS remain FROM kfv_ddocuments AS ddoc "
                              "LEFT OUTER JOIN kfv_mcategory AS mcat ON mcat.id_mcategory = ddoc.id_mcategory";
// Kept apart from the select so that filters can go between the two; the most recently read
// document comes first.
const char kOrderLibrary[] = " ORDER BY ddoc.last_read DESC";
// The left join keeps a history row whose document id matches no document, with a null path and
// file name.
const char kSelectHistory[] =
    "SELECT dhi.datehistory, ddo.doc_pathfile, ddo.doc_filename FROM kfv_dhistory AS dhi "
    "LEFT OUTER JOIN kfv_ddocuments AS ddo ON (ddo.id_ddocuments = dhi.id_ddocuments)";
const char kOrderHistory[] = " ORDER BY dhi.datehistory DESC";

// A file name alone: the configuration library's value must not lead anywhere else.
bool IsPlainFileName(const QString &name) {
  // Refuses the empty name, "." and "..", any slash and an embedded NUL, so joining the name to a
  // folder names a file directly inside that folder.
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Reads the day-first text that strftime produces in the queries below: day, month, four-digit
// year, then 24-hour time. A null value, or text in any other layout, gives an invalid QDateTime,
// which the records treat as not known.
QDateTime ParseDayFirst(const QVariant &v) {
  if (v.isNull()) return QDateTime();
  return QDateTime::fromString(v.toString(), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// A default helper, used when there is no global common module.
TWVGeneralFunctions CommonFunctions() { return TWVGeneralFunctions(); }

// The node of a category row, without its pictures and children.
TKFVCategoryNode CategoryNode(const TWVRowSet &rs, int r) {
  // Only the text, id and type are read; the callers set the picture indexes and add the children.
  TKFVCategoryNode node;
  node.Text = rs.Value(r, QStringLiteral("category")).toString();
  node.IDCategory = int(rs.Value(r, QStringLiteral("id_mcategory")).toLongLong());
  node.Type = rs.Value(r, QStringLiteral("type")).toString();
  return node;
}

// Shows the rows of sql in a grid's query, on the library's connection.
void Reopen(KfvQueryModel *query, TWVConnection *connection, const QString &sql, const QVariantList &params = {}) {
  // The model is bound to the library's connection before it is closed and given its new
  // statement, so the reopened rows come from this database.
  query->SetConnection(connection);
  query->Close();
  query->SetSQL(sql, params);
  query->Open();
}

}  // namespace

// Fills only the columns that every document query returns. DtLastRead, IntZoom, StrPassword and
// IntIDCategory are left as they were, for the caller to set. Integers are read as 64-bit values
// and narrowed to int.
void KfvReadDocumentRow(const TWVRowSet &rows, int row, TKFVRecDocumentProperties &record) {
  auto text = [&](const char *c) { return rows.Value(row, QLatin1String(c)).toString(); };
  auto integer = [&](const char *c) { return int(rows.Value(row, QLatin1String(c)).toLongLong()); };
  record.StrFilename = text("doc_filename");
  record.StrPathFile = text("doc_pathfile");
  record.StrTitle = text("doc_info_title");
  record.StrAuthor = text("doc_info_author");
  record.StrCreator = text("doc_info_creator");
  record.StrProducer = text("doc_info_producer");
  record.IntPageRead = integer("page_read");
  record.IntNumPage = integer("doc_numpages");
  record.IntIDFile = integer("id_ddocuments");
}

// The local time as year-month-day text. This text sorts in time order, which the ORDER BY ...
// DESC clauses on last_read and datehistory rely on, and strftime can read it back.
QString KfvNowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The order matters. The library must be loaded before LoadDatabaseConfig can read values through
// it, and the file must be in place before connecting. ConnectDatabase is told whether the file is
// ready.
TKFVDatabaseSystem::TKFVDatabaseSystem(void *owner) : TWVDatabaseSystem(owner) {
  LoadDBConfigLibrary();
  LoadDatabaseConfig();
  const bool prepared = InitCoreFileDatabase();
  ConnectDatabase(prepared);
}

// The configuration library is unloaded first, then the connection is closed.
TKFVDatabaseSystem::~TKFVDatabaseSystem() {
  UnloadDBConfigLibrary();
  FDBConnector.Disconnect();
}

// The function pointers are cleared before dlclose, so none is left pointing into the unloaded
// library. When no library is loaded, only the pointers are reset.
void TKFVDatabaseSystem::UnloadDBConfigLibrary() {
  FFuncGetDBConfigByID = nullptr;
  FFuncGetDBConfigByUID = nullptr;
  FFuncGetDBProperties1 = nullptr;
  FFuncGetDBProperties2 = nullptr;
  if (FCurrentHandle) {
    dlclose(FCurrentHandle);
    FCurrentHandle = nullptr;
  }
}

// Unloading first lets a second call replace the earlier handle. A missing program folder or
// library file returns without a message, leaving every pointer null, so every GetDBConfigValue
// returns an empty string. Only a failed dlopen reports an error. A symbol the library lacks
// leaves its own pointer null.
void TKFVDatabaseSystem::LoadDBConfigLibrary() {
  UnloadDBConfigLibrary();
  const QString dir = KfvProgramDir();
  if (dir.isEmpty()) return;
  const QString path = dir + QLatin1Char('/') + QLatin1String(ConfigLibraryName);
  if (!QFileInfo::exists(path)) return;
  // By absolute path only: never a search through the library path or the current folder.
  void *handle = dlopen(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    KfvMsg::Error(QString::fromLatin1(ErrLoadingConfigLibrary));
    return;
  }
  FCurrentHandle = handle;
  FFuncGetDBConfigByID = reinterpret_cast<TKFVGetDBConfigByID>(dlsym(handle, "KFVGetDBConfigByID"));
  FFuncGetDBConfigByUID = reinterpret_cast<TKFVGetDBConfigByUID>(dlsym(handle, "KFVGetDBConfigByUID"));
  FFuncGetDBProperties1 = reinterpret_cast<TKFVGetDBProperties>(dlsym(handle, "KFVGetDBProperties1"));
  FFuncGetDBProperties2 = reinterpret_cast<TKFVGetDBProperties>(dlsym(handle, "KFVGetDBProperties2"));
}

// The key is copied into a std::u16string so that the library receives a terminated string. The
// answer is copied into a QString before returning, so the library's buffer is not used after the
// call. A missing function or a null answer gives an empty string.
QString TKFVDatabaseSystem::GetDBConfigValue(const QString &key) const {
  if (!FFuncGetDBConfigByUID) return QString();
  std::u16string k(reinterpret_cast<const char16_t *>(key.utf16()), size_t(key.size()));
  const char16_t *answer = FFuncGetDBConfigByUID(k.c_str());
  if (!answer) return QString();
  // A bound on the length keeps a value without its terminator from running on.
  constexpr int kMaxLength = 32768;
  int n = 0;
  while (n < kMaxLength && answer[n] != 0) ++n;
  return QString(reinterpret_cast<const QChar *>(answer), n);
}

void TKFVDatabaseSystem::LoadDatabaseConfig() {
  // An empty application-data path leaves FBaseFolder and StrDatabaseName empty, and
  // InitCoreFileDatabase then refuses to prepare the file. DBName is not cut here; IsPlainFileName
  // checks it later. The other values are cut with left() to the maxima in TKFVRecDBConfig.
  const QString home = WVGetAppDataPath();
  FBaseFolder = home.isEmpty() ? QString() : home + QStringLiteral("/OstaroTessaril/KelvoPDFFolvane");
  DBName = GetDBConfigValue(QStringLiteral("DB_SCHEMA_NAME"));
  DatabaseConfig.StrProtocol = GetDBConfigValue(QStringLiteral("DB_PROTOCOL")).left(TKFVRecDBConfig::MaxProtocol);
  DatabaseConfig.StrDatabaseName =
      FBaseFolder.isEmpty() ? QString() : FBaseFolder + QStringLiteral("/database/") + DBName;
  DatabaseConfig.StrHostname = GetDBConfigValue(QStringLiteral("DB_HOSTNAME")).left(TKFVRecDBConfig::MaxHostname);
  DatabaseConfig.StrUsername = GetDBConfigValue(QStringLiteral("DB_USERNAME")).left(TKFVRecDBConfig::MaxUsername);
  DatabaseConfig.StrPassword = GetDBConfigValue(QStringLiteral("DB_PASSWORD")).left(TKFVRecDBConfig::MaxPassword);
  DatabaseConfig.StrDBProp1 = GetDBConfigValue(QStringLiteral("DB_PROPERTIES1")).left(TKFVRecDBConfig::MaxDBProp);
  DatabaseConfig.StrDBProp2 = GetDBConfigValue(QStringLiteral("DB_PROPERTIES2")).left(TKFVRecDBConfig::MaxDBProp);
}

// Returns true only when the database file already exists or the seed was copied into place. An
// existing file is kept whatever it holds; ConnectDatabase then judges its content.
bool TKFVDatabaseSystem::InitCoreFileDatabase() {
  if (FBaseFolder.isEmpty() || !IsPlainFileName(DBName)) return false;
  const QString folder = FBaseFolder + QStringLiteral("/database");
  // If the database folder cannot be made, nothing further is tried.
  if (!WVMakePrivateDirs(folder)) return false;
  const QString target = folder + QLatin1Char('/') + DBName;
  if (QFileInfo::exists(target)) return true;
  // A log or journal left beside a library that is gone (a killed program,
  // then the file deleted) belongs to no file now: SQLite would write its
  // pages into the seed's copy.
  for (const char *suffix : {"-wal", "-shm", "-journal"}) QFile::remove(target + QLatin1String(suffix));
  // The seed lives in a database folder beside the program folder. It must be a regular file for
  // the copy to go ahead.
  const QString seed = KfvProgramDir() + QStringLiteral("/../database/") + DBName;
  if (!QFileInfo(seed).isFile()) return false;
  // Uses the global system's common module when there is one, and a default helper otherwise.
  const TWVGeneralFunctions functions =
      GlobalSystem && GlobalSystem->CommonModule ? *GlobalSystem->CommonModule : CommonFunctions();
  return functions.WVCopyFile(seed, target);
}

// The protocol must begin with "sqlite" in any letter case: "SQLite-3" passes and "postgres"
// fails. A file that was not prepared is never opened.
void TKFVDatabaseSystem::ConnectDatabase(bool filePrepared) {
  bool ok = filePrepared && DatabaseConfig.StrProtocol.startsWith(QLatin1String("sqlite"), Qt::CaseInsensitive) &&
            FDBConnector.Connect(DatabaseConfig.StrDatabaseName);
  if (ok) {
    try {
      TWVQuery q(&FDBConnector);
      // Freed pages are zeroed, so an old value leaves no trace in the file.
      q.SetSQL(QStringLiteral("PRAGMA secure_delete = ON"));
      q.Open();
      // An empty or foreign file is no library: refuse it now, not at its first statement.
      q.SetSQL(
          QStringLiteral("SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name IN "
                         "('kfv_ddocuments', 'kfv_mcategory', 'kfv_dhistory')"));
      // Table names in sqlite_master are unique, so a count of 3 means all three library tables
      // are present.
      ok = q.Open().Value(0, QStringLiteral("n")).toLongLong() == 3;
    } catch (const EWVDatabaseError &) {
      // A database error in either statement counts as "not a library".
      ok = false;
    }
  }
  if (ok) {
    // Every page turn and zoom step stores its value on the UI thread:
    // with a write-ahead log a commit is one append, not four waits for
    // the disk (a busy disk made turns take hundreds of milliseconds). A
    // power cut may lose the last few such values; the file stays whole.
    // Where the log cannot be taken now (another program reads the file,
    // which the change needs to itself), the library opens in its rollback
    // journal, whose commits must still wait for the disk to stay whole.
    try {
      TWVQuery q(&FDBConnector);
      q.SetSQL(QStringLiteral("PRAGMA journal_mode = WAL"));
      if (q.Open().Value(0, QStringLiteral("journal_mode")).toString().compare(QLatin1String("wal"),
                                                                              Qt::CaseInsensitive) == 0) {
        // Relaxed syncing is set only under the log. In rollback-journal mode the default setting
        // stays.
        q.SetSQL(QStringLiteral("PRAGMA synchronous = NORMAL"));
        q.Execute();
      }
    } catch (const EWVDatabaseError &) {
      // Kept as it is.
    }
  }
  // On failure the connection is closed, so Connected() is false and every operation returns its
  // fallback value. The cipher key is never loaded in this case.
  if (!ok) {
    FDBConnector.Disconnect();
    KfvMsg::Error(QString::fromLatin1(ErrConnecting));
    KfvRequestTerminate();
    return;
  }
  // If the config folder cannot be made, no key is loaded. HasKey() then stays false, and
  // GetPDFDocumentProperties leaves old unencrypted passwords as they are.
  const QString configFolder = FBaseFolder + QStringLiteral("/config");
  if (WVMakePrivateDirs(configFolder)) FPasswordCipher.LoadOrCreateKey(configFolder + QStringLiteral("/KFVDocKey.bin"));
}

// Takes no lock of its own: callers hold the connection's lock through KFV_OPERATION. The same
// holds for Exec, CategoryByName, CategoryByID and DeleteCategorySubtree.
TWVRowSet TKFVDatabaseSystem::Select(const QString &sql, const QVariantList &params) {
  TWVQuery q(&FDBConnector);
  q.SetSQL(sql, params);
  return q.Open();
}

// Callers treat a result above 0 as success, meaning at least one row was changed.
int TKFVDatabaseSystem::Exec(const QString &sql, const QVariantList &params) {
  TWVQuery q(&FDBConnector);
  q.SetSQL(sql, params);
  return q.Execute();
}

// The lock stays held from NewId to the INSERT that uses the id, so no other locked operation can
// take the same id in between.
int TKFVDatabaseSystem::NewId(const char *table, const char *key) {
  return TWVGeneralFunctions().WVGetLastIdKeyTable(&FDBConnector, QLatin1String(table), QLatin1String(key));
}

// Each operation holds the connection's lock from its first statement to its last.
#define KFV_OPERATION(downResult)                \
  std::lock_guard kfvLock(FDBConnector.Mutex()); \
  if (!FDBConnector.Connected()) return downResult

// ---- documents ----

bool TKFVDatabaseSystem::CheckPDFFilenameIsExist(const QString &strFilename) {
  // A document is known by its exact file name. This returns false when disconnected.
  KFV_OPERATION(false);
  return !Select(QStringLiteral("SELECT 1 FROM kfv_ddocuments WHERE doc_filename = ? LIMIT 1"), {strFilename})
              .IsEmpty();
}

bool TKFVDatabaseSystem::GetPDFDocumentProperties(const QString &strFilename, TKFVRecDocumentProperties &record) {
  KFV_OPERATION(false);
  if (!CheckPDFFilenameIsExist(strFilename)) return false;
  // last_read is turned into day-first text by strftime and read by ParseDayFirst. A null
  // last_read gives an invalid DtLastRead.
  const TWVRowSet rs = Select(QStringLiteral("SELECT *, strftime('%d/%m/%Y %H:%M:%S', last_read) AS lr "
                                             "FROM kfv_ddocuments WHERE doc_filename = ?"),
                              {strFilename});
  if (rs.IsEmpty()) return false;
  KfvReadDocumentRow(rs, 0, record);
  record.DtLastRead = ParseDayFirst(rs.Value(0, QStringLiteral("lr")));
  record.IntZoom = int(rs.Value(0, QStringLiteral("doc_zoom")).toLongLong());
  const QString stored = rs.Value(0, QStringLiteral("doc_password")).toString();
  record.StrPassword = FPasswordCipher.Decrypt(stored);
  // A stored value is rewritten only when it is non-empty, lacks the cipher's prefix and a key is
  // present. The value that Decrypt returned is then encrypted and stored, so the next read finds
  // the prefix.
  if (!stored.isEmpty() && !stored.startsWith(QLatin1String(TKFVPasswordCipher::Prefix)) && FPasswordCipher.HasKey()) {
    // A value from before encryption at rest is replaced by its encrypted form.
    Exec(QStringLiteral("UPDATE kfv_ddocuments SET doc_password = ? WHERE id_ddocuments = ?"),
         {FPasswordCipher.Encrypt(record.StrPassword), record.IntIDFile});
  }
  return true;
}

// Returns 0 while disconnected or when the file name is already registered, and the new id
// otherwise. A new row starts at page 1, with zoom value 4 and last_read set to now.
int TKFVDatabaseSystem::RegisterNewPDFFile(const TKFVRecDocumentProperties &record, int idCategory) {
  KFV_OPERATION(0);
  if (CheckPDFFilenameIsExist(record.StrFilename)) return 0;
  const int id = NewId("kfv_ddocuments", "id_ddocuments");
  Exec(QStringLiteral("INSERT INTO kfv_ddocuments(id_ddocuments,doc_info_producer,doc_info_title,"
                      "doc_info_author,doc_info_creator,doc_filename,doc_numpages,id_mcategory,doc_pathfile,"
                      "page_read,last_read,doc_zoom,doc_password) VALUES(?,?,?,?,?,?,?,?,?,1,?,4,?)"),
       {id, record.StrProducer, record.StrTitle, record.StrAuthor, record.StrCreator, record.StrFilename,
        record.IntNumPage, idCategory, record.StrPathFile, KfvNowText(), FPasswordCipher.Encrypt(record.StrPassword)});
  return id;
}

bool TKFVDatabaseSystem::UpdatePDFDocument(const TKFVRecDocumentProperties &record) {
  KFV_OPERATION(false);
  // Documents are known by file name: taking another row's name would make the
  // two one document, and every look-up by name would find only one of them.
  if (!Select(QStringLiteral("SELECT 1 FROM kfv_ddocuments WHERE doc_filename = ? AND id_ddocuments <> ? LIMIT 1"),
              {record.StrFilename, record.IntIDFile})
           .IsEmpty())
    return false;
  // Only the page read, the category and the file name are written. The row is found by its id.
  return Exec(QStringLiteral("UPDATE kfv_ddocuments SET page_read = ?, id_mcategory = ?, doc_filename = ? "
                             "WHERE id_ddocuments = ?"),
              {record.IntPageRead, record.IntIDCategory, record.StrFilename, record.IntIDFile}) > 0;
}

// The name must be registered, but the row that changes is the one with intIDFile. The same holds
// for UpdateZoom.
void TKFVDatabaseSystem::UpdateReadPage(int intIDFile, const QString &strFilename, int intPage) {
  KFV_OPERATION();
  if (!CheckPDFFilenameIsExist(strFilename)) return;
  Exec(QStringLiteral("UPDATE kfv_ddocuments SET page_read = ? WHERE id_ddocuments = ?"), {intPage, intIDFile});
}

void TKFVDatabaseSystem::UpdateZoom(int intIDFile, const QString &strFilename, int intZoomIndex) {
  KFV_OPERATION();
  if (!CheckPDFFilenameIsExist(strFilename)) return;
  Exec(QStringLiteral("UPDATE kfv_ddocuments SET doc_zoom = ? WHERE id_ddocuments = ?"), {intZoomIndex, intIDFile});
}

bool TKFVDatabaseSystem::UpdatePassword(int intIDFile, const QString &strPassword) {
  KFV_OPERATION(false);
  // The password is stored encrypted. This returns false when no row has the id.
  return Exec(QStringLiteral("UPDATE kfv_ddocuments SET doc_password = ? WHERE id_ddocuments = ?"),
              {FPasswordCipher.Encrypt(strPassword), intIDFile}) > 0;
}

bool TKFVDatabaseSystem::UpdatePathFile(int intIDFile, const QString &strPathFile) {
  KFV_OPERATION(false);
  return Exec(QStringLiteral("UPDATE kfv_ddocuments SET doc_pathfile = ? WHERE id_ddocuments = ?"),
              {strPathFile, intIDFile}) > 0;
}

bool TKFVDatabaseSystem::UpdateFileInformation(const TKFVRecDocumentProperties &record) {
  KFV_OPERATION(false);
  return Exec(QStringLiteral("UPDATE kfv_ddocuments SET doc_numpages = ?, doc_info_title = ?, doc_info_author = ?, "
                             "doc_info_creator = ?, doc_info_producer = ? WHERE id_ddocuments = ?"),
              {record.IntNumPage, record.StrTitle, record.StrAuthor, record.StrCreator, record.StrProducer,
               record.IntIDFile}) > 0;
}

bool TKFVDatabaseSystem::UpdateCategoryPDFDocument(const QString &strPDFFilename, const QString &strCategory) {
  KFV_OPERATION(false);
  // An empty name or a locked category is refused. A name that is not in the library is refused
  // after the look-up below.
  if (strCategory.isEmpty() || CheckLockedCategory(strCategory)) return false;
  const int idCategory = GetIDCategory(strCategory);
  if (idCategory < 0) return false;  // an unknown name would file the document nowhere
  TKFVRecDocumentProperties doc;
  if (!GetPDFDocumentProperties(strPDFFilename, doc)) return false;
  return Exec(QStringLiteral("UPDATE kfv_ddocuments SET id_mcategory = ? WHERE id_ddocuments = ?"),
              {idCategory, doc.IntIDFile}) > 0;
}

bool TKFVDatabaseSystem::UpdateCategoryPDFDocument(const QString &strPDFFilename, int intIDCategory) {
  KFV_OPERATION(false);
  // The category must exist and must not be locked. The document is then found by its file name.
  if (!CheckCategoryExists(intIDCategory) || CheckLockedCategory(intIDCategory)) return false;
  TKFVRecDocumentProperties doc;
  if (!GetPDFDocumentProperties(strPDFFilename, doc)) return false;
  return Exec(QStringLiteral("UPDATE kfv_ddocuments SET id_mcategory = ? WHERE id_ddocuments = ?"),
              {intIDCategory, doc.IntIDFile}) > 0;
}

// A history row is removed along with its document.
void TKFVDatabaseSystem::DeleteDataPDFRead(int intID) {
  KFV_OPERATION();
  Exec(QStringLiteral("DELETE FROM kfv_ddocuments WHERE id_ddocuments = ?"), {intID});
  // Ids are reused (largest + 1): an old history row must not attach to a new document.
  Exec(QStringLiteral("DELETE FROM kfv_dhistory WHERE id_ddocuments = ?"), {intID});
}

// Empties documents and history; the categories are kept.
void TKFVDatabaseSystem::DeleteAllPDFRead() {
  KFV_OPERATION();
  Exec(QStringLiteral("DELETE FROM kfv_ddocuments"));
  Exec(QStringLiteral("DELETE FROM kfv_dhistory"));
}

void TKFVDatabaseSystem::FetchDataPDFRead(KfvQueryModel *query) {
  KFV_OPERATION();
  if (!query) return;
  Reopen(query, &FDBConnector, QLatin1String(kSelectLibrary) + QLatin1String(kOrderLibrary));
}

void TKFVDatabaseSystem::FetchDataPDFRead(KfvQueryModel *query, const QString &strFolderName) {
  KFV_OPERATION();
  if (!query) return;
  // "ROOT" in any letter case shows the whole library. Any other value matches category names
  // exactly, so a document whose category row is missing shows only under the root.
  if (strFolderName.toUpper() == QLatin1String("ROOT")) {
    FetchDataPDFRead(query);
    return;
  }
  Reopen(query, &FDBConnector,
         QLatin1String(kSelectLibrary) + QStringLiteral(" WHERE mcat.category = ?") + QLatin1String(kOrderLibrary),
         {strFolderName});
}

// The keyword is wrapped in % so that it matches anywhere in a column; a % or _ inside the keyword
// also acts as a LIKE wildcard. Example: "tax" in folder "Work" binds "Work" and then "%tax%" six
// times. Returns false only for a null model or a lost connection.
bool TKFVDatabaseSystem::Search(const QString &strKeyword, const QString &strFolderName, KfvQueryModel *query) {
  if (!query) return false;
  KFV_OPERATION(false);
  const QString p = QLatin1Char('%') + strKeyword + QLatin1Char('%');
  // The category filter applies to every term; the root searches the whole library.
  const bool everywhere = strFolderName.toUpper() == QLatin1String("ROOT");
  QString sql = QLatin1String(kSelectLibrary) + QStringLiteral(" WHERE ");
  QVariantList params;
  if (!everywhere) {
    sql += QStringLiteral("mcat.category = ? AND ");
    params << strFolderName;
  }
  // The brackets group the six ORs, so the category test joined by AND applies to all of them.
  sql += QStringLiteral(
             "(doc_filename LIKE ? OR doc_pathfile LIKE ? OR doc_info_title LIKE ? OR "
             "doc_info_author LIKE ? OR doc_info_creator LIKE ? OR doc_info_producer LIKE ?)") +
         QLatin1String(kOrderLibrary);
  // One parameter for each of the six placeholders, placed after the category parameter when there
  // is one.
  for (int i = 0; i < 6; ++i) params << p;
  Reopen(query, &FDBConnector, sql, params);
  return true;
}

// ---- history ----

void TKFVDatabaseSystem::FetchHistory(KfvQueryModel *query) {
  KFV_OPERATION();
  if (!query) return;
  Reopen(query, &FDBConnector, QLatin1String(kSelectHistory) + QLatin1String(kOrderHistory));
}

// Matches only the file name. History rows without a matching document have a null name and never
// match.
void TKFVDatabaseSystem::SearchHistory(const QString &strKeyword, KfvQueryModel *query) {
  KFV_OPERATION();
  if (!query) return;
  Reopen(
      query, &FDBConnector,
      QLatin1String(kSelectHistory) + QStringLiteral(" WHERE ddo.doc_filename LIKE ?") + QLatin1String(kOrderHistory),
      {QLatin1Char('%') + strKeyword + QLatin1Char('%')});
}

bool TKFVDatabaseSystem::CheckOpenedDocOnHistory(int intIDDocuments) {
  KFV_OPERATION(false);
  return !Select(QStringLiteral("SELECT 1 FROM kfv_dhistory WHERE id_ddocuments = ? LIMIT 1"), {intIDDocuments})
              .IsEmpty();
}

// A document keeps at most one history row. Opening it again refreshes the row's time and returns
// false, so true means a new row was inserted.
bool TKFVDatabaseSystem::RegisterOpenedDocToHistory(int intIDDocuments) {
  KFV_OPERATION(false);
  if (CheckOpenedDocOnHistory(intIDDocuments)) {
    UpdateHistoryDocument(intIDDocuments);
    return false;
  }
  const int id = NewId("kfv_dhistory", "id_dhistory");
  return Exec(QStringLiteral("INSERT INTO kfv_dhistory(id_dhistory,id_ddocuments,datehistory) VALUES(?,?,?)"),
              {id, intIDDocuments, KfvNowText()}) > 0;
}

bool TKFVDatabaseSystem::UpdateHistoryDocument(int intIDDocuments) {
  KFV_OPERATION(false);
  return Exec(QStringLiteral("UPDATE kfv_dhistory SET datehistory = ? WHERE id_ddocuments = ?"),
              {KfvNowText(), intIDDocuments}) > 0;
}

void TKFVDatabaseSystem::DeleteAllHistoryDocument() {
  KFV_OPERATION();
  Exec(QStringLiteral("DELETE FROM kfv_dhistory"));
}

// ---- categories ----

TWVRowSet TKFVDatabaseSystem::CategoryByName(const QString &strCategory) {
  // Names can repeat. Ordering by id makes callers that read row 0 take the lowest id.
  return Select(QStringLiteral("SELECT * FROM kfv_mcategory WHERE category = ? ORDER BY id_mcategory"), {strCategory});
}

TWVRowSet TKFVDatabaseSystem::CategoryByID(int intIDCategory) {
  return Select(QStringLiteral("SELECT * FROM kfv_mcategory WHERE id_mcategory = ?"), {intIDCategory});
}

// Returns -1 for an unknown name or while disconnected.
int TKFVDatabaseSystem::GetIDCategory(const QString &strCategory) {
  KFV_OPERATION(-1);
  const TWVRowSet rs = CategoryByName(strCategory);
  return rs.IsEmpty() ? -1 : int(rs.Value(0, QStringLiteral("id_mcategory")).toLongLong());
}

// Returns -1 both for an unknown name and for a category whose idparent is null.
int TKFVDatabaseSystem::GetParentIDCategory(const QString &strCategory) {
  KFV_OPERATION(-1);
  const TWVRowSet rs = CategoryByName(strCategory);
  if (rs.IsEmpty()) return -1;
  const QVariant parent = rs.Value(0, QStringLiteral("idparent"));
  return parent.isNull() ? -1 : int(parent.toLongLong());
}

int TKFVDatabaseSystem::GetParentIDCategory(int intIDCategory) {
  KFV_OPERATION(-1);
  const TWVRowSet rs = CategoryByID(intIDCategory);
  if (rs.IsEmpty()) return -1;
  const QVariant parent = rs.Value(0, QStringLiteral("idparent"));
  return parent.isNull() ? -1 : int(parent.toLongLong());
}

QString TKFVDatabaseSystem::GetNameCategory(int intIDCategory) {
  KFV_OPERATION(QString());
  const TWVRowSet rs = Select(QStringLiteral("SELECT * FROM kfv_mcategory WHERE id_mcategory = ?"), {intIDCategory});
  return rs.IsEmpty() ? QString() : rs.Value(0, QStringLiteral("category")).toString();
}

bool TKFVDatabaseSystem::CheckCategoryExists(int intIDCategory) {
  KFV_OPERATION(false);
  return !Select(QStringLiteral("SELECT id_mcategory FROM kfv_mcategory WHERE id_mcategory = ?"), {intIDCategory})
              .IsEmpty();
}

bool TKFVDatabaseSystem::CheckLockedCategory(const QString &strCategory) {
  KFV_OPERATION(false);
  const TWVRowSet rs = CategoryByName(strCategory);
  return !rs.IsEmpty() && rs.Value(0, QStringLiteral("flag")).toString() == kLocked;
}

bool TKFVDatabaseSystem::CheckLockedCategory(int intIDCategory) {
  KFV_OPERATION(false);
  const TWVRowSet rs = CategoryByID(intIDCategory);
  return !rs.IsEmpty() && rs.Value(0, QStringLiteral("flag")).toString() == kLocked;
}

// Both the locked flag and the name "unclassified", in any letter case, are required.
bool TKFVDatabaseSystem::CheckUnclassifiedFolder(const QString &strCategory) {
  KFV_OPERATION(false);
  const TWVRowSet rs = CategoryByName(strCategory);
  return !rs.IsEmpty() && rs.Value(0, QStringLiteral("flag")).toString() == kLocked &&
         rs.Value(0, QStringLiteral("category")).toString().toLower() == QLatin1String("unclassified");
}

bool TKFVDatabaseSystem::CheckUnclassifiedFolder(int intIDCategory) {
  KFV_OPERATION(false);
  const TWVRowSet rs = CategoryByID(intIDCategory);
  return !rs.IsEmpty() && rs.Value(0, QStringLiteral("flag")).toString() == kLocked &&
         rs.Value(0, QStringLiteral("category")).toString().toLower() == QLatin1String("unclassified");
}

// A new category is always an unlocked folder. The parent id is stored without being checked.
bool TKFVDatabaseSystem::AddNewCategory(const QString &strNameCategory, int intIDParent) {
  KFV_OPERATION(false);
  const int id = NewId("kfv_mcategory", "id_mcategory");
  return Exec(QStringLiteral("INSERT INTO kfv_mcategory(id_mcategory,category,idparent,flag,type) "
                             "VALUES(?,?,?,'UNLOCKED','FOLDER')"),
              {id, strNameCategory, intIDParent}) > 0;
}

bool TKFVDatabaseSystem::EditCategory(const QString &strNameCategory, int intIDParent, int intIDCategory) {
  KFV_OPERATION(false);
  // A category must not become its own ancestor: walk up from the new parent.
  std::set<int> seen;
  // Example: moving category 5 under 8, where 8's parent is 5, walks 8 and then 5. That matches
  // intIDCategory, so the edit is refused. The walk ends at a null parent or at a missing row.
  QVariant walk = intIDParent;
  while (!walk.isNull()) {
    const int id = int(walk.toLongLong());
    if (id == intIDCategory) return false;
    // A stored cycle that does not pass through intIDCategory would loop forever; the seen set
    // stops it.
    if (!seen.insert(id).second) break;
    const TWVRowSet rs = Select(QStringLiteral("SELECT idparent FROM kfv_mcategory WHERE id_mcategory = ?"), {id});
    if (rs.IsEmpty()) break;
    walk = rs.Value(0, QStringLiteral("idparent"));
  }
  return Exec(QStringLiteral("UPDATE kfv_mcategory SET category = ?, idparent = ? WHERE id_mcategory = ?"),
              {strNameCategory, intIDParent, intIDCategory}) > 0;
}

void TKFVDatabaseSystem::MovePDFDocumenttoUnclassified(int intIDCategory) {
  KFV_OPERATION();
  // Every document of the category is moved to the category with id 1.
  Exec(QStringLiteral("UPDATE kfv_ddocuments SET id_mcategory = 1 WHERE id_mcategory = ?"), {intIDCategory});
}

// Works depth first. Each child subtree is cleared before its parent, the category's documents are
// moved first, and the category's row is deleted last. Locked flags are not checked here.
void TKFVDatabaseSystem::DeleteCategorySubtree(int id, std::set<int> &visited) {
  if (!visited.insert(id).second) return;  // a cycle in the stored tree ends here
  const TWVRowSet children =
      Select(QStringLiteral("SELECT id_mcategory FROM kfv_mcategory WHERE idparent = ? ORDER BY id_mcategory"), {id});
  for (int r = 0; r < children.Rows.size(); ++r)
    DeleteCategorySubtree(int(children.Value(r, QStringLiteral("id_mcategory")).toLongLong()), visited);
  MovePDFDocumenttoUnclassified(id);
  Exec(QStringLiteral("DELETE FROM kfv_mcategory WHERE id_mcategory = ?"), {id});
}

bool TKFVDatabaseSystem::DeleteCategory(const QString &strNameCategory) {
  KFV_OPERATION(false);
  const int id = GetIDCategory(strNameCategory);
  // An unknown name, or an id that does not exist, counts as already deleted.
  if (id < 0) return true;  // unknown name: nothing to delete
  return DeleteCategory(id);
}

bool TKFVDatabaseSystem::DeleteCategory(int intIDCategory) {
  KFV_OPERATION(false);
  if (!CheckCategoryExists(intIDCategory)) return true;
  std::set<int> visited;
  DeleteCategorySubtree(intIDCategory, visited);
  return true;
}

// Only FOLDER children are searched for their own children; any other type is added as a leaf. The
// visited set is shared across the whole build, so a cycle ends the descent.
void TKFVDatabaseSystem::AddChildCategories(TKFVCategoryNode &parent, int parentId, std::set<int> &visited) {
  if (!visited.insert(parentId).second) return;
  const TWVRowSet rs =
      Select(QStringLiteral("SELECT * FROM kfv_mcategory WHERE idparent = ? ORDER BY id_mcategory"), {parentId});
  for (int r = 0; r < rs.Rows.size(); ++r) {
    TKFVCategoryNode node = CategoryNode(rs, r);
    if (node.Type == QLatin1String("FOLDER")) {
      node.ImageIndex = 170;
      node.SelectedImageIndex = 178;
      AddChildCategories(node, node.IDCategory, visited);
    }
    parent.Children.push_back(std::move(node));
  }
}

// The top level holds the locked categories: all of them when bolUnclassified is set, otherwise
// only those of type ROOT. Children are added only under ROOT nodes. While disconnected the result
// is empty.
QVector<TKFVCategoryNode> TKFVDatabaseSystem::BuildCategoryTree(bool bolUnclassified) {
  KFV_OPERATION({});
  const TWVRowSet top =
      bolUnclassified
          ? Select(QStringLiteral("SELECT * FROM kfv_mcategory WHERE flag = 'LOCKED' ORDER BY id_mcategory ASC"))
          : Select(QStringLiteral(
                "SELECT * FROM kfv_mcategory WHERE flag = 'LOCKED' AND type = 'ROOT' ORDER BY id_mcategory ASC"));
  QVector<TKFVCategoryNode> result;
  std::set<int> visited;
  for (int r = 0; r < top.Rows.size(); ++r) {
    TKFVCategoryNode node = CategoryNode(top, r);
    if (node.Type == QLatin1String("ROOT")) {
      node.ImageIndex = 55;
      node.SelectedImageIndex = 57;
      AddChildCategories(node, node.IDCategory, visited);
    } else {
      node.ImageIndex = 181;
      node.SelectedImageIndex = 179;
    }
    result.push_back(std::move(node));
  }
  return result;
}

namespace {

// Builds the item and its children recursively. The tree widget owns the items once they are
// added.
QTreeWidgetItem *MakeItem(const TKFVCategoryNode &node) {
  auto *item = new QTreeWidgetItem(QStringList{node.Text});
  item->setData(0, TKFVDatabaseSystem::RoleIDCategory, node.IDCategory);
  item->setData(0, TKFVDatabaseSystem::RoleImageIndex, node.ImageIndex);
  item->setData(0, TKFVDatabaseSystem::RoleSelectedImageIndex, node.SelectedImageIndex);
  for (const TKFVCategoryNode &child : node.Children) item->addChild(MakeItem(child));
  return item;
}

}  // namespace

// Takes no lock itself; BuildCategoryTree takes it. The widget is cleared before it is filled
// again.
void TKFVDatabaseSystem::MakeTreeCategory(QTreeWidget *tree, bool bolUnclassified) {
  if (!tree) return;
  tree->clear();
  const QVector<TKFVCategoryNode> nodes = BuildCategoryTree(bolUnclassified);
  for (const TKFVCategoryNode &node : nodes) tree->addTopLevelItem(MakeItem(node));
  tree->expandAll();
}

// ---- statistics ----

TKFVRecSummary TKFVDatabaseSystem::GetSummary() {
  TKFVRecSummary s;
  KFV_OPERATION(s);
  // An empty library returns zero counts and an invalid DtLastRead.
  if (Select(QStringLiteral("SELECT 1 FROM kfv_ddocuments LIMIT 1")).IsEmpty()) return s;
  TWVRowSet rs =
      Select(QStringLiteral("SELECT *, strftime('%d/%m/%Y %H:%M:%S', last_read) AS lr "
                            "FROM kfv_ddocuments p ORDER BY last_read DESC LIMIT 1"));
  s.DtLastRead = ParseDayFirst(rs.Value(0, QStringLiteral("lr")));
  s.StrPDFLastRead = rs.Value(0, QStringLiteral("doc_filename")).toString().left(255);
  // "Finished" needs the page read to equal the page count exactly, and "in progress" needs it
  // below the count. Example: 100 of 100 is finished and 50 of 200 is in progress, while 0 pages
  // with page 1 read is neither. Pages read and remaining are clamped as in kSelectLibrary.
  rs = Select(QStringLiteral("SELECT COUNT(*) AS countFinished FROM kfv_ddocuments p WHERE doc_numpages = page_read"));
  s.IntPDFFinished = int(rs.Value(0, QStringLiteral("countFinished")).toLongLong());
  rs = Select(QStringLiteral("SELECT COUNT(*) AS countProgress FROM kfv_ddocuments p WHERE doc_numpages > page_read"));
  s.IntPDFInProgress = int(rs.Value(0, QStringLiteral("countProgress")).toLongLong());
  rs = Select(QStringLiteral("SELECT COUNT(*) AS pdf, SUM(doc_numpages) AS total, SUM(" KFV_PAGES_READ ") AS pageread, "
                             "SUM(doc_numpages - " KFV_PAGES_READ ") AS remaining FROM kfv_ddocuments p"));
  s.IntTotalPDF = int(rs.Value(0, QStringLiteral("pdf")).toLongLong());
  s.IntTotalPage = int(rs.Value(0, QStringLiteral("total")).toLongLong());
  s.IntPageFinished = int(rs.Value(0, QStringLiteral("pageread")).toLongLong());
  s.IntPageRemaining = int(rs.Value(0, QStringLiteral("remaining")).toLongLong());
  return s;
}
