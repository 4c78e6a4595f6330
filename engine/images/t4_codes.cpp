/*
 * Builds the T.4 and T.6 code tables from bit strings at compile time and, on first use, expands
 * them into direct-lookup arrays indexed by the next 13 bits (runs) or 7 bits (modes) of the data.
 * K turns each printed code word into a value and a length. TRunTables then fills every window
 * slot whose leading bits match a code with a packed entry for that code. T4DecodeRun and
 * T4DecodeMode each do one array read and unpack the entry. Tables() builds the lookup arrays
 * once, so the first decode pays for the fill and later calls share it.
 */
#include "engine/images/t4_codes.h"

#include <array>

namespace kfv {

namespace {

// A code word written as the Recommendation prints it, first bit leftmost.
constexpr TT4Code K(uint16_t Run, const char* Word) {
  // Each character shifts the code left one bit, adding 1 for '1' and 0 for anything else, so the
  // first character ends up most significant; for example "0111" gives Code 7, Bits 4, and leading
  // zeros survive only in the length.
  uint16_t code = 0;
  uint8_t bits = 0;
  for (const char* p = Word; *p; ++p, ++bits) code = uint16_t((code << 1) | (*p == '1' ? 1 : 0));
  return TT4Code{code, bits, Run};
}

}  // namespace

const TT4Code kT4WhiteTerminating[64] = {
    K(0, "00110101"),  K(1, "000111"),    K(2, "0111"),      K(3, "1000"),      K(4, "1011"),
    K(5, "1100"),      K(6, "1110"),      K(7, "1111"),      K(8, "10011"),     K(9, "10100"),
    K(10, "00111"),    K(11, "01000"),    K(12, "001000"),   K(13, "000011"),   K(14, "110100"),
    K(15, "110101"),   K(16, "101010"),   K(17, "101011"),   K(18, "0100111"),  K(19, "0001100"),
    K(20, "0001000"),  K(21, "0010111"),  K(22, "0000011"),  K(23, "0000100"),  K(24, "0101000"),
    K(25, "0101011"),  K(26, "0010011"),  K(27, "0100100"),  K(28, "0011000"),  K(29, "00000010"),
    K(30, "00000011"), K(31, "00011010"), K(32, "00011011"), K(33, "00010010"), K(34, "00010011"),
    K(35, "00010100"), K(36, "00010101"), K(37, "00010110"), K(38, "00010111"), K(39, "00101000"),
    K(40, "00101001"), K(41, "00101010"), K(42, "00101011"), K(43, "00101100"), K(44, "00101101"),
    K(45, "00000100"), K(46, "00000101"), K(47, "00001010"), K(48, "00001011"), K(49, "01010010"),
    K(50, "01010011"), K(51, "01010100"), K(52, "01010101"), K(53, "00100100"), K(54, "00100101"),
    K(55, "01011000"), K(56, "01011001"), K(57, "01011010"), K(58, "01011011"), K(59, "01001010"),
    K(60, "01001011"), K(61, "00110010"), K(62, "00110011"), K(63, "00110100"),
};

const TT4Code kT4BlackTerminating[64] = {
    K(0, "0000110111"),   K(1, "010"),          K(2, "11"),           K(3, "10"),
    K(4, "011"),          K(5, "0011"),         K(6, "0010"),         K(7, "00011"),
    K(8, "000101"),       K(9, "000100"),       K(10, "0000100"),     K(11, "0000101"),
    K(12, "0000111"),     K(13, "00000100"),    K(14, "00000111"),    K(15, "000011000"),
    K(16, "0000010111"),  K(17, "0000011000"),  K(18, "0000001000"),  K(19, "00001100111"),
    K(20, "00001101000"), K(21, "00001101100"), K(22, "00000110111"), K(23, "00000101000"),
    K(24, "00000010111"), K(25, "00000011000"), K(26, "000011001010"), K(27, "000011001011"),
    K(28, "000011001100"), K(29, "000011001101"), K(30, "000001101000"), K(31, "000001101001"),
    K(32, "000001101010"), K(33, "000001101011"), K(34, "000011010010"), K(35, "000011010011"),
    K(36, "000011010100"), K(37, "000011010101"), K(38, "000011010110"), K(39, "000011010111"),
    K(40, "000001101100"), K(41, "000001101101"), K(42, "000011011010"), K(43, "000011011011"),
    K(44, "000001010100"), K(45, "000001010101"), K(46, "000001010110"), K(47, "000001010111"),
    K(48, "000001100100"), K(49, "000001100101"), K(50, "000001010010"), K(51, "000001010011"),
    K(52, "000000100100"), K(53, "000000110111"), K(54, "000000111000"), K(55, "000000100111"),
    K(56, "000000101000"), K(57, "000001011000"), K(58, "000001011001"), K(59, "000000101011"),
    K(60, "000000101100"), K(61, "000001011010"), K(62, "000001100110"), K(63, "000001100111"),
};

// Make-up runs go up in steps of 64, so Put can store each as Run / 64: 1728 becomes unit 27, and
// the extended 2560 becomes 40, well inside the 10-bit run field.
const TT4Code kT4WhiteMakeUp[27] = {
    K(64, "11011"),       K(128, "10010"),      K(192, "010111"),     K(256, "0110111"),
    K(320, "00110110"),   K(384, "00110111"),   K(448, "01100100"),   K(512, "01100101"),
    K(576, "01101000"),   K(640, "01100111"),   K(704, "011001100"),  K(768, "011001101"),
    K(832, "011010010"),  K(896, "011010011"),  K(960, "011010100"),  K(1024, "011010101"),
    K(1088, "011010110"), K(1152, "011010111"), K(1216, "011011000"), K(1280, "011011001"),
    K(1344, "011011010"), K(1408, "011011011"), K(1472, "010011000"), K(1536, "010011001"),
    K(1600, "010011010"), K(1664, "011000"),    K(1728, "010011011"),
};

const TT4Code kT4BlackMakeUp[27] = {
    K(64, "0000001111"),      K(128, "000011001000"),   K(192, "000011001001"),   K(256, "000001011011"),
    K(320, "000000110011"),   K(384, "000000110100"),   K(448, "000000110101"),   K(512, "0000001101100"),
    K(576, "0000001101101"),  K(640, "0000001001010"),  K(704, "0000001001011"),  K(768, "0000001001100"),
    K(832, "0000001001101"),  K(896, "0000001110010"),  K(960, "0000001110011"),  K(1024, "0000001110100"),
    K(1088, "0000001110101"), K(1152, "0000001110110"), K(1216, "0000001110111"), K(1280, "0000001010010"),
    K(1344, "0000001010011"), K(1408, "0000001010100"), K(1472, "0000001010101"), K(1536, "0000001011010"),
    K(1600, "0000001011011"), K(1664, "0000001100100"), K(1728, "0000001100101"),
};

// These codes are shared by both colours: the constructor puts each one into both the white and
// the black lookup arrays.
const TT4Code kT4ExtendedMakeUp[13] = {
    K(1792, "00000001000"),  K(1856, "00000001100"),  K(1920, "00000001101"),  K(1984, "000000010010"),
    K(2048, "000000010011"), K(2112, "000000010100"), K(2176, "000000010101"), K(2240, "000000010110"),
    K(2304, "000000010111"), K(2368, "000000011100"), K(2432, "000000011101"), K(2496, "000000011110"),
    K(2560, "000000011111"),
};

namespace {

// T.4 Table 4, and T.6's extension code (0000001 followed by three bits that
// name the extension, 111 for uncompressed mode).
constexpr TT4ModeEntry kModes[] = {
    {TT4Mode::Pass, 0b0001, 4, 0},       {TT4Mode::Horizontal, 0b001, 3, 0}, {TT4Mode::V0, 0b1, 1, 0},
    {TT4Mode::VR1, 0b011, 3, 1},         {TT4Mode::VR2, 0b000011, 6, 2},     {TT4Mode::VR3, 0b0000011, 7, 3},
    {TT4Mode::VL1, 0b010, 3, -1},        {TT4Mode::VL2, 0b000010, 6, -2},    {TT4Mode::VL3, 0b0000010, 7, -3},
    {TT4Mode::Extension, 0b0000001, 7, 0},
};

// Direct lookup over the whole window: an entry packs the code length (low 4
// bits, 0 for no code), the kind (2 bits) and the run (upper 10 bits, in
// units of the run itself for terminating codes and of 64 for make-up codes).
struct TRunTables {
  // A 13-bit window gives 8192 slots per colour and a 7-bit window 128 mode slots; a slot no code
  // fills stays zero, so its length is 0 and it decodes as Invalid.
  std::array<uint16_t, 1 << kT4RunPeekBits> White{}, Black{};
  std::array<TT4ModeCode, 1 << kT4ModePeekBits> Modes{};

