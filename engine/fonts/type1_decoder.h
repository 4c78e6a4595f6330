#pragma once
// The glyph producer of Type 1 family programs: Type 1 (FontFile: clear text,
// eexec portion, fixed portion; PFB segments), bare CFF (FontFile3 Type1C and
// CIDFontType0C) and OpenType with CFF outlines. The loader side splits,
// decrypts and reads the program into glyph names, charstrings and
// subroutines; the outline side interprets a glyph's charstring into a
// command list, replays it into a shape, caches the shape and draws it.
//
// Glyphs are decoded lazily, on first use, and cached by name within a
// memory budget. Nothing here raises: damaged programs give no glyphs.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/core/streams.h"
#include "engine/core/string_lists.h"
#include "engine/fonts/charstring_commands.h"
#include "engine/fonts/charstring_interpreter.h"
#include "engine/fonts/font_data.h"
#include "engine/fonts/font_rasterizer.h"

namespace kfv {

// A FontMatrix array as a matrix, when its first item is a number (the
// fourth defaults to the first, the others to 0).
std::optional<TPDFXForm> FontMatrixOf(const TPDFArray* Matrix);

class TPDFType1Decoder : public TPDFFontRasterizer, private TPDFCharstringSource {
 public:
  // Cached command lists and shapes beyond this many bytes are drawn but not kept.
  static constexpr size_t CacheLimitBytes = size_t(64) << 20;
  // After this many glyphs met an interpreter limit the program counts as
  // hostile and further glyphs are not interpreted.
  static constexpr int32_t MaxLimitedGlyphs = 16;

  TPDFType1Decoder();
  ~TPDFType1Decoder() override;
  TPDFType1Decoder(const TPDFType1Decoder&) = delete;
  TPDFType1Decoder& operator=(const TPDFType1Decoder&) = delete;

  // ---- producer
  // Draws CharName under translate(RX, RY) x scale(FontMatrixScaling) x Mat
  // (the caller divides its advances by the scaling). True when the shape
  // came from the cache or its first build met "endchar".
  bool RenderToCanvas(double& RX, double& RY, TPDFGenericCanvas& Canvas, const TPDFXForm& Mat,
                      const std::string& CharName) override;
  double FontMatrixScaling() override { return FFontMatrixScaling; }

  // ---- Type 1 programs
  // FontFile stream: the portions by /Length1, /Length2, /Length3 of the
  // decoded data; True when all three have their declared lengths.
  // Ref: the reference the stream was found by, for decrypting it in an
  // encrypted file (OnDecrypt/OnEncrypt).
  bool LoadPFBFromPDFStream(TPDFStream* Stream, TPDFIndRef* Ref = nullptr);
  // The same from the stream's dictionary and its decoded, plain data.
  bool LoadPFBFromPDFData(const TPDFDictionary* Dict, std::string Data);
  // PFB segments (raw PFA/.t1 bytes are split at "eexec" instead).
  bool LoadPFBFromString(std::string_view Source);
  bool LoadPFBFromStream(TStream& Stream);
  bool LoadPFBFromFile(const std::filesystem::path& FileName);
  // Parses the clear text into FontDict, the built-in encoding and FontBBox.
  bool DecodeFontDict();
  // Decrypts and reads the private part; False: the program gives no glyphs.
  bool DecodeEncryptedPortion();
  // The Type 1 decryption. With Key 55665 (eexec) it starts after the first
  // "eexec" and the white space after it, and reads a hexadecimal portion as
  // binary. Skip < 0: the data as it is (not encrypted).
  static std::string DecryptPortion(uint16_t Key, int32_t Skip, std::string_view Data);
  std::string DecryptedEncryptionPortion() const;

  // ---- CFF programs (bare, CID-keyed, or the 'CFF ' table of OpenType data;
  // TrueType sfnt data is refused with False)
  bool LoadCFFFromPDFStream(TPDFStream* Stream, TPDFIndRef* Ref = nullptr);
  // Offsets count from the stream position at entry; False only for OpenType
  // data without a 'CFF ' table.
  bool LoadCFFFromStream(TStream& Stream);
  // The same from Data's start.
  bool LoadCFFFromString(std::string_view Data);
  // Moves the stream to the 'CFF ' table of the OpenType data at its position
  // (unmoved when there is none); always False.
  bool LoadOpenTypeFromStream(TStream& Stream);

