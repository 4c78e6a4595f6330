#include "engine/fonts/truetype_rasterizer.h"

#include <algorithm>
#include <optional>

namespace kfv {

namespace {

constexpr uint32_t MaxFontDataSize = 0x6400000;  // 100 MiB

// A decimal number (an optional sign, then digits only), clamped to 32 bits.
std::optional<int64_t> DecimalOf(std::string_view Text) {
  size_t I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) Negative = Text[I++] == '-';
  if (I == Text.size()) return std::nullopt;
  int64_t V = 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] < '0' || Text[I] > '9') return std::nullopt;
    V = std::min<int64_t>(V * 10 + (Text[I] - '0'), int64_t(1) << 32);
  }
  return Negative ? -V : V;
}

// "U+" and exactly four hexadecimal digits.
std::optional<uint32_t> UnicodeNameValue(std::string_view Name) {
  if (Name.size() != 6 || Name[0] != 'U' || Name[1] != '+') return std::nullopt;
  uint32_t V = 0;
  for (size_t I = 2; I < 6; ++I) {
    const char C = Name[I];
    const int D = C >= '0' && C <= '9'   ? C - '0'
                  : C >= 'A' && C <= 'F' ? C - 'A' + 10
                  : C >= 'a' && C <= 'f' ? C - 'a' + 10
                                         : -1;
    if (D < 0) return std::nullopt;
    V = V << 4 | uint32_t(D);
  }
  return V;
}

TPDFPoint Mid(const TPDFPoint& A, const TPDFPoint& B) { return {(A.X + B.X) / 2, (A.Y + B.Y) / 2}; }

// Records one simple glyph's contours under M. A contour starts at its first
// on-curve point (or, when it has none, midway between its last and first
// points); two off-curve points in a row imply the on-curve point between them.
void RecordContours(const TPDFTTglyfTable& G, const TPDFXForm& M, TPDFGenericShape& Shape) {
  size_t First = 0;
  for (uint16_t End : G.endPtsOfContours) {
    const size_t Last = End;
    if (Last >= G.Points.size() || Last < First) break;
    const size_t N = Last - First + 1;
    auto Point = [&](size_t K) { return TransformPoint(M, G.Points[First + K].X, G.Points[First + K].Y); };
    auto On = [&](size_t K) { return (G.Flags[First + K] & 1) != 0; };
    size_t Begin = 0;  // index of the first point walked after the start
    size_t Count = N;  // points walked
    TPDFPoint Start;
    if (On(0)) {
      Start = Point(0);
      Begin = 1;
      Count = N - 1;
    } else if (On(N - 1)) {
      Start = Point(N - 1);
      Count = N - 1;
    } else {
      Start = Mid(Point(N - 1), Point(0));
    }
    Shape.MoveTo(Start.X, Start.Y);
    bool Pending = false;
    TPDFPoint Control;
    for (size_t K = 0; K < Count; ++K) {
      const size_t I = Begin + K;
      const TPDFPoint P = Point(I);
      if (On(I)) {
        if (Pending)
          Shape.AddQBezierToPath(Control.X, Control.Y, P.X, P.Y);
        else
          Shape.AddLineToPath(P.X, P.Y);
        Pending = false;
      } else {
        if (Pending) {
          const TPDFPoint E = Mid(Control, P);
          Shape.AddQBezierToPath(Control.X, Control.Y, E.X, E.Y);
        }
        Control = P;
        Pending = true;
      }
    }
    if (Pending) Shape.AddQBezierToPath(Control.X, Control.Y, Start.X, Start.Y);
    Shape.ClosePath();
    First = Last + 1;
  }
}

}  // namespace

TPDFTrueTypeRasterizer2::TPDFTrueTypeRasterizer2(TInstalledFonts* Fonts)
    : FFonts(Fonts ? Fonts : &SystemInstalledFonts()) {}

TPDFTrueTypeRasterizer2::~TPDFTrueTypeRasterizer2() = default;

void TPDFTrueTypeRasterizer2::SetFlags(int32_t Flags) { FSymbolic = (Flags & 4) != 0; }

void TPDFTrueTypeRasterizer2::LoadFromFont() {
  FCharShapes.clear();
  uint32_t C = FFonts->GetFontData(FFont, FontDataCollectionTag, nullptr);
  uint32_t S = FFonts->GetFontData(FFont, 0, nullptr);
  if (S > MaxFontDataSize) {  // also a font that cannot be read (GDI_ERROR)
    FFont.Family = "Arial";
    S = FFonts->GetFontData(FFont, 0, nullptr);
    C = 0;
  }
  std::string Data;
  FParser.TableOffset = 0;
  if (S > 0 && S < MaxFontDataSize) {
    if (C != 0 && C != GDI_ERROR) FParser.TableOffset = int32_t(C - S);
    FFonts->GetFontData(FFont, 0, &Data);
  }
  // The parser keeps the bytes; FontData shows them, not a copy.
  FParser.LoadFromString(std::move(Data));
  FHasCFFTable = FParser.GetCFFDataPosition() >= 1 && !FParser.Data().empty();
}

