/*
 * Lets the user pick a PDF file, shows what it holds and registers it in the library under a
 * chosen category. Browsing starts ReadFileInformation, which locks the dialog, reads the file on
 * a worker and posts the result to ApplyFileInformation, which fills both the labels and
 * FRecCurrentDocument and then unlocks. Save and Apply both register that record: Save then
 * closes, while Apply clears the form for another file and emits LibraryChanged. FWorkers counts
 * pending reads, so the destructor waits for them before the dialog is freed.
 */
#include "app/kfv_form_add_pdf.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"
#include "app/kfv_database.h"
#include "app/kfv_form_browse_category.h"
#include "app/kfv_pdf_engine.h"
#include "app/kfv_system.h"
#include "app/kfv_ui_hooks.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shown for an empty information entry and after the form is cleared.
const QString kNoEntry = QStringLiteral("-");

QString EntryText(const QString &value) { return value.isEmpty() ? kNoEntry : value; }

TKFVDatabaseSystem *Library() { return GlobalSystem ? GlobalSystem->Database : nullptr; }

}  // namespace

// What the worker read from the chosen file.
struct TKFVFormAddPDF::TFileInformation {
  bool Ran = false;  // false without the global system object
  QString PathFile;
  int PageCount = 0;
  QString Title, Author, Subject, Creator, Producer;
};

TKFVFormAddPDF::TKFVFormAddPDF(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormAddPDF"));
  SetTitle(QStringLiteral("ADD PDF DOCUMENT"));

  auto *column = new QVBoxLayout(PnlContent);
  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("PDF File"), PnlContent));
  EdtPathFile = new QLineEdit(PnlContent);
  EdtPathFile->setEnabled(false);
  fileRow->addWidget(EdtPathFile, 1);
  BtnBrowsePDF = new QPushButton(QStringLiteral("Browse"), PnlContent);
  fileRow->addWidget(BtnBrowsePDF);
  column->addLayout(fileRow);
  LblLoading = new QLabel(QStringLiteral("Loading..."), PnlContent);
  LblLoading->hide();
  column->addWidget(LblLoading);

  GrpInformation = new QGroupBox(QStringLiteral("PDF File Information"), PnlContent);
  auto *form = new QFormLayout(GrpInformation);
  EdtFilename = new QLineEdit(GrpInformation);
  EdtFilename->setEnabled(false);
  form->addRow(QStringLiteral("Filename"), EdtFilename);
  auto label = [&](const QString &caption, const QString &initial) {
    auto *value = new QLabel(initial, GrpInformation);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, value);
    return value;
  };
  LblTotalPage = label(QStringLiteral("Total Page"), QStringLiteral("0"));
  LblFileSize = label(QStringLiteral("File Size"), QStringLiteral("0 KB"));
  LblTitle = label(QStringLiteral("Title"), kNoEntry);
  LblAuthor = label(QStringLiteral("Author"), kNoEntry);
  LblSubject = label(QStringLiteral("Subject"), kNoEntry);
  LblCreator = label(QStringLiteral("Creator"), kNoEntry);
  LblProducer = label(QStringLiteral("Producer"), kNoEntry);
  column->addWidget(GrpInformation);

  auto *categoryRow = new QHBoxLayout;
  categoryRow->addWidget(new QLabel(QStringLiteral("Category"), PnlContent));
  EdtCategory = new QLineEdit(PnlContent);
  EdtCategory->setEnabled(false);
  categoryRow->addWidget(EdtCategory, 1);
  BtnBrowseCategory = new QPushButton(QStringLiteral("Browse"), PnlContent);
  categoryRow->addWidget(BtnBrowseCategory);
  EdtID = new QLineEdit(PnlContent);
  EdtID->hide();
  categoryRow->addWidget(EdtID);
  column->addLayout(categoryRow);

  BtnApply = AddFooterButton(QStringLiteral("Apply"));
  BtnSave = AddFooterButton(QStringLiteral("Save"));
  BtnCancel = AddFooterButton(QStringLiteral("Cancel"));
  SetConfirmButton(BtnSave);

  connect(BtnBrowsePDF, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnBrowsePDFClick(); }); });
  connect(BtnBrowseCategory, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnBrowseCategoryClick(); }); });
  connect(BtnApply, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnApplyClick(); }); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSaveClick(); }); });
  // Cancel goes through the reject override below, which does nothing while a read is running.
  connect(BtnCancel, &QPushButton::clicked, this, &TKFVFormAddPDF::reject);
  resize(520, 460);
}

