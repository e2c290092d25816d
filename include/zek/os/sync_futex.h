// zek/os/sync_futex.h - sleeping on a word and waking its sleepers.
//
// A futex is the kernel's wait queue keyed by the address of a 32-bit word:
// futexWait sleeps only while the word still holds the value the caller saw
// (so a wake between the caller's look and its sleep is never missed), and
// futexWake wakes sleepers of the word.  Both are plain system calls: no
// allocation, no lock of the process, so they may be called from a signal
// handler (unlike a condition variable, whose signal takes an internal lock
// that the interrupted thread may hold).  Private to the process.
#ifndef ZEK_OS_SYNC_FUTEX_H
#define ZEK_OS_SYNC_FUTEX_H

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace zek {
namespace os {

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "a futex word is a plain int");

// Sleeps while word holds expected (or until woken; it may also return
// early, so callers look at the word again).
inline void futexWait(std::atomic<int>& word, int expected) noexcept {
  ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
}

// Wakes up to n sleepers of word.
inline void futexWake(std::atomic<int>& word, int n) noexcept {
  ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
}

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_SYNC_FUTEX_H
