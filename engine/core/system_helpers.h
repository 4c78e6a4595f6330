#pragma once
// Date and unique-name helpers of the engine.

#include <ctime>
#include <string>

// "D:yyyymmddhhmmss" and the zone: "Z" for UTC (or an unreadable zone), else
// "+HH'mm'" east of UTC and "-HH'mm'" west of it.
std::string PDFDateNow();
// The same text for a given moment in the process's time zone.
std::string PDFDateAt(std::time_t Moment);

