#pragma once
// The abstract glyph producer: one per analysed font. Producers draw in a
// glyph space of 1000 units per em, y upwards; RenderToCanvas draws the named
// glyph with its origin at (RX, RY) of that space under translate(RX, RY) x Mat.
//
// Glyph-name forms: a PostScript glyph name; "U+" and four hex digits (a
// Unicode value); "PS:" and a 'post' table name; "GID:" and a decimal glyph
// index; "CID:" and a decimal CID or symbolic character code.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/core/pdf_object_events.h"
#include "engine/device/velmor.h"

namespace kfv {

class TPDFFontRasterizer {
 public:
  virtual ~TPDFFontRasterizer() = default;

  // False only when the producer cannot draw at all.
  virtual bool RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas, const TPDFXForm& Mat,
                              const std::string& CharName) = 0;
  // The scale of the font's own matrix against glyph space: 1 unless a CFF
  // program's FontMatrix says otherwise.
  virtual double FontMatrixScaling() = 0;

  const TPDFFindObjectEvent& OnFindObject() const { return FOnFindObject; }
  void SetOnFindObject(TPDFFindObjectEvent Value) { FOnFindObject = std::move(Value); }
  const TPDFCryptStreamEvent& OnDecrypt() const { return FOnDecrypt; }
  void SetOnDecrypt(TPDFCryptStreamEvent Value) { FOnDecrypt = std::move(Value); }
  const TPDFCryptStreamEvent& OnEncrypt() const { return FOnEncrypt; }
  void SetOnEncrypt(TPDFCryptStreamEvent Value) { FOnEncrypt = std::move(Value); }

  // The text rendering mode, set by the renderer before drawing.
  int RenderingMode = 0;

  // Names this producer's glyphs in glyph caches; no other producer of the
  // process gets it. A producer draws a glyph the same each time, whatever
  // the rendering mode.
  uint64_t GlyphCacheId() const { return FGlyphCacheId; }

 protected:
  TPDFFontRasterizer() = default;

  TPDFFindObjectEvent FOnFindObject;
  TPDFCryptStreamEvent FOnDecrypt;
  TPDFCryptStreamEvent FOnEncrypt;

 private:
  inline static std::atomic<uint64_t> FNextGlyphCacheId{1};
  uint64_t FGlyphCacheId = FNextGlyphCacheId++;
};

}  // namespace kfv
