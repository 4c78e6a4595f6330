#pragma once
// What the kernel says of the memory at an address: whether the system hands
// out large pages at all, and how much of the mapping holding the address is
// in them (from /proc/self/smaps). For tests of memory advice.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace large_pages_probe {

inline bool Available() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(mode, modes);
  return !modes.empty() && modes.find("[never]") == std::string::npos;
}

// Kilobytes of large pages in the mapping holding At; -1 when none holds it.
inline long HugeKbAt(const void* At) {
  const auto at = reinterpret_cast<uintptr_t>(At);
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(maps, line)) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' ')) {
      inside = lo <= at && at < hi;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return std::strtol(line.c_str() + 14, nullptr, 10);
    }
  }
  return -1;
}

}  // namespace large_pages_probe
