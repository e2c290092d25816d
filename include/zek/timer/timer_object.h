// zek/timer/timer_object.h - zek::ITimerObject, the receiver of timer
// callbacks.
//
// The application (or zek::Timer_T) implements it and hands a pointer to
// TimerManager::setTimer; the timer service does not own the object.  Both
// callbacks run on the timer service's callback thread ("timer.callback"),
// one at a time, with no timer lock held, so they may set, reset and kill
// timers.  They must not block for long: every timer of the process waits
// behind them.
//
//   onTimer     one expiry of the timer `id` (not called while the process
//               is closing, see System::close).
//   onTimerEnd  the timer `id` ended: killed, or released after its last
//               expiry.  Called exactly once per timer that was set, and no
//               callback for that identifier follows it.
//
// The object must stay alive until the end callback of each of its timers
// has run, or the timer service was stopped.  zek::Timer_T waits for that
// itself (TimerManager::waitCallbacks).
#ifndef ZEK_TIMER_TIMER_OBJECT_H
#define ZEK_TIMER_TIMER_OBJECT_H

#include "zek/base/export.h"
#include "zek/timer/timer_id.h"

namespace zek {

class dumper;

class ZEK_API ITimerObject {
 public:
  ITimerObject() = default;
  ITimerObject(ITimerObject const&) = default;
  ITimerObject& operator=(ITimerObject const&) = default;
  virtual ~ITimerObject() = default;

  // One expiry: the identifier, the caller's user timer id and parameter as
  // given to setTimer.
  virtual void onTimer(TimerId id, unsigned long userTimerId, void* param) = 0;
  // The end of the timer; the same arguments.
  virtual void onTimerEnd(TimerId id, unsigned long userTimerId, void* param) = 0;

  // Writes nothing by default.
  virtual dumper& dump(dumper& d) const { return d; }
};

}  // namespace zek

#endif  // ZEK_TIMER_TIMER_OBJECT_H
