#include "engine/fonts/installed_font_mapping.h"

#include "engine/core/byte_strings.h"
#include "engine/fonts/font_data.h"

namespace kfv {

namespace {

// When From never occurs, Pos stays 0 and S is left untouched; otherwise the text after the last
// hit is appended and Out replaces S. The search resumes past each hit, so inserted text is never
// rescanned: "-Bold" to ",Bold" turns "A-Bold-Bold" into "A,Bold,Bold", which the ",Bold,Bold"
// rewrite then shortens to "A,Bold".
void ReplaceAll(std::string& S, std::string_view From, std::string_view To) {
  std::string Out;
  size_t Pos = 0;
  for (size_t Hit; (Hit = S.find(From, Pos)) != std::string::npos; Pos = Hit + From.size()) {
    Out.append(S, Pos, Hit - Pos);
    Out.append(To);
  }
  if (Pos == 0) return;
  Out.append(S, Pos, std::string::npos);
  S = std::move(Out);
}

std::string Without(std::string_view S, std::string_view Chars) {
  std::string Out;
  for (char C : S)
    if (Chars.find(C) == std::string_view::npos) Out.push_back(C);
  return Out;
}

}  // namespace

int32_t StandardFontIndex(std::string_view Name) {
  if (Name.empty()) return 0;
  // Both ends of Needle and the start of the alias text carry '*', so Name matches only with a '*'
  // on each side of it, never as part of a longer alias. The loop does not stop at a hit, so the
  // last matching font wins.
  std::string Needle = "*";
  Needle.append(Name);
  Needle.push_back('*');
  int32_t Found = 0;
  for (int32_t I = 1; I <= 14; ++I) {
    const std::string Aliases = "*" + std::string(StandardFontAliases[size_t(I)]);
    if (Aliases.find(Needle) != std::string::npos) Found = I;
  }
  return Found;
}

void MapFontNameToSystemFont(TFontRequest& Font, std::string_view FontName, int32_t Flags,
                             const std::vector<std::string>& Families) {
  std::string N(FontName);
  // 1. PostScript names of Monotype fonts.
  if (EndsWithA(N, "MT")) N.resize(N.size() - 2);
  if (const size_t P = N.find("MT-"); P != std::string::npos) N.erase(P, 3);
  // 2. A subset tag: six capitals and "+".
  if (N.size() > 7 && N[6] == '+') {
    bool Tag = true;
    for (int I = 0; I < 6; ++I) Tag = Tag && N[size_t(I)] >= 'A' && N[size_t(I)] <= 'Z';
    if (Tag) N.erase(0, 7);
  }
  if (const size_t P = N.find('+'); P != std::string::npos) N.resize(P);
  // 3. Style suffixes in the ",Style" form.
  ReplaceAll(N, "-BoldItalic", ",BoldItalic");
  // This must run before the plain "-Bold" rewrite, which would otherwise leave ",BoldOblique", a
  // suffix no later step reads.
  ReplaceAll(N, "-BoldOblique", ",BoldItalic");
  ReplaceAll(N, "-Bold", ",Bold");
  ReplaceAll(N, "-Italic", ",Italic");
  ReplaceAll(N, "-Oblique", ",Italic");
  ReplaceAll(N, ",Bold,Bold", ",Bold");
  N = Without(N, "-");
  // 4. A standard font becomes its stand-in.
  if (const int32_t Index = StandardFontIndex(N)) N = StandardFontSubstitutes[size_t(Index)];
  // 5. Style suffixes become flags.
  bool Bold = false, Italic = false;
  if (EndsWithA(N, ",Bold")) {
    N.resize(N.size() - 5);
    Bold = true;
  }
  if (EndsWithA(N, ",Italic")) {
    N.resize(N.size() - 7);
    Italic = true;
  }
  if (EndsWithA(N, ",BoldItalic")) {
    N.resize(N.size() - 11);
    Bold = Italic = true;
  }
  Font.CharSet = 1;
  auto Take = [&](const std::string& Family, bool B, bool I) {
    Font.Family = Family;
    Font.Bold = B;
    Font.Italic = I;
  };
  // 6. An installed family of that name (only families with the same first letter are compared).
  if (!N.empty()) {
    std::vector<const std::string*> Candidates;
    for (const std::string& F : Families)
      if (!F.empty() && SameTextA(F.substr(0, 1), N.substr(0, 1))) Candidates.push_back(&F);
    if (Bold || Italic)
      for (const std::string* F : Candidates) {
        const std::string Compact = Without(*F, " ");
        // A family listed with its style, such as "Arial Bold" compacted to "ArialBold", is taken
        // for a bold N of "Arial", and the Bold and Italic flags stay set.
        if ((Bold && SameTextA(Compact, N + "Bold")) || (Italic && SameTextA(Compact, N + "Italic"))) {
          Take(*F, Bold, Italic);
          return;
        }
      }
    for (const std::string* F : Candidates) {
      if (SameTextA(*F, N) || SameTextA(Without(*F, " -"), N)) {
        Take(*F, Bold, Italic);
        return;
      }
      // A name such as "ArialItalic", which lacks the comma form, still finds the family "Arial"
      // and is made italic.
      if (SameTextA(*F + "Italic", N)) {
        Take(*F, Bold, true);
        return;
      }
    }
    // For example, "ArialRegular" is retried as "Arial".
    if (EndsWithA(N, "Regular")) {
      const std::string M = N.substr(0, N.size() - 7);
      for (const std::string* F : Candidates)
        if (SameTextA(*F, M) || SameTextA(Without(*F, " -"), M)) {
          Take(*F, Bold, Italic);
          return;
        }
    }
  }
  // 7. A default by the descriptor's flags: fixed pitch (1), serif (2), italic (64).
  std::string Family = "Arial";
  // Serif is tested last, so flags with both bits set give Times New Roman. A name emptied by the
  // steps above also ends up here.
  if (Flags & 1) Family = "Courier";
  if (Flags & 2) Family = "Times New Roman";
  Take(Family, Bold, Italic || (Flags & 64) != 0);
}

}  // namespace kfv
