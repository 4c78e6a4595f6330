/*
 * Builds the reader's main window and connects its parts. The constructor makes the two query
 * models, the actions and menus, and a tab bar kept in step both ways with a stacked widget
 * holding the library and reader pages. It then adds the pop-ups, the timers, a focus watcher for
 * the zoom list and an application-wide key filter, and ends in FormCreate, which applies the
 * configuration and wires the reader controller from GlobalSystem. The first show runs FormShow
 * once: it fills the grids and tree, then opens a document named on the command line. Dialogs are
 * made lazily and held in QPointers. Those that pick a category share one browse-category dialog.
 */
#include "app/kfv_form_main.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_app_env.h"
#include "app/kfv_configurator.h"
#include "app/kfv_database.h"
#include "app/kfv_file_association.h"
#include "app/kfv_form_about.h"
#include "app/kfv_form_add_category.h"
#include "app/kfv_form_add_pdf.h"
#include "app/kfv_form_browse_category.h"
#include "app/kfv_form_edit_category.h"
#include "app/kfv_form_edit_pdf.h"
#include "app/kfv_form_keymap.h"
#include "app/kfv_form_main_helpers.h"
#include "app/kfv_form_pdf_password.h"
#include "app/kfv_form_preferences.h"
#include "app/kfv_form_search.h"
#include "app/kfv_form_summary.h"
#include "app/kfv_grid_model.h"
#include "app/kfv_pdf_reader.h"
#include "app/kfv_query_model.h"
#include "app/kfv_system.h"
#include "app/kfv_ui_hooks.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Period of the regular check timer: 100 ms, about ten ticks a second.
constexpr int kRegularlyCheckMs = 100;
// Interval of the panel-float timer, in milliseconds.
constexpr int kPanelFloatMs = 3000;
// Grid row and header heights in pixels, applied by SetupGrid.
constexpr int kGridRowHeight = 25;
constexpr int kGridTitleHeight = 30;

}  // namespace

namespace kfv_form_main {

// Null when there is no GlobalSystem, so every caller tests the result before use.
TKFVDatabaseSystem *Library() { return GlobalSystem ? GlobalSystem->Database : nullptr; }

QIcon StandardIcon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

// The button triggers the action instead of holding it, so a click runs the action's own handler
// and guard. The icon is copied once, so a later change to the action's icon does not reach the
// button.
QToolButton *ActionButton(QAction *action, const QString &caption, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setText(caption);
  button->setToolTip(caption);
  button->setIcon(action->icon());
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
  return button;
}

// The view is read-only, selects one whole row, uses fixed 25-pixel rows and does not sort itself.
// The header stays clickable and the context menu is custom, so the window handles sorting and
// menus itself.
void SetupGrid(QTableView *grid) {
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSortingEnabled(false);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  grid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setFixedHeight(kGridTitleHeight);
  grid->horizontalHeader()->setSectionsClickable(true);
  grid->horizontalHeader()->setSortIndicatorShown(false);
  grid->setWordWrap(false);
}

}  // namespace kfv_form_main

using namespace kfv_form_main;

