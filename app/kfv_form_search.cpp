/*
 * Lets the user pick a folder, scans it on a worker thread, and streams the files it finds into a
 * two-column table. The selected rows' paths are then imported on a second worker. Worker code
 * never touches widgets: each UI change is posted through the dispatcher's PostToUI and runs on
 * the UI thread. SetBusy disables the controls and locks closing for the whole run, and Busy reads
 * that same lock. So a second scan or import, OK and the reset in showEvent are refused until the
 * worker's last post clears it. The destructor waits for FWorkers to go idle, and tests can
 * replace the dispatcher.
 */
#include "app/kfv_form_search.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/batch_execute.h"
#include "app/kfv_folder_search.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const QString kSearchCaption = QStringLiteral("Search Now");
const QString kSearchBusy = QStringLiteral("Please Wait...");
const QString kImportBusy = QStringLiteral("Please Wait..");
// After an import the caption comes back without its first trailing blank.
const QString kImportDone = QStringLiteral("Import PDF File");
// The status label shows at most 50 UTF-16 code units of a file name.
constexpr int kProgressNameLength = 50;
// A batch is posted once 100 files have gathered or 40 ms have passed since the last post,
// whichever comes first. For example, 250 files found within 10 ms go out as 100 and 100, and the
// remaining 50 ride with the final post.
constexpr auto kBatchInterval = std::chrono::milliseconds(40);
constexpr size_t kBatchFiles = 100;

// The name is cut to 50 code units and a trailing high surrogate is dropped, so a character
// outside the BMP split at the cut is removed rather than left as half a pair. "..." is always
// appended, even to a short name.
QString ProgressText(const QString &name) {
  QString head = name.left(kProgressNameLength);
  if (!head.isEmpty() && head.back().isHighSurrogate()) head.chop(1);
  return head + QStringLiteral("...");
}

// Scans and imports poll the worker registry's cancel flag, so they stop only when the registry
// requests cancellation, not through any control in this dialog.
bool ShutdownRequested() { return KfvWorkerRegistry::Instance().CancelRequested(); }

}  // namespace

// What the scan found since its last report to the UI thread.
struct TKFVFormSearch::TScanBatch {
  // The files found since the previous post; the posted copy keeps them after this list is
  // cleared.
  std::vector<TKfvFoundFile> Files;
  // The scan's running total, which is not Files.size(); it is kept across posts so the label
  // never goes back.
  int Count = 0;
  // True only in the final post, which tells ApplyScanBatch to put the dialog back to idle.
  bool Finished = false;
};

