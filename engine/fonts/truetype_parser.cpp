#include "engine/fonts/truetype_parser.h"

#include <algorithm>
#include <map>

#include "engine/core/streams.h"
#include "engine/fonts/font_data.h"

namespace kfv {

namespace {

// Big-endian reads over [Start, End) of the data; reads past End give zeros.
class TFontReader {
 public:
  TFontReader(const std::string& Data, int64_t Start, int64_t End = -1)
      : FData(reinterpret_cast<const uint8_t*>(Data.data())),
        FEnd(size_t(std::clamp<int64_t>(End < 0 ? int64_t(Data.size()) : End, 0, int64_t(Data.size())))),
        FPos(size_t(std::max<int64_t>(Start, 0))) {}

  uint8_t U8() { return FPos < FEnd ? FData[FPos++] : (FPos++, 0); }
  int8_t S8() { return int8_t(U8()); }
  uint16_t U16() {
    const uint16_t Hi = U8();
    return uint16_t(Hi << 8 | U8());
  }
  int16_t S16() { return int16_t(U16()); }
  uint32_t U32() {
    const uint32_t Hi = U16();
    return Hi << 16 | U16();
  }
  double Fixed() { return U32() / 65536.0; }
  // A 2.14 number: top two bits a signed integer, the rest a fraction.
  double F2Dot14() { return S16() / 16384.0; }
  void Skip(int64_t N) { FPos = size_t(std::min<int64_t>(int64_t(FPos) + N, int64_t(FEnd) + 1)); }
  size_t Remaining() const { return FPos < FEnd ? FEnd - FPos : 0; }
  size_t Pos() const { return FPos; }

 private:
  const uint8_t* FData;
  size_t FEnd;
  size_t FPos;
};

constexpr uint32_t Version1 = 0x00010000;

}  // namespace

void TPDFTrueTypeParser::Clear() {
  ++FLoads;
  FData.clear();
  FOffsetTable = {};
  FTableDirectory.clear();
  FmaxpTable = {};
  FheadTable = {};
  FlocaPosition = -1;
  FglyfPosition = -1;
  FhmtxPosition = FhmtxEnd = FSideBearingPairs = -1;
  FpostTable = {};
  FcmapTable = {};
  FhheaTable = {};
  FWidthsPosition = -1;
  FWidthCount = 0;
}

void TPDFTrueTypeParser::LoadFromString(std::string_view Source) { LoadFromString(std::string(Source)); }

void TPDFTrueTypeParser::LoadFromString(std::string&& Source) {
  Clear();
  FData = std::move(Source);
  if (FData.empty()) return;
  TFontReader R(FData, 0);
  const uint32_t Version = R.U32();
  FOffsetTable.snftVersion = Version / 65536.0;
  const std::string Tag = FData.substr(0, 4);
  if (Version != Version1 && Tag != "true" && Tag != "typ1" && Tag != "OTTO") {
    FData.clear();
    return;
  }
  FOffsetTable.numTables = R.U16();
  FOffsetTable.searchRange = R.U16();
  FOffsetTable.entrySelector = R.U16();
  FOffsetTable.rangeShift = R.U16();
  for (uint32_t I = 0; I < FOffsetTable.numTables && R.Remaining() >= 16; ++I) {
    TPDFTTDirectoryEntry E;
    for (uint8_t& B : E.tag) B = R.U8();
    E.tagName.assign(E.tag.begin(), E.tag.end());
    E.checkSum = R.U32();
    E.readPosition = int64_t(R.Pos());
    E.offset = int64_t(R.U32()) - TableOffset;
    E.length = R.U32();
    FTableDirectory.push_back(std::move(E));
  }
  FheadTable.unitsPerEm = 2048;
  if (OnlyTables) return;
  if (const int64_t P = TablePosition("head"); P >= 0) Readhead(P);
  if (const int64_t P = TablePosition("maxp"); P >= 0) Readmaxp(P);
  if (const int64_t P = TablePosition("loca"); P >= 0) Readloca(P);
  FglyfPosition = TablePosition("glyf");
  if (const int64_t P = TablePosition("post"); P >= 0) Readpost(P);
  if (const int64_t P = TablePosition("cmap"); P >= 0) Readcmap(P);
  if (const int64_t P = TablePosition("hhea"); P >= 0) {
    Readhhea(P);
    // The side bearings follow the table's count whatever its version, as
    // FreeType reads them; the widths keep to a version 1.0 table.
    // A table too short to hold the count gives none.
    const int32_t I = FindTable("hhea");
    const int64_t End = P + int64_t(FTableDirectory[size_t(I)].length);
    FSideBearingPairs = End - P >= 36 ? TFontReader(FData, P + 34, End).U16() : 0;
  }
  if (const int64_t P = TablePosition("hmtx"); P >= 0) Readhmtx(P);
  if ((FhmtxPosition = TablePosition("hmtx")) >= 0)
    FhmtxEnd =
        std::min<int64_t>(FhmtxPosition + FTableDirectory[size_t(FindTable("hmtx"))].length, int64_t(FData.size()));
}

void TPDFTrueTypeParser::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  LoadFromString(Stream.ReadString(Stream.Size()));
}

