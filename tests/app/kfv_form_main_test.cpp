#include "app/kfv_form_main.h"
#include "app/kfv_configurator.h"
#include "app/kfv_form_add_category.h"
#include "app/kfv_form_edit_category.h"
#include "app/kfv_form_edit_pdf.h"
#include "app/kfv_form_keymap.h"
#include "app/kfv_form_pdf_password.h"
#include "app/kfv_form_preferences.h"
#include "app/kfv_grid_model.h"
#include "app/kfv_pdf_reader.h"
#include "app/kfv_query_model.h"
#include "app/kfv_roll_out.h"
#include "app/kfv_splitter.h"
#include "kfv_dialog_script.h"
#include "kfv_library_fixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using Kind = KfvMsg::Kind;

const QString kFirstPage = QStringLiteral("You are on the first page!");
const QString kLastPage = QStringLiteral("You are on the end of page!");
const QString kLocked = QStringLiteral("You cannot change PDF file to Root or locked category");

class MainWindowTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    GlobalSystem->InitializeConfiguration();
    GlobalSystem->InitializePDFReader();
    reader = GlobalSystem->PDFReader;
    reader->SetDispatcher(dispatcher);
  }
  void TearDown() override {
    dispatcher->RunAll();
    window.reset();
    LibraryTest::TearDown();
  }

  TKFVFormMain &Window(const QStringList &arguments = {}) {
    window = std::make_unique<TKFVFormMain>();
    window->SetCommandLine(arguments);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get(), 1000);
    return *window;
  }
  // A document the library knows, listed in the grid.
  int Register(const QString &name, int pages, int category = 1) {
    TKFVRecDocumentProperties r;
    r.StrFilename = name;
    r.StrPathFile = Pdf(name, FakePdf().Pages(pages));
    r.IntNumPage = pages;
    const int id = db->RegisterNewPDFFile(r, category);
    EXPECT_GT(id, 0);
    return id;
  }
  // Opens a file through "Open PDF Document" and lets its load finish.
  void OpenFile(const QString &path) {
    script.files.push_back(path);
    window->AcOpen->trigger();
    dispatcher->RunAll();
    ASSERT_TRUE(reader->Loaded());
    window->TimRegularlyCheckTimer();  // as the timer would within 100 ms
    script.filters.clear();
  }
  void Key(QWidget *target, int key) {
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
  }
  QStringList GridColumn(int column) {
    QStringList out;
    for (int r = 0; r < window->DsDocumentGrid->rowCount(); ++r)
      out << window->DsDocumentGrid->index(r, column).data().toString();
    return out;
  }
  int GridRowOf(const QString &name) {
    for (int r = 0; r < window->DsDocumentGrid->rowCount(); ++r)
      if (window->DsDocumentGrid->FieldByName(r, QStringLiteral("doc_filename")).toString() == name) return r;
    return -1;
  }
  QTreeWidgetItem *Node(const QString &text) {
    const QList<QTreeWidgetItem *> found = window->TvwCategory->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  QStringList NodeTexts() {
    QStringList out;
    for (QTreeWidgetItemIterator it(window->TvwCategory); *it; ++it) out << (*it)->text(0);
    return out;
  }
  bool ProgressShown() { return !window->PnlProgress->isHidden(); }
  // A drag enters the tree and drops there.
  void Drop(const QPoint &at, const QString &mime) {
    QMimeData data;
    data.setData(mime, QByteArray("row"));
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->TvwCategory->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->TvwCategory->viewport(), &drop);
  }
  QPoint NodeCentre(const QString &text) { return window->TvwCategory->visualItemRect(Node(text)).center(); }

  DialogScript script;
  std::shared_ptr<StepDispatcher> dispatcher = std::make_shared<StepDispatcher>();
  TKFVPDFReader *reader = nullptr;
  std::unique_ptr<TKFVFormMain> window;
};

// ---- keys ----

TEST_F(MainWindowTest, KeyTable) {
  const QString doc = Pdf(QStringLiteral("three.pdf"), FakePdf().Pages(3));
  enum Effect { None, Help, TabSwitch, PageBack, PageOn, FirstMsg, LastMsg, ZoomIn, ZoomOut, Close, Open };
  struct Case {
    const char *name;
    int tab;      // page of the window before the key
    bool loaded;  // a document is open
    int page;     // its current page (of 3)
    int key;
    Effect effect;
  } cases[] = {
      {"F1 library", 0, false, 1, Qt::Key_F1, Help},
      {"F1 reader without document", 1, false, 1, Qt::Key_F1, Help},
      {"F1 reader", 1, true, 2, Qt::Key_F1, Help},
      {"Tab library", 0, false, 1, Qt::Key_Tab, TabSwitch},
      {"Tab library with document", 0, true, 1, Qt::Key_Tab, TabSwitch},
      {"Tab reader without document", 1, false, 1, Qt::Key_Tab, TabSwitch},
      {"Tab reader wraps", 1, true, 1, Qt::Key_Tab, TabSwitch},
      {"F2 library", 0, true, 1, Qt::Key_F2, None},
      {"Right library", 0, true, 1, Qt::Key_Right, None},
      {"Esc library", 0, true, 1, Qt::Key_Escape, None},
      {"F2 reader without document", 1, false, 1, Qt::Key_F2, None},
      {"Right reader without document", 1, false, 1, Qt::Key_Right, None},
      {"O reader without document", 1, false, 1, Qt::Key_O, Open},
      {"O library", 0, false, 1, Qt::Key_O, None},
      {"PageUp on page 1", 1, true, 1, Qt::Key_PageUp, FirstMsg},
      {"Left on page 1", 1, true, 1, Qt::Key_Left, FirstMsg},
      {"PageUp on page 2", 1, true, 2, Qt::Key_PageUp, PageBack},
      {"Left on page 3", 1, true, 3, Qt::Key_Left, PageBack},
      {"PageDown on page 1", 1, true, 1, Qt::Key_PageDown, PageOn},
      {"Right on page 2", 1, true, 2, Qt::Key_Right, PageOn},
      {"PageDown on page 3", 1, true, 3, Qt::Key_PageDown, LastMsg},
      {"Right on page 3", 1, true, 3, Qt::Key_Right, LastMsg},
      {"F2", 1, true, 1, Qt::Key_F2, ZoomIn},
      {"F3", 1, true, 1, Qt::Key_F3, ZoomOut},
      {"Esc", 1, true, 2, Qt::Key_Escape, Close},
      {"O", 1, true, 1, Qt::Key_O, Open},
      {"Down", 1, true, 1, Qt::Key_Down, None},
  };
  Window();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.loaded) {
      if (!reader->Loaded()) OpenFile(doc);
      ASSERT_TRUE(reader->GotoPage(c.page) || reader->CurrentPage() == c.page);
      dispatcher->RunAll();
    } else if (reader->Loaded()) {
      reader->ClearPreview();
    }
    window->TabMain->setCurrentIndex(c.tab);
    ASSERT_EQ(window->PlsMain->currentIndex(), c.tab);
    const int zoom = reader->CurrentZoomIndex();
    messages.messages.clear();
    script.urls.clear();
    script.filters.clear();

    QWidget *focus = c.tab == 0 ? static_cast<QWidget *>(window->DbgMain) : window->SbPreview;
    Key(focus, c.key);
    const bool progress = ProgressShown();
    dispatcher->RunAll();

    EXPECT_EQ(script.urls.size(), c.effect == Help ? 1 : 0);
    EXPECT_EQ(window->PlsMain->currentIndex(), c.effect == TabSwitch ? 1 - c.tab : c.tab);
    EXPECT_EQ(window->TabMain->currentIndex(), window->PlsMain->currentIndex());
    const int page = c.effect == PageBack ? c.page - 1 : c.effect == PageOn ? c.page + 1 : c.page;
    if (c.loaded && c.effect != Close) {
      EXPECT_EQ(reader->CurrentPage(), page);
    }
    EXPECT_EQ(reader->CurrentZoomIndex(), zoom + (c.effect == ZoomIn ? -1 : c.effect == ZoomOut ? 1 : 0));
    EXPECT_EQ(reader->Loaded(), c.loaded && c.effect != Close);
    EXPECT_EQ(script.filters.size(), c.effect == Open ? 1 : 0);
    const QStringList expected = c.effect == FirstMsg  ? QStringList{kFirstPage}
                                 : c.effect == LastMsg ? QStringList{kLastPage}
                                                       : QStringList{};
    EXPECT_EQ(messages.Texts(), expected);
    // A page turn by key shows the indicator until its render ends; a refused one shows a message instead.
    EXPECT_EQ(progress, c.effect == PageBack || c.effect == PageOn || c.effect == ZoomIn || c.effect == ZoomOut);
    EXPECT_FALSE(ProgressShown());
  }
}