// Actions are created before CreateMenus, which adds them to the menu bar; the query models exist
// before the pages are built.
TKFVFormMain::TKFVFormMain(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("KFVFormMain"));
  setWindowTitle(QStringLiteral("KelvoPDF Folvane"));
  const QString icon = KfvProgramDir() + QStringLiteral("/KelvoPDF.png");
  if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));

  ZqDocumentGrid = new KfvQueryModel(this);
  ZqHistory = new KfvQueryModel(this);
  CreateActions();
  CreateMenus();

  auto *central = new QWidget(this);
  auto *column = new QVBoxLayout(central);
  column->setContentsMargins(2, 2, 2, 2);
  auto *top = new QHBoxLayout;
  TabMain = new QTabBar(central);
  TabMain->addTab(QStringLiteral("My Library"));
  TabMain->addTab(QStringLiteral("PDF Reader"));
  TabMain->setFocusPolicy(Qt::NoFocus);
  top->addWidget(TabMain);
  top->addStretch(1);
  PnlProgress = new QFrame(central);
  auto *progressRow = new QHBoxLayout(PnlProgress);
  progressRow->setContentsMargins(0, 0, 0, 0);
  auto *marquee = new QProgressBar(PnlProgress);
  marquee->setRange(0, 0);  // Qt's marquee
  marquee->setTextVisible(false);
  marquee->setFixedWidth(160);
  progressRow->addWidget(marquee);
  // Hidden until a request is made; EventThreadEnd or HideRefusedProgress hides it again.
  PnlProgress->hide();
  top->addWidget(PnlProgress);
  column->addLayout(top);

  PlsMain = new QStackedWidget(central);
  JvpPDFLibrary = CreateLibraryPage();
  JvpPDFReader = CreateReaderPage();
  PlsMain->addWidget(JvpPDFLibrary);
  PlsMain->addWidget(JvpPDFReader);
  column->addWidget(PlsMain, 1);
  setCentralWidget(central);
  // Syncing both ways does not loop: setting the index a widget already has emits no change
  // signal.
  connect(TabMain, &QTabBar::currentChanged, PlsMain, &QStackedWidget::setCurrentIndex);
  connect(PlsMain, &QStackedWidget::currentChanged, TabMain, &QTabBar::setCurrentIndex);

  CreatePopups();

  TimRegularlyCheck = new QTimer(this);
  TimRegularlyCheck->setInterval(kRegularlyCheckMs);
  connect(TimRegularlyCheck, &QTimer::timeout, this, &TKFVFormMain::TimRegularlyCheckTimer);
  TimPanelFloat = new QTimer(this);
  TimPanelFloat->setInterval(kPanelFloatMs);
  connect(TimPanelFloat, &QTimer::timeout, this, &TKFVFormMain::TimPanelFloatTimer);
  // The connection is stored so the destructor can drop it before child widgets such as PnlZoom
  // are deleted; focus changes during teardown would otherwise reach this lambda.
  FFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
    // The zoom list closes when the focus leaves it.
    if (PnlZoom->isVisible() && old && (old == PnlZoom || PnlZoom->isAncestorOf(old)) &&
        !(now && (now == PnlZoom || PnlZoom->isAncestorOf(now))))
      PnlZoom->hide();
  });
  // Parented to the window, but installed on qApp so it sees events for every widget; the
  // destructor removes it.
  FShortcutFilter = new TKfvShortcutFilter(this);
  qApp->installEventFilter(FShortcutFilter);

  resize(800, 600);
  // Runs last because it touches widgets made above, such as BtnDeleteAll, LvwZoom and ImgPreview.
  FormCreate();
}

// The filter is removed and the timers stopped first, so no key event or tick reaches a window
// that is being torn down.
TKFVFormMain::~TKFVFormMain() {
  qApp->removeEventFilter(FShortcutFilter);
  disconnect(FFocusConnection);
  TimRegularlyCheck->stop();
  TimPanelFloat->stop();
  // The controller outlives the window only in tests; it must not call back into it.
  if (FPDFReader) {
    // The reader comes from GlobalSystem and can outlive the window; clearing the callbacks and
    // preview stops it from using this window's captured pointer or widgets.
    FPDFReader->SetOnThreadCallback({});
    FPDFReader->SetOnPromptPassword({});
    FPDFReader->SetPreview(nullptr, nullptr);
  }
}

// ---- construction ----