  // A code of Bits bits owns every window whose top Bits bits equal it, the 2^(13 - Bits) windows
  // that differ only in their trailing bits, and each gets the same entry. Example: the 4-bit
  // white code 0111 for run 2 fills 512 slots. The shift is never negative because the longest
  // codes here, black make-up, are 13 bits.
  static void Put(std::array<uint16_t, 1 << kT4RunPeekBits>& T, uint16_t Code, uint8_t Bits, TT4Run::TKind Kind,
                  uint16_t Run) {
    const int shift = kT4RunPeekBits - Bits;
    const uint16_t unit = Kind == TT4Run::MakeUp ? uint16_t(Run / 64) : Run;
    // Packing: length in bits 0..3 (at most 13), kind in bits 4..5 (four kinds), run unit from bit
    // 6 up (at most 63 for terminating codes, 40 for make-up).
    const uint16_t entry = uint16_t(Bits | (Kind << 4) | (unit << 6));
    for (uint32_t i = 0; i < (1u << shift); ++i) T[(uint32_t(Code) << shift) | i] = entry;
  }

  // A later Put overwrites slots an earlier one filled, so the order of these calls decides any
  // overlap between tables.
  TRunTables() {
    for (const TT4Code& c : kT4WhiteTerminating) Put(White, c.Code, c.Bits, TT4Run::Terminating, c.Run);
    for (const TT4Code& c : kT4BlackTerminating) Put(Black, c.Code, c.Bits, TT4Run::Terminating, c.Run);
    for (const TT4Code& c : kT4WhiteMakeUp) Put(White, c.Code, c.Bits, TT4Run::MakeUp, c.Run);
    for (const TT4Code& c : kT4BlackMakeUp) Put(Black, c.Code, c.Bits, TT4Run::MakeUp, c.Run);
    for (const TT4Code& c : kT4ExtendedMakeUp) {
      Put(White, c.Code, c.Bits, TT4Run::MakeUp, c.Run);
      Put(Black, c.Code, c.Bits, TT4Run::MakeUp, c.Run);
    }
    // EOL goes into both arrays so that either colour reports it as Kind EOL with run 0 rather
    // than as Invalid.
    Put(White, kT4EOLCode, kT4EOLBits, TT4Run::EOL, 0);
    Put(Black, kT4EOLCode, kT4EOLBits, TT4Run::EOL, 0);
    // Slots that no mode code covers decode as Invalid with length 0; one example is any window of
    // seven 0 bits.
    for (TT4ModeCode& m : Modes) m = TT4ModeCode{TT4Mode::Invalid, 0, 0};
    for (const TT4ModeEntry& m : kModes) {
      // The same prefix fill as Put: the 1-bit V0 code fills 64 of the 128 slots, every window
      // that starts with a 1.
      const int shift = kT4ModePeekBits - m.Bits;
      for (uint32_t i = 0; i < (1u << shift); ++i) Modes[(uint32_t(m.Code) << shift) | i] = {m.Mode, m.Bits, m.Offset};
    }
  }
};

// A function-local static is initialised once, even when several threads make the first call at
// the same time, and it lives until the program exits.
const TRunTables& Tables() {
  static const TRunTables t;
  return t;
}

}  // namespace

// Only the low 13 bits of Peek13 are used, so the window must sit in the low bits. A make-up unit
// is multiplied back by 64, so unit 27 gives 1728. Invalid comes back with Bits 0 and Run 0.
TT4Run T4DecodeRun(bool Black, uint32_t Peek13) {
  const auto& t = Tables();
  const uint16_t e = (Black ? t.Black : t.White)[Peek13 & ((1u << kT4RunPeekBits) - 1)];
  const uint8_t bits = uint8_t(e & 15);
  if (bits == 0) return TT4Run{TT4Run::Invalid, 0, 0};
  const auto kind = TT4Run::TKind((e >> 4) & 3);
  const uint16_t unit = uint16_t(e >> 6);
  return TT4Run{kind, bits, uint16_t(kind == TT4Run::MakeUp ? unit * 64 : unit)};
}

// Masks to the low 7 bits and returns the stored slot as it is; mode slots hold TT4ModeCode
// directly, so there is nothing to unpack.
TT4ModeCode T4DecodeMode(uint32_t Peek7) { return Tables().Modes[Peek7 & ((1u << kT4ModePeekBits) - 1)]; }

// A span over the static kModes array, so it stays valid for the whole run of the program.
std::span<const TT4ModeEntry> T4ModeCodes() { return kModes; }

}  // namespace kfv
