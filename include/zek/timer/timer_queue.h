// zek/timer/timer_queue.h - zek::TimerQueue, the engine of the timer
// service: a fixed pool of ZEK_TIMER_MAX_NUM (300) timers, their expiry
// queue and their callback thread.
//
// Used by zek::TimerManager, which owns one queue and polls it from its
// timeout thread ("timer.timeout"): wait() for at most 50 ms, then check().
// check() takes every timer whose expiry has come, in expiry order (equal
// times in identifier order), appends an expiry callback for each to the
// callback thread and re-arms the periodic ones from the check time.
//
// Slots are handed out from a permutation of the slot numbers (m_idStatus):
// the first m_idleBeginPos entries are the busy slots, the rest the idle
// ones, and each slot knows its position (m_statusPos).  Taking and freeing
// a slot is therefore a constant number of steps, and the slot freed last is
// the one handed out next.  Each hand-out raises the slot's sequence, so an
// identifier of an earlier use is refused by reset and kill.
//
// Misuse is reported through the log (logger "ZEK") and answered with false
// or ignored, never thrown: a full pool, stale or out-of-range identifiers,
// idle slots, a timer without callback object.
//
// Time base: expiries are computed from m_currTime, the time of the last
// check, which runs on the steady clock from the queue's creation
// (m_lastTime, the wall time then) onwards; a change of the wall clock
// therefore neither stalls nor hastens timers.
//
// Threads: every public operation takes the queue's monitor for its whole
// run; callbacks run on the callback thread without it.  After stop() set
// and reset answer false, and kill, check and onTimerEnd do nothing.
//
// Code: src/zek/timer/timerQueue.cpp.
#ifndef ZEK_TIMER_TIMER_QUEUE_H
#define ZEK_TIMER_TIMER_QUEUE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <set>

#include "zek/base/export.h"
#include "zek/base/time.h"
#include "zek/base/time_counter.h"
#include "zek/base/types.h"
#include "zek/mt/handle.h"
#include "zek/mt/monitor.h"
#include "zek/mt/rec_mutex.h"
#include "zek/mt/thread_owner.h"
#include "zek/timer/timer_block.h"
#include "zek/timer/timer_callback_block.h"
#include "zek/timer/timer_id.h"

namespace zek {

class dumper;
class ITimerObject;
class Thread;

class ZEK_API TimerQueue final : public ThreadOwner, noncopyable {
 public:
  // All slots idle; starts the callback thread.
  TimerQueue();
  // Stops the callback thread when stop() was not called.
  ~TimerQueue();

  // Arms a free slot: id is set to the new identifier; the timer expires
  // every intervalMs milliseconds from the last check on, `times` times
  // (0: until killed).  False with an error record when the pool is full
  // ("setTimer: timer queue full, no available timer"), or when interval or
  // times do not fit (the times are counted in 32 bits).
  bool set(TimerId& id, unsigned long userTimerId, unsigned long intervalMs, ITimerObject* object,
           unsigned long times, void* param);
  // Re-arms a busy or paused timer with a new interval and count, from the
  // last check on.  False with an error record for a stale identifier
  // ("resetTimer: invalid timer (i, s)") or an idle slot.
  bool reset(TimerId id, unsigned long intervalMs, unsigned long times);
  // Ends the timer: its end callback is queued and the slot freed.  A stale
  // identifier or an idle slot is refused with a warning record.
  void kill(TimerId id);

  // One expiry check at the current time (the timeout thread's work).
  void check();
  // Waits at most m_waitTime (50 ms) or until wake(); answers true.
  bool wait();
  // Ends a running or the next wait() at once.
  void wake();
  // Stops the callback thread (joining it, unless called on it); queued
  // callbacks are dropped.
  void stop();
  // Nothing: the callback thread's end needs no action.
  void onThreadExit(Thread* thread) override;

  // Called by the callback thread after an expiry callback ran: a paused
  // timer (its last expiry delivered, not re-armed meanwhile) is released,
  // which queues its end callback.
  void onTimerEnd(TimerId id);

  // A handle to the callback thread (null after stop), for
  // TimerManager::waitCallbacks.
  Handle<TimerCallbackThread> callbackThread() const;

  bool running() const { return m_running.load(std::memory_order_acquire); }
  // Busy slots and armed expiry entries (for tests and dumps).
  unsigned int busyCount() const;
  std::size_t armedCount() const;

  // Block "zek::TimerQueue": m_idleBeginPos, m_idStatus (the busy slot
  // numbers), m_tc, m_currTime, m_lastTime, m_waitTime, m_timeoutQueue.
  dumper& dump(dumper& d) const;
  std::ostream& dump(std::ostream& os) const;

 private:
  bool validId(TimerId id) const ZEK_REQUIRES(m_monitor);
  Time clockNow() const ZEK_REQUIRES(m_monitor);
  void doCheck() ZEK_REQUIRES(m_monitor);
  void onTimer(TimerId id, Time const& checkTime) ZEK_REQUIRES(m_monitor);
  void release(TimerBlock& tb) ZEK_REQUIRES(m_monitor);
  void freeIdAt(std::int32_t pos) ZEK_REQUIRES(m_monitor);
  void pushCallback(std::uint32_t event, TimerBlock& tb) ZEK_REQUIRES(m_monitor);

  Monitor<RecMutex> m_monitor;
  TimerBlock m_timerBlocks[ZEK_TIMER_MAX_NUM] ZEK_GUARDED_BY(m_monitor);
  std::int32_t m_idStatus[ZEK_TIMER_MAX_NUM] ZEK_GUARDED_BY(m_monitor);
  std::uint32_t m_idleBeginPos ZEK_GUARDED_BY(m_monitor);
  std::set<TimeoutBlock> m_timeoutQueue ZEK_GUARDED_BY(m_monitor);
  TimerId m_expired[ZEK_TIMER_MAX_NUM] ZEK_GUARDED_BY(m_monitor);  // scratch of doCheck
  std::uint32_t m_expiredCount ZEK_GUARDED_BY(m_monitor);
  Time m_currTime ZEK_GUARDED_BY(m_monitor);
  Time m_lastTime ZEK_GUARDED_BY(m_monitor);
  Time m_waitTime ZEK_GUARDED_BY(m_monitor);
  TimeCounter m_tc ZEK_GUARDED_BY(m_monitor);  // the expiry checks and their cost
  Handle<TimerCallbackThread> m_callbackThread ZEK_GUARDED_BY(m_monitor);
  std::atomic<bool> m_running;
  bool m_woken ZEK_GUARDED_BY(m_monitor);  // a wake() not yet consumed by wait()
  std::chrono::steady_clock::time_point m_steadyStart;
};

}  // namespace zek

#endif  // ZEK_TIMER_TIMER_QUEUE_H
