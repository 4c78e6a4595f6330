#pragma once
// A scripted engine facade and dispatchers for the application's tests.

#include "app/kfv_dispatcher.h"
#include "app/kfv_pdf_engine.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

// One file as the fake facade sees it, keyed by its full path.
struct FakePdf {
  int pages = 3;
  QString password;   // empty: not protected
  int openError = 0;  // a code every open fails with (401, 409, 411...)
  QMap<QString, QString> info;
  QSize pageSize{100, 200};  // pixels at 96 dpi; scaled by dpi / 96
  bool renderThrows = false;
  bool renderFails = false;  // the stream stays empty
  int loadResult = 1;
  int loadError = 0;
  QString loadText;  // the engine's text after a failed load: why
  bool printResult = true;
  int printError = 0;
  QString printText;  // the engine's text after a print: why it failed, or the pages drawn with an error
  bool printThrows = false;

  FakePdf &Pages(int n) {
    pages = n;
    return *this;
  }
  FakePdf &Password(const QString &p) {
    password = p;
    return *this;
  }
  FakePdf &OpenError(int code) {
    openError = code;
    return *this;
  }
  FakePdf &PageSize(int w, int h) {
    pageSize = QSize(w, h);
    return *this;
  }
  FakePdf &RenderThrows() {
    renderThrows = true;
    return *this;
  }
};

// The colour the fake paints page `page` in, so that a test can tell pages apart.
inline QRgb FakePageColour(int page) { return qRgb(page & 0xFF, 64, 255 - (page & 0xFF)); }

// What every fake facade of one test shares: the files and a log of calls.
struct FakeEngineScript {
  std::mutex mutex;
  std::map<QString, FakePdf> files;
  QStringList calls;
  int facadesCreated = 0;

  void Log(const QString &call) {
    std::lock_guard lock(mutex);
    calls << call;
  }
  QStringList Calls(const QString &prefix = {}) {
    std::lock_guard lock(mutex);
    QStringList out;
    for (const QString &c : calls)
      if (c.startsWith(prefix)) out << c;
    return out;
  }
  void ClearCalls() {
    std::lock_guard lock(mutex);
    calls.clear();
  }
};

class FakeEngine : public IKfvPdfEngine {
 public:
  explicit FakeEngine(std::shared_ptr<FakeEngineScript> script) : FScript(std::move(script)) {
    std::lock_guard lock(FScript->mutex);
    ++FScript->facadesCreated;
  }

