/*
 * Adds a category under the parent chosen in the shared category-name dialog, clearing the name
 * box each time the dialog is shown. The dialog closes only after the library accepts the new row.
 */
#include "app/kfv_form_add_category.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_database.h"
#include "app/kfv_system.h"

#include <QLineEdit>

TKFVFormAddCategory::TKFVFormAddCategory(QWidget *parent) : TKFVFormCategoryName(parent) {
  setObjectName(QStringLiteral("KFVFormAddCategory"));
  SetTitle(QStringLiteral("ADD CATEGORY NAME"));
}

void TKFVFormAddCategory::showEvent(QShowEvent *event) {
  EdtCategoryName->clear();
  EdtCategoryName->setFocus();
  TKFVFormCategoryName::showEvent(event);
}

void TKFVFormAddCategory::BtnSaveClick() {
  // A parent box without a number adds nothing.
  const std::optional<int> parent = ParentId();
  TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr;
  // On any failure the dialog stays open with its text intact, so the name can be corrected.
  if (!parent || !library || !library->AddNewCategory(EdtCategoryName->text(), *parent)) return;
  KfvMsg::Info(QString::fromLatin1(InfoSuccess));
  done(ResultOK);
}
