// The PNG chunk reader on arbitrary bytes: it must stop quietly, never read
// past the data or allocate from a chunk length it has not checked.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/device/png_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view s(reinterpret_cast<const char*>(Data), Size);
  kfv::TPNGReader r;
  r.LoadFromStream(s);
  kfv::TPNGReader skip;
  skip.FSkipImageData = true;
  skip.LoadFromStream(s, Size > 0 ? 1 : 0);
  return 0;
}
