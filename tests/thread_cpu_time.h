// A hang guard for tests: the processor time this thread has used. Unlike the
// wall clock it does not grow while a loaded machine (or one of two cores)
// keeps the thread waiting.
#pragma once

#include <time.h>

namespace kfv::test_time {

inline double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace kfv::test_time
