#pragma once
// A temporary data home and program folder for the application's tests.

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_app_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

inline QApplication &KfvTestApp() {
  static int argc = 1;
  static char name[] = "test_app";
  static char *argv[] = {name, nullptr};
  static QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication *>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
  return *app;
}

// How long a test waits for what happens by itself (a worker thread, a child
// program, a timer): long enough for a loaded machine of two cores under the
// sanitizers. Every wait ends as soon as its condition holds, so it costs
// nothing when things work.
constexpr int kKfvWaitMs = 300000;

// Runs the event loop until `done` holds or kKfvWaitMs have passed; whether it holds.
template <class Condition>
bool KfvProcessEventsUntil(Condition done, int stepMs = 10) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kKfvWaitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
  }
  return true;
}

// Records message boxes instead of showing them; warnings answer with `answer`.
class MessageRecorder {
 public:
  explicit MessageRecorder(bool answer = true) : answer(answer) {
    KfvMsg::SetHandler([this](KfvMsg::Kind kind, const QString &text) {
      std::lock_guard lock(mutex);
      messages.emplace_back(kind, text);
      return this->answer.load();
    });
  }
  ~MessageRecorder() { KfvMsg::SetHandler({}); }
  QStringList Texts() const {
    std::lock_guard lock(mutex);
    QStringList out;
    for (const auto &m : messages) out << m.second;
    return out;
  }
  mutable std::mutex mutex;
  std::vector<std::pair<KfvMsg::Kind, QString>> messages;
  std::atomic<bool> answer;  // the answer to the next warnings
};

// Data home in a temporary folder; a program folder "<tmp>/prog/bin" beside
// "<tmp>/prog/database" holding what the build made, as chosen.
class KfvTempHome {
 public:
  explicit KfvTempHome(bool withConfigLibrary = true, bool withSeed = true, const QString &library = {}) {
    EXPECT_TRUE(dir.isValid());
    dataHome = dir.path() + QStringLiteral("/data");
    QDir().mkpath(dataHome);
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    // The file association goes here, never to the user's own settings.
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    programDir = dir.path() + QStringLiteral("/prog/bin");
    QDir().mkpath(programDir);
    QDir().mkpath(dir.path() + QStringLiteral("/prog/database"));
    if (withConfigLibrary) {
      const QString lib = library.isEmpty() ? QStringLiteral(KFV_BINARY_DIR "/bin/KelvoEmbedDB.so") : library;
      EXPECT_TRUE(QFile::copy(lib, programDir + QStringLiteral("/KelvoEmbedDB.so")));
    }
    if (withSeed) {
      EXPECT_TRUE(QFile::copy(QStringLiteral(KFV_BINARY_DIR "/database/KFVLibrary.db"), SeedPath()));
    }
    KfvSetProgramDirForTesting(programDir);
    KfvClearTerminateRequest();
  }
  ~KfvTempHome() {
    KfvSetProgramDirForTesting(QString());
    KfvClearTerminateRequest();
  }
  QString SeedPath() const { return dir.path() + QStringLiteral("/prog/database/KFVLibrary.db"); }
  QString AppFolder() const { return dataHome + QStringLiteral("/OstaroTessaril/KelvoPDFFolvane"); }
  QString DatabaseFile() const { return AppFolder() + QStringLiteral("/database/KFVLibrary.db"); }
  QString SettingsFile() const { return AppFolder() + QStringLiteral("/config/KFVConfig.dat"); }

  QTemporaryDir dir;
  QString dataHome;
  QString programDir;
};

// The permission bits of a file or folder.
inline int Mode(const QString &path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline const QByteArray kShippedPassphrase = QByteArrayLiteral("GemvjAddiz-Imqkaqo2243");
