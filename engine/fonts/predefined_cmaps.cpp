/*
 * Keeps CMaps in a compact binary form of sections. Each section has one code size, one target
 * size, ascending input codes and a parallel string of fixed-size targets, stored as little-endian
 * headers, delta-coded codes and raw targets. Seven built-in CMaps are decompressed from resources
 * on first use and shared across the process. Built on them, text under a predefined CMap is split
 * into codes (EUC-H and H through Shift-JIS), and codes become CIDs and Unicode. Unicode maps back
 * to a preferred CID of Adobe-Japan1 or Adobe-GB1, and 65536-entry big-endian Unicode tables are
 * built.
 */
#include "engine/fonts/predefined_cmaps.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "engine/core/stream_filters.h"
#include "engine/core/streams.h"
#include "resources/builtin_resources.h"

namespace kfv {

namespace {

// Little-endian, as is every count and size of the stored form.
bool ReadU32(TStream& S, uint32_t& Value) {
  uint8_t B[4];
  if (!S.ReadBuffer(B, 4)) return false;
  Value = uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24;
  return true;
}

void WriteLE(TStream& S, uint32_t Value, int Width) {
  uint8_t B[4];
  for (int I = 0; I < Width; ++I) B[I] = uint8_t(Value >> (8 * I));
  S.WriteBuffer(B, Width);
}

// One-byte codes are stored with one-byte deltas and two-byte codes with two; every other size
// uses four. SaveToStream and LoadFromStream both take the width from here, so they agree.
int DeltaWidth(uint32_t InputSize) { return InputSize == 1 ? 1 : InputSize == 2 ? 2 : 4; }

}  // namespace

// ---------------------------------------------------------------- section

bool TToravelPDFLibraryCMapSection::LoadFromStream(TStream& InputStream) {
  Inputs.clear();
  Targets.clear();
  uint32_t Count = 0;
  // The layout is InputSize, TargetSize and Count (four bytes each), then Count deltas of
  // DeltaWidth bytes, then Count times TargetSize target bytes. False means the data ran short,
  // and the caller stops reading sections.
  if (!ReadU32(InputStream, InputSize) || !ReadU32(InputStream, TargetSize) || !ReadU32(InputStream, Count))
    return false;
  // Sizes or a count past these limits leave the section empty yet report it complete; InputSize
  // and TargetSize keep the values read.
  if (InputSize > 4 || TargetSize > 64 || Count > 65535) return true;
  const int W = DeltaWidth(InputSize);
  std::string Deltas = InputStream.ReadString(int64_t(Count) * W);
  if (Deltas.size() != size_t(Count) * size_t(W)) return false;
  Targets = InputStream.ReadString(int64_t(Count) * TargetSize);
  if (Targets.size() != size_t(Count) * TargetSize) {
    Targets.clear();
    return false;
  }
  Inputs.resize(Count);
  // Each input is the running sum of the deltas: deltas 5, 1, 3 give codes 5, 6, 9. Nonzero deltas
  // therefore yield the ascending order that IndexOf's binary search needs.
  uint32_t Sum = 0;
  for (uint32_t I = 0; I < Count; ++I) {
    uint32_t D = 0;
    for (int K = 0; K < W; ++K) D |= uint32_t(uint8_t(Deltas[size_t(I) * W + K])) << (8 * K);
    Sum += D;
    Inputs[I] = Sum;
  }
  return true;
}

void TToravelPDFLibraryCMapSection::SaveToStream(TStream& OutputStream) const {
  WriteLE(OutputStream, InputSize, 4);
  WriteLE(OutputStream, TargetSize, 4);
  WriteLE(OutputStream, uint32_t(Inputs.size()), 4);
  // The first delta is the first code itself, since Prev starts at 0. Inputs must already be
  // ascending for the differences to rebuild it.
  uint32_t Prev = 0;
  for (uint32_t Code : Inputs) {
    WriteLE(OutputStream, Code - Prev, DeltaWidth(InputSize));
    Prev = Code;
  }
  OutputStream.WriteString(Targets);
}

int32_t TToravelPDFLibraryCMapSection::IndexOf(uint32_t Code) const {
  const auto It = std::lower_bound(Inputs.begin(), Inputs.end(), Code);
  if (It == Inputs.end() || *It != Code) return -1;
  return int32_t(It - Inputs.begin());
}

bool TToravelPDFLibraryCMapSection::ContainsCode(uint32_t Code) const { return IndexOf(Code) >= 0; }

uint16_t TToravelPDFLibraryCMapSection::GetMappingToWord(uint32_t Code) const {
  const int32_t I = IndexOf(Code);
  // An absent code and a code mapped to 0 both give 0. Targets are read big-endian, and targets
  // longer than two bytes also give 0.
  if (I < 0) return 0;
  const uint8_t* T = reinterpret_cast<const uint8_t*>(Targets.data()) + size_t(I) * TargetSize;
  if (TargetSize == 1) return T[0];
  if (TargetSize == 2) return uint16_t(T[0] << 8 | T[1]);
  return 0;
}

std::u16string TToravelPDFLibraryCMapSection::GetMappingToWideString(uint32_t Code) const {
  const int32_t I = IndexOf(Code);
  if (I < 0) return {};
  const uint8_t* T = reinterpret_cast<const uint8_t*>(Targets.data()) + size_t(I) * TargetSize;
  if (TargetSize == 1) return std::u16string(1, char16_t(T[0]));
  // Bytes pair up big-endian into UTF-16 units, so target 30 42 gives the single unit 0x3042. An
  // odd size leaves the last unit with only its high byte: AA BB CC gives 0xAABB, 0xCC00.
  std::u16string Out((TargetSize + 1) / 2, u'\0');
  for (uint32_t K = 0; K < TargetSize; ++K) Out[K / 2] = char16_t(Out[K / 2] | (K % 2 == 0 ? T[K] << 8 : T[K]));
  return Out;
}

std::string TToravelPDFLibraryCMapSection::GetMappingToByteArray(uint32_t Code) const {
  const int32_t I = IndexOf(Code);
  if (I < 0) return {};
  return Targets.substr(size_t(I) * TargetSize, TargetSize);
}

void TToravelPDFLibraryCMapSection::AddMapping(uint32_t Code, std::string_view Target) {
  // Target is cut or zero-padded to exactly TargetSize bytes, so Targets stays Inputs.size() times
  // TargetSize long. Inserting at the lower_bound position keeps Inputs ascending and both arrays
  // in step, and a code already present gets its target replaced rather than duplicated.
  std::string T(Target.substr(0, TargetSize));
  T.resize(TargetSize, '\0');
  const auto It = std::lower_bound(Inputs.begin(), Inputs.end(), Code);
  const size_t At = size_t(It - Inputs.begin());
  if (It != Inputs.end() && *It == Code) {
    Targets.replace(At * TargetSize, TargetSize, T);
    return;
  }
  Inputs.insert(It, Code);
  Targets.insert(At * TargetSize, T);
}

// ---------------------------------------------------------------- CMap

void TToravelPDFLibraryCMap::LoadFromStream(TStream& InputStream) {
  FSections.clear();
  FCodespaceRanges.clear();
  uint32_t Count = 0;
  if (!ReadU32(InputStream, Count)) return;
  // Sections are made as they are read, so a huge count on short data costs nothing.
  for (uint32_t I = 0; I < Count; ++I) {
    auto Section = std::make_unique<TToravelPDFLibraryCMapSection>();
    // A section that fails is still kept, possibly empty, and it ends the reading.
    const bool Complete = Section->LoadFromStream(InputStream);
    FSections.push_back(std::move(Section));
    if (!Complete) break;
  }
}

void TToravelPDFLibraryCMap::SaveToStream(TStream& OutputStream) const {
  WriteLE(OutputStream, uint32_t(FSections.size()), 4);
  for (const auto& S : FSections) S->SaveToStream(OutputStream);
}

bool TToravelPDFLibraryCMap::ContainsCode(uint32_t InputSize, uint32_t Code) const {
  if (FIdentityMapping) return true;
  for (const auto& S : FSections)
    if (S->InputSize == InputSize && S->ContainsCode(Code)) return true;
  return false;
}

uint16_t TToravelPDFLibraryCMap::GetMappingToWord(uint32_t InputSize, uint32_t Code) const {
  for (const auto& S : FSections)
    if ((InputSize == 0 || S->InputSize == InputSize) && S->ContainsCode(Code)) return S->GetMappingToWord(Code);
  return 0;
}

std::u16string TToravelPDFLibraryCMap::GetMappingToWideString(uint32_t InputSize, uint32_t Code) const {
  for (const auto& S : FSections)
    if (S->InputSize == InputSize && S->ContainsCode(Code)) return S->GetMappingToWideString(Code);
  return {};
}

std::string TToravelPDFLibraryCMap::GetMappingToByteArray(uint32_t InputSize, uint32_t Code) const {
  for (const auto& S : FSections)
    if ((InputSize == 0 || S->InputSize == InputSize) && S->ContainsCode(Code)) return S->GetMappingToByteArray(Code);
  return {};
}

void TToravelPDFLibraryCMap::AddMapping(uint32_t InputSize, uint32_t TargetSize, uint32_t Code,
                                        std::string_view Target) {
  // These limits match what LoadFromStream accepts, and the cap of 65535 inputs keeps a saved
  // section within its Count limit. A mapping goes into the first section with the same sizes and
  // room, or else into a new section.
  if (InputSize < 1 || InputSize > 4 || TargetSize < 1 || TargetSize > 64) return;
  for (const auto& S : FSections)
    if (S->InputSize == InputSize && S->TargetSize == TargetSize && S->Inputs.size() < 65535) {
      S->AddMapping(Code, Target);
      return;
    }
  auto S = std::make_unique<TToravelPDFLibraryCMapSection>();
  S->InputSize = InputSize;
  S->TargetSize = TargetSize;
  S->AddMapping(Code, Target);
  FSections.push_back(std::move(S));
}

void TToravelPDFLibraryCMap::AddCodespaceRange(uint32_t StartCode, uint32_t EndCode, int32_t CodeSize) {
  FCodespaceRanges.push_back({StartCode, EndCode, CodeSize});
}

// ---------------------------------------------------------------- the predefined CMaps

std::unique_ptr<TToravelPDFLibraryCMap> LoadPredefinedCMap(int ResourceNumber) {
  auto CMap = std::make_unique<TToravelPDFLibraryCMap>();
  // When the resource decompresses to nothing, the CMap stays empty, but an object is still
  // returned.
  std::string Data = FlateDecompress(BuiltInResource(ResourceNumber));
  if (!Data.empty()) {
    TMemoryStream Stream(std::move(Data));
    CMap->LoadFromStream(Stream);
  }
  return CMap;
}

const TToravelPDFLibraryCMap& PredefinedCMap(int ResourceNumber) {
  static constexpr std::array<int, 7> Numbers = {ResAdobeJapan1ToUnicode, Res90mspRKSJH,   Res90msRKSJH,
                                                 ResShiftJISToUnicode,    ResGBKToUnicode, ResGBKEUCH,
                                                 ResAdobeGB1ToUnicode};
  // One once_flag per CMap lets threads load different CMaps at the same time, while a second
  // caller of the same CMap waits for the first load. The maps live until the process ends, so
  // returned references stay valid.
  static std::array<std::once_flag, Numbers.size()> Once;
  static std::array<std::unique_ptr<TToravelPDFLibraryCMap>, Numbers.size()> CMaps;
  static const TToravelPDFLibraryCMap Empty;
  const auto It = std::find(Numbers.begin(), Numbers.end(), ResourceNumber);
  // A resource outside the seven gets a shared CMap with no sections.
  if (It == Numbers.end()) return Empty;
  const size_t I = size_t(It - Numbers.begin());
  std::call_once(Once[I], [&] { CMaps[I] = LoadPredefinedCMap(ResourceNumber); });
  return *CMaps[I];
}

std::string_view PredefinedCMapBase(std::string_view Name) {
  // A vertical CMap splits strings and maps codes as its horizontal twin
  // does; it differs only in the vertical forms of some CIDs.
  static constexpr std::pair<std::string_view, std::string_view> Twins[] = {
      {"V", "H"},
      {"EUC-V", "EUC-H"},
      {"90ms-RKSJ-V", "90ms-RKSJ-H"},
      {"90msp-RKSJ-V", "90msp-RKSJ-H"},
      {"GBK-EUC-V", "GBK-EUC-H"},
      // Half-width forms of the ASCII range: the same Unicode codes.
      {"UniJIS-UCS2-V", "UniJIS-UCS2-H"},
      {"UniJIS-UCS2-HW-H", "UniJIS-UCS2-H"},
      {"UniJIS-UCS2-HW-V", "UniJIS-UCS2-H"},
      {"UniGB-UCS2-V", "UniGB-UCS2-H"},
      {"UniCNS-UCS2-V", "UniCNS-UCS2-H"},
      {"UniKS-UCS2-V", "UniKS-UCS2-H"},
      {"UniJIS-UTF16-V", "UniJIS-UTF16-H"},
      {"UniGB-UTF16-V", "UniGB-UTF16-H"},
      {"UniCNS-UTF16-V", "UniCNS-UTF16-H"},
      {"UniKS-UTF16-V", "UniKS-UTF16-H"},
  };
  for (const auto& [V, H] : Twins)
    if (Name == V) return H;
  return Name;
}

bool IsVerticalCMapName(std::string_view Name) {
  // Only the bare name "V" or a final "-V" counts, so "UniJIS-UCS2-HW-V" is vertical.
  return Name == "V" || (Name.size() >= 2 && Name.substr(Name.size() - 2) == "-V");
}

bool IsUnicodeCMap(std::string_view Name) {
  const std::string_view Base = PredefinedCMapBase(Name);
  return Base == "UniJIS-UCS2-H" || Base == "UniGB-UCS2-H" || Base == "UniCNS-UCS2-H" || Base == "UniKS-UCS2-H" ||
         Base == "UniJIS-UTF16-H" || Base == "UniGB-UTF16-H" || Base == "UniCNS-UTF16-H" || Base == "UniKS-UTF16-H";
}

bool IsShiftJISCodedCMap(std::string_view Name) {
  const std::string_view Base = PredefinedCMapBase(Name);
  // EUC-H and H count because JISCodeList gives their codes as Shift-JIS codes.
  return Base == "90ms-RKSJ-H" || Base == "90msp-RKSJ-H" || Base == "EUC-H" || Base == "H";
}

uint32_t JISToShiftJIS(uint32_t JIS) {
  // JIS 0x2422 has the even row 0x24 and the cell 0x22: the lead is (3 >> 1) + 0x81 = 0x82 and the
  // trail is 0x22 + 0x7E = 0xA0, giving 0x82A0. The odd-row code 0x2121 gives lead 0x81 and trail
  // 0x40, so 0x8140. A byte outside 0x21..0x7E gives 0.
  const uint32_t Row = JIS >> 8, Cell = JIS & 0xFF;
  if (Row < 0x21 || Row > 0x7E || Cell < 0x21 || Cell > 0x7E) return 0;
  uint32_t Lead = ((Row - 0x21) >> 1) + 0x81;
  // Leads past 0x9F jump over 0xA0..0xDF: row 0x5F gives 0xA0, which moves to 0xE0.
  if (Lead > 0x9F) Lead += 0x40;
  uint32_t Trail = 0;
  if (Row & 1) {
    Trail = Cell + 0x1F;
    // Odd-row trails skip 0x7F: cell 0x60 gives 0x7F, which moves to 0x80.
    if (Trail >= 0x7F) ++Trail;
  } else {
    Trail = Cell + 0x7E;
  }
  return Lead << 8 | Trail;
}

namespace {

// EUC-H (code space <00>-<80>, <8EA0>-<8EDF>, <A1A1>-<FEFE>) and H (<2121>-
// <7E7E>) carry the JIS X 0208 codes that Shift-JIS rearranges: each code
// is given as its Shift-JIS twin (a half-width kana after 0x8E as the single
// byte), which the Shift-JIS CMaps map on. A byte that starts no code is
// skipped.
void JISCodeList(bool EUC, std::string_view Text, TBrakaPDFCodeList& Codes) {
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const uint8_t B = uint8_t(Text[Pos]);
    const bool HasNext = Pos + 1 < Text.size();
    const uint8_t N = HasNext ? uint8_t(Text[Pos + 1]) : 0;
    if (EUC && B <= 0x80) {
      Codes.push_back(B);
      ++Pos;
    } else if (EUC && B == 0x8E && HasNext) {
      // A second byte outside A0..DF yields no code, but both bytes are still consumed.
      if (N >= 0xA0 && N <= 0xDF) Codes.push_back(N);
      Pos += 2;
    } else if (EUC && B >= 0xA1 && B <= 0xFE && HasNext) {
      // The high bit is stripped from both bytes to get the JIS code, and the result is kept only
      // when the second byte is also in A1..FE.
      if (const uint32_t S = JISToShiftJIS(uint32_t(B & 0x7F) << 8 | (N & 0x7F)); S && N >= 0xA1 && N <= 0xFE)
        Codes.push_back(int32_t(S));
      Pos += 2;
    } else if (!EUC && B >= 0x21 && B <= 0x7E && HasNext) {
      if (const uint32_t S = JISToShiftJIS(uint32_t(B) << 8 | N)) Codes.push_back(int32_t(S));
      Pos += 2;
    } else {
      ++Pos;
    }
  }
}

// UTF-16BE codes: two bytes, four for a surrogate pair (the code is then the
// character's scalar value). A last odd byte is dropped.
void UTF16CodeList(std::string_view Text, TBrakaPDFCodeList& Codes) {
  Codes.reserve(Text.size() / 2);
  for (size_t I = 0; I + 1 < Text.size(); I += 2) {
    const uint32_t U = uint32_t(uint8_t(Text[I])) << 8 | uint8_t(Text[I + 1]);
    if (U >= 0xD800 && U <= 0xDBFF && I + 3 < Text.size()) {
      const uint32_t L = uint32_t(uint8_t(Text[I + 2])) << 8 | uint8_t(Text[I + 3]);
      if (L >= 0xDC00 && L <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate
        // falls through and is kept as its own code.
        Codes.push_back(int32_t(0x10000 + ((U - 0xD800) << 10) + (L - 0xDC00)));
        I += 2;
        continue;
      }
    }
    Codes.push_back(int32_t(U));
  }
}

}  // namespace

