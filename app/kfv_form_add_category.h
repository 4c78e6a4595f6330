#pragma once
// The add-category dialog: a new folder under the parent the main window gives.

#include "app/kfv_form_category_name.h"

class TKFVFormAddCategory : public TKFVFormCategoryName {
  Q_OBJECT
 public:
  static constexpr const char *InfoSuccess = "Entry Category success!.";

  explicit TKFVFormAddCategory(QWidget *parent = nullptr);

 public slots:
  void BtnSaveClick() override;

 protected:
  void showEvent(QShowEvent *event) override;
};
