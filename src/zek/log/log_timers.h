// log_timers.h - the periodic write-outs of the logger and the console, on
// the timer service.
//
// The timer service sits above the logger (it is built on the threads, which
// trace and report), so the logger cannot start a timer itself: log_timers.cpp,
// a component above the timer service, installs the four operations here at
// load (ZEK_SEAM_PROVIDER, ../base/seam.h).  The helpers below are what the
// logger and the console call, with no logger or console lock held.  Without
// the operations (never, once the library is loaded) no timer runs.
//
// startLoggerTimer: makes *slot when null - a Timer_T<logger> with user timer
// id 1, interval 1000 ms, expiry handler logger::onTimer, times 0, no end
// handler - and starts it with owner as owner and a null parameter.  Answers
// whether the timer runs.
// stopLoggerTimer: stops *slot, waits until no expiry handler of it runs or
// is about to run, deletes it and sets *slot to null.  Nothing for null.
// The console's: user timer id 1, 100 ms, handler ConsoleImpl::onTimer.
#ifndef ZEK_SRC_LOG_LOG_TIMERS_H
#define ZEK_SRC_LOG_LOG_TIMERS_H

namespace zek {

class logger;
class ConsoleImpl;
template <class T>
class Timer_T;

namespace detail {

struct LogTimers {
  bool (*startLogger)(logger& owner, Timer_T<logger>*& slot);
  void (*stopLogger)(Timer_T<logger>*& slot);
  bool (*startConsole)(ConsoleImpl& owner, Timer_T<ConsoleImpl>*& slot);
  void (*stopConsole)(Timer_T<ConsoleImpl>*& slot);
};

// Installs the operations (static storage; null removes them).
void setLogTimers(LogTimers const* timers) noexcept;
// The installed operations, or null.
LogTimers const* logTimers() noexcept;

inline bool startLoggerTimer(logger& owner, Timer_T<logger>*& slot) {
  LogTimers const* t = logTimers();
  return t && t->startLogger(owner, slot);
}
inline void stopLoggerTimer(Timer_T<logger>*& slot) {
  if (LogTimers const* t = logTimers()) t->stopLogger(slot);
}
inline bool startConsoleTimer(ConsoleImpl& owner, Timer_T<ConsoleImpl>*& slot) {
  LogTimers const* t = logTimers();
  return t && t->startConsole(owner, slot);
}
inline void stopConsoleTimer(Timer_T<ConsoleImpl>*& slot) {
  if (LogTimers const* t = logTimers()) t->stopConsole(slot);
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_LOG_LOG_TIMERS_H
