#include "engine/platform/installed_fonts.h"

#include <fcntl.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/stream_filters.h"
#include "resources/builtin_resources.h"

namespace kfv {

namespace {

// Count bytes of the file from Offset, fewer where it ends; nothing when it
// cannot be read. A plain descriptor: a stream costs more to set up than a
// font's header takes to read.
std::string ReadBytes(const char* Path, uint64_t Offset, uint64_t Count) {
  const int F = ::open(Path, O_RDONLY | O_CLOEXEC);
  if (F < 0) return {};
  std::string Out(size_t(Count), '\0');
  size_t Done = 0;
  while (Done < Out.size()) {
    const ssize_t N = ::pread(F, Out.data() + Done, Out.size() - Done, off_t(Offset + Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += size_t(N);
  }
  ::close(F);
  Out.resize(Done);
  return Out;
}

// The file begins as TrueType or OpenType data, or a collection of them.
bool BeginsAsSfnt(const char* Path) {
  const std::string T = ReadBytes(Path, 0, 4);
  return T == std::string_view("\0\1\0\0", 4) || T == "true" || T == "OTTO" || T == "ttcf";
}

bool SameName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = char(X + 32);
    if (Y >= 'A' && Y <= 'Z') Y = char(Y + 32);
    if (X != Y) return false;
  }
  return true;
}

struct TAlias {
  std::string_view Name;
  std::string_view Target;
  int CharSet;  // the character set besides 1 whose lists carry the name
};

// Windows family names documents ask for, and their installed stand-ins, the
// better first. Arial, Times New Roman and Courier New keep the metrics of
// Helvetica, Times and Courier, which the standard 14 fonts name: URW's
// clones of those come first, Liberation's of the Windows faces after.
constexpr TAlias Aliases[] = {
    {"Arial", "Nimbus Sans", 1},
    {"Arial", "Liberation Sans", 1},
    {"Times New Roman", "Nimbus Roman", 1},
    {"Times New Roman", "Liberation Serif", 1},
    {"Courier New", "Nimbus Mono PS", 1},
    {"Courier New", "Liberation Mono", 1},
    {"Courier", "Nimbus Mono PS", 1},
    {"Courier", "Liberation Mono", 1},
    {"Symbol", BuiltInSymbolFamily, 1},
    {"MS UI Gothic", "IPAGothic", 128},
    {"MS Mincho", "IPAGothic", 128},
    {"Dotum", "WenQuanYi Micro Hei", 129},
    {"HYGoThic-Medium", "WenQuanYi Micro Hei", 129},
};

// Families tried when a request matches nothing installed.
constexpr std::string_view DefaultFamilies[] = {"Liberation Sans", "DejaVu Sans"};

const char* LanguageOf(int CharSet) {
  switch (CharSet) {
    case 128: return "ja";
    case 129: return "ko";
    case 134: return "zh-cn";
    default: return nullptr;
  }
}

uint32_t BE32(const std::string& S, size_t At) {
  if (At + 4 > S.size()) return 0;
  return uint32_t(uint8_t(S[At])) << 24 | uint32_t(uint8_t(S[At + 1])) << 16 | uint32_t(uint8_t(S[At + 2])) << 8 |
         uint8_t(S[At + 3]);
}

constexpr uint32_t CollectionMagic = 0x74746366;  // "ttcf" at the start of a collection file

bool IsSfntTag(uint32_t Tag) {
  return Tag == 0x00010000 || Tag == 0x74727565 /* true */ || Tag == 0x4F54544F /* OTTO */ || Tag == CollectionMagic;
}

// The engine's own symbol font, inflated once.
const std::string& BuiltInSymbolFont() {
  static const std::string Font = FlateDecompress(BuiltInResource(ResSymbolFont));
  return Font;
}

// Where a request's font lives.
struct TResolved {
  bool Found = false;
  bool BuiltIn = false;  // the engine's symbol font
  std::string Path;
  int Index = 0;
  bool SyntheticBold = false;
  bool SyntheticItalic = false;
};

// ---------------------------------------------------------------- FreeType faces

// The single substitutions of a GSUB table's 'vrt2' feature, else of its
// 'vert' feature (OpenType GSUB, lookup types 1 and 7): the vertical forms
// of glyphs, in every script and language.
std::unordered_map<uint16_t, uint16_t> VerticalForms(std::string_view T) {
  std::unordered_map<uint16_t, uint16_t> Map;
  auto U16 = [&T](size_t At) -> uint32_t {
    return At + 2 <= T.size() ? uint32_t(uint8_t(T[At])) << 8 | uint8_t(T[At + 1]) : 0;
  };
  auto U32 = [&U16](size_t At) { return U16(At) << 16 | U16(At + 2); };
  if (T.size() < 10) return Map;
  const size_t Features = U16(6), Lookups = U16(8);
  std::vector<uint32_t> Indices;
  for (const char* Tag : {"vrt2", "vert"}) {
    const uint32_t Count = std::min<uint32_t>(U16(Features), 1024);
    for (uint32_t I = 0; I < Count; ++I) {
      const size_t Rec = Features + 2 + 6 * size_t(I);
      if (Rec + 6 > T.size() || T.substr(Rec, 4) != Tag) continue;
      const size_t Feature = Features + U16(Rec + 4);
      const uint32_t N = std::min<uint32_t>(U16(Feature + 2), 1024);
      for (uint32_t K = 0; K < N; ++K) Indices.push_back(U16(Feature + 4 + 2 * size_t(K)));
    }
    if (!Indices.empty()) break;
  }
  auto Coverage = [&](size_t At, auto&& Each) {
    const uint32_t Format = U16(At);
    if (Format == 1) {
      const uint32_t N = U16(At + 2);
      for (uint32_t I = 0; I < N && At + 4 + 2 * size_t(I) < T.size(); ++I) Each(U16(At + 4 + 2 * size_t(I)), I);
    } else if (Format == 2) {
      const uint32_t N = U16(At + 2);
      for (uint32_t R = 0; R < N && At + 4 + 6 * size_t(R) < T.size(); ++R) {
        const size_t Rec = At + 4 + 6 * size_t(R);
        const uint32_t First = U16(Rec), Last = U16(Rec + 2), Index = U16(Rec + 4);
        for (uint32_t G = First; G <= Last && G - First < 65536; ++G) Each(G, Index + (G - First));
      }
    }
  };
  const uint32_t LookupCount = U16(Lookups);
  for (uint32_t Index : Indices) {
    if (Index >= LookupCount) continue;
    const size_t Lookup = Lookups + U16(Lookups + 2 + 2 * size_t(Index));
    const uint32_t Type = U16(Lookup), Subtables = std::min<uint32_t>(U16(Lookup + 4), 256);
    for (uint32_t S = 0; S < Subtables; ++S) {
      size_t Sub = Lookup + U16(Lookup + 6 + 2 * size_t(S));
      uint32_t SubType = Type;
      if (Type == 7 && U16(Sub) == 1) {
        SubType = U16(Sub + 2);
        Sub += U32(Sub + 4);
      }
      if (SubType != 1 || Sub + 6 > T.size()) continue;
      const uint32_t Format = U16(Sub);
      const size_t Cov = Sub + U16(Sub + 2);
      if (Format == 1) {
        const uint32_t Delta = U16(Sub + 4);
        Coverage(Cov, [&](uint32_t G, uint32_t) { Map.emplace(uint16_t(G), uint16_t(G + Delta)); });
      } else if (Format == 2) {
        const uint32_t N = U16(Sub + 4);
        Coverage(Cov, [&](uint32_t G, uint32_t I) {
          if (I < N) Map.emplace(uint16_t(G), uint16_t(U16(Sub + 6 + 2 * size_t(I))));
        });
      }
    }
  }
  return Map;
}

class TFreeTypeFace final : public TInstalledFontFace {
 public:
  bool Open(const TResolved& R) {
    if (FT_Init_FreeType(&FLibrary) != 0) return false;
    FT_Error Error;
    if (R.BuiltIn) {
      const std::string& Data = BuiltInSymbolFont();
      Error =
          FT_New_Memory_Face(FLibrary, reinterpret_cast<const FT_Byte*>(Data.data()), FT_Long(Data.size()), 0, &FFace);
    } else {
      Error = FT_New_Face(FLibrary, R.Path.c_str(), R.Index, &FFace);
    }
    if (Error != 0) {
      FFace = nullptr;
      return false;
    }
    FUnicode = FT_Select_Charmap(FFace, FT_ENCODING_UNICODE) == 0 ? FFace->charmap : nullptr;
    FSymbol = FT_Select_Charmap(FFace, FT_ENCODING_MS_SYMBOL) == 0 ? FFace->charmap : nullptr;
    FBold = R.SyntheticBold;
    FItalic = R.SyntheticItalic;
    return FFace->units_per_EM > 0;
  }
  ~TFreeTypeFace() override {
    if (FFace) FT_Done_Face(FFace);
    if (FLibrary) FT_Done_FreeType(FLibrary);
  }

