/*
 * Bridges the library's categories to a QTreeWidget: filling is delegated to the library's
 * MakeTreeCategory, after which each node gets an icon built from the image numbers in its item
 * roles. Navigation and removal work on a pre-order list of every item, rebuilt on each call, so
 * collapsed branches count too. Subtree tests use the library's own node tree instead of the
 * widget.
 */
#include "app/kfv_category_tree.h"

#include "app/kfv_database.h"
#include "app/kfv_system.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

namespace {

// The library's image numbers: root, other top entries, folders; each normal and selected.
QIcon IconFor(int image, int selected) {
  // Maps the listed image numbers to Qt standard pixmaps; SP_CustomBase marks a number that has no
  // mapping.
  auto standard = [](int index) -> QStyle::StandardPixmap {
    switch (index) {
      case 55: return QStyle::SP_DriveHDIcon;
      case 57: return QStyle::SP_DriveHDIcon;
      case 181: return QStyle::SP_FileDialogListView;
      case 179: return QStyle::SP_FileDialogDetailedView;
      case 170: return QStyle::SP_DirClosedIcon;
      case 178: return QStyle::SP_DirOpenIcon;
      default: return QStyle::SP_CustomBase;
    }
  };
  QIcon icon;
  if (image < 0) return icon;
  QStyle *style = QApplication::style();
  const QStyle::StandardPixmap normal = standard(image);
  // A negative or unmapped normal image gives the node no icon; an unmapped selected image only
  // leaves out the selected form.
  if (normal == QStyle::SP_CustomBase) return icon;
  icon.addPixmap(style->standardIcon(normal).pixmap(16, 16), QIcon::Normal);
  const QStyle::StandardPixmap chosen = standard(selected);
  if (chosen != QStyle::SP_CustomBase) icon.addPixmap(style->standardIcon(chosen).pixmap(16, 16), QIcon::Selected);
  return icon;
}

std::vector<QTreeWidgetItem *> TreeOrder(QTreeWidget *tree) {
  std::vector<QTreeWidgetItem *> order;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) order.push_back(*it);
  return order;
}

}  // namespace

void KfvSetupCategoryTree(QTreeWidget *tree) {
  tree->setColumnCount(1);
  tree->setHeaderHidden(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  QPalette palette = tree->palette();
  // Copying the active highlight colours into the inactive group keeps the selection looking the
  // same after the tree loses focus.
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  tree->setPalette(palette);
}

void KfvFillCategoryTree(QTreeWidget *tree, bool bolUnclassified) {
  if (!tree) return;
  TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr;
  if (!library) {
    tree->clear();
    return;
  }
  library->MakeTreeCategory(tree, bolUnclassified);
  for (QTreeWidgetItem *item : TreeOrder(tree))
    item->setIcon(0, IconFor(item->data(0, TKFVDatabaseSystem::RoleImageIndex).toInt(),
                             item->data(0, TKFVDatabaseSystem::RoleSelectedImageIndex).toInt()));
}

int KfvCategoryNodeId(const QTreeWidgetItem *item) {
  if (!item) return -1;
  bool ok = false;
  const int id = item->data(0, TKFVDatabaseSystem::RoleIDCategory).toInt(&ok);
  // A node without a category id role fails the conversion and gives -1.
  return ok ? id : -1;
}

void KfvRemoveCategoryNode(QTreeWidget *tree, int idCategory) {
  // Collected first: deleting a node deletes its subtree under the iterator.
  std::vector<QTreeWidgetItem *> doomed;
  for (QTreeWidgetItem *item : TreeOrder(tree))
    if (KfvCategoryNodeId(item) == idCategory) doomed.push_back(item);
  // Reverse pre-order frees descendants before ancestors; freeing an ancestor first would leave a
  // matching descendant in doomed already freed.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
}

QTreeWidgetItem *KfvNextNode(QTreeWidget *tree, QTreeWidgetItem *item) {
  const std::vector<QTreeWidgetItem *> order = TreeOrder(tree);
  // The last node has no next and the first has no previous; an item that is not in the tree also
  // gives null.
  for (size_t i = 0; i + 1 < order.size(); ++i)
    if (order[i] == item) return order[i + 1];
  return nullptr;
}

QTreeWidgetItem *KfvPreviousNode(QTreeWidget *tree, QTreeWidgetItem *item) {
  const std::vector<QTreeWidgetItem *> order = TreeOrder(tree);
  for (size_t i = 1; i < order.size(); ++i)
    if (order[i] == item) return order[i - 1];
  return nullptr;
}

namespace {

const TKFVCategoryNode *FindNode(const QVector<TKFVCategoryNode> &nodes, int id) {
  for (const TKFVCategoryNode &node : nodes) {
    if (node.IDCategory == id) return &node;
    // The search is depth-first, so the first match in pre-order is returned.
    if (const TKFVCategoryNode *found = FindNode(node.Children, id)) return found;
  }
  return nullptr;
}

}  // namespace

bool KfvCategoryInSubtree(int idCategory, int idRoot) {
  // A category counts as inside its own subtree even when no library is loaded.
  if (idCategory == idRoot) return true;
  TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr;
  if (!library) return false;
  const QVector<TKFVCategoryNode> tree = library->BuildCategoryTree(true);
  const TKFVCategoryNode *root = FindNode(tree, idRoot);
  // Only the root's descendants are searched, so a missing root or a category elsewhere gives
  // false.
  return root && FindNode(root->Children, idCategory);
}
