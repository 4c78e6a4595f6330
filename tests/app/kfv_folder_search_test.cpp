/*
 * Tests the folder scan, the import into the library, and the search dialog that runs both. The
 * scan runs over a built tree of real PDF names, look-alike names and several kinds of links. The
 * import uses the fixture's fake engine and database and checks rows, categories and progress
 * values. The dialog tests give the form a StepDispatcher, so each worker job waits until the test
 * runs it, while steps posted to the UI run at once. One dialog test sets no dispatcher and pumps
 * events until the dialog is no longer busy.
 */
#include "app/kfv_folder_search.h"
#include "app/kfv_form_search.h"
#include "app/kfv_percent.h"
#include "app/kfv_query_model.h"
#include "kfv_library_fixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <unistd.h>
#include <set>

namespace {

using FoundSet = std::set<std::pair<QString, QString>>;

// A file with some bytes, its folders made as needed.
void Touch(const QString &path) {
  // The parent folders are created first, so paths several levels deep work. A PDF header line is
  // written so the file is not empty.
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("%PDF-1.4\n");
}

// Creating the link fails if the path already exists. The ASSERT ends only this helper.
void Link(const QString &target, const QString &link) { ASSERT_TRUE(QFile::link(target, link)) << link.toStdString(); }

// root/one.pdf, root/sub/TWO.PDF, root/sub/deeper/three.Pdf, root/.pdf, a folder
// root/x.pdf holding inside.pdf, a link to a file; and what must not be found:
// look-alike names, a dangling link, a link to a folder and a loop.
struct Tree {
  QTemporaryDir dir;
  QString root;
  FoundSet expected;

  // The pdf lambda both creates a file and records its name and full path. expected therefore
  // holds exactly the six entries a correct scan reports: the five files plus the file link.
  Tree() {
    root = dir.path() + QStringLiteral("/root");
    auto pdf = [&](const QString &rel) {
      Touch(root + QLatin1Char('/') + rel);
      expected.insert({QFileInfo(rel).fileName(), root + QLatin1Char('/') + rel});
    };
    pdf(QStringLiteral("one.pdf"));
    pdf(QStringLiteral("sub/TWO.PDF"));
    pdf(QStringLiteral("sub/deeper/three.Pdf"));
    pdf(QStringLiteral(".pdf"));
    pdf(QStringLiteral("x.pdf/inside.pdf"));
    // These names contain "pdf" without ending in ".pdf", so each one must be skipped.
    for (const char *other : {"sub/b.pdf.bak", "sub/deeper/pdf", "notes.txt", "sub/xpdf", "sub/a.pdfx"})
      Touch(root + QLatin1Char('/') + QLatin1String(other));
    // A link to a file counts as its own find, under the link's path.
    Link(root + QStringLiteral("/one.pdf"), root + QStringLiteral("/sub/link.pdf"));
    expected.insert({QStringLiteral("link.pdf"), root + QStringLiteral("/sub/link.pdf")});
    // A dangling link, a link back to root (a loop) and a folder link named like a PDF are created
    // but never added to expected.
    Link(root + QStringLiteral("/gone.pdf"), root + QStringLiteral("/dangling.pdf"));
    Link(root, root + QStringLiteral("/sub/deeper/loop"));
    Link(root + QStringLiteral("/sub"), root + QStringLiteral("/folder-link.pdf"));
  }
};

// The rule these rows pin down is a name ending in ".pdf" in any letter case. ".pdf" alone counts,
// but an empty name does not.
TEST(FolderSearchTest, PdfNamesInAnyCase) {
  struct Case {
    const char *name;
    bool pdf;
  } cases[] = {{"a.pdf", true},      {"A.PDF", true},      {"b.Pdf", true},   {".pdf", true},
               {"x.pdf.bak", false}, {"pdf", false},       {"x.pdfx", false}, {"xpdf", false},
               {"x.pd", false},      {"report.PdF", true}, {"", false}};
  for (const Case &c : cases) EXPECT_EQ(KfvIsPdfFileName(QString::fromLatin1(c.name)), c.pdf) << c.name;
}

// Exact halves go to the even neighbour: 1/8 = 12.5 gives 12, and 3/8 = 37.5 gives 38. Likewise
// 1/40 = 2.5 gives 2, and 3/40 = 7.5 gives 8. A zero whole gives 0, and 9/8 stops at 100.
TEST(FolderSearchTest, PercentRoundsHalvesToEven) {
  struct Case {
    int part, whole, percent;
  } cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88}, {8, 8, 100}, {3, 7, 43}, {4, 7, 57},
               {1, 40, 2}, {3, 40, 8}, {1, 3, 33}, {2, 3, 67}, {0, 5, 0},   {0, 0, 0},  {9, 8, 100}};
  for (const Case &c : cases) EXPECT_EQ(KfvPercentHalfEven(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
}

// The scan starts counting at 10, so the n-th file found is reported with 10 + n, and six files
// bring the total to 16.
TEST(FolderSearchTest, ScanFindsNestedPdfFilesAndFollowsNoFolderLink) {
  Tree tree;
  FoundSet found;
  std::vector<int> counts;
  TKfvScanEvents events;
  events.OnFile = [&](const TKfvFoundFile &f, int count) {
    EXPECT_TRUE(found.insert({f.FileName, f.PathFile}).second) << f.PathFile.toStdString();
    EXPECT_EQ(count, int(found.size()) + 10);
  };
  events.OnCount = [&](int count) { counts.push_back(count); };
  // The returned value is the final running count, which is the start value plus the six files
  // found.
  EXPECT_EQ(KfvScanFolder(tree.root, 10, events), 16);
  EXPECT_EQ(found, tree.expected);
  // One report per folder listed (root, sub, deeper, x.pdf), the last with the total.
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts.back(), 16);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));

  // A trailing separator is not doubled.
  found.clear();
  // With OnCount cleared, the second scan must run with a null callback and report files only.
  events.OnCount = nullptr;
  EXPECT_EQ(KfvScanFolder(tree.root + QLatin1Char('/'), 10, events), 16);
  EXPECT_EQ(found, tree.expected);
}

