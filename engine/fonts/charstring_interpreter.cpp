/*
 * Turns Type 1 and Type 2 glyph programs fetched through FSource into a TPDFCharCommandList,
 * following subroutine calls and accented-glyph components. DecodeType1 and DecodeType2 each start
 * with Reset, which binds the output list and zeroes the work budget, depth and stop flag that
 * Charge and both run loops share. Type 1 bytes are decrypted per call level and keep their
 * operands on the output list's tail. Type 2 keeps a separate FArgs stack plus hint state, a
 * transient array and a seeded random generator. Once the budget or argument cap is hit, FStopped
 * ends every active loop.
 */
#include "engine/fonts/charstring_interpreter.h"

#include <algorithm>
#include <cmath>

#include "engine/fonts/font_data.h"

namespace kfv {

void Type1Decrypt(uint16_t Key, size_t Skip, std::string_view Data, std::string& Out) {
  Out.clear();
  // Out holds one byte per input byte past Skip; input no longer than Skip leaves it empty.
  if (Data.size() > Skip) Out.resize(Data.size() - Skip);
  uint32_t r = Key;
  size_t i = 0;
  // The dropped lead bytes still advance the key.
  for (; i < Data.size() && i < Skip; ++i) {
    const uint8_t c = uint8_t(Data[i]);
    r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
  }
  char* out = Out.data();
  // Each plain byte is the cipher byte XOR the key's high byte, and the key then advances from the
  // cipher byte, so decryption must run strictly in order from the start.
  for (; i < Data.size(); ++i) {
    const uint8_t c = uint8_t(Data[i]);
    *out++ = char(c ^ (r >> 8));
    r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
  }
}

std::string_view StandardEncodingGlyphName(double Code) {
  static const TPDFCharsetNames standard = FillEncodingNames(TPDFEncodingVector::peStandard);
  // The negated range test also rejects NaN, and the trunc test rejects fractions such as 65.5.
  if (!(Code >= 0 && Code <= 255) || Code != std::trunc(Code)) return {};
  const std::string& name = standard[size_t(Code)];
  // ".notdef" counts as no glyph, so a seac naming an unencoded code is skipped by its callers.
  return name == ".notdef" ? std::string_view() : std::string_view(name);
}

// Example: 1000 subroutines give bias 107, 1240 give 1131, 40000 give 32768; Type2CallSubr adds
// this to the operand, so operand -107 with 1000 subroutines calls subroutine 0.
int32_t CharstringSubrBias(int32_t Count) {
  if (Count < 1240) return 107;
  if (Count < 33900) return 1131;
  return 32768;
}

namespace {

// A charstring number as an integer index; out-of-range values give a value
// no list holds.
int64_t AsIndex(double Value) { return std::isfinite(Value) ? int64_t(std::trunc(Value)) : INT64_MIN / 2; }

}  // namespace

// Must run before any Charge call, since Charge reads FOut.
void TPDFCharstringInterpreter::Reset(TPDFCharCommandList& Out) {
  Out.Clear();
  FOut = &Out;
  FWork = 0;
  FStopped = false;
  FDepth = 0;
}

// False (and the glyph stops) once the budget is spent.
bool TPDFCharstringInterpreter::Charge(int64_t Units) {
  FWork += Units;
  // Both executed units and emitted entries count; the flag stays set until the next Reset, so
  // every enclosing loop stops as well.
  if (FWork > WorkLimit || FOut->Count() > MaxCommands) FStopped = true;
  return !FStopped;
}

// A frame running at depth d reads FPlain[d - 1] (the glyph decrypts at level 0 and runs at depth
// 1), so callers pass FDepth as Level to decrypt into a buffer no active frame is still reading.
std::string_view TPDFCharstringInterpreter::DecryptAt(std::string_view Cipher, int32_t Level) {
  if (FSource.LenIV() < 0) return Cipher;  // lenIV -1: not encrypted
  // Decryption is charged by length; a spent budget yields an empty view, which callers treat as
  // no program.
  if (!Charge(int64_t(Cipher.size()))) return {};
  std::string& buf = FPlain[size_t(Level)];
  Type1Decrypt(4330, size_t(FSource.LenIV()), Cipher, buf);
  return buf;
}

// ---------------------------------------------------------------- Type 1

bool TPDFCharstringInterpreter::DecodeType1(std::string_view Name, TPDFCharCommandList& Out) {
  Reset(Out);
  // Flex and othersubr state belong to one glyph and must not carry over from the previous one.
  FOtherStack.clear();
  FInFlex = false;
  FFlexCount = 0;
  const std::string_view cipher = FSource.FindCharString(Name);
  if (cipher.empty()) return false;
  const std::string_view text = DecryptAt(cipher, 0);
  if (text.empty()) return false;
  RunType1(text);
  // True once the program was found and decrypted, even if the budget stopped it midway.
  return true;
}

void TPDFCharstringInterpreter::RunType1(std::string_view Text) {
  ++FDepth;
  // FDepth is raised before the test and lowered after, so it stays balanced even when the body is
  // skipped.
  if (FDepth < Type1MaxDepth) {
    TPDFCharCommandList& out = *FOut;
    const auto* p = reinterpret_cast<const uint8_t*>(Text.data());
    const size_t n = Text.size();
    size_t pos = 0;
    while (pos < n && Charge(1)) {
      const uint8_t b = p[pos++];
      if (b >= 32) {
        if (b <= 246) {
          // Single-byte operands: 32 gives -107, 139 gives 0, 246 gives 107.
          out.PushNumber(int(b) - 139);
        } else if (b <= 254) {
          if (pos >= n) continue;
          const int c = p[pos++];
          // Two-byte operands: 247 then 0 gives 108, 250 then 255 gives 1131; 251 to 254 give the
          // matching negatives.
          out.PushNumber(b <= 250 ? (b - 247) * 256 + c + 108 : -(b - 251) * 256 - c - 108);
        } else {
          if (pos + 4 > n) continue;
          // Byte 255 is followed by a big-endian 32-bit signed integer.
          const int32_t v = int32_t(uint32_t(p[pos]) << 24 | uint32_t(p[pos + 1]) << 16 | uint32_t(p[pos + 2]) << 8 |
                                    uint32_t(p[pos + 3]));
          pos += 4;
          out.PushNumber(v);
        }
        continue;
      }
      switch (b) {
        case 1:
        case 3: {
          // Operands come off the tail in reverse, so the last pushed is popped first; the pair is
          // stored back in pushed order.
          const double d = out.PopNumber(), e = out.PopNumber();
          out.Add(b == 1 ? TPDFCharOp::hstem : TPDFCharOp::vstem, {e, d});
          break;
        }
        case 4: Type1MoveTo(0, out.PopNumber()); break;
        case 5: {
          const double dy = out.PopNumber(), dx = out.PopNumber();
          out.Add(TPDFCharOp::rlineto, {dx, dy});
          break;
        }
        case 6: out.Add(TPDFCharOp::rlineto, {out.PopNumber(), 0}); break;
        case 7: out.Add(TPDFCharOp::rlineto, {0, out.PopNumber()}); break;
        case 8: {
          double v[6];
          // Filling from index 5 down restores the pushed order.
          for (int k = 5; k >= 0; --k) v[k] = out.PopNumber();
          out.Add(TPDFCharOp::rrcurveto, {v[0], v[1], v[2], v[3], v[4], v[5]}, TPDFCharTag::rr);
          break;
        }
        case 9: out.Add(TPDFCharOp::closepath, {}); break;
        case 10: {
          const std::string_view subr =
              FSource.GetType1Subr(int32_t(std::clamp<int64_t>(AsIndex(out.PopNumber()), INT32_MIN, INT32_MAX)));
          // Checked here as well as on entry, so a call that is too deep is skipped before
          // anything is decrypted and charged.
          if (!subr.empty() && FDepth + 1 < Type1MaxDepth) {
            const std::string_view text = DecryptAt(subr, FDepth);
            if (!text.empty()) RunType1(text);
          }
          break;
        }
        case 12:
          if (pos < n) Type1Escape(p[pos++]);
          break;
        case 13: {
          const double wx = out.PopNumber(), sbx = out.PopNumber();
          out.Add(TPDFCharOp::hsbw, {sbx, wx});
          break;
        }
        case 14: out.Add(TPDFCharOp::endchar, {}); break;
        case 21: {
          const double dy = out.PopNumber(), dx = out.PopNumber();
          Type1MoveTo(dx, dy);
          break;
        }
        case 22: Type1MoveTo(out.PopNumber(), 0); break;
        case 30: {
          const double dx3 = out.PopNumber(), dy2 = out.PopNumber(), dx2 = out.PopNumber(), dy1 = out.PopNumber();
          // vhcurveto becomes rrcurveto with zero dx1 and dy3; hvcurveto below zeroes dy1 and dx3
          // instead.
          out.Add(TPDFCharOp::rrcurveto, {0, dy1, dx2, dy2, dx3, 0}, TPDFCharTag::vh);
          break;
        }
        case 31: {
          const double dy3 = out.PopNumber(), dy2 = out.PopNumber(), dx2 = out.PopNumber(), dx1 = out.PopNumber();
          out.Add(TPDFCharOp::rrcurveto, {dx1, 0, dx2, dy2, 0, dy3}, TPDFCharTag::hv);
          break;
        }
        // 11 return does nothing because a subroutine run ends when its bytes run out.
        default: break;  // 11 return and the unused codes
      }
      if (FStopped) break;
    }
  }
  --FDepth;
}

// Inside a flex the seven moveto points are collected, not written.
void TPDFCharstringInterpreter::Type1MoveTo(double Dx, double Dy) {
  // Between flex start and end each moveto lands in the slot chosen by the othersubr 2 count;
  // outside a flex, or past slot 6, it is written as an rmoveto.
  if (FInFlex && FFlexCount >= 0 && FFlexCount <= 6) {
    FFlexX[size_t(FFlexCount)] = Dx;
    FFlexY[size_t(FFlexCount)] = Dy;
    return;
  }
  FOut->Add(TPDFCharOp::rmoveto, {Dx, Dy});
}

void TPDFCharstringInterpreter::Type1Escape(uint8_t Code) {
  TPDFCharCommandList& out = *FOut;
  switch (Code) {
    // These take no operands here, so any numbers pushed before them remain as Number entries
    // ahead of them.
    case 0: out.Add(TPDFCharOp::dotsection, {}); break;
    case 1: out.Add(TPDFCharOp::vstem3, {}); break;
    case 2: out.Add(TPDFCharOp::hstem3, {}); break;
    case 6: {
      // Pops in reverse of the pushed order asb adx ady bchar achar.
      const double achar = out.PopNumber(), bchar = out.PopNumber(), ady = out.PopNumber(), adx = out.PopNumber(),
                   asb = out.PopNumber();
      const std::string_view base = StandardEncodingGlyphName(bchar), accent = StandardEncodingGlyphName(achar);
      if (base.empty() || accent.empty()) break;
      const int32_t fdsel = FSource.CurrentFDSel();
      Type1Component(base);
      // Output order is base commands, then the seac marker, then accent commands; the replay uses
      // the marker to move to the accent origin.
      out.Add(TPDFCharOp::seac, {asb, adx, ady});
      Type1Component(accent);
      // The FD selection is saved before and restored after both components, so the glyph's own
      // selection holds afterwards.
      FSource.SetCurrentFDSel(fdsel);
      break;
    }
    case 7: {
      const double wy = out.PopNumber(), wx = out.PopNumber(), sby = out.PopNumber(), sbx = out.PopNumber();
      out.Add(TPDFCharOp::sbw, {sbx, sby, wx, wy});
      break;
    }
    case 12: {
      const double b = out.PopNumber(), a = out.PopNumber();
      // The quotient is rounded to the text's precision and pushed back as an operand for the next
      // operator; a zero divisor gives 0.
      out.PushNumber(b == 0 ? 0.0 : CharstringNumber(a / b));
      break;
    }
    case 16: {
      const double number = out.PopNumber();
      out.PopNumber();  // the argument count is not used
      // 1 starts a flex, 2 advances the moveto slot, 0 ends it; the usual sequence is one start
      // and seven advances, leaving FFlexCount at 7.
      if (number == 1) {
        FInFlex = true;
        FFlexCount = 0;
      } else if (number == 2) {
        // Capped so a runaway count cannot overflow; any count other than 7 fails the check at
        // flex end.
        if (FFlexCount < 1000) ++FFlexCount;
      } else if (number == 0) {
        const double y = out.PopNumber(), x = out.PopNumber();
        out.PopNumber();  // flex height
        // Only a complete set of seven points is written, as one flex entry of 14 arguments;
        // otherwise the collected points are dropped.
        if (FFlexCount == 7) {
          out.Begin(TPDFCharOp::flex);
          for (size_t k = 0; k < 7; ++k) {
            out.AddArg(FFlexX[k]);
            out.AddArg(FFlexY[k]);
          }
        }
        FInFlex = false;
        FFlexCount = 0;
        // The standard flex subroutine ends "pop pop setcurrentpoint".
        if (FOtherStack.size() < 64) {
          // y goes in first so two pops return x and then y, leaving the operand tail ordered x y
          // for setcurrentpoint.
          FOtherStack.push_back(y);
          FOtherStack.push_back(x);
        }
      } else if (number == 3) {
        // Hint replacement: subroutine 3 runs and the hints stay.
        if (FOtherStack.size() < 64) FOtherStack.push_back(3);
      }
      break;
    }
    case 17:
      // An empty othersubr stack yields 0, so each pop still leaves one operand.
      if (FOtherStack.empty()) {
        out.PushNumber(0);
      } else {
        out.PushNumber(FOtherStack.back());
        FOtherStack.pop_back();
      }
      break;
    case 33: {
      const double y = out.PopNumber(), x = out.PopNumber();
      out.Add(TPDFCharOp::setcurrentpoint, {x, y});
      break;
    }
    default: break;
  }
}

void TPDFCharstringInterpreter::Type1Component(std::string_view Name) {
  const std::string_view cipher = FSource.FindCharString(Name);
  // Checked before decryption, like a subroutine call, so a component that is too deep costs
  // nothing.
  if (cipher.empty() || FDepth + 1 >= Type1MaxDepth) return;
  const std::string_view text = DecryptAt(cipher, FDepth);
  if (!text.empty()) RunType1(text);
}

// ---------------------------------------------------------------- Type 2

bool TPDFCharstringInterpreter::DecodeType2(std::string_view Name, TPDFCharCommandList& Out) {
  Reset(Out);
  // The zero hsbw is written before the lookup, so a missing glyph still leaves it in Out while
  // returning false.
  Out.Add(TPDFCharOp::hsbw, {0, 0});
  const std::string_view text = FSource.FindCharString(Name);
  if (text.empty()) return false;
  FArgs.clear();
  FTransient.fill(0);
  FHints = THintState();
  // Seeding per glyph makes the random operator repeat the same sequence on each decode.
  FRandom.seed(1);
  RunType2(text);
  return true;
}

bool TPDFCharstringInterpreter::PushArg(double Value) {
  // Hitting the argument cap stops the whole glyph, not just this push.
  if (FArgs.size() >= MaxArguments) {
    FStopped = true;
    return false;
  }
  FArgs.push_back(Value);
  return true;
}

double TPDFCharstringInterpreter::PopTop() {
  if (FArgs.empty()) return 0.0;
  const double v = FArgs.back();
  FArgs.pop_back();
  return v;
}

// The glyph width comes first on the first stack-clearing operator; it is
// dropped (not used).
void TPDFCharstringInterpreter::TakeWidth(bool WhenOdd) {
  // Example: a first hstem with 5 operands is odd, so the leading operand is the width and is
  // dropped; a first hmoveto with 2 operands is even, as expected there, and also drops one. When
  // the parity does not match, FirstClear stays set.
  if (!FHints.FirstClear || (FArgs.size() % 2 == 1) != WhenOdd) return;
  if (!FArgs.empty()) FArgs.erase(FArgs.begin());
  FHints.FirstClear = false;
}

void TPDFCharstringInterpreter::Type2Stems(TPDFCharOp Op) {
  TakeWidth(true);
  const size_t count = FArgs.size();
  // Pairs counted from the top; a single operand at the bottom is dropped. A
  // lone width before a mask declares no stem.
  FHints.HintCount += int64_t(count / 2);
  FOut->Begin(Op);
  // Starting at count % 2 skips an odd operand at the bottom: 5 operands give two stems from the
  // top four.
  for (size_t i = count % 2; i < count; ++i) FOut->AddArg(FArgs[i]);
  FArgs.clear();
}

void TPDFCharstringInterpreter::Type2Mask(TPDFCharOp Op, std::string_view Text, size_t& Pos) {
  // Operands still waiting before a mask are implied vstem pairs and are counted as hints first.
  if (!FArgs.empty()) Type2Stems(TPDFCharOp::vstem);
  const int64_t n = FHints.HintCount;
  if (!Charge(n)) return;
  FOut->Begin(Op);
  // ceil(n / 8) mask bytes: none without stems.
  for (int64_t i = 0; i < n; ++i) {
    // One argument per stem, most significant bit first: with 10 stems, stem 9 is bit 6 of the
    // second byte and Pos moves on 2 bytes; bytes past the end read as 0.
    const size_t at = Pos + size_t(i / 8);
    const uint8_t byte = at < Text.size() ? uint8_t(Text[at]) : 0;
    FOut->AddArg((byte >> (7 - i % 8)) & 1);
  }
  Pos += size_t((n + 7) / 8);
}

void TPDFCharstringInterpreter::Type2CallSubr(bool Global) {
  const int64_t index = AsIndex(PopTop());
  const int32_t count = Global ? FSource.GlobalSubrCount() : FSource.LocalSubrCount();
  const int64_t i = index + CharstringSubrBias(count);
  // An out-of-range index is skipped, with the operand already popped.
  if (i < 0 || i >= count) return;
  const std::string_view subr = Global ? FSource.GetGlobalSubr(int32_t(i)) : FSource.GetLocalSubr(int32_t(i));
  if (!subr.empty()) RunType2(subr);
}

void TPDFCharstringInterpreter::Type2Component(std::string_view Name) {
  const std::string_view text = FSource.FindCharString(Name);
  if (text.empty()) return;
  // Each component counts its own hints and width.
  const THintState saved = FHints;
  FHints = THintState();
  // Leftover endchar operands are cleared so they do not reach the component.
  FArgs.clear();
  RunType2(text);
  FHints = saved;
}

void TPDFCharstringInterpreter::Type2EndChar() {
  while (FArgs.size() >= 5) FArgs.erase(FArgs.begin());
  if (FArgs.size() >= 4) {
    const double adx = FArgs[0], ady = FArgs[1];
    const std::string_view base = StandardEncodingGlyphName(FArgs[2]), accent = StandardEncodingGlyphName(FArgs[3]);
    if (!base.empty() && !accent.empty()) {
      const int32_t fdsel = FSource.CurrentFDSel();
      Type2Component(base);
      // asb is 0, and the only hsbw in Type 2 output is the zero one from DecodeType2, so in the
      // replay the accent origin is simply adx, ady.
      FOut->Add(TPDFCharOp::seac, {0, adx, ady});
      Type2Component(accent);
      FSource.SetCurrentFDSel(fdsel);
    }
  }
  // endchar comes after both components, so the endchars of base and accent appear before it.
  FOut->Add(TPDFCharOp::endchar, {});
  FArgs.clear();
}

void TPDFCharstringInterpreter::Type2Curves(bool VerticalFirst) {
  const size_t count = FArgs.size();
  const size_t form = count % 8;
  // Counts of 2, 3, 6 or 7 mod 8 match no valid form and produce nothing.
  if (form != 0 && form != 1 && form != 4 && form != 5) return;
  const bool shortForm = form == 4 || form == 5;
  const bool vh = VerticalFirst;
  bool vertical = VerticalFirst;
  for (size_t i = 0; count - i >= 4; i += 4) {
    const bool last = count - i < 8;
    const double extra = last && count - i == 5 ? FArgs[i + 4] : 0.0;
    // Example vhcurveto with 9 operands: the first four make a vertical-start curve tagged vh3;
    // the last five make a horizontal-start curve tagged vh5 whose fifth operand becomes dx3.
    int tag = last && count - i == 5 ? 5 : (shortForm ? 1 : 3) + (vertical ? 0 : 1);
    const auto t = TPDFCharTag(int(vh ? TPDFCharTag::vh1 : TPDFCharTag::hv1) + tag - 1);
    if (vertical)
      FOut->Add(TPDFCharOp::rrcurveto, {0, FArgs[i], FArgs[i + 1], FArgs[i + 2], FArgs[i + 3], extra}, t);
    else
      FOut->Add(TPDFCharOp::rrcurveto, {FArgs[i], 0, FArgs[i + 1], FArgs[i + 2], extra, FArgs[i + 3]}, t);
    // Curves alternate between starting vertically and horizontally.
    vertical = !vertical;
  }
}

void TPDFCharstringInterpreter::RunType2(std::string_view Text) {
  ++FDepth;
  // Depth is raised before the check and lowered after, as in RunType1.
  if (FDepth <= Type2MaxDepth) {
    TPDFCharCommandList& out = *FOut;
    const auto* p = reinterpret_cast<const uint8_t*>(Text.data());
    const size_t n = Text.size();
    size_t pos = 0;
    while (pos < n && Charge(1)) {
      const uint8_t b = p[pos++];
      if (b >= 32 || b == 28) {
        double v;
        if (b == 28) {
          if (pos + 2 > n) continue;
          // 28 reads a big-endian signed 16-bit integer: bytes 0xFF 0xFF give -1.
          v = int16_t(uint16_t(p[pos] << 8 | p[pos + 1]));
          pos += 2;
        } else if (b <= 246) {
          v = int(b) - 139;
        } else if (b <= 254) {
          if (pos >= n) continue;
          const int c = p[pos++];
          v = b <= 250 ? (b - 247) * 256 + c + 108 : -(b - 251) * 256 - c - 108;
        } else {
          if (pos + 4 > n) continue;
          // 255 is 16.16 fixed point, with the whole part signed and the fraction in 65536ths:
          // whole -1 with fraction 32768 gives -0.5.
          const int16_t whole = int16_t(uint16_t(p[pos] << 8 | p[pos + 1]));
          const uint16_t fraction = uint16_t(p[pos + 2] << 8 | p[pos + 3]);
          pos += 4;
          v = CharstringNumber(whole + fraction / 65536.0);
        }
        if (!PushArg(v)) break;
        continue;
      }
      // count is taken before any operator handler changes the stack.
      const size_t count = FArgs.size();
      switch (b) {
        case 1:
        case 18: Type2Stems(TPDFCharOp::hstem); break;
        case 3:
        case 23: Type2Stems(TPDFCharOp::vstem); break;
        case 19:
        case 20: Type2Mask(b == 19 ? TPDFCharOp::hintmask : TPDFCharOp::cntrmask, Text, pos); break;
        case 21:
          // An odd count means one extra leading operand: on the first clear it is taken as the
          // width, otherwise it is simply dropped.
          if (count % 2 == 1) {
            if (FHints.FirstClear)
              TakeWidth(true);
            else
              FArgs.erase(FArgs.begin());
          }
          out.Add(TPDFCharOp::rmoveto, {ArgAt(0), ArgAt(1)});
          FArgs.clear();
          break;
        case 22:
          TakeWidth(false);
          out.Add(TPDFCharOp::rmoveto, {ArgAt(0), 0});
          FArgs.clear();
          break;
        case 4:
          TakeWidth(false);
          // Tagged so its text gets the blank after the comma.
          out.Add(TPDFCharOp::rmoveto, {0, ArgAt(0)}, TPDFCharTag::BlankSecond);
          FArgs.clear();
          break;
        case 5:
          // Operands are taken in pairs; an odd trailing one is ignored.
          for (size_t i = 0; i + 1 < count; i += 2) out.Add(TPDFCharOp::rlineto, {FArgs[i], FArgs[i + 1]});
          FArgs.clear();
          break;
        case 6:
        case 7:
          for (size_t i = 0; i < count; ++i) {
            // hlineto (6) starts horizontal and vlineto (7) starts vertical, alternating with each
            // operand.
            if ((i % 2 == 0) == (b == 6))
              out.Add(TPDFCharOp::rlineto, {FArgs[i], 0});
            else
              out.Add(TPDFCharOp::rlineto, {0, FArgs[i]});
          }
          FArgs.clear();
          break;
        case 8:
          for (size_t i = 0; i + 5 < count; i += 6)
            out.Add(TPDFCharOp::rrcurveto,
                    {FArgs[i], FArgs[i + 1], FArgs[i + 2], FArgs[i + 3], FArgs[i + 4], FArgs[i + 5]}, TPDFCharTag::rr);
          FArgs.clear();
          break;
        case 24: {
          size_t i = 0;
          // Curves while at least eight operands remain, then one line: 8 operands give one curve
          // from 0..5 and a line from 6 and 7.
          for (; count - i >= 8; i += 6)
            out.Add(TPDFCharOp::rrcurveto,
                    {FArgs[i], FArgs[i + 1], FArgs[i + 2], FArgs[i + 3], FArgs[i + 4], FArgs[i + 5]}, TPDFCharTag::cl);
          out.Add(TPDFCharOp::rlineto, {ArgAt(i), ArgAt(i + 1)});
          FArgs.clear();
          break;
        }
        case 25: {
          size_t i = 0;
          // Lines while at least eight remain, then one curve: 8 operands give a line from 0 and 1
          // and a curve from 2..7.
          for (; count - i >= 8; i += 2) out.Add(TPDFCharOp::rlineto, {FArgs[i], FArgs[i + 1]});
          out.Add(TPDFCharOp::rrcurveto,
                  {ArgAt(i), ArgAt(i + 1), ArgAt(i + 2), ArgAt(i + 3), ArgAt(i + 4), ArgAt(i + 5)}, TPDFCharTag::lc);
          FArgs.clear();
          break;
        }
        case 26:
        case 27: {
          // With an odd count the first operand is an extra dx1 (vv) or dy1 (hh) for the first
          // curve only.
          size_t i = count % 2;
          double first = i ? FArgs[0] : 0.0;
          for (; i + 3 < count; i += 4) {
            if (b == 26)
              out.Add(TPDFCharOp::rrcurveto, {first, FArgs[i], FArgs[i + 1], FArgs[i + 2], 0, FArgs[i + 3]},
                      TPDFCharTag::vv);
            else
              out.Add(TPDFCharOp::rrcurveto, {FArgs[i], first, FArgs[i + 1], FArgs[i + 2], FArgs[i + 3], 0},
                      TPDFCharTag::hh);
            first = 0;
          }
          FArgs.clear();
          break;
        }
        case 30:
        case 31:
          Type2Curves(b == 30);
          FArgs.clear();
          break;
        case 10:
        // Operands stay on the stack because the subroutine goes on using them.
        case 29: Type2CallSubr(b == 29); break;
        case 11: break;  // a subroutine ends at its last byte
        case 14: Type2EndChar(); break;
        case 12:
          if (pos < n) Type2Escape(p[pos++]);
          break;
        default:  // 0, 2, 9, 13, 15, 16, 17: reserved
          // Reserved codes are kept as Unknown entries carrying the code, and the stack is cleared
          // as for other operators.
          out.Add(TPDFCharOp::Unknown, {double(b)});
          FArgs.clear();
          break;
      }
      if (FStopped) break;
    }
  }
  --FDepth;
}

void TPDFCharstringInterpreter::Type2Escape(uint8_t Code) {
  // Every result is rounded to the text's precision before going back on the stack; a full stack
  // stops the glyph through PushArg.
  auto push = [&](double v) { PushArg(CharstringNumber(v)); };
  switch (Code) {
    case 3: {
      const double b = PopTop(), a = PopTop();
      push(a != 0 && b != 0 ? 1 : 0);
      break;
    }
    case 4: {
      const double b = PopTop(), a = PopTop();
      push(a != 0 || b != 0 ? 1 : 0);
      break;
    }
    case 5: push(PopTop() == 0 ? 1 : 0); break;
    case 9: push(std::fabs(PopTop())); break;
    case 10: {
      const double b = PopTop(), a = PopTop();
      push(a + b);
      break;
    }
    case 11: {
      const double b = PopTop(), a = PopTop();
      push(a - b);
      break;
    }
    case 12: {
      const double b = PopTop(), a = PopTop();
      push(b == 0 ? 0.0 : a / b);
      break;
    }
    case 14: push(-PopTop()); break;
    case 15: {
      const double b = PopTop(), a = PopTop();
      push(a == b ? 1 : 0);
      break;
    }
    case 18: PopTop(); break;
    case 20: {
      const int64_t i = AsIndex(PopTop());
      const double v = PopTop();
      // put pops the index from the top and then the value; indices outside 0..32 are ignored.
      if (i >= 0 && i <= 32) FTransient[size_t(i)] = v;
      break;
    }
    case 21: {
      const int64_t i = AsIndex(PopTop());
      // An out-of-range get pushes nothing.
      if (i >= 0 && i <= 32) push(FTransient[size_t(i)]);
      break;
    }
    case 22: {
      const double v2 = PopTop(), v1 = PopTop(), s2 = PopTop(), s1 = PopTop();
      // ifelse pushes s1 when v1 <= v2, else s2.
      push(v1 <= v2 ? s1 : s2);
      break;
    }
    case 23: {
      // Reproducible: the same glyph always gets the same value, in (0, 1].
      const double r = double(FRandom() % 65536 + 1) / 65536.0;
      push(r);
      break;
    }
    case 24: {
      const double b = PopTop(), a = PopTop();
      push(a * b);
      break;
    }
    case 26: {
      const double a = PopTop();
      // A negative operand gives 0.
      push(a < 0 ? 0.0 : std::sqrt(a));
      break;
    }
    case 27: {
      const double a = FArgs.empty() ? 0.0 : FArgs.back();
      push(a);
      break;
    }
    case 28: {
      const double b = PopTop(), a = PopTop();
      push(b);
      push(a);
      break;
    }
    case 29: {
      const int64_t i = AsIndex(PopTop());
      double v = 0;
      // An index of 0 or below duplicates the top; an index at or past the stack size gives 0.
      if (i <= 0)
        v = FArgs.empty() ? 0.0 : FArgs.back();
      else if (size_t(i) < FArgs.size())
        v = FArgs[FArgs.size() - 1 - size_t(i)];
      push(v);
      break;
    }
    case 30: {
      const int64_t j = AsIndex(PopTop()), count = AsIndex(PopTop());
      if (count <= 0 || FArgs.size() < 2 || size_t(count) > FArgs.size()) break;
      // Example: stack a b c, count 3, j 1 gives shift 1, and rotate moves the last element to the
      // front: c a b; j -1 gives shift 2 and b c a.
      const int64_t shift = ((j % count) + count) % count;
      std::rotate(FArgs.end() - count, FArgs.end() - shift, FArgs.end());
      break;
    }
    case 34:
    case 35:
    case 36:
    case 37: {
      auto a = [&](size_t k) { return ArgAt(k); };
      // All four flex forms become one t2flex of 12 deltas plus a depth; only flex (35) supplies
      // its own depth, the others use 50.
      double d[13];
      if (Code == 35) {
        for (size_t k = 0; k < 13; ++k) d[k] = a(k);
      } else if (Code == 34) {
        // hflex: every dy is zero except dy2, and the sixth dy is -dy2, so the curve ends at the
        // starting height.
        const double v[13] = {a(0), 0, a(1), a(2), a(3), 0, a(4), 0, a(5), -a(2), a(6), 0, 50};
        std::copy(v, v + 13, d);
      } else if (Code == 36) {
        // hflex1: the last dy cancels dy1, dy2 and dy5, so the end height matches the start.
        const double dy6 = -(a(1) + a(3) + a(7));
        const double v[13] = {a(0), a(1), a(2), a(3), a(4), 0, a(5), 0, a(6), a(7), a(8), dy6, 50};
        std::copy(v, v + 13, d);
      } else {
        const double dx = a(0) + a(2) + a(4) + a(6) + a(8), dy = a(1) + a(3) + a(5) + a(7) + a(9);
        // flex1: the larger total movement decides which coordinate a(10) supplies, and the other
        // returns to the start; dx sum 100 and dy sum 10 make a(10) the last dx and the last dy
        // -10.
        const bool horizontal = std::fabs(dx) > std::fabs(dy);
        const double v[13] = {a(0),
                              a(1),
                              a(2),
                              a(3),
                              a(4),
                              a(5),
                              a(6),
                              a(7),
                              a(8),
                              a(9),
                              horizontal ? a(10) : -dx,
                              horizontal ? -dy : a(10),
                              50};
        std::copy(v, v + 13, d);
      }
      FOut->Begin(TPDFCharOp::t2flex);
      // Each value is rounded as a charstring number; the replay reads only the first twelve.
      for (double v : d) FOut->AddArg(CharstringNumber(v));
      FArgs.clear();
      break;
    }
    default: break;
  }
}

}  // namespace kfv
