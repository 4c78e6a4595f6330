/*
 * Exercises the document library store against a temporary home: registering and looking up
 * documents by file name, the category tree with its fixed Root, Unclassified and Imported rows,
 * reading history, search, the summary, stored-password encryption, the journal mode and long
 * paths. Most tests use the DatabaseTest fixture, which opens a fresh library and records any
 * messages it shows. They then drive the public methods and check results through those methods or
 * through raw SQL on the same connector. Ids can be predicted because a fresh library holds
 * categories 0 to 2 and no documents, and new ids are the largest existing id plus one.
 */
#include "app/kfv_database.h"
#include "app/kfv_query_model.h"
#include "kfv_test_support.h"

#include <QMap>
#include <QTreeWidget>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

// Every text field comes from the name so each can be checked per document; page read and zoom are
// set to 7 and 9 so that reading back 1 and 4 proves registration replaces them.
TKFVRecDocumentProperties Doc(const QString &name, int pages = 10, const QString &password = {}) {
  TKFVRecDocumentProperties r;
  r.StrFilename = name;
  r.StrPathFile = QStringLiteral("/docs/") + name;
  r.StrTitle = QStringLiteral("Title of ") + name;
  r.StrAuthor = QStringLiteral("Author");
  r.StrCreator = QStringLiteral("Creator");
  r.StrProducer = QStringLiteral("Producer");
  r.IntNumPage = pages;
  r.IntPageRead = 7;  // ignored by registration
  r.IntZoom = 9;      // ignored by registration
  r.StrPassword = password;
  return r;
}

// The clock to the second, as the stamps keep it. A stamp made between two
// readings of it lies between them, however long the machine took.
QDateTime NowToTheSecond() {
  // Dropping the milliseconds rounds down to the second, so a stamp stored without fractions can
  // never compare earlier than a reading taken just before it.
  const QDateTime t = QDateTime::currentDateTime();
  return t.addMSecs(-t.time().msec());
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<TKFVDatabaseSystem>(nullptr);
    // Joining the recorded messages into the failure output shows why the library failed to
    // connect.
    ASSERT_TRUE(db->Connected()) << recorder.Texts().join(QLatin1Char('|')).toStdString();
  }
  // Sets a document's stored counters directly.
  void SetRead(int id, int pageRead) {
    TKFVRecDocumentProperties r;
    r.IntIDFile = id;
    ASSERT_TRUE(
        RawExec(QStringLiteral("UPDATE kfv_ddocuments SET page_read=%1 WHERE id_ddocuments=%2").arg(pageRead).arg(id)));
  }
  // Writes states the public methods will not produce, such as backdated history, category cycles
  // or page counts beyond a document's length; a non-negative result from Execute counts as
  // success.
  bool RawExec(const QString &sql) {
    TWVQuery q(db->Connector());
    q.SetSQL(sql);
    return q.Execute() >= 0;
  }
  // Sorting makes comparisons independent of the order the query returns rows in.
  QStringList Names(const KfvQueryModel &m) {
    QStringList out;
    for (int r = 0; r < m.RecordCount(); ++r) out << m.FieldByName(r, QStringLiteral("doc_filename")).toString();
    out.sort();
    return out;
  }

  // Members are built in declaration order and destroyed in reverse, so the library closes before
  // the temporary home that holds its files is removed.
  MessageRecorder recorder;
  KfvTempHome home;
  std::unique_ptr<TKFVDatabaseSystem> db;
};

TEST_F(DatabaseTest, RegistersLooksUpAndUpdatesDocuments) {
  const QDateTime before = NowToTheSecond();
  EXPECT_EQ(db->DBName, QStringLiteral("KFVLibrary.db"));
  EXPECT_EQ(db->DatabaseConfig.StrDatabaseName, home.DatabaseFile());
  EXPECT_FALSE(db->CheckPDFFilenameIsExist(QStringLiteral("a.pdf")));
  // The second argument is the category id; category 1 is the fixed Unclassified row, and the
  // first document in an empty table gets id 1.
  EXPECT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("a.pdf")), 1), 1);  // empty table: id 1
  EXPECT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("b.pdf")), 2), 2);
  // A known name, in any folder, is refused.
  TKFVRecDocumentProperties again = Doc(QStringLiteral("a.pdf"));
  again.StrPathFile = QStringLiteral("/elsewhere/a.pdf");
  // A refusal returns 0 and not an id; the path plays no part in the uniqueness check.
  EXPECT_EQ(db->RegisterNewPDFFile(again, 1), 0);

  TKFVRecDocumentProperties r;
  // Presetting the category to 77 shows that the lookup does not fill this field.
  r.IntIDCategory = 77;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("b.pdf"), r));
  EXPECT_EQ(r.IntIDFile, 2);
  EXPECT_EQ(r.IntIDCategory, 77);  // left as it was
  EXPECT_EQ(r.IntPageRead, 1);
  EXPECT_EQ(r.IntZoom, 4);
  EXPECT_EQ(r.IntNumPage, 10);
  EXPECT_EQ(r.StrPathFile, QStringLiteral("/docs/b.pdf"));
  EXPECT_EQ(r.StrTitle, QStringLiteral("Title of b.pdf"));
  EXPECT_EQ(r.StrProducer, QStringLiteral("Producer"));
  ASSERT_TRUE(r.DtLastRead.isValid());
  EXPECT_GE(r.DtLastRead, before);
  EXPECT_LE(r.DtLastRead, QDateTime::currentDateTime());

  // A failed lookup must leave every field of the caller's record as it was.
  TKFVRecDocumentProperties unknown;
  unknown.StrTitle = QStringLiteral("unchanged");
  EXPECT_FALSE(db->GetPDFDocumentProperties(QStringLiteral("none.pdf"), unknown));
  EXPECT_EQ(unknown.StrTitle, QStringLiteral("unchanged"));

  db->UpdateReadPage(2, QStringLiteral("b.pdf"), 5);
  db->UpdateZoom(2, QStringLiteral("b.pdf"), 0);
  db->UpdateReadPage(2, QStringLiteral("not-known.pdf"), 9);  // refused by the name check
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("b.pdf"), r));
  EXPECT_EQ(r.IntPageRead, 5);
  EXPECT_EQ(r.IntZoom, 0);

  r.IntPageRead = 8;
  r.IntIDCategory = 2;
  r.StrFilename = QStringLiteral("b2.pdf");
  EXPECT_TRUE(db->UpdatePDFDocument(r));
  EXPECT_TRUE(db->CheckPDFFilenameIsExist(QStringLiteral("b2.pdf")));
  // An id with no row makes the update return false.
  r.IntIDFile = 99;
  EXPECT_FALSE(db->UpdatePDFDocument(r));
  // Another document's name is refused: the two would be one to every look-up by name.
  r.IntIDFile = 2;
  r.StrFilename = QStringLiteral("a.pdf");
  r.IntPageRead = 3;
  EXPECT_FALSE(db->UpdatePDFDocument(r));
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("b2.pdf"), r));
  EXPECT_EQ(r.IntIDFile, 2);
  EXPECT_EQ(r.IntPageRead, 8);
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("a.pdf"), r));
  EXPECT_EQ(r.IntIDFile, 1);
  // A document keeps its own name.
  r.IntPageRead = 2;
  EXPECT_TRUE(db->UpdatePDFDocument(r));
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("a.pdf"), r));
  EXPECT_EQ(r.IntPageRead, 2);

  // A file read from elsewhere now: its row follows it.
  EXPECT_TRUE(db->UpdatePathFile(1, QStringLiteral("/moved/a.pdf")));
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("a.pdf"), r));
  EXPECT_EQ(r.StrPathFile, QStringLiteral("/moved/a.pdf"));
  EXPECT_FALSE(db->UpdatePathFile(99, QStringLiteral("/moved/a.pdf")));

  // Deleting the highest id reuses it; the old history must not come back with it.
  EXPECT_TRUE(db->RegisterOpenedDocToHistory(2));
  db->DeleteDataPDFRead(2);
  EXPECT_FALSE(db->CheckOpenedDocOnHistory(2));
  EXPECT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("c.pdf")), 1), 2);
  // With the table empty, numbering starts again from 1.
  db->DeleteAllPDFRead();
  EXPECT_FALSE(db->CheckPDFFilenameIsExist(QStringLiteral("a.pdf")));
  EXPECT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("d.pdf")), 1), 1);
}

