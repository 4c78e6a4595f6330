/*
 * Implements the category picker. Every show resets the choice, refills the tree, drops the
 * excluded node when one is set, and makes the first top-level node current. Walking and selecting
 * go through Follow, which keeps FCategory and FIDCategory matching the node last followed.
 * ChooseInto is the usual entry point: it sets the exclusion before showing, because showEvent
 * reads it, and then copies the name and id into the caller's boxes.
 */
#include "app/kfv_form_browse_category.h"

#include "app/kfv_category_tree.h"
#include "app/kfv_ui_hooks.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Flat, text-only tool buttons for the tree's tool row.
QToolButton *ToolButton(const QString &text, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setText(text);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

TKFVFormBrowseCategory::TKFVFormBrowseCategory(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormBrowseCategory"));
  SetTitle(QStringLiteral("BROWSE CATEGORY"));

  auto *column = new QVBoxLayout(PnlContent);
  auto *tools = new QHBoxLayout;
  BtnExpand = ToolButton(QStringLiteral("Expand Tree"), PnlContent);
  BtnCollapse = ToolButton(QStringLiteral("Collapse Tree"), PnlContent);
  BtnWalkDown = ToolButton(QStringLiteral("Walk Down"), PnlContent);
  BtnWalkUp = ToolButton(QStringLiteral("Walk Up"), PnlContent);
  for (QToolButton *b : {BtnExpand, BtnCollapse, BtnWalkDown, BtnWalkUp}) tools->addWidget(b);
  tools->addStretch(1);
  column->addLayout(tools);
  TvwCategory = new QTreeWidget(PnlContent);
  KfvSetupCategoryTree(TvwCategory);
  column->addWidget(TvwCategory, 1);

  BtnSelect = AddFooterButton(QStringLiteral("Select"));
  BtnCancel = AddFooterButton(QStringLiteral("Cancel"));
  SetConfirmButton(BtnSelect);

  connect(BtnExpand, &QToolButton::clicked, TvwCategory, &QTreeWidget::expandAll);
  connect(BtnCollapse, &QToolButton::clicked, TvwCategory, &QTreeWidget::collapseAll);
  connect(BtnWalkDown, &QToolButton::clicked, this, [this] { KfvGuard([&] { BtnWalkDownClick(); }); });
  connect(BtnWalkUp, &QToolButton::clicked, this, [this] { KfvGuard([&] { BtnWalkUpClick(); }); });
  connect(BtnSelect, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSelectClick(); }); });
  connect(BtnCancel, &QPushButton::clicked, this, &TKFVFormBrowseCategory::reject);
  // A double-click on a node does the same as "Select".
  connect(TvwCategory, &QTreeWidget::itemDoubleClicked, this, [this] { KfvGuard([&] { BtnSelectClick(); }); });
  resize(320, 400);
}

int TKFVFormBrowseCategory::ShowAt(QWidget *anchor) {
  // The anchor's top-left corner in screen coordinates; with a null anchor the base class centres
  // the dialog instead.
  if (anchor) PlaceAt(anchor->mapToGlobal(QPoint(0, 0)));
  return KfvExecDialog(this);
}

bool TKFVFormBrowseCategory::ChooseInto(QWidget *anchor, int excluded, QLineEdit *nameBox, QLineEdit *idBox) {
  SetExcludedCategory(excluded);
  // The close image also returns ResultOK, so in that case the boxes receive the node that was
  // last followed.
  if (ShowAt(anchor) != ResultOK) return false;
  nameBox->setText(FCategory);
  idBox->setText(QString::number(FIDCategory));
  return true;
}

void TKFVFormBrowseCategory::showEvent(QShowEvent *event) {
  // These are reset before the tree is filled, so an empty tree leaves the choice at -1 and an
  // empty name.
  FIDCategory = -1;
  FCategory.clear();
  KfvGuard([&] {
    KfvFillCategoryTree(TvwCategory, false);
    // The removal runs only when an exclusion is set; -1 skips it.
    if (FExcludedCategory >= 0) KfvRemoveCategoryNode(TvwCategory, FExcludedCategory);
    if (QTreeWidgetItem *first = TvwCategory->topLevelItem(0)) {
      TvwCategory->setCurrentItem(first);
      Follow(first);
    }
  });
  // The base placement runs after the tree has been filled.
  TQODFrmBorderless::showEvent(event);
}

void TKFVFormBrowseCategory::Follow(QTreeWidgetItem *item) {
  // The name is taken from the node's first column.
  FCategory = item->text(0);
  // The node's own row: another folder may have the same name.
  FIDCategory = KfvCategoryNodeId(item);
}

void TKFVFormBrowseCategory::BtnWalkDownClick() {
  // At the last node no node comes back, and the current choice stays as it is.
  if (QTreeWidgetItem *next = KfvNextNode(TvwCategory, TvwCategory->currentItem())) {
    TvwCategory->setCurrentItem(next);
    Follow(next);
  }
}

void TKFVFormBrowseCategory::BtnWalkUpClick() {
  if (QTreeWidgetItem *previous = KfvPreviousNode(TvwCategory, TvwCategory->currentItem())) {
    TvwCategory->setCurrentItem(previous);
    Follow(previous);
  }
}

void TKFVFormBrowseCategory::BtnSelectClick() {
  QTreeWidgetItem *selected = TvwCategory->currentItem();
  // With no current node "Select" does nothing and the picker stays open.
  if (!selected) return;
  Follow(selected);
  done(ResultOK);
}
