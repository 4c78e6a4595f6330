// The real TrueType fonts of the Debian packages the font tests compare
// against (fonts-dejavu-core, fonts-liberation2, fonts-ipafont-gothic).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kfv::oracle {

inline std::string DejaVuDir() { return "/usr/share/fonts/truetype/dejavu"; }
inline std::string LiberationDir() { return "/usr/share/fonts/truetype/liberation2"; }
inline std::string IPAGothicDir() { return "/usr/share/fonts/opentype/ipafont-gothic"; }

inline std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// Every .ttf of those packages, sorted.
inline std::vector<std::string> TrueTypeFonts() {
  std::vector<std::string> Out;
  for (const std::string& Dir : {DejaVuDir(), LiberationDir(), IPAGothicDir()}) {
    if (!std::filesystem::is_directory(Dir)) continue;
    for (const auto& E : std::filesystem::directory_iterator(Dir))
      if (E.path().extension() == ".ttf") Out.push_back(E.path().string());
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}

}  // namespace kfv::oracle
