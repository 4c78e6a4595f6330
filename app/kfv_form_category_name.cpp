/*
 * Lays out the name box, the disabled parent box with its "Browse" button and the hidden parent id
 * shared by both category dialogs. "Browse" opens the shared picker, or a picker of the dialog's
 * own, excluding whatever ExcludedCategory names. The picker writes the chosen name into the
 * parent box and the id into the hidden box, which the subclasses' Save reads back through
 * ParentId.
 */
#include "app/kfv_form_category_name.h"

#include "app/kfv_form_browse_category.h"
#include "app/kfv_ui_hooks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TKFVFormCategoryName::TKFVFormCategoryName(QWidget *parent) : TQODFrmBorderless(parent) {
  auto *grid = new QGridLayout(PnlContent);
  grid->addWidget(new QLabel(QStringLiteral("Category Name"), PnlContent), 0, 0);
  EdtCategoryName = new QLineEdit(PnlContent);
  grid->addWidget(EdtCategoryName, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Parent"), PnlContent), 1, 0);
  EdtParent = new QLineEdit(PnlContent);
  // Disabled so that the parent can only come from the picker.
  EdtParent->setEnabled(false);
  grid->addWidget(EdtParent, 1, 1);
  BtnBrowse = new QPushButton(QStringLiteral("Browse"), PnlContent);
  grid->addWidget(BtnBrowse, 1, 2);
  EdtID = new QLineEdit(PnlContent);
  EdtID->hide();
  grid->addWidget(EdtID, 2, 1);

  BtnSave = AddFooterButton(QStringLiteral("Save"));
  BtnCancel = AddFooterButton(QStringLiteral("Cancel"));
  SetConfirmButton(BtnSave);

  connect(BtnBrowse, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnBrowseClick(); }); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSaveClick(); }); });
  connect(BtnCancel, &QPushButton::clicked, this, &TKFVFormCategoryName::reject);
  resize(420, 160);
}

void TKFVFormCategoryName::BtnBrowseClick() {
  // FPicker is a QPointer, so if the shared picker has been destroyed it reads null and a picker
  // owned by this dialog is created.
  if (!FPicker) FPicker = new TKFVFormBrowseCategory(this);
  FPicker->ChooseInto(BtnBrowse, ExcludedCategory(), EdtParent, EdtID);
}

std::optional<int> TKFVFormCategoryName::ParentId() const {
  bool ok = false;
  // Surrounding spaces are ignored: " 12 " gives 12, while an empty box gives nothing.
  const int id = EdtID->text().trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return id;
}

void TKFVFormCategoryName::SetCategoryPicker(TKFVFormBrowseCategory *picker) { FPicker = picker; }
