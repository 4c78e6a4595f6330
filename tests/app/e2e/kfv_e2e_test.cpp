// The program end to end with the real engine, under an X server of its own:
// it starts with a corpus file on its command line and shows the first page as
// the reference renderers draw it, turns a page and zooms, and after a restart
// shows the document again at the page and zoom it was left at; a protected
// file opens with its password typed into the prompt and, remembered, without
// it the next time; a page range chosen in the print dialog reaches a CUPS queue,
// and a page list typed into it reaches one as one job; a page the document does
// not have, and a system without printers, are told; the reader page at rest
// lays out and paints nothing.
#include "bench/refcompare/ref_compare.h"
#include "tests/app/e2e/kfv_e2e_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

using namespace kfve2e;
using namespace kfvref;

// The screenshot's first page: paths and fills on a grey ground.
const char *const kScreenFixture = "issue21570.pdf";
// A long document of text and figures to turn a page in, zoom and reopen,
// its pages compared pixel by pixel as well.
const char *const kReadingFixture = "tracemonkey.pdf";
// A protected file; its password comes from the corpus's password list.
const char *const kProtectedFixture = "issue6010_1.pdf";

const QString kNeedPassword = QStringLiteral("Need right password to open PDF file.");

QString Corpus() { return QStringLiteral(KFV_CORPUS_DIR "/pdfjs"); }

QString CorpusPassword(const QString &name) {
  QFile list(QStringLiteral(KFV_CORPUS_DIR "/pdfjs-passwords.tsv"));
  if (!list.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray &line : list.readAll().split('\n')) {
    const QList<QByteArray> cells = line.split('\t');
    if (cells.size() == 2 && QString::fromUtf8(cells[0]) == name) return QString::fromUtf8(cells[1]).trimmed();
  }
  return {};
}

TRefImage Crop(const TRefImage &image, int x, int y, int w, int h) {
  TRefImage out;
  x = std::max(0, x);
  y = std::max(0, y);
  w = std::min(w, image.Width - x);
  h = std::min(h, image.Height - y);
  if (w <= 0 || h <= 0) return out;
  out.Width = w;
  out.Height = h;
  out.RGB.resize(size_t(w) * size_t(h) * 3);
  for (int row = 0; row < h; ++row)
    std::copy_n(image.Pixel(x, y + row), size_t(w) * 3, &out.RGB[size_t(row) * size_t(w) * 3]);
  return out;
}

struct TVisible {
  int X = 0, Y = 0, W = 0, H = 0;
};

TVisible VisibleOf(const TEvent &shot) {
  const QStringList v = shot.Value(QStringLiteral("visible")).split(QLatin1Char(','));
  if (v.size() != 4) return {};
  return {v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()};
}

