// The content-stream interpreter: the state of one interpretation of one
// content source (a page, a form, an annotation appearance, a pattern cell, a
// Type 3 glyph procedure) and its operators. The renderer's RenderContent
// makes one per call; nested sources get their own.
//
// Its routines for XObjects, inline images, marked content and annotations
// live in content_xobjects.cpp; text showing in text_showing.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/images/inline_image.h"
#include "engine/render/graphics_state.h"
#include "engine/render/renderer.h"

namespace kfv {

// Splits content into tokens. Positions are 0-based here; the error text
// counts from 1.
class TPDFContentTokenizer {
 public:
  explicit TPDFContentTokenizer(std::string_view Data) : FData(Data) {}
  // The next token; empty at the end. '%' starts a comment to the end of the
  // line; a dictionary "<<...>>" is one token.
  std::string_view Next();
  size_t Position() const { return FPos; }
  void SetPosition(size_t Pos) { FPos = Pos < FData.size() ? Pos : FData.size(); }
  std::string_view Data() const { return FData; }
  // Reads the inline image that follows a BI just taken, up to and with its
  // EI, and moves past it; false, the position unchanged, when its dictionary
  // or the end of its data cannot be found.
  bool ReadInlineImage(TPDFInlineImage& Img, const TPDFFindObjectEvent& OnFindObject, TPDFDictionary* Resources);

 private:
  std::string_view FData;
  size_t FPos = 0;
};

class TPDFContentInterpreter {
 public:
  // Bounds of the two stacks: q beyond the state stack's depth (or beyond
  // the render's bytes of saved states) is counted and balanced by Q; the
  // oldest operands are dropped beyond the operand stack's size (no operator
  // reaches below its own operands).
  static constexpr size_t kMaxStateDepth = 4096;
  static constexpr size_t kMaxOperands = 65536;

  TPDFContentInterpreter(TPDFRenderer& Renderer, TPDFVelmor& Device, TPDFObject* Source, const std::string* ContentText,
                         TPDFIndRef* ContainerIR);

  // Interprets the whole content; records the error text in the renderer.
  void Run();

  // ---- shared with the routines of other files (text, XObjects, images)
  TPDFRenderer& R;
  TPDFVelmor& Device;
  TPDFGraphicsState GS;
  TPDFDictionary* Resources = nullptr;
  TPDFObject* Source;
  bool PathOpen = false;
  bool Visible = true;
  bool ColorLocked = false;
  int ItemCount = 0;
  std::vector<bool> MarkedContent;  // the visibility in force when each BMC/BDC began
  // CanvasMat when this content began: the space of the patterns it names.
  TPDFXForm FStartCTM;
  int FStartClip = 0;  // the clip region a page began with
  // Clip collected from text of modes 4 to 7 in the current text object.
  TPDFGenericShape TextClip;
  bool TextClipPending = false;

  TPDFContentTokenizer& Tokenizer() { return FTok; }
  std::string_view PopOperand();
  double PopNumber();
  void PushOperand(std::string_view Text);
  size_t OperandCount() const { return FOperands.size(); }
  // The operand Depth entries below the top (0 = top).
  std::string_view Operand(size_t Depth) const { return FOperands[FOperands.size() - 1 - Depth]; }

  void PushGraphicsState();
  void PopGraphicsState(bool ReloadFont);
  void LoadTextFont();
  // Lines thinner than a pixel are drawn as one-pixel hairlines, unless
  // ThinAsIs: then only a width of 0 is (the outlines of stroked text).
  void SelectStrokeState(bool ThinAsIs = false);
  void SelectFillState(TPDFFillMode FillMode);
  // The fill colour or pattern and the current matrix for painting: what a
  // stencil mask paints with.
  void SelectStencilFill();
  void ApplyFillColor();
  void ApplyStrokeColor();
  std::string ResolveColorSpaceResource(std::string_view Name);
  TPDFObject* FindColorSpaceResource(std::string_view Name);
  TBRKPattern* FindPattern(std::string_view Name);
  void ApplyExtGState(std::string_view Name);
  // A resource subdictionary (/Font, /XObject, ...), resolved; nullptr when none.
  TPDFDictionary* ResourceDict(std::string_view Kind);
  // A path begun as m does.
  void BeginPathIfClosed();

  // Text (text_showing.cpp).
  void PaintText();
  void EndTextObject();
  // XObjects, inline images, marked content, annotations (content_xobjects.cpp).
  void PaintXObject(std::string_view Name);
  void PaintInlineImage();
  // A Type 3 glyph whose procedure only paints an image mask, drawn from the
  // mask kept for its device size without running the procedure; false when
  // the procedure is more than that or its mask is not kept at this size.
  bool PaintType3ImageGlyph(const std::string& Proc, double RX, double RY, const TPDFXForm& Glyph);
  // An uncoloured glyph of paths painted from its kept coverage (made by
  // running its procedure once, off the page); false when it is to be run.
  bool PaintType3MaskGlyph(const std::string& Proc, const std::string& Name, TPDFDictionary* FontDict, double RX,
                           double RY, const TPDFXForm& Glyph);
  // The size an image drawn under the current matrix covers on the device
  // (fitted to whole pixels as Draw fits it), and the key the glyph images keep
  // a glyph's image of that text under at that size.
  std::array<double, 4> GlyphImageSize() const;
  std::string GlyphImageKey(std::string_view Text, const std::array<double, 4>& Size) const;
  void DrawGlyphImage(TPDFImageDecoder* D, TPDFGlyphImageCache* Kept);
  void BeginMarkedContent(std::string_view Tag, std::string_view Properties);
  void EndMarkedContent();
  void PaintAnnotations();
  void PaintForm(TPDFStream* Form, TPDFIndRef* Ref);
  void PaintImageXObject(TPDFStream* Image, TPDFIndRef* Ref);
  // A new decoder of the image in the renderer's cache; false (the error recorded) when it cannot load.
  bool LoadImageXObject(TPDFStream* Image, TPDFIndRef* Ref, int64_t Hash, TPDFPoint UL, TPDFPoint UR, TPDFPoint LL);
  void PaintAnnotation(TPDFDictionary* Annot);
  // True only when PaintAnnotation would surely draw nothing for Annot,
  // whatever its flags; looks without drawing.
  bool AnnotationDrawsNothing(TPDFDictionary* Annot);
  void PaintAppearance(TPDFStream* Stream, TPDFIndRef* Ref, double Left, double Bottom, double Right, double Top);
  void PaintLinkBorder(TPDFDictionary* Annot, const std::array<double, 4>& Rect);
  // The quadrilateral A B C D as a path made the clip (even-odd).
  void ClipToQuad(TPDFPoint A, TPDFPoint B, TPDFPoint C, TPDFPoint D);

 private:
  void Loop();
  void Dispatch(std::string_view Op);
  std::string GetContentData();
  void ApplyColor(bool Fill);
  void ReadArray();
  void SetDash();
  void SetDashArray(std::vector<double> Lengths);
  void LineTo(double X, double Y);
  void Paint(int Kind);  // 0 stroke, 1 fill, 2 stroke and fill
  void ShadingFill(std::string_view Name);

  TPDFIndRef* FContainerIR;
  const std::string* FContentText;
  std::string FData;
  TPDFContentTokenizer FTok{std::string_view()};
  std::vector<std::string_view> FOperands;
  std::vector<TPDFGraphicsState> FStates;
  size_t FStateOverflow = 0;
  int64_t FStateBytes = 0;  // of FStates, also counted in the render's guard
};

}  // namespace kfv
