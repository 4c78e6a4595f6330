#include "app/kfv_pdf_reader.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_database.h"
#include "app/kfv_latency_log.h"
#include "app/kfv_page_picture.h"
#include "app/kfv_pdf_engine.h"
#include "app/kfv_system.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPageRanges>
#include <QPixmap>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <exception>

namespace {

constexpr int kRenderPNG = 5;
constexpr int kCodeCouldNotOpen = 401;
constexpr int kCodeBadPassword = 404;
constexpr int kCodeBadStructure = 409;
constexpr int kCodePrintRefused = 403;
// A page bitmap may hold up to 2^28 pixels; its decoded picture must fit.
constexpr int kPictureLimitMB = 1100;

bool IsRegularFile(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

QString FileNameOf(const QString &path) { return QFileInfo(path).fileName(); }

TKFVDatabaseSystem *Library() { return GlobalSystem ? GlobalSystem->Database : nullptr; }

// The library knows documents by file name alone. A record whose path names
// another file that still exists belongs to that file: this one of the same
// name neither takes its page, zoom and password nor writes over them. A
// record whose file is gone is taken as this file's, moved.
bool RecordOfAnotherFile(const TKFVRecDocumentProperties &stored, const QString &path) {
  const QFileInfo recorded(stored.StrPathFile);
  if (stored.StrPathFile.isEmpty() || !recorded.isFile()) return false;
  return recorded.canonicalFilePath() != QFileInfo(path).canonicalFilePath();
}

// The engine's reason as a sentence: a full stop unless it has one (the print
// system's own messages end with theirs).
QString KfvSentence(const QString &reason) {
  return reason.endsWith(QLatin1Char('.')) ? reason : reason + QLatin1Char('.');
}

struct TDocumentFields {
  QString Title, Author, Creator, Producer;
  int CurrentPage = 1;
  int PageCount = 0;
  QString FileName;
  QString Password;
  bool SavePassword = true;
};

void FillDocumentRecord(TKFVRecDocumentProperties &record, const TDocumentFields &d) {
  record.StrTitle = d.Title;
  record.StrAuthor = d.Author;
  record.StrCreator = d.Creator;
  record.StrProducer = d.Producer;
  record.IntPageRead = d.CurrentPage;
  record.IntNumPage = d.PageCount;
  record.StrPathFile = d.FileName;
  record.StrFilename = FileNameOf(d.FileName);
  record.StrPassword = d.SavePassword ? d.Password : QString();
}

}  // namespace

struct TKFVPDFReader::TShownDocument {
  std::unique_ptr<IKfvPdfEngine> Engine;
  int Handle = 0;
  QString FileName, Password;
  ~TShownDocument() {
    try {
      if (Engine && Handle > 0) Engine->DACloseFile(Handle);
    } catch (...) {
      // The facade goes with it.
    }
  }
};

int KfvClampZoomIndex(int zoomIndex) { return std::clamp(zoomIndex, 0, int(ZoomPercentages.size()) - 1); }

int KfvZoomDpi(int zoomIndex) { return ZoomPercentages[size_t(KfvClampZoomIndex(zoomIndex))] * 96 / 100; }

std::vector<TKfvPageRange> KfvPrintPageRanges(bool allPages, const std::vector<TKfvPageRange> &ranges) {
  if (allPages) return {};
  return ranges;
}

QSize KfvPageViewSize(const QScrollArea *box, const QSize &content) {
  // The viewport without scroll bars, less each bar the content makes appear;
  // a bar that appears can make the other one needed.
  const QSize full = box->maximumViewportSize();
  const bool overlaid = box->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, box);
  const int barWidth = overlaid ? 0 : box->verticalScrollBar()->sizeHint().width();
  const int barHeight = overlaid ? 0 : box->horizontalScrollBar()->sizeHint().height();
  const bool vAsNeeded = box->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
  const bool hAsNeeded = box->horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
  bool vBar = false, hBar = false;
  for (int pass = 0; pass < 3; ++pass) {
    vBar = vAsNeeded && content.height() > full.height() - (hBar ? barHeight : 0);
    hBar = hAsNeeded && content.width() > full.width() - (vBar ? barWidth : 0);
  }
  return {full.width() - (vBar ? barWidth : 0), full.height() - (hBar ? barHeight : 0)};
}

