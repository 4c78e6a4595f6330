/*
 * Indexes one object stream's decoded data so that each object's text can be cut out of it. The
 * constructor checks /Type, /N and /First and reads the bytes before /First as one array of
 * object-number and offset pairs. The index is marked valid only when all 2 × N items are present.
 * ObjectText uses the caller's index when the number stored there matches, falls back to a
 * number-to-index map built on first need, and slices from /First plus the offset up to the next
 * object's offset. PDFCompactObjectText wraps that lookup and records misses and index mismatches
 * in a diagnostics sink.
 */
#include "engine/core/object_stream.h"

#include <algorithm>
#include <string>

#include "engine/core/dict_access.h"
#include "engine/core/pdf_structure.h"

namespace kfv {

TPDFObjectStreamIndex::TPDFObjectStreamIndex(const TPDFDictionary *Dict, std::string Data,
                                             const TPDFObjectStreamRules &Rules)
    : FRules(Rules), FData(std::move(Data)) {
  if (PDFEntryName(Dict, "Type") != "ObjStm") return;
  const std::optional<int32_t> N = PDFIntegerOf(PDFEntry(Dict, "N"));
  const std::optional<int32_t> First = PDFIntegerOf(PDFEntry(Dict, "First"));
  // /N must be positive and /First at least 1, or 0 with Rules.FirstMayBeZero; otherwise the index
  // stays invalid with no items.
  if (!N || !First || *N <= 0 || *First < (Rules.FirstMayBeZero ? 0 : 1)) return;
  FN = *N;
  FFirst = *First;
  // The header: pairs of object number and offset, read as one array.
  TPDFStructure P;
  // Data shorter than /First gives the whole data as the header rather than a substr past the end.
  const std::string Header = FData.substr(0, static_cast<size_t>(std::min<int64_t>(FFirst, FData.size())));
  const TPDFArray *A = PDFCast<TPDFArray>(P.Decode("[ " + Header + " ]"));
  // Fewer than 2 × N header items leaves the index invalid; items beyond that count are ignored.
  if (!A || A->GetCount() < 2 * static_cast<int64_t>(FN)) return;
  FItems.reserve(2 * static_cast<size_t>(FN));
  for (int32_t i = 0; i < 2 * FN; ++i) {
    const std::optional<double> V = PDFNumberOf(A->GetItem(i));
    FItems.push_back(V ? std::optional<int64_t>(PDFTruncToInt32(*V)) : std::nullopt);
  }
  FValid = true;
}

std::optional<std::string_view> TPDFObjectStreamIndex::ObjectText(int32_t ObjNum, int32_t Index, int32_t *At) const {
  if (!FValid) return std::nullopt;
  // A negative or too large Index, or a slot holding another number or no number, switches to
  // lookup by number.
  if (Index < 0 || Index >= FN || FItems[2 * static_cast<size_t>(Index)] != ObjNum) {
    if (!FByNumberMade) {
      FByNumber.reserve(static_cast<size_t>(FN));
      for (int32_t i = 0; i < FN; ++i)
        if (const std::optional<int64_t> &Num = FItems[2 * static_cast<size_t>(i)]) FByNumber.emplace(*Num, i);
      FByNumberMade = true;
    }
    auto it = FByNumber.find(ObjNum);
    if (it == FByNumber.end()) return std::nullopt;
    Index = it->second;
  }
  if (At) *At = Index;
  const size_t i = 2 * static_cast<size_t>(Index);
  const int64_t Size = static_cast<int64_t>(FData.size());
  const int64_t Offset = FItems[i + 1].value_or(0);
  int64_t End = Size;
  // Example: /First 20, this offset 0 and the next 15 give bytes 20 to 35, and the last object
  // runs to the end of the data. A next offset that is no number sets End to /First, which leaves
  // the span empty unless OpenEndAfterNonNumber is set.
  if (Index < FN - 1) {
    if (FItems[i + 3])
      End = FFirst + *FItems[i + 3];
    else if (!FRules.OpenEndAfterNonNumber)
      End = FFirst;
  }
  const int64_t Begin = FFirst + Offset;
  End = std::min(End, Size);
  // A negative offset would point into the header.
  if (Offset < 0 || Begin >= Size || End <= Begin) return std::string_view();
  return std::string_view(FData).substr(static_cast<size_t>(Begin), static_cast<size_t>(End - Begin));
}

std::optional<std::string_view> PDFCompactObjectText(const TPDFObjectStreamIndex *Stream, int32_t StreamNum,
                                                     int32_t ObjNum, int32_t Index, TPDFDiagnostics &Sink) {
  // At starts as Index, so it differs only when ObjectText fell back to lookup by number.
  int32_t At = Index;
  const std::optional<std::string_view> Text = Stream ? Stream->ObjectText(ObjNum, Index, &At) : std::nullopt;
  if (!Text)
    Sink.Add(TPDFDiagnosticKind::ObjectNotInStream, ObjNum, -1,
             "object stream " + std::to_string(StreamNum) + " does not list it");
  else if (At != Index)
    Sink.Add(TPDFDiagnosticKind::ObjectStreamIndexWrong, ObjNum, -1,
             "object stream " + std::to_string(StreamNum) + " lists it at index " + std::to_string(At) + ", not " +
                 std::to_string(Index));
  return Text;
}

}  // namespace kfv
