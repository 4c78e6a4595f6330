// The main window's library page: its widgets, the documents of the grid and
// the grid's moves, sorting and search.
#include "app/kfv_form_main.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_category_tree.h"
#include "app/kfv_database.h"
#include "app/kfv_form_add_pdf.h"
#include "app/kfv_form_edit_pdf.h"
#include "app/kfv_form_main_helpers.h"
#include "app/kfv_grid_model.h"
#include "app/kfv_query_model.h"
#include "app/kfv_roll_out.h"
#include "app/kfv_ui_hooks.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace kfv_form_main;

namespace {

// Makes an auto-raised tool button whose caption is both its text and its tooltip, with an icon
// from the current style.
QToolButton *ToolButton(const QString &caption, QStyle::StandardPixmap icon, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setToolTip(caption);
  button->setText(caption);
  button->setIcon(StandardIcon(icon));
  button->setAutoRaise(true);
  return button;
}

}  // namespace

// Builds the library page: a row of toolbars above a splitter, with the category tree, the record
// buttons and the search box on the left and the document grid on the right. The page's signals
// and event filters are wired at the end. The actions and ZqDocumentGrid are used while building,
// so they must exist before this is called.
QWidget *TKFVFormMain::CreateLibraryPage() {
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);

  CobMain = new QWidget(page);
  auto *bands = new QHBoxLayout(CobMain);
  bands->setContentsMargins(0, 0, 0, 0);
  // Each band is one toolbar of action buttons with their own captions. The bands sit side by
  // side, and the stretch after them keeps them to the left.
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
  // The toolbar row is shown or hidden with the toggle action's checked state.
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
  // The context menu comes through customContextMenuRequested. The tree's own item drag and drop
  // is off, but its viewport accepts drops so that the event filter can take grid rows dropped on
  // a node.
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
  // The search roll-out starts collapsed.
  JvrSearch->SetCollapsed(true);
  leftColumn->addWidget(JvrSearch);

  auto *right = new QWidget(split);
  auto *rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  // Each pair maps a query field to a column title. The last, empty pair adds a tenth column with
  // no field: it is kept 12 pixels wide below, and a click on its title does not sort.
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
  // SetupGrid makes the grid select whole rows, one at a time, read-only.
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
  // Only the grid side grows when the window widens; the tree side starts at 240 pixels.
  split->setStretchFactor(1, 1);
  split->setSizes({240, 560});
  column->addWidget(split, 1);

  // The record count label is updated on each reset of the query model, from the query's
  // RecordCount.
  connect(ZqDocumentGrid, &QAbstractItemModel::modelReset, this,
          [this] { LblNumRecord->setText(QString::number(ZqDocumentGrid->RecordCount())); });

  connect(BtnExpand, &QToolButton::clicked, TvwCategory, &QTreeWidget::expandAll);
  connect(BtnCollapse, &QToolButton::clicked, TvwCategory, &QTreeWidget::collapseAll);
  // Walking makes the next node current and loads its documents. When KfvNextNode finds no node,
  // nothing changes.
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
      // The same walk upward, through KfvPreviousNode.
      if (QTreeWidgetItem *previous = KfvPreviousNode(TvwCategory, TvwCategory->currentItem())) {
        TvwCategory->setCurrentItem(previous);
        ChooseCategory();
      }
    });
  });
  // A click loads the clicked node's documents. The Up and Down keys do the same in the event
  // filter.
  connect(TvwCategory, &QTreeWidget::itemClicked, this, [this] { KfvGuard([&] { ChooseCategory(); }); });
  connect(TvwCategory, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopTree->popup(TvwCategory->viewport()->mapToGlobal(p)); });
  connect(DbgMain, &QTableView::doubleClicked, this, [this] { KfvGuard([&] { OpenSelectedRecord(); }); });
  connect(DbgMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopGrid->popup(DbgMain->viewport()->mapToGlobal(p)); });
  // Sorting goes through GridTitleClick, which flips one shared direction flag.
  connect(DbgMain->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { GridTitleClick(column); });
  connect(BtnFirst, &QToolButton::clicked, this, [this] { KfvGuard([&] { MoveGrid(0); }); });
  // Previous stops at row 0. With no current row (-1), max(0, -2) also gives row 0.
  connect(BtnPrev, &QToolButton::clicked, this,
          [this] { KfvGuard([&] { MoveGrid(std::max(0, DbgMain->currentIndex().row() - 1)); }); });
  connect(BtnNext, &QToolButton::clicked, this, [this] {
    KfvGuard([&] {
      const int row = DbgMain->currentIndex().row();
      // With no current row this goes to row 0; otherwise it stops at the last row. On an empty
      // grid MoveGrid gets 0, which is out of range and ignored.
      MoveGrid(row < 0 ? 0 : std::min(row + 1, DsDocumentGrid->rowCount() - 1));
    });
  });
  // On an empty grid this asks for row -1, which MoveGrid ignores.
  connect(BtnLast, &QToolButton::clicked, this,
          [this] { KfvGuard([&] { MoveGrid(DsDocumentGrid->rowCount() - 1); }); });
  connect(BtnReload, &QToolButton::clicked, this, [this] { KfvGuard([&] { RefreshLibraryGrid(); }); });
  // Add, Edit and Delete fire the same actions as the menus and keys. Truncate calls
  // BtnDeleteAllClick directly.
  connect(BtnAdd, &QPushButton::clicked, AcAddRecordGrid, &QAction::trigger);
  connect(BtnEdit, &QPushButton::clicked, AcEditRecordGrid, &QAction::trigger);
  connect(BtnDelete, &QPushButton::clicked, AcDeleteRecordGrid, &QAction::trigger);
  connect(BtnDeleteAll, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnDeleteAllClick(); }); });
  connect(BtnSearch, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSearchClick(); }); });

  // The event filter takes key releases on the grid and the tree, drags started from the grid's
  // viewport, and right clicks and drops on the tree's viewport. Any key released in the search
  // box runs the search.
  for (QObject *o : {static_cast<QObject *>(DbgMain), static_cast<QObject *>(DbgMain->viewport()),
                     static_cast<QObject *>(TvwCategory), static_cast<QObject *>(TvwCategory->viewport()),
                     static_cast<QObject *>(EdtSearch)})
    o->installEventFilter(this);
  return page;
}

