#pragma once
// The about dialog: product name, logo, version and a notice.

#include "app/kfv_form_borderless.h"

class QLabel;
class QPushButton;
class QTextBrowser;

class TKFVFormAbout : public TQODFrmBorderless {
  Q_OBJECT
 public:
  explicit TKFVFormAbout(QWidget *parent = nullptr);

  QLabel *LblProduct = nullptr;
  QLabel *ImgLogo = nullptr;
  QLabel *LblVersion = nullptr;
  QTextBrowser *MmoNotice = nullptr;
  QPushButton *BtnOK = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;
  // Esc acts as "OK" when it is released.
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
};
