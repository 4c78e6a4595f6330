#include "app/kfv_toravel_engine.h"
#include "app/kfv_folder_search.h"
#include "app/kfv_form_add_pdf.h"
#include "app/kfv_pdf_reader.h"
#include "kfv_dialog_script.h"
#include "kfv_fake_engine.h"
#include "kfv_library_fixture.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtEndian>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// A one-page PDF of 144 x 72 points (two inches by one) with a title, its
// cross-reference offsets counted as it is written.
QByteArray TinyPdf() {
  QByteArray pdf = "%PDF-1.4\n";
  QList<int> offsets;
  auto object = [&](const QByteArray &body) {
    offsets << int(pdf.size());
    pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const QByteArray content = "0 0 1 rg 10 10 50 50 re f";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents 4 0 R >>");
  object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
  object("<< /Title (Tiny) /Author (Kelvo) >>");
  const int xref = int(pdf.size());
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (int o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

class ToravelEngineTest : public LibraryTest {
 protected:
  QString Write(const QString &name, const QByteArray &data) {
    const QString path = files.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
  }
};

TEST_F(ToravelEngineTest, FacadeAnswersThroughTheSeam) {
  const QString path = Write(QStringLiteral("tiny.pdf"), TinyPdf());
  std::unique_ptr<IKfvPdfEngine> engine = KfvCreateToravelEngine();
  EXPECT_EQ(engine->DAOpenFile(files.path() + QStringLiteral("/missing.pdf"), QString()), 0);
  EXPECT_EQ(engine->LastErrorCode(), 411);
  const int handle = engine->DAOpenFile(path, QString());
  ASSERT_GT(handle, 0);
  EXPECT_EQ(engine->DAGetPageCount(handle), 1);
  EXPECT_EQ(engine->DAGetInformation(handle, QStringLiteral("Title")), QStringLiteral("Tiny"));
  EXPECT_EQ(engine->DAGetInformation(handle, QStringLiteral("Author")), QStringLiteral("Kelvo"));
  EXPECT_EQ(engine->DAGetInformation(handle, QStringLiteral("Producer")), QString());
  QByteArray png;
  ASSERT_TRUE(engine->DARenderPageToStream(handle, engine->DAFindPage(handle, 1), 5, 96, png));
  const QImage page = QImage::fromData(png, "PNG");
  EXPECT_EQ(page.size(), QSize(192, 96));  // 144 x 72 points at 96 / 72
  // Renders one after another into one stream, larger, smaller and the same
  // again: each is its own whole page (the blue square at 10-60 points, by hand).
  for (const int dpi : {192, 48, 96, 96}) {
    SCOPED_TRACE(dpi);
    ASSERT_TRUE(engine->DARenderPageToStream(handle, engine->DAFindPage(handle, 1), 5, dpi, png));
    // Nothing of the larger page before it is left behind the PNG's end: its
    // chunks (length, type, data, CRC; PNG 5.3) run up to IEND, which is last.
    qsizetype at = 8;
    while (at + 8 <= png.size() && png.mid(at + 4, 4) != "IEND")
      at += 12 + qFromBigEndian<quint32>(png.constData() + at);
    EXPECT_EQ(at + 12, png.size());
    const QImage again = QImage::fromData(png, "PNG");
    ASSERT_EQ(again.size(), QSize(2 * dpi, dpi));
    EXPECT_EQ(again.pixel(dpi * 35 / 72, dpi * 35 / 72), qRgb(0, 0, 255));
    EXPECT_EQ(again.pixel(dpi * 100 / 72, dpi * 35 / 72), qRgb(255, 255, 255));
  }
  engine->DACloseFile(handle);
}

// The print calls through the seam: the whole-file document's pages, and the
// engine's reason when a job cannot print, up to the reader's message.
TEST_F(ToravelEngineTest, PrintCallsAnswerThroughTheSeam) {
  const QString path = Write(QStringLiteral("tiny.pdf"), TinyPdf());
  std::unique_ptr<IKfvPdfEngine> engine = KfvCreateToravelEngine();
  ASSERT_EQ(engine->LoadFromFile(path, QString()), 1);
  EXPECT_EQ(engine->PageCount(), 1);
  const int options = engine->PrintOptions(0, 1, QStringLiteral("KelvoPDF Folvane Printing"));
  EXPECT_EQ(options, 115216);
  const QString nowhere = QStringLiteral("Kelvo no such printer");
  EXPECT_FALSE(engine->PrintDocument(nowhere, {{1, 1}}, options));
  EXPECT_EQ(engine->LastRenderError(), QStringLiteral("The printer \"Kelvo no such printer\" is not installed"));
  EXPECT_FALSE(engine->PrintDocument(QString(), {{1, 1}}, options));
  EXPECT_EQ(engine->LastRenderError(), QStringLiteral("No printer was named"));

  KfvUseToravelEngine();
  TKFVPDFReader reader;
  reader.SetDispatcher(std::make_shared<StepDispatcher>(true));
  ASSERT_TRUE(reader.LoadPDF(path, QString()));
  EXPECT_FALSE(reader.Print(nowhere, {{1, 1}}));
  EXPECT_EQ(messages.Texts(), QStringList({QStringLiteral("The printer \"Kelvo no such printer\" is not installed.")}));
}

// A file the viewer opens but the whole-file load refuses: the reader's
// message carries the engine's reason beneath its own.
TEST_F(ToravelEngineTest, ARefusedPrintLoadSaysWhy) {
  // The trailer names object 0 as the catalog: no object has that number.
  QByteArray pdf = TinyPdf();
  pdf.replace("/Root 1 0 R", "/Root 0 0 R");
  const QString path = Write(QStringLiteral("root0.pdf"), pdf);
  std::unique_ptr<IKfvPdfEngine> engine = KfvCreateToravelEngine();
  EXPECT_EQ(engine->LoadFromFile(path, QString()), 0);
  EXPECT_EQ(engine->LastErrorCode(), 401);
  EXPECT_EQ(engine->LastRenderError(), QStringLiteral("No document catalog (/Root) was found in the file"));

  KfvUseToravelEngine();
  TKFVPDFReader reader;
  reader.SetDispatcher(std::make_shared<StepDispatcher>(true));
  ASSERT_TRUE(reader.LoadPDF(path, QString()));
  EXPECT_FALSE(reader.Print(QStringLiteral("Office"), {{1, 1}}));
  EXPECT_EQ(messages.Texts(),
            QStringList({QString::fromLatin1(TKFVPDFReader::ErrCorrupted) +
                         QStringLiteral("\nNo document catalog (/Root) was found in the file.")}));
}

TEST_F(ToravelEngineTest, ProtectedCorpusFileNeedsItsPassword) {
  const QString path = QStringLiteral(KFV_CORPUS_DIR "/pdfjs/issue6010_1.pdf");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "corpus not present";
  std::unique_ptr<IKfvPdfEngine> engine = KfvCreateToravelEngine();
  EXPECT_EQ(engine->DAOpenFile(path, QString()), 0);
  EXPECT_EQ(engine->LastErrorCode(), 404);
  EXPECT_GT(engine->DAOpenFile(path, QStringLiteral("abc")), 0) << engine->LastErrorCode();  // pdfjs-passwords.tsv
}

TEST_F(ToravelEngineTest, ReaderLoadsAndShowsARealPage) {
  const QString path = Write(QStringLiteral("tiny.pdf"), TinyPdf());
  KfvUseToravelEngine();
  QScrollArea box;
  box.setWidgetResizable(false);
  auto *content = new QWidget;
  auto *label = new QLabel(content);
  box.setWidget(content);
  box.resize(600, 400);
  TKFVPDFReader reader;
  reader.SetDispatcher(std::make_shared<StepDispatcher>(true));
  reader.SetPreview(label, &box);
  ASSERT_TRUE(reader.LoadPDF(path, QString()));
  EXPECT_TRUE(reader.Loaded());
  EXPECT_EQ(reader.PageCount(), 1);
  EXPECT_EQ(reader.CurrentPage(), 1);
  EXPECT_EQ(reader.Title(), QStringLiteral("Tiny"));
  EXPECT_EQ(label->pixmap().size(), QSize(192, 96));
  ASSERT_TRUE(reader.ZoomIn());                        // 120 %: 115 dpi
  EXPECT_EQ(label->pixmap().size(), QSize(230, 115));  // 144 x 115 / 72 = 230, 72 x 115 / 72 = 115
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

TEST_F(ToravelEngineTest, AShownDocumentCanStillBeReadElsewhere) {
  const QString path = Write(QStringLiteral("tiny.pdf"), TinyPdf());
  // The same file under a second name, so that the import does not take it for
  // the document the reader registered.
  const QString link = files.path() + QStringLiteral("/other.pdf");
  ASSERT_TRUE(QFile::link(path, link));
  KfvUseToravelEngine();
  QScrollArea box;
  auto *content = new QWidget;
  auto *label = new QLabel(content);
  box.setWidget(content);
  TKFVPDFReader reader;
  reader.SetDispatcher(std::make_shared<StepDispatcher>(true));
  reader.SetPreview(label, &box);
  ASSERT_TRUE(reader.LoadPDF(path, QString()));
  ASSERT_TRUE(reader.Loaded());
  ASSERT_FALSE(label->pixmap().isNull());  // rendered, and the file kept open

  // The add-document dialog reads the file's information.
  DialogScript script;
  script.files.push_back(path);
  TKFVFormAddPDF dialog;
  dialog.SetDispatcher(std::make_shared<StepDispatcher>(true));
  dialog.show();
  dialog.BtnBrowsePDF->click();
  EXPECT_EQ(dialog.LblTotalPage->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog.LblTitle->text(), QStringLiteral("Tiny"));

  // The folder import reads it too, and registers its real page count.
  EXPECT_EQ(GetPDFFileProperties(path).IntNumPage, 1);
  ASSERT_EQ(KfvImportFiles({link}, 1, {}), 1);
  TKFVRecDocumentProperties imported;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("other.pdf"), imported));
  EXPECT_EQ(imported.IntNumPage, 1);
  EXPECT_EQ(imported.StrTitle, QStringLiteral("Tiny"));

  // The reader still turns to its pages with the file it keeps.
  EXPECT_TRUE(reader.Refresh());
  EXPECT_FALSE(label->pixmap().isNull());
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

// Workers on threads of their own; their results wait in a queue that the
// test's thread (the UI thread) empties. Plain threads and a plain mutex, so
// that a race checker sees every hand-over.
class ThreadQueueDispatcher : public IKfvDispatcher {
 public:
  ~ThreadQueueDispatcher() override { Join(); }
  void RunWorker(std::function<void()> work) override {
    std::lock_guard lock(FMutex);
    FThreads.emplace_back([work = std::move(work)]() mutable {
      work();
      work = nullptr;  // the worker's token goes here, after its result
    });
  }
  void PostToUI(QObject *, std::function<void()> step) override {
    std::lock_guard lock(FMutex);
    FSteps.push_back(std::move(step));
  }
  void PostToUILater(QObject *receiver, std::function<void()> step) override { PostToUI(receiver, std::move(step)); }
  void RunPosted() {
    std::deque<std::function<void()>> steps;
    {
      std::lock_guard lock(FMutex);
      steps.swap(FSteps);
    }
    for (auto &step : steps) step();
  }
  // For a receiver that is gone.
  void DropPosted() {
    std::deque<std::function<void()>> steps;
    std::lock_guard lock(FMutex);
    steps.swap(FSteps);
  }
  void Join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(FMutex);
      threads.swap(FThreads);
    }
    for (std::thread &t : threads) t.join();
  }

 private:
  std::mutex FMutex;
  std::vector<std::thread> FThreads;
  std::deque<std::function<void()>> FSteps;
};

// A real document drawn ahead on worker threads while the UI thread reads the
// same file for a print and a second opening, turns and zooms, closes it
// and frees the reader: each engine object is used by one thread at a time,
// and every turn shows its page.
TEST_F(ToravelEngineTest, PagesDrawnAheadOfARealDocumentBesideTheUIThreadsReading) {
  const QString path = QStringLiteral(KFV_CORPUS_DIR "/pdfjs/tracemonkey.pdf");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "corpus not present";
  KfvUseToravelEngine();
  QScrollArea box;
  box.setWidgetResizable(false);
  auto *content = new QWidget;
  auto *label = new QLabel(content);
  box.setWidget(content);
  box.resize(600, 400);
  auto dispatcher = std::make_shared<ThreadQueueDispatcher>();
  auto reader = std::make_unique<TKFVPDFReader>();
  reader->SetDispatcher(dispatcher);
  reader->SetPreview(label, &box);
  int callbacks = 0;
  reader->SetOnThreadCallback([&](QObject *) { ++callbacks; });
  auto waitFor = [&](int count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (callbacks < count && std::chrono::steady_clock::now() < end) {
      dispatcher->RunPosted();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return callbacks >= count;
  };
  // A letter page at 96 dpi (612 x 792 points).
  const QSize letter(816, 1056);

  ASSERT_TRUE(reader->LoadPDF(path, QString()));
  ASSERT_TRUE(waitFor(1));
  ASSERT_TRUE(reader->Loaded());
  ASSERT_EQ(reader->PageCount(), 14);
  EXPECT_TRUE(reader->DrawingAhead());
  // A whole-file load for printing beside the page being drawn ahead (no
  // printer is named, so nothing prints).
  EXPECT_FALSE(reader->Print(QString(), {{1, 1}}));
  for (int page = 2; page <= 4; ++page) {
    ASSERT_TRUE(reader->NextPage()) << page;
    ASSERT_TRUE(waitFor(callbacks + 1)) << page;
    EXPECT_EQ(reader->CurrentPage(), page);
    EXPECT_EQ(label->pixmap().size(), letter) << page;
  }
  ASSERT_TRUE(reader->ZoomOut());  // 90 %: 86 dpi
  ASSERT_TRUE(waitFor(callbacks + 1));
  EXPECT_EQ(label->pixmap().size(), QSize(731, 946));  // 612 x 86 / 72, 792 x 86 / 72, rounded up
  ASSERT_TRUE(reader->PreviousPage());
  ASSERT_TRUE(waitFor(callbacks + 1));
  EXPECT_EQ(reader->CurrentPage(), 3);

  // Opened again while a page is drawn ahead: the trial open on this thread
  // reads the file the worker has open, and the document comes back at the
  // page and zoom step stored for it.
  ASSERT_TRUE(reader->LoadPDF(path, QString()));
  ASSERT_TRUE(waitFor(callbacks + 1));
  EXPECT_EQ(reader->CurrentPage(), 3);
  EXPECT_EQ(label->pixmap().size(), QSize(731, 946));
  // Closed while a page is drawn ahead, opened and freed while one is.
  reader->ClearPreview();
  EXPECT_TRUE(label->pixmap().isNull());
  ASSERT_TRUE(reader->LoadPDF(path, QString()));
  ASSERT_TRUE(waitFor(callbacks + 1));
  ASSERT_TRUE(reader->NextPage());
  ASSERT_TRUE(waitFor(callbacks + 1));
  reader.reset();
  dispatcher->Join();
  dispatcher->DropPosted();
  EXPECT_EQ(messages.Texts(), QStringList({QStringLiteral("No printer is installed.")}));
}

}  // namespace
