#pragma once
// The command list both charstring interpreters write and the outline replay
// reads: one entry per command (a name, its decimal arguments, an optional
// tag) or, in Type 1, an operand still on the stack. The text of an entry is
// "name(a1,a2,...) tag"; it is kept as typed records and written as text only
// on request.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/string_lists.h"

namespace kfv {

class TPDFGenericShape;
struct TPDFXForm;

enum class TPDFCharOp : uint8_t {
  Number,  // an operand left in a Type 1 list
  hsbw,
  sbw,
  rmoveto,
  hmoveto,
  vmoveto,
  rlineto,
  rrcurveto,
  flex,
  t2flex,
  setcurrentpoint,
  closepath,
  endchar,
  seac,
  hstem,
  vstem,
  hstem3,
  vstem3,
  dotsection,
  hintmask,
  cntrmask,
  Unknown,
};

// Tags after the closing parenthesis; the replay ignores them. Type 2
// vhcurveto/hvcurveto: 1 and 2 the curves of the 4/5 (mod 8) form that start
// vertically and horizontally, 3 and 4 those of the groups-of-eight form, 5
// the last curve when it takes the extra delta.
enum class TPDFCharTag : uint8_t {
  None,
  rr,
  vh,
  hv,
  vh1,
  vh2,
  vh3,
  vh4,
  vh5,
  hv1,
  hv2,
  hv3,
  hv4,
  hv5,
  cl,
  lc,
  vv,
  hh,
  BlankSecond,  // "rmoveto(0, dy)": a blank after the comma, no tag
};

struct TPDFCharCommand {
  TPDFCharOp Op = TPDFCharOp::Number;
  TPDFCharTag Tag = TPDFCharTag::None;
  uint32_t First = 0;  // index of the first argument
  uint32_t Count = 0;  // argument count
};

// A number as the text form keeps it: at most 6 decimals (halves to even),
// not finite values 0, magnitudes clamped to 2^31.
double CharstringNumber(double Value);

class TPDFCharCommandList {
 public:
  void Clear() {
    FCommands.clear();
    FArgs.clear();
  }
  int32_t Count() const { return int32_t(FCommands.size()); }
  const TPDFCharCommand& Command(int32_t Index) const { return FCommands[size_t(Index)]; }
  TPDFCharOp Op(int32_t Index) const { return FCommands[size_t(Index)].Op; }
  // Argument K of entry Index; 0 past its arguments (as missing text reads).
  double Arg(int32_t Index, uint32_t K) const {
    const TPDFCharCommand& c = FCommands[size_t(Index)];
    return K < c.Count ? FArgs[c.First + K] : 0.0;
  }

  // Arguments must already be charstring numbers.
  void Add(TPDFCharOp Op, std::initializer_list<double> Args, TPDFCharTag Tag = TPDFCharTag::None);
  // Starts an entry whose arguments follow through AddArg.
  void Begin(TPDFCharOp Op, TPDFCharTag Tag = TPDFCharTag::None);
  void AddArg(double Value) {
    FArgs.push_back(Value);
    ++FCommands.back().Count;
  }

  // Type 1 operand stack on the list's tail: numbers go on as entries and are
  // taken back from the end. An operator that finds a command there reads 0
  // and leaves the command in place.
  void PushNumber(double Value);
  double PopNumber();

  // The text of one entry and of the whole list.
  std::string Text(int32_t Index) const;
  TBrakaPDFCaseSensitiveStringList Texts() const;

  // Approximate heap bytes, for the decoder's cache budget.
  size_t MemoryBytes() const {
    return FCommands.capacity() * sizeof(TPDFCharCommand) + FArgs.capacity() * sizeof(double);
  }
  // Releases spare capacity (before a list goes into a cache).
  void Shrink();

 private:
  std::vector<TPDFCharCommand> FCommands;
  std::vector<double> FArgs;
};

// Replays List into Shape; true when it met "endchar". Form, when given, maps
// the charstring's points (the part of a font matrix beyond a uniform scale).
bool ReplayCharCommands(const TPDFCharCommandList& List, TPDFGenericShape& Shape, const TPDFXForm* Form = nullptr);

}  // namespace kfv
