#include "app/kfv_pdf_reader.h"
#include "kfv_library_fixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPageRanges>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QString kCorrupted = QStringLiteral("Error PDF file, maybe your file is corrupted or not supported format.");
const QString kNeedPassword = QStringLiteral("Need right password to open PDF file.");
const QString kNotExists = QStringLiteral("File is not exists!");
const QString kPrintRefused = QStringLiteral("This PDF file does not allow printing.");

// The render of a page as the fake engine logs it (PNG, options 5).
QString RenderCall(int page, int dpi) { return QStringLiteral("render page %1 options 5 dpi %2").arg(page).arg(dpi); }

class ReaderTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();

    box.setFrameShape(QFrame::NoFrame);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setWidgetResizable(false);
    auto *content = new QWidget;
    label = new QLabel(content);
    box.setWidget(content);
    box.resize(600, 400);
    box.show();

    reader = std::make_unique<TKFVPDFReader>();
    reader->SetDispatcher(dispatcher);
    // These tests count every render: each page is drawn when it is asked
    // for. Drawing ahead has its own tests (DrawAheadTest).
    reader->SetDrawAhead(false);
    reader->SetPreview(label, &box);
    reader->SetOnThreadCallback([this](QObject *sender) {
      EXPECT_EQ(sender, reader.get());
      ++callbacks;
    });
  }
  void TearDown() override {
    dispatcher->RunAll();
    reader.reset();
    LibraryTest::TearDown();
  }

  QString File(const QString &name, const FakePdf &pdf = {}) { return Pdf(name, pdf); }
  void Open(const QString &path, const QString &password = {}) {
    ASSERT_TRUE(reader->LoadPDF(path, password));
    dispatcher->RunAll();
    ASSERT_TRUE(reader->Loaded());
    ASSERT_FALSE(reader->Loading());
  }
  TKFVRecDocumentProperties Row(const QString &name) {
    TKFVRecDocumentProperties r;
    EXPECT_TRUE(db->GetPDFDocumentProperties(name, r)) << name.toStdString();
    return r;
  }
  // The document's row with a stored reading state and password.
  int Known(const QString &path, int page, int zoom, const QString &password = {}) {
    TKFVRecDocumentProperties r;
    r.StrFilename = QFileInfo(path).fileName();
    r.StrPathFile = path;
    r.IntNumPage = 3;
    r.StrPassword = password;
    const int id = db->RegisterNewPDFFile(r, 1);
    EXPECT_GT(id, 0);
    db->UpdateReadPage(id, r.StrFilename, page);
    db->UpdateZoom(id, r.StrFilename, zoom);
    return id;
  }
  QStringList Renders() { return engine.script->Calls(QStringLiteral("render")); }

  std::shared_ptr<StepDispatcher> dispatcher = std::make_shared<StepDispatcher>();
  QScrollArea box;
  QLabel *label = nullptr;
  std::unique_ptr<TKFVPDFReader> reader;
  int callbacks = 0;
};

TEST(ReaderFunctionsTest, ZoomStepsRenderAtTheirResolution) {
  // percent x 96 div 100
  const int dpi[12] = {192, 172, 144, 115, 96, 86, 76, 67, 57, 48, 38, 28};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(KfvZoomDpi(i), dpi[i]) << i;
  EXPECT_EQ(KfvZoomDpi(-3), 192);
  EXPECT_EQ(KfvZoomDpi(40), 28);
}

TEST(ReaderFunctionsTest, PrintRangesOfTheDialog) {
  using R = std::vector<TKfvPageRange>;
  struct Case {
    bool all;
    R typed;
    R printed;  // none: every page of the document
  } cases[] = {
      {true, {}, {}},                               // "All pages"
      {false, {}, {}},                              // no range given
      {true, {{3, 5}}, {}},                         // "All pages" wins over a range left from before
      {false, {{2, 5}}, {{2, 5}}},                  // "2-5"
      {false, {{4, 4}}, {{4, 4}}},                  // "4"
      {false, {{2, 2}, {5, 5}}, {{2, 2}, {5, 5}}},  // "2,5": those two pages, not 2 to 5
      {false, {{1, 3}, {6, 9}}, {{1, 3}, {6, 9}}},  // pages past the end stay, for the print to name
  };
  for (const Case &c : cases) EXPECT_EQ(KfvPrintPageRanges(c.all, c.typed), c.printed) << c.typed.size();
}

TEST(ReaderFunctionsTest, CommandLineTakesOnlyAnExistingRegularFileMadeAbsolute) {
  KfvTestApp();
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/doc one.pdf");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_EQ(KfvCommandLineDocument({}), QString());
  EXPECT_EQ(KfvCommandLineDocument({file}), file);
  EXPECT_EQ(KfvCommandLineDocument({file, QStringLiteral("/missing.pdf")}), file);
  EXPECT_EQ(KfvCommandLineDocument({dir.path() + QStringLiteral("/missing.pdf"), file}), QString());
  EXPECT_EQ(KfvCommandLineDocument({dir.path()}), QString());  // a folder
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  EXPECT_EQ(KfvCommandLineDocument({QStringLiteral("doc one.pdf")}), file);
  QDir::setCurrent(before);
}

TEST_F(ReaderTest, NothingActsWithoutADocument) {
  EXPECT_FALSE(reader->Loaded());
  EXPECT_FALSE(reader->GotoPage(1));
  EXPECT_FALSE(reader->NextPage());
  EXPECT_FALSE(reader->PreviousPage());
  EXPECT_FALSE(reader->ZoomIn());
  EXPECT_FALSE(reader->ZoomOut());
  EXPECT_FALSE(reader->ZoomTo(2));
  EXPECT_FALSE(reader->Refresh());
  EXPECT_FALSE(reader->Print(QStringLiteral("Office"), 1, 1));
  EXPECT_EQ(dispatcher->Pending(), 0);
  EXPECT_EQ(engine.script->facadesCreated, 0);
  EXPECT_EQ(reader->CurrentZoomIndex(), 4);
  EXPECT_EQ(reader->CurrentPage(), 1);

  // A missing file and a folder are refused with the message.
  EXPECT_FALSE(reader->LoadPDF(files.path() + QStringLiteral("/gone.pdf"), {}));
  EXPECT_FALSE(reader->LoadPDF(files.path(), {}));
  EXPECT_EQ(messages.Texts(), QStringList({kNotExists, kNotExists}));
  EXPECT_FALSE(reader->Loading());
  EXPECT_EQ(engine.script->facadesCreated, 0);
}