QSize PictureOf(const TEvent &e) {
  const QStringList wh = e.Value(QStringLiteral("picture")).split(QLatin1Char('x'));
  return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

// A document of one US Letter page per colour, each page filled with its colour.
QByteArray ColourPagesPdf(const QList<QByteArray> &colours) {
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  auto object = [&](const QByteArray &body) {
    offsets << out.size();
    out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  QByteArray kids;
  for (int i = 0; i < colours.size(); ++i) kids += QByteArray::number(3 + 2 * i) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(colours.size()) + " >>");
  for (int i = 0; i < colours.size(); ++i) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents " +
           QByteArray::number(4 + 2 * i) + " 0 R >>");
    const QByteArray content = colours[i] + " rg 0 0 612 792 re f";
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// Runs a program to its end; its exit code, or -1 when it did not run.
int Execute(const QString &program, const QStringList &arguments, QString *output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // Generous: a loaded machine of two cores; a program that works ends long before.
  if (!process.waitForStarted(60000) || !process.waitForFinished(300000)) return -1;
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class ReaderEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QFileInfo(DriverPath()).isExecutable())
      FSkip = "the driver program was not built";
    else if (!QFileInfo(Corpus()).isDir())
      FSkip = "no shared corpus";
    else if (!HaveProgram("pdftoppm"))
      FSkip = "pdftoppm is missing";
    else if (FServer = std::make_unique<TXvfb>(); !FServer->Start())
      FSkip = FServer->Error().toStdString();
  }
  static void TearDownTestSuite() { FServer.reset(); }
  void SetUp() override {
    if (!FSkip.empty()) GTEST_SKIP() << FSkip;
    ASSERT_TRUE(FHome.isValid());
    FWork = FHome.path() + QStringLiteral("/work");
  }

  TDriverRun Run(const QString &document, const QStringList &steps, const QString &out,
                 const QString &cupsServer = {}) {
    TDriverOptions options;
    options.CupsServer = cupsServer;
    options.Display = FServer->Display();
    options.Home = FHome.path();
    options.Document = document;
    options.OutDir = FHome.path() + QLatin1Char('/') + out;
    options.Steps = steps;
    TDriverRun run = RunDriver(options);
    EXPECT_TRUE(run.Started) << run.Output.toStdString();
    EXPECT_FALSE(run.TimedOut) << run.Output.toStdString();
    // Ended by "Exit Application", through the program's own shutdown.
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_NE(run.Find(QStringLiteral("exit")), nullptr) << run.Output.toStdString();
    const TEvent *loaded = run.Find(QStringLiteral("loaded"));
    EXPECT_TRUE(loaded && loaded->Int(QStringLiteral("ok")) == 1) << run.Output.toStdString();
    return run;
  }
  // The reference renderers' page at the shot's resolution.
  void References(const QString &pdf, int page, int dpi, const QString &password, TRefImage &poppler, TRefImage &mupdf,
                  bool &havePoppler, bool &haveMuPDF) {
    const std::string work = FWork.toStdString();
    QDir().mkpath(FWork);
    havePoppler =
        RenderReference(TReference::Poppler, pdf.toStdString(), page, dpi, work, poppler, password.toStdString());
    haveMuPDF = HaveProgram("mutool") &&
                RenderReference(TReference::MuPDF, pdf.toStdString(), page, dpi, work, mupdf, password.toStdString());
    ASSERT_TRUE(havePoppler) << "pdftoppm could not render " << pdf.toStdString();
  }
  // The picture on the screen has the reference's size; with `pixels`, the
  // part of it the window shows passes the render-comparison gates.
  void ExpectShownAsReference(const TEvent &shot, const QString &pdf, const QString &password, bool pixels) {
    const int page = shot.Int(QStringLiteral("page"));
    const int dpi = shot.Int(QStringLiteral("dpi"));
    TRefImage poppler, mupdf;
    bool havePoppler = false, haveMuPDF = false;
    References(pdf, page, dpi, password, poppler, mupdf, havePoppler, haveMuPDF);
    const QSize picture = PictureOf(shot);
    EXPECT_LE(std::abs(picture.width() - poppler.Width), 1) << "page " << page << " at " << dpi << " dpi";
    EXPECT_LE(std::abs(picture.height() - poppler.Height), 1) << "page " << page << " at " << dpi << " dpi";
    if (!pixels) return;
    TRefImage screen;
    ASSERT_TRUE(LoadPNG(shot.Value(QStringLiteral("png")).toStdString(), screen));
    const TVisible v = VisibleOf(shot);
    ASSERT_EQ(screen.Width, v.W);
    ASSERT_EQ(screen.Height, v.H);
    // The window shows most of the page (a zoomed page a little less), so the
    // comparison says something.
    EXPECT_GE(double(v.W) * v.H, 0.8 * double(picture.width()) * picture.height());
    const TRefImage popplerPart = Crop(poppler, v.X, v.Y, v.W, v.H);
    const TRefImage mupdfPart = haveMuPDF ? Crop(mupdf, v.X, v.Y, v.W, v.H) : TRefImage{};
    const TPageVerdict verdict =
        JudgePage(screen, &popplerPart, haveMuPDF && !mupdfPart.Empty() ? &mupdfPart : nullptr);
    // When the references disagree with each other, pdftoppm decides.
    const bool passed = verdict.Decidable ? verdict.Pass : verdict.OursVsPoppler.Pass;
    if (!passed) {
      const QString diff = shot.Value(QStringLiteral("png")) + QStringLiteral(".diff.ppm");
      SavePPM(diff.toStdString(), DifferenceMap(screen, popplerPart));
      ADD_FAILURE() << verdict.Summary() << "; difference map: " << diff.toStdString();
    }
  }

  static inline std::unique_ptr<TXvfb> FServer;
  static inline std::string FSkip;
  QTemporaryDir FHome;
  QString FWork;
};

