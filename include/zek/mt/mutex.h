// zek/mt/mutex.h - zek::Mutex, the plain lock.
//
// One operating-system lock (a pthread mutex).  Like the lock it replaces on
// the library's home platform, its owner may take it again: every lock()
// needs one unlock().  A condition wait (zek::Cond) releases a Mutex by one
// unlock(), so a thread that waits on a condition with a Mutex must hold it
// exactly once; use RecMutex where recursion and condition waits meet.
//
// Cost: lock()/unlock() are the inline pthread calls plus one error test.
// A failed system call throws ThreadSyscallException with its error code.
// Not copyable; a class holding a Mutex makes a fresh one in its copy.
#ifndef ZEK_MT_MUTEX_H
#define ZEK_MT_MUTEX_H

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/sync_annotations.h"
#include "zek/os/sync_lock.h"

namespace zek {

class ZEK_API ZEK_CAPABILITY("mutex") Mutex : noncopyable {
 public:
  Mutex() = default;

  // Blocks until the calling thread holds the lock.
  void lock() const ZEK_ACQUIRE() {
    int const e = m_.lock();
    if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Mutex::lock", e);
  }
  // Takes the lock unless another thread holds it; false then.
  bool tryLock() const ZEK_TRY_ACQUIRE(true) {
    int const e = m_.tryLock();
    if (e == 0) return true;
    if (e != EBUSY) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Mutex::tryLock", e);
    return false;
  }
  // Releases one hold.  The caller must hold the lock.
  void unlock() const ZEK_RELEASE() {
    int const e = m_.unlock();
    if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Mutex::unlock", e);
  }

 private:
  mutable os::RecursiveLock m_;
};

}  // namespace zek

#endif  // ZEK_MT_MUTEX_H