// Listing order depends on the file system, so this test checks only that each folder's subtree is
// reported in one unbroken stretch. Because "a/" also matches a/b and a/b/c, the whole subtree of
// a must come before or after d.
TEST(FolderSearchTest, ScanIsDepthFirst) {
  QTemporaryDir dir;
  Touch(dir.path() + QStringLiteral("/a/1.pdf"));
  Touch(dir.path() + QStringLiteral("/a/b/2.pdf"));
  Touch(dir.path() + QStringLiteral("/a/b/c/3.pdf"));
  Touch(dir.path() + QStringLiteral("/a/b/5.pdf"));
  Touch(dir.path() + QStringLiteral("/d/4.pdf"));
  QStringList order;
  TKfvScanEvents events;
  events.OnFile = [&](const TKfvFoundFile &f, int) { order << f.PathFile.mid(dir.path().size() + 1); };
  EXPECT_EQ(KfvScanFolder(dir.path(), 0, events), 5);
  ASSERT_EQ(order.size(), 5);
  // Whatever order the file system lists entries in, a folder's files come together.
  auto together = [&](const QString &prefix) {
    std::vector<int> at;
    for (int i = 0; i < order.size(); ++i)
      if (order[i].startsWith(prefix)) at.push_back(i);
    // Hits form one unbroken stretch when the span from first to last index equals their number.
    // For example, hits at 1, 2 and 3 give 3 - 1 + 1 = 3.
    return !at.empty() && at.back() - at.front() + 1 == int(at.size());
  };
  for (const char *prefix : {"a/", "a/b/", "a/b/c/", "d/"})
    EXPECT_TRUE(together(QString::fromLatin1(prefix))) << prefix << ": " << order.join(' ').toStdString();
}