TEST_F(MainWindowTest, KeysStayInTheirWindowAndOutOfTextBoxes) {
  Window();
  OpenFile(Pdf(QStringLiteral("k.pdf"), FakePdf().Pages(3)));
  ASSERT_EQ(window->PlsMain->currentIndex(), TKFVFormMain::PageReader);
  // Typed into the history search box, arrows and letters only edit it.
  window->JvrControl->SetCollapsed(false);
  dispatcher->RunAll();
  Key(window->EdtSearchHistory, Qt::Key_Right);
  Key(window->EdtSearchHistory, Qt::Key_O);
  Key(window->SdtPage, Qt::Key_PageDown);
  dispatcher->RunAll();
  EXPECT_EQ(reader->CurrentPage(), 1);
  EXPECT_TRUE(script.filters.isEmpty());
  EXPECT_EQ(window->EdtSearchHistory->text(), QStringLiteral("o"));
  // A dialog's keys are its own: F1 in the key map opens no help, Tab turns no page of the window.
  TKFVFormKeymap *keymap = window->FormKeymap();
  keymap->show();
  QTest::keyClick(keymap->LvwKeymap, Qt::Key_F1);
  QTest::keyClick(keymap->LvwKeymap, Qt::Key_Tab);
  QTest::keyClick(keymap->LvwKeymap, Qt::Key_Right);
  keymap->hide();
  EXPECT_TRUE(script.urls.isEmpty());
  EXPECT_EQ(window->PlsMain->currentIndex(), TKFVFormMain::PageReader);
  EXPECT_EQ(reader->CurrentPage(), 1);
  // The handler never takes the key from the control: Right still reaches the scroll box.
  EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(MainWindowTest, HelpOpensTheFileBesideTheProgramByAnAbsoluteUrl) {
  Window();
  window->AcManual->trigger();
  ASSERT_EQ(script.urls.size(), 1);
  const QUrl url = script.urls.first();
  EXPECT_TRUE(url.isLocalFile());
  EXPECT_TRUE(QDir::isAbsolutePath(url.toLocalFile()));
  EXPECT_EQ(url.toLocalFile(), home.programDir + QStringLiteral("/Help.html"));
  EXPECT_TRUE(messages.Texts().isEmpty());

  // Nothing takes the page: the user is told, with the file's path.
  script.urlOpens = false;
  window->AcManual->trigger();
  EXPECT_EQ(messages.messages,
            (std::vector{std::make_pair(Kind::Error, QStringLiteral("No program could open the help page ") +
                                                         home.programDir + QStringLiteral("/Help.html"))}));
}

// The desktop's opener as the program runs it: the failure is told when
// xdg-open is missing or ends with a failure, and only then.
TEST(UrlOpenerTest, FailureIsToldByTheOpenersExitCode) {
  KfvTestApp();
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QByteArray path = qgetenv("PATH");
  struct TRestore {
    QByteArray Path;
    ~TRestore() { qputenv("PATH", Path); }
  } restore{path};
  auto opener = [&](const char *body) {
    QFile script(bin.path() + QStringLiteral("/xdg-open"));
    script.remove();
    if (!body) return;
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QByteArray("#!/bin/sh\n") + body + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  // Waits for the opener to end (a failure is told at once when it cannot start).
  auto failures = [&](const QUrl &url) {
    int failed = 0;
    bool done = false;
    KfvOpenUrl(url, [&] { ++failed; });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < kKfvWaitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      done = failed > 0 || QCoreApplication::instance()->findChildren<QProcess *>().isEmpty();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return failed;
  };
  qputenv("PATH", bin.path().toLocal8Bit());
  const QUrl page = QUrl::fromLocalFile(bin.path() + QStringLiteral("/Help.html"));
  const struct {
    const char *script;
    int failures;
  } cases[] = {
      {"exit 0", 0},  // a program took it
      {"exit 3", 1},  // xdg-open: no program for the file
      {"exit 2", 1},  // xdg-open: the file is missing
      {"kill -9 $$", 1},
  };
  for (const auto &c : cases) {
    opener(c.script);
    EXPECT_EQ(failures(page), c.failures) << c.script;
  }
}

// ---- mouse ----

TEST_F(MainWindowTest, MouseButtonsTurnPages) {
  Window();
  OpenFile(Pdf(QStringLiteral("m.pdf"), FakePdf().Pages(2)));
  QWidget *view = window->SbPreview->viewport();
  QTest::mouseClick(view, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), QStringList{kFirstPage});
  EXPECT_FALSE(ProgressShown());
  QTest::mouseClick(view, Qt::RightButton);
  EXPECT_TRUE(ProgressShown());
  dispatcher->RunAll();
  EXPECT_EQ(reader->CurrentPage(), 2);
  EXPECT_FALSE(ProgressShown());
  QTest::mouseClick(view, Qt::RightButton);
  EXPECT_EQ(messages.Texts().last(), kLastPage);
  QTest::mouseClick(view, Qt::MiddleButton);
  EXPECT_EQ(reader->CurrentPage(), 2);
  // A click on the page picture itself turns back.
  QTest::mouseClick(window->ImgPreview, Qt::LeftButton, {}, QPoint(5, 5));
  dispatcher->RunAll();
  EXPECT_EQ(reader->CurrentPage(), 1);
  EXPECT_EQ(window->focusWidget(), window->SbPreview);
  // The wheel moves one line step.
  window->ImgPreview->resize(50, 4000);
  window->SbPreview->widget()->resize(50, 4000);
  QScrollBar *bar = window->SbPreview->verticalScrollBar();
  bar->setValue(0);
  const int step = bar->singleStep();
  QWheelEvent wheel(QPointF(5, 5), window->SbPreview->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window->SbPreview->viewport(), &wheel);
  EXPECT_EQ(bar->value(), step);
}

// ---- toolbar, pop-ups and timers ----

TEST_F(MainWindowTest, ToolbarCommandsShowTheIndicatorOnlyWhileSomethingRuns) {
  Window();
  OpenFile(Pdf(QStringLiteral("t.pdf"), FakePdf().Pages(3)));
  window->BtnPrevPage->click();
  EXPECT_FALSE(ProgressShown());  // refused on page 1: nothing runs, so nothing is busy
  EXPECT_EQ(reader->CurrentPage(), 1);
  EXPECT_TRUE(messages.Texts().isEmpty());
  window->BtnNextPage->click();
  dispatcher->RunAll();
  EXPECT_FALSE(ProgressShown());
  EXPECT_EQ(reader->CurrentPage(), 2);
  EXPECT_EQ(window->SdtPage->value(), 2);
  EXPECT_EQ(window->BtnPage->text(), QStringLiteral("2"));
  window->BtnZoomIn->click();
  EXPECT_EQ(window->BtnZoom->text(), QStringLiteral("120"));
  dispatcher->RunAll();
  window->BtnZoomOut->click();
  dispatcher->RunAll();
  EXPECT_EQ(window->BtnZoom->text(), QStringLiteral("100"));
  EXPECT_EQ(reader->CurrentZoomIndex(), 4);

  // A step past either end of the pages or the zoom steps changes nothing and
  // leaves nothing busy; one refused while a render runs waits for its end.
  struct {
    const char *name;
    int page, zoom;
    QToolButton *button;
  } refused[] = {
      {"next on the last page", 3, 4, window->BtnNextPage},
      {"zoom in at 200", 2, 0, window->BtnZoomIn},
      {"zoom out at 30", 2, 11, window->BtnZoomOut},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(reader->GotoPage(c.page) || reader->CurrentPage() == c.page);
    dispatcher->RunAll();
    ASSERT_TRUE(reader->ZoomTo(c.zoom));
    dispatcher->RunAll();
    engine.script->ClearCalls();
    c.button->click();
    EXPECT_FALSE(ProgressShown());
    EXPECT_EQ(reader->CurrentPage(), c.page);
    EXPECT_EQ(reader->CurrentZoomIndex(), c.zoom);
    EXPECT_EQ(dispatcher->Pending(), 0);
  }
  window->BtnPrevPage->click();
  window->BtnZoomIn->click();  // refused: the page's render runs
  EXPECT_TRUE(ProgressShown());
  dispatcher->RunAll();
  EXPECT_FALSE(ProgressShown());
}

TEST_F(MainWindowTest, TimersEnableTheReaderControlsAndClosePopups) {
  Window();
  EXPECT_TRUE(window->TimRegularlyCheck->isActive());
  EXPECT_EQ(window->TimRegularlyCheck->interval(), 100);
  EXPECT_FALSE(window->TimPanelFloat->isActive());
  EXPECT_EQ(window->TimPanelFloat->interval(), 3000);
  auto enabled = [&] {
    return std::vector<bool>{window->PnlPage->isEnabled(), window->PnlZoomTo->isEnabled(),
                             window->TbPDFNavigator->isEnabled(), window->TbPrint->isEnabled(),
                             window->BtnPrint->isEnabled()};
  };
  window->TimRegularlyCheckTimer();
  EXPECT_EQ(enabled(), std::vector<bool>(5, false));
  OpenFile(Pdf(QStringLiteral("timer.pdf"), FakePdf().Pages(3)));
  window->TimRegularlyCheckTimer();
  EXPECT_EQ(enabled(), std::vector<bool>(5, true));
  // While a render runs, printing waits.
  window->BtnNextPage->click();
  window->TimRegularlyCheckTimer();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, false}));
  dispatcher->RunAll();
  window->BtnCloseDocument->click();
  EXPECT_FALSE(reader->Loaded());
  window->TimRegularlyCheckTimer();
  EXPECT_EQ(enabled(), std::vector<bool>(5, false));
  // The real timer does the same within its interval.
  OpenFile(Pdf(QStringLiteral("timer.pdf")));
  QTRY_VERIFY_WITH_TIMEOUT(window->TbPDFNavigator->isEnabled(), kKfvWaitMs);

  window->BtnPage->click();
  EXPECT_TRUE(window->PnlPopupPage->isVisible());
  EXPECT_TRUE(window->TimPanelFloat->isActive());
  window->BtnZoom->click();
  EXPECT_TRUE(window->PnlZoom->isVisible());
  window->TimPanelFloatTimer();
  EXPECT_FALSE(window->PnlPopupPage->isVisible());
  EXPECT_FALSE(window->PnlZoom->isVisible());
  EXPECT_FALSE(window->TimPanelFloat->isActive());
  // The same button closes its panel again.
  window->BtnPage->click();
  window->BtnPage->click();
  EXPECT_FALSE(window->PnlPopupPage->isVisible());
}

