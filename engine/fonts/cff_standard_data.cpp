/*
 * Holds the fixed CFF string table and the two predefined expert charsets as compile-time arrays,
 * and hands them out by SID lookup or as read-only spans. A SID indexes kStandardStrings directly.
 * The charsets are built at compile time by Runs, which expands inclusive SID ranges into one flat
 * array in glyph order. Nothing changes after initialization, so the accessors can be called in
 * any order.
 */
#include "engine/fonts/cff_standard_data.h"

#include <array>

namespace kfv {

namespace {

// Indexed directly by SID, so the entry order is the SID order; the array length is
// CFFStandardStringCount, so a surplus initializer fails to compile.
constexpr std::array<std::string_view, CFFStandardStringCount> kStandardStrings = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two",
    "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
    "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
    "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency", "quotesingle",
    "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl", "endash", "dagger",
    "daggerdbl", "periodcentered", "paragraph", "bullet", "quotesinglbase", "quotedblbase", "quotedblright",
    "guillemotright", "ellipsis", "perthousand", "questiondown", "grave", "acute", "circumflex", "tilde",
    "macron", "breve", "dotaccent", "dieresis", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "emdash",
    "AE", "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine", "ae", "dotlessi", "lslash", "oslash", "oe",
    "germandbls", "onesuperior", "logicalnot", "mu", "trademark", "Eth", "onehalf", "plusminus", "Thorn",
    "onequarter", "divide", "brokenbar", "degree", "thorn", "threequarters", "twosuperior", "registered",
    "minus", "eth", "multiply", "threesuperior", "copyright", "Aacute", "Acircumflex", "Adieresis", "Agrave",
    "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Otilde", "Scaron",
    "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron", "aacute", "acircumflex",
    "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute", "ecircumflex", "edieresis", "egrave",
    "iacute", "icircumflex", "idieresis", "igrave", "ntilde", "oacute", "ocircumflex", "odieresis", "ograve",
    "otilde", "scaron", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis", "zcaron",
    "exclamsmall", "Hungarumlautsmall", "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall",
    "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader", "zerooldstyle",
    "oneoldstyle", "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle",
    "sevenoldstyle", "eightoldstyle", "nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior",
    "questionsmall", "asuperior", "bsuperior", "centsuperior", "dsuperior", "esuperior", "isuperior",
    "lsuperior", "msuperior", "nsuperior", "osuperior", "rsuperior", "ssuperior", "tsuperior", "ff", "ffi",
    "ffl", "parenleftinferior", "parenrightinferior", "Circumflexsmall", "hyphensuperior", "Gravesmall",
    "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall", "Gsmall", "Hsmall", "Ismall", "Jsmall",
    "Ksmall", "Lsmall", "Msmall", "Nsmall", "Osmall", "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall",
    "Usmall", "Vsmall", "Wsmall", "Xsmall", "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah",
    "Tildesmall", "exclamdownsmall", "centoldstyle", "Lslashsmall", "Scaronsmall", "Zcaronsmall",
    "Dieresissmall", "Brevesmall", "Caronsmall", "Dotaccentsmall", "Macronsmall", "figuredash",
    "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall", "questiondownsmall", "oneeighth",
    "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds", "zerosuperior", "foursuperior",
    "fivesuperior", "sixsuperior", "sevensuperior", "eightsuperior", "ninesuperior", "zeroinferior",
    "oneinferior", "twoinferior", "threeinferior", "fourinferior", "fiveinferior", "sixinferior",
    "seveninferior", "eightinferior", "nineinferior", "centinferior", "dollarinferior", "periodinferior",
    "commainferior", "Agravesmall", "Aacutesmall", "Acircumflexsmall", "Atildesmall", "Adieresissmall",
    "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall", "Eacutesmall", "Ecircumflexsmall",
    "Edieresissmall", "Igravesmall", "Iacutesmall", "Icircumflexsmall", "Idieresissmall", "Ethsmall",
    "Ntildesmall", "Ogravesmall", "Oacutesmall", "Ocircumflexsmall", "Otildesmall", "Odieresissmall",
    "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall", "Ucircumflexsmall", "Udieresissmall",
    "Yacutesmall", "Thornsmall", "Ydieresissmall", "001.000", "001.001", "001.002", "001.003", "Black", "Bold",
    "Book", "Light", "Medium", "Regular", "Roman", "Semibold"};

// Expands inclusive ranges {first, last} into N consecutive SIDs, in the order the ranges are
// listed; for example {{0, 1}, {229, 231}} gives 0, 1, 229, 230, 231.
template <size_t N>
constexpr std::array<uint16_t, N> Runs(std::initializer_list<std::array<uint16_t, 2>> R) {
  // Value-initialized, so any slot the ranges do not reach stays 0.
  std::array<uint16_t, N> a{};
  size_t n = 0;
  // Both ends are included, so {99, 99} adds the single SID 99; n counts every SID written across
  // all ranges.
  for (const auto& r : R)
    for (uint16_t s = r[0]; s <= r[1]; ++s) a[n++] = s;
  return a;
}

// Runs of consecutive SIDs in glyph order.
constexpr auto kExpert = Runs<166>({{0, 1},     {229, 238}, {13, 15},   {99, 99},   {239, 248}, {27, 28},
                                    {249, 266}, {109, 110}, {267, 318}, {158, 158}, {155, 155}, {163, 163},
                                    {319, 326}, {150, 150}, {164, 164}, {169, 169}, {327, 378}});
// The run lengths here add up to exactly 87 (2 + 2 + 4 + 3 + 1 + ...), and those of kExpert to
// 166, so every slot is filled; in this charset glyph 2 has SID 231 and glyph 4 has SID 235.
constexpr auto kExpertSubset = Runs<87>({{0, 1},     {231, 232}, {235, 238}, {13, 15},   {99, 99},
                                         {239, 248}, {27, 28},   {249, 251}, {253, 266}, {109, 110},
                                         {267, 270}, {272, 272}, {300, 302}, {305, 305}, {314, 315},
                                         {158, 158}, {155, 155}, {163, 163}, {320, 326}, {150, 150},
                                         {164, 164}, {169, 169}, {327, 346}});

}  // namespace

// Negative SIDs and SIDs from CFFStandardStringCount up, which a font keeps in its own String
// INDEX, give an empty view instead of reading past the table; SID 390 ("Semibold") is the last
// valid entry.
std::string_view CFFStandardString(int32_t SID) {
  // The size_t cast happens only after the sign check, so a negative SID never wraps into a huge
  // index.
  return SID >= 0 && SID < CFFStandardStringCount ? kStandardStrings[size_t(SID)] : std::string_view();
}

// The span views a namespace-scope constexpr array with static storage, so it stays valid for the
// whole program; entry k is the SID of glyph k, e.g. entry 2 is 229.
std::span<const uint16_t> CFFExpertCharset() { return kExpert; }
// Same layout as CFFExpertCharset, 87 entries long, starting 0, 1, 231, 232, 235.
std::span<const uint16_t> CFFExpertSubsetCharset() { return kExpertSubset; }

}  // namespace kfv
