#pragma once
// The edit-document dialog: a library row's name, page read and category.

#include "app/kfv_data_types.h"
#include "app/kfv_form_borderless.h"

#include <QPointer>

class KfvQueryModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TKFVFormBrowseCategory;

class TKFVFormEditPDF : public TQODFrmBorderless {
  Q_OBJECT
 public:
  static constexpr const char *InfoSuccess = "Edit data PDF file success!.";

  explicit TKFVFormEditPDF(QWidget *parent = nullptr);

  void SetCategoryPicker(TKFVFormBrowseCategory *picker);
  // Copies row `row` of the library grid's query into the record.
  void GetCurrentDataPDF(const KfvQueryModel *query, int row);
  // The record takes the boxes' name, page and category id; false when the id
  // box holds no number.
  bool SetUpdatedDataPDF();

  TKFVRecDocumentProperties FRecCurrentDocument;

  QLineEdit *EdtFilename = nullptr;
  QSpinBox *SdtPageRead = nullptr;
  QLineEdit *EdtPathFile = nullptr;
  QLineEdit *EdtCategory = nullptr;
  QPushButton *BtnBrowse = nullptr;
  QLineEdit *EdtID = nullptr;  // hidden
  QLabel *LblTotalPage = nullptr;
  QLabel *LblFileSize = nullptr;
  QLabel *LblTitle = nullptr;
  QLabel *LblAuthor = nullptr;
  QLabel *LblSubject = nullptr;
  QLabel *LblCreator = nullptr;
  QLabel *LblProducer = nullptr;
  QPushButton *BtnSave = nullptr;
  QPushButton *BtnCancel = nullptr;

 public slots:
  void BtnBrowseClick();
  void BtnSaveClick();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  QPointer<TKFVFormBrowseCategory> FPicker;
};