bool PredefinedCMapCodeList(std::string_view CMapName, std::string_view Text, TBrakaPDFCodeList& Codes) {
  Codes.clear();
  const std::string_view Name = PredefinedCMapBase(CMapName);
  // Identity and UCS-2 text is read as plain two-byte big-endian codes, with no surrogate pairing,
  // and a last odd byte is dropped.
  if (Name == "Identity-H" || Name == "Identity-V" || Name == "UniJIS-UCS2-H" || Name == "UniGB-UCS2-H" ||
      Name == "UniCNS-UCS2-H" || Name == "UniKS-UCS2-H") {
    Codes.reserve(Text.size() / 2);
    for (size_t I = 0; I + 1 < Text.size(); I += 2) Codes.push_back(uint8_t(Text[I]) << 8 | uint8_t(Text[I + 1]));
    return true;
  }
  if (IsUnicodeCMap(Name)) {
    UTF16CodeList(Text, Codes);
    return true;
  }
  if (Name == "EUC-H" || Name == "H") {
    JISCodeList(Name == "EUC-H", Text, Codes);
    return true;
  }
  int Resource = 0;
  if (Name == "90msp-RKSJ-H")
    Resource = Res90mspRKSJH;
  else if (Name == "90ms-RKSJ-H")
    Resource = Res90msRKSJH;
  else if (Name == "GBK-EUC-H")
    Resource = ResGBKToUnicode;
  else
    return false;
  // GBK-EUC-H text is split by the codes that the ResGBKToUnicode resource holds.
  const TToravelPDFLibraryCMap& CMap = PredefinedCMap(Resource);
  size_t Pos = 0;
  uint32_t Size = 1;
  // A code is tried as one byte, then as two. With bytes 41 82 A0 and a map holding 0x41 and
  // 0x82A0, the codes are 0x41 and then 0x82A0; two bytes found in no section are skipped
  // together.
  while (Pos < Text.size()) {
    uint32_t Code = uint8_t(Text[Pos]);
    if (Size == 2 && Pos + 1 < Text.size()) Code = Code << 8 | uint8_t(Text[Pos + 1]);
    if (CMap.ContainsCode(Size, Code)) {
      Codes.push_back(int32_t(Code));
      Pos += Size;
      Size = 1;
    } else if (Size == 1) {
      Size = 2;
    } else {
      Pos += 2;
    }
  }
  return true;
}