int32_t TPDFTrueTypeParser::FindTable(std::string_view Tag) const {
  for (size_t I = 0; I < FTableDirectory.size(); ++I)
    if (FTableDirectory[I].tagName == Tag) return int32_t(I);
  return -1;
}

int64_t TPDFTrueTypeParser::TablePosition(std::string_view Tag) const {
  const int32_t I = FindTable(Tag);
  if (I < 0) return -1;
  const int64_t Offset = FTableDirectory[size_t(I)].offset;
  return Offset >= 0 && Offset < int64_t(FData.size()) ? Offset : -1;
}

void TPDFTrueTypeParser::Readhead(int64_t At) {
  TFontReader R(FData, At);
  FheadTable.version = R.Fixed();
  FheadTable.fontRevision = R.Fixed();
  R.Skip(8);  // checkSumAdjustment, magicNumber
  FheadTable.flags = R.U16();
  FheadTable.unitsPerEm = R.U16();
  R.U32();
  FheadTable.created = R.U32();
  R.U32();
  FheadTable.modified = R.U32();
  FheadTable.xMin = R.S16();
  FheadTable.yMin = R.S16();
  FheadTable.xMax = R.S16();
  FheadTable.yMax = R.S16();
  FheadTable.macStyle = R.U16();
  R.Skip(4);  // lowestRecPPEM, fontDirectionHint
  FheadTable.indexToLocFormat = R.S16();
  FheadTable.glyphDataFormat = R.S16();
}

void TPDFTrueTypeParser::Readmaxp(int64_t At) {
  TFontReader R(FData, At);
  FmaxpTable.version = R.Fixed();
  FmaxpTable.numGlyphs = R.U16();
}

void TPDFTrueTypeParser::Readloca(int64_t At) { FlocaPosition = At; }

int64_t TPDFTrueTypeParser::GlyphOffset(uint32_t Index) const {
  // Read where it lies: a font of 60,000 glyphs would otherwise fill a table
  // of a quarter of a megabyte before its first glyph is drawn.
  const int32_t Format = FheadTable.indexToLocFormat;
  if (Format == 0) return int64_t(TFontReader(FData, FlocaPosition + 2 * int64_t(Index)).U16()) * 2;
  if (Format == 1 || Format == 256) {
    const uint32_t V = TFontReader(FData, FlocaPosition + 4 * int64_t(Index)).U32();
    return V > 16777215 ? 0 : V;
  }
  return 0;
}

bool TPDFTrueTypeParser::GlyphSpan(int32_t Index, int64_t& Start, int64_t& End) const {
  if (Index < 0 || uint32_t(Index) >= FmaxpTable.numGlyphs || FglyfPosition < 0 || FlocaPosition < 0) return false;
  const int64_t First = GlyphOffset(uint32_t(Index));
  const int64_t Next = GlyphOffset(uint32_t(Index) + 1);
  Start = FglyfPosition + First;
  End = FglyfPosition + Next;
  return Next - First >= 1 && Start < int64_t(FData.size());
}