void TKFVFormMain::CreateActions() {
  // SP_CustomBase here means "no icon". A null slot means the caller connects its own handler; a
  // given slot runs inside KfvGuard.
  auto make = [this](const QString &caption, QStyle::StandardPixmap icon, void (TKFVFormMain::*slot)()) {
    auto *action = new QAction(caption, this);
    if (icon != QStyle::SP_CustomBase) action->setIcon(StandardIcon(icon));
    if (slot) connect(action, &QAction::triggered, this, [this, slot] { KfvGuard([&] { (this->*slot)(); }); });
    return action;
  };
  AcOpen = make(QStringLiteral("Open PDF Document"), QStyle::SP_DialogOpenButton, nullptr);
  connect(AcOpen, &QAction::triggered, this, [this] {
    KfvGuard([&] {
      // An empty name, such as after a cancel, opens nothing; otherwise the file opens as coming
      // from the open dialog, not from the library grid.
      const QString chosen = KfvGetOpenFileName(this, QStringLiteral("PDF File (*.pdf)"));
      if (!chosen.isEmpty()) OpenDocument(chosen, false, true);
    });
  });
  AcSearch = make(QStringLiteral("Search PDF File"), QStyle::SP_FileDialogContentsView, nullptr);
  connect(AcSearch, &QAction::triggered, this, [this] { KfvExecDialog(FormSearch()); });
  AcCloseODoc = make(QStringLiteral("Close Opened PDF Document"), QStyle::SP_DialogCloseButton, nullptr);
  connect(AcCloseODoc, &QAction::triggered, this, [this] {
    // Clears the preview only when a document is loaded.
    if (Loaded()) FPDFReader->ClearPreview();
  });
  AcExit = make(QStringLiteral("Exit Application"), QStyle::SP_DialogCancelButton, nullptr);
  connect(AcExit, &QAction::triggered, this, [] { QCoreApplication::quit(); });
  AcPreferences = make(QStringLiteral("Preferences"), QStyle::SP_FileDialogDetailedView, nullptr);
  connect(AcPreferences, &QAction::triggered, this, [this] { KfvExecDialog(FormPreferences()); });
  AcKeyMap = make(QStringLiteral("Key Map"), QStyle::SP_FileDialogListView, nullptr);
  connect(AcKeyMap, &QAction::triggered, this, [this] { KfvExecDialog(FormKeymap()); });
  AcSummary = make(QStringLiteral("Summary"), QStyle::SP_FileDialogInfoView, nullptr);
  connect(AcSummary, &QAction::triggered, this, [this] {
    KfvGuard([&] {
      // The library grid is refreshed only when the Summary dialog ends with ResultOK.
      if (KfvExecDialog(FormSummary()) == TQODFrmBorderless::ResultOK) RefreshLibraryGrid();
    });
  });
  AcTgLibraryToolbar = make(QStringLiteral("Library Toolbar"), QStyle::SP_CustomBase, nullptr);
  AcTgPDFReaderToolbar = make(QStringLiteral("PDF Reader Toolbar"), QStyle::SP_CustomBase, nullptr);
  AcTgPDFDocumentMap = make(QStringLiteral("Recent Documents"), QStyle::SP_CustomBase, nullptr);
  for (QAction *toggle : {AcTgLibraryToolbar, AcTgPDFReaderToolbar, AcTgPDFDocumentMap}) {
    toggle->setCheckable(true);
    toggle->setChecked(true);
  }
  AcManual = make(QStringLiteral("Manual"), QStyle::SP_DialogHelpButton, nullptr);
  connect(AcManual, &QAction::triggered, this, [] {
    // The help page's absolute path sits beside the program; if nothing opens it, the error names
    // that path.
    const QString help = QFileInfo(KfvProgramDir() + QStringLiteral("/Help.html")).absoluteFilePath();
    KfvOpenUrl(QUrl::fromLocalFile(help), [help] { KfvMsg::Error(QString::fromLatin1(ErrHelp).arg(help)); });
  });
  AcAbout = make(QStringLiteral("About"), QStyle::SP_MessageBoxInformation, nullptr);
  connect(AcAbout, &QAction::triggered, this, [this] { KfvExecDialog(FormAbout()); });
  AcPrintPDF = make(QStringLiteral("Print PDF"), QStyle::SP_DialogSaveButton, nullptr);
  connect(AcPrintPDF, &QAction::triggered, this, [this] {
    if (!HasPages()) return;
    // Even a count of 0 gives a range of at least 1. For a 12-page document, both the printer and
    // the dialog get 1 to 12.
    const int pages = std::max(1, FPDFReader->PageCount());
    QPrinter printer;
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(1, pages);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pages);
    // FPDFReader is a QPointer tested again here, because the reader may be gone after the modal
    // dialog returns.
    if (KfvExecDialog(&dialog) == QDialog::Accepted && FPDFReader) FPDFReader->Print(printer);
  });
  AcPrevPage = make(QStringLiteral("Previous Page"), QStyle::SP_ArrowLeft, nullptr);
  connect(AcPrevPage, &QAction::triggered, this, [this] {
    if (!HasPages()) return;
    // Progress shows before the request; a refused turn, such as on the last page, hides it unless
    // a load or render is still running. The spin box follows the current page either way.
    ShowProgress();
    if (!FPDFReader->PreviousPage()) HideRefusedProgress();
    SdtPage->setValue(FPDFReader->CurrentPage());
  });
  AcNextPage = make(QStringLiteral("Next Page"), QStyle::SP_ArrowRight, nullptr);
  connect(AcNextPage, &QAction::triggered, this, [this] {
    if (!HasPages()) return;
    ShowProgress();
    if (!FPDFReader->NextPage()) HideRefusedProgress();
    SdtPage->setValue(FPDFReader->CurrentPage());
  });
  AcZoomIn = make(QStringLiteral("Zoom In"), QStyle::SP_ArrowUp, nullptr);
  connect(AcZoomIn, &QAction::triggered, this, [this] {
    if (!HasPages()) return;
    ShowProgress();
    // Same pattern as page turns; the zoom button then shows the resulting percentage.
    if (!FPDFReader->ZoomIn()) HideRefusedProgress();
    ShowZoomPercent();
  });
  AcZoomOut = make(QStringLiteral("Zoom Out"), QStyle::SP_ArrowDown, nullptr);
  connect(AcZoomOut, &QAction::triggered, this, [this] {
    if (!HasPages()) return;
    ShowProgress();
    if (!FPDFReader->ZoomOut()) HideRefusedProgress();
    ShowZoomPercent();
  });
  // These use make's slot path, so each handler runs inside KfvGuard.
  AcOpenSelectedRecord =
      make(QStringLiteral("Open PDF Document"), QStyle::SP_DialogOpenButton, &TKFVFormMain::OpenSelectedRecord);
  AcAddRecordGrid = make(QStringLiteral("Add New"), QStyle::SP_FileIcon, &TKFVFormMain::BtnAddClick);
  AcEditRecordGrid = make(QStringLiteral("Edit"), QStyle::SP_FileDialogDetailedView, &TKFVFormMain::BtnEditClick);
  AcDeleteRecordGrid = make(QStringLiteral("Delete"), QStyle::SP_TrashIcon, &TKFVFormMain::DeleteRecord);
  AcAddCategory = make(QStringLiteral("Add New"), QStyle::SP_FileDialogNewFolder, &TKFVFormMain::AddCategory);
  AcEditCategory = make(QStringLiteral("Edit"), QStyle::SP_DirIcon, &TKFVFormMain::EditCategory);
  AcDeleteCategory = make(QStringLiteral("Delete"), QStyle::SP_TrashIcon, &TKFVFormMain::DeleteCategory);
}

