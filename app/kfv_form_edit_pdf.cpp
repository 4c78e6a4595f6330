/*
 * Implements the edit-document dialog around the record FRecCurrentDocument. GetCurrentDataPDF
 * copies one row of the library grid into the record, and showEvent fills every box and label from
 * it, so the record must be set before showing. "Browse" changes the category through the picker.
 * Save copies the file name, the page read and the category id back into the record, writes it
 * with UpdatePDFDocument, and closes with the confirm result only when that write succeeds.
 */
#include "app/kfv_form_edit_pdf.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"
#include "app/kfv_database.h"
#include "app/kfv_form_browse_category.h"
#include "app/kfv_query_model.h"
#include "app/kfv_system.h"
#include "app/kfv_ui_hooks.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

TKFVFormEditPDF::TKFVFormEditPDF(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormEditPDF"));
  SetTitle(QStringLiteral("EDIT PDF DOCUMENT"));

  auto *column = new QVBoxLayout(PnlContent);
  auto *top = new QFormLayout;
  EdtFilename = new QLineEdit(PnlContent);
  top->addRow(QStringLiteral("Filename"), EdtFilename);
  SdtPageRead = new QSpinBox(PnlContent);
  // Page numbers start at 1; the maximum is set per document on show.
  SdtPageRead->setMinimum(1);
  top->addRow(QStringLiteral("Page Read"), SdtPageRead);
  EdtPathFile = new QLineEdit(PnlContent);
  // The path is shown but cannot be edited.
  EdtPathFile->setEnabled(false);
  top->addRow(QStringLiteral("Path File"), EdtPathFile);
  auto *categoryRow = new QHBoxLayout;
  EdtCategory = new QLineEdit(PnlContent);
  EdtCategory->setEnabled(false);
  categoryRow->addWidget(EdtCategory, 1);
  BtnBrowse = new QPushButton(QStringLiteral("Browse"), PnlContent);
  categoryRow->addWidget(BtnBrowse);
  EdtID = new QLineEdit(PnlContent);
  EdtID->hide();
  categoryRow->addWidget(EdtID);
  top->addRow(QStringLiteral("Category"), categoryRow);
  column->addLayout(top);

  auto *group = new QGroupBox(QStringLiteral("PDF File Information"), PnlContent);
  auto *form = new QFormLayout(group);
  // Each information value is a read-only label whose text can be selected with the mouse.
  auto label = [&](const QString &caption) {
    auto *value = new QLabel(group);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, value);
    return value;
  };
  LblTotalPage = label(QStringLiteral("Total Page"));
  LblFileSize = label(QStringLiteral("File Size"));
  LblTitle = label(QStringLiteral("Title"));
  LblAuthor = label(QStringLiteral("Author"));
  LblSubject = label(QStringLiteral("Subject"));
  LblSubject->setText(QStringLiteral("-"));
  LblCreator = label(QStringLiteral("Creator"));
  LblProducer = label(QStringLiteral("Producer"));
  column->addWidget(group);

  BtnSave = AddFooterButton(QStringLiteral("Save"));
  BtnCancel = AddFooterButton(QStringLiteral("Cancel"));
  SetConfirmButton(BtnSave);

  connect(BtnBrowse, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnBrowseClick(); }); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSaveClick(); }); });
  connect(BtnCancel, &QPushButton::clicked, this, &TKFVFormEditPDF::reject);
  resize(520, 460);
}

void TKFVFormEditPDF::GetCurrentDataPDF(const KfvQueryModel *query, int row) {
  // A null model or an out-of-range row leaves the record as it was.
  if (!query || row < 0 || row >= query->RecordCount()) return;
  KfvReadDocumentRow(query->Rows(), row, FRecCurrentDocument);
  // The document's own column: the first of that name in the grid's join.
  FRecCurrentDocument.IntIDCategory = int(query->FieldByName(row, QStringLiteral("id_mcategory")).toLongLong());
}

void TKFVFormEditPDF::showEvent(QShowEvent *event) {
  const TKFVRecDocumentProperties &r = FRecCurrentDocument;
  EdtFilename->setText(r.StrFilename);
  EdtPathFile->setText(r.StrPathFile);
  // Cleared first so that, without a database, the box does not keep an earlier document's
  // category.
  EdtCategory->clear();
  KfvGuard([&] {
    if (TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr)
      EdtCategory->setText(library->GetNameCategory(r.IntIDCategory));
  });
  EdtID->setText(QString::number(r.IntIDCategory));
  // A document of 0 pages still has page 1 to stand on.
  SdtPageRead->setMaximum(std::max(1, r.IntNumPage));
  SdtPageRead->setValue(r.IntPageRead);
  LblTotalPage->setText(QString::number(r.IntNumPage));
  const TWVGeneralFunctions functions;
  // The size is read from the file on disk at show time, not taken from the record.
  LblFileSize->setText(functions.WVFormatByteSize(functions.WVFileSize(r.StrPathFile)));
  LblTitle->setText(r.StrTitle);
  LblAuthor->setText(r.StrAuthor);
  LblSubject->setText(QStringLiteral("-"));
  LblCreator->setText(r.StrCreator);
  LblProducer->setText(r.StrProducer);
  TQODFrmBorderless::showEvent(event);
}

void TKFVFormEditPDF::BtnBrowseClick() {
  if (!FPicker) FPicker = new TKFVFormBrowseCategory(this);
  // -1 offers every folder; the record's id is updated at once, and Save reads the id again from
  // the hidden box.
  if (FPicker->ChooseInto(BtnBrowse, -1, EdtCategory, EdtID)) FRecCurrentDocument.IntIDCategory = FPicker->FIDCategory;
}

bool TKFVFormEditPDF::SetUpdatedDataPDF() {
  bool ok = false;
  // The hidden box must hold a number; otherwise the record stays unchanged and Save stops.
  const int idCategory = EdtID->text().trimmed().toInt(&ok);
  if (!ok) return false;
  FRecCurrentDocument.StrFilename = EdtFilename->text();
  FRecCurrentDocument.IntPageRead = SdtPageRead->value();
  FRecCurrentDocument.IntIDCategory = idCategory;
  return true;
}

void TKFVFormEditPDF::BtnSaveClick() {
  TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr;
  // The record is updated before the database check, so a failed save leaves the edits in the
  // record and keeps the dialog open.
  if (!SetUpdatedDataPDF() || !library || !library->UpdatePDFDocument(FRecCurrentDocument)) return;
  KfvMsg::Info(QString::fromLatin1(InfoSuccess));
  done(ResultOK);
}

// A shared picker that is destroyed makes FPicker read null, and "Browse" then creates the
// dialog's own picker.
void TKFVFormEditPDF::SetCategoryPicker(TKFVFormBrowseCategory *picker) { FPicker = picker; }
