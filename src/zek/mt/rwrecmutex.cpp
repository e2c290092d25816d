// zek::RWRecMutex.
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
#include "zek/mt/scoped_lock.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/thread_os.h"

namespace zek {

namespace {
long long deadlineAfter(const Time& t) { return os::monotonicMilliseconds() + t.toMilliSeconds(); }
long long remainingUntil(long long deadline) { return deadline - os::monotonicMilliseconds(); }
}  // namespace

RWRecMutex::RWRecMutex()
    : count_(0), writerId_(0), waitingWriters_(0), upgrading_(false), waitingReaders_(0) {}

RWRecMutex::~RWRecMutex() = default;

RWRecMutex::Wake RWRecMutex::decideWake() const {
  bool const writerWaiting = waitingWriters_ != 0 && count_ == 0;
  bool const readersMayGo = waitingWriters_ == 0;
  if (writerWaiting) return upgrading_ ? WakeUpgrader : WakeWriter;
  if (readersMayGo) {
    writerId_ = 0;
    return WakeReaders;
  }
  return WakeNone;
}

RWRecMutex::Wake RWRecMutex::decideWakeAndSkipIdle() const {
  Wake const w = decideWake();
  // A broadcast that no reader waits for is lost anyway; skipping it saves
  // the condition's two semaphore operations on every reader unlock.
  if (w == WakeReaders && waitingReaders_ == 0) return WakeNone;
  return w;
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

void RWRecMutex::readLock() const {
  ScopedLock<Mutex> lock(mutex_);
  while (count_ < 0 || waitingWriters_ != 0) {
    ++waitingReaders_;
    try {
      readers_.wait(lock);
    } catch (...) {
      --waitingReaders_;
      throw;
    }
    --waitingReaders_;
  }
  ++count_;
}

bool RWRecMutex::tryReadLock() const {
  ScopedLock<Mutex> lock(mutex_);
  if (count_ >= 0 && waitingWriters_ == 0) {
    ++count_;
    return true;
  }
  return false;
}

bool RWRecMutex::timedReadLock(const Time& timeout) const {
  ScopedLock<Mutex> lock(mutex_);
  long long const deadline = deadlineAfter(timeout);
  for (;;) {
    if (count_ >= 0 && waitingWriters_ == 0) {
      ++count_;
      return true;
    }
    long long const remaining = remainingUntil(deadline);
    if (remaining <= 0) return false;
    ++waitingReaders_;
    bool ok;
    try {
      ok = readers_.timedWait(lock, Time::milliSeconds(remaining));
    } catch (...) {
      --waitingReaders_;
      throw;
    }
    --waitingReaders_;
    if (!ok) return false;
  }
}

void RWRecMutex::writeLock() const {
  ThreadId const self = ThreadId::current();
  ScopedLock<Mutex> lock(mutex_);
  if (count_ < 0 && writerId_ == self) {
    --count_;
    return;
  }
  while (count_ != 0 || upgrading_) {
    ++waitingWriters_;
    try {
      writers_.wait(lock);
    } catch (...) {
      --waitingWriters_;
      throw;
    }
    --waitingWriters_;
  }
  count_ = -1;
  writerId_ = self;
}

bool RWRecMutex::tryWriteLock() const {
  ThreadId const self = ThreadId::current();
  ScopedLock<Mutex> lock(mutex_);
  if (count_ < 0 && writerId_ == self) {
    --count_;
    return true;
  }
  if (count_ != 0 || upgrading_) return false;
  count_ = -1;
  writerId_ = self;
  return true;
}

bool RWRecMutex::timedWriteLock(const Time& timeout) const {
  ThreadId const self = ThreadId::current();
  ScopedLock<Mutex> lock(mutex_);
  if (count_ < 0 && writerId_ == self) {
    --count_;
    return true;
  }
  long long const deadline = deadlineAfter(timeout);
  while (count_ != 0 || upgrading_) {
    long long const remaining = remainingUntil(deadline);
    if (remaining <= 0) return false;
    ++waitingWriters_;
    bool ok;
    try {
      ok = writers_.timedWait(lock, Time::milliSeconds(remaining));
    } catch (...) {
      --waitingWriters_;
      throw;
    }
    --waitingWriters_;
    if (!ok) {
      Wake const w = count_ >= 0 ? decideWakeAndSkipIdle() : WakeNone;
      lock.release();
      deliver(w);
      return false;
    }
  }
  count_ = -1;
  writerId_ = self;
  return true;
}

void RWRecMutex::unlock() const {
  Wake w;
  {
    ScopedLock<Mutex> lock(mutex_);
    if (count_ >= 0) {
      --count_;
    } else {
      ++count_;
      if (count_ != 0) return;  // the recursive write lock is still held
    }
    w = decideWakeAndSkipIdle();
  }
  deliver(w);
}

void RWRecMutex::upgrade() const {
  ThreadId const self = ThreadId::current();
  ScopedLock<Mutex> lock(mutex_);
  if (upgrading_) detail::throwDeadlock(__FILE__, __LINE__, "zek::RWRecMutex::upgrade");
  --count_;
  upgrading_ = true;
  while (count_ != 0) {
    ++waitingWriters_;
    try {
      upgrader_.wait(lock);
    } catch (...) {
      ++count_;
      --waitingWriters_;
      upgrading_ = false;
      throw;
    }
    --waitingWriters_;
  }
  count_ = -1;
  writerId_ = self;
  upgrading_ = false;
}

bool RWRecMutex::timedUpgrade(const Time& timeout) const {
  ThreadId const self = ThreadId::current();
  ScopedLock<Mutex> lock(mutex_);
  if (upgrading_) return false;
  --count_;
  upgrading_ = true;
  long long const deadline = deadlineAfter(timeout);
  for (;;) {
    if (count_ == 0) {
      count_ = -1;
      writerId_ = self;
      upgrading_ = false;
      return true;
    }
    long long const remaining = remainingUntil(deadline);
    bool timedOut = remaining <= 0;
    if (!timedOut) {
      ++waitingWriters_;
      try {
        timedOut = !upgrader_.timedWait(lock, Time::milliSeconds(remaining));
      } catch (...) {
        ++count_;
        --waitingWriters_;
        upgrading_ = false;
        throw;
      }
      --waitingWriters_;
    }
    if (timedOut) {
      upgrading_ = false;
      ++count_;
      Wake const w = decideWakeAndSkipIdle();
      lock.release();
      deliver(w);
      return false;
    }
  }
}

void RWRecMutex::downgrade() const {
  ScopedLock<Mutex> lock(mutex_);
  if (++count_ == 0) count_ = 1;
}

}  // namespace zek
