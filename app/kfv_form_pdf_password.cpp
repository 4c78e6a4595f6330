/*
 * Builds a dialog for a masked password with a save-password check box that mirrors a reader's
 * saving switch. On each showing the box takes the reader's current setting, and the password
 * field gets focus with its text selected. On OK the box's state is written back to the reader
 * before the dialog closes with ResultOK. The reader is the one given to SetReader while it lives,
 * otherwise the global system's.
 */
#include "app/kfv_form_pdf_password.h"

#include "app/kfv_pdf_reader.h"
#include "app/kfv_system.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TKFVFormPDFPassword::TKFVFormPDFPassword(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormPDFPassword"));
  SetTitle(QStringLiteral("PASSWORD FORM"));

  auto *form = new QFormLayout(PnlContent);
  EdtPassword = new QLineEdit(PnlContent);
  EdtPassword->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Password"), EdtPassword);
  CbxSavePassword = new QCheckBox(QStringLiteral("Save Password"), PnlContent);
  form->addRow(QString(), CbxSavePassword);

  BtnOK = AddFooterButton(QStringLiteral("OK"));
  BtnCancel = AddFooterButton(QStringLiteral("Cancel"));
  SetConfirmButton(BtnOK);
  BtnOK->setDefault(true);
  connect(BtnOK, &QPushButton::clicked, this, &TKFVFormPDFPassword::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TKFVFormPDFPassword::reject);
  resize(340, 150);
}

// A reader given to SetReader that has since been destroyed reads as null through the QPointer, so
// the lookup falls back to the system's reader. With no system the result is null, and callers
// then leave the check box and switch alone.
TKFVPDFReader *TKFVFormPDFPassword::Reader() const {
  if (FReader) return FReader;
  return GlobalSystem ? GlobalSystem->PDFReader : nullptr;
}

void TKFVFormPDFPassword::showEvent(QShowEvent *event) {
  if (const TKFVPDFReader *reader = Reader()) CbxSavePassword->setChecked(reader->BoolSavePassword());
  // The previous text stays, selected, so that typing replaces it.
  EdtPassword->selectAll();
  EdtPassword->setFocus();
  TQODFrmBorderless::showEvent(event);
}

void TKFVFormPDFPassword::BtnOKClick() {
  // Cancel goes through reject and never writes the switch, so only OK changes the reader's
  // setting.
  if (TKFVPDFReader *reader = Reader()) reader->SetBoolSavePassword(CbxSavePassword->isChecked());
  done(ResultOK);
}

void TKFVFormPDFPassword::SetReader(TKFVPDFReader *reader) { FReader = reader; }