TEST(FolderSearchTest, UnreadableFoldersAddNothing) {
  QTemporaryDir missing;
  // A folder that does not exist adds nothing and returns the start count, 3, unchanged.
  EXPECT_EQ(KfvScanFolder(missing.path() + QStringLiteral("/missing"), 3, {}), 3);
  // The root user can list a folder without permissions, so the rest of this test would not hold
  // for it.
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  QTemporaryDir dir;
  Touch(dir.path() + QStringLiteral("/open/a.pdf"));
  Touch(dir.path() + QStringLiteral("/closed/b.pdf"));
  // With all permissions removed, b.pdf cannot be listed, so only a.pdf is counted.
  QFile::setPermissions(dir.path() + QStringLiteral("/closed"), QFileDevice::Permissions());
  EXPECT_EQ(KfvScanFolder(dir.path(), 0, {}), 1);
  // The owner's permissions are given back so the temporary folder can be removed.
  QFile::setPermissions(dir.path() + QStringLiteral("/closed"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Helpers that read the library database directly. Rows counts the documents with ids 1 to 49 that
// sit in a category.
class ImportTest : public LibraryTest {
 protected:
  int Rows(int category) {
    int n = 0;
    for (int id = 1; id < 50; ++id) n += Category(id) == category;
    return n;
  }
  // Returns -1 when no document has this id.
  int Category(int id) {
    TWVQuery q(db->Connector());
    q.SetSQL(QStringLiteral("SELECT id_mcategory FROM kfv_ddocuments WHERE id_ddocuments = %1").arg(id));
    const TWVRowSet rs = q.Open();
    return rs.IsEmpty() ? -1 : rs.Value(0, QStringLiteral("id_mcategory")).toInt();
  }
};

// The file is opened once with an empty password. Only Title, Author, Creator and Producer are
// asked for, so the Subject the file holds is never read. The fields for pages read, zoom and
// password stay at zero or empty.
TEST_F(ImportTest, FilePropertiesAreReadWithoutAPassword) {
  FakePdf info = FakePdf().Pages(12);
  info.info = {{QStringLiteral("Title"), QStringLiteral("T")},
               {QStringLiteral("Author"), QStringLiteral("A")},
               {QStringLiteral("Creator"), QStringLiteral("C")},
               {QStringLiteral("Producer"), QStringLiteral("P")},
               {QStringLiteral("Subject"), QStringLiteral("S")}};
  const QString path = Pdf(QStringLiteral("dir/info.pdf"), info);
  const TKFVRecDocumentProperties r = GetPDFFileProperties(path);
  EXPECT_EQ(r.StrFilename, QStringLiteral("info.pdf"));
  EXPECT_EQ(r.StrPathFile, path);
  EXPECT_EQ(r.IntNumPage, 12);
  EXPECT_EQ(r.StrTitle, QStringLiteral("T"));
  EXPECT_EQ(r.StrAuthor, QStringLiteral("A"));
  EXPECT_EQ(r.StrCreator, QStringLiteral("C"));
  EXPECT_EQ(r.StrProducer, QStringLiteral("P"));
  EXPECT_EQ(r.IntPageRead, 0);
  EXPECT_EQ(r.IntZoom, 0);
  EXPECT_EQ(r.StrPassword, QString());
  EXPECT_EQ(engine.script->Calls(QStringLiteral("open")), QStringList({QStringLiteral("open %1 []").arg(path)}));
  EXPECT_EQ(engine.script->Calls(QStringLiteral("info")),
            QStringList({QStringLiteral("info Title"), QStringLiteral("info Author"), QStringLiteral("info Creator"),
                         QStringLiteral("info Producer")}));

  // A protected file cannot be opened without its password, so pages and title come back empty.
  // The file name is still filled in from the path.
  const QString locked = Pdf(QStringLiteral("locked.pdf"), FakePdf().Password(QStringLiteral("pw")));
  const TKFVRecDocumentProperties l = GetPDFFileProperties(locked);
  EXPECT_EQ(l.IntNumPage, 0);
  EXPECT_EQ(l.StrTitle, QString());
  EXPECT_EQ(l.StrFilename, QStringLiteral("locked.pdf"));
}

// Of six paths imported into category 2, three rows are added. The gone file no longer exists on
// disk. known.pdf is already in the library under the same file name with another path, and
// d/same.pdf has the same file name as c/same.pdf. The protected file is added with 0 pages.
TEST_F(ImportTest, ImportSkipsMissingAndKnownFilesAndStillReaches100) {
  const QString known = Pdf(QStringLiteral("a/known.pdf"));
  TKFVRecDocumentProperties r;
  r.StrFilename = QStringLiteral("known.pdf");
  r.StrPathFile = QStringLiteral("/elsewhere/known.pdf");
  ASSERT_EQ(db->RegisterNewPDFFile(r, 1), 1);
  const QString gone = Pdf(QStringLiteral("a/gone.pdf"));
  const QString fresh = Pdf(QStringLiteral("b/fresh.pdf"), FakePdf().Pages(7));
  const QString same1 = Pdf(QStringLiteral("c/same.pdf"));
  const QString same2 = Pdf(QStringLiteral("d/same.pdf"));
  const QString locked = Pdf(QStringLiteral("d/locked.pdf"), FakePdf().Password(QStringLiteral("pw")));
  ASSERT_TRUE(QFile::remove(gone));
  std::vector<int> progress;
  TKfvImportEvents events;
  events.OnProgress = [&](int p) { progress.push_back(p); };
  EXPECT_EQ(KfvImportFiles({known, gone, fresh, same1, same2, locked}, 2, events), 3);
  // Progress is reported once per path, skipped or not, as k/6 rounded half to even: 1/6 gives 17,
  // 2/6 gives 33, and so on up to 100.
  EXPECT_EQ(progress, std::vector<int>({17, 33, 50, 67, 83, 100}));

  TKFVRecDocumentProperties row;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("fresh.pdf"), row));
  EXPECT_EQ(row.IntNumPage, 7);
  // Imported rows start with page read 1 and zoom 4.
  EXPECT_EQ(row.IntPageRead, 1);
  EXPECT_EQ(row.IntZoom, 4);
  EXPECT_EQ(Category(row.IntIDFile), 2);
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("same.pdf"), row));
  EXPECT_EQ(row.StrPathFile, same1);
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("known.pdf"), row));
  EXPECT_EQ(row.StrPathFile, QStringLiteral("/elsewhere/known.pdf"));
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("locked.pdf"), row));
  EXPECT_EQ(row.IntNumPage, 0);
  EXPECT_FALSE(db->CheckPDFFilenameIsExist(QStringLiteral("gone.pdf")));
  EXPECT_EQ(Rows(2), 3);
  EXPECT_EQ(Rows(1), 1);
  // The known file was not even read.
  EXPECT_TRUE(engine.script->Calls(QStringLiteral("open %1").arg(known)).isEmpty());

  // Eight missing files import nothing, yet progress still steps through k/8. The halves round to
  // even: 1/8 gives 12 and 3/8 gives 38.
  progress.clear();
  QStringList eight;
  for (int i = 0; i < 8; ++i) eight << files.path() + QStringLiteral("/missing%1.pdf").arg(i);
  EXPECT_EQ(KfvImportFiles(eight, 2, events), 0);
  EXPECT_EQ(progress, std::vector<int>({12, 25, 38, 50, 62, 75, 88, 100}));
}

