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

void Semaphore::spinWait(unsigned spins) const {
  int const e = sem_.spinWait(spins);
  if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Semaphore::wait", e);
}

void Semaphore::spinWaitMicros(unsigned micros) const {
  int const e = sem_.spinWaitMicros(micros);
  if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Semaphore::wait", e);
}

bool Semaphore::spinTimedWaitMicros(const Time& timeout, unsigned micros) const {
  int const e = sem_.spinTimedWaitMicros(timeout.toMilliSeconds(), micros);
  if (e == 0) return true;
  if (e == ETIMEDOUT) return false;
  detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Semaphore::timedWait", e);
}

bool Semaphore::spinTimedWait(const Time& timeout, unsigned spins) const {
  int const e = sem_.spinTimedWait(timeout.toMilliSeconds(), spins);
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

namespace {
// How long a hand-over looks for its post before it sleeps: longer than a
// sleeping thread takes to be woken and run again (tens of microseconds on
// a virtual machine), so that a wait that is answered soon never pays for
// the sleep and the wake-up.  Each semaphore stops spinning for a while
// when its spins keep missing, and may spin longer after a slow round of a
// ring of threads (see zek/os/sync_semaphore.h).
unsigned const kSpinMicros = 50;
// How often the internal lock, held for a few instructions, is tried before
// the thread sleeps on it.
unsigned const kSpins = 200;

// The guard of the internal lock, which is held for a few instructions
// only: a contended lock is tried a little before the thread sleeps on it.
class ZEK_SCOPED_CAPABILITY InternalLock {
 public:
  explicit InternalLock(Mutex const& m) ZEK_ACQUIRE(m) : m_(m), held_(true) {
    for (unsigned i = 0; i < kSpins; ++i)
      if (m_.tryLock()) return;
    m_.lock();
  }
  ~InternalLock() ZEK_RELEASE() {
    if (held_) m_.unlock();
  }
  void release() ZEK_RELEASE() {
    held_ = false;
    m_.unlock();
  }
  InternalLock(const InternalLock&) = delete;
  InternalLock& operator=(const InternalLock&) = delete;

 private:
  Mutex const& m_;
  bool held_;
};
}  // namespace

Cond::Cond() : gate_(1), queue_(0), blocked_(0), unblocked_(0), toUnblock_(0), leftover_(0) {}

Cond::~Cond() = default;

void Cond::preWait() const {
  // The gate is closed only while a wake is being taken up, until the woken
  // waiters have run: look for it a little before sleeping.
  gate_.spinWaitMicros(kSpinMicros);
  ++blocked_;
  gate_.post();
}

// A wake posts the queue once for every waiter it releases.  Every woken
// waiter counts itself out of to-unblock; the last one reopens the gate.
// While the gate is closed nobody new can wait on the queue, so the posts
// reach exactly the waiters of this wake.
//
// A timed wait whose time ran out while a wake was in flight still takes its
// place in that wake (so the counters match the posts) and counts as woken
// by it (timedWait answers true): otherwise a signal that counted it would
// wake nobody while another waiter of that signal sleeps on.  It did not
// take a post: it leaves its post in the queue and counts it in leftover.  The
// last one of the wake takes every leftover post out of the queue (its own
// too, when it timed out) before it reopens the gate, so that no post of
// this wake reaches a later waiter.  In a signal another waiter, not part of
// the wake, may receive such a post first; it then finds nobody left to
// release, hands the post back and waits on (answering false here), so the
// last one always gets it.
bool Cond::postWait(bool timedOut, bool* woken) const {
  bool last;
  std::uint32_t absorb = 0;
  {
    InternalLock lock(internal_);
    if (woken) *woken = toUnblock_ != 0;
    if (toUnblock_ == 0) {
      if (!timedOut) {
        // The post belongs to the last one of a wake, which is taking it.
        lock.release();
        queue_.post();
        return false;
      }
      ++unblocked_;
      return true;
    }
    ++unblocked_;
    last = (--toUnblock_ == 0);
    if (!last) {
      if (timedOut) ++leftover_;
      return true;
    }
    absorb = leftover_ + (timedOut ? 1u : 0u);
    leftover_ = 0;
  }
  for (; absorb > 0; --absorb) queue_.spinWaitMicros(kSpinMicros);
  gate_.post();
  return true;
}

void Cond::dowait() const {
  for (;;) {
    try {
      queue_.spinWaitMicros(kSpinMicros);
    } catch (...) {
      // This waiter leaves without a post: count it out as a time-out would.
      postWait(true);
      throw;
    }
    if (postWait(false)) return;
    os::sleepMilliseconds(0);  // let the last one of the wake take the handed-back post
  }
}

bool Cond::timedDowait(const Time& timeout) const {
  long long const total = timeout.toMilliSeconds();
  long long const start = os::monotonicMilliseconds();
  long long remaining = total;
  for (;;) {
    bool ok;
    try {
      ok = queue_.spinTimedWaitMicros(Time::milliSeconds(remaining), kSpinMicros);
    } catch (...) {
      postWait(true);
      throw;
    }
    bool woken = ok;
    if (postWait(!ok, ok ? nullptr : &woken)) return woken;
    os::sleepMilliseconds(0);
    // Whole milliseconds on both reads may count up to one more than has
    // passed; one extra keeps the wait from ending early.
    remaining = total - (os::monotonicMilliseconds() - start) + 1;
    if (remaining < 0) remaining = 0;
  }
}

void Cond::wake(bool broadcast) const {
  // A waiter announces itself while it still holds the caller's mutex, so a
  // waker that changed the waited-for state under that mutex sees the
  // announcement here; one that races with an announcement without the mutex
  // may miss it, as it may with the gate too.
  if (blocked_.load(std::memory_order_acquire) == 0) return;
  std::int32_t n;
  {
    // While an earlier wake is being taken up it holds the gate, so nobody
    // can announce a wait: this wake joins it instead of waiting for its
    // slowest waiter to run.  Still waiting and not yet released are
    // blocked - unblocked - to-unblock (unblocked counts the released ones
    // that have counted themselves out).
    InternalLock lock(internal_);
    if (toUnblock_ != 0) {
      std::int32_t const waiting = blocked_.load(std::memory_order_relaxed) -
                                   static_cast<std::int32_t>(unblocked_) -
                                   static_cast<std::int32_t>(toUnblock_);
      if (waiting < 1) return;
      n = broadcast ? waiting : 1;
      toUnblock_ += static_cast<std::uint32_t>(n);
      lock.release();
      queue_.post(n);
      return;
    }
  }
  gate_.spinWaitMicros(kSpinMicros);
  {
    InternalLock lock(internal_);
    if (unblocked_ != 0) {
      blocked_ -= static_cast<std::int32_t>(unblocked_);
      unblocked_ = 0;
    }
    if (blocked_ < 1) {
      gate_.post();
      return;
    }
    n = broadcast ? blocked_.load(std::memory_order_relaxed) : 1;
    toUnblock_ = static_cast<std::uint32_t>(n);
  }
  // All at once: the woken waiters run in parallel instead of each waking
  // the next.
  queue_.post(n);
}

}  // namespace zek