bool TPDFTrueTypeParser::ReadGlyph(int32_t Index, TPDFTTglyfTable& Glyph) const {
  Glyph.numberOfContours = 0;
  Glyph.xMin = Glyph.yMin = Glyph.xMax = Glyph.yMax = 0;
  Glyph.endPtsOfContours.clear();
  Glyph.Points.clear();
  Glyph.Flags.clear();
  Glyph.Composites.clear();
  int64_t Start, End;
  if (!GlyphSpan(Index, Start, End)) return false;
  TFontReader R(FData, Start, End);
  const int32_t Contours = R.S16();
  Glyph.xMin = R.S16();
  Glyph.yMin = R.S16();
  Glyph.xMax = R.S16();
  Glyph.yMax = R.S16();
  if (Contours > 0) {
    Glyph.endPtsOfContours.resize(size_t(Contours));
    int32_t Previous = -1;
    for (uint16_t& Last : Glyph.endPtsOfContours) {
      Last = R.U16();
      if (int32_t(Last) <= Previous) {  // contour ends must rise
        Glyph.endPtsOfContours.clear();
        return false;
      }
      Previous = Last;
    }
    const size_t Count = size_t(Previous) + 1;
    R.Skip(R.U16());  // instructions
    // Flags and coordinates: a tight loop over the glyph's bytes, zeros past its end.
    const uint8_t* P = reinterpret_cast<const uint8_t*>(FData.data()) + std::min(R.Pos(), FData.size());
    const uint8_t* const Stop = reinterpret_cast<const uint8_t*>(FData.data()) +
                                size_t(std::clamp<int64_t>(End, 0, int64_t(FData.size())));
    auto Byte = [&]() -> uint32_t { return P < Stop ? *P++ : 0; };
    Glyph.Flags.resize(Count);
    uint8_t* Flags = Glyph.Flags.data();
    for (size_t I = 0; I < Count;) {
      const uint8_t F = uint8_t(Byte());
      Flags[I++] = F;
      if (F & 8)
        for (uint32_t Repeat = Byte(); Repeat > 0 && I < Count; --Repeat) Flags[I++] = F;
    }
    Glyph.Points.resize(Count);
    TPDFTTPoint* Points = Glyph.Points.data();
    // x by flag bits 1 (short) and 4 (positive or same), then y by bits 2 and 5.
    auto Axis = [&](uint8_t Short, uint8_t SameOrPositive, int32_t TPDFTTPoint::*Coordinate) {
      int32_t V = 0;
      for (size_t I = 0; I < Count; ++I) {
        const uint8_t F = Flags[I];
        if (F & Short) {
          const int32_t D = int32_t(Byte());
          V += (F & SameOrPositive) ? D : -D;
        } else if (!(F & SameOrPositive)) {
          const uint32_t Hi = Byte();
          V += int16_t(Hi << 8 | Byte());
        }
        Points[I].*Coordinate = V;
      }
    };
    Axis(2, 16, &TPDFTTPoint::X);
    Axis(4, 32, &TPDFTTPoint::Y);
    Glyph.numberOfContours = Contours;
    return true;
  }
  if (Contours == 0) return false;
  // A composite: components while the glyph's data lasts.
  int32_t Flags = 0;
  do {
    if (R.Remaining() < 4) break;
    TPDFTTComposite C;
    Flags = R.U16();
    const size_t Need = ((Flags & ARG_1_AND_2_ARE_WORDS) ? 4 : 2) + ((Flags & WE_HAVE_A_SCALE)            ? 2
                                                                     : (Flags & WE_HAVE_AN_X_AND_Y_SCALE) ? 4
                                                                     : (Flags & WE_HAVE_A_TWO_BY_TWO)     ? 8
                                                                                                          : 0);
    C.flags = Flags;
    C.glyphIndex = R.U16();
    if (R.Remaining() < Need) break;
    if (Flags & ARG_1_AND_2_ARE_WORDS) {
      C.argument1 = R.S16();
      C.argument2 = R.S16();
    } else {
      C.argument1 = R.S8();
      C.argument2 = R.S8();
    }
    if (Flags & WE_HAVE_A_SCALE) {
      C.xscale = C.yscale = R.F2Dot14();
    } else if (Flags & WE_HAVE_AN_X_AND_Y_SCALE) {
      C.xscale = R.F2Dot14();
      C.yscale = R.F2Dot14();
    } else if (Flags & WE_HAVE_A_TWO_BY_TWO) {
      C.xscale = R.F2Dot14();
      C.scale01 = R.F2Dot14();
      C.scale10 = R.F2Dot14();
      C.yscale = R.F2Dot14();
    }
    Glyph.Composites.push_back(C);
  } while (Flags & MORE_COMPONENTS);
  return !Glyph.Composites.empty();
}

