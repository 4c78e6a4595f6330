// Library database and settings store: the operations the window and the
// workers run, on a library of ten thousand documents.
#include "app/kfv_app_env.h"
#include "app/kfv_configurator.h"
#include "app/kfv_database.h"
#include "app/kfv_password_cipher.h"
#include "app/kfv_query_model.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kDocuments = 10000;

// XDG_DATA_HOME is set to the temporary directory before the database system is constructed, so
// the constructor sees that directory. The directory lives as long as the fixture.
struct Library {
  QTemporaryDir dir;
  std::unique_ptr<TKFVDatabaseSystem> db;

  Library() {
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    KfvSetProgramDirForTesting(QStringLiteral(KFV_BINARY_DIR "/bin"));
    db = std::make_unique<TKFVDatabaseSystem>(nullptr);
    TWVQuery q(db->Connector());
    // All 10,000 registrations run inside one explicit transaction and are committed together by
    // the COMMIT below.
    q.SetSQL(QStringLiteral("BEGIN"));
    q.Execute();
    for (int i = 0; i < kDocuments; ++i) {
      TKFVRecDocumentProperties d;
      d.StrFilename = QStringLiteral("document-%1.pdf").arg(i);
      d.StrPathFile = QStringLiteral("/home/reader/papers/") + d.StrFilename;
      d.StrTitle = QStringLiteral("Title number %1").arg(i);
      // Every tenth document, 1,000 in all, gets the author whose surname is the search
      // benchmark's query word.
      d.StrAuthor = i % 10 == 0 ? QStringLiteral("Ada Lovelace") : QStringLiteral("Someone Else");
      // Page counts cycle from 10 to 309, and the second argument alternates between 1 and 2.
      d.IntNumPage = 10 + i % 300;
      db->RegisterNewPDFFile(d, 1 + i % 2);
    }
    q.SetSQL(QStringLiteral("COMMIT"));
    q.Execute();
  }
};

// The library is a function-local static, built on first use and shared by every benchmark below.
// Each benchmark calls this before its timed loop, so the build time falls outside the timing.
Library &Shared() {
  static Library library;
  return library;
}

void BM_LookupDocumentByName(benchmark::State &state) {
  Library &lib = Shared();
  int i = 0;
  for (auto _ : state) {
    TKFVRecDocumentProperties r;
    // The index wraps modulo kDocuments, so the lookups run through document-0.pdf to
    // document-9999.pdf and then start again.
    benchmark::DoNotOptimize(
        lib.db->GetPDFDocumentProperties(QStringLiteral("document-%1.pdf").arg(i++ % kDocuments), r));
  }
}
BENCHMARK(BM_LookupDocumentByName);

void BM_RegisterAndDeleteDocument(benchmark::State &state) {
  Library &lib = Shared();
  TKFVRecDocumentProperties d;
  d.StrFilename = QStringLiteral("fresh.pdf");
  d.StrPassword = QStringLiteral("secret");
  for (auto _ : state) {
    // Each iteration registers, records to history and deletes the same record, so the time covers
    // all three calls together.
    const int id = lib.db->RegisterNewPDFFile(d, 1);
    lib.db->RegisterOpenedDocToHistory(id);
    lib.db->DeleteDataPDFRead(id);
  }
}
BENCHMARK(BM_RegisterAndDeleteDocument)->Unit(benchmark::kMicrosecond);

void BM_SearchWholeLibrary(benchmark::State &state) {
  Library &lib = Shared();
  KfvQueryModel model;
  for (auto _ : state) lib.db->Search(QStringLiteral("lovelace"), QStringLiteral("Root"), &model);
  // The rows counter reports the model's record count after the last search.
  state.counters["rows"] = model.RecordCount();
}
BENCHMARK(BM_SearchWholeLibrary)->Unit(benchmark::kMillisecond);

void BM_FetchLibraryGrid(benchmark::State &state) {
  Library &lib = Shared();
  KfvQueryModel model;
  for (auto _ : state) lib.db->FetchDataPDFRead(&model);
  state.counters["rows"] = model.RecordCount();
}
BENCHMARK(BM_FetchLibraryGrid)->Unit(benchmark::kMillisecond);

void BM_Summary(benchmark::State &state) {
  Library &lib = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(lib.db->GetSummary());
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);

void BM_LoadSettingsFile(benchmark::State &state) {
  QTemporaryDir dir;
  qputenv("XDG_DATA_HOME", dir.path().toUtf8());
  { TKFVConfigurator first(nullptr, QByteArrayLiteral("GemvjAddiz-Imqkaqo2243")); }
  for (auto _ : state) {
    TKFVConfigurator c(nullptr, QByteArrayLiteral("GemvjAddiz-Imqkaqo2243"));
    benchmark::DoNotOptimize(c.Configuration);
  }
}
BENCHMARK(BM_LoadSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_PasswordEncryptDecrypt(benchmark::State &state) {
  QTemporaryDir dir;
  TKFVPasswordCipher cipher;
  // The key is loaded or created once in a temporary directory. The loop times one
  // encrypt-then-decrypt round trip of a fixed string.
  cipher.LoadOrCreateKey(dir.path() + QStringLiteral("/key.bin"));
  for (auto _ : state) benchmark::DoNotOptimize(cipher.Decrypt(cipher.Encrypt(QStringLiteral("a document password"))));
}
BENCHMARK(BM_PasswordEncryptDecrypt);

}  // namespace

BENCHMARK_MAIN();