TEST_F(MainWindowTest, PagePopupAndZoomListJumpAtOnce) {
  Window();
  OpenFile(Pdf(QStringLiteral("pop.pdf"), FakePdf().Pages(5)));
  EXPECT_EQ(window->SdtPage->maximum(), 5);
  window->BtnPage->click();
  window->SdtPage->setValue(4);
  Key(window->SdtPage, Qt::Key_Return);
  EXPECT_FALSE(window->PnlPopupPage->isVisible());
  EXPECT_FALSE(window->TimPanelFloat->isActive());
  EXPECT_TRUE(ProgressShown());
  dispatcher->RunAll();
  EXPECT_EQ(reader->CurrentPage(), 4);
  EXPECT_EQ(window->BtnPage->text(), QStringLiteral("4"));
  // Reopened, the document comes back to the page reached through the pop-up.
  TKFVRecDocumentProperties stored;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("pop.pdf"), stored));
  EXPECT_EQ(stored.IntPageRead, 4);

  // Twelve rows, index hidden beside the percentage.
  ASSERT_EQ(window->LvwZoom->topLevelItemCount(), 12);
  EXPECT_TRUE(window->LvwZoom->isColumnHidden(0));
  EXPECT_EQ(window->LvwZoom->headerItem()->text(1), QStringLiteral("Zoom"));
  const char *percents[] = {"200", "180", "150", "120", "100", "90", "80", "70", "60", "50", "40", "30"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(window->LvwZoom->topLevelItem(i)->text(0), QString::number(i));
    EXPECT_EQ(window->LvwZoom->topLevelItem(i)->text(1), QString::fromLatin1(percents[i]));
  }
  window->BtnZoom->click();
  window->ChooseZoom(window->LvwZoom->topLevelItem(10));
  EXPECT_EQ(window->BtnZoom->text(), QStringLiteral("40"));
  EXPECT_FALSE(window->PnlZoom->isVisible());
  dispatcher->RunAll();
  EXPECT_EQ(reader->CurrentZoomIndex(), 10);
  // Losing the focus closes the zoom list.
  window->BtnZoom->click();
  ASSERT_TRUE(window->PnlZoom->isVisible());
  window->LvwZoom->setFocus();
  window->SbPreview->setFocus();
  EXPECT_FALSE(window->PnlZoom->isVisible());
}

// ---- the grids ----

TEST_F(MainWindowTest, TitleClicksSortWithOneDirectionThatFlipsAtEveryClick) {
  Register(QStringLiteral("b.pdf"), 5);
  Register(QStringLiteral("A.pdf"), 2);
  Register(QStringLiteral("c.pdf"), 10);
  Window();
  QHeaderView *titles = window->DbgMain->horizontalHeader();
  EXPECT_EQ(window->LblNumRecord->text(), QStringLiteral("3"));
  emit titles->sectionClicked(0);
  EXPECT_EQ(GridColumn(0), (QStringList{"c.pdf", "b.pdf", "A.pdf"}));
  EXPECT_EQ(window->DbgMain->currentIndex().row(), 0);
  emit titles->sectionClicked(0);
  EXPECT_EQ(GridColumn(0), (QStringList{"A.pdf", "b.pdf", "c.pdf"}));
  // Another column continues the same direction's flipping: descending now, by number.
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(2, 0));
  emit titles->sectionClicked(3);
  EXPECT_EQ(GridColumn(3), (QStringList{"10", "5", "2"}));
  EXPECT_EQ(window->DbgMain->currentIndex().row(), 0);
  emit titles->sectionClicked(3);
  EXPECT_EQ(GridColumn(3), (QStringList{"2", "5", "10"}));
  // The order holds across a refresh, and the record bar moves within it.
  window->BtnReload->click();
  EXPECT_EQ(GridColumn(3), (QStringList{"2", "5", "10"}));
  window->BtnLast->click();
  EXPECT_EQ(window->DbgMain->currentIndex().row(), 2);
  window->BtnPrev->click();
  EXPECT_EQ(window->DbgMain->currentIndex().row(), 1);
  window->BtnFirst->click();
  EXPECT_EQ(window->DbgMain->currentIndex().row(), 0);
  window->BtnNext->click();
  EXPECT_EQ(window->DbgMain->currentIndex().row(), 1);
  EXPECT_EQ(window->DsDocumentGrid->headerData(4, Qt::Horizontal).toString(), QStringLiteral("REMAINING PAGE"));
}

