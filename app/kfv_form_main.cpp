#include "app/kfv_form_main.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_app_env.h"
#include "app/kfv_category_tree.h"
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
#include "app/kfv_form_pdf_password.h"
#include "app/kfv_form_preferences.h"
#include "app/kfv_form_search.h"
#include "app/kfv_form_summary.h"
#include "app/kfv_grid_model.h"
#include "app/kfv_pdf_reader.h"
#include "app/kfv_query_model.h"
#include "app/kfv_roll_out.h"
#include "app/kfv_system.h"
#include "app/kfv_ui_hooks.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kRegularlyCheckMs = 100;
constexpr int kPanelFloatMs = 3000;
constexpr int kGridRowHeight = 25;
constexpr int kGridTitleHeight = 30;

TKFVDatabaseSystem *Library() { return GlobalSystem ? GlobalSystem->Database : nullptr; }

QIcon StandardIcon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

// A toolbar button with its own caption that triggers an action (a toolbar may
// name an action differently from its menu).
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

QToolButton *ToolButton(const QString &caption, QStyle::StandardPixmap icon, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setToolTip(caption);
  button->setText(caption);
  button->setIcon(StandardIcon(icon));
  button->setAutoRaise(true);
  return button;
}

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

// Shortcuts stay out of the way while the user types.
bool IsTextBox(const QWidget *w) {
  return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
         qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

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
  connect(TabMain, &QTabBar::currentChanged, PlsMain, &QStackedWidget::setCurrentIndex);
  connect(PlsMain, &QStackedWidget::currentChanged, TabMain, &QTabBar::setCurrentIndex);

  CreatePopups();

  TimRegularlyCheck = new QTimer(this);
  TimRegularlyCheck->setInterval(kRegularlyCheckMs);
  connect(TimRegularlyCheck, &QTimer::timeout, this, &TKFVFormMain::TimRegularlyCheckTimer);
  TimPanelFloat = new QTimer(this);
  TimPanelFloat->setInterval(kPanelFloatMs);
  connect(TimPanelFloat, &QTimer::timeout, this, &TKFVFormMain::TimPanelFloatTimer);
  FFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
    // The zoom list closes when the focus leaves it.
    if (PnlZoom->isVisible() && old && (old == PnlZoom || PnlZoom->isAncestorOf(old)) &&
        !(now && (now == PnlZoom || PnlZoom->isAncestorOf(now))))
      PnlZoom->hide();
  });
  FShortcutFilter = new TKfvShortcutFilter(this);
  qApp->installEventFilter(FShortcutFilter);

  resize(800, 600);
  FormCreate();
}

TKFVFormMain::~TKFVFormMain() {
  qApp->removeEventFilter(FShortcutFilter);
  disconnect(FFocusConnection);
  TimRegularlyCheck->stop();
  TimPanelFloat->stop();
  // The controller outlives the window only in tests; it must not call back into it.
  if (FPDFReader) {
    FPDFReader->SetOnThreadCallback({});
    FPDFReader->SetOnPromptPassword({});
    FPDFReader->SetPreview(nullptr, nullptr);
  }
}

// ---- construction ----

void TKFVFormMain::CreateActions() {
  auto make = [this](const QString &caption, QStyle::StandardPixmap icon, void (TKFVFormMain::*slot)()) {
    auto *action = new QAction(caption, this);
    if (icon != QStyle::SP_CustomBase) action->setIcon(StandardIcon(icon));
    if (slot) connect(action, &QAction::triggered, this, [this, slot] { KfvGuard([&] { (this->*slot)(); }); });
    return action;
  };
  AcOpen = make(QStringLiteral("Open PDF Document"), QStyle::SP_DialogOpenButton, nullptr);
  connect(AcOpen, &QAction::triggered, this, [this] {
    KfvGuard([&] {
      const QString chosen = KfvGetOpenFileName(this, QStringLiteral("PDF File (*.pdf)"));
      if (!chosen.isEmpty()) OpenDocument(chosen, false, true);
    });
  });
  AcSearch = make(QStringLiteral("Search PDF File"), QStyle::SP_FileDialogContentsView, nullptr);
  connect(AcSearch, &QAction::triggered, this, [this] { KfvExecDialog(FormSearch()); });
  AcCloseODoc = make(QStringLiteral("Close Opened PDF Document"), QStyle::SP_DialogCloseButton, nullptr);
  connect(AcCloseODoc, &QAction::triggered, this, [this] {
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
    const QString help = QFileInfo(KfvProgramDir() + QStringLiteral("/Help.html")).absoluteFilePath();
    KfvOpenUrl(QUrl::fromLocalFile(help), [help] { KfvMsg::Error(QString::fromLatin1(ErrHelp).arg(help)); });
  });
  AcAbout = make(QStringLiteral("About"), QStyle::SP_MessageBoxInformation, nullptr);
  connect(AcAbout, &QAction::triggered, this, [this] { KfvExecDialog(FormAbout()); });
  AcPrintPDF = make(QStringLiteral("Print PDF"), QStyle::SP_DialogSaveButton, nullptr);
  connect(AcPrintPDF, &QAction::triggered, this, [this] {
    if (!Loaded()) return;
    const int pages = std::max(1, FPDFReader->PageCount());
    QPrinter printer;
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(1, pages);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pages);
    if (KfvExecDialog(&dialog) == QDialog::Accepted && FPDFReader) FPDFReader->Print(printer);
  });
  AcPrevPage = make(QStringLiteral("Previous Page"), QStyle::SP_ArrowLeft, nullptr);
  connect(AcPrevPage, &QAction::triggered, this, [this] {
    if (!Loaded()) return;
    ShowProgress();
    FPDFReader->PreviousPage();
    SdtPage->setValue(FPDFReader->CurrentPage());
  });
  AcNextPage = make(QStringLiteral("Next Page"), QStyle::SP_ArrowRight, nullptr);
  connect(AcNextPage, &QAction::triggered, this, [this] {
    if (!Loaded()) return;
    ShowProgress();
    FPDFReader->NextPage();
    SdtPage->setValue(FPDFReader->CurrentPage());
  });
  AcZoomIn = make(QStringLiteral("Zoom In"), QStyle::SP_ArrowUp, nullptr);
  connect(AcZoomIn, &QAction::triggered, this, [this] {
    if (!Loaded()) return;
    ShowProgress();
    FPDFReader->ZoomIn();
    ShowZoomPercent();
  });
  AcZoomOut = make(QStringLiteral("Zoom Out"), QStyle::SP_ArrowDown, nullptr);
  connect(AcZoomOut, &QAction::triggered, this, [this] {
    if (!Loaded()) return;
    ShowProgress();
    FPDFReader->ZoomOut();
    ShowZoomPercent();
  });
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

