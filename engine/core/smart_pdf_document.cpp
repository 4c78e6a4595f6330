#include "engine/core/smart_pdf_document.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/core/page_tree.h"
#include "engine/core/text_strings.h"

namespace kfv {

namespace {
// A node held in /Kids itself has no number to mark it seen: a loop through
// it (its /Kids an indirect array that holds it again) is marked by that
// array's number instead. A loop through nodes alone is marked by theirs.
bool EnterDirectNode(const TPDFDictionary *Node, std::unordered_set<int32_t> &Seen) {
  const TPDFIndRef *Kids = PDFCast<TPDFIndRef>(Node->FindValueByKeyName("Kids", false));
  return !Kids || Seen.insert(Kids->ObjNum).second;
}

// Kids are read to be looked at once: into a structure emptied every so many
// reads, so that a /Kids of a million entries takes the memory of a few
// hundred. What Read gives is valid until the next Read.
class TKidScratch {
 public:
  explicit TKidScratch(TSmartPDFReader *Reader) : FReader(Reader) {}
  TPDFObject *Read(int32_t ObjNum) {
    if (++FReads % kReadsPerStructure == 0) FStructure.Clear();
    return FReader->GetRawObject(ObjNum, &FStructure);
  }

 private:
  static constexpr int64_t kReadsPerStructure = 256;
  TSmartPDFReader *FReader;
  TPDFStructure FStructure;
  int64_t FReads = 0;
};
}  // namespace

TSmartPDFDocument::TSmartPDFDocument(TSmartPDFReader *Reader) : FReader(Reader) { ReadRoot(); }

void TSmartPDFDocument::ReadRoot() {
  FRootRef = FReader->FindDictRef("Root");
  FRootDict = FReader->FindDict("Root");
  FInfoRef = FReader->FindDictRef("Info");
  FInfoDict = FReader->FindDict("Info");
  if (FRootDict) {
    if (TPDFIndRef *P = PDFCast<TPDFIndRef>(FRootDict->FindValueByKeyName("Pages", false))) {
      FPagesRef = P;
      FPagesDict = PDFCast<TPDFDictionary>(FReader->GetCachedObject(P->ObjNum));
    }
  }
}

int32_t TSmartPDFDocument::PageCount() {
  if (!FPagesDict) return 1;
  TPDFObject *C = FPagesDict->FindValueByKeyName("Count", false);
  if (TPDFIndRef *R = PDFCast<TPDFIndRef>(C)) C = FReader->GetCachedObject(R->ObjNum);
  TPDFNumeric *N = PDFCast<TPDFNumeric>(C);
  const int32_t V = N ? N->AsInteger() : -1;
  if (V < 0) {
    FReader->Diagnostics().Add(TPDFDiagnosticKind::PageCountInvalid, FPagesRef ? FPagesRef->ObjNum : 0, -1,
                               "page count is no number or negative: 1");
    return 1;
  }
  // A claim beyond what the tree holds would have a print job run for pages
  // that are not there.
  if (FHeldPages < 0) {
    FHeldPages = CountHeldPages(V);
    if (FHeldPages < V)
      FReader->Diagnostics().Add(TPDFDiagnosticKind::PageCountBounded, FPagesRef ? FPagesRef->ObjNum : 0, -1,
                                 "page count " + std::to_string(V) + " bounded to the pages held");
  }
  return static_cast<int32_t>(std::min<int64_t>(V, FHeldPages));
}

int64_t TSmartPDFDocument::CountHeldPages(int64_t Limit) {
  // The pages FindPage can reach, up to Limit; each node once, read into a
  // structure of its own that goes when its kids are counted.
  std::vector<int32_t> Todo;
  std::unordered_set<int32_t> Nodes;
  if (FPagesRef) Nodes.insert(FPagesRef->ObjNum);
  int64_t Held = 0;
  TKidScratch Scratch(FReader);
  auto CountKids = [&](TPDFDictionary *Node, TPDFStructure &Temp) {
    // Direct nodes inside Node's kids are counted with it.
    std::vector<TPDFDictionary *> Direct{Node};
    while (!Direct.empty() && Held < Limit) {
      TPDFDictionary *D = Direct.back();
      Direct.pop_back();
      TPDFObject *K = D->FindValueByKeyName("Kids", false);
      if (TPDFIndRef *R = PDFCast<TPDFIndRef>(K)) K = FReader->GetRawObject(R->ObjNum, &Temp);
      TPDFArray *Kids = PDFCast<TPDFArray>(K);
      for (int32_t i = 0; Kids && i < Kids->GetCount() && Held < Limit; ++i) {
        TPDFIndRef *KidRef = PDFCast<TPDFIndRef>(Kids->GetItem(i));
        TPDFDictionary *Kid =
            KidRef ? PDFCast<TPDFDictionary>(Scratch.Read(KidRef->ObjNum)) : PDFCast<TPDFDictionary>(Kids->GetItem(i));
        if (!Kid) continue;
        if (!IsPageTreeNode(Kid)) {
          ++Held;
        } else if (!KidRef) {
          if (EnterDirectNode(Kid, Nodes)) Direct.push_back(Kid);
        } else if (Nodes.insert(KidRef->ObjNum).second) {
          Todo.push_back(KidRef->ObjNum);
        }
      }
    }
  };
  {
    TPDFStructure Temp;
    CountKids(FPagesDict, Temp);
  }
  while (!Todo.empty() && Held < Limit) {
    const int32_t Num = Todo.back();
    Todo.pop_back();
    TPDFStructure Temp;
    if (TPDFDictionary *Node = PDFCast<TPDFDictionary>(FReader->GetRawObject(Num, &Temp))) CountKids(Node, Temp);
  }
  return Held;
}

TPDFIndRef *TSmartPDFDocument::FindPage(int32_t Page) {
  // 64-bit: LastPage may be the largest 32-bit page number.
  const bool Next = static_cast<int64_t>(Page) == static_cast<int64_t>(LastPage) + 1;
  TPDFIndRef *R = nullptr;
  if (const auto It = FFoundPages.find(Page); It != FFoundPages.end()) {
    R = It->second;
  } else {
    R = (Next && LastPageRef) ? GetNextPageRef(Page, LastPageRef) : FindPageByCount(Page);
    // A node's /Count that belies its kids misleads the descent: the pages
    // the tree holds are then counted one by one.
    if (!R && Page >= 1 && Page <= PageCount()) R = FindPageInOrder(Page);
    if (R && FFoundPages.size() < kMaxRememberedPages) FFoundPages.emplace(Page, R);
  }
  LastPage = Page;
  LastPageRef = R;
  return R;
}

TPDFIndRef *TSmartPDFDocument::GetNextPageRef(int32_t Page, TPDFIndRef *PrevRef) {
  if (PrevRef) {
    TPDFDictionary *Prev = PDFCast<TPDFDictionary>(FReader->GetCachedObject(PrevRef->ObjNum));
    TPDFIndRef *ParentRef = Prev ? PDFCast<TPDFIndRef>(Prev->FindValueByKeyName("Parent", false)) : nullptr;
    TPDFDictionary *Parent = ParentRef ? PDFCast<TPDFDictionary>(FReader->GetCachedObject(ParentRef->ObjNum)) : nullptr;
    TPDFObject *KidsObj = Parent ? Parent->FindValueByKeyName("Kids", false) : nullptr;
    if (TPDFIndRef *KR = PDFCast<TPDFIndRef>(KidsObj)) KidsObj = FReader->GetCachedObject(KR->ObjNum);
    if (TPDFArray *Kids = PDFCast<TPDFArray>(KidsObj)) {
      // By written form: only a reference with the same numbers writes the same text.
      int32_t i = -1;
      for (int32_t k = 0; k < Kids->GetCount() && i < 0; ++k) {
        const TPDFIndRef *R = PDFCast<TPDFIndRef>(Kids->GetItem(k));
        if (R && R->ObjNum == PrevRef->ObjNum && R->GenNum == PrevRef->GenNum) i = k;
      }
      if (i >= 0 && i < Kids->GetCount() - 1) {
        if (TPDFIndRef *Next = PDFCast<TPDFIndRef>(Kids->GetItem(i + 1))) {
          TPDFDictionary *ND = PDFCast<TPDFDictionary>(FReader->GetCachedObject(Next->ObjNum));
          if (ND && !IsPageTreeNode(ND)) return FLocalStructure.NewIndirectRef(Next->ObjNum, Next->GenNum);
        }
      }
    }
  }
  return FindPageByCount(Page);
}

TPDFIndRef *TSmartPDFDocument::FindPageByCount(int32_t Page) {
  if (Page < 1 || !FPagesDict) return nullptr;
  // The node descended into and its kids are read into Level, where nodes
  // held in those kids stay too; the node before goes when the next one is
  // read, so a tree a million nodes deep holds two. Each kid is read into
  // the scratch structure only to be counted.
  auto Level = std::make_unique<TPDFStructure>(), Spare = std::make_unique<TPDFStructure>();
  TKidScratch Scratch(FReader);
  auto ReadRef = [&](TPDFIndRef *R, TPDFStructure *Into) -> TPDFObject * {
    ++FDescentCount;
    return Into ? FReader->GetRawObject(R->ObjNum, Into) : Scratch.Read(R->ObjNum);
  };
  TPDFDictionary *Node = FPagesDict;
  // Loops end at a node seen before; the depth of a tree is not bounded
  // otherwise (each step goes one node deeper, each node once).
  std::unordered_set<int32_t> Visited;
  if (FPagesRef) Visited.insert(FPagesRef->ObjNum);
  int64_t Seen = 0;
  for (;;) {
    TPDFObject *K = Node->FindValueByKeyName("Kids", false);
    if (TPDFIndRef *R = PDFCast<TPDFIndRef>(K)) K = ReadRef(R, Level.get());
    TPDFArray *Kids = PDFCast<TPDFArray>(K);
    if (!Kids) return nullptr;
    int64_t LastCount = 0;
    bool Counted = false, LastLeaf = false, LastIsDict = false;
    TPDFIndRef *LastKid = nullptr;
    // The last kid counted when it is held in /Kids itself (it stays with
    // its array); one read by its reference is read again when need be, the
    // scratch structure having moved on.
    TPDFDictionary *LastKidDict = nullptr;
    for (int32_t i = 0; i < Kids->GetCount() && Seen < Page; ++i) {
      // A kid may be held in /Kids itself (a direct dictionary).
      TPDFObject *Item = Kids->GetItem(i);
      TPDFIndRef *KidRef = PDFCast<TPDFIndRef>(Item);
      TPDFDictionary *Kid = PDFCast<TPDFDictionary>(KidRef ? ReadRef(KidRef, nullptr) : Item);
      int64_t Count = 0;
      bool Leaf = false;
      if (Kid) {
        if (IsPageTreeNode(Kid)) {
          TPDFObject *C = Kid->FindValueByKeyName("Count", false);
          if (TPDFIndRef *R = PDFCast<TPDFIndRef>(C)) C = ReadRef(R, nullptr);
          TPDFNumeric *N = PDFCast<TPDFNumeric>(C);
          Count = N ? std::max(0, N->AsInteger()) : 0;
        } else {
          Count = 1;
          Leaf = true;
        }
      }
      Seen += Count;
      Counted = true;
      LastCount = Count;
      LastLeaf = Leaf;
      LastKid = KidRef;
      LastIsDict = Kid != nullptr;
      LastKidDict = KidRef ? nullptr : Kid;
    }
    if (Seen >= Page && Counted && !LastLeaf) {
      Seen -= LastCount;
      if (!LastIsDict) return nullptr;
      TPDFDictionary *Next = nullptr;
      if (LastKid) {
        if (!Visited.insert(LastKid->ObjNum).second) {
          FReader->Diagnostics().Add(TPDFDiagnosticKind::PageTreeCycle, LastKid->ObjNum, -1,
                                     "page tree node seen before");
          return nullptr;
        }
        Spare->Clear();
        Next = PDFCast<TPDFDictionary>(ReadRef(LastKid, Spare.get()));
        if (!Next) return nullptr;
        std::swap(Level, Spare);
      } else {
        Next = LastKidDict;
        if (!EnterDirectNode(Next, Visited)) {
          FReader->Diagnostics().Add(TPDFDiagnosticKind::PageTreeCycle, 0, -1, "page tree node seen before");
          return nullptr;
        }
      }
      Node = Next;
      continue;
    }
    if (Seen != Page || !Counted || !LastLeaf) return nullptr;
    if (LastKid) return FLocalStructure.NewIndirectRef(LastKid->ObjNum, LastKid->GenNum);
    return FLocalStructure.NewIndirectRef(DirectPageNumber(LastKidDict), 0);
  }
}

TPDFIndRef *TSmartPDFDocument::FindPageInOrder(int32_t Page) {
  if (Page < 1 || !FPagesDict) return nullptr;
  // The tree's pages in order, whatever the nodes' /Count say (as CountHeldPages
  // counts them); each node once.
  TPDFStructure Temp;
  auto KidsOf = [&](TPDFDictionary *Node) {
    TPDFObject *K = Node->FindValueByKeyName("Kids", false);
    if (TPDFIndRef *R = PDFCast<TPDFIndRef>(K)) K = FReader->GetRawObject(R->ObjNum, &Temp);
    return PDFCast<TPDFArray>(K);
  };
  std::unordered_set<int32_t> Nodes;
  if (FPagesRef) Nodes.insert(FPagesRef->ObjNum);
  std::vector<std::pair<TPDFArray *, int32_t>> Path{{KidsOf(FPagesDict), 0}};
  // Kids are read into a scratch structure to be looked at; a node is read
  // again into Temp, where its kids stay while they are walked.
  TKidScratch Scratch(FReader);
  int64_t Seen = 0;
  while (!Path.empty()) {
    auto &[Kids, Next] = Path.back();
    if (!Kids || Next >= Kids->GetCount()) {
      Path.pop_back();
      continue;
    }
    TPDFObject *Item = Kids->GetItem(Next++);
    TPDFIndRef *Ref = PDFCast<TPDFIndRef>(Item);
    TPDFDictionary *Kid = PDFCast<TPDFDictionary>(Ref ? Scratch.Read(Ref->ObjNum) : Item);
    if (!Kid) continue;
    if (IsPageTreeNode(Kid)) {
      if (Ref ? !Nodes.insert(Ref->ObjNum).second : !EnterDirectNode(Kid, Nodes)) continue;
      if (Ref) Kid = PDFCast<TPDFDictionary>(FReader->GetRawObject(Ref->ObjNum, &Temp));
      if (Kid) Path.emplace_back(KidsOf(Kid), 0);
      continue;
    }
    if (++Seen < Page) continue;
    return Ref ? FLocalStructure.NewIndirectRef(Ref->ObjNum, Ref->GenNum)
               : FLocalStructure.NewIndirectRef(DirectPageNumber(Kid), 0);
  }
  return nullptr;
}

int32_t TSmartPDFDocument::DirectPageNumber(TPDFDictionary *Page) {
  // A page held in /Kids itself has no number of its own: the reader keeps a
  // copy under one it makes, so that the page's reference finds it as any
  // page's does. The same page found again gets the same number.
  std::string Text = Page->OutputText();
  auto It = FDirectPages.find(Text);
  if (It != FDirectPages.end()) return It->second;
  const int32_t Num = FReader->AddDirectObject(Text);
  FDirectPages.emplace(std::move(Text), Num);
  return Num;
}

bool TSmartPDFDocument::IsPage(TPDFIndRef *Ref) {
  if (!Ref) return false;
  TPDFDictionary *D = PDFCast<TPDFDictionary>(FReader->GetCachedObject(Ref->ObjNum));
  return D && !IsPageTreeNode(D);
}

std::u16string TSmartPDFDocument::GetInformation(std::string_view Key) {
  if (!FInfoDict) return std::u16string();
  TPDFObject *Value = FInfoDict->FindValueByKeyName(Key, false);
  TPDFIndRef *ValueRef = PDFCast<TPDFIndRef>(Value);
  if (ValueRef) Value = FReader->GetCachedObject(ValueRef->ObjNum);
  // The object that holds the string, by the numbers it was read under: the
  // Info dictionary found may be an older trailer's, not the one FInfoRef names.
  const TPDFObject *Holder = ValueRef ? Value : FInfoDict;
  const int32_t HolderNum = Holder && Holder->IsIndirect() ? Holder->IndObjNum() : 0;
  const int32_t HolderGen = Holder && Holder->IsIndirect() ? Holder->IndGenNum() : 0;
  // Strings written in the trailer itself (no holder object) are not encrypted.
  TSmartPDFCrypt *Crypt = FSmartInfo ? FSmartInfo->Crypt() : nullptr;
  const bool Decrypt = Crypt && FSmartInfo->Encrypted() == TSmartPDFEncrypted::spEncrypted && HolderNum > 0 &&
                       !FReader->IsCompact(HolderNum);
  const std::string Key2 = Decrypt ? Crypt->ObjectKey(HolderNum, HolderGen) : std::string();
  if (TPDFString *S = PDFCast<TPDFString>(Value)) {
    // Decrypting a copy leaves the cached object in its stored form.
    return PDFTextStringToWide(Decrypt ? Crypt->DecryptBytes(Key2, S->AsString(), TPDFCryptTarget::String)
                                       : S->AsString());
  }
  if (TPDFStream *St = PDFCast<TPDFStream>(Value)) {
    TPDFCryptGuard Plain(St, ValueRef, DecryptEvent(), EncryptEvent());
    return PDFTextStringToWide(St->GetDecodedStream());
  }
  return std::u16string();
}

TPDFObject *TSmartPDFDocument::FindObject(TPDFIndRef *Ref) {
  return Ref ? FReader->GetCachedObject(Ref->ObjNum) : nullptr;
}

TPDFFindObjectEvent TSmartPDFDocument::FindObjectEvent() {
  return [this](TPDFIndRef *Ref) { return FindObject(Ref); };
}

TPDFCryptStreamEvent TSmartPDFDocument::DecryptEvent() {
  if (!Encrypted()) return {};
  return [this](TPDFStream *Source, TPDFIndRef *Ref) { DecryptStream(Source, Ref); };
}

TPDFCryptStreamEvent TSmartPDFDocument::EncryptEvent() {
  if (!Encrypted()) return {};
  return [this](TPDFStream *Source, TPDFIndRef *Ref) { EncryptStream(Source, Ref); };
}

TPDFDecryptStringEvent TSmartPDFDocument::DecryptStringEvent() {
  if (!Encrypted()) return {};
  return [this](const std::string &Data, TPDFIndRef *Holder) { return DecryptString(Data, Holder); };
}

std::string TSmartPDFDocument::DecryptString(const std::string &Data, TPDFIndRef *Holder) {
  if (!NeedsCrypt(Holder)) return Data;
  TSmartPDFCrypt *C = FSmartInfo->Crypt();
  return C->DecryptBytes(C->ObjectKey(Holder->ObjNum, Holder->GenNum), Data, TPDFCryptTarget::String);
}

bool TSmartPDFDocument::Encrypted() const {
  return FSmartInfo && FSmartInfo->Crypt() && FSmartInfo->Encrypted() == TSmartPDFEncrypted::spEncrypted;
}

bool TSmartPDFDocument::NeedsCrypt(TPDFIndRef *Ref) const {
  return Ref && Encrypted() && !FReader->IsCompact(Ref->ObjNum);
}

void TSmartPDFDocument::DecryptStream(TPDFStream *Source, TPDFIndRef *Ref) {
  if (!Source || !NeedsCrypt(Ref)) return;
  TSmartPDFCrypt *C = FSmartInfo->Crypt();
  C->DecryptItem(C->ObjectKey(Ref->ObjNum, Ref->GenNum), Source);
}

void TSmartPDFDocument::EncryptStream(TPDFStream *Source, TPDFIndRef *Ref) {
  if (!Source || !NeedsCrypt(Ref)) return;
  TSmartPDFCrypt *C = FSmartInfo->Crypt();
  C->EncryptItem(C->ObjectKey(Ref->ObjNum, Ref->GenNum), Source);
}

}  // namespace kfv
