#pragma once
// The category picker: the root and its folders; the chosen node's name and id.

#include "app/kfv_form_borderless.h"

class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TKFVFormBrowseCategory : public TQODFrmBorderless {
  Q_OBJECT
 public:
  explicit TKFVFormBrowseCategory(QWidget *parent = nullptr);

  // A category the caller edits: it and its sub-folders are not offered, since
  // a category cannot become its own ancestor. -1 offers every folder.
  void SetExcludedCategory(int idCategory) { FExcludedCategory = idCategory; }
  // Places the picker's top-left corner at a widget (the caller's "Browse"
  // button), shows it modally and returns its result.
  int ShowAt(QWidget *anchor);
  // Shows the picker at `anchor` without `excluded` (-1: none); on "Select"
  // the chosen name and id go into the two boxes. True when one was chosen.
  bool ChooseInto(QWidget *anchor, int excluded, QLineEdit *nameBox, QLineEdit *idBox);

  int FIDCategory = -1;
  QString FCategory;

  QToolButton *BtnExpand = nullptr;
  QToolButton *BtnCollapse = nullptr;
  QToolButton *BtnWalkDown = nullptr;
  QToolButton *BtnWalkUp = nullptr;
  QTreeWidget *TvwCategory = nullptr;
  QPushButton *BtnSelect = nullptr;
  QPushButton *BtnCancel = nullptr;

 public slots:
  void BtnWalkDownClick();
  void BtnWalkUpClick();
  void BtnSelectClick();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void Follow(QTreeWidgetItem *item);

  int FExcludedCategory = -1;
};
