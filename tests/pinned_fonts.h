// Test programs that touch installed fonts include this once: before any test
// runs, FONTCONFIG_FILE names the pinned font set of the build (the packages
// the project installs, nothing else of the machine), so results do not
// depend on what else a machine has.
#pragma once

#include <cstdlib>

namespace kfv::pinned_fonts {

inline const bool Pinned = setenv("FONTCONFIG_FILE", KFV_PINNED_FONTS_CONF, 1) == 0;

}  // namespace kfv::pinned_fonts