bool TPDFTrueTypeParser::ReadGlyphHeader(int32_t Index, int32_t& NumberOfContours, int32_t& XMin) const {
  NumberOfContours = XMin = 0;
  int64_t Start, End;
  if (!GlyphSpan(Index, Start, End)) return false;
  TFontReader R(FData, Start, End);
  NumberOfContours = R.S16();
  XMin = R.S16();
  return true;
}

TPDFTTglyfTable TPDFTrueTypeParser::GetGlyphData(int32_t Index) const {
  TPDFTTglyfTable Glyph;
  ReadGlyph(Index, Glyph);
  return Glyph;
}

void TPDFTrueTypeParser::Readpost(int64_t At) {
  TFontReader R(FData, At);
  const uint32_t Version = R.U32();
  FpostTable.version = Version / 65536.0;
  FpostTable.italicAngle = int32_t(R.U32()) / 65536.0;
  FpostTable.underlinePosition = R.S16();
  FpostTable.underlineThickness = R.S16();
  FpostTable.isFixedPitch = R.U32();
  R.Skip(16);  // memory fields
  const uint32_t NumGlyphs = FmaxpTable.numGlyphs;
  std::vector<std::string>& Names = FpostTable.GlyphNames;
  Names.clear();
  // Only versions 1.0, 2.0 and 2.5 name glyphs: a glyph without a name needs no
  // entry (an empty name never matches), and a CJK font's tens of thousands
  // of empty entries would cost more than its cmap.
  if (Version != 0x00010000 && Version != 0x00020000 && Version != 0x00025000) return;
  Names.assign(NumGlyphs, std::string());
  if (Version == 0x00010000) {
    for (uint32_t I = 0; I < NumGlyphs && I < 258; ++I) Names[I] = MacintoshGlyphName(int(I));
  } else if (Version == 0x00020000) {
    const uint32_t Count = R.U16();
    std::vector<uint16_t> Indexes(Count);
    uint32_t Custom = 0;
    for (uint16_t& I : Indexes) {
      I = R.U16();
      if (I > 257) Custom = std::max<uint32_t>(Custom, I - 257u);
    }
    std::vector<std::string> Strings;
    Strings.reserve(std::min<size_t>(Custom, R.Remaining()));
    for (uint32_t S = 0; S < Custom && R.Remaining() > 0; ++S) {
      const uint8_t Len = R.U8();
      std::string Text;
      Text.reserve(Len);
      for (uint8_t K = 0; K < Len; ++K) Text.push_back(char(R.U8()));
      Strings.push_back(std::move(Text));
    }
    for (uint32_t G = 0; G < Count && G < NumGlyphs; ++G) {
      const uint16_t I = Indexes[G];
      if (I <= 257)
        Names[G] = MacintoshGlyphName(I);
      else if (size_t(I - 258) < Strings.size())
        Names[G] = Strings[size_t(I - 258)];
    }
  } else if (Version == 0x00025000) {
    const uint32_t Count = std::min<uint32_t>(R.U16(), NumGlyphs);
    for (uint32_t G = 0; G < Count; ++G) {
      const int32_t K = int32_t(G) + R.S8();
      if (K >= 1 && K <= 257) Names[G] = MacintoshGlyphName(K);
    }
  }
}

