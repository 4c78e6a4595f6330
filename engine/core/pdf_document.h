// In-memory document: a whole PDF file held in memory for printing. Objects
// are parsed on first use from their own span of the file (or their object
// stream) and decrypted then; the document's structure resolves references
// itself, so consumers follow TPDFIndRef::Obj.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/engine_error_codes.h"
#include "engine/core/object_stream.h"
#include "engine/core/page_tree.h"
#include "engine/core/pdf_diagnostics.h"
#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/security_handler.h"
#include "engine/core/streams.h"

namespace kfv {

// One cross-reference entry as the whole-file document keeps it.
struct TPDFXRefEntry {
  int32_t ObjNum = 0;
  int32_t GenNum = 0;
  int64_t ObjPos = 0;  // 0 for a compressed object
  bool InUse = false;
  int32_t ObjStrNum = 0;
  int32_t ObjStrIndex = 0;
  bool Compact = false;
};

// Optional-content state handed to the renderer: the group's reference (nil
// when the catalog's item is not a reference) and whether it shows.
struct TBRKOCGState {
  TPDFIndRef *OCGIndRef = nullptr;
  bool Show = false;
};
using TBRKOCGStateList = std::vector<TBRKOCGState>;

// The groups of an /OCProperties dictionary with their states under its
// default configuration; printing also follows a group's /Usage /Print.
// Both roads use it, so viewing hides what the author turned off as
// printing does.
TBRKOCGStateList OCGDefaultStates(TPDFDictionary *OCProperties, bool Printing, const TPDFFindObjectEvent &Find);

class TPDFDocument;

class TPDFIndObj {
 public:
  explicit TPDFIndObj(TPDFDocument *AParent) : FParent(AParent) {}
  // The parsed object, decoded and decrypted on first use.
  TPDFObject *GetObj();
  // The object's text.
  std::string Source() const;
  void Decrypt();

  TPDFDocument *FParent;
  int32_t FObjNum = 0;
  int32_t FGenNum = 0;
  bool FDecoded = false;
  TPDFObject *FObj = nullptr;
  int64_t FPosition = 0;
  int64_t FLength = 0;
  bool FDecrypted = false;
  bool FCompact = false;
  int32_t FObjStrNum = 0;
  int32_t FObjStrIndex = 0;

 private:
  void DecodeObject();
};

class TPDFDocument {
 public:
  TPDFDocument();
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument &) = delete;
  TPDFDocument &operator=(const TPDFDocument &) = delete;

  TBRKLoadResult LoadFromStream(TStream *InStream, const std::u16string &Password);
  TBRKLoadResult LoadFromBytes(std::string Bytes, const std::u16string &Password);
  void CreateBlank();

  TPDFIndObj *FindObj(int32_t ObjNum, int32_t GenNum = 0) const;
  TPDFDictionary *GetRootDict();
  TPDFDictionary *GetPagesDict();
  TPDFIndRef *NewObjRef(TPDFObject *AObj);
  TBRKOCGStateList GetPrintOCGList();
  int32_t OCGCount();
  TPDFIndRef *OCGRef(int32_t Index);  // 1-based
  bool GetOCGPrintable(TPDFIndRef *OCGRef);

  // Security (the whole-file copy of the standard handler).
  TPDFEncrypted GetEncrypted();
  bool CanDecrypt();
  TPDFArray *GetID();
  // False when the file was opened with a password that is the user's and
  // not the owner's, and its permissions deny printing (P bit 3 clear). The
  // owner password prints, and so does any when the owner password is empty.
  bool PrintAllowed();
  const TPDFSecurityCore &Security() const { return FSecurity; }
  bool IsUserPassword() const { return FIsUserPassword; }
  bool IsOwnerPassword() const { return FIsOwnerPassword; }
  bool UserPasswordBlank() const { return FUserPasswordBlank; }
  bool OwnerPasswordBlank() const { return FOwnerPasswordBlank; }

  TPDFStructure &Structure() { return *FStructure; }
  TPDFDictionary *Trailer() const { return FTrailer; }
  TPDFPageTree *PageTree() const { return FPageTree.get(); }
  int32_t PageCount() const { return FPageTree ? FPageTree->PageCount() : 0; }
  const std::string &Version() const { return FVersion; }
  bool Repaired() const { return FRepaired; }
  bool NoPagesDict() const { return FNoPagesDict; }
  int32_t MaxObjNum() const { return FMaxObjNum; }
  const std::string &SourceBytes() const { return FSource; }
  size_t IndObjCount() const { return FIndObjList.size(); }
  // What the last load repaired or tolerated (kept when it failed).
  const TPDFDiagnostics &Diagnostics() const { return FDiagnostics; }
  // Why the last load failed, as a sentence without its full stop; empty
  // after a load that succeeded.
  const std::string &LoadError() const { return FLoadError; }

  std::u16string SourceFileName;

 private:
  friend class TPDFIndObj;
  TBRKLoadResult ParseSource(const std::u16string &Password);
  bool ReadHeader();
  void LoadXRefTable();
  void XRefTrailer(const std::string &Trailer);
  void TakeOlderRoot();
  void BuildIndObjList();
  void SortIndObjIndex();
  void FillTrailerFromObjects();
  int32_t NewIndObj(TPDFObject *Obj);
  void ClearDocument();
  void ResetLoadState();
  void ReadEncryptDict();
  int ApplyPassword(const std::u16string &Password);
  std::string GetIndObjSource(const TPDFIndObj *Obj) const;
  // The text of a compressed object inside its object stream; nullopt when the
  // stream does not hold it.
  std::optional<std::string_view> CompactObjectText(const TPDFIndObj *Obj);
  const TPDFObjectStreamIndex *PrepareObjectStream(TPDFStream *Stream);
  void StructureIndObjLookup(TPDFIndRef *Sender, int32_t ObjNum, int32_t GenNum, TPDFObject *&Obj);
  void StructureNewIndObj(void *Sender, int32_t &ObjNum, int32_t &GenNum, TPDFObject *Obj);
  TPDFDictionary *OCProperties();

  std::vector<TPDFXRefEntry> XRefTable;
  std::vector<int64_t> XRefPosList;
  std::unordered_map<TPDFStream *, std::unique_ptr<TPDFObjectStreamIndex>> FObjectStreams;
  std::string FVersion;
  std::string FSource;
  std::unique_ptr<TPDFStructure> FStructure;
  std::vector<std::unique_ptr<TPDFIndObj>> FIndObjList;
  std::vector<int32_t> FIndObjIndex, FIndObjKey;
  TPDFDictionary *FTrailer = nullptr;
  bool FTrailerTaken = false;
  std::vector<std::pair<int32_t, int32_t>> FOlderRoots;  // the older trailers' /Root references, newest first
  std::unique_ptr<TPDFPageTree> FPageTree;
  TPDFSecurityCore FSecurity;
  std::u16string FPassword;
  bool FIsUserPassword = false, FIsOwnerPassword = false, FUserPasswordBlank = false, FOwnerPasswordBlank = false;
  bool FNoPagesDict = false;
  int32_t FMaxObjNum = 0;
  bool FRepaired = false;
  TPDFDiagnostics FDiagnostics;
  std::string FLoadError;
};

}  // namespace kfv