QWidget *TKFVFormMain::CreateLibraryPage() {
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);

  CobMain = new QWidget(page);
  auto *bands = new QHBoxLayout(CobMain);
  bands->setContentsMargins(0, 0, 0, 0);
  auto band = [&](std::initializer_list<std::pair<QAction *, const char *>> buttons) {
    auto *toolbar = new QToolBar(CobMain);
    for (const auto &[action, caption] : buttons)
      toolbar->addWidget(ActionButton(action, QString::fromLatin1(caption), toolbar));
    bands->addWidget(toolbar);
  };
  band({{AcAddCategory, "Add Document Category"}, {AcAddRecordGrid, "Add PDF File"}, {AcSummary, "Summary"}});
  band({{AcExit, "Exit Application"}, {AcOpen, "Open PDF File"}, {AcSearch, "Search PDF File"}});
  band({{AcManual, "Help"}});
  bands->addStretch(1);
  column->addWidget(CobMain);
  connect(AcTgLibraryToolbar, &QAction::toggled, CobMain, &QWidget::setVisible);

  auto *split = new QSplitter(Qt::Horizontal, page);
  auto *left = new QWidget(split);
  auto *leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);

  JvrCategory = new KfvRollOut(QStringLiteral("Document Category"), Qt::Vertical, left);
  auto *categoryColumn = new QVBoxLayout(JvrCategory->Content);
  categoryColumn->setContentsMargins(0, 0, 0, 0);
  auto *treeTools = new QHBoxLayout;
  BtnExpand = ToolButton(QStringLiteral("Expand Tree"), QStyle::SP_ToolBarVerticalExtensionButton, JvrCategory);
  BtnCollapse = ToolButton(QStringLiteral("Collapse Tree"), QStyle::SP_ToolBarHorizontalExtensionButton, JvrCategory);
  BtnWalkDown = ToolButton(QStringLiteral("Walk Down"), QStyle::SP_ArrowDown, JvrCategory);
  BtnWalkUp = ToolButton(QStringLiteral("Walk Up"), QStyle::SP_ArrowUp, JvrCategory);
  for (QToolButton *b : {BtnExpand, BtnCollapse, BtnWalkDown, BtnWalkUp}) treeTools->addWidget(b);
  treeTools->addStretch(1);
  categoryColumn->addLayout(treeTools);
  TvwCategory = new QTreeWidget(JvrCategory->Content);
  KfvSetupCategoryTree(TvwCategory);
  TvwCategory->setContextMenuPolicy(Qt::CustomContextMenu);
  TvwCategory->setDragDropMode(QAbstractItemView::NoDragDrop);
  TvwCategory->viewport()->setAcceptDrops(true);
  categoryColumn->addWidget(TvwCategory, 1);
  leftColumn->addWidget(JvrCategory, 1);

  JvrLibraryControl = new KfvRollOut(QStringLiteral("Control"), Qt::Vertical, left);
  auto *controls = new QGridLayout(JvrLibraryControl->Content);
  controls->setContentsMargins(0, 0, 0, 0);
  BtnAdd = new QPushButton(QStringLiteral("Add"), JvrLibraryControl->Content);
  BtnEdit = new QPushButton(QStringLiteral("Edit"), JvrLibraryControl->Content);
  BtnDelete = new QPushButton(QStringLiteral("Delete"), JvrLibraryControl->Content);
  BtnDeleteAll = new QPushButton(QStringLiteral("Truncate"), JvrLibraryControl->Content);
  controls->addWidget(BtnAdd, 0, 0);
  controls->addWidget(BtnEdit, 0, 1);
  controls->addWidget(BtnDelete, 1, 0);
  controls->addWidget(BtnDeleteAll, 1, 1);
  leftColumn->addWidget(JvrLibraryControl);

  JvrSearch = new KfvRollOut(QStringLiteral("Search Document"), Qt::Vertical, left);
  auto *searchRow = new QHBoxLayout(JvrSearch->Content);
  searchRow->setContentsMargins(0, 0, 0, 0);
  EdtSearch = new QLineEdit(JvrSearch->Content);
  BtnSearch = new QPushButton(QStringLiteral("Search"), JvrSearch->Content);
  searchRow->addWidget(EdtSearch, 1);
  searchRow->addWidget(BtnSearch);
  JvrSearch->SetCollapsed(true);
  leftColumn->addWidget(JvrSearch);

  auto *right = new QWidget(split);
  auto *rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  DsDocumentGrid = new KfvGridModel(ZqDocumentGrid,
                                    {{QStringLiteral("doc_filename"), QStringLiteral("PDF FILENAME")},
                                     {QStringLiteral("doc_pathfile"), QStringLiteral("PATHFILE")},
                                     {QStringLiteral("page_read"), QStringLiteral("READ PAGE")},
                                     {QStringLiteral("doc_numpages"), QStringLiteral("TOTAL PAGE")},
                                     {QStringLiteral("remain"), QStringLiteral("REMAINING PAGE")},
                                     {QStringLiteral("category"), QStringLiteral("CATEGORY")},
                                     {QStringLiteral("doc_info_author"), QStringLiteral("AUTHOR")},
                                     {QStringLiteral("doc_info_title"), QStringLiteral("TITLE")},
                                     {QStringLiteral("doc_info_producer"), QStringLiteral("PRODUCER")},
                                     {QString(), QString()}},
                                    this);
  DbgMain = new QTableView(right);
  DbgMain->setModel(DsDocumentGrid);
  SetupGrid(DbgMain);
  DbgMain->setColumnWidth(0, 220);
  DbgMain->setColumnWidth(1, 260);
  DbgMain->setColumnWidth(9, 12);
  rightColumn->addWidget(DbgMain, 1);

  auto *records = new QHBoxLayout;
  BtnFirst = ToolButton(QStringLiteral("Go to first record"), QStyle::SP_MediaSkipBackward, right);
  BtnPrev = ToolButton(QStringLiteral("Go to previous record"), QStyle::SP_MediaSeekBackward, right);
  BtnNext = ToolButton(QStringLiteral("Go to next record"), QStyle::SP_MediaSeekForward, right);
  BtnLast = ToolButton(QStringLiteral("Go to last record"), QStyle::SP_MediaSkipForward, right);
  BtnReload = ToolButton(QStringLiteral("Refresh grid"), QStyle::SP_BrowserReload, right);
  for (QToolButton *b : {BtnFirst, BtnPrev, BtnNext, BtnLast, BtnReload}) {
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    records->addWidget(b);
  }
  records->addStretch(1);
  records->addWidget(new QLabel(QStringLiteral("PDF Document Records"), right));
  LblNumRecord = new QLabel(QStringLiteral("0"), right);
  records->addWidget(LblNumRecord);
  rightColumn->addLayout(records);
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  split->setSizes({240, 560});
  column->addWidget(split, 1);

  connect(ZqDocumentGrid, &QAbstractItemModel::modelReset, this,
          [this] { LblNumRecord->setText(QString::number(ZqDocumentGrid->RecordCount())); });

  connect(BtnExpand, &QToolButton::clicked, TvwCategory, &QTreeWidget::expandAll);
  connect(BtnCollapse, &QToolButton::clicked, TvwCategory, &QTreeWidget::collapseAll);
  connect(BtnWalkDown, &QToolButton::clicked, this, [this] {
    KfvGuard([&] {
      if (QTreeWidgetItem *next = KfvNextNode(TvwCategory, TvwCategory->currentItem())) {
        TvwCategory->setCurrentItem(next);
        ChooseCategory();
      }
    });
  });
  connect(BtnWalkUp, &QToolButton::clicked, this, [this] {
    KfvGuard([&] {
      if (QTreeWidgetItem *previous = KfvPreviousNode(TvwCategory, TvwCategory->currentItem())) {
        TvwCategory->setCurrentItem(previous);
        ChooseCategory();
      }
    });
  });
  connect(TvwCategory, &QTreeWidget::itemClicked, this, [this] { KfvGuard([&] { ChooseCategory(); }); });
  connect(TvwCategory, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopTree->popup(TvwCategory->viewport()->mapToGlobal(p)); });
  connect(DbgMain, &QTableView::doubleClicked, this, [this] { KfvGuard([&] { OpenSelectedRecord(); }); });
  connect(DbgMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopGrid->popup(DbgMain->viewport()->mapToGlobal(p)); });
  connect(DbgMain->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { GridTitleClick(column); });
  connect(BtnFirst, &QToolButton::clicked, this, [this] { KfvGuard([&] { MoveGrid(0); }); });
  connect(BtnPrev, &QToolButton::clicked, this,
          [this] { KfvGuard([&] { MoveGrid(std::max(0, DbgMain->currentIndex().row() - 1)); }); });
  connect(BtnNext, &QToolButton::clicked, this, [this] {
    KfvGuard([&] {
      const int row = DbgMain->currentIndex().row();
      MoveGrid(row < 0 ? 0 : std::min(row + 1, DsDocumentGrid->rowCount() - 1));
    });
  });
  connect(BtnLast, &QToolButton::clicked, this,
          [this] { KfvGuard([&] { MoveGrid(DsDocumentGrid->rowCount() - 1); }); });
  connect(BtnReload, &QToolButton::clicked, this, [this] { KfvGuard([&] { RefreshLibraryGrid(); }); });
  connect(BtnAdd, &QPushButton::clicked, AcAddRecordGrid, &QAction::trigger);
  connect(BtnEdit, &QPushButton::clicked, AcEditRecordGrid, &QAction::trigger);
  connect(BtnDelete, &QPushButton::clicked, AcDeleteRecordGrid, &QAction::trigger);
  connect(BtnDeleteAll, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnDeleteAllClick(); }); });
  connect(BtnSearch, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSearchClick(); }); });

  for (QObject *o : {static_cast<QObject *>(DbgMain), static_cast<QObject *>(DbgMain->viewport()),
                     static_cast<QObject *>(TvwCategory), static_cast<QObject *>(TvwCategory->viewport()),
                     static_cast<QObject *>(EdtSearch)})
    o->installEventFilter(this);
  return page;
}

