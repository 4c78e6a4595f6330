#pragma once
// The key map dialog: the reader's keys, read-only.

#include "app/kfv_form_borderless.h"

class QPushButton;
class QTreeWidget;

class TKFVFormKeymap : public TQODFrmBorderless {
  Q_OBJECT
 public:
  explicit TKFVFormKeymap(QWidget *parent = nullptr);

  QTreeWidget *LvwKeymap = nullptr;
  QPushButton *BtnOK = nullptr;
};
