// zek/timer/function_timer.h - zek::FunctionTimer, one timer of the timer
// service whose handlers are callables (lambdas, function objects,
// std::function) instead of member functions.
//
//   std::atomic<int> ticks{0};
//   zek::FunctionTimer tick(7, 500, [&] { ++ticks; });  // user id 7, every 500 ms
//   tick.start();                                       // starts the service when needed
//   ...
//   tick.stop();
//
//   zek::FunctionTimer once(8, 2000, [&] { timeIsUp(); }, 1,   // one expiry,
//                           [&] { cleanUp(); });              // then the end
//
// It is a Timer_T (zek/timer/timer_T.h) underneath and keeps every rule of
// one: the handlers run on the timer service's callback thread, one at a
// time, and must be quick; start() answers whether the timer runs and does
// nothing when it already runs; a timer that ended by itself (its last
// expiry delivered) may be started again; stop() and the destructor kill the
// timer and wait until a handler that is running or queued has finished
// (except on the callback thread itself, where queued calls are dropped), so
// whatever the handlers capture may go once stop() has returned.  Do not
// stop() while holding a lock the handlers take, and do not destroy the
// timer from inside its own handlers.
//
// Code: src/zek/timer/functionTimer.cpp.
#ifndef ZEK_TIMER_FUNCTION_TIMER_H
#define ZEK_TIMER_FUNCTION_TIMER_H

#include <functional>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/timer/timer_T.h"
#include "zek/timer/timer_id.h"

namespace zek {

class dumper;

class ZEK_API FunctionTimer : noncopyable {
 public:
  typedef std::function<void()> Handler;

  // Not running until start().  times 0: without limit.  onExpiry is called
  // at every expiry (an empty one: nothing), onEnd once when the timer ends
  // (killed, or after its last expiry).
  FunctionTimer(unsigned long userTimerId, unsigned long intervalMs, Handler onExpiry,
                unsigned long times = 0, Handler onEnd = Handler());
  // Stops the timer and waits out its handlers.
  ~FunctionTimer();

  // Starts the timer service when needed and sets the timer.  Answers
  // whether the timer runs: false when setTimer failed (a full pool, the
  // services shut down).  Nothing when it already runs (true).
  bool start();
  // Kills the timer when it runs and waits out its handlers.
  void stop();
  bool running() const;
  // The running timer's identifier; empty when not running.
  TimerId id() const;

  // Block "zek::Timer_T" (the timer underneath).
  dumper& dump(dumper& d) const;

 private:
  void expired(void* param);
  void ended(void* param);

  // The handlers outlive the timer: it is destroyed (and waited out) first.
  Handler onExpiry_;
  Handler onEnd_;
  Timer_T<FunctionTimer> timer_;
};

}  // namespace zek

#endif  // ZEK_TIMER_FUNCTION_TIMER_H
