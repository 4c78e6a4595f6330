/*
 * Evaluates PDF functions of four kinds: sampled tables, exponential interpolation, stitching of
 * one-input sub-functions, and a PostScript-style calculator. The base class keeps Domain and
 * Range, takes the input and output counts as half their lengths, and clips inputs to the domain.
 * A sampled function is validated and given per-input strides once in Make; each evaluation then
 * maps the inputs to table coordinates and interpolates the bit-packed samples. A stitching
 * function picks a sub-domain and passes a re-encoded input to one child. A calculator program is
 * split into numbered procedures when it is built, and each run interprets them on a value stack;
 * failed arithmetic throws EPDFFunctionError.
 */
#include "engine/device/pdf_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/byte_strings.h"
#include "engine/platform/round_half_even.h"

namespace kfv {

namespace {

// Element i, or Default past the end, so short Encode, Decode, C0 or C1 arrays fall back to
// defaults.
double At(const TPDFDoubleArray& A, size_t i, double Default) { return i < A.size() ? A[i] : Default; }

// A NaN V fails both comparisons and comes back unchanged, which is why callers test isnan before
// clipping.
double ClipTo(double V, double Lo, double Hi) {
  if (V < Lo) return Lo;
  if (V > Hi) return Hi;
  return V;
}

[[noreturn]] void InvalidOperation() { throw EPDFFunctionError("Invalid floating point operation"); }

// Turns an infinite or NaN result into an EPDFFunctionError instead of letting it spread.
double Checked(double V) {
  if (!std::isfinite(V)) InvalidOperation();
  return V;
}

// Nearest 32-bit integer, halves to even; NaN gives 0, out-of-range values clamp.
int32_t ToInt32(double V) {
  // The clamp is done in 64 bits before narrowing, so 3e9 becomes 2147483647 rather than wrapping.
  const int64_t r = RoundHalfEven(V);
  return static_cast<int32_t>(
      std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---------------------------------------------------------------- base

TPDFFunction::TPDFFunction(TPDFDoubleArray Domain, TPDFDoubleArray Range)
    : FDomain(std::move(Domain)), FRange(std::move(Range)) {
  // A Domain of [0 1 0 1] gives 2 inputs; an odd trailing entry is dropped by the integer
  // division.
  FInputValueCount = static_cast<int>(FDomain.size() / 2);
  FOutputValueCount = static_cast<int>(FRange.size() / 2);
}

// A missing input reads 0, a NaN input takes the domain's lower end, and an input with no domain
// pair is passed through unclipped.
double TPDFFunction::ClippedInput(const TPDFDoubleArray& X, int i) const {
  double x = At(X, static_cast<size_t>(i), 0.0);
  size_t d = 2 * static_cast<size_t>(i);
  if (d + 1 < FDomain.size()) x = std::isnan(x) ? FDomain[d] : ClipTo(x, FDomain[d], FDomain[d + 1]);
  return x;
}

// ---------------------------------------------------------------- type 0

TPDFType0Function::TPDFType0Function(TPDFDoubleArray Domain, TPDFDoubleArray Range)
    : TPDFFunction(std::move(Domain), std::move(Range)) {}

// Builds through the private constructor, then checks and derives the table layout; any failed
// check returns null.
std::unique_ptr<TPDFType0Function> TPDFType0Function::Make(TPDFDoubleArray Domain, TPDFDoubleArray Range,
                                                           TPDFDoubleArray Size, int BitsPerSample,
                                                           TPDFDoubleArray Encode, TPDFDoubleArray Decode,
                                                           std::string Samples) {
  static constexpr int kBits[] = {1, 2, 4, 8, 12, 16, 24, 32};
  if (std::find(std::begin(kBits), std::end(kBits), BitsPerSample) == std::end(kBits)) return nullptr;
  std::unique_ptr<TPDFType0Function> F(new TPDFType0Function(std::move(Domain), std::move(Range)));
  const int m = F->FInputValueCount, n = F->FOutputValueCount;
  // Size needs one entry per input; extra entries are ignored.
  if (m < 1 || n < 1 || Size.size() < static_cast<size_t>(m)) return nullptr;
  // The whole table must be addressable in bits with room to spare.
  constexpr uint64_t kMaxBits = uint64_t{1} << 60;
  // Outputs are interleaved, so the first stride is the output count. With 3 outputs and Size [4
  // 5] the strides are 3 and 12, and the table holds 60 samples.
  uint64_t stride = static_cast<uint64_t>(n);
  for (int i = 0; i < m; ++i) {
    double s = std::nearbyint(Size[i]);
    // Size is rounded to the nearest integer; the negated comparison also rejects NaN.
    if (!(s >= 1) || s > 1e15) return nullptr;
    auto si = static_cast<int64_t>(s);
    F->FSize.push_back(si);
    F->FStride.push_back(stride);
    // Checked before the multiply, so the sample count stays below 2^55 and a bit position at 32
    // bits per sample below 2^60.
    if (stride > kMaxBits / 32 / static_cast<uint64_t>(si)) return nullptr;
    stride *= static_cast<uint64_t>(si);
  }
  F->FBitsPerSample = BitsPerSample;
  // Default Encode maps each input's domain onto its whole index range, 0 to Size - 1.
  if (Encode.empty())
    for (int i = 0; i < m; ++i) {
      Encode.push_back(0);
      Encode.push_back(static_cast<double>(F->FSize[i] - 1));
    }
  F->FEncode = std::move(Encode);
  F->FDecode = Decode.empty() ? F->FRange : std::move(Decode);
  // A shading samples a sampled function once per entry of its first dimension, capped at int's
  // maximum.
  F->FSteps = static_cast<int>(std::min<int64_t>(F->FSize[0], std::numeric_limits<int>::max()));
  F->FStream = std::move(Samples);
  return F;
}

// Reads b bits most significant first from BitPos; bytes past the stream's end read as 0. For b =
// 12 at BitPos 12: byte 1, shift 4, two bytes gathered, no right shift, and the mask keeps the low
// nibble of byte 1 and all of byte 2.
uint32_t TPDFType0Function::Sample(uint64_t BitPos) const {
  const int b = FBitsPerSample;
  uint64_t byte = BitPos >> 3;
  const int shift = static_cast<int>(BitPos & 7);
  // Gather enough bytes to cover shift + b bits (at most 5 bytes for 32 bits).
  const int nbytes = (shift + b + 7) / 8;
  uint64_t acc = 0;
  for (int i = 0; i < nbytes; ++i) {
    uint64_t pos = byte + static_cast<uint64_t>(i);
    uint8_t v = pos < FStream.size() ? static_cast<uint8_t>(FStream[pos]) : 0;
    acc = (acc << 8) | v;
  }
  // At most 5 bytes, 40 bits, are gathered, so acc never overflows.
  acc >>= (nbytes * 8 - shift - b);
  return static_cast<uint32_t>(acc & ((uint64_t{1} << b) - 1));
}

// Maps each input to a fractional table coordinate, interpolates the 2^a corners around it for
// every output, then applies Decode. With 32 outputs the budget loop leaves kMaxActive at 11,
// since 32 << 12 exceeds 65536.
void TPDFType0Function::RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) {
  const int m = FInputValueCount, n = FOutputValueCount;
  // Interpolating between two samples in k inputs reads 2^k corners per
  // output; past a budget of samples read, the remaining inputs take the
  // nearest sample, which keeps an evaluation bounded.
  int kMaxActive = 12;
  while (kMaxActive > 0 && (static_cast<int64_t>(n) << kMaxActive) > 65536) --kMaxActive;
  std::vector<uint64_t> base(1, 0);
  // Sample index of the lowest corner, summed over inputs as index times stride.
  uint64_t index0 = 0;
  std::vector<uint64_t> activeStride;
  std::vector<double> activeFrac;
  for (int i = 0; i < m; ++i) {
    const double x = ClippedInput(X, i);
    const double d0 = FDomain[2 * i], d1 = FDomain[2 * i + 1];
    // A zero-width domain would divide by zero in the Encode mapping below.
    if (d1 == d0) throw EPDFFunctionError("Division by zero");
    const double maxIndex = static_cast<double>(FSize[i] - 1);
    const double en0 = At(FEncode, 2 * i, 0.0), en1 = At(FEncode, 2 * i + 1, maxIndex);
    // With Domain [0 1], Size 5 and default Encode [0 4], x = 0.3 gives e = 1.2, so k = 1 and frac
    // = 0.2.
    double e = en0 + (x - d0) * (en1 - en0) / (d1 - d0);
    e = std::isnan(e) ? 0.0 : ClipTo(e, 0.0, maxIndex);
    double k = std::floor(e);
    double frac = e - k;
    // There is no neighbour above the last index, so that input is not interpolated and no corner
    // reads past the table; e = 4 with Size 5 gives k = 4, frac = 0.
    if (k >= maxIndex) {
      k = maxIndex;
      frac = 0;
    }
    // Once the budget of interpolated inputs is used up, later inputs snap to a single sample.
    if (frac > 0 && static_cast<int>(activeFrac.size()) >= kMaxActive) {
      k = std::nearbyint(e);  // nearest sample, halves to even
      frac = 0;
    }
    index0 += static_cast<uint64_t>(k) * FStride[i];
    if (frac > 0) {
      activeStride.push_back(FStride[i]);
      activeFrac.push_back(frac);
    }
  }
  const int a = static_cast<int>(activeFrac.size());
  // The largest raw sample value, 255 for 8 bits per sample.
  const double maxSample = std::ldexp(1.0, FBitsPerSample) - 1;
  Y.assign(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    double v = 0;
    // Bit t of corner picks the upper neighbour, weighted frac, or the lower one, weighted 1 -
    // frac, in active input t; one active input with frac 0.2 gives weights 0.8 and 0.2.
    for (uint32_t corner = 0; corner < (1u << a); ++corner) {
      double w = 1;
      uint64_t idx = index0 + static_cast<uint64_t>(j);
      for (int t = 0; t < a; ++t) {
        if (corner & (1u << t)) {
          w *= activeFrac[t];
          idx += activeStride[t];
        } else {
          w *= 1 - activeFrac[t];
        }
      }
      // Corners of zero weight are skipped; a sample's bit position is its index times the bits
      // per sample.
      if (w != 0) v += w * Sample(idx * static_cast<uint64_t>(FBitsPerSample));
    }
    const double r0 = FRange[2 * j], r1 = FRange[2 * j + 1];
    const double dec0 = At(FDecode, 2 * j, r0), dec1 = At(FDecode, 2 * j + 1, r1);
    // Decode maps 0..maxSample linearly onto dec0..dec1, so an 8-bit 255 with Decode [0 1] gives
    // 1, then the value is clipped to Range.
    Y[j] = ClipTo(dec0 + v * (dec1 - dec0) / maxSample, r0, r1);
  }
}

// ---------------------------------------------------------------- type 2

TPDFType2Function::TPDFType2Function(TPDFDoubleArray Domain, TPDFDoubleArray Range, TPDFDoubleArray C0,
                                     TPDFDoubleArray C1, double N)
    : TPDFFunction(std::move(Domain), std::move(Range)), FC0(std::move(C0)), FC1(std::move(C1)), FN(N) {
  if (FC0.empty()) FC0 = {0.0};
  if (FC1.empty()) FC1 = {1.0};
  // Without Range the output count comes from C0's length, at least 1 after the defaults.
  if (FRange.empty()) FOutputValueCount = static_cast<int>(FC0.size());
}

// Computes C0 + x^N (C1 - C0) per output. A non-finite power throws: x = 0 with N = -1, or x = -1
// with N = 0.5.
void TPDFType2Function::RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) {
  const double x = At(X, 0, 0.0);
  const double p = Checked(std::pow(x, FN));
  Y.resize(static_cast<size_t>(FOutputValueCount));
  for (size_t j = 0; j < Y.size(); ++j) {
    const double c0 = At(FC0, j, 0.0), c1 = At(FC1, j, 1.0);
    Y[j] = c0 + p * (c1 - c0);
  }
}

// ---------------------------------------------------------------- type 3

TPDFType3Function::TPDFType3Function(TPDFDoubleArray Domain, TPDFDoubleArray Range, TPDFDoubleArray Bounds,
                                     TPDFDoubleArray Encode, std::vector<TPDFFunctionPtr> Functions)
    : TPDFFunction(std::move(Domain), std::move(Range)),
      FBounds(std::move(Bounds)),
      FEncode(std::move(Encode)),
      FNArray(std::move(Functions)) {
  // The domain's upper end becomes the last bound, so k - 1 given bounds cover k sub-functions.
  FBounds.push_back(At(FDomain, 1, 0.0));
  if (FEncode.empty())
    for (size_t i = 0; i < FNArray.size(); ++i) {
      FEncode.push_back(0);
      FEncode.push_back(1);
    }
  // Saturating, so deep or wide stitching cannot overflow the sample count.
  int64_t steps = 2;
  // Each shading sample count adds the children's counts to 2; null children add nothing.
  for (const auto& f : FNArray)
    if (f) steps = std::min<int64_t>(steps + f->Steps(), std::numeric_limits<int>::max());
  FSteps = static_cast<int>(steps);
}

void TPDFType3Function::RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) {
  // Bounds and Functions of different lengths are tolerated by using the shorter count.
  const size_t count = std::min(FBounds.size(), FNArray.size());
  // With nothing to choose, Y is left as it was.
  if (count == 0) return;
  const double x = ClippedInput(X, 0);
  double lower = At(FDomain, 0, 0.0);
  size_t chosen = count;
  for (size_t i = 0; i < count; ++i) {
    // Sub-domain i is [lower, Bounds[i]], both ends inclusive, so a value on a shared bound goes
    // to the earlier function. With Domain [0 1] and Bounds [0.5], x = 0.5 picks function 0 and x
    // = 0.7 picks function 1 with lower 0.5.
    if (lower <= x && x <= FBounds[i]) {
      chosen = i;
      break;
    }
    // lower is not advanced on the last pass, so the fallback below keeps the last sub-domain's
    // own lower end.
    if (i + 1 < count) lower = FBounds[i];
  }
  // Bounds out of order or a NaN input: the last sub-domain takes the value.
  if (chosen == count) chosen = count - 1;
  const double upper = FBounds[chosen];
  const double e0 = At(FEncode, 2 * chosen, 0.0), e1 = At(FEncode, 2 * chosen + 1, 1.0);
  // x = 0.7 in [0.5, 1] with Encode [0 1] gives 0.4; a zero-width sub-domain gives e0.
  const double xs = upper == lower ? e0 : e0 + (x - lower) * (e1 - e0) / (upper - lower);
  TPDFFunction* f = FNArray[chosen].get();
  if (!f) return;
  // Every input is copied and only the first replaced; an empty X gets one slot.
  TPDFDoubleArray in(X);
  if (in.empty()) in.resize(1);
  in[0] = xs;
  f->RunFunction(in, Y);
}

// ---------------------------------------------------------------- type 4

enum class TPDFCalculatorProgram::TOpCode : uint8_t {
  kPush,
  kProc,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kIdiv,
  kMod,
  kNeg,
  kAbs,
  kCeiling,
  kFloor,
  kRound,
  kTruncate,
  kSqrt,
  kSin,
  kCos,
  kAtan,
  kExp,
  kLn,
  kLog,
  kCvi,
  kCvr,
  kEq,
  kNe,
  kGt,
  kGe,
  kLt,
  kLe,
  kAnd,
  kOr,
  kXor,
  kNot,
  kBitshift,
  kTrue,
  kFalse,
  kPop,
  kExch,
  kDup,
  kCopy,
  kIndex,
  kRoll,
  kIf,
  kIfelse,
};

namespace {

using enum TPDFCalculatorProgram::TOpCode;

struct OpName {
  std::string_view Name;
  TPDFCalculatorProgram::TOpCode Code;
};

constexpr OpName kOperators[] = {
    {"add", kAdd},         {"sub", kSub},       {"mul", kMul},     {"div", kDiv},
    {"idiv", kIdiv},       {"mod", kMod},       {"neg", kNeg},     {"abs", kAbs},
    {"ceiling", kCeiling}, {"floor", kFloor},   {"round", kRound}, {"truncate", kTruncate},
    {"sqrt", kSqrt},       {"sin", kSin},       {"cos", kCos},     {"atan", kAtan},
    {"exp", kExp},         {"ln", kLn},         {"log", kLog},     {"cvi", kCvi},
    {"cvr", kCvr},         {"eq", kEq},         {"ne", kNe},       {"gt", kGt},
    {"ge", kGe},           {"lt", kLt},         {"le", kLe},       {"and", kAnd},
    {"or", kOr},           {"xor", kXor},       {"not", kNot},     {"bitshift", kBitshift},
    {"true", kTrue},       {"false", kFalse},   {"pop", kPop},     {"exch", kExch},
    {"dup", kDup},         {"copy", kCopy},     {"index", kIndex}, {"roll", kRoll},
    {"if", kIf},           {"ifelse", kIfelse},
};

// PostScript white space: NUL, tab, line feed, form feed, carriage return and space.
bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Splits text into tokens: each brace alone, anything else up to white space or a brace, so "{1
// add}" yields "{", "1", "add", "}".
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view S) : FText(S) {}
  bool Next(std::string_view& Token) {
    while (FPos < FText.size() && IsWhite(FText[FPos])) ++FPos;
    if (FPos >= FText.size()) return false;
    const size_t start = FPos;
    if (FText[FPos] == '{' || FText[FPos] == '}') {
      ++FPos;
    } else {
      while (FPos < FText.size() && !IsWhite(FText[FPos]) && FText[FPos] != '{' && FText[FPos] != '}') ++FPos;
    }
    Token = FText.substr(start, FPos - start);
    return true;
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
};

}  // namespace

