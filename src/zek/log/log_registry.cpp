// The table of every logger of the process, and the last write at a fatal
// signal, at exit and around fork() that walks it.  See log_registry.h.
#include "log_registry.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "../os/log_file_os.h"
#include "log_writer.h"
#include "zek/log/log_lock.h"
#include "zek/log/logger.h"

namespace zek {

// Every logger of the process, for the last write at a fatal signal or at
// exit.  A fixed table of atomic slots: the signal handler walks it without
// a lock; a logger takes a free slot when it is made and clears it when it
// goes.  Loggers beyond the table's size are not reached by the last write.
struct LoggerRegistry {
  static constexpr std::size_t kSlots = 1024;
  static std::atomic<logger*> slots[kSlots];
  static std::atomic<bool> exited;
  // The write at a fatal signal has run: it leaves the caches as they were
  // (no allocation), so an exit that may still follow (a sanitizer ending
  // the process) must not write them again.
  static std::atomic<bool> faulted;

  static void add(logger* l) {
    static std::once_flag once;
    std::call_once(once, [] {
      os::logFileInstallBusyCheck(&heldByMe, &detail::fatalSignalDeferred);
      os::logFileInstallFatalHook(&atFault);
      os::logFileInstallForkHooks(&beforeFork, &afterForkInParent, &afterForkInChild);
      std::atexit(&atExit);
    });
    for (auto& s : slots) {
      logger* expected = nullptr;
      if (s.compare_exchange_strong(expected, l)) return;
    }
  }
  static void remove(logger* l) {
    for (auto& s : slots) {
      logger* expected = l;
      if (s.compare_exchange_strong(expected, nullptr)) return;
    }
  }
  // Whether the calling thread holds (or is taking) a logger lock: one
  // thread-local read, async-signal-safe.
  static bool heldByMe() { return detail::logLocksHeld > 0; }
  static void atFault() {
    faulted.store(true);
    for (auto& s : slots) {
      // A write-out in progress on another thread is waited for: on a
      // loaded machine it may be descheduled for a good while, and giving
      // up would lose both its batch and the cache.
      if (logger* l = s.load()) l->impl_->writeFinal(2000, true);
    }
  }
  // fork() while another thread appends to a logger or writes its files
  // (its write-out thread, the timer's write-out) would leave the child's
  // copy of that lock held for good, and the child's first write-out would
  // never end: the forking thread takes each logger's locks (in the order
  // the last write takes them: cache, file, names, handed batches) before the
  // copy and gives them back after it.  The loggers locked are remembered,
  // so that one leaving the table meanwhile (its destructor then waits for
  // its locks) is still given back.  A lock the forking thread holds itself
  // stays held in both processes.
  static logger* forkLocked[kSlots];
  static std::size_t forkLockedCount;
  static detail::LogMutex* forkLocks(logger* l, int i) {
    detail::LogMutex* const locks[] = {&l->impl_->cacheLock_, &l->impl_->fileLock_,
                                       &l->impl_->namesLock_, &l->impl_->handLock_};
    return locks[i];
  }
  static constexpr int kForkLocks = 4;
  static void beforeFork() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    forkLockedCount = 0;
    for (auto& s : slots) {
      logger* l = s.load();
      if (!l) continue;
      bool mine = false;
      for (int i = 0; i < kForkLocks; ++i) mine = mine || forkLocks(l, i)->heldByMe();
      if (mine) continue;
      for (int i = 0; i < kForkLocks; ++i) forkLocks(l, i)->lock();
      forkLocked[forkLockedCount++] = l;
    }
  }
  static void afterForkInParent() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    while (forkLockedCount > 0) {
      logger* l = forkLocked[--forkLockedCount];
      for (int i = kForkLocks; i-- > 0;) forkLocks(l, i)->unlock();
    }
  }
  static void afterForkInChild() {
    while (forkLockedCount > 0) {
      logger* l = forkLocked[--forkLockedCount];
      for (int i = 0; i < kForkLocks; ++i) forkLocks(l, i)->resetAfterFork();
    }
  }
  static void atExit() {
    // A signal put off inside a logger lock ends the process, not the exit
    // the same thread went on to.
    os::logFileAwaitDeferred();
    exited.store(true);
    if (faulted.load()) return;
    for (auto& s : slots) {
      if (logger* l = s.load()) {
        l->writeThrough_.store(true);
        l->impl_->writeFinal(2000, false);
      }
    }
  }
};

namespace detail {
std::atomic<bool> fatalSignalDeferred{false};
void fatalSignalLockReleased() noexcept { os::logFileLockReleased(); }
}  // namespace detail

std::atomic<logger*> LoggerRegistry::slots[LoggerRegistry::kSlots];
std::atomic<bool> LoggerRegistry::exited{false};
std::atomic<bool> LoggerRegistry::faulted{false};
logger* LoggerRegistry::forkLocked[LoggerRegistry::kSlots];
std::size_t LoggerRegistry::forkLockedCount = 0;

namespace detail {
__thread int logLocksHeld __attribute__((tls_model("initial-exec"))) = 0;

void registerLogger(logger* l) { LoggerRegistry::add(l); }
void unregisterLogger(logger* l) { LoggerRegistry::remove(l); }
bool processExited() { return LoggerRegistry::exited.load(std::memory_order_relaxed); }
bool processFaulted() { return LoggerRegistry::faulted.load(); }
}  // namespace detail

}  // namespace zek