QString KfvCommandLineDocument(const QStringList &arguments) {
  if (arguments.isEmpty() || arguments.first().isEmpty()) return {};
  const QFileInfo info(arguments.first());
  return info.isFile() ? info.absoluteFilePath() : QString();
}

TKFVPDFReader::TKFVPDFReader(QObject *parent) : QObject(parent) {
  static const bool limitSet = [] {
    QImageReader::setAllocationLimit(kPictureLimitMB);
    return true;
  }();
  (void)limitSet;
}

TKFVPDFReader::~TKFVPDFReader() {
  // A worker posts to this object until its last step; wait for it, and the
  // posted results are dropped with the object.
  StopDrawingAhead();
  FWorkers.WaitIdle();
}

std::shared_ptr<IKfvDispatcher> TKFVPDFReader::Dispatcher() const {
  return FDispatcher ? FDispatcher : KfvThreadDispatcher();
}

void TKFVPDFReader::SetDrawAhead(bool on) {
  FDrawAheadOn = on;
  if (on) {
    StartDrawAhead();
  } else {
    // A page the user waits for is drawn to its end.
    if (FAhead && !FAhead->Wanted) FAhead->Stop->store(true);
    FDrawn.clear();
  }
}

void TKFVPDFReader::SetPreview(QLabel *imgPreview, QScrollArea *sbPreview) {
  FImgPreview = imgPreview;
  FSbPreview = sbPreview;
}

// ---- opening ----

bool TKFVPDFReader::LoadPDF(const QString &StrFilename, const QString &StrPassword) {
  if (FStillRender || FLoading) return false;
  if (!IsRegularFile(StrFilename)) {
    KfvMsg::Error(QString::fromLatin1(ErrFileNotExists));
    return false;
  }
  FFilename = QFileInfo(StrFilename).absoluteFilePath();
  FPassword = StrPassword;
  ClearPreview();
  FLoading = true;  // also through the password prompts, whose dialogs run nested event loops
  FStoredPasswordPending = true;
  FPasswordTyped = false;
  CheckErrorBeforeLoad();
  FStoredPasswordPending = false;

  const TLoadRequest request{FFilename,         FPassword,      FCurrentZoomIndex,
                             FBoolSavePassword, FPasswordTyped, FImgPreview && FSbPreview};
  const uint64_t generation = FGeneration;
  std::shared_ptr<IKfvDispatcher> dispatcher = Dispatcher();
  dispatcher->RunWorker([this, dispatcher, request, generation, token = FWorkers.Token()] {
    TLoadResult result;
    try {
      result = LoadDocumentThread(request);
    } catch (...) {
      result = TLoadResult{};
      result.Ran = true;
      result.ZoomIndex = request.ZoomIndex;
    }
    dispatcher->PostToUI(this, [this, generation, result] { ApplyLoad(generation, result); });
  });
  return true;
}

void TKFVPDFReader::CheckErrorBeforeLoad() {
  if (!IsRegularFile(FFilename)) return;
  if (FStoredPasswordPending) {
    FStoredPasswordPending = false;
    TKFVDatabaseSystem *library = Library();
    TKFVRecDocumentProperties stored;
    if (library && library->GetPDFDocumentProperties(FileNameOf(FFilename), stored) &&
        !RecordOfAnotherFile(stored, FFilename) && !stored.StrPassword.isEmpty())
      FPassword = stored.StrPassword;
  }
  int code = 0;
  {
    std::unique_ptr<IKfvPdfEngine> engine = KfvCreatePdfEngine();
    if (!engine) return;
    try {
      if (engine->DAOpenFile(FFilename, FPassword) > 0) return;  // freeing the facade closes the file
      code = engine->LastErrorCode();
    } catch (...) {
      code = kCodeCouldNotOpen;
    }
  }
  if (code == kCodeCouldNotOpen || code == kCodeBadStructure)
    KfvMsg::Error(QString::fromLatin1(ErrCorrupted));
  else if (code == kCodeBadPassword)
    KfvMsg::Error(QString::fromLatin1(ErrNeedPassword));
  if (code == kCodeBadPassword && FOnPromptPassword) FOnPromptPassword(this);
}