TEST_F(DatabaseTest, MovesDocumentsBetweenCategoriesOnlyIntoOpenFolders) {
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("a.pdf")), 1), 1);
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Books"), 0));
  EXPECT_TRUE(db->UpdateCategoryPDFDocument(QStringLiteral("a.pdf"), QStringLiteral("Books")));
  // Refused targets: an empty name, the locked Root and Unclassified rows, an unknown folder, and
  // (next) a document that is not registered.
  EXPECT_FALSE(db->UpdateCategoryPDFDocument(QStringLiteral("a.pdf"), QString()));
  EXPECT_FALSE(db->UpdateCategoryPDFDocument(QStringLiteral("a.pdf"), QStringLiteral("Root")));
  EXPECT_FALSE(db->UpdateCategoryPDFDocument(QStringLiteral("a.pdf"), QStringLiteral("Unclassified")));
  EXPECT_FALSE(db->UpdateCategoryPDFDocument(QStringLiteral("a.pdf"), QStringLiteral("No such folder")));
  EXPECT_FALSE(db->UpdateCategoryPDFDocument(QStringLiteral("missing.pdf"), QStringLiteral("Imported")));
  KfvQueryModel m;
  db->FetchDataPDFRead(&m, QStringLiteral("Books"));
  ASSERT_EQ(m.RecordCount(), 1);
  // Both tables have id_mcategory: the document's comes first.
  EXPECT_EQ(m.FieldByName(0, QStringLiteral("id_mcategory")).toInt(), 3);
  // remain is pages minus the page read: 10 minus the registered page 1 gives 9.
  EXPECT_EQ(m.FieldByName(0, QStringLiteral("remain")).toInt(), 9);
}

TEST_F(DatabaseTest, CategoryLookupsFollowTheFirstRow) {
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Imported")), 2);
  EXPECT_EQ(db->GetParentIDCategory(QStringLiteral("Imported")), 0);
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("nothing")), -1);
  EXPECT_EQ(db->GetParentIDCategory(QStringLiteral("nothing")), -1);
  EXPECT_EQ(db->GetNameCategory(1), QStringLiteral("Unclassified"));
  EXPECT_EQ(db->GetNameCategory(50), QString());
  EXPECT_TRUE(db->CheckLockedCategory(QStringLiteral("Root")));
  EXPECT_FALSE(db->CheckLockedCategory(QStringLiteral("Imported")));
  EXPECT_FALSE(db->CheckLockedCategory(QStringLiteral("nothing")));
  EXPECT_TRUE(db->CheckUnclassifiedFolder(QStringLiteral("Unclassified")));
  EXPECT_FALSE(db->CheckUnclassifiedFolder(QStringLiteral("Root")));
  // An unlocked folder of that name is not the fixed one; lower case row also counts.
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("unclassified"), 0));
  // The new lower-case row is unlocked, and only the locked fixed row counts as the Unclassified
  // folder.
  EXPECT_FALSE(db->CheckUnclassifiedFolder(QStringLiteral("unclassified")));
  ASSERT_TRUE(RawExec(QStringLiteral("UPDATE kfv_mcategory SET category='unclassified' WHERE id_mcategory=1")));
  EXPECT_TRUE(db->CheckUnclassifiedFolder(QStringLiteral("unclassified")));
  // Two of one name act as one: the first row (smallest id) answers.
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("unclassified")), 1);

  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Twin"), 0));  // 4
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Twin"), 2));  // 5
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Twin")), 4);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("x.pdf")), 4), 1);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("y.pdf")), 5), 2);
  KfvQueryModel m;
  // A fetch by name gathers the documents of every row with that name, here category 4 with x.pdf
  // and 5 with y.pdf.
  db->FetchDataPDFRead(&m, QStringLiteral("Twin"));
  EXPECT_EQ(Names(m), (QStringList{QStringLiteral("x.pdf"), QStringLiteral("y.pdf")}));
}