TEST_F(ReaderTest, LoadAndRenderRefuseWhatWouldOverlap) {
  const QString a = File(QStringLiteral("a.pdf"));
  const QString b = File(QStringLiteral("b.pdf"));
  ASSERT_TRUE(reader->LoadPDF(a, {}));
  // Loading: a second load, navigation and printing are refused.
  EXPECT_TRUE(reader->Loading());
  EXPECT_FALSE(reader->Loaded());
  EXPECT_FALSE(reader->LoadPDF(b, {}));
  EXPECT_FALSE(reader->NextPage());
  EXPECT_FALSE(reader->Refresh());
  EXPECT_FALSE(reader->Print(QStringLiteral("Office"), 1, 1));
  EXPECT_EQ(dispatcher->Pending(), 1);
  dispatcher->RunAll();
  EXPECT_TRUE(reader->Loaded());
  EXPECT_EQ(reader->Filename(), a);
  EXPECT_EQ(callbacks, 1);
  EXPECT_FALSE(db->CheckPDFFilenameIsExist(QStringLiteral("b.pdf")));

  // Rendering: everything that would start another render or a load is refused.
  ASSERT_TRUE(reader->NextPage());
  EXPECT_TRUE(reader->StillRender());
  EXPECT_FALSE(reader->NextPage());
  EXPECT_FALSE(reader->PreviousPage());
  EXPECT_FALSE(reader->GotoPage(3));
  EXPECT_FALSE(reader->ZoomIn());
  EXPECT_FALSE(reader->ZoomOut());
  EXPECT_FALSE(reader->ZoomTo(0));
  EXPECT_FALSE(reader->Refresh());
  EXPECT_FALSE(reader->LoadPDF(b, {}));
  engine.script->ClearCalls();
  EXPECT_FALSE(reader->Print(QStringLiteral("Office"), 1, 3));
  EXPECT_TRUE(engine.script->Calls(QStringLiteral("load")).isEmpty());
  EXPECT_EQ(reader->CurrentPage(), 2);
  EXPECT_EQ(reader->CurrentZoomIndex(), 4);
  EXPECT_EQ(reader->Filename(), a);
  EXPECT_EQ(dispatcher->Pending(), 1);
  dispatcher->RunAll();
  EXPECT_FALSE(reader->StillRender());
  EXPECT_EQ(callbacks, 2);
  EXPECT_TRUE(reader->GotoPage(3));
  dispatcher->RunAll();
  EXPECT_EQ(Row(QStringLiteral("a.pdf")).IntPageRead, 3);  // a jump stores its page too
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

TEST_F(ReaderTest, PageTurnsStopAtBothEndsAndStoreTheirPage) {
  const QString path = File(QStringLiteral("three.pdf"));
  Open(path);
  EXPECT_EQ(reader->PageCount(), 3);
  EXPECT_EQ(reader->CurrentPage(), 1);
  EXPECT_TRUE(reader->CheckFirstPage());
  EXPECT_FALSE(reader->CheckEndPage());
  engine.script->ClearCalls();

  EXPECT_FALSE(reader->PreviousPage());
  EXPECT_EQ(dispatcher->Pending(), 0);
  for (int page : {0, -1, 4}) EXPECT_FALSE(reader->GotoPage(page)) << page;
  EXPECT_EQ(dispatcher->Pending(), 0);

  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_EQ(Row(QStringLiteral("three.pdf")).IntPageRead, 2);
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_TRUE(reader->CheckEndPage());
  EXPECT_FALSE(reader->NextPage());
  EXPECT_EQ(dispatcher->Pending(), 0);
  EXPECT_EQ(Row(QStringLiteral("three.pdf")).IntPageRead, 3);

  // A jump stores its page as a turn does; a refresh stores nothing.
  ASSERT_TRUE(reader->GotoPage(1));
  dispatcher->RunAll();
  EXPECT_EQ(Row(QStringLiteral("three.pdf")).IntPageRead, 1);
  db->UpdateReadPage(Row(QStringLiteral("three.pdf")).IntIDFile, QStringLiteral("three.pdf"), 3);
  ASSERT_TRUE(reader->Refresh());
  dispatcher->RunAll();
  EXPECT_EQ(Row(QStringLiteral("three.pdf")).IntPageRead, 3);
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  ASSERT_TRUE(reader->PreviousPage());
  dispatcher->RunAll();
  EXPECT_EQ(Row(QStringLiteral("three.pdf")).IntPageRead, 1);

  EXPECT_EQ(Renders(), QStringList({RenderCall(2, 96), RenderCall(3, 96), RenderCall(1, 96), RenderCall(1, 96),
                                    RenderCall(2, 96), RenderCall(1, 96)}));
  EXPECT_EQ(callbacks, 7);
}

TEST_F(ReaderTest, ZoomStepsStopAtBothEndsAndStoreTheirIndex) {
  const QString path = File(QStringLiteral("z.pdf"));
  Open(path);
  engine.script->ClearCalls();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(reader->ZoomIn());
    dispatcher->RunAll();
  }
  EXPECT_EQ(reader->CurrentZoomIndex(), 0);
  EXPECT_FALSE(reader->ZoomIn());
  EXPECT_EQ(Row(QStringLiteral("z.pdf")).IntZoom, 0);
  ASSERT_TRUE(reader->ZoomTo(10));
  dispatcher->RunAll();
  ASSERT_TRUE(reader->ZoomOut());
  dispatcher->RunAll();
  EXPECT_FALSE(reader->ZoomOut());
  EXPECT_FALSE(reader->ZoomTo(12));
  EXPECT_FALSE(reader->ZoomTo(-1));
  EXPECT_EQ(dispatcher->Pending(), 0);
  EXPECT_EQ(reader->CurrentZoomIndex(), 11);
  EXPECT_EQ(reader->CurrentZoomPercent(), 30);
  EXPECT_EQ(Row(QStringLiteral("z.pdf")).IntZoom, 11);
  EXPECT_EQ(Renders(), QStringList({RenderCall(1, 115), RenderCall(1, 144), RenderCall(1, 172), RenderCall(1, 192),
                                    RenderCall(1, 38), RenderCall(1, 28)}));
}

TEST_F(ReaderTest, KnownDocumentsReopenAtTheirStoredPageAndZoom) {
  const QString known = File(QStringLiteral("known.pdf"), FakePdf().Pages(9));
  const int id = Known(known, 5, 2);
  Open(known);
  EXPECT_EQ(reader->CurrentDocID(), id);
  EXPECT_EQ(reader->CurrentPage(), 5);
  EXPECT_EQ(reader->CurrentZoomIndex(), 2);
  EXPECT_EQ(reader->PageCount(), 9);
  EXPECT_EQ(Renders(), QStringList({RenderCall(5, 144)}));
  EXPECT_TRUE(db->CheckOpenedDocOnHistory(id));

  // A new document opens at page 1 at the zoom of the one before, its row at zoom 4.
  FakePdf fresh;
  fresh.pages = 4;
  fresh.info = {{QStringLiteral("Title"), QStringLiteral("T")},
                {QStringLiteral("Author"), QStringLiteral("A")},
                {QStringLiteral("Creator"), QStringLiteral("C")},
                {QStringLiteral("Producer"), QStringLiteral("P")}};
  const QString path = File(QStringLiteral("new.pdf"), fresh);
  engine.script->ClearCalls();
  Open(path);
  EXPECT_EQ(reader->CurrentPage(), 1);
  EXPECT_EQ(reader->CurrentZoomIndex(), 2);
  EXPECT_EQ(Renders(), QStringList({RenderCall(1, 144)}));
  EXPECT_EQ(engine.script->Calls(QStringLiteral("info")),
            QStringList({QStringLiteral("info Author"), QStringLiteral("info Title"), QStringLiteral("info Creator"),
                         QStringLiteral("info Producer")}));
  const TKFVRecDocumentProperties row = Row(QStringLiteral("new.pdf"));
  EXPECT_EQ(row.IntZoom, 4);
  EXPECT_EQ(row.IntPageRead, 1);
  EXPECT_EQ(row.IntNumPage, 4);
  EXPECT_EQ(row.StrPathFile, path);
  EXPECT_EQ(row.StrTitle, QStringLiteral("T"));
  EXPECT_EQ(row.StrAuthor, QStringLiteral("A"));
  EXPECT_EQ(row.StrCreator, QStringLiteral("C"));
  EXPECT_EQ(row.StrProducer, QStringLiteral("P"));
  EXPECT_EQ(reader->Title(), QStringLiteral("T"));
  EXPECT_EQ(reader->CurrentDocID(), row.IntIDFile);
  EXPECT_TRUE(db->CheckOpenedDocOnHistory(row.IntIDFile));
  EXPECT_EQ(db->GetIDCategory(db->GetNameCategory(1)), 1);
  EXPECT_EQ(callbacks, 2);
}

