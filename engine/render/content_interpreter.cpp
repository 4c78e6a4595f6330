/*
 * Interprets PDF page content into drawing calls on a device. The tokenizer splits the bytes into
 * tokens, Loop hands each one to Dispatch, and Dispatch runs operators and pushes everything else
 * as an operand for a later operator to pop. Run chooses the resources and builds the starting
 * graphics state from the renderer's canvas matrix. It uses the renderer's shared guard against
 * deep nesting and self-reference, and turns any exception into the renderer's error text with a
 * token position. Painting operators first select the stroke or fill state on the device, then
 * paint, while colour operators pop components according to the current colour space.
 */
#include "engine/render/content_interpreter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/platform/round_half_even.h"

namespace kfv {

using enum TPDFFillMode;
using enum TPDFBlendMode;
using enum TPDFVelmorModel;
using enum TBRKPatternType;
using enum TBRKPixelFormat;

namespace {

// The six PDF whitespace bytes: NUL, tab, line feed, form feed, carriage return and space.
bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Bytes that end a plain token.
bool EndsToken(unsigned char c) {
  // A ')', '>', '{' or quote does not end a plain token, so such a byte stays inside the word it
  // follows.
  return IsWhite(c) || c == '(' || c == '/' || c == '<' || c == '[' || c == ']' || c == '%';
}

// Non-finite values give 0; others round half to even, then clamp to the int32 range, so 2.5 gives
// 2 and 1e12 gives INT32_MAX.
int NearestInt(double V) {
  if (!std::isfinite(V)) return 0;
  return int(std::clamp<int64_t>(RoundHalfEven(V), INT32_MIN, INT32_MAX));
}

// NaN and infinities become 0 so they never reach the device or the state.
double Finite(double V) { return std::isfinite(V) ? V : 0.0; }

// What a saved copy of a state holds.
int64_t SavedBytes(const TPDFGraphicsState& S) {
  // Estimates the memory a saved copy holds: the struct plus its three strings and its dash array.
  // Pushes count this against the render-wide saved-state budget.
  return int64_t(sizeof(S) + S.FillColorSpace.size() + S.StrokeColorSpace.size() + S.TextFont.size() +
                 S.DashArray.size() * sizeof(double));
}

// Raised for the interpreter's own limits; Run catches it like any other exception and reports it
// as the render's error.
class EContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

// ---------------------------------------------------------------- tokenizer

bool TPDFContentTokenizer::ReadInlineImage(TPDFInlineImage& Img, const TPDFFindObjectEvent& OnFindObject,
                                           TPDFDictionary* Resources) {
  // A position the 32-bit image reader cannot hold makes the inline image fail instead of
  // wrapping.
  if (FPos >= size_t(INT32_MAX)) return false;
  int32_t pos = int32_t(FPos + 1);  // the image reader counts from 1
  if (!ParseInlineImage(FData, pos, Img, OnFindObject, Resources)) return false;
  // Converts the reader's 1-based end position back; the max keeps a reported 0 from wrapping
  // below zero.
  SetPosition(size_t(std::max(pos, 1) - 1));
  return true;
}

// Skips whitespace and comments, then returns one token as a view into FData, valid while FData
// lives. An empty view means the end of the data.
std::string_view TPDFContentTokenizer::Next() {
  const size_t L = FData.size();
  for (;;) {
    while (FPos < L && IsWhite(static_cast<unsigned char>(FData[FPos]))) ++FPos;
    // A comment runs to the end of its line; the loop repeats because more whitespace or comments
    // may follow.
    if (FPos < L && FData[FPos] == '%') {
      while (FPos < L && FData[FPos] != '\r' && FData[FPos] != '\n') ++FPos;
      continue;
    }
    break;
  }
  if (FPos >= L) return {};
  const size_t start = FPos;
  const char c = FData[FPos];
  // A single last byte is always its own token, so a trailing '(' or '<' is returned as one byte
  // rather than scanned.
  if (FPos + 1 == L) {  // the last byte is a token of its own
    ++FPos;
    return FData.substr(start, 1);
  }
  // A literal string keeps balanced parentheses. For example, "(a(b)c)" goes from depth 1 to 2,
  // back to 1, then 0 at the last ')'. A backslash skips the next byte, so "\)" never closes the
  // string.
  if (c == '(') {
    int depth = 1;
    ++FPos;
    while (FPos < L) {
      const char b = FData[FPos];
      if (b == '\\') {
        FPos += 2;
        continue;
      }
      if (b == '(') ++depth;
      if (b == ')' && --depth == 0) break;
      ++FPos;
    }
    // Steps past the closing ')', or stops at the end when the string is unbalanced; the token
    // includes both parentheses.
    FPos = std::min(FPos + 1, L);
    return FData.substr(start, FPos - start);
  }
  if (c == '<') {
    if (FData[FPos + 1] == '<') {
      // A dictionary operand: to its matching ">>", strings inside skipped.
      int depth = 0;
      while (FPos < L) {
        const char b = FData[FPos];
        if (b == '<' && FPos + 1 < L && FData[FPos + 1] == '<') {
          ++depth;
          FPos += 2;
        } else if (b == '>' && FPos + 1 < L && FData[FPos + 1] == '>') {
          FPos += 2;
          if (--depth == 0) break;
        } else if (b == '<') {
          // A hex string: its '>' closes no dictionary.
          while (FPos < L && FData[FPos] != '>') ++FPos;
          ++FPos;
        } else if (b == '(') {
          // A literal string inside the dictionary: sd counts its parentheses, and a backslash
          // skips the following byte so an escaped ')' neither closes it nor reaches the
          // dictionary scan.
          int sd = 1;
          ++FPos;
          while (FPos < L && sd > 0) {
            if (FData[FPos] == '\\')
              ++FPos;
            else if (FData[FPos] == '(')
              ++sd;
            else if (FData[FPos] == ')')
              --sd;
            ++FPos;
          }
        } else {
          ++FPos;
        }
      }
      // An unterminated dictionary runs to the end of the data; the clamp keeps the substring
      // inside FData after the hex-string step.
      FPos = std::min(FPos, L);
      return FData.substr(start, FPos - start);
    }
    while (FPos < L && FData[FPos] != '>') ++FPos;
    FPos = std::min(FPos + 1, L);
    return FData.substr(start, FPos - start);
  }
  // Brackets and a quote are one-byte tokens only when a token starts with them; ReadArray
  // collects the operands that follow a "[".
  if (c == '[' || c == ']' || c == '\'') {
    ++FPos;
    return FData.substr(start, 1);
  }
  // Names, numbers and words always take their first byte, then run until a delimiter, so
  // "/Name/Other" splits at the second slash.
  ++FPos;
  while (FPos < L && !EndsToken(static_cast<unsigned char>(FData[FPos]))) ++FPos;
  return FData.substr(start, FPos - start);
}

// ---------------------------------------------------------------- set-up

TPDFContentInterpreter::TPDFContentInterpreter(TPDFRenderer& Renderer, TPDFVelmor& ADevice, TPDFObject* ASource,
                                               const std::string* ContentText, TPDFIndRef* ContainerIR)
    : R(Renderer), Device(ADevice), Source(ASource), FContainerIR(ContainerIR), FContentText(ContentText) {}

// Null when there are no resources, the kind is absent, or its value is not a dictionary.
TPDFDictionary* TPDFContentInterpreter::ResourceDict(std::string_view Kind) {
  return Resources ? PDFCast<TPDFDictionary>(PDFEntry(Resources, Kind, R.OnFindObject)) : nullptr;
}

// A stream source is decoded only with its container reference, otherwise empty. A string is its
// own content. A dictionary uses FContentText when given, else its Contents stream or array.
std::string TPDFContentInterpreter::GetContentData() {
  if (auto* st = PDFCast<TPDFStream>(Source)) {
    if (!FContainerIR) return {};
    return DecodeSharedStream(st, FContainerIR, R.OnDecrypt, R.OnEncrypt);
  }
  if (auto* s = PDFCast<TPDFString>(Source)) return s->AsString();
  auto* d = PDFCast<TPDFDictionary>(Source);
  if (!d) return {};
  if (FContentText) return *FContentText;
  TPDFObject* raw = d->FindValueByKeyName("Contents");
  TPDFObject* contents = R.ResolveRef(raw);
  if (auto* st = PDFCast<TPDFStream>(contents))
    return DecodeSharedStream(st, PDFCast<TPDFIndRef>(raw), R.OnDecrypt, R.OnEncrypt);
  std::string out;
  // Each stream of a Contents array is followed by a space, so the last token of one part cannot
  // run into the first of the next; items that are not streams are skipped.
  if (auto* a = PDFCast<TPDFArray>(contents)) {
    for (int i = 0; i < a->Count(); ++i) {
      TPDFObject* item = a->GetItem(i);
      if (auto* st = PDFCast<TPDFStream>(R.ResolveRef(item))) {
        out += DecodeSharedStream(st, PDFCast<TPDFIndRef>(item), R.OnDecrypt, R.OnEncrypt);
        out += ' ';
      }
    }
  }
  return out;
}

// Runs the whole content once and leaves any failure in the renderer's FErrorDesc, which it clears
// first; nothing is thrown out.
void TPDFContentInterpreter::Run() {
  R.FErrorDesc.clear();
  // Resources.
  if (auto* d = PDFCast<TPDFDictionary>(Source)) {
    // Content given as text takes the dictionary's own Resources, else the parent's; a page looks
    // its Resources up through inheritance.
    if (FContentText) {
      Resources = PDFCast<TPDFDictionary>(PDFEntry(d, "Resources", R.OnFindObject));
      if (!Resources) Resources = R.ParentResources;
    } else {
      Resources = PDFCast<TPDFDictionary>(R.FindInheritedKey(d, "Resources"));
    }
  } else if (auto* st = PDFCast<TPDFStream>(Source)) {
    Resources = PDFCast<TPDFDictionary>(R.FindInheritedKey(st->Dictionary(), "Resources"));
    if (!Resources) {
      const std::string type = PDFEntryName(st->Dictionary(), "Type", {}, R.OnFindObject);
      // A stream with no resources of its own uses the parent's only when it is untyped or an
      // XObject; other types get none.
      if (type.empty() || type == "XObject") Resources = R.ParentResources;
    }
  }
  if (Source) R.FStructure = Source->Owner();

  // The initial state serves one run only: the flag is cleared, so the next Run starts from a
  // default state.
  if (R.FUseInitialState) {
    R.FUseInitialState = false;
    GS = R.FInitialState;
  } else {
    GS = TPDFGraphicsState();
  }
  // Whatever the initial state held, text matrices start at identity and CTM at the current canvas
  // matrix.
  GS.TM = GS.TLM = IdentityXForm();
  GS.CTM = R.CanvasMat;
  // FStartCTM is kept as the content's own default space, used as the base of patterns chosen by
  // colour operators and in FindPattern.
  FStartCTM = R.CanvasMat;
  // The page's annotations draw in the clip the page began with, whatever clip
  // its content left behind.
  if (auto* d = PDFCast<TPDFDictionary>(Source); d && !FContentText && d->FindValueByKeyName("Annots"))
    FStartClip = Device.GetCurrentClipRegion();
  ItemCount = 0;
  PathOpen = false;
  Visible = true;
  FOperands.reserve(100);
  FStates.reserve(16);

  TPDFRenderGuard& guard = *R.Guard;
  // The key pairs the source with the content text's data, so one font dictionary running
  // different glyph procedures counts as different content.
  const std::pair<const void*, const void*> key{Source, FContentText ? FContentText->data() : nullptr};
  // Both limits are checked before the guard is touched, so a refused run leaves depth and the
  // in-progress set unchanged and reports token position 1.
  try {
    if (guard.Depth >= kMaxContentNesting) throw EContentError("content nested too deeply");
    if (Source && guard.InProgress.count(key)) throw EContentError("content refers to itself");
  } catch (const std::exception& e) {
    R.FErrorDesc = std::string("Rendering exception: ") + e.what() + "\r\nToken position 1";
    return;
  }
  // Registered here and removed after the try below, which catches every exception, so the guard
  // is restored on every exit.
  guard.InProgress.insert(key);
  ++guard.Depth;
  try {
    FData = GetContentData();
    FTok = TPDFContentTokenizer(FData);
    Loop();
    // A text clip still pending when the content ends without ET is finished here.
    if (TextClipPending) EndTextObject();
  } catch (const std::exception& e) {
    R.FErrorDesc =
        std::string("Rendering exception: ") + e.what() + "\r\nToken position " + std::to_string(FTok.Position() + 1);
  } catch (...) {
    R.FErrorDesc = "Rendering exception: unknown error\r\nToken position " + std::to_string(FTok.Position() + 1);
  }
  --guard.Depth;
  guard.InProgress.erase(key);
  // States this content left saved go with it.
  guard.SavedStateBytes -= FStateBytes;
  FStates.clear();
  FStateBytes = 0;
  // A page's annotations; a Type 3 glyph procedure (content given as text)
  // never paints those of its font dictionary.
  if (R.FErrorDesc.empty() && !FContentText && PDFCast<TPDFDictionary>(Source)) PaintAnnotations();
}

// The guard's operator count is shared with nested content, so kMaxRenderOperators bounds the
// whole render; every token, operand or operator, counts.
void TPDFContentInterpreter::Loop() {
  TPDFRenderGuard& guard = *R.Guard;
  for (;;) {
    const std::string_view tok = FTok.Next();
    if (tok.empty()) break;
    if (++guard.Operators > kMaxRenderOperators) throw EContentError("content too long to render");
    // The stop flag is read on every token, so a stop request ends the render at the next token
    // with an error.
    if (guard.Stop && guard.Stop->load(std::memory_order_relaxed)) throw EContentError("render stopped");
    Dispatch(tok);
  }
}

// ---------------------------------------------------------------- stacks

void TPDFContentInterpreter::PushOperand(std::string_view Text) {
  // Empty views are ignored so they never become operands.
  if (Text.empty()) return;
  // At kMaxOperands the older half is dropped; operators pop from the top, so the newest operands
  // survive.
  if (FOperands.size() >= kMaxOperands) FOperands.erase(FOperands.begin(), FOperands.begin() + kMaxOperands / 2);
  FOperands.push_back(Text);
}

std::string_view TPDFContentInterpreter::PopOperand() {
  // An empty stack gives an empty view, so a missing operand reads as nothing rather than failing.
  if (FOperands.empty()) return {};
  std::string_view v = FOperands.back();
  FOperands.pop_back();
  return v;
}

// A missing operand reads 0, and a non-finite parse result is turned to 0 as well.
double TPDFContentInterpreter::PopNumber() {
  if (FOperands.empty()) return 0;
  double v = 0;
  ParseDecimalText(PopOperand(), v);
  return Finite(v);
}

// A q beyond the depth or byte budget is not saved but counted in FStateOverflow. Once
// overflowing, every later q is counted too, so each Q undoes a count before any real restore.
void TPDFContentInterpreter::PushGraphicsState() {
  const int64_t bytes = SavedBytes(GS);
  if (FStateOverflow > 0 || FStates.size() >= kMaxStateDepth ||
      R.Guard->SavedStateBytes + bytes > kMaxSavedStateBytes) {
    ++FStateOverflow;
    return;
  }
  // The device clip is captured at save time, so the matching Q puts it back on the device.
  GS.ClipRegion = Device.GetCurrentClipRegion();
  FStates.push_back(GS);
  FStateBytes += bytes;
  R.Guard->SavedStateBytes += bytes;
}

// With an empty stack, GS stays as it is, but its clip and CTM are still re-applied to the device
// and canvas matrix.
void TPDFContentInterpreter::PopGraphicsState(bool ReloadFont) {
  if (FStateOverflow > 0) {
    --FStateOverflow;
    return;
  }
  if (!FStates.empty()) {
    GS = std::move(FStates.back());
    FStates.pop_back();
    // The restored copy measures the same as when it was pushed, because its clip region, set
    // after measuring, is not counted.
    const int64_t bytes = SavedBytes(GS);
    FStateBytes -= bytes;
    R.Guard->SavedStateBytes -= bytes;
  }
  Device.SetClippingRegion(GS.ClipRegion);
  // The canvas matrix follows the restored CTM so later points map as before the q; the font
  // reload covers a Tf made inside the pair.
  R.CanvasMat = GS.CTM;
  if (ReloadFont) LoadTextFont();
}

// ---------------------------------------------------------------- operators

void TPDFContentInterpreter::BeginPathIfClosed() {
  // The device path is begun only on the first m or re after a paint or n.
  if (!PathOpen) {
    PathOpen = true;
    Device.BeginPath();
  }
}

void TPDFContentInterpreter::LineTo(double X, double Y) {
  const TPDFPoint p = R.CanvasPoint(X, Y);
  // A zero-length segment is nudged by 1% of the line width down and left, so the device still
  // draws a dot or cap. With width 2, the point moves by 0.02. The stored current point is the
  // original one.
  if (p.X == GS.XPos && p.Y == GS.YPos) {
    const double d = 0.01 * GS.LineWidth;
    Device.AddLineToPath(p.X - d, p.Y - d);
  } else {
    Device.AddLineToPath(p.X, p.Y);
  }
  GS.XPos = p.X;
  GS.YPos = p.Y;
}

// Kind 0 strokes, 1 fills and 2 does both; inside hidden content the path is discarded instead.
// Either way the path counts as closed.
void TPDFContentInterpreter::Paint(int Kind) {
  if (!Visible) {
    Device.NullPath();
  } else if (Kind == 0) {
    Device.StrokePath();
  } else if (Kind == 1) {
    Device.FillPath();
  } else {
    Device.StrokeAndFillPath();
  }
  PathOpen = false;
}

// Array elements become operands counted in ItemCount for d and TJ. An inner "[" is pushed as an
// operand, and the first "]" ends the read.
void TPDFContentInterpreter::ReadArray() {
  ItemCount = 0;
  for (;;) {
    const std::string_view t = FTok.Next();
    if (t.empty() || t == "]") break;
    PushOperand(t);
    ++ItemCount;
  }
}

// The phase is on top, then ItemCount lengths, capped at the operands left. For example, "[3 1] 0
// d" gives phase 0 and lengths {3, 1}.
void TPDFContentInterpreter::SetDash() {
  GS.DashPhase = PopNumber();
  const size_t n = std::min<size_t>(size_t(std::max(ItemCount, 0)), FOperands.size());
  std::vector<double> v(n);
  // Pops fill the vector from the back, so the lengths keep their content order.
  for (size_t i = n; i-- > 0;) v[i] = PopNumber();
  SetDashArray(std::move(v));
  ItemCount = 0;
}

void TPDFContentInterpreter::SetDashArray(std::vector<double> Lengths) {
  // An odd count repeats: [3] is 3 on, 3 off.
  if (Lengths.size() % 2 == 1) Lengths.insert(Lengths.end(), Lengths.begin(), Lengths.end());
  GS.DashArray = std::move(Lengths);
}

// Paints the named shading or pattern over the whole current clip. When the colour is locked or
// the name is unknown, nothing is painted and the fill state is still restored.
void TPDFContentInterpreter::ShadingFill(std::string_view Name) {
  // The shading paints; the fill colour stays what it was.
  const std::string savedSpace = GS.FillColorSpace;
  TBRKPattern* const savedPattern = GS.FillPattern;
  const TColor savedColor = GS.FillColor;
  if (!ColorLocked && FindPattern(Name)) {
    GS.FillColorSpace = "Pattern:" + std::string(Name);
    ApplyFillColor();
    // sh paints in the current user space (a pattern in the content's own).
    GS.FillPatternBase = R.CanvasMat;
    SelectFillState(pfWinding);
    if (Visible) Device.FillClippingPath();
  }
  GS.FillColorSpace = savedSpace;
  GS.FillPattern = savedPattern;
  GS.FillColor = savedColor;
}

// Switches on the first byte, then compares the whole token. Anything that is not an operator
// here, including numbers, names and strings, is pushed as an operand.
void TPDFContentInterpreter::Dispatch(std::string_view Op) {
  const char c = Op[0];
  switch (c) {
    case '"':
      // The operands are aw ac string, so the string is popped first, then ac as character
      // spacing, then aw as word spacing. The string is pushed back to be shown as one item on the
      // next line.
      if (Op.size() == 1) {
        MultiplyXForm(GS.TLM, TranslateXForm(0, -GS.TextLeading), GS.TLM);
        GS.TM = GS.TLM;
        const std::string_view s = PopOperand();
        GS.CharSpacing = PopNumber();
        GS.WordSpacing = PopNumber();
        PushOperand(s);
        ItemCount = 1;
        PaintText();
        return;
      }
      break;
    case '\'':
      if (Op.size() == 1) {
        MultiplyXForm(GS.TLM, TranslateXForm(0, -GS.TextLeading), GS.TLM);
        GS.TM = GS.TLM;
        ItemCount = 1;
        PaintText();
        return;
      }
      break;
    case '[':
      if (Op.size() == 1) {
        ReadArray();
        return;
      }
      break;
    case 'B':
      if (Op == "B" || Op == "B*") {
        SelectStrokeState();
        // B fills by the nonzero winding rule, B* by even-odd.
        SelectFillState(Op.size() == 1 ? pfWinding : pfAlternate);
        Paint(2);
        return;
      }
      if (Op == "BT") {
        // BT resets both text matrices; no other text state changes.
        GS.TM = GS.TLM = IdentityXForm();
        return;
      }
      if (Op == "BI") {
        PaintInlineImage();
        return;
      }
      if (Op == "BMC") {
        BeginMarkedContent(PopOperand(), {});
        return;
      }
      if (Op == "BDC") {
        // The property list is on top of the stack with the tag below it.
        const std::string_view props = PopOperand();
        BeginMarkedContent(PopOperand(), props);
        return;
      }
      break;
    case 'C':
      if (Op == "CS") {
        GS.StrokeColorSpace = ResolveColorSpaceResource(PopOperand());
        return;
      }
      break;
    case 'D':
      if (Op == "Do") {
        PaintXObject(PopOperand());
        return;
      }
      break;
    case 'E':
      if (Op == "EMC") {
        EndMarkedContent();
        return;
      }
      if (Op == "ET") {
        // Pushed as an operand like any other word; it also ends the text object.
        PushOperand(Op);
        EndTextObject();
        return;
      }
      break;
    case 'F':
      if (Op == "F") {
        SelectFillState(pfWinding);
        Paint(1);
        return;
      }
      break;
    case 'G':
      if (Op == "G") {
        GS.StrokeColorSpace = "DeviceGray";
        ApplyStrokeColor();
        return;
      }
      break;
    case 'J':
      if (Op == "J") {
        // The cap style is rounded to an integer; values are not range-checked here.
        GS.LineCap = NearestInt(PopNumber());
        return;
      }
      break;
    case 'K':
      if (Op == "K") {
        GS.StrokeColorSpace = "DeviceCMYK";
        ApplyStrokeColor();
        return;
      }
      break;
    case 'M':
      if (Op == "M") {
        GS.MiterLimit = PopNumber();
        return;
      }
      break;
    case 'Q':
      if (Op == "Q") {
        PopGraphicsState(true);
        return;
      }
      break;
    case 'R':
      if (Op == "RG") {
        GS.StrokeColorSpace = "DeviceRGB";
        ApplyStrokeColor();
        return;
      }
      break;
    case 'S':
      if (Op == "S") {
        SelectStrokeState();
        Paint(0);
        return;
      }
      if (Op == "SC") {
        ApplyStrokeColor();
        return;
      }
      if (Op == "SCN") {
        // In a pattern space the top operand is the pattern's name, kept in the space string as
        // "Pattern:name". In other spaces scn reads components just as sc does.
        if (GS.StrokeColorSpace == "Pattern" || GS.StrokeColorSpace.rfind("Pattern:", 0) == 0)
          GS.StrokeColorSpace = "Pattern:" + std::string(PopOperand());
        ApplyStrokeColor();
        return;
      }
      break;
    case 'T':
      if (Op.size() == 2) {
        switch (Op[1]) {
          case 'c': GS.CharSpacing = PopNumber(); return;
          case 'w': GS.WordSpacing = PopNumber(); return;
          case 'z': GS.TextScaling = PopNumber(); return;
          case 'L': GS.TextLeading = PopNumber(); return;
          case 's': GS.TextRise = PopNumber(); return;
          case 'r': GS.TextRenderingMode = NearestInt(PopNumber()); return;
          case 'f': {
            GS.TextSize = PopNumber();
            GS.TextFont = std::string(PopOperand());
            LoadTextFont();
            return;
          }
          case 'd':
          case 'D': {
            // The operands are tx ty, so ty is popped first; TD also sets the leading to -ty. For
            // example, "0 -14 TD" gives leading 14.
            const double ty = PopNumber(), tx = PopNumber();
            if (Op[1] == 'D') GS.TextLeading = -ty;
            MultiplyXForm(GS.TLM, TranslateXForm(tx, ty), GS.TLM);
            GS.TM = GS.TLM;
            return;
          }
          case 'm': {
            // Tm replaces both text matrices rather than concatenating; its six operands a b c d e
            // f are popped from f back to a.
            TPDFXForm m;
            m.eDy = PopNumber();
            m.eDx = PopNumber();
            m.eM22 = PopNumber();
            m.eM21 = PopNumber();
            m.eM12 = PopNumber();
            m.eM11 = PopNumber();
            GS.TM = GS.TLM = m;
            return;
          }
          case '*':
            MultiplyXForm(GS.TLM, TranslateXForm(0, -GS.TextLeading), GS.TLM);
            GS.TM = GS.TLM;
            return;
          case 'j':
            // Tj shows the single string operand; TJ shows only after an array set ItemCount, so a
            // TJ without one shows nothing.
            ItemCount = 1;
            PaintText();
            return;
          case 'J':
            if (ItemCount > 0) PaintText();
            return;
          default: break;
        }
      }
      break;
    case 'W':
      if (Op == "W" || Op == "W*") {
        // W and W* only mark the clip on the device; the path is still painted or ended by the
        // operator that follows.
        Device.SetClippingPath(Op.size() == 1 ? pfWinding : pfAlternate);
        return;
      }
      break;
    case 'b':
      if (Op == "b" || Op == "b*") {
        SelectStrokeState();
        SelectFillState(Op.size() == 1 ? pfWinding : pfAlternate);
        Device.ClosePath();
        Paint(2);
        return;
      }
      break;
    case 'c':
      if (Op == "c") {
        // The six operands are popped in reverse, y3 first; the end point becomes the current
        // point.
        const double y3 = PopNumber(), x3 = PopNumber(), y2 = PopNumber(), x2 = PopNumber(), y1 = PopNumber(),
                     x1 = PopNumber();
        const TPDFPoint a = R.CanvasPoint(x1, y1), b = R.CanvasPoint(x2, y2), e = R.CanvasPoint(x3, y3);
        Device.AddBezierToPath(a.X, a.Y, b.X, b.Y, e.X, e.Y);
        GS.XPos = e.X;
        GS.YPos = e.Y;
        return;
      }
      if (Op == "cm") {
        TPDFXForm m;
        m.eDy = PopNumber();
        m.eDx = PopNumber();
        m.eM22 = PopNumber();
        m.eM21 = PopNumber();
        m.eM12 = PopNumber();
        m.eM11 = PopNumber();
        // cm concatenates onto the canvas matrix, and GS.CTM follows it so a later q saves the new
        // one.
        MultiplyXForm(R.CanvasMat, m, R.CanvasMat);
        GS.CTM = R.CanvasMat;
        return;
      }
      if (Op == "cs") {
        GS.FillColorSpace = ResolveColorSpaceResource(PopOperand());
        return;
      }
      break;
    case 'd':
      if (Op == "d") {
        SetDash();
        return;
      }
      if (Op == "d1") {
        // d1 locks the colour for the rest of this content. ApplyColor and ShadingFill then do
        // nothing, so a glyph keeps the colour it is shown in.
        ColorLocked = true;
        return;
      }
      break;
    case 'f':
      if (Op == "f" || Op == "f*") {
        // f fills by the nonzero rule and f* by even-odd; F works like f.
        SelectFillState(Op.size() == 1 ? pfWinding : pfAlternate);
        Paint(1);
        return;
      }
      break;
    case 'g':
      if (Op == "g") {
        GS.FillColorSpace = "DeviceGray";
        ApplyFillColor();
        return;
      }
      if (Op == "gs") {
        ApplyExtGState(PopOperand());
        return;
      }
      break;
    case 'h':
      if (Op == "h") {
        Device.ClosePath();
        return;
      }
      break;
    case 'j':
      if (Op == "j") {
        GS.LineJoin = NearestInt(PopNumber());
        return;
      }
      break;
    case 'k':
      if (Op == "k") {
        GS.FillColorSpace = "DeviceCMYK";
        ApplyFillColor();
        return;
      }
      break;
    case 'l':
      if (Op == "l") {
        const double y = PopNumber(), x = PopNumber();
        LineTo(x, y);
        return;
      }
      break;
    case 'm':
      if (Op == "m") {
        const double y = PopNumber(), x = PopNumber();
        // m begins a path when none is open and sets the current point in device coordinates.
        BeginPathIfClosed();
        const TPDFPoint p = R.CanvasPoint(x, y);
        Device.MoveTo(p.X, p.Y);
        GS.XPos = p.X;
        GS.YPos = p.Y;
        return;
      }
      break;
    case 'n':
      if (Op == "n") {
        Device.NullPath();
        PathOpen = false;
        return;
      }
      break;
    case 'q':
      if (Op == "q") {
        PushGraphicsState();
        return;
      }
      break;
    case 'r':
      if (Op == "re") {
        // The four corners are mapped one by one, so a rotated or skewed CTM keeps the rectangle's
        // true shape. The subpath is closed, and the current point becomes the corner at x, y.
        const double h = PopNumber(), w = PopNumber(), y = PopNumber(), x = PopNumber();
        BeginPathIfClosed();
        const TPDFPoint p0 = R.CanvasPoint(x, y), p1 = R.CanvasPoint(x + w, y), p2 = R.CanvasPoint(x + w, y + h),
                        p3 = R.CanvasPoint(x, y + h);
        Device.MoveTo(p0.X, p0.Y);
        Device.AddLineToPath(p1.X, p1.Y);
        Device.AddLineToPath(p2.X, p2.Y);
        Device.AddLineToPath(p3.X, p3.Y);
        Device.ClosePath();
        GS.XPos = p0.X;
        GS.YPos = p0.Y;
        return;
      }
      if (Op == "rg") {
        GS.FillColorSpace = "DeviceRGB";
        ApplyFillColor();
        return;
      }
      break;
    case 's':
      if (Op == "s") {
        SelectStrokeState();
        Device.ClosePath();
        Paint(0);
        return;
      }
      if (Op == "sc") {
        ApplyFillColor();
        return;
      }
      if (Op == "scn") {
        if (GS.FillColorSpace == "Pattern" || GS.FillColorSpace.rfind("Pattern:", 0) == 0)
          GS.FillColorSpace = "Pattern:" + std::string(PopOperand());
        ApplyFillColor();
        return;
      }
      if (Op == "sh") {
        ShadingFill(PopOperand());
        return;
      }
      break;
    case 'v':
      if (Op == "v") {
        const double y3 = PopNumber(), x3 = PopNumber(), y2 = PopNumber(), x2 = PopNumber();
        const TPDFPoint b = R.CanvasPoint(x2, y2), e = R.CanvasPoint(x3, y3);
        // For v, the first control point is the current point.
        Device.AddBezierToPath(GS.XPos, GS.YPos, b.X, b.Y, e.X, e.Y);
        GS.XPos = e.X;
        GS.YPos = e.Y;
        return;
      }
      break;
    case 'w':
      if (Op == "w") {
        const double w = PopNumber();
        // Width 0 becomes 72/DPI, one device pixel when a user unit is 1/72 inch; for example, DPI
        // 144 gives 0.5. A DPI of 0 is taken as 1.
        GS.LineWidth = w == 0 ? 72.0 / (R.DPI == 0 ? 1.0 : R.DPI) : w;
        return;
      }
      break;
    case 'y':
      if (Op == "y") {
        const double y3 = PopNumber(), x3 = PopNumber(), y1 = PopNumber(), x1 = PopNumber();
        const TPDFPoint a = R.CanvasPoint(x1, y1), e = R.CanvasPoint(x3, y3);
        // For y, the second control point coincides with the end point.
        Device.AddBezierToPath(a.X, a.Y, e.X, e.Y, e.X, e.Y);
        GS.XPos = e.X;
        GS.YPos = e.Y;
        return;
      }
      break;
    default: break;
  }
  PushOperand(Op);
}

// ---------------------------------------------------------------- colour

void TPDFContentInterpreter::ApplyFillColor() { ApplyColor(true); }
void TPDFContentInterpreter::ApplyStrokeColor() { ApplyColor(false); }

// Clearing the pattern first means picking a plain colour cancels an earlier pattern. The fill
// side also sends the current blend mode to the device.
void TPDFContentInterpreter::ApplyColor(bool Fill) {
  if (ColorLocked) return;
  if (Fill) {
    Device.SetBlendMode(GS.BlendMode);
    GS.FillPattern = nullptr;
  } else {
    GS.StrokePattern = nullptr;
  }
  const std::string& space = Fill ? GS.FillColorSpace : GS.StrokeColorSpace;
  TColor& color = Fill ? GS.FillColor : GS.StrokeColor;
  TPDFColorManager& cm = R.ColorManager();

  // Components in content order, popped from the top.
  auto pop = [&](int n) {
    // The vector is filled from the back, so v[0] is the first component in content order.
    std::vector<double> v(size_t(std::max(n, 0)));
    for (int i = n; i-- > 0;) v[size_t(i)] = PopNumber();
    return v;
  };
  // A colour of a space from its components (nullopt: leave the colour).
  std::function<bool(const std::string&, const std::vector<double>&, TColor&)> convert =
      [&](const std::string& sp, const std::vector<double>& v, TColor& out) -> bool {
    // A space name carries a handle after its prefix, so "Separation12" looks up handle 12; text
    // that is not a number gives 0.
    auto handle = [&](size_t prefix) { return int(StrToInt64DefA(sp.substr(prefix), 0)); };
    if (sp == "DeviceRGB") {
      TPDFRGBColor rgb{v[0], v[1], v[2]};
      out = cm.RGB2Color(rgb);
      return true;
    }
    if (sp == "DeviceCMYK") {
      TPDFCMYKColor cmyk{v[0], v[1], v[2], v[3]};
      TPDFRGBColor rgb = cm.CMYK2RGB(cmyk);
      out = cm.RGB2Color(rgb);
      return true;
    }
    if (sp == "DeviceGray") {
      const uint8_t g = UnitToByte(v[0]);  // clamped to [0, 1]
      // Multiplying copies the grey byte into all three channels, so 0x80 becomes 0x808080.
      out = TColor(g) * 0x010101u;
      return true;
    }
    if (sp.rfind("Separation", 0) == 0) {
      auto* s =
          static_cast<TPDFSeparationColorSpace*>(R.IntCastObject(TPDFRenderer::THandleKind::Separation, handle(10)));
      if (!s) return false;
      s->GetColor(v[0], false);
      out = s->FResultColor;
      return true;
    }
    if (sp.rfind("DeviceN", 0) == 0) {
      auto* s = static_cast<TPDFDeviceNColorSpace*>(R.IntCastObject(TPDFRenderer::THandleKind::DeviceN, handle(7)));
      if (!s) return false;
      s->GetColor(v, false);
      out = s->FResultColor;
      return true;
    }
    if (sp.rfind("Lab", 0) == 0) {
      auto* s = static_cast<TPDFLabColorSpace*>(R.IntCastObject(TPDFRenderer::THandleKind::Lab, handle(3)));
      if (!s) return false;
      TPDFLabColor lab{v[0], v[1], v[2]};
      out = s->GetColor(lab, cm);
      return true;
    }
    if (sp.rfind("Indexed", 0) == 0) {
      auto* s =
          static_cast<TPDFRenderer::TIndexedSpace*>(R.IntCastObject(TPDFRenderer::THandleKind::Indexed, handle(7)));
      if (!s) return false;
      // The index is rounded and clamped to 0..HiVal. Each lookup byte is scaled to 0..1, and
      // bytes past the end of the table read 0.
      const int index = std::clamp(NearestInt(v[0]), 0, s->HiVal);
      std::vector<double> base(size_t(s->Components), 0.0);
      for (int i = 0; i < s->Components; ++i) {
        const size_t at = size_t(index) * size_t(s->Components) + size_t(i);
        base[size_t(i)] = at < s->Lookup.size() ? static_cast<unsigned char>(s->Lookup[at]) / 255.0 : 0.0;
      }
      if (s->Base.rfind("Lab", 0) == 0 && base.size() == 3) {
        // Lookup bytes span the Lab ranges: L 0..100, a and b over their range.
        auto* lab = static_cast<TPDFLabColorSpace*>(
            R.IntCastObject(TPDFRenderer::THandleKind::Lab, int(StrToInt64DefA(s->Base.substr(3), 0))));
        if (lab) {
          base[0] *= 100.0;
          // With an a range of -100..100, a byte of 255 gives 1.0, which becomes 100.
          base[1] = lab->FLabRange[0] + base[1] * (lab->FLabRange[1] - lab->FLabRange[0]);
          base[2] = lab->FLabRange[2] + base[2] * (lab->FLabRange[3] - lab->FLabRange[2]);
        }
      }
      return convert(s->Base, base, out);
    }
    return false;
  };

  // Gives how many operands to pop. A DeviceN count is clamped to 0..32, and an unknown space pops
  // nothing and leaves the colour as it was.
  auto componentsOf = [&](const std::string& sp) -> int {
    if (sp == "DeviceRGB") return 3;
    if (sp == "DeviceCMYK") return 4;
    if (sp == "DeviceGray") return 1;
    if (sp.rfind("Separation", 0) == 0 || sp.rfind("Indexed", 0) == 0) return 1;
    if (sp.rfind("Lab", 0) == 0) return 3;
    if (sp.rfind("DeviceN", 0) == 0) {
      auto* s = static_cast<TPDFDeviceNColorSpace*>(
          R.IntCastObject(TPDFRenderer::THandleKind::DeviceN, int(StrToInt64DefA(sp.substr(7), 0))));
      return s ? std::clamp(s->FComponentCount, 0, 32) : 0;
    }
    return 0;
  };

  // A pattern space pops no components here. A fill pattern that cannot be found leaves the fill
  // colour white.
  if (space.rfind("Pattern:", 0) == 0) {
    TBRKPattern* p = FindPattern(std::string_view(space).substr(8));
    if (Fill) {
      GS.FillPattern = p;
      // The pattern's space is that of the content whose resources name it.
      GS.FillPatternBase = FStartCTM;
      if (!p) color = 0xFFFFFF;
    } else {
      GS.StrokePattern = p;
      GS.StrokePatternBase = FStartCTM;
    }
    return;
  }
  const int n = componentsOf(space);
  if (n == 0) return;
  const std::vector<double> v = pop(n);
  TColor out = color;
  // Only the low 24 bits are kept, so any high byte from a converter is dropped.
  if (convert(space, v, out)) color = out & 0xFFFFFF;
}

TPDFObject* TPDFContentInterpreter::FindColorSpaceResource(std::string_view Name) {
  // Resource names arrive with their leading slash, which the dictionary keys lack.
  if (!Name.empty() && Name[0] == '/') Name.remove_prefix(1);
  TPDFDictionary* cs = ResourceDict("ColorSpace");
  return cs ? PDFEntry(cs, Name, R.OnFindObject) : nullptr;
}

std::string TPDFContentInterpreter::ResolveColorSpaceResource(std::string_view Name) {
  // The device spaces and Pattern are answered directly. An unknown resource falls back to
  // DeviceRGB, and other spaces are resolved by the renderer under their name without the slash.
  if (Name == "/DeviceRGB") return "DeviceRGB";
  if (Name == "/DeviceGray") return "DeviceGray";
  if (Name == "/DeviceCMYK") return "DeviceCMYK";
  if (Name == "/Pattern") return "Pattern";
  TPDFObject* space = FindColorSpaceResource(Name);
  if (!space) return "DeviceRGB";
  return R.ResolveColorSpaceObject(space, std::string(Name.empty() ? Name : Name.substr(1)));
}

// Looks the name up under Pattern, then Shading. It answers a cached pattern when one fits, or
// else builds, caches and returns a new one; null when there is no such resource or it is not a
// dictionary or stream.
TBRKPattern* TPDFContentInterpreter::FindPattern(std::string_view Name) {
  if (!Resources) return nullptr;
  if (!Name.empty() && Name[0] == '/') Name.remove_prefix(1);
  TPDFObject* raw = nullptr;
  if (TPDFDictionary* pats = ResourceDict("Pattern")) raw = pats->FindValueByKeyName(Name);
  if (!raw)
    if (TPDFDictionary* sh = ResourceDict("Shading")) raw = sh->FindValueByKeyName(Name);
  if (!raw) return nullptr;
  TPDFIndRef* container = PDFCast<TPDFIndRef>(raw);
  TPDFObject* obj = R.ResolveRef(raw);
  TPDFStream* stream = PDFCast<TPDFStream>(obj);
  TPDFDictionary* dict = stream ? stream->Dictionary() : PDFCast<TPDFDictionary>(obj);
  if (!dict) return nullptr;
  // The pattern matrix maps to the default space of the content naming the
  // pattern (ISO 32000 8.7.3.1): a form's or a Type 3 glyph's matrix scales the
  // cell against the page, and the cell is drawn at the scale it is shown at.
  std::array<double, 4> toPage{1, 0, 0, 1};
  const TPDFXForm& page = R.StartMatrix;
  if (FStartCTM.eM11 != page.eM11 || FStartCTM.eM12 != page.eM12 || FStartCTM.eM21 != page.eM21 ||
      FStartCTM.eM22 != page.eM22) {
    TPDFXForm inv, rel;
    if (InvertXForm(page, inv)) {
      MultiplyXForm(rel, FStartCTM, inv);
      toPage = {rel.eM11, rel.eM12, rel.eM21, rel.eM22};
    }
  }
  // Where the pattern can show: the clip's box on the device mapped into
  // pattern space (the clip of any fill with this colour lies within it).
  // When that meets one copy of the cell only, and a small part of it, that
  // part is all the tile needs: a cell as large as the page behind a small
  // clip is not drawn whole. Window: the part's left, bottom, width and
  // height in the cell, then the copy's offset.
  auto visibleWindow = [&](const TBRKPattern& P, std::array<double, 6>& Window) {
    double cx, cy, cw, ch;
    // Only colour tiling patterns get a window, and only when the device reports a clip box of
    // positive size.
    if (P.FPatternType != ptColorTile || !Device.PixelClipBounds(cx, cy, cw, ch) || !(cw > 0) || !(ch > 0))
      return false;
    const double sx = std::fabs(P.FXStep), sy = std::fabs(P.FYStep);
    const double left = P.FBBox[0], bottom = P.FBBox[1];
    // The cell is the bounding box cut to one step, so overlapping copies are not drawn twice.
    const double width = std::min(sx, P.FBBox[2] - P.FBBox[0]), height = std::min(sy, P.FBBox[3] - P.FBBox[1]);
    if (!(width > 0) || !(height > 0)) return false;
    const auto& pm = P.FPatternMatrix;
    TPDFXForm full, inv;
    // Pattern space to device is the pattern matrix followed by the content's start matrix; its
    // inverse maps the clip box back into the cell.
    MultiplyXForm(full, TPDFXForm{pm[0], pm[1], pm[2], pm[3], pm[4], pm[5]}, FStartCTM);
    if (!InvertXForm(full, inv)) return false;
    // A pixel more on each side, which smoothing reads.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const auto& [x, y] : {std::pair{cx - 1, cy - 1}, std::pair{cx + cw + 1, cy - 1},
                               std::pair{cx - 1, cy + ch + 1}, std::pair{cx + cw + 1, cy + ch + 1}}) {
      const TPDFPoint q = TransformPoint(inv, x, y);
      x0 = std::min(x0, q.X), x1 = std::max(x1, q.X), y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
    // Copy (i, j) spans left + i sx to left + width + i sx across, likewise up.
    const double i0 = std::ceil((x0 - left - width) / sx), i1 = std::floor((x1 - left) / sx);
    const double j0 = std::ceil((y0 - bottom - height) / sy), j1 = std::floor((y1 - bottom) / sy);
    if (!(i0 == i1) || !(j0 == j1)) return false;
    const double l = std::max(left, x0 - i0 * sx), r = std::min(left + width, x1 - i0 * sx);
    const double b = std::max(bottom, y0 - j0 * sy), t = std::min(bottom + height, y1 - j0 * sy);
    // A window over half the cell's area is refused, and the whole cell is drawn instead. In the
    // example, 4 of 10 across at full height qualifies.
    if (!(r > l) || !(t > b) || (r - l) * (t - b) > 0.5 * width * height) return false;
    Window = {l, b, r - l, t - b, i0 * sx, j0 * sy};
    return true;
  };
  // A pattern whose windows keep changing gets its whole cell after a few.
  constexpr int kMaxWindows = 8;
  std::array<double, 6> window{};
  // Cached by dictionary together with the relative matrix, since one cell drawn at two scales
  // needs two tiles.
  TBRKPattern* cached = R.CachedPattern(dict, toPage);
  if (cached) {
    // A cached whole cell serves any clip; a placed one serves only when the new window, offsets
    // included, lies inside its stored window.
    if (!cached->FPlaced) return cached;
    const auto& w = cached->FWindow;
    if (visibleWindow(*cached, window) && window[0] + window[4] >= w[0] && window[1] + window[5] >= w[1] &&
        window[0] + window[4] + window[2] <= w[0] + w[2] && window[1] + window[5] + window[3] <= w[1] + w[3])
      return cached;
  }
  // The callbacks are copied before Populate, which may need them to resolve and decrypt the
  // pattern's objects.
  auto p = std::make_unique<TBRKPattern>(&R.ColorManager());
  p->FOnFindObject = R.OnFindObject;
  p->FOnDecrypt = R.OnDecrypt;
  p->FOnEncrypt = R.OnEncrypt;
  p->Populate(dict, stream);
  // The cell is rendered into a tile only on the pmGDIPlus device model, and only for a colour
  // tiling pattern backed by a stream.
  if (Device.Model() == pmGDIPlus && stream && p->FPatternType == ptColorTile) {
    double left = p->FBBox[0], bottom = p->FBBox[1];
    double width = std::min(std::fabs(p->FXStep), p->FBBox[2] - p->FBBox[0]);
    double height = std::min(std::fabs(p->FYStep), p->FBBox[3] - p->FBBox[1]);
    // The window count carries over from the pattern replaced, so after kMaxWindows windows the
    // whole cell is rendered.
    p->FWindows = cached ? cached->FWindows : 0;
    if (p->FWindows < kMaxWindows && visibleWindow(*p, window)) {
      left = window[0], bottom = window[1], width = window[2], height = window[3];
      p->FPlaced = true;
      p->FWindow = {left + window[4], bottom + window[5], width, height};
      ++p->FWindows;
    }
    // Default-space units per cell unit along the matrix's longer axis.
    const auto& pm = p->FPatternMatrix;
    const std::array<double, 4> m{pm[0] * toPage[0] + pm[1] * toPage[2], pm[0] * toPage[1] + pm[1] * toPage[3],
                                  pm[2] * toPage[0] + pm[3] * toPage[2], pm[2] * toPage[1] + pm[3] * toPage[3]};
    // Takes the longer of the two axis lengths. For example, a matrix scaling 2 across and 0.5 up
    // gives 2.
    const double unit = std::max(std::hypot(m[0], m[1]), std::hypot(m[2], m[3]));
    std::array<double, 2> scale{1, 1};
    std::string failure;
    try {
      // Nothing is rendered for an empty cell; a placed window also asks for the area the tile
      // covers.
      if (width > 0 && height > 0)
        R.RenderPatternCell(stream, container, p->FTile, left, bottom, width, height, unit, scale,
                            p->FPlaced ? &p->FTileArea : nullptr);
    } catch (const ERenderError& e) {
      // The pattern paints nothing; the rest of the content still draws.
      p->FTile.reset();
      failure = e.what();
    }
    // Cells nested in this one that hit the page's bound are told here too.
    if (failure.empty() && R.Guard->PatternCellsExhausted) failure = "Too many pattern cells to render";
    // A pattern failure is reported like a content error, with the current token position, but the
    // content keeps drawing.
    if (!failure.empty())
      R.FErrorDesc = "Rendering exception: " + failure + "\r\nToken position " + std::to_string(FTok.Position() + 1);
    p->FTileScale = scale;
    // The cell's text may have made another font current.
    LoadTextFont();
  }
  // Ownership of the new pattern passes to the renderer, which answers the pointer to it.
  return R.AddPattern(std::move(p), toPage);
}

// ---------------------------------------------------------------- graphics state

void TPDFContentInterpreter::ApplyExtGState(std::string_view Name) {
  if (!Name.empty() && Name[0] == '/') Name.remove_prefix(1);
  TPDFDictionary* all = ResourceDict("ExtGState");
  auto* d = all ? PDFCast<TPDFDictionary>(PDFEntry(all, Name, R.OnFindObject)) : nullptr;
  if (!d) return;
  const std::string type = PDFEntryName(d, "Type", {}, R.OnFindObject);
  // A dictionary whose Type is something other than ExtGState is ignored entirely; an absent Type
  // is accepted.
  if (!type.empty() && type != "ExtGState") return;
  const auto& find = R.OnFindObject;
  // Nullopt when the key is absent or not a number, which leaves the field as it was.
  auto number = [&](std::string_view key) { return PDFNumberOf(PDFEntry(d, key, find)); };
  if (auto v = number("LW")) GS.LineWidth = Finite(*v);
  if (auto v = number("LC")) GS.LineCap = NearestInt(*v);
  if (auto v = number("LJ")) GS.LineJoin = NearestInt(*v);
  if (auto v = number("ML")) GS.MiterLimit = Finite(*v);
  // The Font entry must hold exactly a reference and a size. The font is named by the reference's
  // text, as Tf names it by resource.
  if (auto* font = PDFCast<TPDFArray>(PDFEntry(d, "Font", find)); font && font->Count() == 2) {
    auto* ref = PDFCast<TPDFIndRef>(font->GetItem(0));
    auto size = PDFNumberOf(PDFItem(font, 1, find));
    if (ref && size) {
      GS.TextFont = ref->OutputText();
      GS.TextSize = Finite(*size);
      // Like Tf, the font is current at once (ISO 32000-1, 8.4.5).
      LoadTextFont();
    }
  }
  // D [dashArray dashPhase], as the d operator (ISO 32000-1, 8.4.5).
  if (auto* dash = PDFCast<TPDFArray>(PDFEntry(d, "D", find)); dash && dash->Count() == 2) {
    auto* lengths = PDFCast<TPDFArray>(PDFItem(dash, 0, find));
    auto phase = PDFNumberOf(PDFItem(dash, 1, find));
    if (lengths && phase) {
      std::vector<double> v;
      bool numbers = true;
      // A single non-number length discards the whole D entry, leaving both the phase and the dash
      // array unchanged.
      for (int i = 0; i < lengths->Count() && numbers; ++i) {
        auto n = PDFNumberOf(PDFItem(lengths, i, find));
        numbers = n.has_value();
        if (n) v.push_back(Finite(*n));
      }
      if (numbers) {
        GS.DashPhase = Finite(*phase);
        SetDashArray(std::move(v));
      }
    }
  }
  // The alpha values are clamped to 0..1, and a non-finite value becomes 0 first.
  if (auto v = number("CA")) GS.StrokeAlpha = std::clamp(Finite(*v), 0.0, 1.0);
  if (auto v = number("ca")) GS.FillAlpha = std::clamp(Finite(*v), 0.0, 1.0);
  if (auto bm = PDFNameOf(PDFEntry(d, "BM", find))) {
    // Compatible maps to Normal; a name not listed leaves the blend mode unchanged.
    static const std::pair<const char*, TPDFBlendMode> kModes[] = {
        {"Normal", bmNormal},       {"Compatible", bmNormal},     {"Multiply", bmMultiply},
        {"Screen", bmScreen},       {"Overlay", bmOverlay},       {"Darken", bmDarken},
        {"Lighten", bmLighten},     {"ColorDodge", bmColorDodge}, {"ColorBurn", bmColorBurn},
        {"HardLight", bmHardLight}, {"SoftLight", bmSoftLight},   {"Difference", bmDifference},
        {"Exclusion", bmExclusion}};
    for (const auto& [n, m] : kModes)
      if (*bm == n) GS.BlendMode = m;
  }
}

// With ThinAsIs, a positive width under one pixel is kept as it is instead of becoming a hairline.
void TPDFContentInterpreter::SelectStrokeState(bool ThinAsIs) {
  Device.SetStrokeAlpha(GS.StrokeAlpha);
  if (GS.StrokePattern) {
    Device.SetCurrentXForm(R.CanvasMat);
    GS.StrokePattern->SetBaseXForm(GS.StrokePatternBase);
    Device.SetStrokePattern(GS.StrokePattern);
  } else {
    Device.SetStrokeColor(GS.StrokeColor);
  }
  // The width is measured by mapping a vertical vector of length LineWidth through the canvas
  // matrix. With scale 2 and width 0.3, this gives 0.6 pixels, so a hairline with device width 0.
  const TPDFPoint o = R.CanvasPoint(0, 0), p = R.CanvasPoint(0, GS.LineWidth), u = R.CanvasPoint(0, 1);
  const double width = Finite(std::hypot(p.X - o.X, p.Y - o.Y));
  // Thinner than a pixel: a one-pixel hairline.
  const bool hairline = width < 1 && !(ThinAsIs && width > 0);
  const double pen = hairline ? 1.0 : width;
  Device.SetLineWidth(hairline ? 0.0 : width);
  // The dash array as written, in pen widths (a user unit measured like the width).
  const double unit = Finite(std::hypot(u.X - o.X, u.Y - o.Y));
  TGPDashArray dash;
  double phase = 0;
  // Dash lengths become pen widths: length times pixels per unit, divided by the pen. With unit 2,
  // a 4-pixel pen and a dash of 6, that is 3.
  for (double d : GS.DashArray) dash.push_back(float(std::clamp(Finite(d * unit / pen), 0.0, 1.0e9)));
  if (!dash.empty()) phase = Finite(GS.DashPhase * unit / pen);
  Device.SetLineDash(dash, phase);
  Device.SetLineJoinStyle(GS.LineJoin);
  Device.SetLineCapStyle(GS.LineCap);
  Device.SetMiterLimit(GS.MiterLimit);
}

void TPDFContentInterpreter::SelectFillState(TPDFFillMode FillMode) {
  Device.SetFillAlpha(GS.FillAlpha);
  Device.SetFillMode(FillMode);
  SelectStencilFill();
}

void TPDFContentInterpreter::SelectStencilFill() {
  // The device transform is set before the pattern, whose base transform then places the cells
  // against the content's own space.
  Device.SetCurrentXForm(R.CanvasMat);
  if (GS.FillPattern) {
    GS.FillPattern->SetBaseXForm(GS.FillPatternBase);
    Device.SetFillPattern(GS.FillPattern);
  } else {
    Device.SetFillColor(GS.FillColor);
  }
}

}  // namespace kfv