// Blocks until the function object of every read has been destroyed, so no worker still holds this
// pointer once the dialog is freed.
TKFVFormAddPDF::~TKFVFormAddPDF() { FWorkers.WaitIdle(); }

std::shared_ptr<IKfvDispatcher> TKFVFormAddPDF::Dispatcher() const {
  // An injected dispatcher is used when one was set; otherwise the shared thread dispatcher.
  return FDispatcher ? FDispatcher : KfvThreadDispatcher();
}

TKFVFormBrowseCategory *TKFVFormAddPDF::Picker() {
  // Created on first use as a child of this dialog, unless SetCategoryPicker supplied one.
  if (!FPicker) FPicker = new TKFVFormBrowseCategory(this);
  return FPicker;
}

void TKFVFormAddPDF::showEvent(QShowEvent *event) {
  QString name;
  KfvGuard([&] {
    if (TKFVDatabaseSystem *library = Library()) name = library->GetNameCategory(1);
  });
  // Every show resets the category to id 1; its name comes from the library, or
  // DefaultCategoryName when there is no library or the name is empty.
  EdtCategory->setText(name.isEmpty() ? QString::fromLatin1(DefaultCategoryName) : name);
  EdtID->setText(QStringLiteral("1"));
  FRecCurrentDocument.IntIDCategory = 1;
  TQODFrmBorderless::showEvent(event);
}

void TKFVFormAddPDF::SetBusy(bool busy) {
  for (QWidget *w : {static_cast<QWidget *>(BtnBrowsePDF), static_cast<QWidget *>(BtnSave),
                     static_cast<QWidget *>(BtnCancel), static_cast<QWidget *>(BtnApply)})
    w->setEnabled(!busy);
  // Nothing may close the dialog while its worker fills it.
  SetCloseLocked(busy);
  GrpInformation->setVisible(!busy);
  LblLoading->setVisible(busy);
}

void TKFVFormAddPDF::BtnBrowsePDFClick() {
  if (Busy()) return;
  const QString chosen = KfvGetOpenFileName(this, QStringLiteral("PDF File (*.pdf)"));
  if (chosen.isEmpty()) return;
  // The absolute path is what gets stored in the record and later registered.
  ReadFileInformation(QFileInfo(chosen).absoluteFilePath());
}

void TKFVFormAddPDF::ReadFileInformation(const QString &path) {
  SetBusy(true);
  std::shared_ptr<IKfvDispatcher> dispatcher = Dispatcher();
  // The dispatcher is captured by value, so it lives as long as the work does; the token travels
  // in the same function object and is released with it.
  dispatcher->RunWorker([this, dispatcher, path, token = FWorkers.Token()] {
    TFileInformation info;
    info.PathFile = path;
    // Without the global system, Ran stays false and the posted result only unlocks the form,
    // leaving everything else unchanged.
    if (GlobalSystem) {
      info.Ran = true;
      try {
        if (std::unique_ptr<IKfvPdfEngine> engine = KfvCreatePdfEngine()) {
          // A protected or damaged file reads as 0 pages and no entries.
          const int handle = engine->DAOpenFile(path, QString());
          // A handle of 0 or less means the file did not open, so the info keeps 0 pages and empty
          // entries.
          if (handle > 0) {
            info.PageCount = std::max(0, engine->DAGetPageCount(handle));
            info.Title = engine->DAGetInformation(handle, QStringLiteral("Title"));
            info.Author = engine->DAGetInformation(handle, QStringLiteral("Author"));
            info.Subject = engine->DAGetInformation(handle, QStringLiteral("Subject"));
            info.Creator = engine->DAGetInformation(handle, QStringLiteral("Creator"));
            info.Producer = engine->DAGetInformation(handle, QStringLiteral("Producer"));
            engine->DACloseFile(handle);
          }
        }
      } catch (...) {
        // Any exception resets every value read so far but keeps the path and Ran, so the file is
        // still shown, as 0 pages with no entries.
        const QString keep = info.PathFile;
        info = TFileInformation{};
        info.Ran = true;
        info.PathFile = keep;
      }
    }
    // The info is copied into the posted step, because the worker's locals are gone by the time
    // the step runs.
    dispatcher->PostToUI(this, [this, info] { ApplyFileInformation(info); });
  });
}

