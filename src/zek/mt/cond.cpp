// zek::Semaphore and zek::Cond.
#include "zek/mt/cond.h"

#include <cerrno>

#include "zek/base/time.h"
#include "zek/os/thread_os.h"

namespace zek {

// ---------------------------------------------------------------------------
// Semaphore
// ---------------------------------------------------------------------------

Semaphore::Semaphore(int initial) {
  int const e = initial < 0 ? EINVAL : sem_.init(static_cast<unsigned int>(initial));
  if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Semaphore::Semaphore", e);
}

Semaphore::~Semaphore() = default;

void Semaphore::wait() const {
  int const e = sem_.wait();
  if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Semaphore::wait", e);
}

bool Semaphore::timedWait(const Time& timeout) const {
  int const e = sem_.timedWait(timeout.toMilliSeconds());
  if (e == 0) return true;
  if (e == ETIMEDOUT) return false;
  detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Semaphore::timedWait", e);
}

void Semaphore::post(int count) const {
  int const e = sem_.post(count);
  if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Semaphore::post", e);
}

// ---------------------------------------------------------------------------
// Cond
// ---------------------------------------------------------------------------

Cond::Cond() : gate_(1), queue_(0), blocked_(0), unblocked_(0), toUnblock_(0) {}

Cond::~Cond() = default;

void Cond::preWait() const {
  gate_.wait();
  ++blocked_;
  gate_.post();
}

// The woken waiters of one wake form a chain: the queue carries one post at a
// time, each waiter that takes it counts itself out of to-unblock and passes
// the post on, and the last one reopens the gate instead.
//
// A timed wait whose time ran out while a wake was in flight still takes its
// place in that wake (so the counters match the posts).  It did not receive
// the post, so:
//  - when it is not the last of the wake it leaves the post to the others
//    (taking and re-posting it would be the same in count, but a waiter that
//    blocks for a post can lose it to another waiter and then wait forever);
//  - when it is the last, it takes the post out of the queue and reopens the
//    gate.  Another waiter may receive that post first; it then finds nobody
//    left to release, hands the post back and waits on (answering false
//    here), so the timed-out waiter always gets it.
bool Cond::postWait(bool timedOut) const {
  bool last;
  {
    ScopedLock<Mutex> lock(internal_);
    if (toUnblock_ == 0) {
      if (!timedOut) {
        // The post belongs to a timed-out waiter that is taking it.
        lock.release();
        queue_.post();
        return false;
      }
      ++unblocked_;
      return true;
    }
    ++unblocked_;
    last = (toUnblock_ == 1);
    --toUnblock_;
  }
  if (timedOut) {
    if (last) {
      queue_.wait();
      gate_.post();
    }
    return true;
  }
  if (last)
    gate_.post();
  else
    queue_.post();
  return true;
}

void Cond::dowait() const {
  for (;;) {
    try {
      queue_.wait();
    } catch (...) {
      // This waiter leaves without a post: count it out as a time-out would.
      postWait(true);
      throw;
    }
    if (postWait(false)) return;
    os::sleepMilliseconds(0);  // let the timed-out waiter take the handed-back post
  }
}

bool Cond::timedDowait(const Time& timeout) const {
  long long const deadline = os::monotonicMilliseconds() + timeout.toMilliSeconds();
  for (;;) {
    long long remaining = deadline - os::monotonicMilliseconds();
    if (remaining < 0) remaining = 0;
    bool ok;
    try {
      ok = queue_.timedWait(Time::milliSeconds(remaining));
    } catch (...) {
      postWait(true);
      throw;
    }
    if (postWait(!ok)) return ok;
    os::sleepMilliseconds(0);
  }
}

void Cond::wake(bool broadcast) const {
  // A waiter announces itself while it still holds the caller's mutex, so a
  // waker that changed the waited-for state under that mutex sees the
  // announcement here; one that races with an announcement without the mutex
  // may miss it, as it may with the gate too.
  if (blocked_.load(std::memory_order_acquire) == 0) return;
  gate_.wait();
  ScopedLock<Mutex> lock(internal_);
  if (unblocked_ != 0) {
    blocked_ -= static_cast<std::int32_t>(unblocked_);
    unblocked_ = 0;
  }
  if (blocked_ < 1) {
    gate_.post();
    return;
  }
  toUnblock_ = broadcast ? static_cast<std::uint32_t>(blocked_) : 1u;
  lock.release();
  queue_.post();
}

}  // namespace zek
