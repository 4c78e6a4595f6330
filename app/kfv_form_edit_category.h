#pragma once
// The edit-category dialog: a folder's name and parent.

#include "app/kfv_form_category_name.h"

class TKFVFormEditCategory : public TKFVFormCategoryName {
  Q_OBJECT
 public:
  static constexpr const char *InfoSuccess = "Edit Category success!.";

  explicit TKFVFormEditCategory(QWidget *parent = nullptr);

  // The edited category; the main window sets it with the boxes before showing.
  int FCurrentIDCategory = -1;

 public slots:
  void BtnSaveClick() override;

 protected:
  int ExcludedCategory() const override { return FCurrentIDCategory; }
  // Typing goes into the name at once.
  void showEvent(QShowEvent *event) override;
};