void TKFVFormAddPDF::ApplyFileInformation(const TFileInformation &info) {
  if (info.Ran) {
    const QString name = QFileInfo(info.PathFile).fileName();
    FRecCurrentDocument.StrFilename = name;
    FRecCurrentDocument.StrPathFile = info.PathFile;
    FRecCurrentDocument.IntNumPage = info.PageCount;
    FRecCurrentDocument.StrTitle = info.Title;
    FRecCurrentDocument.StrAuthor = info.Author;
    FRecCurrentDocument.StrCreator = info.Creator;
    FRecCurrentDocument.StrProducer = info.Producer;
    LblTotalPage->setText(QString::number(info.PageCount));
    LblTitle->setText(EntryText(info.Title));
    LblAuthor->setText(EntryText(info.Author));
    LblSubject->setText(EntryText(info.Subject));
    LblCreator->setText(EntryText(info.Creator));
    LblProducer->setText(EntryText(info.Producer));
    EdtPathFile->setText(info.PathFile);
    EdtFilename->setText(name);
    const TWVGeneralFunctions functions;
    // The file size is taken on the UI thread, when the result arrives.
    LblFileSize->setText(functions.WVFormatByteSize(functions.WVFileSize(info.PathFile)));
  }
  // Unlocks whether or not anything was read.
  SetBusy(false);
}

void TKFVFormAddPDF::BtnBrowseCategoryClick() {
  TKFVFormBrowseCategory *picker = Picker();
  // The record's category changes only when ChooseInto returns true, and then it is taken from the
  // picker's FIDCategory.
  if (picker->ChooseInto(BtnBrowseCategory, -1, EdtCategory, EdtID))
    FRecCurrentDocument.IntIDCategory = picker->FIDCategory;
}

bool TKFVFormAddPDF::Register() {
  TKFVDatabaseSystem *library = Library();
  // Without a library the id is 0, which counts as a failure like any id of 0 or less.
  const int id = library ? library->RegisterNewPDFFile(FRecCurrentDocument, FRecCurrentDocument.IntIDCategory) : 0;
  if (id > 0) return true;
  KfvMsg::Error(QString::fromLatin1(ErrEntryData));
  return false;
}

void TKFVFormAddPDF::BtnSaveClick() {
  if (Busy()) return;
  // The path is set only by a completed read, so an empty path means no file has been loaded.
  if (FRecCurrentDocument.StrPathFile.isEmpty()) {
    KfvMsg::Error(QString::fromLatin1(ErrLoadFirst));
    return;
  }
  if (!Register()) return;
  ClearFileInformation();
  done(ResultOK);
}

void TKFVFormAddPDF::BtnApplyClick() {
  if (Busy()) return;
  if (FRecCurrentDocument.StrPathFile.isEmpty()) {
    KfvMsg::Error(QString::fromLatin1(ErrBrowseFirst));
    return;
  }
  if (!Register()) return;
  KfvMsg::Info(QString::fromLatin1(InfoEntrySuccess));
  // Only Apply emits LibraryChanged; Save reports through the dialog's ResultOK instead.
  emit LibraryChanged();
  ClearFileInformation();
}

void TKFVFormAddPDF::reject() {
  // Refused while busy, so no reject path can end the dialog during a read.
  if (Busy()) return;
  ClearFileInformation();
  TQODFrmBorderless::reject();
}

void TKFVFormAddPDF::ClearFileInformation() {
  for (QLabel *l : {LblTitle, LblAuthor, LblSubject, LblCreator, LblProducer}) l->setText(kNoEntry);
  LblTotalPage->setText(QStringLiteral("0"));
  LblFileSize->setText(QStringLiteral("0 KB"));
  EdtPathFile->clear();
  EdtFilename->clear();
  TKFVRecDocumentProperties &r = FRecCurrentDocument;
  r.StrTitle.clear();
  r.StrAuthor.clear();
  r.StrCreator.clear();
  r.StrProducer.clear();
  r.StrFilename.clear();
  r.StrPathFile.clear();
  r.IntPageRead = 0;
  r.IntNumPage = 0;
  // IntIDCategory is kept, so Apply can register several files into one category; showEvent resets
  // it to 1.
  r.IntIDFile = 0;
}

// The picker is stored as given, without reparenting, and is used instead of creating one.
void TKFVFormAddPDF::SetCategoryPicker(TKFVFormBrowseCategory *picker) { FPicker = picker; }