TEST_F(ReaderEndToEnd, FirstPageOnTheScreenIsTheReferencesPage) {
  const QString pdf = Corpus() + QLatin1Char('/') + QLatin1String(kScreenFixture);
  const TDriverRun run = Run(pdf, {QStringLiteral("shot=first")}, QStringLiteral("first"));
  const TEvent *shot = run.Find(QStringLiteral("shot"), QStringLiteral("first"));
  ASSERT_NE(shot, nullptr) << run.Output.toStdString();
  EXPECT_EQ(shot->Value(QStringLiteral("file")), pdf);
  EXPECT_EQ(shot->Int(QStringLiteral("page")), 1);
  EXPECT_EQ(shot->Int(QStringLiteral("zoom")), 4);
  EXPECT_EQ(shot->Int(QStringLiteral("dpi")), 96);
  EXPECT_TRUE(run.Messages().isEmpty()) << run.Messages().join('|').toStdString();
  ExpectShownAsReference(*shot, pdf, {}, true);
}

TEST_F(ReaderEndToEnd, TurnsAPageZoomsAndReopensWhereItWasLeft) {
  const QString pdf = Corpus() + QLatin1Char('/') + QLatin1String(kReadingFixture);
  const TDriverRun first = Run(pdf,
                               {QStringLiteral("shot=opened"), QStringLiteral("next"), QStringLiteral("shot=turned"),
                                QStringLiteral("zoomin"), QStringLiteral("shot=zoomed")},
                               QStringLiteral("run1"));
  const TEvent *opened = first.Find(QStringLiteral("shot"), QStringLiteral("opened"));
  const TEvent *next = first.Find(QStringLiteral("command"), QStringLiteral("next"));
  const TEvent *zoomed = first.Find(QStringLiteral("command"), QStringLiteral("zoomin"));
  const TEvent *zoomShot = first.Find(QStringLiteral("shot"), QStringLiteral("zoomed"));
  ASSERT_TRUE(opened && next && zoomed && zoomShot) << first.Output.toStdString();
  EXPECT_EQ(opened->Int(QStringLiteral("page")), 1);
  EXPECT_GT(opened->Int(QStringLiteral("pages")), 2);
  EXPECT_EQ(opened->Int(QStringLiteral("zoom")), 4);
  EXPECT_EQ(next->Int(QStringLiteral("rendered")), 1);
  EXPECT_EQ(next->Int(QStringLiteral("page")), 2);
  EXPECT_EQ(zoomed->Int(QStringLiteral("rendered")), 1);
  EXPECT_EQ(zoomed->Int(QStringLiteral("zoom")), 3);
  EXPECT_EQ(zoomed->Int(QStringLiteral("percent")), 120);
  EXPECT_EQ(zoomed->Int(QStringLiteral("dpi")), 115);
  for (const TEvent *shot : {opened, first.Find(QStringLiteral("shot"), QStringLiteral("turned")), zoomShot}) {
    ASSERT_NE(shot, nullptr);
    SCOPED_TRACE(shot->Value(QStringLiteral("step")).toStdString());
    ExpectShownAsReference(*shot, pdf, {}, true);
  }

  // Started again with the same document: the page and the zoom it was left at.
  const TDriverRun second = Run(pdf, {QStringLiteral("shot=reopened")}, QStringLiteral("run2"));
  const TEvent *reopened = second.Find(QStringLiteral("shot"), QStringLiteral("reopened"));
  ASSERT_NE(reopened, nullptr) << second.Output.toStdString();
  EXPECT_EQ(reopened->Int(QStringLiteral("page")), 2);
  EXPECT_EQ(reopened->Int(QStringLiteral("zoom")), 3);
  EXPECT_EQ(PictureOf(*reopened), PictureOf(*zoomShot));
  ExpectShownAsReference(*reopened, pdf, {}, true);
  EXPECT_TRUE(first.Messages().isEmpty() && second.Messages().isEmpty());
}

