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
//
// The timed spins also learn from this semaphore's recent waits (a small
// state kept in the semaphore):
//   - a wait that its spin did not answer within `micros` is a miss; after
//     4 misses in a row the waits sleep at once, 2, 4, ... up to 1024 waits,
//     before one spins again, and each spin answered in time takes one
//     step of the back-off back.
//     A spin that cannot pay (the post comes only after other threads'
//     turns, or the processors are busy) only burns the processor and then
//     sleeps anyway.
//   - a wait without a time-out that is not backing off and missed at most
//     once in a row may spin longer than `micros`: twice the mean length of
//     the recent waits, up to 1 ms, unless a wait of the process lately
//     found no spin slot.  Threads that hand a turn round a group (each waits for
//     all the others' turns) thus get back to spinning after one slow round
//     instead of sleeping on: with all of them asleep such a wait lasts a
//     wake-up per thread, longer than `micros`.
#ifndef ZEK_OS_SYNC_SEMAPHORE_H
#define ZEK_OS_SYNC_SEMAPHORE_H

#include <semaphore.h>

#include <atomic>
#include <cstdint>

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
  // One wait of the timed-spin kind: the timed wait when milliseconds >= 0,
  // else the untimed one.
  int spinThenWait(long long milliseconds, unsigned micros) noexcept;

  sem_t s_;
  bool ok_;
  // The spin state of the timed spins (misses in a row, back-off, mean
  // wait; see sync_semaphore.cpp), a hint that racing updates may lose.  It
  // fits in the padding after ok_, so the semaphore keeps its size and
  // layout.
  std::atomic<std::uint32_t> spinState_{0};
};

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_SYNC_SEMAPHORE_H
