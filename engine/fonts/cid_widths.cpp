#include "engine/fonts/cid_widths.h"

#include <algorithm>
#include <numeric>

#include "engine/core/dict_access.h"

namespace kfv {

namespace {

constexpr uint32_t CIDCount = 65536;

// Widths by CID while a W array is read. Each CID is set at most once (the
// first width wins); a union-find over "next CID without a width" lets every
// range skip the CIDs set before, so hostile arrays of huge or repeated
// ranges cost no more than the 65,536 CIDs there are.
class TCIDWidthBuilder {
 public:
  TCIDWidthBuilder() : FWidth(CIDCount, 0), FSet(CIDCount, false), FNext(CIDCount + 1) {
    std::iota(FNext.begin(), FNext.end(), 0u);
  }
  void Set(uint32_t CID, int32_t W) {
    if (CID >= CIDCount || FSet[CID]) return;
    FSet[CID] = true;
    FWidth[CID] = W;
    FNext[CID] = CID + 1;
  }
  void SetRange(int64_t First, int64_t Last, int32_t W) {
    First = std::max<int64_t>(First, 0);
    Last = std::min<int64_t>(Last, CIDCount - 1);
    if (First > Last) return;
    for (uint32_t C = NextFree(uint32_t(First)); C <= uint32_t(Last); C = NextFree(C + 1)) Set(C, W);
  }
  bool IsSet(uint32_t CID) const { return FSet[CID]; }
  int32_t WidthOf(uint32_t CID) const { return FWidth[CID]; }

 private:
  uint32_t NextFree(uint32_t C) {
    uint32_t Root = C;
    while (FNext[Root] != Root) Root = FNext[Root];
    while (FNext[C] != Root) {  // path compression
      const uint32_t N = FNext[C];
      FNext[C] = Root;
      C = N;
    }
    return Root;
  }
  std::vector<int32_t> FWidth;
  std::vector<bool> FSet;
  std::vector<uint32_t> FNext;
};

}  // namespace

std::optional<int32_t> TPDFCIDWidths::Find(int32_t CID) const {
  if (CID < 0 || CID >= int32_t(CIDCount)) return std::nullopt;
  auto It =
      std::upper_bound(FRuns.begin(), FRuns.end(), CID, [](int32_t C, const TRun& R) { return C < int32_t(R.First); });
  if (It == FRuns.begin()) return std::nullopt;
  --It;
  if (CID > int32_t(It->Last)) return std::nullopt;
  return It->Width;
}

std::optional<int32_t> TPDFCIDWidths::Width(int32_t CID) const {
  if (auto W = Find(CID)) return W;
  return FDefault;
}

int32_t TPDFCIDWidths::Count() const {
  int32_t N = 0;
  for (const TRun& R : FRuns) N += int32_t(R.Last) - int32_t(R.First) + 1;
  return N;
}

void TPDFCIDWidths::ParseW(const TPDFArray* W, const TPDFFindObjectEvent& Find) {
  if (!W) return;
  // The entries of the array, each a CID range (an inner array gives one
  // entry per CID).
  struct TEntry {
    int64_t First, Last;
    int32_t Width;
  };
  std::vector<TEntry> Entries;
  auto Add = [&](int64_t First, int64_t Last, int32_t Width) {
    First = std::max<int64_t>(First, 0);
    Last = std::min<int64_t>(Last, CIDCount - 1);
    if (First <= Last) Entries.push_back({First, Last, Width});
  };
  const int32_t N = W->Count();
  int32_t I = 0;
  while (N - I >= 2) {
    const std::optional<int32_t> C = PDFIntegerOf(PDFItem(W, I, Find));
    if (!C) break;
    TPDFObject* Next = PDFItem(W, I + 1, Find);
    if (const std::optional<int32_t> CLast = PDFIntegerOf(Next)) {
      const std::optional<int32_t> Width = PDFIntegerOf(PDFItem(W, I + 2, Find));
      if (!Width) break;
      Add(*C, *CLast, *Width);
      I += 3;
    } else if (const TPDFArray* List = PDFCast<TPDFArray>(Next)) {
      const int32_t Count = List->Count();
      for (int32_t K = 0; K < Count; ++K) {
        const int64_t CID = int64_t(*C) + K;
        if (CID >= int64_t(CIDCount)) break;
        if (const std::optional<int32_t> Width = PDFIntegerOf(PDFItem(List, K, Find)); Width && CID >= 0)
          Add(CID, CID, *Width);
      }
      I += 2;
    } else {
      break;
    }
  }
  // Overlapping entries, as real files have them (a range over every CID
  // after single ones), are read as pdftoppm and mutool read them: entries
  // in order of their first CID, a CID governed by the entry that starts
  // last at or before it, and given that entry's width only when it lies
  // inside it. Of entries that start at one CID the first given counts.
  std::stable_sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) { return A.First < B.First; });
  TCIDWidthBuilder B;
  for (const TRun& R : FRuns) B.SetRange(R.First, R.Last, R.Width);
  for (size_t K = 0; K < Entries.size();) {
    const TEntry& E = Entries[K];
    size_t Next = K + 1;
    while (Next < Entries.size() && Entries[Next].First == E.First) ++Next;
    const int64_t Stop = Next < Entries.size() ? Entries[Next].First - 1 : int64_t(CIDCount) - 1;
    B.SetRange(E.First, std::min(E.Last, Stop), E.Width);
    K = Next;
  }
  TakeRuns(B);
}

void TPDFCIDWidths::KeyByCode(const std::function<int32_t(uint32_t Code)>& CIDOf) {
  if (FRuns.empty()) return;
  std::vector<std::pair<uint32_t, int32_t>> CodeCIDs;
  for (uint32_t Code = 0; Code < CIDCount; ++Code)
    if (const int32_t CID = CIDOf(Code); CID >= 0) CodeCIDs.emplace_back(Code, CID);
  KeyByCode(CodeCIDs);
}

void TPDFCIDWidths::KeyByCode(const std::vector<std::pair<uint32_t, int32_t>>& CodeCIDs) {
  if (FRuns.empty()) return;
  // Codes come in ascending order, so the runs are built as they go.
  std::vector<TRun> Runs;
  for (const auto& [Code, CID] : CodeCIDs) {
    if (Code >= CIDCount || CID < 0) continue;
    const std::optional<int32_t> W = Find(CID);
    if (!W) continue;
    if (!Runs.empty() && Runs.back().Last + 1u == Code && Runs.back().Width == *W)
      Runs.back().Last = uint16_t(Code);
    else if (Runs.empty() || Runs.back().Last < Code)
      Runs.push_back({uint16_t(Code), uint16_t(Code), *W});
  }
  FRuns = std::move(Runs);
}

template <class TBuilder>
void TPDFCIDWidths::TakeRuns(const TBuilder& B) {
  FRuns.clear();
  for (uint32_t C = 0; C < CIDCount; ++C) {
    if (!B.IsSet(C)) continue;
    const int32_t Width = B.WidthOf(C);
    if (!FRuns.empty() && FRuns.back().Last + 1u == C && FRuns.back().Width == Width)
      FRuns.back().Last = uint16_t(C);
    else
      FRuns.push_back({uint16_t(C), uint16_t(C), Width});
  }
}

}  // namespace kfv
