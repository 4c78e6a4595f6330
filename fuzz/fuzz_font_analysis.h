// Entry of the font-analysis fuzz target, shared with the regression test
// that replays saved inputs. The input is a small document: object texts
// separated by "endobj", numbered from 1; an object whose dictionary is
// followed by "stream" is a stream of the bytes after it. The first input
// byte chooses an "encrypted" document (streams and strings XOR 0x5A, with
// crypt callbacks that must leave every stream in its stored form). Object 1
// is analysed as a font, with producers made (installed fonts answer
// nothing), then object 2 as a direct font dictionary; every code of the
// current font is split, mapped to Unicode and drawn into a canvas that
// draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/fonts/font_collection.h"
#include "engine/platform/installed_fonts.h"

namespace kfv::fuzz {

inline void RequireAnalysis(bool ok) {
  if (!ok) std::abort();
}

class TNoInstalledFonts : public TInstalledFonts {
 public:
  std::vector<std::string> Families(int) override { return {"Arial", "MS UI Gothic"}; }
  uint32_t GetFontData(const TFontRequest&, uint32_t, std::string*) override { return GDI_ERROR; }
  std::unique_ptr<TInstalledFontFace> OpenFace(const TFontRequest&) override { return nullptr; }
};

class TNullCanvas : public TPDFGenericCanvas {
 public:
  int64_t Points = 0;
  void BeginPath() override {}
  void MoveTo(double, double) override { ++Points; }
  void AddLineToPath(double, double) override { ++Points; }
  void AddBezierToPath(double, double, double, double, double, double) override { ++Points; }
  void AddQBezierToPath(double, double, double, double) override { ++Points; }
  void ClosePath() override {}
  void StrokePath() override {}
  void FillPath() override {}
  void StrokeAndFillPath() override {}
  void DrawBitmap(const TBRKBitmap&, double&, double&, double&, double&, double&, double&) override {}
};

inline void ExerciseFont(TPDFFontCollection& C, std::string_view Sample) {
  TPDFFontCollectionData* F = C.FoundFontData();
  RequireAnalysis(F != nullptr);
  TBrakaPDFCodeList Codes;
  C.GetCodeList(Sample, Codes);
  RequireAnalysis(Codes.size() <= Sample.size());
  for (int32_t Code : Codes) {
    C.GetWideMap(Code);
    if (F->CIDWidths) F->CIDWidths->Width(Code);
  }
  if (!F->Rasterizer) return;
  TNullCanvas Canvas;
  const TPDFXForm Identity{1, 0, 0, 1, 0, 0};
  for (int Code = 0; Code < 256; Code += 7) {
    double X = 0, Y = 0;
    F->Rasterizer->RenderToCanvas(X, Y, Canvas, Identity, F->Encoding[size_t(Code)]);
    F->Rasterizer->RenderToCanvas(X, Y, Canvas, Identity, "GID:" + std::to_string(Code));
  }
}

inline int FontAnalysisOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const bool Encrypted = Data[0] & 1;
  const std::string_view Input(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  TPDFStructure S;
  std::map<int32_t, TPDFObject*> Objects;
  size_t Pos = 0;
  for (int32_t N = 1; Pos <= Input.size() && N <= 64; ++N) {
    size_t End = Input.find("endobj", Pos);
    if (End == std::string_view::npos) End = Input.size();
    const std::string_view Piece = Input.substr(Pos, End - Pos);
    Pos = End + 6;
    int32_t Length = 0;
    TPDFObject* O = S.DecodeWithLength(Piece, Length);
    std::string_view Rest = Piece.substr(size_t(std::max(Length, 0)));
    while (!Rest.empty() && (Rest[0] == ' ' || Rest[0] == '\n' || Rest[0] == '\r')) Rest.remove_prefix(1);
    if (TPDFDictionary* D = PDFCast<TPDFDictionary>(O); D && Rest.substr(0, 6) == "stream") {
      Rest.remove_prefix(6);
      if (!Rest.empty() && Rest[0] == '\n') Rest.remove_prefix(1);
      std::string Bytes(Rest);
      if (Encrypted)
        for (char& B : Bytes) B = char(B ^ 0x5A);
      O = S.NewStreamWithDict(Bytes, D);
    }
    Objects[N] = O;
  }
  TNoInstalledFonts Fonts;
  TPDFFontCollection C(&Fonts);
  C.InstallFonts = true;
  C.SetOnFindObject([&](TPDFIndRef* Ref) -> TPDFObject* {
    const auto It = Objects.find(Ref->ObjNum);
    return It == Objects.end() ? nullptr : It->second;
  });
  std::map<TPDFStream*, int> Open;
  auto Crypt = [](TPDFStream* St) {
    std::string D = St->Stream();
    for (char& B : D) B = char(B ^ 0x5A);
    St->SetStreamData(std::move(D));
  };
  if (Encrypted) {
    C.SetOnDecrypt([&](TPDFStream* St, TPDFIndRef*) {
      if (Open[St]++ == 0) Crypt(St);
    });
    C.SetOnEncrypt([&](TPDFStream* St, TPDFIndRef*) {
      RequireAnalysis(Open[St] > 0);
      if (--Open[St] == 0) Crypt(St);
    });
    C.SetOnDecryptString([](const std::string& D, TPDFIndRef*) {
      std::string P = D;
      for (char& B : P) B = char(B ^ 0x5A);
      return P;
    });
  }
  TPDFIndRef* Ref = S.NewIndirectRef(1, 0);
  const std::string_view Sample = Input.substr(0, 64);
  C.GetFontData(Ref);
  RequireAnalysis(C.Count() == 1);
  ExerciseFont(C, Sample);
  C.GetFontData(Ref);
  RequireAnalysis(C.Count() == 1);
  if (TPDFDictionary* D = PDFCast<TPDFDictionary>(Objects[2])) {
    C.GetFontDataFromDict(D);
    RequireAnalysis(C.Count() == 2);
    ExerciseFont(C, Sample);
  }
  for (const auto& [St, Depth] : Open) RequireAnalysis(Depth == 0);
  return 0;
}

}  // namespace kfv::fuzz