std::u16string PredefinedCMapToUnicode(std::string_view CMapName, std::string_view CIDSystem, uint32_t Code) {
  const std::string_view Name = PredefinedCMapBase(CMapName);
  // The codes of the Unicode CMaps are the text themselves, not CIDs.
  if (IsUnicodeCMap(Name)) {
    // Surrogate values on their own give no text. 0x1F600 becomes the pair D83D DE00, since
    // (0x1F600 - 0x10000) >> 10 = 0x3D and the low ten bits are 0x200.
    if (Code <= 0xFFFF) return (Code >= 0xD800 && Code <= 0xDFFF) ? std::u16string() : std::u16string(1, char16_t(Code));
    if (Code > 0x10FFFF) return {};
    return {char16_t(0xD800 + ((Code - 0x10000) >> 10)), char16_t(0xDC00 + ((Code - 0x10000) & 0x3FF))};
  }
  // EUC-H and H use the 90ms table because their codes arrive as Shift-JIS. InputSize 0 lets both
  // one- and two-byte codes be found, and an unmapped code gives CID 0.
  uint32_t CID = 0;
  if (Name == "Identity-H" || Name == "Identity-V")
    CID = Code;
  else if (Name == "90msp-RKSJ-H")
    CID = PredefinedCMap(Res90mspRKSJH).GetMappingToWord(0, Code);
  else if (Name == "90ms-RKSJ-H" || Name == "EUC-H" || Name == "H")
    CID = PredefinedCMap(Res90msRKSJH).GetMappingToWord(0, Code);
  else
    return {};
  // Only Adobe-Japan1 CIDs become Unicode through a table. For Adobe-Identity the code itself, not
  // the CID, is the text, and any other collection gives nothing.
  if (CIDSystem.substr(0, 13) == "Adobe-Japan1-")
    return PredefinedCMap(ResAdobeJapan1ToUnicode).GetMappingToWideString(2, CID);
  if (CIDSystem.substr(0, 15) == "Adobe-Identity-")
    return Code <= 0xFFFF ? std::u16string(1, char16_t(Code)) : std::u16string();
  return {};
}

