// zek/mt/staticmutex.h - zek::StaticMutex, a lock that may live in static
// storage before any constructor has run, and zek::globalMutex.
//
// A StaticMutex is one pointer to an operating-system lock, null until first
// use; its constructor is constexpr, so a StaticMutex with static storage
// duration is ready at load time whatever the order of static construction.
// initialize() makes the lock (by tracked creation) under the process-wide
// initialisation lock, publishes it with a compare-and-exchange against null
// and records it in the registry of static locks; lock() and unlock() run it
// first when needed.  The lock is recursive, like zek::Mutex.
//
// The registry is made when the library is loaded and, at unload, deletes
// every lock it recorded (the StaticMutex is then null again).  A StaticMutex
// must have static storage duration: the registry refers to it until unload.
//
//   static zek::StaticMutex s_lock;
//   zek::ScopedLock<zek::StaticMutex> guard(s_lock);
#ifndef ZEK_MT_STATICMUTEX_H
#define ZEK_MT_STATICMUTEX_H

#include <atomic>

#include "zek/base/export.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/sync_annotations.h"
#include "zek/os/sync_lock.h"

namespace zek {

class ZEK_API ZEK_CAPABILITY("mutex") StaticMutex {
 public:
  constexpr StaticMutex() noexcept : mutex_(nullptr) {}
  StaticMutex(const StaticMutex&) = delete;
  StaticMutex& operator=(const StaticMutex&) = delete;

  // Makes the operating-system lock unless it exists already.
  void initialize() const;

  // Deletes every lock the registry made and empties it; each StaticMutex is
  // null again and makes a new lock on its next use.  The library's unload
  // does this; a program that checks for leaks before it exits may call it
  // once no thread holds or uses a StaticMutex any more.
  static void releaseAll();

  void lock() const ZEK_ACQUIRE() {
    int const e = os_().lock();
    if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::StaticMutex::lock", e);
  }
  bool tryLock() const ZEK_TRY_ACQUIRE(true) {
    int const e = os_().tryLock();
    if (e == 0) return true;
    if (e != EBUSY) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::StaticMutex::tryLock", e);
    return false;
  }
  void unlock() const ZEK_RELEASE() {
    int const e = os_().unlock();
    if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::StaticMutex::unlock", e);
  }

 private:
  friend struct StaticMutexRegistry;
  os::RecursiveLock& os_() const {
    os::RecursiveLock* m = mutex_.load(std::memory_order_acquire);
    if (!m) {
      initialize();
      m = mutex_.load(std::memory_order_acquire);
    }
    return *m;
  }

  mutable std::atomic<os::RecursiveLock*> mutex_;
};

// One static lock for applications.
extern ZEK_API StaticMutex globalMutex;

}  // namespace zek

#endif  // ZEK_MT_STATICMUTEX_H