// Procedure 0 takes the top-level tokens; each "{" adds a kProc op naming a new procedure to the
// open one and opens it, and "}" closes it.
TPDFCalculatorProgram::TPDFCalculatorProgram(std::string_view Text) {
  // Strip leading white space and the first "{", and cut before the last "}".
  size_t p = 0;
  while (p < Text.size() && IsWhite(Text[p])) ++p;
  // Only a leading "{" triggers stripping; otherwise the whole text is read as the main program.
  if (p < Text.size() && Text[p] == '{') {
    Text.remove_prefix(p + 1);
    size_t close = Text.rfind('}');
    if (close != std::string_view::npos) Text = Text.substr(0, close);
  }
  Tokenizer tok(Text);
  FProcs.emplace_back();
  // Procedures under construction; a missing "}" ends them at the end of the text.
  std::vector<int> open{0};
  std::string_view t;
  while (tok.Next(t)) {
    if (t == "{") {
      // The check comes before the push, so a brace that would open one level too many throws.
      if (static_cast<int>(open.size()) > kMaxNesting)
        throw EPDFFunctionError("Calculator procedures nested too deeply");
      const int idx = static_cast<int>(FProcs.size());
      FProcs[open.back()].push_back({kProc, 0, idx});
      FProcs.emplace_back();
      open.push_back(idx);
    } else if (t == "}") {
      if (open.size() > 1) open.pop_back();  // a stray "}" is ignored
    } else if (t[0] < 'a' || t[0] > 'z') {
      FProcs[open.back()].push_back({kPush, DecimalTextToFloat(t), 0});
    } else {
      for (const auto& o : kOperators)
        if (o.Name == t) {
          FProcs[open.back()].push_back({o.Code, 0, 0});
          break;
        }
      // unknown names are ignored
    }
  }
}

