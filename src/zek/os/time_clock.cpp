// The clock, local time and sleeping on Linux: clock_gettime(CLOCK_REALTIME),
// localtime_r and nanosleep.
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <climits>

#include "time_os.h"

namespace zek {
namespace os {

// Turns the clock, calendar and sleep calls of Linux into plain integers and back; the functions
// keep no state between calls.
long long timeNowMicros() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

bool timeLocal(long long seconds, int fields[6]) {
  if (seconds < static_cast<long long>(LLONG_MIN / 2) || seconds > LLONG_MAX / 2) return false;
  time_t const t = static_cast<time_t>(seconds);
  tm b;
  if (!localtime_r(&t, &b)) return false;
  // tm_year counts from 1900, so the sum is made in long long and checked before it is narrowed to
  // int; tm_year 126 gives 2026.
  long long const year = static_cast<long long>(b.tm_year) + 1900;
  if (year > INT_MAX) return false;
  fields[0] = static_cast<int>(year);
  fields[1] = b.tm_mon + 1;
  fields[2] = b.tm_mday;
  fields[3] = b.tm_hour;
  fields[4] = b.tm_min;
  fields[5] = b.tm_sec;
  return true;
}

void timeSleepMillis(long long ms) {
  if (ms <= 0) return;
  timespec req;
  req.tv_sec = static_cast<time_t>(ms / 1000);
  // The rest below a full second becomes nanoseconds: 1500 ms is tv_sec 1 and tv_nsec 500000000.
  req.tv_nsec = static_cast<long>((ms % 1000) * 1000000L);
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

timeval timevalOfMicros(long long usec) {
  timeval tv;
  tv.tv_sec = static_cast<time_t>(usec / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(usec % 1000000);
  return tv;
}

}  // namespace os

}  // namespace zek
