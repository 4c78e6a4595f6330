#pragma once
// The seam to the PDF engine's facade: the calls the application makes, so that
// the engine's facade plugs in behind it and tests can use a fake.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Pages First to Last of a document, counted from 1.
struct TKfvPageRange {
  int First = 1;
  int Last = 1;
  bool operator==(const TKfvPageRange &) const = default;
};

class IKfvPdfEngine {
 public:
  virtual ~IKfvPdfEngine() = default;

  // Direct access for viewing: a file handle > 0, or 0 with LastErrorCode set.
  virtual int DAOpenFile(const QString &fileName, const QString &password) = 0;
  virtual int LastErrorCode() const = 0;
  virtual int DAGetPageCount(int fileHandle) = 0;
  virtual QString DAGetInformation(int fileHandle, const QString &key) = 0;
  virtual int SelectedPage() const = 0;
  virtual int DAFindPage(int fileHandle, int pageNumber) = 0;
  // Options 5: PNG into the stream. The stream may refer to the engine's own
  // memory: it is valid until the engine's next render or its end.
  virtual bool DARenderPageToStream(int fileHandle, int pageRef, int options, int dpi, QByteArray &stream) = 0;
  virtual void DACloseFile(int fileHandle) = 0;
  // Later DAOpenFile calls open the file for reading only, so that a file kept
  // open does not stop other opens of it from reading it.
  virtual void SetDAOpenReadOnly(bool readOnly) = 0;
  // While *flag is set (by another thread), a render stops early and fails:
  // its page is no longer wanted. Null: renders run to their end.
  virtual void SetRenderStop(const std::atomic<bool> *flag) { (void)flag; }

  // Whole file for printing: 1 when it loaded, 0 on failure.
  virtual int LoadFromFile(const QString &fileName, const QString &password) = 0;
  // The pages of the document loaded whole.
  virtual int PageCount() = 0;
  virtual int PrintOptions(int pageScaling, int autoRotateCenter, const QString &title) = 0;
  // Every page of the ranges, in the order given, as one job on the printer.
  // False when nothing was printed; true also when a page drew with an error.
  virtual bool PrintDocument(const QString &printerName, const std::vector<TKfvPageRange> &ranges, int options) = 0;
  // Why the last print failed, or the pages it printed with an error ("Page 3:
  // Error rendering image", a line a page); empty when there is nothing to tell.
  virtual QString LastRenderError() const = 0;
};

// Creates one facade object per operation; empty until the engine is plugged in.
using KfvPdfEngineFactory = std::function<std::unique_ptr<IKfvPdfEngine>()>;
void KfvSetPdfEngineFactory(KfvPdfEngineFactory factory);
std::unique_ptr<IKfvPdfEngine> KfvCreatePdfEngine();  // null without a factory
