/*
 * Navigates and repairs a page tree and binds one selected page to a holder of content text.
 * PageCount caps the root's /Count at the pages CountHeldPages can reach. GetPage first tries a
 * direct index into the root's /Kids, then a descent guided by /Count, then a full in-order walk,
 * and caches each result in FKnownPages. Both walks replace unresolvable kid references with blank
 * pages parented to FParentNode, which the walks set as they go. SetPage makes the page's
 * /Contents an array of streams ending in a marked stream and loads that stream's decoded text
 * into the painter, whose OnChange writes the text back.
 */
#include "engine/core/page_tree.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/dict_access.h"

namespace kfv {

namespace {
// A last marked stream larger than this many bytes is not reused; SetPage appends a fresh one.
constexpr size_t kMarkedStreamLimit = 500000;

// Follows one level of reference; anything else comes back unchanged.
TPDFObject *Resolved(TPDFObject *O) {
  if (TPDFIndRef *R = PDFCast<TPDFIndRef>(O)) return R->Obj();
  return O;
}
}  // namespace

// ---------------------------------------------------------------- painter

TPDFPainter::TPDFPainter(void *Parent) : FParent(Parent) { Clear(); }

// Restores the default state lines and values; the change flags and the source are left to the
// caller.
void TPDFPainter::Reset() {
  FontColorLine = "0 0 0 rg";
  FillColorLine = "1 1 1 rg";
  LineColorLine = "0 0 0 RG";
  LineWidthLine = "1 w";
  LineDashLine = "[] 0 d";
  FontScalingLine = "100 Tz";
  FontRiseLine = "0 Ts";
  FontSpacingLine = "0 Tw 0 Tc";
  HighlightColorLine = "0.5 0.5 0.5 rg";
  UnderlineColorLine = "0 0 0 RG";
  HorizontalScaling = 100;
  CharSpacing = WordSpacing = TextRise = 0;
  TextMode = 0;
  TextAlign = 0;
}

void TPDFPainter::ChangeAll() {
  FontChanged = FontColorChanged = FillColorChanged = LineColorChanged = LineWidthChanged = LineDashChanged =
      FontScalingChanged = FontSpacingChanged = TextModeChanged = FontRiseChanged = TextAlignChanged = true;
}

// Ends with DoChange, so an attached OnChange fires with an empty source; SetPage detaches the
// handler around this call.
void TPDFPainter::Clear() {
  Reset();
  FTextSize = 0;
  FSource.clear();
  ChangeAll();
  FUpdating = false;
  DoChange();
}

// Non-empty text gets a trailing space so that appended operators stay separate; empty text stays
// empty.
void TPDFPainter::SetSource(const std::string &S) {
  FSource = S;
  if (!FSource.empty() && FSource.back() != ' ') FSource += ' ';
}

void TPDFPainter::AppendSource(const std::string &Text, bool AddByte, char Byte) {
  FSource += Text;
  if (AddByte) FSource += Byte;
}

// While FUpdating is set, no notification is sent.
void TPDFPainter::DoChange() {
  if (!FUpdating && OnChange) OnChange();
}

// ---------------------------------------------------------------- tree

TPDFPageTree::TPDFPageTree(TPDFDictionary *APages, TPDFDiagnostics *Diagnostics)
    : FPainter(this), FDiagnostics(Diagnostics) {
  // Every painter change is written into the selected page's last content stream.
  FPainter.OnChange = [this]() { WriteBack(); };
  if (APages) {
    FStructure = APages->Owner();
    FPagesDict = APages;
    FPainter.PDFPrecNum = FStructure->PDFPrecNum;
    SetPage(1);
  } else {
    FPage = 0;
  }
}

// The handler captures this, so it is cleared before the members are destroyed.
TPDFPageTree::~TPDFPageTree() { FPainter.OnChange = nullptr; }

// The result is computed once and cached in FPageCount; later repairs to the tree do not change
// it.
int32_t TPDFPageTree::PageCount() {
  if (!FPagesDict) return 0;
  if (FPageCount) return *FPageCount;
  TPDFNumeric *N = PDFCast<TPDFNumeric>(FPagesDict->FindValueByKeyName("Count", true));
  // A /Count that is no number or negative reads as 1, as the viewer reads
  // it, so that the page it shows prints; a tree holding no page gives 0.
  int32_t Count = N && N->AsInteger() >= 0 ? N->AsInteger() : 1;
  // A claim beyond what the tree holds would have a print job run for
  // pages that are not there.
  const int64_t Held = CountHeldPages(Count);
  // Example: /Count 10 on a tree holding 3 pages makes CountHeldPages(10) return 3, a
  // PageCountBounded entry is recorded and 3 is kept. Counting stops at Limit, so checking a
  // correct /Count costs no more than reaching it.
  if (Held < Count) {
    if (FDiagnostics)
      FDiagnostics->Add(TPDFDiagnosticKind::PageCountBounded, FPagesDict->IsIndirect() ? FPagesDict->IndObjNum() : 0,
                        -1, "page count " + std::to_string(Count) + " bounded to the pages held");
    Count = static_cast<int32_t>(Held);
  }
  FPageCount = Count;
  return Count;
}

int64_t TPDFPageTree::CountHeldPages(int64_t Limit) const {
  // The pages GetPage can reach: pages, and broken kids that it replaces by
  // blank pages. Each node once, so a node named twice cannot multiply them.
  std::vector<TPDFDictionary *> Todo{FPagesDict};
  std::unordered_set<const TPDFDictionary *> Nodes{FPagesDict};
  int64_t Held = 0;
  while (!Todo.empty() && Held < Limit) {
    TPDFArray *Kids = PDFCast<TPDFArray>(Todo.back()->FindValueByKeyName("Kids", true));
    Todo.pop_back();
    for (int32_t i = 0; Kids && i < Kids->GetCount() && Held < Limit; ++i) {
      TPDFObject *Item = Kids->GetItem(i);
      TPDFIndRef *Ref = PDFCast<TPDFIndRef>(Item);
      // A kid may be held in /Kids itself (a direct dictionary).
      TPDFDictionary *Kid = PDFCast<TPDFDictionary>(Ref ? Ref->Obj() : Item);
      // A reference to something that is no dictionary counts as a page, because the walks replace
      // it with a blank page; a direct item that is no dictionary counts as nothing.
      if (!Kid) {
        if (Ref) ++Held;
        continue;
      }
      if (!IsPageTreeNode(Kid))
        ++Held;
      else if (Nodes.insert(Kid).second)
        Todo.push_back(Kid);
    }
  }
  return Held;
}

// The structure's OnNewIndObj hook, when set, chooses the number and generation; without it both
// stay 0.
TPDFIndRef *TPDFPageTree::NewIndRef(TPDFObject *Obj) {
  int32_t Num = 0, Gen = 0;
  if (FStructure->OnNewIndObj) FStructure->OnNewIndObj(this, Num, Gen, Obj);
  return FStructure->NewIndirectRef(Num, Gen);
}

// SetPage recognises a content stream it may keep writing to by /LC holding this name.
TPDFStream *TPDFPageTree::NewMarkedStream() {
  TPDFStream *S = FStructure->NewStream("", false);
  S->Dictionary()->Add("LC", FStructure->NewCommonName("zRFK"));
  return S;
}

TPDFDictionary *TPDFPageTree::Walk(TPDFArray *Kids, int64_t &Seen, int32_t PageNum) {
  // One node at a time, as deep as the tree goes: a node met before on the
  // way down (a loop) is skipped uncounted, so the walk ends.
  std::unordered_set<const TPDFDictionary *> Path{FPagesDict};
  for (int32_t i = 0; Kids && i < Kids->GetCount(); ++i) {
    TPDFObject *Item = Kids->GetItem(i);
    TPDFIndRef *Ref = PDFCast<TPDFIndRef>(Item);
    // A kid may be held in /Kids itself (a direct dictionary).
    TPDFDictionary *Kid = PDFCast<TPDFDictionary>(Ref ? Ref->Obj() : Item);
    if (Kid) {
      if (IsPageTreeNode(Kid)) {
        if (Path.count(Kid)) continue;
        TPDFNumeric *N = PDFCast<TPDFNumeric>(Kid->FindValueByKeyName("Count", true));
        const int64_t c = Seen + (N ? N->AsInteger() : 0);
        // Example for PageNum 5 with Seen 0: a node with /Count 3 gives c = 3 < 5, so its subtree
        // is skipped and Seen becomes 3; a node with /Count 4 gives c = 7, so the walk enters it.
        // The walk never climbs back up, so a /Count that overstates a subtree ends in nullptr and
        // GetPage falls back to WalkInOrder.
        if (c < PageNum) {
          Seen = c;
          continue;
        }
        // A node whose /Kids is no array is passed over uncounted.
        if (TPDFArray *Sub = PDFCast<TPDFArray>(Kid->FindValueByKeyName("Kids", true))) {
          FParentNode = Kid;
          Path.insert(Kid);
          Kids = Sub;
          // i = -1 becomes 0 after the loop's ++i, so the new Kids array is read from its start.
          i = -1;
        }
        continue;
      }
      if (Seen + 1 == PageNum) return Kid;
      ++Seen;
      continue;
    }
    // A direct item that is no dictionary is ignored; a reference resolving to no dictionary is
    // replaced and counted as a page.
    if (!Ref) continue;
    TPDFDictionary *P = ReplaceBrokenKid(Kids, i);
    if (Seen + 1 == PageNum) return P;
    ++Seen;
  }
  return nullptr;
}

// The blank page gets /Parent only when FParentNode is indirect; the walks set FParentNode to the
// node whose /Kids holds Index.
TPDFDictionary *TPDFPageTree::ReplaceBrokenKid(TPDFArray *Kids, int32_t Index) {
  // A missing or broken page object: a blank replacement page takes its place.
  TPDFDictionary *P = FStructure->NewDictionary();
  P->Add("Type", FStructure->NewCommonName("Page"));
  if (FParentNode && FParentNode->IsIndirect())
    P->Add("Parent", FStructure->NewIndirectRef(FParentNode->IndObjNum(), FParentNode->IndGenNum()));
  P->Add("Resources", FStructure->NewDictionary());
  P->Add("MediaBox", FStructure->NewIntArray({0, 0, 612, 792}));
  P->Add("CropBox", FStructure->NewIntArray({0, 0, 612, 792}));
  P->Add("Rotate", FStructure->NewNumeric(0));
  Kids->Replace(Index, NewIndRef(P));
  return P;
}

TPDFDictionary *TPDFPageTree::WalkInOrder(int32_t PageNum) {
  // The tree's pages in order, whatever the nodes' /Count say (as
  // CountHeldPages counts them); each node once.
  std::unordered_set<const TPDFDictionary *> Nodes{FPagesDict};
  // A stack of (Kids, node) pairs with a parallel stack of next indices gives a depth-first walk
  // in order without recursion.
  std::vector<std::pair<TPDFArray *, TPDFDictionary *>> Path{
      {PDFCast<TPDFArray>(FPagesDict->FindValueByKeyName("Kids", true)), FPagesDict}};
  std::vector<int32_t> Next{0};
  int64_t Seen = 0;
  while (!Path.empty()) {
    TPDFArray *Kids = Path.back().first;
    const int32_t i = Next.back()++;
    if (!Kids || i >= Kids->GetCount()) {
      Path.pop_back();
      Next.pop_back();
      continue;
    }
    FParentNode = Path.back().second;
    TPDFObject *Item = Kids->GetItem(i);
    TPDFIndRef *Ref = PDFCast<TPDFIndRef>(Item);
    TPDFDictionary *Kid = PDFCast<TPDFDictionary>(Ref ? Ref->Obj() : Item);
    if (!Kid && !Ref) continue;
    if (Kid && IsPageTreeNode(Kid)) {
      // A node already entered is skipped, so loops and shared subtrees are read once.
      if (Nodes.insert(Kid).second) {
        Path.emplace_back(PDFCast<TPDFArray>(Kid->FindValueByKeyName("Kids", true)), Kid);
        Next.push_back(0);
      }
      continue;
    }
    if (!Kid) Kid = ReplaceBrokenKid(Kids, i);
    if (++Seen == PageNum) return Kid;
  }
  return nullptr;
}

TPDFDictionary *TPDFPageTree::GetPage(int32_t PageNum) {
  if (PageNum < 1 || PageNum > PageCount()) return nullptr;
  FParentNode = FPagesDict;
  TPDFArray *Kids = PDFCast<TPDFArray>(FPagesDict->FindValueByKeyName("Kids", true));
  if (!Kids) return nullptr;
  TPDFDictionary *Result = nullptr;
  // When the root's /Kids has exactly as many items as there are pages, item PageNum - 1 is taken
  // directly if it is a page; otherwise the walks decide.
  if (Kids->GetCount() == PageCount()) {
    TPDFDictionary *D = PDFCast<TPDFDictionary>(Resolved(Kids->GetItem(PageNum - 1)));
    if (D && !IsPageTreeNode(D)) Result = D;
  }
  if (!Result) {
    int64_t Seen = 0;
    Result = Walk(Kids, Seen, PageNum);
  }
  // A node's /Count that belies its kids misleads the walk: the pages the
  // tree holds are then counted one by one.
  if (!Result) Result = WalkInOrder(PageNum);
  // Stored even when nullptr; SetPage only trusts cached entries that are not null.
  FKnownPages[PageNum - 1] = Result;
  return Result;
}

void TPDFPageTree::SetPage(int32_t Value) {
  if (!FPagesDict) return;
  // An out-of-range number keeps the current page, and CanDraw stays false if no page is found.
  if (Value < 1 || Value > PageCount()) Value = FPage;
  FCanDraw = false;
  TPDFDictionary *Page = nullptr;
  auto Known = FKnownPages.find(Value - 1);
  if (Known != FKnownPages.end() && Known->second)
    Page = Known->second;
  else
    Page = GetPage(Value);
  if (!Page) return;
  FPage = Value;
  FPageDict = Page;
  FPageContent.clear();
  TPDFArray *Contents = nullptr;
  TPDFObject *Stored = Page->FindValueByKeyName("Contents", false);
  // An indirect /Contents that is an array is used in place; one naming a single stream is wrapped
  // in a new array holding a new reference to the same object.
  if (TPDFIndRef *R = PDFCast<TPDFIndRef>(Stored)) {
    Contents = PDFCast<TPDFArray>(R->Obj());
    if (!Contents) {
      Contents = FStructure->NewArray();
      Contents->Add(FStructure->NewIndirectRef(R->ObjNum, R->GenNum));
      Page->Add("Contents", Contents);
    }
  } else if (!(Contents = PDFCast<TPDFArray>(Stored))) {
    Contents = FStructure->NewArray();
    Contents->Add(NewIndRef(NewMarkedStream()));
    Page->Add("Contents", Contents);
  }
  TPDFStream *Last = PDFCast<TPDFStream>(Resolved(Contents->GetItem(Contents->GetCount() - 1)));
  // A new marked stream is appended unless the last stream already carries the marker and is
  // within kMarkedStreamLimit.
  if (!Last || PDFEntryName(Last->Dictionary(), "LC") != "zRFK" || Last->Stream().size() > kMarkedStreamLimit)
    Contents->Add(NewIndRef(NewMarkedStream()));
  for (int32_t i = 0; i < Contents->GetCount(); ++i) {
    TPDFStream *S = PDFCast<TPDFStream>(Resolved(Contents->GetItem(i)));
    // Items that are not streams become empty streams, so every FPageContent entry can be written.
    if (!S) {
      S = FStructure->NewStream("", false);
      Contents->Replace(i, NewIndRef(S));
    }
    FPageContent.push_back(S);
  }
  FPainter.PDFPrecNum = FStructure->PDFPrecNum;
  // The handler is detached so that Clear's DoChange cannot write an empty source over the new
  // page's last stream.
  auto Handler = std::move(FPainter.OnChange);
  FPainter.OnChange = nullptr;
  FPainter.Clear();
  FPainter.OnChange = std::move(Handler);
  FPainter.SetSource(FPageContent.back()->GetDecodedStream());
  // FLayer is 1-based; pointing at the last stream ties WriteBack to the marked stream.
  FLayer = static_cast<int32_t>(FPageContent.size());
  FCanDraw = true;
}

void TPDFPageTree::WriteBack() {
  // Nothing is written before a page is selected or when FLayer is out of range.
  if (FLayer <= 0 || static_cast<int32_t>(FPageContent.size()) < FLayer) return;
  TPDFStream *S = FPageContent[static_cast<size_t>(FLayer - 1)];
  S->SetStream(FPainter.Source());
  // The text came from GetDecodedStream, so /Filter is removed along with the write.
  S->Dictionary()->PurgeKey("Filter");
}

}  // namespace kfv
