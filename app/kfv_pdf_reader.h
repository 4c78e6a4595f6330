#pragma once
// The reader controller: the state of the document being read. It opens,
// measures, renders and prints the document through the engine seam, stores page
// turns and zoom changes in the library, and shows the rendered page in the
// main window's preview. Loads and renders run on workers; their results are
// applied on the UI thread.

#include "app/kfv_data_types.h"
#include "app/kfv_dispatcher.h"
#include "app/kfv_pdf_engine.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPrinter;

inline constexpr std::array<int, 12> ZoomPercentages = {200, 180, 150, 120, 100, 90, 80, 70, 60, 50, 40, 30};

// Dots per inch of a zoom step; an index outside 0..11 is taken as the nearest step.
int KfvZoomDpi(int zoomIndex);
// The zoom index limited to 0..11.
int KfvClampZoomIndex(int zoomIndex);

// The page ranges a print dialog asks for, together one job: none for "All
// pages" (or no range at all), which prints every page; typed ranges ("2,5",
// "1-3,7") as typed, in order, also pages the document does not have (the
// print names them and prints nothing).
std::vector<TKfvPageRange> KfvPrintPageRanges(bool allPages, const std::vector<TKfvPageRange> &ranges);
// The same of a print dialog's printer.
std::vector<TKfvPageRange> KfvPrintPageRanges(const QPrinter &DlgPrint);

// The size of a scroll box's viewport once it shows `content`: less the width
// of a vertical and the height of a horizontal scroll bar when they appear.
QSize KfvPageViewSize(const QScrollArea *box, const QSize &content);

// The document named on the command line (arguments without the program name):
// the first argument made absolute when it is an existing regular file, else empty.
QString KfvCommandLineDocument(const QStringList &arguments);

// Called with the controller as sender.
using TKfvNotifyEvent = std::function<void(QObject *sender)>;

class TKFVPDFReader : public QObject {
  Q_OBJECT
 public:
  static constexpr const char *ErrFileNotExists = "File is not exists!";
  static constexpr const char *ErrCorrupted = "Error PDF file, maybe your file is corrupted or not supported format.";
  static constexpr const char *ErrNeedPassword = "Need right password to open PDF file.";
  static constexpr const char *ErrPrintRefused = "This PDF file does not allow printing.";
  static constexpr const char *ErrNoPrinter = "No printer is installed.";
  static constexpr const char *ErrPrintFailed = "The document could not be printed.";
  static constexpr const char *ErrPrintedWithErrors = "The document was printed, but not every page could be drawn:";
  static constexpr const char *PrintTitle = "KelvoPDF Folvane Printing";
  static constexpr int TopMargin = 10;

  explicit TKFVPDFReader(QObject *parent = nullptr);
  ~TKFVPDFReader() override;  // waits for this controller's workers

  // Opens a document: the trial open (with password prompts) on the UI thread,
  // then a load worker. False while a load or a render runs, or when the file
  // is not an existing regular file ("File is not exists!").
  bool LoadPDF(const QString &StrFilename, const QString &StrPassword);
  // The trial open. The library's stored password is the first try only; a
  // password set by the prompt callback is kept. On 404 the prompt callback
  // runs; it may set the password and call this again.
  void CheckErrorBeforeLoad();
  // No document: the preview empties and a running load or render is dropped.
  void ClearPreview();

  // Each starts a render and returns true, or does nothing and returns false
  // (not loaded, a render running, out of range). Every page change (a jump
  // included) and every zoom change stores the new page or zoom index first;
  // Refresh stores nothing. A page drawn ahead at the zoom step asked for is
  // the render's picture; drawing ahead never holds a render back.
  bool GotoPage(int IntPage);
  bool NextPage();
  bool PreviousPage();
  bool ZoomIn();
  bool ZoomOut();
  bool ZoomTo(int IntZoomIndex);
  bool Refresh();
  bool CheckEndPage() const { return FCurrentPage >= FPageCount; }
  bool CheckFirstPage() const { return FCurrentPage < 2; }

