// Whole real fonts, every glyph in font units: against FreeType (unhinted,
// unscaled), against the AFM files, and the Type 1 and CFF copies of one face
// against each other.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "engine/core/pdf_structure.h"
#include "engine/fonts/type1_decoder.h"
#include "tests/engine/fonts/font_outline_oracle.h"
#include "tests/engine/fonts/font_program_builders.h"

namespace kfv {
namespace {

using namespace font_test;

const std::filesystem::path kUrwT1 = "/usr/share/fonts/type1/urw-base35";
const std::filesystem::path kX11Type1 = "/usr/share/fonts/X11/Type1";
const std::filesystem::path kUrwOtf = "/usr/share/fonts/opentype/urw-base35";

TOutline DrawGlyph(TPDFType1Decoder& D, const std::string& Name) {
  TRecordingCanvas canvas;
  double rx = 0, ry = 0;
  D.RenderToCanvas(rx, ry, canvas, IdentityXForm(), Name);
  return Normalize(canvas.Segs);
}

std::vector<std::filesystem::path> Files(const std::filesystem::path& Dir, const std::string& Ext,
                                         const std::string& Prefix = {}) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::is_directory(Dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(Dir))
    if (e.path().extension() == Ext && e.path().filename().string().rfind(Prefix, 0) == 0) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The .t1 file as a FontFile stream: Length1 through "eexec" and its line
// end, Length3 the 512 zeros and "cleartomark" line.
bool LoadAsFontFile(TPDFType1Decoder& D, const std::filesystem::path& Path) {
  const std::string data = ReadFileBytes(Path);
  size_t length1 = data.find("eexec") + 5;
  while (data[length1] == '\r' || data[length1] == '\n') ++length1;
  const size_t zeros = data.find(std::string(64, '0'), length1);
  TPDFStructure s;
  TPDFStream* stream = s.NewStream(data);
  stream->Dictionary()->Add("Length1", s.NewNumeric(double(length1)));
  stream->Dictionary()->Add("Length2", s.NewNumeric(double(zeros - length1)));
  stream->Dictionary()->Add("Length3", s.NewNumeric(double(data.size() - zeros)));
  const bool exact = D.LoadPFBFromPDFStream(stream);
  return exact && D.DecodeFontDict() && D.DecodeEncryptedPortion();
}

// Our outline of every FreeType glyph, by name or by "GID:n", equals FreeType's.
void ExpectEqualsFreeType(TPDFType1Decoder& D, const std::filesystem::path& Path, bool ByIndex) {
  TFreeTypeFace ft(Path);
  ASSERT_TRUE(ft.Ok());
  int compared = 0, failures = 0;
  for (int g = 0; g < ft.GlyphCount(); ++g) {
    TOutline ref;
    if (!ft.Outline(g, ref)) continue;
    const std::string name = ByIndex ? "GID:" + std::to_string(g) : ft.GlyphName(g);
    const std::string diff = CompareOutlines(DrawGlyph(D, name), Normalize(ref), 0.0);
    ++compared;
    if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << name << ": " << diff;
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(compared, 150);
}

TEST(Type1OracleTest, PfbFontsEqualFreeType) {
  const auto files = Files(kX11Type1, ".pfb");
  if (files.empty()) GTEST_SKIP() << "no Type 1 fonts installed";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    TPDFType1Decoder d;
    d.LoadPFBFromString(ReadFileBytes(path));
    ASSERT_TRUE(d.DecodeFontDict());
    ASSERT_TRUE(d.DecodeEncryptedPortion());
    ExpectEqualsFreeType(d, path, false);
  }
}

TEST(Type1OracleTest, FontFileStreamsEqualFreeType) {
  const auto files = Files(kUrwT1, ".t1");
  if (files.empty()) GTEST_SKIP() << "fonts-urw-base35 missing";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    TPDFType1Decoder d;
    ASSERT_TRUE(LoadAsFontFile(d, path));
    ExpectEqualsFreeType(d, path, false);
  }
}

// A Type 1 program numbers its glyphs only by their order in CharStrings.
// FreeType (and so both references, for a CIDFontType0 whose program is a
// Type 1 font) makes .notdef glyph 0 and gives the glyph listed first
// .notdef's place; URW lists .notdef last. "GID:n" draws FreeType's glyph n.
TEST(Type1OracleTest, GlyphsByIndexAreFreeTypes) {
  int fonts = 0;
  for (const char* name : {"NimbusSans-Regular.t1", "StandardSymbolsPS.t1", "D050000L.t1"}) {
    const std::filesystem::path path = kUrwT1 / name;
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(name);
    ++fonts;
    TPDFType1Decoder d;
    ASSERT_TRUE(LoadAsFontFile(d, path));
    ASSERT_NE(d.GlyphIndexOf(".notdef"), 0);
    ExpectEqualsFreeType(d, path, true);
  }
  if (fonts == 0) GTEST_SKIP() << "fonts-urw-base35 missing";
}

// The same for small programs with .notdef first, in the middle, last and
// missing (FreeType then adds an empty .notdef as glyph 0 and moves the first
// glyph past the last): each "GID:n" is the charstring FreeType names glyph
// n, and a number past FreeType's glyphs is none.
TEST(Type1OracleTest, GlyphNumbersOfSmallProgramsAreFreeTypes) {
  const std::vector<std::vector<std::string>> Orders = {
      {".notdef", "a", "b", "c"}, {"a", "b", ".notdef", "c"}, {"a", "b", "c", ".notdef"}, {"a", "b", "c"}};
  for (const auto& Order : Orders) {
    std::string Listed;
    for (const std::string& N : Order) Listed += N + " ";
    SCOPED_TRACE(Listed);
    TType1Builder B;
    int Width = 100;
    for (const std::string& N : Order) B.Glyphs.push_back({N, Cs({0, Width += 100}, CsOp(13)) + CsOp(14)});
    const std::string Pfb = B.Pfb();
    TFreeTypeFace FT(Pfb);
    ASSERT_TRUE(FT.Ok());
    TPDFType1Decoder D;
    D.LoadPFBFromString(Pfb);
    ASSERT_TRUE(D.DecodeFontDict());
    ASSERT_TRUE(D.DecodeEncryptedPortion());
    for (int G = 0; G < FT.GlyphCount(); ++G) {
      const std::string Name = FT.GlyphName(G);
      ASSERT_FALSE(Name.empty());
      EXPECT_EQ(D.FindCharString("GID:" + std::to_string(G)), D.FindCharString(Name)) << G << " " << Name;
    }
    EXPECT_EQ(D.FindCharString("GID:" + std::to_string(FT.GlyphCount())), "");
  }
}

// Cantarell and TeX Gyre: hintmask, cntrmask, stems in global subroutines,
// hflex and flex1.
// Stray bytes after a subroutine's counted charstring (binary data that a
// text conversion lengthened) end nothing: the glyphs after them are read,
// as FreeType reads them from the same program.
TEST(Type1OracleTest, StrayBytesAfterASubroutineLeaveTheGlyphsReadable) {
  const std::filesystem::path path = kUrwT1 / "NimbusSans-Regular.t1";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no URW Type 1 fonts installed";
  const std::string data = ReadFileBytes(path);
  size_t start = data.find("eexec") + 5;
  while (data[start] == '\r' || data[start] == '\n') ++start;
  const size_t zeros = data.find(std::string(64, '0'), start);
  std::string cipher = data.substr(start, zeros - start);
  // The .t1 file holds the private part as hexadecimal text.
  if (cipher.size() >= 4 && std::isxdigit(uint8_t(cipher[0]))) {
    std::string bin;
    for (size_t i = 0; i + 1 < cipher.size();) {
      if (!std::isxdigit(uint8_t(cipher[i]))) {
        ++i;
        continue;
      }
      bin += char(std::stoi(cipher.substr(i, 2), nullptr, 16));
      i += 2;
    }
    cipher = bin;
  }
  std::string plain;
  for (uint32_t r = 55665, i = 0; i < cipher.size(); ++i) {
    const uint8_t c = uint8_t(cipher[i]);
    plain += char(c ^ (r >> 8));
    r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
  }
  // "dup 0 n RD <n bytes> NP": a backslash and a UTF-8 sequence after the bytes.
  const size_t dup = plain.find("dup 0 ", plain.find("/Subrs"));
  ASSERT_NE(dup, std::string::npos);
  const size_t rd = plain.find(" RD ", dup);
  const int count = std::stoi(plain.substr(dup + 6, rd - dup - 6));
  plain.insert(rd + 4 + size_t(count), "\\\xC3\xA2R");
  const std::string encrypted = Type1Encrypt(55665, plain);
  auto segment = [](int Type, const std::string& Bytes) {
    const uint32_t n = uint32_t(Bytes.size());
    return std::string{char(0x80), char(Type), char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + Bytes;
  };
  const std::string pfb =
      segment(1, data.substr(0, start)) + segment(2, encrypted) + segment(1, data.substr(zeros)) + "\x80\x03";
  const std::filesystem::path out = std::filesystem::path(testing::TempDir()) / "stray-subr-bytes.pfb";
  {
    std::ofstream f(out, std::ios::binary);
    f << pfb;
  }
  TPDFType1Decoder d;
  d.LoadPFBFromString(pfb);
  ASSERT_TRUE(d.DecodeFontDict());
  ASSERT_TRUE(d.DecodeEncryptedPortion());
  ExpectEqualsFreeType(d, out, false);
  std::filesystem::remove(out);
}

TEST(Type1OracleTest, OpenTypeCffFontsEqualFreeType) {
  auto files = Files(kUrwOtf, ".otf");
  for (const auto& p : Files("/usr/share/fonts/opentype/cantarell", ".otf")) files.push_back(p);
  for (const char* name : {"texgyrepagella-regular.otf", "texgyreheros-regular.otf", "texgyreadventor-bold.otf"}) {
    const std::filesystem::path p = std::filesystem::path("/usr/share/texmf/fonts/opentype/public/tex-gyre") / name;
    if (std::filesystem::exists(p)) files.push_back(p);
  }
  if (files.empty()) GTEST_SKIP() << "no OpenType CFF fonts installed";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    TPDFType1Decoder d;
    TMemoryStream data(ReadFileBytes(path));
    ASSERT_TRUE(d.LoadCFFFromStream(data));
    EXPECT_EQ(d.CharStringType(), 2);
    ExpectEqualsFreeType(d, path, true);
  }
}

// URW ships every face as Type 1 and as CFF. Both give the same point
// sequences (D050000L and StandardSymbolsPS were drawn apart and are left
// out), the Type 1 control box is the AFM box and hsbw's width the AFM width.
TEST(Type1OracleTest, UrwType1AndCffAgreeWithEachOtherAndTheAfm) {
  const auto files = Files(kUrwT1, ".t1");
  if (files.empty()) GTEST_SKIP() << "fonts-urw-base35 missing";
  for (const auto& path : files) {
    const std::string stem = path.stem().string();
    SCOPED_TRACE(stem);
    TPDFType1Decoder t1, cff;
    t1.LoadPFBFromString(ReadFileBytes(path));
    ASSERT_TRUE(t1.DecodeFontDict() && t1.DecodeEncryptedPortion());
    TMemoryStream otf(ReadFileBytes(kUrwOtf / (stem + ".otf")));
    ASSERT_TRUE(cff.LoadCFFFromStream(otf));
    const auto afm = ReadAfm(kUrwT1 / (stem + ".afm"));
    const bool sameDrawing = stem != "D050000L" && stem != "StandardSymbolsPS";
    int outlined = 0, mismatches = 0;
    ASSERT_EQ(size_t(t1.CharStringCount()), afm.size());
    for (int i = 0; i < t1.CharStringCount(); ++i) {
      const std::string name = t1.GetCharStringName(i);
      const TOutline a = DrawGlyph(t1, name);
      double width = -1;
      for (int k = 0; k < t1.CharCommands().Count(); ++k)
        if (t1.CharCommands().Op(k) == TPDFCharOp::hsbw) {
          width = t1.CharCommands().Arg(k, 1);
          break;
        }
      const TOutline b = DrawGlyph(cff, name);
      const auto it = afm.find(name);
      ASSERT_NE(it, afm.end()) << name;
      if (width != it->second.WX) ++mismatches, ADD_FAILURE() << name << " width " << width;
      if (sameDrawing && !CompareOutlines(a, b, 0).empty())
        ++mismatches, ADD_FAILURE() << name << ": " << CompareOutlines(a, b, 0);
      if (a.empty()) continue;
      ++outlined;
      if (ControlBox(a) != it->second.B) ++mismatches, ADD_FAILURE() << name << " box";
      if (sameDrawing && ControlBox(b) != it->second.B) ++mismatches, ADD_FAILURE() << name << " CFF box";
      if (mismatches > 10) FAIL();
    }
    EXPECT_GT(outlined, 180);
  }
}

}  // namespace
}  // namespace kfv