TEST_F(ReaderEndToEnd, ProtectedFileOpensWithItsPasswordTypedIntoThePrompt) {
  const QString pdf = Corpus() + QLatin1Char('/') + QLatin1String(kProtectedFixture);
  const QString password = CorpusPassword(QLatin1String(kProtectedFixture));
  ASSERT_FALSE(password.isEmpty());
  // A wrong password first: the message and the prompt come back.
  const TDriverRun run = Run(pdf,
                             {QStringLiteral("password=not-") + password, QStringLiteral("password=") + password,
                              QStringLiteral("shot=unlocked")},
                             QStringLiteral("protected"));
  EXPECT_EQ(run.Messages(), QStringList({kNeedPassword, kNeedPassword}));
  // Both prompts come up over the middle of the main window.
  int prompts = 0;
  for (const TEvent &e : run.Events) {
    if (e.Name != QLatin1String("prompt")) continue;
    ++prompts;
    const QStringList window = e.Value(QStringLiteral("window")).split(QLatin1Char(','));
    const QStringList centre = e.Value(QStringLiteral("centre")).split(QLatin1Char(','));
    ASSERT_EQ(window.size(), 2) << "prompt " << prompts;
    ASSERT_EQ(centre.size(), 2) << "prompt " << prompts;
    EXPECT_LE(std::abs(window[0].toInt() - centre[0].toInt()), 1) << "prompt " << prompts;
    EXPECT_LE(std::abs(window[1].toInt() - centre[1].toInt()), 1) << "prompt " << prompts;
  }
  EXPECT_EQ(prompts, 2);
  const TEvent *shot = run.Find(QStringLiteral("shot"), QStringLiteral("unlocked"));
  ASSERT_NE(shot, nullptr) << run.Output.toStdString();
  EXPECT_GE(shot->Int(QStringLiteral("pages")), 1);
  EXPECT_EQ(shot->Int(QStringLiteral("page")), 1);
  ExpectShownAsReference(*shot, pdf, password, false);

  // "Save Password" was ticked: the next start opens it without a prompt.
  const TDriverRun again = Run(pdf, {QStringLiteral("shot=remembered")}, QStringLiteral("remembered"));
  EXPECT_TRUE(again.Messages().isEmpty()) << again.Messages().join('|').toStdString();
  EXPECT_EQ(again.Find(QStringLiteral("prompt")), nullptr);
  const TEvent *remembered = again.Find(QStringLiteral("shot"), QStringLiteral("remembered"));
  ASSERT_NE(remembered, nullptr) << again.Output.toStdString();
  EXPECT_EQ(remembered->Int(QStringLiteral("pages")), shot->Int(QStringLiteral("pages")));
  EXPECT_EQ(PictureOf(*remembered), PictureOf(*shot));
}

// The reader page at rest, with "Recent Documents" collapsed as at start, and
// with a document and without one (a file that did not open): nothing is laid
// out or painted again and again while nothing happens. A layout that asked for
// itself again kept a core busy as long as the page showed.
TEST_F(ReaderEndToEnd, ReaderPageAtRestLaysOutAndPaintsNothing) {
  const QString pdf = FHome.path() + QStringLiteral("/rest.pdf");
  const QString broken = FHome.path() + QStringLiteral("/broken.pdf");
  {
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ColourPagesPdf({"1 1 1", "0 0 0"}));
    QFile bad(broken);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a PDF file\n");
  }
  for (const QString &document : {pdf, broken}) {
    SCOPED_TRACE(document.toStdString());
    const TDriverRun run = Run(document, {QStringLiteral("idle")}, QStringLiteral("idle"));
    const TEvent *idle = run.Find(QStringLiteral("idle"));
    ASSERT_NE(idle, nullptr) << run.Output.toStdString();
    EXPECT_EQ(idle->Int(QStringLiteral("collapsed")), 1);
    EXPECT_EQ(idle->Int(QStringLiteral("layouts")), 0);
    EXPECT_EQ(idle->Int(QStringLiteral("paints")), 0);
    // Told, not judged: the machine may be loaded.
    std::printf("idle for 1 s: %lld us of processor time\n", idle->Value(QStringLiteral("cpuus")).toLongLong());
  }
}

