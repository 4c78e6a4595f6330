#pragma once
// A library in a temporary data home, held by the global system object, and the
// fake engine: what the controller and the search dialog work against in tests.

#include "app/kfv_database.h"
#include "app/kfv_system.h"
#include "kfv_fake_engine.h"
#include "kfv_test_support.h"

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateGlobalSystem();
    GlobalSystem->InitializeDatabase();
    ASSERT_TRUE(GlobalSystem->Database->Connected()) << messages.Texts().join('|').toStdString();
    db = GlobalSystem->Database;
  }
  void TearDown() override { FreeGlobalSystem(); }

  // A file on disk (below the test's folder, folders made as needed) that the fake engine knows.
  QString Pdf(const QString &rel, const FakePdf &pdf = {}) {
    const QString path = files.path() + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("%PDF-1.4\n");
    engine.script->files[path] = pdf;
    return path;
  }

  QApplication &app = KfvTestApp();  // before any widget
  MessageRecorder messages;
  KfvTempHome home;
  QTemporaryDir files;
  FakeEngineInstalled engine;
  TKFVDatabaseSystem *db = nullptr;
};
