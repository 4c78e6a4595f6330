// Page tree of the in-memory document: page count, page dictionaries by
// number, and the selected page bound to the content builder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/pdf_diagnostics.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"

namespace kfv {

// Holds the text of the selected page's last content stream so that content
// could be added to it; printing never changes it.
class TPDFPainter {
 public:
  explicit TPDFPainter(void *Parent = nullptr);
  void Clear();
  void Reset();
  void ChangeAll();
  void SetSource(const std::string &S);
  void AppendSource(const std::string &Text, bool AddByte, char Byte = ' ');
  void DoChange();
  const std::string &Source() const { return FSource; }

  std::function<void()> OnChange;
  int32_t PDFPrecNum = 4;
  std::string FontColorLine, FillColorLine, LineColorLine, LineWidthLine, LineDashLine, FontScalingLine, FontRiseLine,
      FontSpacingLine, HighlightColorLine, UnderlineColorLine;
  bool FontChanged = false, FontColorChanged = false, FillColorChanged = false, LineColorChanged = false,
       LineWidthChanged = false, LineDashChanged = false, FontScalingChanged = false, FontSpacingChanged = false,
       TextModeChanged = false, FontRiseChanged = false, TextAlignChanged = false;
  bool FUpdating = false;
  double FTextSize = 0;
  double HorizontalScaling = 100, CharSpacing = 0, WordSpacing = 0, TextRise = 0;
  int32_t TextMode = 0, TextAlign = 0;
  int32_t LineCap = 0, LineJoin = 0;
  double LineWidth = 1.0, MiterLimit = 10.0;
  std::vector<std::string> Path;

 private:
  void *FParent;
  std::string FSource;
};

// A dictionary met in /Kids is an intermediate node when it has /Kids and a
// page otherwise, whatever its /Type says; both roads read trees so, as qpdf
// does.
inline bool IsPageTreeNode(const TPDFDictionary *Dict) { return Dict && Dict->FindIndexByKeyName("Kids") >= 0; }

class TPDFPageTree {
 public:
  // Without a root the tree has no pages; with one, page 1 is selected.
  // Repairs (a /Count above the pages held) go to Diagnostics when given.
  explicit TPDFPageTree(TPDFDictionary *APages, TPDFDiagnostics *Diagnostics = nullptr);
  ~TPDFPageTree();
  TPDFPageTree(const TPDFPageTree &) = delete;
  TPDFPageTree &operator=(const TPDFPageTree &) = delete;

  // The root's /Count, 0 when missing or negative, and never more than the
  // pages the tree holds.
  int32_t PageCount();
  // The page dictionary of a 1-based number, nullptr when out of range.
  TPDFDictionary *GetPage(int32_t PageNum);
  void SetPage(int32_t Value);
  int32_t Page() const { return FPage; }
  TPDFDictionary *PageDict() const { return FPageDict; }
  int32_t Layer() const { return FLayer; }
  bool CanDraw() const { return FCanDraw; }
  TPDFPainter *Painter() { return &FPainter; }
  const std::vector<TPDFStream *> &PageContent() const { return FPageContent; }

 private:
  TPDFDictionary *Walk(TPDFArray *Kids, int64_t &Seen, int32_t PageNum);
  TPDFDictionary *WalkInOrder(int32_t PageNum);
  TPDFDictionary *ReplaceBrokenKid(TPDFArray *Kids, int32_t Index);
  TPDFIndRef *NewIndRef(TPDFObject *Obj);
  TPDFStream *NewMarkedStream();
  int64_t CountHeldPages(int64_t Limit) const;
  void WriteBack();

  TPDFStructure *FStructure = nullptr;
  TPDFDictionary *FPagesDict = nullptr;
  int32_t FPage = 0;
  TPDFDictionary *FPageDict = nullptr;
  std::unordered_map<int32_t, TPDFDictionary *> FKnownPages;
  TPDFDictionary *FParentNode = nullptr;
  std::vector<TPDFStream *> FPageContent;
  int32_t FLayer = 0;
  bool FCanDraw = false;
  TPDFPainter FPainter;
  TPDFDiagnostics *FDiagnostics = nullptr;
  std::optional<int32_t> FPageCount;
};

}  // namespace kfv
