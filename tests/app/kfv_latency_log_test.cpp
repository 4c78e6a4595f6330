// The page-turn latency log: a line once the new page is painted, none
// without the variable, and none for a key whose page never came.
#include "app/kfv_latency_log.h"
#include "tests/app/kfv_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QStringList Lines(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void PaintAndSettle(QLabel &label) {
  QImage page(40, 60, QImage::Format_RGB32);
  page.fill(Qt::white);
  label.setPixmap(QPixmap::fromImage(page));
  label.repaint();
  QElapsedTimer clock;
  clock.start();
  // At least a few turns of the loop (the line is written from a zero-delay
  // timer), however long the machine keeps this thread waiting.
  for (int turns = 0; turns < 5 || clock.elapsed() < 200; ++turns)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(LatencyLogTest, ALineOncePaintedAndNoneOtherwise) {
  KfvTestApp();
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("latency.log"));
  QLabel label;
  label.resize(80, 80);
  label.show();

  // Off: no file.
  unsetenv("KFV_LATENCY_LOG");
  KfvLatencyLog::KeyPressed(Qt::Key_PageDown);
  KfvLatencyLog::PictureShown(&label, 2, 5);
  PaintAndSettle(label);
  EXPECT_FALSE(QFile::exists(log));

  setenv("KFV_LATENCY_LOG", log.toLocal8Bit().constData(), 1);
  // A paint before the new picture does not end the wait.
  KfvLatencyLog::KeyPressed(Qt::Key_PageDown);
  PaintAndSettle(label);
  EXPECT_TRUE(Lines(log).isEmpty());
  KfvLatencyLog::PictureShown(&label, 3, 5);
  PaintAndSettle(label);
  // A zoom step whose picture never comes writes nothing; the next key starts afresh.
  KfvLatencyLog::KeyPressed(Qt::Key_F2);
  KfvLatencyLog::KeyPressed(Qt::Key_PageUp);
  KfvLatencyLog::PictureShown(&label, 2, 5);
  PaintAndSettle(label);
  const QStringList lines = Lines(log);
  ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("key=PgDown\tpage=3\tzoom=5\tms="))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("key=PgUp\tpage=2\tzoom=5\tms="))) << lines[1].toStdString();
  // The time runs from the key to the paint: at least the wait above; the
  // UI thread's CPU time and where the picture came from follow.
  const QStringList fields = lines[0].split(QLatin1Char('\t'));
  ASSERT_EQ(fields.size(), 6) << lines[0].toStdString();
  EXPECT_GE(fields[3].section(QLatin1Char('='), 1).toDouble(), 150.0);
  EXPECT_TRUE(fields[4].startsWith(QStringLiteral("ui_cpu_ms="))) << fields[4].toStdString();
  EXPECT_GE(fields[4].section(QLatin1Char('='), 1).toDouble(), 0.0);
  EXPECT_EQ(fields[5], QStringLiteral("picture=drawn"));
  unsetenv("KFV_LATENCY_LOG");
}

}  // namespace