TEST_F(MainWindowTest, GridOpensDeletesAndEditsItsCurrentRow) {
  Register(QStringLiteral("one.pdf"), 3);
  Register(QStringLiteral("two.pdf"), 4);
  Window();
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(GridRowOf(QStringLiteral("two.pdf")), 0));
  window->AcOpenSelectedRecord->trigger();
  EXPECT_EQ(window->PlsMain->currentIndex(), TKFVFormMain::PageReader);
  EXPECT_TRUE(ProgressShown());
  dispatcher->RunAll();
  EXPECT_FALSE(ProgressShown());
  EXPECT_EQ(reader->Filename(), files.path() + QStringLiteral("/two.pdf"));
  EXPECT_EQ(window->LblPageCount->text(), QStringLiteral("4"));
  EXPECT_EQ(window->BtnPage->text(), QStringLiteral("1"));
  EXPECT_EQ(window->BtnZoom->text(), QStringLiteral("100"));
  EXPECT_EQ(window->DsHistory->rowCount(), 1);
  EXPECT_EQ(window->DsHistory->FieldByName(0, QStringLiteral("doc_filename")).toString(), QStringLiteral("two.pdf"));

  // F2 released in the grid edits the row; Delete asks and deletes it.
  window->TabMain->setCurrentIndex(TKFVFormMain::PageLibrary);
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(GridRowOf(QStringLiteral("one.pdf")), 0));
  script.Then([](QDialog *d) {
    EXPECT_EQ(d->objectName(), QStringLiteral("KFVFormEditPDF"));
    d->reject();
    return d->result();
  });
  Key(window->DbgMain, Qt::Key_F2);
  EXPECT_EQ(script.shown, QStringList{QStringLiteral("KFVFormEditPDF")});
  EXPECT_EQ(reader->CurrentZoomIndex(), 4);  // F2 on the library page zooms nothing
  messages.answer = false;
  Key(window->DbgMain, Qt::Key_Delete);
  EXPECT_EQ(window->DsDocumentGrid->rowCount(), 2);
  messages.answer = true;
  Key(window->DbgMain, Qt::Key_Delete);
  EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("Do you really want to delete this record?"),
                                           QStringLiteral("Do you really want to delete this record?")}));
  EXPECT_EQ(GridColumn(0), QStringList{QStringLiteral("two.pdf")});
  EXPECT_EQ(window->LblNumRecord->text(), QStringLiteral("1"));

  // Truncate asks, then empties the library.
  window->BtnDeleteAll->click();
  EXPECT_EQ(messages.Texts().last(), QStringLiteral("Do you really want to delete all records?"));
  EXPECT_EQ(window->DsDocumentGrid->rowCount(), 0);
}

TEST_F(MainWindowTest, RecentDocumentsFollowEditsAndDeletionsOfTheirDocuments) {
  Register(QStringLiteral("kept.pdf"), 2);
  Register(QStringLiteral("gone.pdf"), 3);
  Window();
  for (const char *name : {"kept.pdf", "gone.pdf"}) {
    window->TabMain->setCurrentIndex(TKFVFormMain::PageLibrary);
    window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(GridRowOf(QString::fromLatin1(name)), 0));
    window->AcOpenSelectedRecord->trigger();
    dispatcher->RunAll();
  }
  auto history = [&] {
    QStringList out;
    for (int r = 0; r < window->DsHistory->rowCount(); ++r)
      out << window->DsHistory->FieldByName(r, QStringLiteral("doc_filename")).toString();
    out.sort();
    return out;
  };
  ASSERT_EQ(history(), (QStringList{"gone.pdf", "kept.pdf"}));
  window->TabMain->setCurrentIndex(TKFVFormMain::PageLibrary);

  // A renamed document is listed under its new name.
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(GridRowOf(QStringLiteral("kept.pdf")), 0));
  script.Then<TKFVFormEditPDF>([](TKFVFormEditPDF *d) {
    d->EdtFilename->setText(QStringLiteral("renamed.pdf"));
    d->BtnSave->click();
  });
  window->BtnEdit->click();
  EXPECT_EQ(history(), (QStringList{"gone.pdf", "renamed.pdf"}));
  // A deleted document leaves the recent documents at once, and "Truncate" empties them.
  messages.answer = true;
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(GridRowOf(QStringLiteral("gone.pdf")), 0));
  window->BtnDelete->click();
  EXPECT_EQ(history(), QStringList{"renamed.pdf"});
  window->BtnDeleteAll->click();
  EXPECT_TRUE(history().isEmpty());
}

TEST_F(MainWindowTest, KeysActWhenReleasedWhereTheyWerePressed) {
  Register(QStringLiteral("one.pdf"), 3);
  Window();
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(0, 0));
  auto send = [](QWidget *target, QEvent::Type type, int key, bool autoRepeat = false) {
    target->setFocus();
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &event);
  };
  // The release of an Enter, Delete or F2 pressed in a message box or a dialog
  // that has just closed reaches the control the focus went back to.
  for (int key : {Qt::Key_Return, Qt::Key_Delete, Qt::Key_F2, Qt::Key_Insert})
    send(window->DbgMain, QEvent::KeyRelease, key);
  for (int key : {Qt::Key_F2, Qt::Key_Delete, Qt::Key_Insert}) send(window->TvwCategory, QEvent::KeyRelease, key);
  send(window->DbgHistory, QEvent::KeyRelease, Qt::Key_Return);
  // A key held down repeats its press and release; only the last release counts.
  send(window->DbgMain, QEvent::KeyPress, Qt::Key_Delete);
  send(window->DbgMain, QEvent::KeyRelease, Qt::Key_Delete, true);
  send(window->DbgMain, QEvent::KeyPress, Qt::Key_Delete, true);
  EXPECT_EQ(window->PlsMain->currentIndex(), TKFVFormMain::PageLibrary);
  EXPECT_FALSE(reader->Loading());
  EXPECT_EQ(dispatcher->Pending(), 0);
  EXPECT_TRUE(messages.Texts().isEmpty());
  EXPECT_TRUE(script.shown.isEmpty());
  messages.answer = false;
  send(window->DbgMain, QEvent::KeyRelease, Qt::Key_Delete);
  EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Do you really want to delete this record?")});
  // Pressed and released in the grid, Enter opens its row.
  Key(window->DbgMain, Qt::Key_Return);
  EXPECT_EQ(window->PlsMain->currentIndex(), TKFVFormMain::PageReader);
  EXPECT_TRUE(reader->Loading());
}

