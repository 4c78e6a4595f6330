#pragma once
// The glyph producer of a Type 3 font: the font matrix and the decoded glyph
// procedures by name. Drawing a Type 3 glyph is the renderer's work (it
// interprets the procedure as content), so RenderToCanvas draws nothing.
// The producer keeps the font's object number, never the font dictionary:
// the renderer resolves it again for each render that needs /Resources.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/fonts/font_rasterizer.h"

namespace kfv {

class TPDFDictionary;

class TPDFType3Rasterizer : public TPDFFontRasterizer {
 public:
  TPDFType3Rasterizer() = default;

  // Reads /FontMatrix (exactly six items; each number replaces its entry of
  // the identity) and decodes every /CharProcs procedure, decrypting each
  // stream reached by reference for the length of the read. ObjNum: the
  // font's object number (0 for a direct dictionary). Called once, on a new
  // producer: each procedure then keeps its text and its place for the
  // producer's life, and the renderer keeps what it found of a procedure
  // under the producer's glyph cache id and the procedure's address.
  void LoadFromPDFDict(const TPDFDictionary* Dict, int32_t ObjNum);
  // The decoded procedure of a glyph name; empty when there is none.
  const std::string& GetCharProc(std::string_view CharName) const;

  bool RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas, const TPDFXForm& Mat,
                      const std::string& CharName) override {
    return false;
  }
  double FontMatrixScaling() override { return 1.0; }

  int32_t Type3FontObjNum() const { return FObjNum; }
  const TPDFXForm& FontMatrix() const { return FFontMatrix; }
  const std::vector<std::string>& CharNames() const { return FCharNames; }
  const std::vector<std::string>& CharProcs() const { return FCharProcs; }
  // The fill colour (0x00BBGGRR), set by the renderer before it draws text.
  uint32_t FFillColor = 0;

 private:
  int32_t FObjNum = 0;
  TPDFXForm FFontMatrix;
  std::vector<std::string> FCharNames;             // in /CharProcs order
  std::vector<std::string> FCharProcs;             // at the same index
  std::unordered_map<std::string, size_t> FIndex;  // first index of each name
};

}  // namespace kfv
