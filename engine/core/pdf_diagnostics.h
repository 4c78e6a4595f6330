// What a reader repaired or tolerated while reading a file, so that tests and
// the corpus tools can see why a file opened the way it did. One entry per
// event: what happened, the object it concerns (0 for none), the file offset
// (-1 for none) and a short message. The sink keeps the first kMaxEntries and
// counts the rest, so a hostile file cannot grow it without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kfv {

enum class TPDFDiagnosticKind {
  HeaderOffset,            // bytes before "%PDF-": offsets counted from the header
  XRefPointerAdjusted,     // a section offset pointed at white space before its object
  XRefSectionUnreadable,   // a cross-reference section could not be read
  NumberingShifted,        // a table starting at 1 instead of 0 was renumbered
  HybridEntryFilled,       // a table's /XRefStm defined what the table marked free
  TableRebuilt,            // the object table was rebuilt by scanning the file
  StreamLengthRepaired,    // stream data ends elsewhere than /Length says
  StreamDataMissing,       // a stream dictionary whose data could not be located
  ObjectHeaderMismatch,    // an object's header numbers differ from its entry
  ObjectNotInStream,       // an object stream does not hold the object its entry names
  ObjectStreamIndexWrong,  // an object stream holds the object at another index than its entry says
  ReferenceCycle,          // an object needed itself while being read
  PageTreeCycle,           // the page tree refers back to one of its own nodes
  PageCountInvalid,        // /Count of the page-tree root is no number or negative
  PageCountBounded,        // /Count of the page-tree root claims more pages than the tree holds
  OlderRootTaken,          // the newest trailer's /Root names no object: an older trailer's is read
};

struct TPDFDiagnostic {
  TPDFDiagnosticKind Kind;
  int32_t ObjNum = 0;
  int64_t Offset = -1;
  std::string Message;
};

class TPDFDiagnostics {
 public:
  static constexpr size_t kMaxEntries = 1000;

  void Add(TPDFDiagnosticKind Kind, int32_t ObjNum, int64_t Offset, std::string_view Message);
  const std::vector<TPDFDiagnostic> &Entries() const { return FEntries; }
  // Events beyond kMaxEntries, counted but not kept.
  size_t Dropped() const { return FDropped; }
  // Entries of one kind.
  size_t Count(TPDFDiagnosticKind Kind) const;
  void Clear();

 private:
  std::vector<TPDFDiagnostic> FEntries;
  size_t FDropped = 0;
};

}  // namespace kfv