QWidget *TKFVFormMain::CreateReaderPage() {
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);

  CobPDFReader = new QWidget(page);
  auto *bands = new QHBoxLayout(CobPDFReader);
  bands->setContentsMargins(0, 0, 0, 0);
  TbPDFNavigator = new QToolBar(CobPDFReader);
  BtnPrevPage = ActionButton(AcPrevPage, QStringLiteral("Go to previous page"), TbPDFNavigator);
  BtnNextPage = ActionButton(AcNextPage, QStringLiteral("Go to next page"), TbPDFNavigator);
  BtnZoomIn = ActionButton(AcZoomIn, QStringLiteral("Zoom In"), TbPDFNavigator);
  BtnZoomOut = ActionButton(AcZoomOut, QStringLiteral("Zoom Out"), TbPDFNavigator);
  for (QToolButton *b : {BtnPrevPage, BtnNextPage, BtnZoomIn, BtnZoomOut}) TbPDFNavigator->addWidget(b);
  bands->addWidget(TbPDFNavigator);

  PnlPage = new QFrame(CobPDFReader);
  auto *pageRow = new QHBoxLayout(PnlPage);
  pageRow->setContentsMargins(4, 0, 4, 0);
  pageRow->addWidget(new QLabel(QStringLiteral("Page"), PnlPage));
  BtnPage = new QToolButton(PnlPage);
  BtnPage->setText(QStringLiteral("1"));
  BtnPage->setFocusPolicy(Qt::NoFocus);
  pageRow->addWidget(BtnPage);
  pageRow->addWidget(new QLabel(QStringLiteral("from"), PnlPage));
  LblPageCount = new QLabel(QStringLiteral("0"), PnlPage);
  pageRow->addWidget(LblPageCount);
  bands->addWidget(PnlPage);

  PnlZoomTo = new QFrame(CobPDFReader);
  auto *zoomRow = new QHBoxLayout(PnlZoomTo);
  zoomRow->setContentsMargins(4, 0, 4, 0);
  zoomRow->addWidget(new QLabel(QStringLiteral("Zoom to"), PnlZoomTo));
  BtnZoom = new QToolButton(PnlZoomTo);
  BtnZoom->setText(QStringLiteral("100"));
  BtnZoom->setFocusPolicy(Qt::NoFocus);
  zoomRow->addWidget(BtnZoom);
  zoomRow->addWidget(new QLabel(QStringLiteral("%"), PnlZoomTo));
  bands->addWidget(PnlZoomTo);

  TbPrint = new QToolBar(CobPDFReader);
  BtnPrint = ActionButton(AcPrintPDF, QStringLiteral("Print PDF"), TbPrint);
  BtnCloseDocument = ActionButton(AcCloseODoc, QStringLiteral("Close Opened PDF Document"), TbPrint);
  BtnCloseDocument->setToolButtonStyle(Qt::ToolButtonIconOnly);
  TbPrint->addWidget(BtnPrint);
  TbPrint->addWidget(BtnCloseDocument);
  bands->addWidget(TbPrint);
  bands->addStretch(1);
  column->addWidget(CobPDFReader);
  connect(AcTgPDFReaderToolbar, &QAction::toggled, CobPDFReader, &QWidget::setVisible);

  JvSpPreview = new QSplitter(Qt::Horizontal, page);
  JvrControl = new KfvRollOut(QStringLiteral("Recent Documents"), Qt::Horizontal, JvSpPreview);
  auto *history = new QVBoxLayout(JvrControl->Content);
  history->setContentsMargins(0, 0, 0, 0);
  DsHistory = new KfvGridModel(ZqHistory,
                               {{QStringLiteral("doc_filename"), QStringLiteral("RECENT OPENED FILES")},
                                {QStringLiteral("doc_pathfile"), QStringLiteral("doc_pathfile")}},
                               this);
  DbgHistory = new QTableView(JvrControl->Content);
  DbgHistory->setModel(DsHistory);
  SetupGrid(DbgHistory);
  DbgHistory->hideColumn(1);
  DbgHistory->horizontalHeader()->setStretchLastSection(true);
  history->addWidget(DbgHistory, 1);
  BtnClearRecentDoc = new QPushButton(QStringLiteral("Clear Recent Documents"), JvrControl->Content);
  history->addWidget(BtnClearRecentDoc);
  auto *historySearch = new QHBoxLayout;
  historySearch->addWidget(new QLabel(QStringLiteral("Search"), JvrControl->Content));
  EdtSearchHistory = new QLineEdit(JvrControl->Content);
  historySearch->addWidget(EdtSearchHistory, 1);
  history->addLayout(historySearch);
  auto *historyButtons = new QHBoxLayout;
  BtnSearchHistory = new QPushButton(QStringLiteral("Search"), JvrControl->Content);
  BtnResetSearchHistory = new QPushButton(QStringLiteral("Reset"), JvrControl->Content);
  historyButtons->addWidget(BtnSearchHistory);
  historyButtons->addWidget(BtnResetSearchHistory);
  history->addLayout(historyButtons);

  SbPreview = new QScrollArea(JvSpPreview);
  SbPreview->setWidgetResizable(false);
  SbPreview->setFocusPolicy(Qt::StrongFocus);
  auto *content = new QWidget;
  ImgPreview = new QLabel(content);
  ImgPreview->resize(0, 0);
  SbPreview->setWidget(content);
  SbPreview->setBackgroundRole(QPalette::Dark);
  JvSpPreview->addWidget(JvrControl);
  JvSpPreview->addWidget(SbPreview);
  JvSpPreview->setStretchFactor(1, 1);
  JvSpPreview->setCollapsible(0, false);
  column->addWidget(JvSpPreview, 1);
  JvrControl->SetCollapsed(true);
  RecentDocumentsToggled(false);
  connect(JvrControl, &KfvRollOut::ExpandedChanged, this,
          [this](bool expanded) { KfvGuard([&] { RecentDocumentsToggled(expanded); }); });
  connect(AcTgPDFDocumentMap, &QAction::toggled, JvrControl, &QWidget::setVisible);

  connect(DbgHistory, &QTableView::doubleClicked, this, [this] { KfvGuard([&] { OpenHistoryRecord(); }); });
  connect(DbgHistory, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopHistory->popup(DbgHistory->viewport()->mapToGlobal(p)); });
  connect(DbgHistory->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { HistoryTitleClick(column); });
  connect(BtnClearRecentDoc, &QPushButton::clicked, this, [this] {
    KfvGuard([&] {
      if (TKFVDatabaseSystem *library = Library()) library->DeleteAllHistoryDocument();
      RefreshHistoryGrid();
    });
  });
  connect(BtnSearchHistory, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSearchHistoryClick(); }); });
  connect(BtnResetSearchHistory, &QPushButton::clicked, this,
          [this] { KfvGuard([&] { BtnResetSearchHistoryClick(); }); });
  connect(BtnPage, &QToolButton::clicked, this, &TKFVFormMain::BtnPageClick);
  connect(BtnZoom, &QToolButton::clicked, this, &TKFVFormMain::BtnZoomClick);

  for (QObject *o : {static_cast<QObject *>(DbgHistory), static_cast<QObject *>(EdtSearchHistory),
                     static_cast<QObject *>(SbPreview->viewport()), static_cast<QObject *>(JvSpPreview)})
    o->installEventFilter(this);
  return page;
}

