/*
 * Collects repair events in a bounded list: Add keeps entries up to kMaxEntries and only counts
 * later ones, Count scans the kept entries by kind, and Clear resets both.
 */
#include "engine/core/pdf_diagnostics.h"

namespace kfv {

void TPDFDiagnostics::Add(TPDFDiagnosticKind Kind, int32_t ObjNum, int64_t Offset, std::string_view Message) {
  if (FEntries.size() >= kMaxEntries) {
    ++FDropped;
    return;
  }
  FEntries.push_back(TPDFDiagnostic{Kind, ObjNum, Offset, std::string(Message)});
}

size_t TPDFDiagnostics::Count(TPDFDiagnosticKind Kind) const {
  size_t n = 0;
  for (const TPDFDiagnostic &d : FEntries)
    if (d.Kind == Kind) ++n;
  return n;
}

void TPDFDiagnostics::Clear() {
  FEntries.clear();
  FDropped = 0;
}

}  // namespace kfv
