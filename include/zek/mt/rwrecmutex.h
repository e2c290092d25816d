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
// into one read lock.  Timed operations answer true when they got the lock.
//
// Every operation runs under the internal lock; waits are zek::Cond waits
// on it (readers, writers, upgrader) and the conditions are signalled after
// the internal lock is released.  Unlocking a lock the caller does not hold
// is a caller error and is not detected.  A reader that asks for a read lock
// again while a writer waits blocks (writer preference); take recursion only
// on the write side.
#ifndef ZEK_MT_RWRECMUTEX_H
#define ZEK_MT_RWRECMUTEX_H

#include <cstdint>

#include "zek/base/types.h"
#include "zek/mt/cond.h"
#include "zek/mt/mutex.h"
#include "zek/mt/thread_id.h"

namespace zek {

class Time;

class RWRecMutex : noncopyable {
 public:
  RWRecMutex();
  ~RWRecMutex();

  void readLock() const;
  bool tryReadLock() const;
  bool timedReadLock(const Time& timeout) const;

  void writeLock() const;
  bool tryWriteLock() const;
  bool timedWriteLock(const Time& timeout) const;

  // Releases one read lock or one level of the write lock.
  void unlock() const;

  // Caller holds one read lock: waits until it is the only holder and takes
  // the write lock.  Throws DeadlockException when another upgrade is in
  // progress.
  void upgrade() const;
  // As upgrade() with a time-out; false (keeping the read lock) on time-out
  // or when another upgrade is in progress.
  bool timedUpgrade(const Time& timeout) const;

  // Caller holds the write lock: count + 1, and a write lock held once
  // becomes one read lock.  Waiting readers are not woken.
  void downgrade() const;

 private:
  // Wakes whom an unlock or a time-out leaves room for (outside the lock).
  enum Wake { WakeNone, WakeReaders, WakeWriter, WakeUpgrader };
  Wake decideWake() const;
  Wake decideWakeAndSkipIdle() const;
  void deliver(Wake w) const;

  mutable std::int32_t count_;
  mutable ThreadId writerId_;
  mutable std::uint32_t waitingWriters_;
  mutable bool upgrading_;
  mutable std::uint32_t waitingReaders_;  // readers blocked now (no broadcast without them)
  Mutex mutex_;
  Cond readers_;
  Cond writers_;
  Cond upgrader_;
};

}  // namespace zek

#endif  // ZEK_MT_RWRECMUTEX_H
