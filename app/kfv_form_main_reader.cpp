// The main window's reader page: its widgets and pop-up panels, opening a
// document, the recent documents, and the page, zoom and progress controls.
#include "app/kfv_form_main.h"

#include "app/kfv_database.h"
#include "app/kfv_form_main_helpers.h"
#include "app/kfv_grid_model.h"
#include "app/kfv_pdf_reader.h"
#include "app/kfv_query_model.h"
#include "app/kfv_roll_out.h"
#include "app/kfv_splitter.h"
#include "app/kfv_system.h"
#include "app/kfv_ui_hooks.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace kfv_form_main;

// Builds the reader page: a toolbar row with navigation, page and zoom panels, and print and close
// buttons, above a splitter. The splitter holds the recent-documents roll-out and the scroll area
// that shows the page image. The signals and event filters are wired at the end.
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
  // The page button opens the page pop-up. With NoFocus, clicking it does not take the focus from
  // the preview.
  BtnPage = new QToolButton(PnlPage);
  BtnPage->setText(QStringLiteral("1"));
  BtnPage->setFocusPolicy(Qt::NoFocus);
  pageRow->addWidget(BtnPage);
  pageRow->addWidget(new QLabel(QStringLiteral("from"), PnlPage));
  // OpenDocument fills in the page count.
  LblPageCount = new QLabel(QStringLiteral("0"), PnlPage);
  pageRow->addWidget(LblPageCount);
  bands->addWidget(PnlPage);

  PnlZoomTo = new QFrame(CobPDFReader);
  auto *zoomRow = new QHBoxLayout(PnlZoomTo);
  zoomRow->setContentsMargins(4, 0, 4, 0);
  zoomRow->addWidget(new QLabel(QStringLiteral("Zoom to"), PnlZoomTo));
  BtnZoom = new QToolButton(PnlZoomTo);
  // ChooseZoom replaces this text with the caption of the chosen zoom.
  BtnZoom->setText(QStringLiteral("100"));
  BtnZoom->setFocusPolicy(Qt::NoFocus);
  zoomRow->addWidget(BtnZoom);
  zoomRow->addWidget(new QLabel(QStringLiteral("%"), PnlZoomTo));
  bands->addWidget(PnlZoomTo);

  TbPrint = new QToolBar(CobPDFReader);
  BtnPrint = ActionButton(AcPrintPDF, QStringLiteral("Print PDF"), TbPrint);
  BtnCloseDocument = ActionButton(AcCloseODoc, QStringLiteral("Close Opened PDF Document"), TbPrint);
  // The close button shows only its icon.
  BtnCloseDocument->setToolButtonStyle(Qt::ToolButtonIconOnly);
  TbPrint->addWidget(BtnPrint);
  TbPrint->addWidget(BtnCloseDocument);
  bands->addWidget(TbPrint);
  bands->addStretch(1);
  column->addWidget(CobPDFReader);
  // The reader's toolbar row is shown or hidden with its toggle action.
  connect(AcTgPDFReaderToolbar, &QAction::toggled, CobPDFReader, &QWidget::setVisible);

  JvSpPreview = new KfvSplitter(Qt::Horizontal, page);
  JvrControl = new KfvRollOut(QStringLiteral("Recent Documents"), Qt::Horizontal, JvSpPreview);
  auto *history = new QVBoxLayout(JvrControl->Content);
  history->setContentsMargins(0, 0, 0, 0);
  // The history grid holds the file name and its path. The path column is hidden below, but
  // OpenHistoryRecord reads it.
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
  // The content widget keeps its own size rather than the area's, so a page larger than the view
  // scrolls. ImgPreview starts at 0 by 0.
  SbPreview->setWidgetResizable(false);
  // The preview must be able to hold the focus, because the reader keys act only on the window's
  // focused control.
  SbPreview->setFocusPolicy(Qt::StrongFocus);
  auto *content = new QWidget;
  ImgPreview = new QLabel(content);
  ImgPreview->resize(0, 0);
  SbPreview->setWidget(content);
  SbPreview->setBackgroundRole(QPalette::Dark);
  JvSpPreview->addWidget(JvrControl);
  JvSpPreview->addWidget(SbPreview);
  JvSpPreview->setStretchFactor(1, 1);
  // The recent-documents pane cannot be squeezed away by the handle; it folds through its own
  // roll-out.
  JvSpPreview->setCollapsible(0, false);
  column->addWidget(JvSpPreview, 1);
  // The pane starts collapsed. The direct RecentDocumentsToggled(false) call sizes the splitter
  // for that state, because the connection is made only afterwards.
  JvrControl->SetCollapsed(true);
  RecentDocumentsToggled(false);
  connect(JvrControl, &KfvRollOut::ExpandedChanged, this,
          [this](bool expanded) { KfvGuard([&] { RecentDocumentsToggled(expanded); }); });
  // The map toggle action shows or hides the whole recent-documents pane.
  connect(AcTgPDFDocumentMap, &QAction::toggled, JvrControl, &QWidget::setVisible);

  connect(DbgHistory, &QTableView::doubleClicked, this, [this] { KfvGuard([&] { OpenHistoryRecord(); }); });
  connect(DbgHistory, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopHistory->popup(DbgHistory->viewport()->mapToGlobal(p)); });
  connect(DbgHistory->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { HistoryTitleClick(column); });
  connect(BtnClearRecentDoc, &QPushButton::clicked, this, [this] {
    KfvGuard([&] {
      // Clearing needs the library. The grid is refreshed either way.
      if (TKFVDatabaseSystem *library = Library()) library->DeleteAllHistoryDocument();
      RefreshHistoryGrid();
    });
  });
  connect(BtnSearchHistory, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSearchHistoryClick(); }); });
  connect(BtnResetSearchHistory, &QPushButton::clicked, this,
          [this] { KfvGuard([&] { BtnResetSearchHistoryClick(); }); });
  connect(BtnPage, &QToolButton::clicked, this, &TKFVFormMain::BtnPageClick);
  connect(BtnZoom, &QToolButton::clicked, this, &TKFVFormMain::BtnZoomClick);

  // The event filter takes Enter in the history grid, any key released in the history search box,
  // and mouse buttons, hover and the wheel over the preview.
  for (QObject *o : {static_cast<QObject *>(DbgHistory), static_cast<QObject *>(EdtSearchHistory),
                     static_cast<QObject *>(SbPreview->viewport())})
    o->installEventFilter(this);
  return page;
}

