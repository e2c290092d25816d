// zek/mt/scoped_lock.h - zek::ScopedLock<M>, the scope guard of a lock.
//
// Holds a reference to an M (Mutex, RecMutex, StaticMutex, Monitor<..> or
// any class with lock() and unlock()) and an acquired flag: locks on
// construction, unlocks on destruction when still acquired.  release() and
// acquire() let a scope give the lock up for a while.  A condition wait
// (zek::Cond::wait) takes the guard and insists that it is acquired.
//
//   zek::ScopedLock<zek::Mutex> lock(mutex_);
#ifndef ZEK_MT_SCOPED_LOCK_H
#define ZEK_MT_SCOPED_LOCK_H

#include "zek/base/types.h"
#include "zek/os/sync_annotations.h"

namespace zek {

template <class M>
class ZEK_SCOPED_CAPABILITY ScopedLock : noncopyable {
 public:
  explicit ScopedLock(M const& m) ZEK_ACQUIRE(m) : m_(m), acquired_(false) {
    m_.lock();
    acquired_ = true;
  }
  ~ScopedLock() ZEK_RELEASE() {
    if (acquired_) m_.unlock();
  }

  // Takes the lock again after release(); nothing when already held.
  void acquire() ZEK_ACQUIRE() {
    if (!acquired_) {
      m_.lock();
      acquired_ = true;
    }
  }
  // Gives the lock up before the end of the scope; nothing when not held.
  void release() ZEK_RELEASE() {
    if (acquired_) {
      acquired_ = false;
      m_.unlock();
    }
  }
  bool acquired() const { return acquired_; }
  M const& mutex() const { return m_; }

 private:
  M const& m_;
  bool acquired_;
};

}  // namespace zek

#endif  // ZEK_MT_SCOPED_LOCK_H