void TPDFTrueTypeRasterizer2::GetWidths(const TPDFCharsetNames& CharSet, TPDFCharsetWidths& Widths) const {
  for (size_t Code = 0; Code < 256; ++Code) {
    const int32_t Index = FParser.HasPostName(CharSet[Code]);
    if (Index >= 0) Widths[Code] = FParser.GetWidth(Index);
  }
}

int32_t TPDFTrueTypeRasterizer2::UnitsPerEm() const {
  const int32_t U = FParser.GetHeadTable().unitsPerEm;
  return U < 16 || U > 16384 ? 2048 : U;
}

int32_t TPDFTrueTypeRasterizer2::FirstGlyphOf(int32_t Record, uint32_t Code) const {
  if (Record < 0) return 0;
  const TPDFTTEncodingRecord& E = FParser.cmapRecord(Record);
  for (size_t K = 0; K < E.Codes.size(); ++K)
    if (E.Codes[K] == Code) return E.GlyfID[K];
  return 0;
}

int32_t TPDFTrueTypeRasterizer2::LastLowByteGlyphOf(int32_t Record, uint32_t Low) const {
  if (Record < 0) return 0;
  const TPDFTTEncodingRecord& E = FParser.cmapRecord(Record);
  for (size_t K = E.Codes.size(); K-- > 0;)
    if ((E.Codes[K] & 0xFF) == Low) return E.GlyfID[K];
  return 0;
}

int32_t TPDFTrueTypeRasterizer2::UnicodeCmap() const {
  // Worked out once per font: the scan below reads whole subtables.
  if (FUnicodeLoads == FParser.Loads()) return FUnicodeChoice;
  FUnicodeLoads = FParser.Loads();
  FUnicodeChoice = ChooseUnicodeCmap();
  return FUnicodeChoice;
}

int32_t TPDFTrueTypeRasterizer2::ChooseUnicodeCmap() const {
  const int32_t Windows = FParser.Findcmap(3, 1);
  if (Windows >= 0) return Windows;
  // The Unicode platform's encodings 0 to 4 map Unicode values as (3,1) does
  // (OpenType cmap table); a font that has only those is read through one
  // that was decoded and maps something: the BMP one (3) first, then the
  // full repertoire (4), then the older ones. Its variation sequences (5)
  // and last-resort table (6) are no such map.
  static constexpr int Rank[] = {4, 2, 3, 0, 1};  // by encoding 0..4, lowest best
  int32_t Best = -1;
  for (int32_t I = 0; I < FParser.cmapCount(); ++I) {
    const TPDFTTEncodingRecord& E = FParser.cmapRecord(I);
    if (E.platformID != 0 || E.encodingID > 4) continue;
    if (std::none_of(E.GlyfID.begin(), E.GlyfID.end(), [](uint16_t G) { return G != 0; })) continue;
    if (Best < 0 || Rank[E.encodingID] <= Rank[FParser.cmapRecord(Best).encodingID]) Best = I;
  }
  return Best;
}

int32_t TPDFTrueTypeRasterizer2::GlyphIndexOfName(const std::string& CharName) const {
  const std::string_view Name = CharName;
  const int32_t Unicode31 = UnicodeCmap();
  const bool HasNames = FParser.PostCount() > 0;
  int64_t D = 0;
  if (const auto U = UnicodeNameValue(Name)) {
    if (Unicode31 >= 0) {
      D = FirstGlyphOf(Unicode31, *U);
    } else if (HasNames) {
      std::string Glyph;
      if (UnicodeToGlyphName(uint16_t(*U), Glyph)) D = std::max(FParser.HasPostName(Glyph), 0);
    }
  }
  if (Name.substr(0, 3) == "PS:" && HasNames) {
    const int32_t I = FParser.HasPostName(Name.substr(3));
    if (I >= 0) D = I;
  }
  if (Name.substr(0, 4) == "GID:") D = DecimalOf(Name.substr(4)).value_or(0);
  if (D == 0 && FSymbolic && Name.size() > 4) {
    // The number itself is compared with each code's low byte, so only 0..255 can match.
    if (const auto N = DecimalOf(Name.substr(4)); N && *N >= 0 && *N <= 255) {
      const uint32_t Low = uint32_t(*N);
      D = LastLowByteGlyphOf(FParser.Findcmap(3, 0), Low);
      if (D == 0) D = LastLowByteGlyphOf(FParser.Findcmap(1, 0), Low);
      if (D == 0) D = LastLowByteGlyphOf(Unicode31, Low);
    }
  }
  if (D == 0 && Unicode31 >= 0) {
    // A name without a Unicode value never falls onto the entry of code 0.
    // Names written as uniXXXX or uXXXX stand for their value.
    uint16_t U = GlyphNameToUnicode(Name);
    if (U == 0) U = UnicodeOfGlyphNameForm(Name);
    if (U != 0) D = FirstGlyphOf(Unicode31, U);
  }
  if (D == 0) {
    const int32_t Mac = FParser.Findcmap(1, 0);
    if (Mac >= 0 && FParser.cmapRecord(Mac).Codes.size() == 256) {
      const int Row = StandardGlyphIndex(Name);
      const int Code = Row > 0 ? LatinGlyph(Row - 1).MacCode : -1;
      if (Code >= 0 && Code <= 255) D = FirstGlyphOf(Mac, uint32_t(Code));
    }
  }
  if (D == 0 && HasNames) D = std::max(FParser.HasPostName(Name), 0);
  return D < 0 || D > 0x7FFFFFFF ? -1 : int32_t(D);
}

