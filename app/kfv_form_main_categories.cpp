// The main window's category tree: adding, editing, deleting and choosing
// categories, and moving a document by dragging its grid row onto a node.
#include "app/kfv_form_main.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_category_tree.h"
#include "app/kfv_database.h"
#include "app/kfv_form_add_category.h"
#include "app/kfv_form_edit_category.h"
#include "app/kfv_form_main_helpers.h"
#include "app/kfv_grid_model.h"
#include "app/kfv_query_model.h"
#include "app/kfv_ui_hooks.h"

#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTreeWidget>

using namespace kfv_form_main;

// ---- categories ----

void TKFVFormMain::AddCategory() {
  // The name of the selected node is read up front: the unclassified-folder check below goes by
  // that name, while the dialog is given the node's own id.
  const QString selected = SelectedCategory();
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  // A category cannot be added under the unclassified folder, so the dialog never opens there.
  if (library->CheckUnclassifiedFolder(selected)) {
    KfvMsg::Error(QString::fromLatin1(ErrUnclassifiedSubfolder));
    return;
  }
  TKFVFormAddCategory *dialog = FormAddCategory();
  dialog->EdtParent->setText(selected);
  // Names are not unique: the node stands for its own row.
  dialog->EdtID->setText(QString::number(KfvCategoryNodeId(TvwCategory->currentItem())));
  // Only a confirmed dialog rebuilds the tree, and rebuilding also makes the first node current
  // and reloads its documents.
  if (KfvExecDialog(dialog) == TQODFrmBorderless::ResultOK) RebuildTree();
}

void TKFVFormMain::EditCategory() {
  const QString selected = SelectedCategory();
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  const int id = KfvCategoryNodeId(TvwCategory->currentItem());
  // A locked category is refused before any dialog opens.
  if (library->CheckLockedCategory(id)) {
    KfvMsg::Error(QString::fromLatin1(ErrEditFolder));
    return;
  }
  TKFVFormEditCategory *dialog = FormEditCategory();
  // The dialog gets the edited node's id in FCurrentIDCategory and its parent's id in EdtID. The
  // parent's name goes in EdtParent, for display.
  dialog->FCurrentIDCategory = id;
  dialog->EdtCategoryName->setText(selected);
  const int parent = library->GetParentIDCategory(id);
  dialog->EdtParent->setText(library->GetNameCategory(parent));
  dialog->EdtID->setText(QString::number(parent));
  if (KfvExecDialog(dialog) == TQODFrmBorderless::ResultOK) RebuildTree();
}

void TKFVFormMain::DeleteCategory() {
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  // By the node's id: another category of the same name must stay.
  const int id = KfvCategoryNodeId(TvwCategory->currentItem());
  if (library->CheckLockedCategory(id)) {
    KfvMsg::Error(QString::fromLatin1(ErrDeleteFolder));
    return;
  }
  // Nothing is deleted unless the user confirms the warning.
  if (!KfvMsg::Warning(QString::fromLatin1(AskDeleteCategory))) return;
  if (library->DeleteCategory(id)) {
    // The grid and the tree are refreshed only after a successful delete. RebuildTree then selects
    // the first node and reloads the grid for it.
    RefreshLibraryGrid();
    RebuildTree();
    KfvMsg::Info(QString::fromLatin1(InfoDeleteFolder));
  } else {
    KfvMsg::Error(QString::fromLatin1(ErrDeleteFolderFailed));
  }
}

void TKFVFormMain::RebuildTree() {
  // Rebuilding drops the old current node, so the first top-level node is made current and its
  // documents loaded. An empty tree leaves the grid as it was.
  KfvFillCategoryTree(TvwCategory, true);
  if (QTreeWidgetItem *first = TvwCategory->topLevelItem(0)) {
    TvwCategory->setCurrentItem(first);
    ChooseCategory();
  }
}

void TKFVFormMain::ChooseCategory() {
  TKFVDatabaseSystem *library = Library();
  if (!TvwCategory->currentItem() || !library) return;
  // Loads the selected category's documents into the grid's query. When any rows come back, the
  // first one is made current.
  library->FetchDataPDFRead(ZqDocumentGrid, SelectedCategory());
  if (DsDocumentGrid->rowCount() > 0) DbgMain->setCurrentIndex(DsDocumentGrid->index(0, 0));
}

// ---- drag and drop ----

void TKFVFormMain::StartGridDrag() {
  // Nothing is dragged unless a row is current. The payload is the current row's file name, under
  // GridDragMime, the only format the category tree's viewport accepts.
  if (CurrentSourceRow(DbgMain, DsDocumentGrid) < 0) return;
  auto *data = new QMimeData;
  data->setData(
      QString::fromLatin1(GridDragMime),
      DsDocumentGrid->FieldByName(DbgMain->currentIndex().row(), QStringLiteral("doc_filename")).toString().toUtf8());
  auto *drag = new QDrag(DbgMain);
  drag->setMimeData(data);
  // exec runs until the drag ends. The drop itself reaches TvwCategoryDragDrop through the tree
  // viewport's event filter.
  drag->exec(Qt::MoveAction);
}

void TKFVFormMain::TvwCategoryDragDrop(const QPoint &position, const QMimeData *data) {
  // Drops without the grid's format, or not on a node, do nothing.
  if (!data || !data->hasFormat(QString::fromLatin1(GridDragMime))) return;
  const QTreeWidgetItem *target = TvwCategory->itemAt(position);
  TKFVDatabaseSystem *library = Library();
  if (!target || !library) return;
  // The file name is read from the grid's current row. The target category is the id of the node
  // under the drop point.
  const QString fileName =
      DsDocumentGrid->FieldByName(DbgMain->currentIndex().row(), QStringLiteral("doc_filename")).toString();
  // When the update is refused, ErrLockedCategory is shown. The grid is refreshed either way.
  if (!library->UpdateCategoryPDFDocument(fileName, KfvCategoryNodeId(target)))
    KfvMsg::Error(QString::fromLatin1(ErrLockedCategory));
  RefreshLibraryGrid();
}