// The library's category dialogs on a real X server: typing goes into the
// name at once, and the category picker comes up with its corner at the
// dialog's "Browse" button, all of it on the screen.
TEST_F(ReaderEndToEnd, CategoryDialogsTakeTypingInTheNameAndThePickerStandsAtBrowse) {
  const QString pdf = FHome.path() + QStringLiteral("/plain.pdf");
  {
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ColourPagesPdf({"1 1 1"}));
  }
  const TDriverRun run = Run(pdf, {QStringLiteral("categories")}, QStringLiteral("categories"));
  EXPECT_TRUE(run.Messages().isEmpty()) << run.Messages().join('|').toStdString();
  auto point = [](const TEvent &e, const char *key) {
    const QStringList xy = e.Value(QLatin1String(key)).split(QLatin1Char(','));
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
  };
  QStringList dialogs;
  int pickers = 0;
  for (const TEvent &e : run.Events) {
    if (e.Name == QLatin1String("category")) {
      dialogs << e.Value(QStringLiteral("dialog"));
      EXPECT_EQ(e.Int(QStringLiteral("namefocus")), 1) << e.Value(QStringLiteral("dialog")).toStdString();
    } else if (e.Name == QLatin1String("picker")) {
      ++pickers;
      const QPoint corner = point(e, "corner");
      EXPECT_EQ(corner, point(e, "browse")) << "picker " << pickers;
      const QPoint size = point(e, "size"), screen = point(e, "screen");
      EXPECT_TRUE(QRect(QPoint(0, 0), QSize(screen.x(), screen.y())).contains(QRect(corner, QSize(size.x(), size.y()))))
          << "picker " << pickers;
    }
  }
  EXPECT_EQ(dialogs, (QStringList{QStringLiteral("KFVFormAddCategory"), QStringLiteral("KFVFormEditCategory")}))
      << run.Output.toStdString();
  EXPECT_EQ(pickers, 2) << run.Output.toStdString();
}