// The library knows a document by its file name; another folder's file of that
// name is read without the record and leaves it as it was.
TEST_F(ReaderTest, FileOfAKnownNameInAnotherFolderNeitherTakesNorChangesItsRecord) {
  const QString first = File(QStringLiteral("a/pw.pdf"), FakePdf().Pages(9).Password(QStringLiteral("one")));
  const QString second = File(QStringLiteral("b/pw.pdf"), FakePdf().Pages(5).Password(QStringLiteral("two")));
  const int id = Known(first, 7, 1, QStringLiteral("one"));
  QStringList typed;
  int prompts = 0;
  reader->SetOnPromptPassword([&](QObject *) {
    ++prompts;
    if (typed.isEmpty()) return;
    reader->SetPassword(typed.takeFirst());
    reader->CheckErrorBeforeLoad();
  });

  // Not tried with the first file's password; opened at page 1 with the zoom read before.
  typed = {QStringLiteral("two")};
  Open(second);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(engine.script->Calls(QStringLiteral("open")).first(), QStringLiteral("open %1 []").arg(second));
  EXPECT_EQ(reader->PageCount(), 5);
  EXPECT_EQ(reader->CurrentPage(), 1);
  EXPECT_EQ(reader->CurrentZoomIndex(), 4);
  EXPECT_EQ(reader->CurrentDocID(), 0);
  // Reading it stores nothing over the first file's record.
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  ASSERT_TRUE(reader->ZoomOut());
  dispatcher->RunAll();
  TKFVRecDocumentProperties row = Row(QStringLiteral("pw.pdf"));
  EXPECT_EQ(row.IntIDFile, id);
  EXPECT_EQ(row.StrPathFile, first);
  EXPECT_EQ(row.IntPageRead, 7);
  EXPECT_EQ(row.IntZoom, 1);
  EXPECT_EQ(row.StrPassword, QStringLiteral("one"));
  EXPECT_FALSE(db->CheckOpenedDocOnHistory(id));

  // The first file still opens where it was left, without a prompt.
  Open(first);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(reader->CurrentDocID(), id);
  EXPECT_EQ(reader->CurrentPage(), 7);
  EXPECT_EQ(reader->CurrentZoomIndex(), 1);

  // A record whose file is gone is this file's, moved there: taken and kept up.
  ASSERT_TRUE(QFile::remove(first));
  typed = {QStringLiteral("two")};  // its stored password is tried first
  Open(second);
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(reader->CurrentDocID(), id);
  EXPECT_EQ(reader->CurrentPage(), 5);  // the stored 7, within its 5 pages
  EXPECT_EQ(reader->CurrentZoomIndex(), 1);
  ASSERT_TRUE(reader->PreviousPage());
  dispatcher->RunAll();
  row = Row(QStringLiteral("pw.pdf"));
  EXPECT_EQ(row.IntPageRead, 4);
  // It names the file it now describes: the grids open that one.
  EXPECT_EQ(row.StrPathFile, second);

  // A file back at the old path is the namesake now, and changes nothing.
  File(QStringLiteral("a/pw.pdf"), FakePdf().Pages(9).Password(QStringLiteral("one")));
  typed = {QStringLiteral("one")};
  Open(first);
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(reader->CurrentDocID(), 0);
  EXPECT_EQ(reader->CurrentPage(), 1);
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  row = Row(QStringLiteral("pw.pdf"));
  EXPECT_EQ(row.StrPathFile, second);
  EXPECT_EQ(row.IntPageRead, 4);
  EXPECT_EQ(row.StrPassword, QStringLiteral("two"));
}

TEST_F(ReaderTest, StoredStateOutsideTheDocumentIsLimited) {
  // Written by other means: a zoom index beyond the table, a page beyond the file.
  const QString path = File(QStringLiteral("odd.pdf"), FakePdf().Pages(3));
  Known(path, 50, 99);
  Open(path);
  EXPECT_EQ(reader->CurrentZoomIndex(), 11);
  EXPECT_EQ(reader->CurrentPage(), 3);
  EXPECT_EQ(Renders(), QStringList({RenderCall(3, 28)}));
  const QString low = File(QStringLiteral("low.pdf"), FakePdf().Pages(3));
  Known(low, -4, -2);
  engine.script->ClearCalls();
  Open(low);
  EXPECT_EQ(reader->CurrentZoomIndex(), 0);
  EXPECT_EQ(reader->CurrentPage(), 1);
  EXPECT_EQ(Renders(), QStringList({RenderCall(1, 192)}));
}

TEST_F(ReaderTest, ProtectedFilePromptsUntilTheRightPasswordAndRemembersIt) {
  const QString path = File(QStringLiteral("locked.pdf"), FakePdf().Password(QStringLiteral("secret")));
  QStringList typed = {QStringLiteral("wrong"), QStringLiteral("secret")};
  int prompts = 0;
  reader->SetOnPromptPassword([&](QObject *sender) {
    ++prompts;
    auto *r = qobject_cast<TKFVPDFReader *>(sender);
    ASSERT_EQ(r, reader.get());
    EXPECT_TRUE(r->Loading());
    if (typed.isEmpty()) return;  // Cancel
    r->SetPassword(typed.takeFirst());
    r->CheckErrorBeforeLoad();
  });
  Open(path);
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(messages.Texts(), QStringList({kNeedPassword, kNeedPassword}));
  EXPECT_EQ(reader->PageCount(), 3);
  EXPECT_EQ(reader->Password(), QStringLiteral("secret"));
  EXPECT_EQ(Row(QStringLiteral("locked.pdf")).StrPassword, QStringLiteral("secret"));
  EXPECT_EQ(Renders().size(), 1);

  // Opened again with no password: the stored one opens it without a prompt.
  messages.messages.clear();
  engine.script->ClearCalls();
  Open(path);
  EXPECT_EQ(prompts, 2);
  EXPECT_TRUE(messages.Texts().isEmpty());
  EXPECT_EQ(reader->PageCount(), 3);
  EXPECT_EQ(engine.script->Calls(QStringLiteral("open")).first(), QStringLiteral("open %1 [secret]").arg(path));
  // Whatever password the caller passes.
  Open(path, QStringLiteral("other"));
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(reader->PageCount(), 3);
}

TEST_F(ReaderTest, CancelledPromptStillLoadsAnEmptyDocument) {
  FakePdf pdf = FakePdf().Pages(4).Password(QStringLiteral("secret"));
  pdf.info = {{QStringLiteral("Title"), QStringLiteral("Locked Title")},
              {QStringLiteral("Author"), QStringLiteral("An Author")}};
  const QString path = File(QStringLiteral("locked.pdf"), pdf);
  int prompts = 0;
  reader->SetOnPromptPassword([&](QObject *) { ++prompts; });
  Open(path, QStringLiteral("guess"));
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(messages.Texts(), QStringList({kNeedPassword}));
  EXPECT_EQ(reader->PageCount(), 0);
  EXPECT_TRUE(label->pixmap().isNull());
  EXPECT_FALSE(reader->NextPage());
  TKFVRecDocumentProperties row = Row(QStringLiteral("locked.pdf"));
  EXPECT_EQ(row.IntNumPage, 0);
  EXPECT_EQ(row.IntPageRead, 1);
  EXPECT_EQ(row.StrTitle, QString());

  // Opened later with its password: the row takes the pages and entries the
  // failed open could not read, so the library counts its pages.
  reader->SetOnPromptPassword([&](QObject *) {
    ++prompts;
    reader->SetPassword(QStringLiteral("secret"));
    reader->CheckErrorBeforeLoad();
  });
  Open(path);
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(reader->PageCount(), 4);
  row = Row(QStringLiteral("locked.pdf"));
  EXPECT_EQ(row.IntNumPage, 4);
  EXPECT_EQ(row.StrTitle, QStringLiteral("Locked Title"));
  EXPECT_EQ(row.StrAuthor, QStringLiteral("An Author"));
  EXPECT_EQ(row.IntPageRead, 1);
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  const TKFVRecSummary summary = db->GetSummary();
  EXPECT_EQ(summary.IntTotalPage, 4);
  EXPECT_EQ(summary.IntPageFinished, 2);
  EXPECT_EQ(summary.IntPageRemaining, 2);
  EXPECT_EQ(summary.IntPDFInProgress, 1);

  // A row that has its pages keeps them (and its entries) at later opens.
  pdf.info[QStringLiteral("Title")] = QStringLiteral("Changed");
  File(QStringLiteral("locked.pdf"), pdf);
  Open(path);
  EXPECT_EQ(Row(QStringLiteral("locked.pdf")).StrTitle, QStringLiteral("Locked Title"));
}