void TKFVFormMain::CreateMenus() {
  QMenuBar *bar = menuBar();
  QMenu *file = bar->addMenu(QStringLiteral("File"));
  file->addActions({AcOpen, AcSearch, AcCloseODoc});
  file->addSeparator();
  file->addAction(AcExit);
  QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
  edit->addActions({AcPreferences, AcKeyMap});
  QMenu *tools = bar->addMenu(QStringLiteral("Tools"));
  tools->addAction(AcSummary);
  QMenu *view = bar->addMenu(QStringLiteral("View"));
  view->addActions({AcTgLibraryToolbar, AcTgPDFReaderToolbar, AcTgPDFDocumentMap});
  QMenu *help = bar->addMenu(QStringLiteral("Help"));
  help->addActions({AcManual, AcAbout});
}

// The timer starts first; the reader is wired only once. A direct tick then updates the window now
// instead of after 100 ms.
void TKFVFormMain::FormCreate() {
  TimRegularlyCheck->start();
  CheckMaximizeSetting();
  CheckTruncateData();
  CheckDefaultApplication();
  if (!FPDFReader) WireReader();
  TimRegularlyCheckTimer();
}

void TKFVFormMain::WireReader() {
  // The zoom list is filled even without a reader; then only the reader wiring is skipped.
  FPDFReader = GlobalSystem ? GlobalSystem->PDFReader : nullptr;
  FillZoomList();
  if (!FPDFReader) return;
  FPDFReader->SetPreview(ImgPreview, SbPreview);
  // The thread-end callback runs EventThreadEnd inside KfvGuard; the password callback calls its
  // handler directly.
  FPDFReader->SetOnThreadCallback([this](QObject *) { KfvGuard([&] { EventThreadEnd(); }); });
  FPDFReader->SetOnPromptPassword([this](QObject *) { EventOnPromptPassword(); });
  ShowZoomPercent();
}