int32_t UnicodeToCollectionCID(std::string_view CIDSystem, uint32_t Unicode) {
  // The CID of the collection whose Unicode value this is, built once: the
  // lowest, except that Adobe-Japan1 prefers its proportional Latin (CIDs 1
  // to 230), then its full-width glyphs (from 633), to the half-width ones
  // between (UniJIS-UCS2-H maps U+0041 to 34 and U+3042 to 843, not to the
  // half-width hiragana at 526).
  struct TInverse {
    // The table holds one 16-bit CID per BMP value, with 0 meaning none, which is why Unicode
    // above 0xFFFF is refused below.
    std::vector<uint16_t> CIDs = std::vector<uint16_t>(65536, 0);
    TInverse(const TToravelPDFLibraryCMap& CMap, bool Japan1) {
      auto rank = [Japan1](uint32_t CID) { return !Japan1 || CID <= 230 ? 0 : CID >= 633 ? 1 : 2; };
      // Walking the CIDs downwards, a CID replaces the stored one when its rank is no worse, so
      // the lowest CID of the best rank is kept. CID 0 and unmapped CIDs never enter.
      for (uint32_t CID = 65535; CID >= 1; --CID) {
        const uint16_t U = CMap.GetMappingToWord(2, CID);
        if (U && (CIDs[U] == 0 || rank(CID) <= rank(CIDs[U]))) CIDs[U] = uint16_t(CID);
      }
    }
  };
  if (Unicode > 0xFFFF) return -1;
  const TInverse* Inverse = nullptr;
  if (CIDSystem.substr(0, 13) == "Adobe-Japan1-") {
    static const TInverse Japan1(PredefinedCMap(ResAdobeJapan1ToUnicode), true);
    Inverse = &Japan1;
  } else if (CIDSystem.substr(0, 10) == "Adobe-GB1-") {
    static const TInverse GB1(PredefinedCMap(ResAdobeGB1ToUnicode), false);
    Inverse = &GB1;
  } else {
    return -1;
  }
  const uint16_t CID = Inverse->CIDs[Unicode];
  return CID ? int32_t(CID) : -1;
}