TKFVPDFReader::TLoadResult TKFVPDFReader::LoadDocumentThread(const TLoadRequest &request) {
  TLoadResult result;
  result.ZoomIndex = request.ZoomIndex;
  if (!GlobalSystem) return result;
  result.Ran = true;
  bool opened = false;
  if (std::unique_ptr<IKfvPdfEngine> engine = KfvCreatePdfEngine()) {
    try {
      // The file may stay open for the renders; other opens must still read it.
      engine->SetDAOpenReadOnly(true);
      const int handle = engine->DAOpenFile(request.FileName, request.Password);
      opened = handle > 0;
      // The page shown next is rendered by this facade, the file still open.
      const bool keep = opened && request.Render;
      result.CurrentPage = 1;
      result.PageCount = std::max(0, engine->DAGetPageCount(handle));
      result.Author = engine->DAGetInformation(handle, QStringLiteral("Author"));
      result.Title = engine->DAGetInformation(handle, QStringLiteral("Title"));
      result.Creator = engine->DAGetInformation(handle, QStringLiteral("Creator"));
      result.Producer = engine->DAGetInformation(handle, QStringLiteral("Producer"));
      result.CurrentPage = engine->SelectedPage();
      if (keep) {
        result.Shown = std::make_shared<TShownDocument>();
        result.Shown->FileName = request.FileName;
        result.Shown->Password = request.Password;
        result.Shown->Handle = handle;
        result.Shown->Engine = std::move(engine);
      } else {
        engine->DACloseFile(handle);
      }
    } catch (...) {
      // Read as a file that did not open.
    }
  }

  const QString name = FileNameOf(request.FileName);
  TKFVDatabaseSystem *library = Library();
  TKFVRecDocumentProperties stored;
  const bool known = library && library->GetPDFDocumentProperties(name, stored);
  // A namesake's record leaves this file without one (id 0): nothing of it is stored.
  if (known && !RecordOfAnotherFile(stored, request.FileName)) {
    // The password stays the one the trial open ended with. One that opened
    // the file in place of the stored one is remembered when it is to be saved.
    result.DocID = stored.IntIDFile;
    result.CurrentPage = stored.IntPageRead;
    result.ZoomIndex = KfvClampZoomIndex(stored.IntZoom);
    // Taken over from a file that is gone: the record follows it here, so the
    // grids open this file and the old path, should it come back, is a namesake.
    if (!QFileInfo(stored.StrPathFile).isFile()) library->UpdatePathFile(stored.IntIDFile, request.FileName);
    if (opened && request.PasswordTyped && request.SavePassword && request.Password != stored.StrPassword)
      library->UpdatePassword(stored.IntIDFile, request.Password);
    // Registered when the file did not open (a cancelled password, a damaged
    // copy): no pages and no entries, for good unless they are filled in now.
    if (opened && stored.IntNumPage <= 0 && result.PageCount > 0) {
      TKFVRecDocumentProperties read;
      FillDocumentRecord(read, {result.Title, result.Author, result.Creator, result.Producer, 1, result.PageCount,
                                request.FileName, QString(), false});
      read.IntIDFile = stored.IntIDFile;
      library->UpdateFileInformation(read);
    }
  } else if (library && !known) {
    TKFVRecDocumentProperties record;
    FillDocumentRecord(record, {result.Title, result.Author, result.Creator, result.Producer, result.CurrentPage,
                                result.PageCount, request.FileName, request.Password, request.SavePassword});
    result.DocID = library->RegisterNewPDFFile(record, 1);
  }
  // A stored page outside the document (the file was replaced) opens at its nearest page.
  if (result.PageCount > 0)
    result.CurrentPage = std::clamp(result.CurrentPage, 1, result.PageCount);
  else
    result.CurrentPage = std::max(1, result.CurrentPage);
  if (library && result.DocID > 0) library->RegisterOpenedDocToHistory(result.DocID);

  if (request.Render)
    result.Picture = RenderPage(result.Shown, request.FileName, request.Password, result.CurrentPage, result.ZoomIndex);
  return result;
}

