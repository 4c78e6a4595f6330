/*
 * Implements TBrakaPDF: documents loaded whole and selected, files opened for direct page
 * rendering, and printing of the selected document. Callers receive integer handles from a slot
 * table: RegisterIntCast appends kind, pointer and owner and returns the base plus the slot's
 * index, LookupIntCast checks a handle and indexes back, and closing a file marks its slot and its
 * page slots dead. Slots are never removed or reused. FDocs and FOpenFiles own the objects the
 * slots point to. Failures return 0 and set FLastRenderError, and sometimes FLastErrorCode.
 * PrintOptions stores title strings and encodes their position into the options integer that
 * printing decodes.
 */
#include "engine/render/brakapdf.h"

#include <algorithm>
#include <exception>
#include <new>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/core/file_streams.h"
#include "engine/core/pdf_document.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/system_helpers.h"
#include "engine/core/text_strings.h"
#include "engine/render/brk_printer.h"
#include "engine/render/print_loop.h"
#include "engine/render/smart_pdf_rendering.h"

namespace kfv {

namespace {

// A handle is kHandleBase with the slot index in the low 27 bits that kHandleMask keeps: slot 3 is
// 0x58000003. kTitleBase is the first title number placed in bits 8 and up of the print options.
constexpr int kHandleBase = 0x58000000;
constexpr int kHandleMask = 0x7FFFFFF;
constexpr int kTitleBase = 450;

// SameTextA compares the two names without regard to case.
bool SameNameIgnoringCase(const std::string& A, const std::string& B) { return SameTextA(A, B); }

// Gives "Open failed" alone, or "Open failed: " followed by the exception's text.
std::string FailureText(const char* What, const std::exception* E) {
  std::string s = What;
  if (E) {
    s += ": ";
    s += E->what();
  }
  return s;
}

// What failed, and the printer layer's reason when it gives one.
std::string WithReason(const char* What, const std::string& Reason) {
  return Reason.empty() ? std::string(What) : What + (": " + Reason);
}

// "Page 3: Error rendering image", a line a page; past the first ten, how
// many more there are.
std::string PageErrorsText(const std::vector<TPDFPrintPageError>& Errors) {
  // With twelve errors, ten lines are listed, followed by "and 2 more pages with errors".
  constexpr size_t kListed = 10;
  std::string s;
  for (size_t i = 0; i < Errors.size() && i < kListed; ++i) {
    if (!s.empty()) s += "\n";
    s += "Page " + std::to_string(Errors[i].Page) + ": " + Errors[i].Text;
  }
  if (Errors.size() > kListed) s += "\nand " + std::to_string(Errors.size() - kListed) + " more pages with errors";
  return s;
}

}  // namespace

// Slot is the index of this file's own handle, or -1 when registration failed; its page handles
// record it as their Owner. Rendering, built over Link's document, is destroyed before Link
// because members go in reverse order of declaration.
struct TBrakaPDF::TOpenFile {
  std::unique_ptr<TSmartPDFLink> Link;
  std::unique_ptr<TSmartPDFPageRendering> Rendering;
  int Slot = -1;
};

// A blank document is registered and selected at once, so calls on the selected document work
// before any load.
TBrakaPDF::TBrakaPDF() {
  auto blank = std::make_unique<TPDFDocument>();
  blank->CreateBlank();
  TPDFDocument* doc = blank.get();
  FDocs.push_back(std::move(blank));
  SelectDocument(RegisterIntCast(TSlotKind::Document, doc));
  SelectPage(1);
}

TBrakaPDF::~TBrakaPDF() {
  // Open files go first, then the selection pointer is cleared before the documents it may point
  // into are freed.
  FOpenFiles.clear();
  FSelDoc = nullptr;
  FDocs.clear();
}

// ---------------------------------------------------------------- handles

int TBrakaPDF::RegisterIntCast(TSlotKind Kind, void* Object, int Owner) {
  // 0 is never accepted by LookupIntCast, since it lacks the base bits.
  if (!Object) return 0;
  for (size_t i = 0; i < FIntCasts.size(); ++i)
    if (FIntCasts[i].Alive && FIntCasts[i].Object == Object && FIntCasts[i].Kind == Kind) return kHandleBase + int(i);
  // Once every index the mask can hold is used, no new handle is issued.
  if (FIntCasts.size() >= size_t(kHandleMask)) return 0;
  FIntCasts.push_back({Kind, Object, Owner, true});
  return kHandleBase + int(FIntCasts.size() - 1);
}

TBrakaPDF::TSlot* TBrakaPDF::LookupIntCast(int Handle) {
  // Any integer without all the base bits set is refused before it is used as an index.
  if ((Handle & kHandleBase) != kHandleBase) return nullptr;
  const size_t index = size_t(Handle & kHandleMask);
  if (index >= FIntCasts.size() || !FIntCasts[index].Alive) return nullptr;
  return &FIntCasts[index];
}

TBrakaPDF::TOpenFile* TBrakaPDF::FindOpenFile(int Handle) {
  TSlot* s = LookupIntCast(Handle);
  if (!s || s->Kind != TSlotKind::OpenFile) return nullptr;
  // The slot must also point at a file that FOpenFiles still holds.
  for (auto& f : FOpenFiles)
    if (f.get() == s->Object) return f.get();
  return nullptr;
}

TPDFIndRef* TBrakaPDF::FindOpenFilePage(TOpenFile* File, int Handle) {
  TSlot* s = LookupIntCast(Handle);
  if (!File || !s || s->Kind != TSlotKind::PageRef) return nullptr;
  auto* ref = static_cast<TPDFIndRef*>(s->Object);
  // A page handle is accepted only when the page belongs to this file's document.
  return File->Link->Doc()->IsPage(ref) ? ref : nullptr;
}

TPDFDocument* TBrakaPDF::FindDocument(int Handle) {
  TSlot* s = LookupIntCast(Handle);
  if (!s || s->Kind != TSlotKind::Document) return nullptr;
  return static_cast<TPDFDocument*>(s->Object);
}

// ---------------------------------------------------------------- direct access

int TBrakaPDF::DAOpenFile(const std::u16string& InputFileName, const std::u16string& Password) {
  try {
    auto link = std::make_unique<TSmartPDFLink>(InputFileName, Password, FDAOpenReadOnly);
    if (!link->Okay()) {
      // The code is set only when the link's problem maps to a non-zero facade code; otherwise the
      // previous code stays.
      if (const int code = FacadeErrorCode(link->OpenProblem())) FLastErrorCode = code;
      return 0;
    }
    auto file = std::make_unique<TOpenFile>();
    file->Rendering = std::make_unique<TSmartPDFPageRendering>(link->Doc());
    file->Link = std::move(link);
    TOpenFile* raw = file.get();
    FOpenFiles.push_back(std::move(file));
    const int handle = RegisterIntCast(TSlotKind::OpenFile, raw);
    // The slot index is the handle's low bits: handle 0x58000003 gives slot 3.
    raw->Slot = handle ? (handle & kHandleMask) : -1;
    return handle;
  } catch (const std::bad_alloc&) {
    FLastRenderError = "Out of memory while opening the file";
    FLastErrorCode = kErrCouldNotOpen;
    return 0;
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("Open failed", &e);
    FLastErrorCode = kErrCouldNotOpen;
    return 0;
  }
}

int TBrakaPDF::DACloseFile(int FileHandle) {
  TOpenFile* f = FindOpenFile(FileHandle);
  if (!f) return 0;
  const int slot = f->Slot;
  // The file's page references die with it.
  for (TSlot& s : FIntCasts)
    if (s.Owner == slot) s.Alive = false;
  // The file's own handle is refused from here on.
  if (slot >= 0) FIntCasts[size_t(slot)].Alive = false;
  // FindOpenFile found f in FOpenFiles, so the search always succeeds; erasing destroys the file
  // and its renderer.
  FOpenFiles.erase(std::find_if(FOpenFiles.begin(), FOpenFiles.end(), [f](const auto& p) { return p.get() == f; }));
  return 1;
}

int TBrakaPDF::DAGetPageCount(int FileHandle) {
  TOpenFile* f = FindOpenFile(FileHandle);
  if (!f) return 0;
  try {
    return f->Link->Doc()->PageCount();
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("Page count failed", &e);
    return 0;
  }
}

std::u16string TBrakaPDF::DAGetInformation(int FileHandle, const std::u16string& Key) {
  TOpenFile* f = FindOpenFile(FileHandle);
  if (!f) return {};
  try {
    // The key is converted to ANSI before the lookup.
    return f->Link->Doc()->GetInformation(WideToAnsi(Key));
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("Information failed", &e);
    return {};
  }
}

int TBrakaPDF::DAFindPage(int FileHandle, int Page) {
  TOpenFile* f = FindOpenFile(FileHandle);
  if (!f) return 0;
  try {
    TPDFIndRef* ref = f->Link->Doc()->FindPage(Page);
    // The page handle records the file's slot as its owner, so closing the file ends it.
    return ref ? RegisterIntCast(TSlotKind::PageRef, ref, f->Slot) : 0;
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("Page lookup failed", &e);
    return 0;
  }
}

int TBrakaPDF::DARenderPageToStream(int FileHandle, int PageRef, int Options, double DPI, TStream& Target) {
  // An earlier error is cleared first, so the text afterwards belongs to this call alone.
  FLastRenderError.clear();
  TOpenFile* f = FindOpenFile(FileHandle);
  if (!f) return 0;
  try {
    // Telling a page may read its object from the file.
    TPDFIndRef* ref = FindOpenFilePage(f, PageRef);
    if (!ref) return 0;
    std::string image;
    // The facade's settings are copied into the file's renderer before each render.
    f->Rendering->StoredPNG = FStoredPagePNG;
    f->Rendering->Stop = FRenderStop;
    // The requested DPI is multiplied by FRenderScale: 96 at scale 2 renders at 192.
    f->Rendering->RenderPageToStream(ref, Options, DPI * FRenderScale, FJPEGQuality, FGDIPlusSettings, image,
                                     FLastRenderError, f->Rendering->GetViewOCGList());
    // An empty memory stream (the viewer's) takes the page without a copy.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&Target); memory && memory->Bytes().empty() && !image.empty()) {
      memory->Bytes().swap(image);
      // The swapped-in bytes leave the stream positioned at its end, as a write would have done.
      memory->Seek(0, TSeekOrigin::soEnd);
    } else if (!image.empty() && !Target.WriteString(image)) {
      FLastRenderError = "The page image could not be written";
      return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    FLastRenderError = "Out of memory while rendering the page";
    return 0;
  } catch (const std::exception& e) {
    FLastRenderError = e.what();
    return 0;
  } catch (...) {
    FLastRenderError = "Rendering failed";
    return 0;
  }
}

// ---------------------------------------------------------------- whole document

int TBrakaPDF::LoadFromFile(const std::u16string& FileName, const std::u16string& Password) {
  if (!FileExistsWide(FileName)) {
    FLastRenderError = "The file \"" + WideToUTF8(FileName) + "\" does not exist";
    return 0;
  }
  try {
    std::unique_ptr<TStream> s(OpenWideFileStream(FileName, fmOpenRead | fmShareDenyWrite));
    if (!s) {
      FLastRenderError = "The file \"" + WideToUTF8(FileName) + "\" could not be opened";
      return 0;
    }
    const int result = LoadFromStream(*s, Password);
    // On success FSelDoc is the new document, so the name is recorded on that document.
    if (result == 1 && FSelDoc) FSelDoc->SourceFileName = FileName;
    return result;
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("Load failed", &e);
    return 0;
  }
}

int TBrakaPDF::LoadFromStream(TStream& InStream, const std::u16string& Password) {
  // The code is reset so that a success leaves no stale value behind.
  FLastErrorCode = 0;
  try {
    auto doc = std::make_unique<TPDFDocument>();
    const TBRKLoadResult r = doc->LoadFromStream(&InStream, Password);
    if (r == TBRKLoadResult::lrOkay) {
      TPDFDocument* raw = doc.get();
      FDocs.push_back(std::move(doc));
      // Earlier documents stay in FDocs and keep their handles; only the selection moves to the
      // new one.
      SelectDocument(RegisterIntCast(TSlotKind::Document, raw));
      FLastRenderError.clear();
      return 1;
    }
    FLastErrorCode = FacadeErrorCode(r);
    // The load error is copied before doc, which failed to load, is destroyed on return.
    FLastRenderError = doc->LoadError();
    return 0;
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("Load failed", &e);
    FLastErrorCode = kErrCouldNotOpen;
    return 0;
  }
}

int TBrakaPDF::SelectDocument(int DocumentID) {
  TPDFDocument* d = FindDocument(DocumentID);
  // An unknown handle leaves the current selection as it was.
  if (!d) return 0;
  FSelDoc = d;
  FSelDocHandle = DocumentID;
  return 1;
}

int TBrakaPDF::SelectPage(int PageNumber) {
  if (!FSelDoc || !FSelDoc->PageTree()) return 0;
  try {
    FSelDoc->PageTree()->SetPage(PageNumber);
    // Succeeds only when the page tree reports the requested page afterwards.
    return FSelDoc->PageTree()->Page() == PageNumber ? 1 : 0;
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("Page selection failed", &e);
    return 0;
  }
}

int TBrakaPDF::SelectedPage() { return FSelDoc && FSelDoc->PageTree() ? FSelDoc->PageTree()->Page() : 0; }

int TBrakaPDF::PageCount() {
  try {
    return FSelDoc ? FSelDoc->PageCount() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int TBrakaPDF::PrintOptions(int PageScaling, int AutoRotateCenter, const std::u16string& Title) {
  FPrintTitles.push_back(WideToAnsi(Title));
  // Scaling 2, auto-rotate 1 and the first title give 2 | 16 | (450 << 8) = 115218. Every call
  // adds a title, even a repeated one.
  return (PageScaling & 0xF) | (AutoRotateCenter == 1 ? 16 : 0) | ((int(FPrintTitles.size()) + kTitleBase - 1) << 8);
}

void TBrakaPDF::RegisterPrinter(const std::string& Name, TPrinterFactory Factory) {
  FPrinters.emplace_back(Name, std::move(Factory));
}

std::unique_ptr<TPrintBackend> TBrakaPDF::FindPrinter(const std::string& Name) {
  // Registered printers are searched before system printers; the first case-insensitive name match
  // with a factory wins.
  for (auto& [n, factory] : FPrinters)
    if (SameNameIgnoringCase(n, Name) && factory) return factory();
  for (const std::string& n : ListPrinterNames())
    if (SameNameIgnoringCase(n, Name)) return CreateCupsPrintBackend(n);
  return nullptr;
}

std::unique_ptr<TPrintBackend> TBrakaPDF::PrinterToPrintOn(const std::u16string& PrinterName) {
  std::unique_ptr<TPrintBackend> printer;
  try {
    printer = FindPrinter(WideToUTF8(PrinterName));
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("Printer lookup failed", &e);
    return nullptr;
  }
  if (!printer) {
    FLastRenderError = PrinterName.empty() ? "No printer was named"
                                           : "The printer \"" + WideToUTF8(PrinterName) + "\" is not installed";
    return nullptr;
  }
  FLastRenderError.clear();
  // The permission check comes only after the printer is found, so an unknown name is reported
  // first.
  if (FSelDoc && !FSelDoc->PrintAllowed()) {
    FLastErrorCode = kErrPrintNotAllowed;
    FLastRenderError =
        "The file's permissions do not allow printing, and the password it was opened with is not its owner password";
    return nullptr;
  }
  return printer;
}

int TBrakaPDF::PrintDocument(const std::u16string& PrinterName, int StartPage, int EndPage, int Options) {
  std::unique_ptr<TPrintBackend> printer = PrinterToPrintOn(PrinterName);
  if (!printer) return 0;
  // Start 0 and End 0 on a 5-page document become 1 to 1. Start 7 and End 3 become 7 to 5, which
  // adds no range, and that prints nothing yet returns 1.
  if (StartPage < 1) StartPage = 1;
  if (EndPage < StartPage) EndPage = StartPage;
  EndPage = std::min(EndPage, PageCount());
  std::vector<TPDFPageRange> ranges;
  if (EndPage >= StartPage) ranges.push_back({StartPage, EndPage});
  return PrintDocumentToPrinterObject(std::move(printer), ranges, Options);
}

int TBrakaPDF::PrintDocument(const std::u16string& PrinterName, const std::vector<TPDFPageRange>& Ranges, int Options) {
  std::unique_ptr<TPrintBackend> printer = PrinterToPrintOn(PrinterName);
  if (!printer) return 0;
  const int count = PageCount();
  std::string missing;
  bool several = false;
  // With 5 pages, ranges 0 to 2 and 4 to 7 give "Pages 0, 6 to 7 do not exist: the document has 5
  // pages". A second piece, or any piece of several pages, makes the plural.
  for (const TPDFPageRange& r : Ranges) {
    if (r.Last < r.First) {
      FLastRenderError =
          "The page range " + std::to_string(r.First) + " to " + std::to_string(r.Last) + " holds no page";
      return 0;
    }
    // The part of the range outside 1..count.
    for (const TPDFPageRange& out :
         {TPDFPageRange{r.First, std::min(r.Last, 0)}, TPDFPageRange{std::max(r.First, count + 1), r.Last}}) {
      if (out.Last < out.First) continue;
      several = several || !missing.empty() || out.Last > out.First;
      if (!missing.empty()) missing += ", ";
      missing += std::to_string(out.First);
      if (out.Last > out.First) missing += " to " + std::to_string(out.Last);
    }
  }
  if (!missing.empty()) {
    FLastRenderError = (several ? "Pages " + missing + " do not exist" : "Page " + missing + " does not exist") +
                       ": the document has " + std::to_string(count) + (count == 1 ? " page" : " pages");
    return 0;
  }
  return PrintDocumentToPrinterObject(std::move(printer), Ranges, Options);
}

int TBrakaPDF::PrintDocumentToPrinterObject(std::unique_ptr<TPrintBackend> Backend,
                                            const std::vector<TPDFPageRange>& Ranges, int Options) {
  // The TReselect guard selects this page again on every return below.
  const int remembered = SelectedPage();
  // The selected page comes back on every exit.
  struct TReselect {
    TBrakaPDF& F;
    int Page;
    ~TReselect() {
      if (Page > 0) F.SelectPage(Page);
    }
  } reselect{*this, remembered};
  // An empty range submits no job.
  if (Ranges.empty() || !FSelDoc || !FSelDoc->PageTree()) return 1;

  // The backend passes into shared ownership for the printer object.
  TBRKPrinter printer(std::shared_ptr<TPrintBackend>(std::move(Backend)));
  std::u16string title = kDefaultPrintTitle;
  // Options 115218 passes the test, and (115218 >> 8) & 0xFFFF is 450, which gives title index 0.
  // Lower options keep the default title.
  if ((Options & 0xFFFFFF) >= kTitleBase * 256) {
    const int index = ((Options >> 8) & 0xFFFF) - kTitleBase;
    if (index >= 0 && index < int(FPrintTitles.size())) title = Latin1ToWide(FPrintTitles[size_t(index)]);
  }
  printer.Title = title;
  // A printer layer that throws answers as one that refuses.
  bool begun = false;
  try {
    begun = printer.BeginDoc();
  } catch (const std::exception& e) {
    FLastRenderError = FailureText("The print job could not be started", &e);
    return 0;
  }
  if (!begun) {
    FLastRenderError = WithReason("The print job could not be started", printer.LastError());
    return 0;
  }
  // ok stays false when rendering throws, so the call then returns 0 even after the job ends.
  bool ok = false;
  std::vector<TPDFPrintPageError> pageErrors;
  try {
    const TBRKOCGStateList ocg = FSelDoc->GetPrintOCGList();
    TPDFDictionary* trailer = FSelDoc->Trailer();
    auto* root = trailer ? PDFCast<TPDFDictionary>(trailer->FindValueByKeyName("Root", true)) : nullptr;
    TPDFDictionary* dr = PDFEntryDictionary(PDFEntryDictionary(root, "AcroForm"), "DR");
    // Only the low byte, which holds scaling and auto-rotate, goes to the renderer; the title bits
    // are dropped.
    ok = RenderPageToPrinter(*FSelDoc->PageTree(), printer, Ranges, Options & 0xFF, FGDIPlusSettings, ocg, dr,
                             &pageErrors);
  } catch (const std::bad_alloc&) {
    FLastRenderError = "Out of memory while printing";
  } catch (const std::exception& e) {
    FLastRenderError = e.what();
  } catch (...) {
    FLastRenderError = "Printing failed";
  }
  bool ended = false;
  std::string refusal;
  try {
    // EndDoc is called even after a failed render, so a begun job is always closed.
    ended = printer.EndDoc();
    if (!ended) refusal = WithReason("The print job was refused", printer.LastError());
  } catch (const std::exception& e) {
    refusal = FailureText("The print job was refused", &e);
  }
  if (!ended) {
    // A rendering error takes precedence over the refusal text.
    if (FLastRenderError.empty()) FLastRenderError = refusal;
    return 0;
  }
  // As a page render does: the job printed, with what each page drew, and the
  // pages whose render left an error are told by their numbers.
  if (ok) FLastRenderError = PageErrorsText(pageErrors);
  // On success the error text is the list of page errors, empty when no page failed.
  return ok ? 1 : 0;
}

}  // namespace kfv
