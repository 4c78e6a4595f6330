#include "engine/core/system_helpers.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#include "engine/core/byte_strings.h"
#include "engine/core/digests.h"

namespace kfv {

std::string PDFDateAt(std::time_t Moment) {
  struct tm local {};
  bool zoneKnown = true;
  if (localtime_r(&Moment, &local) == nullptr) {
    zoneKnown = false;
    if (gmtime_r(&Moment, &local) == nullptr) return "D:19700101000000Z";
  }
  char text[40];
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string out(text);
  const long minutes = zoneKnown ? local.tm_gmtoff / 60 : 0;
  if (minutes == 0) return out + "Z";
  const long absolute = minutes < 0 ? -minutes : minutes;
  std::snprintf(text, sizeof text, "%c%02ld'%02ld'", minutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return out + text;
}

std::string PDFDateNow() { return PDFDateAt(std::time(nullptr)); }

std::string NewUniqueIdA() {
  // 16 random bytes in place of a GUID; a failing source falls back to a
  // clock-seeded generator, which is enough for a unique name.
  std::string bytes(16, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < bytes.size()) {
    std::mt19937_64 gen(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (char& c : bytes) c = static_cast<char>(gen());
  }
  // The current moment as days since 1899-12-30, as the platform's date type counts.
  const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string moment = FloatToStrA(seconds / 86400.0 + 25569.0);
  return MD5DigestToHex(MD5Digest(bytes + moment)).substr(0, 8);
}

}  // namespace kfv
