// zek/log/log_lock.h - the logger's own annotated locks.
//
// The logger cannot use the zek lock classes (they report their failures
// through the logger), so it has these two small locks of its own (the
// plain one an atomic word that its waiters sleep on as a futex, the
// recursive one a standard recursive mutex).  They carry the thread-safety
// annotations, so that clang's -Wthread-safety checks every member the
// logger guards with them, and the plain one remembers its holder, so that
// the write at a fatal signal can tell a lock held by the faulting thread
// itself (whose data may be half changed: skipped) from one held by another
// thread (waited for briefly).
//
// LogMutex's try_lock and unlock are async-signal-safe (atomic operations
// and, for a waited-for lock, one futex wake): the write at a fatal signal
// try-takes the logger's locks and gives them back, also when the signal
// interrupted a thread asleep on one of them.
#ifndef ZEK_LOG_LOG_LOCK_H
#define ZEK_LOG_LOG_LOCK_H

#include <atomic>
#include <mutex>
#include <thread>

#include "zek/base/export.h"
#include "zek/os/sync_annotations.h"
#include "zek/os/sync_futex.h"

namespace zek {
namespace detail {

// A fatal signal sent from outside that interrupted a thread holding a
// logger lock waits until that thread gives its locks back (the write at
// the signal needs them); fatalSignalLockReleased, called on each unlock
// while one waits, lets it in once the thread holds none.
ZEK_API extern std::atomic<bool> fatalSignalDeferred;
ZEK_API void fatalSignalLockReleased() noexcept;
// The LogMutex locks the calling thread holds or is taking (counted before
// a lock is taken and after it is given back, so a signal handler that
// reads 0 knows the interrupted thread is inside none of them).
ZEK_API extern __thread int logLocksHeld __attribute__((tls_model("initial-exec")));

class ZEK_CAPABILITY("mutex") LogMutex {
 public:
  LogMutex() = default;
  LogMutex(LogMutex const&) = delete;
  LogMutex& operator=(LogMutex const&) = delete;

  // One compare-and-swap when the lock is free (no call into the thread
  // library: the logger takes its cache lock once per record).  Otherwise
  // it spins briefly before it sleeps: the logger holds its cache lock for
  // a copy of one text, far shorter than a sleep and a wake-up.  The spin
  // reads the state (no write to the lock's line while it is held) and
  // tries the lock only when it looks free.
  void lock() ZEK_ACQUIRE() {
    counted();
    if (!tryTake()) {
      int i = 0;
      for (; i < kSpins; ++i) {
        if (state_.load(std::memory_order_relaxed) == kFree && tryTake()) break;
        pause();
      }
      if (i == kSpins) sleepUntilTaken();
    }
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() ZEK_TRY_ACQUIRE(true) {
    counted();
    if (!tryTake()) {
      released();
      return false;
    }
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() ZEK_RELEASE() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    // A sleeper may be waiting: wake one.  A thread about to sleep cannot
    // miss it: its sleep returns at once when the word is no longer kWaited.
    if (state_.exchange(kFree, std::memory_order_release) == kWaited) os::futexWake(state_, 1);
    released();
  }
  // In the child of fork(), whose only thread is the one that forked: the
  // lock as new, whoever held it in the parent.
  void resetAfterFork() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    if (heldByMe()) --logLocksHeld;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    state_.store(kFree, std::memory_order_release);
  }
  // Whether the calling thread holds the lock (exact for the calling thread:
  // only it writes its own id).
  bool heldByMe() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  // kWaited: held, and a thread may be asleep waiting for it.
  enum : int { kFree = 0, kHeld = 1, kWaited = 2 };
  static constexpr int kSpins = 64;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
  }
  // One lock fewer held or being taken; a fatal signal put off while it was
  // held may come in now.
  // The count is only read by a signal handler on the same thread: a
  // signal fence keeps the compiler from moving the take before the count
  // or the count before the release.
  static void counted() {
    ++logLocksHeld;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  static void released() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    --logLocksHeld;
    if (fatalSignalDeferred.load(std::memory_order_relaxed)) fatalSignalLockReleased();
  }
  bool tryTake() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  // Marks the lock as waited for and sleeps until it is free; a thread that
  // takes it this way leaves it marked (its unlock wakes the next sleeper).
  void sleepUntilTaken() {
    while (state_.exchange(kWaited, std::memory_order_acquire) != kFree)
      os::futexWait(state_, kWaited);
  }

  // The futex word: kFree, kHeld or kWaited.
  std::atomic<int> state_{kFree};
  std::atomic<std::thread::id> owner_{};
};

// A recursive lock.  It is a std::recursive_mutex as well, so that code
// that still holds it through a std::lock_guard<std::recursive_mutex>
// compiles (the analysis does not see such holders: use LogGuard).
class ZEK_CAPABILITY("mutex") LogRecMutex : public std::recursive_mutex {
 public:
  LogRecMutex() = default;
  LogRecMutex(LogRecMutex const&) = delete;
  LogRecMutex& operator=(LogRecMutex const&) = delete;

  void lock() ZEK_ACQUIRE() { std::recursive_mutex::lock(); }
  bool try_lock() ZEK_TRY_ACQUIRE(true) { return std::recursive_mutex::try_lock(); }
  void unlock() ZEK_RELEASE() { std::recursive_mutex::unlock(); }
};

// Scoped holder of one of the locks above.
template <class M>
class ZEK_SCOPED_CAPABILITY LogGuard {
 public:
  explicit LogGuard(M& m) ZEK_ACQUIRE(m) : m_(m) { m_.lock(); }
  ~LogGuard() ZEK_RELEASE() { m_.unlock(); }
  LogGuard(LogGuard const&) = delete;
  LogGuard& operator=(LogGuard const&) = delete;

 private:
  M& m_;
};

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_LOG_LOCK_H