// Makes the three context menus and the page and zoom panels. The panels are hidden children of
// the window, and ShowPopup places and shows them.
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
  // The range starts as page 1 alone.
  SdtPage->setRange(1, 1);
  pageRow->addWidget(SdtPage);
  BtnChangePage = new QPushButton(QStringLiteral("OK"), PnlPopupPage);
  pageRow->addWidget(BtnChangePage);
  PnlPopupPage->adjustSize();
  PnlPopupPage->hide();
  connect(BtnChangePage, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnChangePageClick(); }); });
  // An Enter released in the spin box changes the page, through the event filter.
  SdtPage->installEventFilter(this);

  PnlZoom = new QFrame(this);
  PnlZoom->setFrameShape(QFrame::Box);
  PnlZoom->setAutoFillBackground(true);
  auto *zoomColumn = new QVBoxLayout(PnlZoom);
  zoomColumn->setContentsMargins(1, 1, 1, 1);
  LvwZoom = new QTreeWidget(PnlZoom);
  // Column 0 is hidden and holds the zoom index that ChooseZoom reads. Column 1 holds the caption
  // shown.
  LvwZoom->setColumnCount(2);
  LvwZoom->setHeaderLabels({QString(), QStringLiteral("Zoom")});
  LvwZoom->setColumnHidden(0, true);
  LvwZoom->setRootIsDecorated(false);
  LvwZoom->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvwZoom->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LvwZoom->header()->setStretchLastSection(true);
  zoomColumn->addWidget(LvwZoom);
  // The size is fixed; ShowPopup fits only the other panels to their content.
  PnlZoom->setFixedSize(96, 260);
  PnlZoom->hide();
  // A click and an activation (Enter or a double click) both choose a zoom.
  connect(LvwZoom, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *row) { KfvGuard([&] { ChooseZoom(row); }); });
  connect(LvwZoom, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem *row) { KfvGuard([&] { ChooseZoom(row); }); });
}

// ---- opening ----

void TKFVFormMain::OpenDocument(const QString &path, bool fromLibraryGrid, bool fromOpenDialog) {
  // Nothing happens without GlobalSystem and a reader. Otherwise the reader page is shown,
  // progress starts and the preview takes the focus before loading.
  if (!GlobalSystem || !FPDFReader) return;
  TabMain->setCurrentIndex(PageReader);
  ShowProgress();
  SbPreview->setFocus();
  // A refused load hides the progress again. The page count below is still set from the reader.
  if (!FPDFReader->LoadPDF(path, QString())) HideRefusedProgress();
  // The history grid is refreshed only for opens from the library grid or the open dialog.
  if (fromLibraryGrid || fromOpenDialog) RefreshHistoryGrid();
  LblPageCount->setText(QString::number(FPDFReader->PageCount()));
  // Only an open from the open dialog moves the page spin box to the reader's current page.
  if (fromOpenDialog) SdtPage->setValue(FPDFReader->CurrentPage());
}

void TKFVFormMain::OpenSelectedRecord() {
  const int row = DbgMain->currentIndex().row();
  // A grid row with no source row opens nothing.
  if (DsDocumentGrid->SourceRow(row) < 0) return;
  OpenDocument(DsDocumentGrid->FieldByName(row, QStringLiteral("doc_pathfile")).toString(), true, false);
}

