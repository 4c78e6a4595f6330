/*
 * Stores decoded charstring commands as compact records that point into one shared argument
 * vector, renders them as text on demand, and replays them as a path. Interpreters append with
 * Add, with Begin followed by AddArg, or with PushNumber/PopNumber for Type 1 operands. Text and
 * Texts format entries. ReplayCharCommands walks the list in order, tracks the current point and
 * side bearing, and feeds moves, lines and Bézier curves into a TPDFGenericShape, optionally
 * mapped through a TPDFXForm.
 */
#include "engine/fonts/charstring_commands.h"

#include <cmath>

#include "engine/core/byte_strings.h"
#include "engine/device/velmor.h"

namespace kfv {

namespace {

// Indexed by the TPDFCharOp value, so the order must follow the enum; the leading empty entry sits
// at Number, and in Text "Unknown: " is followed by the raw operator code.
constexpr const char* kOpNames[] = {"",           "hsbw",      "sbw",      "rmoveto",  "hmoveto",         "vmoveto",
                                    "rlineto",    "rrcurveto", "flex",     "t2flex",   "setcurrentpoint", "closepath",
                                    "endchar",    "seac",      "hstem",    "vstem",    "hstem3",          "vstem3",
                                    "dotsection", "hintmask",  "cntrmask", "Unknown: "};

// Indexed by TPDFCharTag; the final empty slot matches BlankSecond, which Text never appends.
constexpr const char* kTagNames[] = {"",    "rr",  "vh",  "hv",  "vh1", "vh2", "vh3", "vh4", "vh5", "hv1",
                                     "hv2", "hv3", "hv4", "hv5", "cl",  "lc",  "vv",  "hh",  ""};

// Operators listed here print as a bare name; Number and Unknown are formatted earlier in Text, so
// the answer for them is never used there.
bool WritesParentheses(TPDFCharOp Op) {
  switch (Op) {
    case TPDFCharOp::Number:
    case TPDFCharOp::closepath:
    case TPDFCharOp::endchar:
    case TPDFCharOp::dotsection:
    case TPDFCharOp::hstem3:
    case TPDFCharOp::vstem3:
    case TPDFCharOp::Unknown: return false;
    default: return true;
  }
}

}  // namespace

double CharstringNumber(double Value) {
  if (!std::isfinite(Value)) return 0.0;
  // Clamping to 2^31 keeps the scaled value below about 2.2e15, well inside int64 for the
  // conversion below.
  constexpr double kLimit = 2147483648.0;
  if (Value > kLimit) Value = kLimit;
  if (Value < -kLimit) Value = -kLimit;
  // Integers come back unchanged; -0.0 compares equal to 0, so negative zero becomes plain 0.0.
  if (Value == std::trunc(Value)) return Value == 0 ? 0.0 : Value;
  // What writing with 6 decimals and reading back gives.
  const bool negative = Value < 0;
  // nearbyint follows the current rounding mode, which by default takes halves to even. Example:
  // 0.1234567 scales to 123456.7, rounds to 123457, and is rebuilt as 0 + 0.123457.
  const double scaled = std::nearbyint(std::fabs(Value) * 1e6);
  const int64_t n = int64_t(scaled);
  double v = double(n / 1000000) + double(n % 1000000) / 1e6;
  // A value below half a millionth, such as 2e-7, rounds to 0 and is returned as 0.0 with no sign.
  if (v == 0) return 0.0;
  return negative ? -v : v;
}

void TPDFCharCommandList::Add(TPDFCharOp Op, std::initializer_list<double> Args, TPDFCharTag Tag) {
  // First records where this entry's arguments start in FArgs; they are appended contiguously
  // right after it.
  FCommands.push_back({Op, Tag, uint32_t(FArgs.size()), uint32_t(Args.size())});
  FArgs.insert(FArgs.end(), Args.begin(), Args.end());
}

void TPDFCharCommandList::Begin(TPDFCharOp Op, TPDFCharTag Tag) {
  // Count starts at 0 and AddArg grows the last entry, so no other entry may be added until its
  // arguments are done.
  FCommands.push_back({Op, Tag, uint32_t(FArgs.size()), 0});
}

void TPDFCharCommandList::PushNumber(double Value) {
  FCommands.push_back({TPDFCharOp::Number, TPDFCharTag::None, uint32_t(FArgs.size()), 1});
  FArgs.push_back(Value);
}

// Only a Number entry on the tail is taken. Its single argument is the last one in FArgs, so
// truncating FArgs to First removes it. An empty list or a command on the tail gives 0 and changes
// nothing.
double TPDFCharCommandList::PopNumber() {
  if (FCommands.empty() || FCommands.back().Op != TPDFCharOp::Number) return 0.0;
  const double v = FArgs[FCommands.back().First];
  FArgs.resize(FCommands.back().First);
  FCommands.pop_back();
  return v;
}

std::string TPDFCharCommandList::Text(int32_t Index) const {
  const TPDFCharCommand& c = FCommands[size_t(Index)];
  if (c.Op == TPDFCharOp::Number) return FloatToStrPrec(Arg(Index, 0), 6);
  std::string s = kOpNames[size_t(c.Op)];
  // Unknown carries the raw operator code as argument 0 and prints it without parentheses.
  if (c.Op == TPDFCharOp::Unknown) return s + FloatToStrPrec(Arg(Index, 0), 6);
  if (!WritesParentheses(c.Op)) return s;
  s += '(';
  for (uint32_t k = 0; k < c.Count; ++k) {
    // BlankSecond puts a blank after each comma; every other tag uses bare commas.
    if (k > 0) s += c.Tag == TPDFCharTag::BlankSecond ? ", " : ",";
    s += FloatToStrPrec(FArgs[c.First + k], 6);
  }
  s += ')';
  // A real tag follows the closing parenthesis after one space, as in "rrcurveto(...) vh".
  if (c.Tag != TPDFCharTag::None && c.Tag != TPDFCharTag::BlankSecond) {
    s += ' ';
    s += kTagNames[size_t(c.Tag)];
  }
  return s;
}

TBrakaPDFCaseSensitiveStringList TPDFCharCommandList::Texts() const {
  TBrakaPDFCaseSensitiveStringList list;
  for (int32_t i = 0; i < Count(); ++i) list.Add(Text(i));
  return list;
}

void TPDFCharCommandList::Shrink() {
  FCommands.shrink_to_fit();
  FArgs.shrink_to_fit();
}

bool ReplayCharCommands(const TPDFCharCommandList& List, TPDFGenericShape& Shape, const TPDFXForm* Form) {
  double x = 0, y = 0, sbx = 0, sby = 0;
  bool seac = false, open = false, result = false;
  // map transforms copies only, so x and y stay in charstring space and relative offsets keep
  // adding up there.
  auto map = [&](double& X, double& Y) {
    if (!Form) return;
    const TPDFPoint p = TransformPoint(*Form, X, Y);
    X = p.X;
    Y = p.Y;
  };
  auto moveTo = [&](double X, double Y) {
    map(X, Y);
    Shape.MoveTo(X, Y);
  };
  auto close = [&] {
    if (open) Shape.ClosePath();
    open = false;
  };
  // A moveto first closes any open contour, then starts a new one at the updated point.
  auto move = [&] {
    close();
    moveTo(x, y);
    open = true;
  };
  // A segment without a moveto before it starts its contour at the current point.
  auto ensureOpen = [&] {
    if (!open) {
      moveTo(x, y);
      open = true;
    }
  };
  auto curve = [&](double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    ensureOpen();
    // Each delta is relative to the previous point of the same curve, so the three points are
    // running sums from the current point, which ends at the last one.
    double x1 = x + dx1, y1 = y + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
    x = x2 + dx3;
    y = y2 + dy3;
    double x3 = x, y3 = y;
    map(x1, y1);
    map(x2, y2);
    map(x3, y3);
    Shape.AddBezierToPath(x1, y1, x2, y2, x3, y3);
  };
  for (int32_t i = 0; i < List.Count(); ++i) {
    auto a = [&](uint32_t k) { return List.Arg(i, k); };
    switch (List.Op(i)) {
      case TPDFCharOp::hsbw:
        sbx = a(0);
        // After seac, the accent's own width command updates sbx but leaves the point alone,
        // because seac has already placed it at the accent origin.
        if (!seac) {
          x = sbx;
          y = 0;
        }
        break;
      case TPDFCharOp::sbw:
        sbx = a(0);
        sby = a(1);
        if (!seac) {
          x = sbx;
          y = sby;
        }
        break;
      case TPDFCharOp::rmoveto:
        x += a(0);
        y += a(1);
        move();
        break;
      case TPDFCharOp::hmoveto:
        x += a(0);
        move();
        break;
      case TPDFCharOp::vmoveto:
        y += a(0);
        move();
        break;
      case TPDFCharOp::setcurrentpoint:
        x = a(0);
        y = a(1);
        break;
      case TPDFCharOp::rlineto: {
        ensureOpen();
        x += a(0);
        y += a(1);
        double lx = x, ly = y;
        map(lx, ly);
        Shape.AddLineToPath(lx, ly);
        break;
      }
      case TPDFCharOp::rrcurveto: curve(a(0), a(1), a(2), a(3), a(4), a(5)); break;
      case TPDFCharOp::flex:
        // Point 0 is the reference point: the first control point is taken from it.
        curve(a(0) + a(2), a(1) + a(3), a(4), a(5), a(6), a(7));
        // The second half continues from the end point of the first half.
        curve(a(8), a(9), a(10), a(11), a(12), a(13));
        break;
      case TPDFCharOp::t2flex:
        // The 13th argument, the flex depth, is not read; both halves are drawn as plain curves.
        curve(a(0), a(1), a(2), a(3), a(4), a(5));
        curve(a(6), a(7), a(8), a(9), a(10), a(11));
        break;
      case TPDFCharOp::closepath: close(); break;
      // The replay goes on after endchar: with seac the base's endchar comes before the accent's
      // commands, which must still be drawn.
      case TPDFCharOp::endchar: result = true; break;
      case TPDFCharOp::seac:
        seac = true;
        // The accent starts at the side bearing offset by arguments 1 and 2 (adx, ady); argument 0
        // is asb and is not used here.
        x = sbx + a(1);
        y = sby + a(2);
        break;
      // Hints, masks, Number and Unknown entries draw nothing.
      default: break;
    }
  }
  // Type 2 has no closepath: the last contour is closed here, so stroked text
  // shows no gap.
  close();
  return result;
}

}  // namespace kfv
