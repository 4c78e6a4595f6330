// The engine facade: the one object through which the application uses the
// engine. Objects cross it as integer handles; failures are a result of 0 and
// a code read through LastErrorCode. Nothing is thrown out of it: where a
// failure leaves the engine as an exception, the call answers its failure
// value and the message is kept in LastRenderError.
//
// One object per operation, used on the thread that made it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_error_codes.h"
#include "engine/core/streams.h"
#include "engine/device/velmor.h"
#include "engine/platform/printing.h"
#include "engine/render/brk_printer.h"

namespace kfv {

class TPDFDocument;
class TSmartPDFLink;
class TSmartPDFPageRendering;
class TPDFIndRef;

// Output format of DARenderPageToStream: a PNG image.
inline constexpr int kRenderFormatPNG = 5;
// The title of a print job whose options word names none.
inline constexpr char16_t kDefaultPrintTitle[] = u"KelvoPDF Folvane Printing";

class TBrakaPDF {
 public:
  TBrakaPDF();
  virtual ~TBrakaPDF();
  TBrakaPDF(const TBrakaPDF&) = delete;
  TBrakaPDF& operator=(const TBrakaPDF&) = delete;

  // Viewing, by direct access.
  int DAOpenFile(const std::u16string& InputFileName, const std::u16string& Password);
  int DACloseFile(int FileHandle);
  int DAGetPageCount(int FileHandle);
  std::u16string DAGetInformation(int FileHandle, const std::u16string& Key);
  int DAFindPage(int FileHandle, int Page);
  int DARenderPageToStream(int FileHandle, int PageRef, int Options, double DPI, TStream& Target);

  // Printing, through a whole-file document. A load that fails, and a print
  // the file's permissions refuse, leave the reason in LastRenderError.
  int LoadFromFile(const std::u16string& FileName, const std::u16string& Password);
  int LoadFromStream(TStream& InStream, const std::u16string& Password);
  int SelectDocument(int DocumentID);
  int SelectPage(int PageNumber);
  int SelectedPage();
  int PageCount();
  int PrintOptions(int PageScaling, int AutoRotateCenter, const std::u16string& Title);
  // A job printed answers 1 also when a page's render left an error: as after
  // DARenderPageToStream, LastRenderError then holds it ("Page 3: Error
  // rendering image", a line a page). An unknown printer answers 0 with its
  // name in LastRenderError.
  int PrintDocument(const std::u16string& PrinterName, int StartPage, int EndPage, int Options);
  // Every page of Ranges, range by range in the order given, as one job on the
  // printer. A range that reaches outside the document, or holds no page,
  // prints nothing: 0, and LastRenderError says which pages do not exist.
  int PrintDocument(const std::u16string& PrinterName, const std::vector<TPDFPageRange>& Ranges, int Options);

  int LastErrorCode() const { return FLastErrorCode; }
  // The renderer's error text of the last render, or the message of a
  // failure that ended a call.
  const std::string& LastRenderError() const { return FLastRenderError; }
  TGDIPlusSettings& GDIPlusSettings() { return FGDIPlusSettings; }
  // Page PNGs of DARenderPageToStream uncompressed (stored), for a caller in
  // this process that reads the rows straight out; compressed by default.
  void SetStoredPagePNG(bool Value) { FStoredPagePNG = Value; }
  // DAOpenFile opens for reading only, writing denied to others, so that
  // other reading opens of the file (in this process too) can share it while
  // it stays open; by default reading and writing are tried first.
  void SetDAOpenReadOnly(bool Value) { FDAOpenReadOnly = Value; }
  // While *Flag is set (by another thread), DARenderPageToStream stops at the
  // page's next content operator and answers 0: a viewer drawing a page ahead
  // drops it when the user asks for another. The flag must outlive the renders.
  void SetRenderStop(const std::atomic<bool>* Flag) { FRenderStop = Flag; }

  // Printers registered with the facade, sought by name (case ignored) before
  // the installed ones: for a file destination, and for tests.
  using TPrinterFactory = std::function<std::unique_ptr<TPrintBackend>()>;
  void RegisterPrinter(const std::string& Name, TPrinterFactory Factory);

  // The handle of the selected document (0 when none).
  int SelectedDocument() const { return FSelDocHandle; }

 private:
  enum class TSlotKind : uint8_t { OpenFile, PageRef, Document };
  // A handle's slot: never reused; dead once its object is gone.
  struct TSlot {
    TSlotKind Kind;
    void* Object;
    int Owner;  // the slot of the open file a page reference belongs to, -1 otherwise
    bool Alive;
  };
  struct TOpenFile;

  int RegisterIntCast(TSlotKind Kind, void* Object, int Owner = -1);
  TSlot* LookupIntCast(int Handle);
  TOpenFile* FindOpenFile(int Handle);
  TPDFIndRef* FindOpenFilePage(TOpenFile* File, int Handle);
  TPDFDocument* FindDocument(int Handle);
  std::unique_ptr<TPrintBackend> FindPrinter(const std::string& Name);
  // The named printer, when it exists and the selected document may be printed.
  std::unique_ptr<TPrintBackend> PrinterToPrintOn(const std::u16string& PrinterName);
  int PrintDocumentToPrinterObject(std::unique_ptr<TPrintBackend> Printer, const std::vector<TPDFPageRange>& Ranges,
                                   int Options);

  int FLastErrorCode = 0;
  std::vector<TSlot> FIntCasts;
  std::vector<std::unique_ptr<TOpenFile>> FOpenFiles;
  std::vector<std::unique_ptr<TPDFDocument>> FDocs;
  TPDFDocument* FSelDoc = nullptr;
  int FSelDocHandle = 0;
  TGDIPlusSettings FGDIPlusSettings;
  bool FStoredPagePNG = false;
  bool FDAOpenReadOnly = false;
  const std::atomic<bool>* FRenderStop = nullptr;
  int FJPEGQuality = 75;
  double FRenderScale = 1.0;
  std::vector<std::string> FPrintTitles;
  std::string FLastRenderError;
  std::vector<std::pair<std::string, TPrinterFactory>> FPrinters;
};

class TToravelPDFLibraryBase : public TBrakaPDF {};
class TToravelPDFLibrary : public TToravelPDFLibraryBase {};

}  // namespace kfv
