// POSIX semaphores with monotonic timed waits.
#include "zek/os/sync_semaphore.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include "zek/os/cpu_hint.h"

namespace zek {
namespace os {

int Semaphore::init(unsigned int initial) noexcept {
  if (ok_) return EBUSY;
  if (initial > kMaxCount) return EINVAL;
  if (sem_init(&s_, 0, initial) != 0) return errno;
  ok_ = true;
  return 0;
}

Semaphore::~Semaphore() {
  if (ok_) sem_destroy(&s_);
}

int Semaphore::wait() noexcept {
  while (sem_wait(&s_) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int Semaphore::tryWait() noexcept {
  while (sem_trywait(&s_) != 0) {
    if (errno != EINTR) return errno;  // EAGAIN: nothing posted
  }
  return 0;
}

int Semaphore::spinWait(unsigned spins) noexcept {
  for (unsigned i = 0; i < spins; ++i) {
    if (sem_trywait(&s_) == 0) return 0;
    cpuRelax();
  }
  return wait();
}

int Semaphore::spinTimedWait(long long milliseconds, unsigned spins) noexcept {
  if (milliseconds > 0) {
    for (unsigned i = 0; i < spins; ++i) {
      if (sem_trywait(&s_) == 0) return 0;
      cpuRelax();
    }
  }
  return timedWait(milliseconds);
}

namespace {

long long nowNanos() noexcept {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Looks for a post for up to micros microseconds; true when one was taken.
// The clock is read every 32 looks (a look and a pause take tens of
// nanoseconds).
bool spinFor(sem_t* s, unsigned micros) noexcept {
  if (sem_trywait(s) == 0) return true;
  if (micros == 0) return false;
  if (!spinSlotTake()) return false;
  long long const until = nowNanos() + static_cast<long long>(micros) * 1000;
  bool taken = false;
  for (unsigned i = 1;; ++i) {
    cpuRelax();
    if (sem_trywait(s) == 0) {
      taken = true;
      break;
    }
    if ((i & 31) == 0 && nowNanos() >= until) break;
  }
  spinSlotGive();
  return taken;
}

}  // namespace

int Semaphore::spinWaitMicros(unsigned micros) noexcept {
  if (spinFor(&s_, micros)) return 0;
  return wait();
}

int Semaphore::spinTimedWaitMicros(long long milliseconds, unsigned micros) noexcept {
  if (milliseconds > 0 && spinFor(&s_, micros)) return 0;
  return timedWait(milliseconds);
}

int Semaphore::timedWait(long long milliseconds) noexcept {
  if (milliseconds < 0) milliseconds = 0;
  timespec deadline;
  if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) return errno;
  long long const sec = milliseconds / 1000;
  long long nsec = deadline.tv_nsec + (milliseconds % 1000) * 1000000LL;
  long long total = static_cast<long long>(deadline.tv_sec) + sec + nsec / 1000000000LL;
  nsec %= 1000000000LL;
  deadline.tv_sec = static_cast<time_t>(total);
  deadline.tv_nsec = static_cast<long>(nsec);
  while (sem_clockwait(&s_, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return errno;  // ETIMEDOUT on time-out
  }
  return 0;
}

int Semaphore::post(int count) noexcept {
  for (int i = 0; i < count; ++i) {
    if (sem_post(&s_) != 0) return errno;
  }
  return 0;
}

}  // namespace os
}  // namespace zek