void TKFVFormMain::CreatePopups() {
  PopTree = new QMenu(this);
  PopTree->addActions({AcAddCategory, AcEditCategory, AcDeleteCategory});
  PopGrid = new QMenu(this);
  PopGrid->addAction(AcOpenSelectedRecord);
  PopGrid->addSeparator();
  PopGrid->addActions({AcAddRecordGrid, AcEditRecordGrid, AcDeleteRecordGrid});
  // The recent documents act on their own rows.
  PopHistory = new QMenu(this);
  QAction *openHistory =
      PopHistory->addAction(StandardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Open PDF Document"));
  connect(openHistory, &QAction::triggered, this, [this] { KfvGuard([&] { OpenHistoryRecord(); }); });

  PnlPopupPage = new QFrame(this);
  PnlPopupPage->setFrameShape(QFrame::Box);
  PnlPopupPage->setAutoFillBackground(true);
  auto *pageRow = new QHBoxLayout(PnlPopupPage);
  SdtPage = new QSpinBox(PnlPopupPage);
  SdtPage->setRange(1, 1);
  pageRow->addWidget(SdtPage);
  BtnChangePage = new QPushButton(QStringLiteral("OK"), PnlPopupPage);
  pageRow->addWidget(BtnChangePage);
  PnlPopupPage->adjustSize();
  PnlPopupPage->hide();
  connect(BtnChangePage, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnChangePageClick(); }); });
  SdtPage->installEventFilter(this);

  PnlZoom = new QFrame(this);
  PnlZoom->setFrameShape(QFrame::Box);
  PnlZoom->setAutoFillBackground(true);
  auto *zoomColumn = new QVBoxLayout(PnlZoom);
  zoomColumn->setContentsMargins(1, 1, 1, 1);
  LvwZoom = new QTreeWidget(PnlZoom);
  LvwZoom->setColumnCount(2);
  LvwZoom->setHeaderLabels({QString(), QStringLiteral("Zoom")});
  LvwZoom->setColumnHidden(0, true);
  LvwZoom->setRootIsDecorated(false);
  LvwZoom->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvwZoom->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LvwZoom->header()->setStretchLastSection(true);
  zoomColumn->addWidget(LvwZoom);
  PnlZoom->setFixedSize(96, 260);
  PnlZoom->hide();
  connect(LvwZoom, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *row) { KfvGuard([&] { ChooseZoom(row); }); });
  connect(LvwZoom, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem *row) { KfvGuard([&] { ChooseZoom(row); }); });
}