TKFVFormSearch::TKFVFormSearch(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormSearch"));
  SetTitle(QStringLiteral("SEARCH PDF FILE"));

  auto *grid = new QGridLayout(PnlContent);
  grid->addWidget(new QLabel(QStringLiteral("Directory"), PnlContent), 0, 0);
  EdtDirectory = new QLineEdit(PnlContent);
  EdtDirectory->setReadOnly(true);
  grid->addWidget(EdtDirectory, 0, 1);
  BtnBrowseDirectory = new QPushButton(QStringLiteral("Browse"), PnlContent);
  grid->addWidget(BtnBrowseDirectory, 0, 2);

  BtnSearch = new QPushButton(kSearchCaption, PnlContent);
  grid->addWidget(BtnSearch, 1, 0);
  PgbProgressSearch = new QProgressBar(PnlContent);
  PgbProgressSearch->setTextVisible(false);
  grid->addWidget(PgbProgressSearch, 1, 1, 1, 2);

  auto *status = new QHBoxLayout;
  status->addWidget(new QLabel(QStringLiteral("Path Search : "), PnlContent));
  LblPathProgress = new QLabel(QStringLiteral("-"), PnlContent);
  status->addWidget(LblPathProgress, 1);
  status->addWidget(new QLabel(QStringLiteral("Files Found"), PnlContent));
  LblNumberFound = new QLabel(QStringLiteral("0"), PnlContent);
  status->addWidget(LblNumberFound);
  grid->addLayout(status, 2, 0, 1, 3);

  LvwFileFound = new QTableWidget(0, 2, PnlContent);
  LvwFileFound->setHorizontalHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Path File")});
  LvwFileFound->setSelectionBehavior(QAbstractItemView::SelectRows);
  LvwFileFound->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LvwFileFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvwFileFound->setShowGrid(true);
  LvwFileFound->verticalHeader()->hide();
  LvwFileFound->setColumnWidth(0, 150);
  LvwFileFound->setColumnWidth(1, 350);
  LvwFileFound->horizontalHeader()->setStretchLastSection(true);
  grid->addWidget(LvwFileFound, 3, 0, 1, 3);

  auto *selection = new QHBoxLayout;
  BtnSelectAll = new QPushButton(QStringLiteral("Select All"), PnlContent);
  BtnUnselectAll = new QPushButton(QStringLiteral("Unselect All"), PnlContent);
  selection->addWidget(BtnSelectAll);
  selection->addWidget(BtnUnselectAll);
  selection->addStretch(1);
  grid->addLayout(selection, 4, 0, 1, 3);

  auto *footer = new QHBoxLayout(PnlFooter);
  PgbProgressImport = new QProgressBar(PnlFooter);
  PgbProgressImport->setRange(0, 100);
  PgbProgressImport->setValue(0);
  footer->addWidget(PgbProgressImport, 1);
  BtnImport = new QPushButton(QStringLiteral("Import PDF File "), PnlFooter);
  footer->addWidget(BtnImport);
  BtnOK = new QPushButton(QStringLiteral("OK"), PnlFooter);
  footer->addWidget(BtnOK);

  connect(BtnBrowseDirectory, &QPushButton::clicked, this, &TKFVFormSearch::BtnBrowseDirectoryClick);
  connect(BtnSearch, &QPushButton::clicked, this, &TKFVFormSearch::BtnSearchClick);
  connect(BtnSelectAll, &QPushButton::clicked, this, &TKFVFormSearch::BtnSelectAllClick);
  connect(BtnUnselectAll, &QPushButton::clicked, this, &TKFVFormSearch::BtnUnselectAllClick);
  connect(BtnImport, &QPushButton::clicked, this, &TKFVFormSearch::BtnImportClick);
  connect(BtnOK, &QPushButton::clicked, this, &TKFVFormSearch::BtnOKClick);
  // Leaves the search bar at 0 on a 0..1 range until a scan starts.
  SearchMarquee(false);
  resize(640, 480);
}

// Worker closures capture this and post back to it, so the dialog waits for them before its
// members go away.
TKFVFormSearch::~TKFVFormSearch() { FWorkers.WaitIdle(); }

std::shared_ptr<IKfvDispatcher> TKFVFormSearch::Dispatcher() const {
  return FDispatcher ? FDispatcher : KfvThreadDispatcher();
}

void TKFVFormSearch::showEvent(QShowEvent *event) {
  // Only an idle dialog clears the directory and the list, so reopening it during a scan keeps the
  // running results.
  if (!Busy()) {
    SearchMarquee(false);
    EdtDirectory->clear();
    LvwFileFound->setRowCount(0);
  }
  TQODFrmBorderless::showEvent(event);
}

void TKFVFormSearch::SearchMarquee(bool running) {
  // A range of 0..0 is Qt's marquee; paused, the bar stands at 0.
  PgbProgressSearch->setRange(0, running ? 0 : 1);
  PgbProgressSearch->setValue(0);
}

void TKFVFormSearch::SetBusy(bool busy) {
  for (QWidget *w : std::initializer_list<QWidget *>{BtnSearch, BtnOK, BtnImport, LvwFileFound, BtnBrowseDirectory,
                                                     EdtDirectory, BtnSelectAll, BtnUnselectAll})
    w->setEnabled(!busy);
  // Busy() reads this lock, so it must be set before a worker starts and cleared only in that
  // worker's final posted step.
  SetCloseLocked(busy);
}

void TKFVFormSearch::BtnBrowseDirectoryClick() {
  const QString chosen = QFileDialog::getExistingDirectory(this, QString(), EdtDirectory->text());
  if (!chosen.isEmpty()) EdtDirectory->setText(chosen);
}

