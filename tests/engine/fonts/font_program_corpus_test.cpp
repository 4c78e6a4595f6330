// The Type 1 and CFF programs embedded in the real-world corpus, every glyph
// against FreeType reading the same bytes: the same contours in text space
// (in any order: FreeType draws a seac's accent first), within one unit for
// rounded fixed-point coordinates.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/dict_access.h"
#include "engine/core/pdf_document.h"
#include "engine/fonts/type1_decoder.h"
#include "tests/engine/fonts/font_outline_oracle.h"

#include FT_FONT_FORMATS_H

namespace kfv {
namespace {

using namespace font_test;

TEST(FontProgramCorpusTest, EmbeddedProgramsDrawWhatFreeTypeDraws) {
  const std::filesystem::path dir = std::filesystem::path(KFV_CORPUS_DIR) / "pdfjs";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  int programs = 0, glyphs = 0, refused = 0, unreadable = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pdf") continue;
    TPDFDocument doc;
    doc.LoadFromBytes(ReadFileBytes(entry.path()), u"");
    for (int32_t n = 1; n <= doc.MaxObjNum(); ++n) {
      TPDFIndObj* obj = doc.FindObj(n);
      TPDFDictionary* descriptor = obj ? PDFCast<TPDFDictionary>(obj->GetObj()) : nullptr;
      if (!descriptor || descriptor->DictType() != "FontDescriptor") continue;
      for (const bool cff : {false, true}) {
        TPDFStream* stream = PDFEntryStream(descriptor, cff ? "FontFile3" : "FontFile");
        if (!stream) continue;
        SCOPED_TRACE(entry.path().filename().string() + " object " + std::to_string(n));
        const std::string data = stream->GetDecodedStream();
        TFreeTypeFace ft(data);
        TPDFType1Decoder d;
        if (!ft.Ok()) {
          // A program FreeType cannot read (empty, truncated) has no oracle:
          // ours must give no glyph either rather than draw something.
          if (cff) {
            d.LoadCFFFromPDFStream(stream);
          } else {
            d.LoadPFBFromPDFStream(stream);
            d.DecodeFontDict();
            d.DecodeEncryptedPortion();
          }
          EXPECT_EQ(d.CharStringCount(), 0);
          ++unreadable;
          continue;
        }
        if (cff) {
          // TrueType data filed as Type1C is no CFF program: the caller turns to the TrueType producer.
          const bool trueType = std::string(FT_Get_Font_Format(ft.Face())) == "TrueType";
          EXPECT_EQ(d.LoadCFFFromPDFStream(stream), !trueType);
          if (trueType) {
            ++refused;
            continue;
          }
        } else {
          d.LoadPFBFromPDFStream(stream);
          if (!d.DecodeFontDict() || !d.DecodeEncryptedPortion()) {
            ADD_FAILURE() << "FreeType reads this Type 1 program, ours refuses it";
            continue;
          }
        }
        ++programs;
        const double unitsPerEm = ft.Face()->units_per_EM / 1000.0;
        int failures = 0;
        for (int g = 0; g < ft.GlyphCount(); ++g) {
          TOutline ref;
          if (!ft.Outline(g, ref)) continue;
          const bool cid = FT_IS_CID_KEYED(ft.Face());
          const std::string name = cid   ? "CID:" + std::to_string(g)
                                   : cff ? "GID:" + std::to_string(g)
                                         : ft.GlyphName(g);
          // An ISOAdobe charset gives .notdef no outline.
          if (name == ".notdef" || (cff && g == 0)) continue;
          TRecordingCanvas canvas;
          double rx = 0, ry = 0;
          d.RenderToCanvas(rx, ry, canvas, ScaleXForm(unitsPerEm, unitsPerEm), name);
          ++glyphs;
          const TOutline ours = Normalize(canvas.Segs, 0.01), theirs = Normalize(ref, 0.01);
          std::string diff = CompareOutlines(ours, theirs, 1.0);
          if (!diff.empty() && CompareOutlines(SortedContours(ours), SortedContours(theirs), 1.0).empty()) diff.clear();
          if (!diff.empty() && ++failures <= 3) ADD_FAILURE() << name << ": " << diff;
        }
      }
    }
  }
  EXPECT_GT(programs, 100);
  EXPECT_GT(glyphs, 100000);
  EXPECT_GE(refused, 1);
  EXPECT_GE(unreadable, 1);
}

}  // namespace
}  // namespace kfv