void TKFVPDFReader::ApplyLoad(uint64_t generation, const TLoadResult &result) {
  FLoading = false;
  if (generation == FGeneration && result.Ran) {
    FPageCount = result.PageCount;
    FCurrentPage = result.CurrentPage;
    FCurrentZoomIndex = result.ZoomIndex;
    FCurrentDocID = result.DocID;
    FAuthor = result.Author;
    FTitle = result.Title;
    FCreator = result.Creator;
    FProducer = result.Producer;
    if (result.Picture) ShowPicture(*result.Picture);
    FShown = result.Shown;
    FLoaded = true;
    StartDrawAhead();
  }
  if (FOnThreadCallback) FOnThreadCallback(this);
}

void TKFVPDFReader::ClearPreview() {
  FLoaded = false;
  ++FGeneration;
  // The file closes (at once, or when a running render or the page drawn
  // ahead ends); no picture of it is kept.
  FShown.reset();
  StopDrawingAhead();
  FDrawn.clear();
  FShownPage = 0;
  if (FImgPreview) {
    FImgPreview->setPixmap(QPixmap());
    FImgPreview->resize(0, 0);
    // The closed page's scroll range goes with it.
    if (QWidget *content = FImgPreview->parentWidget(); content && FSbPreview && FSbPreview->widget() == content)
      content->resize(0, 0);
  }
}

// ---- rendering ----

std::optional<QImage> TKFVPDFReader::RenderPage(TShownDocumentPtr &Shown, const QString &fileName,
                                                const QString &password, int page, int zoomIndex,
                                                const std::atomic<bool> *stop) {
  try {
    if (!Shown || !Shown->Engine || Shown->FileName != fileName || Shown->Password != password) {
      Shown.reset();
      auto opened = std::make_shared<TShownDocument>();
      opened->Engine = KfvCreatePdfEngine();
      if (!opened->Engine) return std::nullopt;
      opened->Engine->SetDAOpenReadOnly(true);
      opened->Handle = opened->Engine->DAOpenFile(fileName, password);
      if (opened->Handle <= 0) return std::nullopt;  // the preview keeps its picture
      opened->FileName = fileName;
      opened->Password = password;
      Shown = std::move(opened);
    }
    IKfvPdfEngine &engine = *Shown->Engine;
    QByteArray stream;
    const int pageRef = engine.DAFindPage(Shown->Handle, page);
    engine.SetRenderStop(stop);
    engine.DARenderPageToStream(Shown->Handle, pageRef, kRenderPNG, KfvZoomDpi(zoomIndex), stream);
    engine.SetRenderStop(nullptr);
    if (stop && stop->load()) return std::nullopt;  // a part of the page at most
    return KfvDecodePagePNG(stream);
  } catch (...) {
    // What the failure left in the facade is not trusted again.
    Shown.reset();
    return std::nullopt;
  }
}

void TKFVPDFReader::StartRender(bool drawnWillDo) {
  FStillRender = true;
  FRenderSource = "drawn";
  const int page = FCurrentPage;
  const int zoomIndex = FCurrentZoomIndex;
  if (drawnWillDo) {
    const auto drawn = std::find_if(FDrawn.begin(), FDrawn.end(), [&](const TDrawnPage &d) {
      return d.Page == page && d.ZoomIndex == zoomIndex && !d.Picture.isNull();
    });
    if (drawn != FDrawn.end()) {
      // Handed over as a render worker's result would be: after the command
      // that asked for it has returned.
      QImage picture = std::move(drawn->Picture);
      FDrawn.erase(drawn);
      FRenderSource = "ready";
      Dispatcher()->PostToUILater(this, [this, generation = FGeneration, picture = std::move(picture)]() mutable {
        EndRender(generation, std::move(picture));
      });
      return;
    }
    // Only a page of this document: one of the document before may still be
    // on its way to its stop.
    if (FAhead && FAhead->Generation == FGeneration && FAhead->Page == page && FAhead->ZoomIndex == zoomIndex) {
      FAhead->Wanted = true;  // the page being drawn is the render
      FRenderSource = "ahead";
      return;
    }
  }
  if (FAhead) {
    // The page drawn ahead is not wanted now: it stops at its next operator
    // and gives the document back for this render.
    FAhead->Stop->store(true);
    FRenderWaiting = true;
    return;
  }
  LaunchRender();
}

