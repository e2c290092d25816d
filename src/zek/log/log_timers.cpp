// The periodic write-outs of the logger (once a second) and the console
// (every 100 ms), started through the timer service.
//
// Until the timer service is wired in here, no timer runs: the logger's
// caches are written by their count and size limits, by flush() and after
// every information or framed record; the console writes on flush(), open(),
// close() and destroy().
#include "log_internal.h"

namespace zek {
namespace detail {

bool startLoggerTimer(logger&, Timer_T<logger>*&) { return false; }

void stopLoggerTimer(Timer_T<logger>*& slot) { slot = nullptr; }

bool startConsoleTimer(ConsoleImpl&, Timer_T<ConsoleImpl>*&) { return false; }

void stopConsoleTimer(Timer_T<ConsoleImpl>*& slot) { slot = nullptr; }

}  // namespace detail
}  // namespace zek