  bool GetGlyphOutline(uint32_t CharCode, double EmSize, TGlyphOutlineSink& Sink, int& CellIncX) override {
    CellIncX = 0;
    FT_UInt Glyph = 0;
    if (FUnicode) {
      FT_Set_Charmap(FFace, FUnicode);
      Glyph = FT_Get_Char_Index(FFace, CharCode);
    }
    if (Glyph == 0 && FSymbol) {
      FT_Set_Charmap(FFace, FSymbol);
      Glyph = FT_Get_Char_Index(FFace, CharCode < 0x100 ? 0xF000 | CharCode : CharCode);
    }
    if (Glyph == 0) return false;
    if (const auto It = FVertical.find(uint16_t(Glyph)); It != FVertical.end() && It->second < FFace->num_glyphs)
      Glyph = It->second;
    if (FT_Load_Glyph(FFace, Glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return false;
    FT_Outline& Outline = FFace->glyph->outline;
    // Styles the face lacks are simulated, as the Windows font mapper does.
    if (FBold) FT_Outline_EmboldenXY(&Outline, FFace->units_per_EM / 32, 0);
    if (FItalic) {
      FT_Matrix Shear = {0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
      FT_Outline_Transform(&Outline, &Shear);
    }
    const double Scale = EmSize / FFace->units_per_EM;
    CellIncX = int(std::lround(double(FFace->glyph->metrics.horiAdvance) * Scale));
    struct TContext {
      TGlyphOutlineSink* Sink;
      double Scale;
    } Ctx{&Sink, Scale};
    FT_Outline_Funcs Funcs{};
    Funcs.move_to = [](const FT_Vector* To, void* U) {
      auto* C = static_cast<TContext*>(U);
      C->Sink->NewPart(To->x * C->Scale, To->y * C->Scale);
      return 0;
    };
    Funcs.line_to = [](const FT_Vector* To, void* U) {
      auto* C = static_cast<TContext*>(U);
      C->Sink->AddLine(To->x * C->Scale, To->y * C->Scale);
      return 0;
    };
    Funcs.conic_to = [](const FT_Vector* Control, const FT_Vector* To, void* U) {
      auto* C = static_cast<TContext*>(U);
      C->Sink->AddQuadratic(Control->x * C->Scale, Control->y * C->Scale, To->x * C->Scale, To->y * C->Scale);
      return 0;
    };
    Funcs.cubic_to = [](const FT_Vector* A, const FT_Vector* B, const FT_Vector* To, void* U) {
      auto* C = static_cast<TContext*>(U);
      C->Sink->AddCubic(A->x * C->Scale, A->y * C->Scale, B->x * C->Scale, B->y * C->Scale, To->x * C->Scale,
                        To->y * C->Scale);
      return 0;
    };
    FT_Outline_Decompose(&Outline, &Funcs, &Ctx);
    return true;
  }

 private:
  FT_Library FLibrary = nullptr;
  FT_Face FFace = nullptr;
  FT_CharMap FUnicode = nullptr;
  FT_CharMap FSymbol = nullptr;
  bool FBold = false;
  bool FItalic = false;
  std::unordered_map<uint16_t, uint16_t> FVertical;

 public:
  // Vertical writing: glyphs take their vertical forms.
  void UseVerticalForms() {
    FT_ULong Length = 0;
    if (FT_Load_Sfnt_Table(FFace, TTAG_GSUB, 0, nullptr, &Length) != 0 || Length == 0 || Length > (16u << 20)) return;
    std::string Table(size_t(Length), '\0');
    if (FT_Load_Sfnt_Table(FFace, TTAG_GSUB, 0, reinterpret_cast<FT_Byte*>(Table.data()), &Length) != 0) return;
    FVertical = VerticalForms(Table);
  }
};

// ---------------------------------------------------------------- fontconfig

class TSystemInstalledFonts final : public TInstalledFonts {
 public:
  // The configuration lives as long as the process; it is given back at the
  // end so that nothing of it outlives the program's own objects.
  ~TSystemInstalledFonts() override {
    if (FConfig) FcConfigDestroy(FConfig);
  }
  std::vector<std::string> Families(int CharSet) override {
    std::lock_guard<std::mutex> Lock(FMutex);
    auto It = FFamilies.find(CharSet);
    if (It != FFamilies.end()) return It->second;
    std::vector<std::string> List = InstalledFamiliesLocked(CharSet);
    const std::vector<std::string> Installed = List;
    for (const TAlias& A : Aliases) {
      if (CharSet != 1 && A.CharSet != CharSet) continue;
      if (Contains(List, A.Name)) continue;
      if (A.Target == BuiltInSymbolFamily ? CharSet == 1 : Contains(Installed, A.Target)) List.emplace_back(A.Name);
    }
    return FFamilies.emplace(CharSet, std::move(List)).first->second;
  }

  uint32_t GetFontData(const TFontRequest& Request, uint32_t Table, std::string* Data) override {
    const TResolved R = Resolve(Request);
    if (!R.Found) return GDI_ERROR;
    if (R.BuiltIn) {
      if (Table != 0) return GDI_ERROR;
      const std::string& Font = BuiltInSymbolFont();
      if (Data) *Data = Font;
      return uint32_t(Font.size());
    }
    std::error_code Ec;
    const uint64_t Size = std::filesystem::file_size(R.Path, Ec);
    if (Ec || Size < 12) return GDI_ERROR;
    const uint64_t Reported = std::min<uint64_t>(Size, GDI_ERROR - 1);
    const std::string Header = ReadBytes(R.Path.c_str(), 0, 12);
    const uint32_t Tag = BE32(Header, 0);
    if (!IsSfntTag(Tag)) return GDI_ERROR;
    if (Table == FontDataCollectionTag) {
      if (Tag != CollectionMagic) return GDI_ERROR;
      if (Data) *Data = ReadBytes(R.Path.c_str(), 0, Size);
      return uint32_t(Reported);
    }
    if (Table != 0) return GDI_ERROR;
    uint64_t Offset = 0;
    if (Tag == CollectionMagic) {
      // fontconfig keeps a variable font's named instance in the index's upper 16 bits.
      const uint32_t Face = uint32_t(R.Index) & 0xFFFF;
      if (R.Index < 0 || Face >= BE32(Header, 8)) return GDI_ERROR;
      Offset = BE32(ReadBytes(R.Path.c_str(), 12 + 4 * uint64_t(Face), 4), 0);
      const uint32_t FaceTag = BE32(ReadBytes(R.Path.c_str(), Offset, 4), 0);
      if (Offset >= Size || !IsSfntTag(FaceTag) || FaceTag == CollectionMagic) return GDI_ERROR;
    }
    if (Data) *Data = ReadBytes(R.Path.c_str(), Offset, Size - Offset);
    return uint32_t(std::min<uint64_t>(Size - Offset, GDI_ERROR - 1));
  }

  std::unique_ptr<TInstalledFontFace> OpenFace(const TFontRequest& Request) override {
    const TResolved R = Resolve(Request);
    if (!R.Found) return nullptr;
    auto Face = std::make_unique<TFreeTypeFace>();
    if (!Face->Open(R)) return nullptr;
    if (Request.Vertical) Face->UseVerticalForms();
    return Face;
  }

 private:
  FcConfig* Config() {
    std::call_once(FConfigOnce, [this] { FConfig = FcInitLoadConfigAndFonts(); });
    return FConfig;
  }

  static bool Contains(const std::vector<std::string>& List, std::string_view Name) {
    for (const std::string& S : List)
      if (SameName(S, Name)) return true;
    return false;
  }

  // The installed families of a character set, without aliases; cached.
  // The family list of every character set comes with every face, listed
  // once.
  const std::vector<std::string>& InstalledFamiliesLocked(int CharSet) {
    if (!FFacesListed) {
      FFaces = ListFaces();
      FFacesListed = true;
    }
    auto It = FInstalled.find(CharSet);
    if (It == FInstalled.end()) It = FInstalled.emplace(CharSet, ListFamilies(CharSet)).first;
    return It->second;
  }
  bool IsInstalled(std::string_view Family) {
    std::lock_guard<std::mutex> Lock(FMutex);
    return Contains(InstalledFamiliesLocked(1), Family);
  }
  // What matching needs of an installed face, as fontconfig gives it.
  struct TFace {
    std::vector<std::string> Families;  // all its family names
    std::string File, Format;
    int Index = 0, Weight = FC_WEIGHT_REGULAR, Slant = FC_SLANT_ROMAN, Width = FC_WIDTH_NORMAL;
  };
  const std::vector<TFace>& Faces() {
    std::lock_guard<std::mutex> Lock(FMutex);
    InstalledFamiliesLocked(1);
    return FFaces;  // not changed after this
  }

  // Every face of a file, of any format.
  std::vector<TFace> ListFaces() {
    std::vector<TFace> Out;
    FcConfig* C = Config();
    if (!C) return Out;
    FcPattern* Pattern = FcPatternCreate();
    FcObjectSet* Objects =
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* Fonts = FcFontList(C, Pattern, Objects);
    for (int I = 0; Fonts && I < Fonts->nfont; ++I) {
      FcPattern* P = Fonts->fonts[I];
      FcChar8* Value = nullptr;
      if (FcPatternGetString(P, FC_FILE, 0, &Value) != FcResultMatch) continue;
      TFace F;
      F.File = reinterpret_cast<char*>(Value);
      for (int K = 0; FcPatternGetString(P, FC_FAMILY, K, &Value) == FcResultMatch; ++K)
        F.Families.emplace_back(reinterpret_cast<char*>(Value));
      if (FcPatternGetString(P, FC_FONTFORMAT, 0, &Value) == FcResultMatch) F.Format = reinterpret_cast<char*>(Value);
      FcPatternGetInteger(P, FC_INDEX, 0, &F.Index);
      FcPatternGetInteger(P, FC_WEIGHT, 0, &F.Weight);
      FcPatternGetInteger(P, FC_SLANT, 0, &F.Slant);
      FcPatternGetInteger(P, FC_WIDTH, 0, &F.Width);
      Out.push_back(std::move(F));
    }
    if (Fonts) FcFontSetDestroy(Fonts);
    FcObjectSetDestroy(Objects);
    FcPatternDestroy(Pattern);
    return Out;
  }

  std::vector<std::string> ListFamilies(int CharSet) {
    std::vector<std::string> Out;
    FcConfig* C = Config();
    if (!C) return Out;
    FcPattern* Pattern = FcPatternCreate();
    FcPatternAddBool(Pattern, FC_OUTLINE, FcTrue);
    if (const char* Lang = LanguageOf(CharSet)) {
      FcLangSet* Set = FcLangSetCreate();
      FcLangSetAdd(Set, reinterpret_cast<const FcChar8*>(Lang));
      FcPatternAddLangSet(Pattern, FC_LANG, Set);
      FcLangSetDestroy(Set);
    }
    FcObjectSet* Objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
    FcFontSet* Fonts = FcFontList(C, Pattern, Objects);
    for (int I = 0; Fonts && I < Fonts->nfont; ++I) {
      FcPattern* P = Fonts->fonts[I];
      FcChar8* Family = nullptr;
      // The English name, else the first.
      for (int K = 0;; ++K) {
        FcChar8* Name = nullptr;
        if (FcPatternGetString(P, FC_FAMILY, K, &Name) != FcResultMatch) break;
        FcChar8* Lang = nullptr;
        if (!Family) Family = Name;
        if (FcPatternGetString(P, FC_FAMILYLANG, K, &Lang) == FcResultMatch &&
            std::string_view(reinterpret_cast<char*>(Lang)) == "en") {
          Family = Name;
          break;
        }
      }
      if (Family && !Contains(Out, reinterpret_cast<char*>(Family))) Out.emplace_back(reinterpret_cast<char*>(Family));
    }
    if (Fonts) FcFontSetDestroy(Fonts);
    FcObjectSetDestroy(Objects);
    FcPatternDestroy(Pattern);
    return Out;
  }

  // The installed face of Family closest to the request's style (slant
  // first, then weight); among faces that match it equally well TrueType
  // outlines before CFF ones, then the slant and the width nearest the
  // request's, then the file's path and the face's index, so that the choice
  // never rests on an order fontconfig does not promise. Faces of other
  // formats (Type 1 and the like) are not sfnt data and never chosen. Nothing
  // when the family has no such face.
  std::optional<TResolved> Match(std::string_view Family, const TFontRequest& Request) {
    // The faces listed once, not the whole set sorted for each request.
    const std::vector<TFace>& Listed = Faces();
    const int WantWeight = Request.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    const int WantSlant = Request.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
    std::optional<TResolved> Best;
    // Compared in this order, smaller is better: slant mismatch, weight
    // distance, format (0 TrueType, 1 OpenType with CFF outlines), slant
    // distance, width distance, path, index.
    using TKey = std::tuple<int, int, int, int, int, std::string_view, int>;
    TKey BestKey;
    for (const TFace& F : Listed) {
      if (!Contains(F.Families, Family)) continue;
      const std::string_view Kind = F.Format;
      if (Kind != "TrueType" && Kind != "CFF") continue;
      const int Weight = F.Weight, Slant = F.Slant, Width = F.Width, Index = F.Index;
      const std::string_view Path = F.File;
      const TKey Key{Request.Italic == (Slant == FC_SLANT_ROMAN) ? 1 : 0,
                     std::abs(Weight - WantWeight),
                     Kind == "TrueType" ? 0 : 1,
                     std::abs(Slant - WantSlant),
                     std::abs(Width - FC_WIDTH_NORMAL),
                     Path,
                     Index};
      // fontconfig calls WOFF files TrueType and bare CFF files CFF: only a
      // file that begins as sfnt data (or a collection of it) will do. It is
      // opened only when it would be chosen.
      if ((Best && !(Key < BestKey)) || !BeginsAsSfnt(Path.data())) continue;
      TResolved R;
      R.Found = true;
      R.Path = Path;
      R.Index = Index;
      R.SyntheticBold = Request.Bold && Weight < FC_WEIGHT_DEMIBOLD;
      R.SyntheticItalic = Request.Italic && Slant == FC_SLANT_ROMAN;
      Best = R;
      BestKey = Key;
    }
    return Best;
  }

  // A request's face, remembered: matching through fontconfig costs more
  // than reading the file, and a reader asks again for every page. The
  // configuration is loaded once, so an answer never goes stale. The number
  // of names a document can ask for is not bounded, the memory is.
  TResolved Resolve(const TFontRequest& Request) {
    TResolvedKey Key{Request.Family, Request.Bold, Request.Italic};
    {
      std::lock_guard<std::mutex> Lock(FResolvedMutex);
      const auto It = FResolved.find(Key);
      if (It != FResolved.end()) return It->second;
    }
    TResolved R = ResolveUncached(Request);
    std::lock_guard<std::mutex> Lock(FResolvedMutex);
    if (FResolved.size() >= InstalledFontMatchCacheLimit) FResolved.clear();
    FResolved.emplace(std::move(Key), R);
    return R;
  }

 public:
  size_t ResolvedCount() {
    std::lock_guard<std::mutex> Lock(FResolvedMutex);
    return FResolved.size();
  }

 private:
  TResolved ResolveUncached(const TFontRequest& Request) {
    std::string_view Family = Request.Family;
    // The family itself when it has a face we can read (under any of the
    // names fontconfig gives its faces, not only the listed one); else its
    // stand-ins.
    if (auto R = Match(Family, Request)) return *R;
    {
      // The first stand-in with a face we can read: a family installed only
      // in formats that are not sfnt data gives way to the next.
      for (std::string_view Target : FontAliasTargets(Family)) {
        if (Target == BuiltInSymbolFamily) {
          TResolved R;
          R.Found = R.BuiltIn = true;
          return R;
        }
        if (!IsInstalled(Target)) continue;
        if (auto R = Match(Target, Request)) return *R;
      }
    }
    for (std::string_view Default : DefaultFamilies)
      if (auto R = Match(Default, Request)) return *R;
    return {};
  }

  std::once_flag FConfigOnce;
  FcConfig* FConfig = nullptr;
  std::mutex FMutex;
  std::map<int, std::vector<std::string>> FFamilies;   // with aliases
  std::map<int, std::vector<std::string>> FInstalled;  // without
  std::vector<TFace> FFaces;
  bool FFacesListed = false;
  using TResolvedKey = std::tuple<std::string, bool, bool>;  // family, bold, italic
  std::mutex FResolvedMutex;
  std::map<TResolvedKey, TResolved> FResolved;
};

TSystemInstalledFonts& TheSystemInstalledFonts() {
  static TSystemInstalledFonts Fonts;
  return Fonts;
}

}  // namespace

std::vector<std::string_view> FontAliasTargets(std::string_view Family) {
  std::vector<std::string_view> Targets;
  for (const TAlias& A : Aliases)
    if (SameName(A.Name, Family)) Targets.push_back(A.Target);
  return Targets;
}

size_t InstalledFontMatchCacheSize() { return TheSystemInstalledFonts().ResolvedCount(); }

TInstalledFonts& SystemInstalledFonts() {
  return TheSystemInstalledFonts();
}

}  // namespace kfv
