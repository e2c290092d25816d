// zek/mt/cond.h - zek::Cond, a condition variable built from two semaphores.
//
// Members, in order: an internal lock, the gate semaphore (initial count 1),
// the queue semaphore (initial count 0) and four counters - blocked (threads
// that announced a wait), unblocked (threads that left a wait since the last
// wake), to-unblock (threads still to be released by the current wake) and
// leftover (posts of the current wake left in the queue by waiters whose
// time ran out).
//
//   wait:    gate.wait; blocked += 1; gate.post (announce)
//            release the caller's mutex (a RecMutex completely)
//            queue.wait; postWait (count itself out of the wake)
//            take the mutex back (also when the wait throws)
//   wake:    nobody ever announced (blocked is 0): done, without the gate
//            an earlier wake still being taken up (to-unblock > 0; it holds
//            the gate): join it - to-unblock and the posts grow by the
//            waiters not yet released (all, or one) - done
//            gate.wait (no new waiter until this wake is complete)
//            blocked -= unblocked; unblocked = 0
//            nobody waits: gate.post, done
//            to-unblock = blocked (broadcast) or 1 (signal);
//            queue.post to-unblock times (the woken run in parallel)
//   postWait: unblocked += 1; to-unblock -= 1; the last one of the wake
//            takes the leftover posts out of the queue and reopens the gate.
//
// The waits on both semaphores look for their post for a few microseconds
// before sleeping: the gate is closed only while the woken waiters take up
// a wake, and a hand-over's post often follows at once.  A semaphore whose
// spins keep missing sleeps at once for a while (zek/os/sync_semaphore.h).
//
// A wake with no waiter is lost.  signal() wakes exactly one of the threads
// waiting when it is called, broadcast() all of them.  A timed wait whose time
// runs out while a wake that counted it is in flight takes its share of that
// wake and answers true: it was woken, and the wake is not spent on nobody
// while another waiter sleeps on.
//
// Waits need the guard's mutex held (a ScopedLock<Mutex> or
// ScopedLock<RecMutex>); a guard that is not acquired throws
// ThreadLockedException.  signal() and broadcast() may be called with or
// without the mutex.  Inside a Cond the order is gate, then internal lock; the
// internal lock is never held while blocking on a semaphore.
#ifndef ZEK_MT_COND_H
#define ZEK_MT_COND_H

#include <atomic>
#include <cstdint>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/mt/mutex.h"
#include "zek/mt/rec_mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/mt/semaphore.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/sync_annotations.h"

namespace zek {

class Time;

class ZEK_API Cond : noncopyable {
 public:
  Cond();
  ~Cond();

  // Wakes one waiting thread (none when nobody waits).
  void signal() const { wake(false); }
  // Wakes every waiting thread.
  void broadcast() const { wake(true); }

  // Releases the guard's mutex, waits for a wake and takes the mutex back.
  // The guard's acquired flag is checked at run time: the compiler's lock
  // analysis cannot tie a guard to its mutex here, waitOn() is checked.
  template <class Lock>
  void wait(const Lock& lock) const ZEK_NO_THREAD_SAFETY_ANALYSIS {
    if (!lock.acquired()) detail::throwThreadLocked(__FILE__, __LINE__, "zek::Cond::wait");
    waitOn(lock.mutex());
  }
  // As wait(), at most for the timeout; false when it passed without a wake.
  template <class Lock>
  bool timedWait(const Lock& lock, const Time& timeout) const ZEK_NO_THREAD_SAFETY_ANALYSIS {
    if (!lock.acquired()) detail::throwThreadLocked(__FILE__, __LINE__, "zek::Cond::timedWait");
    return timedWaitOn(lock.mutex(), timeout);
  }

 private:
  template <class M>
  friend class Monitor;

  void wake(bool broadcast) const;
  void preWait() const;
  // Takes this waiter's part of the current wake; see cond.cpp.  False when
  // the post it received belonged to a timed-out waiter and was handed back.
  // When given, *woken tells whether a wake counted this waiter (for a
  // timed-out waiter: whether it takes a wake's place after all).
  bool postWait(bool timedOut, bool* woken = nullptr) const;
  void dowait() const;
  bool timedDowait(const Time& timeout) const;

  template <class M>
  void waitOn(const M& m) const ZEK_REQUIRES(m) {
    preWait();
    m.unlock();
    try {
      dowait();
    } catch (...) {
      m.lock();
      throw;
    }
    m.lock();
  }
  void waitOn(const RecMutex& m) const ZEK_REQUIRES(m) {
    preWait();
    RecMutex::LockState state;
    m.unlock(state);
    try {
      dowait();
    } catch (...) {
      m.lock(state);
      throw;
    }
    m.lock(state);
  }
  template <class M>
  bool timedWaitOn(const M& m, const Time& timeout) const ZEK_REQUIRES(m) {
    preWait();
    m.unlock();
    bool ok;
    try {
      ok = timedDowait(timeout);
    } catch (...) {
      m.lock();
      throw;
    }
    m.lock();
    return ok;
  }
  bool timedWaitOn(const RecMutex& m, const Time& timeout) const ZEK_REQUIRES(m) {
    preWait();
    RecMutex::LockState state;
    m.unlock(state);
    bool ok;
    try {
      ok = timedDowait(timeout);
    } catch (...) {
      m.lock(state);
      throw;
    }
    m.lock(state);
    return ok;
  }

  Mutex internal_;
  Semaphore gate_;
  Semaphore queue_;
  // Written under gate_; atomic so that a wake can see without the gate
  // that nobody has announced a wait (the common notify with no waiter).
  mutable std::atomic<std::int32_t> blocked_;
  mutable std::uint32_t unblocked_ ZEK_GUARDED_BY(internal_);
  mutable std::uint32_t toUnblock_ ZEK_GUARDED_BY(internal_);
  mutable std::uint32_t leftover_ ZEK_GUARDED_BY(internal_);
};

}  // namespace zek

#endif  // ZEK_MT_COND_H
