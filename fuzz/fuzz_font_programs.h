// Entries of the Type 1 and CFF fuzz targets, shared with the regression test
// that replays saved inputs.
//
// Program targets load the input as a font program (Type 1 as PFB or raw
// bytes and as a FontFile stream whose lengths come from the first bytes; CFF
// bare or in OpenType) and draw every glyph. Charstring targets run one
// interpreter over charstrings and subroutines cut from the input: segments
// of one length byte and that many bytes; Type 1 segments are encrypted
// first, so the interpreter sees the fuzzer's plain text. Everything must
// finish, stay in bounds and draw finite points.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/fonts/charstring_interpreter.h"
#include "engine/fonts/type1_decoder.h"
#include "engine/device/velmor.h"

namespace kfv::fuzz {

inline void RequireFont(bool Ok) {
  if (!Ok) std::abort();
}

// Checks what a glyph draws.
class TCheckingCanvas : public TPDFGenericCanvas {
 public:
  void BeginPath() override {}
  void MoveTo(double X, double Y) override { Point(X, Y); }
  void AddLineToPath(double X, double Y) override { Point(X, Y); }
  void AddBezierToPath(double A, double B, double C, double D, double E, double F) override {
    Point(A, B);
    Point(C, D);
    Point(E, F);
  }
  void AddQBezierToPath(double A, double B, double C, double D) override {
    Point(A, B);
    Point(C, D);
  }
  void ClosePath() override {}
  void StrokePath() override {}
  void FillPath() override {}
  void StrokeAndFillPath() override {}
  void DrawBitmap(const TBRKBitmap&, double&, double&, double&, double&, double&, double&) override {}

 private:
  static void Point(double X, double Y) { RequireFont(std::isfinite(X) && std::isfinite(Y)); }
};

inline void DrawAllGlyphs(TPDFType1Decoder& D) {
  TCheckingCanvas canvas;
  double rx = 0, ry = 0;
  const int32_t count = std::min(D.CharStringCount(), 300);
  for (int32_t i = 0; i < count; ++i) {
    D.RenderToCanvas(rx, ry, canvas, IdentityXForm(), D.GetCharStringName(i));
    D.RenderToCanvas(rx, ry, canvas, IdentityXForm(), "GID:" + std::to_string(i));
  }
  for (const char* name : {"A", "GID:-1", "GID:999999", "CID:1", ""})
    D.RenderToCanvas(rx, ry, canvas, IdentityXForm(), name);
  D.GetEncoding();
  RequireFont(std::isfinite(D.FontMatrixScaling()) && D.FontMatrixScaling() != 0);
}

inline int Type1ProgramOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view input(reinterpret_cast<const char*>(Data), Size);
  {
    TPDFType1Decoder d;
    d.LoadPFBFromString(input);
    d.DecodeFontDict();
    if (d.DecodeEncryptedPortion()) DrawAllGlyphs(d);
  }
  if (Size > 4) {
    TPDFStructure s;
    TPDFStream* stream = s.NewStream(input.substr(4));
    stream->Dictionary()->Add("Length1", s.NewNumeric(Data[0] << 8 | Data[1]));
    stream->Dictionary()->Add("Length2", s.NewNumeric(Data[2] << 8 | Data[3]));
    stream->Dictionary()->Add("Length3", s.NewNumeric(0));
    TPDFType1Decoder d;
    d.LoadPFBFromPDFStream(stream);
    d.DecodeFontDict();
    if (d.DecodeEncryptedPortion()) DrawAllGlyphs(d);
  }
  return 0;
}

inline int CffProgramOneInput(const uint8_t* Data, size_t Size) {
  TPDFType1Decoder d;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  if (d.LoadCFFFromStream(stream)) DrawAllGlyphs(d);
  return 0;
}

// ---------------------------------------------------------------- charstrings

