#pragma once
// The code tables of ITU-T T.4 (modified Huffman run codes, the extended
// make-up codes, the two-dimensional mode codes) and T.6 (the extension code
// word), shared by the fax decoder and the MMR decoder of JBIG2.
//
// Codes are written as (value, length): the code word is the low Bits bits of
// Code, first transmitted bit most significant. Decoding works on a peek
// window: the next 13 (runs) or 7 (modes) bits of the data, most significant
// first, zero-padded past the end of the data.

#include <cstdint>
#include <span>

namespace kfv {

struct TT4Code {
  uint16_t Code;
  uint8_t Bits;
  uint16_t Run;  // run length in pixels
};

// T.4 Table 2: terminating codes, runs 0 to 63 (index = run).
extern const TT4Code kT4WhiteTerminating[64];
extern const TT4Code kT4BlackTerminating[64];
// T.4 Table 3: make-up codes, runs 64 to 1728 step 64.
extern const TT4Code kT4WhiteMakeUp[27];
extern const TT4Code kT4BlackMakeUp[27];
// T.4 Table 3 (extended): runs 1792 to 2560, the same for both colours.
extern const TT4Code kT4ExtendedMakeUp[13];

// The end-of-line code 0000 0000 0001.
inline constexpr uint16_t kT4EOLCode = 1;
inline constexpr uint8_t kT4EOLBits = 12;

// Peek widths that the decoding helpers need.
inline constexpr int kT4RunPeekBits = 13;
inline constexpr int kT4ModePeekBits = 7;

// Result of decoding one run code from a 13-bit window.
struct TT4Run {
  enum TKind : uint8_t { Invalid, Terminating, MakeUp, EOL };
  TKind Kind;
  uint8_t Bits;  // code length (0 for Invalid)
  uint16_t Run;  // pixels (make-up codes: a multiple of 64)
};

// Decodes the run code of the given colour at the front of Peek13 (the next
// 13 bits). An EOL is reported as such for both colours.
TT4Run T4DecodeRun(bool Black, uint32_t Peek13);

// The two-dimensional mode codes of T.4 Table 4, with T.6's extension code.
enum class TT4Mode : uint8_t { Invalid, Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3, Extension };

struct TT4ModeCode {
  TT4Mode Mode;
  uint8_t Bits;
  int8_t Offset;  // a1 - b1 for the vertical modes, else 0
};

// Decodes the mode code at the front of Peek7 (the next 7 bits); Invalid when
// none matches (among them the start of an EOL, seven 0 bits).
TT4ModeCode T4DecodeMode(uint32_t Peek7);

// The mode codes as a list, for tests and encoders.
struct TT4ModeEntry {
  TT4Mode Mode;
  uint16_t Code;
  uint8_t Bits;
  int8_t Offset;
};
std::span<const TT4ModeEntry> T4ModeCodes();

}  // namespace kfv