// A tree node stands for one row: by its id, a category of the same name is left alone.
TEST_F(DatabaseTest, CategoryOperationsByIdActOnTheirOwnRowAmongNamesakes) {
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Twin"), 0));  // 3
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Twin"), 2));  // 4
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Inner"), 4));  // 5
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("first.pdf")), 3), 1);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("second.pdf")), 4), 2);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("inner.pdf")), 5), 3);
  // Scans an unfiltered fetch of every document and returns the category id of the one named, or
  // -1 when it is not listed.
  auto categoryOf = [&](const char *name) {
    KfvQueryModel m;
    db->FetchDataPDFRead(&m);
    for (int row = 0; row < m.RecordCount(); ++row)
      if (m.FieldByName(row, QStringLiteral("doc_filename")).toString() == QLatin1String(name))
        return m.FieldByName(row, QStringLiteral("id_mcategory")).toInt();
    return -1;
  };

  EXPECT_EQ(db->GetParentIDCategory(3), 0);
  EXPECT_EQ(db->GetParentIDCategory(4), 2);
  EXPECT_EQ(db->GetParentIDCategory(99), -1);
  // Rows 0 and 1 (Root and Unclassified) are locked; Imported, user folders and an unknown id are
  // not.
  for (int locked : {0, 1}) EXPECT_TRUE(db->CheckLockedCategory(locked)) << locked;
  for (int open : {2, 3, 4, 99}) EXPECT_FALSE(db->CheckLockedCategory(open)) << open;
  // Only the locked row: a folder may carry its name.
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Unclassified"), 0));  // 6
  EXPECT_TRUE(db->CheckUnclassifiedFolder(1));
  for (int other : {0, 2, 3, 6, 99}) EXPECT_FALSE(db->CheckUnclassifiedFolder(other)) << other;

  // Moving into the second namesake, not the first; never into a locked or unknown category.
  EXPECT_TRUE(db->UpdateCategoryPDFDocument(QStringLiteral("first.pdf"), 4));
  EXPECT_EQ(categoryOf("first.pdf"), 4);
  // Root, Unclassified and an unknown id are each refused, and each refusal leaves the document in
  // category 4.
  for (int refused : {0, 1, 99}) {
    EXPECT_FALSE(db->UpdateCategoryPDFDocument(QStringLiteral("first.pdf"), refused)) << refused;
    EXPECT_EQ(categoryOf("first.pdf"), 4) << refused;
  }
  EXPECT_FALSE(db->UpdateCategoryPDFDocument(QStringLiteral("missing.pdf"), 3));
  EXPECT_TRUE(db->UpdateCategoryPDFDocument(QStringLiteral("first.pdf"), 3));

  // Deleting the second namesake takes its subtree; the first keeps its row and its document.
  EXPECT_TRUE(db->DeleteCategory(99));
  // Row 5 lies beneath row 4 and goes with it; their documents move to Unclassified (1), while the
  // other Twin at 3 stays.
  EXPECT_TRUE(db->DeleteCategory(4));
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Twin")), 3);
  EXPECT_FALSE(db->CheckCategoryExists(4));
  EXPECT_FALSE(db->CheckCategoryExists(5));
  EXPECT_EQ(categoryOf("first.pdf"), 3);
  EXPECT_EQ(categoryOf("second.pdf"), 1);
  EXPECT_EQ(categoryOf("inner.pdf"), 1);
}

TEST_F(DatabaseTest, EditAndDeleteCategoriesKeepTheTreeSound) {
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("A"), 0));  // 3
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("B"), 3));  // 4
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("C"), 4));  // 5
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("D"), 0));  // 6
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("in-b.pdf")), 4), 1);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("in-c.pdf")), 5), 2);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("in-d.pdf")), 6), 3);

  // Never its own ancestor.
  EXPECT_FALSE(db->EditCategory(QStringLiteral("A"), 3, 3));
  EXPECT_FALSE(db->EditCategory(QStringLiteral("A"), 5, 3));
  // D (6) lies outside A's subtree, so the rename and the move are both accepted.
  EXPECT_TRUE(db->EditCategory(QStringLiteral("A renamed"), 6, 3));
  EXPECT_EQ(db->GetParentIDCategory(QStringLiteral("A renamed")), 6);
  EXPECT_FALSE(db->EditCategory(QStringLiteral("Z"), 0, 99));

  EXPECT_TRUE(db->DeleteCategory(QStringLiteral("nothing")));  // unknown: nothing changes
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("B")), 4);

  // Removes A, B and C; in-b and in-c go to Unclassified, while in-d stays because D was A's
  // parent, not its child.
  EXPECT_TRUE(db->DeleteCategory(QStringLiteral("A renamed")));
  for (const char *gone : {"A renamed", "B", "C"}) EXPECT_EQ(db->GetIDCategory(QLatin1String(gone)), -1) << gone;
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("D")), 6);
  KfvQueryModel m;
  db->FetchDataPDFRead(&m, QStringLiteral("Unclassified"));
  EXPECT_EQ(Names(m), (QStringList{QStringLiteral("in-b.pdf"), QStringLiteral("in-c.pdf")}));

  // A cycle written into the file by hand still ends.
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("P"), 0));  // 7? largest+1
  // The id is read back rather than assumed, since it depends on the largest id still present.
  const int p = db->GetIDCategory(QStringLiteral("P"));
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Q"), p));
  const int q = db->GetIDCategory(QStringLiteral("Q"));
  // Makes P and Q each other's parent, a loop that EditCategory itself would refuse to create.
  ASSERT_TRUE(RawExec(QStringLiteral("UPDATE kfv_mcategory SET idparent=%1 WHERE id_mcategory=%2").arg(q).arg(p)));
  (void)db->BuildCategoryTree(true);
  EXPECT_TRUE(db->DeleteCategory(QStringLiteral("P")));
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Q")), -1);
}