  int DAOpenFile(const QString &fileName, const QString &password) override {
    FScript->Log(QStringLiteral("open %1 [%2]").arg(fileName, password));
    std::lock_guard lock(FScript->mutex);
    auto it = FScript->files.find(fileName);
    if (it == FScript->files.end()) {
      FLastError = 411;
      return 0;
    }
    if (it->second.openError) {
      FLastError = it->second.openError;
      return 0;
    }
    if (!it->second.password.isEmpty() && password != it->second.password) {
      FLastError = 404;
      return 0;
    }
    const int handle = 0x58000000 + int(FOpen.size()) + 1;
    FOpen[handle] = fileName;
    return handle;
  }
  int LastErrorCode() const override { return FLastError; }
  int DAGetPageCount(int fileHandle) override {
    const FakePdf *f = Find(fileHandle);
    return f ? f->pages : 0;
  }
  QString DAGetInformation(int fileHandle, const QString &key) override {
    FScript->Log(QStringLiteral("info %1").arg(key));
    const FakePdf *f = Find(fileHandle);
    return f ? f->info.value(key) : QString();
  }
  int SelectedPage() const override { return 1; }
  int DAFindPage(int fileHandle, int pageNumber) override {
    const FakePdf *f = Find(fileHandle);
    return f && pageNumber >= 1 && pageNumber <= f->pages ? 1000 + pageNumber : 0;
  }
  bool DARenderPageToStream(int fileHandle, int pageRef, int options, int dpi, QByteArray &stream) override {
    FScript->Log(QStringLiteral("render page %1 options %2 dpi %3").arg(pageRef - 1000).arg(options).arg(dpi));
    const FakePdf *f = Find(fileHandle);
    if (!f || pageRef <= 1000 || pageRef > 1000 + f->pages) return false;
    if (f->renderThrows) throw std::runtime_error("page bitmap cannot be created");
    if (f->renderFails) return false;
    if (FStop && FStop->load()) return false;  // stopped at its first operator
    QImage page(f->pageSize.width() * dpi / 96, f->pageSize.height() * dpi / 96, QImage::Format_RGB32);
    page.fill(FakePageColour(pageRef - 1000));
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return true;
  }
  void DACloseFile(int fileHandle) override {
    FScript->Log(QStringLiteral("close"));
    FOpen.erase(fileHandle);
  }
  void SetDAOpenReadOnly(bool) override {}
  void SetRenderStop(const std::atomic<bool> *flag) override { FStop = flag; }
  int LoadFromFile(const QString &fileName, const QString &password) override {
    FScript->Log(QStringLiteral("load %1 [%2]").arg(fileName, password));
    std::lock_guard lock(FScript->mutex);
    auto it = FScript->files.find(fileName);
    if (it == FScript->files.end()) return 0;
    if (!it->second.password.isEmpty() && password != it->second.password) {
      FLastError = 404;
      return 0;
    }
    FLoaded = it->second;
    if (it->second.loadResult != 1) {
      FLastError = it->second.loadError;
      FRenderError = it->second.loadText;
    } else {
      FLastError = 0;
    }
    return it->second.loadResult;
  }
  int PageCount() override { return FLoaded.pages; }
  int PrintOptions(int pageScaling, int autoRotateCenter, const QString &title) override {
    FScript->Log(QStringLiteral("options %1 %2 %3").arg(pageScaling).arg(autoRotateCenter).arg(title));
    ++FTitles;
    return (pageScaling & 0xF) | (autoRotateCenter == 1 ? 16 : 0) | ((FTitles + 449) << 8);
  }
  // Logged as "print NAME 2..2,4..5 options N".
  bool PrintDocument(const QString &printerName, const std::vector<TKfvPageRange> &ranges, int options) override {
    QStringList pages;
    for (const TKfvPageRange &r : ranges) pages << QStringLiteral("%1..%2").arg(r.First).arg(r.Last);
    FScript->Log(QStringLiteral("print %1 %2 options %3").arg(printerName, pages.join(QLatin1Char(','))).arg(options));
    if (FLoaded.printThrows) throw std::runtime_error("printer layer gone");
    if (printerName.isEmpty()) {
      FRenderError = QStringLiteral("No printer was named");
      return false;
    }
    // As the facade: a page the document does not have prints nothing.
    for (const TKfvPageRange &r : ranges)
      if (r.First < 1 || r.Last > FLoaded.pages || r.Last < r.First) {
        FRenderError = QStringLiteral("Pages outside the document");
        return false;
      }
    if (FLoaded.printError) FLastError = FLoaded.printError;
    FRenderError = FLoaded.printText;
    return FLoaded.printResult;
  }
  QString LastRenderError() const override { return FRenderError; }

 private:
  // The file as the test has it now: an open file follows changes the test
  // makes to it (a render that starts failing), as a kept-open document must.
  const FakePdf *Find(int handle) const {
    auto it = FOpen.find(handle);
    if (it == FOpen.end()) return nullptr;
    std::lock_guard lock(FScript->mutex);
    auto f = FScript->files.find(it->second);
    return f == FScript->files.end() ? nullptr : &f->second;
  }

  std::shared_ptr<FakeEngineScript> FScript;
  std::map<int, QString> FOpen;  // handle to file name
  FakePdf FLoaded;
  const std::atomic<bool> *FStop = nullptr;
  int FLastError = 0;
  QString FRenderError;
  int FTitles = 0;
};

// Installs the fake as the engine for the test's life.
class FakeEngineInstalled {
 public:
  FakeEngineInstalled() : script(std::make_shared<FakeEngineScript>()) {
    auto s = script;
    KfvSetPdfEngineFactory([s] { return std::make_unique<FakeEngine>(s); });
  }
  ~FakeEngineInstalled() { KfvSetPdfEngineFactory({}); }
  std::shared_ptr<FakeEngineScript> script;
};

// Holds worker jobs until the test runs them; results come back at once, as the
// test runs on the UI thread. With `synchronous` the jobs run when started.
class StepDispatcher : public IKfvDispatcher {
 public:
  explicit StepDispatcher(bool synchronous = false) : FSynchronous(synchronous) {}
  void RunWorker(std::function<void()> work) override {
    if (FSynchronous)
      work();
    else
      FPending.push_back(std::move(work));
  }
  void PostToUI(QObject *, std::function<void()> step) override { step(); }

  int Pending() const { return int(FPending.size()); }
  // Runs the oldest job; false when none waits.
  bool RunOne() {
    if (FPending.empty()) return false;
    std::function<void()> work = std::move(FPending.front());
    FPending.pop_front();
    work();
    return true;
  }
  // Runs the newest job (a later worker that ends before an earlier one);
  // false when none waits.
  bool RunLast() {
    if (FPending.empty()) return false;
    std::function<void()> work = std::move(FPending.back());
    FPending.pop_back();
    work();
    return true;
  }
  void RunAll() {
    while (RunOne()) {
    }
  }
  void DropAll() { FPending.clear(); }
  bool FSynchronous;

 private:
  std::deque<std::function<void()>> FPending;
};
