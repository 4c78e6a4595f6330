#pragma once
// The main window: the library page (category tree, document grid, search and
// controls) and the reader page (the page picture with navigation, zoom, print
// and the recent documents), the menus, the application-wide keys, and the
// wiring to the reader controller and the dialogs.

#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>

class KfvGridModel;
class KfvQueryModel;
class KfvRollOut;
class KfvSplitter;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TKFVFormAbout;
class TKFVFormAddCategory;
class TKFVFormAddPDF;
class TKFVFormBrowseCategory;
class TKFVFormEditCategory;
class TKFVFormEditPDF;
class TKFVFormKeymap;
class TKFVFormPDFPassword;
class TKFVFormPreferences;
class TKFVFormSearch;
class TKFVFormSummary;
class TKFVPDFReader;

class TKFVFormMain : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char *ErrUnclassifiedSubfolder = "You cannot entry subfolder to Unclassified folder!.";
  static constexpr const char *ErrEditFolder = "You cannot edit this folder!.";
  static constexpr const char *ErrDeleteFolder = "You cannot delete this folder!.";
  static constexpr const char *ErrDeleteFolderFailed = "Delete folder failed!.";
  static constexpr const char *InfoDeleteFolder = "Delete folder success!.";
  static constexpr const char *AskDeleteCategory =
      "Do you really want to delete this category (All subfolder will be deleted and all read PDF document will "
      "move to folder Unclassified)?";
  static constexpr const char *AskDeleteRecord = "Do you really want to delete this record?";
  static constexpr const char *AskDeleteAll = "Do you really want to delete all records?";
  static constexpr const char *ErrLockedCategory = "You cannot change PDF file to Root or locked category";
  static constexpr const char *ErrFirstPage = "You are on the first page!";
  static constexpr const char *ErrLastPage = "You are on the end of page!";
  static constexpr const char *ErrHelp = "No program could open the help page %1";
  // What a drag from the library grid carries; the tree takes nothing else.
  static constexpr const char *GridDragMime = "application/x-kelvopdf-library-row";
  static constexpr int PageLibrary = 0;
  static constexpr int PageReader = 1;

  explicit TKFVFormMain(QWidget *parent = nullptr);
  ~TKFVFormMain() override;

  // The program's arguments without its name; the first show opens the first
  // one when it is an existing file. By default the application's.
  void SetCommandLine(const QStringList &arguments) {
    FCommandLine = arguments;
    FCommandLineSet = true;
  }

  // ---- actions ----
  QAction *AcOpen = nullptr;
  QAction *AcSearch = nullptr;
  QAction *AcCloseODoc = nullptr;
  QAction *AcExit = nullptr;
  QAction *AcPreferences = nullptr;
  QAction *AcKeyMap = nullptr;
  QAction *AcSummary = nullptr;
  QAction *AcTgLibraryToolbar = nullptr;
  QAction *AcTgPDFReaderToolbar = nullptr;
  QAction *AcTgPDFDocumentMap = nullptr;
  QAction *AcManual = nullptr;
  QAction *AcAbout = nullptr;
  QAction *AcPrintPDF = nullptr;
  QAction *AcPrevPage = nullptr;
  QAction *AcNextPage = nullptr;
  QAction *AcZoomIn = nullptr;
  QAction *AcZoomOut = nullptr;
  QAction *AcOpenSelectedRecord = nullptr;
  QAction *AcAddRecordGrid = nullptr;
  QAction *AcEditRecordGrid = nullptr;
  QAction *AcDeleteRecordGrid = nullptr;
  QAction *AcAddCategory = nullptr;
  QAction *AcEditCategory = nullptr;
  QAction *AcDeleteCategory = nullptr;

  // ---- top ----
  QTabBar *TabMain = nullptr;
  QStackedWidget *PlsMain = nullptr;
  QFrame *PnlProgress = nullptr;

  // ---- library page ----
  QWidget *JvpPDFLibrary = nullptr;
  QWidget *CobMain = nullptr;
  KfvRollOut *JvrCategory = nullptr;
  QToolButton *BtnExpand = nullptr;
  QToolButton *BtnCollapse = nullptr;
  QToolButton *BtnWalkDown = nullptr;
  QToolButton *BtnWalkUp = nullptr;
  QTreeWidget *TvwCategory = nullptr;
  QMenu *PopTree = nullptr;
  KfvQueryModel *ZqDocumentGrid = nullptr;
  KfvGridModel *DsDocumentGrid = nullptr;
  QTableView *DbgMain = nullptr;
  QMenu *PopGrid = nullptr;
  QToolButton *BtnFirst = nullptr;
  QToolButton *BtnPrev = nullptr;
  QToolButton *BtnNext = nullptr;
  QToolButton *BtnLast = nullptr;
  QToolButton *BtnReload = nullptr;
  QLabel *LblNumRecord = nullptr;
  KfvRollOut *JvrLibraryControl = nullptr;
  QPushButton *BtnAdd = nullptr;
  QPushButton *BtnEdit = nullptr;
  QPushButton *BtnDelete = nullptr;
  QPushButton *BtnDeleteAll = nullptr;
  KfvRollOut *JvrSearch = nullptr;
  QLineEdit *EdtSearch = nullptr;
  QPushButton *BtnSearch = nullptr;

  // ---- reader page ----
  QWidget *JvpPDFReader = nullptr;
  QWidget *CobPDFReader = nullptr;
  QToolBar *TbPDFNavigator = nullptr;
  QToolButton *BtnPrevPage = nullptr;
  QToolButton *BtnNextPage = nullptr;
  QToolButton *BtnZoomIn = nullptr;
  QToolButton *BtnZoomOut = nullptr;
  QFrame *PnlPage = nullptr;
  QToolButton *BtnPage = nullptr;
  QLabel *LblPageCount = nullptr;
  QFrame *PnlZoomTo = nullptr;
  QToolButton *BtnZoom = nullptr;
  QToolBar *TbPrint = nullptr;
  QToolButton *BtnPrint = nullptr;
  QToolButton *BtnCloseDocument = nullptr;
  KfvRollOut *JvrControl = nullptr;
  KfvSplitter *JvSpPreview = nullptr;
  KfvQueryModel *ZqHistory = nullptr;
  KfvGridModel *DsHistory = nullptr;
  QTableView *DbgHistory = nullptr;
  QMenu *PopHistory = nullptr;
  QPushButton *BtnClearRecentDoc = nullptr;
  QLineEdit *EdtSearchHistory = nullptr;
  QPushButton *BtnSearchHistory = nullptr;
  QPushButton *BtnResetSearchHistory = nullptr;
  QScrollArea *SbPreview = nullptr;
  QLabel *ImgPreview = nullptr;

  // ---- pop-up panels ----
  QFrame *PnlPopupPage = nullptr;
  QSpinBox *SdtPage = nullptr;
  QPushButton *BtnChangePage = nullptr;
  QFrame *PnlZoom = nullptr;
  QTreeWidget *LvwZoom = nullptr;

  QTimer *TimRegularlyCheck = nullptr;
  QTimer *TimPanelFloat = nullptr;

  // ---- what the window does; the UI's signals and keys lead here ----
  TKFVPDFReader *PDFReader() const;
  // The text of the selected category node; empty when none is selected.
  QString SelectedCategory() const;
  // The application-wide key handler. Never consumes the key.
  bool AppEvMainShortCut(QObject *receiver, QKeyEvent *event);
  void FormMouseUp(Qt::MouseButton button);
  void OpenSelectedRecord();
  void OpenHistoryRecord();
  void BtnAddClick();
  void BtnEditClick();
  void DeleteRecord();
  void BtnDeleteAllClick();
  void AddCategory();
  void EditCategory();
  void DeleteCategory();
  // A drop of a library row on the tree at a point of its viewport.
  void TvwCategoryDragDrop(const QPoint &position, const QMimeData *data);
  void BtnSearchClick();
  void BtnSearchHistoryClick();
  void BtnResetSearchHistoryClick();
  void ChooseCategory();
  void GridTitleClick(int column);
  void HistoryTitleClick(int column);
  void MoveGrid(int row);
  void RefreshLibraryGrid();
  void RefreshHistoryGrid();
  // Rebuilds the category tree, selects its first node and lists that node's documents.
  void RebuildTree();
  void BtnPageClick();
  void BtnZoomClick();
  void BtnChangePageClick();
  void ChooseZoom(QTreeWidgetItem *row);
  void RecentDocumentsToggled(bool expanded);
  void EventThreadEnd();
  void EventOnPromptPassword();
  void TimRegularlyCheckTimer();
  void TimPanelFloatTimer();
  void CheckTruncateData();
  void CheckMaximizeSetting();
  void CheckDefaultApplication();

  // The dialogs, each made on its first use.
  TKFVFormAddPDF *FormAddPDF();
  TKFVFormEditPDF *FormEditPDF();
  TKFVFormAddCategory *FormAddCategory();
  TKFVFormEditCategory *FormEditCategory();
  TKFVFormSummary *FormSummary();
  TKFVFormAbout *FormAbout();
  TKFVFormPreferences *FormPreferences();
  TKFVFormKeymap *FormKeymap();
  TKFVFormPDFPassword *FormPDFPassword();
  TKFVFormSearch *FormSearch();
  TKFVFormBrowseCategory *FormBrowseCategory();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  // Every key press of the application passes it first.
  class TKfvShortcutFilter : public QObject {
   public:
    explicit TKfvShortcutFilter(TKFVFormMain *window) : QObject(window), FWindow(window) {}
    bool eventFilter(QObject *watched, QEvent *event) override;

   private:
    TKFVFormMain *FWindow;
  };

  void CreateActions();
  void CreateMenus();
  QWidget *CreateLibraryPage();
  QWidget *CreateReaderPage();
  void CreatePopups();
  void FormCreate();
  void FormShow();
  void WireReader();
  void FillZoomList();
  void OpenDocument(const QString &path, bool fromLibraryGrid, bool fromOpenDialog);
  void ShowProgress();
  void HideRefusedProgress();
  void StartGridDrag();
  void ShowPopup(QFrame *panel, QWidget *anchor);
  void HidePopups();
  void ShowZoomPercent();
  // The splitter beside "Recent Documents" shows exactly while the roll-out is shown expanded.
  void ShowPreviewSplitter();
  bool Loaded() const;
  // A loaded document with pages: one that did not open has none to turn, zoom or print.
  bool HasPages() const;
  // The grid's current query row, -1 when it has none.
  int CurrentSourceRow(QTableView *grid, KfvGridModel *model) const;

  QPointer<TKFVPDFReader> FPDFReader;
  TKfvShortcutFilter *FShortcutFilter = nullptr;
  QMetaObject::Connection FFocusConnection;
  QStringList FCommandLine;
  bool FCommandLineSet = false;
  bool FShown = false;
  bool FGridSortAscending = true;
  bool FHistorySortAscending = true;
  QPoint FDragStart;
  // Keys pressed in a control whose key-up handler acts, not yet released.
  QSet<QPair<QObject *, int>> FKeysPressed;

  QPointer<TKFVFormAddPDF> FFormAddPDF;
  QPointer<TKFVFormEditPDF> FFormEditPDF;
  QPointer<TKFVFormAddCategory> FFormAddCategory;
  QPointer<TKFVFormEditCategory> FFormEditCategory;
  QPointer<TKFVFormSummary> FFormSummary;
  QPointer<TKFVFormAbout> FFormAbout;
  QPointer<TKFVFormPreferences> FFormPreferences;
  QPointer<TKFVFormKeymap> FFormKeymap;
  QPointer<TKFVFormPDFPassword> FFormPDFPassword;
  QPointer<TKFVFormSearch> FFormSearch;
  QPointer<TKFVFormBrowseCategory> FFormBrowseCategory;
};