TEST_F(DatabaseTest, CategoryTreeFromTheSeed) {
  KfvTestApp();
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Sub"), 2));
  // Row 9 has a type other than FOLDER, and row 10 is placed beneath it.
  ASSERT_TRUE(
      RawExec(QStringLiteral("INSERT INTO kfv_mcategory VALUES (9, 'Odd', 2, 'UNLOCKED', 'OTHER'), (10, 'Under odd', "
                             "9, 'UNLOCKED', 'FOLDER')")));
  // With true the Unclassified row becomes a second top-level node; with false only Root is
  // returned, as checked below.
  QVector<TKFVCategoryNode> tree = db->BuildCategoryTree(true);
  ASSERT_EQ(tree.size(), 2);
  EXPECT_EQ(tree[0].Text, QStringLiteral("Root"));
  EXPECT_EQ(tree[0].ImageIndex, 55);
  EXPECT_EQ(tree[0].SelectedImageIndex, 57);
  ASSERT_EQ(tree[0].Children.size(), 1);
  const TKFVCategoryNode &imported = tree[0].Children[0];
  EXPECT_EQ(imported.Text, QStringLiteral("Imported"));
  EXPECT_EQ(imported.ImageIndex, 170);
  EXPECT_EQ(imported.SelectedImageIndex, 178);
  ASSERT_EQ(imported.Children.size(), 2);
  EXPECT_EQ(imported.Children[0].Text, QStringLiteral("Sub"));
  EXPECT_EQ(imported.Children[1].Text, QStringLiteral("Odd"));
  // A row that is not a folder gets no image, and any rows beneath it are left out of the tree.
  EXPECT_EQ(imported.Children[1].ImageIndex, -1);        // not a folder: no image,
  EXPECT_TRUE(imported.Children[1].Children.isEmpty());  // and no children
  EXPECT_EQ(tree[1].Text, QStringLiteral("Unclassified"));
  EXPECT_EQ(tree[1].ImageIndex, 181);
  EXPECT_EQ(tree[1].SelectedImageIndex, 179);
  EXPECT_TRUE(tree[1].Children.isEmpty());

  ASSERT_EQ(db->BuildCategoryTree(false).size(), 1);

  QTreeWidget widget;
  // The stale item shows that MakeTreeCategory clears the widget before filling it.
  widget.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("stale")}));
  db->MakeTreeCategory(&widget, true);
  ASSERT_EQ(widget.topLevelItemCount(), 2);
  EXPECT_EQ(widget.topLevelItem(0)->text(0), QStringLiteral("Root"));
  EXPECT_TRUE(widget.topLevelItem(0)->isExpanded());
  // Each item carries its category row id under RoleIDCategory; Root's first child is Imported, id
  // 2.
  EXPECT_EQ(widget.topLevelItem(0)->child(0)->data(0, TKFVDatabaseSystem::RoleIDCategory).toInt(), 2);
  db->Disconnect();
  // With the connection closed the widget is still cleared, but nothing is added.
  db->MakeTreeCategory(&widget, true);
  EXPECT_EQ(widget.topLevelItemCount(), 0);
}

TEST_F(DatabaseTest, HistoryAddsOnceThenRefreshes) {
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("h.pdf")), 1), 1);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("k.pdf")), 1), 2);
  EXPECT_FALSE(db->CheckOpenedDocOnHistory(1));
  EXPECT_TRUE(db->RegisterOpenedDocToHistory(1));
  // Backdating the row lets a later refresh show up as a changed date.
  ASSERT_TRUE(RawExec(QStringLiteral("UPDATE kfv_dhistory SET datehistory='2000-01-01 00:00:00'")));
  EXPECT_TRUE(db->RegisterOpenedDocToHistory(2));
  // A false result on an existing row means its date was refreshed and no second row was added.
  EXPECT_FALSE(db->RegisterOpenedDocToHistory(1));  // refreshed, not added
  KfvQueryModel m;
  db->FetchHistory(&m);
  ASSERT_EQ(m.RecordCount(), 2);
  // Row 0 is the newest, and the refreshed document now has the latest date.
  EXPECT_NE(m.FieldByName(0, QStringLiteral("datehistory")).toString(), QStringLiteral("2000-01-01 00:00:00"));
  db->SearchHistory(QStringLiteral("k."), &m);
  ASSERT_EQ(m.RecordCount(), 1);
  EXPECT_EQ(m.FieldByName(0, QStringLiteral("doc_pathfile")).toString(), QStringLiteral("/docs/k.pdf"));
  // No history row exists for id 42, so the update reports false.
  EXPECT_FALSE(db->UpdateHistoryDocument(42));
  db->DeleteAllHistoryDocument();
  db->FetchHistory(&m);
  EXPECT_EQ(m.RecordCount(), 0);
}