void TKFVFormMain::FormCreate() {
  TimRegularlyCheck->start();
  CheckMaximizeSetting();
  CheckTruncateData();
  CheckDefaultApplication();
  if (!FPDFReader) WireReader();
  TimRegularlyCheckTimer();
}

void TKFVFormMain::WireReader() {
  FPDFReader = GlobalSystem ? GlobalSystem->PDFReader : nullptr;
  FillZoomList();
  if (!FPDFReader) return;
  FPDFReader->SetPreview(ImgPreview, SbPreview);
  FPDFReader->SetOnThreadCallback([this](QObject *) { KfvGuard([&] { EventThreadEnd(); }); });
  FPDFReader->SetOnPromptPassword([this](QObject *) { EventOnPromptPassword(); });
  ShowZoomPercent();
}

void TKFVFormMain::FillZoomList() {
  LvwZoom->clear();
  for (int i = 0; i < int(ZoomPercentages.size()); ++i)
    LvwZoom->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QString::number(i), QString::number(ZoomPercentages[size_t(i)])}));
}

void TKFVFormMain::CheckMaximizeSetting() {
  const TKFVConfigurator *configurator = GlobalSystem ? GlobalSystem->Configurator : nullptr;
  if (!configurator) return;
  const TKFVRecConfiguration &c = configurator->Configuration;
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
    move(desktop.center() - QPoint(width / 2, height / 2));
  }
}

void TKFVFormMain::CheckTruncateData() {
  const TKFVConfigurator *configurator = GlobalSystem ? GlobalSystem->Configurator : nullptr;
  BtnDeleteAll->setVisible(!(configurator && configurator->Configuration.BolDisabledTruncateData));
}

void TKFVFormMain::CheckDefaultApplication() {
  const TKFVConfigurator *configurator = GlobalSystem ? GlobalSystem->Configurator : nullptr;
  // A start-up that failed ends before the window shows: nothing is written then.
  if (!configurator || !configurator->Configuration.BolAppAsDefaultApplication || KfvTerminateRequested()) return;
  KfvWriteFileAssociation(QCoreApplication::applicationFilePath(), KfvProgramDir() + QStringLiteral("/KelvoPDF.png"),
                          KfvXdgDataHome(), KfvXdgConfigHome());
}

void TKFVFormMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (!FShown) {
    FShown = true;
    KfvGuard([&] { FormShow(); });
  }
}

void TKFVFormMain::FormShow() {
  if (TKFVDatabaseSystem *library = Library()) {
    library->FetchDataPDFRead(ZqDocumentGrid);
    library->FetchHistory(ZqHistory);
  }
  RebuildTree();
  const QStringList arguments = FCommandLineSet ? FCommandLine : QCoreApplication::arguments().mid(1);
  const QString document = KfvCommandLineDocument(arguments);
  if (document.isEmpty() || !FPDFReader) return;
  TabMain->setCurrentIndex(PageReader);
  ShowProgress();
  SbPreview->setFocus();
  if (!FPDFReader->LoadPDF(document, QString())) HideRefusedProgress();
  RefreshLibraryGrid();
  LblPageCount->setText(QString::number(FPDFReader->PageCount()));
  ShowZoomPercent();
}

// ---- small helpers ----

TKFVPDFReader *TKFVFormMain::PDFReader() const { return FPDFReader; }

bool TKFVFormMain::Loaded() const { return FPDFReader && FPDFReader->Loaded(); }

void TKFVFormMain::ShowProgress() { PnlProgress->show(); }

void TKFVFormMain::HideRefusedProgress() {
  // A refused open brings no completion; a load or render that runs still will.
  if (!FPDFReader || (!FPDFReader->Loading() && !FPDFReader->StillRender())) PnlProgress->hide();
}

void TKFVFormMain::ShowZoomPercent() {
  if (FPDFReader) BtnZoom->setText(QString::number(FPDFReader->CurrentZoomPercent()));
}

QString TKFVFormMain::SelectedCategory() const {
  const QTreeWidgetItem *item = TvwCategory->currentItem();
  return item ? item->text(0) : QString();
}

int TKFVFormMain::CurrentSourceRow(QTableView *grid, KfvGridModel *model) const {
  return model->SourceRow(grid->currentIndex().row());
}

// ---- keys and mouse ----

bool TKFVFormMain::TKfvShortcutFilter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) FWindow->AppEvMainShortCut(watched, static_cast<QKeyEvent *>(event));
  return false;
}