// The import target can be deleted like any folder; imports then go where the
// documents of a deleted folder go, not into a category that no longer is.
TEST_F(ImportTest, ImportIntoADeletedCategoryGoesToUnclassified) {
  // Deleting the category leaves id 2 with no name, yet the import still asks for id 2.
  ASSERT_TRUE(db->DeleteCategory(QStringLiteral("Imported")));
  ASSERT_EQ(db->GetNameCategory(2), QString());
  const QString a = Pdf(QStringLiteral("x/a.pdf"));
  const QString b = Pdf(QStringLiteral("x/b.pdf"));
  EXPECT_EQ(KfvImportFiles({a, b}, 2, {}), 2);
  EXPECT_EQ(Rows(1), 2);
  EXPECT_EQ(Rows(2), 0);
  KfvQueryModel grid;
  db->FetchDataPDFRead(&grid, QStringLiteral("Unclassified"));
  EXPECT_EQ(grid.RecordCount(), 2);

  // A folder that takes id 2 again is the import target again.
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Inbox"), 0));
  // The new folder must take id 2 for the second half of this test to mean anything.
  ASSERT_EQ(db->GetIDCategory(QStringLiteral("Inbox")), 2);
  EXPECT_EQ(KfvImportFiles({Pdf(QStringLiteral("x/c.pdf"))}, 2, {}), 1);
  EXPECT_EQ(Rows(2), 1);
}