TEST_F(DatabaseTest, ReopeningRefreshesThatDocumentsHistoryRow) {
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("h.pdf")), 1), 1);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("k.pdf")), 1), 2);
  ASSERT_TRUE(db->RegisterOpenedDocToHistory(1));
  ASSERT_TRUE(db->RegisterOpenedDocToHistory(2));
  // k was opened more recently than h; then h is opened again.
  const QDateTime before = NowToTheSecond();
  ASSERT_TRUE(
      RawExec(QStringLiteral("UPDATE kfv_dhistory SET datehistory='2000-01-01 00:00:00' WHERE id_ddocuments=1")));
  ASSERT_TRUE(
      RawExec(QStringLiteral("UPDATE kfv_dhistory SET datehistory='2001-01-01 00:00:00' WHERE id_ddocuments=2")));
  EXPECT_FALSE(db->RegisterOpenedDocToHistory(1));
  KfvQueryModel m;
  db->FetchHistory(&m);
  ASSERT_EQ(m.RecordCount(), 2);
  QMap<QString, QString> dates;
  for (int r = 0; r < m.RecordCount(); ++r)
    dates[m.FieldByName(r, QStringLiteral("doc_filename")).toString()] =
        m.FieldByName(r, QStringLiteral("datehistory")).toString();
  const QDateTime refreshed =
      QDateTime::fromString(dates.value(QStringLiteral("h.pdf")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  ASSERT_TRUE(refreshed.isValid()) << dates.value(QStringLiteral("h.pdf")).toStdString();
  EXPECT_GE(refreshed, before);
  EXPECT_LE(refreshed, QDateTime::currentDateTime());
  EXPECT_EQ(dates.value(QStringLiteral("k.pdf")), QStringLiteral("2001-01-01 00:00:00"));           // untouched
  // Ordering is by date, newest first, so the reopened h.pdf moves ahead of k.pdf.
  EXPECT_EQ(m.FieldByName(0, QStringLiteral("doc_filename")).toString(), QStringLiteral("h.pdf"));  // newest first
}

TEST_F(DatabaseTest, HistorySearchMatchesInsideAName) {
  const char *names[] = {"annual-report.pdf", "reporting.pdf", "summary.pdf"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(db->RegisterNewPDFFile(Doc(QString::fromLatin1(names[i])), 1), i + 1);
    ASSERT_TRUE(db->RegisterOpenedDocToHistory(i + 1));
  }
  KfvQueryModel m;
  db->SearchHistory(QStringLiteral("nual-rep"), &m);  // neither at the start nor at the end
  EXPECT_EQ(Names(m), QStringList{QStringLiteral("annual-report.pdf")});
  db->SearchHistory(QStringLiteral("REPORT"), &m);  // inside one name, at the start of another, any case
  EXPECT_EQ(Names(m), (QStringList{QStringLiteral("annual-report.pdf"), QStringLiteral("reporting.pdf")}));
  db->SearchHistory(QStringLiteral("mary.pd"), &m);
  EXPECT_EQ(Names(m), QStringList{QStringLiteral("summary.pdf")});
}

TEST_F(DatabaseTest, FolderListsAndSearchKeepTheCategoryFilter) {
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Work"), 0));  // 3
  // ASSERT_GT inside the lambda returns only from the lambda, so a failed registration shows as a
  // failure and the later checks still run.
  auto reg = [&](const char *name, int cat, const char *author) {
    TKFVRecDocumentProperties d = Doc(QLatin1String(name));
    d.StrAuthor = QLatin1String(author);
    ASSERT_GT(db->RegisterNewPDFFile(d, cat), 0);
  };
  reg("report.pdf", 3, "Alice");
  reg("notes.pdf", 3, "Bob");
  reg("novel.pdf", 2, "Alice");
  KfvQueryModel m;
  // The Root name is matched in any case and lists documents from every category.
  for (const char *root : {"Root", "ROOT", "root"}) {
    db->FetchDataPDFRead(&m, QLatin1String(root));
    EXPECT_EQ(m.RecordCount(), 3) << root;
  }
  db->FetchDataPDFRead(&m, QStringLiteral("Work"));
  EXPECT_EQ(Names(m), (QStringList{QStringLiteral("notes.pdf"), QStringLiteral("report.pdf")}));

  // The text is matched against the author among other fields, in any case, and only inside the
  // named category.
  EXPECT_TRUE(db->Search(QStringLiteral("alice"), QStringLiteral("Work"), &m));
  EXPECT_EQ(Names(m), (QStringList{QStringLiteral("report.pdf")}));
  EXPECT_TRUE(db->Search(QStringLiteral("ALICE"), QStringLiteral("Root"), &m));
  EXPECT_EQ(Names(m), (QStringList{QStringLiteral("novel.pdf"), QStringLiteral("report.pdf")}));
  // The text matches the stored path too, here within Imported only.
  EXPECT_TRUE(db->Search(QStringLiteral("/docs/n"), QStringLiteral("Imported"), &m));
  EXPECT_EQ(Names(m), (QStringList{QStringLiteral("novel.pdf")}));
  EXPECT_TRUE(db->Search(QStringLiteral("n_tes"), QStringLiteral("Root"), &m));  // "_" is a wildcard
  EXPECT_EQ(Names(m), (QStringList{QStringLiteral("notes.pdf")}));
  // Without a model to fill, Search returns false.
  EXPECT_FALSE(db->Search(QStringLiteral("x"), QStringLiteral("Root"), nullptr));
}

// Values that would change a spliced statement are stored and compared as text.
TEST_F(DatabaseTest, HostileTextIsStoredAndComparedLiterally) {
  const QStringList values = {QStringLiteral("a\"b"),
                              QStringLiteral("a'b"),
                              QStringLiteral("%"),
                              QStringLiteral("_"),
                              QStringLiteral("doc_filename"),
                              QStringLiteral("x\" OR \"1\"=\"1"),
                              QStringLiteral("x' OR '1'='1"),
                              QStringLiteral("'); DELETE FROM kfv_mcategory; --")};
  int id = 0;
  for (const QString &v : values) {
    ASSERT_EQ(db->RegisterNewPDFFile(Doc(v), 1), ++id) << v.toStdString();
    EXPECT_TRUE(db->CheckPDFFilenameIsExist(v));
    TKFVRecDocumentProperties r;
    ASSERT_TRUE(db->GetPDFDocumentProperties(v, r));
    EXPECT_EQ(r.StrFilename, v);
    ASSERT_TRUE(db->AddNewCategory(QStringLiteral("cat ") + v, 0));
    // Greater than 2 because ids 0 to 2 belong to the seed rows.
    EXPECT_GT(db->GetIDCategory(QStringLiteral("cat ") + v), 2);
    EXPECT_TRUE(db->UpdateCategoryPDFDocument(v, QStringLiteral("cat ") + v));
    KfvQueryModel m;
    db->FetchDataPDFRead(&m, QStringLiteral("cat ") + v);
    ASSERT_EQ(m.RecordCount(), 1) << v.toStdString();
    EXPECT_EQ(m.FieldByName(0, QStringLiteral("doc_filename")).toString(), v);
  }
  EXPECT_FALSE(db->CheckPDFFilenameIsExist(QStringLiteral("x")));
  // Root can still be found, so the DELETE text was stored as a name and never run.
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Root")), 0);  // the categories are all still there
  // A quoted OR clause matches no category name at all, rather than every row.
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("x\" OR \"1\"=\"1")), -1);
}

