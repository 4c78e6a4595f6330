/*
 * Drives the application's start sequence in process through KfvRunMainSequence, using a temporary
 * data home and program folder from KfvTempHome and a MessageRecorder that captures message boxes.
 * Start runs the sequence once, records each step name through the step callback, and takes a
 * snapshot of the window title, configuration and reader state from inside the loop callback. The
 * tests vary what the program folder and data home hold, then check the messages, exit code, step
 * order and files left behind. The last tests cover how workers are waited for at shutdown and
 * refused after it.
 */
#include "app/batch_execute.h"
#include "app/kfv_configurator.h"
#include "app/kfv_database.h"
#include "app/kfv_form_main.h"
#include "app/kfv_main_sequence.h"
#include "app/kfv_pdf_reader.h"
#include "app/kfv_system.h"
#include "kfv_test_support.h"

#include <chrono>
#include <thread>

namespace {

const QString kFixtures = QStringLiteral(KFV_BINARY_DIR "/tests/fixtures/");

// loopRan and the snapshot fields keep their defaults unless the loop callback runs; this tells a
// start that failed before the loop from one that reached it.
struct StartResult {
  int code = -1;
  bool loopRan = false;
  std::vector<std::string> steps;
  QString title;
  TKFVRecConfiguration configuration;
  bool readerReady = false;
};

StartResult Start() {
  StartResult run;
  run.code = KfvRunMainSequence(
      KfvTestApp(),
      [&](TKFVFormMain &window) {
        run.loopRan = true;
        run.title = window.windowTitle();
        // Copied here because GlobalSystem is freed once the sequence returns, as the first test
        // checks.
        run.configuration = GlobalSystem->Configurator->Configuration;
        const TKFVPDFReader *r = GlobalSystem->PDFReader;
        // Folds the reader's starting state into one flag: zoom index 4, page 1, nothing loaded,
        // StillRender false and password saving on. A null reader makes the flag false.
        run.readerReady = r && r->CurrentZoomIndex() == 4 && r->CurrentPage() == 1 && !r->Loaded() &&
                          !r->StillRender() && r->BoolSavePassword();
        return 0;
      },
      [&](const std::string &s) { run.steps.push_back(s); });
  return run;
}

TEST(StartupTest, FirstStartCreatesTheLibraryAndSettingsInOrder) {
  MessageRecorder messages;
  KfvTempHome home;
  const StartResult run = Start();
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.loopRan);
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
  // Workers stop before the system object is freed, and the windows are freed last.
  const std::vector<std::string> order = {"Application",
                                          "CreateGlobalSystem",
                                          "InitializeCommonModule",
                                          "InitializeDatabase",
                                          "InitializeConfiguration",
                                          "InitializePDFReader",
                                          "TKFVFormMain",
                                          "EventLoop",
                                          "StopWorkers",
                                          "FreeGlobalSystem",
                                          "FreeWindows"};
  EXPECT_EQ(run.steps, order);
  EXPECT_EQ(run.title, QStringLiteral("KelvoPDF Folvane"));
  EXPECT_TRUE(run.readerReady);
  EXPECT_EQ(run.configuration, TKFVRecConfiguration::Defaults());
  EXPECT_TRUE(QFileInfo(home.DatabaseFile()).isFile());
  EXPECT_TRUE(QFileInfo(home.SettingsFile()).isFile());
  // Shutdown must also clear the global pointer, not only free what it points to.
  EXPECT_EQ(GlobalSystem, nullptr);

  // A second start keeps the library as it is.
  {
    // Scoped so this database object is gone before the second start opens the same file.
    TKFVDatabaseSystem db(nullptr);
    ASSERT_TRUE(db.AddNewCategory(QStringLiteral("Kept"), 0));
  }
  EXPECT_EQ(Start().code, 0);
  TKFVDatabaseSystem db(nullptr);
  // The category added between the two starts is still found, so the second start kept the
  // existing library rather than copying the seed over it.
  EXPECT_EQ(db.GetIDCategory(QStringLiteral("Kept")), 3);
}

TEST(StartupTest, MissingSeedEndsTheProgramWithoutAnEmptyDatabase) {
  MessageRecorder messages;
  // The configuration library is present and the seed is absent.
  KfvTempHome home(true, false);
  const StartResult run = Start();
  EXPECT_NE(run.code, 0);
  EXPECT_FALSE(run.loopRan);
  EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Error connecting to database")});
  EXPECT_FALSE(QFileInfo::exists(home.DatabaseFile()));
  // The window was still created, the loop was not entered, and everything was freed.
  EXPECT_NE(std::find(run.steps.begin(), run.steps.end(), "TKFVFormMain"), run.steps.end());
  EXPECT_EQ(std::find(run.steps.begin(), run.steps.end(), "EventLoop"), run.steps.end());
  EXPECT_EQ(GlobalSystem, nullptr);
}