namespace {

// Wraps the caller's stack; Pending holds procedure indices from kProc ops until the next if or
// ifelse takes them.
class Machine {
 public:
  std::vector<TPDFCalculatorProgram::Value>& S;
  std::vector<int> Pending;

  explicit Machine(std::vector<TPDFCalculatorProgram::Value>& Stack) : S(Stack) {}

  // An empty stack yields numeric 0 instead of failing, so missing operands read as zeros.
  TPDFCalculatorProgram::Value PopV() {
    if (S.empty()) return {0, false};
    auto v = S.back();
    S.pop_back();
    return v;
  }
  double Pop() { return PopV().V; }
  int32_t PopInt() { return ToInt32(Pop()); }
  void Push(double V, bool IsBool = false) {
    if (S.size() >= TPDFCalculatorProgram::kMaxStack) throw EPDFFunctionError("Calculator stack overflow");
    S.push_back({V, IsBool});
  }
  void PushBool(bool B) { Push(B ? 1.0 : 0.0, true); }
  // Non-finite results throw, e.g. 1e308 1e308 mul.
  void PushReal(double V) { Push(Checked(V)); }
};

}  // namespace

namespace {

using Procs = std::vector<std::vector<TPDFCalculatorProgram::Op>>;

// Pending is cleared before each nested call, so a call runs only procedures nested inside the
// running one and recursion stays within the nesting bound.
void Exec(const Procs& P, int Proc, Machine& M) {
  for (const auto& op : P[Proc]) {
    switch (op.Code) {
      case kPush: M.Push(op.Value); break;
      // A procedure is never put on the value stack; it only waits in Pending.
      case kProc: M.Pending.push_back(op.Proc); break;
      case kAdd: {
        double b = M.Pop(), a = M.Pop();
        M.PushReal(a + b);
        break;
      }
      case kSub: {
        double b = M.Pop(), a = M.Pop();
        M.PushReal(a - b);
        break;
      }
      case kMul: {
        double b = M.Pop(), a = M.Pop();
        M.PushReal(a * b);
        break;
      }
      case kDiv: {
        double b = M.Pop(), a = M.Pop();
        if (b == 0) throw EPDFFunctionError("Division by zero");
        M.PushReal(a / b);
        break;
      }
      case kIdiv:
      case kMod: {
        // Truncating division in 64 bits: -7 3 idiv gives -2, -7 3 mod gives -1, and -2147483648
        // -1 idiv gives 2147483648.
        int64_t b = M.PopInt(), a = M.PopInt();
        if (b == 0) throw EPDFFunctionError("Division by zero");
        M.Push(static_cast<double>(op.Code == kIdiv ? a / b : a % b));
        break;
      }
      case kNeg: M.PushReal(-M.Pop()); break;
      case kAbs: M.PushReal(std::fabs(M.Pop())); break;
      case kCeiling: M.PushReal(std::ceil(M.Pop())); break;
      case kFloor: M.PushReal(std::floor(M.Pop())); break;
      // In the default rounding mode halves go to even, so 2.5 becomes 2.
      case kRound: M.PushReal(std::nearbyint(M.Pop())); break;
      case kTruncate: M.PushReal(std::trunc(M.Pop())); break;
      case kSqrt: {
        double b = M.Pop();
        if (b < 0) InvalidOperation();
        M.PushReal(std::sqrt(b));
        break;
      }
      // Operands are in degrees.
      case kSin: M.PushReal(std::sin(M.Pop() * M_PI / 180.0)); break;
      case kCos: M.PushReal(std::cos(M.Pop() * M_PI / 180.0)); break;
      case kAtan: {
        double b = M.Pop(), a = M.Pop();
        // The result lies in [0, 360): -1 0 atan gives -90, pushed as 270.
        double deg = std::atan2(a, b) * 180.0 / M_PI;
        if (deg < 0) deg += 360.0;
        if (deg >= 360.0) deg -= 360.0;
        M.PushReal(deg);
        break;
      }
      case kExp: {
        // A non-finite power throws, e.g. -8 0.5 exp.
        double b = M.Pop(), a = M.Pop();
        M.PushReal(std::pow(a, b));
        break;
      }
      case kLn:
      case kLog: {
        double b = M.Pop();
        // The negated test rejects zero, negatives and NaN.
        if (!(b > 0)) InvalidOperation();
        M.PushReal(op.Code == kLn ? std::log(b) : std::log10(b));
        break;
      }
      case kCvi: {
        double b = M.Pop();
        // Truncates toward zero and clamps to 32 bits: -3.7 gives -3.
        M.Push(static_cast<double>(ToInt32(std::trunc(b))));
        break;
      }
      case kCvr: {
        // Drops the boolean flag, so true cvr is the number 1.
        auto v = M.PopV();
        M.Push(v.V);
        break;
      }
      case kEq: {
        double b = M.Pop(), a = M.Pop();
        // Compares values only, so true 1 eq is true.
        M.PushBool(a == b);
        break;
      }
      case kNe: {
        double b = M.Pop(), a = M.Pop();
        M.PushBool(a != b);
        break;
      }
      case kGt: {
        double b = M.Pop(), a = M.Pop();
        M.PushBool(a > b);
        break;
      }
      case kGe: {
        double b = M.Pop(), a = M.Pop();
        M.PushBool(a >= b);
        break;
      }
      case kLt: {
        double b = M.Pop(), a = M.Pop();
        M.PushBool(a < b);
        break;
      }
      case kLe: {
        double b = M.Pop(), a = M.Pop();
        M.PushBool(a <= b);
        break;
      }
      case kAnd:
      case kOr:
      case kXor: {
        auto b = M.PopV(), a = M.PopV();
        // Two booleans combine logically; otherwise both become 32-bit integers and combine
        // bitwise, so 12 10 and gives 8.
        if (a.IsBool && b.IsBool) {
          bool x = a.V != 0, y = b.V != 0;
          M.PushBool(op.Code == kAnd ? (x && y) : op.Code == kOr ? (x || y) : (x != y));
        } else {
          int32_t x = ToInt32(a.V), y = ToInt32(b.V);
          M.Push(static_cast<double>(op.Code == kAnd ? (x & y) : op.Code == kOr ? (x | y) : (x ^ y)));
        }
        break;
      }
      case kNot: {
        auto b = M.PopV();
        // 0 not gives -1; false not gives true.
        if (b.IsBool)
          M.PushBool(b.V == 0);
        else
          M.Push(static_cast<double>(~ToInt32(b.V)));
        break;
      }
      case kBitshift: {
        // A positive count shifts left, a negative one right without sign fill, and 32 or more
        // either way gives 0; 1 31 bitshift gives -2147483648, -1 -28 bitshift gives 15.
        int32_t b = M.PopInt();
        auto a = static_cast<uint32_t>(M.PopInt());
        uint32_t r = a;
        if (b > 0) r = b >= 32 ? 0 : a << b;
        if (b < 0) r = b <= -32 ? 0 : a >> -static_cast<int64_t>(b);
        M.Push(static_cast<double>(static_cast<int32_t>(r)));
        break;
      }
      case kTrue: M.PushBool(true); break;
      case kFalse: M.PushBool(false); break;
      case kPop: M.PopV(); break;
      case kExch: {
        auto b = M.PopV(), a = M.PopV();
        M.Push(b.V, b.IsBool);
        M.Push(a.V, a.IsBool);
        break;
      }
      case kDup: {
        auto b = M.PopV();
        M.Push(b.V, b.IsBool);
        M.Push(b.V, b.IsBool);
        break;
      }
      case kCopy: {
        // The count is cut to the stack depth: 1 2 3 with 2 copy gives 1 2 3 2 3.
        int64_t n = M.PopInt();
        n = std::min<int64_t>(n, static_cast<int64_t>(M.S.size()));
        if (n <= 0) break;
        if (M.S.size() + static_cast<size_t>(n) > TPDFCalculatorProgram::kMaxStack)
          throw EPDFFunctionError("Calculator stack overflow");
        const size_t from = M.S.size() - static_cast<size_t>(n);
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) M.S.push_back(M.S[from + i]);
        break;
      }
      case kIndex: {
        int64_t n = M.PopInt();
        // An index outside the stack pushes 0.
        if (n < 0 || n >= static_cast<int64_t>(M.S.size())) {
          M.Push(0);
        } else {
          auto v = M.S[M.S.size() - 1 - static_cast<size_t>(n)];
          M.Push(v.V, v.IsBool);
        }
        break;
      }
      case kRoll: {
        int64_t j = M.PopInt();
        int64_t n = M.PopInt();
        n = std::min<int64_t>(n, static_cast<int64_t>(M.S.size()));
        if (n <= 1) break;
        // j is brought into 0..n-1, so 3 -1 roll acts as 3 2 roll; a b c with 3 1 roll becomes c a
        // b.
        j = ((j % n) + n) % n;
        if (j == 0) break;
        auto last = M.S.end();
        std::rotate(last - n, last - j, last);
        break;
      }
      case kIf: {
        auto c = M.PopV();
        int run = -1;
        // Only a condition rounding to 1 runs a procedure, the oldest pending one; every pending
        // procedure is dropped either way.
        if (ToInt32(c.V) == 1 && !M.Pending.empty()) run = M.Pending.front();
        M.Pending.clear();
        if (run >= 0) Exec(P, run, M);
        break;
      }
      case kIfelse: {
        auto c = M.PopV();
        int run = -1;
        // With fewer than two pending procedures the condition is still popped but nothing runs.
        if (M.Pending.size() >= 2) run = ToInt32(c.V) == 1 ? M.Pending[0] : M.Pending[1];
        M.Pending.clear();
        if (run >= 0) Exec(P, run, M);
        break;
      }
      default: break;
    }
  }
}

}  // namespace

