#pragma once
// The category tree as the main window and the category picker show it: the
// library's nodes with their images, walked in tree order.

class QTreeWidget;
class QTreeWidgetItem;

// Header hidden, no in-place editing, the selection kept visible when unfocused.
void KfvSetupCategoryTree(QTreeWidget *tree);
// Rebuilds the tree from the library (emptied when there is none) and gives
// each node the images of its kind.
void KfvFillCategoryTree(QTreeWidget *tree, bool bolUnclassified);
// Removes the node of a category, with its subtree.
void KfvRemoveCategoryNode(QTreeWidget *tree, int idCategory);
// The category id a node stands for; -1 for none.
int KfvCategoryNodeId(const QTreeWidgetItem *item);
// The node after (before) `item` in tree order, whatever is expanded; null at the end.
QTreeWidgetItem *KfvNextNode(QTreeWidget *tree, QTreeWidgetItem *item);
QTreeWidgetItem *KfvPreviousNode(QTreeWidget *tree, QTreeWidgetItem *item);
// True when `idCategory` is `idRoot` or lies below it in the library's tree.
bool KfvCategoryInSubtree(int idCategory, int idRoot);
