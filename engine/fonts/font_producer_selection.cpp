#include "engine/fonts/font_producer_selection.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/byte_strings.h"
#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/fonts/cmap_text.h"
#include "engine/fonts/installed_font_mapping.h"
#include "engine/fonts/predefined_cmaps.h"
#include "engine/fonts/simple_truetype_rasterizer.h"
#include "engine/fonts/truetype_rasterizer.h"
#include "engine/fonts/type1_decoder.h"
#include "engine/fonts/type3_rasterizer.h"

namespace kfv {

namespace {

constexpr int32_t SymbolicFlag = 4;

// The data begins like an sfnt font (TrueType, OpenType or a collection).
bool IsSfnt(std::string_view Data) {
  if (Data.size() < 4) return false;
  const std::string_view Tag = Data.substr(0, 4);
  return Tag == std::string_view("\0\1\0\0", 4) || Tag == "true" || Tag == "OTTO" || Tag == "ttcf";
}

// Bare CFF data: major version 1 and a header of at least 4 bytes.
bool IsCFF(std::string_view Data) { return Data.size() >= 4 && Data[0] == 1 && uint8_t(Data[2]) >= 4; }

// What a font program is, by its first bytes; the descriptor key that holds
// it only says what it should be, and is taken when the bytes tell nothing.
enum class TProgramFormat { Type1, CFF, Sfnt };

TProgramFormat ProgramFormat(std::string_view Data, std::string_view Key) {
  if (IsSfnt(Data)) return TProgramFormat::Sfnt;
  // A Type 1 program's header comment ("%!PS-AdobeFont-1.0", "%!FontType1-1.0"),
  // or the first segment header of a PFB file.
  if (Data.size() >= 2 && uint8_t(Data[0]) == 0x80 && Data[1] == 1) return TProgramFormat::Type1;
  const std::string_view Head = Data.substr(0, 100);
  if (Head.find("!PS-AdobeFont") != std::string_view::npos || Head.find("!FontType1") != std::string_view::npos)
    return TProgramFormat::Type1;
  if (IsCFF(Data)) return TProgramFormat::CFF;
  if (Key == "FontFile") return TProgramFormat::Type1;
  if (Key == "FontFile2") return TProgramFormat::Sfnt;
  return TProgramFormat::CFF;
}

uint32_t BE16(std::string_view D, size_t At) {
  return At + 2 <= D.size() ? uint32_t(uint8_t(D[At])) << 8 | uint8_t(D[At + 1]) : 0;
}
uint32_t BE32(std::string_view D, size_t At) { return BE16(D, At) << 16 | BE16(D, At + 2); }

// The PostScript and full names (ID 6 and 4, blanks dropped) of the face whose
// table directory is at Face.
std::vector<std::string> FaceNames(std::string_view Data, uint32_t Face) {
  std::vector<std::string> Names;
  const uint32_t Tables = std::min<uint32_t>(BE16(Data, Face + 4), 256);
  for (uint32_t I = 0; I < Tables; ++I) {
    const size_t Rec = Face + 12 + 16 * size_t(I);
    if (Rec >= Data.size()) break;
    if (Data.substr(Rec, 4) != "name") continue;
    const size_t Table = BE32(Data, Rec + 8);
    const uint32_t Count = std::min<uint32_t>(BE16(Data, Table + 2), 1024);
    const size_t Strings = Table + BE16(Data, Table + 4);
    for (uint32_t K = 0; K < Count; ++K) {
      const size_t R = Table + 6 + 12 * size_t(K);
      const uint32_t Platform = BE16(Data, R), NameID = BE16(Data, R + 6);
      if (NameID != 4 && NameID != 6) continue;
      const size_t At = Strings + BE16(Data, R + 10), Length = BE16(Data, R + 8);
      if (At >= Data.size()) continue;
      const std::string_view Raw = Data.substr(At, Length);
      std::string Name;
      // Windows names are UTF-16BE; the others are taken byte for byte.
      for (size_t C = Platform == 3 ? 1 : 0; C < Raw.size(); C += Platform == 3 ? 2 : 1)
        if (Raw[C] != ' ') Name.push_back(Raw[C]);
      Names.push_back(std::move(Name));
    }
  }
  return Names;
}

// The offset of the face of a font collection named Name, or of its first face.
uint32_t CollectionFaceOffset(std::string_view Data, std::string_view Name) {
  const uint32_t Faces = std::min<uint32_t>(BE32(Data, 8), 64);
  for (uint32_t I = 0; I < Faces; ++I) {
    const uint32_t Face = BE32(Data, 12 + 4 * size_t(I));
    for (const std::string& N : FaceNames(Data, Face))
      if (N == Name) return Face;
  }
  return BE32(Data, 12);
}

// The CFF program of a face of a font collection, whose table offsets count
// from the collection's start: its 'CFF ' table at At, on to the data's end.
std::string_view CFFOfFace(std::string_view Data, uint64_t At) {
  return At < Data.size() ? Data.substr(At) : std::string_view();
}

// A name without its subset tag (six capitals and "+").
std::string_view WithoutSubsetTag(std::string_view Name) {
  if (Name.size() > 7 && Name[6] == '+') {
    for (int I = 0; I < 6; ++I)
      if (Name[size_t(I)] < 'A' || Name[size_t(I)] > 'Z') return Name;
    return Name.substr(7);
  }
  return Name;
}

}  // namespace

// ---------------------------------------------------------------- by Subtype

void TPDFProducerSelection::SelectProducer(TPDFFontAnalysis& A) {
  const std::string& S = A.Subtype;
  if (S == "Type1" || S == "MMType1" || S == "CIDFontType0") {
    if (A.Descriptor)
      SelectType1(A);
    else
      SelectStandard14(A);
  } else if (S == "TrueType" || S == "CIDFontType2") {
    SelectTrueType(A);
  } else if (S == "Type3") {
    SelectType3(A);
  }
}

TPDFProducerSelection::TProgram TPDFProducerSelection::FindProgram(const TPDFFontAnalysis& A,
                                                                   std::initializer_list<const char*> Keys) const {
  TProgram P;
  for (const char* Key : Keys)
    if ((P.Stream = FObjects.EntryStream(A.Descriptor, Key, P.Ref))) {
      P.Key = Key;
      break;
    }
  return P;
}

std::unique_ptr<TPDFFontRasterizer> TPDFProducerSelection::LoadType1(TPDFFontAnalysis& A, const TProgram& P,
                                                                     std::string Data) {
  auto D = std::make_unique<TPDFType1Decoder>();
  D->SetOnFindObject(FObjects.Find);
  // Only a FontFile's /Length1 and /Length2 count the portions of Type 1
  // data; elsewhere the data is split where it says.
  if (P.Key == "FontFile")
    D->LoadPFBFromPDFData(P.Stream->Dictionary(), std::move(Data));
  else
    D->LoadPFBFromString(Data);
  D->DecodeFontDict();
  if (!D->DecodeEncryptedPortion()) return nullptr;
  if (!A.HasEncodingName || (A.Flags & SymbolicFlag)) A.Names = D->GetEncoding();
  return D;
}

std::unique_ptr<TPDFFontRasterizer> TPDFProducerSelection::LoadSfnt(std::string Data, std::string_view FontName,
                                                                    TPDFTrueTypeRasterizer2** TrueType) {
  auto P = std::make_unique<TPDFTrueTypeRasterizer2>(&FFonts);
  // A collection: the face the font names, else the first.
  const uint32_t Face = Data.compare(0, 4, "ttcf") == 0 ? CollectionFaceOffset(Data, WithoutSubsetTag(FontName)) : 0;
  P->Parser().TableOffset = int32_t(Face);
  if (Face > 0)
    P->Parser().LoadFromString(std::string_view(Data).substr(std::min<size_t>(Face, Data.size())));
  else
    P->Parser().LoadFromString(std::move(Data));  // a program of a megabyte is not copied
  if (P->Parser().GetCFFDataPosition() <= 0) {
    // A head table that is missing or gives units per em outside 16 to 16384
    // (OpenType head table) makes the program unusable: damaged data, whose
    // glyphs would come out as garbage. The font is drawn as one that embeds
    // nothing.
    const uint32_t Upem = P->Parser().GetHeadTable().unitsPerEm;
    if (P->Parser().FindTable("head") < 0 || Upem < 16 || Upem > 16384) return nullptr;
    if (TrueType) *TrueType = P.get();
    return P;
  }
  return LoadCFF(Face > 0 ? CFFOfFace(Data, Face + uint64_t(P->Parser().GetCFFDataPosition()))
                          : std::string_view(P->Parser().Data()));
}

std::unique_ptr<TPDFFontRasterizer> TPDFProducerSelection::LoadCFF(std::string_view Data) {
  auto D = std::make_unique<TPDFType1Decoder>();
  D->LoadCFFFromString(Data);
  return D;
}

void TPDFProducerSelection::SelectType1(TPDFFontAnalysis& A) {
  // A FontFile3 program is read first, and also when fonts are not
  // installed (for its encoding).
  const TProgram P = FindProgram(A, {"FontFile3", "FontFile", "FontFile2"});
  if (P.Stream) {
    A.EmbeddedProgram = true;
    if (InstallFonts || P.Key == "FontFile3") {
      std::string Data = FObjects.Decoded(P.Stream, P.Ref);
      const TProgramFormat Format = ProgramFormat(Data, P.Key);
      if (Format == TProgramFormat::Type1) {
        A.Producer = LoadType1(A, P, std::move(Data));
      } else {
        const bool Sfnt = Format == TProgramFormat::Sfnt;
        // OpenType: CFF outlines, or TrueType outlines drawn by the TrueType producer.
        A.Producer = Sfnt ? LoadSfnt(std::move(Data), A.FontName, nullptr) : LoadCFF(Data);
        if (!A.Producer) A.EmbeddedProgram = false;
        // An OpenType program that is not CID-keyed is addressed by glyph index,
        // so a CIDFont's /CIDToGIDMap reaches its glyphs, as pdftoppm and mutool
        // draw it (a bare CFF program they disagree on is left by CID).
        if (const auto* D = dynamic_cast<TPDFType1Decoder*>(A.Producer.get()); Sfnt && A.Producer)
          A.GlyphsByIndex = !D || !D->IsCIDFont();
        if (auto* D = dynamic_cast<TPDFType1Decoder*>(A.Producer.get()); D && !A.HasEncodingName)
          A.Names = D->GetEncoding();
      }
    }
  }
  if (!A.Producer) CJKByBaseFont(A);
  if (!A.Producer) CJKByEncodingName(A, true);
}

void TPDFProducerSelection::SelectStandard14(TPDFFontAnalysis& A) {
  A.StandardIndex = StandardFontIndex(A.FontName);
  const int32_t Index = A.StandardIndex;
  if (Index == 0) return;
  A.Ascent = StandardFontMetrics[size_t(Index)].Ascender;
  A.Descent = StandardFontMetrics[size_t(Index)].Descender;
  if (Index == 13) {
    A.EncodingKind = TPDFEncodingVector::peSymbol;
    A.Names = FillSymbolUnicodeNames(TPDFEncodingVector::peSymbol);
  }
  // Without an encoding of its own ZapfDingbats uses its built-in names,
  // through which every dingbat of the built-in program is reached.
  if (Index == 14 && !A.HasEncodingName) A.Names = FillZapfDingbatsNames();
  if (!InstallFonts) return;
  if (Index == 14) {
    A.FontName = "TRVDingbats";
    A.Producer = LoadDingbats();
  } else {
    A.FontName = StandardFontSubstitutes[size_t(Index)];
    A.Producer = LoadInstalled(A.FontName, 0);
    // A CIDFont so named is drawn by the stand-in like one with a descriptor.
    A.InstalledStandIn = A.Producer && A.Subtype == "CIDFontType0";
  }
}

void TPDFProducerSelection::SelectTrueType(TPDFFontAnalysis& A) {
  const TProgram P = FindProgram(A, {"FontFile2", "FontFile3", "FontFile"});
  A.EmbeddedProgram = P.Stream != nullptr;
  if (!InstallFonts) return;
  std::string Data = P.Stream ? FObjects.Decoded(P.Stream, P.Ref) : std::string();
  if (Data.empty()) {
    CJKByEncodingName(A, true);
    return;
  }
  const TProgramFormat Format = ProgramFormat(Data, P.Key);
  if (Format == TProgramFormat::Type1) {
    A.Producer = LoadType1(A, P, std::move(Data));
    return;
  }
  if (Format == TProgramFormat::CFF) {
    A.Producer = LoadCFF(Data);
    if (!A.HasEncodingName) A.Names = static_cast<TPDFType1Decoder*>(A.Producer.get())->GetEncoding();
    return;
  }
  TPDFTrueTypeRasterizer2* TrueType = nullptr;
  A.Producer = LoadSfnt(std::move(Data), A.FontName, &TrueType);
  if (!A.Producer) A.EmbeddedProgram = false;
  if (!TrueType) return;
  TrueType->SetFlags(A.Flags);
  if (!TrueType->Symbolic()) return;
  // A symbolic program is addressed by code; the Differences then feed only
  // the Unicode table.
  A.CIDNames = true;
  for (int C = 0; C < 256; ++C) A.Names[size_t(C)] = "CID:" + std::to_string(C);
  A.DifferencesSetAside = true;
  if (UsingTextFunnel) {
    ApplyDifferences(A.Names, A.Differences, FObjects.Find);
    A.DifferencesApplied = true;
  }
}

void TPDFProducerSelection::SelectType3(TPDFFontAnalysis& A) {
  if (!InstallFonts) return;
  auto P = std::make_unique<TPDFType3Rasterizer>();
  P->SetOnFindObject(FObjects.Find);
  P->SetOnDecrypt(FObjects.Decrypt);
  P->SetOnEncrypt(FObjects.Encrypt);
  P->LoadFromPDFDict(A.Dict, A.Ref ? A.Ref->ObjNum : 0);
  A.Producer = std::move(P);
}

// ---------------------------------------------------------------- installed fonts

std::unique_ptr<TPDFFontRasterizer> TPDFProducerSelection::LoadDingbats() const {
  auto P = std::make_unique<TPDFTrueTypeRasterizer2>(&FFonts);
  P->Parser().LoadFromString(LoadBuiltInDingbatsFont());
  return P;
}

std::unique_ptr<TPDFFontRasterizer> TPDFProducerSelection::LoadInstalled(const std::string& Name, int32_t Flags,
                                                                         const TPDFCharsetNames* Names,
                                                                         TPDFCharsetWidths* Widths) {
  auto P = std::make_unique<TPDFTrueTypeRasterizer2>(&FFonts);
  MapFontNameToSystemFont(P->Font(), Name, Flags, FFamilies(1));
  P->LoadFromFont();
  if (!P->HasCFFTable()) {
    if (Names && Widths) P->GetWidths(*Names, *Widths);
    return P;
  }
  const std::string_view Data = P->FontData();
  auto D = LoadCFF(P->Parser().TableOffset > 0 ? CFFOfFace(Data, uint64_t(P->Parser().GetCFFDataPosition())) : Data);
  auto& Decoder = static_cast<TPDFType1Decoder&>(*D);
  // The charset names fewer glyphs than the cmap maps (URW's fonts name the
  // no-break space uni00A0, not nbspace, and have no Omega): names missing
  // there reach their glyph through their Unicode value, as a TrueType
  // stand-in's names do.
  if (const int32_t Unicode = P->UnicodeCmap(); Unicode >= 0) {
    const TPDFTTEncodingRecord& Cmap = P->Parser().cmapRecord(Unicode);
    Decoder.SetUnicodeGlyphs(Cmap.Codes, Cmap.GlyfID);
  }
  if (Names && Widths) {
    // The advances are the font's hmtx entries of the glyphs the names reach.
    for (size_t Code = 0; Code < 256; ++Code)
      if (const std::string& Name = (*Names)[Code]; !Name.empty())
        if (const int32_t G = Decoder.GlyphIndexOf(Name); G >= 0) (*Widths)[Code] = P->Parser().GetWidth(G);
  }
  return D;
}

void TPDFProducerSelection::MakeCJKProducer(TPDFFontAnalysis& A, int CharSet, const char* First, const char* Second) {
  auto P = std::make_unique<TPDFSimpleTrueTypeRasterizer>(&FFonts);
  TFontRequest& Font = P->Font();
  Font.CharSet = CharSet;
  const std::vector<std::string>& Families = FFamilies(CharSet);
  std::string Chosen;
  for (const char* Preferred : {First, Second}) {
    for (const std::string& F : Families)
      if (SameTextA(F, Preferred)) {
        Chosen = F;
        break;
      }
    if (!Chosen.empty()) break;
  }
  if (Chosen.empty() && !Families.empty()) Chosen = Families.front();
  if (!Chosen.empty()) Font.Family = Chosen;
  // The last matching suffix decides.
  if (EndsWithA(A.FontName, ",Bold")) Font.Bold = true, Font.Italic = false;
  if (EndsWithA(A.FontName, ",Italic")) Font.Bold = false, Font.Italic = true;
  if (EndsWithA(A.FontName, ",BoldItalic")) Font.Bold = true, Font.Italic = true;
  A.Producer = std::move(P);
}

bool TPDFProducerSelection::CJKByBaseFont(TPDFFontAnalysis& A) {
  const std::string_view Name = A.FontName;
  if (!A.HasBaseFont) return false;
  if (StartsWithA(Name, "HeiseiKakuGo-W5"))
    MakeCJKProducer(A, 128, "MS UI Gothic", "MS Mincho");
  else if (StartsWithA(Name, "HYGoThic-Medium"))
    MakeCJKProducer(A, 129, "Dotum", "HYGoThic-Medium");
  else if (StartsWithA(Name, "STSongStd-Light-Acro"))
    MakeCJKProducer(A, 134, "MS Mincho", "MS UI Gothic");
  else
    return false;
  // The name picks the family only; the CMap still decides how codes reach Unicode.
  CJKByEncodingName(A, false);
  return true;
}

bool TPDFProducerSelection::CJKByEncodingName(TPDFFontAnalysis& A, bool MakeProducer) {
  if (!A.ParentDict) return false;
  const std::optional<std::string> Name =
      A.ParentEncodingName.empty() ? PDFNameOf(FObjects.Entry(A.ParentDict, "Encoding")) : A.ParentEncodingName;
  if (!Name) return false;
  // Vertical CMaps choose as their horizontal twins.
  const std::string_view Base = PredefinedCMapBase(*Name);
  int CharSet = 0;
  const char *First = nullptr, *Second = nullptr;
  if (IsShiftJISCodedCMap(Base)) {
    A.CIDToGIDMap = BuildRKSJUnicodeTable();
    CharSet = 128, First = "MS UI Gothic", Second = "MS Mincho";
  } else if (Base == "GBK-EUC-H") {
    A.CIDToGIDMap = BuildGBKUnicodeTable();
    CharSet = 134, First = "MS Mincho", Second = "MS UI Gothic";
  } else if (Base == "UniGB-UCS2-H" || Base == "UniCNS-UCS2-H" || Base == "UniGB-UTF16-H" ||
             Base == "UniCNS-UTF16-H") {
    A.CIDToGIDMap.clear();
    CharSet = 134, First = "MS Mincho", Second = "MS UI Gothic";
  } else if (Base == "UniJIS-UCS2-H" || Base == "UniJIS-UTF16-H") {
    // Its codes are Unicode already.
    A.CIDToGIDMap.clear();
    CharSet = 128, First = "MS UI Gothic", Second = "MS Mincho";
  } else if (Base == "UniKS-UCS2-H" || Base == "UniKS-UTF16-H") {
    A.CIDToGIDMap.clear();
    CharSet = 129, First = "Dotum", Second = "HYGoThic-Medium";
  } else {
    return false;
  }
  // An installed font draws the text, by code through the table, whatever
  // program the document embeds (one that cannot be read, or is not read).
  A.EmbeddedProgram = false;
  if (MakeProducer) MakeCJKProducer(A, CharSet, First, Second);
  // A vertical CMap draws the installed font's vertical forms.
  if (auto* P = dynamic_cast<TPDFSimpleTrueTypeRasterizer*>(A.Producer.get()); P && IsVerticalCMapName(*Name))
    P->Font().Vertical = true;
  return true;
}

// ---------------------------------------------------------------- fallbacks

void TPDFProducerSelection::RunFallbacks(TPDFFontAnalysis& A) {
  if (!InstallFonts || A.Producer || A.Subtype == "Type0") return;
  // The installed font's vertical forms under a vertical CMap (Identity-V).
  auto Vertical = [&] {
    if (IsVerticalCMapName(A.ParentEncodingName))
      static_cast<TPDFSimpleTrueTypeRasterizer&>(*A.Producer).Font().Vertical = true;
  };
  if (StartsWithA(A.CIDSystemInfo, "Adobe-Japan1-")) {
    A.CIDToGIDMap = BuildJapan1UnicodeTable();
    MakeCJKProducer(A, 128, "MS UI Gothic", "MS Mincho");
    Vertical();
    return;
  }
  // Adobe-GB1 CIDs have a table of their own.
  if (StartsWithA(A.CIDSystemInfo, "Adobe-GB1-")) {
    A.CIDToGIDMap = BuildGB1UnicodeTable();
    MakeCJKProducer(A, 134, "MS Mincho", "MS UI Gothic");
    Vertical();
    return;
  }
  // Korean and traditional Chinese CIDs have no table here; drawn as glyph
  // numbers of an installed Latin font they would show wrong letters, so the
  // text only advances.
  for (const char* Collection : {"Adobe-Korea1-", "Adobe-KR-", "Adobe-CNS1-"})
    if (StartsWithA(A.CIDSystemInfo, Collection)) return;
  // ZapfDingbats with a descriptor but no program: the built-in program.
  if (StandardFontIndex(WithoutSubsetTag(A.FontName)) == 14) {
    if (!A.HasEncodingName) A.Names = FillZapfDingbatsNames();
    A.FontName = "TRVDingbats";
    A.Producer = LoadDingbats();
    return;
  }
  // The widths of the installed font follow the Differences; an installed
  // font with CFF outlines gives its widths as well, so that a font without
  // a Widths array does not lose its advances to the outline format.
  if (!A.DifferencesSetAside && !A.DifferencesApplied) {
    ApplyDifferences(A.Names, A.Differences, FObjects.Find);
    A.DifferencesApplied = true;
  }
  A.Producer = LoadInstalled(A.FontName, A.Flags, &A.Names, &A.Widths);
  A.InstalledStandIn = A.Producer != nullptr;
}

void TPDFProducerSelection::MapStandInCodesByUnicode(TPDFFontAnalysis& A, const TPDFCMap& ToUnicode) const {
  if (!A.InstalledStandIn || !A.Producer) return;
  const std::vector<int32_t> Chars = CMapFirstCharacters(ToUnicode);
  if (std::none_of(Chars.begin(), Chars.end(), [](int32_t C) { return C >= 0; })) return;
  // The stand-in's glyph of a character, 0 when it has none.
  std::function<int32_t(int32_t)> GlyphOf;
  std::vector<uint16_t> ByUnicode;
  if (auto* T = dynamic_cast<TPDFTrueTypeRasterizer2*>(A.Producer.get())) {
    if (const int32_t Record = T->UnicodeCmap(); Record >= 0) {
      // Read once into a table: a ToUnicode map may cover every code.
      const TPDFTTEncodingRecord& Cmap = T->Parser().cmapRecord(Record);
      ByUnicode.assign(65536, 0);
      std::vector<bool> Seen(65536, false);
      for (size_t K = 0; K < std::min(Cmap.Codes.size(), Cmap.GlyfID.size()); ++K)
        if (!Seen[Cmap.Codes[K]]) Seen[Cmap.Codes[K]] = true, ByUnicode[Cmap.Codes[K]] = Cmap.GlyfID[K];
      GlyphOf = [&ByUnicode](int32_t U) { return U <= 0xFFFF ? int32_t(ByUnicode[size_t(U)]) : 0; };
    } else {
      GlyphOf = [T](int32_t U) {
        if (U > 0xFFFF) return 0;
        char Name[8];
        std::snprintf(Name, sizeof Name, "U+%04X", unsigned(U));
        return T->GlyphIndexOfName(Name);
      };
    }
  } else if (auto* D = dynamic_cast<TPDFType1Decoder*>(A.Producer.get())) {
    GlyphOf = [D](int32_t U) {
      if (U > 0xFFFF || (U >= 0xD800 && U <= 0xDFFF)) return 0;
      // Its glyph-list name in the charset, else the cmap's glyph of the value.
      std::string Name;
      if (UnicodeToGlyphName(uint16_t(U), Name))
        if (const int32_t G = D->GlyphIndexOf(Name); G >= 0) return G;
      char Uni[8];
      std::snprintf(Uni, sizeof Uni, "uni%04X", unsigned(U));
      return std::max(D->GlyphIndexOf(Uni), 0);
    };
  } else {
    return;
  }
  const std::string Old = std::move(A.CIDToGIDMap);
  const size_t Count = std::min<size_t>(std::max(Chars.size(), Old.size() / 2), 65536);
  A.CIDToGIDMap.assign(2 * Count, '\0');
  for (size_t Code = 0; Code < Count; ++Code) {
    uint32_t G = uint32_t(Code);
    if (Code < Chars.size() && Chars[Code] >= 0)
      G = uint32_t(GlyphOf(Chars[Code]));
    else if (2 * Code + 1 < Old.size())
      G = uint32_t(uint8_t(Old[2 * Code])) << 8 | uint8_t(Old[2 * Code + 1]);
    A.CIDToGIDMap[2 * Code] = char(G >> 8);
    A.CIDToGIDMap[2 * Code + 1] = char(G);
  }
}

// The standard font whose widths a font without /Widths and without a
// program of its own advances by.
static int32_t SubstituteStandardIndex(const TPDFFontAnalysis& A) {
  const std::string_view Name = WithoutSubsetTag(A.FontName);
  if (const int32_t Index = StandardFontIndex(Name)) return Index;
  // Whatever installed outline draws it, the advances are those of the
  // standard font the descriptor's flags point to (ISO 32000-1 9.6.2.1,
  // 9.8.2): fixed pitch (1) Courier, serif (2) Times, else Helvetica; italic
  // (64) and force bold (2^18) pick the style. A font without a descriptor
  // counts as serif.
  const int32_t Flags = A.Descriptor ? A.Flags : 2;
  const bool Bold = (Flags & (1 << 18)) != 0;
  const bool Italic = (Flags & 64) != 0;
  if (Flags & 1) return Bold ? (Italic ? 3 : 2) : (Italic ? 4 : 1);
  if (Flags & 2) return Bold ? (Italic ? 12 : 10) : (Italic ? 11 : 9);
  return Bold ? (Italic ? 7 : 6) : (Italic ? 8 : 5);
}

// A code a font names .notdef (Differences that take its glyph away) has no
// standard width of its own: it advances by the standard width of the glyph
// the code has in the font's built-in encoding, as pdftoppm and mutool
// advance it (a space named .notdef moves by the space's width, not by that
// of an unknown glyph). Codes the built-in encoding leaves empty keep theirs.
static void NotdefByBuiltInEncoding(int32_t Index, const TPDFCharsetNames& Names, TPDFCharsetWidths& Widths) {
  if (Index < 1 || Index > 13) return;  // ZapfDingbats goes by code anyway
  const TPDFCharsetNames BuiltIn =
      FillEncodingNames(Index == 13 ? TPDFEncodingVector::peSymbol : TPDFEncodingVector::peStandard);
  TPDFCharsetWidths Standard = Widths;
  GetStandardFontWidths(Index, BuiltIn, Standard);
  for (size_t Code = 0; Code < 256; ++Code)
    if (Names[Code] == ".notdef" && !BuiltIn[Code].empty() && BuiltIn[Code] != ".notdef")
      Widths[Code] = Standard[Code];
}

void TPDFProducerSelection::ApplySubstituteWidths(TPDFFontAnalysis& A) const {
  if (A.FontName == "TRVDingbats") return;  // the built-in program's own
  const int32_t Index = SubstituteStandardIndex(A);
  if (Index > 12) {
    A.StandardIndex = Index;
    ApplyStandardWidths(A);
    return;
  }
  for (size_t Code = 0; Code < 256; ++Code)
    if (const int Row = StandardGlyphIndex(A.Names[Code]); Row > 0)
      A.Widths[Code] = StandardLatinWidth(Index, Row - 1);
  NotdefByBuiltInEncoding(Index, A.Names, A.Widths);
}

void TPDFProducerSelection::ApplyStandardWidths(TPDFFontAnalysis& A) const {
  const int32_t Index = A.StandardIndex;
  if (Index < 1 || Index > 14) return;
  if (Index == 13) {
    // Symbol's glyphs carry Unicode names; its widths go by its glyph names.
    TPDFCharsetNames Names = FillEncodingNames(TPDFEncodingVector::peSymbol);
    if (!A.DifferencesSetAside) ApplyDifferences(Names, A.Differences, FObjects.Find);
    GetStandardFontWidths(13, Names, A.Widths);
    NotdefByBuiltInEncoding(13, Names, A.Widths);
    return;
  }
  GetStandardFontWidths(Index, A.Names, A.Widths);
  NotdefByBuiltInEncoding(Index, A.Names, A.Widths);
}

}  // namespace kfv
