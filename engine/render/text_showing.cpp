// Text showing of the content interpreter: selecting the font, placing and
// painting glyphs, and the clip of the text rendering modes 4 to 7.
#include "engine/render/content_interpreter.h"

namespace kfv {

using enum TPDFFillMode;
using enum TPDFBlendMode;
using enum TPDFVelmorModel;
using enum TBRKPatternType;
using enum TBRKPixelFormat;

void TPDFContentInterpreter::LoadTextFont() {}

void TPDFContentInterpreter::PaintText() {}

void TPDFContentInterpreter::EndTextObject() {
  if (!TextClipPending) return;
  TextClipPending = false;
  // The union of the glyph outlines of modes 4 to 7 becomes the clip.
  Device.BeginPath();
  Device.DrawShape(TextClip, IdentityXForm());
  Device.SetClippingPath(pfWinding);
  Device.NullPath();
  PathOpen = false;
  TextClip = TPDFGenericShape();
}

}  // namespace kfv
