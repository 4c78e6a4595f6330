// The installed-font layer under font sets other than the pinned one, this
// program built once per set (KFV_FONT_SET names it): which file a request
// gets when URW's OpenType fonts are missing, when URW's Type 1 files are
// there as well or alone, when one family's faces differ in format and
// style, and when faces tie.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/installed_fonts.h"
#include "tests/pinned_fonts.h"

namespace kfv {
namespace {

std::string FileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

const std::string Liberation = "/usr/share/fonts/truetype/liberation2/";
const std::string URW = "/usr/share/fonts/opentype/urw-base35/";
const std::string DejaVu = "/usr/share/fonts/truetype/dejavu/";

struct TCase {
  const char* Family;
  bool Bold, Italic;
  std::string File;
};

std::vector<TCase> CasesOfThisSet() {
  const std::string_view Set = KFV_FONT_SET;
  if (Set == "without-urw")
    return {
        {"Arial", false, false, Liberation + "LiberationSans-Regular.ttf"},
        {"Arial", true, true, Liberation + "LiberationSans-BoldItalic.ttf"},
        {"Times New Roman", true, false, Liberation + "LiberationSerif-Bold.ttf"},
        {"Times New Roman", false, true, Liberation + "LiberationSerif-Italic.ttf"},
        {"Courier New", false, false, Liberation + "LiberationMono-Regular.ttf"},
        {"Courier", true, true, Liberation + "LiberationMono-BoldItalic.ttf"},
    };
  if (Set == "urw-type1")
    return {
        {"Arial", false, false, URW + "NimbusSans-Regular.otf"},
        {"Arial", true, false, URW + "NimbusSans-Bold.otf"},
        {"Times New Roman", false, true, URW + "NimbusRoman-Italic.otf"},
        {"Courier", true, true, URW + "NimbusMonoPS-BoldItalic.otf"},
        {"Nimbus Sans", true, true, URW + "NimbusSans-BoldItalic.otf"},
        {"Nimbus Sans Narrow", true, false, URW + "NimbusSansNarrow-Bold.otf"},
        {"URW Gothic", false, false, URW + "URWGothic-Book.otf"},
        {"C059", true, false, URW + "C059-Bold.otf"},
    };
  if (Set == "type1-only")
    // The URW families are installed but give no readable face: the next
    // stand-in, or the default family, takes over.
    return {
        {"Arial", false, false, Liberation + "LiberationSans-Regular.ttf"},
        {"Arial", true, false, Liberation + "LiberationSans-Bold.ttf"},
        {"Times New Roman", true, false, Liberation + "LiberationSerif-Bold.ttf"},
        {"Courier", false, true, Liberation + "LiberationMono-Italic.ttf"},
        {"Nimbus Sans", false, false, Liberation + "LiberationSans-Regular.ttf"},
        {"URW Gothic", true, true, Liberation + "LiberationSans-BoldItalic.ttf"},
    };
  if (Set == "tied-faces")
    // Where slant match, weight and format tie, the nearer slant and width
    // win, as fc-match chooses, though their paths come later; then the
    // path, though fontconfig lists y before x. Blanks count in a family
    // name, as fontconfig's own comparison does not.
    return {
        {"DejaVu Sans", false, false, DejaVu + "DejaVuSans.ttf"},
        {"DejaVu Sans", true, false, DejaVu + "DejaVuSans.ttf"},
        {"DejaVu Sans", false, true, Liberation + "LiberationSans-Italic.ttf"},
        {"dejavu sans", true, true, Liberation + "LiberationSans-Italic.ttf"},
        {"DejaVu Sans Condensed", false, false, DejaVu + "DejaVuSansCondensed.ttf"},
        {"Tied Face", false, false, Liberation + "LiberationSerif-Regular.ttf"},
        {"TIED FACE", true, true, Liberation + "LiberationSerif-Regular.ttf"},
        {"TiedFace", false, false, DejaVu + "DejaVuSerif-Bold.ttf"},
    };
  // mixed-family: Liberation Sans holds a Regular TrueType face and a Bold
  // CFF face. The closer style wins; the format decides only between equals.
  return {
      {"Liberation Sans", false, false, Liberation + "LiberationSans-Regular.ttf"},
      {"Liberation Sans", true, false, URW + "NimbusSans-Bold.otf"},
      {"Liberation Sans", false, true, Liberation + "LiberationSans-Regular.ttf"},
      {"Liberation Sans", true, true, URW + "NimbusSans-Bold.otf"},
      {"Arial", true, false, URW + "NimbusSans-Bold.otf"},
  };
}

TEST(InstalledFontSetsTest, RequestsMapToFontFiles) {
  for (const TCase& C : CasesOfThisSet()) {
    SCOPED_TRACE(std::string(C.Family) + (C.Bold ? " bold" : "") + (C.Italic ? " italic" : ""));
    if (!std::filesystem::exists(C.File)) GTEST_SKIP() << C.File << " is not installed";
    std::string Data;
    const uint32_t Size = SystemInstalledFonts().GetFontData(TFontRequest{C.Family, C.Bold, C.Italic, 1}, 0, &Data);
    const std::string Expected = FileBytes(C.File);
    EXPECT_EQ(Size, Expected.size());
    EXPECT_TRUE(Data == Expected);
  }
}

// Every style of every family the set lists gives sfnt data: no request ends
// on a Type 1 file, which the engine cannot read.
TEST(InstalledFontSetsTest, EveryFamilyGivesSfntData) {
  for (const std::string& Family : SystemInstalledFonts().Families(1))
    for (int Style = 0; Style < 4; ++Style) {
      SCOPED_TRACE(Family + " style " + std::to_string(Style));
      std::string Data;
      const uint32_t Size =
          SystemInstalledFonts().GetFontData(TFontRequest{Family, (Style & 1) != 0, (Style & 2) != 0, 1}, 0, &Data);
      if (Family == BuiltInSymbolFamily) continue;
      ASSERT_NE(Size, GDI_ERROR);
      const std::string_view Tag = std::string_view(Data).substr(0, 4);
      EXPECT_TRUE(Tag == "OTTO" || Tag == std::string_view("\0\1\0\0", 4) || Tag == "ttcf" || Tag == "true");
    }
}

}  // namespace
}  // namespace kfv
