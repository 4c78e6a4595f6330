// The document seen through the direct-access reader: catalog, Info
// dictionary, page-tree root, page count, page lookup, information entries,
// and the object callbacks with which it serves its consumers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/smart_pdf_info.h"
#include "engine/core/smart_pdf_reader.h"

namespace kfv {

class TSmartPDFDocument {
 public:
  explicit TSmartPDFDocument(TSmartPDFReader *Reader);
  int32_t PageCount();
  TPDFIndRef *FindPage(int32_t Page);
  TPDFIndRef *GetNextPageRef(int32_t Page, TPDFIndRef *PrevRef);
  bool IsPage(TPDFIndRef *Ref);
  std::u16string GetInformation(std::string_view Key);
  TPDFObject *GetObject(int32_t ObjectNumber, TPDFStructure *Structure = nullptr) {
    return FReader->GetObject(ObjectNumber, Structure);
  }
  TPDFObject *ParsedObject(int32_t ObjectNumber) const { return FReader->ParsedObject(ObjectNumber); }
  // The object callbacks of this document. Read a stream's data inside a
  // TPDFCryptGuard made with DecryptEvent and EncryptEvent (crypt_guard.h).
  TPDFObject *FindObject(TPDFIndRef *Ref);
  void DecryptStream(TPDFStream *Source, TPDFIndRef *Ref);
  void EncryptStream(TPDFStream *Source, TPDFIndRef *Ref);
  // The plain bytes of a string stored in object Holder (a copy; the object is untouched).
  std::string DecryptString(const std::string &Data, TPDFIndRef *Holder);
  // The same as callbacks; the crypt callbacks are empty unless the file is encrypted.
  TPDFFindObjectEvent FindObjectEvent();
  TPDFCryptStreamEvent DecryptEvent();
  TPDFCryptStreamEvent EncryptEvent();
  TPDFDecryptStringEvent DecryptStringEvent();
  // The file is encrypted and opened with a matching password.
  bool Encrypted() const;

  TPDFDictionary *RootDict() const { return FRootDict; }
  TPDFDictionary *InfoDict() const { return FInfoDict; }
  TPDFDictionary *PagesDict() const { return FPagesDict; }
  TSmartPDFReader *Reader() const { return FReader; }

  TSmartPDFInfo *FSmartInfo = nullptr;
  int32_t LastPage = 0;
  TPDFIndRef *LastPageRef = nullptr;
  // Nodes parsed by FindPageByCount (tests watch the sibling path with it).
  int64_t DescentCountForTesting() const { return FDescentCount; }

 private:
  void ReadRoot();
  TPDFIndRef *FindPageByCount(int32_t Page);
  TPDFIndRef *FindPageInOrder(int32_t Page);
  int32_t DirectPageNumber(TPDFDictionary *Page);
  int64_t CountHeldPages(int64_t Limit);
  bool NeedsCrypt(TPDFIndRef *Ref) const;

  TPDFDictionary *FRootDict = nullptr;
  TPDFIndRef *FRootRef = nullptr;
  TPDFDictionary *FInfoDict = nullptr;
  TPDFIndRef *FInfoRef = nullptr;
  TPDFIndRef *FPagesRef = nullptr;
  TPDFDictionary *FPagesDict = nullptr;
  TSmartPDFReader *FReader;
  TPDFStructure FLocalStructure;
  int64_t FDescentCount = 0;
  // Pages found before, by number: a page shown again (turned back to, zoomed)
  // is not looked for by walking the tree again. Up to kMaxRememberedPages.
  std::unordered_map<int32_t, TPDFIndRef *> FFoundPages;
  static constexpr size_t kMaxRememberedPages = 65536;
  int64_t FHeldPages = -1;  // pages the tree holds, up to its /Count; -1 until counted
  // Pages held directly in /Kids, by their text: the number the reader keeps each under.
  std::unordered_map<std::string, int32_t> FDirectPages;
};

}  // namespace kfv
