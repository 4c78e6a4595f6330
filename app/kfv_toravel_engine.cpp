#include "app/kfv_toravel_engine.h"

#include "engine/render/brakapdf.h"

namespace {

std::u16string Wide(const QString &text) { return text.toStdU16String(); }

class TKfvToravelEngine : public IKfvPdfEngine {
 public:
  // The preview copies the page PNG's rows out; nothing to compress or inflate.
  TKfvToravelEngine() { FLibrary.SetStoredPagePNG(true); }
  int DAOpenFile(const QString &fileName, const QString &password) override {
    return FLibrary.DAOpenFile(Wide(fileName), Wide(password));
  }
  int LastErrorCode() const override { return FLibrary.LastErrorCode(); }
  int DAGetPageCount(int fileHandle) override { return FLibrary.DAGetPageCount(fileHandle); }
  QString DAGetInformation(int fileHandle, const QString &key) override {
    return QString::fromStdU16String(FLibrary.DAGetInformation(fileHandle, Wide(key)));
  }
  int SelectedPage() const override { return FLibrary.SelectedPage(); }
  int DAFindPage(int fileHandle, int pageNumber) override { return FLibrary.DAFindPage(fileHandle, pageNumber); }
  bool DARenderPageToStream(int fileHandle, int pageRef, int options, int dpi, QByteArray &stream) override {
    // The page stays here and the caller reads it in place: a page at a large
    // zoom is megabytes, and fresh memory for a copy costs a fault per page
    // of it.
    stream.clear();
    FPage.Bytes().clear();
    FPage.Seek(0, kfv::TSeekOrigin::soBeginning);
    const int result = FLibrary.DARenderPageToStream(fileHandle, pageRef, options, dpi, FPage);
    stream = QByteArray::fromRawData(FPage.Memory(), qsizetype(FPage.Bytes().size()));
    return result != 0;
  }
  void DACloseFile(int fileHandle) override { FLibrary.DACloseFile(fileHandle); }
  void SetDAOpenReadOnly(bool readOnly) override { FLibrary.SetDAOpenReadOnly(readOnly); }
  void SetRenderStop(const std::atomic<bool> *flag) override { FLibrary.SetRenderStop(flag); }
  int LoadFromFile(const QString &fileName, const QString &password) override {
    return FLibrary.LoadFromFile(Wide(fileName), Wide(password));
  }
  int PageCount() override { return FLibrary.PageCount(); }
  int PrintOptions(int pageScaling, int autoRotateCenter, const QString &title) override {
    return FLibrary.PrintOptions(pageScaling, autoRotateCenter, Wide(title));
  }
  bool PrintDocument(const QString &printerName, const std::vector<TKfvPageRange> &ranges, int options) override {
    std::vector<kfv::TPDFPageRange> pages;
    pages.reserve(ranges.size());
    for (const TKfvPageRange &r : ranges) pages.push_back({r.First, r.Last});
    return FLibrary.PrintDocument(Wide(printerName), pages, options) != 0;
  }
  QString LastRenderError() const override { return QString::fromStdString(FLibrary.LastRenderError()); }

 private:
  // SelectedPage reads the selected document without changing it.
  mutable kfv::TToravelPDFLibrary FLibrary;
  kfv::TMemoryStream FPage;  // the last page rendered
};

}  // namespace

std::unique_ptr<IKfvPdfEngine> KfvCreateToravelEngine() { return std::make_unique<TKfvToravelEngine>(); }

void KfvUseToravelEngine() { KfvSetPdfEngineFactory(&KfvCreateToravelEngine); }