TEST_F(ReaderTest, TypedPasswordIsKeptWhenTheStoredOneIsEmptyOrOld) {
  struct Case {
    const char *name;
    const char *stored;
  } cases[] = {{"empty.pdf", ""}, {"changed.pdf", "old"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = File(QString::fromLatin1(c.name), FakePdf().Password(QStringLiteral("new")));
    Known(path, 2, 4, QString::fromLatin1(c.stored));
    int prompts = 0;
    reader->SetOnPromptPassword([&](QObject *) {
      ++prompts;
      reader->SetPassword(QStringLiteral("new"));
      reader->CheckErrorBeforeLoad();
    });
    engine.script->ClearCalls();
    messages.messages.clear();
    Open(path);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(messages.Texts(), QStringList({kNeedPassword}));
    EXPECT_EQ(reader->PageCount(), 3);
    EXPECT_EQ(reader->CurrentPage(), 2);
    EXPECT_EQ(reader->Password(), QStringLiteral("new"));
    // The trial with the stored password, the typed one, then the load, whose
    // open document renders the page.
    EXPECT_EQ(engine.script->Calls(QStringLiteral("open")),
              QStringList({QStringLiteral("open %1 [%2]").arg(path, QString::fromLatin1(c.stored)),
                           QStringLiteral("open %1 [new]").arg(path), QStringLiteral("open %1 [new]").arg(path)}));
    ASSERT_TRUE(reader->NextPage());
    dispatcher->RunAll();
    EXPECT_EQ(engine.script->Calls(QStringLiteral("open")).last(), QStringLiteral("open %1 [new]").arg(path));
    EXPECT_EQ(Renders().last(), RenderCall(3, 96));
    // "Save Password" was ticked: the typed password replaces the stored one,
    // so the next open needs no prompt.
    EXPECT_EQ(Row(QString::fromLatin1(c.name)).StrPassword, QStringLiteral("new"));
    Open(path);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(reader->PageCount(), 3);
  }
}

TEST_F(ReaderTest, ChangedPasswordIsStoredOnlyWhenTypedAndToBeSaved) {
  const QString path = File(QStringLiteral("moved.pdf"), FakePdf().Password(QStringLiteral("new")));
  Known(path, 2, 4, QStringLiteral("old"));
  reader->SetOnPromptPassword([&](QObject *) {
    reader->SetBoolSavePassword(false);
    reader->SetPassword(QStringLiteral("new"));
    reader->CheckErrorBeforeLoad();
  });
  Open(path);
  EXPECT_EQ(reader->PageCount(), 3);
  EXPECT_EQ(Row(QStringLiteral("moved.pdf")).StrPassword, QStringLiteral("old"));
  // A wrong typed password (the prompt cancelled after it) is never stored.
  reader->SetBoolSavePassword(true);
  reader->SetOnPromptPassword([&, tries = 0](QObject *) mutable {
    if (tries++ > 0) return;
    reader->SetPassword(QStringLiteral("guess"));
    reader->CheckErrorBeforeLoad();
  });
  Open(path);
  EXPECT_EQ(reader->PageCount(), 0);
  EXPECT_EQ(Row(QStringLiteral("moved.pdf")).StrPassword, QStringLiteral("old"));
  // A password passed by the caller, not typed, opens an unprotected file and is not stored.
  const QString plain = File(QStringLiteral("plain.pdf"), FakePdf().Pages(2));
  Known(plain, 1, 4, QString());
  Open(plain, QStringLiteral("given"));
  EXPECT_EQ(reader->PageCount(), 2);
  EXPECT_EQ(Row(QStringLiteral("plain.pdf")).StrPassword, QString());
}

TEST_F(ReaderTest, PasswordIsRegisteredOnlyWhenItIsToBeSaved) {
  const QString path = File(QStringLiteral("private.pdf"), FakePdf().Password(QStringLiteral("pw")));
  reader->SetOnPromptPassword([&](QObject *) {
    reader->SetBoolSavePassword(false);
    reader->SetPassword(QStringLiteral("pw"));
    reader->CheckErrorBeforeLoad();
  });
  Open(path);
  EXPECT_EQ(reader->PageCount(), 3);
  EXPECT_EQ(Row(QStringLiteral("private.pdf")).StrPassword, QString());
  TKFVRecDocumentProperties r;
  r.IntIDCategory = 7;
  reader->ExtractDocumentProperties(r);
  EXPECT_EQ(r.StrPassword, QString());
  EXPECT_EQ(r.StrFilename, QStringLiteral("private.pdf"));
  EXPECT_EQ(r.StrPathFile, path);
  EXPECT_EQ(r.IntNumPage, 3);
  EXPECT_EQ(r.IntPageRead, 1);
  EXPECT_EQ(r.IntIDCategory, 7);
  reader->SetBoolSavePassword(true);
  reader->ExtractDocumentProperties(r);
  EXPECT_EQ(r.StrPassword, QStringLiteral("pw"));
}

TEST_F(ReaderTest, OpenFailuresShowTheirMessageAndStillRegister) {
  struct Case {
    const char *name;
    int code;
    bool message;
  } cases[] = {
      {"broken.pdf", 401, true}, {"damaged.pdf", 409, true}, {"vanished.pdf", 411, false}, {"odd.pdf", 450, false}};
  int prompts = 0;
  reader->SetOnPromptPassword([&](QObject *) { ++prompts; });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    messages.messages.clear();
    const QString path = File(QString::fromLatin1(c.name), FakePdf().OpenError(c.code));
    Open(path);
    EXPECT_EQ(messages.Texts(), c.message ? QStringList({kCorrupted}) : QStringList());
    EXPECT_EQ(reader->PageCount(), 0);
    EXPECT_EQ(Row(QString::fromLatin1(c.name)).IntNumPage, 0);
  }
  EXPECT_EQ(prompts, 0);
}

TEST_F(ReaderTest, FailedRendersEndTheRenderAndKeepThePicture) {
  const QString path = File(QStringLiteral("r.pdf"), FakePdf().PageSize(96, 192));
  Open(path);
  ASSERT_FALSE(label->pixmap().isNull());
  const QSize shown = label->pixmap().size();
  for (bool throws : {true, false}) {
    engine.script->files[path].renderThrows = throws;
    engine.script->files[path].renderFails = !throws;
    const int before = callbacks;
    ASSERT_TRUE(reader->ZoomIn());
    dispatcher->RunAll();
    EXPECT_FALSE(reader->StillRender());
    EXPECT_EQ(callbacks, before + 1);
    EXPECT_EQ(label->pixmap().size(), shown);
  }
  // The next render works again.
  engine.script->files[path].renderFails = false;
  ASSERT_TRUE(reader->ZoomOut());
  dispatcher->RunAll();
  EXPECT_EQ(label->pixmap().size(), QSize(115, 230));  // 96 x 192 at 96 dpi, now at 115
  EXPECT_TRUE(messages.Texts().isEmpty());

  // A file that cannot be rendered at all still ends its load.
  const QString bad = File(QStringLiteral("bad.pdf"), FakePdf().RenderThrows());
  Open(bad);
  EXPECT_EQ(reader->PageCount(), 3);
  EXPECT_TRUE(label->pixmap().isNull());
}

