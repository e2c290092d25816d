// zek::RWRecMutex.
//
// The state word: bits 0-31 the signed count, kWriterWaits (a writer or the
// upgrader is blocked: new readers wait, releases go through the internal
// lock), kReaderWaits (a reader is blocked: releases go through the internal
// lock), kUpgrading (an upgrade is in progress).  The flags change only
// under the internal lock, always by compare-and-swap against the state the
// decision was made on, so a waiter registers only for a state that really
// makes it wait.
//
// Two guards beyond the plain rules keep the lock sound:
//  - a writer also waits while an upgrade is in progress.  Between the last
//    reader leaving and the upgrader waking up the count is 0; a writer that
//    took the lock then would make the upgrader's time-out (which gives its
//    read lock back by count + 1) corrupt the count.
//  - a timed writer or upgrader that gives up passes on the wake it may have
//    absorbed: when the lock is not write-held it wakes whom the state now
//    allows (the next writer, or the readers that writer preference held
//    back), as an unlock would.
#include "zek/mt/rwrecmutex.h"

#include "zek/base/time.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/thread_os.h"

namespace zek {

namespace {

typedef std::uint64_t Word;

Word const kCountMask = 0xFFFFFFFFull;
Word const kWriterWaits = Word(1) << 32;
Word const kReaderWaits = Word(1) << 33;
Word const kUpgrading = Word(1) << 34;

inline std::int32_t countOf(Word s) { return static_cast<std::int32_t>(s & kCountMask); }
inline Word withCount(Word s, std::int32_t c) {
  return (s & ~kCountMask) | static_cast<Word>(static_cast<std::uint32_t>(c));
}

long long deadlineAfter(const Time& t) { return os::monotonicMilliseconds() + t.toMilliSeconds(); }

// Waits on c (timed when deadline >= 0); false on time-out.
bool waitOn(const Cond& c, ScopedLock<Mutex>& lock, long long deadline) {
  if (deadline < 0) {
    c.wait(lock);
    return true;
  }
  long long const remaining = deadline - os::monotonicMilliseconds();
  if (remaining <= 0) return false;
  return c.timedWait(lock, Time::milliSeconds(remaining));
}

}  // namespace

RWRecMutex::RWRecMutex() : state_(0), writerId_(0), waitingWriters_(0), waitingReaders_(0) {}

RWRecMutex::~RWRecMutex() = default;

RWRecMutex::Wake RWRecMutex::decideWake(Word s) const {
  bool const writerWaiting = waitingWriters_ != 0 && countOf(s) == 0;
  bool const readersMayGo = waitingWriters_ == 0;
  if (writerWaiting) return (s & kUpgrading) ? WakeUpgrader : WakeWriter;
  // A broadcast that no reader waits for would be lost anyway.
  if (readersMayGo && waitingReaders_ != 0) return WakeReaders;
  return WakeNone;
}

void RWRecMutex::deliver(Wake w) const {
  switch (w) {
    case WakeUpgrader:
      upgrader_.signal();
      break;
    case WakeWriter:
      writers_.signal();
      break;
    case WakeReaders:
      readers_.broadcast();
      break;
    case WakeNone:
      break;
  }
}

// ---------------------------------------------------------------------------
// read side
// ---------------------------------------------------------------------------

bool RWRecMutex::tryReadFast() const {
  Word s = state_.load(std::memory_order_relaxed);
  while (countOf(s) >= 0 && !(s & kWriterWaits)) {
    if (state_.compare_exchange_weak(s, withCount(s, countOf(s) + 1), std::memory_order_acquire,
                                     std::memory_order_relaxed))
      return true;
  }
  return false;
}

bool RWRecMutex::readSlow(const Time* timeout) const {
  long long const deadline = timeout ? deadlineAfter(*timeout) : -1;
  ScopedLock<Mutex> lock(mutex_);
  bool registered = false;
  for (;;) {
    Word s = state_.load(std::memory_order_acquire);
    if (countOf(s) >= 0 && !(s & kWriterWaits)) {
      Word ns = withCount(s, countOf(s) + 1);
      if (registered && waitingReaders_ == 1) ns &= ~kReaderWaits;
      if (state_.compare_exchange_strong(s, ns, std::memory_order_acq_rel)) {
        if (registered) --waitingReaders_;
        return true;
      }
      continue;
    }
    if (!registered) {
      if (!state_.compare_exchange_strong(s, s | kReaderWaits, std::memory_order_acq_rel)) continue;
      ++waitingReaders_;
      registered = true;
    }
    bool ok;
    try {
      ok = waitOn(readers_, lock, deadline);
    } catch (...) {
      if (--waitingReaders_ == 0) state_.fetch_and(~kReaderWaits, std::memory_order_acq_rel);
      throw;
    }
    if (!ok) {
      if (--waitingReaders_ == 0) state_.fetch_and(~kReaderWaits, std::memory_order_acq_rel);
      return false;
    }
  }
}

void RWRecMutex::readLock() const {
  if (!tryReadFast()) readSlow(nullptr);
}

bool RWRecMutex::tryReadLock() const { return tryReadFast(); }

bool RWRecMutex::timedReadLock(const Time& timeout) const {
  return tryReadFast() || readSlow(&timeout);
}

// ---------------------------------------------------------------------------
// write side
// ---------------------------------------------------------------------------

bool RWRecMutex::tryWriteFast(std::uint32_t self) const {
  Word s = state_.load(std::memory_order_relaxed);
  if (countOf(s) < 0 && writerId_.load(std::memory_order_relaxed) == self) {
    // Recursion: only the holder changes the count now, but flags may move.
    while (
        !state_.compare_exchange_weak(s, withCount(s, countOf(s) - 1), std::memory_order_relaxed)) {
    }
    return true;
  }
  while (countOf(s) == 0 && !(s & kUpgrading)) {
    if (state_.compare_exchange_weak(s, withCount(s, -1), std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      writerId_.store(self, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

bool RWRecMutex::writeSlow(std::uint32_t self, const Time* timeout) const {
  long long const deadline = timeout ? deadlineAfter(*timeout) : -1;
  ScopedLock<Mutex> lock(mutex_);
  bool registered = false;
  for (;;) {
    Word s = state_.load(std::memory_order_acquire);
    if (countOf(s) == 0 && !(s & kUpgrading)) {
      Word ns = withCount(s, -1);
      if (registered && waitingWriters_ == 1) ns &= ~kWriterWaits;
      if (state_.compare_exchange_strong(s, ns, std::memory_order_acq_rel)) {
        if (registered) --waitingWriters_;
        writerId_.store(self, std::memory_order_relaxed);
        return true;
      }
      continue;
    }
    if (timeout && deadline - os::monotonicMilliseconds() <= 0 && !registered) return false;
    if (!registered) {
      if (!state_.compare_exchange_strong(s, s | kWriterWaits, std::memory_order_acq_rel)) continue;
      ++waitingWriters_;
      registered = true;
    }
    bool ok;
    try {
      ok = waitOn(writers_, lock, deadline);
    } catch (...) {
      if (--waitingWriters_ == 0) state_.fetch_and(~kWriterWaits, std::memory_order_acq_rel);
      throw;
    }
    if (!ok) {
      Word after = state_.load(std::memory_order_acquire);
      if (--waitingWriters_ == 0)
        after = state_.fetch_and(~kWriterWaits, std::memory_order_acq_rel) & ~kWriterWaits;
      Wake const w = countOf(after) >= 0 ? decideWake(after) : WakeNone;
      lock.release();
      deliver(w);
      return false;
    }
  }
}

void RWRecMutex::writeLock() const {
  std::uint32_t const self = ThreadId::current();
  if (!tryWriteFast(self)) writeSlow(self, nullptr);
}

bool RWRecMutex::tryWriteLock() const { return tryWriteFast(ThreadId::current()); }

bool RWRecMutex::timedWriteLock(const Time& timeout) const {
  std::uint32_t const self = ThreadId::current();
  return tryWriteFast(self) || writeSlow(self, &timeout);
}

// ---------------------------------------------------------------------------
// release
// ---------------------------------------------------------------------------

void RWRecMutex::unlock() const {
  Word s = state_.load(std::memory_order_relaxed);
  for (;;) {
    std::int32_t const c = countOf(s);
    if (c < -1) {  // a recursive write level: nobody to wake
      if (state_.compare_exchange_weak(s, withCount(s, c + 1), std::memory_order_relaxed)) return;
      continue;
    }
    if (s & (kWriterWaits | kReaderWaits)) break;  // somebody may need the room
    if (c == -1) writerId_.store(0, std::memory_order_relaxed);
    if (state_.compare_exchange_weak(s, withCount(s, c > 0 ? c - 1 : 0), std::memory_order_release,
                                     std::memory_order_relaxed))
      return;
  }
  Wake w;
  {
    ScopedLock<Mutex> lock(mutex_);
    s = state_.load(std::memory_order_acquire);
    Word ns;
    do {
      std::int32_t const c = countOf(s);
      if (c == -1) writerId_.store(0, std::memory_order_relaxed);
      ns = withCount(s, c > 0 ? c - 1 : c + 1);
    } while (!state_.compare_exchange_weak(s, ns, std::memory_order_acq_rel));
    if (countOf(ns) < 0) return;  // the recursive write lock is still held
    w = decideWake(ns);
  }
  deliver(w);
}

// ---------------------------------------------------------------------------
// upgrade and downgrade
// ---------------------------------------------------------------------------

bool RWRecMutex::upgradeSlow(std::uint32_t self, const Time* timeout) const {
  long long const deadline = timeout ? deadlineAfter(*timeout) : -1;
  ScopedLock<Mutex> lock(mutex_);
  Word s = state_.load(std::memory_order_acquire);
  if (s & kUpgrading) {
    if (timeout) return false;
    detail::throwDeadlock(__FILE__, __LINE__, "zek::RWRecMutex::upgrade");
  }
  // Give up the caller's read lock and mark the upgrade, in one step.
  while (!state_.compare_exchange_weak(s, withCount(s, countOf(s) - 1) | kUpgrading,
                                       std::memory_order_acq_rel)) {
  }
  bool registered = false;
  for (;;) {
    s = state_.load(std::memory_order_acquire);
    if (countOf(s) == 0) {
      Word ns = withCount(s, -1) & ~kUpgrading;
      if (registered && waitingWriters_ == 1) ns &= ~kWriterWaits;
      if (state_.compare_exchange_strong(s, ns, std::memory_order_acq_rel)) {
        if (registered) --waitingWriters_;
        writerId_.store(self, std::memory_order_relaxed);
        return true;
      }
      continue;
    }
    if (timeout && deadline - os::monotonicMilliseconds() <= 0) {
      Wake const w = decideWake(giveUpUpgrade(registered));
      lock.release();
      deliver(w);
      return false;
    }
    if (!registered) {
      if (!state_.compare_exchange_strong(s, s | kWriterWaits, std::memory_order_acq_rel)) continue;
      ++waitingWriters_;
      registered = true;
    }
    bool ok;
    try {
      ok = waitOn(upgrader_, lock, deadline);
    } catch (...) {
      giveUpUpgrade(registered);
      throw;
    }
    if (!ok) {
      Wake const w = decideWake(giveUpUpgrade(registered));
      lock.release();
      deliver(w);
      return false;
    }
  }
}

Word RWRecMutex::giveUpUpgrade(bool registered) const {
  if (registered) --waitingWriters_;
  Word cur = state_.load(std::memory_order_acquire);
  Word ns;
  do {
    ns = withCount(cur, countOf(cur) + 1) & ~kUpgrading;
    if (registered && waitingWriters_ == 0) ns &= ~kWriterWaits;
  } while (!state_.compare_exchange_weak(cur, ns, std::memory_order_acq_rel));
  return ns;
}

void RWRecMutex::upgrade() const { upgradeSlow(ThreadId::current(), nullptr); }

bool RWRecMutex::timedUpgrade(const Time& timeout) const {
  return upgradeSlow(ThreadId::current(), &timeout);
}

void RWRecMutex::downgrade() const {
  Word s = state_.load(std::memory_order_relaxed);
  // The writer id names a thread only while it holds the write lock: a
  // stale one would let its old owner take "recursion" on another's lock.
  if (countOf(s) == -1) writerId_.store(0, std::memory_order_relaxed);
  Word ns;
  do {
    std::int32_t c = countOf(s) + 1;
    if (c == 0) c = 1;
    ns = withCount(s, c);
  } while (!state_.compare_exchange_weak(s, ns, std::memory_order_acq_rel));
}

}  // namespace zek
