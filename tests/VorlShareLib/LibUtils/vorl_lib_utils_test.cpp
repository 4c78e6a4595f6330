/*
 * Tests for the shared library helpers: byte-size formatting, file size and copy, private folder
 * creation, next-id lookup, the SQL connection and query layer, and the data-home path. Databases
 * are seeded through the plain SQLite C API so that the layer under test only ever opens files it
 * did not create. Each test works in its own temporary folder, and the locale and environment
 * changes are undone before a test ends.
 */
#include "VorlShareLib/LibUtils/vorl_lib_configurator.h"
#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"
#include "VorlShareLib/LibUtils/vorl_lib_sql.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Gives the permission bits plus the setuid, setgid and sticky bits (mask 07777), or -1 when stat
// fails, so a missing path never matches an expected mode.
int Mode(const QString &path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A database file made with the plain C API, as a seed would be.
QString MakeDatabase(const QTemporaryDir &dir, const char *sql) {
  const QString path = dir.path() + QStringLiteral("/t.db");
  sqlite3 *db = nullptr;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
  // void; on failure the path is still returned and the caller's Connect then fails.
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  return path;
}

TEST(FormatByteSizeTest, StrictThresholdsAndAtMostTwoDecimals) {
  // The C locale fixes '.' as the decimal separator for the table below; it is set back at the end
  // so later tests never see the German one.
  QLocale::setDefault(QLocale::c());
  const TWVGeneralFunctions f;
  // Thresholds are strict: 1024 stays in bytes and only 1025 moves up a unit. For the last case,
  // 10737418 / 1073741824 is about 0.01, so three gibibytes plus that prints as 3.01 GB.
  const std::pair<qint64, const char *> cases[] = {
      {0, "0 bytes"},
      {-1, "-1 bytes"},
      {1024, "1024 bytes"},
      {1025, "1 KB"},
      {1536, "1.5 KB"},
      {1048576, "1024 KB"},
      {1048577, "1 MB"},
      {1073741824, "1024 MB"},
      {1610612736, "1.5 GB"},
      {1024 + 1024 / 8 + 5, "1.13 KB"},  // 1.1298...: rounds to two decimals
      {1024 * 1024 * 1024LL * 3 + 10737418, "3.01 GB"},
  };
  // Streaming the size names the failing input in the test output.
  for (const auto &[size, text] : cases) EXPECT_EQ(f.WVFormatByteSize(size), QLatin1String(text)) << size;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(f.WVFormatByteSize(1536), QStringLiteral("1,5 KB"));
  QLocale::setDefault(QLocale::c());
}

TEST(GeneralFunctionsTest, FileSizeCopyAndVersion) {
  QTemporaryDir dir;
  const TWVGeneralFunctions f;
  EXPECT_EQ(f.WVFileSize(dir.path() + QStringLiteral("/missing")), -1);
  // A folder counts as having no size, just like a missing path.
  EXPECT_EQ(f.WVFileSize(dir.path()), -1);
  const QString from = dir.path() + QStringLiteral("/from.bin");
  QFile out(from);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(3000, '\x5a'));
  out.close();
  EXPECT_EQ(f.WVFileSize(from), 3000);

  const QString to = dir.path() + QStringLiteral("/to.bin");
  EXPECT_TRUE(f.WVCopyFile(from, to));
  EXPECT_EQ(f.WVFileSize(to), 3000);
  // The copy is owner read/write only, whatever mode the source was written with.
  EXPECT_EQ(Mode(to), 0600);
  // A failed copy leaves no target and no temporary file behind.
  EXPECT_FALSE(f.WVCopyFile(dir.path() + QStringLiteral("/missing"), dir.path() + QStringLiteral("/x.bin")));
  EXPECT_FALSE(f.WVCopyFile(from, dir.path() + QStringLiteral("/no/such/folder/x.bin")));
  // Only from.bin and to.bin may remain; QDir::Hidden makes any leftover dot-named temporary file
  // count too.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

  EXPECT_TRUE(f.WVGetApplicationVersion().startsWith(QStringLiteral("Version ")));
}

