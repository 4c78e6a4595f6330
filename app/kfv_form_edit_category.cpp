/*
 * Implements the edit-category dialog. Save closes it with the confirm result only when the parent
 * id parses, the database exists, the move would not place the folder under itself, and
 * EditCategory succeeds. In every other case it stays open and shows no message.
 */
#include "app/kfv_form_edit_category.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_category_tree.h"
#include "app/kfv_database.h"
#include "app/kfv_system.h"

#include <QLineEdit>

TKFVFormEditCategory::TKFVFormEditCategory(QWidget *parent) : TKFVFormCategoryName(parent) {
  setObjectName(QStringLiteral("KFVFormEditCategory"));
  SetTitle(QStringLiteral("EDIT CATEGORY NAME"));
}

void TKFVFormEditCategory::showEvent(QShowEvent *event) {
  // Focus is set before the base class shows and places the dialog.
  EdtCategoryName->setFocus();
  TKFVFormCategoryName::showEvent(event);
}

void TKFVFormEditCategory::BtnSaveClick() {
  const std::optional<int> parent = ParentId();
  TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr;
  if (!parent || !library) return;
  // A folder under itself or its own sub-folder would leave the tree for good.
  if (KfvCategoryInSubtree(*parent, FCurrentIDCategory)) return;
  if (!library->EditCategory(EdtCategoryName->text(), *parent, FCurrentIDCategory)) return;
  // The success box is shown before the dialog closes.
  KfvMsg::Info(QString::fromLatin1(InfoSuccess));
  done(ResultOK);
}