  // A Top DICT (or Private DICT) as PDF dictionary text; SIDs read through
  // the loaded String INDEX.
  std::string CFFDictToText(std::string_view Dict, bool PrivateDict) const;

  TPDFCharsetNames GetEncoding() const { return FEncoding; }
  int32_t CharStringCount() const { return int32_t(FCharStringValues.size()); }
  // "" outside the list.
  std::string GetCharStringName(int32_t Index) const;
  // The glyph index of a name: its first charset entry, else (with Unicode
  // glyphs set) the glyph of the name's Unicode value; -1 when none.
  int32_t GlyphIndexOf(std::string_view Name);
  // Glyph indexes by Unicode value (parallel lists, the first entry of a code
  // counts), for names the charset lacks: an installed OpenType font names
  // fewer glyphs in its charset than its cmap maps, and a document's glyph
  // names (glyph-list names, uniXXXX, uXXXX) must still reach those glyphs.
  void SetUnicodeGlyphs(const std::vector<uint16_t>& Codes, const std::vector<uint16_t>& Glyphs);
  void ForceCIDFont();

  // ---- outlines
  // Leaves the glyph's command list in CharStack (from the cache when decoded before).
  bool DecodeCharstring(std::string_view Name);
  bool DecodeType1Charstring(std::string_view Name);
  bool DecodeType2Charstring(std::string_view Name);
  // The glyph's outline in the program's units, built afresh: no cache is
  // read or filled. True when it met "endchar".
  bool BuildGlyphShape(std::string_view Name, TPDFGenericShape& Shape);
  // The charstring of a glyph name ("" when none); sets FDSel. "GID:n" falls
  // back to "CID:n" and then to glyph index n (of a Type 1 program, .notdef
  // is glyph 0 and the glyph listed first takes its place, or follows the
  // last when there is no .notdef).
  std::string_view FindCharString(std::string_view Name) override;
  std::string_view GetType1Subr(int32_t Number) override;
  std::string_view GetLocalSubr(int32_t Index) override;
  std::string_view GetGlobalSubr(int32_t Index) override;

  // ---- properties
  const std::string& ClearTextPortion() const { return FClearTextPortion; }
  const std::string& EncryptedPortion() const { return FEncryptedPortion; }
  const std::string& FixedContentPortion() const { return FFixedContentPortion; }
  TPDFDictionary* FontDict() const { return FFontDict; }
  TPDFArray* FontBBox() const { return FFontBBox; }
  // The command list of the last decoded glyph, as texts and as records.
  TBrakaPDFCaseSensitiveStringList CharStack() const { return FCharStack.Texts(); }
  const TPDFCharCommandList& CharCommands() const { return FCharStack; }
  bool IsCIDFont() const { return FIsCIDFont; }
  int32_t CharStringType() const { return FCharStringType; }
  int32_t LenIV() const override { return FLenIV; }
  int32_t FDSel() const { return FFDSel; }
  int32_t SubrCount() const { return int32_t(FSubrs.size()); }
  int32_t GlobalSubrCountValue() const { return int32_t(FGlobalSubrs.size()); }
  int32_t FDCount() const { return int32_t(FCIDSubrs.size()); }
  const std::vector<uint8_t>& CIDSelect() const { return FCIDSelect; }
  const TPDFCharstringInterpreter& Interpreter() const { return FInterpreter; }
  const std::string& RDName() const { return FRD; }
  const std::string& NDName() const { return FND; }
  const std::string& NPName() const { return FNP; }

 private:
  struct TSpan {
    uint32_t Offset = 0, Length = 0;
  };
  using TSpanList = std::vector<TSpan>;
  struct TToken;

  // TPDFCharstringSource
  int32_t CurrentFDSel() const override { return FFDSel; }
  void SetCurrentFDSel(int32_t FDSel) override { FFDSel = FDSel; }
  int32_t LocalSubrCount() override;
  int32_t GlobalSubrCount() override { return int32_t(FGlobalSubrs.size()); }

