// The periodic write-outs of the logger (once a second) and the console
// (every 100 ms), started through the timer service.  This file is the one
// place that ties them to the timer service (declarations and contracts in
// log_internal.h):
//
//   startLoggerTimer(owner, slot)
//     when slot is null: slot = ZEK_NEW_AT("zek::logger::init", Timer_T<logger>)(
//         1 /*user timer id*/, 1000 /*ms*/, &logger::onTimer, 0 /*times*/, nullptr);
//     slot->start(&owner, nullptr); answer whether it runs.
//   stopLoggerTimer(slot)
//     slot->stop(); then wait until no expiry handler of this timer is
//     running or about to run (a callback that had already read the owner
//     when stop() ran must have returned), ZEK_DELETE the timer, slot = null.
//     The logger is deleted right after this returns (logger_factory::destroy,
//     ~logger), so the wait is what keeps a late write-out from reaching a
//     deleted logger.
//   startConsoleTimer / stopConsoleTimer
//     the same with Timer_T<ConsoleImpl>(1, 100, &ConsoleImpl::onTimer, 0,
//     nullptr), site "zek::ConsoleImpl::open"; ~ConsoleImpl relies on the wait.
//
// The callers hold their own timer lock around these calls; the handlers
// (logger::onTimer, ConsoleImpl::onTimer) never take that lock, so waiting
// for a running handler inside stop cannot deadlock.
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
