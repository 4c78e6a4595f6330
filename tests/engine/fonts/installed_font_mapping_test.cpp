// Which standard font a name stands for, and the installed family and style a
// PDF font name maps to, over a given family list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/installed_font_mapping.h"

namespace kfv {
namespace {

TEST(InstalledFontMappingTest, StandardFontIndexMatchesWholeAliasNames) {
  struct {
    const char* Name;
    int32_t Index;
  } Cases[] = {
      {"Courier", 1},
      {"CourierNewPSMT", 1},
      {"Courier-Bold", 2},
      {"CourierNew,BoldItalic", 3},
      {"Helvetica", 5},
      {"Arial", 5},
      {"ArialMT", 5},
      {"Arial,BoldMT,Bold", 5},
      {"Arial,Bold", 6},
      {"Arial-BoldItalicMT", 7},
      {"Helvetica-Oblique", 8},
      {"Times-Roman", 9},
      {"TimesNewRomanPS-BoldMT", 10},
      {"Times-Italic", 11},
      {"Times-BoldItalic", 12},
      {"Symbol", 13},
      {"ZapfDingbats", 14},
      // Parts of alias names match nothing.
      {"Bold", 0},
      {"Roman", 0},
      {"MT", 0},
      {"Light", 0},
      {"", 0},
      {"Helvetica-Bold*Helvetica", 0},
      {"courier", 0},
      {"Helvetica-Narrow", 0},
      {"ABCDEF+Helvetica", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(StandardFontIndex(C.Name), C.Index);
  }
}

TEST(InstalledFontMappingTest, NamesToInstalledFamilies) {
  const std::vector<std::string> Families = {"Arial",  "Courier",         "Courier New", "DejaVu Sans",
                                             "Foo",    "Foo Bold",        "Garamond",    "Gill-Sans",
                                             "Symbol", "Times New Roman", "Verdana"};
  struct {
    const char* Name;
    int32_t Flags;
    const char* Family;
    bool Bold, Italic;
  } Cases[] = {
      {"ABCDEF+Helvetica-BoldOblique", 0, "Arial", true, true},
      {"ArialMT", 0, "Arial", false, false},
      {"Arial-BoldMT", 0, "Arial", true, false},
      {"TimesNewRomanPS-BoldItalicMT", 0, "Arial", true, true},  // no such family nor alias: the default
      {"TimesNewRomanPS-BoldItalicMT", 34, "Times New Roman", true, true},
      {"TimesNewRoman,BoldItalic", 0, "Times New Roman", true, true},
      // "Times-Roman" loses its hyphen before the standard names are compared.
      {"Times-Roman", 0, "Arial", false, false},
      {"Times-Roman", 34, "Times New Roman", false, false},
      {"Courier", 0, "Courier New", false, false},
      {"Garamond-Italic", 0, "Garamond", false, true},
      {"GaramondItalic", 0, "Garamond", false, true},
      {"garamond", 0, "Garamond", false, false},  // letter case is ignored
      {"FooRegular", 0, "Foo", false, false},
      {"Foo-Bold", 0, "Foo Bold", true, false},
      {"GillSans", 0, "Gill-Sans", false, false},
      {"Verdana,Bold", 0, "Verdana", true, false},
      {"XYZ+Verdana", 0, "Arial", false, false},  // "+" cuts the rest when it is no subset tag
      {"Unknown", 0, "Arial", false, false},
      {"Unknown", 34, "Times New Roman", false, false},
      {"Unknown", 1, "Courier", false, false},
      {"Unknown", 3, "Times New Roman", false, false},
      {"Unknown", 64, "Arial", false, true},
      {"Unknown-Bold", 65, "Courier", true, true},
      {"abcdef+Foo", 0, "Arial", false, false},  // a lower-case tag is no subset tag
      {"", 0, "Arial", false, false},
      {"Symbol", 0, "Symbol", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFontRequest Font;
    Font.CharSet = 128;
    MapFontNameToSystemFont(Font, C.Name, C.Flags, Families);
    EXPECT_EQ(Font.Family, C.Family);
    EXPECT_EQ(Font.Bold, C.Bold);
    EXPECT_EQ(Font.Italic, C.Italic);
    EXPECT_EQ(Font.CharSet, 1);
  }
}

}  // namespace
}  // namespace kfv
