// Private: the clock, local-time and sleep services of the platform.
#ifndef ZEK_SRC_OS_TIME_OS_H
#define ZEK_SRC_OS_TIME_OS_H

#include <sys/time.h>

namespace zek {
namespace os {

// The system (wall) clock in microseconds since 1970-01-01 UTC.
long long timeNowMicros();

// The broken-down local time of a second count since the epoch: year (full),
// month 1-12, day 1-31, hour, minute, second.  False when the platform
// cannot convert it.
bool timeLocal(long long seconds, int fields[6]);

// A microsecond count since the epoch as the system's timeval (what
// zek::Time converts to).
timeval timevalOfMicros(long long usec);

// Suspends the calling thread for ms milliseconds; restarted when a signal
// interrupts it.  Nothing for ms <= 0.
void timeSleepMillis(long long ms);

}  // namespace os
}  // namespace zek

#endif  // ZEK_SRC_OS_TIME_OS_H