// Segments of one length byte and that many bytes (the last may be short).
inline std::vector<std::string> Segments(const uint8_t* Data, size_t Size) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < Size) {
    const size_t n = Data[pos++];
    const size_t take = std::min(n, Size - pos);
    out.emplace_back(reinterpret_cast<const char*>(Data + pos), take);
    pos += take;
  }
  return out;
}

// Glyphs "A" (the first segment), "B" and "acute" (for seac), then local and
// global subroutines; the first segment's first byte splits the rest.
class TSegmentSource : public TPDFCharstringSource {
 public:
  TSegmentSource(const uint8_t* Data, size_t Size, bool Type1) : FType1(Type1) {
    std::vector<std::string> seg = Segments(Data, Size);
    if (seg.empty()) return;
    const size_t split = seg[0].empty() ? 0 : uint8_t(seg[0][0]);
    for (size_t i = 0; i < 3 && i < seg.size(); ++i) FGlyphs.push_back(seg[i]);
    for (size_t i = 3; i < seg.size(); ++i) (i - 3 < split % 16 ? FLocal : FGlobal).push_back(seg[i]);
    if (FType1) {
      for (auto* list : {&FGlyphs, &FLocal})
        for (std::string& s : *list) s = Encrypt(s);
    }
  }
  std::string_view FindCharString(std::string_view Name) override {
    FFDSel = -1;
    const char* names[] = {"A", "B", "acute"};
    for (size_t i = 0; i < FGlyphs.size(); ++i)
      if (Name == names[i]) return FGlyphs[i];
    return {};
  }
  int32_t CurrentFDSel() const override { return FFDSel; }
  void SetCurrentFDSel(int32_t FDSel) override { FFDSel = FDSel; }
  std::string_view GetType1Subr(int32_t Number) override {
    return Number >= 0 && size_t(Number) < FLocal.size() ? std::string_view(FLocal[size_t(Number)])
                                                         : std::string_view();
  }
  int32_t LocalSubrCount() override { return int32_t(FLocal.size()); }
  std::string_view GetLocalSubr(int32_t Index) override { return GetType1Subr(Index); }
  int32_t GlobalSubrCount() override { return int32_t(FGlobal.size()); }
  std::string_view GetGlobalSubr(int32_t Index) override {
    return Index >= 0 && size_t(Index) < FGlobal.size() ? std::string_view(FGlobal[size_t(Index)]) : std::string_view();
  }
  int32_t LenIV() const override { return 4; }

 private:
  static std::string Encrypt(const std::string& Plain) {
    std::string out;
    uint32_t r = 4330;
    for (const char ch : std::string(4, 'x') + Plain) {
      const uint8_t c = uint8_t(uint8_t(ch) ^ (r >> 8));
      out += char(c);
      r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
    }
    return out;
  }
  bool FType1;
  int32_t FFDSel = -1;
  std::vector<std::string> FGlyphs, FLocal, FGlobal;
};

inline int CharstringOneInput(const uint8_t* Data, size_t Size, bool Type1) {
  TSegmentSource source(Data, Size, Type1);
  TPDFCharstringInterpreter interpreter(source);
  TPDFCharCommandList list;
  for (const char* name : {"A", "B"}) {
    if (Type1)
      interpreter.DecodeType1(name, list);
    else
      interpreter.DecodeType2(name, list);
    // A limit stops the glyph after the operator that met it.
    RequireFont(list.Count() <= TPDFCharstringInterpreter::MaxCommands + 1024);
    for (int32_t i = 0; i < list.Count(); ++i)
      for (uint32_t k = 0; k < list.Command(i).Count; ++k) RequireFont(std::isfinite(list.Arg(i, k)));
    TPDFGenericShape shape;
    ReplayCharCommands(list, shape);
    TCheckingCanvas canvas;
    canvas.DrawShape(shape, IdentityXForm());
    if (list.Count() < 2000) list.Texts();  // the text form of every entry
  }
  return 0;
}

}  // namespace kfv::fuzz
