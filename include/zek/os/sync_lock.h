// zek/os/sync_lock.h - the operating-system lock behind zek::Mutex,
// zek::RecMutex and zek::StaticMutex.
//
// os::RecursiveLock is a pthread mutex of kind PTHREAD_MUTEX_RECURSIVE: its
// owner may take it again (RecMutex's recursion count relies on this), and it
// offers a try-enter.  The operations are inline so that an uncontended lock
// costs what the pthread call costs.  They answer the pthread error code (0 on
// success) and never throw; the zek lock classes turn a failure into
// ThreadSyscallException.
//
// os::StaticLock is the same lock in a form that is constant-initialised
// (PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP), so it works in static storage
// before any constructor has run, and is never destroyed, so it serves from
// static constructors and destructors too.  It is the lock of the library's
// low-level tables below zek::Mutex (the static-lock registry, the site-name
// table, the console's read-ahead), with os::StaticLockGuard as their scope
// guard; both carry the lock-analysis marks.
#ifndef ZEK_OS_SYNC_LOCK_H
#define ZEK_OS_SYNC_LOCK_H

#include <pthread.h>

#include <cerrno>

#include "zek/os/sync_annotations.h"

namespace zek {
namespace os {

class RecursiveLock {
 public:
  // The static initialiser gives a complete recursive mutex; creation cannot
  // fail.
  RecursiveLock() noexcept : m_(PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP) {}
  ~RecursiveLock() { pthread_mutex_destroy(&m_); }
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  int lock() noexcept { return pthread_mutex_lock(&m_); }
  // 0 when taken, EBUSY when another thread holds it, else an error code.
  int tryLock() noexcept { return pthread_mutex_trylock(&m_); }
  int unlock() noexcept { return pthread_mutex_unlock(&m_); }

 private:
  pthread_mutex_t m_;
};

// Constant-initialised recursive lock for static storage; never destroyed.
//   static os::StaticLock s_lock = ZEK_OS_STATIC_LOCK_INIT;
struct ZEK_CAPABILITY("mutex") StaticLock {
  pthread_mutex_t m;
  int lock() noexcept ZEK_ACQUIRE() { return pthread_mutex_lock(&m); }
  int unlock() noexcept ZEK_RELEASE() { return pthread_mutex_unlock(&m); }
};
#define ZEK_OS_STATIC_LOCK_INIT \
  { PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP }

// Scope guard of a StaticLock.  The lock is a valid recursive mutex for the
// whole run, so locking fails only on a recursion deeper than the system
// counts (EAGAIN), which no user of these locks reaches.
class ZEK_SCOPED_CAPABILITY StaticLockGuard {
 public:
  explicit StaticLockGuard(StaticLock& l) noexcept ZEK_ACQUIRE(l) : l_(l) { l_.lock(); }
  ~StaticLockGuard() ZEK_RELEASE() { l_.unlock(); }
  StaticLockGuard(const StaticLockGuard&) = delete;
  StaticLockGuard& operator=(const StaticLockGuard&) = delete;

 private:
  StaticLock& l_;
};

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_SYNC_LOCK_H
