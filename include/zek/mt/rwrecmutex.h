// zek/mt/rwrecmutex.h - zek::RWRecMutex, a recursive reader-writer lock with
// writer preference, upgrade and downgrade.
//
//   count   > 0  that many read locks are held
//           < 0  the writer holds the write lock -count times (recursion)
//             0  free
//
// Writer preference: while a writer (or an upgrader) waits, new readers wait
// too.  The writer may take the write lock again (each writeLock needs one
// unlock).  upgrade() turns the caller's one read lock into the write lock;
// only one upgrade may be in progress (a second throws DeadlockException,
// timedUpgrade answers false).  downgrade() turns a write lock held once
// into one read lock; waiting readers are not woken by it.  Timed operations
// answer true when they got the lock; their deadlines run on the monotonic
// clock.
//
// Unlocking a lock the caller does not hold is a caller error and is not
// detected.  A reader that asks for a read lock again while a writer waits
// blocks (writer preference): take recursion only on the write side.
//
// Implementation: the count and three flags (a writer or upgrader waits, a
// reader waits, an upgrade is in progress) share one atomic word.  While no
// thread waits, taking and releasing a lock is one compare-and-swap on it.
// Everything that waits or wakes runs under the internal lock and changes the
// word by compare-and-swap too, so a lock-free release can never miss a
// waiter: a set flag sends every release that could make room through the
// internal lock.  Waits are zek::Cond waits on the internal lock (readers,
// writers, upgrader), signalled after the internal lock is released.
#ifndef ZEK_MT_RWRECMUTEX_H
#define ZEK_MT_RWRECMUTEX_H

#include <atomic>
#include <cstdint>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/mt/cond.h"
#include "zek/mt/mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/mt/thread_id.h"
#include "zek/os/sync_annotations.h"

namespace zek {

class Time;

class ZEK_API ZEK_CAPABILITY("mutex") RWRecMutex : noncopyable {
 public:
  RWRecMutex();
  ~RWRecMutex();

  void readLock() const ZEK_ACQUIRE_SHARED();
  bool tryReadLock() const ZEK_TRY_ACQUIRE_SHARED(true);
  bool timedReadLock(const Time& timeout) const ZEK_TRY_ACQUIRE_SHARED(true);

  void writeLock() const ZEK_ACQUIRE();
  bool tryWriteLock() const ZEK_TRY_ACQUIRE(true);
  bool timedWriteLock(const Time& timeout) const ZEK_TRY_ACQUIRE(true);

  // Releases one read lock or one level of the write lock.
  void unlock() const ZEK_RELEASE_GENERIC();

  // Caller holds one read lock: waits until it is the only holder and takes
  // the write lock.  Throws DeadlockException when another upgrade is in
  // progress.
  void upgrade() const ZEK_RELEASE_SHARED() ZEK_ACQUIRE();
  // As upgrade() with a time-out; false (keeping the read lock) on time-out
  // or when another upgrade is in progress.  (Not marked for the lock
  // analysis, which has no conditional exchange of a shared for an
  // exclusive hold: after a true answer, callers see only the read lock.)
  bool timedUpgrade(const Time& timeout) const;

  // Caller holds the write lock: count + 1, and a write lock held once
  // becomes one read lock.
  void downgrade() const ZEK_RELEASE() ZEK_ACQUIRE_SHARED();

 private:
  enum Wake { WakeNone, WakeReaders, WakeWriter, WakeUpgrader };

  bool tryReadFast() const;
  bool tryWriteFast(std::uint32_t self) const;
  bool readSlow(const Time* timeout) const;
  bool writeSlow(std::uint32_t self, const Time* timeout) const;
  bool upgradeSlow(std::uint32_t self, const Time* timeout) const;
  // Under the internal lock: whom the state s leaves room for.
  Wake decideWake(std::uint64_t s) const ZEK_REQUIRES(mutex_);
  // Under the internal lock: undoes a registered or unregistered upgrade
  // (the read lock back, the marks off); the state it leaves.
  std::uint64_t giveUpUpgrade(bool registered) const ZEK_REQUIRES(mutex_);
  void deliver(Wake w) const;

  mutable std::atomic<std::uint64_t> state_;  // count (low 32 bits) and the flags
  mutable std::atomic<std::uint32_t> writerId_;
  // Writers and upgraders blocked now.
  mutable std::uint32_t waitingWriters_ ZEK_GUARDED_BY(mutex_);
  // Readers blocked now.
  mutable std::uint32_t waitingReaders_ ZEK_GUARDED_BY(mutex_);
  Mutex mutex_;
  Cond readers_;
  Cond writers_;
  Cond upgrader_;
};

}  // namespace zek

#endif  // ZEK_MT_RWRECMUTEX_H
