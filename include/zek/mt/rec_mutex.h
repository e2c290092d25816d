// zek/mt/rec_mutex.h - zek::RecMutex, the recursive lock that counts its own
// recursion.
//
// The operating-system lock is held exactly once while the owner's count is 1
// or more; further locks by the owner only raise the count.  Because the
// depth is known, a condition wait (zek::Cond, zek::Monitor) can release the
// mutex completely and restore the same depth afterwards, and willUnlock()
// tells whether the next unlock frees it.
//
// Unlocking a RecMutex the caller does not hold is a caller error and is not
// detected.  A failed system call throws ThreadSyscallException.
#ifndef ZEK_MT_REC_MUTEX_H
#define ZEK_MT_REC_MUTEX_H

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/sync_annotations.h"
#include "zek/os/sync_lock.h"

namespace zek {

class Cond;
template <class M>
class Monitor;

class ZEK_API ZEK_CAPABILITY("mutex") RecMutex : noncopyable {
 public:
  // The depth saved while a condition wait has released the mutex.
  struct LockState {
    int count = 0;
  };

  RecMutex() : count_(0) {}

  // Takes the lock (again, when the caller already holds it).
  void lock() const ZEK_ACQUIRE() {
    int const e = m_.lock();
    if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::RecMutex::lock", e);
    if (++count_ > 1) release("zek::RecMutex::lock");  // the caller held it already
  }
  // False when another thread holds it; otherwise as lock() and true.
  bool tryLock() const ZEK_TRY_ACQUIRE(true) {
    int const e = m_.tryLock();
    if (e == EBUSY) return false;
    if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::RecMutex::tryLock", e);
    if (++count_ >= 2) release("zek::RecMutex::tryLock");
    return true;
  }
  // Releases one level; the last one frees the mutex.
  void unlock() const ZEK_RELEASE() {
    if (--count_ == 0) release("zek::RecMutex::unlock");
  }
  // True when the next unlock() frees the mutex (the caller holds it once).
  bool willUnlock() const { return count_ == 1; }

 private:
  friend class Cond;
  template <class M>
  friend class Monitor;

  // Releases the mutex completely, whatever the depth, saving the depth.
  void unlock(LockState& state) const ZEK_RELEASE() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    state.count = count_;
    count_ = 0;
    release("zek::RecMutex::unlock");
  }
  // Takes the mutex back with the saved depth.
  void lock(LockState& state) const ZEK_ACQUIRE() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    int const e = m_.lock();
    if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::RecMutex::lock", e);
    count_ = state.count;
  }

  void release(char const* func) const ZEK_NO_THREAD_SAFETY_ANALYSIS {
    int const e = m_.unlock();
    if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, func, e);
  }

  mutable os::RecursiveLock m_;
  mutable int count_;  // changed only by the owner while it holds m_
};

}  // namespace zek

#endif  // ZEK_MT_REC_MUTEX_H
