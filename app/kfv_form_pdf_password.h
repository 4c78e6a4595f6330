#pragma once
// The password dialog: the password of a protected document, typed masked, and
// whether the library keeps it.

#include "app/kfv_form_borderless.h"

#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TKFVPDFReader;

class TKFVFormPDFPassword : public TQODFrmBorderless {
  Q_OBJECT
 public:
  explicit TKFVFormPDFPassword(QWidget *parent = nullptr);

  // The controller whose saving switch the check box mirrors; the system's by default.
  void SetReader(TKFVPDFReader *reader);

  QLineEdit *EdtPassword = nullptr;
  QCheckBox *CbxSavePassword = nullptr;
  QPushButton *BtnOK = nullptr;
  QPushButton *BtnCancel = nullptr;

 public slots:
  void BtnOKClick();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  TKFVPDFReader *Reader() const;

  QPointer<TKFVPDFReader> FReader;
};