namespace {

void PutBE(std::string& Table, uint32_t Index, uint16_t Value) {
  Table[size_t(Index) * 2] = char(Value >> 8);
  Table[size_t(Index) * 2 + 1] = char(Value & 0xFF);
}

}  // namespace

std::string BuildJapan1UnicodeTable() {
  // The 131072 bytes are 65536 two-byte entries indexed by CID; entries past CID 8959 and CIDs
  // with no mapping stay 0.
  std::string Table(131072, '\0');
  const TToravelPDFLibraryCMap& CMap = PredefinedCMap(ResAdobeJapan1ToUnicode);
  for (uint32_t CID = 0; CID <= 8959; ++CID) PutBE(Table, CID, CMap.GetMappingToWord(2, CID));
  return Table;
}

std::string BuildRKSJUnicodeTable() {
  std::string Table(131072, '\0');
  const TToravelPDFLibraryCMap& CMap = PredefinedCMap(ResShiftJISToUnicode);
  // The table is indexed by Shift-JIS code: first the one-byte ranges 32..128 and 160..223, then
  // the two-byte codes with lead bytes 0x81..0x9F and 0xE0..0xFC. Every other entry stays 0.
  for (uint32_t C = 32; C <= 128; ++C) PutBE(Table, C, CMap.GetMappingToWord(1, C));
  for (uint32_t C = 160; C <= 223; ++C) PutBE(Table, C, CMap.GetMappingToWord(1, C));
  for (uint32_t C = 0x8140; C <= 0x9FFC; ++C) PutBE(Table, C, CMap.GetMappingToWord(2, C));
  for (uint32_t C = 0xE040; C <= 0xFCFC; ++C) PutBE(Table, C, CMap.GetMappingToWord(2, C));
  return Table;
}

std::string BuildGBKUnicodeTable() {
  std::string Table(131072, '\0');
  const TToravelPDFLibraryCMap& CMap = PredefinedCMap(ResGBKToUnicode);
  // The table is indexed by GBK code: the one-byte codes 0..128 and 255, then every two-byte code
  // from 0x8140 to 0xFEFE.
  for (uint32_t C = 0; C <= 128; ++C) PutBE(Table, C, CMap.GetMappingToWord(1, C));
  PutBE(Table, 255, CMap.GetMappingToWord(1, 255));
  for (uint32_t C = 0x8140; C <= 0xFEFE; ++C) PutBE(Table, C, CMap.GetMappingToWord(2, C));
  return Table;
}

std::string BuildGB1UnicodeTable() {
  std::string Table(131072, '\0');
  const TToravelPDFLibraryCMap& CMap = PredefinedCMap(ResAdobeGB1ToUnicode);
  for (uint32_t CID = 0; CID <= 0xFFFF; ++CID) PutBE(Table, CID, CMap.GetMappingToWord(2, CID));
  return Table;
}

}  // namespace kfv