void TKFVFormSearch::BtnSearchClick() {
  if (Busy()) return;
  const QString folder = EdtDirectory->text();
  // An empty or missing directory shows an error and leaves the previous results and the idle
  // state as they were.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    KfvMsg::Error(QString::fromLatin1(ErrDirectoryNotExist));
    return;
  }
  LvwFileFound->setRowCount(0);
  BtnSearch->setText(kSearchBusy);
  SetBusy(true);
  SearchMarquee(true);

  std::shared_ptr<IKfvDispatcher> dispatcher = Dispatcher();
  // The closure holds the dispatcher's shared pointer for its later posts, a copy of the folder
  // path, and an FWorkers token for as long as it runs.
  dispatcher->RunWorker([this, dispatcher, folder, token = FWorkers.Token()] {
    // Rows reach the list while the scan goes on, a batch at a time.
    TScanBatch batch;
    auto last = std::chrono::steady_clock::now();
    // The batch is captured by value in the posted closure, so clearing Files right afterwards
    // cannot empty the posted copy. Count is not reset, so the next batch carries the total on.
    auto flush = [&](bool finished) {
      batch.Finished = finished;
      dispatcher->PostToUI(this, [this, batch] { ApplyScanBatch(batch); });
      batch.Files.clear();
      last = std::chrono::steady_clock::now();
    };
    TKfvScanEvents events;
    events.OnFile = [&](const TKfvFoundFile &file, int count) {
      batch.Files.push_back(file);
      batch.Count = count;
      // Also within one large folder.
      if (batch.Files.size() >= kBatchFiles || std::chrono::steady_clock::now() - last >= kBatchInterval) flush(false);
    };
    // A count report without a file refreshes the total but posts only when 40 ms have passed, so
    // the label keeps moving while no files arrive.
    events.OnCount = [&](int count) {
      batch.Count = count;
      if (std::chrono::steady_clock::now() - last >= kBatchInterval) flush(false);
    };
    events.Cancelled = ShutdownRequested;
    try {
      // On a normal end the scan's return value becomes the final count shown.
      batch.Count = KfvScanFolder(folder, 0, events);
    } catch (...) {
      // What was found so far stays listed.
    }
    // This runs after success, cancellation or an exception alike, so the idle state always comes
    // back, even when the final batch holds no files.
    flush(true);
  });
}

void TKFVFormSearch::ApplyScanBatch(const TScanBatch &batch) {
  for (const TKfvFoundFile &file : batch.Files) {
    const int row = LvwFileFound->rowCount();
    LvwFileFound->insertRow(row);
    LvwFileFound->setItem(row, 0, new QTableWidgetItem(file.FileName));
    LvwFileFound->setItem(row, 1, new QTableWidgetItem(file.PathFile));
  }
  // The label shows the last name in the batch; a batch that carries only a count leaves it as it
  // was.
  if (!batch.Files.empty()) LblPathProgress->setText(ProgressText(batch.Files.back().FileName));
  LblNumberFound->setText(QString::number(batch.Count));
  // Only the final batch restores the caption, the paused bar, the label and the enabled controls.
  if (batch.Finished) {
    SearchMarquee(false);
    LblPathProgress->setText(QStringLiteral("-"));
    BtnSearch->setText(kSearchCaption);
    SetBusy(false);
  }
}

void TKFVFormSearch::BtnSelectAllClick() { LvwFileFound->selectAll(); }

void TKFVFormSearch::BtnUnselectAllClick() { LvwFileFound->clearSelection(); }

void TKFVFormSearch::BtnImportClick() {
  if (Busy()) return;
  PgbProgressImport->setValue(0);
  std::vector<int> rows;
  // selectedRows returns rows in selection order; sorting passes the paths to the import in table
  // order.
  for (const QModelIndex &index : LvwFileFound->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty()) {
    KfvMsg::Error(QString::fromLatin1(ErrSelectFirst));
    return;
  }
  std::sort(rows.begin(), rows.end());
  QStringList paths;
  for (int row : rows)
    if (const QTableWidgetItem *item = LvwFileFound->item(row, 1)) paths << item->text();
  BtnImport->setText(kImportBusy);
  SetBusy(true);

  std::shared_ptr<IKfvDispatcher> dispatcher = Dispatcher();
  dispatcher->RunWorker([this, dispatcher, paths, token = FWorkers.Token()] {
    TKfvImportEvents events;
    // Each percentage is posted separately, and the bar takes it on the UI thread.
    events.OnProgress = [&](int percent) {
      dispatcher->PostToUI(this, [this, percent] { PgbProgressImport->setValue(percent); });
    };
    events.Cancelled = ShutdownRequested;
    try {
      KfvImportFiles(paths, ImportCategory, events);
    } catch (...) {
      // The rows registered so far stay.
    }
    // Posted even after a cancelled or failed import, so the library is refreshed with whatever
    // was registered and the dialog is unlocked.
    dispatcher->PostToUI(this, [this] {
      emit LibraryChanged();
      BtnImport->setText(kImportDone);
      SetBusy(false);
    });
  });
}

void TKFVFormSearch::BtnOKClick() {
  // OK does nothing while a scan or an import runs, so the dialog cannot close under a worker.
  if (!Busy()) done(ResultOK);
}
