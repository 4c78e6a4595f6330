/*
 * Starts the built program as a child process, with its data and config homes inside a temporary
 * folder and the offscreen platform, and waits for its settings file to appear. It then stops the
 * program and checks that the library, settings and key files exist under the data home and that
 * the working folder is still empty.
 */
#include "kfv_test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// The built program finds the configuration library and the seed beside its own
// folder, whatever the current folder is.
TEST(ProgramTest, FirstRunOfTheBuiltProgramMakesTheLibrary) {
  QTemporaryDir home;
  QTemporaryDir cwd;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Both homes point into the temporary folder, so the run touches no real user data.
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(cwd.path());
  program.start(QStringLiteral(KFV_BINARY_DIR "/bin/KelvoPDFFolvane"), {});
  ASSERT_TRUE(program.waitForStarted(kKfvWaitMs));
  const QString app = home.path() + QStringLiteral("/OstaroTessaril/KelvoPDFFolvane");
  const QString settings = app + QStringLiteral("/config/KFVConfig.dat");
  QElapsedTimer clock;
  clock.start();
  // The wait ends at whichever comes first: the settings file exists, kKfvWaitMs pass, or the
  // program exits; an early exit fails the next check, which prints the child's error output.
  while (!QFileInfo::exists(settings) && clock.elapsed() < kKfvWaitMs && program.state() == QProcess::Running)
    QThread::msleep(50);
  EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  program.terminate();
  program.waitForFinished(kKfvWaitMs);
  // kill runs only if terminate left the program running, so the child is not left behind.
  if (program.state() != QProcess::NotRunning) {
    program.kill();
    program.waitForFinished();
  }
  EXPECT_TRUE(QFileInfo(app + QStringLiteral("/database/KFVLibrary.db")).isFile());
  EXPECT_TRUE(QFileInfo(settings).isFile());
  EXPECT_TRUE(QFileInfo(app + QStringLiteral("/config/KFVDocKey.bin")).isFile());
  EXPECT_TRUE(QDir(cwd.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

}  // namespace
