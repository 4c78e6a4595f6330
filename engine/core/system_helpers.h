#pragma once
// Date and unique-name helpers of the engine.

#include <ctime>
#include <string>

namespace kfv {

// "D:yyyymmddhhmmss" and the zone: "Z" for UTC (or an unreadable zone), else
// "+HH'mm'" east of UTC and "-HH'mm'" west of it.
std::string PDFDateNow();
// The same text for a given moment in the process's time zone.
std::string PDFDateAt(std::time_t Moment);

// Eight lower-case hexadecimal characters: the start of the MD5 digest of 16
// random bytes and a text of the current date and time.
std::string NewUniqueIdA();

}  // namespace kfv