TEST_F(MainWindowTest, HistoryGridActsOnItsOwnRows) {
  Register(QStringLiteral("lib.pdf"), 2);
  const QString read = Pdf(QStringLiteral("read.pdf"), FakePdf().Pages(6));
  Window();
  OpenFile(read);
  reader->ClearPreview();
  window->TabMain->setCurrentIndex(TKFVFormMain::PageLibrary);
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(GridRowOf(QStringLiteral("lib.pdf")), 0));
  window->TabMain->setCurrentIndex(TKFVFormMain::PageReader);
  window->JvrControl->SetCollapsed(false);
  ASSERT_EQ(window->DsHistory->rowCount(), 1);
  window->DbgHistory->setCurrentIndex(window->DsHistory->index(0, 0));
  // Delete, Insert and F2 in the history touch neither the library nor its dialogs.
  for (int key : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_F2}) Key(window->DbgHistory, key);
  EXPECT_TRUE(messages.Texts().isEmpty());
  EXPECT_TRUE(script.shown.isEmpty());
  EXPECT_EQ(window->DsDocumentGrid->rowCount(), 2);
  // Enter opens the history's row, not the library's.
  Key(window->DbgHistory, Qt::Key_Return);
  dispatcher->RunAll();
  EXPECT_EQ(reader->Filename(), read);
  EXPECT_EQ(reader->PageCount(), 6);

  // History search on every key; Reset empties the box and lists everything.
  window->EdtSearch->setText(QStringLiteral("kept"));
  Key(window->EdtSearchHistory, Qt::Key_Z);
  EXPECT_EQ(window->DsHistory->rowCount(), 0);
  window->BtnResetSearchHistory->click();
  EXPECT_TRUE(window->EdtSearchHistory->text().isEmpty());
  EXPECT_EQ(window->DsHistory->rowCount(), 1);
  EXPECT_EQ(window->EdtSearch->text(), QStringLiteral("kept"));
  window->BtnClearRecentDoc->click();
  EXPECT_EQ(window->DsHistory->rowCount(), 0);
}

TEST_F(MainWindowTest, LibrarySearchRunsOnEveryKeyWithinTheSelectedCategory) {
  Register(QStringLiteral("alpha.pdf"), 1);
  Register(QStringLiteral("beta.pdf"), 1, 2);
  Window();
  EXPECT_EQ(window->SelectedCategory(), QStringLiteral("Root"));
  EXPECT_EQ(window->DsDocumentGrid->rowCount(), 2);
  window->JvrSearch->SetCollapsed(false);
  // With the root selected the whole library is searched (its name is no document's category).
  window->EdtSearch->setFocus();
  QTest::keyClicks(window->EdtSearch, QStringLiteral("beta"));
  EXPECT_EQ(GridColumn(0), QStringList{QStringLiteral("beta.pdf")});
  Key(window->EdtSearch, Qt::Key_Backspace);
  EXPECT_EQ(GridColumn(0), QStringList{QStringLiteral("beta.pdf")});
  window->EdtSearch->clear();
  Key(window->EdtSearch, Qt::Key_End);  // an empty box lists the category again
  EXPECT_EQ(window->DsDocumentGrid->rowCount(), 2);
  // Choosing a category lists only its documents; the right button chooses the node under it.
  QTest::mousePress(window->TvwCategory->viewport(), Qt::RightButton, {}, NodeCentre(QStringLiteral("Unclassified")));
  QTest::mouseRelease(window->TvwCategory->viewport(), Qt::RightButton, {}, NodeCentre(QStringLiteral("Unclassified")));
  EXPECT_EQ(window->SelectedCategory(), QStringLiteral("Unclassified"));
  EXPECT_EQ(GridColumn(0), QStringList{QStringLiteral("alpha.pdf")});
  window->TvwCategory->setCurrentItem(Node(QStringLiteral("Root")));
  window->BtnWalkDown->click();  // Imported, in tree order
  EXPECT_EQ(window->SelectedCategory(), QStringLiteral("Imported"));
  EXPECT_EQ(GridColumn(0), QStringList{QStringLiteral("beta.pdf")});
}

// ---- drag and drop ----

