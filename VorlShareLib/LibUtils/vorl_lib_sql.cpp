/*
 * Wraps sqlite3 prepare, bind and step behind two TWVQuery calls: Open collects every row as
 * QVariants, and Execute steps to the end and reports sqlite3_changes. Both build a
 * BoundStatement, which locks the connection's recursive mutex, prepares the UTF-8 statement and
 * binds the parameter list. Its destructor finalises the statement and then releases the lock. Any
 * sqlite failure becomes an EWVDatabaseError carrying sqlite's message and the statement text.
 */
#include "VorlShareLib/LibUtils/vorl_lib_sql.h"

#include <sqlite3.h>

namespace {

struct StatementGuard {
  sqlite3_stmt *stmt = nullptr;
  // sqlite3_finalize accepts null, so a failed prepare leaves nothing to clean up.
  ~StatementGuard() { sqlite3_finalize(stmt); }
};

[[noreturn]] void Raise(sqlite3 *db, const QString &sql) {
  throw EWVDatabaseError(std::string(sqlite3_errmsg(db)) + " in: " + sql.toStdString());
}

void BindAll(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params, const QString &sql) {
  // A statement whose placeholder count differs from the number of values is refused before
  // anything is bound.
  if (sqlite3_bind_parameter_count(stmt) != params.size())
    throw EWVDatabaseError("parameter count mismatch in: " + sql.toStdString());
  for (int i = 0; i < params.size(); ++i) {
    const QVariant &v = params[i];
    int rc;
    switch (v.typeId()) {
      case QMetaType::UnknownType: rc = sqlite3_bind_null(stmt, i + 1); break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Long:
      case QMetaType::Short:
      // Placeholder numbers are 1-based; Bool binds as 0 or 1.
      case QMetaType::Bool: rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong()); break;
      case QMetaType::Double: rc = sqlite3_bind_double(stmt, i + 1, v.toDouble()); break;
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes sqlite copy the bytes, which is needed because b dies at the end
        // of this block.
        rc = sqlite3_bind_blob64(stmt, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        // Never NULL for text: the text columns are NOT NULL and '' means "none".
        const QByteArray u = v.toString().toUtf8();
        rc = sqlite3_bind_text64(stmt, i + 1, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
    }
    if (rc != SQLITE_OK) Raise(db, sql);
  }
}

TWVConnection &Connected(TWVConnection *connection) {
  if (!connection || !connection->Connected()) throw EWVDatabaseError("not connected");
  return *connection;
}

// A statement prepared and bound on a connected connection; the connection
// stays locked until the statement is finalised.
struct BoundStatement {
  BoundStatement(TWVConnection *connection, const QString &sql, const QVariantList &params)
      : lock(Connected(connection).Mutex()), db(connection->Handle()) {
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &guard.stmt, nullptr) != SQLITE_OK || !guard.stmt)
      Raise(db, sql);
    BindAll(db, guard.stmt, params, sql);
  }
  // Declared first, so it is built first and destroyed last: the statement is finalised while the
  // lock is still held.
  std::lock_guard<std::recursive_mutex> lock;
  sqlite3 *db;
  StatementGuard guard;
};

QVariant ColumnValue(sqlite3_stmt *stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT: {
      const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
      return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(stmt, col)));
    }
    case SQLITE_BLOB: {
      const auto *b = static_cast<const char *>(sqlite3_column_blob(stmt, col));
      return QVariant(QByteArray(b, sqlite3_column_bytes(stmt, col)));
    }
    // SQL NULL becomes an invalid QVariant, the same value that binds back as NULL.
    default: return QVariant();
  }
}

}  // namespace

TWVConnection::~TWVConnection() { Disconnect(); }

bool TWVConnection::Connect(const QString &fileName, QString *error) {
  std::lock_guard lock(FMutex);
  // Any open handle is closed first; the mutex is recursive, so Disconnect can lock it again.
  Disconnect();
  sqlite3 *db = nullptr;
  const QByteArray path = fileName.toUtf8();
  int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // sqlite can return a handle even when opening fails, so fail closes db in every case; closing
  // null does nothing.
  auto fail = [&](const QString &why) {
    if (error) *error = why;
    sqlite3_close_v2(db);
    return false;
  };
  if (rc != SQLITE_OK) return fail(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
  // Fixed texts are written in single quotes; refuse the double-quoted form.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Waits up to 5000 ms on another process's lock before a statement reports busy.
  sqlite3_busy_timeout(db, 5000);
  // Opening is lazy: read the schema now so a damaged file fails here.
  rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(QString::fromUtf8(sqlite3_errmsg(db)));
  // The handle is stored only after every check has passed, so Connected() never reports a
  // half-opened file.
  FHandle = db;
  return true;
}

void TWVConnection::Disconnect() {
  std::lock_guard lock(FMutex);
  if (FHandle) {
    sqlite3_close_v2(FHandle);
    FHandle = nullptr;
  }
}

int TWVRowSet::ColumnIndex(const QString &name) const {
  for (int i = 0; i < Columns.size(); ++i)
    if (Columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant TWVRowSet::Value(int row, const QString &name) const {
  const int c = ColumnIndex(name);
  // An unknown column or an out-of-range row gives an invalid QVariant, not an exception.
  if (c < 0 || row < 0 || row >= Rows.size()) return QVariant();
  return Rows[row][c];
}

void TWVQuery::SetSQL(const QString &sql, const QVariantList &params) {
  FSQL = sql;
  FParams = params;
}

TWVRowSet TWVQuery::Open() {
  BoundStatement b(FConnection, FSQL, FParams);
  sqlite3 *db = b.db;
  sqlite3_stmt *stmt = b.guard.stmt;
  TWVRowSet rs;
  const int n = sqlite3_column_count(stmt);
  // Column names are taken before stepping, so a statement that returns no rows still has them.
  for (int c = 0; c < n; ++c) rs.Columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Raise(db, FSQL);
    QVector<QVariant> row(n);
    for (int c = 0; c < n; ++c) row[c] = ColumnValue(stmt, c);
    rs.Rows.push_back(std::move(row));
  }
  return rs;
}

int TWVQuery::Execute() {
  BoundStatement b(FConnection, FSQL, FParams);
  sqlite3 *db = b.db;
  sqlite3_stmt *stmt = b.guard.stmt;
  int rc;
  // Any rows the statement yields are stepped over and discarded.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Raise(db, FSQL);
  // sqlite3_changes reports the last INSERT, UPDATE or DELETE completed on this connection; the
  // held lock keeps other threads from running one in between.
  return sqlite3_changes(db);
}
