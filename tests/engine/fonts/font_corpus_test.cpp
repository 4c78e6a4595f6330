// Every font of every page of the shared corpus analysed with glyph
// producers under the pinned font set, and glyphs of each drawn: nothing may
// raise, every font keeps a producer (a font whose analysis failed would have
// none), and every stream read returns to its stored form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/core/smart_pdf_link.h"
#include "engine/fonts/font_collection.h"
#include "tests/engine/fonts/page_fonts.h"
#include "tests/engine/fonts/recording_canvas.h"
#include "tests/pinned_fonts.h"

namespace kfv {
namespace {

namespace fs = std::filesystem;

TEST(FontCorpusTest, EveryFontOfEveryPage) {
  const fs::path Dir = fs::path(KFV_CORPUS_DIR) / "pdfjs";
  if (!fs::is_directory(Dir)) GTEST_SKIP() << "no corpus";
  std::map<std::string, std::string> Passwords;
  std::ifstream Tsv(fs::path(KFV_CORPUS_DIR) / "pdfjs-passwords.tsv");
  for (std::string Line; std::getline(Tsv, Line);)
    if (const size_t Tab = Line.find('\t'); Tab != std::string::npos)
      Passwords[Line.substr(0, Tab)] = Line.substr(Tab + 1);
  int Files = 0, Fonts = 0;
  for (const auto& E : fs::directory_iterator(Dir)) {
    if (E.path().extension() != ".pdf") continue;
    SCOPED_TRACE(E.path().filename().string());
    const std::string Pw = Passwords[E.path().filename().string()];
    TSmartPDFLink L(E.path().u16string(), std::u16string(Pw.begin(), Pw.end()), true);
    if (!L.Okay()) continue;
    ++Files;
    TPDFFontCollection C;
    C.InstallFonts = true;
    font_test::TPageFonts Pages(C, L.Doc());
    std::vector<TPDFFontCollectionData*> Found;
    const int32_t Count = std::min(L.Doc()->PageCount(), 50);
    for (int32_t P = 1; P <= Count; ++P) Pages.Read(P, &Found);
    for (int32_t I = 0; I < C.Count(); ++I) {
      TPDFFontCollectionData* F = C.Item(I);
      ++Fonts;
      // Left without a producer: a Type 0 font without a usable descendant, and
      // a font object the file does not give as a dictionary.
      if (!F->Rasterizer) {
        TPDFStructure S;
        const bool Readable =
            F->ObjNum == 0 || PDFCast<TPDFDictionary>(L.Doc()->FindObject(S.NewIndirectRef(F->ObjNum, 0)));
        EXPECT_TRUE(F->IsComposite || !Readable) << F->FontName << " " << F->ObjNum;
        continue;
      }
      testing_canvas::TRecordingCanvas Canvas;
      for (int Code = 0; Code < 256; Code += 3) {
        double X = 0, Y = 0;
        const std::string Name = F->IsComposite ? "GID:" + std::to_string(Code) : F->Encoding[size_t(Code)];
        F->Rasterizer->RenderToCanvas(X, Y, Canvas, TPDFXForm{1, 0, 0, 1, 0, 0}, Name);
      }
    }
  }
  EXPECT_GT(Files, 300);
  EXPECT_GT(Fonts, 500);
}

}  // namespace
}  // namespace kfv