// Through queues of the private cupsd CI starts (CUPS_SERVER), added for this
// test and writing their jobs into the test's own folder.
TEST_F(ReaderEndToEnd, PageRangeChosenInThePrintDialogIsPrintedOnACupsQueue) {
  const QString server = QProcessEnvironment::systemEnvironment().value(QStringLiteral("CUPS_SERVER"));
  const QString ppd = QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");
  if (server.isEmpty() || !QFileInfo(ppd).isFile() || !HaveProgram("lpadmin") || !HaveProgram("pdfinfo"))
    GTEST_SKIP() << "no private cupsd (CUPS_SERVER) with the generic PDF printer; CI starts one";
  // The queue's file is written by the daemon's user.
  const QString spool = FHome.path() + QStringLiteral("/spool");
  ASSERT_TRUE(QDir().mkpath(spool));
  const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                    QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  QFile::setPermissions(FHome.path(),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
  QFile::setPermissions(spool, open);
  // Two queues: one for a range typed into the page boxes, one for a list
  // typed into the "Pages" box.
  const QString job = spool + QStringLiteral("/job.pdf");
  const QString listJob = spool + QStringLiteral("/list.pdf");
  const QString queue = QStringLiteral("KelvoE2E%1").arg(QCoreApplication::applicationPid());
  const QString listQueue = queue + QStringLiteral("L");
  struct TQueueRemover {
    QStringList Names;
    ~TQueueRemover() {
      for (const QString &name : Names) Execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
    }
  } remover;
  for (const auto &[name, file] : {std::pair{queue, job}, std::pair{listQueue, listJob}}) {
    QString said;
    if (Execute(QStringLiteral("lpadmin"),
                {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                 QStringLiteral("file://") + file, QStringLiteral("-P"), ppd},
                &said) != 0)
      GTEST_SKIP() << "the cupsd at " << server.toStdString() << " took no queue: " << said.toStdString();
    remover.Names << name;
  }

  // Pages red, green, blue and yellow; pages 2 to 3 are printed, and "2,4".
  const QString pdf = FHome.path() + QStringLiteral("/colours.pdf");
  {
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ColourPagesPdf({"1 0 0", "0 1 0", "0 0 1", "1 1 0"}));
  }
  // A page the document does not have is named, and nothing is printed.
  const TDriverRun run = Run(pdf,
                             {QStringLiteral("print=2-3@") + queue, QStringLiteral("pages=2,4@") + listQueue,
                              QStringLiteral("pages=3,9@") + queue},
                             QStringLiteral("print"));
  EXPECT_EQ(run.Messages(), QStringList({QStringLiteral("Page 9 does not exist: the document has 4 pages.")}));
  const TEvent *dialog = run.Find(QStringLiteral("printdialog"));
  ASSERT_NE(dialog, nullptr) << run.Output.toStdString();
  // The dialog offered the document's pages, the queue, and no file output.
  EXPECT_EQ(dialog->Int(QStringLiteral("min")), 1);
  EXPECT_EQ(dialog->Int(QStringLiteral("max")), 4);
  EXPECT_EQ(dialog->Int(QStringLiteral("from")), 1);
  EXPECT_EQ(dialog->Int(QStringLiteral("to")), 4);
  EXPECT_EQ(dialog->Int(QStringLiteral("tofile")), 0);
  ASSERT_EQ(dialog->Int(QStringLiteral("queue")), 1) << dialog->Value(QStringLiteral("children")).toStdString();
  ASSERT_EQ(dialog->Int(QStringLiteral("widgets")), 1) << dialog->Value(QStringLiteral("children")).toStdString();
  ASSERT_NE(run.Find(QStringLiteral("printed")), nullptr) << run.Output.toStdString();
  EXPECT_EQ(run.Find(QStringLiteral("failed")), nullptr) << run.Output.toStdString();

  // Each job ends in its queue's file, as one document: green then blue for
  // the range, green then yellow for the list.
  const struct {
    QString file;
    struct {
      int r, g, b;
    } pages[2];
  } jobs[] = {{job, {{0, 255, 0}, {0, 0, 255}}}, {listJob, {{0, 255, 0}, {255, 255, 0}}}};
  QDir().mkpath(FWork);
  for (const auto &j : jobs) {
    QString info;
    QElapsedTimer clock;
    clock.start();
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    QRegularExpressionMatch match;
    while (clock.elapsed() < 300000) {  // the queue's filters of a loaded machine may be slow
      if (QFileInfo(j.file).isFile() && Execute(QStringLiteral("pdfinfo"), {j.file}, &info) == 0 &&
          (match = pages.match(info)).hasMatch())
        break;
      QThread::msleep(200);
    }
    ASSERT_TRUE(match.hasMatch()) << "no printed file from the queue; " << info.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), 2) << j.file.toStdString() << ": " << info.toStdString();
    for (int page = 1; page <= 2; ++page) {
      const auto &e = j.pages[page - 1];
      TRefImage printed;
      ASSERT_TRUE(RenderReference(TReference::Poppler, j.file.toStdString(), page, 20, FWork.toStdString(), printed));
      const uint8_t *centre = printed.Pixel(printed.Width / 2, printed.Height / 2);
      EXPECT_NEAR(centre[0], e.r, 40) << j.file.toStdString() << " printed page " << page;
      EXPECT_NEAR(centre[1], e.g, 40) << j.file.toStdString() << " printed page " << page;
      EXPECT_NEAR(centre[2], e.b, 40) << j.file.toStdString() << " printed page " << page;
    }
  }
}

// Without a printer on the system the print dialog offers none; printing then
// says so, prints nothing and leaves no busy indicator behind.
TEST_F(ReaderEndToEnd, PrintingWithoutAPrinterSaysSo) {
  const QString pdf = FHome.path() + QStringLiteral("/colours.pdf");
  {
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ColourPagesPdf({"1 0 0", "0 1 0"}));
  }
  // A print server that is not there.
  const TDriverRun run =
      Run(pdf, {QStringLiteral("print=1-2@")}, QStringLiteral("noprinter"), FHome.path() + QStringLiteral("/no-cupsd"));
  const TEvent *dialog = run.Find(QStringLiteral("printdialog"));
  ASSERT_NE(dialog, nullptr) << run.Output.toStdString();
  EXPECT_EQ(dialog->Int(QStringLiteral("printers")), 0);
  EXPECT_EQ(run.Messages(), QStringList({QStringLiteral("No printer is installed.")}));
  const TEvent *printed = run.Find(QStringLiteral("printed"));
  ASSERT_NE(printed, nullptr) << run.Output.toStdString();
  EXPECT_EQ(printed->Int(QStringLiteral("progress")), 0);
  EXPECT_EQ(printed->Int(QStringLiteral("cursor")), -1);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