// SetUp calls LibraryTest::SetUp directly, because ImportTest adds only helpers. TearDown runs
// every job still held while the form exists, then destroys the form.
class SearchDialogTest : public ImportTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    form = std::make_unique<TKFVFormSearch>();
    form->SetDispatcher(dispatcher);
    form->show();
  }
  void TearDown() override {
    dispatcher->RunAll();
    form.reset();
    LibraryTest::TearDown();
  }
  // Reads the name from column 0 and the path from column 1, in the same shape as Tree::expected.
  FoundSet Listed() {
    FoundSet out;
    for (int r = 0; r < form->LvwFileFound->rowCount(); ++r)
      out.insert({form->LvwFileFound->item(r, 0)->text(), form->LvwFileFound->item(r, 1)->text()});
    return out;
  }
  // The widgets that are disabled while a search or an import is running.
  std::vector<QWidget *> BusySet() {
    return {form->BtnSearch,    form->BtnOK,        form->BtnImport,      form->LvwFileFound, form->BtnBrowseDirectory,
            form->EdtDirectory, form->BtnSelectAll, form->BtnUnselectAll, form->ImgClose};
  }
  void ExpectBusy(bool busy) {
    for (QWidget *w : BusySet()) EXPECT_EQ(w->isEnabled(), !busy) << w->metaObject()->className();
    EXPECT_EQ(form->Busy(), busy);
  }
  // Returns -1 when the path is not listed.
  int Row(const QString &path) {
    for (int r = 0; r < form->LvwFileFound->rowCount(); ++r)
      if (form->LvwFileFound->item(r, 1)->text() == path) return r;
    return -1;
  }
  // Clears the selection, then selects each path's whole row. The ASSERT ends only this helper if
  // a path is not listed.
  void Select(const QStringList &paths) {
    form->LvwFileFound->clearSelection();
    for (const QString &p : paths) {
      const int r = Row(p);
      ASSERT_GE(r, 0) << p.toStdString();
      form->LvwFileFound->selectionModel()->select(form->LvwFileFound->model()->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  std::shared_ptr<StepDispatcher> dispatcher = std::make_shared<StepDispatcher>();
  std::unique_ptr<TKFVFormSearch> form;
};

// A missing folder and an empty folder field each show the same message and hold no job.
TEST_F(SearchDialogTest, SearchListsTheTreeWhileTheDialogIsBusy) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("SEARCH PDF FILE"));
  EXPECT_EQ(form->BtnImport->text(), QStringLiteral("Import PDF File "));
  EXPECT_EQ(form->LblPathProgress->text(), QStringLiteral("-"));
  EXPECT_EQ(form->LblNumberFound->text(), QStringLiteral("0"));
  form->EdtDirectory->setText(files.path() + QStringLiteral("/missing"));
  form->BtnSearch->click();
  form->EdtDirectory->setText(QString());
  form->BtnSearch->click();
  EXPECT_EQ(messages.Texts(),
            QStringList({QStringLiteral("Directory not exist!"), QStringLiteral("Directory not exist!")}));
  EXPECT_EQ(dispatcher->Pending(), 0);

  Tree tree;
  form->EdtDirectory->setText(tree.root);
  form->BtnSearch->click();
  // While the one scan job waits, the button text changes and the progress bar runs as a marquee.
  // Both Esc and the close image are ignored, so the dialog stays visible.
  EXPECT_EQ(form->BtnSearch->text(), QStringLiteral("Please Wait..."));
  EXPECT_EQ(form->PgbProgressSearch->maximum(), 0);  // the marquee runs
  ExpectBusy(true);
  form->reject();  // Esc
  form->ImgClose->click();
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(dispatcher->Pending(), 1);
  dispatcher->RunAll();
  EXPECT_EQ(Listed(), tree.expected);
  EXPECT_EQ(form->LblNumberFound->text(), QStringLiteral("6"));
  EXPECT_EQ(form->LblPathProgress->text(), QStringLiteral("-"));
  EXPECT_EQ(form->BtnSearch->text(), QStringLiteral("Search Now"));
  // Once the job has run, the bar is reset to maximum 1 and value 0, and the progress label goes
  // back to "-".
  EXPECT_EQ(form->PgbProgressSearch->maximum(), 1);
  EXPECT_EQ(form->PgbProgressSearch->value(), 0);
  ExpectBusy(false);

  form->BtnSelectAll->click();
  EXPECT_EQ(form->LvwFileFound->selectionModel()->selectedRows().size(), 6);
  form->BtnUnselectAll->click();
  EXPECT_TRUE(form->LvwFileFound->selectionModel()->selectedRows().isEmpty());

  // A second search starts from an empty list; showing the dialog again empties it.
  form->BtnSearch->click();
  dispatcher->RunAll();
  EXPECT_EQ(form->LvwFileFound->rowCount(), 6);
  form->hide();
  form->show();
  EXPECT_EQ(form->LvwFileFound->rowCount(), 0);
  EXPECT_EQ(form->EdtDirectory->text(), QString());
}