TEST(GeneralFunctionsTest, PrivateFolderChain) {
  QTemporaryDir dir;
  const QString deep = dir.path() + QStringLiteral("/a/b/c");
  // Every missing level is created, and each one gets mode 0700, not just the last.
  EXPECT_TRUE(WVMakePrivateDirs(deep));
  EXPECT_EQ(Mode(dir.path() + QStringLiteral("/a")), 0700);
  EXPECT_EQ(Mode(deep), 0700);
  EXPECT_TRUE(WVMakePrivateDirs(deep));  // existing: fine
  QFile file(dir.path() + QStringLiteral("/plain"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // A path that runs through a regular file cannot be created, and an empty path fails as well.
  EXPECT_FALSE(WVMakePrivateDirs(dir.path() + QStringLiteral("/plain/sub")));
  EXPECT_FALSE(WVMakePrivateDirs(QString()));
}

TEST(IdGeneratorTest, LargestPlusOneOnlyForTheLibraryTables) {
  QTemporaryDir dir;
  // The ids 0, 7 and 3 give 7 + 1 = 8 below; the empty history table gives 1.
  const QString path = MakeDatabase(
      dir,
      "CREATE TABLE kfv_mcategory(id_mcategory INTEGER PRIMARY KEY, category TEXT);"
      "CREATE TABLE kfv_dhistory(id_dhistory INTEGER PRIMARY KEY, id_ddocuments INTEGER, datehistory TEXT);"
      "INSERT INTO kfv_mcategory VALUES (0,'a'),(7,'b'),(3,'c');");
  const TWVGeneralFunctions f;
  // Both a null connection and one not yet connected return -1 instead of throwing.
  EXPECT_EQ(f.WVGetLastIdKeyTable(nullptr, QStringLiteral("kfv_mcategory"), QStringLiteral("id_mcategory")), -1);
  TWVConnection c;
  EXPECT_EQ(f.WVGetLastIdKeyTable(&c, QStringLiteral("kfv_mcategory"), QStringLiteral("id_mcategory")), -1);
  ASSERT_TRUE(c.Connect(path));
  EXPECT_EQ(f.WVGetLastIdKeyTable(&c, QStringLiteral("kfv_mcategory"), QStringLiteral("id_mcategory")), 8);
  EXPECT_EQ(f.WVGetLastIdKeyTable(&c, QStringLiteral("kfv_dhistory"), QStringLiteral("id_dhistory")), 1);
  // Names are never taken from outside the fixed list.
  EXPECT_EQ(f.WVGetLastIdKeyTable(&c, QStringLiteral("kfv_mcategory"), QStringLiteral("category")), -1);
  // The table name is not on the fixed list, so nothing runs and -1 comes back.
  EXPECT_EQ(f.WVGetLastIdKeyTable(&c, QStringLiteral("sqlite_master; DROP TABLE kfv_mcategory"),
                                  QStringLiteral("id_mcategory")),
            -1);
}

TEST(SqlLayerTest, OpensOnlyExistingSoundDatabases) {
  QTemporaryDir dir;
  TWVConnection c;
  QString error;
  const QString missing = dir.path() + QStringLiteral("/missing.db");
  EXPECT_FALSE(c.Connect(missing, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(missing));  // never created

  const QString junk = dir.path() + QStringLiteral("/junk.db");
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 2048 bytes of 'j' carry no SQLite header, so Connect fails and leaves the connection
  // unconnected.
  f.write(QByteArray(2048, 'j'));
  f.close();
  EXPECT_FALSE(c.Connect(junk));
  EXPECT_FALSE(c.Connected());

  EXPECT_TRUE(c.Connect(MakeDatabase(dir, "CREATE TABLE t(a INTEGER, b TEXT NOT NULL);")));
  EXPECT_TRUE(c.Connected());
  // Once disconnected, running a query throws rather than returning an empty row set.
  c.Disconnect();
  TWVQuery q(&c);
  q.SetSQL(QStringLiteral("SELECT 1"));
  EXPECT_THROW(q.Open(), EWVDatabaseError);
}

TEST(SqlLayerTest, BindsValuesAndRefusesDoubleQuotedLiterals) {
  QTemporaryDir dir;
  TWVConnection c;
  ASSERT_TRUE(c.Connect(MakeDatabase(dir, "CREATE TABLE t(a INTEGER, b TEXT NOT NULL, c TEXT);")));
  TWVQuery q(&c);
  q.SetSQL(QStringLiteral("INSERT INTO t VALUES(?,?,?)"), {QStringLiteral("42"), QString(), QVariant()});
  EXPECT_EQ(q.Execute(), 1);  // a null QString binds as '', an invalid QVariant as NULL
  q.SetSQL(QStringLiteral("INSERT INTO t VALUES(?,?,?)"), {7, QStringLiteral("x'); DROP TABLE t; --"), 1.5});
  EXPECT_EQ(q.Execute(), 1);
  // Rows come back sorted by a: row 0 holds 7 and row 1 holds 42.
  q.SetSQL(QStringLiteral("SELECT a, b, c, a + 1 AS next FROM t ORDER BY a"));
  const TWVRowSet rs = q.Open();
  ASSERT_EQ(rs.Rows.size(), 2);
  EXPECT_EQ(rs.Value(0, QStringLiteral("a")).toLongLong(), 7);
  EXPECT_EQ(rs.Value(0, QStringLiteral("b")).toString(), QStringLiteral("x'); DROP TABLE t; --"));
  // The upper-case "NEXT" still finds the alias "next", so column lookup ignores case.
  EXPECT_EQ(rs.Value(1, QStringLiteral("NEXT")).toLongLong(), 43);  // text into an integer column converts
  EXPECT_TRUE(rs.Value(1, QStringLiteral("c")).isNull());
  EXPECT_FALSE(rs.Value(0, QStringLiteral("nope")).isValid());

  // SQLite would otherwise read "x" as a string literal when no column has that name; the layer
  // refuses it.
  q.SetSQL(QStringLiteral("SELECT * FROM t WHERE b = \"x\""));
  EXPECT_THROW(q.Open(), EWVDatabaseError);
  // A placeholder with no value bound throws, and so does NULL written into the NOT NULL column b.
  q.SetSQL(QStringLiteral("SELECT * FROM t WHERE a = ?"), {});
  EXPECT_THROW(q.Open(), EWVDatabaseError);
  q.SetSQL(QStringLiteral("INSERT INTO t VALUES(1, NULL, 'c')"));
  EXPECT_THROW(q.Execute(), EWVDatabaseError);
}

TEST(AppDataPathTest, OnlyAnAbsoluteDataHome) {
  // The variable is saved first and put back at the end.
  const QByteArray old = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", "/some/where");
  // An absolute value is returned as it is; a relative one yields an empty string.
  EXPECT_EQ(WVGetAppDataPath(), QStringLiteral("/some/where"));
  qputenv("XDG_DATA_HOME", "not/absolute");
  EXPECT_EQ(WVGetAppDataPath(), QString());
  qputenv("XDG_DATA_HOME", old);
}

}  // namespace
