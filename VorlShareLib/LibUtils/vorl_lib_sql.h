#pragma once
// A small query layer over the sqlite3 C API: one connection shared by the UI
// thread and workers, statements with bound values only.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <mutex>
#include <stdexcept>

struct sqlite3;

// Raised for a statement that fails; library operations let it pass to their caller.
class EWVDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TWVConnection {
 public:
  TWVConnection() = default;
  ~TWVConnection();
  TWVConnection(const TWVConnection &) = delete;
  TWVConnection &operator=(const TWVConnection &) = delete;

  // Opens an existing database file read-write; never creates one, so a missing
  // or unreadable file is a failed connection. False with a message on failure.
  bool Connect(const QString &fileName, QString *error = nullptr);
  void Disconnect();
  bool Connected() const { return FHandle != nullptr; }
  sqlite3 *Handle() const { return FHandle; }

  // Held for a whole library operation; recursive, as operations call others.
  std::recursive_mutex &Mutex() { return FMutex; }

 private:
  sqlite3 *FHandle = nullptr;
  std::recursive_mutex FMutex;
};

// One fetched row set with the column names of the statement, in statement order.
struct TWVRowSet {
  QStringList Columns;
  QVector<QVector<QVariant>> Rows;

  int ColumnIndex(const QString &name) const;  // first column of that name, -1 when none
  QVariant Value(int row, const QString &name) const;
  bool IsEmpty() const { return Rows.isEmpty(); }
};

// A statement with bound values. Text binds as text (an empty or null QString as ''),
// integral types as integers, an invalid QVariant as NULL, a QByteArray as a blob.
class TWVQuery {
 public:
  explicit TWVQuery(TWVConnection *connection) : FConnection(connection) {}

  void SetSQL(const QString &sql, const QVariantList &params = {});
  // Runs a statement that yields rows and fetches them all.
  TWVRowSet Open();
  // Runs a statement without rows; the number of rows it changed.
  int Execute();

 private:
  TWVConnection *FConnection;
  QString FSQL;
  QVariantList FParams;
};
