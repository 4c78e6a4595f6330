#pragma once
// What the add-category and edit-category dialogs share: the name box, the
// parent box with its "Browse" and the hidden parent id, "Save" and "Cancel".

#include "app/kfv_form_borderless.h"

#include <QPointer>

#include <optional>

class QLineEdit;
class QPushButton;
class TKFVFormBrowseCategory;

class TKFVFormCategoryName : public TQODFrmBorderless {
  Q_OBJECT
 public:
  explicit TKFVFormCategoryName(QWidget *parent = nullptr);

  // The picker shared by the application's dialogs; without one the dialog makes its own.
  void SetCategoryPicker(TKFVFormBrowseCategory *picker);

  QLineEdit *EdtCategoryName = nullptr;
  QLineEdit *EdtParent = nullptr;
  QPushButton *BtnBrowse = nullptr;
  QLineEdit *EdtID = nullptr;  // hidden
  QPushButton *BtnSave = nullptr;
  QPushButton *BtnCancel = nullptr;

 public slots:
  void BtnBrowseClick();
  virtual void BtnSaveClick() = 0;

 protected:
  // The category the picker must not offer (the one being edited); -1 for none.
  virtual int ExcludedCategory() const { return -1; }
  // The parent id box as a number; nothing when it does not hold one.
  std::optional<int> ParentId() const;

 private:
  QPointer<TKFVFormBrowseCategory> FPicker;
};