TEST_F(ReaderTest, ResultsOfAClosedDocumentAreDropped) {
  const QString path = File(QStringLiteral("c.pdf"));
  Open(path);
  ASSERT_TRUE(reader->NextPage());
  reader->ClearPreview();  // the window's close command during the render
  dispatcher->RunAll();
  EXPECT_FALSE(reader->StillRender());
  EXPECT_FALSE(reader->Loaded());
  EXPECT_TRUE(label->pixmap().isNull());
  EXPECT_EQ(callbacks, 2);

  ASSERT_TRUE(reader->LoadPDF(path, {}));
  reader->ClearPreview();
  dispatcher->RunAll();
  EXPECT_FALSE(reader->Loaded());
  EXPECT_FALSE(reader->Loading());
  EXPECT_TRUE(label->pixmap().isNull());
  EXPECT_EQ(callbacks, 3);
  Open(path);  // and it opens again
}

TEST_F(ReaderTest, TheShownDocumentStaysOpenBetweenRenders) {
  const QString path = File(QStringLiteral("k.pdf"), FakePdf().Pages(5));
  Open(path);
  EXPECT_EQ(engine.script->facadesCreated, 2);  // the trial open, then the load that renders
  engine.script->ClearCalls();
  // Page turns, a jump, zoom steps and a refresh: one facade, the file open.
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  ASSERT_TRUE(reader->GotoPage(5));
  dispatcher->RunAll();
  ASSERT_TRUE(reader->ZoomIn());
  dispatcher->RunAll();
  ASSERT_TRUE(reader->Refresh());
  dispatcher->RunAll();
  EXPECT_EQ(engine.script->facadesCreated, 2);
  EXPECT_TRUE(engine.script->Calls(QStringLiteral("open")).isEmpty());
  EXPECT_TRUE(engine.script->Calls(QStringLiteral("close")).isEmpty());
  EXPECT_EQ(Renders(), QStringList({RenderCall(2, 96), RenderCall(5, 96), RenderCall(5, 115), RenderCall(5, 115)}));

  // A render that raised leaves a facade that is not used again.
  engine.script->files[path].renderThrows = true;
  ASSERT_TRUE(reader->NextPage() || reader->PreviousPage());
  dispatcher->RunAll();
  engine.script->files[path].renderThrows = false;
  engine.script->ClearCalls();
  ASSERT_TRUE(reader->Refresh());
  dispatcher->RunAll();
  EXPECT_EQ(engine.script->Calls(QStringLiteral("open")), QStringList{QStringLiteral("open %1 []").arg(path)});
  EXPECT_EQ(engine.script->facadesCreated, 3);

  // Closing the document closes its file; a render running then closes it
  // when it ends, and its result is dropped.
  engine.script->ClearCalls();
  reader->ClearPreview();
  EXPECT_EQ(engine.script->Calls(QStringLiteral("close")), QStringList{QStringLiteral("close")});
  Open(path);
  ASSERT_TRUE(reader->PreviousPage());
  reader->ClearPreview();
  engine.script->ClearCalls();
  dispatcher->RunAll();
  EXPECT_EQ(engine.script->Calls(QStringLiteral("render")).size(), 1);
  EXPECT_EQ(engine.script->Calls(QStringLiteral("close")), QStringList{QStringLiteral("close")});
  EXPECT_TRUE(label->pixmap().isNull());
}

TEST_F(ReaderTest, PagesAreCentredOrStartAtTheLeftEdge) {
  struct Case {
    const char *name;
    int width;
    int left;
  } cases[] = {{"narrow.pdf", 100, 250}, {"odd.pdf", 101, 249}, {"exact.pdf", 600, 0}, {"wide.pdf", 1000, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Open(File(QString::fromLatin1(c.name), FakePdf().PageSize(c.width, 700)));
    EXPECT_EQ(label->pixmap().size(), QSize(c.width, 700));
    EXPECT_EQ(label->geometry(), QRect(c.left, 10, c.width, 700));
    // The whole page can be scrolled to.
    EXPECT_GE(box.widget()->width(), c.left + c.width);
    EXPECT_GE(box.widget()->height(), 710);
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), std::max(0, c.width - 600));
    EXPECT_EQ(box.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
    box.horizontalScrollBar()->setValue(box.horizontalScrollBar()->maximum());
    box.verticalScrollBar()->setValue(50);
  }
}

TEST_F(ReaderTest, PagesAreCentredInTheViewLeftBesideTheScrollBarTheyNeed) {
  // As the window's scroll box: scroll bars appear when the page needs them.
  box.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  box.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  struct Case {
    const char *name;
    int width, height;
    bool vertical, horizontal;
  } cases[] = {
      {"short.pdf", 100, 300, false, false},    // fits: centred in the whole width
      {"tall.pdf", 100, 700, true, false},      // a vertical bar only
      {"tall-wide.pdf", 590, 700, true, true},  // fits the box, not beside the vertical bar
      {"wide.pdf", 900, 300, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Open(File(QString::fromLatin1(c.name), FakePdf().PageSize(c.width, c.height)));
    QCoreApplication::processEvents();
    EXPECT_EQ(box.verticalScrollBar()->isVisible(), c.vertical);
    EXPECT_EQ(box.horizontalScrollBar()->isVisible(), c.horizontal);
    const int view = box.viewport()->width();
    EXPECT_EQ(view, 600 - (c.vertical ? box.verticalScrollBar()->width() : 0));
    EXPECT_EQ(label->x(), std::max(0, (view - c.width) / 2));
    // Scrolled fully, the right edge of the page is the right edge of the view.
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), std::max(0, c.width - view));
    EXPECT_EQ(box.verticalScrollBar()->maximum(), std::max(0, 10 + c.height - box.viewport()->height()));
  }
  // Closing the document takes its scroll range away.
  reader->ClearPreview();
  QCoreApplication::processEvents();
  EXPECT_EQ(box.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(box.verticalScrollBar()->maximum(), 0);
}

