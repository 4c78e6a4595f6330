#pragma once
// The add-document dialog: a PDF file is chosen, its information is read on a
// worker, and the document is registered in the library in a chosen category.

#include "app/kfv_data_types.h"
#include "app/kfv_dispatcher.h"
#include "app/kfv_form_borderless.h"

#include <QPointer>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKFVFormBrowseCategory;

class TKFVFormAddPDF : public TQODFrmBorderless {
  Q_OBJECT
 public:
  static constexpr const char *ErrLoadFirst = "Load PDF File first!";
  static constexpr const char *ErrBrowseFirst = "Browse PDF File first!";
  static constexpr const char *ErrEntryData = "Error entry data, maybe file already exists";
  static constexpr const char *InfoEntrySuccess = "Entry data success";
  // Shown when the library cannot name category 1.
  static constexpr const char *DefaultCategoryName = "Unclasssified";

  explicit TKFVFormAddPDF(QWidget *parent = nullptr);
  ~TKFVFormAddPDF() override;  // waits for the reading worker

  void SetDispatcher(std::shared_ptr<IKfvDispatcher> dispatcher) { FDispatcher = std::move(dispatcher); }
  // The picker shared by the application's dialogs; without one the dialog makes its own.
  void SetCategoryPicker(TKFVFormBrowseCategory *picker);
  // The reading worker runs.
  bool Busy() const { return CloseLocked(); }

  // Entries back to "-", counts to 0, both boxes and the record's file fields
  // emptied; the category stays.
  void ClearFileInformation();

  TKFVRecDocumentProperties FRecCurrentDocument;

  QLineEdit *EdtPathFile = nullptr;
  QPushButton *BtnBrowsePDF = nullptr;
  QLabel *LblLoading = nullptr;
  QGroupBox *GrpInformation = nullptr;
  QLineEdit *EdtFilename = nullptr;
  QLabel *LblTotalPage = nullptr;
  QLabel *LblFileSize = nullptr;
  QLabel *LblTitle = nullptr;
  QLabel *LblAuthor = nullptr;
  QLabel *LblSubject = nullptr;
  QLabel *LblCreator = nullptr;
  QLabel *LblProducer = nullptr;
  QLineEdit *EdtCategory = nullptr;
  QPushButton *BtnBrowseCategory = nullptr;
  QLineEdit *EdtID = nullptr;  // hidden
  QPushButton *BtnApply = nullptr;
  QPushButton *BtnSave = nullptr;
  QPushButton *BtnCancel = nullptr;

 signals:
  // "Apply" registered a document: the main window refreshes its library grid.
  void LibraryChanged();

 public slots:
  void BtnBrowsePDFClick();
  void BtnBrowseCategoryClick();
  void BtnSaveClick();
  void BtnApplyClick();
  void reject() override;  // "Cancel" and Esc

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  struct TFileInformation;
  void ReadFileInformation(const QString &path);
  void ApplyFileInformation(const TFileInformation &info);
  void SetBusy(bool busy);
  // Registers the record; true on success, else the error box.
  bool Register();
  TKFVFormBrowseCategory *Picker();
  std::shared_ptr<IKfvDispatcher> Dispatcher() const;

  QPointer<TKFVFormBrowseCategory> FPicker;
  std::shared_ptr<IKfvDispatcher> FDispatcher;
  KfvWorkerGroup FWorkers;
};