namespace {
// Codes 0..Count-1 each marked untaken (pointing at itself), in memory the
// thread keeps: every font's cmap needs a table of up to 65,537 entries,
// which fresh would be faulted in and cleared for each font.
std::vector<uint32_t>& UntakenCodes(size_t Count) {
  thread_local std::vector<uint32_t> tUntaken;
  tUntaken.resize(Count);
  for (uint32_t C = 0; C < Count; ++C) tUntaken[C] = C;
  return tUntaken;
}
}  // namespace

void TPDFTrueTypeParser::Readcmap(int64_t At) {
  TFontReader R(FData, At);
  FcmapTable.version = R.U16();
  FcmapTable.numTables = R.U16();
  const int32_t Count = std::min<int32_t>(FcmapTable.numTables, MaxcmapRecords);
  for (int32_t I = 0; I < Count && R.Remaining() >= 8; ++I) {
    TPDFTTEncodingRecord E;
    E.platformID = R.U16();
    E.encodingID = R.U16();
    E.offset = R.U32();
    FcmapTable.encodingRecords.push_back(std::move(E));
  }
  // Each subtable is decoded once, however many records name it.
  std::map<uint32_t, size_t> Decoded;
  std::vector<bool> Seen;
  for (size_t I = 0; I < FcmapTable.encodingRecords.size(); ++I) {
    TPDFTTEncodingRecord& E = FcmapTable.encodingRecords[I];
    if (const auto It = Decoded.find(E.offset); It != Decoded.end()) {
      const TPDFTTEncodingRecord& Same = FcmapTable.encodingRecords[It->second];
      E.format = Same.format;
      E.language = Same.language;
      E.Codes = Same.Codes;
      E.GlyfID = Same.GlyfID;
      continue;
    }
    Decoded.emplace(E.offset, I);
    const int64_t Start = At + int64_t(E.offset);
    if (Start >= int64_t(FData.size())) continue;
    TFontReader S(FData, Start);
    E.format = S.U16();
    const uint16_t Length = S.U16();
    E.language = S.U16();
    if (E.format != 4) Seen.assign(65536, false);
    auto Add = [&](uint32_t Code, uint16_t Glyph) {
      if (Code > 0xFFFF || Seen[Code]) return;  // the first entry for a code counts
      Seen[Code] = true;
      E.Codes.push_back(uint16_t(Code));
      E.GlyfID.push_back(Glyph);
    };
    if (E.format == 0) {
      for (uint32_t C = 0; C < 256; ++C) Add(C, S.U8());
    } else if (E.format == 4) {
      const uint32_t SegCount = S.U16() / 2;
      S.Skip(6);
      std::vector<uint16_t> EndCode(SegCount), StartCode(SegCount), IdRangeOffset(SegCount);
      std::vector<int16_t> IdDelta(SegCount);
      for (uint16_t& V : EndCode) V = S.U16();
      S.U16();
      for (uint16_t& V : StartCode) V = S.U16();
      for (int16_t& V : IdDelta) V = S.S16();
      for (uint16_t& V : IdRangeOffset) V = S.U16();
      const int64_t Words =
          std::clamp<int64_t>((int64_t(Length) - 16 - 8 * int64_t(SegCount)) / 2 + 1, 0, int64_t(S.Remaining() / 2));
      std::vector<uint16_t> GlyphArray(static_cast<size_t>(Words));
      for (uint16_t& V : GlyphArray) V = S.U16();
      // Segments may overlap: each code is taken from the first segment holding
      // it, and codes already taken are skipped over, so the work stays linear.
      // Segments in ascending order and apart, as the format asks, take every
      // code they hold, and need no record of the codes taken.
      uint32_t Highest = 0, Next = 0;
      bool Apart = true;
      for (uint32_t Seg = 0; Seg < SegCount; ++Seg)
        if (EndCode[Seg] != 0xFFFF && EndCode[Seg] >= StartCode[Seg]) {
          Highest = std::max<uint32_t>(Highest, EndCode[Seg]);
          Apart = Apart && StartCode[Seg] >= Next;
          Next = EndCode[Seg] + 1u;
        }
      std::vector<uint32_t>* Untaken = Apart ? nullptr : &UntakenCodes(Highest + 2);
      auto NextUntaken = [&](uint32_t C) {
        if (!Untaken) return C;
        std::vector<uint32_t>& U = *Untaken;
        while (U[C] != C) C = U[C] = U[U[C]];
        return C;
      };
      for (uint32_t Seg = 0; Seg < SegCount; ++Seg) {
        if (EndCode[Seg] == 0xFFFF || EndCode[Seg] < StartCode[Seg]) continue;
        for (uint32_t C = NextUntaken(StartCode[Seg]); C <= EndCode[Seg]; C = NextUntaken(C + 1)) {
          if (Untaken) (*Untaken)[C] = C + 1;
          uint16_t Glyph;
          if (IdRangeOffset[Seg] == 0) {
            Glyph = uint16_t(C + IdDelta[Seg]);
          } else {
            const int64_t Pos = IdRangeOffset[Seg] / 2 + int64_t(Seg) - int64_t(SegCount) + (C - StartCode[Seg]);
            Glyph = Pos >= 0 && Pos < Words ? GlyphArray[size_t(Pos)] : 0;
            if (Glyph != 0) Glyph = uint16_t(Glyph + IdDelta[Seg]);
          }
          E.Codes.push_back(uint16_t(C));  // the walk reaches each code once
          E.GlyfID.push_back(Glyph);
        }
      }
    } else if (E.format == 6) {
      const uint32_t FirstCode = S.U16();
      const uint32_t EntryCount = S.U16();
      for (uint32_t K = 0; K < EntryCount && S.Remaining() >= 2; ++K) Add(FirstCode + K, S.U16());
    } else if (E.format == 12) {
      // Segmented coverage (OpenType cmap format 12), the only Unicode
      // subtable of many fonts: 32-bit length and language, then groups of
      // start code, end code and first glyph. Codes above the BMP are left
      // out, as the record holds 16-bit codes; a code already taken is
      // skipped over, so overlapping groups cost no more than the codes.
      S.Skip(2);  // the rest of the length; the 16 bits read as length were reserved
      E.language = uint16_t(S.U32());
      const uint32_t Groups = S.U32();
      // Groups in ascending order and apart, as the format asks, need no
      // record of the codes taken.
      bool Apart = true;
      {
        TFontReader Ahead = S;
        uint32_t Next = 0;
        for (uint32_t G = 0; Apart && G < Groups && Ahead.Remaining() >= 12; ++G) {
          const uint32_t First = Ahead.U32(), Last = Ahead.U32();
          Ahead.Skip(4);
          if (First > 0xFFFF || Last < First) continue;
          Apart = First >= Next;
          Next = std::min<uint32_t>(Last, 0xFFFF) + 1;
        }
      }
      std::vector<uint32_t>* Untaken = Apart ? nullptr : &UntakenCodes(0x10001);
      auto NextUntaken = [&](uint32_t C) {
        if (!Untaken) return C;
        std::vector<uint32_t>& U = *Untaken;
        while (U[C] != C) C = U[C] = U[U[C]];
        return C;
      };
      for (uint32_t G = 0; G < Groups && S.Remaining() >= 12; ++G) {
        const uint32_t First = S.U32(), Last = S.U32(), Glyph = S.U32();
        if (First > 0xFFFF || Last < First) continue;
        const uint32_t End = std::min<uint32_t>(Last, 0xFFFF);
        for (uint32_t C = NextUntaken(First); C <= End; C = NextUntaken(C + 1)) {
          if (Untaken) (*Untaken)[C] = C + 1;
          Add(C, uint16_t(Glyph + (C - First)));
        }
      }
    }
  }
}