// Counting records the row count after each UI step that runs while the dialog is still busy. At
// least two samples, the first showing between 1 and 100 rows, mean the 250 rows arrive in batches
// during the scan rather than all at its end.
TEST_F(SearchDialogTest, RowsOfOneLargeFolderAppearWhileItIsScanned) {
  QTemporaryDir dir;
  for (int i = 0; i < 250; ++i) Touch(dir.path() + QStringLiteral("/f%1.pdf").arg(i));
  // Counts what reaches the list before the scan has ended.
  struct Counting : StepDispatcher {
    TKFVFormSearch *form = nullptr;
    std::vector<int> rowsSeen;
    void PostToUI(QObject *r, std::function<void()> step) override {
      // The base class runs the step at once, so the count taken next already includes that step's
      // rows.
      StepDispatcher::PostToUI(r, std::move(step));
      if (form->Busy()) rowsSeen.push_back(form->LvwFileFound->rowCount());
    }
  };
  auto counting = std::make_shared<Counting>();
  counting->form = form.get();
  form->SetDispatcher(counting);
  form->EdtDirectory->setText(dir.path());
  form->BtnSearch->click();
  counting->RunAll();
  EXPECT_EQ(form->LvwFileFound->rowCount(), 250);
  ASSERT_GE(counting->rowsSeen.size(), 2u);
  EXPECT_GT(counting->rowsSeen.front(), 0);
  EXPECT_LE(counting->rowsSeen.front(), 100);
}