void TKFVFormMain::FillZoomList() {
  LvwZoom->clear();
  // One row per zoom step: its index, then its percentage. A table of {50, 100} gives the rows
  // "0","50" and "1","100".
  for (int i = 0; i < int(ZoomPercentages.size()); ++i)
    LvwZoom->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QString::number(i), QString::number(ZoomPercentages[size_t(i)])}));
}

void TKFVFormMain::CheckMaximizeSetting() {
  const TKFVConfigurator *configurator = GlobalSystem ? GlobalSystem->Configurator : nullptr;
  if (!configurator) return;
  const TKFVRecConfiguration &c = configurator->Configuration;
  // The maximized flag wins; the saved size and position are then left alone.
  if (c.BolMaximizedApplication) {
    setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  setWindowState(windowState() & ~Qt::WindowMaximized);
  // A record of zeros would give a window of no size.
  const int width = c.WrdMainFormWidth > 0 ? c.WrdMainFormWidth : TKFVRecConfiguration::Defaults().WrdMainFormWidth;
  const int height = c.WrdMainFormHeight > 0 ? c.WrdMainFormHeight : TKFVRecConfiguration::Defaults().WrdMainFormHeight;
  resize(width, height);
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->availableGeometry();
    // Centers on the primary screen's free area. For an 800x600 window on a 1920x1040 area at the
    // origin, the center is (959,519) and the window moves to (559,219).
    move(desktop.center() - QPoint(width / 2, height / 2));
  }
}

void TKFVFormMain::CheckTruncateData() {
  const TKFVConfigurator *configurator = GlobalSystem ? GlobalSystem->Configurator : nullptr;
  // Delete All hides only when a configuration exists and disables truncation; with no
  // configurator it stays visible.
  BtnDeleteAll->setVisible(!(configurator && configurator->Configuration.BolDisabledTruncateData));
}

void TKFVFormMain::CheckDefaultApplication() {
  const TKFVConfigurator *configurator = GlobalSystem ? GlobalSystem->Configurator : nullptr;
  // A start-up that failed ends before the window shows: nothing is written then.
  if (!configurator || !configurator->Configuration.BolAppAsDefaultApplication || KfvTerminateRequested()) return;
  // Registers this executable and its icon under the XDG data and config homes.
  KfvWriteFileAssociation(QCoreApplication::applicationFilePath(), KfvProgramDir() + QStringLiteral("/KelvoPDF.png"),
                          KfvXdgDataHome(), KfvXdgConfigHome());
}

void TKFVFormMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // FShown limits FormShow to the first show; later shows, such as after a restore, do not fetch
  // the data again.
  if (!FShown) {
    FShown = true;
    KfvGuard([&] { FormShow(); });
  }
}

void TKFVFormMain::FormShow() {
  if (TKFVDatabaseSystem *library = Library()) {
    // Fills both query models before the tree is rebuilt from them.
    library->FetchDataPDFRead(ZqDocumentGrid);
    library->FetchHistory(ZqHistory);
  }
  RebuildTree();
  // Arguments set through SetCommandLine take priority; otherwise the application's arguments are
  // used, minus the program name.
  const QStringList arguments = FCommandLineSet ? FCommandLine : QCoreApplication::arguments().mid(1);
  const QString document = KfvCommandLineDocument(arguments);
  if (document.isEmpty()) {
    // A file named there that is not there is said so; the library page stays.
    if (!arguments.isEmpty() && !arguments.first().isEmpty())
      KfvMsg::Error(QString::fromLatin1(TKFVPDFReader::ErrFileNotExists));
    return;
  }
  // With no reader, a named document is ignored and the library page stays.
  if (!FPDFReader) return;
  TabMain->setCurrentIndex(PageReader);
  ShowProgress();
  SbPreview->setFocus();
  // Loads with an empty password; a locked file reaches EventOnPromptPassword through the reader's
  // callback.
  if (!FPDFReader->LoadPDF(document, QString())) HideRefusedProgress();
  // These show the state at once; EventThreadEnd updates them again when loading finishes.
  RefreshLibraryGrid();
  LblPageCount->setText(QString::number(FPDFReader->PageCount()));
  ShowZoomPercent();
}

// ---- small helpers ----

TKFVPDFReader *TKFVFormMain::PDFReader() const { return FPDFReader; }

bool TKFVFormMain::Loaded() const { return FPDFReader && FPDFReader->Loaded(); }

// A loaded document with a page count of 0 counts as having no pages.
bool TKFVFormMain::HasPages() const { return Loaded() && FPDFReader->PageCount() > 0; }

void TKFVFormMain::ShowProgress() { PnlProgress->show(); }

void TKFVFormMain::HideRefusedProgress() {
  // A refused open, page turn or zoom step brings no completion; a load or
  // render that runs still will.
  if (!FPDFReader || (!FPDFReader->Loading() && !FPDFReader->StillRender())) PnlProgress->hide();
}

void TKFVFormMain::ShowZoomPercent() {
  if (FPDFReader) BtnZoom->setText(QString::number(FPDFReader->CurrentZoomPercent()));
}

QString TKFVFormMain::SelectedCategory() const {
  const QTreeWidgetItem *item = TvwCategory->currentItem();
  // Column 0 holds the node's text.
  return item ? item->text(0) : QString();
}

int TKFVFormMain::CurrentSourceRow(QTableView *grid, KfvGridModel *model) const {
  // With no current index the view row is -1, which is passed to SourceRow.
  return model->SourceRow(grid->currentIndex().row());
}

// ---- the controller's callbacks ----

void TKFVFormMain::EventThreadEnd() {
  // Hides progress even with no reader. The spin box range is never below 1..1, even for a
  // document with no pages.
  PnlProgress->hide();
  if (!FPDFReader) return;
  LblPageCount->setText(QString::number(FPDFReader->PageCount()));
  BtnPage->setText(QString::number(FPDFReader->CurrentPage()));
  ShowZoomPercent();
  SdtPage->setRange(1, std::max(1, FPDFReader->PageCount()));
  SdtPage->setValue(FPDFReader->CurrentPage());
  RefreshLibraryGrid();
  RefreshHistoryGrid();
  // After the refresh, the first history row, if any, becomes current.
  if (DsHistory->rowCount() > 0) DbgHistory->setCurrentIndex(DsHistory->index(0, 0));
  DbgHistory->viewport()->update();
}