void TKFVPDFReader::LaunchRender() {
  const QString fileName = FFilename;
  const QString password = FPassword;
  const int page = FCurrentPage;
  const int zoomIndex = FCurrentZoomIndex;
  const bool render = FImgPreview && FSbPreview;
  const uint64_t generation = FGeneration;
  // The worker has the open document until it posts it back.
  TShownDocumentPtr shown = std::move(FShown);
  std::shared_ptr<IKfvDispatcher> dispatcher = Dispatcher();
  dispatcher->RunWorker([=, this, shown = std::move(shown), token = FWorkers.Token()]() mutable {
    std::optional<QImage> picture;
    if (render) picture = RenderPage(shown, fileName, password, page, zoomIndex);
    dispatcher->PostToUI(this, [this, generation, picture = std::move(picture), shown = std::move(shown)]() mutable {
      if (generation == FGeneration) FShown = std::move(shown);
      EndRender(generation, std::move(picture));
    });
  });
}

void TKFVPDFReader::EndRender(uint64_t generation, std::optional<QImage> picture) {
  if (generation == FGeneration && picture) ShowPicture(std::move(*picture), FRenderSource);
  FStillRender = false;
  StartDrawAhead();
  if (FOnThreadCallback) FOnThreadCallback(this);
}

// ---- drawing ahead ----

void TKFVPDFReader::StartDrawAhead() {
  if (!FDrawAheadOn || !FLoaded || FStillRender || FAhead || !FShown || !FImgPreview || !FSbPreview) return;
  DropDrawnFarFromCurrent();
  // The next page first: reading goes forward.
  int page = 0;
  for (const int p : {FCurrentPage + 1, FCurrentPage - 1}) {
    if (p < 1 || p > FPageCount) continue;
    if (std::none_of(FDrawn.begin(), FDrawn.end(), [&](const TDrawnPage &d) { return d.Page == p; })) {
      page = p;
      break;
    }
  }
  if (page == 0) return;
  const int zoomIndex = FCurrentZoomIndex;
  const uint64_t generation = FGeneration;
  FAhead = TAhead{page, zoomIndex, std::make_shared<std::atomic<bool>>(false), false, generation};
  const QString fileName = FFilename;
  const QString password = FPassword;
  TShownDocumentPtr shown = std::move(FShown);
  std::shared_ptr<IKfvDispatcher> dispatcher = Dispatcher();
  dispatcher->RunWorker([=, this, shown = std::move(shown), stop = FAhead->Stop, token = FWorkers.Token()]() mutable {
    std::optional<QImage> picture = RenderPage(shown, fileName, password, page, zoomIndex, stop.get());
    dispatcher->PostToUI(this, [this, generation, picture = std::move(picture), shown = std::move(shown)]() mutable {
      EndDrawAhead(generation, std::move(picture), std::move(shown));
    });
  });
}

void TKFVPDFReader::EndDrawAhead(uint64_t generation, std::optional<QImage> picture, TShownDocumentPtr shown) {
  const TAhead ahead = *FAhead;
  FAhead.reset();
  if (generation != FGeneration) {
    // Of a document closed meanwhile: dropped with its file. A render that
    // waited for it ends as a dropped render does, or, asked for the document
    // open now, runs.
    shown.reset();
    picture.reset();
    if (ahead.Wanted) {
      EndRender(generation, std::nullopt);
    } else if (FRenderWaiting) {
      FRenderWaiting = false;
      if (FLoaded)
        LaunchRender();
      else
        EndRender(generation, std::nullopt);
    } else {
      StartDrawAhead();
    }
    return;
  }
  FShown = std::move(shown);
  if (ahead.Wanted) {
    EndRender(generation, std::move(picture));
    return;
  }
  // A page that did not draw is kept as such: it is not tried again while it
  // stays beside the shown one.
  if (!ahead.Stop->load()) KeepDrawn(ahead.Page, ahead.ZoomIndex, picture ? std::move(*picture) : QImage());
  if (FRenderWaiting) {
    FRenderWaiting = false;
    LaunchRender();
    return;
  }
  StartDrawAhead();
}

