// zek/timer/timer_manager.h - zek::TimerManager, the process-wide timer
// service, and its timeout thread zek::TimeoutThread ("timer.timeout").
//
//   TimerManager::instance()->start();
//   TimerId id;
//   if (TimerManager::instance()->setTimer(id, 7, 500, &obj, 0, nullptr)) ...
//   TimerManager::instance()->killTimer(id);
//
// States:
//
//   state       how it is reached          timers
//   unstarted   instance() made it         setTimer/resetTimer answer false
//   started     start()                    queue, callback and timeout threads
//   (gone)      stop()                     the singleton is destroyed; the
//                                          next instance() makes a new one
//
// Most users go through zek::Timer_T (zek/timer/timer_T.h), whose start()
// starts the service.  Callbacks arrive on the queue's callback thread
// through zek::ITimerObject.
//
// Locks: the manager's mutex guards the queue pointer and the timeout
// thread's handle and is held by setTimer, resetTimer and killTimer while
// they use the queue (order: a Timer_T's mutex, this mutex, the queue's
// monitor, the callback thread's monitor).  stop() releases it before it
// joins the threads.  stop() must not race with other users of the
// instance: call it from the application's shut-down.
//
// Code: src/zek/timer/timerManager.cpp (with TimeoutThread).
#ifndef ZEK_TIMER_TIMER_MANAGER_H
#define ZEK_TIMER_TIMER_MANAGER_H

#include <atomic>
#include <iosfwd>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/handle.h"
#include "zek/mt/owned_thread.h"
#include "zek/mt/rec_mutex.h"
#include "zek/mt/thread_owner.h"
#include "zek/timer/timer_id.h"

namespace zek {

class dumper;
class ITimerObject;
class Thread;
class TimerManager;
class TimerQueue;
class TimerCallbackThread;

// Polls the manager's queue: wait (at most 50 ms), check, until stopped.
class ZEK_API TimeoutThread : public OwnedThread<TimerManager> {
 public:
  explicit TimeoutThread(TimerManager* owner);

 protected:
  bool onWait() override;
  void onWork() override;
  void onStop() override;
};

class ZEK_API TimerManager final : public ThreadOwner, noncopyable {
 public:
  // The singleton, made (unstarted) on first use; null once
  // System::shutdownServices() has begun and the service is gone.
  static TimerManager*& instance();
  // The singleton when it exists, else null; never makes one.
  static TimerManager* existing();

  // Makes the queue (with its callback thread) and the timeout thread when
  // they do not exist yet.  Returns 0.
  long start();
  // Stops and joins the timeout thread (while the queue is still there, so
  // it never polls without one), then the callback thread; destroys the
  // queue (queued callbacks are dropped) and the singleton.  `this` is gone
  // afterwards.
  void stop();
  bool started() const;
  // A number that names this start of the service: raised for every start
  // that made a queue, in this process; 0 while not started.
  unsigned long generation() const { return m_ulGeneration.load(std::memory_order_acquire); }

  // Clears the timeout thread's handle when `thread` is that thread.
  void onThreadExit(Thread* thread) override;
  // The queue's set; false (id untouched) when not started.
  virtual bool setTimer(TimerId& id, unsigned long userTimerId, unsigned long intervalMs,
                        ITimerObject* object, unsigned long times, void* param);
  // The queue's reset; false when not started.
  virtual bool resetTimer(TimerId id, unsigned long intervalMs, unsigned long times);
  // The queue's kill; nothing when not started.
  virtual void killTimer(TimerId id);

  // After this returns, no callback to `object` that was queued before the
  // call will run: it waits until they have been delivered (or dropped by a
  // stop).  On the callback thread itself, which cannot wait for itself, the
  // queued callbacks for `object` are turned into callbacks without object
  // instead.  Kill the object's timers first; nothing when not started.
  void waitCallbacks(ITimerObject* object);

  // Block "zek::TimerManager" with "*m_timerQueue", "ZEK_TIMER_MAX_NUM" and
  // "ZEK_TIMER_CHECK_TIME", only while started; nothing otherwise.
  dumper& dump(dumper& d) const;
  std::ostream& dump(std::ostream& os) const;

 private:
  friend class TimeoutThread;
  friend struct detail::TrackedMaker<TimerManager>;
  template <class U>
  friend void detail::trackedDelete(U*, char const*, unsigned int, char const*);

  TimerManager();
  ~TimerManager();

  // The timeout thread's hooks.
  bool onWait();
  void onWork();
  void onStop();

  std::atomic<TimerQueue*> m_timerQueue;  // owned; null until start
  Handle<TimeoutThread> m_timeoutThread ZEK_GUARDED_BY(m_mutex);
  // The queue's callback thread, kept until stop() has joined it, so that
  // waitCallbacks still waits while the service is being torn down.
  Handle<TimerCallbackThread> m_callbackThread ZEK_GUARDED_BY(m_mutex);
  RecMutex m_mutex;                          // guards the three above (writers)
  bool m_bStopping ZEK_GUARDED_BY(m_mutex);  // true while stop() tears the service down
  bool m_bStarting ZEK_GUARDED_BY(m_mutex);  // true while start() makes the queue
  std::atomic<unsigned long> m_ulGeneration;

  static std::atomic<TimerManager*> s_existing;
};

}  // namespace zek

#endif  // ZEK_TIMER_TIMER_MANAGER_H
