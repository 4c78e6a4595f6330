#pragma once
// The Type 1 and Type 2 charstring interpreters. Each turns one glyph's
// charstring into a command list (charstring_commands.h); the font program
// that owns the charstrings and subroutines answers through
// TPDFCharstringSource. Hints are recorded, never applied.
//
// Hostile programs are bounded: call depth (Type 1: the glyph and 18 nested
// runs; Type 2: the glyph and 10, seac components included), a work budget per
// glyph, a cap on the command list and on the Type 2 argument stack. A glyph
// that meets a limit simply ends, keeping what was built.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/charstring_commands.h"

namespace kfv {

class TPDFCharstringSource {
 public:
  virtual ~TPDFCharstringSource() = default;
  // The charstring of a glyph name, "" when there is none; also selects the
  // glyph's Font DICT (CurrentFDSel).
  virtual std::string_view FindCharString(std::string_view Name) = 0;
  virtual int32_t CurrentFDSel() const = 0;
  virtual void SetCurrentFDSel(int32_t FDSel) = 0;
  // Type 1: the still encrypted subroutine of that number, "" when absent.
  virtual std::string_view GetType1Subr(int32_t Number) = 0;
  // Type 2: local subroutines of the current Font DICT (or the Top DICT's)
  // and global subroutines, by unbiased index.
  virtual int32_t LocalSubrCount() = 0;
  virtual std::string_view GetLocalSubr(int32_t Index) = 0;
  virtual int32_t GlobalSubrCount() = 0;
  virtual std::string_view GetGlobalSubr(int32_t Index) = 0;
  // Lead bytes dropped after decrypting a Type 1 charstring; negative: the
  // charstrings are not encrypted.
  virtual int32_t LenIV() const = 0;
};

// The Type 1 cipher: each byte c gives c XOR (r >> 8) and r becomes
// (c + r) x 52845 + 22719 mod 65536; the first Skip plain bytes are dropped.
// Keys: 55665 for the eexec portion, 4330 for charstrings and subroutines.
void Type1Decrypt(uint16_t Key, size_t Skip, std::string_view Data, std::string& Out);

// The StandardEncoding name of a code, "" for codes it leaves unnamed.
std::string_view StandardEncodingGlyphName(double Code);

// Subroutine bias for a list of Count subroutines.
int32_t CharstringSubrBias(int32_t Count);

class TPDFCharstringInterpreter {
 public:
  static constexpr int32_t Type1MaxDepth = 20;  // runs interpreted while the depth is below
  static constexpr int32_t Type2MaxDepth = 11;  // the glyph and 10 nested runs
  // Work per glyph: bytes read and decrypted, operators and mask bits. Real
  // glyphs take a few thousand units.
  static constexpr int64_t WorkLimit = 250000;
  static constexpr int32_t MaxCommands = 100000;  // list entries per glyph
  static constexpr size_t MaxArguments = 513;     // Type 2 argument stack

  explicit TPDFCharstringInterpreter(TPDFCharstringSource& Source) : FSource(Source) {}

  // False when the glyph has no charstring (or, Type 1, an empty decrypted one).
  bool DecodeType1(std::string_view Name, TPDFCharCommandList& Out);
  bool DecodeType2(std::string_view Name, TPDFCharCommandList& Out);

  // The last glyph met a limit and was cut short.
  bool LimitReached() const { return FStopped; }
  // Work the last glyph took: bytes read and decrypted, operators, mask bits.
  int64_t WorkSpent() const { return FWork; }

 private:
  struct THintState {
    bool FirstClear = true;
    int64_t HintCount = 0;
  };

  void Reset(TPDFCharCommandList& Out);
  bool Charge(int64_t Units);
  std::string_view DecryptAt(std::string_view Cipher, int32_t Level);

  void RunType1(std::string_view Text);
  void Type1MoveTo(double Dx, double Dy);
  void Type1Escape(uint8_t Code);
  void Type1Component(std::string_view Name);

  void RunType2(std::string_view Text);
  bool PushArg(double Value);
  double PopTop();
  double ArgAt(size_t Index) const { return Index < FArgs.size() ? FArgs[Index] : 0.0; }
  void TakeWidth(bool WhenOdd);
  void Type2Stems(TPDFCharOp Op);
  void Type2Mask(TPDFCharOp Op, std::string_view Text, size_t& Pos);
  void Type2CallSubr(bool Global);
  void Type2EndChar();
  void Type2Curves(bool VerticalFirst);
  void Type2Escape(uint8_t Code);
  void Type2Component(std::string_view Name);

  TPDFCharstringSource& FSource;
  TPDFCharCommandList* FOut = nullptr;
  int64_t FWork = 0;
  bool FStopped = false;
  int32_t FDepth = 0;

  // Type 1
  std::array<std::string, Type1MaxDepth + 1> FPlain;  // decrypted text per nesting level
  std::vector<double> FOtherStack;
  bool FInFlex = false;
  int32_t FFlexCount = 0;
  std::array<double, 7> FFlexX{}, FFlexY{};

  // Type 2
  std::vector<double> FArgs;
  std::array<double, 33> FTransient{};
  THintState FHints;
  std::minstd_rand FRandom;
};

}  // namespace kfv