TEST_F(DatabaseTest, SummaryCountsFinishedAndInProgress) {
  // An empty library gives zero counts, an empty name and an invalid date.
  TKFVRecSummary empty = db->GetSummary();
  EXPECT_EQ(empty.IntTotalPDF, 0);
  EXPECT_EQ(empty.IntTotalPage, 0);
  EXPECT_TRUE(empty.StrPDFLastRead.isEmpty());
  EXPECT_FALSE(empty.DtLastRead.isValid());

  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("done.pdf"), 5), 1), 1);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("reading.pdf"), 10), 1), 2);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("over.pdf"), 3), 1), 3);
  SetRead(1, 5);
  SetRead(2, 4);
  SetRead(3, 6);  // beyond its page count: neither finished nor in progress
  // A file that did not open: no pages, page 1 read.
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("broken.pdf"), 0), 1), 4);
  // A last_read date later than every other makes this document the latest read.
  ASSERT_TRUE(
      RawExec(QStringLiteral("UPDATE kfv_ddocuments SET last_read='2031-02-03 04:05:06' WHERE id_ddocuments=2")));
  const TKFVRecSummary s = db->GetSummary();
  EXPECT_EQ(s.IntTotalPDF, 4);
  EXPECT_EQ(s.IntPDFFinished, 1);
  EXPECT_EQ(s.IntPDFInProgress, 1);
  // 5 + 10 + 3 + 0 pages.
  EXPECT_EQ(s.IntTotalPage, 18);
  // A document's pages count as read up to its page count, never below 0, so
  // read and remaining pages make up the total and none is negative.
  EXPECT_EQ(s.IntPageFinished, 5 + 4 + 3 + 0);
  // Per document: 5-5=0, 10-4=6, 3-6 clamped to 0, and 0-1 clamped to 0.
  EXPECT_EQ(s.IntPageRemaining, 0 + 6 + 0 + 0);
  KfvQueryModel grid;
  db->FetchDataPDFRead(&grid);
  QMap<QString, int> remain;
  for (int r = 0; r < grid.RecordCount(); ++r)
    remain[grid.FieldByName(r, QStringLiteral("doc_filename")).toString()] =
        grid.FieldByName(r, QStringLiteral("remain")).toInt();
  // The remain column shown per document clamps in the same way as the summary.
  EXPECT_EQ(remain, (QMap<QString, int>{{QStringLiteral("done.pdf"), 0},
                                        {QStringLiteral("reading.pdf"), 6},
                                        {QStringLiteral("over.pdf"), 0},
                                        {QStringLiteral("broken.pdf"), 0}}));
  EXPECT_EQ(s.StrPDFLastRead, QStringLiteral("reading.pdf"));
  // Parsed with the stored day-first format, never the locale's.
  EXPECT_EQ(s.DtLastRead, QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
}

TEST_F(DatabaseTest, StoredPasswordsAreEncryptedAtRest) {
  // Non-ASCII letters check that the encrypted round trip keeps the full text.
  const QString secret = QStringLiteral("Pa55-Geheim-\u00e9t\u00e9");
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("locked.pdf"), 3, secret), 1), 1);
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("open.pdf"), 3), 1), 2);
  TKFVRecDocumentProperties r;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("locked.pdf"), r));
  EXPECT_EQ(r.StrPassword, secret);
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("open.pdf"), r));
  EXPECT_EQ(r.StrPassword, QString());

  TWVQuery q(db->Connector());
  q.SetSQL(QStringLiteral("SELECT doc_password FROM kfv_ddocuments ORDER BY id_ddocuments"));
  const TWVRowSet rs = q.Open();
  // Encrypted values carry the kfv1: prefix; an empty password is stored as empty.
  EXPECT_TRUE(rs.Value(0, QStringLiteral("doc_password")).toString().startsWith(QStringLiteral("kfv1:")));
  EXPECT_EQ(rs.Value(1, QStringLiteral("doc_password")).toString(), QString());

  // A value from before encryption reads as plain and is replaced at once.
  ASSERT_TRUE(RawExec(QStringLiteral("UPDATE kfv_ddocuments SET doc_password='legacy-secret' WHERE id_ddocuments=2")));
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("open.pdf"), r));
  EXPECT_EQ(r.StrPassword, QStringLiteral("legacy-secret"));
  q.SetSQL(QStringLiteral("SELECT doc_password FROM kfv_ddocuments WHERE id_ddocuments=2"));
  // Reading the plain value wrote it back encrypted.
  EXPECT_TRUE(q.Open().Value(0, QStringLiteral("doc_password")).toString().startsWith(QStringLiteral("kfv1:")));

  // A value that no longer decrypts reads as empty.
  ASSERT_TRUE(RawExec(QStringLiteral(
      "UPDATE kfv_ddocuments SET doc_password='kfv1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' WHERE id_ddocuments=1")));
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("locked.pdf"), r));
  EXPECT_EQ(r.StrPassword, QString());
  // With every row deleted and one re-registered, the file holds only freshly encrypted values;
  // closing the library then merges the log into the file, so the byte scan sees everything
  // stored.
  ASSERT_TRUE(RawExec(QStringLiteral("DELETE FROM kfv_ddocuments")));
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("again.pdf"), 3, secret), 1), 1);
  db.reset();

  QFile f(home.DatabaseFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_FALSE(bytes.contains(secret.toUtf8()));
  EXPECT_FALSE(bytes.contains("legacy-secret"));
  const QString key = home.AppFolder() + QStringLiteral("/config/KFVDocKey.bin");
  // The key is 32 bytes and, like the library file, readable by the owner only.
  EXPECT_EQ(QFileInfo(key).size(), 32);
  EXPECT_EQ(Mode(key), 0600);
  EXPECT_EQ(Mode(home.DatabaseFile()), 0600);

  // The key survives a restart: the stored password still reads back.
  db = std::make_unique<TKFVDatabaseSystem>(nullptr);
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("again.pdf"), r));
  EXPECT_EQ(r.StrPassword, secret);
}