  // Prints exactly the pages of the printer's page ranges on it (the print
  // dialog's choice), as one job.
  bool Print(const QPrinter &DlgPrint);
  // Prints pages First..Last of the document on the named printer, on the UI
  // thread. Refused while not loaded or while a render runs.
  bool Print(const QString &printerName, int firstPage, int lastPage);
  // As above, every range in one job; no range prints every page. Whatever
  // keeps the job from printing whole is told in an error box (no printer
  // named, pages the document does not have, a file that does not load, a
  // refused job, pages that printed with an error). True when the job printed
  // whole.
  bool Print(const QString &printerName, const std::vector<TKfvPageRange> &ranges);

  // Fills the document fields of a record from the controller; the password only
  // when it is to be saved.
  void ExtractDocumentProperties(TKFVRecDocumentProperties &record) const;

  // Wiring by the main window. The label is placed inside the scroll area's
  // widget, which the controller sizes to the page.
  void SetPreview(QLabel *imgPreview, QScrollArea *sbPreview);
  QLabel *ImgPreview() const { return FImgPreview; }
  QScrollArea *SbPreview() const { return FSbPreview; }
  // After every load and every render, on the UI thread.
  void SetOnThreadCallback(TKfvNotifyEvent callback) { FOnThreadCallback = std::move(callback); }
  // When the trial open needs a password (404), on the UI thread.
  void SetOnPromptPassword(TKfvNotifyEvent callback) { FOnPromptPassword = std::move(callback); }
  // Tests run workers synchronously or step by step.
  void SetDispatcher(std::shared_ptr<IKfvDispatcher> dispatcher) { FDispatcher = std::move(dispatcher); }
  // While the user reads a page, the pages before and after it are drawn at
  // its zoom step, one at a time, so that a turn to them shows at once. On by
  // default; off, every page is drawn when it is asked for.
  void SetDrawAhead(bool on);
  bool DrawAhead() const { return FDrawAheadOn; }
  // Pictures held for pages beside the shown one (never more than two), and
  // whether a page is being drawn ahead now.
  int PicturesAhead() const {
    return int(std::count_if(FDrawn.begin(), FDrawn.end(), [](const TDrawnPage &d) { return !d.Picture.isNull(); }));
  }
  bool DrawingAhead() const { return FAhead.has_value(); }

  // The password dialog sets these. A password set while a load is being
  // checked was typed by the user.
  void SetPassword(const QString &password) {
    FPassword = password;
    FPasswordTyped = FPasswordTyped || FLoading;
  }
  void SetBoolSavePassword(bool save) { FBoolSavePassword = save; }

  int PageCount() const { return FPageCount; }
  int CurrentPage() const { return FCurrentPage; }
  int CurrentZoomIndex() const { return FCurrentZoomIndex; }
  int CurrentZoomPercent() const { return ZoomPercentages[size_t(FCurrentZoomIndex)]; }
  int CurrentDocID() const { return FCurrentDocID; }
  QString Filename() const { return FFilename; }
  QString Password() const { return FPassword; }
  QString Author() const { return FAuthor; }
  QString Title() const { return FTitle; }
  QString Creator() const { return FCreator; }
  QString Producer() const { return FProducer; }
  bool StillRender() const { return FStillRender; }
  bool Loaded() const { return FLoaded; }
  // From LoadPDF until its load has been applied (the trial open included).
  bool Loading() const { return FLoading; }
  bool BoolSavePassword() const { return FBoolSavePassword; }

 private:
  struct TLoadRequest {
    QString FileName;
    QString Password;
    int ZoomIndex = 4;
    bool SavePassword = true;
    bool PasswordTyped = false;
    bool Render = false;
  };
  // The shown document, open in its facade object between renders so that
  // its file, cross-reference table and font collection are read once. It
  // travels with the render worker and back: one thread at a time uses it.
  // It is open for reading only, so the rest of the program can still read
  // the file meanwhile.
  struct TShownDocument;
  using TShownDocumentPtr = std::shared_ptr<TShownDocument>;
  struct TLoadResult {
    bool Ran = false;  // false without the global system object
    int PageCount = 0;
    int CurrentPage = 1;
    int ZoomIndex = 4;
    int DocID = 0;
    QString Author, Title, Creator, Producer;
    std::optional<QImage> Picture;
    TShownDocumentPtr Shown;
  };