void TKFVPDFReader::KeepDrawn(int page, int zoomIndex, QImage picture) {
  if (!FDrawAheadOn) return;
  std::erase_if(FDrawn, [&](const TDrawnPage &d) { return d.Page == page; });
  FDrawn.push_back({page, zoomIndex, std::move(picture)});
  DropDrawnFarFromCurrent();
}

void TKFVPDFReader::DropDrawnFarFromCurrent() {
  std::erase_if(FDrawn, [this](const TDrawnPage &d) {
    return d.ZoomIndex != FCurrentZoomIndex || std::abs(d.Page - FCurrentPage) != 1;
  });
}

void TKFVPDFReader::StopDrawingAhead() {
  if (FAhead) FAhead->Stop->store(true);
}

void TKFVPDFReader::ShowPicture(QImage picture, const char *source) {
  QLabel *image = FImgPreview;
  QScrollArea *box = FSbPreview;
  if (!image || !box) return;
  const QSize size = picture.size();
  // The page shown until now stays at hand while it is beside the new one
  // (the picture shares the pixmap's pixels; no copy).
  if (FDrawAheadOn && FShownPage > 0 && FShownZoomIndex == FCurrentZoomIndex &&
      std::abs(FShownPage - FCurrentPage) == 1 && !image->pixmap().isNull())
    KeepDrawn(FShownPage, FShownZoomIndex, image->pixmap().toImage());
  FShownPage = FCurrentPage;
  FShownZoomIndex = FCurrentZoomIndex;
  DropDrawnFarFromCurrent();
  // Taken over in place where it can be: no second copy of the page.
  image->setPixmap(QPixmap::fromImage(std::move(picture)));
  image->resize(size);
  // Centred in the view as it will be once the scroll bars this page needs
  // are shown; a page wider than the view starts at the left edge, so all of
  // it can be scrolled to.
  const int viewWidth = KfvPageViewSize(box, size + QSize(0, TopMargin)).width();
  const int left = std::max(0, (viewWidth - size.width()) / 2);
  image->move(left, TopMargin);
  if (QWidget *content = box->widget(); content && image->parentWidget() == content)
    content->resize(left + size.width(), TopMargin + size.height());
  box->horizontalScrollBar()->setValue(0);
  box->verticalScrollBar()->setValue(0);
  KfvLatencyLog::PictureShown(image, FCurrentPage, FCurrentZoomIndex, source);
}

// ---- navigation and zoom ----

void TKFVPDFReader::StoreReadPage() {
  if (TKFVDatabaseSystem *library = Library())
    library->UpdateReadPage(FCurrentDocID, FileNameOf(FFilename), FCurrentPage);
}

void TKFVPDFReader::StoreZoom() {
  if (TKFVDatabaseSystem *library = Library())
    library->UpdateZoom(FCurrentDocID, FileNameOf(FFilename), FCurrentZoomIndex);
}

bool TKFVPDFReader::ShowPage(int page) {
  if (!CanNavigate() || page < 1 || page > FPageCount) return false;
  FCurrentPage = page;
  StoreReadPage();
  StartRender(true);
  return true;
}

// A page reached by a jump is where the user reads, as after a turn.
bool TKFVPDFReader::GotoPage(int IntPage) { return ShowPage(IntPage); }
bool TKFVPDFReader::NextPage() { return ShowPage(FCurrentPage + 1); }
bool TKFVPDFReader::PreviousPage() { return ShowPage(FCurrentPage - 1); }

bool TKFVPDFReader::ZoomTo(int IntZoomIndex) {
  if (!CanNavigate() || IntZoomIndex < 0 || IntZoomIndex >= int(ZoomPercentages.size())) return false;
  FCurrentZoomIndex = IntZoomIndex;
  StoreZoom();
  StartRender(true);
  return true;
}

bool TKFVPDFReader::ZoomIn() { return ZoomTo(FCurrentZoomIndex - 1); }
bool TKFVPDFReader::ZoomOut() { return ZoomTo(FCurrentZoomIndex + 1); }

bool TKFVPDFReader::Refresh() {
  if (!CanNavigate()) return false;
  // Drawn again from the file, as asked.
  StartRender(false);
  return true;
}

