// zek/mt/monitor.h - zek::Monitor<M>: a condition, a lock and a count of
// pending notifications.
//
// M is a RecMutex (the usual case; zek::SimpleThread uses Monitor<RecMutex>)
// or a Mutex.  Notifications made under the lock are collected and delivered
// when the outermost unlock() releases the mutex, or when the holder waits:
//
//   notify count   meaning                        delivered as
//   0              nothing pending                -
//   n > 0          n single notifications         n signals
//   -1             notify-all pending             one broadcast
//
// lock() resets the count when it takes the mutex for the first level.  With
// a Mutex, which has no depth, lock() always resets and unlock() always
// delivers.  wait() and timedWait() need the lock held; they release a
// RecMutex completely and restore its depth.
//
// For the compiler's lock analysis the Monitor is the lock: members it
// guards carry ZEK_GUARDED_BY(monitor_), and notify(), notifyAll(), wait()
// and timedWait() require it.  Its own bodies run the mutex and the count and
// are not analysed.
//
//   zek::ScopedLock<zek::Monitor<zek::RecMutex>> lock(monitor_);
//   while (!ready_) monitor_.wait();
#ifndef ZEK_MT_MONITOR_H
#define ZEK_MT_MONITOR_H

#include <cstdint>

#include "zek/base/types.h"
#include "zek/mt/cond.h"
#include "zek/mt/mutex.h"
#include "zek/mt/rec_mutex.h"
#include "zek/os/sync_annotations.h"

namespace zek {

class Time;

namespace detail {
inline bool monitorWillUnlock(const RecMutex& m) { return m.willUnlock(); }
inline bool monitorWillUnlock(const Mutex&) { return true; }
}  // namespace detail

template <class M>
class ZEK_CAPABILITY("mutex") Monitor : noncopyable {
 public:
  Monitor() : nnotify_(0) {}

  void lock() const ZEK_ACQUIRE() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    mutex_.lock();
    if (detail::monitorWillUnlock(mutex_)) nnotify_ = 0;
  }
  bool tryLock() const ZEK_TRY_ACQUIRE(true) ZEK_NO_THREAD_SAFETY_ANALYSIS {
    if (!mutex_.tryLock()) return false;
    if (detail::monitorWillUnlock(mutex_)) nnotify_ = 0;
    return true;
  }
  void unlock() const ZEK_RELEASE() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    if (detail::monitorWillUnlock(mutex_)) deliver(nnotify_);
    mutex_.unlock();
  }

  // One more single notification (under the lock); nothing when a
  // notify-all is pending.
  void notify() const ZEK_REQUIRES(this) {
    if (nnotify_ != -1) ++nnotify_;
  }
  // A notify-all (under the lock).
  void notifyAll() const ZEK_REQUIRES(this) { nnotify_ = -1; }

  // Delivers the pending notifications, waits releasing the mutex
  // completely, and clears the count (also when the wait throws).
  void wait() const ZEK_REQUIRES(this) ZEK_NO_THREAD_SAFETY_ANALYSIS {
    deliver(nnotify_);
    try {
      cond_.waitOn(mutex_);
    } catch (...) {
      nnotify_ = 0;
      throw;
    }
    nnotify_ = 0;
  }
  // As wait(), at most for the timeout; false on time-out.
  bool timedWait(const Time& timeout) const ZEK_REQUIRES(this) ZEK_NO_THREAD_SAFETY_ANALYSIS {
    deliver(nnotify_);
    bool ok;
    try {
      ok = cond_.timedWaitOn(mutex_, timeout);
    } catch (...) {
      nnotify_ = 0;
      throw;
    }
    nnotify_ = 0;
    return ok;
  }

  M const& mutex() const { return mutex_; }

 private:
  void deliver(std::int32_t n) const {
    if (n == -1) {
      cond_.broadcast();
    } else {
      for (; n > 0; --n) cond_.signal();
    }
  }

  Cond cond_;
  M mutex_;
  mutable std::int32_t nnotify_ ZEK_GUARDED_BY(this);
};

}  // namespace zek

#endif  // ZEK_MT_MONITOR_H
