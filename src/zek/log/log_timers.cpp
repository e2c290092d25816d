// The periodic write-outs of the logger (once a second) and the console
// (every 100 ms), started through the timer service.  This file is the one
// place that ties them to the timer service: a component above it, which
// installs the operations of the logger's seam at load (log_timers.h).
//
// The callers do not hold their own timer lock around these calls (it only
// hands the timer pointer over): the timer service may report while it holds
// its own locks, and a report can reach a logger's init.  The handlers
// (logger::onTimer, ConsoleImpl::onTimer) take no lock that a caller holds
// here, so waiting for a running handler inside stop cannot deadlock.  Timer_T::stop waits
// until no handler of the timer is running or queued (on any thread but the
// timer service's callback thread), which is what keeps a late write-out
// from reaching a logger or console that is deleted right after the stop.
#include "log_timers.h"

#include "../base/seam.h"
#include "console_impl.h"
#include "zek/log/logger.h"
#include "zek/mlc/tracked.h"
#include "zek/timer/timer_T.h"

namespace zek {
namespace detail {

namespace {

template <class T>
bool startTimer(T& owner, Timer_T<T>*& slot) {
  if (!slot) return false;
  return slot->start(&owner, nullptr);
}

template <class T>
void stopTimer(Timer_T<T>*& slot, char const* site) {
  if (!slot) return;
  Timer_T<T>* t = slot;
  slot = nullptr;
  t->stop();
  ZEK_DELETE_AT(site, t);
}

bool startLogger(logger& owner, Timer_T<logger>*& slot) {
  if (!slot)
    slot = ZEK_NEW_AT("zek::logger::init", Timer_T<logger>)(1, 1000, &logger::onTimer, 0, nullptr);
  return startTimer(owner, slot);
}

void stopLogger(Timer_T<logger>*& slot) { stopTimer(slot, "zek::logger::close"); }

bool startConsole(ConsoleImpl& owner, Timer_T<ConsoleImpl>*& slot) {
  if (!slot)
    slot = ZEK_NEW_AT("zek::ConsoleImpl::open", Timer_T<ConsoleImpl>)(1, 100, &ConsoleImpl::onTimer,
                                                                      0, nullptr);
  return startTimer(owner, slot);
}

void stopConsole(Timer_T<ConsoleImpl>*& slot) { stopTimer(slot, "zek::ConsoleImpl::close"); }

constexpr LogTimers kTimers{&startLogger, &stopLogger, &startConsole, &stopConsole};
ZEK_SEAM_PROVIDER void installLogTimers() { setLogTimers(&kTimers); }

}  // namespace

}  // namespace detail
}  // namespace zek