TEST_F(MainWindowTest, DropMovesTheCurrentRowToAFolderButNotToALockedNode) {
  Register(QStringLiteral("moved.pdf"), 2);
  Window();
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(0, 0));
  const QString mime = QString::fromLatin1(TKFVFormMain::GridDragMime);
  for (const char *locked : {"Root", "Unclassified"}) {
    messages.messages.clear();
    Drop(NodeCentre(QString::fromLatin1(locked)), mime);
    EXPECT_EQ(messages.Texts(), QStringList{kLocked}) << locked;
  }
  KfvQueryModel q;
  db->FetchDataPDFRead(&q, QStringLiteral("Unclassified"));
  EXPECT_EQ(q.RecordCount(), 1);

  // Something not from the grid, or a drop beside every node, does nothing.
  messages.messages.clear();
  Drop(NodeCentre(QStringLiteral("Imported")), QStringLiteral("text/plain"));
  Drop(QPoint(5, window->TvwCategory->viewport()->height() - 2), mime);
  EXPECT_TRUE(messages.Texts().isEmpty());
  db->FetchDataPDFRead(&q, QStringLiteral("Imported"));
  EXPECT_EQ(q.RecordCount(), 0);

  QMimeData foreign;
  foreign.setText(QStringLiteral("x"));
  QDragEnterEvent enter(NodeCentre(QStringLiteral("Imported")), Qt::MoveAction, &foreign, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(window->TvwCategory->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  QMimeData row;
  row.setData(mime, QByteArray("row"));
  QDragEnterEvent enterRow(NodeCentre(QStringLiteral("Imported")), Qt::MoveAction, &row, Qt::LeftButton,
                           Qt::NoModifier);
  QCoreApplication::sendEvent(window->TvwCategory->viewport(), &enterRow);
  EXPECT_TRUE(enterRow.isAccepted());

  Drop(NodeCentre(QStringLiteral("Imported")), mime);
  EXPECT_TRUE(messages.Texts().isEmpty());
  db->FetchDataPDFRead(&q, QStringLiteral("Imported"));
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(GridColumn(5), QStringList{QStringLiteral("Imported")});  // the grid was refreshed
}

// ---- categories ----

TEST_F(MainWindowTest, CategoryFlows) {
  Register(QStringLiteral("filed.pdf"), 2);
  Window();
  EXPECT_EQ(NodeTexts(), (QStringList{"Root", "Imported", "Unclassified"}));
  EXPECT_EQ(window->TvwCategory->editTriggers(), QAbstractItemView::NoEditTriggers);

  // No sub-folder under Unclassified; the locked nodes are neither edited nor deleted.
  window->TvwCategory->setCurrentItem(Node(QStringLiteral("Unclassified")));
  window->AcAddCategory->trigger();
  window->AcDeleteCategory->trigger();
  window->TvwCategory->setCurrentItem(Node(QStringLiteral("Root")));
  window->AcEditCategory->trigger();
  window->AcDeleteCategory->trigger();
  EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("You cannot entry subfolder to Unclassified folder!."),
                                           QStringLiteral("You cannot delete this folder!."),
                                           QStringLiteral("You cannot edit this folder!."),
                                           QStringLiteral("You cannot delete this folder!.")}));
  EXPECT_TRUE(script.shown.isEmpty());
  messages.messages.clear();

  // Insert released in the tree adds below the selected node.
  window->TvwCategory->setCurrentItem(Node(QStringLiteral("Imported")));
  script.Then<TKFVFormAddCategory>([](TKFVFormAddCategory *d) {
    EXPECT_EQ(d->EdtParent->text(), QStringLiteral("Imported"));
    EXPECT_EQ(d->EdtID->text(), QStringLiteral("2"));
    d->EdtCategoryName->setText(QStringLiteral("Poems"));
    d->BtnSave->click();
  });
  Key(window->TvwCategory, Qt::Key_Insert);
  EXPECT_EQ(NodeTexts(), (QStringList{"Root", "Imported", "Poems", "Unclassified"}));
  // After a rebuild the first node is selected and its documents listed.
  EXPECT_EQ(window->SelectedCategory(), QStringLiteral("Root"));
  EXPECT_EQ(window->DsDocumentGrid->rowCount(), 1);

  // F2 edits: the name, its parent's name and id come in; the picker leaves the folder out.
  window->TvwCategory->setCurrentItem(Node(QStringLiteral("Poems")));
  script.Then<TKFVFormEditCategory>([&](TKFVFormEditCategory *d) {
    EXPECT_EQ(d->FCurrentIDCategory, 3);
    EXPECT_EQ(d->EdtCategoryName->text(), QStringLiteral("Poems"));
    EXPECT_EQ(d->EdtParent->text(), QStringLiteral("Imported"));
    EXPECT_EQ(d->EdtID->text(), QStringLiteral("2"));
    script.Then([](QDialog *picker) {
      const auto *tree = picker->findChild<QTreeWidget *>();
      EXPECT_TRUE(tree->findItems(QStringLiteral("Poems"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
      picker->accept();
      return 1;  // Root, the first node
    });
    d->BtnBrowse->click();
    d->EdtCategoryName->setText(QStringLiteral("Verse"));
    d->BtnSave->click();
  });
  Key(window->TvwCategory, Qt::Key_F2);
  EXPECT_EQ(NodeTexts(), (QStringList{"Root", "Imported", "Verse", "Unclassified"}));
  EXPECT_EQ(db->GetParentIDCategory(QStringLiteral("Verse")), 0);

  // A document filed there moves to Unclassified when the folder goes.
  ASSERT_TRUE(db->UpdateCategoryPDFDocument(QStringLiteral("filed.pdf"), QStringLiteral("Verse")));
  window->TvwCategory->setCurrentItem(Node(QStringLiteral("Verse")));
  messages.answer = false;
  Key(window->TvwCategory, Qt::Key_Delete);
  EXPECT_NE(Node(QStringLiteral("Verse")), nullptr);
  messages.answer = true;
  window->AcDeleteCategory->trigger();
  const QString ask = QString::fromLatin1(TKFVFormMain::AskDeleteCategory);
  EXPECT_EQ(messages.Texts(),
            (QStringList{QStringLiteral("Entry Category success!."), QStringLiteral("Edit Category success!."), ask,
                         ask, QStringLiteral("Delete folder success!.")}));
  EXPECT_EQ(NodeTexts(), (QStringList{"Root", "Imported", "Unclassified"}));
  EXPECT_EQ(window->SelectedCategory(), QStringLiteral("Root"));
  KfvQueryModel q;
  db->FetchDataPDFRead(&q, QStringLiteral("Unclassified"));
  EXPECT_EQ(q.RecordCount(), 1);
}

// Two folders of one name: each command of the tree acts on the node it was given.
TEST_F(MainWindowTest, CategoryCommandsActOnTheirNodeAmongNamesakes) {
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Twin"), 0));  // 3
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Twin"), 2));  // 4, under Imported
  Register(QStringLiteral("kept.pdf"), 2, 3);
  Register(QStringLiteral("moved.pdf"), 2);
  Window();
  auto node = [&](int id) -> QTreeWidgetItem * {
    for (QTreeWidgetItemIterator it(window->TvwCategory); *it; ++it)
      if ((*it)->data(0, TKFVDatabaseSystem::RoleIDCategory).toInt() == id) return *it;
    return nullptr;
  };
  auto categoryOf = [&](const QString &name) {
    KfvQueryModel q;
    db->FetchDataPDFRead(&q);
    for (int r = 0; r < q.RecordCount(); ++r)
      if (q.FieldByName(r, QStringLiteral("doc_filename")).toString() == name)
        return q.FieldByName(r, QStringLiteral("id_mcategory")).toInt();
    return -1;
  };
  ASSERT_NE(node(3), nullptr);
  ASSERT_NE(node(4), nullptr);

  // A row dropped on the second goes there.
  window->DbgMain->setCurrentIndex(window->DsDocumentGrid->index(GridRowOf(QStringLiteral("moved.pdf")), 0));
  Drop(window->TvwCategory->visualItemRect(node(4)).center(), QString::fromLatin1(TKFVFormMain::GridDragMime));
  EXPECT_EQ(categoryOf(QStringLiteral("moved.pdf")), 4);

  // A folder added below the second hangs there.
  window->TvwCategory->setCurrentItem(node(4));
  script.Then<TKFVFormAddCategory>([](TKFVFormAddCategory *d) {
    EXPECT_EQ(d->EdtID->text(), QStringLiteral("4"));
    d->EdtCategoryName->setText(QStringLiteral("Inner"));
    d->BtnSave->click();
  });
  window->AcAddCategory->trigger();
  EXPECT_EQ(db->GetParentIDCategory(QStringLiteral("Inner")), 4);

  // Editing the second shows its own parent and changes its own row.
  window->TvwCategory->setCurrentItem(node(4));
  script.Then<TKFVFormEditCategory>([](TKFVFormEditCategory *d) {
    EXPECT_EQ(d->FCurrentIDCategory, 4);
    EXPECT_EQ(d->EdtParent->text(), QStringLiteral("Imported"));
    EXPECT_EQ(d->EdtID->text(), QStringLiteral("2"));
    d->EdtCategoryName->setText(QStringLiteral("Twin"));
    d->BtnSave->click();
  });
  window->AcEditCategory->trigger();
  EXPECT_EQ(db->GetParentIDCategory(3), 0);
  EXPECT_EQ(db->GetParentIDCategory(4), 2);

  // Deleting the second leaves the first with its document.
  window->TvwCategory->setCurrentItem(node(4));
  messages.answer = true;
  window->AcDeleteCategory->trigger();
  EXPECT_EQ(messages.Texts().last(), QStringLiteral("Delete folder success!."));
  EXPECT_TRUE(db->CheckCategoryExists(3));
  EXPECT_FALSE(db->CheckCategoryExists(4));
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Inner")), -1);
  EXPECT_EQ(categoryOf(QStringLiteral("kept.pdf")), 3);
  EXPECT_EQ(categoryOf(QStringLiteral("moved.pdf")), 1);
  EXPECT_NE(node(3), nullptr);
  EXPECT_EQ(node(4), nullptr);

  // A folder of the locked "Unclassified" folder's name takes sub-folders; that one still does not.
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Unclassified"), 0));  // 4 again
  window->RebuildTree();
  messages.messages.clear();
  window->TvwCategory->setCurrentItem(node(4));
  script.Then<TKFVFormAddCategory>([](TKFVFormAddCategory *d) {
    EXPECT_EQ(d->EdtID->text(), QStringLiteral("4"));
    d->EdtCategoryName->setText(QStringLiteral("Drafts"));
    d->BtnSave->click();
  });
  window->AcAddCategory->trigger();
  EXPECT_EQ(db->GetParentIDCategory(QStringLiteral("Drafts")), 4);
  window->TvwCategory->setCurrentItem(node(1));
  window->AcAddCategory->trigger();
  EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("Entry Category success!."),
                                           QStringLiteral("You cannot entry subfolder to Unclassified folder!.")}));
}

// ---- opening ----

TEST_F(MainWindowTest, CommandLineOpensOnlyAnExistingFirstArgument) {
  // A missing file, or a folder, is said not to exist; nothing opens.
  for (const QString &missing : {files.path() + QStringLiteral("/missing.pdf"), files.path()}) {
    messages.messages.clear();
    Window({missing, Pdf(QStringLiteral("later.pdf"))});
    EXPECT_EQ(window->PlsMain->currentIndex(), TKFVFormMain::PageLibrary);
    EXPECT_FALSE(reader->Loading());
    EXPECT_FALSE(ProgressShown());
    EXPECT_EQ(messages.messages, (std::vector{std::make_pair(Kind::Error, QStringLiteral("File is not exists!"))}));
    window.reset();
  }
  // No argument says nothing.
  messages.messages.clear();
  Window();
  EXPECT_TRUE(messages.Texts().isEmpty());
  window.reset();

  const QString first = Pdf(QStringLiteral("first.pdf"), FakePdf().Pages(7));
  const QString second = Pdf(QStringLiteral("second.pdf"));
  Window({first, second});
  EXPECT_EQ(window->PlsMain->currentIndex(), TKFVFormMain::PageReader);
  EXPECT_TRUE(ProgressShown());
  EXPECT_TRUE(reader->Loading());
  // An open refused while that load runs leaves the indicator to the load's completion.
  script.files.push_back(second);
  window->AcOpen->trigger();
  EXPECT_TRUE(ProgressShown());
  dispatcher->RunAll();
  EXPECT_EQ(reader->Filename(), first);
  EXPECT_EQ(window->LblPageCount->text(), QStringLiteral("7"));
  EXPECT_FALSE(ProgressShown());
  EXPECT_EQ(engine.script->Calls(QStringLiteral("open ") + second), QStringList{});
}

