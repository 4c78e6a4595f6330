#pragma once
// The folder search and import dialog: scans a folder and its sub-folders for
// PDF files on one worker, lists them, and imports the selected ones into the
// library (category 2) on another.

#include "app/kfv_dispatcher.h"
#include "app/kfv_form_borderless.h"

#include <QStringList>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TKFVFormSearch : public TQODFrmBorderless {
  Q_OBJECT
 public:
  static constexpr const char *ErrDirectoryNotExist = "Directory not exist!";
  static constexpr const char *ErrSelectFirst = "You must select PDF file first!";
  static constexpr int ImportCategory = 2;

  explicit TKFVFormSearch(QWidget *parent = nullptr);
  ~TKFVFormSearch() override;  // waits for the dialog's workers

  // Tests run the workers synchronously or step by step.
  void SetDispatcher(std::shared_ptr<IKfvDispatcher> dispatcher) { FDispatcher = std::move(dispatcher); }
  // A scan or an import runs.
  bool Busy() const { return CloseLocked(); }

  QLineEdit *EdtDirectory = nullptr;
  QPushButton *BtnBrowseDirectory = nullptr;
  QPushButton *BtnSearch = nullptr;
  QProgressBar *PgbProgressSearch = nullptr;
  QLabel *LblPathProgress = nullptr;
  QLabel *LblNumberFound = nullptr;
  QTableWidget *LvwFileFound = nullptr;
  QPushButton *BtnSelectAll = nullptr;
  QPushButton *BtnUnselectAll = nullptr;
  QProgressBar *PgbProgressImport = nullptr;
  QPushButton *BtnImport = nullptr;
  QPushButton *BtnOK = nullptr;

 signals:
  // An import ended: the main window refreshes its library grid.
  void LibraryChanged();

 public slots:
  void BtnBrowseDirectoryClick();
  void BtnSearchClick();
  void BtnSelectAllClick();
  void BtnUnselectAllClick();
  void BtnImportClick();
  void BtnOKClick();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  struct TScanBatch;
  void SetBusy(bool busy);
  void SearchMarquee(bool running);
  void ApplyScanBatch(const TScanBatch &batch);
  std::shared_ptr<IKfvDispatcher> Dispatcher() const;

  std::shared_ptr<IKfvDispatcher> FDispatcher;
  KfvWorkerGroup FWorkers;
};