// ---- documents ----

void TKFVFormMain::BtnAddClick() {
  // Only an accepted dialog refreshes the grid.
  if (KfvExecDialog(FormAddPDF()) == TQODFrmBorderless::ResultOK) RefreshLibraryGrid();
}

void TKFVFormMain::BtnEditClick() {
  // A negative source row means no document is current, and then no dialog opens.
  const int source = CurrentSourceRow(DbgMain, DsDocumentGrid);
  if (source < 0) return;
  TKFVFormEditPDF *dialog = FormEditPDF();
  // The dialog is given the query and the source row, not the grid's visible row.
  dialog->GetCurrentDataPDF(ZqDocumentGrid, source);
  if (KfvExecDialog(dialog) == TQODFrmBorderless::ResultOK) {
    RefreshLibraryGrid();
    // The history grid is refreshed too.
    RefreshHistoryGrid();  // it lists the documents' names
  }
}

void TKFVFormMain::DeleteRecord() {
  const int source = CurrentSourceRow(DbgMain, DsDocumentGrid);
  TKFVDatabaseSystem *library = Library();
  // Without a current row or a library, nothing happens. Without the user's confirmation, nothing
  // is deleted.
  if (source < 0 || !library) return;
  if (!KfvMsg::Warning(QString::fromLatin1(AskDeleteRecord))) return;
  // The record is removed by its id_ddocuments, read from the query at the source row and narrowed
  // to int.
  library->DeleteDataPDFRead(int(ZqDocumentGrid->FieldByName(source, QStringLiteral("id_ddocuments")).toLongLong()));
  RefreshLibraryGrid();
  RefreshHistoryGrid();  // a deleted document's history goes with it
}

void TKFVFormMain::BtnDeleteAllClick() {
  TKFVDatabaseSystem *library = Library();
  // Truncating needs both a library and a confirmed warning. Afterwards both grids are refreshed,
  // since the history lists the library's documents.
  if (!library || !KfvMsg::Warning(QString::fromLatin1(AskDeleteAll))) return;
  library->DeleteAllPDFRead();
  RefreshLibraryGrid();
  RefreshHistoryGrid();
}

// ---- grids ----

void TKFVFormMain::RefreshLibraryGrid() {
  // Nothing is refreshed unless the query is active on a connected connection.
  if (!ZqDocumentGrid->Active() || !ZqDocumentGrid->Connection() || !ZqDocumentGrid->Connection()->Connected()) return;
  // The same document stays current when it is still listed.
  const int row = DbgMain->currentIndex().row();
  // The current document's id is read before the refresh. When that id is null, the search below
  // is skipped.
  const QVariant id = DsDocumentGrid->FieldByName(row, QStringLiteral("id_ddocuments"));
  ZqDocumentGrid->Refresh();
  int target = -1;
  for (int r = 0; r < DsDocumentGrid->rowCount() && !id.isNull(); ++r)
    if (DsDocumentGrid->FieldByName(r, QStringLiteral("id_ddocuments")) == id) {
      target = r;
      break;
    }
  // If the document is no longer listed, the same row position is kept, clamped into the new rows.
  // With row 7 and 5 rows left it becomes row 4; with no current row (-1) it becomes row 0.
  if (target < 0 && DsDocumentGrid->rowCount() > 0) target = std::clamp(row, 0, DsDocumentGrid->rowCount() - 1);
  // An empty grid is left with no current index set.
  if (target >= 0) DbgMain->setCurrentIndex(DsDocumentGrid->index(target, 0));
}

void TKFVFormMain::MoveGrid(int row) {
  // An out-of-range row leaves the current row as it is. The refresh then runs either way and
  // keeps whichever document is current.
  if (row >= 0 && row < DsDocumentGrid->rowCount()) DbgMain->setCurrentIndex(DsDocumentGrid->index(row, 0));
  RefreshLibraryGrid();
}

void TKFVFormMain::GridTitleClick(int column) {
  // One direction for every title, flipped at each click: the first sorts descending.
  FGridSortAscending = !FGridSortAscending;
  const QString field = DsDocumentGrid->Field(column);
  // A column without a field (the blank last one) does not sort, but the direction flag has still
  // flipped, so the next click on a real column sorts the other way.
  if (!field.isEmpty()) DsDocumentGrid->SortByField(field, FGridSortAscending);
  // After a sort the first row becomes current.
  if (DsDocumentGrid->rowCount() > 0) DbgMain->setCurrentIndex(DsDocumentGrid->index(0, 0));
}

void TKFVFormMain::BtnSearchClick() {
  TKFVDatabaseSystem *library = Library();
  // Search needs a current category, because results are limited to the selected category.
  if (!TvwCategory->currentItem() || !library) return;
  const QString text = EdtSearch->text();
  // Empty text reloads the category's whole list. Unlike ChooseCategory, this does not move the
  // current row.
  if (!text.isEmpty())
    library->Search(text, SelectedCategory(), ZqDocumentGrid);
  else
    library->FetchDataPDFRead(ZqDocumentGrid, SelectedCategory());
}
