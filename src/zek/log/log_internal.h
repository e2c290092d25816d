// Private seams between the logger, the factory, the console and the timer
// service.
#ifndef ZEK_SRC_LOG_LOG_INTERNAL_H
#define ZEK_SRC_LOG_LOG_INTERNAL_H

#include <string>

namespace zek {

class logger;
class ConsoleImpl;
template <class T>
class Timer_T;

namespace detail {

// The report seam's cached default logger is about to be deleted.
void forgetDefaultLogger();

// The record prefix P of the calling thread (date-time text and thread-id
// text), appended to out: what the logger's opening lines start with.  The
// logger sits below the log-call functions, which build every record and
// provide this (log_call.cpp), so that the logger calls nothing of theirs
// but this one seam.
void appendOpeningPrefix(std::string& out);

// The periodic write-outs, started and stopped through the timer service
// (src/zek/log/log_timers.cpp).  Called with no logger or console lock held.
//
// startLoggerTimer: makes *slot when null - a Timer_T<logger> with user timer
// id 1, interval 1000 ms, expiry handler logger::onTimer, times 0, no end
// handler - and starts it with owner as owner and a null parameter.  Answers
// whether the timer runs.
bool startLoggerTimer(logger& owner, Timer_T<logger>*& slot);
// stopLoggerTimer: stops *slot, waits until no expiry handler of it runs or
// is about to run, deletes it and sets *slot to null.  Nothing for null.
void stopLoggerTimer(Timer_T<logger>*& slot);
// The console's: user timer id 1, 100 ms, handler ConsoleImpl::onTimer.
bool startConsoleTimer(ConsoleImpl& owner, Timer_T<ConsoleImpl>*& slot);
void stopConsoleTimer(Timer_T<ConsoleImpl>*& slot);

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_LOG_LOG_INTERNAL_H
