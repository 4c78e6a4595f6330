// The program as main.cpp starts it (the same start-up, window, engine and
// shutdown), with a script acting from inside its event loop instead of a
// user, so that every step waits for the state it needs rather than for time.
//
//   kfv_e2e_driver DOCUMENT REPORT [STEP...]
//
// DOCUMENT is the program's own command-line argument; REPORT receives one
// line per event: a name, then tab-separated key=value fields. Steps, in order,
// after the document given on the command line has loaded:
//   password=TEXT  typed into the next password prompt (a prompt with no
//                  password left is cancelled); taken before the run starts
//   shot=NAME      writes the page area on the screen to NAME.png beside REPORT
//   next, prev, zoomin, zoomout   the reader toolbar's command, then the wait
//                  for the new page shown
//   categories     on the library page, "Add New" on the root and "Edit" on the
//                  folder "Imported"; in each dialog its "Browse" opens the
//                  category picker; where they stand and what has the focus
//                  is reported, and all are cancelled
//   print=FIRST-LAST@QUEUE  "Print PDF": in the print dialog the queue is
//                  chosen in the printer list and the range typed into the page
//                  boxes, as a user would, then the dialog's print button; an
//                  empty QUEUE leaves the printer list as the dialog has it
//   pages=LIST@QUEUE  likewise, with LIST ("2,4") typed into the "Pages" box
//   idle           the reader page left alone for a second, "Recent Documents"
//                  as it is: the layouts and paints of the whole program then,
//                  and the processor time it took, are reported
// The script ends with "Exit Application". Message boxes are answered with
// their default button and reported.
#include "app/kfv_form_browse_category.h"
#include "app/kfv_form_category_name.h"
#include "app/kfv_form_main.h"
#include "app/kfv_form_pdf_password.h"
#include "app/kfv_main_sequence.h"
#include "app/kfv_pdf_reader.h"
#include "app/kfv_roll_out.h"
#include "app/kfv_toravel_engine.h"
#include "tests/app/e2e/kfv_e2e_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <sys/resource.h>

#include <cstdio>
#include <deque>
#include <functional>

namespace {

constexpr int kWaitMs = 240000;

class TDriver {
 public:
  TDriver(const QString &report, const QStringList &steps) : FReport(report) {
    FOutDir = QFileInfo(report).absolutePath();
    for (const QString &step : steps) {
      if (step.startsWith(QLatin1String("password=")))
        FPasswords.push_back(step.mid(9));
      else
        FSteps << step;
    }
    FFile.setFileName(report);
    FFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
  }

  void Write(const QString &name, const QStringList &fields = {}) {
    QString line = name;
    for (const QString &f : fields)
      line += QLatin1Char('\t') +
              QString(f).replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    FFile.write(line.toUtf8() + '\n');
    FFile.flush();
  }