TEST_F(DatabaseTest, CommitsGoToAWriteAheadLogThatOtherReadersSee) {
  // A page turn's commit waits for no disk sync: write-ahead log, synchronous NORMAL (1).
  TWVQuery q(db->Connector());
  q.SetSQL(QStringLiteral("PRAGMA journal_mode"));
  EXPECT_EQ(q.Open().Value(0, QStringLiteral("journal_mode")).toString(), QStringLiteral("wal"));
  q.SetSQL(QStringLiteral("PRAGMA synchronous"));
  EXPECT_EQ(q.Open().Value(0, QStringLiteral("synchronous")).toInt(), 1);

  const int id = db->RegisterNewPDFFile(Doc(QStringLiteral("turned.pdf")), 1);
  ASSERT_GT(id, 0);
  db->UpdateReadPage(id, QStringLiteral("turned.pdf"), 42);
  // Another connection reads the stored page while the library is open, and
  // from the file alone once it has closed.
  auto storedPage = [&] {
    // A separate read-only connection: it returns -1 if opening, preparing or stepping the query
    // fails.
    sqlite3 *other = nullptr;
    int page = -1;
    if (sqlite3_open_v2(home.DatabaseFile().toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt *st = nullptr;
      if (sqlite3_prepare_v2(other, "SELECT page_read FROM kfv_ddocuments WHERE doc_filename = 'turned.pdf'", -1, &st,
                             nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW)
        page = sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(other);
    return page;
  };
  EXPECT_EQ(storedPage(), 42);
  // Closing the library merges the log into the file and removes it, so the second read comes from
  // the main file alone.
  db.reset();
  EXPECT_FALSE(QFileInfo::exists(home.DatabaseFile() + QStringLiteral("-wal")));
  EXPECT_EQ(storedPage(), 42);
}

TEST_F(DatabaseTest, ClosedConnectionGivesTheDownResults) {
  ASSERT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("a.pdf")), 1), 1);
  db->Disconnect();
  TKFVRecDocumentProperties r;
  r.StrTitle = QStringLiteral("kept");
  KfvQueryModel m;
  // After Disconnect each query gives the same result as a not-found or failed case, and output
  // records are left unchanged.
  EXPECT_FALSE(db->CheckPDFFilenameIsExist(QStringLiteral("a.pdf")));
  EXPECT_FALSE(db->GetPDFDocumentProperties(QStringLiteral("a.pdf"), r));
  EXPECT_EQ(r.StrTitle, QStringLiteral("kept"));
  EXPECT_EQ(db->RegisterNewPDFFile(Doc(QStringLiteral("b.pdf")), 1), 0);
  EXPECT_FALSE(db->UpdatePDFDocument(r));
  EXPECT_FALSE(db->UpdateCategoryPDFDocument(QStringLiteral("a.pdf"), QStringLiteral("Imported")));
  EXPECT_FALSE(db->CheckOpenedDocOnHistory(1));
  EXPECT_FALSE(db->RegisterOpenedDocToHistory(1));
  EXPECT_FALSE(db->UpdateHistoryDocument(1));
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Root")), -1);
  EXPECT_EQ(db->GetParentIDCategory(QStringLiteral("Imported")), -1);
  EXPECT_EQ(db->GetNameCategory(1), QString());
  EXPECT_FALSE(db->CheckLockedCategory(QStringLiteral("Root")));
  EXPECT_FALSE(db->CheckUnclassifiedFolder(QStringLiteral("Unclassified")));
  EXPECT_FALSE(db->AddNewCategory(QStringLiteral("x"), 0));
  EXPECT_FALSE(db->EditCategory(QStringLiteral("x"), 0, 2));
  EXPECT_FALSE(db->DeleteCategory(QStringLiteral("Imported")));
  EXPECT_TRUE(db->BuildCategoryTree(true).isEmpty());
  EXPECT_FALSE(db->Search(QStringLiteral("a"), QStringLiteral("Root"), &m));
  const TKFVRecSummary s = db->GetSummary();
  EXPECT_EQ(s.IntTotalPDF, 0);
  EXPECT_FALSE(s.DtLastRead.isValid());
  // Statements-free operations do nothing and do not fail.
  db->UpdateReadPage(1, QStringLiteral("a.pdf"), 3);
  db->UpdateZoom(1, QStringLiteral("a.pdf"), 3);
  db->DeleteDataPDFRead(1);
  db->DeleteAllPDFRead();
  db->DeleteAllHistoryDocument();
  db->MovePDFDocumenttoUnclassified(2);
  db->FetchDataPDFRead(&m);
  db->FetchDataPDFRead(&m, QStringLiteral("Imported"));
  db->FetchHistory(&m);
  db->SearchHistory(QStringLiteral("a"), &m);
  // No fetch on a closed connection leaves the model active.
  EXPECT_FALSE(m.Active());
}

// The id and its insert belong to one operation: two threads never share an id.
TEST_F(DatabaseTest, ConcurrentRegistrationsTakeDistinctIds) {
  // Counts the threads whose registration was refused with 0.
  std::atomic<int> zero{0};
  std::vector<std::thread> threads;
  std::vector<int> ids(8, -1);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Threads 0-3 race on one name; 4-7 register names of their own.
      const QString name = t < 4 ? QStringLiteral("same.pdf") : QStringLiteral("own%1.pdf").arg(t);
      ids[t] = db->RegisterNewPDFFile(Doc(name), 1);
      if (ids[t] == 0) ++zero;
    });
  for (auto &th : threads) th.join();
  // One of the four same-name threads wins and three are refused; 1 + 4 ids are distinct, and the
  // largest being 5 means no id was skipped.
  EXPECT_EQ(zero.load(), 3);
  std::set<int> distinct;
  for (int id : ids)
    if (id > 0) distinct.insert(id);
  EXPECT_EQ(distinct.size(), 5u);
  EXPECT_EQ(*distinct.rbegin(), 5);
}