TEST_F(ReaderTest, PrintsTheRangeOrRefusesWithAReason) {
  const QString path = File(QStringLiteral("p.pdf"), FakePdf().Pages(5));
  Open(path);
  engine.script->ClearCalls();
  EXPECT_TRUE(reader->Print(QStringLiteral("Office"), 2, 4));
  // The shown document stays open beside the whole-file load, and the next
  // page is rendered by it without opening the file again.
  EXPECT_EQ(engine.script->Calls(), QStringList({QStringLiteral("load %1 []").arg(path),
                                                 QStringLiteral("options 0 1 KelvoPDF Folvane Printing"),
                                                 QStringLiteral("print Office 2..4 options 115216")}));
  const int facades = engine.script->facadesCreated;
  engine.script->ClearCalls();
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_TRUE(engine.script->Calls(QStringLiteral("open")).isEmpty());
  EXPECT_EQ(engine.script->facadesCreated, facades);
  EXPECT_EQ(engine.script->Calls(QStringLiteral("render")).size(), 1);

  // From a print dialog's printer: its range, or every page for "All pages".
  // The printer is the print system's default, and none where it lists none.
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);  // no print system needed
  const bool named = !printer.printerName().isEmpty();
  printer.setPrintRange(QPrinter::PageRange);
  printer.setFromTo(3, 5);
  EXPECT_EQ(KfvPrintPageRanges(printer), std::vector<TKfvPageRange>({{3, 5}}));
  engine.script->ClearCalls();
  EXPECT_EQ(reader->Print(printer), named);
  printer.setPrintRange(QPrinter::AllPages);
  printer.setFromTo(0, 0);
  EXPECT_TRUE(KfvPrintPageRanges(printer).empty());
  EXPECT_EQ(reader->Print(printer), named);
  EXPECT_EQ(engine.script->Calls(QStringLiteral("print")),
            QStringList({QStringLiteral("print %1 3..5 options 115216").arg(printer.printerName()),
                         QStringLiteral("print %1 1..5 options 115216").arg(printer.printerName())}));

  // Pages typed as a list: exactly those pages, in one job.
  printer.setPrintRange(QPrinter::PageRange);
  QPageRanges typed;
  typed.addPage(2);
  typed.addRange(4, 5);
  printer.setPageRanges(typed);
  ASSERT_EQ(printer.fromPage(), 2);
  ASSERT_EQ(printer.toPage(), 5);
  EXPECT_EQ(KfvPrintPageRanges(printer), std::vector<TKfvPageRange>({{2, 2}, {4, 5}}));
  engine.script->ClearCalls();
  EXPECT_EQ(reader->Print(printer), named);
  EXPECT_EQ(engine.script->Calls(QStringLiteral("print")),
            QStringList({QStringLiteral("print %1 2..2,4..5 options 115216").arg(printer.printerName())}));
  EXPECT_EQ(engine.script->Calls(QStringLiteral("load")).size(), 1);

  if (!named) EXPECT_EQ(messages.Texts(), QStringList(3, QStringLiteral("No printer is installed.")));
  {
    std::lock_guard lock(messages.mutex);
    messages.messages.clear();
  }

  // A whole-file load that fails prints nothing, and says why.
  engine.script->files[path].loadResult = 0;
  engine.script->files[path].loadError = 401;
  engine.script->ClearCalls();
  EXPECT_FALSE(reader->Print(QStringLiteral("Office"), 1, 5));
  EXPECT_TRUE(engine.script->Calls(QStringLiteral("print")).isEmpty());
  EXPECT_EQ(messages.Texts(), QStringList({kCorrupted}));

  // A refused print permission, found by the load or by the print, is told.
  engine.script->files[path].loadError = 403;
  EXPECT_FALSE(reader->Print(QStringLiteral("Office"), 1, 5));
  EXPECT_TRUE(engine.script->Calls(QStringLiteral("print")).isEmpty());
  engine.script->files[path].loadResult = 1;
  engine.script->files[path].printResult = false;
  engine.script->files[path].printError = 403;
  EXPECT_FALSE(reader->Print(QStringLiteral("Office"), 1, 5));
  EXPECT_EQ(messages.Texts(), QStringList({kCorrupted, kPrintRefused, kPrintRefused}));

  // Closed: nothing.
  reader->ClearPreview();
  engine.script->ClearCalls();
  EXPECT_FALSE(reader->Print(QStringLiteral("Office"), 1, 5));
  EXPECT_TRUE(engine.script->Calls().isEmpty());
}

// ---- drawing the pages beside the shown one ahead ----

class DrawAheadTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    reader->SetDrawAhead(true);
  }
  // The shown picture: its size and the colour the fake painted its page in.
  QSize ShownSize() { return label->pixmap().size(); }
  QRgb ShownColour() { return label->pixmap().toImage().pixel(0, 0); }
  // A page of the default fake (100 x 200 at 96 dpi) at dpi.
  static QSize PageSize(int dpi) { return QSize(100 * dpi / 96, 200 * dpi / 96); }
  // Loads the file and runs the load only: the page drawn ahead stays pending.
  void LoadOnly(const QString &path) {
    ASSERT_TRUE(reader->LoadPDF(path, {}));
    ASSERT_TRUE(dispatcher->RunOne());
    ASSERT_TRUE(reader->Loaded());
  }
};

TEST(ReaderDefaultsTest, PagesAreDrawnAheadByDefault) {
  KfvTestApp();
  TKFVPDFReader reader;
  EXPECT_TRUE(reader.DrawAhead());
}

TEST_F(DrawAheadTest, ATurnToAPageDrawnAheadShowsItWithoutARender) {
  const QString path = File(QStringLiteral("five.pdf"), FakePdf().Pages(5));
  Open(path);
  // The load drew page 1; page 2 was drawn while page 1 was read.
  EXPECT_EQ(Renders(), QStringList({RenderCall(1, 96), RenderCall(2, 96)}));
  EXPECT_EQ(reader->PicturesAhead(), 1);
  EXPECT_FALSE(reader->DrawingAhead());
  engine.script->ClearCalls();

  const int before = callbacks;
  ASSERT_TRUE(reader->NextPage());
  EXPECT_TRUE(reader->StillRender());  // until the picture is shown, as for a render
  EXPECT_FALSE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_FALSE(reader->StillRender());
  EXPECT_EQ(callbacks, before + 1);
  EXPECT_EQ(reader->CurrentPage(), 2);
  EXPECT_EQ(ShownColour(), FakePageColour(2));
  EXPECT_EQ(ShownSize(), PageSize(96));
  EXPECT_EQ(Row(QStringLiteral("five.pdf")).IntPageRead, 2);
  // Page 2 itself was not drawn again; page 3 was drawn ahead, and page 1
  // stays at hand beside page 2.
  EXPECT_EQ(Renders(), QStringList({RenderCall(3, 96)}));
  EXPECT_EQ(reader->PicturesAhead(), 2);

  engine.script->ClearCalls();
  ASSERT_TRUE(reader->PreviousPage());
  dispatcher->RunAll();
  EXPECT_EQ(ShownColour(), FakePageColour(1));
  EXPECT_EQ(Row(QStringLiteral("five.pdf")).IntPageRead, 1);
  EXPECT_TRUE(Renders().isEmpty());  // pages 1 and 2 were both at hand
  EXPECT_EQ(callbacks, before + 2);
}

TEST_F(DrawAheadTest, ATurnToThePageBeingDrawnAheadWaitsForThatDrawing) {
  const QString path = File(QStringLiteral("four.pdf"), FakePdf().Pages(4));
  LoadOnly(path);
  EXPECT_TRUE(reader->DrawingAhead());
  EXPECT_EQ(dispatcher->Pending(), 1);
  ASSERT_TRUE(reader->NextPage());
  EXPECT_TRUE(reader->StillRender());
  EXPECT_EQ(dispatcher->Pending(), 1);  // no second render of page 2
  EXPECT_FALSE(reader->ZoomIn());
  ASSERT_TRUE(dispatcher->RunOne());
  EXPECT_FALSE(reader->StillRender());
  EXPECT_EQ(ShownColour(), FakePageColour(2));
  EXPECT_EQ(ShownSize(), PageSize(96));
  EXPECT_EQ(callbacks, 2);
  dispatcher->RunAll();
  EXPECT_EQ(Renders(), QStringList({RenderCall(1, 96), RenderCall(2, 96), RenderCall(3, 96)}));
}

