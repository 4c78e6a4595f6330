/*
 * Tests PDFDateAt's zone suffix under several POSIX TZ settings and the shape of PDFDateNow. It
 * also checks that NewUniqueIdA yields eight lower-case hex digits that rarely repeat.
 */
#include "engine/core/system_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

namespace kfv {
namespace {

// Sets TZ for its lifetime, then restores the previous zone.
class ZoneGuard {
 public:
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned.
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      had_ = true;
      old_ = old;
    }
    setenv("TZ", zone, 1);
    // tzset makes the C library's local-time conversions use the new TZ.
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace

TEST(PDFDate, ZoneSuffixes) {
  const std::time_t moment = 1700000000;  // 2023-11-14 22:13:20 UTC
  struct Row {
    const char* zone;
    const char* expect;
  };
  // In POSIX TZ strings the offset's sign is west-positive, so EST5 is five hours behind UTC and
  // gives -05'00'. A zero offset gives Z.
  const Row rows[] = {
      {"UTC0", "D:20231114221320Z"},
      {"EST5", "D:20231114171320-05'00'"},
      {"IST-5:30", "D:20231115034320+05'30'"},
      {"NST3:30", "D:20231114184320-03'30'"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "D:20231114231320+01'00'"},
  };
  for (const Row& r : rows) {
    ZoneGuard zone(r.zone);
    EXPECT_EQ(PDFDateAt(moment), r.expect) << r.zone;
  }
  ZoneGuard summer("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(PDFDateAt(1690000000), "D:20230722062640+02'00'");  // daylight time counts
  const std::string now = PDFDateNow();
  EXPECT_EQ(now.substr(0, 2), "D:");
  // "D:", fourteen digits and the one-character Z make 17, the shortest form.
  EXPECT_GE(now.size(), 17u);
}

TEST(UniqueId, EightLowerCaseHexCharactersEachTimeNew) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = NewUniqueIdA();
    ASSERT_EQ(id.size(), 8u);
    for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    seen.insert(id);
  }
  // One repeat among the 200 is tolerated.
  EXPECT_GE(seen.size(), 199u);
}

}  // namespace kfv