void TKFVFormMain::EventOnPromptPassword() {
  if (!FPDFReader) return;
  TKFVFormPDFPassword *dialog = FormPDFPassword();
  // A cancel leaves the reader untouched; otherwise the password is set and the reader checks the
  // file again before loading.
  if (KfvExecDialog(dialog) != TQODFrmBorderless::ResultOK) return;
  FPDFReader->SetPassword(dialog->EdtPassword->text());
  FPDFReader->CheckErrorBeforeLoad();
}

// ---- dialogs ----

TKFVFormBrowseCategory *TKFVFormMain::FormBrowseCategory() {
  // Each getter makes its dialog on first use; since the field is a QPointer, a dialog that was
  // deleted is made again on the next call.
  if (!FFormBrowseCategory) FFormBrowseCategory = new TKFVFormBrowseCategory(this);
  return FFormBrowseCategory;
}

TKFVFormAddPDF *TKFVFormMain::FormAddPDF() {
  if (!FFormAddPDF) {
    FFormAddPDF = new TKFVFormAddPDF(this);
    // Shares the one browse-category dialog with the other dialogs that pick a category.
    FFormAddPDF->SetCategoryPicker(FormBrowseCategory());
    // Every library change the dialog reports refreshes the grid, under KfvGuard.
    connect(FFormAddPDF, &TKFVFormAddPDF::LibraryChanged, this, [this] { KfvGuard([&] { RefreshLibraryGrid(); }); });
  }
  return FFormAddPDF;
}

TKFVFormEditPDF *TKFVFormMain::FormEditPDF() {
  if (!FFormEditPDF) {
    FFormEditPDF = new TKFVFormEditPDF(this);
    FFormEditPDF->SetCategoryPicker(FormBrowseCategory());
  }
  return FFormEditPDF;
}

TKFVFormAddCategory *TKFVFormMain::FormAddCategory() {
  if (!FFormAddCategory) {
    FFormAddCategory = new TKFVFormAddCategory(this);
    FFormAddCategory->SetCategoryPicker(FormBrowseCategory());
  }
  return FFormAddCategory;
}

TKFVFormEditCategory *TKFVFormMain::FormEditCategory() {
  if (!FFormEditCategory) {
    FFormEditCategory = new TKFVFormEditCategory(this);
    FFormEditCategory->SetCategoryPicker(FormBrowseCategory());
  }
  return FFormEditCategory;
}

TKFVFormSummary *TKFVFormMain::FormSummary() {
  if (!FFormSummary) FFormSummary = new TKFVFormSummary(this);
  return FFormSummary;
}

TKFVFormAbout *TKFVFormMain::FormAbout() {
  if (!FFormAbout) FFormAbout = new TKFVFormAbout(this);
  return FFormAbout;
}

TKFVFormPreferences *TKFVFormMain::FormPreferences() {
  if (!FFormPreferences) {
    FFormPreferences = new TKFVFormPreferences(this);
    // Saving preferences reapplies the Delete All visibility at once.
    connect(FFormPreferences, &TKFVFormPreferences::PreferencesSaved, this, &TKFVFormMain::CheckTruncateData);
  }
  return FFormPreferences;
}

TKFVFormKeymap *TKFVFormMain::FormKeymap() {
  if (!FFormKeymap) FFormKeymap = new TKFVFormKeymap(this);
  return FFormKeymap;
}

TKFVFormPDFPassword *TKFVFormMain::FormPDFPassword() {
  if (!FFormPDFPassword) {
    FFormPDFPassword = new TKFVFormPDFPassword(this);
    FFormPDFPassword->SetReader(FPDFReader);
  }
  return FFormPDFPassword;
}

TKFVFormSearch *TKFVFormMain::FormSearch() {
  if (!FFormSearch) {
    FFormSearch = new TKFVFormSearch(this);
    // Like the add dialog, changes made from search refresh the library grid.
    connect(FFormSearch, &TKFVFormSearch::LibraryChanged, this, [this] { KfvGuard([&] { RefreshLibraryGrid(); }); });
  }
  return FFormSearch;
}
