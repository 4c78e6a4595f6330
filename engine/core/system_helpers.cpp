#include "engine/core/system_helpers.h"

#include <cstdio>

std::string PDFDateAt(std::time_t Moment) {
  struct tm local {};
  bool zoneKnown = true;
  if (localtime_r(&Moment, &local) == nullptr) {
    zoneKnown = false;
    if (gmtime_r(&Moment, &local) == nullptr) return "D:19700101000000Z";
  }
  char text[40];
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string out(text);
  const long minutes = zoneKnown ? local.tm_gmtoff / 60 : 0;
  if (minutes == 0) return out + "Z";
  const long absolute = minutes < 0 ? -minutes : minutes;
  std::snprintf(text, sizeof text, "%c%02ld'%02ld'", minutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return out + text;
}

std::string PDFDateNow() { return PDFDateAt(std::time(nullptr)); }
