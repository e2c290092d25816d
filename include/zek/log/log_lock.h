// zek/log/log_lock.h - the logger's own annotated locks.
//
// The logger cannot use the zek lock classes (they report their failures
// through the logger), so it has these two small wrappers of the standard
// mutexes.  They carry the thread-safety annotations, so that clang's
// -Wthread-safety checks every member the logger guards with them, and the
// plain one remembers its holder, so that the write at a fatal signal can
// tell a lock held by the faulting thread itself (whose data may be half
// changed: skipped) from one held by another thread (waited for briefly).
#ifndef ZEK_LOG_LOG_LOCK_H
#define ZEK_LOG_LOG_LOCK_H

#include <atomic>
#include <mutex>
#include <thread>

#include "zek/os/sync_annotations.h"

namespace zek {
namespace detail {

class ZEK_CAPABILITY("mutex") LogMutex {
 public:
  LogMutex() = default;
  LogMutex(LogMutex const&) = delete;
  LogMutex& operator=(LogMutex const&) = delete;

  // Spins briefly before it sleeps: the logger holds its cache lock for a
  // copy of one text, far shorter than a sleep and a wake-up.  The spin
  // reads the holder (no write to the lock's line while it is held) and
  // tries the lock only when it looks free.
  void lock() ZEK_ACQUIRE() {
    for (int i = 0; i < kSpins; ++i) {
      if (owner_.load(std::memory_order_relaxed) == std::thread::id() && m_.try_lock()) {
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return;
      }
      pause();
    }
    m_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() ZEK_TRY_ACQUIRE(true) {
    if (!m_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() ZEK_RELEASE() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    m_.unlock();
  }
  // Whether the calling thread holds the lock (exact for the calling thread:
  // only it writes its own id).
  bool heldByMe() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  static constexpr int kSpins = 64;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
  }

  std::mutex m_;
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