  std::string_view View(TSpan S) const { return std::string_view(FProgram).substr(S.Offset, S.Length); }
  // A font matrix: FontMatrixScaling takes its first element (times 1000),
  // the outline points what is left (rotation, skew, mirroring, offset).
  struct TGlyphForm {
    TPDFXForm Form;
    bool Identity = true;
  };
  TGlyphForm GlyphFormOf(const TPDFXForm& FontMatrix) const;
  void SetFontMatrix(const TPDFXForm& FontMatrix);
  void ResetFontMatrix();
  const TPDFXForm* GlyphFormFor(std::string_view Name);
  void ClearGlyphs();
  void SetType1Portions(std::string_view Data);
  bool SplitRawType1(std::string_view Data);

  // Type 1 text
  void TokenizeFontDict(std::string_view Text, bool Private, std::vector<TToken>& Tokens);
  bool IsRDToken(const TToken& T) const;
  bool IsNDToken(const TToken& T) const;

  // CFF
  bool LoadCFFData(std::string Data);
  size_t ReadCFFIndex(size_t Pos, TSpanList& Items) const;
  std::string CFFStringOfSID(int32_t SID) const;
  TPDFDictionary* ParseCFFDict(std::string_view Dict, bool PrivateDict);
  void ReadCFFPrivateSubrs(TPDFDictionary* Dict, TSpanList& Subrs);
  void ReadCFFCharset(size_t Offset, const TSpanList& CharStrings);
  void SetPredefinedCFFCharset(int32_t Charset, const TSpanList& CharStrings);
  void ReadCFFEncoding(size_t Offset);
  void SetPredefinedCFFEncoding(int32_t Encoding);
  void ReadCFFFDSelect(size_t Offset);

  // program bytes every span points into: the decrypted private part of a
  // Type 1 program, or the CFF data
  std::string FProgram;
  TSpanList FSubrs;
  std::vector<int32_t> FSubrNumbers;                        // Type 1: number of each entry
  std::unordered_map<int32_t, int32_t> FSubrIndexByNumber;  // Type 1: first entry per number
  TSpanList FGlobalSubrs;
  std::vector<TSpanList> FCIDSubrs;
  std::vector<uint8_t> FCIDSelect;
  TSpanList FCFFStrings;  // String INDEX

  TPDFStructure FStructure;
  TPDFDictionary* FFontDict = nullptr;
  std::string FClearTextPortion, FEncryptedPortion, FFixedContentPortion;
  TPDFCharCommandList FCharStack;
  TPDFCharCommandList FScratch;
  std::vector<std::string> FCharStringNames;  // Type 1 and name-keyed CFF programs
  // CID-keyed CFF: the CID of each glyph instead of names (its name "CID:n"
  // is made when asked for), and the first glyph of each CID, built on first
  // use; a CJK program has tens of thousands of glyphs and a page uses few.
  std::vector<uint32_t> FCharStringCIDs;
  std::vector<int32_t> FGlyphOfCID;
  TSpanList FCharStringValues;
  // The first glyph of each name, built on first use: glyph numbers in an
  // open-addressed table by the name's hash, -1 where free. Flat, so that a
  // font's first page allocates nothing per glyph.
  std::vector<int32_t> FNameIndex;
  bool FNameIndexValid = false;
  // Unicode value and glyph, sorted by value, the first glyph of each.
  std::vector<std::pair<uint16_t, uint16_t>> FUnicodeGlyphs;
  int32_t FFDSel = -1;
  std::string FRD = "RD", FND = "ND", FNP = "NP";
  int32_t FCharStringType = 1;
  TPDFCharsetNames FEncoding;
  TPDFArray* FFontBBox = nullptr;
  double FFontMatrixScaling = 1.0;
  TGlyphForm FGlyphForm;
  std::vector<TGlyphForm> FFDGlyphForms;  // CID-keyed: per Font DICT
  std::unordered_map<std::string, TPDFCharCommandList> FDecodedCharStrings;
  bool FIsCIDFont = false;
  bool FForceCIDFont = false;
  int32_t FLenIV = 0;
  std::unordered_map<std::string, std::unique_ptr<TPDFGenericShape>> FCharShapes;
  size_t FCacheBytes = 0;
  int32_t FLimitedGlyphs = 0;
  TPDFCharstringInterpreter FInterpreter;
};

}  // namespace kfv