void TKFVFormMain::OpenHistoryRecord() {
  const int row = DbgHistory->currentIndex().row();
  if (DsHistory->SourceRow(row) < 0) return;
  // Both flags are false, so opening from the history does not refresh the history grid.
  OpenDocument(DsHistory->FieldByName(row, QStringLiteral("doc_pathfile")).toString(), false, false);
}

// ---- recent documents ----

void TKFVFormMain::RefreshHistoryGrid() {
  // Nothing is refreshed unless the history query is active on a connected connection.
  if (!ZqHistory->Active() || !ZqHistory->Connection() || !ZqHistory->Connection()->Connected()) return;
  ZqHistory->Refresh();
}

void TKFVFormMain::HistoryTitleClick(int column) {
  // One flag for every history title, flipped at each click, just as the library grid does it.
  FHistorySortAscending = !FHistorySortAscending;
  const QString field = DsHistory->Field(column);
  if (!field.isEmpty()) DsHistory->SortByField(field, FHistorySortAscending);
  if (DsHistory->rowCount() > 0) DbgHistory->setCurrentIndex(DsHistory->index(0, 0));
}

void TKFVFormMain::BtnSearchHistoryClick() {
  TKFVDatabaseSystem *library = Library();
  if (!library) return;
  const QString text = EdtSearchHistory->text();
  // Empty text reloads the whole history.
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
  // A second click on the panel's button hides it. When the panel is shown, it is placed just
  // under its anchor and its x is clamped into the window: a 96 wide panel in an 800 wide window
  // gets x at most 704.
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
  // TimPanelFloat is restarted whether the panel was shown or hidden.
  TimPanelFloat->start();
}

void TKFVFormMain::HidePopups() {
  PnlZoom->hide();
  PnlPopupPage->hide();
}

void TKFVFormMain::BtnPageClick() {
  ShowPopup(PnlPopupPage, BtnPage);
  // The spin box gets the focus only when the panel has just been shown.
  if (PnlPopupPage->isVisible()) SdtPage->setFocus();
}

void TKFVFormMain::BtnZoomClick() {
  ShowPopup(PnlZoom, BtnZoom);
  if (PnlZoom->isVisible()) LvwZoom->setFocus();
}

void TKFVFormMain::BtnChangePageClick() {
  // Progress is shown only for a loaded document, and a refused GotoPage hides it again. The panel
  // is closed and its timer stopped, so no later tick acts on it.
  if (Loaded()) ShowProgress();
  if (FPDFReader && !FPDFReader->GotoPage(SdtPage->value())) HideRefusedProgress();
  PnlPopupPage->hide();
  TimPanelFloat->stop();
}

void TKFVFormMain::ChooseZoom(QTreeWidgetItem *row) {
  if (!row) return;
  bool ok = false;
  // A row whose column 0 holds no integer is ignored.
  const int index = row->text(0).toInt(&ok);
  if (!ok) return;
  // The caption changes before the zoom is applied, and stays even if ZoomTo refuses.
  BtnZoom->setText(row->text(1));
  PnlZoom->hide();
  TimPanelFloat->stop();
  if (Loaded()) ShowProgress();
  if (FPDFReader && !FPDFReader->ZoomTo(index)) HideRefusedProgress();
}

void TKFVFormMain::TimPanelFloatTimer() {
  // Both pop-up panels are closed and the timer stopped.
  HidePopups();
  TimPanelFloat->stop();
}

// Enables the reader controls from the document's state. The page, zoom and navigation controls
// need pages; the print band needs a loaded document.
void TKFVFormMain::TimRegularlyCheckTimer() {
  if (!GlobalSystem) return;
  // A document that did not open has no pages: it can only be closed.
  const bool pages = HasPages();
  PnlPage->setEnabled(pages);
  PnlZoomTo->setEnabled(pages);
  TbPDFNavigator->setEnabled(pages);
  TbPrint->setEnabled(Loaded());
  // A render holds the file open; printing waits until it has ended.
  BtnPrint->setEnabled(pages && !FPDFReader->StillRender());
}

void TKFVFormMain::ShowPreviewSplitter() {
  // A hidden roll-out hides the handle by itself.
  JvSpPreview->SetHandleShown(1, !JvrControl->Collapsed());
}

void TKFVFormMain::RecentDocumentsToggled(bool expanded) {
  ShowPreviewSplitter();
  // Expanded, the pane gets 220 pixels; collapsed, it gets just its header's width. The preview
  // takes the rest, at least 200: in a 900 wide splitter the expanded pane gives 220 and 680.
  const int left = expanded ? 220 : JvrControl->Header->sizeHint().width();
  JvSpPreview->setSizes({left, std::max(200, JvSpPreview->width() - left)});
  // The preview's width has changed, so a loaded document is refreshed with progress shown. A
  // refused refresh hides the progress.
  if (Loaded()) {
    ShowProgress();
    if (!FPDFReader->Refresh()) HideRefusedProgress();
  }
}