TEST(StartupTest, MissingConfigurationLibraryCannotConnect) {
  MessageRecorder messages;
  // The seed is present and no configuration library is copied.
  KfvTempHome home(false, true);
  const StartResult run = Start();
  EXPECT_NE(run.code, 0);
  // No library is no message of its own: every value is empty and the connection fails.
  EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Error connecting to database")});
  EXPECT_FALSE(QFileInfo::exists(home.SettingsFile()));
}

TEST(StartupTest, BrokenConfigurationLibrariesAreReported) {
  struct Case {
    const char *library;
    QStringList messages;
    bool connects;
  };
  const QString notALibrary = QStringLiteral("NOT-A-LIBRARY");
  // Each case names a fixture copied in as the program's configuration library, the messages
  // expected in order, and whether the start reaches the event loop. "<text>" marks a plain text
  // file written in the library's place, and only the no-passphrase library connects.
  const Case cases[] = {
      {"<text>",
       {QStringLiteral("Error on loading database config library."), QStringLiteral("Error connecting to database")},
       false},
      {"kfv_test_cfg_no_entry.so", {QStringLiteral("Error connecting to database")}, false},
      {"kfv_test_cfg_no_protocol.so", {QStringLiteral("Error connecting to database")}, false},
      {"kfv_test_cfg_bad_name.so", {QStringLiteral("Error connecting to database")}, false},
      {"kfv_test_cfg_no_passphrase.so", {}, true},
  };
  for (const Case &c : cases) {
    MessageRecorder messages;
    const bool text = QLatin1String(c.library) == QLatin1String("<text>");
    // For the text case, withConfigLibrary is false and the file is written just below; the other
    // cases copy the named fixture.
    KfvTempHome home(!text, true, text ? QString() : kFixtures + QLatin1String(c.library));
    if (text) {
      // The text file takes the library's file name, so loading it fails and adds the extra
      // loading message.
      QFile f(home.programDir + QStringLiteral("/KelvoEmbedDB.so"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("this is no shared library\n");
    }
    const StartResult run = Start();
    EXPECT_EQ(messages.Texts(), c.messages) << c.library;
    EXPECT_EQ(run.loopRan, c.connects) << c.library;
    EXPECT_EQ(run.code == 0, c.connects) << c.library;
    // Nothing lands outside the data home's own folder.
    EXPECT_FALSE(QFileInfo::exists(home.dir.path() + QStringLiteral("/escape.db"))) << c.library;
    EXPECT_FALSE(QFileInfo::exists(home.dataHome + QStringLiteral("/escape.db"))) << c.library;
    if (c.connects) {
      // Without a passphrase the defaults hold in memory and no settings file is written.
      EXPECT_EQ(run.configuration, TKFVRecConfiguration::Defaults());
      EXPECT_FALSE(QFileInfo::exists(home.SettingsFile()));
    }
  }
}

TEST(StartupTest, DamagedDatabaseOrUnwritableFolderEndsTheProgram) {
  {
    MessageRecorder messages;
    KfvTempHome home;
    QDir().mkpath(home.AppFolder() + QStringLiteral("/database"));
    QFile f(home.DatabaseFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are not a SQLite file, so the start must fail and must not rewrite the
    // file.
    f.write(QByteArray(4096, 'x'));
    f.close();
    const StartResult run = Start();
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Error connecting to database")});
    EXPECT_EQ(QFileInfo(home.DatabaseFile()).size(), 4096);  // left as found
  }
  {
    // SQLite takes an empty file for an empty database; it is no library all the same.
    MessageRecorder messages;
    KfvTempHome home;
    QDir().mkpath(home.AppFolder() + QStringLiteral("/database"));
    QFile f(home.DatabaseFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const StartResult run = Start();
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Error connecting to database")});
    EXPECT_EQ(QFileInfo(home.DatabaseFile()).size(), 0);
  }
  if (geteuid() != 0) {  // root writes anywhere
    MessageRecorder messages;
    KfvTempHome home;
    // The data home is made read-only for its owner so the program cannot create its folder; write
    // access is given back right after the start so the temporary folder can be removed.
    QFile::setPermissions(home.dataHome, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const StartResult run = Start();
    QFile::setPermissions(home.dataHome, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Error connecting to database")});
  }
}

TEST(StartupTest, UnknownDataHomeEndsTheProgramWritingNothing) {
  MessageRecorder messages;
  KfvTempHome home;
  QTemporaryDir cwd;
  const QString oldCwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(cwd.path()));
  // Set after KfvTempHome so it replaces the absolute data home. The relative path must be
  // refused, not resolved against the current folder, as both emptiness checks confirm.
  qputenv("XDG_DATA_HOME", "relative/home");
  const StartResult run = Start();
  QDir::setCurrent(oldCwd);
  EXPECT_NE(run.code, 0);
  EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Error connecting to database")});
  EXPECT_TRUE(QDir(cwd.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_TRUE(QDir(home.dataHome).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(StartupTest, DamagedSettingsFileStartsWithDefaults) {
  MessageRecorder messages;
  KfvTempHome home;
  // The first start writes a valid settings file, which is then overwritten with seven bytes of
  // garbage.
  ASSERT_EQ(Start().code, 0);
  QFile f(home.SettingsFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("garbage");
  f.close();
  const StartResult run = Start();
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.configuration, TKFVRecConfiguration::Defaults());
  // The defaults are written back, so the file is larger than 100 bytes again.
  EXPECT_GT(QFileInfo(home.SettingsFile()).size(), 100);
}

// A worker that still runs at shutdown finishes before the system object goes.
TEST(StartupTest, ShutdownWaitsForRunningWorkers) {
  MessageRecorder messages;
  KfvTempHome home;
  std::atomic<bool> finished{false};
  std::atomic<bool> sawSystem{false};
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> lateWorkerRan{false};
  const int code = KfvRunMainSequence(KfvTestApp(), [&](TKFVFormMain &) {
    // A free-running worker started from inside the loop. It waits up to kKfvWaitMs for the
    // registry's cancel flag, then records whether the global system and its connected database
    // can still be used.
    TThreadProcedure::Create(nullptr, false, [&](QObject *) {
      // Until shutdown begins (however slowly a loaded machine gets there);
      // the system object must still be there then.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKfvWaitMs);
      while (!KfvWorkerRegistry::Instance().CancelRequested() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sawCancel = KfvWorkerRegistry::Instance().CancelRequested();
      // This check runs after the cancel flag is seen, so it passes only if shutdown keeps
      // GlobalSystem and its database until this worker ends.
      sawSystem = GlobalSystem && GlobalSystem->Database &&
                  GlobalSystem->Database->CheckPDFFilenameIsExist(QStringLiteral("x.pdf")) == false &&
                  GlobalSystem->Database->Connected();
      finished = true;
    });
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(sawSystem);
  EXPECT_TRUE(sawCancel);
  // No worker is still counted as running once the sequence returns.
  EXPECT_EQ(KfvWorkerRegistry::Instance().Running(), 0);
  // After shutdown no new worker starts.
  TThreadProcedure::Create(nullptr, false, [&](QObject *) { lateWorkerRan = true; });
  // The 50 ms pause gives a started thread time to run, so lateWorkerRan staying false shows that
  // Create ran nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(lateWorkerRan);
  KfvWorkerRegistry::Instance().Reset();
}

TEST(WorkerTest, RunsOnceWithItsArgumentAndSurvivesErrors) {
  // Reset comes first, because an earlier test's shutdown leaves the registry refusing new
  // workers.
  KfvWorkerRegistry::Instance().Reset();
  QObject arg;
  std::atomic<QObject *> seen{nullptr};
  std::atomic<int> calls{0};
  TThreadProcedure::Create(&arg, false, [&](QObject *p) {
    seen = p;
    ++calls;
  });
  TThreadProcedure::Create(nullptr, false, {});  // no method: ends at once
  TThreadProcedure::Create(nullptr, false, [&](QObject *) {
    ++calls;
    // The exception must not escape the worker thread; its call is counted before the throw.
    throw std::runtime_error("ends quietly");
  });
  // Created suspended, so its method does not run until Start is called.
  TThreadProcedure *suspended = TThreadProcedure::Create(nullptr, true, [&](QObject *) { ++calls; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // At most the two unsuspended workers that have a method can have run by now.
  EXPECT_EQ(calls.load() <= 2, true);
  suspended->Start();
  // StopAndWaitAll waits for all of them, so the count is exact afterwards: the first, the
  // throwing one and the started one.
  KfvWorkerRegistry::Instance().StopAndWaitAll();
  EXPECT_EQ(calls.load(), 3);
  // The first worker received the argument that was passed to Create.
  EXPECT_EQ(seen.load(), &arg);
  KfvWorkerRegistry::Instance().Reset();
}

}  // namespace