  // Answers what a user would answer in the modal boxes and dialogs.
  void WatchModals() {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == FAnswered) return;
    if (modal == FCategoryDialog) {
      // Back from its picker.
      if (FPickerAnswered) {
        FCategoryDialog = nullptr;
        FPickerAnswered = false;
        static_cast<TKFVFormCategoryName *>(modal)->BtnCancel->click();
      }
      return;
    }
    // A dialog is looked at once the window system shows it.
    if ((qobject_cast<TKFVFormCategoryName *>(modal) || qobject_cast<TKFVFormBrowseCategory *>(modal)) &&
        !(modal->windowHandle() && modal->windowHandle()->isExposed()))
      return;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      FAnswered = modal;
      Write(QStringLiteral("message"), {QStringLiteral("text=") + box->text()});
      QAbstractButton *button =
          box->defaultButton() ? static_cast<QAbstractButton *>(box->defaultButton()) : box->buttons().value(0);
      if (button)
        button->click();
      else
        box->accept();
    } else if (auto *prompt = qobject_cast<TKFVFormPDFPassword *>(modal)) {
      FAnswered = modal;
      // Where the prompt stands on the screen, beside the middle of the main window.
      QStringList where;
      for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<TKFVFormMain *>(top)) {
          const QPoint window = top->frameGeometry().center();
          where << QStringLiteral("window=%1,%2").arg(window.x()).arg(window.y());
        }
      const QPoint centre = prompt->frameGeometry().center();
      where << QStringLiteral("centre=%1,%2").arg(centre.x()).arg(centre.y());
      if (FPasswords.empty()) {
        Write(QStringLiteral("prompt"), QStringList{QStringLiteral("answer=cancel")} + where);
        prompt->BtnCancel->click();
      } else {
        const QString password = FPasswords.front();
        FPasswords.pop_front();
        Write(QStringLiteral("prompt"), QStringList{QStringLiteral("answer=password")} + where);
        prompt->EdtPassword->setText(password);
        prompt->BtnOK->click();
      }
    } else if (auto *print = qobject_cast<QPrintDialog *>(modal)) {
      FAnswered = modal;
      AnswerPrintDialog(print);
    } else if (auto *category = qobject_cast<TKFVFormCategoryName *>(modal)) {
      // "Browse" runs the picker's own event loop, where this timer does not
      // fire: it is clicked from the dialog's loop, and the dialog cancelled
      // once the picker has been answered.
      FCategoryDialog = category;
      Write(QStringLiteral("category"),
            {QStringLiteral("dialog=") + category->objectName(),
             QStringLiteral("namefocus=%1").arg(category->focusWidget() == category->EdtCategoryName)});
      FBrowseAt = category->BtnBrowse->mapToGlobal(QPoint(0, 0));
      QTimer::singleShot(0, category->BtnBrowse, &QPushButton::click);
    } else if (auto *picker = qobject_cast<TKFVFormBrowseCategory *>(modal)) {
      FAnswered = modal;
      const QRect screen = picker->screen() ? picker->screen()->geometry() : QRect();
      Write(QStringLiteral("picker"),
            {Where(QStringLiteral("corner"), picker->frameGeometry().topLeft()),
             Where(QStringLiteral("browse"), FBrowseAt),
             QStringLiteral("size=%1,%2").arg(picker->frameGeometry().width()).arg(picker->frameGeometry().height()),
             QStringLiteral("screen=%1,%2").arg(screen.width()).arg(screen.height())});
      FPickerAnswered = true;
      picker->BtnCancel->click();
    }
  }
  static QString Where(const QString &name, const QPoint &p) {
    return QStringLiteral("%1=%2,%3").arg(name).arg(p.x()).arg(p.y());
  }
  // A dialog instance is shown again for the next prompt.
  void ForgetAnswered() {
    if (FAnswered && !FAnswered->isVisible()) FAnswered = nullptr;
  }

  int Run(TKFVFormMain &window) {
    FWindow = &window;
    FReader = window.PDFReader();
    QTimer::singleShot(0, &window, [this] { Script(); });
    return QApplication::exec();
  }

 private:
  // Chooses the queue and types the range into the print dialog's own widgets;
  // what the dialog offered is reported.
  void AnswerPrintDialog(QPrintDialog *dialog) {
    QStringList fields{QStringLiteral("min=%1").arg(dialog->minPage()), QStringLiteral("max=%1").arg(dialog->maxPage()),
                       QStringLiteral("from=%1").arg(dialog->fromPage()), QStringLiteral("to=%1").arg(dialog->toPage()),
                       QStringLiteral("tofile=%1").arg(dialog->testOption(QAbstractPrintDialog::PrintToFile))};
    QComboBox *printers = nullptr;
    for (QComboBox *box : dialog->findChildren<QComboBox *>())
      if (box->objectName() == QLatin1String("printers") || (!FPrintQueue.isEmpty() && box->findText(FPrintQueue) >= 0))
        printers = box;
    const int queueIndex = printers && !FPrintQueue.isEmpty() ? printers->findText(FPrintQueue) : -1;
    fields << QStringLiteral("printers=%1").arg(printers ? printers->count() : -1);
    QRadioButton *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
    QSpinBox *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
    QSpinBox *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
    QRadioButton *pages = dialog->findChild<QRadioButton *>(QStringLiteral("pagesRadioButton"));
    QLineEdit *list = dialog->findChild<QLineEdit *>(QStringLiteral("pagesLineEdit"));
    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    QAbstractButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    const bool widgets = FPrintPages.isEmpty() ? range && from && to : pages && list;
    fields << QStringLiteral("queue=%1").arg(queueIndex >= 0 ? 1 : 0)
           << QStringLiteral("widgets=%1").arg(widgets && ok ? 1 : 0);
    // Without a queue the printer list is left as the dialog has it.
    if ((!FPrintQueue.isEmpty() && queueIndex < 0) || !widgets || !ok) {
      QStringList names;
      for (QWidget *w : dialog->findChildren<QWidget *>())
        if (!w->objectName().isEmpty())
          names << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
      Write(QStringLiteral("printdialog"), fields << QStringLiteral("children=") + names.join(QLatin1Char(',')));
      dialog->reject();
      return;
    }
    if (queueIndex >= 0) printers->setCurrentIndex(queueIndex);
    if (FPrintPages.isEmpty()) {
      range->click();
      from->setValue(FPrintFirst);
      to->setValue(FPrintLast);
    } else {
      pages->click();
      list->setText(FPrintPages);
    }
    Write(QStringLiteral("printdialog"), fields);
    ok->click();
  }

  // FIRST-LAST@QUEUE, or with `list` LIST@QUEUE.
  bool Print(const QString &spec, bool list) {
    const qsizetype at = spec.indexOf(QLatin1Char('@'));
    const QStringList range = spec.left(at).split(QLatin1Char('-'));
    if (at < 0 || (!list && range.size() != 2)) return false;
    FPrintPages = list ? spec.left(at) : QString();
    FPrintFirst = list ? 0 : range[0].toInt();
    FPrintLast = list ? 0 : range[1].toInt();
    FPrintQueue = spec.mid(at + 1);
    FWindow->AcPrintPDF->trigger();
    // Whether a busy indicator is left behind: the progress panel or a cursor.
    const QCursor *cursor = QApplication::overrideCursor();
    Write(QStringLiteral("printed"), {QStringLiteral("step=print"), QStringLiteral("queue=") + FPrintQueue,
                                      QStringLiteral("progress=%1").arg(FWindow->PnlProgress->isHidden() ? 0 : 1),
                                      QStringLiteral("cursor=%1").arg(cursor ? int(cursor->shape()) : -1)});
    return true;
  }

  bool WaitFor(const std::function<bool()> &done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > kWaitMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::usleep(500);
    }
    return true;
  }
  bool Settled() const {
    return FReader && FReader->Loaded() && !FReader->Loading() && !FReader->StillRender() &&
           FWindow->PnlProgress->isHidden();
  }
  // The page as it is on the screen now.
  void Paint() {
    FWindow->repaint();
    QCoreApplication::processEvents();
  }
  QStringList State() const {
    const QPixmap picture = FWindow->ImgPreview->pixmap();
    const QRect label = FWindow->ImgPreview->geometry();
    const QWidget *view = FWindow->SbPreview->viewport();
    return {QStringLiteral("page=%1").arg(FReader->CurrentPage()),
            QStringLiteral("pages=%1").arg(FReader->PageCount()),
            QStringLiteral("zoom=%1").arg(FReader->CurrentZoomIndex()),
            QStringLiteral("percent=%1").arg(FReader->CurrentZoomPercent()),
            QStringLiteral("dpi=%1").arg(KfvZoomDpi(FReader->CurrentZoomIndex())),
            QStringLiteral("picture=%1x%2").arg(picture.width()).arg(picture.height()),
            QStringLiteral("label=%1,%2").arg(label.x()).arg(label.y()),
            QStringLiteral("view=%1x%2").arg(view->width()).arg(view->height()),
            QStringLiteral("file=%1").arg(FReader->Filename()),
            QStringLiteral("t=%1").arg(kfve2e::MonotonicNs())};
  }
  void Shot(const QString &name) {
    Paint();
    QLabel *image = FWindow->ImgPreview;
    // The part of the page the scroll box lets the user see, in page pixels.
    const QRect visible = image->visibleRegion().boundingRect();
    const QPoint global = image->mapToGlobal(visible.topLeft());
    QScreen *screen = FWindow->screen();
    const QString path = FOutDir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QPixmap grab =
        screen ? screen->grabWindow(0, global.x(), global.y(), visible.width(), visible.height()) : QPixmap();
    grab.toImage().convertToFormat(QImage::Format_RGB888).save(path, "PNG");
    QStringList fields{QStringLiteral("step=") + name, QStringLiteral("png=") + path,
                       QStringLiteral("visible=%1,%2,%3,%4")
                           .arg(visible.x())
                           .arg(visible.y())
                           .arg(visible.width())
                           .arg(visible.height())};
    Write(QStringLiteral("shot"), fields + State());
  }
  // Counts what the program lays out and paints while it is watched.
  class TRedrawCounter : public QObject {
   public:
    TRedrawCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TRedrawCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::LayoutRequest) ++Layouts;
      if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) ++Paints;
      return false;
    }
    int Layouts = 0, Paints = 0;
  };
  static int64_t ProcessCpuUs() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return int64_t(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 + use.ru_utime.tv_usec + use.ru_stime.tv_usec;
  }
  // Runs the event loop, and nothing else, for `ms`.
  static void Rest(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }
  void Idle() {
    FWindow->TabMain->setCurrentIndex(TKFVFormMain::PageReader);
    WaitFor([this] { return Settled(); });
    // What showing the page itself lays out and paints: until half a second
    // passes with none of it (a loaded machine may take several), for half a
    // minute at most. A layout that asks for itself again never settles, and
    // the count below shows it.
    QElapsedTimer settling;
    settling.start();
    for (bool quiet = false; !quiet && settling.elapsed() < 30000;) {
      TRedrawCounter before;
      Rest(500);
      quiet = before.Layouts == 0 && before.Paints == 0;
    }
    TRedrawCounter counter;
    const int64_t cpu = ProcessCpuUs();
    Rest(1000);
    Write(QStringLiteral("idle"),
          {QStringLiteral("layouts=%1").arg(counter.Layouts), QStringLiteral("paints=%1").arg(counter.Paints),
           QStringLiteral("cpuus=%1").arg(ProcessCpuUs() - cpu),
           QStringLiteral("collapsed=%1").arg(FWindow->JvrControl->Collapsed() ? 1 : 0)});
  }
  // The category dialogs of the library page, each answered by the modal watcher.
  void Categories() {
    FWindow->TabMain->setCurrentIndex(TKFVFormMain::PageLibrary);
    for (const char *node : {"Root", "Imported"}) {
      const QList<QTreeWidgetItem *> found =
          FWindow->TvwCategory->findItems(QLatin1String(node), Qt::MatchExactly | Qt::MatchRecursive);
      if (found.isEmpty()) {
        Write(QStringLiteral("failed"), {QStringLiteral("step=categories"), QStringLiteral("node=") + node});
        continue;
      }
      FWindow->TvwCategory->setCurrentItem(found.first());
      (QLatin1String(node) == QLatin1String("Root") ? FWindow->AcAddCategory : FWindow->AcEditCategory)->trigger();
    }
    FWindow->TabMain->setCurrentIndex(TKFVFormMain::PageReader);
  }
  bool Command(const QString &step) {
    QAction *action = step == QLatin1String("next")      ? FWindow->AcNextPage
                      : step == QLatin1String("prev")    ? FWindow->AcPrevPage
                      : step == QLatin1String("zoomin")  ? FWindow->AcZoomIn
                      : step == QLatin1String("zoomout") ? FWindow->AcZoomOut
                                                         : nullptr;
    if (!action) return false;
    const int64_t start = kfve2e::MonotonicNs();
    action->trigger();
    const bool started = FReader->StillRender();
    const bool ok = WaitFor([this] { return Settled(); });
    Paint();
    const int64_t end = kfve2e::MonotonicNs();
    Write(QStringLiteral("command"),
          QStringList{QStringLiteral("step=") + step, QStringLiteral("rendered=%1").arg(started ? 1 : 0),
                      QStringLiteral("ok=%1").arg(ok ? 1 : 0), QStringLiteral("ns=%1").arg(end - start)} +
              State());
    return ok;
  }
  void Script() {
    // The window fills the screen (no window manager maximises it here).
    if (QScreen *screen = FWindow->screen()) FWindow->setGeometry(screen->geometry());
    const bool exposed = WaitFor([this] {
      return FWindow->windowHandle() && FWindow->windowHandle()->isExposed() &&
             (!FWindow->screen() || FWindow->size() == FWindow->screen()->geometry().size());
    });
    const bool loaded = FReader && WaitFor([this] { return Settled(); });
    Paint();
    Write(QStringLiteral("loaded"),
          QStringList{QStringLiteral("ok=%1").arg(loaded && exposed ? 1 : 0)} + (FReader ? State() : QStringList{}));
    for (const QString &step : FSteps) {
      if (!loaded) break;
      if (step.startsWith(QLatin1String("shot=")))
        Shot(step.mid(5));
      else if (step == QLatin1String("categories"))
        Categories();
      else if (step == QLatin1String("idle"))
        Idle();
      else if (step.startsWith(QLatin1String("print=")) || step.startsWith(QLatin1String("pages="))) {
        // The print button is enabled once no render runs.
        WaitFor([this] { return FWindow->BtnPrint->isEnabled(); });
        if (!Print(step.mid(6), step.startsWith(QLatin1String("pages="))))
          Write(QStringLiteral("failed"), {QStringLiteral("step=") + step});
      } else if (!Command(step))
        Write(QStringLiteral("failed"), {QStringLiteral("step=") + step});
    }
    Write(QStringLiteral("exit"));
    FWindow->AcExit->trigger();
  }

  QString FReport;
  QString FOutDir;
  QFile FFile;
  std::deque<QString> FPasswords;
  QStringList FSteps;
  QPointer<QWidget> FAnswered;
  QPointer<QWidget> FCategoryDialog;
  bool FPickerAnswered = false;
  QPoint FBrowseAt;
  QString FPrintQueue;
  QString FPrintPages;
  int FPrintFirst = 1, FPrintLast = 1;
  TKFVFormMain *FWindow = nullptr;
  TKFVPDFReader *FReader = nullptr;
};

}  // namespace