// The write-ahead log only spares page turns their waits for the disk: a
// library that cannot take it now (another program is reading it, and the
// change needs the file to itself) still opens, in the rollback journal it
// has, with every commit still waiting for the disk, and keeps what it stores.
TEST(DatabaseJournalTest, ALibraryThatCannotTakeTheLogStillOpens) {
  MessageRecorder recorder;
  KfvTempHome home;
  // The seed copy is placed by hand, so the library opens an existing file still in its old
  // journal mode.
  QDir().mkpath(home.AppFolder() + QStringLiteral("/database"));
  ASSERT_TRUE(QFile::copy(home.SeedPath(), home.DatabaseFile()));  // as before the log
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(home.DatabaseFile().toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  // An open read transaction holds a shared lock, so the switch to the write-ahead log cannot take
  // the file.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM kfv_mcategory", nullptr, nullptr, nullptr), SQLITE_OK);
  auto pragma = [](TKFVDatabaseSystem &db, const char *name) {
    TWVQuery q(db.Connector());
    q.SetSQL(QStringLiteral("PRAGMA ") + QLatin1String(name));
    return q.Open().Value(0, QLatin1String(name)).toString();
  };
  {
    TKFVDatabaseSystem db(nullptr);
    ASSERT_TRUE(db.Connected()) << recorder.Texts().join(QLatin1Char('|')).toStdString();
    // Falling back is not reported as a message.
    EXPECT_TRUE(recorder.Texts().isEmpty());
    EXPECT_EQ(pragma(db, "journal_mode"), QStringLiteral("delete"));
    EXPECT_EQ(pragma(db, "synchronous"), QStringLiteral("2"));  // FULL: a rollback journal needs it whole
    EXPECT_FALSE(db.CheckPDFFilenameIsExist(QStringLiteral("kept.pdf")));
    // Committing releases the reader's lock so the registration that follows can write.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(db.RegisterNewPDFFile(Doc(QStringLiteral("kept.pdf")), 1), 1);
  }
  sqlite3_close(other);
  // The next start takes the log.
  TKFVDatabaseSystem again(nullptr);
  ASSERT_TRUE(again.Connected());
  EXPECT_TRUE(again.CheckPDFFilenameIsExist(QStringLiteral("kept.pdf")));
  EXPECT_EQ(pragma(again, "journal_mode"), QStringLiteral("wal"));
  EXPECT_EQ(pragma(again, "synchronous"), QStringLiteral("1"));
}

// A log left beside a library that is gone (the program was killed, then the
// library file deleted to start afresh) belongs to no file any more: the
// library copied from the seed does not take its pages in.
TEST(DatabaseJournalTest, ALogLeftBesideAMissingLibraryStaysOutOfTheSeedCopy) {
  MessageRecorder recorder;
  KfvTempHome home;
  QByteArray log;
  {
    TKFVDatabaseSystem db(nullptr);
    ASSERT_TRUE(db.Connected());
    // Twenty registrations put pages into the log; it is read while the library is still open,
    // before closing merges it.
    for (int i = 0; i < 20; ++i) ASSERT_GT(db.RegisterNewPDFFile(Doc(QStringLiteral("old%1.pdf").arg(i)), 1), 0);
    // The log as a killed program leaves it: its pages not yet in the file.
    QFile f(home.DatabaseFile() + QStringLiteral("-wal"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    log = f.readAll();
    // Longer than the 32-byte log header, so the log holds page frames.
    ASSERT_GT(log.size(), 32);
  }
  // The library file goes but the saved log is written back beside its path, like a killed program
  // followed by a manual delete.
  ASSERT_TRUE(QFile::remove(home.DatabaseFile()));
  {
    QFile f(home.DatabaseFile() + QStringLiteral("-wal"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(log);
  }
  TKFVDatabaseSystem db(nullptr);
  ASSERT_TRUE(db.Connected()) << recorder.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(db.CheckPDFFilenameIsExist(QStringLiteral("old0.pdf")));
  // Id 1 shows that none of the twenty old rows came in from the log.
  EXPECT_EQ(db.RegisterNewPDFFile(Doc(QStringLiteral("new.pdf")), 1), 1);  // an empty library: id 1
  TWVQuery q(db.Connector());
  q.SetSQL(QStringLiteral("PRAGMA integrity_check"));
  EXPECT_EQ(q.Open().Value(0, QStringLiteral("integrity_check")).toString(), QStringLiteral("ok"));
}

// The database path is used whole, in UTF-8: a long data home with letters
// beyond Latin-1 still finds, creates and opens its library.
TEST(DatabasePathTest, LongNonLatinDataHomeIsKeptWhole) {
  MessageRecorder recorder;
  KfvTempHome home;
  // A path of more than 300 characters with letters beyond Latin-1 in two components.
  const QString longHome = home.dataHome + QStringLiteral("/D\u00f6k\u00fcmanlar-\u65e5\u672c\u8a9e-") +
                           QString(120, QLatin1Char('x')) + QStringLiteral("/\u00dcn\u00efc\u00f8d\u00e9-") +
                           QString(120, QLatin1Char('y'));
  qputenv("XDG_DATA_HOME", longHome.toUtf8());
  // The library lives under the data home at a fixed subpath ending in database/KFVLibrary.db.
  const QString expected = longHome + QStringLiteral("/OstaroTessaril/KelvoPDFFolvane/database/KFVLibrary.db");
  ASSERT_GT(expected.size(), 300);
  {
    TKFVDatabaseSystem db(nullptr);
    ASSERT_TRUE(db.Connected()) << recorder.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(db.DatabaseConfig.StrDatabaseName, expected);
    EXPECT_EQ(db.RegisterNewPDFFile(Doc(QStringLiteral("long.pdf")), 1), 1);
  }
  EXPECT_TRUE(QFileInfo(expected).isFile());
  TKFVDatabaseSystem again(nullptr);
  EXPECT_TRUE(again.CheckPDFFilenameIsExist(QStringLiteral("long.pdf")));
  // Neither start recorded any message.
  EXPECT_TRUE(recorder.Texts().isEmpty());
}

}  // namespace
