#include "engine/fonts/font_collection.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/core/object_parser.h"
#include "engine/fonts/cmap_text.h"
#include "engine/fonts/font_producer_selection.h"
#include "engine/fonts/installed_font_mapping.h"
#include "engine/platform/installed_fonts.h"
#include "resources/builtin_resources.h"

namespace kfv {

namespace {

// A CIDToGIDMap holds two bytes for each of the 65,536 CIDs at most.
constexpr size_t MaxCIDToGIDMapBytes = 131072;

bool IsCIDFont(const std::string& Subtype) { return Subtype == "CIDFontType0" || Subtype == "CIDFontType2"; }

// The encodings a name selects.
bool EncodingOfName(std::string_view Name, TPDFEncodingVector& Kind) {
  if (Name == "StandardEncoding")
    Kind = TPDFEncodingVector::peStandard;
  else if (Name == "MacRomanEncoding")
    Kind = TPDFEncodingVector::peMacRoman;
  else if (Name == "WinAnsiEncoding")
    Kind = TPDFEncodingVector::peWinAnsi;
  else if (Name == "PDFDocEncoding")
    Kind = TPDFEncodingVector::pePDFDoc;
  else if (Name == "MacExpertEncoding")
    Kind = TPDFEncodingVector::peMacExpertEncoding;
  else
    return false;
  return true;
}

// Descriptor values may be written in em units: an integer part within -1..1
// means the number is taken in thousandths.
double EmValue(const TPDFNumeric* N) {
  const int32_t I = N->AsInteger();
  return (I >= -1 && I <= 1) ? N->AsDouble() * 1000 : double(I);
}

// Shift-JIS and GBK strings mix one- and two-byte codes.
// (EUC-JP and JIS codes are given as their Shift-JIS twins.)
bool IsMixedByteCMap(std::string_view Name) {
  return IsShiftJISCodedCMap(Name) || PredefinedCMapBase(Name) == "GBK-EUC-H";
}

// The code-to-CID map of a mixed-byte CMap.
const TToravelPDFLibraryCMap* CodeToCIDMap(std::string_view Name) {
  const std::string_view Base = PredefinedCMapBase(Name);
  if (Base == "90msp-RKSJ-H") return &PredefinedCMap(Res90mspRKSJH);
  if (IsShiftJISCodedCMap(Base)) return &PredefinedCMap(Res90msRKSJH);
  if (Base == "GBK-EUC-H") return &PredefinedCMap(ResGBKEUCH);
  return nullptr;
}

// The (code, CID) pairs of a predefined CMap, codes 0..65535 ascending (the
// first section holding a code decides, as in a code list); built once per map.
const std::vector<std::pair<uint32_t, int32_t>>& CodeCIDsOf(const TToravelPDFLibraryCMap& Map) {
  static std::mutex Lock;
  static std::map<const TToravelPDFLibraryCMap*, std::vector<std::pair<uint32_t, int32_t>>> Lists;
  const std::lock_guard<std::mutex> Guard(Lock);
  auto [It, Fresh] = Lists.try_emplace(&Map);
  if (!Fresh) return It->second;
  std::vector<std::pair<uint32_t, int32_t>> Pairs;
  std::vector<bool> Taken(65536, false);
  for (int32_t I = 0; I < Map.SectionCount(); ++I) {
    const TToravelPDFLibraryCMapSection& S = Map.Section(I);
    for (const uint32_t Code : S.Inputs)
      if (Code < Taken.size() && !Taken[Code]) {
        Taken[Code] = true;
        Pairs.emplace_back(Code, S.GetMappingToWord(Code));
      }
  }
  std::sort(Pairs.begin(), Pairs.end());
  It->second = std::move(Pairs);
  return It->second;
}

// The CMap a CMap text uses ("/Name usecmap"); empty when none.
std::string UsedCMapName(std::string_view Text) {
  const size_t Use = Text.find("usecmap");
  if (Use == std::string_view::npos) return {};
  size_t End = Use;
  while (End > 0 && IsPDFWhitespace(uint8_t(Text[End - 1]))) --End;
  size_t Begin = End;
  while (Begin > 0 && !IsPDFWhitespace(uint8_t(Text[Begin - 1])) && !IsPDFDelimiter(uint8_t(Text[Begin - 1]))) --Begin;
  if (Begin == 0 || Text[Begin - 1] != '/') return {};
  return std::string(Text.substr(Begin, End - Begin));
}

// A box of four numbers: Left llx, Top ury, Right urx, Bottom lly.
std::optional<TPDFFontBound> BoxOf(const TPDFArray* Box, const TPDFFindObjectEvent& Find) {
  if (!Box || Box->Count() != 4) return std::nullopt;
  double V[4];
  for (int32_t I = 0; I < 4; ++I) {
    const auto N = PDFNumberOf(PDFItem(Box, I, Find));
    if (!N) return std::nullopt;
    V[I] = *N;
  }
  return TPDFFontBound{PDFRoundToInt32(V[0]), PDFRoundToInt32(V[3]), PDFRoundToInt32(V[2]), PDFRoundToInt32(V[1])};
}

}  // namespace

TPDFFontCollectionData::TPDFFontCollectionData() : Encoding(FillEncodingNames(TPDFEncodingVector::peStandard)) {}
TPDFFontCollectionData::~TPDFFontCollectionData() = default;

TPDFFontCollection::TPDFFontCollection(TInstalledFonts* Fonts) : FFonts(Fonts) {}
TPDFFontCollection::~TPDFFontCollection() = default;

// ---------------------------------------------------------------- selecting a font

void TPDFFontCollection::GetFontData(TPDFIndRef* Ref) {
  if (!Ref) return;
  const int32_t Index = IndexOfObjNum(Ref->ObjNum);
  if (Index >= 0) {
    FFoundFontData = FFontData[size_t(Index)].get();
    return;
  }
  AnalyseFont(Ref, nullptr);
  FFontData.back()->ObjNum = Ref->ObjNum;
  RebuildObjNumIndex();
  FFoundFontData = FFontData.back().get();
}

void TPDFFontCollection::FastGetFontData(int32_t ObjNum) {
  const int32_t Index = IndexOfObjNum(ObjNum);
  if (Index >= 0) FFoundFontData = FFontData[size_t(Index)].get();
}

void TPDFFontCollection::GetFontDataFromDict(TPDFDictionary* Dict) {
  // Text showing selects the font again at every Tf and Q: a dictionary
  // written the same way in this file is the same font.
  std::string Key;
  if (Dict) {
    Key = Dict->OutputText();
    if (auto It = FDirectFonts.find(Key); It != FDirectFonts.end()) {
      FFoundFontData = It->second;
      return;
    }
  }
  AnalyseFont(Dict, nullptr);
  FFoundFontData = FFontData.back().get();
  if (Dict) FDirectFonts.emplace(std::move(Key), FFoundFontData);
}

void TPDFFontCollection::RebuildObjNumIndex() {
  std::vector<std::pair<int32_t, int32_t>> Pairs;
  Pairs.reserve(FFontData.size());
  for (size_t I = 0; I < FFontData.size(); ++I) Pairs.emplace_back(FFontData[I]->ObjNum, int32_t(I));
  std::sort(Pairs.begin(), Pairs.end());
  FMapObjNum.resize(Pairs.size());
  FMapIndex.resize(Pairs.size());
  for (size_t I = 0; I < Pairs.size(); ++I) {
    FMapObjNum[I] = Pairs[I].first;
    FMapIndex[I] = Pairs[I].second;
  }
}

int32_t TPDFFontCollection::IndexOfObjNum(int32_t ObjNum) const {
  const auto It = std::lower_bound(FMapObjNum.begin(), FMapObjNum.end(), ObjNum);
  if (It == FMapObjNum.end() || *It != ObjNum) return -1;
  return FMapIndex[size_t(It - FMapObjNum.begin())];
}

const std::vector<std::string>& TPDFFontCollection::Families(int CharSet) {
  auto It = FFamilies.find(CharSet);
  if (It != FFamilies.end()) return It->second;
  TInstalledFonts& Fonts = FFonts ? *FFonts : SystemInstalledFonts();
  std::vector<std::string> List = Fonts.Families(CharSet);
  // Sorted first, so that names equal but for letter case meet and stay once.
  std::stable_sort(List.begin(), List.end(),
                   [](const std::string& A, const std::string& B) { return CompareTextA(A, B) < 0; });
  List.erase(
      std::unique(List.begin(), List.end(), [](const std::string& A, const std::string& B) { return SameTextA(A, B); }),
      List.end());
  return FFamilies.emplace(CharSet, std::move(List)).first->second;
}

// ---------------------------------------------------------------- code lists and Unicode

void TPDFFontCollection::GetCodeList(std::string_view Text, TBrakaPDFCodeList& CodeList,
                                     std::vector<bool>* WordSpaces) const {
  CodeList.clear();
  if (WordSpaces) WordSpaces->clear();
  const TPDFFontCollectionData* F = FFoundFontData;
  if (!F || Text.empty()) return;
  // Codes of two bytes or more are never a word space.
  auto Done = [&] {
    if (WordSpaces) WordSpaces->resize(CodeList.size(), false);
  };
  if (F->EmbeddedCMap) {
    F->EmbeddedCMap->CIDs(Text, CodeList, WordSpaces);
    return;
  }
  if (IsMixedByteCMap(F->CIDEncoding)) {
    PredefinedCMapCodeList(F->CIDEncoding, Text, CodeList);
    // A two-byte code starts above 0x80, so code 32 is the single byte.
    if (WordSpaces)
      for (int32_t Code : CodeList) WordSpaces->push_back(Code == 32);
    if (F->CodeToCID)
      for (int32_t& Code : CodeList) Code = F->CodeToCID->GetMappingToWord(0, uint32_t(Code));
    return;
  }
  if (F->SingleByteCMap) {
    CodeList.reserve(Text.size());
    for (char C : Text) CodeList.push_back(uint8_t(C));
    if (WordSpaces)
      for (char C : Text) WordSpaces->push_back(C == ' ');
    return;
  }
  // A predefined CMap splits by its name when no ToUnicode does; an
  // embedded CMap without a code space falls through to byte pairs. UTF-16
  // codes (a surrogate pair is one code) split by the CMap whatever else.
  if ((F->DisplayCS2.empty() && !F->CIDSystemInfo.empty() && !F->CIDEncoding.empty()) ||
      IsUnicodeCMap(F->CIDEncoding)) {
    PredefinedCMapCodeList(F->CIDEncoding, Text, CodeList);
    return Done();
  }
  CodeList.reserve(Text.size() / 2);
  for (size_t I = 0; I + 1 < Text.size(); I += 2) CodeList.push_back(uint8_t(Text[I]) << 8 | uint8_t(Text[I + 1]));
  Done();
}

std::u16string TPDFFontCollection::GetWideMap(int32_t CharCode) const {
  const TPDFFontCollectionData* F = FFoundFontData;
  if (!F) return {};
  std::u16string Text;
  if (F->IsComposite) {
    if (!F->DisplayCS2.empty()) {
      if (CharCode >= 0) CMapTargetText(F->DisplayCS2, uint32_t(CharCode), Text);
      return Text;
    }
    if (F->CIDSystemInfo.empty() || CharCode < 0) return {};
    Text = PredefinedCMapToUnicode(F->CIDEncoding, F->CIDSystemInfo, uint32_t(CharCode));
    if (Text.empty() && CharCode <= 0xFFFF) Text.assign(1, char16_t(CharCode));
    return Text;
  }
  if (CharCode < 0 || CharCode > 255) return {};
  Text = F->DisplayCSW[size_t(CharCode)];
  if (Text.empty()) Text.assign(1, char16_t(CharCode));
  return Text;
}

// ---------------------------------------------------------------- analysis

void TPDFFontCollection::AnalyseFont(TPDFObject* RefOrDict, TPDFDictionary* ParentDict) {
  Analyse(RefOrDict, ParentDict, nullptr);
}

bool TPDFFontCollection::Analyse(TPDFObject* RefOrDict, TPDFDictionary* ParentDict, TPDFIndRef* ParentHolder,
                                 std::string_view ParentEncoding) {
  TPDFFontAnalysis A;
  A.ParentDict = ParentDict;
  A.ParentEncodingName = ParentEncoding;
  A.Dict = PDFCast<TPDFDictionary>(FObjects.Resolve(RefOrDict, A.Ref));
  A.Holder = A.Ref ? A.Ref : ParentHolder;
  TPDFFontCollectionData* Descendant = nullptr;
  bool DescendantEmbeds = false;
  if (A.Dict) {
    try {
      TPDFProducerSelection Selection(
          FObjects, FFonts ? *FFonts : SystemInstalledFonts(),
          [this](int CharSet) -> const std::vector<std::string>& { return Families(CharSet); });
      Selection.InstallFonts = InstallFonts;
      Selection.UsingTextFunnel = UsingTextFunnel;
      A.Subtype = PDFNameOf(FObjects.Entry(A.Dict, "Subtype")).value_or("");
      A.Descriptor = PDFCast<TPDFDictionary>(FObjects.Entry(A.Dict, "FontDescriptor"));
      if (const auto W = PDFNumberOf(FObjects.Entry(A.Descriptor, "MissingWidth"))) {
        A.MissingWidth = *W;
        A.Widths.fill(*W);
      }
      if (const auto Name = PDFNameOf(FObjects.Entry(A.Dict, "BaseFont"))) {
        A.FontName = *Name;
        A.HasBaseFont = true;
      }
      ReadEncoding(A);
      if (const auto Box = BoxOf(PDFCast<TPDFArray>(FObjects.Entry(A.Dict, "FontBBox")), FObjects.Find)) A.Bound = *Box;
      if (A.Subtype == "Type0") {
        // Only a descendant CIDFont is analysed, and only one level deep.
        TPDFIndRef* ArrayRef = nullptr;
        const TPDFArray* Fonts = PDFCast<TPDFArray>(FObjects.Entry(A.Dict, "DescendantFonts", ArrayRef));
        if (!ParentDict && Fonts && Fonts->Count() == 1) {
          TPDFObject* Item = Fonts->GetItem(0);
          const TPDFDictionary* D = PDFCast<TPDFDictionary>(FObjects.Resolve(Item));
          if (D && D != A.Dict && IsCIDFont(PDFNameOf(FObjects.Entry(D, "Subtype")).value_or(""))) {
            DescendantEmbeds = Analyse(Item, A.Dict, ArrayRef ? ArrayRef : A.Holder, A.Type0EncodingName);
            Descendant = FFontData.back().get();
          }
        }
      } else {
        ReadDescriptorMetrics(A);
        Selection.SelectProducer(A);
        if (IsCIDFont(A.Subtype)) ReadCIDSystemInfo(A);
        Selection.RunFallbacks(A);
        if (!A.DifferencesSetAside && !A.DifferencesApplied) ApplyDifferences(A.Names, A.Differences, FObjects.Find);
        A.DifferencesApplied = true;
        // A standard font that embeds its program but gives no /Widths
        // advances by its standard widths, as it does without a descriptor;
        // a simple font without a program and without /Widths advances by
        // the standard font its name or flags point to, not by the widths
        // of the installed font that stands in for it.
        if (A.StandardIndex == 0 && !IsCIDFont(A.Subtype) && A.Subtype != "Type3" &&
            !PDFCast<TPDFArray>(FObjects.Entry(A.Dict, "Widths"))) {
          if (!A.EmbeddedProgram && A.Producer)
            Selection.ApplySubstituteWidths(A);
          else if (A.EmbeddedProgram && A.Subtype == "Type1")
            A.StandardIndex = StandardFontIndex(A.FontName);
        }
        Selection.ApplyStandardWidths(A);
        if (IsCIDFont(A.Subtype))
          ReadCIDFontData(A);
        else
          ReadWidths(A);
        // Under an identity CMap the codes of a CIDFont that embeds nothing
        // are glyph numbers of a font this machine lacks; the text that the
        // parent's ToUnicode gives them picks the stand-in's glyphs.
        const std::string CMapName = !A.ParentEncodingName.empty() || !ParentDict
                                         ? A.ParentEncodingName
                                         : PDFNameOf(FObjects.Entry(ParentDict, "Encoding")).value_or("");
        if (IsCIDFont(A.Subtype) && A.InstalledStandIn && ParentDict &&
            (CMapName == "Identity-H" || CMapName == "Identity-V"))
          if (const auto Text = FObjects.DecodedEntry(ParentDict, "ToUnicode")) {
            TPDFCMap ToUnicode;
            ParseToUnicodeText(*Text, ToUnicode);
            Selection.MapStandInCodesByUnicode(A, ToUnicode);
          }
      }
    } catch (const std::exception&) {
      // A font that cannot be analysed keeps what was read and draws nothing.
      A.Producer.reset();
    }
  }
  TPDFFontCollectionData* Entry = Descendant;
  if (!Entry) Entry = AppendEntry(A);
  if (A.Subtype == "Type0") {
    Entry->ObjNum = A.Ref ? A.Ref->ObjNum : 0;
    Entry->IsComposite = true;
    Entry->CIDEncoding = A.Type0EncodingName;
    Entry->SingleByteCMap = A.OneByte;
    Entry->CodeToCID = DescendantEmbeds ? CodeToCIDMap(Entry->CIDEncoding) : nullptr;
    // Shift-JIS or GBK codes shown as they are (an installed font draws them
    // by code) still advance by the widths W gives their CIDs.
    if (const TToravelPDFLibraryCMap* Map = CodeToCIDMap(Entry->CIDEncoding);
        Map && !Entry->CodeToCID && Entry->CIDWidths)
      Entry->CIDWidths->KeyByCode(CodeCIDsOf(*Map));
    // Unicode codes drawn by an installed font likewise, through the CID of
    // the collection that the code's character has.
    const std::string& System = Entry->CIDSystemInfo;
    if (IsUnicodeCMap(Entry->CIDEncoding) && !DescendantEmbeds && Entry->CIDWidths &&
        UnicodeToCollectionCID(System, 0x3042) >= 0)
      Entry->CIDWidths->KeyByCode([&System](uint32_t Code) { return UnicodeToCollectionCID(System, Code); });
    Entry->EmbeddedCMap = std::move(A.EmbeddedCMap);
  }
  try {
    BuildUnicodeTables(A, *Entry);
  } catch (const std::exception&) {
    Entry->DisplayCS2.clear();
  }
  return A.EmbeddedProgram;
}

void TPDFFontCollection::ReadEncoding(TPDFFontAnalysis& A) {
  TPDFIndRef* Ref = nullptr;
  TPDFObject* E = FObjects.Entry(A.Dict, "Encoding", Ref);
  if (const auto Name = PDFNameOf(E)) {
    A.HasEncoding = true;
    A.HasEncodingName = EncodingOfName(*Name, A.EncodingKind);
    A.Type0EncodingName = *Name;
  } else if (const TPDFDictionary* D = PDFCast<TPDFDictionary>(E)) {
    A.HasEncoding = true;
    if (const auto Base = PDFNameOf(FObjects.Entry(D, "BaseEncoding")))
      A.HasEncodingName = EncodingOfName(*Base, A.EncodingKind);
    A.Differences = PDFCast<TPDFArray>(FObjects.Entry(D, "Differences"));
  } else if (TPDFStream* S = PDFCast<TPDFStream>(E)) {
    // An embedded CMap: its code space and CIDs.
    A.HasEncoding = true;
    const std::string Text = FObjects.Decoded(S, Ref);
    TPDFCMap Map;
    ParseCMapText(Text, Map, A.OneByte);
    A.EmbeddedCMap = std::make_unique<TPDFEmbeddedCMap>();
    if (!A.EmbeddedCMap->Load(Text)) {
      A.EmbeddedCMap.reset();
      // Without a code space of its own it takes that of the predefined CMap
      // it uses (ISO 32000-1, 9.7.5.3), and is read as that CMap.
      TBrakaPDFCodeList None;
      if (std::string Base = UsedCMapName(Text); PredefinedCMapCodeList(Base, {}, None)) A.Type0EncodingName = Base;
    } else if (const TPDFNumeric* Mode = PDFCast<TPDFNumeric>(FObjects.Entry(S->Dictionary(), "WMode"))) {
      A.EmbeddedCMap->SetWMode(Mode->AsInteger() == 1 ? 1 : 0);
    }
  }
  A.Names = FillEncodingNames(A.EncodingKind);
}

void TPDFFontCollection::ReadDescriptorMetrics(TPDFFontAnalysis& A) {
  const TPDFDictionary* D = A.Descriptor;
  const bool TrueType = A.Subtype == "TrueType" || A.Subtype == "CIDFontType2";
  const bool Type1 = A.Subtype == "Type1" || A.Subtype == "MMType1" || A.Subtype == "CIDFontType0";
  if (!D || !(TrueType || Type1)) return;
  auto Em = [&](std::string_view Key, double& Value) {
    if (const TPDFNumeric* N = PDFCast<TPDFNumeric>(FObjects.Entry(D, Key))) Value = EmValue(N);
  };
  Em("Ascent", A.Ascent);
  Em("Descent", A.Descent);
  A.Flags = PDFEntryInteger(D, "Flags", 0, FObjects.Find);
  if (TrueType) {
    Em("CapHeight", A.CapHeight);
    if (A.Ascent < A.Descent) {
      A.Ascent = A.CapHeight - A.Ascent;
      A.Descent = -A.Descent;
    }
  } else if (const auto Box = BoxOf(PDFCast<TPDFArray>(FObjects.Entry(D, "FontBBox")), FObjects.Find)) {
    A.Bound = *Box;
  }
}

void TPDFFontCollection::ReadWidths(TPDFFontAnalysis& A) {
  const auto First = PDFIntegerOf(FObjects.Entry(A.Dict, "FirstChar"));
  const auto Last = PDFIntegerOf(FObjects.Entry(A.Dict, "LastChar"));
  if (!First || !Last) return;
  A.FirstChar = *First;
  A.LastChar = std::min(*Last, 255);
  const TPDFArray* W = PDFCast<TPDFArray>(FObjects.Entry(A.Dict, "Widths"));
  if (!W) return;
  A.Widths.fill(A.MissingWidth);
  const int64_t From = std::max<int64_t>(0, -int64_t(A.FirstChar));
  for (int64_t I = From; I < W->Count(); ++I) {
    const int64_t Code = int64_t(A.FirstChar) + I;
    if (Code > A.LastChar) break;
    A.Widths[size_t(Code)] = PDFNumberOf(PDFItem(W, int32_t(I), FObjects.Find)).value_or(0.0);
  }
}

void TPDFFontCollection::ReadCIDFontData(TPDFFontAnalysis& A) {
  const auto DW = PDFIntegerOf(FObjects.Entry(A.Dict, "DW"));
  A.CIDWidths = std::make_unique<TPDFCIDWidths>();
  A.CIDWidths->SetDefault(DW.value_or(1000));
  A.CIDWidths->ParseW(PDFCast<TPDFArray>(FObjects.Entry(A.Dict, "W")), FObjects.Find);
  if (const TPDFArray* DW2 = PDFCast<TPDFArray>(FObjects.Entry(A.Dict, "DW2")); DW2 && DW2->Count() == 2) {
    const auto V = PDFIntegerOf(PDFItem(DW2, 0, FObjects.Find));
    const auto W1 = PDFIntegerOf(PDFItem(DW2, 1, FObjects.Find));
    if (V && W1) {
      A.DW2_v = *V;
      A.DW2_w1 = *W1;
    }
  }
  if (A.Subtype == "CIDFontType2" || A.GlyphsByIndex) {
    TPDFIndRef* Ref = nullptr;
    if (TPDFStream* S = FObjects.EntryStream(A.Dict, "CIDToGIDMap", Ref)) {
      A.CIDToGIDMap = FObjects.Decoded(S, Ref);
      if (A.CIDToGIDMap.size() > MaxCIDToGIDMapBytes) A.CIDToGIDMap.resize(MaxCIDToGIDMapBytes);
    }
  }
}

void TPDFFontCollection::ReadCIDSystemInfo(TPDFFontAnalysis& A) {
  TPDFIndRef* Ref = nullptr;
  const TPDFDictionary* Info = PDFCast<TPDFDictionary>(FObjects.Entry(A.Dict, "CIDSystemInfo", Ref));
  if (!Info) return;
  TPDFIndRef* Holder = Ref ? Ref : A.Holder;
  auto Text = [&](std::string_view Key) -> std::string {
    if (auto S = FObjects.PlainString(Info, Key, Holder)) return *S;
    return PDFNameOf(FObjects.Entry(Info, Key)).value_or("");
  };
  std::string System = Text("Registry");
  System += "-";
  System += Text("Ordering");
  System += "-";
  if (const auto N = PDFIntegerOf(FObjects.Entry(Info, "Supplement"))) System += std::to_string(*N);
  A.CIDSystemInfo = std::move(System);
}

TPDFFontCollectionData* TPDFFontCollection::AppendEntry(TPDFFontAnalysis& A) {
  auto E = std::make_unique<TPDFFontCollectionData>();
  E->ObjNum = A.Ref ? A.Ref->ObjNum : 0;
  E->Widths = A.Widths;
  E->DW2_v = A.DW2_v;
  E->DW2_w1 = A.DW2_w1;
  E->FontName = A.FontName;
  E->Rasterizer = std::move(A.Producer);
  E->Encoding = A.Names;
  E->CIDWidths = std::move(A.CIDWidths);
  E->Ascent = A.Ascent;
  E->Descent = A.Descent;
  E->Bound = A.Bound;
  E->FirstChar = A.FirstChar;
  E->LastChar = A.LastChar;
  E->CIDToGIDMap = std::move(A.CIDToGIDMap);
  E->CIDSystemInfo = A.CIDSystemInfo;
  FFontData.push_back(std::move(E));
  return FFontData.back().get();
}

void TPDFFontCollection::BuildUnicodeTables(TPDFFontAnalysis& A, TPDFFontCollectionData& Entry) {
  std::optional<std::string> ToUnicode;
  if (A.Dict) ToUnicode = FObjects.DecodedEntry(A.Dict, "ToUnicode");
  bool OneByte = false;
  if (ToUnicode) {
    ParseCMapText(*ToUnicode, Entry.DisplayCS2, OneByte);
    if (Entry.IsComposite || A.CIDNames) {
      // A named CMap fixes how shown strings split into codes (ISO 32000-1,
      // 9.7.5.2); ToUnicode only maps codes to text, whatever its code space.
      if (!Entry.SingleByteCMap && Entry.CIDEncoding.empty()) Entry.SingleByteCMap = OneByte;
    } else {
      Entry.SingleByteCMap = OneByte;
    }
    Entry.DisplayCSW = GlyphNamesToUnicode(Entry.Encoding);
    ApplyToUnicodeToCharset(Entry.DisplayCS2, Entry.DisplayCSW);
    return;
  }
  if ((Entry.IsComposite || A.CIDNames) && A.DifferencesSetAside) {
    TPDFCharsetNames Names = FillEncodingNames(A.EncodingKind);
    ApplyDifferences(Names, A.Differences, FObjects.Find);
    Entry.DisplayCSW = GlyphNamesToUnicode(Names);
    return;
  }
  Entry.DisplayCSW = GlyphNamesToUnicode(Entry.Encoding);
}

}  // namespace kfv
