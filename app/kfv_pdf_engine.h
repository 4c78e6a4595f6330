#pragma once
// The seam to the PDF engine's facade: the calls the application makes, so that
// the engine's facade plugs in behind it and tests can use a fake.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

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
  virtual int PrintOptions(int pageScaling, int autoRotateCenter, const QString &title) = 0;
  virtual bool PrintDocument(const QString &printerName, int firstPage, int lastPage, int options) = 0;
};

// Creates one facade object per operation; empty until the engine is plugged in.
using KfvPdfEngineFactory = std::function<std::unique_ptr<IKfvPdfEngine>()>;
void KfvSetPdfEngineFactory(KfvPdfEngineFactory factory);
std::unique_ptr<IKfvPdfEngine> KfvCreatePdfEngine();  // null without a factory
