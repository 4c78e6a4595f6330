#include "engine/fonts/cid_widths.h"

#include <algorithm>

#include "engine/core/dict_access.h"

namespace kfv {

namespace {

constexpr uint32_t CIDCount = 65536;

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
  // Most arrays list their CIDs in order already: then there is nothing to sort.
  const auto ByFirst = [](const TEntry& A, const TEntry& B) { return A.First < B.First; };
  if (!std::is_sorted(Entries.begin(), Entries.end(), ByFirst)) std::stable_sort(Entries.begin(), Entries.end(), ByFirst);
  // The CIDs each entry governs: disjoint and in order. Worked out as
  // ranges, never as a table of every CID, which a font would otherwise
  // pay in fresh memory each time it is loaded.
  std::vector<TEntry> Spans;
  for (size_t K = 0; K < Entries.size();) {
    const TEntry& E = Entries[K];
    size_t Next = K + 1;
    while (Next < Entries.size() && Entries[Next].First == E.First) ++Next;
    const int64_t Stop = Next < Entries.size() ? Entries[Next].First - 1 : int64_t(CIDCount) - 1;
    if (E.First <= std::min(E.Last, Stop)) Spans.push_back({E.First, std::min(E.Last, Stop), E.Width});
    K = Next;
  }
  // Widths already there win: the new spans fill only the gaps between them.
  std::vector<TEntry> Merged;
  auto Put = [&Merged](int64_t First, int64_t Last, int32_t Width) {
    if (!Merged.empty() && Merged.back().Last + 1 == First && Merged.back().Width == Width)
      Merged.back().Last = Last;
    else
      Merged.push_back({First, Last, Width});
  };
  size_t R = 0;
  for (const TEntry& S : Spans) {
    // A run already put may reach past this span's start.
    int64_t Cur = std::max<int64_t>(S.First, Merged.empty() ? 0 : Merged.back().Last + 1);
    while (Cur <= S.Last) {
      for (; R < FRuns.size() && int64_t(FRuns[R].Last) < Cur; ++R) Put(FRuns[R].First, FRuns[R].Last, FRuns[R].Width);
      if (R < FRuns.size() && int64_t(FRuns[R].First) <= Cur) {
        Put(FRuns[R].First, FRuns[R].Last, FRuns[R].Width);
        Cur = int64_t(FRuns[R].Last) + 1;
        ++R;
        continue;
      }
      const int64_t End = R < FRuns.size() ? std::min<int64_t>(S.Last, int64_t(FRuns[R].First) - 1) : S.Last;
      Put(Cur, End, S.Width);
      Cur = End + 1;
    }
  }
  for (; R < FRuns.size(); ++R) Put(FRuns[R].First, FRuns[R].Last, FRuns[R].Width);
  FRuns.clear();
  FRuns.reserve(Merged.size());
  for (const TEntry& M : Merged) FRuns.push_back({uint16_t(M.First), uint16_t(M.Last), M.Width});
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

}  // namespace kfv