// ---- printing ----

std::vector<TKfvPageRange> KfvPrintPageRanges(const QPrinter &DlgPrint) {
  // The dialog's "Pages" box takes lists such as "2,5"; its from and to pages
  // are only the first and the last page of them.
  std::vector<TKfvPageRange> typed;
  for (const QPageRanges::Range &r : DlgPrint.pageRanges().toRangeList()) typed.push_back({r.from, r.to});
  return KfvPrintPageRanges(DlgPrint.printRange() == QPrinter::AllPages, typed);
}

bool TKFVPDFReader::Print(const QPrinter &DlgPrint) {
  return Print(DlgPrint.printerName(), KfvPrintPageRanges(DlgPrint));
}

bool TKFVPDFReader::Print(const QString &printerName, int firstPage, int lastPage) {
  return Print(printerName, std::vector<TKfvPageRange>{{firstPage, lastPage}});
}

bool TKFVPDFReader::Print(const QString &printerName, const std::vector<TKfvPageRange> &ranges) {
  // A render holds the file open; a whole-file load beside it may fail unseen.
  if (!FLoaded || FStillRender) return false;
  // The shown document stays open: it opened the file for reading only, which
  // the whole-file load beside it shares. The job is printed by a facade of
  // its own, since the facade prints only a whole-file document and keeps
  // every one it loads until it goes.
  std::unique_ptr<IKfvPdfEngine> engine = KfvCreatePdfEngine();
  if (!engine) return false;
  QString failure;  // told to the user; empty when the job printed whole
  try {
    if (engine->LoadFromFile(FFilename, FPassword) != 1) {
      const int code = engine->LastErrorCode();
      failure = QString::fromLatin1(code == kCodePrintRefused                                ? ErrPrintRefused
                                    : code == kCodeCouldNotOpen || code == kCodeBadStructure ? ErrCorrupted
                                    : code == kCodeBadPassword                               ? ErrNeedPassword
                                                                                             : ErrPrintFailed);
      // The engine's reason goes beneath: the file opened for viewing, so
      // the bare message alone would not say what kept it from printing.
      if (const QString reason = engine->LastRenderError(); !reason.isEmpty())
        failure += QLatin1Char('\n') + KfvSentence(reason);
    } else {
      // No range: every page of the document as loaded for printing (a
      // document without pages is told that page 1 does not exist).
      std::vector<TKfvPageRange> pages = ranges;
      if (pages.empty()) pages.push_back({1, std::max(1, engine->PageCount())});
      const int options = engine->PrintOptions(0, 1, QString::fromLatin1(PrintTitle));
      // One job: two would let other jobs fall between them, and on a file
      // printer the second would replace the first.
      if (!engine->PrintDocument(printerName, pages, options)) {
        // The print dialog names no printer when the system has none.
        const QString reason = engine->LastRenderError();
        failure = printerName.isEmpty()                          ? QString::fromLatin1(ErrNoPrinter)
                  : engine->LastErrorCode() == kCodePrintRefused ? QString::fromLatin1(ErrPrintRefused)
                  : reason.isEmpty()                             ? QString::fromLatin1(ErrPrintFailed)
                                                                 : KfvSentence(reason);
      } else if (const QString errors = engine->LastRenderError(); !errors.isEmpty()) {
        // Printed with what those pages drew, as the screen shows them.
        failure = QString::fromLatin1(ErrPrintedWithErrors) + QLatin1Char('\n') + errors;
      }
    }
  } catch (const std::exception &e) {
    failure = QString::fromLatin1(ErrPrintFailed) + QLatin1Char('\n') + QString::fromUtf8(e.what());
  } catch (...) {
    failure = QString::fromLatin1(ErrPrintFailed);
  }
  engine.reset();
  if (!failure.isEmpty()) KfvMsg::Error(failure);
  return failure.isEmpty();
}

void TKFVPDFReader::ExtractDocumentProperties(TKFVRecDocumentProperties &record) const {
  FillDocumentRecord(record, {FTitle, FAuthor, FCreator, FProducer, FCurrentPage, FPageCount, FFilename, FPassword,
                              FBoolSavePassword});
}