TEST_F(MainWindowTest, CompletionShowsWhereAReopenedDocumentStands) {
  // Left at page 5 of 9 at 180 per cent; the window shows page 1 at 100 until it loads.
  const int id = Register(QStringLiteral("known.pdf"), 9);
  db->UpdateReadPage(id, QStringLiteral("known.pdf"), 5);
  db->UpdateZoom(id, QStringLiteral("known.pdf"), 1);
  Window({files.path() + QStringLiteral("/known.pdf")});
  EXPECT_EQ(window->BtnPage->text(), QStringLiteral("1"));
  dispatcher->RunAll();
  EXPECT_EQ(reader->CurrentPage(), 5);
  EXPECT_EQ(window->LblPageCount->text(), QStringLiteral("9"));
  EXPECT_EQ(window->BtnPage->text(), QStringLiteral("5"));
  EXPECT_EQ(window->BtnZoom->text(), QStringLiteral("180"));
  EXPECT_EQ(window->SdtPage->maximum(), 9);
  EXPECT_EQ(window->SdtPage->value(), 5);
  // The history lists it first.
  ASSERT_GE(window->DsHistory->rowCount(), 1);
  EXPECT_EQ(window->DbgHistory->currentIndex().row(), 0);
  EXPECT_EQ(window->DsHistory->FieldByName(0, QStringLiteral("doc_filename")).toString(), QStringLiteral("known.pdf"));
}

TEST_F(MainWindowTest, ProtectedDocumentAsksForItsPassword) {
  const QString path = Pdf(QStringLiteral("locked.pdf"), FakePdf().Pages(2).Password(QStringLiteral("pw")));
  Window();
  script.Then<TKFVFormPDFPassword>([](TKFVFormPDFPassword *d) {
    d->EdtPassword->setText(QStringLiteral("wrong"));
    d->BtnOK->click();
  });
  script.Then<TKFVFormPDFPassword>([](TKFVFormPDFPassword *d) {
    d->EdtPassword->selectAll();
    d->EdtPassword->insert(QStringLiteral("pw"));
    d->BtnOK->click();
  });
  OpenFile(path);
  const QString need = QStringLiteral("Need right password to open PDF file.");
  EXPECT_EQ(messages.Texts(), (QStringList{need, need}));
  EXPECT_EQ(reader->PageCount(), 2);
  EXPECT_EQ(reader->Password(), QStringLiteral("pw"));
  // A missing file from the open dialog: its message, and no indicator left running.
  script.files.push_back(files.path() + QStringLiteral("/gone.pdf"));
  window->AcOpen->trigger();
  EXPECT_EQ(messages.Texts().last(), QStringLiteral("File is not exists!"));
  EXPECT_FALSE(ProgressShown());
}

// A cancelled password leaves a loaded document of no pages: it can be closed,
// but there is nothing to turn, zoom or print, and nothing counts below zero.
TEST_F(MainWindowTest, DocumentWithoutPagesCanOnlyBeClosed) {
  const QString path = Pdf(QStringLiteral("shut.pdf"), FakePdf().Pages(4).Password(QStringLiteral("pw")));
  Window();
  script.Then<TKFVFormPDFPassword>([](TKFVFormPDFPassword *d) { d->BtnCancel->click(); });
  OpenFile(path);
  ASSERT_EQ(reader->PageCount(), 0);
  EXPECT_EQ(window->LblPageCount->text(), QStringLiteral("0"));
  EXPECT_FALSE(window->PnlPage->isEnabled());
  EXPECT_FALSE(window->PnlZoomTo->isEnabled());
  EXPECT_FALSE(window->TbPDFNavigator->isEnabled());
  EXPECT_FALSE(window->BtnPrint->isEnabled());
  EXPECT_TRUE(window->TbPrint->isEnabled());
  EXPECT_TRUE(window->BtnCloseDocument->isEnabled());

  // Keys and mouse buttons turn and zoom nothing, and say nothing about first or last pages.
  messages.messages.clear();
  engine.script->ClearCalls();
  for (int key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Left, Qt::Key_Right, Qt::Key_F2, Qt::Key_F3})
    Key(window->SbPreview, key);
  QTest::mouseClick(window->SbPreview->viewport(), Qt::LeftButton);
  QTest::mouseClick(window->SbPreview->viewport(), Qt::RightButton);
  for (QAction *a : {window->AcPrevPage, window->AcNextPage, window->AcZoomIn, window->AcZoomOut, window->AcPrintPDF})
    a->trigger();
  dispatcher->RunAll();
  EXPECT_EQ(script.shown, QStringList{QStringLiteral("KFVFormPDFPassword")});  // no print dialog
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
  EXPECT_TRUE(engine.script->Calls(QStringLiteral("render")).isEmpty());
  EXPECT_EQ(reader->CurrentZoomIndex(), 4);
  EXPECT_FALSE(ProgressShown());

  // Its row shows no pages remaining.
  window->TabMain->setCurrentIndex(TKFVFormMain::PageLibrary);
  const int row = GridRowOf(QStringLiteral("shut.pdf"));
  ASSERT_GE(row, 0);
  EXPECT_EQ(window->DsDocumentGrid->index(row, 4).data().toString(), QStringLiteral("0"));

  // Esc closes it.
  window->TabMain->setCurrentIndex(TKFVFormMain::PageReader);
  Key(window->SbPreview, Qt::Key_Escape);
  EXPECT_FALSE(reader->Loaded());
}

TEST_F(MainWindowTest, PrintDialogOffersTheDocumentsPagesWithoutPrintingToAFile) {
  Window();
  OpenFile(Pdf(QStringLiteral("print.pdf"), FakePdf().Pages(4)));
  script.Then([](QDialog *d) {
    auto *print = qobject_cast<QPrintDialog *>(d);
    EXPECT_NE(print, nullptr);
    if (!print) return 0;
    EXPECT_EQ(print->minPage(), 1);
    EXPECT_EQ(print->maxPage(), 4);
    EXPECT_EQ(print->fromPage(), 1);
    EXPECT_EQ(print->toPage(), 4);
    EXPECT_FALSE(print->testOption(QAbstractPrintDialog::PrintToFile));
    EXPECT_TRUE(print->testOption(QAbstractPrintDialog::PrintPageRange));
    print->printer()->setFromTo(2, 3);
    return int(QDialog::Accepted);
  });
  window->BtnPrint->click();
  const QStringList printed = engine.script->Calls(QStringLiteral("print "));
  ASSERT_EQ(printed.size(), 1);
  EXPECT_TRUE(printed[0].contains(QStringLiteral(" 2..3 "))) << printed[0].toStdString();
  // Cancelled, nothing more is printed.
  script.Then([](QDialog *) { return int(QDialog::Rejected); });
  window->AcPrintPDF->trigger();
  EXPECT_EQ(engine.script->Calls(QStringLiteral("print ")).size(), 1);
  // "2,4" typed into the dialog's "Pages" box prints pages 2 and 4, not 2 to 4,
  // in one job.
  script.Then([](QDialog *d) {
    auto *print = qobject_cast<QPrintDialog *>(d);
    if (!print) return 0;
    print->printer()->setPrintRange(QPrinter::PageRange);
    print->printer()->setPageRanges(QPageRanges::fromString(QStringLiteral("2,4")));
    return int(QDialog::Accepted);
  });
  window->AcPrintPDF->trigger();
  const QStringList listed = engine.script->Calls(QStringLiteral("print ")).mid(1);
  ASSERT_EQ(listed.size(), 1) << listed.join('|').toStdString();
  EXPECT_TRUE(listed[0].contains(QStringLiteral(" 2..2,4..4 "))) << listed[0].toStdString();
}