  // Worker bodies; they read only their arguments and hand back their results.
  static TLoadResult LoadDocumentThread(const TLoadRequest &request);
  // The page as a picture, or nothing when the file did not open, the render
  // failed or it was stopped (`stop` set). Shown is used when it holds this
  // file open, else opened anew (and emptied when the file does not open or
  // the render raised).
  static std::optional<QImage> RenderPage(TShownDocumentPtr &Shown, const QString &fileName, const QString &password,
                                          int page, int zoomIndex, const std::atomic<bool> *stop = nullptr);

  // A page picture drawn ahead, at a zoom step; a null picture: the page
  // did not draw, and is drawn only when asked for.
  struct TDrawnPage {
    int Page = 0;
    int ZoomIndex = 0;
    QImage Picture;
  };
  // The page being drawn ahead; its worker has the shown document meanwhile.
  struct TAhead {
    int Page = 0;
    int ZoomIndex = 0;
    std::shared_ptr<std::atomic<bool>> Stop;
    bool Wanted = false;  // the user asked for this page: its picture ends the render
    uint64_t Generation = 0;  // of the document it is a page of
  };

  bool CanNavigate() const { return FLoaded && !FStillRender; }
  // Page `page`, stored as the page read, and a render; refused outside 1..page count.
  bool ShowPage(int page);
  // A render of the current page at the current zoom step; `drawnWillDo`: a
  // picture drawn ahead for them serves.
  void StartRender(bool drawnWillDo);
  // The render worker, with the shown document.
  void LaunchRender();
  // Shows the render's picture (when it is of this document), ends the render
  // and starts drawing ahead.
  void EndRender(uint64_t generation, std::optional<QImage> picture);
  // Starts drawing the next page not yet drawn beside the current one.
  void StartDrawAhead();
  void EndDrawAhead(uint64_t generation, std::optional<QImage> picture, TShownDocumentPtr shown);
  // Keeps a picture of a page beside the current one; drops every picture
  // that is not of one at the current zoom step.
  void KeepDrawn(int page, int zoomIndex, QImage picture);
  void DropDrawnFarFromCurrent();
  void StopDrawingAhead();
  void ApplyLoad(uint64_t generation, const TLoadResult &result);
  // `source` as the latency log names it.
  void ShowPicture(QImage picture, const char *source = "drawn");
  void StoreReadPage();
  void StoreZoom();
  std::shared_ptr<IKfvDispatcher> Dispatcher() const;

  int FPageCount = 0;
  int FCurrentDocID = 0;
  int FCurrentPage = 1;
  int FCurrentZoomIndex = 4;
  QString FFilename;
  QString FPassword;
  QString FAuthor, FTitle, FCreator, FProducer;
  bool FStillRender = false;
  bool FLoaded = false;
  bool FLoading = false;
  bool FBoolSavePassword = true;
  // The stored password is still to be tried (the first trial open of a load).
  bool FStoredPasswordPending = false;
  // The password of this load was typed into the prompt.
  bool FPasswordTyped = false;
  // Bumped by LoadPDF and ClearPreview: a result of an older generation is dropped.
  uint64_t FGeneration = 0;
  QPointer<QLabel> FImgPreview;
  QPointer<QScrollArea> FSbPreview;
  TKfvNotifyEvent FOnThreadCallback;
  TKfvNotifyEvent FOnPromptPassword;
  std::shared_ptr<IKfvDispatcher> FDispatcher;
  // Held only while no render runs and nothing is drawn ahead; a worker has it meanwhile.
  TShownDocumentPtr FShown;
  bool FDrawAheadOn = true;
  std::vector<TDrawnPage> FDrawn;
  std::optional<TAhead> FAhead;
  // A render waits for the page drawn ahead to stop and give the document back.
  bool FRenderWaiting = false;
  // The page and zoom index of the preview's picture; page 0: none.
  int FShownPage = 0;
  int FShownZoomIndex = 0;
  // How the running render's picture comes, for the latency log.
  const char *FRenderSource = "drawn";
  KfvWorkerGroup FWorkers;
};
