// The program end to end with the real engine, under an X server of its own:
// it starts with a corpus file on its command line and shows the first page as
// the reference renderers draw it, turns a page and zooms, and after a restart
// shows the document again at the page and zoom it was left at; a protected
// file opens with its password typed into the prompt.
#include "bench/refcompare/ref_compare.h"
#include "tests/app/e2e/kfv_e2e_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using namespace kfve2e;
using namespace kfvref;

// The screenshot's first page: one the engine draws completely today (paths
// and fills on a grey ground, no text, no images). Any corpus file whose first
// page the engine draws can take its place.
const char *const kScreenFixture = "issue21570.pdf";
// A long document to turn a page in, zoom and reopen.
const char *const kReadingFixture = "tracemonkey.pdf";
// Its pages are mostly text: compared by their size until text draws, then
// pixel by pixel like the screen fixture.
constexpr bool kReadingFixtureDraws = false;
// A protected file; its password comes from the corpus's password list.
const char *const kProtectedFixture = "issue6010_1.pdf";

const QString kNeedPassword = QStringLiteral("Need right password to open PDF file.");

QString Corpus()
{
    return QStringLiteral(KFV_CORPUS_DIR "/pdfjs");
}

QString CorpusPassword(const QString &name)
{
    QFile list(QStringLiteral(KFV_CORPUS_DIR "/pdfjs-passwords.tsv"));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() == 2 && QString::fromUtf8(cells[0]) == name)
            return QString::fromUtf8(cells[1]).trimmed();
    }
    return {};
}

TRefImage Crop(const TRefImage &image, int x, int y, int w, int h)
{
    TRefImage out;
    x = std::max(0, x);
    y = std::max(0, y);
    w = std::min(w, image.Width - x);
    h = std::min(h, image.Height - y);
    if (w <= 0 || h <= 0)
        return out;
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

TVisible VisibleOf(const TEvent &shot)
{
    const QStringList v = shot.Value(QStringLiteral("visible")).split(QLatin1Char(','));
    if (v.size() != 4)
        return {};
    return {v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()};
}

QSize PictureOf(const TEvent &e)
{
    const QStringList wh = e.Value(QStringLiteral("picture")).split(QLatin1Char('x'));
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

class ReaderEndToEnd : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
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
    void SetUp() override
    {
        if (!FSkip.empty())
            GTEST_SKIP() << FSkip;
        ASSERT_TRUE(FHome.isValid());
        FWork = FHome.path() + QStringLiteral("/work");
    }

    TDriverRun Run(const QString &document, const QStringList &steps, const QString &out)
    {
        TDriverOptions options;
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
    void References(const QString &pdf, int page, int dpi, const QString &password, TRefImage &poppler,
                    TRefImage &mupdf, bool &havePoppler, bool &haveMuPDF)
    {
        const std::string work = FWork.toStdString();
        QDir().mkpath(FWork);
        havePoppler = RenderReference(TReference::Poppler, pdf.toStdString(), page, dpi, work, poppler,
                                      password.toStdString());
        haveMuPDF = HaveProgram("mutool") && RenderReference(TReference::MuPDF, pdf.toStdString(), page, dpi, work,
                                                             mupdf, password.toStdString());
        ASSERT_TRUE(havePoppler) << "pdftoppm could not render " << pdf.toStdString();
    }
    // The picture on the screen has the reference's size; with `pixels`, the
    // part of it the window shows passes the render-comparison gates.
    void ExpectShownAsReference(const TEvent &shot, const QString &pdf, const QString &password, bool pixels)
    {
        const int page = shot.Int(QStringLiteral("page"));
        const int dpi = shot.Int(QStringLiteral("dpi"));
        TRefImage poppler, mupdf;
        bool havePoppler = false, haveMuPDF = false;
        References(pdf, page, dpi, password, poppler, mupdf, havePoppler, haveMuPDF);
        const QSize picture = PictureOf(shot);
        EXPECT_LE(std::abs(picture.width() - poppler.Width), 1) << "page " << page << " at " << dpi << " dpi";
        EXPECT_LE(std::abs(picture.height() - poppler.Height), 1) << "page " << page << " at " << dpi << " dpi";
        if (!pixels)
            return;
        TRefImage screen;
        ASSERT_TRUE(LoadPNG(shot.Value(QStringLiteral("png")).toStdString(), screen));
        const TVisible v = VisibleOf(shot);
        ASSERT_EQ(screen.Width, v.W);
        ASSERT_EQ(screen.Height, v.H);
        // The window shows most of the page, so the comparison says something.
        EXPECT_GE(double(v.W) * v.H, 0.9 * double(picture.width()) * picture.height());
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

TEST_F(ReaderEndToEnd, FirstPageOnTheScreenIsTheReferencesPage)
{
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

TEST_F(ReaderEndToEnd, TurnsAPageZoomsAndReopensWhereItWasLeft)
{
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
        ExpectShownAsReference(*shot, pdf, {}, kReadingFixtureDraws);
    }

    // Started again with the same document: the page and the zoom it was left at.
    const TDriverRun second = Run(pdf, {QStringLiteral("shot=reopened")}, QStringLiteral("run2"));
    const TEvent *reopened = second.Find(QStringLiteral("shot"), QStringLiteral("reopened"));
    ASSERT_NE(reopened, nullptr) << second.Output.toStdString();
    EXPECT_EQ(reopened->Int(QStringLiteral("page")), 2);
    EXPECT_EQ(reopened->Int(QStringLiteral("zoom")), 3);
    EXPECT_EQ(PictureOf(*reopened), PictureOf(*zoomShot));
    ExpectShownAsReference(*reopened, pdf, {}, kReadingFixtureDraws);
    EXPECT_TRUE(first.Messages().isEmpty() && second.Messages().isEmpty());
}

TEST_F(ReaderEndToEnd, ProtectedFileOpensWithItsPasswordTypedIntoThePrompt)
{
    const QString pdf = Corpus() + QLatin1Char('/') + QLatin1String(kProtectedFixture);
    const QString password = CorpusPassword(QLatin1String(kProtectedFixture));
    ASSERT_FALSE(password.isEmpty());
    // A wrong password first: the message and the prompt come back.
    const TDriverRun run =
        Run(pdf, {QStringLiteral("password=not-") + password, QStringLiteral("password=") + password,
                  QStringLiteral("shot=unlocked")},
            QStringLiteral("protected"));
    EXPECT_EQ(run.Messages(), QStringList({kNeedPassword, kNeedPassword}));
    const TEvent *shot = run.Find(QStringLiteral("shot"), QStringLiteral("unlocked"));
    ASSERT_NE(shot, nullptr) << run.Output.toStdString();
    EXPECT_GE(shot->Int(QStringLiteral("pages")), 1);
    EXPECT_EQ(shot->Int(QStringLiteral("page")), 1);
    ExpectShownAsReference(*shot, pdf, password, false);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