void TPDFTrueTypeParser::Readhhea(int64_t At) {
  TFontReader R(FData, At);
  const int64_t Upem = FheadTable.unitsPerEm;
  if (R.U32() != Version1 || Upem == 0) return;  // no metrics without units per em
  auto Em = [&](int64_t V) { return int32_t(V * 1000 / Upem); };
  FhheaTable.Ascender = Em(R.S16());
  FhheaTable.Descender = Em(R.S16());
  FhheaTable.LineGap = Em(R.S16());
  FhheaTable.advanceWidthMax = Em(R.U16());
  FhheaTable.minLeftSideBearing = Em(R.S16());
  FhheaTable.minRightSideBearing = Em(R.S16());
  FhheaTable.xMaxExtent = Em(R.S16());
  FhheaTable.caretSlopeRise = R.S16();
  FhheaTable.caretSlopeRun = R.S16();
  FhheaTable.caretOffset = R.S16();
  R.Skip(10);  // reserved, metricDataFormat
  FhheaTable.numberOfHMetrics = R.U16();
}

void TPDFTrueTypeParser::Readhmtx(int64_t At) {
  const int32_t Count = FhheaTable.numberOfHMetrics;
  if (Count <= 0 || FheadTable.unitsPerEm == 0) return;
  // The advances are read where they lie, as the glyph offsets are.
  FWidthsPosition = At;
  FWidthCount = Count;
}