bool TKFVFormMain::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress) {
    // A key acts when it is released where it was pressed: the release of
    // an Enter that confirmed a message box lands on the control that gets
    // the focus back, and must not open its row.
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (!keyEvent->isAutoRepeat()) FKeysPressed.insert({watched, keyEvent->key()});
    return QMainWindow::eventFilter(watched, event);
  }
  if (type == QEvent::FocusOut) {
    // A key held while the focus leaves is not released here any more.
    FKeysPressed.removeIf([watched](const QPair<QObject *, int> &k) { return k.first == watched; });
    return QMainWindow::eventFilter(watched, event);
  }
  if (type == QEvent::KeyRelease) {
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int key = keyEvent->key();
    if (keyEvent->isAutoRepeat() || !FKeysPressed.remove({watched, key})) return false;
    KfvGuard([&] {
      if (watched == DbgMain) {
        if (key == Qt::Key_Delete)
          AcDeleteRecordGrid->trigger();
        else if (key == Qt::Key_Insert)
          AcAddRecordGrid->trigger();
        else if (key == Qt::Key_F2)
          AcEditRecordGrid->trigger();
        else if (IsEnter(key))
          AcOpenSelectedRecord->trigger();
      } else if (watched == DbgHistory) {
        if (IsEnter(key)) OpenHistoryRecord();
      } else if (watched == TvwCategory) {
        if (key == Qt::Key_Up || key == Qt::Key_Down)
          ChooseCategory();
        else if (key == Qt::Key_Insert)
          AcAddCategory->trigger();
        else if (key == Qt::Key_F2)
          AcEditCategory->trigger();
        else if (key == Qt::Key_Delete)
          AcDeleteCategory->trigger();
      } else if (watched == SdtPage) {
        if (IsEnter(key)) BtnChangePageClick();
      } else if (watched == EdtSearch) {
        BtnSearchClick();
      } else if (watched == EdtSearchHistory) {
        BtnSearchHistoryClick();
      }
    });
    return false;
  }
  if (watched == JvSpPreview) {
    switch (type) {
      case QEvent::Show:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
      case QEvent::LayoutRequest:
        // The splitter shows every handle again when it lays itself out (on every
        // show of the reader page among others): hide it again after that.
        static_cast<QObject *>(JvSpPreview)->event(event);
        ShowPreviewSplitter();
        return true;
      default: return false;
    }
  }
  if (watched == SbPreview->viewport()) {
    switch (type) {
      case QEvent::MouseButtonRelease:
        KfvGuard([&] { FormMouseUp(static_cast<QMouseEvent *>(event)->button()); });
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::Enter: SbPreview->setFocus(); return false;
      case QEvent::Wheel: {
        // One line step a notch, as the scroll box's bar moves by its arrows.
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta != 0)
          SbPreview->verticalScrollBar()->triggerAction(delta < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                                  : QAbstractSlider::SliderSingleStepSub);
        return true;
      }
      default: return false;
    }
  }
  if (watched == DbgMain->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove)) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) FDragStart = mouse->position().toPoint();
    // The left button held while moving drags the current row at once.
    if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) &&
        (mouse->position().toPoint() - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
      StartGridDrag();
      return true;
    }
    return false;
  }
  if (watched == TvwCategory->viewport()) {
    if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
      // The pop-up menu acts on the node under the mouse.
      if (QTreeWidgetItem *item = TvwCategory->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        TvwCategory->setCurrentItem(item);
        KfvGuard([&] { ChooseCategory(); });
      }
      return false;
    }
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
      auto *drag = static_cast<QDropEvent *>(event);
      if (drag->mimeData() && drag->mimeData()->hasFormat(QString::fromLatin1(GridDragMime)))
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    if (type == QEvent::Drop) {
      auto *drop = static_cast<QDropEvent *>(event);
      KfvGuard([&] { TvwCategoryDragDrop(drop->position().toPoint(), drop->mimeData()); });
      drop->acceptProposedAction();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TKFVFormMain::AppEvMainShortCut(QObject *receiver, QKeyEvent *event) {
  // Only keys of this window, delivered to its focused control (not again as
  // they travel up to its parents), with no modal dialog open and no text box
  // taking the typing.
  auto *widget = qobject_cast<QWidget *>(receiver);
  if (!widget || widget->window() != this || QApplication::activeModalWidget()) return false;
  QWidget *focus = focusWidget();
  if (widget != (focus ? focus : this)) return false;
  if (IsTextBox(focus)) return false;

  const int key = event->key();
  const bool reader = PlsMain->currentIndex() == PageReader;
  const bool loaded = Loaded();
  KfvGuard([&] {
    if (key == Qt::Key_F1) {
      AcManual->trigger();
      return;
    }
    if (key == Qt::Key_Tab && (!reader || loaded)) {
      TabMain->setCurrentIndex((PlsMain->currentIndex() + 1) % PlsMain->count());
      return;
    }
    if (!reader || !loaded) return;
    switch (key) {
      case Qt::Key_PageUp:
      case Qt::Key_Left:
        if (FPDFReader->CheckFirstPage()) {
          KfvMsg::Error(QString::fromLatin1(ErrFirstPage));
        } else {
          ShowProgress();
          FPDFReader->PreviousPage();
        }
        break;
      case Qt::Key_PageDown:
      case Qt::Key_Right:
        if (FPDFReader->CheckEndPage()) {
          KfvMsg::Error(QString::fromLatin1(ErrLastPage));
        } else {
          ShowProgress();
          FPDFReader->NextPage();
        }
        break;
      case Qt::Key_F2: AcZoomIn->trigger(); break;
      case Qt::Key_F3: AcZoomOut->trigger(); break;
      case Qt::Key_Escape: AcCloseODoc->trigger(); break;
      case Qt::Key_O: AcOpen->trigger(); break;
      default: break;
    }
  });
  return false;
}

void TKFVFormMain::FormMouseUp(Qt::MouseButton button) {
  if (!Loaded()) return;
  if (button == Qt::LeftButton) {
    if (FPDFReader->CheckFirstPage()) {
      KfvMsg::Error(QString::fromLatin1(ErrFirstPage));
      return;
    }
    if (FPDFReader->PreviousPage()) ShowProgress();
  } else if (button == Qt::RightButton) {
    if (FPDFReader->CheckEndPage()) {
      KfvMsg::Error(QString::fromLatin1(ErrLastPage));
      return;
    }
    if (FPDFReader->NextPage()) ShowProgress();
  }
}

void TKFVFormMain::StartGridDrag() {
  if (CurrentSourceRow(DbgMain, DsDocumentGrid) < 0) return;
  auto *data = new QMimeData;
  data->setData(
      QString::fromLatin1(GridDragMime),
      DsDocumentGrid->FieldByName(DbgMain->currentIndex().row(), QStringLiteral("doc_filename")).toString().toUtf8());
  auto *drag = new QDrag(DbgMain);
  drag->setMimeData(data);
  drag->exec(Qt::MoveAction);
}

void TKFVFormMain::TvwCategoryDragDrop(const QPoint &position, const QMimeData *data) {
  if (!data || !data->hasFormat(QString::fromLatin1(GridDragMime))) return;
  const QTreeWidgetItem *target = TvwCategory->itemAt(position);
  TKFVDatabaseSystem *library = Library();
  if (!target || !library) return;
  const QString fileName =
      DsDocumentGrid->FieldByName(DbgMain->currentIndex().row(), QStringLiteral("doc_filename")).toString();
  if (!library->UpdateCategoryPDFDocument(fileName, target->text(0)))
    KfvMsg::Error(QString::fromLatin1(ErrLockedCategory));
  RefreshLibraryGrid();
}

// ---- opening ----

void TKFVFormMain::OpenDocument(const QString &path, bool fromLibraryGrid, bool fromOpenDialog) {
  if (!GlobalSystem || !FPDFReader) return;
  TabMain->setCurrentIndex(PageReader);
  ShowProgress();
  SbPreview->setFocus();
  if (!FPDFReader->LoadPDF(path, QString())) HideRefusedProgress();
  if (fromLibraryGrid || fromOpenDialog) RefreshHistoryGrid();
  LblPageCount->setText(QString::number(FPDFReader->PageCount()));
  if (fromOpenDialog) SdtPage->setValue(FPDFReader->CurrentPage());
}

void TKFVFormMain::OpenSelectedRecord() {
  const int row = DbgMain->currentIndex().row();
  if (DsDocumentGrid->SourceRow(row) < 0) return;
  OpenDocument(DsDocumentGrid->FieldByName(row, QStringLiteral("doc_pathfile")).toString(), true, false);
}

void TKFVFormMain::OpenHistoryRecord() {
  const int row = DbgHistory->currentIndex().row();
  if (DsHistory->SourceRow(row) < 0) return;
  OpenDocument(DsHistory->FieldByName(row, QStringLiteral("doc_pathfile")).toString(), false, false);
}

// ---- documents ----

void TKFVFormMain::BtnAddClick() {
  if (KfvExecDialog(FormAddPDF()) == TQODFrmBorderless::ResultOK) RefreshLibraryGrid();
}

void TKFVFormMain::BtnEditClick() {
  const int source = CurrentSourceRow(DbgMain, DsDocumentGrid);
  if (source < 0) return;
  TKFVFormEditPDF *dialog = FormEditPDF();
  dialog->GetCurrentDataPDF(ZqDocumentGrid, source);
  if (KfvExecDialog(dialog) == TQODFrmBorderless::ResultOK) {
    RefreshLibraryGrid();
    RefreshHistoryGrid();  // it lists the documents' names
  }
}

void TKFVFormMain::DeleteRecord() {
  const int source = CurrentSourceRow(DbgMain, DsDocumentGrid);
  TKFVDatabaseSystem *library = Library();
  if (source < 0 || !library) return;
  if (!KfvMsg::Warning(QString::fromLatin1(AskDeleteRecord))) return;
  library->DeleteDataPDFRead(int(ZqDocumentGrid->FieldByName(source, QStringLiteral("id_ddocuments")).toLongLong()));
  RefreshLibraryGrid();
  RefreshHistoryGrid();  // a deleted document's history goes with it
}

void TKFVFormMain::BtnDeleteAllClick() {
  TKFVDatabaseSystem *library = Library();
  if (!library || !KfvMsg::Warning(QString::fromLatin1(AskDeleteAll))) return;
  library->DeleteAllPDFRead();
  RefreshLibraryGrid();
  RefreshHistoryGrid();
}

// ---- categories ----

void TKFVFormMain::AddCategory() {
  const QString selected = SelectedCategory();
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  if (library->CheckUnclassifiedFolder(selected)) {
    KfvMsg::Error(QString::fromLatin1(ErrUnclassifiedSubfolder));
    return;
  }
  TKFVFormAddCategory *dialog = FormAddCategory();
  dialog->EdtParent->setText(selected);
  dialog->EdtID->setText(QString::number(library->GetIDCategory(selected)));
  if (KfvExecDialog(dialog) == TQODFrmBorderless::ResultOK) RebuildTree();
}

void TKFVFormMain::EditCategory() {
  const QString selected = SelectedCategory();
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  if (library->CheckLockedCategory(selected)) {
    KfvMsg::Error(QString::fromLatin1(ErrEditFolder));
    return;
  }
  TKFVFormEditCategory *dialog = FormEditCategory();
  dialog->FCurrentIDCategory = library->GetIDCategory(selected);
  dialog->EdtCategoryName->setText(selected);
  const int parent = library->GetParentIDCategory(selected);
  dialog->EdtParent->setText(library->GetNameCategory(parent));
  dialog->EdtID->setText(QString::number(parent));
  if (KfvExecDialog(dialog) == TQODFrmBorderless::ResultOK) RebuildTree();
}

void TKFVFormMain::DeleteCategory() {
  const QString selected = SelectedCategory();
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  if (library->CheckLockedCategory(selected)) {
    KfvMsg::Error(QString::fromLatin1(ErrDeleteFolder));
    return;
  }
  if (!KfvMsg::Warning(QString::fromLatin1(AskDeleteCategory))) return;
  if (library->DeleteCategory(selected)) {
    RefreshLibraryGrid();
    RebuildTree();
    KfvMsg::Info(QString::fromLatin1(InfoDeleteFolder));
  } else {
    KfvMsg::Error(QString::fromLatin1(ErrDeleteFolderFailed));
  }
}

void TKFVFormMain::RebuildTree() {
  KfvFillCategoryTree(TvwCategory, true);
  if (QTreeWidgetItem *first = TvwCategory->topLevelItem(0)) {
    TvwCategory->setCurrentItem(first);
    ChooseCategory();
  }
}

void TKFVFormMain::ChooseCategory() {
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  library->FetchDataPDFRead(ZqDocumentGrid, SelectedCategory());
  if (DsDocumentGrid->rowCount() > 0) DbgMain->setCurrentIndex(DsDocumentGrid->index(0, 0));
}

// ---- grids ----

void TKFVFormMain::RefreshLibraryGrid() {
  if (!ZqDocumentGrid->Active() || !ZqDocumentGrid->Connection() || !ZqDocumentGrid->Connection()->Connected()) return;
  // The same document stays current when it is still listed.
  const int row = DbgMain->currentIndex().row();
  const QVariant id = DsDocumentGrid->FieldByName(row, QStringLiteral("id_ddocuments"));
  ZqDocumentGrid->Refresh();
  int target = -1;
  for (int r = 0; r < DsDocumentGrid->rowCount() && !id.isNull(); ++r)
    if (DsDocumentGrid->FieldByName(r, QStringLiteral("id_ddocuments")) == id) {
      target = r;
      break;
    }
  if (target < 0 && DsDocumentGrid->rowCount() > 0) target = std::clamp(row, 0, DsDocumentGrid->rowCount() - 1);
  if (target >= 0) DbgMain->setCurrentIndex(DsDocumentGrid->index(target, 0));
}

void TKFVFormMain::RefreshHistoryGrid() {
  if (!ZqHistory->Active() || !ZqHistory->Connection() || !ZqHistory->Connection()->Connected()) return;
  ZqHistory->Refresh();
}

void TKFVFormMain::MoveGrid(int row) {
  if (row >= 0 && row < DsDocumentGrid->rowCount()) DbgMain->setCurrentIndex(DsDocumentGrid->index(row, 0));
  RefreshLibraryGrid();
}

void TKFVFormMain::GridTitleClick(int column) {
  // One direction for every title, flipped at each click: the first sorts descending.
  FGridSortAscending = !FGridSortAscending;
  const QString field = DsDocumentGrid->Field(column);
  if (!field.isEmpty()) DsDocumentGrid->SortByField(field, FGridSortAscending);
  if (DsDocumentGrid->rowCount() > 0) DbgMain->setCurrentIndex(DsDocumentGrid->index(0, 0));
}

void TKFVFormMain::HistoryTitleClick(int column) {
  FHistorySortAscending = !FHistorySortAscending;
  const QString field = DsHistory->Field(column);
  if (!field.isEmpty()) DsHistory->SortByField(field, FHistorySortAscending);
  if (DsHistory->rowCount() > 0) DbgHistory->setCurrentIndex(DsHistory->index(0, 0));
}

void TKFVFormMain::BtnSearchClick() {
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  const QString text = EdtSearch->text();
  if (!text.isEmpty())
    library->Search(text, SelectedCategory(), ZqDocumentGrid);
  else
    library->FetchDataPDFRead(ZqDocumentGrid, SelectedCategory());
}

void TKFVFormMain::BtnSearchHistoryClick() {
  TKFVDatabaseSystem *library = Library();
  if (!library) return;
  const QString text = EdtSearchHistory->text();
  if (!text.isEmpty())
    library->SearchHistory(text, ZqHistory);
  else
    library->FetchHistory(ZqHistory);
}

void TKFVFormMain::BtnResetSearchHistoryClick() {
  EdtSearchHistory->clear();
  if (TKFVDatabaseSystem *library = Library()) library->FetchHistory(ZqHistory);
}

// ---- reader controls ----

void TKFVFormMain::ShowPopup(QFrame *panel, QWidget *anchor) {
  if (panel->isVisible()) {
    panel->hide();
  } else {
    if (panel != PnlZoom) panel->adjustSize();
    // Below its button, inside the window.
    QPoint at = anchor->mapTo(this, QPoint(0, anchor->height()));
    at.setX(std::clamp(at.x(), 0, std::max(0, width() - panel->width())));
    panel->move(at);
    panel->show();
    panel->raise();
  }
  TimPanelFloat->start();
}

void TKFVFormMain::HidePopups() {
  PnlZoom->hide();
  PnlPopupPage->hide();
}

void TKFVFormMain::BtnPageClick() {
  ShowPopup(PnlPopupPage, BtnPage);
  if (PnlPopupPage->isVisible()) SdtPage->setFocus();
}

void TKFVFormMain::BtnZoomClick() {
  ShowPopup(PnlZoom, BtnZoom);
  if (PnlZoom->isVisible()) LvwZoom->setFocus();
}

void TKFVFormMain::BtnChangePageClick() {
  if (Loaded()) ShowProgress();
  if (FPDFReader) FPDFReader->GotoPage(SdtPage->value());
  PnlPopupPage->hide();
  TimPanelFloat->stop();
}

void TKFVFormMain::ChooseZoom(QTreeWidgetItem *row) {
  if (!row) return;
  bool ok = false;
  const int index = row->text(0).toInt(&ok);
  if (!ok) return;
  BtnZoom->setText(row->text(1));
  PnlZoom->hide();
  TimPanelFloat->stop();
  if (Loaded()) ShowProgress();
  if (FPDFReader) FPDFReader->ZoomTo(index);
}

void TKFVFormMain::TimPanelFloatTimer() {
  HidePopups();
  TimPanelFloat->stop();
}

void TKFVFormMain::TimRegularlyCheckTimer() {
  if (!GlobalSystem) return;
  const bool loaded = Loaded();
  PnlPage->setEnabled(loaded);
  PnlZoomTo->setEnabled(loaded);
  TbPDFNavigator->setEnabled(loaded);
  TbPrint->setEnabled(loaded);
  // A render holds the file open; printing waits until it has ended.
  BtnPrint->setEnabled(loaded && !FPDFReader->StillRender());
}

void TKFVFormMain::ShowPreviewSplitter() {
  if (QSplitterHandle *handle = JvSpPreview->handle(1))
    handle->setVisible(!JvrControl->isHidden() && !JvrControl->Collapsed());
}

void TKFVFormMain::RecentDocumentsToggled(bool expanded) {
  ShowPreviewSplitter();
  const int left = expanded ? 220 : JvrControl->Header->sizeHint().width();
  JvSpPreview->setSizes({left, std::max(200, JvSpPreview->width() - left)});
  if (Loaded()) {
    ShowProgress();
    FPDFReader->Refresh();
  }
}

// ---- the controller's callbacks ----

void TKFVFormMain::EventThreadEnd() {
  PnlProgress->hide();
  if (!FPDFReader) return;
  LblPageCount->setText(QString::number(FPDFReader->PageCount()));
  BtnPage->setText(QString::number(FPDFReader->CurrentPage()));
  ShowZoomPercent();
  SdtPage->setRange(1, std::max(1, FPDFReader->PageCount()));
  SdtPage->setValue(FPDFReader->CurrentPage());
  RefreshLibraryGrid();
  RefreshHistoryGrid();
  if (DsHistory->rowCount() > 0) DbgHistory->setCurrentIndex(DsHistory->index(0, 0));
  DbgHistory->viewport()->update();
}

void TKFVFormMain::EventOnPromptPassword() {
  if (!FPDFReader) return;
  TKFVFormPDFPassword *dialog = FormPDFPassword();
  if (KfvExecDialog(dialog) != TQODFrmBorderless::ResultOK) return;
  FPDFReader->SetPassword(dialog->EdtPassword->text());
  FPDFReader->CheckErrorBeforeLoad();
}

// ---- dialogs ----

TKFVFormBrowseCategory *TKFVFormMain::FormBrowseCategory() {
  if (!FFormBrowseCategory) FFormBrowseCategory = new TKFVFormBrowseCategory(this);
  return FFormBrowseCategory;
}

TKFVFormAddPDF *TKFVFormMain::FormAddPDF() {
  if (!FFormAddPDF) {
    FFormAddPDF = new TKFVFormAddPDF(this);
    FFormAddPDF->SetCategoryPicker(FormBrowseCategory());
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
    connect(FFormSearch, &TKFVFormSearch::LibraryChanged, this, [this] { KfvGuard([&] { RefreshLibraryGrid(); }); });
  }
  return FFormSearch;
}