TEST_F(SearchDialogTest, ImportRegistersTheSelectedRowsInListOrder) {
  const QString known = Pdf(QStringLiteral("k/known.pdf"));
  TKFVRecDocumentProperties r;
  r.StrFilename = QStringLiteral("known.pdf");
  r.StrPathFile = known;
  ASSERT_EQ(db->RegisterNewPDFFile(r, 1), 1);
  const QString gone = Pdf(QStringLiteral("k/gone.pdf"));
  const QString fresh = Pdf(QStringLiteral("k/fresh.pdf"));
  const QString unselected = Pdf(QStringLiteral("k/unselected.pdf"));
  form->EdtDirectory->setText(files.path());
  form->BtnSearch->click();
  dispatcher->RunAll();
  // The four rows are known, gone, fresh and unselected.
  ASSERT_EQ(form->LvwFileFound->rowCount(), 4);

  // Import with no row selected shows a message and holds no job.
  form->BtnImport->click();
  EXPECT_EQ(messages.Texts(), QStringList({QStringLiteral("You must select PDF file first!")}));
  EXPECT_EQ(dispatcher->Pending(), 0);

  Select({known, gone, fresh});
  ASSERT_TRUE(QFile::remove(gone));
  int changed = 0;
  QObject::connect(form.get(), &TKFVFormSearch::LibraryChanged, [&] { ++changed; });
  // The bar is preset to 40, so the click can be seen resetting it to 0.
  form->PgbProgressImport->setValue(40);
  form->BtnImport->click();
  EXPECT_EQ(form->PgbProgressImport->value(), 0);
  EXPECT_EQ(form->BtnImport->text(), QStringLiteral("Please Wait.."));
  ExpectBusy(true);
  // The worker works on what was selected when it started.
  form->LvwFileFound->setRowCount(0);
  // When the held job runs, the progress reaches 100 and LibraryChanged is emitted once. Only
  // fresh.pdf is added to category 2. The gone file and the known one are skipped, and no new
  // message appears.
  dispatcher->RunAll();
  EXPECT_EQ(form->PgbProgressImport->value(), 100);
  EXPECT_EQ(form->BtnImport->text(), QStringLiteral("Import PDF File"));
  EXPECT_EQ(changed, 1);
  ExpectBusy(false);
  EXPECT_EQ(Rows(2), 1);
  TKFVRecDocumentProperties row;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("fresh.pdf"), row));
  EXPECT_EQ(Category(row.IntIDFile), 2);
  EXPECT_FALSE(db->CheckPDFFilenameIsExist(QStringLiteral("unselected.pdf")));
  EXPECT_EQ(messages.Texts().size(), 1);

  // OK closes the dialog with result 1.
  form->BtnOK->click();
  EXPECT_EQ(form->result(), 1);
}

// With no dispatcher set, both jobs run apart from the test, and events are processed until the
// dialog is no longer busy. All six listed names are distinct, so selecting everything imports six
// rows into category 2.
TEST_F(SearchDialogTest, WorkersOnRealThreadsReportThroughTheUiThread) {
  form->SetDispatcher(nullptr);
  Tree tree;
  form->EdtDirectory->setText(tree.root);
  form->BtnSearch->click();
  EXPECT_TRUE(KfvProcessEventsUntil([&] { return !form->Busy(); }, 20));
  EXPECT_EQ(Listed(), tree.expected);
  form->BtnSelectAll->click();
  form->BtnImport->click();
  EXPECT_TRUE(KfvProcessEventsUntil([&] { return !form->Busy(); }, 20));
  EXPECT_EQ(form->PgbProgressImport->value(), 100);
  // one.pdf and link.pdf are two names; ".pdf" is one too.
  EXPECT_EQ(Rows(2), 6);
}

// The close image ends the dialog with result 1 and hides it, and Esc ends it with result 2. While
// close is locked, the close image is disabled and both reject and close leave the dialog open
// with the result still 0. Unlocking lets close hide it again.
TEST(BorderlessDialogTest, CloseImageConfirmsAndEscCancelsUnlessLocked) {
  KfvTestApp();
  TQODFrmBorderless dialog;
  dialog.SetTitle(QStringLiteral("PASSWORD FORM"));
  EXPECT_EQ(dialog.LblPnlTitle->text(), QStringLiteral("PASSWORD FORM"));
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  dialog.show();
  dialog.ImgClose->click();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_FALSE(dialog.isVisible());
  dialog.show();
  dialog.reject();
  EXPECT_EQ(dialog.result(), 2);
  dialog.show();
  dialog.setResult(0);
  dialog.SetCloseLocked(true);
  EXPECT_FALSE(dialog.ImgClose->isEnabled());
  dialog.reject();
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);
  dialog.SetCloseLocked(false);
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