// No busy indicator is left behind by a print, however it ends: the progress
// panel and the cursor are as before it.
TEST_F(MainWindowTest, EveryWayAPrintEndsLeavesNoBusyIndicator) {
  Window();
  const QString path = Pdf(QStringLiteral("busy.pdf"), FakePdf().Pages(3));
  OpenFile(path);
  ASSERT_FALSE(ProgressShown());
  struct Case {
    const char *what;
    int answer;  // the print dialog's
    std::function<void(FakePdf &)> file;
    bool noPrinter = false;  // the dialog names none, as on a system without printers
  } cases[] = {
      {"printed", int(QDialog::Accepted), [](FakePdf &) {}},
      {"cancelled", int(QDialog::Rejected), [](FakePdf &) {}},
      {"the job failed", int(QDialog::Accepted), [](FakePdf &f) { f.printResult = false; }},
      {"the engine threw", int(QDialog::Accepted), [](FakePdf &f) { f.printThrows = true; }},
      {"the file did not load", int(QDialog::Accepted), [](FakePdf &f) { f.loadResult = 0; }},
      {"no printer", int(QDialog::Accepted), [](FakePdf &) {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    engine.script->files[path] = FakePdf().Pages(3);
    c.file(engine.script->files[path]);
    script.Then([&c](QDialog *d) {
      auto *print = qobject_cast<QPrintDialog *>(d);
      if (c.noPrinter && print) print->printer()->setPrinterName(QString());
      return c.answer;
    });
    window->AcPrintPDF->trigger();
    if (c.noPrinter) EXPECT_EQ(messages.Texts().last(), QStringLiteral("No printer is installed."));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ProgressShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(MainWindowTest, RecentDocumentsRollOutRedrawsThePageAndShowsItsSplitter) {
  Window();
  EXPECT_TRUE(window->JvrControl->Collapsed());
  EXPECT_FALSE(window->JvSpPreview->handle(1)->isVisible());
  OpenFile(Pdf(QStringLiteral("roll.pdf")));
  engine.script->ClearCalls();
  window->JvrControl->Header->click();
  EXPECT_FALSE(window->JvrControl->Collapsed());
  EXPECT_TRUE(window->JvSpPreview->handle(1)->isVisible());
  EXPECT_TRUE(ProgressShown());
  dispatcher->RunAll();
  EXPECT_EQ(engine.script->Calls(QStringLiteral("render")).size(), 1);
  window->JvrControl->Header->click();
  EXPECT_FALSE(window->JvSpPreview->handle(1)->isVisible());
  // Hidden and shown again by the View menu, a collapsed roll-out still has no splitter.
  window->AcTgPDFDocumentMap->trigger();
  window->AcTgPDFDocumentMap->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->JvrControl->isVisible());
  EXPECT_FALSE(window->JvSpPreview->handle(1)->isVisible());
  // Nor after the library page was shown in between.
  window->TabMain->setCurrentIndex(TKFVFormMain::PageLibrary);
  window->TabMain->setCurrentIndex(TKFVFormMain::PageReader);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->JvSpPreview->handle(1)->isVisible());
  window->JvrControl->Header->click();
  window->AcTgPDFDocumentMap->trigger();
  window->AcTgPDFDocumentMap->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->JvSpPreview->handle(1)->isVisible());
  window->JvrControl->Header->click();
  dispatcher->RunAll();
  // The View menu hides the roll-out and the toolbars.
  window->AcTgPDFDocumentMap->trigger();
  EXPECT_FALSE(window->JvrControl->isVisible());
  window->AcTgPDFReaderToolbar->trigger();
  EXPECT_FALSE(window->CobPDFReader->isVisible());
  window->AcTgLibraryToolbar->trigger();
  EXPECT_FALSE(window->CobMain->isVisible());
}

// Counts the layout requests of the whole application while it is left alone.
class LayoutRequestCounter : public QObject {
 public:
  LayoutRequestCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~LayoutRequestCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int Over(int milliseconds) {
    count = 0;
    QElapsedTimer clock;
    clock.start();
    // At least a few turns of the loop, however long the machine keeps this
    // thread waiting.
    for (int turns = 0; turns < 5 || clock.elapsed() < milliseconds; ++turns)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return count;
  }
  // Lets what a change lays out happen: until a spell of `milliseconds` passes
  // with no layout (on a loaded machine that may take several), for half a
  // minute at most. A layout that asks for itself again never settles; what
  // follows then counts it.
  void Settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (Over(milliseconds) != 0 && clock.elapsed() < 30000) {
    }
  }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return false;
  }
  int count = 0;
};

TEST_F(MainWindowTest, ReaderPageAtRestLaysNothingOutAgain) {
  Window();
  LayoutRequestCounter layouts;
  // A layout that asks for itself again keeps a core busy while nothing happens.
  const struct {
    const char *name;
    bool document;
    bool expanded;
  } cases[] = {
      {"empty, collapsed", false, false},
      {"document, collapsed", true, false},
      {"document, expanded", true, true},
      {"document, collapsed again", true, false},
  };
  window->TabMain->setCurrentIndex(TKFVFormMain::PageReader);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.document && !reader->Loaded()) OpenFile(Pdf(QStringLiteral("rest.pdf"), FakePdf().Pages(2)));
    window->JvrControl->SetCollapsed(!c.expanded);
    dispatcher->RunAll();
    layouts.Settle(200);  // what the change itself lays out
    EXPECT_EQ(layouts.Over(500), 0);
    EXPECT_EQ(window->JvSpPreview->handle(1)->isVisible(), c.expanded);
  }
}

// ---- settings at start ----

TEST_F(MainWindowTest, SettingsShapeTheWindowAndTruncateFollowsThePreferencesAtOnce) {
  TKFVRecConfiguration &c = GlobalSystem->Configurator->Configuration;
  c.BolMaximizedApplication = false;
  c.BolDisabledTruncateData = true;
  c.BolAppAsDefaultApplication = false;
  c.WrdMainFormWidth = 0;  // a record of zeros still gives a usable window
  c.WrdMainFormHeight = 0;
  Window();
  EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(window->size(), QSize(800, 600));
  EXPECT_FALSE(window->BtnDeleteAll->isVisibleTo(window.get()));
  script.Then<TKFVFormPreferences>([](TKFVFormPreferences *d) {
    d->CbxTgDisabledTruncate->setChecked(false);
    d->BtnSave->click();
  });
  window->AcPreferences->trigger();
  EXPECT_TRUE(window->BtnDeleteAll->isVisibleTo(window.get()));
  window.reset();

  c.BolMaximizedApplication = true;
  c.WrdMainFormWidth = 1000;
  Window();
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowTest, FileAssociationIsWrittenOnlyWhenSet) {
  const QString config = home.dir.path() + QStringLiteral("/config");
  const QString desktop = home.dataHome + QStringLiteral("/applications/KelvoPDF.desktop");
  const QString list = config + QStringLiteral("/mimeapps.list");
  GlobalSystem->Configurator->Configuration.BolAppAsDefaultApplication = false;
  Window();
  EXPECT_FALSE(QFileInfo::exists(desktop));
  EXPECT_FALSE(QFileInfo::exists(list));
  window.reset();

  GlobalSystem->Configurator->Configuration.BolAppAsDefaultApplication = true;
  Window();
  QFile entry(desktop);
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  EXPECT_TRUE(
      text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\" %f\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=application/pdf;\n")));
  QFile mime(list);
  ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(mime.readAll()),
            QStringLiteral("[Default Applications]\napplication/pdf=KelvoPDF.desktop\n"));
}

}  // namespace