void TPDFTrueTypeRasterizer2::RecordGlyphAt(int32_t Index, const TPDFXForm& M, TPDFGenericShape& Shape, int Depth,
                                            TBudget& Budget) const {
  TPDFTTglyfTable& G = FScratch[size_t(Depth)];  // sized before recording starts
  if (!FParser.ReadGlyph(Index, G)) return;
  if (G.numberOfContours > 0) {
    Budget.Points -= int64_t(G.Points.size());
    if (Budget.Points < 0) return;
    RecordContours(G, M, Shape);
    return;
  }
  if (Depth >= MaxCompositeDepth) return;
  for (const TPDFTTComposite& C : G.Composites) {
    if (--Budget.Components < 0) return;
    TPDFXForm Component;
    if (C.flags & WE_HAVE_A_TWO_BY_TWO) {
      Component.eM11 = C.xscale;
      Component.eM12 = C.scale01;
      Component.eM21 = C.scale10;
      Component.eM22 = C.yscale;
    } else if (C.flags & (WE_HAVE_A_SCALE | WE_HAVE_AN_X_AND_Y_SCALE)) {
      Component.eM11 = C.xscale;
      Component.eM22 = C.yscale;
    }
    // Point-matching arguments are not offsets.
    if (C.flags & ARGS_ARE_XY_VALUES) {
      Component.eDx = C.argument1;
      Component.eDy = C.argument2;
    }
    TPDFXForm Current;
    MultiplyXForm(Current, Component, M);
    RecordGlyphAt(C.glyphIndex, Current, Shape, Depth + 1, Budget);
  }
}

void TPDFTrueTypeRasterizer2::RecordGlyph(int32_t Index, TPDFGenericShape& Shape) const {
  const double Scale = 1000.0 / UnitsPerEm();
  FScratch.resize(MaxCompositeDepth + 1);
  TBudget Budget;
  TPDFXForm M = ScaleXForm(Scale, Scale);
  if (const int32_t Shift = PlacementShift(Index, 0); Shift != 0) MultiplyXForm(M, TranslateXForm(Shift, 0), M);
  RecordGlyphAt(Index, M, Shape, 0, Budget);
}

int32_t TPDFTrueTypeRasterizer2::PlacementShift(int32_t Index, int Depth) const {
  int32_t Contours = 0, XMin = 0;
  FParser.ReadGlyphHeader(Index, Contours, XMin);
  if (Contours < 0 && Depth < MaxCompositeDepth && FParser.ReadGlyph(Index, FScratch[size_t(Depth)])) {
    // The last component flagged USE_MY_METRICS lends the composite its metrics.
    int32_t Metrics = -1;
    for (const TPDFTTComposite& C : FScratch[size_t(Depth)].Composites)
      if (C.flags & USE_MY_METRICS) Metrics = C.glyphIndex;
    if (Metrics >= 0) return PlacementShift(Metrics, Depth + 1);
  }
  // A glyph without contours has no box: its xMin counts as 0.
  if (Contours == 0) XMin = 0;
  const std::optional<int32_t> Lsb = FParser.LeftSideBearing(Index);
  return Lsb ? *Lsb - XMin : 0;
}

bool TPDFTrueTypeRasterizer2::RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas, const TPDFXForm& Mat,
                                             const std::string& CharName) {
  if (FParser.GlyphCount() < 1) return false;
  auto It = FCharShapes.find(CharName);
  if (It == FCharShapes.end()) {
    if (FCharShapes.size() >= MaxCachedShapes) FCharShapes.clear();
    auto Shape = std::make_unique<TPDFGenericShape>();
    RecordGlyph(std::max(GlyphIndexOfName(CharName), 0), *Shape);
    It = FCharShapes.emplace(CharName, std::move(Shape)).first;
  }
  TPDFXForm M;
  MultiplyXForm(M, TranslateXForm(RX, RY), Mat);
  Canvas.DrawShape(*It->second, M);
  return true;
}

}  // namespace kfv