int32_t TPDFTrueTypeParser::Findcmap(uint16_t PlatformID, uint16_t EncodingID) const {
  for (int32_t I = int32_t(FcmapTable.encodingRecords.size()) - 1; I >= 0; --I) {
    const TPDFTTEncodingRecord& E = FcmapTable.encodingRecords[size_t(I)];
    if (E.platformID == PlatformID && E.encodingID == EncodingID) return I;
  }
  return -1;
}

TPDFTTEncodingRecord TPDFTrueTypeParser::Getcmap(int32_t Index) const {
  if (Index < 0 || size_t(Index) >= FcmapTable.encodingRecords.size()) return {};
  return FcmapTable.encodingRecords[size_t(Index)];
}

const std::string& TPDFTrueTypeParser::PostName(int32_t Index) const {
  static const std::string None;
  return Index >= 0 && size_t(Index) < FpostTable.GlyphNames.size() ? FpostTable.GlyphNames[size_t(Index)] : None;
}

int32_t TPDFTrueTypeParser::HasPostName(std::string_view CharName) const {
  if (CharName.empty()) return -1;
  for (int32_t I = int32_t(FpostTable.GlyphNames.size()) - 1; I >= 0; --I)
    if (FpostTable.GlyphNames[size_t(I)] == CharName) return I;
  return -1;
}

int32_t TPDFTrueTypeParser::GetWidth(int32_t Index) const {
  if (FWidthCount <= 0) return 750;
  const int64_t I = Index >= 0 && Index < FWidthCount ? Index : FWidthCount - 1;
  return int32_t(int64_t(TFontReader(FData, FWidthsPosition + 4 * I).U16()) * 1000 / FheadTable.unitsPerEm);
}

std::optional<int32_t> TPDFTrueTypeParser::LeftSideBearing(int32_t Index) const {
  // An empty hmtx is as good as none.
  if (FSideBearingPairs < 0 || FhmtxPosition < 0 || FhmtxEnd <= FhmtxPosition || Index < 0 || Index >= GlyphCount())
    return std::nullopt;
  // numberOfHMetrics pairs (advance, lsb), then one lsb for each later glyph.
  // A bearing the table lacks (no pairs, or a table shorter than they say)
  // is 0, as FreeType takes it.
  const int64_t Metrics = FSideBearingPairs;
  if (Metrics <= 0) return 0;
  const int64_t At = Index < Metrics ? FhmtxPosition + 4 * int64_t(Index) + 2
                                     : FhmtxPosition + 4 * Metrics + 2 * (int64_t(Index) - Metrics);
  if (At + 2 > FhmtxEnd) return 0;
  TFontReader R(FData, At);
  return R.S16();
}

int64_t TPDFTrueTypeParser::GetCFFDataPosition() const {
  const int32_t I = FindTable("CFF ");
  if (I < 0) return 0;
  return std::max<int64_t>(FTableDirectory[size_t(I)].offset, 0);
}

}  // namespace kfv
