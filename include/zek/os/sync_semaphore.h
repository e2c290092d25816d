// zek/os/sync_semaphore.h - the counting semaphore behind zek::Semaphore.
//
// A POSIX unnamed semaphore (sem_t).  Timed waits run against CLOCK_MONOTONIC
// (sem_clockwait), so a change of the wall clock never stretches or cuts a
// wait.  Waits are restarted when a signal interrupts them.  Every operation
// answers 0 or the errno value of the failed call; a timed wait answers
// ETIMEDOUT when its time ran out.
//
// The spinning waits look for a post before they sleep in the kernel, with
// a processor pause in between: `spins` times, or for up to `micros`
// microseconds.  They serve hand-overs where the post usually comes while
// the waiter is still on its way to sleep, which spares both sides the
// wake-up call.  The timed spins run only while fewer threads of the
// process spin than there are other processors (none on one processor):
// a spinner must not keep the thread it waits for from running.
#ifndef ZEK_OS_SYNC_SEMAPHORE_H
#define ZEK_OS_SYNC_SEMAPHORE_H

#include <semaphore.h>

namespace zek {
namespace os {

class Semaphore {
 public:
  // The largest count a semaphore may reach (0x7FFFFFFF).
  static const unsigned int kMaxCount = 0x7FFFFFFFu;

  Semaphore() noexcept : ok_(false) {}
  // Creates the semaphore with the initial count; 0 or the errno value.
  int init(unsigned int initial) noexcept;
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  int wait() noexcept;
  int spinWait(unsigned spins) noexcept;
  // 0 when a post was taken, EAGAIN when the count is 0.
  int tryWait() noexcept;
  // Waits at most `milliseconds` (negative counts as 0).
  int timedWait(long long milliseconds) noexcept;
  int spinTimedWait(long long milliseconds, unsigned spins) noexcept;
  int spinWaitMicros(unsigned micros) noexcept;
  int spinTimedWaitMicros(long long milliseconds, unsigned micros) noexcept;
  int post(int count) noexcept;

 private:
  sem_t s_;
  bool ok_;
};

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_SYNC_SEMAPHORE_H
