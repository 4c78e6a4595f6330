#pragma once
// The choice of a font's glyph producer during its analysis: the program the
// document embeds (Type 1, CFF, OpenType, TrueType), the Type 3 procedures, the
// built-in dingbats program, or an installed font (the standard 14 fonts, CJK
// fonts named by their CMaps or character collections, any other font that
// embeds nothing). The choice also sets some of the analysis' values: glyph
// names from an embedded program, CID names for symbolic TrueType programs,
// Unicode names for Symbol, standard metrics and widths, an installed font's
// widths, and the Unicode table that serves as CIDToGIDMap when a CJK font is
// drawn with an installed font.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/font_analysis.h"
#include "engine/fonts/font_objects.h"
#include "engine/platform/installed_fonts.h"

namespace kfv {

class TPDFTrueTypeRasterizer2;

class TPDFProducerSelection {
 public:
  // The sorted installed families of a character set.
  using TFamiliesEvent = std::function<const std::vector<std::string>&(int CharSet)>;

  TPDFProducerSelection(const TPDFFontObjects& Objects, TInstalledFonts& Fonts, TFamiliesEvent Families)
      : FObjects(Objects), FFonts(Fonts), FFamilies(std::move(Families)) {}

  // Producers other than FontFile3 programs and the CJK producers of fonts
  // with a descriptor are made only when True.
  bool InstallFonts = false;
  bool UsingTextFunnel = false;

  // By Subtype, once the descriptor's metrics and flags are read.
  void SelectProducer(TPDFFontAnalysis& A);
  // For every font but Type 0 still without a producer, once the CID system
  // text is read: a CJK installed font by character collection, the dingbats
  // program, or the installed font the name maps to (whose widths are then
  // taken, after the Differences are applied).
  void RunFallbacks(TPDFFontAnalysis& A);
  // A standard font's widths, after the Differences.
  void ApplyStandardWidths(TPDFFontAnalysis& A) const;
  // A simple font drawn by an installed stand-in and without /Widths: the
  // widths of the standard font its name or flags point to, for the names
  // that font has (others keep the stand-in's widths).
  void ApplySubstituteWidths(TPDFFontAnalysis& A) const;
  // A CIDFont drawn by an installed stand-in under an identity CMap, whose
  // Type 0 parent has a ToUnicode map: the CIDToGIDMap sends each code the
  // map gives a text to the stand-in's glyph of its first character (0 when
  // the stand-in has none); other codes keep the glyph they had.
  void MapStandInCodesByUnicode(TPDFFontAnalysis& A, const TPDFCMap& ToUnicode) const;

 private:
  void SelectType1(TPDFFontAnalysis& A);
  void SelectStandard14(TPDFFontAnalysis& A);
  void SelectTrueType(TPDFFontAnalysis& A);
  void SelectType3(TPDFFontAnalysis& A);
  // A font program of the descriptor and the key it was found under.
  struct TProgram {
    TPDFStream* Stream = nullptr;
    TPDFIndRef* Ref = nullptr;
    std::string_view Key;
  };
  // The program under the first of Keys the descriptor has.
  TProgram FindProgram(const TPDFFontAnalysis& A, std::initializer_list<const char*> Keys) const;
  // Type 1 data (the decoded data of P, whatever its key): the decoder, or
  // nullptr when the program gives no glyphs.
  std::unique_ptr<TPDFFontRasterizer> LoadType1(TPDFFontAnalysis& A, const TProgram& P, std::string Data);
  // sfnt data: a TrueType producer, or a CFF decoder for an OpenType font
  // with a 'CFF ' table. Of a collection, the face FontName names is read.
  // The TrueType producer keeps Data's bytes without a copy.
  std::unique_ptr<TPDFFontRasterizer> LoadSfnt(std::string Data, std::string_view FontName,
                                               TPDFTrueTypeRasterizer2** TrueType);
  std::unique_ptr<TPDFFontRasterizer> LoadCFF(std::string_view Data);
  std::unique_ptr<TPDFFontRasterizer> LoadDingbats() const;
  // An installed font for a PDF font name: a TrueType producer, or a CFF
  // decoder when the installed font has CFF outlines. With Widths, the
  // installed advances of the glyphs Names names are written into it.
  std::unique_ptr<TPDFFontRasterizer> LoadInstalled(const std::string& Name, int32_t Flags,
                                                    const TPDFCharsetNames* Names = nullptr,
                                                    TPDFCharsetWidths* Widths = nullptr);
  // The font BaseFont prefixes name for CJK text (HeiseiKakuGo-W5, HYGoThic-Medium, STSongStd-Light-Acro).
  bool CJKByBaseFont(TPDFFontAnalysis& A);
  // The Type 0 parent's CMap name: the Unicode table that serves as
  // CIDToGIDMap and, with MakeProducer, the installed CJK font.
  bool CJKByEncodingName(TPDFFontAnalysis& A, bool MakeProducer);
  // An installed-font producer for CJK text of a character set: the first
  // preferred family installed, else the first family of the set.
  void MakeCJKProducer(TPDFFontAnalysis& A, int CharSet, const char* First, const char* Second);

  const TPDFFontObjects& FObjects;
  TInstalledFonts& FFonts;
  TFamiliesEvent FFamilies;
};

}  // namespace kfv