// D-Bus, which Qt's X platform reaches for the desktop's settings, and the
// font configuration keep caches for the process's life; so does libcups its
// PPD cache once Qt's print dialog has listed a CUPS server's queues.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus\nleak:libfontconfig\nleak:libcups\n"; }

int main(int argc, char *argv[]) {
  const int64_t started = kfve2e::MonotonicNs();
  if (argc < 3) {
    std::fprintf(stderr, "usage: kfv_e2e_driver DOCUMENT REPORT [STEP...]\n");
    return 2;
  }
  QApplication app(argc, argv);
  KfvUseToravelEngine();
  QStringList steps;
  for (int i = 3; i < argc; ++i) steps << QString::fromLocal8Bit(argv[i]);
  TDriver driver(QString::fromLocal8Bit(argv[2]), steps);
  driver.Write(QStringLiteral("start"), {QStringLiteral("t=%1").arg(started)});
  // Modal boxes come up inside the window's first show, before the script runs.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&driver] {
    driver.ForgetAnswered();
    driver.WatchModals();
  });
  watcher.start(10);
  const int code = KfvRunMainSequence(app, [&driver](TKFVFormMain &window) { return driver.Run(window); });
  driver.Write(QStringLiteral("end"), {QStringLiteral("code=%1").arg(code)});
  return code;
}
