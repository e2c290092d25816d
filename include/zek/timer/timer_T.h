// zek/timer/timer_T.h - zek::Timer_T<T>, one timer delivered as calls of
// member functions of a T.
//
//   class App {
//     void onTick(void* param);
//     zek::Timer_T<App> tick_{7, 500, &App::onTick};  // user id 7, 500 ms, no limit
//   };
//   tick_.start(this, nullptr);  // starts the timer service when needed
//   tick_.stop();
//
// start() sets the timer with this object as its ITimerObject; every expiry
// calls (owner->*onExpiry)(param) on the timer service's callback thread,
// the end of the timer (owner->*onEnd)(param) when an end handler is given.
// Callbacks whose identifier or user timer id is not this timer's current
// one (late callbacks of an earlier start) are ignored.
//
// Threads: start/stop and the callbacks copy the state under the object's
// mutex; no lock is held while a handler runs.  stop() and the destructor
// wait until a handler that is running, or queued, has finished, so the
// owner may be deleted as soon as stop() returns - except when they are
// called on the callback thread itself (from a timer handler), where that
// wait is impossible; queued callbacks for this timer are then dropped, and
// the handler that is running is the caller's own.  Therefore:
//   - do not call stop() while holding a lock that the handlers take;
//   - do not delete a Timer_T from inside its own handlers.
// A timer that ended by itself (its last expiry delivered), or whose timer
// service was stopped since, is no longer running and may be started again;
// stop() never touches a timer of a later service that happens to reuse its
// identifier.
#ifndef ZEK_TIMER_TIMER_T_H
#define ZEK_TIMER_TIMER_T_H

#include "zek/log/dumper.h"
#include "zek/mt/mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/timer/timer_id.h"
#include "zek/timer/timer_manager.h"
#include "zek/timer/timer_object.h"

namespace zek {

template <class T>
class Timer_T : public ITimerObject {
 public:
  typedef void (T::*Handler)(void* param);

  // Not running until start().  times 0: without limit.  Either handler may
  // be null.
  Timer_T(unsigned long userTimerId, unsigned long intervalMs, Handler onExpiry,
          unsigned long times = 0, Handler onEnd = nullptr)
      : m_pOwner(nullptr),
        m_nTimerID(),
        m_nUserTimerID(userTimerId),
        m_nInterval(intervalMs),
        m_pOnTimer(onExpiry),
        m_unTimes(times),
        m_pOnEnd(onEnd),
        m_ulGeneration(0) {}

  // Kills a running timer and waits out its callbacks (see above): the
  // timer service must never call a destroyed object.
  ~Timer_T() override {
    stop();
    settle();
  }

  Timer_T(Timer_T const&) = delete;
  Timer_T& operator=(Timer_T const&) = delete;

  // Starts the timer service when needed and sets the timer with `owner`
  // and `param`.  Nothing when already running.  Answers whether the timer
  // runs; false (and not running) when owner is null or setTimer failed (a
  // full pool, the services shut down).  A caller that ignores the answer
  // gets the behaviour of a start without one.
  bool start(T* owner, void* param) {
    ScopedLock<Mutex> g(m_mutex);
    TimerManager* tm = TimerManager::instance();
    if (m_pOwner) {
      if (tm && tm->generation() == m_ulGeneration) return true;
      // The service this timer ran in was stopped: it runs no more.
      m_pOwner = nullptr;
      m_nTimerID.reset();
    }
    if (!owner || !tm) return false;
    m_pOwner = owner;
    tm->start();
    if (!tm->setTimer(m_nTimerID, m_nUserTimerID, m_nInterval, this, m_unTimes, param)) {
      m_pOwner = nullptr;
      m_nTimerID.reset();
      return false;
    }
    m_ulGeneration = tm->generation();
    return true;
  }

  // Kills the timer when it runs and waits out its callbacks.
  void stop() {
    {
      ScopedLock<Mutex> g(m_mutex);
      if (!m_pOwner) return;
      m_pOwner = nullptr;
      TimerManager* tm = TimerManager::existing();
      if (tm && tm->generation() == m_ulGeneration) tm->killTimer(m_nTimerID);
      m_nTimerID.reset();
    }
    settle();
  }

  bool running() const {
    ScopedLock<Mutex> g(m_mutex);
    if (!m_pOwner) return false;
    TimerManager* tm = TimerManager::existing();
    return tm && tm->generation() == m_ulGeneration;
  }
  // The running timer's identifier; empty when not running.
  TimerId id() const {
    ScopedLock<Mutex> g(m_mutex);
    return m_nTimerID;
  }

  void onTimer(TimerId id, unsigned long userTimerId, void* param) override {
    T* owner;
    Handler h;
    {
      ScopedLock<Mutex> g(m_mutex);
      owner = m_pOwner;
      h = m_pOnTimer;
      if (!owner || !h || id != m_nTimerID || userTimerId != m_nUserTimerID) return;
    }
    (owner->*h)(param);
  }

  // The end of the current timer also ends the running state, so that a
  // timer that used up its expiries can be started again.
  void onTimerEnd(TimerId id, unsigned long userTimerId, void* param) override {
    T* owner;
    Handler h;
    {
      ScopedLock<Mutex> g(m_mutex);
      owner = m_pOwner;
      h = m_pOnEnd;
      if (!owner || id != m_nTimerID || userTimerId != m_nUserTimerID) return;
      m_pOwner = nullptr;
      m_nTimerID.reset();
    }
    if (h) (owner->*h)(param);
  }

  // Block "zek::Timer_T": m_nTimerID, m_nUserTimerID, m_nInterval, m_unTimes,
  // running.
  dumper& dump(dumper& d) const override {
    ScopedLock<Mutex> g(m_mutex);
    DumpBlock b(d, "zek::Timer_T");
    d.field("m_nTimerID", m_nTimerID)
        .field("m_nUserTimerID", m_nUserTimerID)
        .field("m_nInterval", m_nInterval)
        .field("m_unTimes", m_unTimes)
        .field("running", m_pOwner != nullptr);
    return d;
  }

 private:
  // Waits until no callback of this object is queued or running.
  void settle() {
    unsigned long gen;
    {
      ScopedLock<Mutex> g(m_mutex);
      gen = m_ulGeneration;
    }
    if (gen == 0) return;
    // A service stopped since has joined its callback thread: nothing of
    // this timer can run any more.
    TimerManager* tm = TimerManager::existing();
    if (tm && tm->generation() == gen) tm->waitCallbacks(this);
  }

  Mutex m_mutex;
  T* m_pOwner ZEK_GUARDED_BY(m_mutex);  // null while not running
  TimerId m_nTimerID ZEK_GUARDED_BY(m_mutex);
  unsigned long m_nUserTimerID;
  unsigned long m_nInterval;  // milliseconds
  Handler m_pOnTimer;
  unsigned long m_unTimes;  // 0: without limit
  Handler m_pOnEnd;
  unsigned long m_ulGeneration
      ZEK_GUARDED_BY(m_mutex);  // TimerManager::generation() of the last set; 0: never set
};

}  // namespace zek

#endif  // ZEK_TIMER_TIMER_T_H