// Inputs go on the stack in order, X[0] deepest; outputs are taken from the top down.
void TPDFCalculatorProgram::Run(const TPDFDoubleArray& X, TPDFDoubleArray& Y, int Outputs) const {
  std::vector<Value> stack;
  stack.reserve(32);
  for (double x : X) {
    if (stack.size() >= kMaxStack) throw EPDFFunctionError("Calculator stack overflow");
    stack.push_back({x, false});
  }
  Machine m(stack);
  Exec(FProcs, 0, m);
  // A negative Outputs leaves Y empty.
  Y.assign(static_cast<size_t>(std::max(Outputs, 0)), 0.0);
  for (int j = Outputs - 1; j >= 0; --j) {
    if (stack.empty()) break;
    Y[static_cast<size_t>(j)] = stack.back().V;
    stack.pop_back();
  }
}

// FProgram is built from Program before the body moves Program into FStream.
TPDFType4Function::TPDFType4Function(TPDFDoubleArray Domain, TPDFDoubleArray Range, std::string Program)
    : TPDFFunction(std::move(Domain), std::move(Range)), FProgram(Program) {
  FStream = std::move(Program);
}

void TPDFType4Function::RunFunction(const TPDFDoubleArray& X, TPDFDoubleArray& Y) {
  // Inputs reach the program unclipped, and the results are not clipped to Range.
  FProgram.Run(X, Y, FOutputValueCount);
}

}  // namespace kfv