TEST_F(DrawAheadTest, OtherRequestsStopTheDrawingAheadAndAreNotHeldBack) {
  const QString path = File(QStringLiteral("six.pdf"), FakePdf().Pages(6));
  LoadOnly(path);
  ASSERT_TRUE(reader->DrawingAhead());  // page 2 at 96 dpi
  // A zoom step while page 2 is being drawn: accepted at once.
  ASSERT_TRUE(reader->ZoomIn());
  EXPECT_EQ(Row(QStringLiteral("six.pdf")).IntZoom, 3);
  dispatcher->RunAll();
  EXPECT_FALSE(reader->StillRender());
  EXPECT_EQ(ShownColour(), FakePageColour(1));
  EXPECT_EQ(ShownSize(), PageSize(115));
  EXPECT_EQ(callbacks, 2);
  // The stopped drawing gave nothing; the pages beside page 1 are drawn at
  // the new zoom step.
  EXPECT_EQ(Renders(), QStringList({RenderCall(1, 96), RenderCall(2, 96), RenderCall(1, 115), RenderCall(2, 115)}));
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_EQ(ShownColour(), FakePageColour(2));
  EXPECT_EQ(ShownSize(), PageSize(115));

  // A jump while page 4 is drawn ahead of page 3: the page jumped to.
  ASSERT_TRUE(reader->GotoPage(3));
  ASSERT_TRUE(dispatcher->RunOne());  // page 3 shown (drawn ahead), page 4 being drawn
  ASSERT_TRUE(reader->DrawingAhead());
  engine.script->ClearCalls();
  ASSERT_TRUE(reader->GotoPage(6));
  dispatcher->RunAll();
  EXPECT_EQ(reader->CurrentPage(), 6);
  EXPECT_EQ(ShownColour(), FakePageColour(6));
  EXPECT_EQ(Renders(), QStringList({RenderCall(4, 115), RenderCall(6, 115), RenderCall(5, 115)}));

  // A refresh draws the page again rather than take a picture at hand.
  engine.script->ClearCalls();
  ASSERT_TRUE(reader->PreviousPage());
  dispatcher->RunAll();
  engine.script->ClearCalls();
  ASSERT_TRUE(reader->Refresh());
  dispatcher->RunAll();
  EXPECT_EQ(Renders(), QStringList({RenderCall(5, 115)}));
  EXPECT_EQ(ShownColour(), FakePageColour(5));
}

TEST_F(DrawAheadTest, PicturesAtHandAreOnlyThoseBesideTheShownPageAtItsZoom) {
  const QString path = File(QStringLiteral("long.pdf"), FakePdf().Pages(30));
  Open(path);
  for (int i = 0; i < 29; ++i) {
    ASSERT_TRUE(reader->NextPage());
    dispatcher->RunAll();
    ASSERT_EQ(ShownColour(), FakePageColour(i + 2));
    EXPECT_LE(reader->PicturesAhead(), 2);
  }
  EXPECT_EQ(reader->PicturesAhead(), 1);  // page 29; page 30 is the last
  for (int i = 0; i < 29; ++i) {
    ASSERT_TRUE(reader->PreviousPage());
    dispatcher->RunAll();
    ASSERT_EQ(ShownColour(), FakePageColour(29 - i));
    EXPECT_LE(reader->PicturesAhead(), 2);
  }
  // Every page was drawn once on the way forward, and pages 28 to 1 once more
  // on the way back, each while the page after it was read: no turn waited.
  EXPECT_EQ(Renders().size(), 30 + 28);

  // Pictures of another zoom step never serve: after zooming in and out
  // again, each page beside is drawn afresh at the step shown.
  engine.script->ClearCalls();
  ASSERT_TRUE(reader->ZoomOut());
  dispatcher->RunAll();
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_EQ(ShownSize(), PageSize(86));
  ASSERT_TRUE(reader->ZoomIn());
  dispatcher->RunAll();
  ASSERT_TRUE(reader->PreviousPage());
  dispatcher->RunAll();
  EXPECT_EQ(ShownColour(), FakePageColour(1));
  EXPECT_EQ(ShownSize(), PageSize(96));
  EXPECT_EQ(Renders(), QStringList({RenderCall(1, 86), RenderCall(2, 86), RenderCall(3, 86), RenderCall(2, 96),
                                    RenderCall(3, 96), RenderCall(1, 96)}));
  // Off, nothing is held and nothing more is drawn ahead.
  reader->SetDrawAhead(false);
  EXPECT_EQ(reader->PicturesAhead(), 0);
  engine.script->ClearCalls();
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_EQ(Renders(), QStringList({RenderCall(2, 96)}));
}

TEST_F(DrawAheadTest, ADocumentClosedOrReplacedWhileDrawingAheadLeavesNothingOfIt) {
  const QString a = File(QStringLiteral("a.pdf"), FakePdf().Pages(3));
  const QString b = File(QStringLiteral("b.pdf"), FakePdf().Pages(3).PageSize(50, 80));
  LoadOnly(a);
  ASSERT_TRUE(reader->DrawingAhead());
  // Another document opens meanwhile; the page of a being drawn never shows.
  ASSERT_TRUE(reader->LoadPDF(b, {}));
  dispatcher->RunAll();
  EXPECT_EQ(reader->Filename(), b);
  EXPECT_EQ(ShownSize(), QSize(50, 80));
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_EQ(ShownSize(), QSize(50, 80));
  EXPECT_EQ(ShownColour(), FakePageColour(2));

  // Closed while the user waits for the page being drawn: the render ends
  // without a picture, and the document opens again.
  LoadOnly(a);
  ASSERT_TRUE(reader->NextPage());
  const int before = callbacks;
  reader->ClearPreview();
  dispatcher->RunAll();
  EXPECT_FALSE(reader->StillRender());
  EXPECT_EQ(callbacks, before + 1);
  EXPECT_TRUE(label->pixmap().isNull());
  EXPECT_EQ(reader->PicturesAhead(), 0);
  Open(a);
  EXPECT_EQ(ShownColour(), FakePageColour(2));  // the page stored as read
}

// Another document opened while a page of the one before is still being
// drawn ahead (its render stops only at its next operator): a turn to the
// same page number at the same zoom step shows the new document's page, not
// nothing from the old one's drawing.
TEST_F(DrawAheadTest, ATurnWhileThePreviousDocumentIsStillDrawnAheadShowsThisDocument) {
  const QString a = File(QStringLiteral("a.pdf"), FakePdf().Pages(3));
  const QString b = File(QStringLiteral("b.pdf"), FakePdf().Pages(3).PageSize(50, 80));
  LoadOnly(a);  // a's page 2 is being drawn ahead
  ASSERT_TRUE(reader->LoadPDF(b, {}));
  ASSERT_TRUE(dispatcher->RunLast());  // b's load ends first
  ASSERT_TRUE(reader->Loaded());
  ASSERT_EQ(ShownSize(), QSize(50, 80));
  ASSERT_TRUE(reader->NextPage());
  dispatcher->RunAll();
  EXPECT_FALSE(reader->StillRender());
  EXPECT_EQ(reader->CurrentPage(), 2);
  EXPECT_EQ(ShownSize(), QSize(50, 80));
  EXPECT_EQ(ShownColour(), FakePageColour(2));
}

// A page beside the shown one that does not draw (a page bitmap over its
// budget, a page the tree cannot find) is tried once while the user reads,
// not again and again for as long as the page is shown.
TEST_F(DrawAheadTest, APageThatCannotBeDrawnAheadIsTriedOnce) {
  const QString path = File(QStringLiteral("five.pdf"), FakePdf().Pages(5));
  LoadOnly(path);  // page 2 is being drawn ahead
  auto failing = [&](bool fails) {
    std::lock_guard lock(engine.script->mutex);
    engine.script->files[path].renderFails = fails;
  };
  failing(true);
  for (int i = 0; i < 10 && dispatcher->RunOne(); ++i) {
  }
  EXPECT_EQ(dispatcher->Pending(), 0);
  EXPECT_FALSE(reader->DrawingAhead());
  EXPECT_EQ(reader->PicturesAhead(), 0);
  EXPECT_EQ(Renders(), QStringList({RenderCall(1, 96), RenderCall(2, 96)}));

  // Asked for, the page is drawn as any page is.
  failing(false);
  engine.script->ClearCalls();
  ASSERT_TRUE(reader->NextPage());
  for (int i = 0; i < 10 && dispatcher->RunOne(); ++i) {
  }
  EXPECT_EQ(dispatcher->Pending(), 0);
  EXPECT_EQ(ShownColour(), FakePageColour(2));
  EXPECT_EQ(Renders(), QStringList({RenderCall(2, 96), RenderCall(3, 96)}));
  EXPECT_EQ(reader->PicturesAhead(), 2);  // pages 1 and 3
}

