#pragma once
// Our layer over Little CMS 2: an embedded ICC profile applied to a picture's
// pixels, from the profile's space to sRGB. Thread-safe: each thread keeps
// transforms of its own, made once per profile.

#include <string_view>

#include "engine/platform/bitmap.h"

namespace kfv {

// Profiles larger than this are not read.
inline constexpr size_t kMaxICCProfileSize = size_t(4) << 20;

// Transforms the pixels of a TBRKPixelFormat::pf24bit or TBRKPixelFormat::pf32bit bitmap in place (alpha kept).
// An RGB profile applies to every picture; a grey profile only when Gray
// says the picture is grey (its green channel is taken and replicated).
// Any other profile, or one that does not parse, is skipped: false, and the
// pixels are unchanged.
bool ApplyICCProfile(TBRKBitmap& Bitmap, std::string_view Profile, bool Gray = false);

}  // namespace kfv