// The program's own dispatcher: real workers and queued results.
TEST_F(DrawAheadTest, WithWorkersEveryTurnShowsItsOwnPage) {
  reader->SetDispatcher(nullptr);
  const QString path = File(QStringLiteral("w.pdf"), FakePdf().Pages(8));
  auto waitFor = [&](int count) { KfvProcessEventsUntil([&] { return callbacks >= count; }, 5); };
  ASSERT_TRUE(reader->LoadPDF(path, {}));
  waitFor(1);
  ASSERT_EQ(callbacks, 1);
  // Turns as fast as the pages come, a zoom step among them, then back.
  for (int page = 2; page <= 8; ++page) {
    if (page == 5) {
      ASSERT_TRUE(reader->ZoomIn());
      waitFor(callbacks + 1);
    }
    ASSERT_TRUE(reader->NextPage()) << page;
    waitFor(callbacks + 1);
    ASSERT_EQ(ShownColour(), FakePageColour(page)) << page;
    ASSERT_EQ(ShownSize(), PageSize(page < 5 ? 96 : 115)) << page;
  }
  for (int page = 7; page >= 1; --page) {
    ASSERT_TRUE(reader->PreviousPage()) << page;
    waitFor(callbacks + 1);
    ASSERT_EQ(ShownColour(), FakePageColour(page)) << page;
  }
  EXPECT_LE(reader->PicturesAhead(), 2);
  // Freed while a page is drawn ahead: the controller waits for its worker.
  ASSERT_TRUE(reader->NextPage());
  waitFor(callbacks + 1);
  reader.reset();
}

// Whatever keeps a job from printing whole is told, and nothing is called a
// success that was not one.
TEST_F(ReaderTest, PrintingNeverFailsSilently) {
  const QString path = File(QStringLiteral("p.pdf"), FakePdf().Pages(14));
  Open(path);
  struct Case {
    const char *what;
    QString printer;
    std::vector<TKfvPageRange> pages;
    std::function<void(FakePdf &)> script;
    QString told;    // the error box; empty: none
    bool printed;    // the print call was made
    bool succeeded;  // Print's answer
  } cases[] = {
      {"printed whole", QStringLiteral("Office"), {{2, 2}, {4, 4}}, [](FakePdf &) {}, {}, true, true},
      {"every page", QStringLiteral("Office"), {}, [](FakePdf &) {}, {}, true, true},
      {"no printer", QString(), {{1, 1}}, [](FakePdf &) {}, QStringLiteral("No printer is installed."), true, false},
      {"pages the document does not have",
       QStringLiteral("Office"),
       {{20, 20}},
       [](FakePdf &) {},
       QStringLiteral("Pages outside the document."),
       true,
       false},
      {"a refused job, with its reason",
       QStringLiteral("Office"),
       {{1, 1}},
       [](FakePdf &f) {
         f.printResult = false;
         f.printText = QStringLiteral("The print job could not be started: queue stopped");
       },
       QStringLiteral("The print job could not be started: queue stopped."),
       true,
       false},
      // The print system's own sentence keeps its one full stop.
      {"a refused job whose reason is a sentence",
       QStringLiteral("Office"),
       {{1, 1}},
       [](FakePdf &f) {
         f.printResult = false;
         f.printText =
             QStringLiteral("The print job could not be started: Destination \"Office\" is not accepting jobs.");
       },
       QStringLiteral("The print job could not be started: Destination \"Office\" is not accepting jobs."),
       true,
       false},
      {"a failure without a reason",
       QStringLiteral("Office"),
       {{1, 1}},
       [](FakePdf &f) { f.printResult = false; },
       QStringLiteral("The document could not be printed."),
       true,
       false},
      {"pages drawn with an error",
       QStringLiteral("Office"),
       {{1, 4}},
       [](FakePdf &f) { f.printText = QStringLiteral("Page 3: Error rendering image"); },
       QStringLiteral("The document was printed, but not every page could be drawn:\nPage 3: Error rendering image"),
       true,
       false},
      {"the engine throws",
       QStringLiteral("Office"),
       {{1, 1}},
       [](FakePdf &f) { f.printThrows = true; },
       QStringLiteral("The document could not be printed.\nprinter layer gone"),
       true,
       false},
      {"a password the whole-file load refuses",
       QStringLiteral("Office"),
       {{1, 1}},
       [](FakePdf &f) {
         f.loadResult = 0;
         f.loadError = 404;
       },
       kNeedPassword,
       false,
       false},
      {"a load the engine says why it fails",
       QStringLiteral("Office"),
       {{1, 1}},
       [](FakePdf &f) {
         f.loadResult = 0;
         f.loadError = 401;
         f.loadText = QStringLiteral("The document catalog has no page tree (/Pages)");
       },
       kCorrupted + QStringLiteral("\nThe document catalog has no page tree (/Pages)."),
       false,
       false},
      {"a load failing for another reason",
       QStringLiteral("Office"),
       {{1, 1}},
       [](FakePdf &f) {
         f.loadResult = 0;
         f.loadError = 0;
       },
       QStringLiteral("The document could not be printed."),
       false,
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakePdf &file = engine.script->files[path];
    file = FakePdf().Pages(14);
    c.script(file);
    {
      std::lock_guard lock(messages.mutex);
      messages.messages.clear();
    }
    engine.script->ClearCalls();
    EXPECT_EQ(reader->Print(c.printer, c.pages), c.succeeded);
    EXPECT_EQ(messages.Texts(), c.told.isEmpty() ? QStringList() : QStringList({c.told}));
    EXPECT_EQ(engine.script->Calls(QStringLiteral("print")).size(), c.printed ? 1 : 0);
  }
  // No range: every page of the document as loaded for printing.
  engine.script->files[path] = FakePdf().Pages(14);
  engine.script->ClearCalls();
  EXPECT_TRUE(reader->Print(QStringLiteral("Office"), {}));
  EXPECT_EQ(engine.script->Calls(QStringLiteral("print")),
            QStringList({QStringLiteral("print Office 1..14 options 115216")}));
}

// The program's own dispatcher: real workers and queued results.
TEST_F(ReaderTest, WorkersHandTheirResultsToTheUiThread) {
  reader->SetDispatcher(nullptr);
  const QString path = File(QStringLiteral("t.pdf"), FakePdf().Pages(6));
  auto waitFor = [&](int count) { KfvProcessEventsUntil([&] { return callbacks >= count; }, 20); };
  ASSERT_TRUE(reader->LoadPDF(path, {}));
  EXPECT_FALSE(reader->Loaded());
  waitFor(1);
  ASSERT_EQ(callbacks, 1);
  EXPECT_TRUE(reader->Loaded());
  EXPECT_EQ(reader->PageCount(), 6);
  EXPECT_FALSE(label->pixmap().isNull());
  ASSERT_TRUE(reader->NextPage());
  waitFor(2);
  EXPECT_EQ(callbacks, 2);
  EXPECT_FALSE(reader->StillRender());
  // Freed while a render runs: the controller waits for its worker.
  ASSERT_TRUE(reader->NextPage());
  reader.reset();
  EXPECT_EQ(callbacks, 2);
}

}  // namespace
